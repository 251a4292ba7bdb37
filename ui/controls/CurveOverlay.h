#pragma once

#include <span>

#include "tuning/TuningProfile.h"
#include "ui/controls/CurveGeometry.h"

class QPainter;

// Curves the response graph draws besides the channels' own (a measured response of the current
// output, its target, what the bands make of the measurement). The graph calls Paint once per
// frame, after the grid and before the channels' curves, with the current channel and its bands
// as they sound (flat when switched off or bypassed), so what depends on the bands follows a
// drag frame by frame. Whoever changes what an overlay shows repaints the graph.
class CurveOverlay {
 public:
  virtual ~CurveOverlay() = default;
  virtual void Paint(QPainter& p, const curves::EqPlot& plot, int channel, std::span<const tuning::EqBand> bands) = 0;
};

#include <QRgb>
#include <QVector>
#include <array>
#include <optional>
#include <vector>

#include "dspmath/ResponseMath.h"

// A measured response of each output with its target, kept while the program runs, drawn for the
// current output: the measurement thin in the output's colour lightened, the target dotted, and
// the predicted result (the measurement with what the bands add) as a light line. Every curve
// lies on the graph's frequency grid (dspmath::StandardFrequencyGrid) with its mean level over the
// output's fitting range removed, so the three are compared by shape as the fit compares them;
// points without data are NaN and are not drawn.
class MeasurementOverlay : public CurveOverlay {
 public:
  static constexpr int kOutputs = 8;

  // What output ch shows; a null curve removes it. loHz..hiHz is where levels are aligned.
  void SetMeasurement(int ch, const dspmath::Curve* levelled);
  void SetTarget(int ch, const dspmath::Curve* levelled);
  void SetRange(int ch, double loHz, double hiHz);
  bool HasMeasurement(int ch) const { return Valid(ch) && mOut[ch].measurement.has_value(); }
  bool HasTarget(int ch) const { return Valid(ch) && mOut[ch].target.has_value(); }
  // The output colours of the graph ("curvecolor"); the others are drawn in grey.
  void SetColors(const QVector<QRgb>& colors) { mColors = colors; }

  // The measurement of ch with bands, levelled over its range: what the graph draws as the
  // predicted result. False without a measurement.
  bool Predicted(int ch, std::span<const tuning::EqBand> bands, dspmath::Curve& out) const;

  void Paint(QPainter& p, const curves::EqPlot& plot, int channel, std::span<const tuning::EqBand> bands) override;

  // How many frames were drawn with a measurement (tests see the graph painted it).
  int FramesDrawn() const { return mFrames; }

 private:
  struct Output {
    std::optional<dspmath::Curve> measurement;
    std::optional<dspmath::Curve> target;
    double loHz = 20.0;
    double hiHz = 20000.0;
  };
  static bool Valid(int ch) { return ch >= 0 && ch < kOutputs; }

  std::array<Output, kOutputs> mOut{};
  QVector<QRgb> mColors;
  // The last prediction drawn: a paint without a change of bands reuses it.
  int mCachedChannel = -1;
  std::vector<tuning::EqBand> mCachedBands;
  dspmath::Curve mCachedPredicted{};
  int mFrames = 0;
};
