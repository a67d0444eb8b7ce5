// Whether the desktop has a program to write mail with: each platform's own
// question (mail_program_posix.cpp, mail_program_win32.cpp).
#pragma once

namespace pixloom {

// True when a "mailto:" link has a mail program to open it.
bool HasMailProgram();

}  // namespace pixloom
