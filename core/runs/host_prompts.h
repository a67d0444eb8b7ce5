// What a run says to the user and asks of them through its host: messages,
// questions, the beep and the choice of a bitmap file. The window puts them
// in modal dialogs, pixloom-cli on the console, the tests in a scripted fake.
// A run never touches a widget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pixloom {

enum class MessageKind {
  kPlain,        // caption: the application title; no icon; OK
  kInformation,  // caption "Information"; information icon; OK
  kError,        // caption: the application title; error icon; OK
};

enum class ConfirmButtons { kYesNo, kAbortIgnore };

// The button pressed, or kClosed when the question was closed another way.
// Callers test for one button only and take anything else as the other.
enum class ConfirmAnswer { kYes, kNo, kAbort, kIgnore, kClosed };

// An error message's text: a "." is appended when the text's last character
// comes after "." in the character set, as a letter or a digit does.
std::string ErrorBoxText(std::string_view text);

class HostPrompts {
 public:
  virtual ~HostPrompts() = default;

  // A modal message. Texts are the fixed texts as they stand, with "\r" for
  // a line break; an error's implementation applies ErrorBoxText.
  virtual void ShowMessage(MessageKind kind, std::string_view text) = 0;
  // A modal question: caption "Confirm", question icon.
  virtual ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) = 0;
  // The system's default beep.
  virtual void Beep() = 0;
  // The bitmap file to convert, chosen by the user as they last left the
  // choice; nullopt when cancelled. A host with nothing to offer the choice
  // in cancels it.
  virtual std::optional<std::string> RequestBitmapFile() { return std::nullopt; }
};

}  // namespace pixloom
