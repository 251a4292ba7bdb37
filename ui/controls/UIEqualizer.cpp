#include "ui/controls/UIEqualizer.h"

#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ui/controls/CurveOverlay.h"
#include "ui/controls/CurveRaster.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SkinResources.h"
#include "ui/kit/WindowImplBase.h"

using curves::EqPlot;
using curves::Point;
using curves::Px;
using curves::Rect;

namespace {

constexpr QRgb kOtherCurveColor = 0xFF646464;
constexpr QRgb kCurrentCurveColor = 0xFF00C000;
constexpr QRgb kLabelColor = 0xFFFFFFFF;
constexpr QRgb kHighlightColor = 0xFFFF0000;
constexpr QRgb kBypassTextColor = 0x77777777;
constexpr int kLevelLines[] = {-15, -10, -5, 5, 10};

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

Point PointOf(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}

bool InRange(int f) {
  return f >= curves::kMinFreq && f <= curves::kMaxFreq;
}

}  // namespace

// One thing on the canvas the user can grab: its hit box, what a button down starts, what a drag
// and a release do, and how it is painted.
class UIEqualizer::Item {
 public:
  explicit Item(UIEqualizer& eq) : mEq(eq) {}
  virtual ~Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  virtual Rect HitBox() const = 0;
  virtual int Capture() const = 0;
  // The pointer's shape over the item says what a press grabs and how it will move.
  virtual Qt::CursorShape PressCursor() const { return Qt::SizeHorCursor; }
  // Remembers where the press was and what the item held then: a drag moves values by how far
  // the pointer moved, so a value the pointer did not move along stays exactly as it was.
  virtual void Press(Point p) { mPress = p; }
  // The point is already clamped into the plot; both notify as the window expects.
  virtual void Drag(Point c) = 0;
  virtual void Release(Point c) = 0;
  virtual void Paint(QPainter& p) const = 0;

  bool Hit(Point p) const { return HitBox().Contains(p.x, p.y); }

 protected:
  UIEqualizer& mEq;
  Point mPress;
};

// A band's numbered handle.
class UIEqualizer::BandItem : public UIEqualizer::Item {
 public:
  BandItem(UIEqualizer& eq, int index) : Item(eq), mIndex(index) {}
  Rect HitBox() const override { return mIndex < mEq.mBandCount ? mEq.mHandleRect[mIndex] : Rect{}; }
  int Capture() const override { return INDEX_CAPTURED; }
  Qt::CursorShape PressCursor() const override { return mEq.mDragAllDirection ? Qt::SizeAllCursor : Qt::SizeVerCursor; }
  int Index() const { return mIndex; }
  void Press(Point p) override {
    Item::Press(p);
    mEq.SelectBand(mIndex);
    mStart = mEq.mHandle[mIndex];
    mStartBand = mEq.mBands[mIndex];
  }

  void Drag(Point c) override {
    tuning::EqBand& band = mEq.mBands[mIndex];
    const int f = Frequency(c);
    const float g = Gain(c);
    bool changed = false;
    if (!(std::fabs(band.eqGain - g) <= 0.001f)) {  // a gain that is no number is replaced too
      band.eqGain = g;
      changed = true;
    }
    if (mEq.mDragAllDirection && f != band.freq) {
      band.freq = f;
      changed = true;
    }
    mEq.mHandle[mIndex] = HandleAt(c);
    mEq.mHandleRect[mIndex] = mEq.mPlot.BandHandle(mEq.mHandle[mIndex]);
    mEq.update();
    if (changed) {
      mEq.LayoutSelection();
      mEq.Report(QStringLiteral("equalizer_eq"), false);
    }
  }

  void Release(Point c) override {
    tuning::EqBand& band = mEq.mBands[mIndex];
    if (mEq.mDragAllDirection) band.freq = Frequency(c);
    band.eqGain = Gain(c);
    mEq.mHandle[mIndex] = HandleAt(c);
    mEq.mHandleRect[mIndex] = mEq.mPlot.BandHandle(mEq.mHandle[mIndex]);
    mEq.LayoutSelection();
    mEq.update();
    mEq.Report(QStringLiteral("equalizer_eq"), true);
  }

  void Paint(QPainter& p) const override { mEq.PaintBand(p, mIndex); }

 private:
  // The handle follows the pointer by as much as it moved since the press (in graphic mode only
  // up and down), kept on the plot.
  Point HandleAt(Point c) const {
    Point h = mStart;
    if (mEq.mDragAllDirection) h.x = mStart.x + (c.x - mPress.x);
    h.y = mStart.y + (c.y - mPress.y);
    return mEq.mPlot.Clamp(h);
  }
  int Frequency(Point c) const {
    return c.x == mPress.x ? mStartBand.freq : mEq.mPlot.FreqOfX(HandleAt(c).x);
  }
  float Gain(Point c) const {
    return c.y == mPress.y ? mStartBand.eqGain : mEq.mPlot.GainOfY(HandleAt(c).y);
  }

  int mIndex;
  Point mStart;
  tuning::EqBand mStartBand{};
};

