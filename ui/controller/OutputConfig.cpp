// The outputs as a whole: speaker types from the output menu, resetting and emptying them, the
// lock and the left/right link, the current channel's EQ bypass, reset and edit mode, the input
// source and the inputs of each output, and the main window's pop-up menus. A question the user
// declines leaves the model, the screen and the processor as they were.
#include <cmath>
#include <vector>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenRules.h"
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
  if (!mConn.Connected()) menu->SetItemEnabled(QStringLiteral("option_item_reset_default"), false);
  // An update needs a processor, like the scene items: an open one (also one that reported itself
  // out of order, which an update mends).
  menu->SetItemEnabled(QStringLiteral("option_item_firmware_upgrade"), mLink.IsDeviceOpen());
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
  GestureScope gesture(*this, "output type " + std::to_string(ch),
                       tuning::IsValidChannel(ch) ? mC.channels[ch].type : nullptr, false, true);
  // A sub-menu header or a stray name is no speaker type.
  if (!tuning::IsValidChannel(ch) || type < 0) {
    DebugLogA("SetOutputValue: %s is no speaker type for channel %d, nothing changes\n", name.c_str(), ch);
    return;
  }
  tuning::TuningProfile& live = Model().live;
  live.outputs[ch] = type;
  live.channels[ch].crossover = tuning::CrossoverDefaults(type);
  // The channel becomes current: its crossover, bands and curve are shown.
  SetCurChannelChange(ch);

  mSend.OutputType(live, ch);
  mSend.Filter(Model().live, ch, true);
  mSend.Filter(Model().live, ch, false);

  // The two subwoofers play at one level: the one just assigned keeps its own, its pair takes it.
  const int paired = PairedSubwooferOf(type);
  std::vector<int> pairedChannels;
  for (int c = 0; paired != 0 && c < tuning::kChannelCount; ++c) {
    if (c == ch || live.outputs[c] != paired) continue;
    live.channels[c].SetGain(live.channels[ch].gain);
    RenderStrip(c);
    pairedChannels.push_back(c);
  }
  mSend.Level(Model().live, ch);
  for (int c : pairedChannels) mSend.Level(Model().live, c);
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
  mSend.Lock(live);
  Unlink();

  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    if (live.outputs[ch] != tuning::kLeftSubwooferType) continue;
    for (int c = 0; c < tuning::kChannelCount; ++c) {
      if (live.outputs[c] != tuning::kRightSubwooferType) continue;
      live.channels[c].SetGain(live.channels[ch].gain);
      RenderStrip(c);
    }
    break;
  }
  mSend.Levels(live);
  SetCurChannelChange(0);
}

// --- lock and link ---

void EqualizerManager::SetLockMode(int lockMode) {
  Model().live.lockMode = lockMode;
  RenderOutputs();
}

void EqualizerManager::Unlink() {
  tuning::TuningProfile& live = Model().live;
  live.linkMode = 0;
  live.linkOutputs.fill(-1);
  RenderOutputs();
  mSend.Link(live, {});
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
    RenderOutputs();
    return;
  }
  SetLockMode(locked ? 0 : 1);
  if (live.lockMode == 0) {
    // Unlocking always unlinks.
    if (live.linkMode == 1) Unlink();
    SetCurChannelChange(live.currChannel);
  }
  mSend.Lock(live);
}

void EqualizerManager::SetOutputLink() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputLink");
  tuning::TuningProfile& live = Model().live;
  if (!tuning::HasLinkablePair(live)) {
    live.linkMode = 0;
    RenderOutputs();
    mSend.Link(live, {});
    if (mDialogs != nullptr) mDialogs->ShowMsg(mHandle, "${tips}", "${not_linkable_tips}", {"${confirm}", "", ""}, 1);
    return;
  }
  std::vector<device::ChannelPair> pairs;
  if (live.linkMode == 1) {
    live.linkMode = 0;
    live.linkOutputs.fill(-1);
    SetLockMode(0);
    mSend.Lock(live);
  } else {
    const int choice = mDialogs != nullptr ? mDialogs->ShowChoice(mHandle, "${tips}", "${link_tips}",
                                                                  {"${copy_left_to_right}", "${copy_right_to_left}"})
                                           : 0;
    if (choice != 1 && choice != 2) {
      RenderOutputs();
      return;
    }
    DebugLogA("CMsgCheckBoxWnd %d\n", choice);
    live.linkMode = 1;
    // Linking locks: the pairs hold only while the assignment stays.
    SetLockMode(1);
    mSend.Lock(live);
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
        RenderStrip(p);
        tuning::ComputeChannelCurve(live, p, freq, mCurves[p]);
      }
    }
    // The processor copies each pair itself; the level of the current channel is sent as well,
    // as its partner now holds it.
    const int cur = live.currChannel;
    if (tuning::IsValidChannel(cur) && PartnerOf(cur) >= 0) {
      mSend.Level(Model().live, cur);
      mSend.Level(Model().live, PartnerOf(cur));
    }
  }
  SetCurChannelChange(live.currChannel);
  mSend.Link(live, pairs);
}

