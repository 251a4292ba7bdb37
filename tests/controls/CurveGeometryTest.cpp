// The curve controls' arithmetic at the three display scales users meet most (100, 150, 200 %),
// on plots of the size the scale gives them. Expected values are worked out by hand from the
// mapping rules; the integer steps (truncation, rounding, integer division) are what is checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "dspmath/ResponseMath.h"
#include "ui/controls/CurveGeometry.h"
#include "ui/controls/CurveRaster.h"

using curves::AcPlot;
using curves::EqPlot;
using curves::Point;
using curves::Rect;
using curves::Span;

namespace {

// The plot at scale s: 600 x 300 at 100 %, growing with the scale.
EqPlot PlotAt(int s) {
  return EqPlot(Rect{0, 0, 6 * s, 3 * s}, s);
}

}  // namespace

TEST(CurveGeometry, LevelAxisAtEachScale) {
  struct Case {
    int s;
    double gain;
    int y;
  };
  // y0 = 12 * H / 30: 120, 180, 240. +12 dB lands on the top edge, -18 dB on the bottom one.
  const Case cases[] = {
      {100, 12.0, 0},   {100, 6.0, 60},    {100, 0.0, 120},   {100, -9.0, 210}, {100, -18.0, 300}, {100, 1.5, 105},
      {100, 0.05, 119}, {100, -0.05, 120}, {150, 12.0, 0},    {150, 0.0, 180},  {150, -18.0, 450}, {150, 3.0, 135},
      {150, -4.5, 247}, {200, 12.0, 0},    {200, -18.0, 600}, {200, 6.0, 120},  {200, -9.0, 420},  {200, 0.0, 240},
  };
  for (const Case& c : cases) {
    const EqPlot plot = PlotAt(c.s);
    EXPECT_EQ(plot.YOfGain(c.gain), c.y) << "scale " << c.s << " gain " << c.gain;
  }
  EXPECT_FLOAT_EQ(PlotAt(100).Y0(), 120.0f);
  EXPECT_FLOAT_EQ(PlotAt(150).Y0(), 180.0f);
  EXPECT_FLOAT_EQ(PlotAt(200).Y0(), 240.0f);
  // Odd heights: y0 is an integer division, not a rounded one (12 * 301 / 30 = 120.4).
  EXPECT_FLOAT_EQ(EqPlot(Rect{0, 5, 100, 306}, 100).Y0(), 125.0f);
}

TEST(CurveGeometry, GainOfYIsTheInverseAtTheEdgesAndOnTheLines) {
  struct Case {
    int s;
    int y;
    float gain;
  };
  const Case cases[] = {
      {100, 0, 12.0f},    {100, 60, 6.0f}, {100, 120, 0.0f}, {100, 210, -9.0f},  {100, 300, -18.0f}, {150, 0, 12.0f},
      {150, 450, -18.0f}, {150, 90, 6.0f}, {200, 0, 12.0f},  {200, 600, -18.0f}, {200, 420, -9.0f},  {200, 240, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PlotAt(c.s).GainOfY(c.y), c.gain, 1e-5) << "scale " << c.s << " y " << c.y;
  }
}

TEST(CurveGeometry, FrequencyAxisIsLogarithmicAndTruncated) {
  struct Case {
    int s;
    double f;
    int x;
  };
  // x = trunc((log f - log 20) * W / 3): 1000 Hz sits at 56.6 % of the width.
  const Case cases[] = {
      {100, 20, 0},      {100, 20000, 600}, {100, 100, 139},    {100, 1000, 339}, {100, 10000, 539}, {150, 20, 0},
      {150, 20000, 900}, {150, 1000, 509},  {200, 20000, 1200}, {200, 1000, 679}, {200, 100, 279},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlotAt(c.s).XOfFreq(c.f), c.x) << "scale " << c.s << " f " << c.f;
  }
  // The other way the result is a whole number of hertz.
  EXPECT_EQ(PlotAt(100).FreqOfX(0), 20);
  EXPECT_EQ(PlotAt(100).FreqOfX(600), 20000);
  EXPECT_EQ(PlotAt(100).FreqOfX(300), 632);
  EXPECT_EQ(PlotAt(200).FreqOfX(1200), 20000);
  // A plot that does not start at 0: the left edge is 20 Hz.
  const EqPlot shifted(Rect{40, 10, 640, 310}, 100);
  EXPECT_EQ(shifted.XOfFreq(20), 40);
  EXPECT_EQ(shifted.FreqOfX(40), 20);
  EXPECT_EQ(shifted.XOfFreq(1000), 379);
}