// One of the selected band's two Q handles (parametric mode only).
class UIEqualizer::QHandleItem : public UIEqualizer::Item {
 public:
  QHandleItem(UIEqualizer& eq, int side) : Item(eq), mSide(side) {}
  Rect HitBox() const override { return mEq.mDragAllDirection && mEq.HasSelection() ? mEq.mQRect[mSide] : Rect{}; }
  int Capture() const override { return FACTOR_CAPTURED; }

  void Press(Point p) override {
    Item::Press(p);
    mStartQ = mEq.HasSelection() ? mEq.mBands[mEq.mCurrentControlIndex].eqFactor : 0.0f;
  }

  void Drag(Point c) override {
    if (!mEq.HasSelection()) return;
    tuning::EqBand& band = mEq.mBands[mEq.mCurrentControlIndex];
    const float q = QAt(c);
    if (!(std::fabs(q - band.eqFactor) < 0.01f)) {
      band.eqFactor = q;
      mEq.LayoutSelection();
      mEq.update();
      mEq.Report(QStringLiteral("equalizer_eq"), false);
    }
  }

  void Release(Point c) override {
    if (mEq.HasSelection()) {
      mEq.mBands[mEq.mCurrentControlIndex].eqFactor = QAt(c);
      mEq.LayoutSelection();
      mEq.update();
    }
    mEq.Report(QStringLiteral("equalizer_eq"), true);
  }

  void Paint(QPainter& p) const override {
    if (!mEq.mDragAllDirection || !mEq.HasSelection()) return;
    QPen pen(QColor::fromRgba(kHighlightColor));
    pen.setWidth(Px(1, mEq.mPlot.Scale()));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const Rect& r = mEq.mQRect[mSide];
    p.drawRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
  }

 private:
  float QAt(Point c) const {
    return c.x == mPress.x ? mStartQ : mEq.mPlot.QOfDistance(c.x, mEq.mHandle[mEq.mCurrentControlIndex].x);
  }

  int mSide;
  float mStartQ = 0.0f;
};

// The crossover handle "H" (high-pass) or "L" (low-pass). Neither may pass the other.
class UIEqualizer::CrossoverItem : public UIEqualizer::Item {
 public:
  CrossoverItem(UIEqualizer& eq, bool high) : Item(eq), mHigh(high) {}
  Rect HitBox() const override { return mHigh ? mEq.mHpRect : mEq.mLpRect; }
  int Capture() const override { return mHigh ? HP_CAPTURED : LP_CAPTURED; }
  void Press(Point p) override {
    Item::Press(p);
    mEq.mCurrentControlIndex = -1;
    mStartFreq = mHigh ? mEq.mHpFreq : mEq.mLpFreq;
  }

  void Drag(Point c) override {
    const int f = FrequencyAt(c);
    int& own = mHigh ? mEq.mHpFreq : mEq.mLpFreq;
    if (Allowed(f) && f != own) {
      own = f;
      mEq.LayoutSelection();
      mEq.update();
      mEq.Report(Type(), false);
    }
  }

  void Release(Point c) override {
    const int f = FrequencyAt(c);
    if (Allowed(f)) {
      (mHigh ? mEq.mHpFreq : mEq.mLpFreq) = f;
      mEq.LayoutSelection();
    }
    mEq.update();
    mEq.Report(Type(), true);  // a release always tells the window, moved or not
  }

  void Paint(QPainter& p) const override {
    if ((mHigh ? mEq.mHpFreq : mEq.mLpFreq) == -1) return;
    p.setPen(QColor::fromRgba(mEq.mCapture == Capture() ? kHighlightColor : kLabelColor));
    p.drawText(ToQRect(HitBox()), mEq.mStyle.DrawFlags(), mHigh ? QStringLiteral("H") : QStringLiteral("L"));
  }

 private:
  QString Type() const { return mHigh ? QStringLiteral("equalizer_hp") : QStringLiteral("equalizer_lp"); }
  // H stays below L and L above H. A hidden partner sets no limit: with the low-pass handle hidden
  // the high-pass one would otherwise never move.
  bool Allowed(int f) const {
    if (mHigh) return f < (mEq.mLpFreq == -1 ? INT_MAX : mEq.mLpFreq);
    return f > mEq.mHpFreq;
  }
  int FrequencyAt(Point c) const { return c.x == mPress.x ? mStartFreq : mEq.mPlot.FreqOfX(c.x); }

  bool mHigh;
  int mStartFreq = -1;
};

UIEqualizer::UIEqualizer(QWidget* parent)
    : QWidget(parent), CControlUI(this), mFreq(std::make_unique<CurveSet>()), mLevel(std::make_unique<CurveSet>()) {
  for (auto& c : *mFreq) c.fill(0.0);
  for (auto& c : *mLevel) c.fill(0.0);
  setMouseTracking(true);
  // Reached with Tab like every control; Tab inside walks the bands (focusNextPrevChild).
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (int i = 0; i < kBands; ++i) mBandItems.push_back(std::make_unique<BandItem>(*this, i));
  mQItems[0] = std::make_unique<QHandleItem>(*this, 0);
  mQItems[1] = std::make_unique<QHandleItem>(*this, 1);
  mHpItem = std::make_unique<CrossoverItem>(*this, true);
  mLpItem = std::make_unique<CrossoverItem>(*this, false);
}

UIEqualizer::~UIEqualizer() = default;

