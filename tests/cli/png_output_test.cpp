// PNG output of to-bmp and extract, opened by an independent reader:
// Python's imaging library. Skipped where python3 or PIL is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support/picture_image.h"
#include "core/model/picture.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/python.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

// Each test writes a .cat file into dir, runs pixloom-cli with dir as its working folder, and
// reads the results back through PIL. gtest builds a new fixture for each test, so dir and its
// files are not shared between tests.
class PngOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes the search for Python run once per process; later tests copy the stored
    // answer.
    static const std::string python = PythonWithPil();
    python_ = python;
    // A skip in SetUp also keeps the test body from running, so no body sees an empty python_.
    if (python_.empty()) GTEST_SKIP() << "python3 with PIL is not installed (Debian: python3-pil)";
  }

  // Every pixel of `opened`, each a `scale` x `scale` square of the picture's
  // pixel in `palette`.
  static void ExpectPicture(const PilImage& opened, const CalcPicture& picture,
                            const LookPalette& palette, int scale, const std::string& what) {
    // P is PIL's palette mode, so the file must store palette indices: scale 2 expects "PNG 256
    // 128 P".
    EXPECT_EQ(opened.header,
              "PNG " + std::to_string(128 * scale) + " " + std::to_string(64 * scale) + " P")
        << what;
    // 8,192 cells times the square of the scale, so 32,768 at scale 2. A failed assertion leaves
    // this helper, not the calling test.
    ASSERT_EQ(opened.pixels.size(), static_cast<std::size_t>(kPictureCells * scale * scale))
        << what;
    // Integer division takes a whole square back to its cell: at scale 16, x from 16 to 31 gives
    // column 1.
    for (int y = 0; y < opened.height; ++y)
      for (int x = 0; x < opened.width; ++x)
        ASSERT_EQ(opened.At(x, y),
                  palette[static_cast<std::size_t>(picture.DrawnColour(x / scale, y / scale))])
            << what << " pixel (" << x << ", " << y << ")";
  }

  std::string python_;
  TempDir dir;
};

TEST_F(PngOutput, ToBmpWritesAPngForANameEndingInPng) {
  const CalcPicture first = RandomPlanes(21), second = RandomPlanes(22);
  WriteText(dir.File("sky.cat"), PictureFileText(first) + PictureFileText(second));
  const ProcessResult r =
      RunPixloomCli({"to-bmp", "-o", "out.png", "sky.cat"}, dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto opened = OpenWithPil(python_, {dir.File("out.png"), dir.File("out[2].png")});
  ExpectPicture(opened[0], first, DisplayPalette(), 1, "out.png");
  ExpectPicture(opened[1], second, DisplayPalette(), 1, "out[2].png");
  EXPECT_FALSE(fs::exists(dir.File("out[2].bmp")));
}

TEST_F(PngOutput, ToBmpDrawsABackupLargerInTheCalculatorsColours) {
  const auto pictures = SixPictures();
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(pictures)));
  // Without -o the names come from the input: calc.cat gives calc1.png to calc6.png.
  const ProcessResult r = RunPixloomCli(
      {"to-bmp", "--format", "png", "--look", "calculator", "--scale", "2", "calc.cat"},
      dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (int k = 1; k <= 6; ++k) names.push_back(dir.File("calc" + std::to_string(k) + ".png"));
  const auto opened = OpenWithPil(python_, names);
  for (std::size_t k = 0; k < 6; ++k)
    ExpectPicture(opened[k], pictures[k], CalculatorPalette(), 2, names[k]);
  // The temporary backup file is gone, as after a run to bitmaps.
  EXPECT_FALSE(fs::exists(dir.File("calc.tmp")));
}

TEST_F(PngOutput, ExtractWritesEachMemoryAsAPng) {
  auto pictures = SixPictures();
  // Memory 3 is made blank, so --nonempty has one picture to leave out.
  pictures[2] = CalcPicture{};
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(pictures)));
  const ProcessResult r =
      RunPixloomCli({"extract", "--nonempty", "--scale", "16", "-o", "shot.png", "calc.cat"},
                    dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir.File("shot3.png")));
  // Leaving out memory 3 must not renumber the rest: memory 6, pictures[5], is still shot6.png.
  const auto opened = OpenWithPil(python_, {dir.File("shot1.png"), dir.File("shot6.png")});
  ExpectPicture(opened[0], pictures[0], DisplayPalette(), 16, "shot1.png");
  ExpectPicture(opened[1], pictures[5], DisplayPalette(), 16, "shot6.png");
}

TEST_F(PngOutput, FormatBmpKeepsABitmapNamedPng) {
  WriteText(dir.File("sky.cat"), PictureFileText(RandomPlanes(23)));
  const ProcessResult r =
      RunPixloomCli({"to-bmp", "--format", "bmp", "-o", "out.png", "sky.cat"}, dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto opened = OpenWithPil(python_, {dir.File("out.png")});
  // PIL tells the format from the content and not the name, so this shows --format winning over
  // the ending.
  EXPECT_EQ(opened[0].header, "BMP 128 64 RGB");
}

}  // namespace
}  // namespace pixloom::testing
