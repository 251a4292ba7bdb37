#include "ui/controls/CurveRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace curves {

namespace {

// src over dst for one premultiplied pixel; the source's alpha already holds the coverage.
inline uint32_t Blend(uint32_t dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a >= 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  const uint32_t inv = 255 - a;
  auto mix = [&](uint32_t s, int shift) {
    const uint32_t d = (dst >> shift) & 0xFF;
    return ((s * a + d * inv + 127) / 255) << shift;
  };
  return mix(255, 24) | mix(r, 16) | mix(g, 8) | mix(b, 0);
}

}  // namespace

void StrokeCurve(const PixelBuffer& px, std::span<const Point> pts, uint32_t argb, double width, const Rect& clip,
                 double ratio) {
  if (px.bits == nullptr || pts.size() < 2 || !(width > 0.0) || !(ratio > 0.0)) return;
  const double w = width * ratio;
  const double half = w / 2;
  // A steep stretch is as wide as the pen across as well: each column takes the curve within
  // this distance of its own width.
  const double reach = std::max(0.0, half - 0.5);
  // The columns the curve can touch (a dash is short), within the clip in device pixels, kept
  // inside the picture.
  const auto [lo, hi] = std::minmax_element(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const int cl = std::max({0, static_cast<int>(std::floor(clip.left * ratio)),
                           static_cast<int>(std::floor(lo->x * ratio - reach)) - 1});
  const int cr = std::min({px.width, static_cast<int>(std::ceil(clip.right * ratio)),
                           static_cast<int>(std::ceil(hi->x * ratio + reach)) + 1});
  const int ct = std::max(0, static_cast<int>(std::floor(clip.top * ratio)));
  const int cb = std::min(px.height, static_cast<int>(std::ceil(clip.bottom * ratio)));
  if (cl >= cr || ct >= cb) return;
  const int columns = cr - cl;
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<double> top(static_cast<size_t>(columns), kNone);
  std::vector<double> bottom(static_cast<size_t>(columns), -kNone);

  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    double x0 = pts[i].x * ratio, y0 = pts[i].y * ratio;
    double x1 = pts[i + 1].x * ratio, y1 = pts[i + 1].y * ratio;
    if (x1 < x0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int first = std::max(cl, static_cast<int>(std::floor(x0 - reach)));
    const int last = std::min(cr - 1, static_cast<int>(std::ceil(x1 + reach)) - 1);
    const double dx = x1 - x0;
    for (int c = std::max(first, cl); c <= last; ++c) {
      // The part of the segment within reach of column c, and the levels at its two ends.
      const double a = std::max(x0, c - reach);
      const double b = std::min(x1, c + 1 + reach);
      if (a > b) continue;
      double ya = y0, yb = y1;
      if (dx > 0) {
        ya = y0 + (y1 - y0) * (a - x0) / dx;
        yb = y0 + (y1 - y0) * (b - x0) / dx;
      }
      const size_t k = static_cast<size_t>(c - cl);
      top[k] = std::min(top[k], std::min(ya, yb) - half);
      bottom[k] = std::max(bottom[k], std::max(ya, yb) + half);
    }
  }

  const uint32_t ca = (argb >> 24) & 0xFF, cr8 = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb8 = argb & 0xFF;
  for (int k = 0; k < columns; ++k) {
    const double t = top[static_cast<size_t>(k)];
    const double bt = bottom[static_cast<size_t>(k)];
    if (!(t < bt)) continue;
    const int x = cl + k;
    const int r0 = std::max(ct, static_cast<int>(std::floor(t)));
    const int r1 = std::min(cb - 1, static_cast<int>(std::ceil(bt)) - 1);
    for (int r = r0; r <= r1; ++r) {
      // How much of row r the run covers.
      const double cover = std::min(bt, r + 1.0) - std::max(t, static_cast<double>(r));
      if (cover <= 0.0) continue;
      const uint32_t a = static_cast<uint32_t>(std::lround(ca * std::min(cover, 1.0)));
      if (a == 0) continue;
      uint32_t& d = px.bits[static_cast<size_t>(r) * static_cast<size_t>(px.stride) + static_cast<size_t>(x)];
      d = Blend(d, cr8, cg, cb8, a);
    }
  }
}

void StrokeDashedCurve(const PixelBuffer& px, std::span<const Point> pts, uint32_t argb, double width, const Rect& clip,
                       double on, double off, double ratio) {
  if (pts.size() < 2 || !(on > 0.0) || !(off >= 0.0)) return;
  size_t start = 0;
  double run = 0.0;
  bool drawing = true;
  for (size_t i = 1; i < pts.size(); ++i) {
    run += std::hypot(static_cast<double>(pts[i].x - pts[i - 1].x), static_cast<double>(pts[i].y - pts[i - 1].y));
    const bool last = i + 1 == pts.size();
    if (run >= (drawing ? on : off) || last) {
      if (drawing) StrokeCurve(px, pts.subspan(start, i - start + 1), argb, width, clip, ratio);
      start = i;
      run = 0.0;
      drawing = !drawing;
    }
  }
}

}  // namespace curves
