#include "flows/TuningSession.h"

#include <algorithm>
#include <vector>

#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "device/WindowMessages.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "profiles/ProfileFile.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"

namespace tuning {

// Asks one query and counts it, by name and arguments, when its reply did not arrive whole.
#define ASK(op, ...) Q(mLink.op(__VA_ARGS__), #op, {__VA_ARGS__})

namespace {

constexpr uint8_t kLast = kChannelCount - 1;
// ReadScene's target that selects a stored scene for reading instead of loading it.
constexpr uint8_t kSelectForReading = 255;

}  // namespace

bool IsFirmwareTooOld(int mainVersion, int slaveVersion) {
  return mainVersion < kRequiredMainVersion ||
         (mainVersion == kRequiredMainVersion && slaveVersion < kRequiredSlaveVersion);
}

TuningSession::TuningSession(device::DspDevice& link, platform::Dialogs* dialogs, platform::WindowHandle owner)
    : mLink(link), mDialogs(dialogs), mOwner(owner), mApplier(mSet, &link, dialogs, owner) {
  mSet.Reset();
}

bool TuningSession::LinkLost() const {
  return !mLink.IsDeviceReachable();
}

bool TuningSession::Tally(bool confirmed, bool heard) {
  if (!confirmed) ++mMissed;
  mSilentInARow = heard ? 0 : mSilentInARow + 1;
  // A processor that let several exchanges in a row go unanswered has stopped answering: waiting
  // out the timeout of every remaining one would keep the user waiting for hours. A cancel takes
  // effect after the exchange in flight.
  return !Stop() && mSilentInARow < kGiveUpAfterSilent;
}

bool TuningSession::Q(bool replied, const char* name, std::initializer_list<int> args) {
  if (!replied) {
    std::string what = std::string(name) + "(";
    for (const int* a = args.begin(); a != args.end(); ++a) {
      if (a != args.begin()) what += ", ";
      what += std::to_string(*a);
    }
    mMissing.push_back(what + ")");
  }
  return Tally(replied, replied);
}

bool TuningSession::C(device::Outcome outcome) {
  ++mCommands;
  // A refusal is an answer: it keeps the push going, but the command counts as unconfirmed.
  if (outcome.IsRefused() && !mFirstRefusal.IsRefused()) mFirstRefusal = outcome;
  return Tally(outcome.IsAnswered(), !outcome.IsNotAnswered());
}

void TuningSession::BeginCount() {
  mMissed = 0;
  mMissing.clear();
  mSilentInARow = 0;
  mCommands = 0;
  mFirstRefusal = device::Outcome::NotAnswered();
}

device::Outcome TuningSession::CountedOutcome() const {
  if (mMissed == 0 && !Stop()) return device::Outcome::Answered();
  if (mFirstRefusal.IsRefused()) return mFirstRefusal;
  return device::Outcome::NotAnswered();
}

void TuningSession::WaitForReplies() {
  if (mPump != nullptr) mPump->WaitForReplies();
}

// --- connection ---

void TuningSession::Post(uint32_t id) {
  if (mOwner != 0) platform::PostMessage(mOwner, id, 0, 0);
}

ConnectResult TuningSession::Connect() {
  if (device::UpgradeInProgress(mLink.GetUpgradeState())) return ConnectResult::kBusy;
  if (!mLink.IsDeviceOpen()) mLink.OpenHIDDevice();
  if (!mLink.IsDeviceOpen()) {
    DebugLog(L"Can not conect usb devices, please connect devices again!\n");
    return ConnectResult::kNoDevice;
  }
  DebugLog(L"Connect OK！\n");
  // Edits made while the read-out runs must not reach the processor.
  mLink.DisableCmdQueue();
  Post(device::WM_SHOW_LOADING);
  const ConnectResult r = ReadOut();
  switch (r) {
    case ConnectResult::kConnected:
    case ConnectResult::kFirmwareTooOld:
      mLink.EnableCmdQueue();
      break;
    case ConnectResult::kNoAnswer:
    case ConnectResult::kAbnormal:
    case ConnectResult::kWrongModel:
      Disconnect();
      break;
    default:
      break;
  }
  return r;
}

ConnectResult TuningSession::ReadOut() {
  DebugLog(L"Read mcu value thread start!\n");
  int r = PC_UI_Status_Init();
  // A processor that fell silent during the read-out is no better than one that never answered:
  // connecting to it would show half a read-out as its state.
  if (r == 0 && StoppedAnswering()) r = -1;
  // Instead of a fixed pause before drawing: the replies are in the model once this returns.
  WaitForReplies();
  if (r == -1) {
    // The owner disconnects on WM_DISCONNECTED, which also forgets the model number: the model
    // is written only where the replies are applied.
    Post(device::WM_HIDE_LOADING);
    Post(device::WM_CONNECT_FAIL);
    Post(device::WM_DISCONNECTED);
    return ConnectResult::kNoAnswer;
  }
  // Handed over by value: the owner's copy is never written by this thread again.
  Curves curves = ComputeCurvesOf(mSet.live);
  mCurves = curves;
  auto connected = std::make_unique<CurvesRecord>();
  connected->curves = curves;
  if (mOwner != 0) platform::PostMessage(mOwner, device::WM_CONNECTED, 0, 0, std::move(connected));
  Post(device::WM_HIDE_LOADING);
  DebugLog(L"Read mcu value thread end!\n");
  platform::LogTimeStamp();
  if (!mLink.IsHandshakeOk()) return ConnectResult::kAbnormal;
  if (mLink.GetModel() == kSupportedModel) {
    if (!IsFirmwareTooOld(mSet.live.mainVersion, mSet.live.slaveVersion)) return ConnectResult::kConnected;
    Post(device::WM_FORCE_UPDATE);
    return ConnectResult::kFirmwareTooOld;
  }
  Post(device::WM_HIDE_LOADING);
  // Another model: the link is closed here; the owner forgets the model number (WM_CONNECTED
  // finds no supported model and disconnects).
  CloseLink();
  return ConnectResult::kWrongModel;
}

bool TuningSession::DevicePlugOut() {
  DebugLog(L"DevicePlugOut\n");
  if (device::UpgradeInProgress(mLink.GetUpgradeState())) {
    DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
    return false;
  }
  Disconnect();
  return !mForceUpdating;
}

bool TuningSession::DevicePlugin() {
  DebugLog(L"DevicePlugin\n");
  if (device::UpgradeInProgress(mLink.GetUpgradeState())) {
    DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
    return false;
  }
  return true;
}

void TuningSession::Disconnect() {
  if (!CloseLink()) return;
  mSet.live.model = -1;
}

bool TuningSession::CloseLink() {
  if (device::UpgradeInProgress(mLink.GetUpgradeState())) return false;
  mLink.DisableCmdQueue();
  mLink.CloseHIDDevice(true);
  return true;
}

int TuningSession::PC_UI_Status_Init() {
  platform::LogTimeStamp();
  DebugLog(L"PC_UI_Status_Init\n");
  BeginCount();
  // The read-out below reads the source and the link again; the rest of the extras are unknown
  // until read or sent.
  mLiveKnown = profiles::kExtraSource | profiles::kExtraLinkPairs;
  mLink.PC_Connect(1);
  if (!mLink.Hand_Connect()) return -1;
  // The handshake reply must be in the model before anything is read by scene.
  WaitForReplies();
  if (mLink.GetModel() != kSupportedModel || !mLink.IsHandshakeOk()) return 0;

  bool go = ASK(Get_Source) && ASK(Get_Main_Volume) && ASK(Get_Subwoofer_Volume) && ASK(Get_Mute) &&
            ASK(Get_Speaker_Config) && ASK(Get_Scene_Valid);
  go = go && ASK(Get_Delay, 0, 0, 0, kLast) && ASK(Get_CH_Type, 0, 0, 0, kLast) && ASK(Get_Ch_Solo, 0, 0, 0, kLast) &&
       ASK(Get_CH_Link, 0) && ASK(Get_CH_Lock, 0);
  go = go && ASK(Get_Filter, 0, 0, 0, 3) && ASK(Get_Filter, 0, 0, 4, kLast);
  go = go && ASK(Get_PEQ_Bypass, 0, 0, 0, kLast);
  for (int ch = 0; go && ch < kChannelCount; ++ch) {
    const int bands = BandCapacityOf(ch);
    for (int first = 0; go && first < bands; first += 8) {
      const int last = std::min(first + 7, bands - 1);
      go = ASK(Get_EQ, 0, 0, static_cast<uint8_t>(ch), static_cast<uint8_t>(first), static_cast<uint8_t>(last));
    }
  }
  go = go && ASK(Get_Trim, 0, 0, 0, kLast) && ASK(Get_Mute_Ch, 0, 0, 0, kLast) && ASK(Get_Phase, 0, 0, 0, kLast);
  for (int source = 0; go && source < kSourceCount; ++source) go = ASK(Get_Mix_Ch, 0, source, 0, kLast);
  for (int k = 1; go && k <= kSceneCount; ++k) go = ASK(Get_Scene_Name, static_cast<uint8_t>(k));
  if (!go)
    DebugLog(L"PC_UI_Status_Init stopped: %ls\n",
             Cancelled() ? L"cancelled" : (LinkLost() ? L"device gone" : L"no answers"));
  DebugLog(L"PC_UI_Status_Init done\n");
  platform::LogTimeStamp();
  return 0;
}

// --- stored scenes ---

bool TuningSession::ReadSceneQueries(uint8_t scene) {
  bool go = true;
  go = ASK(Get_CH_Type, scene, 0, 0, kLast) && ASK(Get_CH_Link, scene) && ASK(Get_CH_Lock, scene) &&
       ASK(Get_Ch_Solo, scene, 0, 0, kLast) && ASK(Get_Filter, scene, 0, 0, 3) && ASK(Get_Filter, scene, 0, 4, kLast) &&
       ASK(Get_PEQ_Bypass, scene, 0, 0, kLast);
  for (int ch = 0; go && ch < kChannelCount; ++ch) {
    const int bands = BandCapacityOf(ch);
    for (int first = 0; go && first < bands; first += 8) {
      const int last = std::min(first + 7, bands - 1);
      go = ASK(Get_EQ, scene, 0, static_cast<uint8_t>(ch), static_cast<uint8_t>(first), static_cast<uint8_t>(last));
    }
  }
  go = go && ASK(Get_Delay, scene, 0, 0, kLast) && ASK(Get_Trim, scene, 0, 0, kLast) &&
       ASK(Get_Mute_Ch, scene, 0, 0, kLast) && ASK(Get_Phase, scene, 0, 0, kLast);
  for (int source = 0; go && source < kSourceCount; ++source)
    go = ASK(Get_Mix_Ch, scene, static_cast<uint8_t>(source), 0, kLast);
  for (int source = 0; go && source < kSourceCount; ++source)
    for (int in = 0; go && in < InputCountOf(source); ++in)
      go = ASK(Get_Input_Mix_CH_Trim, scene, static_cast<uint8_t>(source), static_cast<uint8_t>(in), 0, kLast);
  return go;
}

bool TuningSession::ReadSceneToModel(int k) {
  if (k < 1 || k > kSceneCount) return false;
  DebugLog(L"read scene sceneId(%d)\n", k);
  BeginCount();
  const auto scene = static_cast<uint8_t>(k);
  Q(mLink.ReadScene(scene, kSelectForReading).IsAnswered(), "ReadScene", {scene, kSelectForReading});
  // The processor needs a moment to bring the stored scene up for reading.
  mLink.GetClock().SleepMs(kSceneSelectPauseMs);
  if (Stop() || StoppedAnswering()) return false;
  const bool go = ReadSceneQueries(scene);
  WaitForReplies();
  return go && mMissed == 0;
}

device::Outcome TuningSession::LoadScene(int k) {
  if (k < 1 || k > kSceneCount) return device::Outcome::NotAnswered();
  DebugLog(L"LoadSenceThread start!\n");
  mLink.DisableCmdQueue();
  const device::Outcome loaded = mLink.ReadScene(static_cast<uint8_t>(k), 0);
  device::Outcome result = loaded;
  if (loaded.IsRefused()) {
    // The processor kept its live settings, and so does the model.
    BeginCount();
  } else {
    // Read back whatever the processor now holds, even when its acknowledgement went missing.
    const int r = PC_UI_Status_Init();
    WaitForReplies();
    ComputeCurves();
    if (r != 0 || mMissed != 0 || Stop()) result = device::Outcome::NotAnswered();
  }
  mLink.EnableCmdQueue();
  DebugLog(L"LoadSenceThread end!\n");
  return result;
}

device::Outcome TuningSession::SaveScene(int k, const SceneName& name) {
  if (k < 1 || k > kSceneCount) return device::Outcome::NotAnswered();
  const SceneName before = mSet.sceneName[k - 1];
  NameScene(k, name);
  const device::Outcome saved = SaveSceneOnDevice(k);
  // The model keeps the name the processor holds.
  if (!saved.IsAnswered()) mSet.sceneName[k - 1] = before;
  return saved;
}

device::Outcome TuningSession::DeleteScene(int k) {
  if (k < 1 || k > kSceneCount) return device::Outcome::NotAnswered();
  const SceneName before = mSet.sceneName[k - 1];
  NameScene(k, SceneName{});
  const device::Outcome deleted = DeleteSceneOnDevice(k);
  if (!deleted.IsAnswered()) mSet.sceneName[k - 1] = before;
  return deleted;
}

bool TuningSession::NameScene(int k, const SceneName& name) {
  if (k < 1 || k > kSceneCount) return false;
  mSet.sceneName[k - 1] = name;
  return true;
}

device::Outcome TuningSession::SaveSceneOnDevice(int k) {
  if (k < 1 || k > kSceneCount) return device::Outcome::NotAnswered();
  DebugLog(L"SaveSenceThread start!\n");
  const std::array<uint8_t, 16> bytes = SceneNameToDevice(mSet.sceneName[k - 1]);
  const device::Outcome named = mLink.SetSceneName(static_cast<uint8_t>(k), bytes.data(), bytes.size());
  const device::Outcome saved = mLink.SaveScene(static_cast<uint8_t>(k), 0);
  DebugLog(L"SaveSenceThread end!\n");
  // The save is what the user asked for; a refused or lost name comes second.
  return saved.IsAnswered() ? named : saved;
}

device::Outcome TuningSession::DeleteSceneOnDevice(int k) {
  if (k < 1 || k > kSceneCount) return device::Outcome::NotAnswered();
  DebugLog(L"DeleteSenceThread start!\n");
  const device::Outcome deleted = mLink.DeleteScene(static_cast<uint8_t>(k));
  DebugLog(L"DeleteSenceThread end!\n");
  return deleted;
}

// --- pushes ---

bool TuningSession::PushOutputs(const TuningProfile& p, uint8_t scene, bool withBypass) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const auto c = static_cast<uint8_t>(ch);
    const Crossover& x = p.channels[ch].crossover;
    if (!C(mLink.Filter_Ctrl(scene, 0, c, 1, static_cast<uint16_t>(x.lp.fs), static_cast<uint8_t>(x.lp.slope),
                             static_cast<uint8_t>(x.lp.type), true)))
      return false;
    if (!C(mLink.Filter_Ctrl(scene, 0, c, 2, static_cast<uint16_t>(x.hp.fs), static_cast<uint8_t>(x.hp.slope),
                             static_cast<uint8_t>(x.hp.type), true)))
      return false;
    const std::span<const EqBand> bands = BandsOf(p, ch);
    for (size_t b = 0; b < bands.size(); ++b)
      if (!C(mLink.EQ_Ctrl(scene, 0, c, static_cast<uint8_t>(b), static_cast<uint16_t>(bands[b].freq),
                           bands[b].eqFactor, bands[b].eqGain, true)))
        return false;
  }
  std::array<uint8_t, kChannelCount> types{}, mutes{}, phases{}, bypass{};
  std::array<float, kChannelCount> trims{}, delays{};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelSettings& c = p.channels[ch];
    types[ch] = static_cast<uint8_t>(IsValidType(p.outputs[ch]) ? p.outputs[ch] : 0);
    // The processor takes the level as an attenuation.
    trims[ch] = -c.gain;
    mutes[ch] = static_cast<uint8_t>(c.mute);
    phases[ch] = static_cast<uint8_t>(c.phase);
    delays[ch] = c.delay;
    bypass[ch] = c.bypass;
  }
  return C(mLink.CH_Type_Ctrl(scene, 0, 0, kLast, types, true)) &&
         C(mLink.Trim_Ctrl(scene, 0, 0, kLast, trims, true)) &&
         C(mLink.Mute_Ch_Ctrl(scene, 0, 0, kLast, mutes, true)) &&
         C(mLink.Phase_Ctrl(scene, 0, 0, kLast, phases, true)) &&
         C(mLink.Delay_Ctrl(scene, 0, 0, kLast, delays, true)) &&
         (!withBypass || C(mLink.PEQ_Bypass_Ctrl(scene, 0, 0, kLast, bypass, true)));
}

