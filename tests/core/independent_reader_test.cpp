// The bitmaps the picture page writes, opened by an independent reader:
// Python's imaging library. Skipped where python3 or PIL is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/picture_run.h"
#include "core/picture_text.h"
#include "tests/support/builders.h"
#include "tests/support/fake_services.h"
#include "tests/support/picture_cells.h"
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
using pixloom::testing::TempDir;
using pixloom::testing::WriteText;

// For each file: a line with the format, width, height and mode, then one
// line per row, top row first, of every pixel as "r g b".
constexpr char kDumpScript[] =
    "import sys\n"
    "from PIL import Image\n"
    "for path in sys.argv[1:]:\n"
    "    im = Image.open(path)\n"
    "    im.load()\n"
    "    print(im.format, im.size[0], im.size[1], im.mode)\n"
    "    rgb = im.convert(\"RGB\")\n"
    "    for y in range(im.size[1]):\n"
    "        print(\" \".join(\"%d %d %d\" % rgb.getpixel((x, y)) for x in range(im.size[0])))\n";

std::string Run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return output;
  }
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  *status = ::pclose(pipe);
  return output;
}

// The first python with PIL: Debian's python3-pil belongs to /usr/bin/python3,
// which another python3 earlier on the PATH may hide.
std::string PythonWithPil() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    int status = 0;
    Run(std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1", &status);
    if (status == 0) return python;
  }
  return {};
}

struct Decoded {
  std::string header;  // "BMP 128 64 RGB"
  std::vector<std::vector<Rgb>> rows;
};

// Opens every file in one run of python.
std::vector<Decoded> OpenWithPil(const std::string& python, const std::vector<std::string>& paths) {
  // The script and the paths go in single quotes; none of them holds one.
  std::string command = python + " -c '" + kDumpScript + "'";
  for (const auto& path : paths) command += " '" + path + "'";
  int status = 0;
  const std::string output = Run(command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << output.substr(0, 2'000);

  std::vector<Decoded> files;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("BMP", 0) == 0 || files.empty()) {
      files.push_back({line, {}});
      continue;
    }
    std::istringstream values(line);
    std::vector<Rgb> row;
    int r, g, b;
    while (values >> r >> g >> b)
      row.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b)});
    files.back().rows.push_back(row);
  }
  EXPECT_EQ(files.size(), paths.size()) << output.substr(0, 2'000);
  files.resize(paths.size());
  return files;
}

class IndependentReader : public ::testing::Test {
 protected:
  void SetUp() override {
    static const std::string python = PythonWithPil();
    python_ = python;
    if (python_.empty())
      GTEST_SKIP() << "python3 with PIL is not installed (Debian: python3-pil); "
                      "the bitmaps cannot be checked by an independent reader";
  }

  // Every pixel as PIL reads it from `path`, with the size and mode checked.
  static void ExpectPicture(const Decoded& decoded, const std::string& path,
                            const CalcPicture& picture) {
    EXPECT_EQ(decoded.header, "BMP 128 64 RGB") << path;
    ASSERT_EQ(decoded.rows.size(), 64u) << path;
    for (int y = 0; y < kPictureHeight; ++y) {
      ASSERT_EQ(decoded.rows[static_cast<std::size_t>(y)].size(), 128u) << path << " row " << y;
      for (int x = 0; x < kPictureWidth; ++x)
        ASSERT_TRUE(decoded.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] ==
                    DisplayColour(picture.DrawnColour(x, y)))
            << path << " pixel (" << x << ", " << y << ")";
    }
  }

  std::string python_;
  TempDir dir_;
  FakeServices services_;
  RunContext context_{services_, RealFileSystem()};
};

TEST_F(IndependentReader, ReadsTheFourColoursWhereThePictureHasThem) {
  CalcPicture picture;
  SetPixelColour(picture, 0, 0, kRed);     // top-left
  SetPixelColour(picture, 127, 0, kBlue);  // top-right
  SetPixelColour(picture, 0, 63, kGreen);  // bottom-left
  picture.Plane(kRed).SetPixel(64, 32, true);
  picture.Plane(kBlue).SetPixel(64, 32, true);  // red and blue: blue
  PicturePageState page;
  page.input_picture_path = dir_.File("in.cat");
  page.output_bitmap_path = dir_.File("out.bmp");
  WriteText(page.input_picture_path, PictureFileText(picture));
  ASSERT_EQ(ConvertPictureFile(page, {}, context_).outcome, RunOutcome::kDone);

  const Decoded decoded = OpenWithPil(python_, {page.output_bitmap_path}).front();
  ASSERT_EQ(decoded.rows.size(), 64u);
  struct Case {
    int x, y;
    Rgb colour;
  };
  const Case cases[] = {
      {0, 0, {255, 0, 0}},   {127, 0, {0, 0, 255}},      {0, 63, {0, 128, 0}},
      {64, 32, {0, 0, 255}}, {127, 63, {255, 255, 255}}, {1, 0, {255, 255, 255}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(decoded.rows[static_cast<std::size_t>(c.y)][static_cast<std::size_t>(c.x)] ==
                c.colour)
        << "pixel (" << c.x << ", " << c.y << ")";
  ExpectPicture(decoded, page.output_bitmap_path, picture);
}

TEST_F(IndependentReader, ReadsEveryPixelOfEachBackupPicture) {
  std::mt19937 random(3);
  std::array<CalcPicture, 6> pictures;
  for (auto& picture : pictures)
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n)
        picture.Plane(c).SetOrderByte(n, static_cast<std::uint8_t>(random()));
  PicturePageState page;
  page.input_picture_path = dir_.File("backup.cat");
  page.output_bitmap_path = dir_.File("backup.bmp");
  WriteText(page.input_picture_path, BackupText(BackupImage(pictures)));
  const RunResult result = ConvertPictureFile(page, {}, context_);
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  ASSERT_EQ(result.written.size(), 6u);
  const std::vector<Decoded> decoded = OpenWithPil(python_, result.written);
  for (std::size_t k = 0; k < 6; ++k) ExpectPicture(decoded[k], result.written[k], pictures[k]);
}

}  // namespace
}  // namespace pixloom
