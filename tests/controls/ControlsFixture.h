#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <ostream>

#include "ui/kit/WindowImplBase.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// A bare window for the controls: no layout, it only records the notifications and gives the
// controls their display scale.
class ControlsTestWnd : public WindowImplBase {
 public:
  struct Seen {
    QString type;
    QString sender;
    QString userData;
  };
  std::vector<Seen> notes;
  std::function<void(TNotifyUI&)> onNotify;

  QStringList Types() const {
    QStringList t;
    for (const Seen& s : notes) t << s.type;
    return t;
  }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("none"); }
  QString GetWindowClassName() const override { return QStringLiteral("ControlsTestWnd"); }
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : QString(),
                     msg.pSender ? msg.pSender->GetUserData() : QString()});
    if (onNotify) onNotify(msg);
  }
};

// Synthetic mouse input straight to a widget (the offscreen platform has no real pointer).
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void Drag(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void Hover(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
inline void Release(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// What a control paints, as a picture.
template <typename Control>
QImage Render(Control* c) {
  QImage img(c->size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  c->PaintTo(p);
  return img;
}

// Whether some pixel within `radius` of (x, y) has exactly this colour.
inline bool ColourNear(const QImage& img, int x, int y, QRgb colour, int radius = 1) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && img.pixel(px, py) == colour) return true;
    }
  }
  return false;
}

inline int CountColour(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour ? 1 : 0;
  }
  return n;
}