TEST(CurveGeometry, ValuesFromFilesThatAreNoNumbersStayOffThePlot) {
  // A band of 0 Hz or a gain or Q that is not a number (read from a file) must not break the
  // layout: it lands beyond the left edge, on the 0 dB line, or at the widest Q.
  const EqPlot plot = PlotAt(100);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_LT(plot.XOfFreq(0), -1000);
  EXPECT_EQ(plot.XOfFreq(nan), 0);
  EXPECT_GT(plot.XOfFreq(std::numeric_limits<double>::infinity()), 1000);
  EXPECT_EQ(plot.YOfGain(nan), 120);
  EXPECT_EQ(plot.BandHandle({plot.XOfFreq(0), plot.YOfGain(nan)}), (Rect{0, 112, 16, 128}));
  Rect l, r;
  plot.QHandles({300, 150}, std::numeric_limits<float>::quiet_NaN(), l, r);
  EXPECT_EQ(l.left, 300 - 162 - 4);
}

TEST(CurveGeometry, QFromHandleDistance) {
  struct Case {
    int s;
    int distance;
    float q;
  };
  // Q = (s * 81 / 100) / d with d held to [px(3), px(162)] and Q to [0.5, 9].
  const Case cases[] = {
      {100, 0, 9.0f},   {100, 3, 9.0f},   {100, 9, 9.0f},  {100, 10, 8.1f},  {100, 81, 1.0f},
      {100, 162, 0.5f}, {100, 400, 0.5f}, {150, 4, 9.0f},  {150, 121, 1.0f}, {150, 243, 0.5f},
      {150, 900, 0.5f}, {200, 6, 9.0f},   {200, 20, 8.1f}, {200, 162, 1.0f}, {200, 324, 0.5f},
  };
  for (const Case& c : cases) {
    const EqPlot plot = PlotAt(c.s);
    EXPECT_NEAR(plot.QOfDistance(300 + c.distance, 300), c.q, 1e-5) << "scale " << c.s << " d " << c.distance;
    EXPECT_NEAR(plot.QOfDistance(300 - c.distance, 300), c.q, 1e-5) << "left side, scale " << c.s;
  }
}

TEST(CurveGeometry, KeepInsideAtBothEdges) {
  EXPECT_EQ(curves::KeepInside(3, 8, 16, 0, 600), (Span{0, 16}));
  EXPECT_EQ(curves::KeepInside(8, 8, 16, 0, 600), (Span{0, 16}));
  EXPECT_EQ(curves::KeepInside(300, 8, 16, 0, 600), (Span{292, 308}));
  EXPECT_EQ(curves::KeepInside(592, 8, 16, 0, 600), (Span{584, 600}));
  EXPECT_EQ(curves::KeepInside(593, 8, 16, 0, 600), (Span{584, 600}));
  EXPECT_EQ(curves::KeepInside(-50, 8, 16, 10, 600), (Span{10, 26}));

  struct Case {
    int s;
    Point handle;
    Rect box;
  };
  const Case handles[] = {
      {100, {300, 150}, {292, 142, 308, 158}},    {100, {3, 297}, {0, 284, 16, 300}},
      {100, {599, 2}, {584, 0, 600, 16}},         {150, {450, 200}, {438, 188, 462, 212}},
      {150, {2, 449}, {0, 426, 24, 450}},         {200, {10, 590}, {0, 568, 32, 600}},
      {200, {1190, 300}, {1168, 284, 1200, 316}},
  };
  for (const Case& c : handles) {
    EXPECT_EQ(PlotAt(c.s).BandHandle(c.handle), c.box) << "scale " << c.s << " at " << c.handle.x << "," << c.handle.y;
  }
}