bool TuningSession::PushMixes(const TuningProfile& p, uint8_t scene, bool log) {
  for (int source = 0; source < kSourceCount; ++source) {
    std::array<uint16_t, kChannelCount> masks{};
    for (int ch = 0; ch < kChannelCount; ++ch) {
      masks[ch] = static_cast<uint16_t>(p.inputs[source][ch]);
      if (log) DebugLog(L"source = %d, out_ch=%d, in=0x%x\n", source, ch, static_cast<unsigned>(masks[ch]));
    }
    if (!C(mLink.Mix_Ch_Ctrl(scene, static_cast<uint8_t>(source), 0, kLast, masks, true))) return false;
  }
  return true;
}

bool TuningSession::PushLive(const TuningProfile& p, bool logMixes) {
  return C(mLink.Main_Volume_Ctrl(static_cast<int8_t>(6 - p.mainVolume), true)) &&
         C(mLink.Mute_Ctrl(static_cast<uint8_t>(p.mainVolumeMute), true)) && PushOutputs(p, 0, true) &&
         PushMixes(p, 0, logMixes);
}

device::Outcome TuningSession::EndPush(const char* what) {
  if (mMissed > 0 || Stop())
    DebugLog(L"%s: %d of %d commands not confirmed%ls\n", what, mMissed, mCommands,
             Cancelled()          ? L", cancelled"
             : LinkLost()         ? L", device gone"
             : StoppedAnswering() ? L", no answers"
                                  : L"");
  return CountedOutcome();
}

