#include "core/picture.h"

namespace pixloom {

// Numbers other than red, blue and green fall to white.
Rgb DisplayColour(int colour_number) {
  switch (colour_number) {
    case kRed: return {255, 0, 0};
    case kBlue: return {0, 0, 255};
    case kGreen: return {0, 128, 0};
    default: return {255, 255, 255};
  }
}

// Only each argument's lowest bit counts, a highest: 1, 0, 1, 1 gives index 11.
char NibbleDigit(int a, int b, int c, int d) {
  return kHexDigits[((a & 1) << 3) | ((b & 1) << 2) | ((c & 1) << 1) | (d & 1)];
}

}  // namespace pixloom