TEST(CurveGeometry, ReadoutBoxFollowsTheHandleAndStaysInside) {
  struct Case {
    int s;
    Point handle;
    bool parametric;
    Rect box;
  };
  const Case cases[] = {
      // Graphic: 50 wide; below the handle, above it near the bottom, pinned at the edges.
      {100, {300, 150}, false, {275, 164, 325, 179}},
      {100, {10, 5}, false, {0, 22, 50, 37}},
      {100, {590, 295}, false, {550, 263, 600, 278}},
      {100, {300, 280}, false, {275, 251, 325, 266}},
      {100, {300, 271}, false, {275, 285, 325, 300}},
      // Parametric: 150 wide.
      {100, {100, 150}, true, {25, 164, 175, 179}},
      {100, {50, 150}, true, {0, 164, 150, 179}},
      {100, {560, 150}, true, {450, 164, 600, 179}},
      {150, {450, 200}, false, {413, 221, 487, 243}},
      {150, {450, 10}, true, {338, 33, 562, 55}},
      {200, {600, 20}, false, {550, 44, 650, 74}},
      {200, {600, 590}, true, {450, 526, 750, 556}},
      {200, {600, 560}, false, {550, 502, 650, 532}},
      {200, {600, 300}, true, {450, 328, 750, 358}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlotAt(c.s).Readout(c.handle, c.parametric), c.box)
        << "scale " << c.s << " at " << c.handle.x << "," << c.handle.y << (c.parametric ? " parametric" : "");
  }
}

TEST(CurveGeometry, QHandlesAtTheQLimits) {
  struct Case {
    int s;
    float q;
    int leftLo, leftHi, rightLo, rightHi;
  };
  // Half distance l = trunc(round(81 / Q) * s / 100), boxes 2 * px(4) wide; around x = 600.
  const Case cases[] = {
      {100, 9.0f, 587, 595, 605, 613}, {100, 0.5f, 434, 442, 758, 766}, {100, 20.0f, 587, 595, 605, 613},
      {100, 0.1f, 434, 442, 758, 766}, {150, 9.0f, 581, 593, 607, 619}, {150, 0.5f, 351, 363, 837, 849},
      {200, 9.0f, 574, 590, 610, 626}, {200, 0.5f, 268, 284, 916, 932}, {100, 1.0f, 515, 523, 677, 685},
  };
  for (const Case& c : cases) {
    Rect l, r;
    EqPlot(Rect{0, 0, 6 * c.s * 2, 3 * c.s}, c.s).QHandles({600, 150 * c.s / 100}, c.q, l, r);
    EXPECT_EQ(l.left, c.leftLo) << "scale " << c.s << " Q " << c.q;
    EXPECT_EQ(l.right, c.leftHi) << "scale " << c.s << " Q " << c.q;
    EXPECT_EQ(r.left, c.rightLo) << "scale " << c.s << " Q " << c.q;
    EXPECT_EQ(r.right, c.rightHi) << "scale " << c.s << " Q " << c.q;
  }
  // Vertically: just below the handle, or tucked under the top or over the bottom edge.
  Rect l, r;
  PlotAt(100).QHandles({300, 150}, 2.0f, l, r);
  EXPECT_EQ(l.top, 154);
  EXPECT_EQ(l.bottom, 162);
  PlotAt(100).QHandles({300, 3}, 2.0f, l, r);
  EXPECT_EQ(l.top, 12);
  EXPECT_EQ(r.bottom, 20);
  PlotAt(200).QHandles({300, 595}, 2.0f, l, r);
  EXPECT_EQ(l.top, 560);
  EXPECT_EQ(l.bottom, 576);
}

TEST(CurveGeometry, CrossoverHandlesSitAtTheirLevels) {
  // H at -8 dB, L at -11 dB, 10 px high, kept inside horizontally.
  EXPECT_EQ(PlotAt(100).HpHandle(20), (Rect{0, 200, 14, 210}));
  EXPECT_EQ(PlotAt(100).LpHandle(20000), (Rect{586, 230, 600, 240}));
  EXPECT_EQ(PlotAt(100).HpHandle(1000), (Rect{332, 200, 346, 210}));
  EXPECT_EQ(PlotAt(200).HpHandle(20), (Rect{0, 400, 28, 420}));
  EXPECT_EQ(PlotAt(200).LpHandle(20000), (Rect{1172, 460, 1200, 480}));
  EXPECT_EQ(PlotAt(150).LpHandle(1000), (Rect{499, 345, 519, 360}));
}

