#include "core/import/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/model/picture.h"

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

// Source pixel j covers [j * size, (j + 1) * size) of the picture, the last
// one only what is left of its `whole` pixels (a decoder's shrinking gives
// pixels of `size` x `size`, the last ones partly); it lands on
// [offset + j * size * scale, ...) of the output.
AxisMap MapAxis(int out_size, int source_size, int whole, int size, double scale, double offset) {
  AxisMap map;
  const double length = 1.0 / scale;  // of the picture under one output pixel
  for (int i = 0; i < out_size; ++i) {
    const double lo = std::max(0.0, (i - offset) / scale);
    const double hi = std::min(static_cast<double>(whole), (i + 1 - offset) / scale);
    Span span;
    span.weights_at = map.weights.size();
    double coverage = 0;
    if (hi > lo) {
      const int first = static_cast<int>(std::floor(lo / size));
      const int end = std::min(source_size, static_cast<int>(std::ceil(hi / size)));
      for (int j = first; j < end; ++j) {
        const double from = static_cast<double>(j) * size;
        const double to = std::min(static_cast<double>(j + 1) * size, static_cast<double>(whole));
        const double part = std::min(hi, to) - std::max(lo, from);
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

namespace {

// Output pixels per source pixel on each axis under `fit`.
std::array<double, 2> Scales(int w, int h, Fit fit) {
  double scale_x = static_cast<double>(kPictureWidth) / w;
  double scale_y = static_cast<double>(kPictureHeight) / h;
  if (fit != Fit::kStretch) {
    const double scale =
        fit == Fit::kLetterbox ? std::min(scale_x, scale_y) : std::max(scale_x, scale_y);
    scale_x = scale_y = scale;
  }
  return {scale_x, scale_y};
}

}  // namespace

int Shrunk(int side, int shrink) {
  return static_cast<int>((std::int64_t{side} + shrink - 1) / shrink);
}

struct PictureFitter::State {
  int w = 0, h = 0;
  int next = 0;  // the source row to come
  AxisMap xs, ys;
  int col_lo = kPictureWidth, col_hi = 0;
  // sums[y] is output row y before the bars' white.
  std::vector<float> sums = std::vector<float>(std::size_t{kPictureWidth} * kPictureHeight * 3);
  // Down first: the output rows begun and not yet ended, each as wide as the
  // picture. Across first: the row being read, across to 128 wide.
  std::vector<std::vector<float>> down = std::vector<std::vector<float>>(kPictureHeight);
  std::vector<float> across = std::vector<float>(std::size_t{kPictureWidth} * 3);
  int first_y = 0;  // the first output row whose run of source rows is not behind us

  // One output row's sums of a line of linear pixels, across to 128 wide.
  template <typename Line>
  void AcrossInto(const Line& line, float* to) const {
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
  }
};

PictureFitter::PictureFitter(Fit fit) : fit_(fit) {}
PictureFitter::~PictureFitter() = default;

void PictureFitter::Begin(int width, int height) {
  constexpr int kW = kPictureWidth, kH = kPictureHeight;
  const Offered offered = std::exchange(offered_, Offered{});
  state_.reset();
  if (width <= 0 || height <= 0) return;
  // A picture given at the shrink offered for it is fitted as the whole
  // picture would be, each pixel given standing for `size` x `size` of its
  // own: the same place and scale, whatever its sides' remainders.
  int whole_w = width, whole_h = height, size = 1;
  if (offered.shrink > 1 && width == Shrunk(offered.width, offered.shrink) &&
      height == Shrunk(offered.height, offered.shrink))
    whole_w = offered.width, whole_h = offered.height, size = offered.shrink;
  auto state = std::make_unique<State>();
  State& st = *state;
  st.w = width, st.h = height;
  const auto [scale_x, scale_y] = Scales(whole_w, whole_h, fit_);
  // Half of what is left over (a bar, or what the crop cuts off), to a
  // whole pixel; 1e-6 keeps a picture that fills an axis from rounding to
  // one pixel off.
  const auto offset = [](int out_size, double extent) {
    const double half = (out_size - extent) / 2;
    return half >= 0 ? std::floor(half + 1e-6) : -std::floor(-half + 1e-6);
  };
  st.xs = MapAxis(kW, width, whole_w, size, scale_x, offset(kW, whole_w * scale_x));
  st.ys = MapAxis(kH, height, whole_h, size, scale_y, offset(kH, whole_h * scale_y));
  // Only the output columns the picture reaches are summed; the bars stay 0.
  for (int x = 0; x < kW; ++x)
    if (st.xs.spans[x].count > 0) st.col_lo = std::min(st.col_lo, x), st.col_hi = x + 1;
  state_ = std::move(state);
}

int PictureFitter::Shrink(int width, int height) const {
  // A decoder's shrinking averages its blocks in sRGB, not in linear light,
  // so it is taken only while the picture still comes at least twice its
  // fitted size on each axis (the size it has in output pixels, what a crop
  // cuts off included): each output pixel then averages two or more of the
  // smaller picture's pixels each way in linear light, and a photograph fits
  // nearly as it does from every pixel (fine detail of single pixels, a
  // checkerboard, still comes out darker). The crop fits the picture larger,
  // and so keeps more of it.
  offered_ = Offered{};
  if (width <= 0 || height <= 0) return 1;
  const auto [scale_x, scale_y] = Scales(width, height, fit_);
  const double twice_w = 2 * width * scale_x, twice_h = 2 * height * scale_y;
  const auto enough = [](int side, double twice) { return side >= twice - 1e-6; };
  int shrink = 1;
  while (shrink < 8 && enough(Shrunk(width, shrink * 2), twice_w) &&
         enough(Shrunk(height, shrink * 2), twice_h))
    shrink *= 2;
  offered_ = Offered{width, height, shrink};
  return shrink;
}

// Every source pixel is read once, whichever pass goes first: down first for
// a picture taller than wide (output rows as wide as the picture, each ended
// once its last source row has come), else across first, a source row at a
// time, added to each output row it reaches.
void PictureFitter::Row(const std::uint8_t* row) {
  if (!state_ || state_->next >= state_->h) return;
  State& st = *state_;
  const int j = st.next++;
  if (st.col_lo >= st.col_hi) return;
  const SrgbCurve& curve = Curve();
  while (st.first_y < kPictureHeight &&
         st.ys.spans[st.first_y].first + st.ys.spans[st.first_y].count <= j)
    ++st.first_y;
  const std::size_t lo = std::size_t{3} * st.col_lo, hi = std::size_t{3} * st.col_hi;
  bool made = false;
  for (int y = st.first_y; y < kPictureHeight; ++y) {
    const Span& s = st.ys.spans[y];
    if (s.count == 0) continue;
    if (s.first > j) break;
    if (j >= s.first + s.count) continue;
    const float weight = st.ys.weights[s.weights_at + static_cast<std::size_t>(j - s.first)];
    float* sum = &st.sums[std::size_t{kPictureWidth} * 3 * y];
    if (st.w <= st.h) {
      std::vector<float>& down = st.down[y];
      if (down.empty()) down.assign(std::size_t{3} * st.w, 0.0f);
      for (std::size_t i = 0; i < down.size(); ++i) down[i] += weight * curve.linear[row[i]];
      if (j == s.first + s.count - 1) {
        st.AcrossInto([&](int x) { return &down[std::size_t{3} * x]; }, sum);
        std::vector<float>().swap(down);
      }
    } else {
      if (!made) {
        st.AcrossInto(
            [&](int x) {
              const std::uint8_t* p = row + 3 * x;
              return std::array<float, 3>{curve.linear[p[0]], curve.linear[p[1]],
                                          curve.linear[p[2]]};
            },
            st.across.data());
        made = true;
      }
      for (std::size_t i = lo; i < hi; ++i) sum[i] += weight * st.across[i];
    }
  }
}

LinearImage PictureFitter::Finish() {
  constexpr int kW = kPictureWidth, kH = kPictureHeight;
  LinearImage out;
  out.width = kW;
  out.height = kH;
  out.rgb.assign(std::size_t{kW} * kH * 3, 1.0f);
  if (!state_ || state_->next < state_->h || state_->col_lo >= state_->col_hi) return out;
  const State& st = *state_;
  // White wherever an output pixel lies outside the picture.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float white = 1.0f - st.xs.spans[x].coverage * st.ys.spans[y].coverage;
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = (std::size_t{kW} * y + x) * 3 + c;
        out.rgb[at] = std::clamp(st.sums[at] + white, 0.0f, 1.0f);
      }
    }
  return out;
}

LinearImage FitPicture(const RgbImage& source, Fit fit) {
  PictureFitter fitter(fit);
  const int w = source.width, h = source.height;
  if (w <= 0 || h <= 0 || source.pixels.size() < std::size_t{3} * w * h) return fitter.Finish();
  fitter.Begin(w, h);
  for (int y = 0; y < h; ++y) fitter.Row(&source.pixels[std::size_t{3} * w * y]);
  return fitter.Finish();
}

}  // namespace pixloom
