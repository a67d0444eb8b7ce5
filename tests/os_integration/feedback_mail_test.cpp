// The feedback mail as the desktop's URL handler receives it.
#include "os_integration/feedback_mail.h"

#include <gtest/gtest.h>

namespace pixloom {
namespace {

TEST(FeedbackMailTest, TheWholeUrl) {
  EXPECT_EQ(FeedbackMailUrl("pixloom@example.invalid"),
            "mailto:pixloom@example.invalid?subject=Pixloom%20user"
            "&body=Name%3A%0D%0ACountry%3A%0D%0Acalculator%20type%3A%0D%0A%0D%0A"
            "________%0D%0AMessage%3A%0D%0A--------%0D%0A");
}

// An address from the build can hold anything: nothing of it may end the
// address early, add a header or a second recipient.
TEST(FeedbackMailTest, AddressCharactersThatWouldChangeTheMessage) {
  struct Case {
    const char* address;
    const char* encoded;
  };
  for (const Case& c :
       {Case{"a?cc=b@x.org", "a%3Fcc%3Db@x.org"}, Case{"a&bcc=b@x.org", "a%26bcc%3Db@x.org"},
        Case{"a,b@x.org", "a%2Cb@x.org"}, Case{"a%b@x.org", "a%25b@x.org"},
        Case{"a b@x.org", "a%20b@x.org"}, Case{"a\r\nBcc: b@x.org", "a%0D%0ABcc%3A%20b@x.org"},
        Case{"J\xC3\xBCrgen@x.org", "J%C3%BCrgen@x.org"}}) {
    const std::string url = FeedbackMailUrl(c.address);
    EXPECT_EQ(url.substr(0, url.find("?subject=")), std::string("mailto:") + c.encoded)
        << c.address;
  }
}

TEST(FeedbackMailTest, ErrorText) {
  EXPECT_EQ((MailError{MailFailure::kFailed, "MAPI_E_FAILURE", 2}).Message(),
            "MAPI: MAPI_E_FAILURE. ErrorCode = 2");
}

}  // namespace
}  // namespace pixloom