// The plot leaves gutters for the axis labels, scaled with the display; a control too small for
// them keeps its whole rectangle as the plot.
TEST(CurveGeometry, PlotAreaLeavesScaledGuttersForTheAxisLabels) {
  EXPECT_EQ(curves::EqPlotArea(Rect{0, 0, 600, 200}, 100), (Rect{28, 4, 590, 184}));
  EXPECT_EQ(curves::EqPlotArea(Rect{0, 0, 900, 300}, 150), (Rect{42, 6, 885, 276}));
  EXPECT_EQ(curves::EqPlotArea(Rect{10, 20, 1210, 420}, 200), (Rect{66, 28, 1190, 388}));
  EXPECT_EQ(curves::EqPlotArea(Rect{0, 0, 120, 50}, 100), (Rect{0, 0, 120, 50}));
  // A label centred on a tick, pushed back inside at both ends.
  EXPECT_EQ(curves::CentredInside(100, 20, 0, 600), (Span{90, 110}));
  EXPECT_EQ(curves::CentredInside(3, 20, 0, 600), (Span{0, 20}));
  EXPECT_EQ(curves::CentredInside(595, 20, 0, 600), (Span{580, 600}));
}

TEST(CurveGeometry, PxRoundsTowardZero) {
  EXPECT_EQ(curves::Px(7, 150), 10);
  EXPECT_EQ(curves::Px(3, 150), 4);
  EXPECT_EQ(curves::Px(1, 150), 1);
  EXPECT_EQ(curves::Px(1, 80), 0);
  EXPECT_EQ(curves::Px(162, 200), 324);
}

TEST(CurvePoints, StandardGridGivesWholeBezierSegments) {
  const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
  const std::vector<double> flat(grid.size(), 0.0);
  for (int s : {100, 150, 200}) {
    const auto pts = curves::EqCurvePoints(PlotAt(s), grid, flat);
    EXPECT_EQ(pts.size(), 385u) << "scale " << s;  // 1 + 3 * 128
    // A flat curve lies on the 0 dB line all along.
    for (const Point& p : pts) ASSERT_EQ(p.y, static_cast<int>(PlotAt(s).Y0()));
  }
  // With the x positions worked out beforehand the points are the same.
  dspmath::Curve bump{};
  dspmath::PeakingResponseDb(dspmath::kSampleRate, 1000, 9, 1.5, grid, bump);
  std::array<int, dspmath::kCurvePoints> xs{};
  curves::EqXPositions(PlotAt(150), grid, xs);
  EXPECT_EQ(curves::EqCurvePoints(PlotAt(150), grid, bump, xs), curves::EqCurvePoints(PlotAt(150), grid, bump));
  const auto ac = curves::AcEqCurvePoints(AcPlot(Rect{0, 0, 600, 300}), grid, flat);
  EXPECT_EQ(ac.size(), 349u);  // 1 + 3 * 116
}

TEST(CurvePoints, RunningAverageFromTheTopFrequencyDown) {
  const EqPlot plot = PlotAt(100);
  const double freq[] = {100, 1000, 10000};
  const double level[] = {0, 6, -9};
  // 10000 Hz at (539, 210) starts the average; 1000 Hz at (339, 60) halves it to (439, 135);
  // 100 Hz at (139, 120) would give (289, 127.5) but the last point is never drawn.
  const auto pts = curves::EqCurvePoints(plot, freq, level);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (Point{539, 210}));
  EXPECT_EQ(pts[1], (Point{439, 135}));
}

TEST(CurvePoints, PointsLeftOfThePlotRepeatTheLastOne) {
  const EqPlot plot(Rect{50, 0, 650, 300}, 100);
  const double freq[] = {12, 15, 1000};
  const double level[] = {-9, -9, 6};
  const auto pts = curves::EqCurvePoints(plot, freq, level);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (Point{389, 60}));
  EXPECT_EQ(pts[1], (Point{389, 60}));
}

