#include "core/system_text.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win32_text.h"
#endif

namespace pixloom {

std::string SystemEightBitText(std::string_view utf8) {
#ifdef _WIN32
  const std::wstring wide = WideFromUtf8(utf8);
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
#else
  return std::string(utf8);
#endif
}

}  // namespace pixloom
