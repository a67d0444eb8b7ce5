// Any bytes as a picture to import, through the steps `pixloom-cli import`
// takes: whatever the format the first bytes name, the outcome is a picture
// of the size it says, within the memory limit, or a refusal in one
// sentence, never both; a picture then fits to 128 x 64 and reduces to
// colour numbers 0 to 3, under a fit and a dither that the input's size
// chooses. Error diffusion is left to the tests: it sees only the fitted
// 128 x 64 picture, whatever the file was, and its refinement would slow
// the fuzzer to a few inputs a second.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/import/decode.h"
#include "core/import/fit.h"
#include "core/import/reduce.h"
#include "fuzz/reference_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pixloom;
  using fuzzing::Check;
  const DecodeOutcome outcome = DecodePicture(std::span<const std::uint8_t>(data, size));
  if (outcome.image) {
    const RgbImage& image = *outcome.image;
    Check(outcome.error.empty());
    Check(image.width > 0 && image.height > 0);
    const auto pixels = static_cast<std::uint64_t>(image.width) * image.height;
    Check(image.pixels.size() == pixels * 3);
    Check(pixels * 4 <= kDecodeMemoryLimit);
    // Fitting reads every pixel once, the same way at any size: a big
    // picture would only slow the fuzzer down.
    if (pixels > 1'000'000) return 0;

    constexpr Fit kFits[] = {Fit::kLetterbox, Fit::kCrop, Fit::kStretch};
    constexpr Dither kDithers[] = {Dither::kOrdered, Dither::kNone};
    const LinearImage fitted = FitPicture(image, kFits[size % 3]);
    Check(fitted.width == 128 && fitted.height == 64 && fitted.rgb.size() == 128 * 64 * 3);
    const std::vector<std::uint8_t> colours =
        ReduceColours(fitted, kDithers[size / 3 % 2], LookColours(Look::kBitmap));
    Check(colours.size() == 128 * 64);
    for (const std::uint8_t colour : colours) Check(colour <= 3);
  } else {
    const std::string& error = outcome.error;
    Check(!error.empty() && error.back() == '.');
    Check(error.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
