// pixloom-cli import, run as a user runs it: a picture in one of the common
// formats made into the very picture file to-cat writes for the same
// picture, or into a bitmap to-cat accepts; refusals that name the file; the
// batch going on past them. The pictures are made here with ImageMagick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kConvert = "/usr/bin/convert";

using ::testing::HasSubstr;

// White, red, blue and green blocks with a few single pixels: the four
// colours only, so an import must keep every pixel.
Bitmap16 FourColours() {
  Bitmap16 bitmap;
  constexpr int kIndex[4] = {15, 9, 12, 2};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) bitmap.Pixel(x, y, kIndex[(x / 16 + y / 16) % 4]);
  bitmap.Pixel(5, 5, 9).Pixel(6, 5, 12).Pixel(7, 5, 2).Pixel(127, 63, 9);
  return bitmap;
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kConvert)) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // `bitmap` saved in the format `name`'s extension names.
  void Make(const std::string& name, const Bitmap16& bitmap) {
    WriteBytes(dir_.File("source.bmp"), bitmap.bytes());
    const ProcessResult r = RunProgram(kConvert, {dir_.File("source.bmp"), dir_.File(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(dir_.File("source.bmp"));
  }
  TempDir dir_;
};

// The same picture file as to-cat writes, from each lossless format.
TEST_F(Import, FourColourPicturesGiveThePictureFileToCatWrites) {
  WriteBytes(dir_.File("four.bmp"), FourColours().bytes());
  ASSERT_EQ(RunPixloomCli({"to-cat", "-m", "5", "--creator", "me", "-o", dir_.File("want.Cat"),
                           dir_.File("four.bmp")})
                .status,
            0);
  const std::string want = WithoutTime(ReadText(dir_.File("want.Cat")));
  for (const char* name : {"four.png", "four.gif", "four24.bmp", "four.webp"}) {
    SCOPED_TRACE(name);
    const std::string source = name;
    if (source == "four24.bmp") {
      WriteBytes(dir_.File("in.bmp"), FourColours().bytes());
      ASSERT_EQ(RunProgram(kConvert,
                           {dir_.File("in.bmp"), "-type", "TrueColor", "BMP3:" + dir_.File(name)})
                    .status,
                0);
    } else if (source == "four.webp") {
      WriteBytes(dir_.File("in.bmp"), FourColours().bytes());
      ASSERT_EQ(RunProgram(kConvert,
                           {dir_.File("in.bmp"), "-define", "webp:lossless=true", dir_.File(name)})
                    .status,
                0);
    } else {
      Make(name, FourColours());
    }
    const ProcessResult r =
        RunPixloomCli({"import", "-y", "-m", "5", "--creator", "me", name}, dir_.path().string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = dir_.File(fs::path(name).stem().string() + ".Cat");
    EXPECT_EQ(WithoutTime(ReadText(written)), want);
  }
}

// --bmp writes a 16-colour bitmap that to-cat takes, pixel for pixel the
// picture; its name is the input's with ".bmp", or -o's.
TEST_F(Import, BmpWritesABitmapToCatAccepts) {
  Make("four.png", FourColours());
  ProcessResult r = RunPixloomCli({"import", "--bmp", "four.png"}, dir_.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> bitmap = ReadBytes(dir_.File("four.bmp"));
  ASSERT_EQ(bitmap.size(), 4'214u);
  EXPECT_EQ(bitmap[28], 4);  // bits a pixel
  const Bitmap16 expected = FourColours();
  const Bitmap16 got = Bitmap16::FromIndices([&] {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) {
        const std::size_t at = Bitmap16::ByteOf(x, y);
        indices.push_back(x % 2 ? bitmap[at] & 0x0F : bitmap[at] >> 4);
      }
    return indices;
  }());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(got.Index(x, y), expected.Index(x, y)) << x << "," << y;

  r = RunPixloomCli({"to-cat", "four.bmp"}, dir_.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunPixloomCli({"import", "--bmp", "-o", "other.bmp", "four.png"}, dir_.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir_.File("other.bmp")), bitmap);
}

// A bitmap made from a bitmap would take the input's own name: refused,
// the input untouched, even with -y.
TEST_F(Import, BmpNeverReplacesItsOwnInput) {
  Make("photo.bmp", FourColours());
  const std::vector<std::uint8_t> before = ReadBytes(dir_.File("photo.bmp"));
  const ProcessResult r =
      RunPixloomCli({"import", "--bmp", "-y", "photo.bmp"}, dir_.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("pixloom-cli: photo.bmp: "));
  EXPECT_EQ(ReadBytes(dir_.File("photo.bmp")), before);
}

// An existing output is replaced only with -y; without a terminal the
// question is answered No.
TEST_F(Import, AnExistingOutputIsReplacedOnlyWithYes) {
  Make("four.png", FourColours());
  for (const bool bmp : {false, true}) {
    SCOPED_TRACE(bmp ? "--bmp" : "picture file");
    const std::string output = bmp ? "four.bmp" : "four.Cat";
    WriteText(dir_.File(output), "old");
    std::vector<std::string> args{"import", "four.png"};
    if (bmp) args.push_back("--bmp");
    ProcessResult r = RunPixloomCli(args, dir_.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(output));
    EXPECT_EQ(ReadText(dir_.File(output)), "old");
    args.push_back("-y");
    r = RunPixloomCli(args, dir_.path().string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadText(dir_.File(output)), "old");
  }
}

// Inputs that are no picture, a damaged one, a missing one: each reported
// by name, the others converted, exit 1.
TEST_F(Import, RefusedInputsAreNamedAndTheBatchGoesOn) {
  Make("good.png", FourColours());
  Make("damaged.png", FourColours());
  std::vector<std::uint8_t> damaged = ReadBytes(dir_.File("damaged.png"));
  damaged.resize(damaged.size() / 2);
  WriteBytes(dir_.File("damaged.png"), damaged);
  WriteText(dir_.File("notes.txt"), "not a picture\n");
  const ProcessResult r = RunPixloomCli(
      {"import", "notes.txt", "damaged.png", "missing.jpg", "good.png"}, dir_.path().string());
  EXPECT_EQ(r.status, 1);
  for (const char* name : {"notes.txt", "damaged.png", "missing.jpg"})
    EXPECT_THAT(r.err, HasSubstr(std::string("pixloom-cli: ") + name + ": "));
  EXPECT_THAT(r.err, HasSubstr("3 of 4 inputs not converted"));
  EXPECT_TRUE(fs::exists(dir_.File("good.Cat")));
  for (const char* name : {"notes.Cat", "damaged.Cat", "missing.Cat"})
    EXPECT_FALSE(fs::exists(dir_.File(name))) << name;
}

}  // namespace
}  // namespace pixloom::testing