void* UIEqualizer::GetInterface(const QString& name) {
  return name == QLatin1String("Curve") ? this : nullptr;
}

int UIEqualizer::Scale() const {
  const WindowImplBase* w = GetManager();
  return w != nullptr ? w->GetZoom() : 100;
}

bool UIEqualizer::OnUiThread() const {
  return QThread::currentThread() == thread();
}

tuning::EqBand UIEqualizer::GetEqBand(int i) const {
  return i >= 0 && i < mBandCount ? mBands[i] : tuning::EqBand{};
}

Point UIEqualizer::HandlePoint(int i) const {
  return i >= 0 && i < mBandCount ? mHandle[i] : Point{};
}

Rect UIEqualizer::HandleRect(int i) const {
  return i >= 0 && i < mBandCount ? mHandleRect[i] : Rect{};
}

// ---------------------------------------------------------------------------------------- setters

void UIEqualizer::setEqBands(const tuning::EqBand* bands, int count, int current) {
  if (bands == nullptr || count < 0) count = 0;
  std::vector<tuning::EqBand> copy(bands, bands + std::min(count, static_cast<int>(kBands)));
  if (OnUiThread()) {
    ApplyEqBands(copy, current);
  } else {
    QMetaObject::invokeMethod(
        this, [this, copy = std::move(copy), current] { ApplyEqBands(copy, current); }, Qt::QueuedConnection);
  }
}

void UIEqualizer::ApplyEqBands(const std::vector<tuning::EqBand>& bands, int current) {
  mBandCount = static_cast<int>(bands.size());
  for (int i = 0; i < mBandCount; ++i) mBands[i] = bands[i];
  mCurrentControlIndex = current >= 0 && current < mBandCount ? current : -1;
  FullLayout();
  update();
}

void UIEqualizer::setCurEqHpLp(int hpFreq, int lpFreq) {
  if (!OnUiThread()) {
    QMetaObject::invokeMethod(
        this, [this, hpFreq, lpFreq] { setCurEqHpLp(hpFreq, lpFreq); }, Qt::QueuedConnection);
    return;
  }
  mHpFreq = InRange(hpFreq) ? hpFreq : -1;
  mLpFreq = InRange(lpFreq) ? lpFreq : -1;
  LayoutSelection();
  update();
}

void UIEqualizer::setCurves(const CurveSet& freq, const CurveSet& level, int count, int current,
                            const ShowFlags& show) {
  if (count <= 0) return;
  if (OnUiThread()) {
    ApplyCurves(freq, level, count, current, show);
    return;
  }
  // The worker's arrays may change as soon as it returns: the UI thread gets its own copy.
  auto f = std::make_shared<CurveSet>(freq);
  auto l = std::make_shared<CurveSet>(level);
  QMetaObject::invokeMethod(
      this, [this, f, l, count, current, show] { ApplyCurves(*f, *l, count, current, show); }, Qt::QueuedConnection);
}

void UIEqualizer::ApplyCurves(const CurveSet& freq, const CurveSet& level, int count, int current,
                              const ShowFlags& show) {
  // While a band is dragged only the current channel (and its partner) changes: the picture of
  // the other channels is kept unless one of them, or which one is current, really changed.
  bool othersChanged = current != mCurrentChannel || std::min(count, static_cast<int>(kChannels)) != mChannelCount;
  mChannelCount = std::min(count, static_cast<int>(kChannels));
  for (int ch = 0; ch < kChannels; ++ch) {
    dspmath::Curve& f = (*mFreq)[ch];
    dspmath::Curve& l = (*mLevel)[ch];
    bool differs = (show[ch] != 0) != (mShow[ch] != 0);
    if (ch < mChannelCount) {
      differs = differs || f != freq[ch] || l != level[ch];
      f = freq[ch];
      l = level[ch];
    } else {
      const auto nonZero = [](double v) { return v != 0.0; };
      differs = differs || std::any_of(f.begin(), f.end(), nonZero) || std::any_of(l.begin(), l.end(), nonZero);
      f.fill(0.0);
      l.fill(0.0);
    }
    if (differs && ch != current) othersChanged = true;
  }
  mShow = show;
  mCurrentChannel = current;
  if (othersChanged) mOthersDirty = true;
  update();
}

void UIEqualizer::setDragAllDirection(bool all) {
  if (!OnUiThread()) {
    QMetaObject::invokeMethod(
        this, [this, all] { setDragAllDirection(all); }, Qt::QueuedConnection);
    return;
  }
  mDragAllDirection = all;
  LayoutSelection();
  update();
}

void UIEqualizer::setBypassed(bool bypassed) {
  if (!OnUiThread()) {
    QMetaObject::invokeMethod(
        this, [this, bypassed] { setBypassed(bypassed); }, Qt::QueuedConnection);
    return;
  }
  if (mBypassed == bypassed) return;
  mBypassed = bypassed;
  mBaseDirty = true;
  update();
}

// ----------------------------------------------------------------------------------------- layout