device::Outcome TuningSession::SetReadCurProfileToMCU(const TuningProfile& profile) {
  DebugLog(L"%s\n", "EqualizerManager::SetReadCurProfileToMCU");
  BeginCount();
  PushLive(profile, true);
  return EndPush("SetReadCurProfileToMCU");
}

device::Outcome TuningSession::SetReadWholeProfileToMCU() {
  DebugLog(L"%s\n", "EqualizerManager::SetReadWholeProfileToMCU");
  platform::LogTimeStamp();
  BeginCount();
  bool go = true;
  for (int k = 1; go && k <= kSceneCount; ++k) {
    const auto scene = static_cast<uint8_t>(k);
    const TuningProfile& p = mSet.scenes[k - 1];
    DebugLog(L"set scene(%d)\n", k);
    Report("writing scene", k, kSceneCount);
    platform::LogTimeStamp();
    const std::array<uint8_t, 16> name = SceneNameToDevice(mSet.sceneName[k - 1]);
    go = PushOutputs(p, scene, true) && PushMixes(p, scene, false) &&
         C(mLink.SetSceneName(scene, name.data(), name.size())) && C(mLink.SaveScene(scene, 1));
    platform::LogTimeStamp();
  }
  // The live part is sent from this worker too, each command with its reply: the command queue
  // has exactly one producer, the user-interface thread, and a second one here could corrupt it.
  // Its EQ bypass flags are sent as well: without them a restored device would keep whatever
  // bypass state it had.
  if (go) {
    Report("writing the live settings", 0, 0);
    PushLive(mSet.live, false);
    mLink.GetClock().SleepMs(kWholePushSettleMs);
  }
  platform::LogTimeStamp();
  return EndPush("SetReadWholeProfileToMCU");
}

