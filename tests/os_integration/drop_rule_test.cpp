// The drop rule: which dropped name the window takes, and what it does with it.
#include "os_integration/drop_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixloom {
namespace {

// One drop: the names in the order they were dropped, and the decision expected for them.
struct DropCase {
  const char* what;
  std::vector<std::string> names;
  DropAction action;
  // Empty when nothing is to be opened, that is for kNothing and kRefuse.
  std::string file;
};

TEST(DropRule, TheFirstNameDecides) {
  // Only the ending of the last path component counts, in any case, and the file comes back as
  // written. So "/a/bmp.cat.txt" is refused for its ".txt", and "/a.bmp/inside" has no extension
  // at all. A refused first name is final: the bitmap after readme.txt is not taken instead.
  const DropCase cases[] = {
      {"nothing dropped", {}, DropAction::kNothing, ""},
      {"a bitmap", {"/pictures/sky.bmp"}, DropAction::kLoadBitmap, "/pictures/sky.bmp"},
      {"a bitmap in capitals", {"/pictures/SKY.BMP"}, DropAction::kLoadBitmap, "/pictures/SKY.BMP"},
      {"a bitmap in mixed case", {"/a/b.Bmp"}, DropAction::kLoadBitmap, "/a/b.Bmp"},
      {"a picture file", {"/calc/sky.cat"}, DropAction::kOpenPictureFile, "/calc/sky.cat"},
      {"a picture file as written",
       {"/calc/sky.Cat"},
       DropAction::kOpenPictureFile,
       "/calc/sky.Cat"},
      {"a picture file in capitals",
       {"/calc/SKY.CAT"},
       DropAction::kOpenPictureFile,
       "/calc/SKY.CAT"},
      {"another kind", {"/notes/readme.txt"}, DropAction::kRefuse, ""},
      {"no extension", {"/notes/readme"}, DropAction::kRefuse, ""},
      {"bmp only inside the name", {"/a/bmp.cat.txt"}, DropAction::kRefuse, ""},
      {"a folder named like a bitmap", {"/a.bmp/inside"}, DropAction::kRefuse, ""},
      {"a bitmap first, then a picture file",
       {"/a/one.bmp", "/a/two.cat"},
       DropAction::kLoadBitmap,
       "/a/one.bmp"},
      {"a picture file first, then a bitmap",
       {"/a/two.cat", "/a/one.bmp"},
       DropAction::kOpenPictureFile,
       "/a/two.cat"},
      {"another kind first, then a bitmap",
       {"/a/readme.txt", "/a/one.bmp"},
       DropAction::kRefuse,
       ""},
  };
  for (const DropCase& c : cases) {
    // Adds the case's description to a failure; the checks do not stop the loop, so the remaining
    // cases still run.
    SCOPED_TRACE(c.what);
    const DropDecision decision = DecideDrop(c.names);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.file, c.file);
  }
}

}  // namespace
}  // namespace pixloom
