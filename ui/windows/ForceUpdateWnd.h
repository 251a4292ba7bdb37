#pragma once

#include <QString>
#include <string>

#include "ui/windows/DialogBase.h"
#include "ui/windows/UpdateWorker.h"

class EqualizerManager;
class QCloseEvent;

// The forced update: the built-in MCU image first, then, once the processor has restarted and
// come back, the DSP image, then optionally the factory settings. The window stays open over
// every restart; the tuning controller notices the processor's return and calls ContinueUpdate.
class CForceUpdateWnd : public CDialogBase {
  Q_OBJECT
 public:
  enum Phase { kIdle = 0, kMcu = 1, kDsp = 2, kFactory = 3 };
  static constexpr uint32_t kFactoryPauseMs = 1000;

  CForceUpdateWnd(EqualizerManager& eq, const std::string& mcuPath, const std::string& flashPath,
                  QWidget* parent = nullptr);
  ~CForceUpdateWnd() override;

  void BeginUpdate();
  // The processor has come back while the window is open.
  void ContinueUpdate();
  void ResetMcuFactoryDefault();

  int GetPhase() const { return mPhase; }
  // The whole forced update has ended.
  bool IsCompleted() const { return mCompleted; }
  bool IsBusy() const { return mWorker.Running(); }
  // Stops the worker after its current step and waits for it (the main window closing).
  void StopWorker();

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_FORCE_UPDATE"); }
  QString GetWindowClassName() const override { return QStringLiteral("ForceUpdateWnd"); }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetTips(const QString& text);
  void SetButtonsEnabled(bool enabled);
  void SetBars(int mcu, int flash);
  void StartTransfer(const std::string& path, int phase);

  EqualizerManager& mEq;
  std::string mMcuPath;
  std::string mFlashPath;
  int mPhase = kIdle;
  bool mCompleted = false;
  // The transfer of the current phase failed: the processor's return repeats that image.
  bool mPhaseFailed = false;
  bool mClosePending = false;
  UpdateWorker mWorker;
};
