#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/DspDevice.h"
#include "firmware/BuiltInImages.h"
#include "platform/Dialogs.h"
#include "platform/MessagePost.h"
#include "flows/TuningSession.h"
#include "ui/controller/DeviceBackend.h"
#include "ui/controller/DeviceConnection.h"
#include "ui/controller/EditCommands.h"
#include "ui/controller/EditHistory.h"
#include "ui/controller/FeatureWindows.h"
#include "ui/controller/JobRunner.h"
#include "ui/controller/MainControls.h"
#include "ui/controller/UiReplyPump.h"
#include "ui/controls/CurveSink.h"

class CControlUI;
class MeasurementOverlay;
namespace eqfit {
struct Response;
struct FitOptions;
struct FitResult;
enum class FitMode;
}  // namespace eqfit
class CMenuWnd;
class WindowImplBase;
struct TNotifyUI;

// The screen half of the tuning controller. It owns the device link and the device half
// (tuning::TuningSession: the model, the replies into it, the sequences) and adds what the user
// sees: it binds the main window's controls, connects and disconnects, shows the replies and
// the current channel, and runs the workers that talk to the processor.
//
// Everything here runs on the UI thread except the workers, which reach the screen only by
// posted messages. Each concern lives in a source file of its own: EqualizerManager.cpp (the
// binding), Connection.cpp, ScreenReplies.cpp, ChannelView.cpp.
class EqualizerManager : public CurveSink {
 public:
  using ConnectState = DeviceConnection::State;
  // Colours of the connect button's text.
  static constexpr uint32_t kDisconnectedColour = 0xFFFF0000;
  static constexpr uint32_t kConnectedColour = 0xFFFFFFFF;

  EqualizerManager(std::unique_ptr<device::HidTransport> transport, platform::Dialogs* dialogs);
  ~EqualizerManager();
  EqualizerManager(const EqualizerManager&) = delete;
  EqualizerManager& operator=(const EqualizerManager&) = delete;

  void SetFeatureWindows(FeatureWindows* windows) { mWindows = windows; }
  // Where the forced update takes its images from; the program's built-in images by default.
  void SetForceUpdateImages(const firmware::ImageSource* images) { mImages = images; }

  tuning::TuningSession& Session() { return mSession; }
  tuning::SceneSet& Model() { return mSession.Model(); }
  device::DspDevice& Link() { return mLink; }
  // The message dialogs the controller and the windows it serves ask through.
  platform::Dialogs* GetDialogs() const { return mDialogs; }
  const MainControls& Controls() const { return mC; }

  // --- binding (EqualizerManager.cpp) ---
  // Once, from the main window's initialisation, before the first ConnectDevice.
  void InitControls(WindowImplBase& window);
  // Stops the workers and waits for them; nothing is posted to the window afterwards.
  void Shutdown();

  // --- connection (Connection.cpp) ---
  void ConnectDevice(bool showFailure);
  void DisconnectDevice();
  // WM_CONNECTED; curves are those the read-out computed (null: recompute here).
  void ShowConnectedState(const tuning::Curves* curves = nullptr);
  void DevicePlugin();
  void DevicePlugOut();
  // The processor restarts because the tool asked it to (factory default, update): its going
  // away is no disconnection for the user.
  bool RestartExpected() const { return mConn.RestartExpected(); }
  // WM_DEVICE_REBOOT: the processor was told to restart; kRestartWaitMs later the user is told
  // when it has not come back.
  void ExpectRestart();
  // How long a restart the tool asked for may take before the user is told it did not return.
  static constexpr uint32_t kRestartWaitMs = 20000;
  void StartForceUpdate();
  // The processor changed its own settings (a calibration was applied on it): everything is read
  // again as after connecting, behind the loading window, so that the model and the screen show
  // what it now holds. Nothing happens without an open device or while a read-out runs.
  void ReadDeviceAgain();
  // WM_CONNECT_FAIL reached the window.
  void ConnectFailed();
  ConnectState State() const { return mConn.Get(); }
  // The connection's own state and decisions (DeviceConnection.cpp).
  const DeviceConnection& Connection() const { return mConn; }
  // Settings changed on screen while no processor was connected, not sent to any: when a
  // processor connects, the user chooses between sending them and reading the processor.
  bool HasOfflineEdits() const;
  // How many connection attempts have ended (connected, failed or refused) since the start.
  int AttemptsEnded() const { return mConn.AttemptsEnded(); }
  bool ReadOutRunning() const { return mJobs.Busy() && mJobs.Kind() == static_cast<int>(Work::kReadOut); }
  // How often the forced update was asked for (once per read-out of firmware that is too old).
  int ForceUpdatesAsked() const { return mConn.ForceUpdatesAsked(); }
  // An update owns the device: its upgrade state says so, or an update window's worker runs.
  bool UpgradeOwnsDevice() const;
  // The session's sequences running on a window's worker (the backup before an update) stop
  // between two exchanges and their waits end; Resume lets the next ones run.
  void AbandonSequences();
  void ResumeSequences();

