// The options with the three verb options ("Convert to 1-6", "Convert to X",
// "Convert to Bmp") as given and the rest at their defaults.
#pragma once

#include "os_integration/options.h"

namespace pixloom::testing {

inline Options With(bool to_1_6, bool to_x, bool to_bmp) {
  Options options;
  options.convert_to_1_6 = to_1_6;
  options.convert_to_x = to_x;
  options.convert_to_bmp = to_bmp;
  return options;
}

}  // namespace pixloom::testing