TEST(CurvePoints, UnusablePointsAreSkipped) {
  const EqPlot plot = PlotAt(100);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Out of the kept range, not finite, or a channel never filled (all zero): nothing drawn.
  const double freq[] = {5, 100, 1000, 2000, 5000, nan, 10000, 30000};
  const double level[] = {0, 0, nan, -inf, inf, 0, -9, 0};
  const auto pts = curves::EqCurvePoints(plot, freq, level);
  ASSERT_EQ(pts.size(), 1u);  // 10000 and 100 Hz kept, the last one not drawn
  EXPECT_EQ(pts[0], (Point{539, 210}));
  const std::vector<double> zeros(512, 0.0);
  EXPECT_TRUE(curves::EqCurvePoints(plot, zeros, zeros).empty());
}

TEST(AcPlot, RangeIsTwentyDbEachWayUnrounded) {
  const AcPlot plot(Rect{0, 0, 600, 300});
  EXPECT_FLOAT_EQ(plot.Y0(), 150.0f);
  EXPECT_DOUBLE_EQ(plot.YOfGain(20), 0.0);
  EXPECT_DOUBLE_EQ(plot.YOfGain(-20), 300.0);
  EXPECT_DOUBLE_EQ(plot.YOfGain(5), 112.5);
  EXPECT_DOUBLE_EQ(plot.YOfGain(-30), 375.0);  // beyond the range: outside the plot
  EXPECT_NEAR(plot.XOfFreq(1000), 339.794, 1e-3);
  EXPECT_NEAR(plot.XOfFreq(20000), 600.0, 1e-9);
}

TEST(AcPlot, SpectrumKeepsTheRangeEndsAndNothingBeyond) {
  const AcPlot plot(Rect{0, 0, 600, 300});
  const double freq[] = {19.9, 20.0, 1000.0, 20000.0, 20000.5};
  const double gain[] = {1, 20, 0, -20, 1};
  const auto pts = curves::AcSpectrumPoints(plot, freq, gain);
  ASSERT_EQ(pts.size(), 3u);  // from the last point down, every kept one, unsmoothed
  EXPECT_EQ(pts[0], (Point{600, 300}));
  EXPECT_EQ(pts[1], (Point{340, 150}));
  EXPECT_EQ(pts[2], (Point{0, 0}));
}

// The keyboard's frequency steps on the graph follow the grid of the frequency fields.
TEST(FrequencyStep, WalksTheTwoHundredStepLogGrid) {
  struct Case {
    int freq;
    bool up;
    int expected;
  };
  const Case cases[] = {
      {1000, true, 1026}, {1000, false, 957}, {20, true, 21}, {20000, false, 19321},
      {20000, true, 20000}, {20, false, 20}, {21, true, 22},
  };
  for (const Case& c : cases) EXPECT_EQ(curves::FrequencyStep(c.freq, c.up), c.expected) << c.freq << " " << c.up;
}

namespace {

// A small picture for the curve stroker, every pixel `fill`.
struct Pixels {
  int w, h;
  std::vector<uint32_t> bits;
  Pixels(int width, int height, uint32_t fill) : w(width), h(height), bits(static_cast<size_t>(width * height), fill) {}
  curves::PixelBuffer Buffer() { return {bits.data(), w, h, w}; }
  uint32_t At(int x, int y) const { return bits[static_cast<size_t>(y * w + x)]; }
};

}  // namespace

