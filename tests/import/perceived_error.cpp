/*
 * Scores two RGB pictures by turning each into a blurred Lab image and averaging the distances
 * between matching pixels. PerceivedError checks the sizes, then BlurredLab takes each picture
 * through Linear, Blur and LabOf in that order. The blur must come before LabOf, because light
 * mixes linearly and Lab values do not.
 */
#include "tests/import/perceived_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

// Written from the definitions alone, sharing nothing with the program's
// colour code, so that a fault there cannot hide itself here.
namespace pixloom::testing {
namespace {

// Undoes the sRGB curve, giving 0 to 1; levels up to 10 (10/255 = 0.039) take the straight part
// near black.
double Linear(std::uint8_t level) {
  const double v = level / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// One channel of a picture, blurred across and then down.
std::vector<double> Blur(const std::vector<double>& plane, int w, int h) {
  std::array<double, 7> kernel;
  double sum = 0;
  for (int k = -3; k <= 3; ++k) sum += kernel[k + 3] = std::exp(-0.5 * k * k);
  // The raw weights add up to about 2.506; dividing by that keeps a flat area at its own level.
  for (double& weight : kernel) weight /= sum;
  std::vector<double> across(plane.size()), out(plane.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      // At x = 0 the offsets -3 to 0 all read column 0, so the weights still add up to 1 at an
      // edge.
      for (int k = -3; k <= 3; ++k)
        v += kernel[k + 3] * plane[std::size_t(y) * w + std::clamp(x + k, 0, w - 1)];
      across[std::size_t(y) * w + x] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int k = -3; k <= 3; ++k)
        v += kernel[k + 3] * across[std::size_t(std::clamp(y + k, 0, h - 1)) * w + x];
      out[std::size_t(y) * w + x] = v;
    }
  return out;
}

struct Lab {
  double l, a, b;
};

Lab LabOf(double r, double g, double b) {
  // sRGB primaries to XYZ, over the D65 white.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  // Both branches give 6/29 at the join, so there is no jump in dark colours.
  const auto f = [](double t) {
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::vector<Lab> BlurredLab(const RgbImage& image) {
  const int w = image.width, h = image.height;
  const std::size_t n = std::size_t(w) * h;
  std::array<std::vector<double>, 3> planes;
  for (int c = 0; c < 3; ++c) {
    planes[c].resize(n);
    for (std::size_t i = 0; i < n; ++i) planes[c][i] = Linear(image.pixels[3 * i + c]);
    planes[c] = Blur(planes[c], w, h);
  }
  std::vector<Lab> lab(n);
  for (std::size_t i = 0; i < n; ++i) lab[i] = LabOf(planes[0][i], planes[1][i], planes[2][i]);
  return lab;
}

}  // namespace

double PerceivedError(const RgbImage& a, const RgbImage& b) {
  // Matching sizes let one index serve both pictures, and a positive size keeps the mean from
  // dividing by zero.
  if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0 ||
      a.pixels.size() != std::size_t(3) * a.width * a.height || b.pixels.size() != a.pixels.size())
    throw std::invalid_argument("PerceivedError needs two pictures of the same size");
  const std::vector<Lab> la = BlurredLab(a), lb = BlurredLab(b);
  double total = 0;
  for (std::size_t i = 0; i < la.size(); ++i)
    total += std::hypot(la[i].l - lb[i].l, la[i].a - lb[i].a, la[i].b - lb[i].b);
  return total / static_cast<double>(la.size());
}

}  // namespace pixloom::testing
