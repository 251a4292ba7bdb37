#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "tuning/TuningProfile.h"
#include "ui/controls/UIEqualizerAc.h"
#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CButtonUI;
class CLabelUI;
class COptionUI;
class CProgressUI;
class CSButtonUI;

// The processor's own calibration with its measuring microphone: the user picks the outputs, the
// items (EQ, delay, phase) and a target curve, starts the run and watches it, sees each output's
// measured spectrum and computed EQ, then applies or discards the result on the processor.
//
// A worker (AutoCalThread, an owned std::jthread) polls the processor's state about once a
// second and fetches spectra and EQ bands when the processor says they are ready. The replies come
// back to this window (it is the link's calibration window while open); the worker acts on a
// state only once the UI thread has taken it in. The worker never touches a control: it sends
// commands and posts progress. Stopping or closing only asks the worker to stop: it finishes the
// exchange it has on the wire, tells the processor to stop and ends, and its notice to the window
// completes the stop (or the close), so the UI thread never waits for the processor on its behalf.
class CAutoCalWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr int kChannels = tuning::kChannelCount;
  static constexpr int kBands = 31;
  static constexpr int kSpectrumPoints = UIEqualizerAc::kSpectrumPoints;
  static constexpr int kEffects = 9;
  // The worker's own notices to this window: it ended (wParam 1 when the processor could no
  // longer be reached).
  static constexpr uint32_t kWorkerEnded = 0x7FFF0201;
  // Posted behind the replies of a poll; the worker goes on once the window has taken it.
  static constexpr uint32_t kTakenIn = 0x7FFF0202;
  static constexpr std::chrono::milliseconds kTakenInLimit{2000};
  static constexpr uint32_t kPollPauseMs = 500;

  explicit CAutoCalWnd(EqualizerManager& eq, QWidget* parent = nullptr);
  ~CAutoCalWnd() override;

  // What the run did, for the opener: whether a result was applied on the processor.
  bool WasApplied() const { return mApplied; }
  bool IsRunning() const { return mRunning.load(); }
  bool HasResults() const { return mResults.load(); }
  int IrcStatus() const { return mIrcStatus.load(); }
  uint8_t IrcModel() const { return mIrcModel; }
  uint16_t IrcChannels() const { return mIrcCh; }
  int EffectIndex() const { return mEffect; }
  // WM_IRC_PROGRESS messages taken so far (each sets the progress bar).
  int ProgressPosts() const { return mProgressPosts; }
  // How often each channel's EQ curve was computed again from received bands.
  int EqRedraws(int ch) const { return ch >= 0 && ch < kChannels ? mEqRedraws[ch] : 0; }
  const tuning::EqBand& Band(int ch, int band) const { return mBands[ch][band]; }
  const UIEqualizerAc::ShowFlags& ChannelFlags() const { return mChFlags; }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_AUTO_CAL"); }
  QString GetWindowClassName() const override { return QStringLiteral("AutoCalWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  CControlUI* CreateControl(const QString& className, QWidget* parent) override;
  void OnClose() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  struct SpectrumPoint {
    float gain = 0.0f;
    int freq = 0;
  };

  void StartClicked();
  void StartRun();
  // Asks a running worker to stop; it tells the processor and ends, and its notice finishes the
  // stop on screen.
  void RequestStop();
  // Whether a worker is still running; one that has ended is joined here.
  bool WorkerActive();
  // Whether a finished run's result may still be applied or discarded.
  bool ResultOpen() const;
  void ApplyClicked();
  void DiscardClicked();
  void CloseClicked();
  void RunEnded(bool lost);
  void ShowIdleButtons();

  void OnIrcValue(platform::Message& msg);
  void ComputeEqCurve(int ch);
  void CopySpectrum(int ch);
  void HandEqCurves();
  void HandSpectra();
  void SetTips(const char* text);

  // run numbers the worker's notices, so that one of an earlier run is told apart.
  void AutoCalThread(std::stop_token stop, int run, uint8_t model, uint16_t channels, uint8_t effect);
  // A pause of the worker that a stop request ends at once; false when stopped.
  bool Pause(std::stop_token& stop, uint32_t ms);
  // Waits until the UI thread has handled every reply posted so far (or a stop, or the limit).
  void WaitForUi(std::stop_token& stop);

  EqualizerManager& mEq;
  UIEqualizerAc* mCurve = nullptr;
  CButtonUI* mClose = nullptr;
  CSButtonUI* mStart = nullptr;
  CProgressUI* mProgress = nullptr;
  CLabelUI* mTips = nullptr;
  COptionUI* mShowSpectra = nullptr;
  COptionUI* mShowEq = nullptr;
  std::array<COptionUI*, kChannels> mChannels{};
  std::array<COptionUI*, kEffects> mEffects{};

  std::array<std::array<tuning::EqBand, kBands>, kChannels> mBands{};
  std::array<std::array<SpectrumPoint, kSpectrumPoints>, kChannels> mPoints{};
  std::unique_ptr<UIEqualizerAc::EqSet> mEqFreq;
  std::unique_ptr<UIEqualizerAc::EqSet> mEqLevel;
  std::unique_ptr<UIEqualizerAc::SpectrumSet> mSpecFreq;
  std::unique_ptr<UIEqualizerAc::SpectrumSet> mSpecGain;
  UIEqualizerAc::ShowFlags mChFlags{};
  const UIEqualizerAc::ShowFlags mNoFlags{};

  uint16_t mIrcCh = 0;
  uint8_t mIrcModel = 7;
  int mEffect = 0;
  bool mApplied = false;
  bool mDone = false;            // the result was applied or discarded
  bool mCloseAfterStop = false;  // a close came during a run: it follows the stop
  bool mCloseWhenEnded = false;  // "closebtn" came as the finished run's worker wound down
  int mProgressPosts = 0;
  int mRunId = 0;
  std::array<int, kChannels> mEqRedraws{};

  // Written by the UI thread, read by the worker once per cycle.
  std::atomic<int> mIrcStatus{0};
  std::atomic<int> mIrcChannel{0};
  std::atomic<int> mProgressValue{0};
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mStopRequested{false};
  std::atomic<bool> mSkipNextProgress{false};
  std::atomic<bool> mResults{false};

  std::mutex mPauseMutex;
  std::condition_variable_any mPauseCv;
  uint64_t mAsked = 0;    // kTakenIn notices posted, under mPauseMutex
  uint64_t mTakenIn = 0;  // the last one the window handled, under mPauseMutex
  std::jthread mWorker;
};