  // --- replies on screen (ScreenReplies.cpp) ---
  // A posted message for the controller: the replies (WM_DSP_VALUE, WM_KTV_VALUE, WM_MCU_VALUE,
  // WM_SCENE_VALUE) and the workers' markers. False for other messages.
  bool OnDeviceMessage(platform::Message& msg);

  // --- the render path (ChannelView.cpp) ---
  // Each panel from the model and the view state (current channel, edit mode, delay unit, shown
  // curves), set silently; idempotent. RenderAll runs them all and recomputes every curve.
  void RenderAll();
  void RenderMaster();
  void RenderStrip(int ch);
  void RenderInputs(int ch);
  // Link and lock buttons, type buttons, channel selectors, speaker icons.
  void RenderOutputs();
  void RenderCrossover();
  void RenderBands();
  // The curve control: the current channel's bands (band selected, -1 none), crossover, curves.
  void RenderCurve(int band);

  // --- the current channel on screen (ChannelView.cpp) ---
  void SetCurChannelChange(int ch);
  void RefreshCrossoverControls(int ch);
  void UpdateBandControls(int ch);
  // Recomputes the current channel's and its partner's curves and renders the curve control.
  void UpdateEqualizer(int band);
  // Type buttons' texts and the speaker icons of the assigned types.
  void ShowOutputTypes();
  const tuning::Curves& Curves() const { return mCurves; }
  int DelayUnit() const { return mDelayUnit; }
  // Shows or hides channel ch's curve (the "ch_show_%d" box was clicked).
  void SetChShow(int ch);

  // --- EQ band edits (EqEditing.cpp); band = row of the current channel ---
  void SetChEqEdit(int band);
  void SetEqSlider(int band);
  void OnEqEnable(int band);
  void SetEqFreqUp(int band, bool up);
  void SetEqGainUp(int band, bool up);
  void SetEqQUp(int band, bool up);
  // The curve control's proposals (CurveSink): a band of the current channel, its high-pass or
  // low-pass; stored, sent, and drawn back once the control's mouse handler has returned.
  void BandProposed(int index, const tuning::EqBand& band, bool released) override;
  void CrossoverProposed(bool highPass, int freq, bool released) override;

  // --- crossover edits of the current channel (CrossoverEditing.cpp) ---
  void SetHpFreqEdit();
  void SetLpFreqEdit();
  void SetHpFreqUp(bool up);
  void SetLpFreqUp(bool up);
  void SetHpSlope();
  void SetLpSlope();
  void SetHpType();
  void SetLpType();

  // --- levels, delays, mute and phase (LevelsDelays.cpp) ---
  void SetChVolumeEdit(int ch);
  void SetChVolumeSlider(int ch);
  void SetChVolumeUp(int ch, bool up);
  void SetMainVolumeEdit();
  void SetMainVolumeSlider();
  void SetMainVolumeUp(bool up);
  void SetMainMute();
  void SetChDelayEdit(int ch);
  void SetChDelaySlider(int ch);
  void SetChDelayUp(int ch, bool up);
  // The unit of "comb_ch_unit" (0 ms, 1 cm, 2 in) for every delay field.
  void SetDelayUnit();
  void ShowChDelaySlider(int ch);
  void HideChDelaySlider();
  void SetChMute(int ch);
  void SetChPhase(int ch);
  // The volume texts again, after a language change.
  void UpdateAllVolumeEdit();

