#include "core/import/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/picture.h"

namespace pixloom {
namespace {

double LinearOf(double srgb) {
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

struct SrgbCurve {
  std::array<float, 256> linear;
  // The linear value halfway (in sRGB) between level v and v + 1: a linear
  // value rounds to the first level whose upper bound lies above it.
  std::array<float, 255> upper_bound;
};

const SrgbCurve& Curve() {
  static const SrgbCurve curve = [] {
    SrgbCurve c;
    for (int v = 0; v < 256; ++v) c.linear[v] = static_cast<float>(LinearOf(v / 255.0));
    for (int v = 0; v < 255; ++v)
      c.upper_bound[v] = static_cast<float>(LinearOf((v + 0.5) / 255.0));
    return c;
  }();
  return curve;
}

// Which source pixels one output pixel on an axis covers, and how much of
// it each: `weight` for source pixels first..first + count - 1, and the
// share of the output pixel that falls inside the picture at all.
struct Span {
  int first = 0, count = 0;
  std::size_t weights_at = 0;
  float coverage = 0;
};

struct AxisMap {
  std::vector<Span> spans;
  std::vector<float> weights;
};

// Source pixel j covers [j, j + 1) of the picture; it lands on
// [offset + j * scale, offset + (j + 1) * scale) of the output.
AxisMap MapAxis(int out_size, int source_size, double scale, double offset) {
  AxisMap map;
  const double length = 1.0 / scale;  // of the source under one output pixel
  for (int i = 0; i < out_size; ++i) {
    const double lo = std::max(0.0, (i - offset) / scale);
    const double hi = std::min(static_cast<double>(source_size), (i + 1 - offset) / scale);
    Span span;
    span.weights_at = map.weights.size();
    double coverage = 0;
    if (hi > lo) {
      const int first = static_cast<int>(std::floor(lo));
      const int end = std::min(source_size, static_cast<int>(std::ceil(hi)));
      for (int j = first; j < end; ++j) {
        const double part = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
        if (part <= 1e-9) continue;  // a sliver left by rounding, at either end
        if (span.count == 0) span.first = j;
        map.weights.push_back(static_cast<float>(part / length));
        ++span.count;
        coverage += part / length;
      }
    }
    // A whole pixel inside the picture is covered whole, not all but a
    // rounding error, which would let a trace of the bars' white in.
    span.coverage = coverage > 1 - 1e-6 ? 1.0f : static_cast<float>(coverage);
    map.spans.push_back(span);
  }
  return map;
}

}  // namespace

float LinearFromSrgb(std::uint8_t level) { return Curve().linear[level]; }

std::uint8_t SrgbFromLinear(float linear) {
  const auto& bounds = Curve().upper_bound;
  return static_cast<std::uint8_t>(std::upper_bound(bounds.begin(), bounds.end(), linear) -
                                   bounds.begin());
}

RgbImage ToSrgb(const LinearImage& image) {
  RgbImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(image.rgb.size());
  std::transform(image.rgb.begin(), image.rgb.end(), out.pixels.begin(), SrgbFromLinear);
  return out;
}

LinearImage FitPicture(const RgbImage& source, Fit fit) {
  constexpr int kW = kPictureWidth, kH = kPictureHeight;
  LinearImage out;
  out.width = kW;
  out.height = kH;
  out.rgb.assign(std::size_t{kW} * kH * 3, 1.0f);
  const int w = source.width, h = source.height;
  if (w <= 0 || h <= 0 || source.pixels.size() < std::size_t{3} * w * h) return out;

  // Output pixels per source pixel on each axis, and where the picture
  // starts, on a whole output pixel.
  double scale_x = static_cast<double>(kW) / w, scale_y = static_cast<double>(kH) / h;
  if (fit != Fit::kStretch) {
    const double scale =
        fit == Fit::kLetterbox ? std::min(scale_x, scale_y) : std::max(scale_x, scale_y);
    scale_x = scale_y = scale;
  }
  // Half of what is left over (a bar, or what the crop cuts off), to a
  // whole pixel; 1e-6 keeps a picture that fills an axis from rounding to
  // one pixel off.
  const auto offset = [](int out_size, double extent) {
    const double half = (out_size - extent) / 2;
    return half >= 0 ? std::floor(half + 1e-6) : -std::floor(-half + 1e-6);
  };
  const AxisMap xs = MapAxis(kW, w, scale_x, offset(kW, w * scale_x));
  const AxisMap ys = MapAxis(kH, h, scale_y, offset(kH, h * scale_y));

  const SrgbCurve& curve = Curve();
  // Only the output columns the picture reaches are summed; the bars stay 0.
  int col_lo = kW, col_hi = 0;
  for (int x = 0; x < kW; ++x)
    if (xs.spans[x].count > 0) col_lo = std::min(col_lo, x), col_hi = x + 1;
  if (col_lo >= col_hi) return out;

  // One output row's sums of a line of linear pixels, `stride` floats
  // apart, across to 128 wide.
  const auto across_into = [&](const auto& line, float* to) {
    for (int x = col_lo; x < col_hi; ++x) {
      const Span& s = xs.spans[x];
      float r = 0, g = 0, b = 0;
      for (int k = 0; k < s.count; ++k) {
        const float weight = xs.weights[s.weights_at + k];
        const auto p = line(s.first + k);
        r += weight * p[0];
        g += weight * p[1];
        b += weight * p[2];
      }
      to[3 * x] = r, to[3 * x + 1] = g, to[3 * x + 2] = b;
    }
  };

  // sums[y] is output row y before the bars' white; every source pixel is
  // read about once, whichever pass goes first: down first for a picture
  // taller than wide (64 rows as wide as the picture), else across first,
  // a source row at a time, keeping the last two made, since an output row
  // needs a run of source rows that starts where the row above it ended, or
  // the same rows again when the picture grows.
  std::vector<float> sums(std::size_t{kW} * kH * 3, 0.0f);
  if (w <= h) {
    std::vector<float> down(std::size_t{3} * w);
    for (int y = 0; y < kH; ++y) {
      const Span& s = ys.spans[y];
      if (s.count == 0) continue;
      std::fill(down.begin(), down.end(), 0.0f);
      for (int k = 0; k < s.count; ++k) {
        const float weight = ys.weights[s.weights_at + k];
        const std::uint8_t* row = &source.pixels[std::size_t{3} * w * (s.first + k)];
        for (std::size_t i = 0; i < down.size(); ++i) down[i] += weight * curve.linear[row[i]];
      }
      across_into([&](int x) { return &down[std::size_t{3} * x]; }, &sums[std::size_t{kW} * 3 * y]);
    }
  } else {
    struct AcrossRow {
      int y = -1;
      std::vector<float> rgb = std::vector<float>(std::size_t{kW} * 3);
    };
    AcrossRow rows[2];
    int next_slot = 0;
    const auto across = [&](int y) -> const float* {
      for (const AcrossRow& made : rows)
        if (made.y == y) return made.rgb.data();
      AcrossRow& slot = rows[next_slot];
      next_slot ^= 1;
      slot.y = y;
      const std::uint8_t* row = &source.pixels[std::size_t{3} * w * y];
      across_into(
          [&](int x) {
            const std::uint8_t* p = row + 3 * x;
            return std::array<float, 3>{curve.linear[p[0]], curve.linear[p[1]], curve.linear[p[2]]};
          },
          slot.rgb.data());
      return slot.rgb.data();
    };
    const std::size_t lo = std::size_t{3} * col_lo, hi = std::size_t{3} * col_hi;
    for (int y = 0; y < kH; ++y) {
      const Span& s = ys.spans[y];
      float* sum = &sums[std::size_t{kW} * 3 * y];
      for (int k = 0; k < s.count; ++k) {
        const float weight = ys.weights[s.weights_at + k];
        const float* p = across(s.first + k);
        for (std::size_t i = lo; i < hi; ++i) sum[i] += weight * p[i];
      }
    }
  }
  // White wherever an output pixel lies outside the picture.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float white = 1.0f - xs.spans[x].coverage * ys.spans[y].coverage;
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = (std::size_t{kW} * y + x) * 3 + c;
        out.rgb[at] = std::clamp(sums[at] + white, 0.0f, 1.0f);
      }
    }
  return out;
}

}  // namespace pixloom
