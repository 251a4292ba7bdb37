// The processor's replies on screen: the device half writes them into the model, this half
// shows what changed in the live scene. Stored scenes change silently.
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

// The live channel a record names, or -1 when it names a stored scene or no channel at all.
template <typename R>
int LiveChannel(const platform::Message& msg) {
  const R* r = msg.RecordAs<R>();
  // Null is tested first because the rest reads through r. A result of 0 or more is a valid index
  // into the live channels, which the delay case relies on.
  if (r == nullptr || r->scene != tuning::kLiveScene || !tuning::IsValidChannel(r->ch)) return -1;
  return r->ch;
}

}  // namespace

// Besides the processor's replies it takes two messages from workers: the wait marker and the end
// of a job. False tells the caller that the id is none of these.
bool EqualizerManager::OnDeviceMessage(platform::Message& msg) {
  tuning::ReplyApplier& applier = mSession.Applier();
  switch (msg.id) {
    case device::WM_DSP_VALUE:
      // The order matters: the applier handles the reply first, because ShowDspReply draws from
      // the model and not from the values in the record.
      applier.ReadDspValueCallback(msg.wParam, msg);
      ShowDspReply(msg.wParam, msg);
      return true;
    case device::WM_KTV_VALUE:
      applier.ReadKtvValueCallback(msg.wParam, msg.lParam);
      return true;
    case device::WM_MCU_VALUE:
      applier.ReadMcuValueCallback(msg.wParam, msg);
      return true;
    case device::WM_SCENE_VALUE:
      applier.ReadSenceValueCallback(msg.wParam, msg);
      return true;
    case UiReplyPump::kMarker:
      // The marker was posted behind the replies, so those have been handled by now and the
      // waiting worker may go on.
      mPump.MarkerArrived(msg.wParam);
      return true;
    case kWorkDone:
      WorkDone(msg.wParam);
      return true;
    default:
      return false;
  }
}

// live refers to the model itself, so currChannel, source and lockMode are read as they stand
// after the reply was applied.
void EqualizerManager::ShowDspReply(uintptr_t code, const platform::Message& msg) {
  using namespace device;
  const tuning::TuningProfile& live = Model().live;
  const int current = live.currChannel;
  switch (code) {
    case DSP_SOURCE_SWITCH:
      // The input boxes offered follow the source, whoever chose it.
      RenderMaster();
      for (int ch = 0; ch < MainControls::kChannels; ++ch) RenderInputs(ch);
      return;
    case DSP_VOLUME:
    case DSP_MUTE:
      RenderMaster();
      return;
    case DSP_FILTER_GET:
      // With channel 0 current, a reply for channel 2 draws nothing here; it has only changed the
      // model.
      if (const int ch = LiveChannel<FilterReply>(msg); ch >= 0 && ch == current) {
        RenderCrossover();
        UpdateEqualizer(-1);
      }
      return;
    case DSP_EQ_CH:
      if (const int ch = LiveChannel<EqBandReply>(msg); ch >= 0 && ch == current) RenderBands();
      return;
    case DSP_DELAY_CH:
      // Strips are drawn per channel, so this reply counts whichever channel is current. The test
      // for 0 or more also guards the index into live.channels.
      if (const int ch = LiveChannel<DelayReply>(msg); ch >= 0) {
        DebugLog(L"update UI ch_delay->ch = %d, Delay %.3f\n", ch, static_cast<double>(live.channels[ch].delay));
        RenderStrip(ch);
      }
      return;
    case DSP_TRIM_CH:
      if (const int ch = LiveChannel<TrimReply>(msg); ch >= 0) RenderStrip(ch);
      return;
    case DSP_MUTE_CH:
      if (const int ch = LiveChannel<ChannelValueReply>(msg); ch >= 0) RenderStrip(ch);
      return;
    case DSP_PHASE_CH:
      if (const int ch = LiveChannel<PhaseReply>(msg); ch >= 0) RenderStrip(ch);
      return;
    case DSP_MIX_CH:
      // The second RecordAs needs no null test: LiveChannel gives 0 or more only for a non-null
      // record of the same type. A mix of a source other than the live one redraws nothing.
      if (const int ch = LiveChannel<MixReply>(msg); ch >= 0 && msg.RecordAs<MixReply>()->source == live.source)
        RenderInputs(ch);
      return;
    case DSP_CH_TYPE:
      if (LiveChannel<ChannelValueReply>(msg) >= 0) RenderOutputs();
      return;
    case DSP_CH_LINK:
      // Only null and the scene are checked, as no channel of the record is used. The channel
      // passed on is the one already current.
      if (const auto* r = msg.RecordAs<LinkReply>(); r != nullptr && r->scene == tuning::kLiveScene) {
        RenderOutputs();
        SetCurChannelChange(live.currChannel);
      }
      return;
    case DSP_CH_LOCK:
      if (const auto* r = msg.RecordAs<LockReply>(); r != nullptr && r->scene == tuning::kLiveScene) {
        RenderOutputs();
        if (live.lockMode == 0) SetCurChannelChange(live.currChannel);
      }
      return;
    case DSP_EQ_BYPASS:
      if (const int ch = LiveChannel<ChannelValueReply>(msg); ch >= 0 && ch == current) {
        RenderBands();
        UpdateEqualizer(-1);
      }
      return;
    default:
      return;
  }
}
