#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dspmath/ResponseMath.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/ControlAttributes.h"
#include "ui/controls/CurveGeometry.h"
#include "ui/controls/CurveSink.h"
#include "ui/kit/ControlUI.h"

class QPainter;
class CurveOverlay;

// The response graph of the main page: the curves of the output channels, the current channel's
// bands as numbered handles, the selected band's read-out and Q handles, and the crossover
// handles "H" and "L". Dragging a handle changes the control's own copy of the value and notifies
// the window ("equalizer_eq", "equalizer_hp", "equalizer_lp"); the window reads the new value back.
//
// The graph is a small canvas: every handle is an item with a hit box, a drag and a paint step,
// all placed by the arithmetic of CurveGeometry. The setters may be called from any thread: off
// the UI thread they are queued to it, so a paint never sees a half-copied curve. Any number of
// setter calls between two frames cost one paint.
class UIEqualizer : public QWidget, public CControlUI {
  Q_OBJECT
 public:
  static constexpr int kChannels = 8;
  static constexpr int kBands = tuning::kMaxBands;
  static constexpr int kMaxCurveColors = 12;

  enum CaptureState { CAPTURE_NONE = 0, INDEX_CAPTURED = 1, FACTOR_CAPTURED = 2, HP_CAPTURED = 3, LP_CAPTURED = 4 };

  using CurveSet = std::array<dspmath::Curve, kChannels>;
  using ShowFlags = std::array<int32_t, kChannels>;

  explicit UIEqualizer(QWidget* parent = nullptr);
  ~UIEqualizer() override;

  QString GetClass() const { return QStringLiteral("UIEqualizer"); }
  // "Curve" answers with the control itself.
  void* GetInterface(const QString& name);

  // The current channel's bands (at most 31 are taken) and the selected one (-1: none).
  void setEqBands(const tuning::EqBand* bands, int count, int current);
  // Crossover handle frequencies; a value outside 20..20000 hides its handle (-1).
  void setCurEqHpLp(int hpFreq, int lpFreq);
  // Curves of `count` channels (at most 8); a count of 0 or less keeps the curves shown.
  void setCurves(const CurveSet& freq, const CurveSet& level, int count, int current, const ShowFlags& show);
  // Parametric mode (true: bands move in frequency and gain, Q handles shown) or graphic mode.
  void setDragAllDirection(bool all);
  // Whether the current channel's EQ is bypassed: only then the graph says "${all_bypass}" (a flat
  // EQ that is in use is not bypassed).
  void setBypassed(bool bypassed);
  bool IsBypassed() const { return mBypassed; }

  // Where drags are reported; without a sink they are notifications to the window.
  void SetSink(CurveSink* sink) { mSink = sink; }
  // Curves drawn under the channels' curves (CurveOverlay.h); not owned, null for none.
  void SetOverlay(CurveOverlay* overlay) {
    mOverlay = overlay;
    update();
  }

  // Read back after a notification.
  int GetBandCount() const { return mBandCount; }
  // Band i of the table; a default band for an index outside it.
  tuning::EqBand GetEqBand(int i) const;
  int GetCurrentControlIndex() const { return mCurrentControlIndex; }
  int GetHpFreq() const { return mHpFreq; }
  int GetLpFreq() const { return mLpFreq; }
  bool GetDragAllDirection() const { return mDragAllDirection; }
  int GetCaptureState() const { return mCapture; }
  // The curves as last handed over: how many channels, which one is current, which are shown.
  int GetChannelCount() const { return mChannelCount; }
  int GetCurrentChannel() const { return mCurrentChannel; }
  bool IsChannelShown(int ch) const { return ch >= 0 && ch < kChannels && mShow[ch] != 0; }
  bool IsFocused() const { return mFocused; }

  // The layout's attributes ("curvecolor", "curvelogo", "bypassfont", "bkcolor", the label-like
  // text settings, "accessiblename"); the dynamic properties of the layout arrive here.
  void SetAttribute(const QString& name, const QString& value);
  QVector<QRgb> GetCurveColors() const { return mCurveColors; }
  bool GetAutoCalcWidth() const { return mStyle.autoCalcWidth; }
  void SetAutoCalcWidth(bool on) { mStyle.autoCalcWidth = on; }

  // Paints the whole control into p as a paint event would (offscreen pictures, benchmarks).
  void PaintTo(QPainter& p);
  // Where the handles are now (tests): band i's handle point and box, the Q and crossover boxes.
  curves::Point HandlePoint(int i) const;
  curves::Rect HandleRect(int i) const;
  curves::Rect QHandleRect(bool right) const { return mQRect[right ? 1 : 0]; }
  curves::Rect HpRect() const { return mHpRect; }
  curves::Rect LpRect() const { return mLpRect; }
  curves::Rect ReadoutRect() const { return mReadoutRect; }
  // Where band i's number is drawn (empty: left out for want of room) and its marker.
  curves::Rect LabelRect(int i) const;
  curves::Rect MarkerRect(int i) const;
  QString ReadoutText() const { return mReadout; }
  // The plot as it was last laid out.
  const curves::EqPlot& Plot() const { return mPlot; }
  // The display scale in percent, from the window the control lives in (100 without one).
  int Scale() const;

