// Fits a picture of any size to the calculator's 128 x 64, in linear light.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/import/decode.h"
#include "core/import/image.h"

namespace pixloom {

enum class Fit {
  kLetterbox,  // the whole picture, centred, with white bars
  kCrop,       // the centre, filling the frame
  kStretch,    // the whole picture, its aspect ratio given up
};

// 128 x 64 pixels in linear light, three floats (red, green, blue, 0 to 1)
// a pixel, rows top first.
struct LinearImage {
  int width = 0, height = 0;
  std::vector<float> rgb;
};

// Each output pixel is the average, in linear light, of the part of the
// picture it covers (a box filter, partly covered source pixels weighted by
// the part they give). The same weighting serves small pictures, which so
// grow in blocks, their edges shared between neighbours: hard edges, pixel
// art and lettering stay crisp. The picture starts on a whole pixel, so a
// picture that is scaled by one on an axis is not shifted by half a pixel;
// one of 128 x 64 comes through as it is under every fit. An empty picture
// gives a white frame.
LinearImage FitPicture(const RgbImage& source, Fit fit);

// The same fitting, a source row at a time as a decoder gives them: it holds
// a few rows of sums, never the picture, and gives the very pixels
// FitPicture gives for the same rows.
class PictureFitter : public PictureRows {
 public:
  explicit PictureFitter(Fit fit);
  ~PictureFitter() override;
  PictureFitter(const PictureFitter&) = delete;
  PictureFitter& operator=(const PictureFitter&) = delete;

  void Begin(int width, int height) override;
  // A picture may be decoded 2, 4 or 8 times smaller, the most that still
  // gives at least twice its fitted size on each axis; Begin then takes the
  // smaller size (Shrunk) as that picture.
  int Shrink(int width, int height) const override;
  void Row(const std::uint8_t* rgb) override;

  // The fitted picture; a white frame unless every row came.
  LinearImage Finish();

 private:
  struct State;
  // The shrink last offered, and for what size.
  struct Offered {
    int width = 0, height = 0, shrink = 1;
  };
  Fit fit_;
  mutable Offered offered_;
  std::unique_ptr<State> state_;
};

// A side of `side` pixels decoded `shrink` times smaller, as libjpeg gives
// it: rounded up, the last pixel standing for what is left.
int Shrunk(int side, int shrink);

// The sRGB curve, both ways. SrgbFromLinear rounds to the nearest level,
// clamping to 0..1 first, and undoes LinearFromSrgb exactly.
float LinearFromSrgb(std::uint8_t level);
std::uint8_t SrgbFromLinear(float linear);

// A linear picture as 8-bit sRGB.
RgbImage ToSrgb(const LinearImage& image);

}  // namespace pixloom
