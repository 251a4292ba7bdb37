#pragma once

// The arithmetic of the curve controls, kept apart from any widget so it can be checked on its
// own: where a frequency and a level land on the plot, where the handles and the read-out sit,
// what a Q handle's distance means and which screen points a curve is drawn through. Every
// integer rule (truncation, rounding, integer division) is part of the contract: the handles
// must land on the same pixels at every display scale.

#include <span>
#include <vector>

namespace curves {

// Pixel rectangle, right and bottom exclusive (as the control's own rectangle).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

inline constexpr int kMinFreq = 20;
inline constexpr int kMaxFreq = 20000;
inline constexpr int kTopDb = 12;
inline constexpr int kBottomDb = -18;
inline constexpr float kMinQ = 0.5f;
inline constexpr float kMaxQ = 9.0f;

// n pixels at 100 % taken to the scale s (percent), rounded toward zero.
inline int Px(int n, int s) {
  return n * s / 100;
}

// The keep-inside rule along one axis: a box of full size F around c (half-size h), pushed back
// inside [low, high] when it would stick out. Returns the two edges.
struct Span {
  int lo = 0;
  int hi = 0;
  bool operator==(const Span&) const = default;
};
Span KeepInside(int c, int h, int F, int low, int high);

// The response graph's plot: the control rectangle, +12 dB at the top, -18 dB at the bottom,
// 20 Hz to 20000 Hz on a log scale, at display scale s percent.
class EqPlot {
 public:
  EqPlot() = default;
  EqPlot(Rect r, int s);

  const Rect& Bounds() const { return mRect; }
  int Scale() const { return mScale; }
  float Y0() const { return mY0; }
  // The plot could be measured (a non-empty rectangle and a 0 dB line away from 0).
  bool IsValid() const { return mRect.Width() != 0 && mRect.Height() != 0 && mY0 != 0.0f; }

  int XOfFreq(double f) const;
  int FreqOfX(int x) const;
  int YOfGain(double g) const;
  float GainOfY(int y) const;
  // Q of a Q handle dragged to x for a band whose handle is at bandX.
  float QOfDistance(int x, int bandX) const;
  // The point moved into the control rectangle (drags and releases use the clamped point).
  Point Clamp(Point p) const;

  Rect BandHandle(Point handle) const;
  // Read-out box: narrow in graphic mode, wide in parametric mode.
  Rect Readout(Point handle, bool parametric) const;
  // The two Q handles of a band with handle point `handle` and Q `q` (clamped to 0.5..9.0).
  void QHandles(Point handle, float q, Rect& left, Rect& right) const;
  // H (high-pass, at -8 dB) and L (low-pass, at -11 dB) handle boxes for a frequency.
  Rect HpHandle(int freq) const;
  Rect LpHandle(int freq) const;

 private:
  Rect CrossoverHandle(int freq, int db) const;
  Span Rows(int y, int edgeNear, int edgeFar, int offNear, int offFar) const;

  Rect mRect;
  int mScale = 100;
  float mY0 = 0.0f;
};

// The screen points of one curve, smoothed as the controls draw it: from the highest frequency
// down, a running average of the screen points starting at the (20000, 20000) sentinel; points
// left of the plot repeat the last smoothed value; points outside the kept frequency range and
// points whose frequency or level is not finite are skipped. The result holds the points to draw:
// every appended point but the last one.
// The response graph's curve: 10..20100 Hz kept, integer screen mapping of the EqPlot.
std::vector<Point> EqCurvePoints(const EqPlot& plot, std::span<const double> freq, std::span<const double> level);
// The same with the screen x of every frequency given (from EqXPositions): the logarithm per
// point is a good part of drawing a curve, and every channel shares one grid.
std::vector<Point> EqCurvePoints(const EqPlot& plot, std::span<const double> freq, std::span<const double> level,
                                 std::span<const int> xs);
void EqXPositions(const EqPlot& plot, std::span<const double> freq, std::span<int> xs);

// The calibration graph's plot: +20 dB at the top, -20 dB at the bottom, unrounded mapping.
class AcPlot {
 public:
  AcPlot() = default;
  explicit AcPlot(Rect r);
  const Rect& Bounds() const { return mRect; }
  float Y0() const { return mY0; }
  double XOfFreq(double f) const;
  double YOfGain(double g) const;

 private:
  Rect mRect;
  float mY0 = 0.0f;
};

// The calibration graph's EQ curve: 20..20000 Hz kept, smoothed as above.
std::vector<Point> AcEqCurvePoints(const AcPlot& plot, std::span<const double> freq, std::span<const double> level);
// The calibration graph's spectrum: 20..20000 Hz kept, from the last point down, no smoothing.
std::vector<Point> AcSpectrumPoints(const AcPlot& plot, std::span<const double> freq, std::span<const double> gain);

// One step of a band or crossover frequency from the keyboard: the next point up or down of a
// logarithmic grid of 200 steps from 20 Hz to 20000 Hz (a second step when the first one lands
// on the same whole hertz). The same grid as the steps of the frequency fields.
int FrequencyStep(int freq, bool up);

// The response graph leaves room beside its plot for the axis labels: the level labels to the
// left, the frequency labels below, half a label to the right for "20k". The plot is what is left
// of the control rectangle r at scale s; a control too small for labels keeps the whole rectangle.
Rect EqPlotArea(Rect r, int s);
// The labelled frequencies of the response graph's axis and their texts.
struct AxisTick {
  int value;
  const char* text;
};
inline constexpr AxisTick kFreqTicks[] = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                                          {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
// The labelled levels (dB), one per level line and the 0 dB line.
inline constexpr AxisTick kLevelTicks[] = {{10, "+10"}, {5, "+5"}, {0, "0"}, {-5, "-5"}, {-10, "-10"}, {-15, "-15"}};
// A label of width w centred on c, moved back inside [low, high] when it would stick out.
Span CentredInside(int c, int w, int low, int high);

// Band numbers beside their handles. Every band's handle is a small marker (MarkerBox); its
// number sits in a row above or below it, further rows when the near ones are taken, and is left
// out (thinned) when no row is free: no number covers another, a marker or one of `avoid`. The
// current band is placed first, so it always has its number. `sizes` are the labels' widths and
// heights; the result holds one box per handle, empty for a thinned label.
struct Size {
  int w = 0;
  int h = 0;
};
Rect MarkerBox(const EqPlot& plot, Point handle);
std::vector<Rect> PlaceBandLabels(const EqPlot& plot, std::span<const Point> handles, std::span<const Size> sizes,
                                  int current, std::span<const Rect> avoid);
// The selected band's read-out: a box of `size` beside the band, on the side where it covers none
// of `avoid` (the band's marker and number, its Q handles) and as little of the curve near it
// (`curve`, screen points) as the places around the band allow; kept inside the plot.
Rect PlaceReadout(const EqPlot& plot, Point handle, Size size, std::span<const Rect> avoid,
                  std::span<const Point> curve);
bool Overlaps(const Rect& a, const Rect& b);

// The frequency lines of both graphs (the last one, 20000 Hz, is never drawn).
inline constexpr int kGridFreqs[] = {20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
                                     700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};

}  // namespace curves
