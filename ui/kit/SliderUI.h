#pragma once

#include <QSlider>

#include "ui/kit/ControlUI.h"

// A slider. The user's changes raise "movevaluechanged" while the knob is dragged and
// "valuechanged" when it is let go or moved by key or wheel; SetValue from the program is silent.
class CSliderUI : public QSlider, public CControlUI {
  Q_OBJECT
 public:
  explicit CSliderUI(QWidget* parent = nullptr);

  int GetValue() const { return value(); }
  void SetValue(int value);
  int GetMinValue() const { return minimum(); }
  int GetMaxValue() const { return maximum(); }
  void SetMinValue(int v) { setMinimum(v); }
  void SetMaxValue(int v) { setMaximum(v); }
  void SetChangeStep(int step) {
    setSingleStep(step);
    setPageStep(step);
  }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};
