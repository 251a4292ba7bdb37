#include "ui/controller/EqualizerManager.h"

#include <QAbstractItemView>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controller/ScreenRules.h"
#include "ui/controller/ScreenText.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

constexpr int kItemHeight = 16;

// Every item of a drop-down list the same height, and the list as tall as all its items.
void SetItemHeights(CComboUI* combo, int height) {
  if (combo == nullptr) return;
  for (int i = 0; i < combo->GetCount(); ++i) combo->setItemData(i, QSize(0, height), Qt::SizeHintRole);
  combo->setMaxVisibleItems(combo->GetCount());
}

template <typename T>
void Show(T* c, bool visible) {
  if (c != nullptr) c->SetVisible(visible);
}

}  // namespace

EqualizerManager::EqualizerManager(std::unique_ptr<device::HidTransport> transport, platform::Dialogs* dialogs)
    : mLink(std::move(transport)), mDialogs(dialogs), mSession(mLink, dialogs) {
  // Edits are only sent while connected.
  mLink.DisableCmdQueue();
  mSession.SetReplyPump(&mPump);
  mSession.SetCancelFlag(&mCancel);
  mJobs.SetStopHooks([this] { AbandonSequences(); }, [this] { ResumeSequences(); });
}

EqualizerManager::~EqualizerManager() {
  Shutdown();
}

void EqualizerManager::Shutdown() {
  StopReadOut();
  StopWork();
  mLink.SetMainHwnd(0);
  mSession.SetOwner(0);
}

int EqualizerManager::ScaledItemHeight() const {
  return mWindow != nullptr ? kItemHeight * mWindow->GetZoom() / 100 : kItemHeight;
}

void EqualizerManager::InitControls(WindowImplBase& window) {
  // 1. The window receives the replies and owns the dialogs.
  mWindow = &window;
  mHandle = window.GetHWND();
  mLink.SetMainHwnd(mHandle);
  mSession.SetOwner(mHandle);
  mPump.SetWindow(mHandle);
  mJobs.SetOwner(mHandle);
  mC.Find(window);
  NameControls();
  const tuning::TuningProfile& live = Model().live;

  // 2. The advanced button is the installer's; the two sources the tool does not offer are hidden.
  Show(mC.advance, false);
  if (CComboUI* src = mC.inputSource) {
    SetItemHeights(src, ScaledItemHeight());
    for (int i = 0; i < src->GetCount(); ++i) {
      const QString name = src->GetItemName(i);
      src->SetItemVisible(i, name != QLatin1String("source_aux") && name != QLatin1String("source_dmp"));
    }
  }
  // 3.
  for (CComboUI* combo : {mC.delayUnit, mC.hpType, mC.lpType, mC.hpSlope, mC.lpSlope})
    SetItemHeights(combo, ScaledItemHeight());
  if (mC.delayUnit != nullptr) mDelayUnit = std::max(0, mC.delayUnit->GetCurSel());

  // 5. The channel strips; the ranges of their sliders come from the screen's rules.
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    MainControls::Channel& c = mC.channels[ch];
    Show(c.show, true);
    Show(c.select, true);
    Show(c.type, true);
    if (c.volumeSlider != nullptr) {
      c.volumeSlider->SetMinValue(screen_rules::kChannelLevelTenths.min);
      c.volumeSlider->SetMaxValue(screen_rules::kChannelLevelTenths.max);
      c.volumeSlider->SetChangeStep(10);
      c.volumeSlider->SetVisible(true);
    }
    Show(c.volumeBg, true);
    Show(c.volumeEdit, true);
    Show(c.mute, true);
    Show(c.phase, true);
    Show(c.delayEdit, true);
    Show(c.delayLabel, true);
    Show(c.empty, true);
    if (c.delaySlider != nullptr) {
      c.delaySlider->SetMinValue(screen_rules::kDelayUs.min);
      c.delaySlider->SetMaxValue(screen_rules::kDelayUs.max);
      c.delaySlider->SetVisible(false);
    }
  }
  for (MainControls::Band& row : mC.bands) {
    if (row.slider == nullptr) continue;
    row.slider->SetMinValue(screen_rules::kBandGainTenths.min);
    row.slider->SetMaxValue(screen_rules::kBandGainTenths.max);
  }
  if (mC.mainVolumeSlider != nullptr) {
    mC.mainVolumeSlider->SetMinValue(screen_rules::kMainVolumeDb.min);
    mC.mainVolumeSlider->SetMaxValue(screen_rules::kMainVolumeDb.max);
  }
  // 6.
  for (CButtonUI* icon : mC.speakers) {
    if (icon == nullptr) continue;
    icon->SetText(QString());
    icon->SetVisible(false);
  }
  // 7. Graphic mode.
  mPeqMode = false;
  if (mC.equalizer != nullptr) mC.equalizer->SetSink(this);

  // 8. The master volume as the model holds it; the command is dropped while not connected.
  mSend.MainVolume(live);

  // 9. The source combo starts on item 5 until the processor reports its source: the model says
  // so too, so that the input boxes follow the same source. Channel 0 is current.
  Model().live.source = 5;
  Model().live.currChannel = 0;
  RenderAll();

  // 10. Offline until a processor is read; edits from here on are the tool's alone.
  mConn.StartOffline(Model().live);
  RenderConnectButton();
  RenderOfflineState();
  RenderUndoState();
}