void UIEqualizer::FullLayout() {
  mControlRect = Rect{0, 0, width(), height()};
  const EqPlot plot(curves::EqPlotArea(mControlRect, Scale()), Scale());
  if (plot.Bounds() != mPlot.Bounds() || plot.Scale() != mPlot.Scale() || !mLayoutValid) {
    // Everything drawn in pixels is drawn again.
    mOthersDirty = true;
    mBaseDirty = true;
  }
  mPlot = plot;
  if (mPlot.IsValid()) mLayoutValid = true;
  mLabelFont = font();
  const QFontMetrics fm(mLabelFont);
  for (int i = 0; i < kBands; ++i)
    mLabelSize[i] = {fm.horizontalAdvance(QString::number(i + 1)) + Px(2, mPlot.Scale()), fm.height()};
  for (int i = 0; i < mBandCount; ++i) {
    mHandle[i] = {mPlot.XOfFreq(mBands[i].freq), mPlot.YOfGain(mBands[i].eqGain)};
    mHandleRect[i] = mPlot.BandHandle(mHandle[i]);
  }
  LayoutSelection();
}

void UIEqualizer::IncrementalLayout() {
  if (HasSelection()) mHandleRect[mCurrentControlIndex] = mPlot.BandHandle(mHandle[mCurrentControlIndex]);
  LayoutSelection();
}

void UIEqualizer::LayoutSelection() {
  mQRect = {};
  mReadout.clear();
  mReadoutRect = {};
  if (HasSelection()) {
    const tuning::EqBand& b = mBands[mCurrentControlIndex];
    const Point h = mHandle[mCurrentControlIndex];
    if (mDragAllDirection) {
      const QString q = QString::asprintf("%0.2f", static_cast<double>(b.eqFactor));
      mReadout = QString::asprintf("%d Hz %s Q %.1f dB", b.freq, q.toUtf8().constData(), static_cast<double>(b.eqGain));
      mPlot.QHandles(h, b.eqFactor, mQRect[0], mQRect[1]);
    } else {
      mReadout = QString::asprintf("%.1f dB", static_cast<double>(b.eqGain));
    }
  }
  mHpRect = mHpFreq != -1 ? mPlot.HpHandle(mHpFreq) : Rect{};
  mLpRect = mLpFreq != -1 ? mPlot.LpHandle(mLpFreq) : Rect{};
  if (HasSelection()) {
    // Beside the band, where it hides neither the band (its marker, its grab box, the rows its
    // number takes) nor the curve around it.
    const Point h = mHandle[mCurrentControlIndex];
    const curves::Size label = mLabelSize[mCurrentControlIndex];
    const QFontMetrics fm(mLabelFont);
    const curves::Size size{fm.horizontalAdvance(mReadout) + Px(6, mPlot.Scale()), fm.height()};
    const Rect marker = curves::MarkerBox(mPlot, h);
    const int rows = label.h + Px(2, mPlot.Scale());
    const Rect bandRows{std::min(marker.left, h.x - label.w / 2), marker.top - rows,
                        std::max(marker.right, h.x + (label.w + 1) / 2), marker.bottom + rows};
    const std::array<Rect, 4> avoid = {mHandleRect[mCurrentControlIndex], bandRows, mQRect[0], mQRect[1]};
    std::vector<Point> near;
    if (mCurrentChannel >= 0 && mCurrentChannel < kChannels)
      near = curves::EqCurvePoints(mPlot, (*mFreq)[mCurrentChannel], (*mLevel)[mCurrentChannel]);
    mReadoutRect = curves::PlaceReadout(mPlot, h, size, avoid, near);
  }
  LayoutLabels();
  UpdateDescription();
}

void UIEqualizer::LayoutLabels() {
  std::vector<Rect> avoid = {mReadoutRect, mHpRect, mLpRect};
  if (HasSelection() && mDragAllDirection) avoid.insert(avoid.end(), mQRect.begin(), mQRect.end());
  const std::vector<Rect> placed =
      curves::PlaceBandLabels(mPlot, std::span(mHandle.data(), static_cast<size_t>(mBandCount)),
                              std::span(mLabelSize.data(), static_cast<size_t>(mBandCount)), mCurrentControlIndex, avoid);
  mLabelRect = {};
  std::copy(placed.begin(), placed.end(), mLabelRect.begin());
}

Rect UIEqualizer::LabelRect(int i) const {
  return i >= 0 && i < mBandCount ? mLabelRect[i] : Rect{};
}

Rect UIEqualizer::MarkerRect(int i) const {
  return i >= 0 && i < mBandCount ? curves::MarkerBox(mPlot, mHandle[i]) : Rect{};
}

// A screen reader says what the keys would change: the selected band and its values.
void UIEqualizer::UpdateDescription() {
  const LanguageManager& lan = LanguageManager::Instance();
  QString text;
  if (HasSelection()) {
    const tuning::EqBand& b = mBands[mCurrentControlIndex];
    text = lan.Resolve(QStringLiteral("${acc_curve_band}"))
               .arg(mCurrentControlIndex + 1)
               .arg(b.freq)
               .arg(static_cast<double>(b.eqFactor), 0, 'f', 2)
               .arg(static_cast<double>(b.eqGain), 0, 'f', 1);
  } else {
    text = lan.Resolve(QStringLiteral("${acc_curve_no_band}"));
  }
  if (text != accessibleDescription()) setAccessibleDescription(text);
}

void UIEqualizer::SelectBand(int i) {
  mCurrentControlIndex = i;
  SetUserData(QString::number(i));
  LayoutSelection();
}

