/*
 * Maps colour numbers to display colours; 0, kInvalidColour and unknown numbers all give white.
 */
#include "core/model/picture.h"

namespace pixloom {

Rgb DisplayColour(int colour_number) {
  switch (colour_number) {
    case kRed:
      return {255, 0, 0};
    case kBlue:
      return {0, 0, 255};
    case kGreen:
      return {0, 128, 0};
    default:
      return {255, 255, 255};
  }
}

}  // namespace pixloom
