// Time alignment applied as delay edits, and the output buttons marked after a comparison with a
// file.

#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

// The outputs marked as differing from the file last compared with. The marks hold while the
// live settings stay as they were when compared: the first edit, or a read-out, clears them.
class CompareMarks {
 public:
  explicit CompareMarks(EqualizerManager& eq) : mEq(eq) {
    mTimer.setInterval(kCheckMs);
    QObject::connect(&mTimer, &QTimer::timeout, [this] { Check(); });
  }
  void Mark(const std::vector<int>& outputs) {
    Show(false);
    mOutputs = outputs;
    mSnapshot = mEq.Model().live;
    Show(true);
    if (mOutputs.empty())
      mTimer.stop();
    else
      mTimer.start();
  }
  const std::vector<int>& Outputs() const { return mOutputs; }
  void Check() {
    if (mOutputs.empty()) return;
    if (mEq.ReadOutRunning() || !(mEq.Model().live == mSnapshot)) Mark({});
  }

 private:
  static constexpr int kCheckMs = 200;
  void Show(bool on) {
    for (int n : mOutputs) {
      if (n < 1 || n > tuning::kChannelCount) continue;
      COptionUI* select = mEq.Controls().channels[n - 1].select;
      if (select == nullptr) continue;
      select->setProperty("differs", on);
      select->style()->unpolish(select);
      select->style()->polish(select);
    }
  }

  EqualizerManager& mEq;
  std::vector<int> mOutputs;
  tuning::TuningProfile mSnapshot;
  QTimer mTimer;
};

void EqualizerManager::ApplyTimeAlignment(const std::array<float, tuning::kChannelCount>& delaysMs,
                                          const std::array<float, tuning::kChannelCount>& distancesCm, float celsius) {
  DebugLog(L"ApplyTimeAlignment\n");
  // The whole alignment is one step to undo.
  GestureScope gesture(*this, "time alignment", nullptr, false, true, "${undo_time_alignment}");
  tuning::TuningProfile& live = Model().live;
  live.speakerDistance = distancesCm;
  live.cabinTemperature = celsius;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    const int us = static_cast<int>(std::lround(std::clamp(delaysMs[ch], 0.0f, tuning::kMaxDelayMs) * 1000.0f));
    // Each delay goes the way a moved delay slider goes: model, field, command.
    if (CSliderUI* slider = mC.channels[ch].delaySlider) {
      slider->SetValue(us);
      SetChDelaySlider(ch);
    } else {
      live.channels[ch].SetDelay(static_cast<float>(us) / 1000.0f);
      mSend.Delay(Model().live, ch);
    }
  }
}

void EqualizerManager::MarkDifferingChannels(const std::vector<int>& outputs) {
  if (!mCompareMarks) mCompareMarks = std::make_shared<CompareMarks>(*this);
  mCompareMarks->Mark(outputs);
}

std::vector<int> EqualizerManager::MarkedChannels() const {
  if (!mCompareMarks) return {};
  mCompareMarks->Check();
  return mCompareMarks->Outputs();
}
