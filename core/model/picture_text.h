// The text of a ".cat" picture file as the program writes it: 19 header
// lines, four colour blocks of 66 lines each (the fourth always zeros),
// "%end" and three trailer lines, every line followed by CR LF.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/picture.h"

namespace pixloom {

// Fixed character positions (from 0, counting every CR and LF). The picture
// memory number is one digit, so everything before the trailer has a fixed
// place: a reader may rely on these.
inline constexpr std::size_t kPictureHeaderLength = 282;  // lines 1..19
inline constexpr std::size_t kColourBlockLength = 2'194;  // "Sheet:1", "Color:c", 64 data lines
inline constexpr std::size_t kDataLineLength = 34;        // 32 digits and CR LF
inline constexpr std::size_t kFirstDataPosition = 300;    // block 1's first digit
inline constexpr std::size_t kEndLinePosition = 9'058;    // "%end"
inline constexpr std::size_t kPictureTextFixedLength = 9'064;  // up to "%end" CR LF

// The first data character of colour block 1 to 4.
constexpr std::size_t DataPosition(int block) {
  return kFirstDataPosition + kColourBlockLength * static_cast<std::size_t>(block - 1);
}

// The header line that names the picture starts so; the run reads no
// further than this prefix, the picture text writes "Picture1" to "Picture6"
// after it.
inline constexpr std::string_view kDataNamePrefix = "Data Name:";

// The picture memory a data name names: 1 to 6 for exactly "Picture1" to
// "Picture6", the names the picture text is written with; nullopt for any
// other name.
std::optional<int> PictureMemoryNamed(std::string_view data_name);

// What follows "%end": line 285 ends with the feedback address, line 286 with
// the date and time of the conversion, line 287 is the creator text.
struct PictureTrailer {
  std::string_view feedback_address;
  std::string_view date_time;
  std::string_view creator;
};

// Called before each byte column's four data lines are written: 48 times, for
// byte columns 15 down to 0 of plane 1, then of plane 2, then of plane 3.
using ByteColumnHook = std::function<void()>;

// Builds the whole picture text into `text`, replacing what it held. The
// picture memory number is 1 to 6 (a number outside is taken as the nearest).
void BuildPictureText(std::string& text, const CalcPicture& picture, int picture_memory,
                      const PictureTrailer& trailer, const ByteColumnHook& on_byte_column = {});

}  // namespace pixloom
