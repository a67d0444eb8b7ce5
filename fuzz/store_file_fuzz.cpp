// Any bytes as the options' store file, in UTF-8 or, behind its byte order
// mark, UTF-16LE: reading never fails but by saying "no store file", and what
// a commit would write reads back as the very same text, in either encoding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reference_lines.h"
#include "os_integration/reg_text.h"
#include "os_integration/text.h"

namespace {

using namespace pixloom;
using fuzzing::Check;

// A store file's bytes read as the store reads them and written out again as
// a commit writes them; nullopt when they are no store file.
std::optional<std::string> RewriteStoreFile(std::string_view bytes) {
  const std::optional<reg::Tree> tree = reg::ParseText(reg::FileText(bytes));
  if (!tree) return std::nullopt;
  return reg::WriteText(*tree);
}

// UTF-8 text (clean, as the writer writes it) as UTF-16LE with its mark.
std::string Utf16WithMark(std::string_view text) {
  std::string out = "\xFF\xFE";
  auto unit = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = NextUtf8(text, at);
    Check(c.has_value());
    if (*c < 0x10000) {
      unit(*c);
    } else {
      unit(0xD800 + ((*c - 0x10000) >> 10));
      unit(0xDC00 + ((*c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> written = RewriteStoreFile(bytes);
  if (!written) return 0;
  Check(RewriteStoreFile(*written) == written);
  Check(RewriteStoreFile(Utf16WithMark(*written)) == written);
  Check(RewriteStoreFile("\xEF\xBB\xBF" + *written) == written);
  return 0;
}
