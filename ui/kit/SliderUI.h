#pragma once

#include <QSlider>

#include "ui/kit/ControlUI.h"

// A slider. The user's changes raise "movevaluechanged" while the knob is dragged and
// "valuechanged" when it is let go having moved, or moved by key, wheel or a click on the
// groove. The program's changes (value, range, a clamp) are silent unless asked.
class CSliderUI : public QSlider, public CControlUI {
  Q_OBJECT
 public:
  explicit CSliderUI(QWidget* parent = nullptr);

  int GetValue() const { return value(); }
  // Raises "valuechanged" only when notify is set and the value changed.
  void SetValue(int value, bool notify = false);
  int GetMinValue() const { return minimum(); }
  int GetMaxValue() const { return maximum(); }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  void SetChangeStep(int step) {
    setSingleStep(step);
    setPageStep(step);
  }

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void OnValueChanged();
  bool mQuiet = false;  // a setter of ours is running
  int mPressValue = 0;  // the value when the knob was taken
};