// --- files ---

bool TuningSession::ReadSceneFileIntoLive(const std::string& path) {
  DebugLog(L"%s\n", "EqualizerManager::LoadSenceConfigFromFile");
  profiles::ProfileFile file(mOwner, mDialogs);
  mFileExtras = {};
  return file.ReadSceneFile(path, mSet.live, &mFileExtras);
}

bool TuningSession::ReadWholeFileIntoModel(const std::string& path) {
  DebugLog(L"%s\n", "EqualizerManager::LoadWholeConfigFromFile");
  profiles::ProfileFile file(mOwner, mDialogs);
  mFileExtras = {};
  return file.ReadWholeFile(path, mSet, &mFileExtras);
}

device::Outcome TuningSession::LoadSceneFileAndPush(const std::string& path) {
  if (!ReadSceneFileIntoLive(path)) {
    BeginCount();
    return device::Outcome::NotAnswered();
  }
  DebugLog(L"SetCurSceneThread start!\n");
  const device::Outcome confirmed = PushLive();
  ComputeCurves();
  DebugLog(L"SetCurSceneThread end!\n");
  return confirmed;
}

device::Outcome TuningSession::LoadWholeFileAndPush(const std::string& path) {
  if (!ReadWholeFileIntoModel(path)) {
    BeginCount();
    return device::Outcome::NotAnswered();
  }
  DebugLog(L"SetWholeProfileThread start!\n");
  const device::Outcome confirmed = PushWhole();
  ComputeCurves();
  DebugLog(L"SetWholeProfileThread end!\n");
  return confirmed;
}