  // --- output configuration (OutputConfig.cpp) ---
  // The pop-up menus open through the window (FeatureWindows::OpenMenu); each returns the menu
  // it opened, null when there is none. ch becomes the channel the output menu's choice is for.
  CMenuWnd* ShowOutputMenu(int ch, CControlUI* sender);
  CMenuWnd* ShowOptionMenu(CControlUI* sender);
  CMenuWnd* ShowAdvanceMenu(CControlUI* sender);
  // The installer's tools the advanced menu offers in installer mode.
  static constexpr const char* kAdvanceItems[] = {"advance_item_autocal", "advance_item_mixer",
                                                  "advance_item_noise_threshold", "advance_item_poweroff_delay",
                                                  "advance_item_ktv"};
  int OutputMenuChannel() const { return mOutputMenuChannel; }
  // An output menu item chosen for channel ch; a name outside the speaker-type table changes
  // nothing.
  void SetOutputValue(int ch, const QString& item);
  void SetOutputReset();
  void SetOutpuLock();
  void SetOutputLink();
  void SetOutputBypass();
  void SetOutputEqRest();
  void SetEqMode();
  bool PeqMode() const { return mPeqMode; }
  void SetInputSource();
  // Input k (1..6) of channel ch as its box says.
  void SetChInput(int ch, int k);
  void SetSpeakerFocus(int type);

  // --- undo, redo and A/B (UndoAb.cpp) ---
  // One gesture of the user, from the first call of a notification to its return: the settings
  // before it are recorded with what it left (nested calls are part of the outer gesture). The
  // main window's notifications run in one; a tool window that changes settings (the mixer, KTV,
  // the noise threshold, the power-off delay) puts one around each of its notifications, so its
  // edits are steps of the same history. The step is named after control's accessible name, or
  // after the language text nameKey when there is no control.
  class GestureScope {
   public:
    GestureScope(EqualizerManager& eq, std::string key, const CControlUI* control, bool continues, bool ends,
                 const char* nameKey = nullptr);
    ~GestureScope();
    GestureScope(const GestureScope&) = delete;
    GestureScope& operator=(const GestureScope&) = delete;

   private:
    EqualizerManager& mEq;
    bool mOuter;
    std::string mKey;
    std::string mName;
    bool mContinues, mEnds;
    uint64_t mGeneration;
    tuning::TuningProfile mBefore;
  };
  // Whether a notification of this type goes on with the gesture before it (a slider moved or
  // released, a step key held down), and whether it ends it (anything but a move or a step).
  static bool GestureContinues(const QString& type);
  static bool GestureEnds(const QString& type);
  // Each user gesture is one step; Undo and Redo put the settings back, render every panel and
  // send what differs, each setting once (nothing without a processor).
  void Undo();
  void Redo();
  const EditHistory& History() const { return mHistory; }
  // The commands of the last undo, redo or A/B switch are still being sent (their outcome not
  // yet known).
  bool StepSendsPending() const { return mStepSends.has_value(); }
  // A read-out, a scene or a file load replaced the settings: the steps are gone.
  void ClearHistory();
  // Store A (0) or B (1): the live settings; that slot is now the one shown.
  void StoreSlot(int slot);
  // A/B: the other slot's settings, sending only what differs. A switch the processor does not
  // take is put back like an undo: the slot before is shown again, with its settings.
  void SwitchSlot();
  // The slot shown (-1 none, 0 A, 1 B); an edit changes it.
  int CurrentSlot() const { return mSlot; }
  bool HasSlot(int slot) const { return slot >= 0 && slot <= 1 && mSlots[slot].has_value(); }
  // The undo and redo buttons (enabled, tool tips with the step's name) and the A/B buttons.
  void RenderUndoState();

  // --- settings of the tool windows (ToolSettings.cpp); the model first, then the command ---
  // KTV parameter id (1..10) := value.
  void SetKtvValue(int id, int value);
  void SetNoiseThreshold(int value);
  void SetPowerOffTime(int ms);

