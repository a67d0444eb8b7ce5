// Any bytes as a picture to import, through the steps `pixloom-cli import`
// takes: whatever the format the first bytes name, the outcome is every row
// of the size it says, within the limits, or a refusal in one sentence,
// never both; the rows fit to 128 x 64 as they come and reduce to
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

// Collects the rows the decoder gives, no more than a million pixels of
// them, and fits them as they come, as `import` does.
class Rows : public pixloom::PictureRows {
 public:
  explicit Rows(pixloom::Fit fit) : fitter(fit) {}
  void Begin(int w, int h) override {
    pixloom::fuzzing::Check(!begun && w > 0 && h > 0);
    begun = true, width = w, height = h;
    fitter.Begin(w, h);
  }
  void Row(const std::uint8_t* rgb) override {
    pixloom::fuzzing::Check(begun && rows < height);
    ++rows;
    fitter.Row(rgb);
  }
  pixloom::PictureFitter fitter;
  bool begun = false;
  int width = 0, height = 0, rows = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pixloom;
  using fuzzing::Check;
  constexpr Fit kFits[] = {Fit::kLetterbox, Fit::kCrop, Fit::kStretch};
  constexpr Dither kDithers[] = {Dither::kOrdered, Dither::kNone};
  // Fitting reads every pixel once, the same way at any size: a big picture
  // would only slow the fuzzer down.
  MemoryPictureInput input(std::span<const std::uint8_t>(data, size));
  Rows rows(kFits[size % 3]);
  // One input in five with no memory to hold anything whole: what can be
  // read a row at a time is, the rest refused.
  const std::uint64_t memory = size % 5 == 0 ? 0 : kDecodeMemoryLimit;
  const Result<void, DecodeError> decoded =
      DecodePictureRows(input, rows, {.pixels = 1'000'000, .memory = memory});
  if (decoded) {
    Check(rows.begun && rows.rows == rows.height);
    Check(static_cast<std::uint64_t>(rows.width) * rows.height <= 1'000'000);
    const LinearImage fitted = rows.fitter.Finish();
    Check(fitted.width == 128 && fitted.height == 64 && fitted.rgb.size() == 128 * 64 * 3);
    const std::vector<std::uint8_t> colours =
        ReduceColours(fitted, kDithers[size / 3 % 2], LookColours(Look::kBitmap));
    Check(colours.size() == 128 * 64);
    for (const std::uint8_t colour : colours) Check(colour <= 3);
  } else {
    const std::string error = decoded.error().Message();
    Check(error.back() == '.');
    Check(error.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
