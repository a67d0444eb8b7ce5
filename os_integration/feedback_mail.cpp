/*
 * Builds the "mailto:" URL from a recipient and the fixed subject and body, and turns a mail
 * failure into its box text.
 */
#include "os_integration/feedback_mail.h"

#include <iterator>

#include "core/error_text.h"

namespace pixloom {

namespace {

// One text a failure, in the order of MailFailure.
constexpr std::string_view kMailTexts[] = {
    "",
    "MAPI: {}. ErrorCode = {}",
};
// Message indexes the table by the enum's value, so a failure added without a text stops the build
// here.
static_assert(std::size(kMailTexts) == static_cast<std::size_t>(MailFailure::kCount),
              "one text for each failure");

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Where char is signed, a byte above 127 would be negative without this cast, and the shift
    // below would give a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c) || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      // High four bits first, then the low four: CR, byte 13, becomes "%0D".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

std::string FeedbackMailUrl(std::string_view address) {
  std::string url = "mailto:";
  AppendEncoded(url, address, "@");
  url += "?subject=";
  AppendEncoded(url, kFeedbackSubject, "");
  url += "&body=";
  AppendEncoded(url, kFeedbackBody, "");
  return url;
}

std::string MailError::Message() const {
  const std::string words[] = {name, std::to_string(code)};
  return FillText(kMailTexts[static_cast<std::size_t>(failure)], words);
}

}  // namespace pixloom
