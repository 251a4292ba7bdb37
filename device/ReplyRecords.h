#pragma once

#include <cstdint>

#include "platform/MessagePost.h"

// The records the reply parsers post with their window messages. Each is created zero-filled by
// the parser and owned by its message, which frees it once, whether the receiver takes it or the
// post fails. Field order and meaning are the ones every receiver of the system relies on.
namespace device {

// --- DSP parameter replies (WM_DSP_VALUE) ---

struct FilterReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  int hp_type = 0;
  int hp_freq = 0;  // Hz
  int hp_slope = 0;
  int lp_type = 0;
  int lp_freq = 0;  // Hz
  int lp_slope = 0;
};

// Output EQ bands (DSP_EQ_CH) and input EQ bands (DSP_INPUT_EQ_CH).
struct EqBandReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  int band = 0;
  int freq = 0;  // Hz
  float Q = 0;
  float Gain = 0;  // dB
};

struct DelayReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  float delay = 0;  // ms
};

struct TrimReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  float trim = 0;  // dB
};

// Mute, speaker type, PEQ bypass or solo of one output channel.
struct ChannelValueReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  int value = 0;
};

struct PhaseReply : platform::MessageRecord {
  int scene = 0;
  int ch = 0;
  uint8_t phase = 0;
};

struct MixReply : platform::MessageRecord {
  int scene = 0;
  int source = 0;
  int ch = 0;   // output channel
  int mix = 0;  // bit k: input k mixed in
};

// Channel link, trim link and delay link.
struct LinkReply : platform::MessageRecord {
  static constexpr int kPairBytes = 4;
  int scene = 0;
  int link = 0;
  uint8_t pairs[kPairBytes] = {};
};

struct LockReply : platform::MessageRecord {
  int scene = 0;
  int lock = 0;
};

// Input trims or input mutes, indexed by input number.
struct InputValuesReply : platform::MessageRecord {
  static constexpr int kChannels = 16;
  int scene = 0;
  int source = 0;
  int ch_x = 0;  // first input of the reply
  int ch_y = 0;  // last input of the reply
  int8_t values[kChannels] = {};
};

struct InputMixTrimReply : platform::MessageRecord {
  static constexpr int kOutputs = 16;
  int scene = 0;
  int source = 0;
  int in_ch = 0;
  int out_ch_x = 0;
  int out_ch_y = 0;
  int8_t trim[kOutputs] = {};  // entry 0 belongs to out_ch_x
};

struct InputNoiseReply : platform::MessageRecord {
  static constexpr int kChannels = 16;
  int ch_x = 0;
  int ch_y = 0;
  float noise[kChannels] = {};  // dB, indexed by input number
};

struct SpeakerConfigReply : platform::MessageRecord {
  int spk_cfg = 0;
};

struct MixTypeReply : platform::MessageRecord {
  int scene = 0;
  int source = 0;
  int mix_type = 0;
};

struct QFactModeReply : platform::MessageRecord {
  static constexpr int kChannels = 16;
  uint8_t scene = 0;
  uint8_t source = 0;
  uint8_t ch_x = 0;
  uint8_t ch_y = 0;
  uint8_t q_fact_mode[kChannels] = {};  // indexed by channel number
};

// --- system replies (WM_MCU_VALUE) ---

struct HandshakeReply : platform::MessageRecord {
  int model = 0;
  int mainVersion = 0;
  int slaveVersion = 0;
};

struct FlashVersionReply : platform::MessageRecord {
  int version[4] = {};  // in the order received
};

struct PasswordReply : platform::MessageRecord {
  static constexpr int kPasswordSize = 12;
  static constexpr int kRemarkSize = 20;
  int len = 0;
  char password[kPasswordSize] = {};
  int remark_len = 0;
  char remark[kRemarkSize] = {};
};

// --- scene replies (WM_SCENE_VALUE) ---

struct SceneNameReply : platform::MessageRecord {
  static constexpr int kNameSize = 16;
  int index = 0;              // 0-based scene slot
  char name[kNameSize] = {};  // raw bytes, not terminated when all 16 are used
};

struct SceneValidReply : platform::MessageRecord {
  int valid = 0;  // bit k: scene slot k holds a stored scene
};

// --- auto-calibration replies (WM_IRC_VALUE) ---

struct IrcDistanceReply : platform::MessageRecord {
  int ch = 0;
  float distance = 0;
};

struct IrcTrimReply : platform::MessageRecord {
  int ch = 0;
  float trim = 0;
};

struct IrcEqReply : platform::MessageRecord {
  int ch = 0;
  int band = 0;
  int freq = 0;  // Hz
  float Q = 0;
  float Gain = 0;  // dB
};

struct IrcSpkSizeReply : platform::MessageRecord {
  int ch = 0;
  uint8_t size = 0;
};

struct IrcSpkPhaseReply : platform::MessageRecord {
  int ch = 0;
  int8_t phase = 0;
};

struct IrcSpkLevelReply : platform::MessageRecord {
  int ch = 0;
  int spk_level = 0;
};

struct IrcSpectrumReply : platform::MessageRecord {
  int ch = 0;
  int band = 0;
  float freq = 0;  // Hz
  float Gain = 0;
};

struct IrcNoiseLevelReply : platform::MessageRecord {
  int ch = 0;
  int noise_level = 0;
};

}  // namespace device
