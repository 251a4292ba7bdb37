#pragma once

#include <array>

#include "tuning/TimeAlignment.h"
#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CLabelUI;

// Time alignment: the distance from each output's speaker to the listening position (in the
// unit the delays are shown in: inches for inches, centimetres otherwise) and the cabin
// temperature give the delays, shown as they are typed. Apply sets them as delay edits and keeps
// the distances in the live profile; Cancel changes nothing.
class CTimeAlignWnd : public CDialogBase {
  Q_OBJECT
 public:
  explicit CTimeAlignWnd(EqualizerManager& eq, QWidget* parent = nullptr);

  // The fields read and the delays worked out again.
  void Recompute();
  const tuning::Alignment& Result() const { return mResult; }
  // Applies the delays when they are valid and closes with 1; otherwise says why and stays open.
  bool Apply();

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_TIME_ALIGN"); }
  QString GetWindowClassName() const override { return QStringLiteral("TimeAlignWnd"); }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;

 private:
  bool Inches() const;

  EqualizerManager& mEq;
  std::array<CEditUI*, tuning::kChannelCount> mDistance{};
  std::array<CLabelUI*, tuning::kChannelCount> mDelay{};
  CEditUI* mTemperature = nullptr;
  CLabelUI* mMessage = nullptr;
  tuning::Alignment mResult;
  std::array<float, tuning::kChannelCount> mCm{};
  double mCelsius = tuning::kDefaultCabinTemperature;
  bool mFieldsValid = true;
};

int OpenTimeAlignWnd(QWidget* parent, EqualizerManager& eq);