bool TuningSession::SaveSceneFile(const std::string& path) {
  DebugLog(L"%s\n", "EqualizerManager::SaveSenceConfigToFile");
  const bool ok = platform::WriteFileAtomically(
      path, profiles::ProfileFile::SceneDocument(mSet.live, mLiveKnown | profiles::kToolExtras));
  if (mDialogs != nullptr)
    mDialogs->ShowMsgWith(mOwner, "${tips}", ok ? "${profile_save_ok}" : "${profile_create_error}", {path},
                          {"${confirm}", "", ""}, 1);
  return ok;
}

bool TuningSession::SaveWholeDevice(const std::string& path) {
  DebugLog(L"%s\n", "EqualizerManager::SaveWholeConfigToFile");
  return WriteWholeDeviceFile(path, ReadWholeDevice());
}

TuningSession::WholeDeviceReadout TuningSession::ReadWholeDevice() {
  DebugLog(L"SaveWholeSceneThread start!\n");
  int missed = 0;
  bool go = true;
  mMissedDuring.clear();
  auto note = [&](const std::string& part) {
    if (mMissedDuring.empty() && (mMissed > 0 || Stop())) mMissedDuring = part;
  };
  for (int k = 1; go && k <= kSceneCount; ++k) {
    Report("reading scene", k, kSceneCount);
    go = ReadSceneToModel(k) || (!Stop() && !StoppedAnswering());
    note("stored scene " + std::to_string(k));
    missed += mMissed;
  }
  if (go) {
    Report("reading the live settings", 0, 0);
    const bool selected = mLink.ReadScene(0, 0).IsAnswered();
    const int r = PC_UI_Status_Init();
    WaitForReplies();
    const int missedLive = mMissed;
    const std::vector<std::string> missingLive = mMissing;
    // A backup holds what the read-out leaves out as well.
    if (r == 0 && !Stop() && !StoppedAnswering()) ReadLiveExtras();
    mMissed += missedLive + (selected ? 0 : 1) + (r == 0 ? 0 : 1);
    mMissing.insert(mMissing.begin(), missingLive.begin(), missingLive.end());
    note("the live settings");
    missed += mMissed;
  }
  mMissed = missed;
  WholeDeviceReadout out;
  // A file that silently holds defaults where the processor did not answer would be worse than
  // none: only a complete read-out is written.
  out.complete = go && !Stop() && missed == 0;
  out.missed = missed;
  out.firstMissing = mMissedDuring;
  DebugLog(L"SaveWholeSceneThread end!\n");
  return out;
}