// A level stretch covers the pen's width in whole rows; steep stretches leave no gaps; the clip and
// the device ratio are kept; partial rows and translucent colours blend over what is there.
TEST(CurveRaster, StrokesRunsOfThePensWidthWithoutGaps) {
  constexpr uint32_t kBlack = 0xFF000000u, kGreen = 0xFF00C000u;
  {
    Pixels img(60, 30, kBlack);
    const std::vector<Point> flat = {{50, 10}, {30, 10}, {5, 10}};  // right to left, as the graph hands them
    curves::StrokeCurve(img.Buffer(), flat, kGreen, 2.0, Rect{0, 0, 60, 30});
    for (int x = 5; x < 50; ++x) {
      EXPECT_EQ(img.At(x, 9), kGreen) << x;
      EXPECT_EQ(img.At(x, 10), kGreen) << x;
      EXPECT_EQ(img.At(x, 8), kBlack) << x;
      EXPECT_EQ(img.At(x, 11), kBlack) << x;
    }
    EXPECT_EQ(img.At(2, 10), kBlack) << "nothing beyond the ends";
    EXPECT_EQ(img.At(55, 10), kBlack);
  }
  {
    Pixels img(60, 50, kBlack);
    const std::vector<Point> cliff = {{10, 5}, {20, 5}, {21, 40}, {40, 40}};
    curves::StrokeCurve(img.Buffer(), cliff, kGreen, 2.0, Rect{0, 0, 60, 50});
    for (int y = 5; y < 40; ++y) {
      int across = 0;
      for (int x = 18; x <= 23; ++x) across += img.At(x, y) == kGreen ? 1 : 0;
      EXPECT_GE(across, 2) << "row " << y << ": a steep stretch is as wide as the pen";
    }
  }
  {
    Pixels img(60, 40, kBlack);
    const std::vector<Point> flat = {{0, 10}, {60, 10}};
    curves::StrokeCurve(img.Buffer(), flat, kGreen, 2.0, Rect{10, 0, 20, 20}, 2.0);  // clip 20..40 on the device
    for (int y = 18; y < 22; ++y) {
      EXPECT_EQ(img.At(25, y), kGreen) << y;
      EXPECT_EQ(img.At(19, y), kBlack) << y;
      EXPECT_EQ(img.At(40, y), kBlack) << y;
    }
    EXPECT_EQ(img.At(25, 17), kBlack);
    EXPECT_EQ(img.At(25, 22), kBlack);
  }
  {
    Pixels img(20, 20, 0xFFFFFFFFu);
    const std::vector<Point> flat = {{0, 10}, {20, 10}};
    curves::StrokeCurve(img.Buffer(), flat, 0xFF000000u, 3.0, Rect{0, 0, 20, 20});  // rows 8.5 .. 11.5
    EXPECT_EQ(img.At(5, 9), 0xFF000000u);
    EXPECT_EQ(img.At(5, 8), 0xFF7F7F7Fu) << "half a row: half the colour";
    EXPECT_EQ(img.At(5, 11), 0xFF7F7F7Fu);
    curves::StrokeCurve(img.Buffer(), std::vector<Point>{{0, 2}, {20, 2}}, 0x80FF0000u, 2.0, Rect{0, 0, 20, 20});
    EXPECT_EQ(img.At(5, 2), 0xFFFF7F7Fu) << "a translucent pen over white";
  }
  // Nothing to draw: no points, one point, no width.
  Pixels img(10, 10, kBlack);
  curves::StrokeCurve(img.Buffer(), std::vector<Point>{{1, 1}}, kGreen, 2.0, Rect{0, 0, 10, 10});
  curves::StrokeCurve(img.Buffer(), std::vector<Point>{{1, 1}, {8, 8}}, kGreen, 0.0, Rect{0, 0, 10, 10});
  EXPECT_EQ(std::count(img.bits.begin(), img.bits.end(), kBlack), 100);
}

namespace {

// 31 bands: at their default frequencies, or crowded into the octave above 1 kHz with gains
// spread over the range.
std::vector<Point> BandHandles(const EqPlot& plot, bool crowded) {
  std::vector<Point> h;
  for (int i = 0; i < 31; ++i) {
    const double f = crowded ? 1000.0 * std::pow(2.0, i / 30.0) : 20.0 * std::pow(10.0, i * 3.0 / 30.0);
    const double g = crowded ? (i % 7 - 3) * 2.5 : 0.0;
    h.push_back({plot.XOfFreq(f), plot.YOfGain(g)});
  }
  return h;
}

// Label sizes as a 10 px font at scale s gives them: about 6 px a digit and 13 px a line.
std::vector<curves::Size> LabelSizes(int s) {
  std::vector<curves::Size> sz;
  for (int i = 1; i <= 31; ++i) sz.push_back({(i < 10 ? 6 : 12) * s / 100 + 2 * s / 100, 13 * s / 100});
  return sz;
}

}  // namespace

