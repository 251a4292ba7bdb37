/*
 * Turns typed speaker distances and a cabin temperature into output delays. InitWindow fills the
 * fields from the live profile and connects them, so each edit runs Recompute, which reads every
 * field again, converts to centimetres and refreshes the delays, the message and the confirm
 * button together. Apply repeats that pass and gives the controller the delays, distances and
 * temperature of the same computation.
 */
#include "ui/windows/TimeAlignWnd.h"

#include <cmath>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SimpleControls.h"

namespace {

// A typed number: the whole text must be one ("" is 0, for an empty output).
bool ReadNumber(const QString& text, double& out) {
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    out = 0.0;
    return true;
  }
  bool ok = false;
  out = t.toDouble(&ok);
  return ok && std::isfinite(out);
}

QString Tr(const QString& key) {
  return LanguageManager::Instance().Resolve(key);
}

}  // namespace

CTimeAlignWnd::CTimeAlignWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {}

bool CTimeAlignWnd::Inches() const {
  return mEq.DelayUnit() == screen_text::kInch;
}

void CTimeAlignWnd::InitWindow() {
  CDialogBase::InitWindow();
  const tuning::TuningProfile& live = mEq.Model().live;
  const double perUnit = Inches() ? tuning::kCmPerInch : 1.0;
  if (auto* head = FindControl<CLabelUI>(QStringLiteral("align_head_distance")))
    head->SetText(QStringLiteral("%1 (%2)").arg(Tr(QStringLiteral("${align_distance}")),
                                                Inches() ? QStringLiteral("in") : QStringLiteral("cm")));
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    if (auto* name = FindControl<CLabelUI>(QStringLiteral("align_name_%1").arg(ch))) {
      const tuning::ChannelType& type = tuning::ChannelTypeOf(live.outputs[ch]);
      name->SetText(QStringLiteral("CH%1  %2")
                        .arg(ch + 1)
                        .arg(Tr(QString::fromUtf8(type.channelLabel.data(), type.channelLabel.size()))));
    }
    mDelay[ch] = FindControl<CLabelUI>(QStringLiteral("align_delay_%1").arg(ch));
    mDistance[ch] = FindControl<CEditUI>(QStringLiteral("align_dist_%1").arg(ch));
    if (mDistance[ch] == nullptr) continue;
    mDistance[ch]->SetAccessibleText(QStringLiteral("${acc_align_distance}"), {QString::number(ch + 1)});
    // The profile keeps centimetres; the field shows the window's unit with one decimal, so 100 cm
    // appears as 39.4 in inches. A distance of zero gives an empty field, which ReadNumber reads
    // back as 0.
    const double d = live.speakerDistance[ch] / perUnit;
    mDistance[ch]->SetText(d > 0.0 ? QString::number(std::round(d * 10.0) / 10.0) : QString());
    // Connected after SetText, so filling the fields does not run Recompute while later channels
    // still have null pointers and would count as bad. The call at the end of InitWindow does the
    // first computation.
    connect(mDistance[ch], &QLineEdit::textChanged, this, &CTimeAlignWnd::Recompute);
  }
  mTemperature = FindControl<CEditUI>(QStringLiteral("align_temp"));
  if (mTemperature != nullptr) {
    mTemperature->SetText(QString::number(static_cast<double>(live.cabinTemperature)));
    connect(mTemperature, &QLineEdit::textChanged, this, &CTimeAlignWnd::Recompute);
  }
  mMessage = FindControl<CLabelUI>(QStringLiteral("align_msg"));
  Recompute();
}

void CTimeAlignWnd::Recompute() {
  const double perUnit = Inches() ? tuning::kCmPerInch : 1.0;
  QStringList bad;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    double v = 0.0;
    // A missing field counts as bad, just like unreadable text. The value goes back to 0 so that
    // no infinity or NaN from ReadNumber reaches the computation.
    if (mDistance[ch] == nullptr || !ReadNumber(mDistance[ch]->text(), v)) {
      bad << QStringLiteral("CH%1").arg(ch + 1);
      v = 0.0;
    }
    mCm[ch] = static_cast<float>(v * perUnit);
  }
  double t = tuning::kDefaultCabinTemperature;
  // Without a temperature field the default stays in t. An empty field reads as 0 degrees, not as
  // the default.
  const bool tempOk = mTemperature == nullptr || ReadNumber(mTemperature->text(), t);
  mCelsius = t;
  mResult = tuning::ComputeAlignment(mCm, mCelsius);
  mFieldsValid = bad.isEmpty() && tempOk;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    if (mDelay[ch] == nullptr) continue;
    // One bad field replaces all delays with a dash. Valid delays are shown in milliseconds even
    // when distances are in inches.
    const bool shown = mFieldsValid && mResult.result == tuning::Alignment::Result::kOk;
    mDelay[ch]->SetText(shown ? screen_text::Delay(mResult.delayMs[ch], screen_text::kMs) : QStringLiteral("-"));
  }
  // One message at a time: unreadable distances come first, then the temperature, then what the
  // computation refused. A kBadInput result that lists no outputs is taken to mean the
  // temperature.
  QString message;
  if (!bad.isEmpty()) {
    message = Tr(QStringLiteral("${align_bad_distance}")) + QLatin1Char(' ') + bad.join(QStringLiteral(", "));
  } else if (!tempOk || (mResult.result == tuning::Alignment::Result::kBadInput && mResult.outputs.empty())) {
    message = Tr(QStringLiteral("${align_bad_temperature}"));
  } else if (mResult.result != tuning::Alignment::Result::kOk) {
    QStringList outs;
    // These numbers are printed as they come, without the + 1 that the channel indexes above need.
    for (int n : mResult.outputs) outs << QStringLiteral("CH%1").arg(n);
    message =
        Tr(mResult.result == tuning::Alignment::Result::kSpreadTooLarge ? QStringLiteral("${align_too_far}")
                                                                        : QStringLiteral("${align_bad_distance}")) +
        QLatin1Char(' ') + outs.join(QStringLiteral(", "));
  }
  if (mMessage != nullptr) mMessage->SetText(message);
  if (auto* apply = FindControl(QStringLiteral("confirm_btn")))
    apply->SetEnabled(mFieldsValid && mResult.result == tuning::Alignment::Result::kOk);
}

// The button is enabled under the same condition, but Apply is public and checks for itself. On
// refusal the message set by Recompute stays in view.
bool CTimeAlignWnd::Apply() {
  Recompute();
  if (!mFieldsValid || mResult.result != tuning::Alignment::Result::kOk) return false;
  DebugLogA("time alignment applied at %.1f C\n", mCelsius);
  mEq.ApplyTimeAlignment(mResult.delayMs, mCm, static_cast<float>(mCelsius));
  Close(1);
  return true;
}

void CTimeAlignWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender->GetName().compare(QLatin1String("confirm_btn"), Qt::CaseInsensitive) == 0) {
    Apply();
    return;
  }
  CDialogBase::OnClick(msg);
}

// Returns -1 when the window cannot be created, otherwise the modal result, which is 1 after
// Apply.
int OpenTimeAlignWnd(QWidget* parent, EqualizerManager& eq) {
  CTimeAlignWnd wnd(eq);
  if (!wnd.CreateOver(parent, QStringLiteral("TimeAlignWnd"))) return -1;
  return wnd.ShowModal();
}
