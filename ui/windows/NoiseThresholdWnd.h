#pragma once

#include <array>

#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CLabelUI;
class CProgressUI;

// The input signal threshold (-60..-40 dB, or -61 for off) with the noise measured on each
// input of the current source, asked for every 500 ms while the window is open. The noise
// replies reach this window because it is the link's panel window while open.
class CNoiseThresholdWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kPollTimer = 4112;
  static constexpr int kPollMs = 500;
  static constexpr int kOff = -61;
  static constexpr int kMax = -40;

  explicit CNoiseThresholdWnd(EqualizerManager& eq, QWidget* parent = nullptr);

  // The typed threshold plus step, clamped, shown, stored and sent.
  void Commit(int step = 0);
  // One poll of the noise of the shown inputs (what the timer does).
  void PollNoise();
  bool IsPolling() const { return mPolling; }
  int InputCount() const { return mInputs; }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_NOISE_THRESHOLD"); }
  QString GetWindowClassName() const override { return QStringLiteral("NoiseThresholdWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void OnTimer(int id) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  void keyPressEvent(QKeyEvent* e) override;
  void OnClose() override;

 private:
  void ShowThreshold(int value);
  void StopPolling();

  EqualizerManager& mEq;
  CEditUI* mEdit = nullptr;
  std::array<CProgressUI*, 6> mBars{};
  std::array<CLabelUI*, 6> mNoise{};
  int mInputs = 0;
  bool mPolling = false;
  bool mStopping = false;
};
