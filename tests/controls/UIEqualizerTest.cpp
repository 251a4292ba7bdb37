// The response graph driven as a user drives it: mouse moves, presses and releases on a real
// widget in a window with a display scale, checking the values read back and the notifications
// the window receives; and pictures of what it paints.

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "ControlsFixture.h"
#include "QtWait.h"
#include "dspmath/ResponseMath.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SkinResources.h"

using curves::Point;
using curves::Rect;

namespace {

constexpr QRgb kGrid = 0xFF444444;

QPoint Centre(const Rect& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::array<tuning::EqBand, tuning::kMaxBands> GraphicBands() {
  std::array<tuning::EqBand, tuning::kMaxBands> b;
  for (int i = 0; i < tuning::kMaxBands; ++i) b[i] = tuning::DefaultBand(i);
  return b;
}

// A curve set whose channels hold one peaking band each (channel ch: gain dB at f Hz).
struct Curves {
  UIEqualizer::CurveSet freq{};
  UIEqualizer::CurveSet level{};
  UIEqualizer::ShowFlags show{};
  void Set(int ch, double f, double gain, double q = 2.0) {
    freq[ch] = dspmath::StandardFrequencyGrid();
    dspmath::PeakingResponseDb(dspmath::kSampleRate, f, gain, q, freq[ch], level[ch]);
    show[ch] = 1;
  }
};

// The control at scale s (percent) in a window, 600 x 300 at 100 %.
class EqualizerTest : public ::testing::Test {
 protected:
  void Make(int s = 100) {
    wnd = std::make_unique<ControlsTestWnd>();
    ASSERT_TRUE(wnd->SetDPI(96 * s / 100));
    wnd->resize(800 * s / 100, 400 * s / 100);
    eq = new UIEqualizer(wnd.get());
    eq->SetName(QStringLiteral("equalizer"));
    eq->setGeometry(0, 0, 6 * s, 3 * s);
    const auto bands = GraphicBands();
    eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
  }
  const curves::EqPlot& Plot() { return eq->Plot(); }

  std::unique_ptr<ControlsTestWnd> wnd;
  UIEqualizer* eq = nullptr;
};

}  // namespace

TEST_F(EqualizerTest, DragPastTheEdgesGivesExactlyTheRangeEnds) {
  for (int s : {100, 150, 200}) {
    Make(s);
    ASSERT_EQ(eq->Scale(), s);
    const QPoint start = Centre(eq->HandleRect(10));
    Press(eq, start);
    EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::INDEX_CAPTURED);
    EXPECT_EQ(eq->GetUserData(), "10");
    EXPECT_EQ(eq->cursor().shape(), Qt::SizeVerCursor);
    Drag(eq, QPoint(start.x(), -40));
    EXPECT_EQ(eq->GetEqBand(10).eqGain, 12.0f) << "scale " << s;
    EXPECT_EQ(eq->HandlePoint(10).y, Plot().Bounds().top);
    Release(eq, QPoint(start.x(), eq->height() + 40));
    EXPECT_EQ(eq->GetEqBand(10).eqGain, -18.0f) << "scale " << s;
    EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::CAPTURE_NONE);
    EXPECT_EQ(eq->cursor().shape(), Qt::ArrowCursor);  // released outside: nothing to grab there
    // The press itself says nothing; the move changed the gain; the release always tells.
    EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"})) << "scale " << s;
    EXPECT_EQ(wnd->notes.back().sender, "equalizer");
  }
}

TEST_F(EqualizerTest, GraphicModeChangesTheGainOnly) {
  Make();
  const Point before = eq->HandlePoint(17);  // 1000 Hz
  const QPoint start = Centre(eq->HandleRect(17));
  Press(eq, start);
  Drag(eq, QPoint(start.x() + 120, 60));
  EXPECT_EQ(eq->GetEqBand(17).freq, 1000);
  EXPECT_EQ(eq->HandlePoint(17).x, before.x);
  EXPECT_EQ(eq->HandlePoint(17).y, 60);
  EXPECT_FLOAT_EQ(eq->GetEqBand(17).eqGain, 6.0f);
  EXPECT_EQ(eq->ReadoutText(), "6.0 dB");
  // A move that changes nothing sends nothing.
  Drag(eq, QPoint(start.x() + 200, 60));
  Release(eq, QPoint(start.x() + 200, 60));
  EXPECT_EQ(eq->GetEqBand(17).freq, 1000);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"}));
}

TEST_F(EqualizerTest, ParametricDragMovesFrequencyAndGain) {
  Make();
  eq->setDragAllDirection(true);
  const QPoint start = Centre(eq->HandleRect(17));
  Press(eq, start);
  EXPECT_EQ(eq->cursor().shape(), Qt::SizeAllCursor);
  // The handle follows the pointer's travel from the press to 632 Hz, -9 dB.
  const Point h = eq->HandlePoint(17);
  const Point to{Plot().XOfFreq(632), Plot().YOfGain(-9)};
  Drag(eq, start + QPoint(to.x - h.x, to.y - h.y));
  EXPECT_EQ(eq->HandlePoint(17), to);
  EXPECT_NEAR(eq->GetEqBand(17).freq, 632, 10);  // one pixel is about 1 % here
  EXPECT_NEAR(eq->GetEqBand(17).eqGain, -9.0f, 0.1f);
  EXPECT_EQ(eq->GetEqBand(17).freq, Plot().FreqOfX(to.x));
  EXPECT_EQ(eq->GetEqBand(17).eqGain, Plot().GainOfY(to.y));
  EXPECT_EQ(eq->ReadoutText(), QString::asprintf("%d Hz 5.80 Q %.1f dB", eq->GetEqBand(17).freq,
                                                 static_cast<double>(eq->GetEqBand(17).eqGain)));
  Release(eq, QPoint(700, 210));  // right of the plot: 20000 Hz
  EXPECT_EQ(eq->GetEqBand(17).freq, 20000);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"}));
}

