/*
 * Edits the input threshold and shows live noise levels beside it. Typed values, step messages and
 * arrow keys all end in Commit, which clamps the value, rewrites the field and passes it to the
 * manager. Separately, a timer asks the link for noise, and the replies come back through
 * HandleMessage, which fills the labels and bars that InitWindow looked up. Closing stops the
 * timer and gives up the link's panel window.
 */
#include "ui/windows/NoiseThresholdWnd.h"

#include <QKeyEvent>
#include <algorithm>

#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SimpleControls.h"

CNoiseThresholdWnd::CNoiseThresholdWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {}

void CNoiseThresholdWnd::InitWindow() {
  CDialogBase::InitWindow();
  DebugLogA("screen size %d x %d\n", width(), height());
  mEdit = FindControl<CEditUI>(QStringLiteral("value_edt"));
  ShowThreshold(mEq.Model().live.inputThreshold);
  // The clamp keeps every later index below mInputs inside the bar and label arrays.
  mInputs = std::clamp(tuning::InputCountOf(mEq.Model().live.source), 0, static_cast<int>(mBars.size()));
  for (int i = 0; i < static_cast<int>(mBars.size()); ++i) {
    mBars[i] = FindControl<CProgressUI>(QStringLiteral("progress_%1").arg(i));
    mNoise[i] = FindControl<CLabelUI>(QStringLiteral("noise_%1").arg(i));
    if (mBars[i] != nullptr) mBars[i]->SetValue(-100);
    for (const char* pattern : {"in_%1", "prg_group_%1"}) {
      // With 4 inputs, rows 0 to 3 stay visible and rows 4 and 5 are hidden.
      if (CControlUI* c = FindControl(QString::fromLatin1(pattern).arg(i))) c->SetVisible(i < mInputs);
    }
  }
  // Registered before the timer starts, so that the first reply already has a window to go to.
  mEq.Link().SetPanelHwnd(GetHWND());
  if (mEq.Link().IsDeviceOpen() && mInputs > 0) {
    SetTimer(kPollTimer, kPollMs);
    mPolling = true;
  }
}

void CNoiseThresholdWnd::ShowThreshold(int value) {
  if (mEdit == nullptr) return;
  if (value < -60) {
    mEdit->SetText(QStringLiteral("${off}"));
  } else {
    mEdit->SetText(QStringLiteral("%1dBu").arg(value));
  }
}

void CNoiseThresholdWnd::Commit(int step) {
  if (mEdit == nullptr) return;
  const QString text = mEdit->text();
  // The field may hold the translated word for off instead of a number, so it is compared with the
  // text resolved for the current language.
  const int typed = text == LanguageManager::Instance().Resolve(QStringLiteral("${off}")) ? kOff : LeadingInt(text);
  // Off is one step below the lowest level: stepping up from off gives -61 + 1 = -60, stepping
  // down from -60 gives off again, and a typed 0 becomes -40.
  const int value = std::clamp(typed + step, kOff, kMax);
  DebugLogA("on input threshold edit change to %d dB\n", value);
  ShowThreshold(value);
  mEq.SetNoiseThreshold(value);
}

void CNoiseThresholdWnd::PollNoise() {
  if (mStopping || mInputs <= 0) return;
  // The second argument is the last input's index, not a count: 4 inputs ask for 0 to 3. With no
  // inputs it would wrap to 255, which the check above prevents.
  mEq.Link().Get_Input_Noise(0, static_cast<uint8_t>(mInputs - 1), false);
}

void CNoiseThresholdWnd::OnTimer(int id) {
  DebugLogA("WM_TIMER %d\n", id);
  if (id == kPollTimer) PollNoise();
}

void CNoiseThresholdWnd::HandleMessage(platform::Message& msg, bool& handled) {
  if (msg.id != device::WM_DSP_VALUE || msg.wParam != device::INPUT_NOISE) return;
  // Marked as handled even when the record turns out to be absent.
  handled = true;
  const auto* rec = msg.RecordAs<device::InputNoiseReply>();
  if (rec == nullptr) return;
  const float* n = rec->noise;
  DebugLogA("input noise value %.1f %.1f %.1f %.1f %.2f %.1f\n", n[0], n[1], n[2], n[3], n[4], n[5]);
  // Inputs beyond the source's are not shown, whatever the reply carries.
  for (int i = 0; i < mInputs; ++i) {
    if (mNoise[i] != nullptr) mNoise[i]->SetText(QString::asprintf(" %.1f", static_cast<double>(n[i])));
    // The bar takes whole numbers and the cast drops the fraction, so -72.6 shows as -72 while the
    // label keeps the decimal.
    if (mBars[i] != nullptr) mBars[i]->SetValue(static_cast<int>(n[i]));
  }
}

void CNoiseThresholdWnd::Notify(TNotifyUI& msg) {
  DebugLogA("Notify %s\n", msg.sType.toUtf8().constData());
  if (msg.pSender != nullptr && msg.pSender->GetName() == QLatin1String("value_edt")) {
    const QString& type = msg.sType;
    // Each committed value is a step of the main window's undo history; a key held down is one.
    const EqualizerManager::GestureScope gesture(mEq, "noise threshold", msg.pSender,
                                                 EqualizerManager::GestureContinues(type),
                                                 EqualizerManager::GestureEnds(type));
    if (type == QLatin1String(DUI_MSGTYPE_RETURN) || type == QLatin1String(DUI_MSGTYPE_KILLFOCUS)) {
      Commit();
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP)) {
      Commit(1);
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN)) {
      Commit(-1);
    }
  }
  CDialogBase::Notify(msg);
}

void CNoiseThresholdWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName().toLower();
  // Polling ends before the base class acts on the button.
  if (name == QLatin1String("confirm_btn") || name == QLatin1String("cancel_btn")) StopPolling();
  CDialogBase::OnClick(msg);
}

void CNoiseThresholdWnd::keyPressEvent(QKeyEvent* e) {
  // Up and Down step the threshold wherever the focus is in the window.
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    const EqualizerManager::GestureScope gesture(mEq, "noise threshold", mEdit, true, false);
    Commit(e->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  CDialogBase::keyPressEvent(e);
}

void CNoiseThresholdWnd::StopPolling() {
  // The flag is not reset, so a direct PollNoise call after this sends nothing either.
  mStopping = true;
  if (mPolling) KillTimer(kPollTimer);
  mPolling = false;
}

void CNoiseThresholdWnd::OnClose() {
  // Every way out stops the polling, the close box included.
  StopPolling();
  // Another window may have registered itself since; its registration is left alone.
  if (mEq.Link().PanelHwnd() == GetHWND()) mEq.Link().SetPanelHwnd(0);
}
