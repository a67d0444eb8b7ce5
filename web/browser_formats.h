// The page's decoders: the browser decodes pictures, so the web build links
// these in place of the picture libraries' (core/import/decode_*.cpp). Each
// only names its format, so that the core's own dispatch (decode.cpp) tells
// the format from the first bytes and refuses what is no picture with its
// own words, before the browser is asked to decode anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/import/decode.h"
#include "core/result.h"

namespace pixloom::web {

// The format's name ("PNG", "JPEG", "GIF", "BMP", "WebP") of a picture the
// browser is to decode; else the refusal import gives for the file.
Result<std::string, DecodeError> BrowserFormatOf(std::span<const std::uint8_t> head);

// The frame of the last JPEG that BrowserFormatOf named, as stored (0 x 0
// where its header gave none), and whether its EXIF orientation (5 to 8)
// turns it a quarter, so that it shows `height` wide. The page asks the
// browser to decode a large JPEG smaller, at the size the fitting offers,
// and must know that size before decoding.
struct JpegFrame {
  int width = 0, height = 0;
  bool turned = false;
};
JpegFrame LastJpegFrame();

}  // namespace pixloom::web
