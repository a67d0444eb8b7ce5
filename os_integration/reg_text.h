// The store file's text, in the format regedit exports, read into a tree of
// keys and written out of one; bytes in, bytes out, no file touched:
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
// It is written in UTF-8; what regedit writes, UTF-16LE behind a byte order
// mark, is read as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os_integration/key_tree.h"

namespace pixloom::reg {

// Well-formed UTF-8 with no NUL: what the store file may hold.
bool CleanUtf8(std::string_view text);

// A key name or value name the file can hold: one line of UTF-8.
bool Storable(std::string_view name);

// The tree of a file's bytes; nullopt when they are no store file. Only the
// sections are taken in at once, their values checked: the tree keeps the
// text, to read each key's values from when it is first asked for.
std::optional<Tree> ParseText(FileText bytes);

// The text of the tree, as a commit writes it. It parses back as the same
// tree.
std::string WriteText(const Tree& tree);

}  // namespace pixloom::reg
