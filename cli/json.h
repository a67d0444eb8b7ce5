// A small writer of one JSON document, indented two spaces a level, for
// the reports of info and check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixloom {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value in an object.
  void Key(std::string_view key);

  void String(std::string_view text);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

  // A name (a file's, a picture's) under `key`; one that is no UTF-8 also
  // byte for byte under `key` + "_bytes", as a string of two lower-case hex
  // digits a byte.
  void NameField(std::string_view key, std::string_view name);

  // Key and value at once.
  template <typename T>
  void Field(std::string_view key, const T& value) {
    Key(key);
    Value(value);
  }

 private:
  void Value(std::string_view text) { String(text); }
  void Value(const std::string& text) { String(text); }
  void Value(const char* text) { String(text); }
  void Value(bool value) { Bool(value); }
  void Value(int value) { Number(value); }
  void Value(std::size_t value) { Number(static_cast<std::int64_t>(value)); }
  void Value(std::int64_t value) { Number(value); }

  void Open(char bracket);
  void Close(char bracket);
  // Before a value: the comma and line break after the one before, unless
  // a key has just placed it.
  void BeforeValue();
  void NewLine();

  std::string& out_;
  std::vector<bool> has_items_;  // per open level
  bool after_key_ = false;
};

// `text` as a JSON string with its quotes. Valid UTF-8 is kept; every byte
// that is no UTF-8 becomes U+FFFD, the replacement character.
std::string JsonString(std::string_view text);

}  // namespace pixloom
