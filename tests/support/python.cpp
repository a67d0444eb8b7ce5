/*
 * Finds a system Python and uses its imaging library to decode picture files independently of the
 * program under test. OpenWithPil runs one script over all paths and parses its standard output,
 * where a header line opens each file and hexadecimal pixel rows follow.
 */
#include "tests/support/python.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/run_program.h"

namespace pixloom::testing {
namespace {

constexpr const char* kPythons[] = {"/usr/bin/python3", "/usr/local/bin/python3"};

// For each file: its format, width, height and mode, then its pixels as
// RGB, a row a line in hexadecimal.
constexpr char kDumpScript[] =
    "import sys\n"
    "from PIL import Image\n"
    "for path in sys.argv[1:]:\n"
    "    im = Image.open(path)\n"
    "    im.load()\n"
    "    print(im.format, im.size[0], im.size[1], im.mode)\n"
    "    rgb = im.convert('RGB')\n"
    "    w = im.size[0]\n"
    "    data = rgb.tobytes()\n"
    "    for y in range(im.size[1]):\n"
    "        print(data[3 * w * y:3 * w * (y + 1)].hex())\n";

}  // namespace

std::string Python() {
  for (const char* python : kPythons)
    if (std::filesystem::exists(python)) return python;
  return {};
}

std::string PythonWithPil() {
  for (const char* python : kPythons)
    if (std::filesystem::exists(python) &&
        RunProgram(python, {"-c", "import PIL.Image"}).status == 0)
      return python;
  return {};
}

std::vector<PilImage> OpenWithPil(const std::string& python, const std::vector<std::string>& paths) {
  std::vector<std::string> args{"-c", kDumpScript};
  args.insert(args.end(), paths.begin(), paths.end());
  const ProcessResult r = RunProgram(python, args);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2'000);
  std::vector<PilImage> files;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // Only header lines contain spaces; the rows are bare hexadecimal digits.
    if (line.find(' ') != std::string::npos) {
      PilImage& file = files.emplace_back();
      file.header = line;
      std::istringstream words(line);
      std::string format, mode;
      words >> format >> file.width >> file.height >> mode;
      continue;
    }
    // Pixels before any header have no file to go to, so parsing stops and the count check below
    // reports it.
    if (files.empty()) break;
    // Six digits make one pixel: "ff8000" becomes {255, 128, 0}.
    for (std::size_t i = 0; i + 6 <= line.size(); i += 6) {
      const auto byte = [&](std::size_t at) {
        return static_cast<std::uint8_t>(std::stoi(line.substr(at, 2), nullptr, 16));
      };
      files.back().pixels.push_back({byte(i), byte(i + 2), byte(i + 4)});
    }
  }
  EXPECT_EQ(files.size(), paths.size()) << r.err.substr(0, 2'000);
  // Keeps one entry per path even after a failure, so callers can index the result; the added
  // entries have size 0 and no pixels.
  files.resize(paths.size());
  return files;
}

}  // namespace pixloom::testing
