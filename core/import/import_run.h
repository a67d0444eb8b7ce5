// Any picture in, the calculator's four colours out: read, decode, fit,
// reduce, and the result as a 16-colour bitmap that the bitmap conversion
// accepts, so that a picture file written from it has the very bytes to-cat
// writes for the same picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/files/files.h"
#include "core/import/decode.h"
#include "core/import/fit.h"
#include "core/import/reduce.h"
#include "core/result.h"

namespace pixloom {

struct ImportOptions {
  Fit fit = Fit::kLetterbox;
  Dither dither = Dither::kDiffusion;
  Look look = Look::kBitmap;
};

// The largest file that is read at all, by its size or, for a stream, by
// what it has given: more than a picture within the decoding limits needs.
inline constexpr std::size_t kImportFileLimit = std::size_t{256} << 20;

// What stopped an import, and the detail that says more.
struct ImportError {
  enum class Kind {
    kFile,       // the file could not be opened or read; `file` says why
    kTooBig,     // larger than kImportFileLimit
    kUndecoded,  // no picture the decoders take, or a damaged one; `decoded` says how
    kCount,      // the number of kinds, not one of them
  };
  Kind kind = Kind::kUndecoded;
  FileError file;       // when kFile
  DecodeError decoded;  // when kUndecoded: the decoder's reason

  // One sentence: the file error's message (which names the file), or one
  // without the name.
  std::string Message() const;
  friend bool operator==(const ImportError&, const ImportError&) = default;
};

// The picture imported: a colour number (0 to 3) a pixel, rows top first.
using ImportOutcome = Result<std::vector<std::uint8_t>, ImportError>;

// Decodes `file`, fits it to 128 x 64 and reduces it to four colours.
ImportOutcome ImportPicture(std::span<const std::uint8_t> file, const ImportOptions& options);

// Reads `path` as the decoder asks, a row at a time, never whole, and
// imports it.
ImportOutcome ImportPictureFile(const std::string& path, const ImportOptions& options,
                                FileSystem& files);

// The palette index each colour number gets in the 16-colour bitmap: those
// of the "Windows palette" (white 15, red 9, blue 12, green 2).
inline constexpr std::uint8_t kColourIndex[4] = {15, 9, 12, 2};

// The colour numbers of a 128 x 64 picture as an uncompressed 4-bit bitmap
// file with the standard 16-colour palette.
std::vector<std::uint8_t> EncodeColourBitmap(std::span<const std::uint8_t> colours);

}  // namespace pixloom
