/*
 * Gives the command senders and the reply parsers one set of numbers to agree on. A sub-command
 * has meaning only together with its command group: 0x03 is DSP_SUBWOOFER_VOLUME, FLASH_UPG_START
 * or MCU_UPG_DATA depending on the group. Senders put the code in a command, and the parsers match
 * the reply's sub-command against the same constant. The upgrade states are separate:
 * ParseMcuReply checks and moves them as acknowledgements arrive, and UpgradeInProgress tests
 * them.
 */
#pragma once

#include <cstdint>

// Sub-command codes, reply statuses and upgrade states of the processor's protocol. The reply
// messages carry the sub-command as wParam, so receivers switch on these same names.
namespace device {

// --- CMD_DSP (0x01) ---
inline constexpr uint8_t DSP_SOURCE_CONFIG = 0x00;
inline constexpr uint8_t DSP_SOURCE_SWITCH = 0x01;
inline constexpr uint8_t DSP_VOLUME = 0x02;
inline constexpr uint8_t DSP_SUBWOOFER_VOLUME = 0x03;
inline constexpr uint8_t DSP_MUTE = 0x04;
// Used in both directions despite its name: Filter_Ctrl sets a crossover with it and Get_Filter
// queries one.
inline constexpr uint8_t DSP_FILTER_GET = 0x05;
inline constexpr uint8_t DSP_EQ_CH = 0x06;
inline constexpr uint8_t DSP_DELAY_CH = 0x07;
inline constexpr uint8_t DSP_TRIM_CH = 0x08;
inline constexpr uint8_t DSP_MUTE_CH = 0x09;
inline constexpr uint8_t DSP_PHASE_CH = 0x0A;
inline constexpr uint8_t DSP_MIX_CH = 0x0B;
// The numbering skips 0x0C. These are wire values, not a running count, so a new code needs its
// explicit number.
inline constexpr uint8_t DSP_CH_TYPE = 0x0D;
inline constexpr uint8_t DSP_CH_LINK = 0x0E;
inline constexpr uint8_t DSP_CH_LOCK = 0x0F;
// Acts on all outputs of a scene and source together, while DSP_EQ_BYPASS is set per channel.
inline constexpr uint8_t DSP_ALL_BYPASS = 0x10;
inline constexpr uint8_t DSP_EQ_RESET = 0x11;
inline constexpr uint8_t DSP_EQ_BYPASS = 0x12;
inline constexpr uint8_t DSP_IRC_CTRL = 0x13;
inline constexpr uint8_t DSP_IRC_DISTANCE = 0x14;
inline constexpr uint8_t IRC_CH_TRIM = 0x15;
inline constexpr uint8_t DSP_IRC_EQ = 0x16;
inline constexpr uint8_t DSP_IRC_SPK_SIZE = 0x17;
inline constexpr uint8_t DSP_IRC_SPK_PHASE = 0x18;
inline constexpr uint8_t DSP_IRC_SPK_LEVEL = 0x19;
inline constexpr uint8_t DSP_IRC_SPECTRUM = 0x1A;
inline constexpr uint8_t DSP_IRC_NOISE_LEVEL = 0x1B;
inline constexpr uint8_t DSP_IRC_RTA = 0x1C;
inline constexpr uint8_t DSP_IRC_TEST_MIC = 0x1D;
inline constexpr uint8_t DSP_IRC_TEST_MODULE = 0x1E;
inline constexpr uint8_t DSP_INPUT_TRIM_CH = 0x20;
inline constexpr uint8_t DSP_INPUT_CH_MUTE = 0x21;
inline constexpr uint8_t INPUT_CH_PHASE = 0x22;
inline constexpr uint8_t DSP_INPUT_EQ_CH = 0x23;
inline constexpr uint8_t DSP_INPUT_MIX_CH_TRIM = 0x24;
inline constexpr uint8_t DSP_INPUT_THRESHOLD = 0x26;
inline constexpr uint8_t INPUT_NOISE = 0x27;
inline constexpr uint8_t DSP_CH_TRIM_LINK = 0x30;
inline constexpr uint8_t DSP_CH_DELAY_LINK = 0x31;
inline constexpr uint8_t DSP_REMOTE_CH_SEL = 0x32;
inline constexpr uint8_t DSP_CH_SOLO = 0x34;
inline constexpr uint8_t DSP_SPK_CH_CONFIG = 0x35;
inline constexpr uint8_t MIX_TYPE = 0x36;
inline constexpr uint8_t DSP_HPF_Q_FACT_MODE = 0x37;
inline constexpr uint8_t DSP_LPF_Q_FACT_MODE = 0x38;
inline constexpr uint8_t DSP_FAC_PRESET = 0x39;
inline constexpr uint8_t DSP_SETUP_MODE = 0x3A;

// --- CMD_FLASH (0x02) ---
inline constexpr uint8_t FLASH_UPG_START = 0x03;
inline constexpr uint8_t FLASH_UPG_DATA = 0x04;
inline constexpr uint8_t FLASH_UPG_FINISH = 0x05;
inline constexpr uint8_t FLASH_SCENE_SAVE = 0x08;
inline constexpr uint8_t FLASH_SCENE_READ = 0x09;
inline constexpr uint8_t FLASH_SCENE_DELETE = 0x0A;
inline constexpr uint8_t FLASH_SCENE_NAME = 0x0B;
inline constexpr uint8_t FLASH_CURRENT_SCENE = 0x0E;
inline constexpr uint8_t FLASH_SCENE_VALID = 0x0F;

// --- CMD_MCU (0x03) ---
inline constexpr uint8_t MCU_ENTER_UPG_MODE = 0x01;
// ParseMcuReply heeds this acknowledgement only in UPG_START: ready moves to UPG_SEND_BIN_DATA,
// any other code to UPG_FAIL.
inline constexpr uint8_t MCU_UPG_START = 0x02;
inline constexpr uint8_t MCU_UPG_DATA = 0x03;
inline constexpr uint8_t MCU_UPG_FINISH = 0x04;
// A normal reply needs four bytes: status, model, main version, slave version. An abnormal status
// is accepted from the first byte alone.
inline constexpr uint8_t MCU_HANDSHAKE = 0x08;
inline constexpr uint8_t MCU_GET_DSPFLASH_VER = 0x0B;
inline constexpr uint8_t MCU_GET_BL_VER = 0x0C;
// LogReportBytes and LogReceivedBytes hold their own copy of this value to mask passwords in the
// log, so the three must change together.
inline constexpr uint8_t MCU_PASSWORD = 0x0D;
inline constexpr uint8_t MCU_PC_CONNECT = 0x1F;
inline constexpr uint8_t MCU_INIT = 0x60;
inline constexpr uint8_t MCU_REBOOT = 0x8F;
inline constexpr uint8_t MCU_FACTORY_DEFAULT = 0x90;
inline constexpr uint8_t MCU_POWER_OFF_TIME = 0x91;
// The boot-loader codes 0xA0 to 0xA3 mirror 0x01 to 0x04, and ParseMcuReply handles each pair in
// one case.
inline constexpr uint8_t MCU_ENTER_BL_UPG_MODE = 0xA0;
inline constexpr uint8_t MCU_BL_UPG_START = 0xA1;
inline constexpr uint8_t MCU_BL_UPG_DATA = 0xA2;
inline constexpr uint8_t MCU_BL_UPG_FINISH = 0xA3;

// Handshake status of a processor that reports itself out of order.
inline constexpr uint8_t MCU_STATUS_ABNORMAL = 0xF0;

// --- CMD_KTV (0x07) ---
inline constexpr uint8_t KTV_MIC_VOL = 1;
// Codes 1 to 8 must stay consecutive: ParseKtvReply indexes its name table with the code minus
// KTV_MIC_VOL, so KTV_VOICE_CHANGER lands on 7, the last entry.
inline constexpr uint8_t KTV_MUSIC_VOL = 2;
inline constexpr uint8_t KTV_HOWLING = 3;
inline constexpr uint8_t KTV_ECHO_LEVEL = 4;
inline constexpr uint8_t KTV_ECHO_DELAY = 5;
inline constexpr uint8_t KTV_REVERB_LEVEL = 6;
inline constexpr uint8_t KTV_REVERB_TIME = 7;
inline constexpr uint8_t KTV_VOICE_CHANGER = 8;
// The two gains are signed and have no entry in that table; ParseKtvReply logs them separately.
// KTV_TREBLE_GAIN is also its upper limit for accepted codes.
inline constexpr uint8_t KTV_BASS_GAIN = 9;
inline constexpr uint8_t KTV_TREBLE_GAIN = 10;

// --- auto-calibration statuses (wParam of WM_IRC_VALUE for DSP_IRC_CTRL) ---
inline constexpr uint8_t IRC_RET_START_TEST = 0;
inline constexpr uint8_t IRC_RET_SPK_STATUS_TEST = 1;
inline constexpr uint8_t IRC_RET_LEVEL_TEST = 2;
inline constexpr uint8_t IRC_RET_DELAY_TEST = 3;
inline constexpr uint8_t IRC_RET_TRIM_TEST = 4;
inline constexpr uint8_t IRC_RET_EQ_TEST = 5;
inline constexpr uint8_t IRC_RET_SPEAKER_RTA_TEST = 6;
inline constexpr uint8_t IRC_RET_SPEAKER_RTA_UPDATE = 7;
inline constexpr uint8_t IRC_RET_EQ_DATA_UPDATE = 8;
inline constexpr uint8_t IRC_RET_TEST_DATA_UPDATE = 9;
inline constexpr uint8_t IRC_RET_TEST_DONE = 10;
inline constexpr uint8_t IRC_RET_TEST_FAIL = 11;
inline constexpr uint8_t IRC_RET_TEST_EXIT = 12;

// This numbering starts again at 0, so 3 is both IRC_FAIL_DELAY and IRC_RET_DELAY_TEST. Know which
// set a value belongs to before comparing.
inline constexpr uint8_t IRC_FAIL_NO_VAR = 0;
inline constexpr uint8_t IRC_FAIL_NO_MIC = 1;
inline constexpr uint8_t IRC_FAIL_NO_SPEAKER = 2;
inline constexpr uint8_t IRC_FAIL_DELAY = 3;
inline constexpr uint8_t IRC_FAIL_TRIM = 4;
inline constexpr uint8_t IRC_FAIL_EQ = 5;

// --- upgrade states ---
inline constexpr int UPG_IDLE = 0;
inline constexpr int UPG_FILE_OK = 16;
inline constexpr int UPG_START = 32;
inline constexpr int UPG_SEND_BIN_DATA = 48;
// The only state in which ParseMcuReply accepts a block's acknowledgement. Ready returns to
// UPG_SEND_BIN_DATA; not ready keeps this state.
inline constexpr int UPG_WAITING_BIN_DATA_ACK = 49;
inline constexpr int UPG_FINISH = 64;
inline constexpr int UPG_FAIL = 80;

// An update owns the device: from the moment a transfer starts (the file taken, the processor
// asked into its update mode) until its start was acknowledged. Meanwhile nothing else may
// connect, disconnect or react to the processor coming and going.
inline constexpr bool UpgradeInProgress(int state) {
  // Two exact matches, not a range: 16 and 32 give true, while 48, 49, 64 and 80 give false. A
  // state added between them would not count by itself.
  return state == UPG_FILE_OK || state == UPG_START;
}

}  // namespace device
