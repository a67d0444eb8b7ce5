// Hooks for the start-up benchmark and the screenshots, read from the
// environment once at start and otherwise idle:
//   PIXLOOM_EXIT_AFTER_FIRST_PAINT=1  print "first-paint-us N" (N: microseconds
//       since the epoch, the system clock) once the window's first frame has
//       been painted, then leave the event loop;
//   PIXLOOM_START_PAGE=N              open on page N (0 to 3) instead of the first.
#pragma once

class QWidget;

namespace pixloom {

void ApplyStartupHooks(QWidget& window);

}  // namespace pixloom
