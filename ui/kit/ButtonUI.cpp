#include "ui/kit/ButtonUI.h"

CButtonUI::CButtonUI(QWidget* parent) : QPushButton(parent), CControlUI(this) {
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QPushButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}
