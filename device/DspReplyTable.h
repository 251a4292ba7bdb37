#pragma once

// The replies of the CMD_DSP group that carry values, one row per sub-command:
//
//   ROW(sub-command, record posted, parser, applier)
//
// The record is what the parser posts to the receiver as WM_DSP_VALUE with the sub-command as
// wParam (PostedValue: the value itself in lParam; NotPosted: the reply is only logged). The
// parser is a function of device/DspReplyParser.cpp that decodes the frame and posts; the
// applier is the ReplyApplier member (flows/) that writes the record into the model, or
// NotApplied for what the model has no place for (windows that want those take them from the
// message themselves). Both sides expand this one list, so a reply is added, or changed, in one
// place.
//
// Auto-calibration replies of the same group (DSP_IRC_CTRL .. DSP_IRC_NOISE_LEVEL) have their own
// parser; a sub-command in no row is dropped without a message.

#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"

namespace device {

// Record markers of the rows that post no record.
struct PostedValue {};
struct NotPosted {};

}  // namespace device

#define TAVRIN_DSP_REPLIES(ROW)                                                              \
  ROW(DSP_SOURCE_CONFIG, NotPosted, ParseSourceConfig, NotApplied)                          \
  ROW(DSP_SOURCE_SWITCH, PostedValue, ParseUnsignedValue, ApplySource)                       \
  ROW(DSP_VOLUME, PostedValue, ParseSignedValue, ApplyMainVolume)                            \
  ROW(DSP_SUBWOOFER_VOLUME, PostedValue, ParseSignedValue, NotApplied)                      \
  ROW(DSP_MUTE, PostedValue, ParseUnsignedValue, ApplyMainMute)                              \
  ROW(DSP_FILTER_GET, FilterReply, ParseFilters, ApplyFilter)                                \
  ROW(DSP_EQ_CH, EqBandReply, ParseEqBands, ApplyEqBand)                                     \
  ROW(DSP_DELAY_CH, DelayReply, ParseDelays, ApplyDelay)                                     \
  ROW(DSP_TRIM_CH, TrimReply, ParseTrims, ApplyTrim)                                         \
  ROW(DSP_MUTE_CH, ChannelValueReply, ParseChannelValues, ApplyChannelMute)                  \
  ROW(DSP_PHASE_CH, PhaseReply, ParsePhases, ApplyPhase)                                     \
  ROW(DSP_MIX_CH, MixReply, ParseMixes, ApplyMix)                                            \
  ROW(DSP_CH_TYPE, ChannelValueReply, ParseChannelValues, ApplyChannelType)                  \
  ROW(DSP_CH_LINK, LinkReply, ParseLinks, ApplyLinkReply)                                    \
  ROW(DSP_CH_LOCK, LockReply, ParseLock, ApplyLockReply)                                     \
  ROW(DSP_EQ_RESET, NotPosted, ParseEqReset, NotApplied)                                    \
  ROW(DSP_EQ_BYPASS, ChannelValueReply, ParseChannelValues, ApplyEqBypass)                   \
  ROW(DSP_INPUT_TRIM_CH, InputValuesReply, ParseInputValues, NotApplied)                    \
  ROW(DSP_INPUT_CH_MUTE, InputValuesReply, ParseInputValues, NotApplied)                    \
  ROW(INPUT_CH_PHASE, PhaseReply, ParsePhases, NotApplied)                                  \
  ROW(DSP_INPUT_EQ_CH, EqBandReply, ParseEqBands, NotApplied)                               \
  ROW(DSP_INPUT_MIX_CH_TRIM, InputMixTrimReply, ParseInputMixTrims, ApplyInputMixTrim)       \
  ROW(DSP_INPUT_THRESHOLD, PostedValue, ParseSignedValue, ApplyInputThreshold)               \
  ROW(INPUT_NOISE, InputNoiseReply, ParseInputNoise, LogInputNoise)                          \
  ROW(DSP_CH_TRIM_LINK, LinkReply, ParseLinks, NotApplied)                                  \
  ROW(DSP_CH_DELAY_LINK, LinkReply, ParseLinks, NotApplied)                                 \
  ROW(DSP_REMOTE_CH_SEL, PostedValue, ParseRemoteChannels, NotApplied)                      \
  ROW(DSP_CH_SOLO, ChannelValueReply, ParseChannelValues, NotApplied)                       \
  ROW(DSP_SPK_CH_CONFIG, SpeakerConfigReply, ParseSpeakerConfig, NotApplied)                \
  ROW(MIX_TYPE, MixTypeReply, ParseMixType, NotApplied)                                     \
  ROW(DSP_HPF_Q_FACT_MODE, QFactModeReply, ParseQFactModes, LogQFactModes)                   \
  ROW(DSP_LPF_Q_FACT_MODE, QFactModeReply, ParseQFactModes, LogQFactModes)                   \
  ROW(DSP_FAC_PRESET, PostedValue, ParseUnsignedValue, NotApplied)                          \
  ROW(DSP_SETUP_MODE, PostedValue, ParseUnsignedValue, NotApplied)
