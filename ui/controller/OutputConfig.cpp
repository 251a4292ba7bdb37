// The outputs as a whole: speaker types from the output menu, resetting and emptying them, the
// lock and the left/right link, the current channel's EQ bypass, reset and edit mode, the input
// source and the inputs of each output, and the main window's pop-up menus. A question the user
// declines leaves the model, the screen and the processor as they were.
#include <vector>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/MenuWnd.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

// The subwoofer type whose channels share a level with this one, 0 for other types.
int PairedSubwooferOf(int type) {
  if (type == tuning::kLeftSubwooferType) return tuning::kRightSubwooferType;
  if (type == tuning::kRightSubwooferType) return tuning::kLeftSubwooferType;
  return 0;
}

void Select(COptionUI* option, bool selected) {
  if (option != nullptr) option->Selected(selected, false);
}

QString Item(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

// --- pop-up menus ---

CMenuWnd* EqualizerManager::ShowOutputMenu(int ch, CControlUI* sender) {
  if (!tuning::IsValidChannel(ch)) return nullptr;
  mOutputMenuChannel = ch;
  CMenuWnd* menu = mWindows != nullptr ? mWindows->OpenMenu(QStringLiteral("xml/output_menu.xml"), sender) : nullptr;
  if (menu == nullptr) return nullptr;
  const tuning::TuningProfile& live = Model().live;
  for (int type = 1; type < tuning::kChannelTypeCount; ++type) {
    const QString item = Item(tuning::MenuItemOfType(type));
    menu->SetItemChecked(item, tuning::IsTypeAssigned(live, type));
    menu->SetItemEnabled(item, tuning::CanAssignType(live, type, ch));
  }
  menu->SetItemEnabled(QStringLiteral("output_item_empty"), true);
  return menu;
}

CMenuWnd* EqualizerManager::ShowOptionMenu(CControlUI* sender) {
  CMenuWnd* menu = mWindows != nullptr ? mWindows->OpenMenu(QStringLiteral("xml/option_menu.xml"), sender) : nullptr;
  if (menu == nullptr) return nullptr;
  // The factory default is the processor's: nothing to reset without one.
  if (mState != ConnectState::kConnected) menu->SetItemEnabled(QStringLiteral("option_item_reset_default"), false);
  return menu;
}

CMenuWnd* EqualizerManager::ShowAdvanceMenu(CControlUI* sender) {
  CMenuWnd* menu = mWindows != nullptr ? mWindows->OpenMenu(QStringLiteral("xml/advance_menu.xml"), sender) : nullptr;
  if (menu == nullptr) return nullptr;
  // The tools behind it are the installer's.
  const bool installer = mWindows->IsInstallerMode();
  for (const char* item : kAdvanceItems) menu->SetItemVisible(QLatin1String(item), installer);
  return menu;
}

// --- speaker types ---

void EqualizerManager::SetOutputValue(int ch, const QString& item) {
  const std::string name = item.toStdString();
  DebugLogA("SetOutputValue channel %d selected value %s\n", ch, name.c_str());
  const int type = tuning::TypeOfMenuItem(name);
  // A sub-menu header or a stray name is no speaker type.
  if (!tuning::IsValidChannel(ch) || type < 0) {
    DebugLogA("SetOutputValue: %s is no speaker type for channel %d, nothing changes\n", name.c_str(), ch);
    return;
  }
  tuning::TuningProfile& live = Model().live;
  live.outputs[ch] = type;
  live.channels[ch].crossover = tuning::CrossoverDefaults(type);
  ShowOutputTypes();
  // The channel becomes current: its crossover, bands and curve are shown.
  SetCurChannelChange(ch);

  const uint8_t code = static_cast<uint8_t>(type);
  mLink.CH_Type_Ctrl(0, 0, static_cast<uint8_t>(ch), static_cast<uint8_t>(ch), std::span(&code, 1), false);
  SendFilter(ch, true);
  SendFilter(ch, false);

  // The two subwoofers play at one level: the one just assigned keeps its own, its pair takes it.
  const int paired = PairedSubwooferOf(type);
  std::vector<int> pairedChannels;
  for (int c = 0; paired != 0 && c < tuning::kChannelCount; ++c) {
    if (c == ch || live.outputs[c] != paired) continue;
    live.channels[c].SetGain(live.channels[ch].gain);
    ShowChannelVolume(c);
    pairedChannels.push_back(c);
  }
  SendTrim(ch);
  for (int c : pairedChannels) SendTrim(c);
}

void EqualizerManager::SetOutputReset() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputReset");
  if (mDialogs == nullptr) return;
  const int answer =
      mDialogs->ShowMsg(mHandle, "${tips}", "${empty_output_tips}", {"${default}", "${cancel}", "${emptied}"}, 3);
  if (answer != 1 && answer != 2) return;
  tuning::TuningProfile& live = Model().live;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch)
    SetOutputValue(ch, Item(tuning::MenuItemOfType(answer == 1 ? tuning::kDefaultOutputs[ch] : 0)));

  SetLockMode(0);
  mLink.CH_Lock_Ctrl(0, 0, false);
  Unlink();

  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    if (live.outputs[ch] != tuning::kLeftSubwooferType) continue;
    for (int c = 0; c < tuning::kChannelCount; ++c) {
      if (live.outputs[c] != tuning::kRightSubwooferType) continue;
      live.channels[c].SetGain(live.channels[ch].gain);
      ShowChannelVolume(c);
    }
    break;
  }
  std::array<float, tuning::kChannelCount> trims{};
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) trims[ch] = -live.channels[ch].gain;
  mLink.Trim_Ctrl(0, 0, 0, tuning::kChannelCount - 1, trims, false);
  SetCurChannelChange(0);
}

