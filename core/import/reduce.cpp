#include "core/import/reduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/model/look_palette.h"

namespace pixloom {
namespace {

constexpr int kW = kPictureWidth, kH = kPictureHeight, kN = kPictureCells;

// Colours are compared in CIELAB, reached from linear light through XYZ
// with each axis divided by D65 white's, so that white is (1, 1, 1):
//   L = 116 f(y) - 16,  a = 500 (f(x) - f(y)),  b = 200 (f(y) - f(z)).
constexpr float kToXyz[3][3] = {
    {0.4124564f / 0.95047f, 0.3575761f / 0.95047f, 0.1804375f / 0.95047f},
    {0.2126729f, 0.7151522f, 0.0721750f},
    {0.0193339f / 1.08883f, 0.1191920f / 1.08883f, 0.9503041f / 1.08883f},
};

struct Xyz {
  float x = 0, y = 0, z = 0;
};

Xyz XyzOf(const float* rgb) {
  return {kToXyz[0][0] * rgb[0] + kToXyz[0][1] * rgb[1] + kToXyz[0][2] * rgb[2],
          kToXyz[1][0] * rgb[0] + kToXyz[1][1] * rgb[1] + kToXyz[1][2] * rgb[2],
          kToXyz[2][0] * rgb[0] + kToXyz[2][1] * rgb[1] + kToXyz[2][2] * rgb[2]};
}

// f of CIELAB: a cube root, straight below delta^3 (delta = 6/29).
constexpr float kCubeStart = 216.0f / 24389;  // delta^3
constexpr float kLinearSlope = 841.0f / 108;  // 1 / 3 delta^2, the slope below it

// f from a table over 0..1 with straight lines between entries: a step of
// 1/1024 keeps it within 0.0001 of the curve (0.01 of L).
class LabCurve {
 public:
  static constexpr int kSteps = 1024;
  LabCurve() {
    for (int i = 0; i <= kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps;
      table_[i] = static_cast<float>(t > kCubeStart ? std::cbrt(t) : t * kLinearSlope + 4.0 / 29);
    }
  }
  float operator()(float t) const {
    const float at = std::clamp(t, 0.0f, 1.0f) * kSteps;
    const int i = std::min(static_cast<int>(at), kSteps - 1);
    return table_[i] + (at - static_cast<float>(i)) * (table_[i + 1] - table_[i]);
  }
  // The slope of f at t: t^(-2/3) / 3 = f(t) / 3t on the cube root.
  float Slope(float t) const { return t > kCubeStart ? (*this)(t) / (3 * t) : kLinearSlope; }

