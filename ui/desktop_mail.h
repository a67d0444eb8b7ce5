// The mail system of a desktop without a mail interface of its own: the
// "mailto:" URL goes to the desktop's URL handler, which opens the user's
// mail program on the message.
#pragma once

#include "os_integration/feedback_mail.h"

namespace pixloom {

class DesktopMail : public MailSystem {
 public:
  MailOutcome Compose(const std::string& mailto_url) override;
};

}  // namespace pixloom
