// The window's look for the whole application: the classic style, the
// button-face palette and the window's font, so that the message boxes and
// the file dialogs, windows of their own, look as the window does.
#pragma once

namespace pixloom {

// Sets them application-wide; the window does so when it is made.
void UseWindowLookThroughout();

}  // namespace pixloom
