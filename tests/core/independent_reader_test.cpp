// The bitmaps the picture conversion writes, opened by an independent reader:
// Python's imaging library. Skipped where python3 or PIL is missing.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/model/picture_text.h"
#include "core/runs/picture_run.h"
#include "tests/support/builders.h"
#include "tests/support/fake_services.h"
#include "tests/support/picture_cells.h"
#include "tests/support/python.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using testing::SetPixelColour;

using pixloom::testing::PictureFileText;
using pixloom::testing::RandomPlanes;

using pixloom::testing::BackupImage;
using pixloom::testing::BackupText;
using pixloom::testing::FakeServices;
using pixloom::testing::OpenWithPil;
using pixloom::testing::PilImage;
using pixloom::testing::PythonWithPil;
using pixloom::testing::TempDir;
using pixloom::testing::WriteText;

class IndependentReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Being static, the search for Python runs once per process and later tests reuse its result.
    // An empty string means none was found, and skipping in SetUp keeps the test body from
    // running.
    static const std::string python = PythonWithPil();
    python_ = python;
    if (python_.empty())
      GTEST_SKIP() << "python3 with PIL is not installed (Debian: python3-pil); "
                      "the bitmaps cannot be checked by an independent reader";
  }

  // Every pixel as PIL reads it from `path`, with the size and mode checked.
  static void ExpectPicture(const PilImage& decoded, const std::string& path,
                            const CalcPicture& picture) {
    EXPECT_EQ(decoded.header, "BMP 128 64 RGB") << path;
    // The sizes must hold before At is called below, so these are assertions. A failed one returns
    // from this helper only: the calling test goes on, for example with its next picture.
    ASSERT_EQ(decoded.width, kPictureWidth) << path;
    ASSERT_EQ(decoded.height, kPictureHeight) << path;
    ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(kPictureCells)) << path;
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x)
        ASSERT_TRUE(decoded.At(x, y) == DisplayColour(picture.DrawnColour(x, y)))
            << path << " pixel (" << x << ", " << y << ")";
  }

  std::string python_;
  TempDir dir_;
  FakeServices services_;
  // Members are initialised in the order of their declaration, so this must stay below services_,
  // which it is built from.
  RunContext context_{services_, RealFileSystem()};
};

TEST_F(IndependentReader, ReadsTheFourColoursWhereThePictureHasThem) {
  CalcPicture picture;
  // Three corners get different colours, so a bitmap written upside down or mirrored cannot match.
  SetPixelColour(picture, 0, 0, kRed);     // top-left
  SetPixelColour(picture, 127, 0, kBlue);  // top-right
  SetPixelColour(picture, 0, 63, kGreen);  // bottom-left
  picture.Plane(kRed).SetPixel(64, 32, true);
  picture.Plane(kBlue).SetPixel(64, 32, true);  // red and blue: blue
  PictureConversion conversion;
  conversion.input_picture_path = dir_.File("in.cat");
  conversion.output_bitmap_path = dir_.File("out.bmp");
  WriteText(conversion.input_picture_path, PictureFileText(picture));
  ASSERT_EQ(ConvertPictureFile(conversion, {}, context_).outcome, RunOutcome::kDone);

  const PilImage decoded = OpenWithPil(python_, {conversion.output_bitmap_path}).front();
  // The cases below call At before ExpectPicture has checked the size, so it is checked here
  // first.
  ASSERT_EQ(decoded.pixels.size(), static_cast<std::size_t>(kPictureCells));
  ASSERT_EQ(decoded.width, kPictureWidth);
  struct Case {
    int x, y;
    Rgb colour;
  };
  // The colours are literals because ExpectPicture gets its own from DisplayColour: a wrong value
  // there could appear in both the bitmap and the expectation. The last two pixels were never set,
  // and (1, 0) lies right beside the red corner.
  const Case cases[] = {
      {0, 0, {255, 0, 0}},   {127, 0, {0, 0, 255}},      {0, 63, {0, 128, 0}},
      {64, 32, {0, 0, 255}}, {127, 63, {255, 255, 255}}, {1, 0, {255, 255, 255}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(decoded.At(c.x, c.y) == c.colour) << "pixel (" << c.x << ", " << c.y << ")";
  ExpectPicture(decoded, conversion.output_bitmap_path, picture);
}

TEST_F(IndependentReader, ReadsEveryPixelOfEachBackupPicture) {
  // The fixed seed gives the same pictures on every run. The three planes are filled
  // independently, so many pixels are set in several of them and the drawing order matters
  // throughout.
  std::mt19937 random(3);
  std::array<CalcPicture, 6> pictures;
  for (auto& picture : pictures)
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n)
        picture.Plane(c).SetOrderByte(n, static_cast<std::uint8_t>(random()));
  PictureConversion conversion;
  conversion.input_picture_path = dir_.File("backup.cat");
  conversion.output_bitmap_path = dir_.File("backup.bmp");
  WriteText(conversion.input_picture_path, BackupText(BackupImage(pictures)));
  const RunResult result = ConvertPictureFile(conversion, {}, context_);
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  // The loop below indexes six paths, so a shorter list must stop the test here.
  ASSERT_EQ(result.written.size(), 6u);
  const std::vector<PilImage> decoded = OpenWithPil(python_, result.written);
  // Comparing path k with picture k checks the order of the written files too, not just their
  // contents.
  for (std::size_t k = 0; k < 6; ++k) ExpectPicture(decoded[k], result.written[k], pictures[k]);
}

}  // namespace
}  // namespace pixloom