  // --- the main window's notifications (Dispatch.cpp, FocusRing.cpp) ---
  // Every notification of the main window's controls; the window's own rows (scale, menus) stay
  // with the window.
  void OnNotify(TNotifyUI& msg);
  // The master, crossover, delay and level fields commit on Enter and when left alike.
  void CommitTypedField(const QString& name, int index);
  // A "click" for the controller; false when the control is none of its own.
  bool OnClick(TNotifyUI& msg);
  // The focus ring of the edit fields: Right walks forwards, Left backwards.
  void MoveFocus(const QString& from, bool forward);
  // Enter in a band field: down the band's column.
  void MoveFocusDown(const QString& from);

  // --- scenes, profile files and the factory default (SceneFiles.cpp) ---
  // The scene menu, opened like the other pop-up menus: its device items need an open processor;
  // the file items do not.
  CMenuWnd* ShowSceneMenu(CControlUI* sender);
  // A chosen item of the scene menu, or the option menu's factory default; false for other items.
  // Scene items that name no operation do nothing but still count as handled.
  bool OnSceneMenuItem(const QString& item);
  // The scene list in its three modes.
  void LoadSenceConfigFromDSP();
  void SaveSenceConfigToDSP();
  void DeleteDSPSenceConfig();
  void LoadSenceConfigFromFile();
  void SaveSenceConfigToFile();
  void LoadWholeConfigFromFile();
  void SaveWholeConfigToFile();
  void ResetMcuFactoryDefault();
  // Every control from the live profile, after a file replaced it.
  void RefreshAllFromProfile();

  // --- filter lists of measurement programs (FilterFiles.cpp) ---
  // The scene menu's filter items; false for other items.
  bool OnFilterMenuItem(const QString& item);
  // A filter list into the current output: read, shown in the report window, applied only when
  // the user applies it (model, every control, the changed commands).
  void ImportFilters();
  // The current output as a filter list another program plays the same.
  void ExportFilters();
  // Channel ch of result into the live profile: graphic or parametric mode as the list was,
  // every control refreshed, only the commands of what changed queued; a linked partner follows.
  void ApplyChannelFrom(int ch, const tuning::TuningProfile& result, bool graphicMode);
  // --- measurements and the EQ fit (MeasurementFiles.cpp, FitEq.cpp) ---
  // The scene menu's measurement items for the current output; false for other items.
  bool OnMeasurementMenuItem(const QString& item);
  // A measurement (or, with target, a target) file for the current output, drawn on the
  // response graph with the predicted result and kept for that output until the program closes
  // (never in profile files). A file that cannot be read is told and changes nothing.
  void LoadMeasurement(bool target);
  // The current output's measurement and target forgotten.
  void ClearMeasurement();
  // What output ch holds; null when nothing was loaded.
  const eqfit::Response* MeasurementOf(int ch) const;
  const eqfit::Response* TargetOf(int ch) const;
  // The file names the measurement and target came from ("" when none).
  std::string MeasurementName(int ch, bool target) const;
  // The overlay that draws them on the graph (null before the first load).
  const MeasurementOverlay* Overlay() const;
  // The current output's bands fitted to its measurement and target; nothing changes. False
  // (and fit untouched) without a measurement.
  bool FitCurrentOutput(const eqfit::FitOptions& options, eqfit::FitResult& fit) const;
  // A fit onto the current output as one edit (one undo step): the model, every control, and
  // only the commands of what changed.
  void ApplyFitToCurrentOutput(const eqfit::FitResult& fit, eqfit::FitMode mode);
  // The scene list's work on stored scene k (1..10), each on a worker. window gets WM_HIDE_LOADING
  // when a load has ended or a save or delete went unacknowledged; the acknowledgements
  // themselves reach it through the device link. False (nothing started) for another k or while
  // other work runs.
  // A save names slot k at once (under its present name when none is given) and a delete blanks
  // it at once; either gives the slot its former name back when it does not end answered (refused,
  // not answered, cancelled) or cannot start, so that the list shows what the processor holds.
  bool StartSceneLoad(int k, platform::WindowHandle window);
  bool StartSceneSave(int k, platform::WindowHandle window);
  bool StartSceneSave(int k, platform::WindowHandle window, const tuning::SceneName& name);
  bool StartSceneDelete(int k, platform::WindowHandle window);
  // A worker of the above (or of a file push, a whole-device save, the factory default) runs.
  bool WorkRunning() const { return mJobs.Busy() && !ReadOutRunning(); }
  // How many workers (the read-out included) have ended and had their screen half done.
  int WorksEnded() const { return mJobs.Ended(); }
  // A worker's end, posted to the main window; the screen half of its work follows there.
  static constexpr uint32_t kWorkDone = JobRunner::kDone;
  // The loading window's Cancel: the running operation stops between two exchanges and ends
  // with its message.
  void CancelWork();
  // What runs behind the loading window, as a language text ("${loading}" when nothing does).
  std::string WorkLabel() const;
  // The loading window's text for what a WM_SHOW_LOADING's wParam says runs.
  static std::string LoadingText(int work);
  // The job runner (one worker, one busy flag) for tests.
  const JobRunner& Jobs() const { return mJobs; }
  // The name text as the processor will keep it: cut at a character boundary to 16 bytes of its
  // code page, characters the code page lacks as '?'. What the user sees is what is stored.
  static tuning::SceneName StoredSceneName(std::u16string_view text);
  // A save dialog's path with ".ext" added when its file name has no extension.
  static std::string WithDefaultExtension(const std::string& path, const std::string& ext);