bool TuningSession::WriteWholeDeviceFile(const std::string& path, const WholeDeviceReadout& readout) {
  bool ok = false;
  if (readout.complete) {
    profiles::ProfileFile file(mOwner, mDialogs);
    ok = file.WriteWholeFile(mSet.live, mSet.scenes, mSet.sceneName, path);
  } else {
    DebugLog(L"SaveWholeSceneThread: %d replies missing, the first in %s; nothing written\n", readout.missed,
             readout.firstMissing.c_str());
  }
  // The user is told which of the two kept the file from being written: a processor that left
  // replies out is no full disk.
  if (mDialogs != nullptr)
    mDialogs->ShowMsgWith(mOwner, "${tips}",
                          ok                 ? "${profile_save_ok}"
                          : readout.complete ? "${profile_create_error}"
                                             : "${backup_incomplete}",
                          {path}, {"${confirm}", "", ""}, 1);
  return ok;
}

// --- unit ---

device::Outcome TuningSession::ResetMcuFactoryDefault() {
  if (!AskFactoryDefault()) return device::Outcome::NotAnswered();
  return FactoryDefaultOnDevice();
}

bool TuningSession::AskFactoryDefault() {
  DebugLog(L"%s\n", "EqualizerManager::ResetMcuFactoryDefault");
  return mDialogs != nullptr && mDialogs->Ask(mOwner, "${tips}", "${factory_default_tips}") == 1;
}

