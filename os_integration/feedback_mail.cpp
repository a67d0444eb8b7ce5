#include "os_integration/feedback_mail.h"

namespace pixloom {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c) || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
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

std::string MailErrorText(const MailOutcome& outcome) {
  return "MAPI: " + outcome.error_name + ". ErrorCode = " + std::to_string(outcome.error_code);
}

}  // namespace pixloom