  // --- time alignment, comparing with a file (CompareAlign.cpp) ---
  // The delays of a time alignment (one undo step), as the delay sliders would set them.
  void ApplyTimeAlignment(const std::array<float, tuning::kChannelCount>& delaysMs,
                          const std::array<float, tuning::kChannelCount>& distancesCm, float celsius);
  void MarkDifferingChannels(const std::vector<int>& outputs);
  std::vector<int> MarkedChannels() const;

 private:
  // Connection.cpp
  // The connect button as the connection's state says.
  void RenderConnectButton();
  // The window says when the tool is offline, not only the connect button's colour.
  void RenderOfflineState();
  // Asked once the link is open, before the read-out: send the offline edits or read the
  // processor.
  void AskAboutOfflineEdits();
  // The read-out on the worker, behind the loading window and with the command queue off (a
  // finished one is joined first).
  void StartReadOut();
  void StopReadOut();
  void ShowReadOutIncomplete();
  void ShowPlugOutMessage(const char* text);
  // ScreenReplies.cpp
  void ShowDspReply(uintptr_t code, const platform::Message& msg);
  // EqEditing.cpp
  enum class BandEntry { kEdit, kSlider, kCurve };
  void CommitBand(int band, float gain, float q, int freq, BandEntry entry);
  // The curve control drawn from the model on the next turn of the event loop (coalesced).
  void RenderCurveLater(int band);
  void ClearBypassedGains(int ch);
  // The link partner of ch while outputs are linked, otherwise -1.
  int PartnerOf(int ch) const;
  // CrossoverEditing.cpp
  void CommitCrossoverFreq(bool highPass, int64_t typed);
  void CommitFilterChoice(bool highPass, bool slope);
  // LevelsDelays.cpp
  void CommitLevel(int ch, float db);
  void CommitMainVolume(int value);
  bool IsOffText(const QString& text) const;
  // OutputConfig.cpp
  // Unlinks on screen and in the model and tells the processor (no pairs).
  void Unlink();
  void SetLockMode(int lockMode);
  // EqualizerManager.cpp
  int ScaledItemHeight() const;
  // AccessibleNames.cpp
  void NameControls();
  // UndoAb.cpp
  std::string GestureName(const CControlUI* control, const char* nameKey) const;
  // Undo, redo and the A/B switch are steps that put other settings in place: the model, the
  // screen and the commands for what differs. Their commands are queued; once the queue has sent
  // them, a refusal, a missing answer or a link that closed puts the step back (StepSendFailed).
  enum class StepKind { kUndo, kRedo, kSwitch };
  struct StepSends {
    StepKind kind = StepKind::kUndo;
    uint64_t failuresBefore = 0;
    uint64_t generation = 0;
    uint64_t historyChanges = 0;  // EditHistory::Changes() as the step left it
    int slotBefore = -1, slotAfter = -1;
    bool recorded = false;          // a switch that made a step of its own
    tuning::TuningProfile left;     // the settings the step replaced
    tuning::TuningProfile reached;  // the settings it sent
    // The settings before the first of the steps still watched (a step taken while the one
    // before it is still being sent answers for both).
    tuning::TuningProfile chainFrom;
  };
  void TakeHistoryStep(StepKind kind);
  // Puts next in place as a step of the given kind and watches its commands; slotAfter is the
  // slot shown once it is in place.
  void PutStep(StepKind kind, const tuning::TuningProfile& next, const tuning::TuningProfile& left, int slotAfter);
  void CheckStepSends();
  // The step is put back while the history is as it left it (the slot shown with it), the screen
  // shows again the settings before it, and the processor is sent them; the user is told.
  void StepSendFailed(const StepSends& step);
  // The settings in place of the live ones and on screen, nothing sent.
  void ShowSettings(const tuning::TuningProfile& next);
  void RecordGesture(const std::string& key, const std::string& name, const tuning::TuningProfile& before,
                     uint64_t generation, bool continues, bool ends);
  // Sends what the processor needs to go from one set of settings to another; false when a send
  // failed while connected.
  bool SendChanges(const tuning::TuningProfile& from, const tuning::TuningProfile& to);
  // The settings in place of the live ones (view state kept), rendered and sent.
  bool PutSettings(const tuning::TuningProfile& next);
  // The edits of a notification, before the gesture around them is recorded.
  void DispatchNotify(TNotifyUI& msg);
  bool DispatchClick(TNotifyUI& msg);