// --- lock and link ---

void EqualizerManager::EnableTypeButtons(bool enabled) {
  for (MainControls::Channel& c : mC.channels)
    if (c.type != nullptr) c.type->SetEnabled(enabled);
}

void EqualizerManager::SetLockMode(int lockMode) {
  Model().live.lockMode = lockMode;
  Select(mC.lock, lockMode == 1);
  EnableTypeButtons(lockMode == 0);
}

void EqualizerManager::Unlink() {
  tuning::TuningProfile& live = Model().live;
  live.linkMode = 0;
  live.linkOutputs.fill(-1);
  Select(mC.link, false);
  mLink.CH_Link_Ctrl(0, 0, {}, false);
}

void EqualizerManager::SetOutpuLock() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutpuLock");
  const tuning::TuningProfile& live = Model().live;
  const bool locked = live.lockMode == 1;
  const bool confirmed =
      mDialogs != nullptr &&
      mDialogs->Ask(mHandle, "${tips}", locked ? "${unlock_output_tips}" : "${lock_output_tips}") == 1;
  if (!confirmed) {
    // The click has already toggled the button.
    Select(mC.lock, locked);
    return;
  }
  SetLockMode(locked ? 0 : 1);
  if (live.lockMode == 0) {
    // Unlocking always unlinks.
    if (live.linkMode == 1) Unlink();
    SetCurChannelChange(live.currChannel);
  }
  mLink.CH_Lock_Ctrl(0, static_cast<uint8_t>(live.lockMode), false);
}

