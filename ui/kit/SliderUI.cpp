#include "ui/kit/SliderUI.h"

#include <QSignalBlocker>

CSliderUI::CSliderUI(QWidget* parent) : QSlider(Qt::Horizontal, parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QSlider::valueChanged, this,
          [this] { Notify(isSliderDown() ? DUI_MSGTYPE_VALUECHANGED_MOVE : DUI_MSGTYPE_VALUECHANGED); });
  connect(this, &QSlider::sliderReleased, this, [this] { Notify(DUI_MSGTYPE_VALUECHANGED); });
}

void CSliderUI::SetValue(int v) {
  QSignalBlocker block(this);
  setValue(v);
}

void CSliderUI::focusInEvent(QFocusEvent* e) {
  QSlider::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CSliderUI::focusOutEvent(QFocusEvent* e) {
  QSlider::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}
