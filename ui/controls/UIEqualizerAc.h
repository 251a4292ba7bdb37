#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "dspmath/ResponseMath.h"
#include "ui/controls/ControlAttributes.h"
#include "ui/controls/CurveGeometry.h"
#include "ui/kit/ControlUI.h"

class QPainter;

// The calibration window's graph: per channel the measured spectrum (121 points) and the response
// of the EQ the calibration computed (512 points), +20 to -20 dB, fixed colours, no handles.
// The two sets have their own show flags. Setters may be called from any thread (queued to the
// UI thread); repaints are coalesced.
class UIEqualizerAc : public QWidget, public CControlUI {
  Q_OBJECT
 public:
  static constexpr int kChannels = 8;
  static constexpr int kSpectrumPoints = 121;
  using EqSet = std::array<dspmath::Curve, kChannels>;
  using SpectrumCurve = std::array<double, kSpectrumPoints>;
  using SpectrumSet = std::array<SpectrumCurve, kChannels>;
  using ShowFlags = std::array<int32_t, kChannels>;

  // Channel colours of the EQ curves and of the spectra.
  static constexpr std::array<QRgb, kChannels> kEqColors = {0xFFFF0000, 0xFFFF8040, 0xFFFFFF37, 0xFFB7FF4A,
                                                            0xFF00AEAE, 0xFF0000E3, 0xFF8600FF, 0xFFF00078};
  static constexpr std::array<QRgb, kChannels> kSpectrumColors = {0xFFEF0000, 0xFFEF7030, 0xFFEFEF27, 0xFFA7EF3A,
                                                                  0xFF009E9E, 0xFF0000D3, 0xFF7600EF, 0xFFE00068};

  explicit UIEqualizerAc(QWidget* parent = nullptr);
  ~UIEqualizerAc() override;

  QString GetClass() const { return QStringLiteral("UIEqualizerAc"); }
  void* GetInterface(const QString& name);

  // Each does nothing for a count of 0 or less; otherwise clears its whole set and takes the
  // first `count` channels (at most 8) with the flags.
  void setEqCurvesAc(const EqSet& freq, const EqSet& level, int count, const ShowFlags& show);
  void setSpectrumCurves(const SpectrumSet& freq, const SpectrumSet& gain, int count, const ShowFlags& show);

  // "align", "valign", "endellipsis", "wordbreak", "noprefix", "font", "textcolor",
  // "disabledtextcolor", "textpadding", "autocalcwidth" and "bkcolor".
  void SetAttribute(const QString& name, const QString& value);
  bool IsFocused() const { return mFocused; }
  // The show flags last handed with each set.
  const ShowFlags& EqShowFlags() const { return mEqShow; }
  const ShowFlags& SpectrumShowFlags() const { return mSpecShow; }
  void PaintTo(QPainter& p);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void ApplyEq(const EqSet& freq, const EqSet& level, int count, const ShowFlags& show);
  void ApplySpectrum(const SpectrumSet& freq, const SpectrumSet& gain, int count, const ShowFlags& show);

  std::unique_ptr<EqSet> mEqFreq;
  std::unique_ptr<EqSet> mEqLevel;
  int mEqCount = 0;
  ShowFlags mEqShow{};
  std::unique_ptr<SpectrumSet> mSpecFreq;
  std::unique_ptr<SpectrumSet> mSpecGain;
  int mSpecCount = 0;
  ShowFlags mSpecShow{};
  controls::TextStyle mStyle;
  QRgb mBkColor = 0xFF0F1216;
  bool mFocused = false;
};