// No band number covers another, a marker, or what it was told to keep clear of; the current band
// always has its number; every number is inside the plot.
TEST(BandLabels, NeverCollideAndTheCurrentBandIsAlwaysLabelled) {
  for (int s : {100, 150, 200}) {
    const EqPlot plot(curves::EqPlotArea(Rect{0, 0, 592 * s / 100, 196 * s / 100}, s), s);
    for (bool crowded : {false, true}) {
      for (int current : {-1, 0, 15, 30}) {
        const std::vector<Point> handles = BandHandles(plot, crowded);
        const std::vector<curves::Size> sizes = LabelSizes(s);
        const Rect hp = plot.HpHandle(20), lp = plot.LpHandle(20000);
        const Rect readout{plot.XOfFreq(1200), plot.Bounds().top + 4, plot.XOfFreq(1200) + 150, plot.Bounds().top + 20};
        const std::vector<Rect> avoid = {hp, lp, readout};
        const std::vector<Rect> labels = curves::PlaceBandLabels(plot, handles, sizes, current, avoid);
        ASSERT_EQ(labels.size(), 31u);
        const std::string where = "scale " + std::to_string(s) + (crowded ? " crowded" : " default") +
                                  " current " + std::to_string(current);
        int shown = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
          if (labels[i].IsEmpty()) continue;
          ++shown;
          const Rect& b = plot.Bounds();
          EXPECT_TRUE(labels[i].left >= b.left && labels[i].right <= b.right && labels[i].top >= b.top &&
                      labels[i].bottom <= b.bottom)
              << where << " band " << i + 1;
          EXPECT_EQ(labels[i].Width(), sizes[i].w);
          for (size_t j = 0; j < labels.size(); ++j) {
            if (j != i) {
              EXPECT_FALSE(curves::Overlaps(labels[i], labels[j])) << where << " bands " << i + 1 << ", " << j + 1;
            }
            EXPECT_FALSE(curves::Overlaps(labels[i], curves::MarkerBox(plot, handles[j])))
                << where << " band " << i + 1 << " on marker " << j + 1;
          }
          for (const Rect& a : avoid) EXPECT_FALSE(curves::Overlaps(labels[i], a)) << where << " band " << i + 1;
        }
        if (current >= 0) {
          EXPECT_FALSE(labels[static_cast<size_t>(current)].IsEmpty()) << where;
        }
        // At default frequencies every band has room for its number; crowded, some are left out.
        if (!crowded) {
          EXPECT_EQ(shown, 31) << where;
        }
        if (crowded) {
          EXPECT_GE(shown, 4) << where;
        }
      }
    }
  }
}

// The read-out keeps clear of the band and, where it can, of the curve around it.
TEST(BandLabels, ReadoutCoversNeitherTheBandNorTheCurveNearIt) {
  const EqPlot plot(curves::EqPlotArea(Rect{0, 0, 592, 196}, 100), 100);
  const curves::Size size{140, 13};
  // A rising curve through the band: the read-out goes where the curve is not.
  const Point band{plot.XOfFreq(1000), plot.YOfGain(0)};
  std::vector<Point> curve;
  for (int x = plot.Bounds().left; x < plot.Bounds().right; ++x)
    curve.push_back({x, band.y - (x - band.x) * 3 / 10});
  const Rect marker = curves::MarkerBox(plot, band);
  const Rect grab = plot.BandHandle(band);
  const std::vector<Rect> avoid = {marker, grab};
  const Rect r = curves::PlaceReadout(plot, band, size, avoid, curve);
  EXPECT_EQ(r.Width(), 140);
  EXPECT_FALSE(curves::Overlaps(r, marker));
  EXPECT_FALSE(curves::Overlaps(r, grab));
  int covered = 0;
  for (const Point& p : curve) covered += r.Contains(p.x, p.y) ? 1 : 0;
  EXPECT_EQ(covered, 0);
  // At the plot's edges it stays inside.
  for (const Point corner : {Point{plot.Bounds().left, plot.Bounds().top}, Point{plot.Bounds().right - 1, plot.Bounds().bottom - 1}}) {
    const Rect e = curves::PlaceReadout(plot, corner, size, std::vector<Rect>{curves::MarkerBox(plot, corner)}, {});
    EXPECT_GE(e.left, plot.Bounds().left);
    EXPECT_LE(e.right, plot.Bounds().right);
    EXPECT_GE(e.top, plot.Bounds().top);
    EXPECT_LE(e.bottom, plot.Bounds().bottom);
    EXPECT_FALSE(curves::Overlaps(e, curves::MarkerBox(plot, corner)));
  }
}
