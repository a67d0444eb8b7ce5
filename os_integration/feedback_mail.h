// The feedback mail that the about page's link prepares. Without a mail
// interface of the system's own, the message travels as a "mailto:" URL that
// the desktop hands to the user's mail program, which opens it for editing:
// nothing is sent without the user.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace pixloom {

inline constexpr std::string_view kFeedbackSubject = "Pixloom user";
// Seven lines, each ended by CR LF.
inline constexpr std::string_view kFeedbackBody =
    "Name:\r\n"
    "Country:\r\n"
    "calculator type:\r\n"
    "\r\n"
    "________\r\n"
    "Message:\r\n"
    "--------\r\n";

// "mailto:" the one recipient, with the subject and the body, every byte
// outside the unreserved characters percent-encoded (the "@" of the address
// kept), so that no text of the message can add a header or a recipient.
std::string FeedbackMailUrl(std::string_view address);

// Why the message was not handed over.
enum class MailFailure {
  kCancelled,  // the user cancelled, or there is no mail program: no message
  kFailed,     // anything else: an error box
  kCount,      // the number of failures, not one of them
};

struct MailError {
  MailFailure failure = MailFailure::kFailed;
  std::string name;  // kFailed: the failure's name
  int code = 0;      // kFailed: its number

  // The error box's text, from the table in feedback_mail.cpp: "MAPI: %s.
  // ErrorCode = %d" for kFailed; none for kCancelled, which shows no box.
  std::string Message() const;
};

// Done when the mail program has the message.
using MailOutcome = Result<void, MailError>;

// The mail system: the desktop's URL handler in the window, a fake in tests.
class MailSystem {
 public:
  virtual ~MailSystem() = default;
  // Hands the message to the user's mail program; returns when it has it.
  virtual MailOutcome Compose(const std::string& mailto_url) = 0;
};

}  // namespace pixloom