device::Outcome TuningSession::FactoryDefaultOnDevice() {
  DebugLog(L"Factory default thread start!\n");
  const device::Outcome outcome = mLink.MCU_Factory_Default();
  // A processor that refused does not restart; one that said nothing may have restarted before
  // it could answer.
  Post(outcome.IsRefused() ? device::WM_HIDE_LOADING : device::WM_DEVICE_REBOOT);
  DebugLog(L"Factory default thread end!\n");
  return outcome;
}

// --- extra settings of lossless files ---
//
// What the first profile files left out: the mix levels, link pairs and lock of each scene, and
// the unit's input source, input threshold, power-off delay and karaoke values. They are read
// for backups and sent only when a file carries them.

bool TuningSession::ReadLiveExtras() {
  BeginCount();
  bool go = true;
  for (int source = 0; go && source < kSourceCount; ++source)
    for (int in = 0; go && in < InputCountOf(source); ++in)
      go = ASK(Get_Input_Mix_CH_Trim, 0, static_cast<uint8_t>(source), static_cast<uint8_t>(in), 0, kLast);
  const auto source = static_cast<uint8_t>(IsValidSource(mSet.live.source) ? mSet.live.source : 0);
  go = go && ASK(Get_Input_Threshold, 0, source, true) && ASK(Get_Delay_Power_Off_Time) && ASK(Get_KTV_Mic_Vol) &&
       ASK(Get_KTV_Music_Vol) && ASK(Get_KTV_Howling) && ASK(Get_KTV_Echo_Level) && ASK(Get_KTV_Echo_Delay) &&
       ASK(Get_KTV_Reverb_Level) && ASK(Get_KTV_Reverb_Time) && ASK(Get_KTV_Voice_Changer) &&
       ASK(Get_KTV_Low_Freq_Gain) && ASK(Get_KTV_Treble_Gain);
  WaitForReplies();
  const bool complete = go && mMissed == 0;
  if (complete) mLiveKnown = profiles::kAllExtras;
  return complete;
}

bool TuningSession::PushLinkExtras(const TuningProfile& p, uint8_t scene, uint32_t extras) {
  if (!(extras & profiles::kExtraLinkPairs)) return true;
  // The lock before the link, as the link button sends them: a link needs the lock. Both before
  // the outputs, which then overwrite what the processor copied when it linked.
  std::vector<device::ChannelPair> pairs;
  if (p.linkMode == 1)
    for (uint8_t b : p.linkPairs)
      if (b != kNoLinkPair) pairs.push_back({static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 0x0F)});
  return C(mLink.CH_Lock_Ctrl(scene, p.lockMode == 1 ? 1 : 0, true)) &&
         C(mLink.CH_Link_Ctrl(scene, p.linkMode == 1 ? 1 : 0, pairs, true));
}

bool TuningSession::PushMixLevels(const TuningProfile& p, uint8_t scene, uint32_t extras) {
  if (!(extras & profiles::kExtraMixLevels)) return true;
  // After the routing (PushMixes): a level set before its input is routed would be raised to
  // the routing's default.
  for (int source = 0; source < kSourceCount; ++source) {
    for (int in = 0; in < InputCountOf(source); ++in) {
      std::array<int8_t, kChannelCount> trims{};
      for (int o = 0; o < kChannelCount; ++o)
        trims[o] = static_cast<int8_t>(std::clamp(p.inputMixTrim[source][in][o], 0, 127));
      if (!C(mLink.Input_Mix_Trim_Ctrl(scene, static_cast<uint8_t>(source), static_cast<uint8_t>(in), 0, kLast, trims,
                                       true)))
        return false;
    }
  }
  return true;
}

