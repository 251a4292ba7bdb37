/*
 * Turns four number fields and a mode box into fit options, has the equalizer manager compute a
 * fit, and keeps the result until it is applied or goes stale. InitWindow fills the fields and
 * runs the first fit. RunFit stores a result only after the input checks and the fit itself have
 * succeeded, and MarkStale drops it as soon as an input changes. Apply works from that stored
 * result alone, so what reaches the output is the fit whose errors are on display.
 */
#include "ui/windows/FitEqWnd.h"

#include <QApplication>
#include <QCursor>
#include <cmath>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"

namespace {

QString Tr(const char* key) {
  return LanguageManager::Instance().Resolve(QString::fromLatin1(key));
}

// The whole text must be one finite number within lo..hi.
bool ReadValue(const CEditUI* edit, double lo, double hi, double& out) {
  if (edit == nullptr) return false;
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

int CurrentOutput(EqualizerManager& eq) {
  // The model's channel serves as a zero-based index, so it is forced into range; -1 becomes 0.
  return std::clamp(eq.Model().live.currChannel, 0, tuning::kChannelCount - 1);
}

}  // namespace

CFitEqWnd::CFitEqWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {}

bool CFitEqWnd::Parametric() const {
  // A layout without the check box counts as parametric.
  return mParametric == nullptr || mParametric->GetCheck();
}

void CFitEqWnd::InitWindow() {
  CDialogBase::InitWindow();
  const int ch = CurrentOutput(mEq);
  mBandCount = static_cast<int>(tuning::BandsOf(std::as_const(mEq.Model().live), ch).size());
  double lo = 20.0, hi = 20000.0;
  eqfit::DefaultFitRange(mBandCount, lo, hi);
  const std::string target = mEq.MeasurementName(ch, true);
  SetTextOf(QStringLiteral("fit_source"),
            screen_text::Formatted(Tr("${fit_source}"),
                                   {QString::number(ch + 1), QString::fromStdString(mEq.MeasurementName(ch, false)),
                                    target.empty() ? Tr("${fit_flat}") : QString::fromStdString(target)}));
  mLo = FindControl<CEditUI>(QStringLiteral("fit_lo"));
  mHi = FindControl<CEditUI>(QStringLiteral("fit_hi"));
  mBands = FindControl<CEditUI>(QStringLiteral("fit_bands"));
  mBoost = FindControl<CEditUI>(QStringLiteral("fit_boost"));
  mParametric = FindControl<CCheckBoxUI>(QStringLiteral("fit_parametric"));
  mResult = FindControl<CLabelUI>(QStringLiteral("fit_result"));
  const eqfit::FitOptions defaults;
  // The band field starts at the smaller of the default and what the output has: a default of 10
  // with 6 bands would show 6.
  const std::pair<CEditUI*, QString> start[] = {{mLo, QString::number(lo)},
                                                {mHi, QString::number(hi)},
                                                {mBands, QString::number(std::min(defaults.bands, mBandCount))},
                                                {mBoost, QString::number(defaults.maxBoostDb)}};
  for (const auto& [edit, text] : start) {
    if (edit == nullptr) continue;
    edit->SetText(text);
    // Connected after the text is set, so filling in the start values does not count as a change.
    connect(edit, &QLineEdit::textChanged, this, &CFitEqWnd::MarkStale);
  }
  if (mParametric != nullptr) {
    mParametric->SetCheck(true);
    connect(mParametric, &QCheckBox::toggled, this, [this] {
      if (mBands != nullptr) mBands->SetEnabled(Parametric());
      MarkStale();
    });
  }
  RunFit();
}

void CFitEqWnd::MarkStale() {
  mFit.reset();
  if (mResult != nullptr) mResult->SetText(Tr("${fit_stale}"));
  if (CControlUI* apply = FindControl(QStringLiteral("confirm_btn"))) apply->SetEnabled(false);
}

bool CFitEqWnd::RunFit() {
  // The old result goes first, so each early return below leaves no fit to apply and the button
  // greyed.
  MarkStale();
  eqfit::FitOptions o;
  o.mode = Parametric() ? eqfit::FitMode::kParametric : eqfit::FitMode::kGraphic;
  double bands = o.bands;
  QStringList bad;
  if (!ReadValue(mLo, tuning::kMinFrequency, tuning::kMaxFrequency, o.loHz)) bad << Tr("${fit_from}");
  // The two limits are compared only when the lower one could be read; equal limits are refused,
  // so 100 to 100 names the upper field.
  if (!ReadValue(mHi, tuning::kMinFrequency, tuning::kMaxFrequency, o.hiHz) || (bad.isEmpty() && o.hiHz <= o.loHz))
    bad << Tr("${fit_to}");
  // A fraction such as 5.5 is refused, not rounded. In graphic mode the field is not read and the
  // default count stays in the options.
  if (o.mode == eqfit::FitMode::kParametric && (!ReadValue(mBands, 1, mBandCount, bands) || bands != std::floor(bands)))
    bad << Tr("${fit_bands}");
  if (!ReadValue(mBoost, 0.0, tuning::kMaxBandGain, o.maxBoostDb)) bad << Tr("${fit_boost}");
  if (!bad.isEmpty()) {
    if (mResult != nullptr)
      mResult->SetText(Tr("${fit_bad_input}") + QLatin1Char(' ') + bad.join(QStringLiteral(", ")));
    return false;
  }
  o.bands = static_cast<int>(bands);
  eqfit::FitResult fit;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  const bool done = mEq.FitCurrentOutput(o, fit);
  QApplication::restoreOverrideCursor();
  if (!done) {
    if (mResult != nullptr) mResult->SetText(Tr("${fit_needs_measurement}"));
    return false;
  }
  int used = 0;
  // Bands left at exactly 0 dB are not counted: gains of 3, 0 and -2 give 2.
  for (const eqfit::BandValues& b : fit.bands) used += b.gainDb != 0.0f ? 1 : 0;
  // The mode is kept beside the result because Apply has to pass on the two that belong together.
  mMode = o.mode;
  mFit = fit;
  if (mResult != nullptr)
    mResult->SetText(screen_text::Formatted(
        Tr("${fit_result}"),
        {QString::number(fit.rmsBeforeDb, 'f', 2), QString::number(fit.rmsAfterDb, 'f', 2), QString::number(used)}));
  if (CControlUI* apply = FindControl(QStringLiteral("confirm_btn"))) apply->SetEnabled(true);
  return true;
}

bool CFitEqWnd::Apply() {
  if (!mFit) return false;
  DebugLogA("fit applied: %zu bands\n", mFit->bands.size());
  mEq.ApplyFitToCurrentOutput(*mFit, mMode);
  Close(1);
  return true;
}

void CFitEqWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName();
  if (name.compare(QLatin1String("confirm_btn"), Qt::CaseInsensitive) == 0) {
    Apply();
    return;
  }
  if (name == QLatin1String("fit_run")) {
    RunFit();
    return;
  }
  CDialogBase::OnClick(msg);
}

int OpenFitEqWnd(QWidget* parent, EqualizerManager& eq) {
  // Tested before the window exists; the refusal returns 0, which a caller cannot tell from a
  // cancel.
  if (eq.MeasurementOf(CurrentOutput(eq)) == nullptr) {
    if (platform::Dialogs* d = eq.GetDialogs())
      d->ShowMsg(0, "${tips}", "${fit_needs_measurement}", {"${confirm}", "", ""}, 1);
    return 0;
  }
  CFitEqWnd wnd(eq);
  if (!wnd.CreateOver(parent, QStringLiteral("FitEqWnd"))) return -1;
  return wnd.ShowModal();
}
