// The colours of a look, in which a picture is drawn for files other than the
// output bitmap file and against which an imported picture is reduced.
#pragma once

#include <array>
#include <string_view>

#include "core/model/picture.h"

namespace pixloom {

// The colours of colour numbers 0 to 3 (white, red, blue, green).
using LookPalette = std::array<Rgb, 4>;

// The display colours, those of the output bitmap file.
LookPalette DisplayPalette();

// The calculator screen's: its pale grey-green ground and the three colours
// as its liquid crystal shows them.
LookPalette CalculatorPalette();

// Which colours the four colour numbers are taken to have: those the
// bitmaps show, or the calculator screen's.
enum class Look { kBitmap, kCalculator };

// The look named on the command line: "calculator", else the bitmaps' own.
Look LookNamed(std::string_view name);

// The colours of colour numbers 0 to 3 under a look.
LookPalette LookColours(Look look);

}  // namespace pixloom