void EqualizerManager::SetOutputLink() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputLink");
  tuning::TuningProfile& live = Model().live;
  if (!tuning::HasLinkablePair(live)) {
    Select(mC.link, false);
    live.linkMode = 0;
    mLink.CH_Link_Ctrl(0, 0, {}, false);
    if (mDialogs != nullptr) mDialogs->ShowMsg(mHandle, "${tips}", "${not_linkable_tips}", {"${confirm}", "", ""}, 1);
    return;
  }
  std::vector<device::ChannelPair> pairs;
  if (live.linkMode == 1) {
    Select(mC.link, false);
    live.linkMode = 0;
    live.linkOutputs.fill(-1);
    SetLockMode(0);
    mLink.CH_Lock_Ctrl(0, 0, false);
  } else {
    const int choice = mDialogs != nullptr ? mDialogs->ShowChoice(mHandle, "${tips}", "${link_tips}",
                                                                  {"${copy_left_to_right}", "${copy_right_to_left}"})
                                           : 0;
    if (choice != 1 && choice != 2) {
      Select(mC.link, false);
      return;
    }
    DebugLogA("CMsgCheckBoxWnd %d\n", choice);
    Select(mC.link, true);
    live.linkMode = 1;
    // Linking locks: the pairs hold only while the assignment stays.
    SetLockMode(1);
    mLink.CH_Lock_Ctrl(0, 1, false);
    tuning::ComputeLinkOutputs(live);
    dspmath::Curve freq;
    for (int i = 0; i < tuning::kChannelCount; ++i) {
      const int p = live.linkOutputs[i];
      if (!tuning::IsValidChannel(p)) continue;
      const bool leftSide = live.outputs[i] < live.outputs[p];
      if ((choice == 1 && leftSide) || (choice == 2 && !leftSide)) {
        tuning::CopyChannelSettings(live, i, p);
        pairs.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(p)});
        // The copy shows at once in its strip and its curve, current or not.
        ShowChannelVolume(p);
        tuning::ComputeChannelCurve(live, p, freq, mCurves[p]);
      }
    }
    const int cur = live.currChannel;
    if (tuning::IsValidChannel(cur)) {
      ShowChannelVolume(cur);
      SetChVolumeSlider(cur);
    }
  }
  SetCurChannelChange(live.currChannel);
  mLink.CH_Link_Ctrl(0, static_cast<uint8_t>(live.linkMode), pairs, false);
}

// --- the current channel's EQ ---

void EqualizerManager::SetOutputBypass() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputBypass");
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(std::as_const(live), ch);
  bool audible = false;
  for (int i = 0; i < static_cast<int>(bands.size()) && i < MainControls::kBands; ++i)
    audible = audible || (mC.bands[i].slider != nullptr && mC.bands[i].slider->GetValue() != 0);
  const auto ask = [&](const char* text) {
    return mDialogs != nullptr && mDialogs->Ask(mHandle, "${tips}", text) == 1;
  };
  if (audible) {
    if (!ask("${bypass_all_eq_tips}")) return;
    if (mC.bypass != nullptr) mC.bypass->SetText(QStringLiteral("${restore_eq}"));
    live.channels[ch].bypass = 1;
  } else if (!tuning::IsFlatEq(bands)) {
    if (!ask("${restore_all_eq_tips}")) return;
    if (mC.bypass != nullptr) mC.bypass->SetText(QStringLiteral("${bypass_eq}"));
    live.channels[ch].bypass = 0;
  }
  SendBypass(ch);
  if (const int partner = PartnerOf(ch); partner >= 0) {
    live.channels[partner].bypass = live.channels[ch].bypass;
    SendBypass(partner);
  }
  UpdateBandControls(ch);
  UpdateEqualizer(-1);
}

void EqualizerManager::SetOutputEqRest() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputEqRest");
  if (mDialogs == nullptr || mDialogs->Ask(mHandle, "${tips}", "${reset_all_eq_tips}") != 1) return;
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<tuning::EqBand> bands = tuning::BandsOf(live, ch);
  for (size_t i = 0; i < bands.size(); ++i) bands[i] = tuning::DefaultBand(static_cast<int>(i));
  std::vector<uint8_t> channels{static_cast<uint8_t>(ch)};
  if (const int partner = PartnerOf(ch); partner >= 0) {
    const std::span<tuning::EqBand> other = tuning::BandsOf(live, partner);
    for (size_t i = 0; i < bands.size() && i < other.size(); ++i) other[i] = tuning::DefaultBand(static_cast<int>(i));
    channels.push_back(static_cast<uint8_t>(partner));
  }
  UpdateBandControls(ch);
  if (mC.bypass != nullptr) mC.bypass->SetText(QStringLiteral("${bypass_eq}"));
  UpdateEqualizer(-1);
  mLink.PEQ_Reset_Ctrl(0, 0, channels, false);
}

