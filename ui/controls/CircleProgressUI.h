#pragma once

#include "ui/kit/SimpleControls.h"

class QPainter;

// A progress shown as a ring: a disc in the background colour, a pie in the fore colour from the
// bottom clockwise, and a white disc inset by 10 px that leaves the ring.
class CCircleProgressUI : public CProgressUI {
  Q_OBJECT
 public:
  explicit CCircleProgressUI(QWidget* parent = nullptr);

  QString GetClass() const { return QStringLiteral("CircleProgress"); }
  // "bkcolor" and "forecolor" (hexadecimal ARGB); other attributes are the progress bar's own.
  void SetAttribute(const QString& name, const QString& value);
  QRgb GetBkColor() const { return mBkColor; }
  QRgb GetForeColor() const { return mForeColor; }
  void SetBkColor(QRgb c);
  void SetForeColor(QRgb c);
  // Degrees the fore pie sweeps: trunc(value / (maximum - minimum) * 360), 0 for an empty range.
  int SweepDegrees() const;
  void PaintTo(QPainter& p);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QRgb mBkColor = 0xFF2A3039;
  QRgb mForeColor = 0xFF27C2D3;
};
