// This user's own switches of the file managers' actions (the verbs of the
// setup page), kept in line with the three options at every close, as the
// verbs in the registry are (shell_associations.h):
//
// - Dolphin: the group [Show] of $XDG_CONFIG_HOME/kservicemenurc, where a key
//   named for a service menu's action set to false hides it from this user.
//   Written where the service menus installed with the program;
// - Files (Nautilus): the scripts in $XDG_DATA_HOME/nautilus/scripts/Pixloom/,
//   copied from the ones installed with the program, where this user has
//   made that folder.
//
// What the package installed for everyone is only read. Each file is
// replaced in one step and only when its text changes; the rest of
// kservicemenurc (other groups, other keys, comments) stays as it was, and so
// do the user's own scripts and any script that differs from the installed
// one.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "os_integration/options.h"
#include "os_integration/settings.h"

namespace pixloom {

// One of the verbs: its caption (the name of its script), the action of
// Dolphin's service menu that offers it and the menu's file, and its option.
struct FileManagerAction {
  std::string_view caption;
  std::string_view dolphin_action;
  std::string_view service_menu;
  bool Options::*option;
};

std::span<const FileManagerAction> FileManagerActions();

// Where the files lie.
struct ActionPlaces {
  std::string installed;  // the data folder the program installed with ("/usr/share"); empty: none
  std::string config_home;  // $XDG_CONFIG_HOME
  std::string data_home;    // $XDG_DATA_HOME
};

// The file operations the update needs.
class ActionFiles {
 public:
  virtual ~ActionFiles() = default;
  // The whole file; fails with kMissing when there is none, kFileFailed
  // when it cannot be read or is no file.
  virtual Result<std::string, RegistryError> ReadFile(const std::string& path) = 0;
  // Whether anything is there by that name, a dangling link included.
  virtual bool Exists(const std::string& path) = 0;
  // Whether a folder is there, through links.
  virtual bool IsFolder(const std::string& path) = 0;
  // Whether the two names reach the same folder.
  virtual bool SameFolder(const std::string& one, const std::string& other) = 0;
  // Puts `bytes` in place of the file at `path` in one step (a link is
  // followed to the file it leads to, and stays a link). A file that is there
  // keeps its mode; a new one gets `mode`. On failure (kFileFailed) the file
  // is as it was.
  virtual RegistryResult ReplaceFile(const std::string& path, std::string_view bytes,
                                     unsigned mode) = 0;
  // Removes the file; one already missing is no failure.
  virtual RegistryResult RemoveFile(const std::string& path) = 0;
};

// The text of kservicemenurc with each of `shown`'s keys of the group [Show]
// saying whether its action shows: a key there that says otherwise is set;
// a missing one is added for a hidden action only (a missing key shows).
// Every other line stays as it is.
struct ShownAction {
  std::string_view key;
  bool shown;
};
std::string ServiceMenuShowText(std::string_view text, std::span<const ShownAction> shown);

// Brings Dolphin's choice and the user's scripts in line with the options.
// The first failure ends it; what was done before stays done. Fails with the
// text of the box "Can't acces registry.".
RegistryResult UpdateFileManagerActions(ActionFiles& files, const ActionPlaces& places,
                                        const Options& options);

// This user's files, and the places for the program at `program` (its full
// path). On Windows, whose Explorer reads the registry, there are none: the
// places name no installed data folder, so nothing is done.
std::unique_ptr<ActionFiles> OpenUserActionFiles();
ActionPlaces UserActionPlaces(const std::string& program);

}  // namespace pixloom
