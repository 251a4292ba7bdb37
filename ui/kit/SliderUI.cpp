/*
 * Sorts slider changes into the user's and the program's, and by default notifies only for the
 * user's. event() marks input events while QSlider handles them, the setters raise mQuiet, and
 * OnValueChanged lets a change through only when it is marked and not quiet.
 */
#include "ui/kit/SliderUI.h"

#include <QEvent>

#include "ui/kit/UiThread.h"

CSliderUI::CSliderUI(QWidget* parent) : QSlider(Qt::Horizontal, parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QSlider::valueChanged, this, [this] { OnValueChanged(); });
  connect(this, &QSlider::sliderPressed, this, [this] { mPressValue = value(); });
  connect(this, &QSlider::sliderReleased, this, [this] {
    // A knob taken and let go where it was is no change.
    if (!mQuiet && InUserInput() && value() != mPressValue) Notify(DUI_MSGTYPE_VALUECHANGED);
  });
}

void CSliderUI::OnValueChanged() {
  if (mQuiet || !InUserInput()) return;
  Notify(isSliderDown() ? DUI_MSGTYPE_VALUECHANGED_MOVE : DUI_MSGTYPE_VALUECHANGED);
}

bool CSliderUI::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::Timer: {  // the repeat of a held click on the groove
      // Must outlive the QSlider::event call, because valueChanged is emitted from inside it.
      UserInput user(this);
      return QSlider::event(e);
    }
    default:
      return QSlider::event(e);
  }
}

void CSliderUI::SetValue(int v, bool notify) {
  CheckUiThread("SetValue");
  const int before = value();
  mQuiet = true;
  setValue(v);
  mQuiet = false;
  // Compares what Qt kept, not v: with a maximum of 10, asking for 15 from 10 raises nothing.
  if (notify && value() != before) Notify(DUI_MSGTYPE_VALUECHANGED);
}

void CSliderUI::SetMinValue(int v) {
  CheckUiThread("SetMinValue");
  // A minimum of 5 moves a value of 3 up to 5; the flag keeps that move silent.
  mQuiet = true;
  setMinimum(v);
  mQuiet = false;
}

void CSliderUI::SetMaxValue(int v) {
  CheckUiThread("SetMaxValue");
  mQuiet = true;
  setMaximum(v);
  mQuiet = false;
}

void CSliderUI::focusInEvent(QFocusEvent* e) {
  QSlider::focusInEvent(e);
  HandleFocusIn(e);
}

void CSliderUI::focusOutEvent(QFocusEvent* e) {
  QSlider::focusOutEvent(e);
  HandleFocusOut(e);
}