TEST_F(EqualizerTest, QHandleDistanceSetsQWithinItsLimits) {
  for (int s : {100, 200}) {
    Make(s);
    eq->setDragAllDirection(true);
    Hover(eq, Centre(eq->HandleRect(17)));  // selects band 17
    ASSERT_EQ(eq->GetCurrentControlIndex(), 17);
    const int hx = eq->HandlePoint(17).x;
    const QPoint grab = Centre(eq->QHandleRect(true));
    Hover(eq, grab);
    EXPECT_EQ(eq->cursor().shape(), Qt::SizeHorCursor);
    wnd->notes.clear();
    Press(eq, grab);
    ASSERT_EQ(eq->GetCaptureState(), UIEqualizer::FACTOR_CAPTURED) << "scale " << s;
    Drag(eq, QPoint(hx + curves::Px(3, s), grab.y()));
    EXPECT_FLOAT_EQ(eq->GetEqBand(17).eqFactor, 9.0f) << "scale " << s;
    Drag(eq, QPoint(hx - curves::Px(2, s), grab.y()));  // closer still, on the other side
    EXPECT_FLOAT_EQ(eq->GetEqBand(17).eqFactor, 9.0f);
    Drag(eq, QPoint(hx + curves::Px(81, s), grab.y()));
    EXPECT_NEAR(eq->GetEqBand(17).eqFactor, 1.0f, 0.01f);
    Release(eq, QPoint(hx + curves::Px(170, s), grab.y()));
    EXPECT_FLOAT_EQ(eq->GetEqBand(17).eqFactor, 0.5f) << "scale " << s;
    // 9.0 and ~1.0 changed Q; the move to 9.0 again did not; the release always tells.
    EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq", "equalizer_eq"})) << "scale " << s;
  }
}

TEST_F(EqualizerTest, CrossoverHandlesCannotPassEachOtherButReleasesNotify) {
  Make();
  eq->setCurEqHpLp(100, 1000);
  eq->SetUserData(QStringLiteral("4"));
  Press(eq, Centre(eq->HpRect()));
  EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::HP_CAPTURED);
  EXPECT_EQ(eq->GetCurrentControlIndex(), -1);
  EXPECT_EQ(eq->GetUserData(), "4");  // grabbing H leaves the band's user data alone
  Drag(eq, QPoint(Plot().XOfFreq(500), 0));
  EXPECT_EQ(eq->GetHpFreq(), Plot().FreqOfX(Plot().XOfFreq(500)));
  const int below = eq->GetHpFreq();
  Drag(eq, QPoint(Plot().XOfFreq(5000), 0));
  EXPECT_EQ(eq->GetHpFreq(), below);
  Release(eq, QPoint(Plot().XOfFreq(5000), 0));
  EXPECT_EQ(eq->GetHpFreq(), below);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_hp", "equalizer_hp"}));

  wnd->notes.clear();
  Press(eq, Centre(eq->LpRect()));
  Release(eq, QPoint(0, 0));  // 20 Hz: below H, refused
  EXPECT_EQ(eq->GetLpFreq(), 1000);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_lp"}));

  // A frequency outside 20..20000 hides its handle; the other one then moves freely.
  eq->setCurEqHpLp(100, 0);
  EXPECT_EQ(eq->GetLpFreq(), -1);
  EXPECT_TRUE(eq->LpRect().IsEmpty());
  Press(eq, Centre(eq->HpRect()));
  Release(eq, QPoint(Plot().XOfFreq(8000), 0));
  EXPECT_EQ(eq->GetHpFreq(), Plot().FreqOfX(Plot().XOfFreq(8000)));
}

TEST_F(EqualizerTest, HoverSelectsABandAndNotifiesOnce) {
  Make();
  Hover(eq, Centre(eq->HandleRect(5)));
  EXPECT_EQ(eq->GetCurrentControlIndex(), 5);
  EXPECT_EQ(eq->cursor().shape(), Qt::SizeVerCursor);  // a press here moves the band up and down
  ASSERT_EQ(wnd->Types(), QStringList({"equalizer_eq"}));
  EXPECT_EQ(wnd->notes[0].userData, "5");  // already set when the window hears of it
  Hover(eq, Centre(eq->HandleRect(5)) + QPoint(1, 1));
  EXPECT_EQ(wnd->notes.size(), 1u);
  Hover(eq, QPoint(300, 20));  // empty plot
  EXPECT_EQ(eq->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 5);
  Hover(eq, Centre(eq->HandleRect(6)));
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"}));
  EXPECT_EQ(eq->GetUserData(), "6");
}

