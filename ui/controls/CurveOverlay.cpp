#include "ui/controls/CurveOverlay.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>

#include "ui/controls/CurvePaths.h"
#include "ui/controls/CurveRaster.h"

namespace {

constexpr QRgb kOtherColor = 0xFF646464;
constexpr QRgb kTargetColor = 0xFFB4B4B4;
constexpr QRgb kPredictedColor = 0xF0FFFFFF;

bool SameBands(std::span<const tuning::EqBand> a, const std::vector<tuning::EqBand>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].freq != b[i].freq || a[i].eqGain != b[i].eqGain || a[i].eqFactor != b[i].eqFactor ||
        a[i].enable != b[i].enable)
      return false;
  return true;
}

// The plot only: the graph's labels lie beside it.
void ClipToPlot(QPainter& p, const curves::EqPlot& plot) {
  const curves::Rect& r = plot.Bounds();
  p.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()));
}

void Stroke(QPainter& p, const curves::EqPlot& plot, const dspmath::Curve& level, const QPen& pen) {
  const std::vector<curves::Point> pts = curves::EqCurvePoints(plot, dspmath::StandardFrequencyGrid(), level);
  if (pts.size() < 2) return;
  // The graph hands a picture of its own: the curve goes straight into its pixels, column by
  // column, as the graph strokes its channels (a general stroker costs a frame's budget).
  QPaintDevice* device = p.device();
  auto* img = device != nullptr && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  if (img != nullptr && img->format() == QImage::Format_ARGB32_Premultiplied && p.transform().isIdentity()) {
    const curves::PixelBuffer px{reinterpret_cast<uint32_t*>(img->bits()), img->width(), img->height(),
                                 static_cast<int>(img->bytesPerLine() / 4)};
    const QRgb c = pen.color().rgba();
    const double w = pen.widthF();
    if (pen.style() == Qt::SolidLine) {
      curves::StrokeCurve(px, pts, c, w, plot.Bounds(), img->devicePixelRatio());
    } else {
      curves::StrokeDashedCurve(px, pts, c, w, plot.Bounds(), 2.0 * w, 3.0 * w, img->devicePixelRatio());
    }
    return;
  }
  p.setPen(pen);
  p.drawPath(controls::PolyBezierPath(pts));
}

}  // namespace

void MeasurementOverlay::SetMeasurement(int ch, const dspmath::Curve* levelled) {
  if (!Valid(ch)) return;
  mOut[ch].measurement = levelled != nullptr ? std::optional(*levelled) : std::nullopt;
  mCachedChannel = -1;
  mLayerValid = false;
}

void MeasurementOverlay::SetTarget(int ch, const dspmath::Curve* levelled) {
  if (!Valid(ch)) return;
  mOut[ch].target = levelled != nullptr ? std::optional(*levelled) : std::nullopt;
  mLayerValid = false;
}

void MeasurementOverlay::SetRange(int ch, double loHz, double hiHz) {
  if (!Valid(ch) || !(loHz > 0.0) || !(hiHz > loHz)) return;
  mOut[ch].loHz = loHz;
  mOut[ch].hiHz = hiHz;
  mCachedChannel = -1;
  mLayerValid = false;
}

bool MeasurementOverlay::Predicted(int ch, std::span<const tuning::EqBand> bands, dspmath::Curve& out) const {
  if (!HasMeasurement(ch)) return false;
  const Output& o = mOut[ch];
  // What the bands add, without the crossover: the measurement was taken through it.
  std::vector<dspmath::PeakingBand> peq;
  peq.reserve(bands.size());
  for (const tuning::EqBand& b : bands) peq.push_back({b.freq, b.eqGain, b.eqFactor, b.enable != 0});
  dspmath::ChannelCurveInput in;
  in.bands = peq;
  dspmath::Curve freq{}, eq{};
  if (!dspmath::ChannelResponseCurve(in, freq, eq)) eq.fill(0.0);
  const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
  double sum = 0.0;
  int n = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    out[i] = (*o.measurement)[i] + eq[i];
    if (grid[i] >= o.loHz && grid[i] <= o.hiHz && std::isfinite(out[i])) {
      sum += out[i];
      ++n;
    }
  }
  const double mean = n > 0 ? sum / n : 0.0;
  for (double& v : out) v -= mean;
  return true;
}

