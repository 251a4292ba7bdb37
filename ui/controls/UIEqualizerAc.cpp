/*
 * Keeps two sets of channel curves, spectra and EQ responses, and paints them over a fixed grid. A
 * setter called off the widget's thread copies its data and queues the matching Apply step, so
 * after construction the stored curves change only on the thread that also paints them. The Apply
 * step replaces its whole set and asks for a repaint; PaintTo then turns the stored numbers into
 * screen points, spectra first and EQ curves over them. Layout attributes arrive as dynamic
 * properties through event.
 */
#include "ui/controls/UIEqualizerAc.h"

#include <QDynamicPropertyChangeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <vector>

#include "ui/controls/CurvePaths.h"

using curves::AcPlot;
using curves::Point;
using curves::Rect;

namespace {

constexpr QRgb kGridColor = 0xFF444444;
// Zero is left out because PaintTo draws that line by itself, solid, while these are dotted.
constexpr int kLevelLines[] = {-15, -10, -5, 5, 10, 15};

}  // namespace

// The sets live on the heap, which keeps the widget object small: one SpectrumSet is 8 channels of
// 121 doubles, 7744 bytes with 8-byte doubles.
UIEqualizerAc::UIEqualizerAc(QWidget* parent)
    : QWidget(parent),
      CControlUI(this),
      mEqFreq(std::make_unique<EqSet>()),
      mEqLevel(std::make_unique<EqSet>()),
      mSpecFreq(std::make_unique<SpectrumSet>()),
      mSpecGain(std::make_unique<SpectrumSet>()) {
  for (auto& c : *mEqFreq) c.fill(0.0);
  for (auto& c : *mEqLevel) c.fill(0.0);
  for (auto& c : *mSpecFreq) c.fill(0.0);
  for (auto& c : *mSpecGain) c.fill(0.0);
  setFocusPolicy(Qt::ClickFocus);
  // Qt then skips erasing the background before a paint, so PaintTo has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

UIEqualizerAc::~UIEqualizerAc() = default;

void* UIEqualizerAc::GetInterface(const QString& name) {
  // The pointer loses its type here and must be cast back to UIEqualizerAc. Casting it straight to
  // the CControlUI base would miss the address adjustment that multiple inheritance needs.
  return name == QLatin1String("Curve") ? this : nullptr;
}

void UIEqualizerAc::setEqCurvesAc(const EqSet& freq, const EqSet& level, int count, const ShowFlags& show) {
  if (count <= 0) return;
  if (QThread::currentThread() == thread()) {
    ApplyEq(freq, level, count, show);
    return;
  }
  // The caller's arrays may be gone when the queued call runs, so it works on its own copies.
  // Sharing them lets the lambda be copied without copying the curves again.
  auto f = std::make_shared<EqSet>(freq);
  auto l = std::make_shared<EqSet>(level);
  QMetaObject::invokeMethod(
      this, [this, f, l, count, show] { ApplyEq(*f, *l, count, show); }, Qt::QueuedConnection);
}

void UIEqualizerAc::setSpectrumCurves(const SpectrumSet& freq, const SpectrumSet& gain, int count,
                                      const ShowFlags& show) {
  if (count <= 0) return;
  if (QThread::currentThread() == thread()) {
    ApplySpectrum(freq, gain, count, show);
    return;
  }
  auto f = std::make_shared<SpectrumSet>(freq);
  auto g = std::make_shared<SpectrumSet>(gain);
  QMetaObject::invokeMethod(
      this, [this, f, g, count, show] { ApplySpectrum(*f, *g, count, show); }, Qt::QueuedConnection);
}

void UIEqualizerAc::ApplyEq(const EqSet& freq, const EqSet& level, int count, const ShowFlags& show) {
  mEqCount = std::min(count, static_cast<int>(kChannels));
  mEqShow = show;
  // Clearing first leaves nothing of an earlier, larger set: after 8 channels, a count of 3 leaves
  // channels 3 to 7 at zero.
  for (auto& c : *mEqFreq) c.fill(0.0);
  for (auto& c : *mEqLevel) c.fill(0.0);
  for (int ch = 0; ch < mEqCount; ++ch) {
    (*mEqFreq)[ch] = freq[ch];
    (*mEqLevel)[ch] = level[ch];
  }
  update();
}

void UIEqualizerAc::ApplySpectrum(const SpectrumSet& freq, const SpectrumSet& gain, int count, const ShowFlags& show) {
  // A count of 12 stores 8 channels. PaintTo relies on this cap when it indexes the flags and
  // colours.
  mSpecCount = std::min(count, static_cast<int>(kChannels));
  mSpecShow = show;
  for (auto& c : *mSpecFreq) c.fill(0.0);
  for (auto& c : *mSpecGain) c.fill(0.0);
  for (int ch = 0; ch < mSpecCount; ++ch) {
    (*mSpecFreq)[ch] = freq[ch];
    (*mSpecGain)[ch] = gain[ch];
  }
  update();
}

void UIEqualizerAc::SetAttribute(const QString& name, const QString& value) {
  if (mStyle.SetAttribute(name, value)) {
    update();
  } else if (name == QLatin1String("bkcolor")) {
    mBkColor = controls::ParseColor(value);
    update();
  }
}

bool UIEqualizerAc::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange) {
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
    // Lower-casing lets "bkColor" match "bkcolor"; the value is read under the name as written,
    // since Qt's property names are case-sensitive.
    SetAttribute(QString::fromLatin1(name).toLower(), property(name.constData()).toString());
  }
  return QWidget::event(e);
}

