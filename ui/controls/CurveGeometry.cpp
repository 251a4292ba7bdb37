/*
 * Maps frequencies and levels to pixels and back, and places handles, labels and curves on two
 * kinds of plot. An EqPlot or AcPlot is built from a rectangle, which fixes its 0 dB line, and the
 * mappings work from these. KeepInside and CentredInside push boxes back from the plot's edges.
 * The curve functions filter their samples, map them and return points in order of falling index.
 * Nothing is cached between calls, so a resized plot needs a new object and new x positions.
 */
#include "ui/controls/CurveGeometry.h"

#include <algorithm>
#include <cmath>

namespace curves {

namespace {

// The sentinel the running average starts from; a real screen point never holds it.
constexpr double kStart = 20000.0;

// Averages each mapped point with the previous average: x positions 300, 296, 290 become 300, 298,
// 294. The template lets integer and unrounded mappings share the loop; xOf also gets the index so
// that it can read a prepared table.
template <typename XOf, typename YOf>
std::vector<Point> SmoothedPoints(std::span<const double> freq, std::span<const double> level, double minF, double maxF,
                                  int left, XOf xOf, YOf yOf) {
  std::vector<Point> out;
  const size_t n = std::min(freq.size(), level.size());
  out.reserve(n);
  double sx = kStart;
  double sy = kStart;
  for (size_t i = n; i-- > 0;) {
    const double f = freq[i];
    // A level that is not a number comes from a band of Q 0 or frequency 0 read from a file: a
    // spike or a jump to nowhere would be drawn for it, so the point is left out.
    if (!std::isfinite(f) || !std::isfinite(level[i]) || f < minF || f > maxF) continue;
    const double px = xOf(i, f);
    const double py = yOf(level[i]);
    if (px >= left) {
      if (sx == kStart && sy == kStart) {
        sx = px;
        sy = py;
      } else {
        sx = (px + sx) / 2;
        sy = (py + sy) / 2;
      }
    }
    out.push_back({static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))});
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// A screen coordinate as an int. Values from a file or the processor can be 0 or not a number
// (a band at 0 Hz lies at minus infinity): such a position is held far off the plot instead of
// being converted, which would be undefined.
int ToPixel(double v, int fallback) {
  // Has to come first, because std::clamp hands a NaN back unchanged. Infinities end at plus or
  // minus 10000000, which fits an int, and the cast cuts toward zero.
  if (std::isnan(v)) return fallback;
  return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

const double kLogMin = std::log10(static_cast<double>(kMinFreq));
const double kLogMax = std::log10(static_cast<double>(kMaxFreq));

}  // namespace

// The low edge is tested first and wins when the box is larger than the range. h and F are scaled
// separately, so at 110 % a handle of 8 and 16 px spans 16 px in the middle (2 * 8) but 17 px when
// pushed to an edge.
Span KeepInside(int c, int h, int F, int low, int high) {
  if (c < low + h) return {low, low + F};
  if (c > high - h) return {high - F, high};
  return {c - h, c + h};
}

Rect EqPlotArea(Rect r, int s) {
  const Rect inner{r.left + Px(28, s), r.top + Px(4, s), r.right - Px(10, s), r.bottom - Px(16, s)};
  // Below about 120 x 60 px the labels would take most of the plot.
  if (inner.Width() < Px(100, s) || inner.Height() < Px(40, s)) return r;
  return inner;
}

Span CentredInside(int c, int w, int low, int high) {
  int lo = c - w / 2;
  lo = std::min(lo, high - w);
  // Comes after the limit on the high side, so a label wider than the range starts at low and
  // sticks out at the far end.
  lo = std::max(lo, low);
  return {lo, lo + w};
}

EqPlot::EqPlot(Rect r, int s) : mRect(r), mScale(s) {
  // Integer division puts the 0 dB line on a whole pixel: with top 0 a height of 300 gives 120 and
  // a height of 181 gives 72. Kept as a float so that GainOfY divides without truncation.
  mY0 = static_cast<float>(r.top + (kTopDb * r.Height()) / (kTopDb - kBottomDb));
}

int EqPlot::XOfFreq(double f) const {
  return ToPixel((std::log10(f) - kLogMin) * mRect.Width() / (kLogMax - kLogMin) + mRect.left, mRect.left);
}

// Goes back from XOfFreq's mapping, rounded to whole hertz. An x beyond the plot gives a frequency
// beyond 20 to 20000, as nothing here limits it.
int EqPlot::FreqOfX(int x) const {
  if (mRect.Width() == 0) return kMinFreq;
  const double e = static_cast<double>(x - mRect.left) * (kLogMax - kLogMin) / mRect.Width() + kLogMin;
  return ToPixel(std::round(std::pow(10.0, e)), kMinFreq);
}

// Each side of the 0 dB line has its own pixels per dB, and the product is rounded before the
// division. With top 0 and height 300, +6 dB gives 120 - 720 / 12 = 60 and -9 dB gives 120 + 1620
// / 18 = 210. Gains beyond +12 or -18 land outside the plot.
int EqPlot::YOfGain(double g) const {
  const double y0 = mY0;
  if (g > 0) return ToPixel(y0 - std::round((y0 - mRect.top) * g) / kTopDb, 0);
  if (g < 0) return ToPixel(y0 - std::round((mRect.bottom - y0) * g) / -kBottomDb, 0);
  return static_cast<int>(y0);  // also for a gain that is not a number
}

// Undoes YOfGain: in a plot from 0 to 300, y 60 gives +6 dB and y 210 gives -9 dB. For a y within
// the plot neither divisor can be 0, since y then lies between the 0 dB line and the edge used.
float EqPlot::GainOfY(int y) const {
  const float fy = static_cast<float>(y);
  if (fy < mY0) return (fy - mY0) * 100 / (mRect.top - mY0) * kTopDb / 100;
  if (fy > mY0) return (mY0 - fy) * 100 / (mRect.bottom - mY0) * -kBottomDb / 100;
  return 0.0f;
}

// At 100 % the distance is held to 3..162 px and Q is 81 / distance: 27 px gives 3, 162 px gives
// 0.5, and from 9 px inwards it stays at 9.
float EqPlot::QOfDistance(int x, int bandX) const {
  const int d = std::clamp(std::abs(x - bandX), Px(3, mScale), std::max(Px(3, mScale), Px(162, mScale)));
  if (d == 0) return kMaxQ;  // only at a scale so small that 3 px is nothing
  const float q = static_cast<float>(mScale * 81 / 100) / static_cast<float>(d);
  return std::clamp(q, kMinQ, kMaxQ);
}

Point EqPlot::Clamp(Point p) const {
  // std::clamp needs an upper bound not below the lower one, hence the max for a reversed
  // rectangle. The result may equal right or bottom, which Contains counts as outside.
  return {std::clamp(p.x, mRect.left, std::max(mRect.left, mRect.right)),
          std::clamp(p.y, mRect.top, std::max(mRect.top, mRect.bottom))};
}

Rect EqPlot::BandHandle(Point handle) const {
  const int h = Px(8, mScale);
  const int F = Px(16, mScale);
  const Span x = KeepInside(handle.x, h, F, mRect.left, mRect.right);
  const Span y = KeepInside(handle.y, h, F, mRect.top, mRect.bottom);
  return {x.lo, y.lo, x.hi, y.hi};
}

// Picks the vertical span of a box: fixed rows near the top or bottom edge, above the handle in
// the low part, otherwise below it. For the read-out (22, 37, 14, 29) at 100 % in a plot from 0 to
// 300, y 100 gives 114..129, y 280 gives 251..266 and y 295 gives 263..278.
Span EqPlot::Rows(int y, int edgeNear, int edgeFar, int offNear, int offFar) const {
  const int s = mScale;
  if (y < mRect.top + Px(14, s)) return {mRect.top + Px(edgeNear, s), mRect.top + Px(edgeFar, s)};
  if (y >= mRect.bottom - Px(10, s)) return {mRect.bottom - Px(edgeFar, s), mRect.bottom - Px(edgeNear, s)};
  if (y > mRect.bottom - Px(29, s)) return {y - Px(offFar, s), y - Px(offNear, s)};
  return {y + Px(offNear, s), y + Px(offFar, s)};
}

Rect EqPlot::Readout(Point handle, bool parametric) const {
  const int half = parametric ? 75 : 25;
  const Span x = KeepInside(handle.x, Px(half, mScale), Px(2 * half, mScale), mRect.left, mRect.right);
  const Span y = Rows(handle.y, 22, 37, 14, 29);
  return {x.lo, y.lo, x.hi, y.hi};
}

void EqPlot::QHandles(Point handle, float q, Rect& left, Rect& right) const {
  const float qc = std::isnan(q) ? kMinQ : std::clamp(q, kMinQ, kMaxQ);
  // Matches QOfDistance: Q 3 puts the handles 27 px to either side at 100 %. Nothing limits x to
  // the plot, so at Q 0.5 the boxes lie 162 px out and may leave it sideways.
  const int l = static_cast<int>(std::round(81.0f / qc) * mScale / 100);
  const int r = Px(4, mScale);
  const Span y = Rows(handle.y, 12, 20, 4, 12);
  left = {handle.x - l - r, y.lo, handle.x - l + r, y.hi};
  right = {handle.x + l - r, y.lo, handle.x + l + r, y.hi};
}

Rect EqPlot::CrossoverHandle(int freq, int db) const {
  const Span x = KeepInside(XOfFreq(freq), Px(7, mScale), Px(14, mScale), mRect.left, mRect.right);
  const int top = YOfGain(db);
  return {x.lo, top, x.hi, top + Px(10, mScale)};
}

Rect EqPlot::HpHandle(int freq) const {
  return CrossoverHandle(freq, -8);
}

Rect EqPlot::LpHandle(int freq) const {
  return CrossoverHandle(freq, -11);
}

bool Overlaps(const Rect& a, const Rect& b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Rect MarkerBox(const EqPlot& plot, Point handle) {
  const int r = std::max(2, Px(4, plot.Scale()));
  const Rect& b = plot.Bounds();
  const Span x = KeepInside(handle.x, r, 2 * r, b.left, b.right);
  const Span y = KeepInside(handle.y, r, 2 * r, b.top, b.bottom);
  return {x.lo, y.lo, x.hi, y.hi};
}

namespace {

// A box of size sz centred across on x with its top at top, or nothing when it leaves the plot.
Rect LabelAt(const Rect& plot, int x, int top, Size sz) {
  // A label that leaves the plot vertically is refused, while one that sticks out sideways is
  // moved back in.
  if (top < plot.top || top + sz.h > plot.bottom) return {};
  const Span s = CentredInside(x, sz.w, plot.left, plot.right);
  return {s.lo, top, s.hi, top + sz.h};
}

bool Free(const Rect& r, const std::vector<Rect>& taken) {
  if (r.IsEmpty()) return false;
  for (const Rect& t : taken) {
    if (Overlaps(r, t)) return false;
  }
  return true;
}

}  // namespace

std::vector<Rect> PlaceBandLabels(const EqPlot& plot, std::span<const Point> handles, std::span<const Size> sizes,
                                  int current, std::span<const Rect> avoid) {
  const size_t n = std::min(handles.size(), sizes.size());
  std::vector<Rect> out(n);
  std::vector<Rect> taken(avoid.begin(), avoid.end());
  std::vector<Rect> markers(n);
  for (size_t i = 0; i < n; ++i) {
    markers[i] = MarkerBox(plot, handles[i]);
    // All markers are taken before the first label is placed, so an early label cannot cover a
    // later band's marker.
    taken.push_back(markers[i]);
  }
  const Rect& b = plot.Bounds();
  const int gap = std::max(1, Px(1, plot.Scale()));
  auto place = [&](size_t i, int rows, bool sideways) {
    const Size sz = sizes[i];
    if (sz.w <= 0 || sz.h <= 0) return;
    const Rect& m = markers[i];
    const int cx = (m.left + m.right) / 2;
    const int shifts = sideways ? 3 : 0;
    for (int k = 0; k < rows; ++k) {
      for (int side = 0; side < 2; ++side) {
        // Row k counts outwards from the marker, above before below: with its top at 100, gap 1
        // and height 12, row 0 starts at 87 and row 1 at 75. Neighbouring rows share an edge,
        // which Overlaps does not count.
        const int top = side == 0 ? m.top - gap - (k + 1) * sz.h : m.bottom + gap + k * sz.h;
        for (int sh = 0; sh <= 2 * shifts; ++sh) {
          // 0, +1, -1, +2, -2, ... label widths across
          const int d = (sh + 1) / 2 * (sh % 2 == 1 ? 1 : -1);
          const Rect r = LabelAt(b, cx + d * sz.w, top, sz);
          if (Free(r, taken)) {
            out[i] = r;
            taken.push_back(r);
            return;
          }
        }
      }
    }
  };
  const bool hasCurrent = current >= 0 && static_cast<size_t>(current) < n;
  // The current band may go anywhere up and down its column, and a little sideways.
  if (hasCurrent) {
    const int h = std::max(1, sizes[static_cast<size_t>(current)].h);
    place(static_cast<size_t>(current), b.Height() / h + 1, true);
  }
  for (size_t i = 0; i < n; ++i) {
    if (hasCurrent && i == static_cast<size_t>(current)) continue;
    place(i, 2, false);
  }
  return out;
}

Rect PlaceReadout(const EqPlot& plot, Point handle, Size size, std::span<const Rect> avoid,
                  std::span<const Point> curve) {
  const Rect& b = plot.Bounds();
  if (size.w <= 0 || size.h <= 0 || b.IsEmpty()) return {};
  const int s = plot.Scale();
  const int gap = Px(12, s);
  const int w = std::min(size.w, b.Width());
  const int h = std::min(size.h, b.Height());
  // Into the plot, as near to where it was asked for as the edges allow.
  auto inside = [&](int left, int top) {
    left = std::clamp(left, b.left, b.right - w);
    top = std::clamp(top, b.top, b.bottom - h);
    return Rect{left, top, left + w, top + h};
  };
  const int x = handle.x, y = handle.y;
  std::vector<Rect> candidates = {
      inside(x + gap, y - gap - h),       inside(x - gap - w, y - gap - h),   inside(x + gap, y + gap),
      inside(x - gap - w, y + gap),       inside(x - w / 2, y - 2 * gap - h), inside(x - w / 2, y + 2 * gap),
      inside(x + gap, y - 3 * gap - h),   inside(x - gap - w, y - 3 * gap - h), inside(x + gap, y + 3 * gap),
      inside(x - gap - w, y + 3 * gap),   inside(x - w / 2, b.top),           inside(x - w / 2, b.bottom - h),
  };
  Rect best;
  long bestScore = -1;
  const int near = Px(3, s);
  for (const Rect& c : candidates) {
    long score = 0;
    // A covered box costs as much as 100000 curve points, so for curves shorter than that the
    // curve decides only between places that cover equally many boxes.
    for (const Rect& a : avoid) score += Overlaps(c, a) ? 100000 : 0;
    const Rect grown{c.left - near, c.top - near, c.right + near, c.bottom + near};
    for (const Point& p : curve) score += grown.Contains(p.x, p.y) ? 1 : 0;
    // The strict comparison keeps the earlier candidate on a tie, so the list order is the
    // preference, starting up and to the right. A box is returned even when every place covers
    // something.
    if (bestScore < 0 || score < bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

// Cuts freq down to a grid index and moves one on. 20 goes up to 21 (20.70 rounded); 21 has index
// 1, point 2 is 21.43 and rounds to 21 again, so the second try at point 3 gives 22. The index is
// held at the ends, so 20000 stays put going up.
int FrequencyStep(int freq, bool up) {
  constexpr int kSteps = 200;
  const double lo = std::log10(static_cast<double>(kMinFreq));
  const double span = std::log10(static_cast<double>(kMaxFreq)) - lo;
  const int r = static_cast<int>((std::log10(static_cast<double>(std::max(1, freq))) - lo) * kSteps / span);
  const auto at = [&](int t) { return static_cast<int>(std::lround(std::pow(10.0, lo + span * t / kSteps))); };
  const int result = at(up ? std::min(r + 1, kSteps) : std::max(r - 1, 0));
  if (result != freq) return result;
  return at(up ? std::min(r + 2, kSteps) : std::max(r - 2, 0));
}

std::vector<Point> EqCurvePoints(const EqPlot& plot, std::span<const double> freq, std::span<const double> level) {
  return SmoothedPoints(
      freq, level, 10.0, 20100.0, plot.Bounds().left, [&plot](size_t, double f) { return plot.XOfFreq(f); },
      [&plot](double g) { return plot.YOfGain(g); });
}

std::vector<Point> EqCurvePoints(const EqPlot& plot, std::span<const double> freq, std::span<const double> level,
                                 std::span<const int> xs) {
  // A table too short for the samples is ignored and the positions are worked out anew. Only the
  // length is checked, so the table must come from this plot and this frequency grid.
  if (xs.size() < std::min(freq.size(), level.size())) return EqCurvePoints(plot, freq, level);
  return SmoothedPoints(
      freq, level, 10.0, 20100.0, plot.Bounds().left, [&xs](size_t i, double) { return xs[i]; },
      [&plot](double g) { return plot.YOfGain(g); });
}

void EqXPositions(const EqPlot& plot, std::span<const double> freq, std::span<int> xs) {
  const size_t n = std::min(freq.size(), xs.size());
  // The 0 stored for an unusable frequency is not drawn, since the curve skips such frequencies
  // itself.
  for (size_t i = 0; i < n; ++i) xs[i] = freq[i] > 0 && std::isfinite(freq[i]) ? plot.XOfFreq(freq[i]) : 0;
}

AcPlot::AcPlot(Rect r) : mRect(r) {
  mY0 = static_cast<float>(r.top + (20 * r.Height()) / 40);
}

double AcPlot::XOfFreq(double f) const {
  return (std::log10(f) - kLogMin) * mRect.Width() / (kLogMax - kLogMin) + mRect.left;
}

// Neither rounded nor limited: with top 0 and height 200, +10 dB gives 50 and -30 dB gives 250,
// below the plot.
double AcPlot::YOfGain(double g) const {
  const double y0 = mY0;
  if (g > 0) return y0 - (y0 - mRect.top) * g / 20;
  if (g < 0) return y0 + (mRect.bottom - y0) * (-g) / 20;
  return y0;
}

std::vector<Point> AcEqCurvePoints(const AcPlot& plot, std::span<const double> freq, std::span<const double> level) {
  return SmoothedPoints(
      freq, level, kMinFreq, kMaxFreq, plot.Bounds().left, [&plot](size_t, double f) { return plot.XOfFreq(f); },
      [&plot](double g) { return plot.YOfGain(g); });
}

std::vector<Point> AcSpectrumPoints(const AcPlot& plot, std::span<const double> freq, std::span<const double> gain) {
  std::vector<Point> out;
  const size_t n = std::min(freq.size(), gain.size());
  out.reserve(n);
  for (size_t i = n; i-- > 0;) {
    const double f = freq[i];
    // Filtering before the mapping keeps the logarithm finite, which matters because AcPlot,
    // unlike EqPlot, does not go through ToPixel.
    if (!std::isfinite(f) || !std::isfinite(gain[i]) || f < kMinFreq || f > kMaxFreq) continue;
    out.push_back(
        {static_cast<int>(std::lround(plot.XOfFreq(f))), static_cast<int>(std::lround(plot.YOfGain(gain[i])))});
  }
  return out;
}

}  // namespace curves
