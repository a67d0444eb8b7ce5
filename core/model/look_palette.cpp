/*
 * Supplies the four colours for colour numbers 0 to 3, in that order, with the bitmaps' colours as
 * the fallback.
 */
#include "core/model/look_palette.h"

namespace pixloom {

LookPalette DisplayPalette() {
  return {DisplayColour(kWhite), DisplayColour(kRed), DisplayColour(kBlue), DisplayColour(kGreen)};
}

LookPalette CalculatorPalette() {
  return {Rgb{200, 208, 188}, Rgb{214, 98, 40}, Rgb{36, 56, 150}, Rgb{40, 120, 56}};
}

// The match is exact: "Calculator" or an empty name gives kBitmap.
Look LookNamed(std::string_view name) {
  return name == "calculator" ? Look::kCalculator : Look::kBitmap;
}

LookPalette LookColours(Look look) {
  return look == Look::kCalculator ? CalculatorPalette() : DisplayPalette();
}

}  // namespace pixloom
