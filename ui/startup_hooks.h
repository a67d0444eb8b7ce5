// Hooks for the start-up benchmark and the screenshots, read from the
// environment once at start and otherwise idle:
//   PIXLOOM_EXIT_AFTER_FIRST_PAINT=1  print "first-paint-us N" (N: microseconds
//       since the epoch, the system clock) once the window's first frame has
//       been painted, then leave the event loop;
//   PIXLOOM_START_PAGE=N              open on page N (0 to 3) instead of the first.
// and for the tests that start the program itself:
//   PIXLOOM_CLOSE_AT_START=1          close the window as the user would, once
//       the event loop runs (the close sequence stores the options);
//   PIXLOOM_DIALOG_LOG=FILE           no box is shown: each message and question
//       is appended to FILE as one line, "KIND: TEXT" with each line break in
//       the text as "|", and questions are answered from
//   PIXLOOM_DIALOG_ANSWERS=yes,no,... in turn (yes, no, abort, ignore; once
//       they run out, or without the variable, the box counts as closed).
#pragma once

#include <memory>

class QWidget;

namespace pixloom {

class Dialogs;

void ApplyStartupHooks(QWidget& window);

// The dialogs PIXLOOM_DIALOG_LOG asks for; null when it is not set.
std::unique_ptr<Dialogs> DialogsFromEnvironment();

}  // namespace pixloom
