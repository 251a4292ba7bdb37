// The calibration graph: its two curve sets with their own show flags, in their fixed colours.

#include <memory>

#include "ControlsFixture.h"
#include "dspmath/ResponseMath.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

// Renders a 600 x 300 calibration graph and probes single pixels to tell which curve set is
// painted. SetUp fills channel 0 of both sets but hands nothing to the control; each test passes
// in what it needs. The two helpers then look for each set's own colour at a point its curve must
// cross.
class EqualizerAcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ac = std::make_unique<UIEqualizerAc>();
    ac->resize(600, 300);
    // Must match the size given to the control, since the probes turn Hz and dB into pixels
    // through this plot.
    plot = curves::AcPlot(curves::Rect{0, 0, 600, 300});
    eqFreq[0] = dspmath::StandardFrequencyGrid();
    dspmath::PeakingResponseDb(dspmath::kSampleRate, 1000, 12, 2, eqFreq[0], eqLevel[0]);
    // A spectrum rising from -15 dB at 20 Hz to +15 dB at 20000 Hz, 121 points.
    for (int i = 0; i < UIEqualizerAc::kSpectrumPoints; ++i) {
      specFreq[0][i] = 20.0 * std::pow(1000.0, i / 120.0);
      specGain[0][i] = -15.0 + 30.0 * i / 120.0;
    }
  }
  bool EqShown(const QImage& img) {
    return ColourNear(img, static_cast<int>(plot.XOfFreq(1000)), static_cast<int>(plot.YOfGain(12)),
                      UIEqualizerAc::kEqColors[0], 2);
  }
  bool SpectrumShown(const QImage& img) {
    // At i = 40 the ramp gives 20 * 1000^(1/3) = 200 Hz and -15 + 10 = -5 dB.
    return ColourNear(img, static_cast<int>(plot.XOfFreq(200)), static_cast<int>(plot.YOfGain(-5)),
                      UIEqualizerAc::kSpectrumColors[0], 2);
  }

  std::unique_ptr<UIEqualizerAc> ac;
  curves::AcPlot plot;
  UIEqualizerAc::EqSet eqFreq{}, eqLevel{};
  UIEqualizerAc::SpectrumSet specFreq{}, specGain{};
};

}  // namespace

TEST_F(EqualizerAcTest, EachSetHasItsOwnShowFlags) {
  UIEqualizerAc::ShowFlags on{}, off{};
  on[0] = 1;
  ac->setEqCurvesAc(eqFreq, eqLevel, 1, on);
  ac->setSpectrumCurves(specFreq, specGain, 1, off);
  QImage img = Render(ac.get());
  EXPECT_TRUE(EqShown(img));
  EXPECT_FALSE(SpectrumShown(img));

  ac->setSpectrumCurves(specFreq, specGain, 1, on);
  ac->setEqCurvesAc(eqFreq, eqLevel, 1, off);
  img = Render(ac.get());
  EXPECT_FALSE(EqShown(img));
  EXPECT_TRUE(SpectrumShown(img));

  // A count of 0 changes neither set.
  ac->setSpectrumCurves({}, {}, 0, off);
  // Both calls pass flags opposite to those in force, so taking them despite the zero count would
  // alter the picture.
  ac->setEqCurvesAc({}, {}, 0, on);
  EXPECT_EQ(Render(ac.get()), img);
}

TEST_F(EqualizerAcTest, GridAndClass) {
  // No curves were set here, so the grid pixels cannot be covered by one.
  const QImage img = Render(ac.get());
  for (int f : curves::kGridFreqs) {
    if (f == 20000) continue;
    EXPECT_EQ(img.pixel(static_cast<int>(plot.XOfFreq(f)), 3), 0xFF444444u) << f << " Hz";
  }
  EXPECT_EQ(img.pixel(300, 150), 0xFF444444u);  // the 0 dB line
  EXPECT_EQ(ac->GetClass(), "UIEqualizerAc");
  EXPECT_EQ(ac->GetInterface(QStringLiteral("Curve")), static_cast<void*>(ac.get()));
}