// --- the current channel's EQ ---

void EqualizerManager::SetOutputBypass() {
  DebugLogA("on %s\n", "EqualizerManager::SetOutputBypass");
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(std::as_const(live), ch);
  // Heard: not bypassed and some switched-on band with a gain.
  bool audible = false;
  if (live.channels[ch].bypass != 1)
    for (const tuning::EqBand& b : bands) audible = audible || (b.enable != 0 && std::fabs(b.eqGain) > 0.001f);
  const auto ask = [&](const char* text) {
    return mDialogs != nullptr && mDialogs->Ask(mHandle, "${tips}", text) == 1;
  };
  if (audible) {
    if (!ask("${bypass_all_eq_tips}")) return;
    live.channels[ch].bypass = 1;
  } else if (!tuning::IsFlatEq(bands)) {
    if (!ask("${restore_all_eq_tips}")) return;
    live.channels[ch].bypass = 0;
  }
  mSend.Bypass(Model().live, ch);
  if (const int partner = PartnerOf(ch); partner >= 0) {
    live.channels[partner].bypass = live.channels[ch].bypass;
    mSend.Bypass(Model().live, partner);
  }
  RenderBands();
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
  RenderBands();
  UpdateEqualizer(-1);
  mSend.ResetEq(channels);
}

void EqualizerManager::SetEqMode() {
  const bool confirmed =
      mDialogs != nullptr && mDialogs->Ask(mHandle, "${tips}", mPeqMode ? "${geq_mode_tips}" : "${peq_mode_tips}") == 1;
  if (confirmed) mPeqMode = !mPeqMode;
  // Also when declined: the click has already toggled the button.
  RenderMaster();
  RenderBands();
  RenderCurve(-1);
}

// --- input source and routing ---

void EqualizerManager::SetInputSource() {
  if (mC.inputSource == nullptr) return;
  const int index = mC.inputSource->GetCurSel();
  DebugLogA("on %s index %d\n", "EqualizerManager::SetInputSource", index);
  if (!tuning::IsValidSource(index)) {
    RenderMaster();
    return;
  }
  Model().live.source = index;
  RenderMaster();
  for (int ch = 0; ch < MainControls::kChannels; ++ch) RenderInputs(ch);
  mSend.Source(Model().live);
}

void EqualizerManager::SetChInput(int ch, int k) {
  if (!tuning::IsValidChannel(ch) || k < 1 || k > MainControls::kInputs) return;
  DebugLogA("set channel %d input %d\n", ch, k);
  tuning::TuningProfile& live = Model().live;
  const int source = live.source;
  // Only an input the source has can be routed; a stray click is put back.
  if (!tuning::IsValidSource(source) || k > screen_rules::InputBoxesOf(source)) {
    RenderInputs(ch);
    return;
  }
  int32_t& mask = live.inputs[source][ch];
  const bool on = (mask >> (k - 1) & 1) == 0;
  mask = on ? (mask | 1 << (k - 1)) : (mask & ~(1 << (k - 1)));
  DebugLogA("set channel %d input = 0x%x\n", ch, static_cast<unsigned>(mask));
  RenderInputs(ch);
  mSend.Mix(live, source, ch);
  // An input switched on at level 0 would stay silent: it starts at full level.
  int32_t& trim = live.inputMixTrim[source][k - 1][ch];
  if (on && trim == 0) {
    trim = 100;
    mSend.MixLevel(live, source, k - 1, ch);
  }
}

void EqualizerManager::SetSpeakerFocus(int type) {
  DebugLogA("on %s index %d\n", "EqualizerManager::SetSpeakerFocus", type);
  if (type < 1 || type > MainControls::kSpeakers) return;
  const tuning::TuningProfile& live = Model().live;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch)
    if (live.outputs[ch] == type) SetCurChannelChange(ch);
}