 private:
  float table_[kSteps + 1];
};

const LabCurve& Curve() {
  static const LabCurve curve;
  return curve;
}

// The f values of a colour: CIELAB up to the fixed matrix above.
struct LabF {
  float x = 0, y = 0, z = 0;
};

LabF LabFOf(const Xyz& c) {
  const LabCurve& f = Curve();
  return {f(c.x), f(c.y), f(c.z)};
}

// Delta E 1976 between two colours given by the differences of their f
// values.
float DeltaE(float dfx, float dfy, float dfz) {
  const float dl = 116 * dfy, da = 500 * (dfx - dfy), db = 200 * (dfy - dfz);
  return std::sqrt(dl * dl + da * da + db * db);
}

// Pure white: the letterbox's bars, and any white ground of the picture
// itself. Every dither leaves it white (colour 0): the error of the pixels
// beside it is not carried into it, nor is its colour changed to make up
// for them.
bool PureWhite(const float* rgb) { return rgb[0] >= 1 && rgb[1] >= 1 && rgb[2] >= 1; }

struct Palette {
  float rgb[4][3];  // linear light
  Xyz xyz[4];
  LabF lab[4];
};

Palette PaletteOf(const std::array<Rgb, 4>& colours) {
  Palette p;
  for (int k = 0; k < 4; ++k) {
    p.rgb[k][0] = LinearFromSrgb(colours[k].r);
    p.rgb[k][1] = LinearFromSrgb(colours[k].g);
    p.rgb[k][2] = LinearFromSrgb(colours[k].b);
    p.xyz[k] = XyzOf(p.rgb[k]);
    p.lab[k] = LabFOf(p.xyz[k]);
  }
  return p;
}

// No dither: the colour of least Delta E.
std::vector<std::uint8_t> Nearest(const LinearImage& in, const Palette& palette) {
  std::vector<std::uint8_t> out(kN);
  for (int i = 0; i < kN; ++i) {
    const LabF c = LabFOf(XyzOf(&in.rgb[3 * i]));
    float best = INFINITY;
    for (int k = 0; k < 4; ++k) {
      const float d =
          DeltaE(c.x - palette.lab[k].x, c.y - palette.lab[k].y, c.z - palette.lab[k].z);
      if (d < best) best = d, out[i] = static_cast<std::uint8_t>(k);
    }
  }
  return out;
}

// How a colour the four cannot mix is matched. Plain Delta E, taken to first
// order about the colour, by default.
struct Matching {
  // Lightness differences count this many times those of hue, where the
  // four can reach the colour's lightness.
  double lightness_weight = 1;
  // The times the nearest mix is sought, each about the mix found before.
  int rounds = 1;
};

// Lightness first: a yellow or a light green, which the four cannot mix,
// is matched by a mix as light as it is (mostly white) rather than by the
// mix of least plain Delta E, a dark olive. The eye reads lightness far
// better than hue, and a light colour turned dark is what it sees first.
// The weight was chosen on compare.py's pictures: from 4 on, the yellows
// and light greens keep their lightness within a few L*, gradients keep
// their order, and structure gains most for the colour lost; the rounds
// settle it (one alone, about the colour, leaves the yellow an olive).
constexpr Matching kLightnessFirst = {4, 6};
// The lightness weight rises from 1 at the darkest of the four's L* to its
// full value this many L* above it: a colour darker than any mix is
// matched as before, since weighing its lightness would only cost its hue.
constexpr float kLightnessRamp = 20;

// The mix of the four colours (their shares, adding up to 1) that looks
// nearest to a colour. Inside the four's mixes that is the mix equal to it.
// Outside them (black, yellow, a deep red: the bitmap colours mix none of
// them) it is the mix of least Delta E, taken to first order, which lies on
// a mix of three, of two, or on one colour alone.
class Mixer {
 public:
  explicit Mixer(const Palette& palette, Matching matching = {})
      : palette_(palette), matching_(matching) {
    darkest_ = 100;
    for (const LabF& c : palette.lab) darkest_ = std::min(darkest_, 116 * c.y - 16);
    // The shares of colours 1 to 3 in t - p0 come through the inverse of
    // the matrix whose columns are p1 - p0, p2 - p0 and p3 - p0.
    double m[3][3];
    for (int k = 1; k < 4; ++k) {
      m[0][k - 1] = palette.xyz[k].x - palette.xyz[0].x;
      m[1][k - 1] = palette.xyz[k].y - palette.xyz[0].y;
      m[2][k - 1] = palette.xyz[k].z - palette.xyz[0].z;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Four colours in one plane (four greys, say) mix no solid: then every
    // colour goes through the search.
    solid_ = std::abs(det) > 1e-9;
    if (!solid_) return;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The cofactor of m[c][r] over the determinant.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inverse_[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
      }
  }

  std::array<float, 4> operator()(const Xyz& t) const {
    if (solid_) {
      const double d[3] = {t.x - palette_.xyz[0].x, t.y - palette_.xyz[0].y,
                           t.z - palette_.xyz[0].z};
      double share[4] = {1, 0, 0, 0};
      for (int k = 1; k < 4; ++k) {
        share[k] =
            inverse_[k - 1][0] * d[0] + inverse_[k - 1][1] * d[1] + inverse_[k - 1][2] * d[2];
        share[0] -= share[k];
      }
      if (std::all_of(share, share + 4, [](double v) { return v >= -1e-5; })) {
        double sum = 0;
        for (double& v : share) sum += v = std::max(v, 0.0);
        return {static_cast<float>(share[0] / sum), static_cast<float>(share[1] / sum),
                static_cast<float>(share[2] / sum), static_cast<float>(share[3] / sum)};
      }
    }
    const float l = 116 * Curve()(t.y) - 16;
    const double reach = std::clamp((l - darkest_) / kLightnessRamp, 0.0f, 1.0f);
    const double weight = 1 + (matching_.lightness_weight - 1) * reach;
    // Taken to first order about the colour itself, CIELAB's cube roots
    // make a far mix that is darker look nearer than it is; where lightness
    // counts for more, each round takes it to first order about the mix
    // found before, as Gauss and Newton would.
    std::array<float, 4> mix = NearestMix(t, t, weight);
    for (int round = 1; round < matching_.rounds && weight > 1; ++round) {
      Xyz at;
      for (int k = 0; k < 4; ++k) {
        at.x += mix[k] * palette_.xyz[k].x;
        at.y += mix[k] * palette_.xyz[k].y;
        at.z += mix[k] * palette_.xyz[k].z;
      }
      mix = NearestMix(t, at, weight);
    }
    return mix;
  }

 private:
  // Delta E squared between mix w and t is, to first order about t,
  // (sum w_k p_k - t)^T Q (sum w_k p_k - t), with Q = (D S)^T (D S): S the
  // slopes of f at t and D the CIELAB matrix. With g_ab = p_a^T Q p_b and
  // h_a = p_a^T Q t that is w^T g w - 2 w^T h + t^T Q t, the last the same
  // for every mix. The lightness row of D is weighted as the matching asks.
  // Taken to first order about `at` instead, f(t) - f(at) is
  // f'(at) (t' - at) on each axis: the error is that about t'.
  std::array<float, 4> NearestMix(const Xyz& target, const Xyz& at, double lightness_weight) const {
    const LabCurve& f = Curve();
    const double sx = f.Slope(at.x), sy = f.Slope(at.y), sz = f.Slope(at.z);
    const Xyz t = {static_cast<float>(at.x + (f(target.x) - f(at.x)) / sx),
                   static_cast<float>(at.y + (f(target.y) - f(at.y)) / sy),
                   static_cast<float>(at.z + (f(target.z) - f(at.z)) / sz)};
    // D S = [[0, 116 w sy, 0], [500 sx, -500 sy, 0], [0, 200 sy, -200 sz]].
    const double q_xx = 250000 * sx * sx, q_xy = -250000 * sx * sy,
                 q_yy =
                     (116 * 116 * lightness_weight * lightness_weight + 250000 + 40000) * sy * sy,
                 q_yz = -40000 * sy * sz, q_zz = 40000 * sz * sz;
    double qp[4][3], g[4][4], h[4];
    for (int a = 0; a < 4; ++a) {
      const Xyz& p = palette_.xyz[a];
      qp[a][0] = q_xx * p.x + q_xy * p.y;
      qp[a][1] = q_xy * p.x + q_yy * p.y + q_yz * p.z;
      qp[a][2] = q_yz * p.y + q_zz * p.z;
      h[a] = qp[a][0] * t.x + qp[a][1] * t.y + qp[a][2] * t.z;
    }
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        const Xyz& p = palette_.xyz[b];
        g[a][b] = qp[a][0] * p.x + qp[a][1] * p.y + qp[a][2] * p.z;
      }
    // Each candidate's error, less t^T Q t. Colour a alone gives
    // g_aa - 2 h_a; the best mix on the line or plane through a and others
    // lowers that by r^T s, s the others' shares and r what they gain.
    double best_error = INFINITY;
    std::array<double, 4> best{1, 0, 0, 0};
    for (int a = 0; a < 4; ++a) {
      const double alone = g[a][a] - 2 * h[a];
      if (alone < best_error) best_error = alone, best = {}, best[a] = 1;
      for (int b = a + 1; b < 4; ++b) {
        // a and b: a share s of b.
        const double bb = g[a][a] - 2 * g[a][b] + g[b][b], rb = h[b] - h[a] - g[a][b] + g[a][a];
        if (bb > 0 && rb > 0 && rb < bb && alone - rb * rb / bb < best_error) {
          const double s = rb / bb;
          best_error = alone - rb * s;
          best = {}, best[a] = 1 - s, best[b] = s;
        }
        for (int c = b + 1; c < 4; ++c) {
          // a, b and c: shares sb of b and sc of c, from the 2 x 2 normal
          // equations of the plane through the three.
          const double cc = g[a][a] - 2 * g[a][c] + g[c][c],
                       bc = g[b][c] - g[a][b] - g[a][c] + g[a][a],
                       rc = h[c] - h[a] - g[a][c] + g[a][a];
          const double det = bb * cc - bc * bc;
          if (!(det > 1e-12 * bb * cc)) continue;
          const double sb = (rb * cc - rc * bc) / det, sc = (rc * bb - rb * bc) / det;
          if (sb <= 0 || sc <= 0 || sb + sc >= 1) continue;
          const double error = alone - (rb * sb + rc * sc);
          if (error < best_error) {
            best_error = error;
            best = {}, best[a] = 1 - sb - sc, best[b] = sb, best[c] = sc;
          }
        }
      }
    }
    return {static_cast<float>(best[0]), static_cast<float>(best[1]), static_cast<float>(best[2]),
            static_cast<float>(best[3])};
  }