TEST_F(EqualizerTest, HandlerMayCallTheSettersDuringADrag) {
  Make();
  // As the controller does: read the band back and hand the whole table in again.
  wnd->onNotify = [this](TNotifyUI&) {
    auto bands = GraphicBands();
    bands[8] = eq->GetEqBand(8);
    eq->setEqBands(bands.data(), tuning::kMaxBands, eq->GetCurrentControlIndex());
  };
  const QPoint start = Centre(eq->HandleRect(8));
  Press(eq, start);
  const int top = start.y() + Plot().YOfGain(9) - eq->HandlePoint(8).y;
  Drag(eq, QPoint(start.x(), top + 30));
  Drag(eq, QPoint(start.x(), top));
  Release(eq, QPoint(start.x(), top));
  EXPECT_NEAR(eq->GetEqBand(8).eqGain, 9.0f, 0.1f);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 8);
  EXPECT_EQ(wnd->notes.size(), 3u);
}

TEST_F(EqualizerTest, BandTableAndSetterInputsAreBounded) {
  Make();
  std::array<tuning::EqBand, 40> many{};
  for (auto& b : many) b.eqGain = 1.0f;
  eq->setEqBands(many.data(), 40, 35);  // more than the table holds, selection past the end
  EXPECT_EQ(eq->GetBandCount(), UIEqualizer::kBands);
  EXPECT_EQ(eq->GetCurrentControlIndex(), -1);
  // Bands as a damaged file may give them: 0 Hz, Q 0, a gain that is no number. They are laid
  // out and painted without harm, and a drag gives the gain a real value again.
  std::array<tuning::EqBand, 3> odd{};
  odd[0].freq = 0;
  odd[1].eqFactor = 0.0f;
  odd[2].eqGain = std::numeric_limits<float>::quiet_NaN();
  odd[2].freq = 5000;
  eq->setEqBands(odd.data(), 3, 2);
  eq->setDragAllDirection(true);
  Render(eq);
  const QPoint h = Centre(eq->HandleRect(2));
  Press(eq, h);
  Drag(eq, QPoint(h.x(), 60));
  Release(eq, QPoint(h.x(), 60));
  EXPECT_FLOAT_EQ(eq->GetEqBand(2).eqGain, 6.0f);
  eq->setDragAllDirection(false);
  wnd->notes.clear();

  eq->setEqBands(nullptr, 5, 0);
  EXPECT_EQ(eq->GetBandCount(), 0);
  Press(eq, QPoint(300, 150));
  EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::CAPTURE_NONE);

  // A long colour list keeps its first twelve entries.
  QString colours;
  for (int i = 0; i < 14; ++i) colours += QString::asprintf("#FF0000%02X ", i);
  eq->setProperty("curvecolor", colours.trimmed());
  ASSERT_EQ(eq->GetCurveColors().size(), 12);
  EXPECT_EQ(eq->GetCurveColors()[11], 0xFF00000Bu);

  // Nine channels, a current one past the end: nothing is read or drawn beyond eight.
  Curves c;
  for (int ch = 0; ch < 8; ++ch) c.Set(ch, 1000, 3);
  eq->setCurves(c.freq, c.level, 9, 12, c.show);
  const QImage img = Render(eq);
  // All eight lie on one another; the last one drawn, channel 8, is on top in its listed colour.
  EXPECT_GT(CountColour(img, 0xFF000007u), 0);
  EXPECT_EQ(CountColour(img, 0xFF00C000u), 0);
}

TEST_F(EqualizerTest, PictureShowsCurvesInTheirColoursOnTheGrid) {
  Make();
  Curves c;
  c.Set(0, 1000, 6);
  c.Set(1, 100, -6);
  c.Set(2, 5000, 4);
  c.show[2] = 0;  // hidden
  eq->setCurves(c.freq, c.level, 3, 0, c.show);
  const QImage img = Render(eq);

  // Grid lines at every listed frequency but 20000 Hz, above the curves.
  for (int f : curves::kGridFreqs) {
    if (f == 20000) continue;
    EXPECT_EQ(img.pixel(Plot().XOfFreq(f), 5), kGrid) << f << " Hz";
  }
  EXPECT_EQ(img.pixel(Plot().XOfFreq(1500), 5), 0xFF0F1216u);  // between lines: background
  // Dotted level lines: some of their pixels, not all.
  const int y5 = Plot().YOfGain(5);
  int dots = 0;
  for (int x = 1; x < 599; ++x) dots += img.pixel(x, y5) == kGrid ? 1 : 0;
  EXPECT_GT(dots, 100);
  EXPECT_LT(dots, 550);

  // The current channel green along its own path, the other shown channel grey where the two
  // curves part, and no trace of the hidden channel's bump.
  const auto cur = curves::EqCurvePoints(Plot(), c.freq[0], c.level[0]);
  const auto other = curves::EqCurvePoints(Plot(), c.freq[1], c.level[1]);
  // Band labels sit on the 0 dB line over the curves: look away from it.
  const int y0 = static_cast<int>(Plot().Y0());
  auto clear = [&](Point p, Point q) { return std::abs(p.y - q.y) >= 6 && std::abs(p.y - y0) > 10; };
  int greenSeen = 0, greySeen = 0, greenChecked = 0, greyChecked = 0;
  for (size_t i = 0; i < cur.size(); i += 3) {
    if (clear(cur[i], other[i])) {
      ++greenChecked;
      greenSeen += ColourNear(img, cur[i].x, cur[i].y, 0xFF00C000) ? 1 : 0;
    }
    if (clear(other[i], cur[i])) {
      ++greyChecked;
      greySeen += ColourNear(img, other[i].x, other[i].y, 0xFF646464) ? 1 : 0;
    }
  }
  ASSERT_GT(greenChecked, 10);
  ASSERT_GT(greyChecked, 10);
  EXPECT_EQ(greenSeen, greenChecked);
  EXPECT_EQ(greySeen, greyChecked);
  const int bumpX = Plot().XOfFreq(5000);
  const int bumpY = Plot().YOfGain(4);
  EXPECT_FALSE(ColourNear(img, bumpX, bumpY, 0xFF646464, 2));
}