// ----------------------------------------------------------------------------------------- events

UIEqualizer::Item* UIEqualizer::ItemAt(Point p) {
  // The selected band's Q handles and handle lie over its neighbours' handles: what the user is
  // working on wins.
  for (auto& q : mQItems) {
    if (q->Hit(p)) return q.get();
  }
  if (HasSelection() && mBandItems[mCurrentControlIndex]->Hit(p)) return mBandItems[mCurrentControlIndex].get();
  // Among the other bands, the handle whose centre is nearest; at equal distances the one drawn
  // last, which is the label on top.
  Item* best = nullptr;
  long long bestDistance = 0;
  for (int i = 0; i < mBandCount; ++i) {
    if (!mBandItems[i]->Hit(p)) continue;
    const Rect& r = mHandleRect[i];
    const long long dx = 2LL * p.x - (r.left + r.right);
    const long long dy = 2LL * p.y - (r.top + r.bottom);
    const long long d = dx * dx + dy * dy;
    if (best == nullptr || d <= bestDistance) {
      best = mBandItems[i].get();
      bestDistance = d;
    }
  }
  if (best != nullptr) return best;
  // A band's number stands for its handle.
  for (int i = mBandCount - 1; i >= 0; --i) {
    if (mLabelRect[i].Contains(p.x, p.y)) return mBandItems[i].get();
  }
  if (mHpItem->Hit(p)) return mHpItem.get();
  if (mLpItem->Hit(p)) return mLpItem.get();
  return nullptr;
}

void UIEqualizer::SetCursorShape(Qt::CursorShape shape) {
  if (shape == mCursor) return;
  mCursor = shape;
  setCursor(shape);
}

void UIEqualizer::Report(const QString& type, bool released) {
  if (mSink == nullptr) {
    Notify(type);
    return;
  }
  if (type == QLatin1String("equalizer_eq")) {
    if (mCurrentControlIndex >= 0 && mCurrentControlIndex < mBandCount)
      mSink->BandProposed(mCurrentControlIndex, mBands[mCurrentControlIndex], released);
  } else {
    const bool high = type == QLatin1String("equalizer_hp");
    mSink->CrossoverProposed(high, high ? mHpFreq : mLpFreq, released);
  }
}

void UIEqualizer::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() == Qt::LeftButton && mCapture == CAPTURE_NONE) {
    if (Item* it = ItemAt(PointOf(e))) {
      SetCursorShape(it->PressCursor());
      it->Press(PointOf(e));
      mCaptured = it;
      mCapture = it->Capture();
      update();
      e->accept();  // the control keeps the mouse until the button is released
    }
  }
}

void UIEqualizer::mouseMoveEvent(QMouseEvent* e) {
  const Point p = PointOf(e);
  if (mCapture == CAPTURE_NONE) {
    Item* it = ItemAt(p);
    // Hovering is enough to pick a band: the window shows its values at once.
    for (int i = 0; i < mBandCount; ++i) {
      if (it != mBandItems[i].get() || i == mCurrentControlIndex) continue;
      SelectBand(i);
      update();
      Report(QStringLiteral("equalizer_eq"), false);
      // The selection moved its Q handles: what lies under the pointer now decides the shape.
      it = ItemAt(p);
      break;
    }
    SetCursorShape(it != nullptr ? it->PressCursor() : Qt::ArrowCursor);
  }
  if (mCaptured != nullptr) mCaptured->Drag(mPlot.Clamp(p));
  e->accept();
}

void UIEqualizer::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && mCaptured != nullptr) {
    Item* it = mCaptured;
    it->Release(mPlot.Clamp(PointOf(e)));
    mCaptured = nullptr;
    mCapture = CAPTURE_NONE;
    Item* under = ItemAt(PointOf(e));
    SetCursorShape(under != nullptr ? under->PressCursor() : Qt::ArrowCursor);
    update();
    e->accept();
  }
}

// ------------------------------------------------------------------------------------------- keys

// Up and Down: the gain by 0.1 dB (with Shift 1 dB); in parametric mode Left and Right the
// frequency by one step of the fields' grid and + and - the Q by the processor's step of 0.1.
// Tab and Shift+Tab select the next and previous band. Each edit reaches the window as a drag's
// step does.
void UIEqualizer::keyPressEvent(QKeyEvent* e) {
  if (!HasSelection() || mCapture != CAPTURE_NONE) {
    QWidget::keyPressEvent(e);
    return;
  }
  tuning::EqBand band = mBands[mCurrentControlIndex];
  const bool coarse = (e->modifiers() & Qt::ShiftModifier) != 0;
  const float gainStep = coarse ? 1.0f : 0.1f;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const float sign = e->key() == Qt::Key_Up ? 1.0f : -1.0f;
      // Whole tenths, so that steps never pile up float rounding.
      const float g = std::round((band.eqGain + sign * gainStep) * 10.0f) / 10.0f;
      band.eqGain = std::clamp(g, static_cast<float>(curves::kBottomDb), static_cast<float>(curves::kTopDb));
      break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (!mDragAllDirection) {
        QWidget::keyPressEvent(e);
        return;
      }
      band.freq = std::clamp(curves::FrequencyStep(band.freq, e->key() == Qt::Key_Right), curves::kMinFreq,
                             curves::kMaxFreq);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Equal: {  // + without Shift on most layouts
      if (!mDragAllDirection) {
        QWidget::keyPressEvent(e);
        return;
      }
      const float sign = e->key() == Qt::Key_Minus ? -1.0f : 1.0f;
      const float q = std::round((band.eqFactor + sign * 0.1f) * 10.0f) / 10.0f;
      band.eqFactor = std::clamp(q, curves::kMinQ, curves::kMaxQ);
      break;
    }
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
  KeyEdit(band);
}