  const Palette& palette_;
  Matching matching_;
  float darkest_;  // the least L* of the four
  bool solid_ = false;
  double inverse_[3][3] = {};
};

// Ordered dither. Each pixel's colour is matched by the nearest mix of the
// four, taken in 64 parts; the parts, darkest colour first, are dealt over
// an 8 x 8 Bayer matrix, so that a flat area shows the mix in a fine,
// regular pattern and keeps its mean colour. A pixel of one of the four
// gets all 64 parts of it.
std::vector<std::uint8_t> Ordered(const LinearImage& in, const Palette& palette) {
  static constexpr std::uint8_t kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
  };
  constexpr int kParts = 64;
  int dark_first[4] = {0, 1, 2, 3};
  std::stable_sort(dark_first, dark_first + 4,
                   [&](int a, int b) { return palette.xyz[a].y < palette.xyz[b].y; });
  const Mixer mixer(palette);
  std::vector<std::uint8_t> out(kN);
  for (int i = 0; i < kN; ++i) {
    const std::array<float, 4> mix = mixer(XyzOf(&in.rgb[3 * i]));
    // Whole parts, those left over going to the largest remainders.
    int count[4], left = kParts;
    float remainder[4];
    for (int k = 0; k < 4; ++k) {
      const float parts = mix[k] * kParts;
      count[k] = static_cast<int>(parts);
      remainder[k] = parts - static_cast<float>(count[k]);
      left -= count[k];
    }
    for (; left > 0; --left) {
      const auto k = std::max_element(remainder, remainder + 4) - remainder;
      ++count[k];
      remainder[k] = -1;
    }
    int threshold = kBayer[(i / kW) % 8][(i % kW) % 8];
    int chosen = dark_first[3];
    for (int k : dark_first) {
      if (threshold < count[k]) {
        chosen = k;
        break;
      }
      threshold -= count[k];
    }
    out[i] = static_cast<std::uint8_t>(chosen);
  }
  return out;
}

// The picture with each colour that the four cannot mix moved to its
// nearest mix, and that mix: each pixel's shares of the four.
struct Mixed {
  LinearImage picture;
  std::vector<std::array<float, 4>> shares;
};

Mixed Mixable(const LinearImage& in, const Palette& palette, Matching matching) {
  const Mixer mixer(palette, matching);
  Mixed out{in, std::vector<std::array<float, 4>>(kN)};
  for (int i = 0; i < kN; ++i) {
    const std::array<float, 4> mix = mixer(XyzOf(&in.rgb[3 * i]));
    out.shares[i] = mix;
    for (int c = 0; c < 3; ++c)
      out.picture.rgb[3 * i + c] = mix[0] * palette.rgb[0][c] + mix[1] * palette.rgb[1][c] +
                                   mix[2] * palette.rgb[2][c] + mix[3] * palette.rgb[3][c];
  }
  return out;
}

// A number in [0, 1) for each pixel, scattered without pattern (a hash of
// its index): the same for the same pixel every time.
float Scatter(int i) {
  std::uint32_t h = static_cast<std::uint32_t>(i + 1) * 0x9e3779b9u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) * 0x1p-24f;
}