// Frequencies under the plot and levels to its left, in the axis colour, at every scale.
TEST_F(EqualizerTest, AxisLabelsSitBesideThePlotInTheAxisColour) {
  for (int s : {100, 150, 200}) {
    Make(s);
    eq->setProperty("axiscolor", QStringLiteral("#FF12AB34"));
    const QImage img = Render(eq);
    const Rect& r = Plot().Bounds();
    ASSERT_GT(r.left, 0);
    ASSERT_LT(r.bottom, eq->height());
    // Text is anti-aliased: any clearly green pixel is the label's ink (the rest is grey).
    auto inkIn = [&](const QRect& box) {
      const QRect b = box.intersected(img.rect());
      for (int y = b.top(); y <= b.bottom(); ++y) {
        for (int x = b.left(); x <= b.right(); ++x) {
          const QRgb px = img.pixel(x, y);
          if (qGreen(px) - qRed(px) > 40 && qGreen(px) - qBlue(px) > 30) return true;
        }
      }
      return false;
    };
    for (const curves::AxisTick& t : curves::kFreqTicks) {
      const int x = Plot().XOfFreq(t.value);
      EXPECT_TRUE(inkIn(QRect(x - 8 * s / 100, r.bottom, 16 * s / 100, eq->height() - r.bottom)))
          << t.text << " at scale " << s;
    }
    for (const curves::AxisTick& t : curves::kLevelTicks) {
      const int y = Plot().YOfGain(t.value);
      EXPECT_TRUE(inkIn(QRect(0, y - 3 * s / 100, r.left, 6 * s / 100))) << t.text << " at scale " << s;
    }
    // Nothing of the labels inside the plot.
    EXPECT_FALSE(inkIn(QRect(r.left, r.top, r.Width(), r.Height()))) << "scale " << s;
  }
}

TEST_F(EqualizerTest, ColourListAndEmptyChannels) {
  Make();
  eq->setProperty("curvecolor", QStringLiteral("#FF3060F0 #FFF0A030 #FFABCDEF"));
  Curves c;
  c.Set(0, 200, -5);
  c.Set(1, 3000, 8);
  c.show[2] = 1;  // shown but never filled: all-zero frequencies
  eq->setCurves(c.freq, c.level, 3, 1, c.show);
  const QImage img = Render(eq);
  EXPECT_TRUE(ColourNear(img, Plot().XOfFreq(3000), Plot().YOfGain(8), 0xFFF0A030, 2));
  EXPECT_TRUE(ColourNear(img, Plot().XOfFreq(200), Plot().YOfGain(-5), 0xFF3060F0, 2));
  EXPECT_EQ(CountColour(img, 0xFFABCDEF), 0);
  EXPECT_EQ(CountColour(img, 0xFF00C000), 0);

  // A count of 0 keeps what is on screen.
  Curves none;
  eq->setCurves(none.freq, none.level, 0, 0, none.show);
  EXPECT_EQ(Render(eq), img);

  // Points that are not numbers are left out, the rest is still drawn.
  c.level[1][300] = std::numeric_limits<double>::quiet_NaN();
  c.level[1][301] = std::numeric_limits<double>::infinity();
  eq->setCurves(c.freq, c.level, 3, 1, c.show);
  const QImage withNan = Render(eq);
  EXPECT_TRUE(ColourNear(withNan, Plot().XOfFreq(3000), Plot().YOfGain(8), 0xFFF0A030, 2));
}

TEST_F(EqualizerTest, SettersFromAWorkerAreQueuedToTheUiThread) {
  Make();
  const QImage before = Render(eq);
  Curves c;
  c.Set(0, 1000, 10);
  const auto bands = GraphicBands();
  std::thread worker([&] {
    eq->setCurves(c.freq, c.level, 1, 0, c.show);
    eq->setEqBands(bands.data(), 11, 3);
    eq->setCurEqHpLp(50, 5000);
    eq->setDragAllDirection(true);
  });
  worker.join();
  // Nothing has touched the control yet: the calls wait for the UI thread.
  EXPECT_EQ(eq->GetBandCount(), tuning::kMaxBands);
  EXPECT_EQ(eq->GetHpFreq(), -1);
  EXPECT_EQ(Render(eq), before);
  QCoreApplication::processEvents();
  EXPECT_EQ(eq->GetBandCount(), 11);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 3);
  EXPECT_EQ(eq->GetHpFreq(), 50);
  EXPECT_TRUE(eq->GetDragAllDirection());
  EXPECT_TRUE(ColourNear(Render(eq), Plot().XOfFreq(1000), Plot().YOfGain(10), 0xFF00C000, 2));
}

TEST_F(EqualizerTest, ManySetterCallsCostOnePaint) {
  Make();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  wnd->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
  QCoreApplication::processEvents();
  eq->installEventFilter(&counter);
  Curves c;
  c.Set(0, 1000, 3);
  const auto bands = GraphicBands();
  for (int i = 0; i < 10; ++i) {
    eq->setCurves(c.freq, c.level, 1, 0, c.show);
    eq->setEqBands(bands.data(), tuning::kMaxBands, i);
    eq->setCurEqHpLp(40 + i, 8000);
  }
  EXPECT_EQ(counter.paints, 0);
  WAIT_TRUE(counter.paints > 0, 2000);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
}

