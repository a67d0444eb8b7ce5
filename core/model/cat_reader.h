// Reading ".cat" files: the scan for the pictures of a
// picture file and the decoding of one picture from its three plane windows.
// Pure functions over bytes; the runs do the I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/picture.h"

namespace pixloom {

// Each picture of a picture file starts at the "C" of a line "Color:1".
inline constexpr std::string_view kPictureMark = "Color:1";

// The position of the first "Color:1" at or after `from` (and never at 0,
// the file's first byte), lying wholly within the file; npos when none.
std::size_t FindPicture(std::span<const std::uint8_t> file, std::size_t from);

// A plane window: 2,176 characters that, without their CRs and LFs, start
// with the plane's 2,048 digits. Plane c's window starts at C + offset c-1.
// The third starts two characters early, on the CR LF that ends the colour
// line "Color:3", so the CR LF of its last data line falls outside it.
inline constexpr std::size_t kPlaneWindowSize = 2'176;
inline constexpr std::size_t kPlaneDigits = 2'048;
inline constexpr std::size_t kPlaneWindowOffsets[3] = {9, 9 + 2'194, 9 + 4'386};

// Fills `plane` from the window that starts at `start`: digit d sets the
// cells of pixels 8b + 4(d % 2) .. +3 of row y of plane byte d / 2. Only "1"
// to "9" and "A" to "F" set cells; other characters and digits missing past
// the end of the file set none.
void DecodePlaneWindow(std::span<const std::uint8_t> file, std::size_t start, ColourPlane& plane);

// The picture whose "Color:1" starts at `c`, every plane from its own window.
void DecodePicture(std::span<const std::uint8_t> file, std::size_t c, CalcPicture& picture);

// The data name of the picture whose "Color:1" is at `to`: the value of the
// last line in [from, to) that starts with "Data Name:", after the prefix, up
// to its line end (CR or LF); nullopt when none. `from` is just past the
// picture before it, or 0.
std::optional<std::string> DataNameBefore(std::span<const std::uint8_t> file, std::size_t from,
                                          std::size_t to);

}  // namespace pixloom
