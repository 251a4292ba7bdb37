#pragma once

#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CSliderUI;

// The delay before the amplifier powers off, 0 to 1000 ms: typed, stepped or dragged, stored in
// the live profile and queued to the processor at once. Cancel keeps what was already sent.
class CPowerOffDelayWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kMaxMs = 1000;

  explicit CPowerOffDelayWnd(EqualizerManager& eq, QWidget* parent = nullptr);

  // The typed value plus step, clamped, shown, stored and sent; the slider follows.
  void Commit(int step = 0);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_POWEROFF_DELAY"); }
  QString GetWindowClassName() const override { return QStringLiteral("PowerOffDelayWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void keyPressEvent(QKeyEvent* e) override;
  void OnClose() override;

 private:
  void Apply(int ms);

  EqualizerManager& mEq;
  CEditUI* mEdit = nullptr;
  CSliderUI* mSlider = nullptr;
};