TEST_F(EqualizerTest, ClassInterfaceAndAccessibleName) {
  Make();
  EXPECT_EQ(eq->GetClass(), "UIEqualizer");
  EXPECT_EQ(eq->GetInterface(QStringLiteral("Curve")), static_cast<void*>(eq));
  EXPECT_EQ(eq->GetInterface(QStringLiteral("Label")), nullptr);
  eq->setProperty("accessiblename", QStringLiteral("Response curve"));
  EXPECT_EQ(eq->accessibleName(), "Response curve");
}

TEST_F(EqualizerTest, PicturesFollowEveryChangeOfTheOtherChannels) {
  Make();
  const QRgb grey = 0xFF646464, green = 0xFF00C000;
  auto at = [this](const QImage& img, int f, double db, QRgb c) {
    return ColourNear(img, Plot().XOfFreq(f), Plot().YOfGain(db), c, 2);
  };
  Curves c;
  c.Set(0, 1000, 8);
  c.Set(1, 100, -8);
  eq->setCurves(c.freq, c.level, 2, 0, c.show);
  QImage img = Render(eq);
  EXPECT_TRUE(at(img, 100, -8, grey));

  // Another channel's data changes while the current one stays.
  c.Set(1, 5000, -8);
  eq->setCurves(c.freq, c.level, 2, 0, c.show);
  img = Render(eq);
  EXPECT_TRUE(at(img, 5000, -8, grey));
  EXPECT_FALSE(at(img, 100, -8, grey));

  // The current channel changes: the former one turns grey, the new one green.
  eq->setCurves(c.freq, c.level, 2, 1, c.show);
  img = Render(eq);
  EXPECT_TRUE(at(img, 1000, 8, grey));
  EXPECT_TRUE(at(img, 5000, -8, green));

  // Hidden, coloured, and a new size.
  c.show[0] = 0;
  eq->setCurves(c.freq, c.level, 2, 1, c.show);
  EXPECT_FALSE(at(Render(eq), 1000, 8, grey));
  c.show[0] = 1;
  eq->setCurves(c.freq, c.level, 2, 1, c.show);
  eq->setProperty("curvecolor", QStringLiteral("#FF3060F0"));
  EXPECT_TRUE(at(Render(eq), 1000, 8, 0xFF3060F0));
  eq->resize(400, 200);
  img = Render(eq);
  EXPECT_EQ(img.size(), QSize(400, 200));
  EXPECT_TRUE(at(img, 1000, 8, 0xFF3060F0));
  // Fewer channels: the ones left out disappear, whichever layer they were on.
  eq->setCurves(c.freq, c.level, 1, 1, c.show);
  img = Render(eq);
  EXPECT_TRUE(at(img, 1000, 8, 0xFF3060F0));
  EXPECT_FALSE(at(img, 5000, -8, green));
  eq->setCurves(c.freq, c.level, 2, 0, c.show);
  EXPECT_TRUE(at(Render(eq), 5000, -8, grey));
  eq->setCurves(c.freq, c.level, 1, 0, c.show);
  EXPECT_FALSE(at(Render(eq), 5000, -8, grey));
}

// "${all_bypass}" says the channel's EQ is bypassed, nothing else: a flat EQ in use shows no
// such text. A logo takes its place.
TEST_F(EqualizerTest, AllBypassOnlyWhenBypassedAndALogoReplacesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage logo(60, 30, QImage::Format_ARGB32);
  logo.fill(QColor::fromRgba(0xFF205080));
  ASSERT_TRUE(logo.save(QDir(dir.path()).filePath("curvelogo.png")));
  SkinResources::Instance().Init(dir.path());
  Make();
  const Rect& r = Plot().Bounds();
  // The middle of the text's box, below the band labels on the 0 dB line.
  const QRect textBox(r.left + r.Width() / 3, static_cast<int>(Plot().Y0()) + 12, r.Width() / 3, 40);
  const QImage flat = Render(eq);  // every gain 0, not bypassed
  EXPECT_FALSE(eq->IsBypassed());
  eq->setBypassed(true);
  const QImage bypassed = Render(eq);
  EXPECT_NE(flat.copy(textBox), bypassed.copy(textBox));
  // The text follows the bypass, not the gains: a band away from 0 dB changes nothing there.
  auto bands = GraphicBands();
  bands[3].eqGain = 1.0f;
  eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
  EXPECT_EQ(Render(eq).copy(textBox), bypassed.copy(textBox));
  eq->setBypassed(false);
  EXPECT_EQ(Render(eq).copy(textBox), flat.copy(textBox));

  eq->setBypassed(true);
  eq->setProperty("curvelogo", QStringLiteral("curvelogo.png"));
  const QImage withLogo = Render(eq);
  EXPECT_GT(CountColour(withLogo, 0xFF205080), 1000);
  EXPECT_EQ(CountColour(bypassed, 0xFF205080), 0);
  eq->setProperty("curvelogo", QString());
  EXPECT_EQ(Render(eq).copy(textBox), bypassed.copy(textBox));
  SkinResources::Instance().Init(QString());
}

