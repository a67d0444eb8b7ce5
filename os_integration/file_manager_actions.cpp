/*
 * Carries the user's choice of conversion actions over to two file managers.
 * UpdateFileManagerActions first has Dolphin's kservicemenurc rewritten through
 * ServiceMenuShowText, which works on text alone, then adds or removes scripts in the user's
 * Nautilus folder; when the first step fails, the second is not begun. Both steps walk kActions
 * and reach the disk through ActionFiles.
 */
#include "os_integration/file_manager_actions.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/paths.h"

namespace pixloom {
namespace {

constexpr std::string_view kBitmapMenu = "pixloom-bitmap.desktop";
constexpr std::string_view kCatFileMenu = "pixloom-catfile.desktop";

// Each entry points to the member of Options that switches it; the six picture entries share one,
// so they go on and off together. UpdateScripts uses the caption as the script's file name, so a
// caption must change together with the installed script.
constexpr std::array kActions = {
    FileManagerAction{"Convert to picture 1", "pixloom-picture-1", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Convert to picture 2", "pixloom-picture-2", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Convert to picture 3", "pixloom-picture-3", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Convert to picture 4", "pixloom-picture-4", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Convert to picture 5", "pixloom-picture-5", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Convert to picture 6", "pixloom-picture-6", kBitmapMenu,
                      &Options::convert_to_1_6},
    FileManagerAction{"Open with Pixloom", "pixloom-open", kBitmapMenu, &Options::convert_to_x},
    FileManagerAction{"Convert to Bmp", "pixloom-to-bmp", kCatFileMenu, &Options::convert_to_bmp},
};

constexpr unsigned kNewConfigMode = 0600;
// Nautilus runs a script only when it is executable, hence the x bits.
constexpr unsigned kScriptMode = 0755;

// The result is a view into `text` and lives no longer than it. "\r" counts as blank, so lines
// ended by CR LF compare like the others.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value as KDE reads a switch: nullopt for a word it does not take as one.
std::optional<bool> SwitchValue(std::string_view value) {
  for (std::string_view word : {"true", "on", "yes", "1"})
    if (EqualsIgnoringAsciiCase(value, word)) return true;
  for (std::string_view word : {"false", "off", "no", "0"})
    if (EqualsIgnoringAsciiCase(value, word)) return false;
  // nullopt differs from both true and false, so ServiceMenuShowText replaces such a value in
  // either case.
  return std::nullopt;
}

// "a\nb\n" and "a\nb" both give two lines: whether the last one had its line end is lost here, and
// ServiceMenuShowText looks at the text itself for it.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Expects a trimmed line; a blank one counts as a comment too.
bool IsComment(std::string_view line) { return line.empty() || line.front() == '#'; }

// Dolphin's choice: the keys of the actions whose service menu installed.
// kFileFailed when kservicemenurc cannot be read or replaced.
RegistryResult UpdateDolphin(ActionFiles& files, const ActionPlaces& places,
                             const Options& options) {
  std::vector<ShownAction> shown;
  for (const FileManagerAction& action : kActions) {
    const std::string menu =
        places.installed + "/kio/servicemenus/" + std::string(action.service_menu);
    if (files.Exists(menu)) shown.push_back({action.dolphin_action, options.*action.option});
  }
  // Without an installed menu kservicemenurc is neither read nor created.
  if (shown.empty()) return {};
  const std::string path = places.config_home + "/kservicemenurc";
  Result<std::string, RegistryError> read = files.ReadFile(path);
  // Only a missing file may pass for an empty text. Going on after another failure would put a
  // text without the user's other settings in the file's place.
  if (!read && read.error() != RegistryError::kMissing) return Fail(RegistryError::kFileFailed);
  const std::string text = read ? std::move(*read) : std::string();
  const std::string updated = ServiceMenuShowText(text, shown);
  // An unchanged text is not written, so a missing file stays missing while all actions are shown.
  if (updated != text && !files.ReplaceFile(path, updated, kNewConfigMode))
    return Fail(RegistryError::kFileFailed);
  return {};
}

// The user's scripts, where the user has the folder for them and it is not
// the installed one itself (reached through a link). kFileFailed at the
// first script that cannot be read, written or removed.
RegistryResult UpdateScripts(ActionFiles& files, const ActionPlaces& places,
                             const Options& options) {
  const std::string installed = places.installed + "/pixloom/nautilus-scripts/Pixloom";
  const std::string user = places.data_home + "/nautilus/scripts/Pixloom";
  // If both were one folder, a script would equal its own copy below, and switching its option off
  // would delete the installed one.
  if (!files.IsFolder(installed) || !files.IsFolder(user) || files.SameFolder(user, installed))
    return {};
  for (const FileManagerAction& action : kActions) {
    const Result<std::string, RegistryError> script =
        files.ReadFile(installed + "/" + std::string(action.caption));
    // Without an installed script there is nothing to copy or compare with, so a user's file of
    // that name is left alone.
    if (!script && script.error() == RegistryError::kMissing) continue;
    if (!script) return Fail(RegistryError::kFileFailed);
    const std::string path = user + "/" + std::string(action.caption);
    if (options.*action.option) {
      // One that is there is kept as it is, edited or not.
      if (!files.Exists(path) && !files.ReplaceFile(path, *script, kScriptMode))
        return Fail(RegistryError::kFileFailed);
      continue;
    }
    // Only the installed script goes: one the user changed is the user's.
    if (!files.Exists(path)) continue;
    const Result<std::string, RegistryError> copy = files.ReadFile(path);
    if (copy && *copy == *script && !files.RemoveFile(path))
      return Fail(RegistryError::kFileFailed);
  }
  return {};
}

}  // namespace

std::span<const FileManagerAction> FileManagerActions() { return kActions; }

// One pass corrects the keys already present, in every group [Show]; then keys that are missing
// and must be hidden are added as "=false". A missing key of a shown action is not added, since
// absence counts as shown. Other lines keep their text.
std::string ServiceMenuShowText(std::string_view text, std::span<const ShownAction> shown) {
  std::vector<std::string> lines = Lines(text);
  std::vector<bool> found(shown.size(), false);
  bool in_show = false;
  // Where keys missing from the first group [Show] go: after its last entry.
  std::optional<std::size_t> insert_at;
  bool first_show_done = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string& line = lines[index];
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      if (in_show) first_show_done = true;
      in_show = trimmed == "[Show]";
      // Right after the header, for a group without entries; each entry then moves the place on.
      if (in_show && !first_show_done) insert_at = index + 1;
      continue;
    }
    if (!in_show || IsComment(trimmed)) continue;
    // Blank lines and comments do not get here, so for "[Show]", "a=true", "", "[Other]" the place
    // stays 2, before the blank line.
    if (!first_show_done) insert_at = index + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view key = Trimmed(std::string_view(line).substr(0, equals));
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (key != shown[i].key) continue;
      // The loop over the lines goes on, so a key that stands in several lines is corrected in
      // each.
      found[i] = true;
      // Meanings are compared, not words: "a = yes" stays for a shown action and becomes "a
      // =false" for a hidden one.
      const std::string_view value = Trimmed(std::string_view(line).substr(equals + 1));
      // The line is replaced last: `key` and `value` look into it.
      if (SwitchValue(value) != shown[i].shown)
        line = line.substr(0, equals + 1) + (shown[i].shown ? "true" : "false");
      break;
    }
  }
  std::vector<std::string> added;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (!found[i] && !shown[i].shown) added.push_back(std::string(shown[i].key) + "=false");
  // A last line without its line end keeps it that way, unless lines follow it now.
  bool open_end = !text.empty() && text.back() != '\n';
  if (!added.empty()) {
    if (!insert_at) {
      // A blank line sets the new group off, unless the text is empty or ends in one already.
      if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.emplace_back();
      lines.emplace_back("[Show]");
      insert_at = lines.size();
    }
    // The keys go in at the very end, so the old last line needs its line end now.
    if (*insert_at == lines.size()) open_end = false;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insert_at), added.begin(),
                 added.end());
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  // `open_end` is true only for a text that is not empty, so `out` has a line end to take off.
  if (open_end) out.pop_back();
  return out;
}

RegistryResult UpdateFileManagerActions(ActionFiles& files, const ActionPlaces& places,
                                        const Options& options) {
  // With an empty place the paths would begin at the root, as in "/kio/servicemenus/".
  if (places.installed.empty()) return {};
  if (RegistryResult dolphin = UpdateDolphin(files, places, options); !dolphin) return dolphin;
  return UpdateScripts(files, places, options);
}

}  // namespace pixloom
