/*
 * Draws a progress value as a ring whose two colours can be set from text. A dynamic property
 * change runs through event to SetAttribute, which parses the colour and calls a setter, and the
 * setter requests a repaint. paintEvent only opens a painter; PaintTo does the drawing and takes
 * the fore angle from SweepDegrees.
 */
#include "ui/controls/CircleProgressUI.h"

#include <QDynamicPropertyChangeEvent>
#include <QPainter>

#include "ui/controls/ControlAttributes.h"

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : CProgressUI(parent) {}

void CCircleProgressUI::SetBkColor(QRgb c) {
  mBkColor = c;
  update();
}

void CCircleProgressUI::SetForeColor(QRgb c) {
  mForeColor = c;
  update();
}

void CCircleProgressUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("bkcolor")) SetBkColor(controls::ParseColor(value));
  if (name == QLatin1String("forecolor")) SetForeColor(controls::ParseColor(value));
}

bool CCircleProgressUI::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange) {
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
    // The name is lowered only for the comparison; property needs it as it was set, since Qt's
    // property names are case-sensitive.
    SetAttribute(QString::fromLatin1(name).toLower(), property(name.constData()).toString());
  }
  return CProgressUI::event(e);
}

int CCircleProgressUI::SweepDegrees() const {
  const int range = maximum() - minimum();
  // The value itself, not its distance from the minimum, is what the ring has always shown.
  if (range == 0) return 0;
  // Dividing as double keeps the fraction: 50 of a range of 200 gives 90 degrees, and 2 of 7 gives
  // 102.86, cut to 102.
  return static_cast<int>(static_cast<double>(value()) / range * 360.0);
}

void CCircleProgressUI::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  PaintTo(p);
}

void CCircleProgressUI::PaintTo(QPainter& p) {
  const QRect r = rect();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(mBkColor));
  p.drawEllipse(r);
  // Qt counts angles anticlockwise from three o'clock in sixteenths: straight down is -90 and a
  // clockwise sweep is negative.
  p.setBrush(QColor::fromRgba(mForeColor));
  p.drawPie(r, -90 * 16, -SweepDegrees() * 16);
  p.setBrush(QColor(0xFF, 0xFF, 0xFF));
  // Has to come after the pie, whose middle it covers, and before the text, which would vanish
  // under it.
  p.drawEllipse(QRect(r.x() + 10, r.y() + 10, r.width() - 20, r.height() - 20));
  if (isTextVisible()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, text());
  }
}