void MeasurementOverlay::Paint(QPainter& p, const curves::EqPlot& plot, int channel,
                               std::span<const tuning::EqBand> bands) {
  if (!Valid(channel) || !plot.IsValid()) return;
  const Output& o = mOut[channel];
  if (!o.measurement && !o.target) return;
  const curves::Rect& r = plot.Bounds();
  const qreal dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  const QSize size(r.right, r.bottom);
  // Stroking anti-aliased curves is most of a paint's cost: the measurement and the target are
  // kept as one transparent picture, the predicted result as another that a change of the bands
  // (a drag) draws again; a repaint for anything else only draws the pictures.
  const bool placed = mLayerValid && mLayerChannel == channel && mLayerBounds == r && mLayerScale == plot.Scale() &&
                      mLayer.size() == size * dpr && mLayer.devicePixelRatio() == dpr;
  const bool bandsChanged = mCachedChannel != channel || !SameBands(bands, mCachedBands);
  if (!placed) {
    Fresh(mLayer, size, dpr);
    Fresh(mPredictedLayer, size, dpr);
    mLayerChannel = channel;
    mLayerBounds = r;
    mLayerScale = plot.Scale();
    mLayerValid = true;
    PaintLayer(o, plot, channel);
  }
  if (o.measurement && (!placed || bandsChanged)) {
    Predicted(channel, bands, mCachedPredicted);
    mCachedChannel = channel;
    mCachedBands.assign(bands.begin(), bands.end());
    if (placed) mPredictedLayer.fill(Qt::transparent);
    if (!mPredictedLayer.isNull()) {
      QPainter lp(&mPredictedLayer);
      ClipToPlot(lp, plot);
      lp.setRenderHint(QPainter::Antialiasing, true);
      Stroke(lp, plot, mCachedPredicted,
             QPen(QColor::fromRgba(kPredictedColor), 1.5 * plot.Scale() / 100.0, Qt::SolidLine, Qt::RoundCap,
                  Qt::BevelJoin));
    }
  }
  // Only the plot holds curves: blending the rest of the pictures would cost for nothing.
  const QRectF plotRect(r.left, r.top, r.Width(), r.Height());
  const QRectF source(r.left * dpr, r.top * dpr, r.Width() * dpr, r.Height() * dpr);
  p.drawImage(plotRect, mLayer, source);
  if (!o.measurement) return;
  p.drawImage(plotRect, mPredictedLayer, source);
  ++mFrames;
}

void MeasurementOverlay::Fresh(QImage& image, QSize size, qreal dpr) {
  if (image.size() != size * dpr) image = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
}

void MeasurementOverlay::PaintLayer(const Output& o, const curves::EqPlot& plot, int channel) {
  if (mLayer.isNull()) return;
  const double s = plot.Scale() / 100.0;
  QPainter lp(&mLayer);
  ClipToPlot(lp, plot);
  lp.setRenderHint(QPainter::Antialiasing, true);
  lp.setBrush(Qt::NoBrush);
  if (o.target)
    Stroke(lp, plot, *o.target,
           QPen(QColor::fromRgba(kTargetColor), 1.0 * s, Qt::DotLine, Qt::RoundCap, Qt::BevelJoin));
  if (!o.measurement) return;
  // The output's colour two fifths of the way to white: its own, yet apart from its EQ curve.
  const QColor own = QColor::fromRgba(channel < mColors.size() ? mColors[channel] : kOtherColor);
  const QColor light(own.red() + (255 - own.red()) * 2 / 5, own.green() + (255 - own.green()) * 2 / 5,
                     own.blue() + (255 - own.blue()) * 2 / 5, 220);
  Stroke(lp, plot, *o.measurement, QPen(light, 1.0 * s, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
}