  void ReapplyText() override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void ShowText(const QString& /*resolved*/) override;

 private:
  // A handle moved or was let go: to the sink when there is one, else a notification.
  void Report(const QString& type, bool released);
  CurveSink* mSink = nullptr;
  CurveOverlay* mOverlay = nullptr;
  class Item;
  class BandItem;
  class QHandleItem;
  class CrossoverItem;
  friend class BandItem;
  friend class QHandleItem;
  friend class CrossoverItem;

  void FullLayout();
  void IncrementalLayout();
  void LayoutSelection();
  // Band numbers placed anew: around the markers, the read-out and the crossover handles.
  void LayoutLabels();
  // The band numbers' sizes and pictures for the font, scale and pixel ratio in use.
  void PrepareGlyphs(qreal dpr);
  void PaintBand(QPainter& p, int i) const;
  void UpdateDescription();
  void SelectBand(int i);
  // A key's edit of the selected band, told to the window as a drag step is.
  void KeyEdit(const tuning::EqBand& band);
  // Tab and Shift+Tab: the next or previous band; false past the last or the first.
  bool StepSelection(bool next);
  bool HasSelection() const { return mCurrentControlIndex >= 0 && mCurrentControlIndex < mBandCount; }
  // The item under p in the order the button-down test uses, or null.
  Item* ItemAt(curves::Point p);
  void PaintGrid(QPainter& p);
  void PaintAxisLabels(QPainter& p);
  // The background, grid, axis labels and the bypass text or logo: drawn again only when one of
  // them, the size or the scale changes.
  void PaintBase(qreal dpr);
  void PaintCurve(QImage& img, int ch, QRgb color, double width);
  void PaintOtherCurves(qreal dpr);
  void SetCursorShape(Qt::CursorShape shape);
  void ApplyEqBands(const std::vector<tuning::EqBand>& bands, int current);
  void ApplyCurves(const CurveSet& freq, const CurveSet& level, int count, int current, const ShowFlags& show);
  bool OnUiThread() const;

  // Band table and handles.
  std::array<tuning::EqBand, kBands> mBands{};
  std::array<curves::Point, kBands> mHandle{};
  std::array<curves::Rect, kBands> mHandleRect{};
  int mBandCount = 0;
  int mCurrentControlIndex = -1;
  int mCapture = CAPTURE_NONE;
  bool mDragAllDirection = false;
  int mHpFreq = -1;
  int mLpFreq = -1;
  curves::Rect mHpRect;
  curves::Rect mLpRect;
  std::array<curves::Rect, 2> mQRect{};
  QString mReadout;
  curves::Rect mReadoutRect;
  std::array<curves::Rect, kBands> mLabelRect{};
  std::array<curves::Size, kBands> mLabelSize{};
  QFont mLabelFont;
  // Band numbers and markers drawn once per font and scale: [0] plain, [1] highlighted.
  std::array<std::array<QImage, kBands>, 2> mGlyph;
  std::array<QImage, 2> mMarker;
  QString mGlyphKey;
  bool mBypassed = false;
  bool mFocused = false;

  // Curves.
  std::unique_ptr<CurveSet> mFreq;
  std::unique_ptr<CurveSet> mLevel;
  int mChannelCount = 0;
  int mCurrentChannel = 0;
  ShowFlags mShow{};

  // Plot: the control's rectangle as last laid out, and the plot within it.
  curves::Rect mControlRect;
  curves::EqPlot mPlot;
  QImage mBase;
  bool mBaseDirty = true;
  bool mLayoutValid = false;
  // The curves of the channels other than the current one, drawn once per change.
  QImage mOthersLayer;
  bool mOthersEmpty = true;
  // The frame put together from the pictures above and what changes on every frame.
  QImage mFrame;
  bool mOthersDirty = true;
  // Screen x of the frequencies last drawn: every channel shares the grid, so they are computed
  // once per grid and plot.
  std::array<int, dspmath::kCurvePoints> mXs{};
  dspmath::Curve mXsFreq{};
  curves::Rect mXsBounds;
  bool mXsValid = false;

  // Canvas items: one per band, the two Q handles, H and L, in hit-test order.
  std::vector<std::unique_ptr<Item>> mBandItems;
  std::array<std::unique_ptr<Item>, 2> mQItems;
  std::unique_ptr<Item> mHpItem;
  std::unique_ptr<Item> mLpItem;
  Item* mCaptured = nullptr;

  // Look.
  controls::TextStyle mStyle;
  int mBypassFont = -1;
  QString mCurveLogo;
  QPixmap mLogo;
  QVector<QRgb> mCurveColors;
  QRgb mBkColor = 0xFF0F1216;
  QRgb mGridColor = 0xFF444444;
  QRgb mAxisColor = 0xFF8A94A3;
  QString mAccessibleText;
  Qt::CursorShape mCursor = Qt::ArrowCursor;
};
