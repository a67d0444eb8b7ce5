// The registry store wherever there is no Windows registry: one file in the
// text format regedit exports (reg_text.h reads and writes it), written in
// UTF-8 (files regedit wrote, UTF-16LE with a byte order mark, are read as
// well):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom]
//   "CreatorInfo"="Creator: unknown."
//   "Black to Blue"=dword:00000000
//   @="the default value"
//   "Path"=hex(2):25,00,00,00
//   "Other"=hex(7):...            other kinds, kept as they are
//
// Nothing is lost: a commit takes an exclusive lock on the file, reads it
// again, applies this program's changes to what it holds, writes a temporary
// file, flushes it to the disk and renames it over the old one. Two programs
// committing at once lose no value; a crash in the middle leaves the old file
// or the new one. A file that cannot be parsed is moved aside under a new
// name and never overwritten; the store then opens no key until the program
// starts again.
//
// A store file that is a symbolic link (into a folder of dotfiles, say) stays
// one: a commit replaces the file the links lead to. Keys open for full
// access, as on Windows: a file this user may read but not change (or, while
// it is missing, a folder it cannot be made in) opens no key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os_integration/registry.h"

namespace pixloom {

// $XDG_CONFIG_HOME/pixloom/registry.reg, $XDG_CONFIG_HOME defaulting to
// ~/.config.
std::string DefaultStorePath();

std::unique_ptr<RegistryStore> OpenFileStore(const std::string& path);

// Where the store file was moved because it could not be parsed (when it was
// opened or at a commit), for the message to the user; nullopt while it has
// not been, and for a store that is no store file.
std::optional<std::string> BrokenFileMovedTo(const RegistryStore& store);

}  // namespace pixloom
