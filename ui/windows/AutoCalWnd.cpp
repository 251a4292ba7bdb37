#include "ui/windows/AutoCalWnd.h"

#include <QCloseEvent>
#include <algorithm>
#include <cmath>

#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "dspmath/ResponseMath.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controls/ControlFactory.h"
#include "ui/controls/SButtonUI.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"

namespace {

// Speaker types the processor does not measure: the subwoofers.
bool IsSubwooferType(int type) {
  return type == 22 || type == 23 || type == 24;
}

// The step texts of the processor's progress statuses 1..6.
const char* StepText(int status) {
  switch (status) {
    case device::IRC_RET_SPK_STATUS_TEST:
      return "${detect_speaker}";
    case device::IRC_RET_LEVEL_TEST:
      return "${detect_level}";
    case device::IRC_RET_DELAY_TEST:
      return "${detect_location}";
    case device::IRC_RET_TRIM_TEST:
      return "${adjust_ch_volume}";
    case device::IRC_RET_EQ_TEST:
      return "${compensate_eq}";
    case device::IRC_RET_SPEAKER_RTA_TEST:
      return "${test_freq_response}";
    default:
      return nullptr;
  }
}

const char* FailText(intptr_t code) {
  switch (code) {
    case device::IRC_FAIL_NO_VAR:
      return "${irc_failed_level}";
    case device::IRC_FAIL_NO_MIC:
      return "${irc_failed_mic}";
    case device::IRC_FAIL_NO_SPEAKER:
      return "${irc_failed_speaker}";
    case device::IRC_FAIL_DELAY:
      return "${irc_failed_delay}";
    case device::IRC_FAIL_TRIM:
      return "${irc_failed_ch_volume}";
    case device::IRC_FAIL_EQ:
      return "${irc_failed_eq}";
    default:
      return nullptr;
  }
}

bool IsFinal(int status) {
  return status == device::IRC_RET_TEST_DONE || status == device::IRC_RET_TEST_FAIL ||
         status == device::IRC_RET_TEST_EXIT;
}

}  // namespace

CAutoCalWnd::CAutoCalWnd(EqualizerManager& eq, QWidget* parent)
    : CDialogBase(parent),
      mEq(eq),
      mEqFreq(std::make_unique<UIEqualizerAc::EqSet>()),
      mEqLevel(std::make_unique<UIEqualizerAc::EqSet>()),
      mSpecFreq(std::make_unique<UIEqualizerAc::SpectrumSet>()),
      mSpecGain(std::make_unique<UIEqualizerAc::SpectrumSet>()) {
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int j = 0; j < kBands; ++j) {
      tuning::EqBand& b = mBands[ch][j];
      b.eqGain = 0.0f;
      b.eqFactor = 5.8f;
      b.freq = tuning::kGeqFrequencies[j];
      b.enable = 1;
    }
    for (int a = 0; a < kSpectrumPoints; ++a) mPoints[ch][a] = {0.0f, 20 + ((20000 - 20) * a) / kSpectrumPoints};
  }
  mChFlags.fill(1);
}

CAutoCalWnd::~CAutoCalWnd() {
  // A window destroyed without its close steps (its opener went first) still ends its worker,
  // which stops the run on the processor as it goes.
  if (mWorker.joinable()) {
    mStopRequested = true;
    mWorker.request_stop();
    mPauseCv.notify_all();
    mWorker.join();
  }
  if (mEq.Link().IrcHwnd() == GetHWND()) mEq.Link().SetIrcHwnd(0);
}

CControlUI* CAutoCalWnd::CreateControl(const QString& className, QWidget* parent) {
  return CreateOwnControl(className, parent);
}