TEST_F(EqualizerTest, ADragKeepsTheMouseOutsideTheControl) {
  // Through the platform's own mouse delivery: once a band is grabbed, moves above the control
  // still reach it and the point is held to the edge.
  Make();
  eq->move(50, 80);
  wnd->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
  const QPoint start = Centre(eq->HandleRect(12));
  QTest::mousePress(eq, Qt::LeftButton, {}, start);
  QTest::mouseMove(eq, QPoint(start.x(), -60));
  EXPECT_EQ(eq->GetEqBand(12).eqGain, 12.0f);
  QTest::mouseRelease(eq, Qt::LeftButton, {}, QPoint(start.x(), -60));
  EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::CAPTURE_NONE);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"}));
}

// What a press grabs where handles lie on one another: the selected band and its Q handles first,
// then the nearest handle, at equal distances the label drawn on top (the later band).
TEST_F(EqualizerTest, PressesGrabWhatTheUserIsWorkingOnThenTheNearestHandle) {
  Make();
  eq->setDragAllDirection(true);
  auto bands = GraphicBands();
  // Bands 5 to 8 crowded into a few pixels; band 5's Q handle falls on band 8's handle.
  bands[4].freq = 1000;
  bands[5].freq = 1060;
  bands[6].freq = 1120;
  bands[7].freq = 1000;
  bands[17].freq = 1900;  // the default band at 1000 Hz out of the way
  bands[4].eqFactor = 9.0f;
  eq->setEqBands(bands.data(), tuning::kMaxBands, 4);
  // The upper part of the right Q handle, where the neighbours' handles reach down over it.
  const QPoint q = Centre(eq->QHandleRect(true)) - QPoint(0, 2);
  ASSERT_TRUE(eq->QHandleRect(true).Contains(q.x(), q.y()));
  ASSERT_TRUE(eq->HandleRect(6).Contains(q.x(), q.y()) || eq->HandleRect(5).Contains(q.x(), q.y()));
  Hover(eq, q);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 4) << "hovering the selected band's Q handle keeps it";
  EXPECT_EQ(eq->cursor().shape(), Qt::SizeHorCursor);
  Press(eq, q);
  EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::FACTOR_CAPTURED);
  Release(eq, q);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 4);
  EXPECT_FLOAT_EQ(eq->GetEqBand(4).eqFactor, 9.0f) << "a press and release in place changes nothing";

  // Band 8 shares band 5's spot exactly: with band 5 selected, band 5 wins there.
  Press(eq, Centre(eq->HandleRect(7)));
  EXPECT_EQ(eq->GetCurrentControlIndex(), 4);
  Release(eq, Centre(eq->HandleRect(7)));
  // With nothing selected the two are at equal distance: the one drawn on top, band 8.
  eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
  Press(eq, Centre(eq->HandleRect(7)));
  EXPECT_EQ(eq->GetCurrentControlIndex(), 7);
  Release(eq, Centre(eq->HandleRect(7)));
  // Between two overlapping neighbours, the nearer centre wins whatever their order.
  eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
  const QPoint c5 = Centre(eq->HandleRect(5)), c6 = Centre(eq->HandleRect(6));
  ASSERT_GE(c6.x() - c5.x(), 3);
  ASSERT_TRUE(eq->HandleRect(6).Contains(c5.x() + 1, c5.y()));
  Press(eq, c5 + QPoint(1, 0));
  EXPECT_EQ(eq->GetCurrentControlIndex(), 5);
  Release(eq, c5 + QPoint(1, 0));
  eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
  Press(eq, c6 - QPoint(1, 0));
  EXPECT_EQ(eq->GetCurrentControlIndex(), 6);
  Release(eq, c6 - QPoint(1, 0));
}

// A drag never changes a value the pointer did not move along: frequencies that no pixel maps back
// to exactly (79 Hz, 250 Hz) stay put in an up-and-down drag, gains in a sideways one, Q and the
// crossover points in a press and release on the spot.
TEST_F(EqualizerTest, ADragKeepsTheValueOfAnAxisThePointerDidNotMoveAlong) {
  for (int s : {100, 150, 200}) {
    Make(s);
    eq->setDragAllDirection(true);
    auto bands = GraphicBands();
    bands[3].freq = 79;
    bands[9].freq = 250;
    bands[9].eqGain = 3.3f;
    bands[20].freq = 2237;
    bands[20].eqGain = -7.7f;
    eq->setEqBands(bands.data(), tuning::kMaxBands, -1);
    eq->setCurEqHpLp(63, 8123);
    for (int band : {3, 9, 20}) {
      // Selected, so that it is the one grabbed even where a default band lies close by.
      eq->setEqBands(bands.data(), tuning::kMaxBands, band);
      const QPoint start = Centre(eq->HandleRect(band)) + QPoint(1, -1);  // off the centre
      const tuning::EqBand before = eq->GetEqBand(band);
      Press(eq, start);
      Drag(eq, start + QPoint(0, 37));
      EXPECT_EQ(eq->GetEqBand(band).freq, before.freq) << "band " << band << " scale " << s;
      EXPECT_NE(eq->GetEqBand(band).eqGain, before.eqGain);
      Drag(eq, start + QPoint(23, 0));
      EXPECT_EQ(eq->GetEqBand(band).eqGain, before.eqGain) << "band " << band << " scale " << s;
      EXPECT_NE(eq->GetEqBand(band).freq, before.freq);
      Release(eq, start);
      EXPECT_EQ(eq->GetEqBand(band).freq, before.freq) << "band " << band << " scale " << s;
      EXPECT_EQ(eq->GetEqBand(band).eqGain, before.eqGain);
      EXPECT_EQ(eq->HandlePoint(band), Point({Plot().XOfFreq(before.freq), Plot().YOfGain(before.eqGain)}));
    }
    for (bool high : {true, false}) {
      const QPoint at = Centre(high ? eq->HpRect() : eq->LpRect());
      Press(eq, at);
      Drag(eq, at + QPoint(0, 30));
      Release(eq, at + QPoint(0, 30));
      EXPECT_EQ(high ? eq->GetHpFreq() : eq->GetLpFreq(), high ? 63 : 8123) << "scale " << s;
    }
  }
}