bool TuningSession::PushUnitExtras(const TuningProfile& p, uint32_t extras) {
  if ((extras & profiles::kExtraThreshold) &&
      !C(mLink.Input_Ch_Threshold_Ctrl(static_cast<int8_t>(std::clamp(p.inputThreshold, -128, 127)), true)))
    return false;
  if ((extras & profiles::kExtraPowerOff) &&
      !C(mLink.Set_Power_Off_Time(static_cast<uint16_t>(std::clamp(p.powerOffTime, 0, 0xFFFF)), true)))
    return false;
  if (extras & profiles::kExtraKtv) {
    const auto& k = p.ktvValues;
    auto u8 = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 0xFF)); };
    auto s8 = [](int32_t v) { return static_cast<int8_t>(std::clamp(v, -128, 127)); };
    if (!C(mLink.KTV_Mic_Vol_Ctrl(u8(k[1]), true)) || !C(mLink.KTV_Music_Vol_Ctrl(u8(k[2]), true)) ||
        !C(mLink.KTV_Howling_Ctrl(u8(k[3]), true)) || !C(mLink.KTV_Echo_Level_Ctrl(u8(k[4]), true)) ||
        !C(mLink.KTV_Echo_Delay_Ctrl(static_cast<uint16_t>(std::clamp(k[5], 0, 0xFFFF)), true)) ||
        !C(mLink.KTV_Reverb_Level_Ctrl(u8(k[6]), true)) || !C(mLink.KTV_Reverb_Time_Ctrl(u8(k[7]), true)) ||
        !C(mLink.KTV_Voice_Changer_Ctrl(u8(k[8]), true)) || !C(mLink.KTV_Bass_Gain_Ctrl(s8(k[9]), true)) ||
        !C(mLink.KTV_Treble_Gain_Ctrl(s8(k[10]), true)))
      return false;
  }
  // The source last: the processor switches to it with its routing and levels already in place.
  if ((extras & profiles::kExtraSource) && IsValidSource(p.source) &&
      !C(mLink.Source_Switch_Ctrl(kInputSources[p.source].deviceCode, true)))
    return false;
  return true;
}

device::Outcome TuningSession::PushLive() {
  DebugLog(L"%s\n", "EqualizerManager::SetReadCurProfileToMCU");
  const uint32_t extras = mFileExtras.live;
  BeginCount();
  const bool go = PushLinkExtras(mSet.live, 0, extras) && PushLive(mSet.live, true) &&
                  PushMixLevels(mSet.live, 0, extras) && PushUnitExtras(mSet.live, extras);
  const device::Outcome outcome = EndPush("SetReadCurProfileToMCU");
  if (go && outcome.IsAnswered()) mLiveKnown |= extras;
  return outcome;
}

device::Outcome TuningSession::PushWhole() {
  DebugLog(L"%s\n", "EqualizerManager::SetReadWholeProfileToMCU");
  platform::LogTimeStamp();
  BeginCount();
  bool go = true;
  for (int k = 1; go && k <= kSceneCount; ++k) {
    const auto scene = static_cast<uint8_t>(k);
    const TuningProfile& p = mSet.scenes[k - 1];
    DebugLog(L"set scene(%d)\n", k);
    Report("writing scene", k, kSceneCount);
    const std::array<uint8_t, 16> name = SceneNameToDevice(mSet.sceneName[k - 1]);
    const uint32_t extras = mFileExtras.scenes[k - 1];
    go = PushLinkExtras(p, scene, extras) && PushOutputs(p, scene, true) && PushMixes(p, scene, false) &&
         PushMixLevels(p, scene, extras) && C(mLink.SetSceneName(scene, name.data(), name.size())) &&
         C(mLink.SaveScene(scene, 1));
  }
  if (go) {
    Report("writing the live settings", 0, 0);
    go = PushLinkExtras(mSet.live, 0, mFileExtras.live) && PushLive(mSet.live, false) &&
         PushMixLevels(mSet.live, 0, mFileExtras.live) && PushUnitExtras(mSet.live, mFileExtras.live);
    mLink.GetClock().SleepMs(kWholePushSettleMs);
  }
  platform::LogTimeStamp();
  const device::Outcome outcome = EndPush("SetReadWholeProfileToMCU");
  if (go && outcome.IsAnswered()) mLiveKnown |= mFileExtras.live;
  return outcome;
}

// --- curves ---

Curves ComputeCurvesOf(const TuningProfile& profile) {
  Curves curves{};
  dspmath::Curve freq;
  for (int ch = 0; ch < kChannelCount; ++ch) ComputeChannelCurve(profile, ch, freq, curves[ch]);
  return curves;
}

void TuningSession::ComputeCurves() {
  mCurves = ComputeCurvesOf(mSet.live);
}

const dspmath::Curve& TuningSession::CurveOf(int ch) const {
  return mCurves[IsValidChannel(ch) ? ch : 0];
}

}  // namespace tuning

#undef ASK
