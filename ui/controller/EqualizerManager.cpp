#include "ui/controller/EqualizerManager.h"

#include <QAbstractItemView>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

constexpr int kItemHeight = 16;
constexpr int kChannelVolumeMin = -600;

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

  // 5. The channel strips.
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    MainControls::Channel& c = mC.channels[ch];
    Show(c.show, true);
    Show(c.select, true);
    Show(c.type, true);
    if (c.volumeSlider != nullptr) {
      c.volumeSlider->SetMinValue(kChannelVolumeMin);
      c.volumeSlider->SetMaxValue(0);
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
      // Whole microseconds up to the longest delay, 15 ms.
      c.delaySlider->SetMinValue(0);
      c.delaySlider->SetMaxValue(15000);
      c.delaySlider->SetVisible(false);
    }
    for (COptionUI* in : c.inputs) Show(in, true);
    ShowInputs(ch);
    // Bluetooth and aux carry no inputs 3 and 4.
    const bool twoInputs = live.source == 2 || live.source == 3;
    for (int k : {2, 3})
      if (c.inputs[k] != nullptr) c.inputs[k]->SetEnabled(!twoInputs);
    // The strip shows the model from the start, not the layout's placeholders.
    ShowChannelVolume(ch);
    ShowChannelDelay(ch);
    ShowPhase(ch);
    if (c.mute != nullptr) c.mute->Selected(live.channels[ch].mute != 0);
  }
  // 6.
  for (CButtonUI* icon : mC.speakers) {
    if (icon == nullptr) continue;
    icon->SetText(QString());
    icon->SetVisible(false);
  }
  // 7. Graphic mode.
  if (mC.peq != nullptr) mC.peq->Selected(false, false);
  mPeqMode = false;

  // 8. The master volume as the model holds it; the command is dropped while not connected.
  if (mC.mainVolumeSlider != nullptr) mC.mainVolumeSlider->SetValue(live.mainVolume);
  ShowMainVolume();
  mLink.Main_Volume_Ctrl(static_cast<int8_t>(live.mainVolume), false);

  // 9. The combo starts on item 5 until the processor reports its source.
  if (mC.inputSource != nullptr) mC.inputSource->SelectItem(5, false);
  SetCurChannelChange(0);

  // 10.
  ShowOutputTypes();
  SetConnectButton(ConnectState::kNotConnected);
}