// Keys on the graph edit the selected band as a drag step does: the window hears "equalizer_eq"
// and reads the band back. Left/Right and +/- only where a drag could change those values.
TEST_F(EqualizerTest, KeysEditTheSelectedBandAsADragStepDoes) {
  struct KeyCase {
    const char* name;
    bool parametric;
    int key;
    Qt::KeyboardModifiers mods;
    int freq;
    float gain;
    float q;
    bool notifies;
  };
  // Band 18 (index 17) at 1000 Hz, Q 5.8, +2.0 dB.
  const std::vector<KeyCase> cases = {
      {"up", false, Qt::Key_Up, {}, 1000, 2.1f, 5.8f, true},
      {"down", false, Qt::Key_Down, {}, 1000, 1.9f, 5.8f, true},
      {"shift up", false, Qt::Key_Up, Qt::ShiftModifier, 1000, 3.0f, 5.8f, true},
      {"shift down", true, Qt::Key_Down, Qt::ShiftModifier, 1000, 1.0f, 5.8f, true},
      {"right", true, Qt::Key_Right, {}, 1026, 2.0f, 5.8f, true},
      {"left", true, Qt::Key_Left, {}, 957, 2.0f, 5.8f, true},
      {"plus", true, Qt::Key_Plus, {}, 1000, 2.0f, 5.9f, true},
      {"minus", true, Qt::Key_Minus, {}, 1000, 2.0f, 5.7f, true},
      {"right in graphic mode", false, Qt::Key_Right, {}, 1000, 2.0f, 5.8f, false},
      {"plus in graphic mode", false, Qt::Key_Plus, {}, 1000, 2.0f, 5.8f, false},
  };
  for (const KeyCase& c : cases) {
    Make();
    eq->setDragAllDirection(c.parametric);
    auto bands = GraphicBands();
    bands[17] = {2.0f, 5.8f, 1000, 1};
    eq->setEqBands(bands.data(), tuning::kMaxBands, 17);
    wnd->notes.clear();
    QTest::keyClick(eq, static_cast<Qt::Key>(c.key), c.mods);
    const tuning::EqBand b = eq->GetEqBand(17);
    EXPECT_EQ(b.freq, c.freq) << c.name;
    EXPECT_FLOAT_EQ(b.eqGain, c.gain) << c.name;
    EXPECT_FLOAT_EQ(b.eqFactor, c.q) << c.name;
    EXPECT_EQ(wnd->Types(), c.notifies ? QStringList({"equalizer_eq"}) : QStringList()) << c.name;
    if (c.notifies) {
      EXPECT_EQ(eq->HandlePoint(17), Point({Plot().XOfFreq(c.freq), Plot().YOfGain(c.gain)})) << c.name;
    }
  }
}

TEST_F(EqualizerTest, KeysStopAtTheLimitsAndTabWalksTheBands) {
  Make();
  eq->setDragAllDirection(true);
  auto bands = GraphicBands();
  bands[0] = {11.95f, 8.95f, 19990, 1};
  eq->setEqBands(bands.data(), tuning::kMaxBands, 0);
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(eq, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(eq, Qt::Key_Plus);
    QTest::keyClick(eq, Qt::Key_Right);
  }
  EXPECT_FLOAT_EQ(eq->GetEqBand(0).eqGain, 12.0f);
  EXPECT_FLOAT_EQ(eq->GetEqBand(0).eqFactor, 9.0f);
  EXPECT_EQ(eq->GetEqBand(0).freq, 20000);
  wnd->notes.clear();
  QTest::keyClick(eq, Qt::Key_Up);  // nothing left to change: nothing to tell
  EXPECT_TRUE(wnd->Types().isEmpty());

  wnd->show();
  wnd->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
  eq->setFocus();
  ASSERT_TRUE(eq->hasFocus());
  QTest::keyClick(eq, Qt::Key_Tab);
  EXPECT_EQ(eq->GetCurrentControlIndex(), 1);
  EXPECT_EQ(eq->GetUserData(), "1");
  QTest::keyClick(eq, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(eq, Qt::Key_Backtab, Qt::ShiftModifier);  // before the first band: the focus moves on
  EXPECT_EQ(eq->GetCurrentControlIndex(), 0);
  EXPECT_EQ(wnd->Types(), QStringList({"equalizer_eq", "equalizer_eq"}));
}

// Tab reaches the graph like any control and the keys act at once: arriving with Tab chooses the
// first band, with Shift+Tab the last; focus given otherwise chooses nothing by itself.
TEST_F(EqualizerTest, TabReachesTheGraphWithABandChosen) {
  Make();
  auto* before = new QPushButton(QStringLiteral("before"), wnd.get());
  auto* after = new QPushButton(QStringLiteral("after"), wnd.get());
  before->setGeometry(0, 320, 80, 30);
  after->setGeometry(100, 320, 80, 30);
  QWidget::setTabOrder(before, eq);
  QWidget::setTabOrder(eq, after);
  wnd->show();
  wnd->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));

  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(eq->hasFocus());
  EXPECT_EQ(eq->GetCurrentControlIndex(), 0);
  QTest::keyClick(eq, Qt::Key_Up);
  EXPECT_FLOAT_EQ(eq->GetEqBand(0).eqGain, 0.1f);

  eq->setEqBands(GraphicBands().data(), tuning::kMaxBands, -1);
  after->setFocus();
  QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(eq->hasFocus());
  EXPECT_EQ(eq->GetCurrentControlIndex(), tuning::kMaxBands - 1);

  eq->setEqBands(GraphicBands().data(), tuning::kMaxBands, -1);
  after->setFocus();
  eq->setFocus();
  EXPECT_EQ(eq->GetCurrentControlIndex(), -1);
}

