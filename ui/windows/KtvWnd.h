#pragma once

#include <array>

#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CSliderUI;
class COptionUI;

// The karaoke effects: nine values, each a slider with an edit, and the howling suppression.
// The live profile's KTV values are the state: read when the window opens, written and queued
// to the processor on every change. The slider's range is the value's range (the layout's:
// one byte each, two for the echo delay, signed for treble and bass).
class CKtvWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kItems = 9;
  static constexpr int kHowlingSub = 3;

  explicit CKtvWnd(EqualizerManager& eq, QWidget* parent = nullptr);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_KTV"); }
  QString GetWindowClassName() const override { return QStringLiteral("KtvWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 private:
  struct Item {
    CSliderUI* slider = nullptr;
    CEditUI* edit = nullptr;
  };
  // The ring position of a slider or edit, -1 for other controls.
  int ItemOf(CControlUI* control) const;
  void ShowValue(int item, int value);
  // Stores and queues one value.
  void Apply(int item, int value);
  void CommitEdit(int item, int step);
  void MoveFocus(int item, int by);

  EqualizerManager& mEq;
  std::array<Item, kItems> mItems{};
  COptionUI* mHowling = nullptr;
};