void UIEqualizerAc::focusInEvent(QFocusEvent* e) {
  mFocused = true;
  QWidget::focusInEvent(e);
}

void UIEqualizerAc::focusOutEvent(QFocusEvent* e) {
  mFocused = false;
  QWidget::focusOutEvent(e);
}

void UIEqualizerAc::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  PaintTo(p);
}

void UIEqualizerAc::PaintTo(QPainter& p) {
  const AcPlot plot(Rect{0, 0, width(), height()});
  const Rect& r = plot.Bounds();
  p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor::fromRgba(mBkColor));
  // Fixed one-pixel lines: this graph does not follow the display scale.
  QPen pen(QColor::fromRgba(kGridColor), 1);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the size given, so a width of 100 passes 99 to
  // keep the right edge inside.
  p.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
  const double y0 = plot.Y0();
  p.drawLine(QPointF(r.left, y0), QPointF(r.right, y0));
  pen.setStyle(Qt::DotLine);
  // The painter holds its own copy of the pen, so a changed style counts only once it is set
  // again.
  p.setPen(pen);
  for (int db : kLevelLines) {
    const double y = plot.YOfGain(db);
    p.drawLine(QPointF(r.left, y), QPointF(r.right, y));
  }
  pen.setStyle(Qt::SolidLine);
  p.setPen(pen);
  for (int f : curves::kGridFreqs) {
    if (f == curves::kMaxFreq) continue;
    const double x = plot.XOfFreq(f);
    p.drawLine(QPointF(x, r.top), QPointF(x, r.bottom));
  }

  p.setRenderHint(QPainter::Antialiasing, true);
  for (int ch = 0; ch < mSpecCount; ++ch) {
    if (mSpecShow[ch] == 0) continue;
    const auto pts = curves::AcSpectrumPoints(plot, (*mSpecFreq)[ch], (*mSpecGain)[ch]);
    if (pts.size() < 2) continue;
    p.setPen(QPen(QColor::fromRgba(kSpectrumColors[ch]), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(controls::CardinalSplinePath(pts));
  }
  for (int ch = 0; ch < mEqCount; ++ch) {
    if (mEqShow[ch] == 0) continue;
    const auto pts = curves::AcEqCurvePoints(plot, (*mEqFreq)[ch], (*mEqLevel)[ch]);
    if (pts.size() < 2) continue;
    p.setPen(QPen(QColor::fromRgba(kEqColors[ch]), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(controls::PolyBezierPath(pts));
  }
  // The painter belongs to the caller, so smoothing is switched off again after the curves.
  p.setRenderHint(QPainter::Antialiasing, false);
}