// A screen reader hears what the keys would change: the selected band and its values, in the
// current language.
TEST_F(EqualizerTest, TheGraphDescribesTheSelectedBand) {
  LanguageManager& lan = LanguageManager::Instance();
  ASSERT_TRUE(lan.RegisterXml("en", "<L><Text id=\"${acc_curve_band}\" value=\"Band %1 selected: %2 Hz, Q %3, %4 dB\"/>"
                                    "<Text id=\"${acc_curve_no_band}\" value=\"No band selected\"/></L>"));
  ASSERT_TRUE(lan.RegisterXml("cn_zh", "<L><Text id=\"${acc_curve_band}\" value=\"频段 %1：%2 Hz，Q %3，%4 dB\"/></L>"));
  ASSERT_TRUE(lan.Select("en"));
  Make();
  wnd->show();
  wnd->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
  eq->setFocus();
  ASSERT_TRUE(eq->hasFocus());
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(eq);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->text(QAccessible::Description), "No band selected");

  QTest::keyClick(eq, Qt::Key_Tab);  // the first band
  QTest::keyClick(eq, Qt::Key_Up, Qt::ShiftModifier);
  const tuning::EqBand b = eq->GetEqBand(0);
  ASSERT_FLOAT_EQ(b.eqGain, 1.0f);
  EXPECT_EQ(acc->text(QAccessible::Description),
            QStringLiteral("Band 1 selected: %1 Hz, Q %2, 1.0 dB").arg(b.freq).arg(b.eqFactor, 0, 'f', 2));
  // A drag says the new values as well.
  eq->setDragAllDirection(true);
  const QPoint start = Centre(eq->HandleRect(0));
  Press(eq, start);
  Release(eq, start + QPoint(0, Plot().YOfGain(-3) - eq->HandlePoint(0).y));
  EXPECT_TRUE(acc->text(QAccessible::Description).endsWith(QStringLiteral(", -3.0 dB")))
      << acc->text(QAccessible::Description).toStdString();
  ASSERT_TRUE(lan.Select("cn_zh"));
  eq->ReapplyText();
  EXPECT_TRUE(acc->text(QAccessible::Description).startsWith(QStringLiteral("频段 1：")));
  lan.Select("en");
}

// With the widget's own font: numbers never cover one another, a marker or the read-out, the
// selected band always has its number, and the read-out keeps clear of the selected band.
TEST_F(EqualizerTest, BandNumbersAndTheReadoutNeverCollide) {
  for (int s : {100, 150, 200}) {
    for (bool crowded : {false, true}) {
      Make(s);
      eq->setDragAllDirection(true);
      auto bands = GraphicBands();
      if (crowded) {
        for (int i = 0; i < tuning::kMaxBands; ++i) {
          bands[i].freq = static_cast<int>(1000.0 * std::pow(2.0, i / 30.0));
          bands[i].eqGain = static_cast<float>((i % 7 - 3) * 2.5);
        }
      }
      Curves c;
      c.Set(0, 1000, 6);
      eq->setCurves(c.freq, c.level, 1, 0, c.show);
      for (int current : {0, 16, 30}) {
        eq->setEqBands(bands.data(), tuning::kMaxBands, current);
        Render(eq);
        const std::string where =
            "scale " + std::to_string(s) + (crowded ? " crowded" : " default") + " band " + std::to_string(current + 1);
        const Rect readout = eq->ReadoutRect();
        ASSERT_FALSE(readout.IsEmpty()) << where;
        EXPECT_FALSE(eq->LabelRect(current).IsEmpty()) << where;
        EXPECT_FALSE(curves::Overlaps(readout, eq->MarkerRect(current))) << where;
        EXPECT_FALSE(curves::Overlaps(readout, eq->HandleRect(current))) << where;
        int shown = 0;
        for (int i = 0; i < tuning::kMaxBands; ++i) {
          const Rect li = eq->LabelRect(i);
          if (li.IsEmpty()) continue;
          ++shown;
          EXPECT_FALSE(curves::Overlaps(li, readout)) << where << ": number " << i + 1 << " under the read-out";
          for (int j = 0; j < tuning::kMaxBands; ++j) {
            if (j != i) {
              EXPECT_FALSE(curves::Overlaps(li, eq->LabelRect(j))) << where << ": " << i + 1 << " on " << j + 1;
            }
            EXPECT_FALSE(curves::Overlaps(li, eq->MarkerRect(j))) << where << ": " << i + 1 << " on marker " << j + 1;
          }
        }
        if (!crowded) {
          EXPECT_EQ(shown, tuning::kMaxBands) << where;
        }
      }
    }
  }
}
