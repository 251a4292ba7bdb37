// Byte-exact command encodings, read timeouts and paths of the command catalogue.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>

#include "CatalogueFixture.h"
#include "LogCapture.h"
#include "device/WireEncoding.h"

using namespace device;
using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;
// The table test takes zero to mean that no read may happen, so a row cannot express a real read
// timeout of 0 ms.
constexpr uint32_t kNoRead = 0;

// One row of the table: the call to make, then what the written report must hold. Rows are filled
// by position, and group, sub and op share a type, so swapping two of them still compiles and
// shows up only as a failing test.
struct CommandCase {
  const char* name;
  std::function<void(DspDevice&)> send;
  uint8_t group, sub, op;
  Bytes data;
  uint32_t timeout;  // read timeout, kNoRead when the command is only written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CommandCase. Without it a failing row would be printed as raw bytes instead of by its command
// name.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

// CatalogueFixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. Using TestWithParam here would bring in a second Test base.
class CommandBytes : public CatalogueFixture, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // Runs after the base constructor, so the link and the fake transport already exist when the
  // responder is installed.
  CommandBytes() {
    // Answer every write so that reads end at once.
    fake->responder = [](const Report& out) -> std::vector<Report> {
      // The reply copies group and sub from the written report, so it belongs to the command just
      // sent. It is an acknowledgement and carries no values, which is why the test below still
      // lets a query go out twice.
      return {ReplyFrame(out[4], out[5], OP_ACK, {ACK_READY})};
    };
  }
};

const float kDelays[] = {2.5f, 0.125f};
// Trim is sent as a whole signed number with the fraction dropped towards zero, so -3.7 goes out
// as -3, which is FD.
const float kTrim[] = {-3.7f};
// Used for inclusive ranges of three channels, such as 0 to 2 or 5 to 7. The middle value differs
// from its neighbours, so a shifted copy would be noticed.
const uint8_t kThree[] = {1, 0, 1};
// Pairs are sent as a count and then both members of each pair, here 2, 0, 1, 2, 3.
const ChannelPair kPairs[] = {{0, 1}, {2, 3}};
// This list has no first and last channel; the payload carries its length instead, giving 2, 1, 6
// after the two leading bytes.
const uint8_t kResetChannels[] = {1, 6};
// Negative gains are sent in two's complement, so -6 becomes FA.
const int8_t kInputGains[] = {-6, 3};
// Frequencies take two bytes with the high byte first: 100 is 00 64 and 2000 is 07 D0.
const uint16_t kInputFreqs[] = {100, 2000};
// Each Q takes a byte of whole units and a byte of tenths, so 0.7 is 00 07 and 2.0 is 02 00.
const float kInputQs[] = {0.7f, 2.0f};
// Gains are shifted up by 18 before being split into units and tenths: 2.3 becomes 20.3, sent as
// 14 03, and -18 becomes 00 00, the bottom of the scale.
const float kInputEqGains[] = {2.3f, -18.0f};
const int8_t kMixTrims[] = {-1, 0, 5};
// The fixture's default profile sends one byte per mask, so these go out as 03 30. The two-byte
// form has its own test further down.
const uint16_t kMasks[] = {0x03, 0x30};
// The bytes have no terminator, so each call must pass the length itself. The empty-name row
// passes the same array with length 0 and expects no name bytes.
const uint8_t kClub[] = {0x43, 0x6C, 0x75, 0x62};