void UIEqualizer::KeyEdit(const tuning::EqBand& band) {
  tuning::EqBand& b = mBands[mCurrentControlIndex];
  if (b.freq == band.freq && b.eqGain == band.eqGain && b.eqFactor == band.eqFactor) return;  // at a limit
  b = band;
  mHandle[mCurrentControlIndex] = {mPlot.XOfFreq(b.freq), mPlot.YOfGain(b.eqGain)};
  mHandleRect[mCurrentControlIndex] = mPlot.BandHandle(mHandle[mCurrentControlIndex]);
  LayoutSelection();
  update();
  // A key's step is an edit like a drag's step released: the controller takes it as one.
  Report(QStringLiteral("equalizer_eq"), true);
}

bool UIEqualizer::StepSelection(bool next) {
  if (mBandCount == 0) return false;
  int i = mCurrentControlIndex;
  if (i < 0) {
    i = next ? 0 : mBandCount - 1;
  } else {
    i += next ? 1 : -1;
    if (i < 0 || i >= mBandCount) return false;
  }
  SelectBand(i);
  update();
  Report(QStringLiteral("equalizer_eq"), false);
  return true;
}

bool UIEqualizer::focusNextPrevChild(bool next) {
  // Tab walks the bands while the graph has the focus; past the last band (or before the first)
  // the focus moves on, so the keyboard is never caught here.
  if (hasFocus() && mCapture == CAPTURE_NONE && StepSelection(next)) return true;
  return QWidget::focusNextPrevChild(next);
}

void UIEqualizer::focusInEvent(QFocusEvent* e) {
  mFocused = true;
  // Reached with Tab (or Shift+Tab) and no band chosen: the first (or the last) band is chosen,
  // so that the keys act at once and a screen reader says which band they change.
  const bool byTab = e->reason() == Qt::TabFocusReason;
  if ((byTab || e->reason() == Qt::BacktabFocusReason) && !HasSelection() && mCapture == CAPTURE_NONE)
    StepSelection(byTab);
  QWidget::focusInEvent(e);
}

void UIEqualizer::focusOutEvent(QFocusEvent* e) {
  mFocused = false;
  QWidget::focusOutEvent(e);
}

bool UIEqualizer::event(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    // The numbers' sizes and the axis labels follow the font (the style sheet scales it).
    mLayoutValid = false;
    mBaseDirty = true;
    update();
  }
  if (e->type() == QEvent::DynamicPropertyChange) {
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
    SetAttribute(QString::fromLatin1(name).toLower(), property(name.constData()).toString());
  }
  return QWidget::event(e);
}

// ------------------------------------------------------------------------------------- attributes

void UIEqualizer::SetAttribute(const QString& name, const QString& value) {
  if (mStyle.SetAttribute(name, value)) {
    mBaseDirty = true;
    update();
  } else if (name == QLatin1String("bypassfont")) {
    mBypassFont = value.trimmed().toInt();
  } else if (name == QLatin1String("curvecolor")) {
    mCurveColors = controls::ParseColorList(value, kMaxCurveColors);
    mOthersDirty = true;
    update();
  } else if (name == QLatin1String("curvelogo")) {
    mCurveLogo = value;
    mLogo = value.isEmpty() ? QPixmap() : QPixmap(SkinResources::Instance().PathOf(value));
    mBaseDirty = true;
    update();
  } else if (name == QLatin1String("bkcolor") || name == QLatin1String("gridcolor") ||
             name == QLatin1String("axiscolor")) {
    (name == QLatin1String("bkcolor") ? mBkColor : name == QLatin1String("gridcolor") ? mGridColor : mAxisColor) =
        controls::ParseColor(value);
    mBaseDirty = true;
    update();
  } else if (name == QLatin1String("accessiblename")) {
    mAccessibleText = value;
    ReapplyText();
  }
}

void UIEqualizer::ReapplyText() {
  CControlUI::ReapplyText();
  if (!mAccessibleText.isEmpty()) setAccessibleName(LanguageManager::Instance().Resolve(mAccessibleText));
  UpdateDescription();
  mBaseDirty = true;  // "${all_bypass}" follows the language
  update();
}

void UIEqualizer::ShowText(const QString& /*resolved*/) {
  if (mStyle.autoCalcWidth) updateGeometry();
}

// ------------------------------------------------------------------------------------------ paint

void UIEqualizer::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  PaintTo(p);
}

