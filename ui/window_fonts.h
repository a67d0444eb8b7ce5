// The window's faces. The window was laid out for "MS Sans Serif" 11 px,
// "Arial" and "Times New Roman"; these are installed faces with the same
// pixel sizes and, for the last two, the same metrics (Liberation).
#pragma once

#include <QFont>

namespace pixloom {

QFont WindowFont();    // every control: sans, 11 px
QFont VersionFont();   // the about page's version line: serif, bold, 11 px
QFont LinkFont();      // the about page's mail link: sans, bold, underlined, 11 px
QFont CreditsFont();   // the credits: sans, bold, 15 px

}  // namespace pixloom