void EqualizerManager::SetEqMode() {
  const bool confirmed =
      mDialogs != nullptr && mDialogs->Ask(mHandle, "${tips}", mPeqMode ? "${geq_mode_tips}" : "${peq_mode_tips}") == 1;
  if (confirmed) mPeqMode = !mPeqMode;
  // Also when declined: the click has already toggled the button.
  if (mC.peq != nullptr) {
    mC.peq->Selected(mPeqMode, false);
    mC.peq->SetText(mPeqMode ? QStringLiteral("${peq_mode}") : QStringLiteral("${geq_mode}"));
  }
  if (!confirmed) return;
  UpdateBandControls(Model().live.currChannel);
  if (mC.equalizer != nullptr) mC.equalizer->setDragAllDirection(mPeqMode);
  UpdateEqualizer(-1);
}

// --- input source and routing ---

void EqualizerManager::ShowInputVisibility(int ch) {
  const int source = Model().live.source;
  std::array<COptionUI*, MainControls::kInputs>& in = mC.channels[ch].inputs;
  const auto set = [&](int k, bool on) {
    if (in[k] == nullptr) return;
    in[k]->SetEnabled(on);
    in[k]->SetVisible(on);
  };
  const auto hide = [&](int k) {
    if (in[k] != nullptr) in[k]->SetVisible(false);
  };
  switch (source) {
    case 0:
    case 1:
    case 2:  // two inputs
      set(2, false);
      set(3, false);
      hide(4);
      hide(5);
      break;
    case 5:  // four
      set(2, true);
      set(3, true);
      hide(4);
      hide(5);
      break;
    case 4:  // six
      for (int k = 2; k < MainControls::kInputs; ++k) set(k, true);
      break;
    default:  // the sources the tool does not offer keep what is shown
      break;
  }
}

void EqualizerManager::SetInputSource() {
  if (mC.inputSource == nullptr) return;
  const int index = mC.inputSource->GetCurSel();
  DebugLogA("on %s index %d\n", "EqualizerManager::SetInputSource", index);
  if (!tuning::IsValidSource(index)) return;
  Model().live.source = index;
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    ShowInputs(ch);
    ShowInputVisibility(ch);
  }
  if (mState == ConnectState::kConnected) mLink.Source_Switch_Ctrl(tuning::kInputSources[index].deviceCode, false);
}

void EqualizerManager::SetChInput(int ch, int k) {
  if (!tuning::IsValidChannel(ch) || k < 1 || k > MainControls::kInputs) return;
  DebugLogA("set channel %d input %d\n", ch, k);
  tuning::TuningProfile& live = Model().live;
  const int source = live.source;
  COptionUI* box = mC.channels[ch].inputs[k - 1];
  if (!tuning::IsValidSource(source) || box == nullptr) return;
  const bool on = box->IsSelected();
  int32_t& mask = live.inputs[source][ch];
  mask = on ? (mask | 1 << (k - 1)) : (mask & ~(1 << (k - 1)));
  DebugLogA("set channel %d input = 0x%x\n", ch, static_cast<unsigned>(mask));
  const uint16_t wire = static_cast<uint16_t>(mask);
  mLink.Mix_Ch_Ctrl(0, static_cast<uint8_t>(source), static_cast<uint8_t>(ch), static_cast<uint8_t>(ch),
                    std::span(&wire, 1), false);
  // An input switched on at level 0 would stay silent: it starts at full level.
  int32_t& trim = live.inputMixTrim[source][k - 1][ch];
  if (on && trim == 0) {
    trim = 100;
    const int8_t full = 100;
    mLink.Input_Mix_Trim_Ctrl(0, static_cast<uint8_t>(source), static_cast<uint8_t>(k - 1), static_cast<uint8_t>(ch),
                              static_cast<uint8_t>(ch), std::span(&full, 1), false);
  }
}

void EqualizerManager::SetSpeakerFocus(int type) {
  DebugLogA("on %s index %d\n", "EqualizerManager::SetSpeakerFocus", type);
  if (type < 1 || type > MainControls::kSpeakers) return;
  if (CButtonUI* icon = mC.speakers[type - 1]) icon->Selected(true);
  const tuning::TuningProfile& live = Model().live;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch)
    if (live.outputs[ch] == type) SetCurChannelChange(ch);
}
