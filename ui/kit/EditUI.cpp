#include "ui/kit/EditUI.h"

#include <QKeyEvent>
#include <QWheelEvent>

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
  switch (e->key()) {
    case Qt::Key_Up:
      Notify(DUI_MSGTYPE_VALUECHANGED_UP);
      return;
    case Qt::Key_Down:
      Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
      return;
    case Qt::Key_Left:
      QLineEdit::keyPressEvent(e);
      Notify(DUI_MSGTYPE_VALUECHANGED_LEFT);
      return;
    case Qt::Key_Right:
      QLineEdit::keyPressEvent(e);
      Notify(DUI_MSGTYPE_VALUECHANGED_RIGHT);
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
  Notify(dy > 0 ? DUI_MSGTYPE_VALUECHANGED_UP : DUI_MSGTYPE_VALUECHANGED_DOWN);
  e->accept();
}

void CEditUI::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CEditUI::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}