  // SceneFiles.cpp
  enum class Work { kNone, kReadOut, kLoadScene, kSaveScene, kDeleteScene, kPushScene, kPushWhole, kSaveWhole, kFactory };
  bool StartWork(Work work, platform::WindowHandle window, std::function<JobEnd()> job);
  // The user's message for an operation's end; empty when there is nothing to say.
  static const char* EndMessage(Work work, const JobEnd& end, bool readOutIncomplete);
  // Posted by the worker with the serial of its work.
  void WorkDone(uintptr_t serial);
  // Stops and joins the running work; returns what it was.
  Work StopWork();
  std::string PickProfileFile(bool whole, bool save);
  void TellUser(const char* text);

  device::DspDevice mLink;
  // Every setting of the model into its command (EditCommands.cpp).
  EditCommands mSend{mLink};
  platform::Dialogs* mDialogs;
  tuning::TuningSession mSession;
  UiReplyPump mPump;
  FeatureWindows* mWindows = nullptr;
  firmware::BuiltInImages mBuiltIn;
  const firmware::ImageSource* mImages = &mBuiltIn;
  WindowImplBase* mWindow = nullptr;
  platform::WindowHandle mHandle = 0;
  MainControls mC;

  // The connection as the user knows it, the restart waited for, the offline edits.
  DeviceConnection mConn{mLink};
  bool mStoppedWholeSave = false;  // a disconnect cut off a whole-device save
  QString mBaseTitle;
  EditHistory mHistory;
  uint64_t mHistoryGeneration = 0;
  int mGestureDepth = 0;
  // The sends of the last undo, redo or A/B switch, watched until the queue has taken them.
  std::optional<StepSends> mStepSends;
  std::array<std::optional<tuning::TuningProfile>, 2> mSlots;
  int mSlot = -1;
  std::atomic<bool> mCancel{false};
  // The one worker: read-out, scenes, pushes, the whole-device save and the factory default.
  JobRunner mJobs;
  platform::WindowHandle mWorkWindow = 0;  // gets WM_HIDE_LOADING when the work ends
  // The slot a scene save or delete renames, and its name before (restored unless answered).
  int mSceneSlot = 0;
  tuning::SceneName mSceneSlotBefore{};
  tuning::TuningSession::WholeDeviceReadout mReadout;
  std::string mWholeProfilePath;

  tuning::Curves mCurves{};
  bool mCurveRenderPending = false;
  int mCurveBand = -1;
  bool mPeqMode = false;
  int mOutputMenuChannel = 0;
  int mDelayUnit = 0;
  std::shared_ptr<class CompareMarks> mCompareMarks;
  // MeasurementFiles.cpp: the measurements and targets of the outputs, for the program's run.
  class OutputMeasurements& Measured();
  std::shared_ptr<class OutputMeasurements> mMeasured;
};