void UIEqualizer::PaintGrid(QPainter& p) {
  const int s = mPlot.Scale();
  const Rect& r = mPlot.Bounds();
  QPen pen(QColor::fromRgba(mGridColor));
  pen.setWidth(Px(1, s));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
  const int y0 = static_cast<int>(mPlot.Y0());
  p.drawLine(r.left, y0, r.right, y0);
  pen.setStyle(Qt::DotLine);
  p.setPen(pen);
  for (int db : kLevelLines) {
    const int y = mPlot.YOfGain(db);
    p.drawLine(r.left, y, r.right, y);
  }
  pen.setStyle(Qt::SolidLine);
  p.setPen(pen);
  for (int f : curves::kGridFreqs) {
    if (f == curves::kMaxFreq) continue;
    const int x = mPlot.XOfFreq(f);
    p.drawLine(x, r.top, x, r.bottom);
  }
}

// Frequencies below the plot, levels to its left, in the gutters EqPlotArea leaves. A control too
// small for gutters has no labels.
void UIEqualizer::PaintAxisLabels(QPainter& p) {
  const Rect& r = mPlot.Bounds();
  if (r == mControlRect) return;
  p.setPen(QColor::fromRgba(mAxisColor));
  const QFontMetrics fm(p.font());
  const int h = fm.height();
  for (const curves::AxisTick& t : curves::kFreqTicks) {
    const QString text = QString::fromLatin1(t.text);
    const int w = fm.horizontalAdvance(text) + 2;
    const curves::Span x = curves::CentredInside(mPlot.XOfFreq(t.value), w, mControlRect.left, mControlRect.right);
    p.drawText(QRect(x.lo, r.bottom, x.hi - x.lo, mControlRect.bottom - r.bottom), Qt::AlignCenter, text);
  }
  const int gap = Px(4, mPlot.Scale());
  for (const curves::AxisTick& t : curves::kLevelTicks) {
    const curves::Span y = curves::CentredInside(mPlot.YOfGain(t.value), h, mControlRect.top, mControlRect.bottom);
    p.drawText(QRect(mControlRect.left, y.lo, r.left - gap - mControlRect.left, h), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromLatin1(t.text));
  }
}

