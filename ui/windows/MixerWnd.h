#pragma once

#include <array>

#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CSliderUI;
class COptionUI;

// The input mixer of the live source: one cell per output and input with an enable box, a phase
// box, a level slider and a level edit (percent). Every change goes into the live profile and
// is queued to the processor at once; there is no apply or cancel step. The layout is drawn for
// six input rows of 83 pixels; the window drops the rows its source does not have.
class CMixerWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kOutputs = 8;
  static constexpr int kRows = 6;
  static constexpr int kRowHeight = 83;

  explicit CMixerWnd(EqualizerManager& eq, QWidget* parent = nullptr);

  int Source() const { return mSource; }
  int InputCount() const { return mInputs; }

  void EnableChanged(int o, int i);
  void SliderChanged(int o, int i);
  // refocus false while the focus is leaving the field: taking it back would never let it go.
  void EditCommitted(int o, int i, bool refocus = true);
  void StepLevel(int o, int i, bool up);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_MIXER"); }
  QString GetWindowClassName() const override { return QStringLiteral("MixerWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 private:
  struct Cell {
    COptionUI* enable = nullptr;
    COptionUI* phase = nullptr;
    CSliderUI* slider = nullptr;
    CEditUI* edit = nullptr;
  };
  // The output and input a cell control's name carries after its prefix; false when they are
  // not a shown cell.
  bool CellOf(const QString& name, const QString& prefix, int& o, int& i) const;
  void ShowLevel(int o, int i, int level);
  void KeepEnableInStep(int o, int i, int level);
  void FocusEdit(int o, int i);
  void SendMask(int o);
  void SendLevel(int o, int i);
  void MoveFocus(int o, int i, int by);
  int& Mask(int o);
  int& Level(int o, int i);

  EqualizerManager& mEq;
  int mSource = 0;
  int mInputs = 0;
  bool mInitialised = false;
  std::array<std::array<Cell, kRows>, kOutputs> mCells{};
};