// Floyd-Steinberg error diffusion in linear light, serpentine. Given
// mixable colours only, its error stays small and local.
//
// Choosing plainly the colour nearest to what is wanted (the pixel's colour
// and the error carried to it) draws lines across smooth areas. A colour
// that is a small share of the mix and far from the pixel's colour is
// chosen only once the error has built up to nearly half the way to it, and
// where the picture changes slowly the error builds up alike in every pixel
// of a row: for rows the colour does not come at all, then the whole row
// reaches the point together and it comes as one row of evenly spaced
// pixels, with what the rows before lacked. So it goes with the few percent
// of white in a dark olive between yellow and navy, the green in a deep
// red, and the blue in the first rows of a dark area. Two things prevent
// it:
//   - a colour's squared distance from what is wanted is lowered by a part,
//     gamma, of its squared distance from the pixel's own colour: the error
//     that brings in a colour far from the pixel is less, so it comes
//     sooner and with less gathered up;
//   - gamma is not the same in every pixel: for a colour in the pixel's mix
//     it goes up by up to kMostScatter times (1 - share)^3, a fixed scatter
//     from pixel to pixel deciding how far. Where a colour starts, the
//     pixels with the highest gamma take it first, scattered over the rows
//     where its share grows, and no row reaches the point together. A
//     colour that makes up most of the mix gets next to nothing added and
//     keeps the diffusion's even pattern.
// gamma stays below 1, so a pixel given exactly one of the four, with no
// error carried, still takes that colour. The values were chosen on
// gradients and on the quality test's pictures: they spread a starting
// colour over its rows best, for an error as seen within about 1% of the
// plain nearest colour's.
constexpr float kGamma = 0.5f;         // for every colour
constexpr float kMostScatter = 0.45f;  // the most added, to a colour of a small share