void UIEqualizer::PaintBase(qreal dpr) {
  const QSize size = QSize(mControlRect.Width(), mControlRect.Height()) * dpr;
  if (mBase.size() != size || mBase.devicePixelRatio() != dpr) {
    mBase = QImage(size, QImage::Format_ARGB32_Premultiplied);
    mBase.setDevicePixelRatio(dpr);
  }
  mBaseDirty = false;
  if (mBase.isNull()) return;
  QPainter p(&mBase);
  const Rect& r = mPlot.Bounds();
  p.fillRect(ToQRect(mControlRect), QColor::fromRgba(mBkColor));
  PaintGrid(p);
  p.setFont(font());
  PaintAxisLabels(p);
  if (!mLogo.isNull()) {
    const QPixmap scaled = mLogo.scaled(ToQRect(r).size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawPixmap(r.left + (r.Width() - scaled.width()) / 2, r.top + (r.Height() - scaled.height()) / 2, scaled);
  } else if (mBypassed) {
    p.setPen(QColor::fromRgba(kBypassTextColor));
    const QRect box(QPoint(r.left, r.top + 40), QPoint(r.right - 1, r.bottom - 1));
    p.drawText(box, mStyle.DrawFlags(), LanguageManager::Instance().Resolve(QStringLiteral("${all_bypass}")));
  }
}

void UIEqualizer::PaintCurve(QImage& img, int ch, QRgb color, double width) {
  const dspmath::Curve& freq = (*mFreq)[ch];
  if (!mXsValid || mXsBounds != mPlot.Bounds() || mXsFreq != freq) {
    curves::EqXPositions(mPlot, freq, mXs);
    mXsFreq = freq;
    mXsBounds = mPlot.Bounds();
    mXsValid = true;
  }
  const std::vector<Point> pts = curves::EqCurvePoints(mPlot, freq, (*mLevel)[ch], mXs);
  if (pts.size() < 2 || img.isNull()) return;
  // A response curve runs left to right: stroked column by column into the picture's pixels, the
  // look of an anti-aliased pen at a small part of a general stroker's cost.
  const curves::PixelBuffer px{reinterpret_cast<uint32_t*>(img.bits()), img.width(), img.height(),
                               static_cast<int>(img.bytesPerLine() / 4)};
  curves::StrokeCurve(px, pts, color, width, mPlot.Bounds(), img.devicePixelRatio());
}

void UIEqualizer::PaintOtherCurves(qreal dpr) {
  // The channels that are not being edited are kept as a transparent picture and only drawn
  // again when they change.
  if (mOthersLayer.size() != size() * dpr || mOthersLayer.devicePixelRatio() != dpr) {
    mOthersLayer = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    mOthersLayer.setDevicePixelRatio(dpr);
  }
  mOthersLayer.fill(Qt::transparent);
  mOthersDirty = false;
  mOthersEmpty = true;
  if (mOthersLayer.isNull()) return;
  const int s = mPlot.Scale();
  const int colors = static_cast<int>(mCurveColors.size());
  for (int ch = 0; ch < mChannelCount; ++ch) {
    if (ch == mCurrentChannel || mShow[ch] == 0) continue;
    const QRgb c = ch < colors ? mCurveColors[ch] : kOtherCurveColor;
    PaintCurve(mOthersLayer, ch, c, (colors > mCurrentChannel ? 2.0 : 3.0) * s / 100);
    mOthersEmpty = false;
  }
}

void UIEqualizer::PrepareGlyphs(qreal dpr) {
  const QString key = mLabelFont.key() + QStringLiteral("/%1/%2").arg(mPlot.Scale()).arg(dpr);
  if (key == mGlyphKey) return;
  mGlyphKey = key;
  const double line = std::max(1.0, mPlot.Scale() / 100.0);
  for (int hl = 0; hl < 2; ++hl) {
    const QColor colour = QColor::fromRgba(hl != 0 ? kHighlightColor : kLabelColor);
    for (int i = 0; i < kBands; ++i) {
      QImage& g = mGlyph[hl][i];
      g = QImage(QSize(mLabelSize[i].w, mLabelSize[i].h) * dpr, QImage::Format_ARGB32_Premultiplied);
      g.setDevicePixelRatio(dpr);
      g.fill(Qt::transparent);
      QPainter gp(&g);
      gp.setFont(mLabelFont);
      gp.setPen(colour);
      gp.drawText(QRect(0, 0, mLabelSize[i].w, mLabelSize[i].h), Qt::AlignCenter, QString::number(i + 1));
    }
    const int d = 2 * std::max(2, Px(4, mPlot.Scale()));
    QImage& m = mMarker[hl];
    m = QImage(QSize(d, d) * dpr, QImage::Format_ARGB32_Premultiplied);
    m.setDevicePixelRatio(dpr);
    m.fill(Qt::transparent);
    QPainter mp(&m);
    mp.setRenderHint(QPainter::Antialiasing, true);
    mp.setPen(QPen(QColor::fromRgba(0xFF000000), line));
    mp.setBrush(colour);
    mp.drawEllipse(QRectF(line / 2, line / 2, d - line, d - line));
  }
}

void UIEqualizer::PaintBand(QPainter& p, int i) const {
  const int hl = i == mCurrentControlIndex ? 1 : 0;
  const Rect m = curves::MarkerBox(mPlot, mHandle[i]);
  p.drawImage(QPoint(m.left, m.top), mMarker[hl]);
  if (!mLabelRect[i].IsEmpty()) p.drawImage(QPoint(mLabelRect[i].left, mLabelRect[i].top), mGlyph[hl][i]);
}

void UIEqualizer::PaintTo(QPainter& p) {
  // The handles are pixel positions: a new size or display scale places them afresh.
  if (!mLayoutValid || mControlRect != Rect{0, 0, width(), height()} || mPlot.Scale() != Scale()) {
    FullLayout();
  } else {
    IncrementalLayout();
  }
  const int s = mPlot.Scale();
  const qreal dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  if (mBaseDirty || mBase.size() != size() * dpr || mBase.devicePixelRatio() != dpr) PaintBase(dpr);
  if (mOthersDirty || mOthersLayer.size() != size() * dpr || mOthersLayer.devicePixelRatio() != dpr)
    PaintOtherCurves(dpr);
  if (mBase.isNull()) return;

  // A frame is put together in a picture of its own and shown in one piece: the base as it is
  // kept, the overlay, the other channels' picture, the current curve, then handles and texts.
  if (mFrame.size() != mBase.size() || mFrame.devicePixelRatio() != dpr) {
    mFrame = QImage(mBase.size(), QImage::Format_ARGB32_Premultiplied);
    mFrame.setDevicePixelRatio(dpr);
  }
  std::memcpy(mFrame.bits(), mBase.constBits(), static_cast<size_t>(mBase.sizeInBytes()));
  if (mOverlay != nullptr || !mOthersEmpty) {
    QPainter fp(&mFrame);
    if (mOverlay != nullptr) {
      fp.save();
      fp.setClipRect(ToQRect(mPlot.Bounds()));
      mOverlay->Paint(fp, mPlot, mCurrentChannel, std::span(mBands.data(), static_cast<size_t>(mBandCount)));
      fp.restore();
    }
    if (!mOthersEmpty) fp.drawImage(QPoint(0, 0), mOthersLayer);
  }
  const int colors = static_cast<int>(mCurveColors.size());
  if (mCurrentChannel >= 0 && mCurrentChannel < kChannels) {
    const QRgb c = mCurrentChannel < colors ? mCurveColors[mCurrentChannel] : kCurrentCurveColor;
    PaintCurve(mFrame, mCurrentChannel, c, 2.0 * s / 100);
  }

  {
    PrepareGlyphs(dpr);
    QPainter fp(&mFrame);
    fp.setFont(mLabelFont);
    for (int i = 0; i < mBandCount; ++i) {
      if (i != mCurrentControlIndex) mBandItems[i]->Paint(fp);
    }
    if (HasSelection()) mBandItems[mCurrentControlIndex]->Paint(fp);  // on top
    if (HasSelection()) {
      fp.setPen(QColor::fromRgba(kHighlightColor));
      fp.drawText(ToQRect(mReadoutRect), mStyle.DrawFlags(), mReadout);
      for (auto& q : mQItems) q->Paint(fp);
    }
    mHpItem->Paint(fp);
    mLpItem->Paint(fp);
  }
  p.drawImage(QPoint(0, 0), mFrame);
}