const CommandCase kCommands[] = {
    // Output channels.
    {"Filter_Ctrl",
     [](DspDevice& d) { d.Filter_Ctrl(1, 0, 3, 2, 80, 4, 1, true); },
     CMD_DSP,
     0x05,
     OP_SET,
     {0x01, 0x00, 0x03, 0x02, 0x01, 0x00, 0x50, 0x04},
     10000},
    {"EQ_Ctrl",
     [](DspDevice& d) { d.EQ_Ctrl(0, 0, 2, 4, 1000, 1.41f, -3.5f, true); },
     CMD_DSP,
     0x06,
     OP_SET,
     {0x00, 0x00, 0x02, 0x04, 0x03, 0xE8, 0x01, 0x04, 0x0E, 0x05},
     10000},
    {"Delay_Ctrl",
     [](DspDevice& d) { d.Delay_Ctrl(0, 0, 0, 1, kDelays, true); },
     CMD_DSP,
     0x07,
     OP_SET,
     {0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0xF4, 0x00, 0x00, 0x7D},
     10000},
    {"Trim_Ctrl",
     [](DspDevice& d) { d.Trim_Ctrl(0, 0, 3, 3, kTrim, true); },
     CMD_DSP,
     0x08,
     OP_SET,
     {0x00, 0x00, 0x03, 0x03, 0xFD},
     10000},
    {"Mute_Ch_Ctrl",
     [](DspDevice& d) { d.Mute_Ch_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x09,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"Phase_Ctrl",
     [](DspDevice& d) { d.Phase_Ctrl(2, 0, 5, 7, kThree, true); },
     CMD_DSP,
     0x0A,
     OP_SET,
     {2, 0, 5, 7, 1, 0, 1},
     10000},
    {"CH_Type_Ctrl",
     [](DspDevice& d) { d.CH_Type_Ctrl(0, 0, 1, 3, kThree, true); },
     CMD_DSP,
     0x0D,
     OP_SET,
     {0, 0, 1, 3, 1, 0, 1},
     10000},
    {"CH_Link_Ctrl no pairs",
     [](DspDevice& d) { d.CH_Link_Ctrl(4, 0, {}, true); },
     CMD_DSP,
     0x0E,
     OP_SET,
     {4, 0, 0},
     10000},
    {"CH_Link_Ctrl",
     [](DspDevice& d) { d.CH_Link_Ctrl(0, 1, kPairs, true); },
     CMD_DSP,
     0x0E,
     OP_SET,
     {0, 1, 2, 0, 1, 2, 3},
     10000},
    {"CH_Lock_Ctrl", [](DspDevice& d) { d.CH_Lock_Ctrl(0, 1, true); }, CMD_DSP, 0x0F, OP_SET, {0, 1}, 10000},
    {"DSP_Bypass_Ctrl",
     [](DspDevice& d) { d.DSP_Bypass_Ctrl(0, 0, 5, 1, true); },
     CMD_DSP,
     0x10,
     OP_SET,
     {0, 0, 1},
     10000},
    {"PEQ_Reset_Ctrl",
     [](DspDevice& d) { d.PEQ_Reset_Ctrl(0, 0, kResetChannels, true); },
     CMD_DSP,
     0x11,
     OP_SET,
     {0, 0, 2, 1, 6},
     10000},
    {"PEQ_Bypass_Ctrl",
     [](DspDevice& d) { d.PEQ_Bypass_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x12,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"CH_Trim_Link_Ctrl",
     [](DspDevice& d) { d.CH_Trim_Link_Ctrl(0, 1, kPairs, true); },
     CMD_DSP,
     0x30,
     OP_SET,
     {0, 1, 2, 0, 1, 2, 3},
     10000},
    {"CH_Delay_Link_Ctrl",
     [](DspDevice& d) { d.CH_Delay_Link_Ctrl(0, 0, kPairs, true); },
     CMD_DSP,
     0x31,
     OP_SET,
     {0, 0, 2, 0, 1, 2, 3},
     10000},
    {"Solo_Ctrl",
     [](DspDevice& d) { d.Solo_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x34,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"Speaker_Config_Ctrl", [](DspDevice& d) { d.Speaker_Config_Ctrl(3, true); }, CMD_DSP, 0x35, OP_SET, {3}, 10000},
    {"HPF_Q_Fact_Ctrl",
     [](DspDevice& d) { d.HPF_Q_Fact_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x37,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"LPF_Q_Fact_Ctrl",
     [](DspDevice& d) { d.LPF_Q_Fact_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x38,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"Get_Filter", [](DspDevice& d) { d.Get_Filter(0, 0, 4, 7); }, CMD_DSP, 0x05, OP_GET, {0, 0, 4, 7}, 10000},
    {"Get_EQ", [](DspDevice& d) { d.Get_EQ(0, 0, 7, 0, 4); }, CMD_DSP, 0x06, OP_GET, {0, 0, 7, 0, 4}, 10000},
    {"Get_Delay", [](DspDevice& d) { d.Get_Delay(3, 0, 0, 7); }, CMD_DSP, 0x07, OP_GET, {3, 0, 0, 7}, 10000},
    {"Get_Trim", [](DspDevice& d) { d.Get_Trim(0, 0, 0, 7); }, CMD_DSP, 0x08, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_Mute_Ch", [](DspDevice& d) { d.Get_Mute_Ch(0, 0, 0, 7); }, CMD_DSP, 0x09, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_Phase", [](DspDevice& d) { d.Get_Phase(0, 0, 0, 7); }, CMD_DSP, 0x0A, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_CH_Type", [](DspDevice& d) { d.Get_CH_Type(0, 0, 0, 7); }, CMD_DSP, 0x0D, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_CH_Link", [](DspDevice& d) { d.Get_CH_Link(2); }, CMD_DSP, 0x0E, OP_GET, {2}, 10000},
    {"Get_CH_Lock", [](DspDevice& d) { d.Get_CH_Lock(0); }, CMD_DSP, 0x0F, OP_GET, {0}, 10000},
    {"Get_All_Bypass", [](DspDevice& d) { d.Get_All_Bypass(0, 0, 0, 7); }, CMD_DSP, 0x10, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_PEQ_Reset", [](DspDevice& d) { d.Get_PEQ_Reset(0, 0, 0, 7); }, CMD_DSP, 0x11, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_PEQ_Bypass", [](DspDevice& d) { d.Get_PEQ_Bypass(0, 0, 0, 7); }, CMD_DSP, 0x12, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_CH_Trim_Link", [](DspDevice& d) { d.Get_CH_Trim_Link(1); }, CMD_DSP, 0x30, OP_GET, {1}, 10000},
    {"Get_CH_Delay_Link", [](DspDevice& d) { d.Get_CH_Delay_Link(1); }, CMD_DSP, 0x31, OP_GET, {1}, 10000},
    {"Get_Ch_Solo", [](DspDevice& d) { d.Get_Ch_Solo(0, 0, 0, 7); }, CMD_DSP, 0x34, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_Speaker_Config", [](DspDevice& d) { d.Get_Speaker_Config(); }, CMD_DSP, 0x35, OP_GET, {}, 10000},
    {"Get_HPF_Q_Fact_Mode",
     [](DspDevice& d) { d.Get_HPF_Q_Fact_Mode(0, 0, 0, 7); },
     CMD_DSP,
     0x37,
     OP_GET,
     {0, 0, 0, 7},
     10000},
    {"Get_LPF_Q_Fact_Mode",
     [](DspDevice& d) { d.Get_LPF_Q_Fact_Mode(0, 0, 0, 7); },
     CMD_DSP,
     0x38,
     OP_GET,
     {0, 0, 0, 7},
     10000},

    // Inputs and routing.
    {"Input_Trim_Ctrl",
     [](DspDevice& d) { d.Input_Trim_Ctrl(0, 0, 0, 1, kInputGains, true); },
     CMD_DSP,
     0x20,
     OP_SET,
     {0, 0, 0, 1, 0xFA, 0x03},
     10000},
    {"Mute_Input_Ch_Ctrl",
     [](DspDevice& d) { d.Mute_Input_Ch_Ctrl(0, 0, 3, 5, kThree, true); },
     CMD_DSP,
     0x21,
     OP_SET,
     {0, 0, 3, 5, 1, 0, 1},
     10000},
    {"Input_Phase_Ctrl",
     [](DspDevice& d) { d.Input_Phase_Ctrl(0, 0, 0, 2, kThree, true); },
     CMD_DSP,
     0x22,
     OP_SET,
     {0, 0, 0, 2, 1, 0, 1},
     10000},
    {"Input_EQ_Ctrl",
     [](DspDevice& d) { d.Input_EQ_Ctrl(0, 0, 1, 2, 3, kInputFreqs, kInputQs, kInputEqGains, true); },
     CMD_DSP,
     0x23,
     OP_SET,
     {0, 0, 1, 2, 3, 0x00, 0x64, 0x00, 0x07, 0x14, 0x03, 0x07, 0xD0, 0x02, 0x00, 0x00, 0x00},
     10000},
    {"Input_Mix_Trim_Ctrl",
     [](DspDevice& d) { d.Input_Mix_Trim_Ctrl(0, 0, 2, 4, 6, kMixTrims, true); },
     CMD_DSP,
     0x24,
     OP_SET,
     {0, 0, 2, 4, 6, 0xFF, 0x00, 0x05},
     10000},
    {"Input_Ch_Threshold_Ctrl",
     [](DspDevice& d) { d.Input_Ch_Threshold_Ctrl(-40, true); },
     CMD_DSP,
     0x26,
     OP_SET,
     {0xD8},
     10000},
    {"Get_Input_Trim", [](DspDevice& d) { d.Get_Input_Trim(0, 0, 0, 5); }, CMD_DSP, 0x20, OP_GET, {0, 0, 0, 5}, 10000},
    {"Get_Mute_Input_Ch",
     [](DspDevice& d) { d.Get_Mute_Input_Ch(0, 0, 0, 5); },
     CMD_DSP,
     0x21,
     OP_GET,
     {0, 0, 0, 5},
     10000},
    {"Get_Phase_Input_Ch",
     [](DspDevice& d) { d.Get_Phase_Input_Ch(0, 0, 0, 5); },
     CMD_DSP,
     0x22,
     OP_GET,
     {0, 0, 0, 5},
     10000},
    {"Get_Input_EQ",
     [](DspDevice& d) { d.Get_Input_EQ(0, 0, 2, 0, 7); },
     CMD_DSP,
     0x23,
     OP_GET,
     {0, 0, 2, 0, 7},
     10000},
    {"Get_Input_Mix_CH_Trim",
     [](DspDevice& d) { d.Get_Input_Mix_CH_Trim(0, 0, 1, 0, 7); },
     CMD_DSP,
     0x24,
     OP_GET,
     {0, 0, 1, 0, 7},
     10000},
    {"Get_Input_Threshold",
     [](DspDevice& d) { d.Get_Input_Threshold(0, 0, true); },
     CMD_DSP,
     0x26,
     OP_GET,
     {0, 0},
     10000},
    {"Get_Input_Noise", [](DspDevice& d) { d.Get_Input_Noise(0, 5, true); }, CMD_DSP, 0x27, OP_GET, {0, 5}, 10000},
    {"Mix_Ch_Ctrl",
     [](DspDevice& d) { d.Mix_Ch_Ctrl(0, 0, 0, 1, kMasks, true); },
     CMD_DSP,
     0x0B,
     OP_SET,
     {0x00, 0x00, 0x00, 0x01, 0x03, 0x30},
     10000},
    {"Mix_Type_Ctrl", [](DspDevice& d) { d.Mix_Type_Ctrl(0, 0, 2, true); }, CMD_DSP, 0x36, OP_SET, {0, 0, 2}, 10000},
    {"Get_Mix_Ch", [](DspDevice& d) { d.Get_Mix_Ch(0, 0, 0, 7); }, CMD_DSP, 0x0B, OP_GET, {0, 0, 0, 7}, 10000},
    {"Get_Mix_Type", [](DspDevice& d) { d.Get_Mix_Type(0, 0); }, CMD_DSP, 0x36, OP_GET, {0, 0}, 10000},

    // Source and master.
    {"Source_Switch_Ctrl", [](DspDevice& d) { d.Source_Switch_Ctrl(3, true); }, CMD_DSP, 0x01, OP_SET, {3}, 10000},
    {"Main_Volume_Ctrl", [](DspDevice& d) { d.Main_Volume_Ctrl(-10, true); }, CMD_DSP, 0x02, OP_SET, {0xF6}, 10000},
    {"Subwoofer_Volume_Ctrl",
     [](DspDevice& d) { d.Subwoofer_Volume_Ctrl(-1, true); },
     CMD_DSP,
     0x03,
     OP_SET,
     {0xFF},
     10000},
    {"Mute_Ctrl", [](DspDevice& d) { d.Mute_Ctrl(1, true); }, CMD_DSP, 0x04, OP_SET, {1}, 10000},
    {"Sel_Remote_CH_Ctrl",
     [](DspDevice& d) { d.Sel_Remote_CH_Ctrl(0x0102, true); },
     CMD_DSP,
     0x32,
     OP_SET,
     {0x01, 0x02},
     10000},
    {"Factory_Preset_Ctrl", [](DspDevice& d) { d.Factory_Preset_Ctrl(2); }, CMD_DSP, 0x39, OP_SET, {2}, 1000},
    {"Setup_Mode_Ctrl", [](DspDevice& d) { d.Setup_Mode_Ctrl(1); }, CMD_DSP, 0x3A, OP_SET, {1}, 1000},
    {"Get_Source_Config", [](DspDevice& d) { d.Get_Source_Config(); }, CMD_DSP, 0x00, OP_GET, {}, 500},
    {"Get_Source", [](DspDevice& d) { d.Get_Source(); }, CMD_DSP, 0x01, OP_GET, {}, 10000},
    {"Get_Main_Volume", [](DspDevice& d) { d.Get_Main_Volume(); }, CMD_DSP, 0x02, OP_GET, {}, 10000},
    {"Get_Subwoofer_Volume", [](DspDevice& d) { d.Get_Subwoofer_Volume(); }, CMD_DSP, 0x03, OP_GET, {}, 10000},
    {"Get_Mute", [](DspDevice& d) { d.Get_Mute(); }, CMD_DSP, 0x04, OP_GET, {}, 10000},
    {"Get_Sel_Remote_CH", [](DspDevice& d) { d.Get_Sel_Remote_CH(); }, CMD_DSP, 0x32, OP_GET, {}, 10000},
    {"Get_Factory_Preset", [](DspDevice& d) { d.Get_Factory_Preset(); }, CMD_DSP, 0x39, OP_GET, {}, 10000},
    {"Get_Setup_Mode", [](DspDevice& d) { d.Get_Setup_Mode(); }, CMD_DSP, 0x3A, OP_GET, {}, 10000},

    // Karaoke.
    {"KTV_Mic_Vol_Ctrl", [](DspDevice& d) { d.KTV_Mic_Vol_Ctrl(20, true); }, CMD_KTV, 1, OP_SET, {20}, 10000},
    {"KTV_Music_Vol_Ctrl", [](DspDevice& d) { d.KTV_Music_Vol_Ctrl(30, true); }, CMD_KTV, 2, OP_SET, {30}, 10000},
    {"KTV_Howling_Ctrl", [](DspDevice& d) { d.KTV_Howling_Ctrl(1, true); }, CMD_KTV, 3, OP_SET, {1}, 10000},
    {"KTV_Echo_Level_Ctrl", [](DspDevice& d) { d.KTV_Echo_Level_Ctrl(7, true); }, CMD_KTV, 4, OP_SET, {7}, 10000},
    {"KTV_Echo_Delay_Ctrl",
     [](DspDevice& d) { d.KTV_Echo_Delay_Ctrl(300, true); },
     CMD_KTV,
     5,
     OP_SET,
     {0x01, 0x2C},
     10000},
    {"KTV_Reverb_Level_Ctrl", [](DspDevice& d) { d.KTV_Reverb_Level_Ctrl(8, true); }, CMD_KTV, 6, OP_SET, {8}, 10000},
    {"KTV_Reverb_Time_Ctrl", [](DspDevice& d) { d.KTV_Reverb_Time_Ctrl(9, true); }, CMD_KTV, 7, OP_SET, {9}, 10000},
    {"KTV_Voice_Changer_Ctrl", [](DspDevice& d) { d.KTV_Voice_Changer_Ctrl(2, true); }, CMD_KTV, 8, OP_SET, {2}, 10000},
    {"KTV_Bass_Gain_Ctrl", [](DspDevice& d) { d.KTV_Bass_Gain_Ctrl(-6, true); }, CMD_KTV, 9, OP_SET, {0xFA}, 10000},
    {"KTV_Treble_Gain_Ctrl", [](DspDevice& d) { d.KTV_Treble_Gain_Ctrl(4, true); }, CMD_KTV, 10, OP_SET, {4}, 10000},
    {"Get_KTV_Mic_Vol", [](DspDevice& d) { d.Get_KTV_Mic_Vol(); }, CMD_KTV, 1, OP_GET, {}, 10000},
    {"Get_KTV_Echo_Delay", [](DspDevice& d) { d.Get_KTV_Echo_Delay(); }, CMD_KTV, 5, OP_GET, {}, 10000},
    {"Get_KTV_Low_Freq_Gain", [](DspDevice& d) { d.Get_KTV_Low_Freq_Gain(); }, CMD_KTV, 9, OP_GET, {}, 10000},
    {"Get_KTV_Treble_Gain", [](DspDevice& d) { d.Get_KTV_Treble_Gain(); }, CMD_KTV, 10, OP_GET, {}, 10000},

    // System.
    {"Hand_Connect", [](DspDevice& d) { d.Hand_Connect(); }, CMD_MCU, 0x08, OP_SET, {}, 10000},
    {"PC_Connect", [](DspDevice& d) { d.PC_Connect(1); }, CMD_MCU, 0x1F, OP_SET, {1}, kNoRead},
    {"Get_Flash_Version", [](DspDevice& d) { d.Get_Flash_Version(); }, CMD_MCU, 0x0B, OP_GET, {}, 500},
    {"Get_Bootloader_Version", [](DspDevice& d) { d.Get_Bootloader_Version(); }, CMD_MCU, 0x0C, OP_GET, {}, 500},
    {"SetPWD",
     [](DspDevice& d) { d.SetPWD("1234", 4, "", 0); },
     CMD_MCU,
     0x0D,
     OP_SET,
     {4, '1', '2', '3', '4', 0},
     10000},
    {"SetPWD with remark",
     [](DspDevice& d) { d.SetPWD("ab", 2, "car", 3); },
     CMD_MCU,
     0x0D,
     OP_SET,
     {2, 'a', 'b', 3, 'c', 'a', 'r'},
     10000},
    {"Get_PWD", [](DspDevice& d) { d.Get_PWD(); }, CMD_MCU, 0x0D, OP_GET, {}, 10000},
    {"Set_Power_Off_Time",
     [](DspDevice& d) { d.Set_Power_Off_Time(3000, true); },
     CMD_MCU,
     0x91,
     OP_SET,
     {0x0B, 0xB8},
     10000},
    {"Get_Delay_Power_Off_Time", [](DspDevice& d) { d.Get_Delay_Power_Off_Time(); }, CMD_MCU, 0x91, OP_GET, {}, 500},
    {"MCU_Factory_Default", [](DspDevice& d) { d.MCU_Factory_Default(); }, CMD_MCU, 0x90, OP_SET, {}, 30000},
    {"MCU_Reboot_Ctrl", [](DspDevice& d) { d.MCU_Reboot_Ctrl(); }, CMD_MCU, 0x8F, OP_SET, {}, 10000},

    // Scenes.
    {"SetSceneName",
     [](DspDevice& d) { d.SetSceneName(3, kClub, 4); },
     CMD_FLASH,
     0x0B,
     OP_SET,
     {0x03, 0x04, 0x43, 0x6C, 0x75, 0x62},
     10000},
    {"SetSceneName empty",
     [](DspDevice& d) { d.SetSceneName(3, kClub, 0); },
     CMD_FLASH,
     0x0B,
     OP_SET,
     {0x03, 0x00},
     10000},
    {"SaveScene", [](DspDevice& d) { d.SaveScene(3, 0); }, CMD_FLASH, 0x08, OP_SET, {3, 0}, 20000},
    {"ReadScene", [](DspDevice& d) { d.ReadScene(2, 0); }, CMD_FLASH, 0x09, OP_SET, {0x02, 0x00}, 20000},
    {"DeleteScene", [](DspDevice& d) { d.DeleteScene(4); }, CMD_FLASH, 0x0A, OP_SET, {4}, 20000},
    {"Get_Scene_Name", [](DspDevice& d) { d.Get_Scene_Name(5); }, CMD_FLASH, 0x0B, OP_GET, {5}, 10000},
    {"GetCurrentScene", [](DspDevice& d) { d.GetCurrentScene(); }, CMD_FLASH, 0x0E, OP_GET, {}, 10000},
    {"Get_Scene_Valid", [](DspDevice& d) { d.Get_Scene_Valid(); }, CMD_FLASH, 0x0F, OP_GET, {}, 10000},

    // Auto-calibration.
    {"IRC_Ctrl",
     [](DspDevice& d) { d.IRC_Ctrl(1, 0x00FF, 0, true); },
     CMD_DSP,
     0x13,
     OP_SET,
     {0x01, 0x00, 0xFF, 0x00},
     10000},
    {"IRC_Get", [](DspDevice& d) { d.IRC_Get(); }, CMD_DSP, 0x13, OP_GET, {}, 10000},
    {"IRC_Get_Distance", [](DspDevice& d) { d.IRC_Get_Distance(0, 7); }, CMD_DSP, 0x14, OP_GET, {0, 7}, 10000},
    {"IRC_Get_Trim", [](DspDevice& d) { d.IRC_Get_Trim(0, 7); }, CMD_DSP, 0x15, OP_GET, {0, 7}, 10000},
    {"IRC_Get_EQ", [](DspDevice& d) { d.IRC_Get_EQ(3, 0, 5); }, CMD_DSP, 0x16, OP_GET, {0x03, 0x00, 0x05}, 10000},
    {"IRC_Get_Spk_Size", [](DspDevice& d) { d.IRC_Get_Spk_Size(0, 7); }, CMD_DSP, 0x17, OP_GET, {0, 7}, 10000},
    {"IRC_Get_Spk_Phase", [](DspDevice& d) { d.IRC_Get_Spk_Phase(0, 7); }, CMD_DSP, 0x18, OP_GET, {0, 7}, 10000},
    {"IRC_Get_Spk_Level", [](DspDevice& d) { d.IRC_Get_Spk_Level(0, 7); }, CMD_DSP, 0x19, OP_GET, {0, 7}, 10000},
    {"IRC_Get_Spectrum", [](DspDevice& d) { d.IRC_Get_Spectrum(2, 0, 8); }, CMD_DSP, 0x1A, OP_GET, {2, 0, 8}, 10000},
    {"IRC_Get_Noise_Level", [](DspDevice& d) { d.IRC_Get_Noise_Level(0, 7); }, CMD_DSP, 0x1B, OP_GET, {0, 7}, 10000},
    {"IRC_Get_RTA", [](DspDevice& d) { d.IRC_Get_RTA(); }, CMD_DSP, 0x1C, OP_GET, {}, 10000},
    {"IRC_Set_Test_Mic", [](DspDevice& d) { d.IRC_Set_Test_Mic(1, true); }, CMD_DSP, 0x1D, OP_SET, {1}, 10000},
    {"IRC_Sel_Test_Module",
     [](DspDevice& d) { d.IRC_Sel_Test_Module(0x10, true); },
     CMD_DSP,
     0x1E,
     OP_SET,
     {0x10},
     10000},
};

// GoogleTest accepts only letters, digits and underscores in parameter names, so a row such as
// "SetPWD with remark" runs as SetPWD_with_remark.
std::string CaseName(const ::testing::TestParamInfo<CommandCase>& info) {
  std::string s = info.param.name;
  // Works on the copy in place. The cast to unsigned char matters because std::isalnum has
  // undefined behaviour for negative char values.
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

}  // namespace

// Runs once per table row on a fresh fixture, so neither writes nor the recorded timeout carry
// over from one command to the next.
TEST_P(CommandBytes, WritesTheTableBytesAndReadsWithTheCommandsTimeout) {
  const CommandCase& c = GetParam();
  // The checks below compare against this count, so they measure just the reads caused by the
  // command itself.
  const int readsBefore = fake->readCalls;
  c.send(*link);
  const auto writes = fake->Writes();
  // A query left unanswered is asked once more, with the very same bytes.
  ASSERT_GE(writes.size(), 1u);
  // A set command must be written exactly once, since repeating it could apply a change twice.
  // Queries may be repeated because the responder gives them an acknowledgement but no data.
  ASSERT_LE(writes.size(), c.op == OP_GET ? 2u : 1u);
  // Whole reports are compared, so a repeat that differed even outside the payload would fail.
  for (const Report& again : writes) EXPECT_EQ(again, writes[0]);
  const Report& r = writes[0];
  // The size is the same for a command without data, such as Get_Mute, as for one with a long
  // payload.
  EXPECT_EQ(r.size(), kOutputReportSize);
  // Group, sub and op sit at bytes 4 to 6 of the report. The responders in these tests read bytes
  // 4 and 5, so they depend on the same layout.
  EXPECT_EQ(r[4], c.group);
  EXPECT_EQ(r[5], c.sub);
  EXPECT_EQ(r[6], c.op);
  // Vector comparison includes the length, so a missing or extra payload byte fails as well as a
  // wrong one.
  EXPECT_EQ(DataOf(r), c.data);
  if (c.timeout == kNoRead) {
    EXPECT_EQ(fake->readCalls, readsBefore) << "written only, no read";
  } else {
    // Checked before the timeout, because the recorded value means nothing for this command unless
    // a read took place. The exact number of reads is left open, as a repeated query reads again.
    EXPECT_GT(fake->readCalls, readsBefore);
    EXPECT_EQ(link->LastReadTimeoutMs(), c.timeout);
  }
}

// Each row becomes a separate test named after its command, so a single one can be picked with a
// GoogleTest filter.
INSTANTIATE_TEST_SUITE_P(Catalogue, CommandBytes, ::testing::ValuesIn(kCommands), CaseName);

// The model's floats land just below a whole wire step; what the tool shows must be what it sends.
TEST(WireEncoding, SendsTheValueTheToolShowsWhereTruncatingTheFloatWouldDropAStep) {
  // The premise: truncating the raw products loses a step.
  auto raw = [](float v) { return static_cast<double>(v); };
  // 2.3f is really about 2.29999995, so the product is just under 203 and truncation gives 202,
  // one tenth too low. The sums are done in double because float arithmetic could round the
  // product back up and hide the shortfall.
  ASSERT_EQ(static_cast<int>((raw(2.3f) + 18.0) * 10.0), 202);
  ASSERT_EQ(static_cast<int>(raw(1.4f) * 10.0), 13);
  ASSERT_EQ(static_cast<int>(raw(0.021f) * 1000.0), 20);
  // These are asserts because the cases below prove nothing about lost steps unless plain
  // truncation really does lose one.
  ASSERT_EQ(static_cast<int>(raw(14.999f) * 1000.0), 14998);

  // g holds the whole part and t the tenths of the gain plus 18.
  struct GainCase {
    float gain;
    uint8_t g, t;
  };
  // The shift comes before the split, so a small negative gain needs no sign: -0.1 becomes 17.9
  // and is sent as 17 and 9. The list also covers -18, which gives 0 and 0, and 12, which gives 30
  // and 0.
  for (const GainCase& c : {GainCase{2.3f, 20, 3}, GainCase{-3.5f, 14, 5}, GainCase{-18.0f, 0, 0},
                            GainCase{12.0f, 30, 0}, GainCase{-0.1f, 17, 9}, GainCase{0.7f, 18, 7}}) {
    uint8_t out[2];
    wire::EncodeEqGain(out, c.gain);
    EXPECT_EQ(out[0], c.g) << c.gain;
    EXPECT_EQ(out[1], c.t) << c.gain;
  }
  // i holds the whole part and t the tenths; Q has no offset.
  struct QCase {
    float q;
    uint8_t i, t;
  };
  // Real hundredths are dropped, not rounded: 1.41 gives 1 and 4, and 2.99 gives 2 and 9 rather
  // than 3 and 0. Yet 1.4f, stored slightly below 1.4, must still give 4 tenths, so neither plain
  // truncation nor rounding to the nearest tenth passes both.
  for (const QCase& c : {QCase{1.4f, 1, 4}, QCase{1.41f, 1, 4}, QCase{0.7f, 0, 7}, QCase{2.99f, 2, 9},
                         QCase{25.5f, 25, 5}, QCase{4.3f, 4, 3}}) {
    uint8_t out[2];
    wire::EncodeEqQ(out, c.q);
    EXPECT_EQ(out[0], c.i) << c.q;
    EXPECT_EQ(out[1], c.t) << c.q;
  }
  // The first byte is whole milliseconds; the other two are the remaining thousandths, high byte
  // first. 14.999 is therefore 14 followed by 999, or 03 E7.
  struct DelayCase {
    float ms;
    std::array<uint8_t, 3> bytes;
  };
  for (const DelayCase& c :
       {DelayCase{0.021f, {0, 0x00, 0x15}}, DelayCase{14.999f, {14, 0x03, 0xE7}}, DelayCase{2.5f, {2, 0x01, 0xF4}},
        DelayCase{0.125f, {0, 0x00, 0x7D}}, DelayCase{20.0f, {20, 0, 0}}}) {
    // A std::array lets the three bytes be compared and printed as one value.
    std::array<uint8_t, 3> out{};
    wire::EncodeDelay(out.data(), c.ms);
    EXPECT_EQ(out, c.bytes) << c.ms;
  }
  // The byte is the signed whole number in two's complement.
  struct TrimCase {
    float db;
    uint8_t byte;
  };
  // Both signs are tested because the fraction must go towards zero: 3.7 gives 3 and -3.7 gives -3
  // (FD), where rounding down would give -4 (FC).
  for (const TrimCase& c : {TrimCase{-3.7f, 0xFD}, TrimCase{3.7f, 0x03}, TrimCase{-12.0f, 0xF4}, TrimCase{0.0f, 0}}) {
    EXPECT_EQ(wire::EncodeTrim(c.db), c.byte) << c.db;
  }
}

// Checks that the commands themselves use the encoders tested above, with floats that plain
// truncation would get wrong. No responder is installed, so the reads run out unanswered; the
// fixture's scaled clock keeps that wait short.
TEST_F(CatalogueFixture, EqAndDelayCommandsCarryTheShownValues) {
  const float delays[] = {0.021f, 14.999f};
  link->EQ_Ctrl(0, 0, 1, 0, 63, 1.4f, 2.3f, true);
  link->Delay_Ctrl(0, 0, 0, 1, delays, true);
  const auto w = fake->Writes();
  // Each unanswered set command is still written just once.
  ASSERT_EQ(w.size(), 2u);
  // 63 is sent as 00 3F, Q 1.4 as 01 04, and gain 2.3 as 14 03, which is 20 and 3.
  EXPECT_EQ(DataOf(w[0]), (Bytes{0, 0, 1, 0, 0x00, 0x3F, 0x01, 0x04, 0x14, 0x03}));
  // 0.021 becomes 0 and 21 (15 hex), and 14.999 becomes 14 and 999 (03 E7).
  EXPECT_EQ(DataOf(w[1]), (Bytes{0, 0, 0, 1, 0x00, 0x00, 0x15, 0x0E, 0x03, 0xE7}));
}

// A range that is inconsistent or too long must be refused as a whole; sending a shortened version
// would leave some channels unchanged without notice.
TEST_F(CatalogueFixture, RangesThatCannotBeSentWholeAreRefused) {
  const float one[] = {1.0f};
  const float twenty[20] = {};
  const uint8_t none[] = {0};
  // Each pair takes two bytes after a three-byte head, so 28 pairs need 59 bytes and 27 need 57,
  // one case on each side of the limit.
  std::vector<ChannelPair> pairs28(28);
  std::vector<ChannelPair> pairs27(27);
  link->Delay_Ctrl(0, 0, 3, 2, one, true);      // first above last
  link->Delay_Ctrl(0, 0, 0, 1, one, true);      // fewer values than channels
  link->Delay_Ctrl(0, 0, 0, 19, twenty, true);  // 64 data bytes do not fit a frame
  link->Mute_Ch_Ctrl(0, 0, 0, 3, none, true);   // fewer values than channels
  link->CH_Link_Ctrl(0, 1, pairs28, true);      // 3 + 56 bytes
  // One check covers all five calls, so a failure here does not say which of them was written.
  EXPECT_EQ(fake->WriteCount(), 0u);
  // Proves that the limit itself is still allowed and that the earlier refusals did not stop the
  // link from sending.
  link->CH_Link_Ctrl(0, 1, pairs27, true);  // exactly 57 bytes
  ASSERT_EQ(fake->WriteCount(), 1u);
  EXPECT_EQ(DataOf(fake->Writes()[0]).size(), 57u);
}

// Over-long text is shortened rather than refused, unlike the ranges above: 12 bytes for the
// password, 20 for the remark and 16 for the scene name.
TEST_F(CatalogueFixture, LongPasswordsAndNamesAreCutToWhatTheProcessorStores) {
  const char pwd[] = "0123456789ABCDEF";
  const char remark[] = "a remark that runs well past twenty";
  // The last two of the 20 entries are zero, but the cut after 16 falls at 'P', so they do not
  // reach the payload.
  const uint8_t name[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R'};
  // Subtracting one leaves out the string's terminating zero.
  link->SetPWD(pwd, 16, remark, sizeof remark - 1);
  link->SetSceneName(1, name, 20);
  const auto w = fake->Writes();
  ASSERT_EQ(w.size(), 2u);
  const Bytes p = DataOf(w[0]);
  // The layout is a length byte, 12 password bytes, a second length byte and 20 remark bytes, 34
  // in all.
  ASSERT_EQ(p.size(), 1u + 12 + 1 + 20);
  // The length byte must give the shortened length, not the 16 passed in, because it determines
  // where the remark begins.
  EXPECT_EQ(p[0], 12);
  EXPECT_EQ(std::string(p.begin() + 1, p.begin() + 13), "0123456789AB");
  EXPECT_EQ(p[13], 20);
  EXPECT_EQ(std::string(p.begin() + 14, p.end()), "a remark that runs w");
  const Bytes n = DataOf(w[1]);
  ASSERT_EQ(n.size(), 2u + 16);
  // The name's length byte follows the scene number and must match the 16 bytes actually sent.
  EXPECT_EQ(n[1], 16);
}

// The mask width follows the input count in the device profile, not the value of each mask.
TEST_F(CatalogueFixture, MixMasksTakeTwoBytesOnADeviceWithMoreThanEightInputs) {
  DeviceProfile wide;
  wide.inputCount = 12;
  // The profile must be set before the command, since the payload is built with the width in force
  // at that moment.
  link->SetDeviceProfile(wide);
  // 0x0801 has bit 11 set and would not fit in one byte; 0x0030 would, but must still be sent as
  // 00 30.
  const uint16_t masks[] = {0x0801, 0x0030};
  link->Mix_Ch_Ctrl(0, 0, 0, 1, masks, true);
  ASSERT_EQ(fake->WriteCount(), 1u);
  EXPECT_EQ(DataOf(fake->Writes()[0]), (Bytes{0, 0, 0, 1, 0x08, 0x01, 0x00, 0x30}));
}

// A final argument of false sends the command through the queue. The same three commands are
// issued with the queue off and then on.
TEST_F(CatalogueFixture, QueuedCommandsGoThroughTheSenderThreadAndAreDroppedWhileTheQueueIsOff) {
  fake->responder = [](const Report& out) -> std::vector<Report> {
    return {ReplyFrame(out[4], out[5], OP_ACK, {ACK_READY})};
  };
  link->EQ_Ctrl(0, 0, 2, 4, 1000, 1.41f, -3.5f, false);
  link->Set_Power_Off_Time(3000, false);
  link->IRC_Ctrl(1, 0x00FF, 0, false);
  // The return value tells the caller whether the query was accepted, so a refusal can be seen
  // without looking at the transport.
  EXPECT_FALSE(link->Get_Input_Noise(0, 5, false));
  EXPECT_EQ(fake->WriteCount(), 0u);

  link->EnableCmdQueue();
  link->EQ_Ctrl(0, 0, 2, 4, 1000, 1.41f, -3.5f, false);
  link->Set_Power_Off_Time(3000, false);
  EXPECT_TRUE(link->Get_Input_Noise(0, 5, false));
  // Writes happen on the sender thread, so the test must wait for it to finish before looking at
  // them; otherwise the count below would depend on timing.
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(10)));
  const auto w = fake->Writes();
  // Three rather than six shows that commands issued while the queue was off were dropped, not
  // held back until it was enabled.
  ASSERT_EQ(w.size(), 3u);
  // The payloads match the direct rows in the table, and their order shows that the queue is first
  // in, first out.
  EXPECT_EQ(DataOf(w[0]), (Bytes{0x00, 0x00, 0x02, 0x04, 0x03, 0xE8, 0x01, 0x04, 0x0E, 0x05}));
  EXPECT_EQ(DataOf(w[1]), (Bytes{0x0B, 0xB8}));
  EXPECT_EQ(w[2][5], INPUT_NOISE);
  EXPECT_EQ(w[2][6], OP_GET);
}

TEST_F(CatalogueFixture, HandshakeWithoutAnAnswerReportsFalse) {
  // Nothing has been pushed and no responder is set, so the read gets no reply.
  EXPECT_FALSE(link->Hand_Connect());
  // The recorded timeout is the nominal one; the clock scale shortens the wait, not this number.
  EXPECT_EQ(link->LastReadTimeoutMs(), kTimeoutNormal);
  // The reply is queued before the call because Hand_Connect waits for its answer on this same
  // thread.
  fake->Push(ReplyFrame(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0, 53, 15, 2}));
  EXPECT_TRUE(link->Hand_Connect());
}

TEST_F(CatalogueFixture, CommandLogLinesNameTheValuesButNeverThePassword) {
  // Created ahead of the commands whose log lines are checked.
  LogCapture log;
  const float delays[] = {2.5f, 0.125f};
  const float trims[] = {-3.7f};
  const uint16_t masks[] = {0x03};
  link->Delay_Ctrl(0, 0, 0, 1, delays, true);
  link->Trim_Ctrl(1, 0, 2, 2, trims, true);
  link->Mix_Ch_Ctrl(0, 0, 4, 4, masks, true);
  // Password and remark contain distinctive words, so a leak of either can be found by searching
  // the text.
  link->SetPWD("hunter42", 8, "my secret car", 13);
  link->SetSceneName(3, kClub, 4);
  link->IRC_Ctrl(1, 0x00FF, 0, true);
  link->PC_Connect(1);
  link->Set_Power_Off_Time(3000, true);
  link->Get_Delay(2, 0, 4, 7);
  link->Get_CH_Link(2);
  const std::string text = log.Text();
  for (const char* line :
       {"Delay_Ctrl: scene(0), channel(1), delay(0.125)\n", "destch_x = 2, dest_chy = 2\n",
        "Trim_Ctrl: scene(1), channel(2), trim(-3.70)\n",
        "Mix_Ch_Ctrl: scene(0), source(0), output_channel(4), input_ch(0x3)\n", "SetPWD: len(8), remark_len(13)\n",
        "SetSceneName scene(3), len(4), (name)Club\n", "IRC_Ctrl: on(1), ircch=0xff, irc_eqmode = 0, syncMode(1)\n",
        "PC_Connect = 1\n", "Set_Power_Off_Time = 3000ms\n", "Get_Delay: scene(2), channel(4)\n",
        "Get_CH_Link: scene(2)\n"}) {
    // The expected strings end in a newline, so extra text at the end of a line fails too. Other
    // log output between them is allowed.
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The lengths may be logged, as the expected SetPWD line shows, but neither the password nor the
  // remark may appear.
  EXPECT_EQ(text.find("hunter42"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // Nor in the hex dump of the written report ("hunter" is 68 75 6e 74 65 72).
  EXPECT_EQ(text.find("68 75 6e 74 65 72"), std::string::npos);
  // The header stays readable and masking starts at the first data byte, so even the password
  // length is hidden here. 1a is 26: 23 data bytes (1 + 8 + 1 + 13) plus group, sub and op. The
  // dump starts one byte into the report, so the group at report byte 4 is the fourth byte shown.
  EXPECT_NE(text.find("aa 55 1a 03 0d bb ** ** "), std::string::npos);
}

// The read direction needs its own check, because a password also comes back from the device in a
// reply.
TEST_F(CatalogueFixture, PasswordReplyBytesAreMaskedInTheReadLog) {
  LogCapture log;
  // The payload has the same form as SetPWD: length 4, the four characters, then a remark length
  // of zero.
  fake->Push(ReplyFrame(CMD_MCU, MCU_PASSWORD, OP_DATA, {4, 'w', 'x', 'y', 'z', 0}));
  EXPECT_TRUE(link->Get_PWD());
  const std::string text = log.Text();
  // 09 counts six data bytes plus group, sub and op. Seven bytes are masked: the six data bytes
  // and the one that follows them in the frame.
  EXPECT_NE(text.find("read data: aa 55 09 03 0d dd ** ** ** ** ** ** ** \n"), std::string::npos);
  // These are the hex codes of "wxyz", so this catches the password appearing in another dump of
  // the same reply.
  EXPECT_EQ(text.find("77 78 79 7a"), std::string::npos);
}