std::vector<std::uint8_t> Diffuse(const LinearImage& fitted, const Mixed& in,
                                  const Palette& palette) {
  std::vector<std::uint8_t> out(kN);
  const auto white = [&](int x, int y) {
    return x >= 0 && x < kW && y < kH && PureWhite(&fitted.rgb[3 * (y * kW + x)]);
  };
  // The error carried to this row and to the next, with a pixel of margin
  // on each side.
  std::vector<float> here((kW + 2) * 3, 0.0f), below((kW + 2) * 3, 0.0f);
  for (int y = 0; y < kH; ++y) {
    const bool leftward = y % 2 == 1;
    const int step = leftward ? -1 : 1;
    for (int n = 0; n < kW; ++n) {
      const int x = leftward ? kW - 1 - n : n;
      const int i = y * kW + x;
      if (white(x, y)) continue;  // white, with no error carried to it
      const float* source = &in.picture.rgb[3 * i];
      float want[3];
      for (int c = 0; c < 3; ++c) want[c] = source[c] + here[3 * (x + 1) + c];
      const float scatter = kMostScatter * Scatter(i);
      int best = 0;
      float best_distance = INFINITY;
      for (int k = 0; k < 4; ++k) {
        const float share = in.shares[i][k];
        const float rest = 1 - share;
        const float gamma = share > 0 ? kGamma + scatter * rest * rest * rest : kGamma;
        float d = 0;
        for (int c = 0; c < 3; ++c) {
          const float from_want = want[c] - palette.rgb[k][c];
          const float from_pixel = source[c] - palette.rgb[k][c];
          d += from_want * from_want - gamma * from_pixel * from_pixel;
        }
        if (d < best_distance) best_distance = d, best = k;
      }
      out[i] = static_cast<std::uint8_t>(best);
      // The error's parts. That of a pure white neighbour is dropped, as
      // that beyond the picture's edge is: given to the other neighbours
      // instead, it measured no better (by the quality test's error as seen)
      // on photographs and art against white.
      const float ahead = white(x + step, y) ? 0 : 7.0f / 16,
                  behind_below = white(x - step, y + 1) ? 0 : 3.0f / 16,
                  straight_below = white(x, y + 1) ? 0 : 5.0f / 16,
                  ahead_below = white(x + step, y + 1) ? 0 : 1.0f / 16;
      for (int c = 0; c < 3; ++c) {
        const float e = want[c] - palette.rgb[best][c];
        here[3 * (x + 1 + step) + c] += e * ahead;
        below[3 * (x + 1 - step) + c] += e * behind_below;
        below[3 * (x + 1) + c] += e * straight_below;
        below[3 * (x + 1 + step) + c] += e * ahead_below;
      }
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), 0.0f);
  }
  return out;
}

// The eye's merging of neighbouring pixels, taken as a Gaussian blur of
// sigma one pixel and radius 3, the picture's edge pixels repeated beyond
// it. weight[t][d + 3] is how much the pixel at t + d gives to the blurred
// pixel at t on one axis: at the edges the taps that fall outside add their
// weight to the edge pixel's.
struct BlurAxis {
  explicit BlurAxis(int size) : weight(size) {
    float g[7], sum = 0;
    for (int k = -3; k <= 3; ++k) sum += g[k + 3] = std::exp(-0.5f * static_cast<float>(k * k));
    for (int t = 0; t < size; ++t) {
      weight[t].fill(0.0f);
      for (int k = -3; k <= 3; ++k)
        weight[t][std::clamp(t + k, 0, size - 1) - t + 3] += g[k + 3] / sum;
    }
  }
  std::vector<std::array<float, 7>> weight;
};

// One channel, blurred: across, then down.
std::vector<float> Blur(const std::vector<float>& plane, const BlurAxis& bx, const BlurAxis& by) {
  std::vector<float> across(kN), out(kN);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int d0 = std::max(-3, -x), d1 = std::min(3, kW - 1 - x);
      float v = 0;
      for (int d = d0; d <= d1; ++d) v += bx.weight[x][d + 3] * plane[y * kW + x + d];
      across[y * kW + x] = v;
    }
  for (int y = 0; y < kH; ++y) {
    const int d0 = std::max(-3, -y), d1 = std::min(3, kH - 1 - y);
    for (int x = 0; x < kW; ++x) {
      float v = 0;
      for (int d = d0; d <= d1; ++d) v += by.weight[y][d + 3] * across[(y + d) * kW + x];
      out[y * kW + x] = v;
    }
  }
  return out;
}

