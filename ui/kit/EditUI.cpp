#include "ui/kit/EditUI.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace {
constexpr int kWheelStep = 120;  // one notch of a classic wheel
}

CEditUI::CEditUI(QWidget* parent) : QLineEdit(parent), CControlUI(this) {
  // Whatever else puts a text on the field (the user typing, code setting the Qt text) makes
  // that the written text, so GetText and a later language switch see what the field shows.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!mShowing) KeepWrittenText(t);
  });
}

void CEditUI::ShowText(const QString& resolved) {
  mShowing = true;
  QLineEdit::setText(resolved);
  mShowing = false;
}

void CEditUI::keyPressEvent(QKeyEvent* e) {
  // The keypad flag comes with arrow keys on some keyboards; it does not make a key less plain.
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  switch (e->key()) {
    case Qt::Key_Up:
      Notify(DUI_MSGTYPE_VALUECHANGED_UP);
      return;
    case Qt::Key_Down:
      Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
      return;
    case Qt::Key_Left:
      QLineEdit::keyPressEvent(e);
      if (plain) Notify(DUI_MSGTYPE_VALUECHANGED_LEFT);
      return;
    case Qt::Key_Right:
      QLineEdit::keyPressEvent(e);
      if (plain) Notify(DUI_MSGTYPE_VALUECHANGED_RIGHT);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Notify(DUI_MSGTYPE_RETURN);
      return;
    default:
      QLineEdit::keyPressEvent(e);
  }
}

void CEditUI::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy == 0) {
    e->ignore();
    return;
  }
  e->accept();
  // Turning back starts a new count, so a reversal answers at once.
  if ((mWheelSum > 0 && dy < 0) || (mWheelSum < 0 && dy > 0)) mWheelSum = 0;
  mWheelSum += dy;
  while (mWheelSum >= kWheelStep) {
    mWheelSum -= kWheelStep;
    Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  }
  while (mWheelSum <= -kWheelStep) {
    mWheelSum += kWheelStep;
    Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
  }
}

void CEditUI::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  HandleFocusIn(e);
}

void CEditUI::focusOutEvent(QFocusEvent* e) {
  mWheelSum = 0;
  QLineEdit::focusOutEvent(e);
  HandleFocusOut(e);
}
