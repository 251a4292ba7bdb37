#include "ui/windows/PowerOffDelayWnd.h"

#include <QKeyEvent>
#include <algorithm>

#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/SliderUI.h"

CPowerOffDelayWnd::CPowerOffDelayWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {}

void CPowerOffDelayWnd::InitWindow() {
  CDialogBase::InitWindow();
  DebugLogA("screen size %d x %d\n", width(), height());
  mEdit = FindControl<CEditUI>(QStringLiteral("value_edt"));
  mSlider = FindControl<CSliderUI>(QStringLiteral("slider_poweroff_delay"));
  const int ms = mEq.Model().live.powerOffTime;
  if (mEdit != nullptr) mEdit->SetText(QStringLiteral("%1 ms").arg(ms));
  if (mSlider != nullptr) mSlider->SetValue(ms);
  mEq.Link().SetPanelHwnd(GetHWND());
}

void CPowerOffDelayWnd::Apply(int ms) {
  DebugLogA("power off delay change to %d ms\n", ms);
  if (mEdit != nullptr) mEdit->SetText(QStringLiteral("%1 ms").arg(ms));
  mEq.SetPowerOffTime(ms);
}

void CPowerOffDelayWnd::Commit(int step) {
  if (mEdit == nullptr) return;
  const int ms = std::clamp(LeadingInt(mEdit->text()) + step, 0, kMaxMs);
  Apply(ms);
  if (mSlider != nullptr) mSlider->SetValue(ms);
}

void CPowerOffDelayWnd::Notify(TNotifyUI& msg) {
  DebugLogA("Notify %s\n", msg.sType.toUtf8().constData());
  if (msg.pSender != nullptr) {
    const QString name = msg.pSender->GetName();
    const QString& type = msg.sType;
    // Each committed value is a step of the main window's undo history; a drag until released
    // and a key held down are one.
    const EqualizerManager::GestureScope gesture(mEq, "power-off " + name.toStdString(), msg.pSender,
                                                 EqualizerManager::GestureContinues(type),
                                                 EqualizerManager::GestureEnds(type));
    if (name == QLatin1String("slider_poweroff_delay") &&
        (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED) || type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_MOVE))) {
      // The slider's own range may be wider than what the processor takes.
      Apply(std::clamp(mSlider->GetValue(), 0, kMaxMs));
    } else if (name == QLatin1String("value_edt")) {
      if (type == QLatin1String(DUI_MSGTYPE_RETURN) || type == QLatin1String(DUI_MSGTYPE_KILLFOCUS)) {
        Commit();
      } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP)) {
        Commit(1);
      } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN)) {
        Commit(-1);
      }
    }
  }
  CDialogBase::Notify(msg);
}

void CPowerOffDelayWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender->GetName().compare(QLatin1String("confirm_btn"), Qt::CaseInsensitive) == 0) {
    {
      const EqualizerManager::GestureScope gesture(mEq, "power-off value_edt", mEdit, false, true);
      Commit();
    }
    Close(1);
    return;
  }
  CDialogBase::OnClick(msg);
}

void CPowerOffDelayWnd::keyPressEvent(QKeyEvent* e) {
  // Up and Down step the value wherever the focus is in the window.
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    const EqualizerManager::GestureScope gesture(mEq, "power-off key", mEdit, true, false);
    Commit(e->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  CDialogBase::keyPressEvent(e);
}

void CPowerOffDelayWnd::OnClose() {
  // Replies for the panel must not be posted to a window that is gone.
  if (mEq.Link().PanelHwnd() == GetHWND()) mEq.Link().SetPanelHwnd(0);
}