// Delta E with lightness differences counted four times: what the
// refinement lowers. At the pixels' own scale the eye follows lightness far
// more closely than hue, and a dither that keeps the lightness keeps the
// picture's structure: edges, faces, lettering. Four was chosen on
// compare.py's pictures, with the swaps below: structure (1 - SSIM of L*,
// blurred) gains most there, while the colour, as blurred Delta E, stays
// nearer than every tool's on all but two, and gradients keep their order
// from 3.5 to 5.
constexpr float kSeenLightness = 4;
float SeenDeltaE(float dfx, float dfy, float dfz) {
  const float dl = 116 * kSeenLightness * dfy, da = 500 * (dfx - dfy), db = 200 * (dfy - dfz);
  return std::sqrt(dl * dl + da * da + db * db);
}

// Refines a dither by direct search: pixel by pixel, whichever of the four
// colours brings the blurred dither nearest, by that Delta E, to the blurred
// picture, and whether two neighbours in a row should swap their colours,
// pass after pass until no change helps. Flat areas settle into even, fine
// patterns, edges and lines keep their place and weight, and a colour the
// four cannot mix gets the mix that looks nearest. A change is judged on the
// blurred pixels within 2 of it, which take 98% of a pixel's weight.
class Refiner {
 public:
  // `wanted` is the fitted picture with its colours matched lightness
  // first; pixels pure white in `fitted` stay white.
  Refiner(const LinearImage& fitted, const LinearImage& wanted, const Palette& palette,
          std::vector<std::uint8_t>& out)
      : palette_(palette), out_(out), bx_(kW), by_(kH) {
    std::vector<float> picture[3], dither[3];
    for (int c = 0; c < 3; ++c) picture[c].resize(kN), dither[c].resize(kN);
    fixed_.resize(kN);
    for (int i = 0; i < kN; ++i) {
      fixed_[i] = PureWhite(&fitted.rgb[3 * i]);
      const Xyz t = XyzOf(&wanted.rgb[3 * i]);
      picture[0][i] = t.x, picture[1][i] = t.y, picture[2][i] = t.z;
      const Xyz& p = palette.xyz[out[i]];
      dither[0][i] = p.x, dither[1][i] = p.y, dither[2][i] = p.z;
    }
    for (int c = 0; c < 3; ++c) {
      const std::vector<float> wanted = Blur(picture[c], bx_, by_);
      wanted_[c].resize(kN);
      for (int i = 0; i < kN; ++i) wanted_[c][i] = f_(wanted[i]);
      blurred_[c] = Blur(dither[c], bx_, by_);
      offset_[c].resize(kN);
      slope_[c].resize(kN);
    }
    error_.resize(kN);
    for (int i = 0; i < kN; ++i) SetBlurred(i, blurred_[0][i], blurred_[1][i], blurred_[2][i]);
  }