void CAutoCalWnd::InitWindow() {
  CDialogBase::InitWindow();
  mCurve = FindControl<UIEqualizerAc>(QStringLiteral("equalizer_ac"));
  mClose = FindControl<CButtonUI>(QStringLiteral("closebtn"));
  mStart = FindControl<CSButtonUI>(QStringLiteral("start_auto_cal"));
  mProgress = FindControl<CProgressUI>(QStringLiteral("progress"));
  mTips = FindControl<CLabelUI>(QStringLiteral("tips"));
  mShowSpectra = FindControl<COptionUI>(QStringLiteral("display_spk"));
  mShowEq = FindControl<COptionUI>(QStringLiteral("display_eq"));
  for (int k = 0; k < kEffects; ++k) mEffects[k] = FindControl<COptionUI>(QStringLiteral("audio_effect_%1").arg(k));
  for (int ch = 0; ch < kChannels; ++ch) {
    mChannels[ch] = FindControl<COptionUI>(QStringLiteral("ch_checkbox_%1").arg(ch));
    if (mChannels[ch] != nullptr) {
      mChannels[ch]->SetVisible(true);
      mChannels[ch]->Selected(true);
      // Each output's button carries its curve's colour: the graph has no legend of its own.
      mChannels[ch]->GetWidget()->setStyleSheet(
          QStringLiteral("QPushButton { border-left: 5px solid #%1; }")
              .arg(UIEqualizerAc::kEqColors[ch] & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    }
    mChFlags[ch] = 1;
  }
  const tuning::TuningProfile& live = mEq.Model().live;
  for (int ch = 0; ch < kChannels; ++ch) {
    ComputeEqCurve(ch);
    CopySpectrum(ch);
    const int type = live.outputs[ch];
    if (type != 0 && !IsSubwooferType(type)) continue;
    mChFlags[ch] = 0;
    if (COptionUI* o = mChannels[ch]) {
      o->Selected(false);
      o->SetEnabled(false);
      if (type != 0) o->SetToolTip(QStringLiteral("${irc_subwoof_not_test}"));
    }
  }
  HandEqCurves();
  HandSpectra();
  mEq.Link().SetIrcHwnd(GetHWND());
}

// ---- the run ----

void CAutoCalWnd::StartClicked() {
  if (mIrcModel == 0) {
    if (platform::Dialogs* d = mEq.GetDialogs())
      d->ShowMsg(GetHWND(), "${tips}", "${irc_option_warning_tips}", {"${confirm}", "", ""}, 1);
    return;
  }
  mEffect = 0;
  for (int k = 0; k < kEffects; ++k) {
    if (mEffects[k] != nullptr && mEffects[k]->IsSelected()) {
      mEffect = k + 1;
      break;
    }
  }
  mIrcCh = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    if (mChannels[ch] != nullptr && mChannels[ch]->IsSelected()) mIrcCh |= static_cast<uint16_t>(1u << ch);
  }
  DebugLogA("mIrcCh = 0x%x\n", mIrcCh);
  if (WorkerActive()) {
    RequestStop();
  } else {
    StartRun();
  }
  mDone = false;
}

void CAutoCalWnd::StartRun() {
  if (mStart != nullptr) {
    mStart->SetText(QStringLiteral("${stop}"));
    mStart->SetSelected(true);
  }
  SetTips("${start_irc_tips}");
  if (mProgress != nullptr) mProgress->SetValue(0);  // not the end of the last run
  if (mClose != nullptr) mClose->SetEnabled(false);
  mResults = false;
  mStopRequested = false;
  mSkipNextProgress = false;
  mIrcStatus = 0;
  // Running from here on, so that a second click at once already stops this run.
  mRunning = true;
  const int run = ++mRunId;
  mWorker = std::jthread([this, run, model = mIrcModel, channels = mIrcCh, effect = static_cast<uint8_t>(mEffect)](
                             std::stop_token stop) { AutoCalThread(stop, run, model, channels, effect); });
}

bool CAutoCalWnd::WorkerActive() {
  if (mWorker.joinable() && !mRunning.load()) {
    // Ended already, its notice still on the way (and then taken for an earlier run's).
    mWorker.join();
    mWorker = std::jthread();
  }
  return mWorker.joinable();
}

void CAutoCalWnd::RequestStop() {
  if (!mWorker.joinable() || mStopRequested.load()) return;
  // The worker ends the exchange it may have on the wire, tells the processor to stop and ends;
  // the window goes on with its notice, so the UI thread never waits for the processor here.
  mStopRequested = true;
  mWorker.request_stop();
  mPauseCv.notify_all();
  if (mStart != nullptr) mStart->SetEnabled(false);
  SetTips("${irc_stopping}");
}

void CAutoCalWnd::ShowIdleButtons() {
  if (mClose != nullptr) mClose->SetEnabled(true);
  if (mStart != nullptr) {
    mStart->SetText(QStringLiteral("${start_irc}"));
    mStart->SetEnabled(true);
    mStart->SetSelected(false);
  }
}

void CAutoCalWnd::RunEnded(bool lost) {
  // The worker posted this as its last act: the join is immediate.
  if (mWorker.joinable()) {
    mWorker.join();
    mWorker = std::jthread();
  }
  if (mStopRequested.load()) {
    ShowIdleButtons();
    SetTips("${irc_stoped}");
    mResults = false;
  } else if (lost) {
    // The processor went away in the middle of the run: nothing will end it but this.
    ShowIdleButtons();
    mResults = false;
    SetTips("${irc_device_lost}");
  }
  if (mCloseAfterStop) {
    mCloseAfterStop = false;
    Close(0);
  } else if (mCloseWhenEnded) {
    mCloseWhenEnded = false;
    CloseClicked();
  }
}

bool CAutoCalWnd::ResultOpen() const {
  // A run the processor has finished counts as over while its worker winds down: the worker
  // sends nothing more then.
  const bool over = !mRunning.load() || (IsFinal(mIrcStatus.load()) && !mStopRequested.load());
  return over && mResults.load() && !mDone;
}

void CAutoCalWnd::ApplyClicked() {
  if (ResultOpen()) {
    mEq.Link().IRC_Ctrl(2, 0, static_cast<uint8_t>(mEffect), true);
    SetTips("${irc_applyed}");
    mDone = true;
    mApplied = true;
  } else {
    SetTips("${irc_start_tips}");
  }
}

void CAutoCalWnd::DiscardClicked() {
  if (ResultOpen()) {
    mEq.Link().IRC_Ctrl(3, 0, 0, true);
    SetTips("${irc_canceled}");
    mDone = true;
  } else {
    SetTips("${irc_start_tips}");
  }
}

void CAutoCalWnd::CloseClicked() {
  if (WorkerActive()) {
    if (IsFinal(mIrcStatus.load()) && !mStopRequested.load()) {
      // The run is over and its worker about to end: the question comes once it has.
      mCloseWhenEnded = true;
      return;
    }
    // Not offered while a run goes on; should it come, the run is stopped first.
    Close(0);
    return;
  }
  if (mDone) {
    Close(1);
    return;
  }
  mDone = true;
  platform::Dialogs* d = mEq.GetDialogs();
  if (mResults.load() && d != nullptr && d->Ask(GetHWND(), "${tips}", "${irc_apply_tips}") == 1) {
    mEq.Link().IRC_Ctrl(2, 0, static_cast<uint8_t>(mEffect), true);
    mApplied = true;
    Close(1);
    return;
  }
  mEq.Link().IRC_Ctrl(3, 0, 0, true);
  Close(0);
}

void CAutoCalWnd::closeEvent(QCloseEvent* e) {
  // Every way out during a run stops it on the processor first: the window closes once the
  // worker has done so and ended.
  if (WorkerActive()) {
    RequestStop();
    mCloseAfterStop = true;
    e->ignore();
    return;
  }
  CDialogBase::closeEvent(e);
}

void CAutoCalWnd::OnClose() {
  // A result nobody chose to keep is discarded.
  if (!mDone && mResults.load()) {
    mEq.Link().IRC_Ctrl(3, 0, 0, true);
    mDone = true;
  }
  if (mEq.Link().IrcHwnd() == GetHWND()) mEq.Link().SetIrcHwnd(0);
}

// ---- the worker ----

bool CAutoCalWnd::Pause(std::stop_token& stop, uint32_t ms) {
  std::unique_lock lock(mPauseMutex);
  mPauseCv.wait_for(lock, stop, platform::Clock::Process().ToReal(ms), [] { return false; });
  return !stop.stop_requested();
}

void CAutoCalWnd::WaitForUi(std::stop_token& stop) {
  uint64_t n = 0;
  {
    std::lock_guard lock(mPauseMutex);
    n = ++mAsked;
  }
  if (!platform::PostMessage(GetHWND(), kTakenIn, static_cast<uintptr_t>(n), 0)) return;
  std::unique_lock lock(mPauseMutex);
  // Real time: this waits for this program's own UI thread, not for the processor.
  if (!mPauseCv.wait_for(lock, stop, kTakenInLimit, [&] { return mTakenIn >= n; }) && !stop.stop_requested())
    DebugLogA("calibration replies not taken in after %d ms, going on\n", static_cast<int>(kTakenInLimit.count()));
}

void CAutoCalWnd::AutoCalThread(std::stop_token stop, int run, uint8_t model, uint16_t channels, uint8_t effect) {
  DebugLogA("AutoCalThread begin\n");
  device::DspDevice& link = mEq.Link();
  const platform::WindowHandle self = GetHWND();
  bool lost = false;
  link.IRC_Sel_Test_Module(model, true);
  if (!stop.stop_requested()) link.IRC_Ctrl(1, channels, effect, true);
  while (!IsFinal(mIrcStatus.load()) && !stop.stop_requested()) {
    if (!link.IsDeviceReachable()) {
      lost = true;
      break;
    }
    link.IRC_Get();
    // The state the processor just gave is taken in before it decides what follows.
    WaitForUi(stop);
    if (IsFinal(mIrcStatus.load()) && !stop.stop_requested()) {
      // The run is over: the last progress goes out and the result may be applied at once.
      platform::PostMessage(self, device::WM_IRC_PROGRESS, static_cast<uintptr_t>(mProgressValue.load()), 0);
      break;
    }
    if (!Pause(stop, kPollPauseMs)) break;
    const int status = mIrcStatus.load();
    const auto ch = static_cast<uint8_t>(mIrcChannel.load());
    if (status == device::IRC_RET_SPEAKER_RTA_UPDATE) {
      for (int k = 0; k <= 12 && !stop.stop_requested(); ++k)
        link.IRC_Get_Spectrum(ch, static_cast<uint8_t>(9 * k), static_cast<uint8_t>(9 * k + 8));
      if (!stop.stop_requested()) link.IRC_Get_Spectrum(ch, 117, 120);
    } else if (status == device::IRC_RET_EQ_DATA_UPDATE) {
      link.IRC_Get_EQ(ch, 0, 5);
      if (!stop.stop_requested()) link.IRC_Get_EQ(ch, 6, 10);
    } else if (status == device::IRC_RET_TEST_DATA_UPDATE && mSkipNextProgress.exchange(false)) {
      // The processor's data step repeats the progress it last gave: one post is left out.
    } else {
      platform::PostMessage(self, device::WM_IRC_PROGRESS, static_cast<uintptr_t>(mProgressValue.load()), 0);
    }
    if (!Pause(stop, kPollPauseMs)) break;
  }
  if (stop.stop_requested() && link.IsDeviceReachable()) link.IRC_Ctrl(0, 0, 0, true);
  mRunning = false;
  DebugLogA("AutoCalThread end, pwm->mIrcStatus=0x%x\n", mIrcStatus.load());
  platform::PostMessage(self, kWorkerEnded, lost ? 1 : 0, run);
}

// ---- messages ----

void CAutoCalWnd::HandleMessage(platform::Message& msg, bool& handled) {
  switch (msg.id) {
    case device::WM_IRC_VALUE:
      OnIrcValue(msg);
      handled = true;
      break;
    case device::WM_IRC_PROGRESS:
      ++mProgressPosts;
      if (mProgress != nullptr) mProgress->SetValue(static_cast<int>(msg.wParam));
      handled = true;
      break;
    case kTakenIn: {
      std::lock_guard lock(mPauseMutex);
      mTakenIn = std::max<uint64_t>(mTakenIn, msg.wParam);
    }
      mPauseCv.notify_all();
      handled = true;
      break;
    case kWorkerEnded:
      // A run that was stopped and joined already may still have its notice on the way.
      if (msg.lParam == mRunId) RunEnded(msg.wParam != 0 && !mStopRequested.load());
      handled = true;
      break;
    default:
      break;
  }
}

void CAutoCalWnd::OnIrcValue(platform::Message& msg) {
  const auto code = static_cast<int>(msg.wParam);
  mIrcStatus = code;
  if (mStopRequested.load()) return;
  const intptr_t value = msg.lParam;
  switch (code) {
    case device::IRC_RET_START_TEST:
      mProgressValue = static_cast<int>(value);
      break;
    case device::IRC_RET_SPK_STATUS_TEST:
    case device::IRC_RET_LEVEL_TEST:
    case device::IRC_RET_DELAY_TEST:
    case device::IRC_RET_TRIM_TEST:
    case device::IRC_RET_EQ_TEST:
    case device::IRC_RET_SPEAKER_RTA_TEST:
      SetTips(StepText(code));
      mProgressValue = static_cast<int>(value);
      break;
    case device::IRC_RET_SPEAKER_RTA_UPDATE:
    case device::IRC_RET_EQ_DATA_UPDATE:
      mIrcChannel = static_cast<int>(value);
      break;
    case device::IRC_RET_TEST_DATA_UPDATE:
      SetTips("${test_freq_response}");
      mSkipNextProgress = true;
      break;
    case device::IRC_RET_TEST_DONE:
    case device::IRC_RET_TEST_EXIT:
      SetTips("${irc_completed}");
      ShowIdleButtons();
      mResults = true;
      mProgressValue = static_cast<int>(value);
      break;
    case device::IRC_RET_TEST_FAIL:
      ShowIdleButtons();
      mResults = false;
      if (const char* text = FailText(value)) SetTips(text);
      break;
    case device::DSP_IRC_DISTANCE:
      if (const auto* r = msg.RecordAs<device::IrcDistanceReply>(); r != nullptr && r->ch >= 0 && r->ch < kChannels) {
        if (CControlUI* label = FindControl(QStringLiteral("ch_%1: ").arg(r->ch + 1))) {
          label->SetVisible(true);
          label->SetText(QString::asprintf("%f", static_cast<double>(r->distance)));
        }
      }
      break;
    case device::DSP_IRC_EQ:
      if (const auto* r = msg.RecordAs<device::IrcEqReply>();
          r != nullptr && r->ch >= 0 && r->ch < kChannels && r->band >= 0 && r->band < tuning::BandCapacityOf(r->ch)) {
        tuning::EqBand& b = mBands[r->ch][r->band];
        b.eqGain = r->Gain;
        b.eqFactor = r->Q;
        b.freq = r->freq;
        DebugLogA("ch(%d), band(%d), freq=%d, Q=%1.2f, Gain=%.2f\n", r->ch, r->band, r->freq, static_cast<double>(r->Q),
                  static_cast<double>(r->Gain));
        // The second portion of a channel's bands ends at 10: the curve is drawn once per channel.
        if (r->band > 9) {
          DebugLogA("update EQ response\n");
          ComputeEqCurve(r->ch);
          ++mEqRedraws[r->ch];
          HandEqCurves();
          DebugLogA("update EQ response end\n");
        }
      }
      break;
    case device::DSP_IRC_SPECTRUM:
      if (const auto* r = msg.RecordAs<device::IrcSpectrumReply>();
          r != nullptr && r->ch >= 0 && r->ch < kChannels && r->band >= 0 && r->band < kSpectrumPoints) {
        SpectrumPoint& p = mPoints[r->ch][r->band];
        p.gain = r->Gain;
        p.freq = std::isfinite(r->freq) ? static_cast<int>(std::clamp(r->freq, 0.0f, 100000.0f)) : 0;
        if (r->band == kSpectrumPoints - 1) {
          CopySpectrum(r->ch);
          HandSpectra();
        }
      }
      break;
    default:
      break;
  }
}

// ---- curves ----

void CAutoCalWnd::ComputeEqCurve(int ch) {
  std::array<dspmath::PeakingBand, kBands> bands{};
  const int count = tuning::BandCapacityOf(ch);
  for (int j = 0; j < count; ++j) {
    const tuning::EqBand& b = mBands[ch][j];
    bands[j].freq = b.freq;
    bands[j].gainDb = b.eqGain;
    bands[j].q = b.eqFactor;
    bands[j].enable = true;
  }
  dspmath::ChannelCurveInput in;  // both crossovers off: the EQ alone
  in.bands = std::span<const dspmath::PeakingBand>(bands.data(), static_cast<size_t>(count));
  dspmath::ChannelResponseCurve(in, (*mEqFreq)[ch], (*mEqLevel)[ch]);
}

void CAutoCalWnd::CopySpectrum(int ch) {
  for (int a = 0; a < kSpectrumPoints; ++a) {
    (*mSpecFreq)[ch][a] = mPoints[ch][a].freq;
    (*mSpecGain)[ch][a] = mPoints[ch][a].gain;
  }
}

void CAutoCalWnd::HandEqCurves() {
  if (mCurve == nullptr) return;
  const bool show = mShowEq == nullptr || mShowEq->IsSelected();
  mCurve->setEqCurvesAc(*mEqFreq, *mEqLevel, kChannels, show ? mChFlags : mNoFlags);
}

void CAutoCalWnd::HandSpectra() {
  if (mCurve == nullptr) return;
  const bool show = mShowSpectra == nullptr || mShowSpectra->IsSelected();
  mCurve->setSpectrumCurves(*mSpecFreq, *mSpecGain, kChannels, show ? mChFlags : mNoFlags);
}

void CAutoCalWnd::SetTips(const char* text) {
  if (mTips != nullptr && text != nullptr) mTips->SetText(QString::fromLatin1(text));
}

// ---- notifications ----

void CAutoCalWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == QLatin1String(DUI_MSGTYPE_SELECTCHANGED) && msg.pSender != nullptr) {
    const QString name = msg.pSender->GetName();
    const bool on = msg.pSender->IsSelected();
    if (name == QLatin1String("display_eq")) {
      HandEqCurves();
    } else if (name == QLatin1String("display_spk")) {
      HandSpectra();
    } else if (name.startsWith(QLatin1String("ch_checkbox_"))) {
      const int ch = msg.pSender->GetUserDataInt();
      if (ch >= 0 && ch < kChannels) {
        mChFlags[ch] = on ? 1 : 0;
        HandEqCurves();
        HandSpectra();
      }
    } else {
      const int bit = name == QLatin1String("irc_eq")      ? 0
                      : name == QLatin1String("irc_delay") ? 1
                      : name == QLatin1String("irc_phase") ? 2
                                                           : -1;
      if (bit >= 0) {
        if (on) {
          mIrcModel = static_cast<uint8_t>(mIrcModel | (1u << bit));
        } else {
          mIrcModel = static_cast<uint8_t>(mIrcModel & ~(1u << bit));
        }
        DebugLogA("mIrcModel %02x\n", mIrcModel);
      }
    }
  }
  CDialogBase::Notify(msg);
}

void CAutoCalWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName();
  if (name == QLatin1String("start_auto_cal")) {
    StartClicked();
  } else if (name == QLatin1String("irc_save_data")) {
    ApplyClicked();
  } else if (name == QLatin1String("irc_cancel_data")) {
    DiscardClicked();
  } else if (name.compare(QLatin1String("closebtn"), Qt::CaseInsensitive) == 0) {
    CloseClicked();
  }
  // The dialog base's own buttons are not in this layout; its close is the one above.
}