  // Stops after `max_passes` at most, which bounds the time; a pass after
  // the first visits only the pixels whose judgement a change has altered.
  void Run(int max_passes) {
    std::vector<std::uint8_t> visit(kN, 1), next(kN, 0);
    for (int pass = 0; pass < max_passes; ++pass) {
      bool changed = false;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (!visit[y * kW + x]) continue;
          bool moved = TryPixel(x, y);
          if (x + 1 < kW) moved |= TrySwap(x, y);
          if (!moved) continue;
          changed = true;
          // The change moved the blurred pixels up to 3 away (4, for a
          // swap with the pixel to the right), by little beyond 2: the
          // judgements reaching them are to be made again.
          constexpr int kReach = kJudged + 2;
          for (int v = std::max(0, y - kReach); v <= std::min(kH - 1, y + kReach); ++v)
            for (int u = std::max(0, x - kReach); u <= std::min(kW - 1, x + 1 + kReach); ++u)
              next[v * kW + u] = 1;
        }
      if (!changed) break;
      std::swap(visit, next);
      std::fill(next.begin(), next.end(), 0);
    }
  }

 private:
  static constexpr int kJudged = 2;  // the radius of the blurred pixels a change is judged on
  // A change must gain at least this (a sum of Delta E) to be taken, so
  // that rounding cannot make two colours take turns.
  static constexpr float kLeastGain = 1e-3f;

  // Sets blurred pixel i and what follows from it.
  void SetBlurred(int i, float x, float y, float z) {
    blurred_[0][i] = x, blurred_[1][i] = y, blurred_[2][i] = z;
    const float t[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
      const float f = f_(t[c]);
      offset_[c][i] = f - wanted_[c][i];
      slope_[c][i] = t[c] > kCubeStart ? f / (3 * t[c]) : kLinearSlope;
    }
    error_[i] = SeenDeltaE(offset_[0][i], offset_[1][i], offset_[2][i]);
  }

  // What pixel (x, y) gives to blurred pixel (u, v).
  float Weight(int x, int y, int u, int v) const {
    return std::abs(x - u) > 3 || std::abs(y - v) > 3
               ? 0.0f
               : by_.weight[v][y - v + 3] * bx_.weight[u][x - u + 3];
  }

  // The box of blurred pixels that pixels x0 to x1 of row y move, and how
  // much each gives to each: the change in XYZ `d` at x0 and, if `swap`,
  // -d at x1.
  struct Move {
    int x0, y0, x1, y1;
    float share[8 * 7];
  };
  Move MoveOf(int x0, int x1, int y, bool swap) const {
    Move m{std::max(0, x0 - 3),
           std::max(0, y - 3),
           std::min(kW - 1, x1 + 3),
           std::min(kH - 1, y + 3),
           {}};
    const int w = m.x1 - m.x0 + 1;
    for (int v = m.y0; v <= m.y1; ++v)
      for (int u = m.x0; u <= m.x1; ++u)
        m.share[(v - m.y0) * w + u - m.x0] = Weight(x0, y, u, v) - (swap ? Weight(x1, y, u, v) : 0);
    return m;
  }

  // How much the Delta E changes, exactly, under move m of (dx, dy, dz), on
  // the blurred pixels within kJudged of the pixels moved.
  float Gain(const Move& m, int x0, int x1, int y, float dx, float dy, float dz) const {
    const int w = m.x1 - m.x0 + 1;
    float gain = 0;
    for (int v = std::max(0, y - kJudged); v <= std::min(kH - 1, y + kJudged); ++v)
      for (int u = std::max(0, x0 - kJudged); u <= std::min(kW - 1, x1 + kJudged); ++u) {
        const float s = m.share[(v - m.y0) * w + u - m.x0];
        const int j = v * kW + u;
        gain += SeenDeltaE(f_(blurred_[0][j] + s * dx) - wanted_[0][j],
                           f_(blurred_[1][j] + s * dy) - wanted_[1][j],
                           f_(blurred_[2][j] + s * dz) - wanted_[2][j]) -
                error_[j];
      }
    return gain;
  }

  // Takes move m of (dx, dy, dz).
  void Take(const Move& m, float dx, float dy, float dz) {
    const int w = m.x1 - m.x0 + 1;
    for (int v = m.y0; v <= m.y1; ++v)
      for (int u = m.x0; u <= m.x1; ++u) {
        const float s = m.share[(v - m.y0) * w + u - m.x0];
        if (s == 0) continue;
        const int j = v * kW + u;
        SetBlurred(j, blurred_[0][j] + s * dx, blurred_[1][j] + s * dy, blurred_[2][j] + s * dz);
      }
  }

  // Gives pixel (x, y) the colour that lowers the error most, if any does.
  // The other three colours are first weighed with f taken as straight
  // about each blurred pixel, which is cheap; the best of them is then
  // weighed exactly, and taken only if it still gains.
  bool TryPixel(int x, int y) {
    const int v0 = std::max(0, y - kJudged), v1 = std::min(kH - 1, y + kJudged);
    const int u0 = std::max(0, x - kJudged), u1 = std::min(kW - 1, x + kJudged);
    // Where the blurred dither already matches, no change can help.
    float before = 0;
    for (int v = v0; v <= v1; ++v)
      for (int u = u0; u <= u1; ++u) before += error_[v * kW + u];
    if (before < kLeastGain) return false;

    const int i = y * kW + x;
    if (fixed_[i]) return false;
    const int now = out_[i];
    // The colours the pixel may change to, and how each would change it.
    int other[3];
    float dx[3], dy[3], dz[3];
    for (int k = 0, n = 0; k < 4; ++k) {
      if (k == now) continue;
      other[n] = k;
      dx[n] = palette_.xyz[k].x - palette_.xyz[now].x;
      dy[n] = palette_.xyz[k].y - palette_.xyz[now].y;
      dz[n] = palette_.xyz[k].z - palette_.xyz[now].z;
      ++n;
    }
    float after0 = 0, after1 = 0, after2 = 0;
    for (int v = v0; v <= v1; ++v) {
      const float wv = by_.weight[v][y - v + 3];
      for (int u = u0; u <= u1; ++u) {
        const float w = wv * bx_.weight[u][x - u + 3];
        const int j = v * kW + u;
        const float sx = w * slope_[0][j], sy = w * slope_[1][j], sz = w * slope_[2][j];
        const float ox = offset_[0][j], oy = offset_[1][j], oz = offset_[2][j];
        after0 += SeenDeltaE(ox + sx * dx[0], oy + sy * dy[0], oz + sz * dz[0]);
        after1 += SeenDeltaE(ox + sx * dx[1], oy + sy * dy[1], oz + sz * dz[1]);
        after2 += SeenDeltaE(ox + sx * dx[2], oy + sy * dy[2], oz + sz * dz[2]);
      }
    }
    const int best = after0 <= after1 ? (after0 <= after2 ? 0 : 2) : (after1 <= after2 ? 1 : 2);
    if (std::min({after0, after1, after2}) - before > -kLeastGain) return false;
    const Move m = MoveOf(x, x, y, false);
    if (Gain(m, x, x, y, dx[best], dy[best], dz[best]) > -kLeastGain) return false;

    out_[i] = static_cast<std::uint8_t>(other[best]);
    Take(m, dx[best], dy[best], dz[best]);
    return true;
  }

  // Swaps the colours of pixel (x, y) and the one to its right if that
  // lowers the error: a dot moved by a pixel, which no change of one pixel
  // can do without first making the error worse. (Swapping with the pixel
  // below, too, drew lines of dots near the picture's top and bottom.)
  bool TrySwap(int x, int y) {
    const int i = y * kW + x;
    if (out_[i] == out_[i + 1] || fixed_[i] || fixed_[i + 1]) return false;
    const Xyz &a = palette_.xyz[out_[i]], &b = palette_.xyz[out_[i + 1]];
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const Move m = MoveOf(x, x + 1, y, true);
    // First with f taken as straight about each blurred pixel, as for a
    // pixel's own change; exactly only if that gains.
    const int w = m.x1 - m.x0 + 1;
    float screened = 0;
    for (int v = std::max(0, y - kJudged); v <= std::min(kH - 1, y + kJudged); ++v)
      for (int u = std::max(0, x - kJudged); u <= std::min(kW - 1, x + 1 + kJudged); ++u) {
        const float s = m.share[(v - m.y0) * w + u - m.x0];
        const int j = v * kW + u;
        screened += SeenDeltaE(offset_[0][j] + s * slope_[0][j] * dx,
                               offset_[1][j] + s * slope_[1][j] * dy,
                               offset_[2][j] + s * slope_[2][j] * dz) -
                    error_[j];
      }
    if (screened > -kLeastGain) return false;
    if (Gain(m, x, x + 1, y, dx, dy, dz) > -kLeastGain) return false;
    std::swap(out_[i], out_[i + 1]);
    Take(m, dx, dy, dz);
    return true;
  }

  const LabCurve& f_ = Curve();
  const Palette& palette_;
  std::vector<std::uint8_t>& out_;
  const BlurAxis bx_, by_;
  std::vector<float> blurred_[3];  // the dither, blurred, in XYZ
  std::vector<float> wanted_[3];   // the picture, blurred, as f values
  std::vector<float> offset_[3];   // f of the blurred dither less wanted_
  std::vector<float> slope_[3];    // the slope of f at the blurred dither
  std::vector<float> error_;       // Delta E between the two

  std::vector<std::uint8_t> fixed_;  // the pixels the refinement leaves: pure white
};

// The passes the refinement may take. Pictures settle in 4 to 10, nearly
// all the gain in the first few.
constexpr int kMaxPasses = 20;

}  // namespace

std::vector<std::uint8_t> ReduceColours(const LinearImage& fitted, Dither dither,
                                        const std::array<Rgb, 4>& colours) {
  if (fitted.width != kW || fitted.height != kH || fitted.rgb.size() != std::size_t{kN} * 3)
    return {};
  const Palette palette = PaletteOf(colours);
  std::vector<std::uint8_t> out;
  switch (dither) {
    case Dither::kNone:
      out = Nearest(fitted, palette);
      break;
    case Dither::kOrdered:
      out = Ordered(fitted, palette);
      break;
    case Dither::kDiffusion: {
      const Mixed mixed = Mixable(fitted, palette, kLightnessFirst);
      out = Diffuse(fitted, mixed, palette);
      Refiner(fitted, mixed.picture, palette, out).Run(kMaxPasses);
      break;
    }
  }
  for (int i = 0; i < kN; ++i)
    if (PureWhite(&fitted.rgb[3 * i])) out[i] = kWhite;
  return out;
}

}  // namespace pixloom
