#pragma once

// The speaker-type and input-source code tables and their lookups. Codes arrive from the
// processor and from files: every lookup here takes any int and never reads past a table.

#include <array>
#include <cstdint>
#include <string_view>

#include "tuning/TuningProfile.h"

namespace tuning {

enum class SpeakerGroup : uint8_t { kNone, kFrontLeft, kFrontRight, kRearLeft, kRearRight, kCentre, kSubwoofer };

// The ranges of the spectrum a speaker type covers.
inline constexpr int kBandHigh = 4;
inline constexpr int kBandMid = 2;
inline constexpr int kBandLow = 1;

// One row of the speaker-type table; the row's index is its code.
struct ChannelType {
  std::string_view menuItem;      // output menu item name
  std::string_view label;         // text key of the menu item
  std::string_view channelLabel;  // text key of the channel's type button
  SpeakerGroup group;
  int bandMask;
  int mirror;  // the same type on the other side, 0 = none
  int hpHz;
  int hpSlope;
  int lpHz;
  int lpSlope;
  int filterType;  // of both filters
};

inline constexpr int kChannelTypeCount = 25;  // codes 0..24; 0 = no speaker

// clang-format off
inline constexpr std::array<ChannelType, kChannelTypeCount> kChannelTypes = {{
    {"output_item_empty", "${empty}", "${empty}", SpeakerGroup::kNone, 0, 0, 20, 0, 20000, 0, 3},
    {"output_menu_front_left_high_freq", "${tweeter}", "${front_left_tweeter}", SpeakerGroup::kFrontLeft, 4, 7, 3400, 2, 20000, 0, 3},
    {"output_menu_front_left_mid_freq", "${midrange}", "${front_left_midrange}", SpeakerGroup::kFrontLeft, 2, 8, 600, 2, 1900, 2, 3},
    {"output_menu_front_left_low_freq", "${woofer}", "${front_left_woofer}", SpeakerGroup::kFrontLeft, 1, 9, 70, 3, 320, 2, 3},
    {"output_menu_front_left_mid_high_freq", "${midrange_tweeter}", "${front_left_mid_twee}", SpeakerGroup::kFrontLeft, 6, 10, 600, 2, 20000, 0, 3},
    {"output_menu_front_left_mid_low_freq", "${midrange_woofer}", "${front_left_mid_woof}", SpeakerGroup::kFrontLeft, 3, 11, 70, 2, 1900, 2, 3},
    {"output_menu_front_left_all_freq", "${full}", "${front_left_full}", SpeakerGroup::kFrontLeft, 7, 12, 20, 0, 20000, 0, 3},
    {"output_menu_front_right_high_freq", "${tweeter}", "${front_right_tweeter}", SpeakerGroup::kFrontRight, 4, 1, 3400, 2, 20000, 0, 3},
    {"output_menu_front_right_mid_freq", "${midrange}", "${front_right_midrange}", SpeakerGroup::kFrontRight, 2, 2, 600, 2, 1900, 2, 3},
    {"output_menu_front_right_low_freq", "${woofer}", "${front_right_woofer}", SpeakerGroup::kFrontRight, 1, 3, 70, 3, 320, 2, 3},
    {"output_menu_front_right_mid_high_freq", "${midrange_tweeter}", "${front_right_mid_twee}", SpeakerGroup::kFrontRight, 6, 4, 600, 2, 20000, 0, 3},
    {"output_menu_front_right_mid_low_freq", "${midrange_woofer}", "${front_right_mid_woof}", SpeakerGroup::kFrontRight, 3, 5, 70, 2, 1900, 2, 3},
    {"output_menu_front_right_all_freq", "${full}", "${front_right_full}", SpeakerGroup::kFrontRight, 7, 6, 20, 0, 20000, 0, 3},
    {"output_menu_rear_left_high_freq", "${tweeter}", "${rear_left_tweeter}", SpeakerGroup::kRearLeft, 4, 16, 3400, 2, 20000, 0, 3},
    {"output_menu_rear_left_low_freq", "${woofer}", "${rear_left_woofer}", SpeakerGroup::kRearLeft, 1, 17, 70, 3, 320, 2, 3},
    {"output_menu_rear_left_all_freq", "${full}", "${rear_left_full}", SpeakerGroup::kRearLeft, 7, 18, 20, 0, 20000, 0, 3},
    {"output_menu_rear_right_high_freq", "${tweeter}", "${rear_right_tweeter}", SpeakerGroup::kRearRight, 4, 13, 3400, 2, 20000, 0, 3},
    {"output_menu_rear_right_low_freq", "${woofer}", "${rear_right_woofer}", SpeakerGroup::kRearRight, 1, 14, 70, 3, 320, 2, 3},
    {"output_menu_rear_right_all_freq", "${full}", "${rear_right_full}", SpeakerGroup::kRearRight, 7, 15, 20, 0, 20000, 0, 3},
    {"output_menu_center_high_freq", "${tweeter}", "${center_tweeter}", SpeakerGroup::kCentre, 4, 0, 3400, 2, 20000, 0, 3},
    {"output_menu_center_low_freq", "${midrange}", "${center_woofer}", SpeakerGroup::kCentre, 1, 0, 70, 3, 320, 2, 3},
    {"output_menu_center_all_freq", "${full}", "${center_full}", SpeakerGroup::kCentre, 7, 0, 20, 0, 20000, 0, 3},
    {"output_menu_subwoof_left", "${left_subwoofer}", "${left_subwoofer_freq}", SpeakerGroup::kSubwoofer, 4, 23, 30, 4, 50, 2, 1},
    {"output_menu_subwoof_right", "${right_subwoofer}", "${right_subwoofer_freq}", SpeakerGroup::kSubwoofer, 2, 22, 30, 4, 50, 2, 1},
    {"output_menu_subwoof_low", "${woofer}", "${subwoofer_freq}", SpeakerGroup::kSubwoofer, 7, 0, 30, 4, 50, 2, 1},
}};
// clang-format on

// Speaker codes that always share one channel level.
inline constexpr int kLeftSubwooferType = 22;
inline constexpr int kRightSubwooferType = 23;

inline bool IsValidType(int type) {
  return type >= 0 && type < kChannelTypeCount;
}

// The row of a code; a code outside 0..24 is taken as 0 (no speaker).
const ChannelType& ChannelTypeOf(int type);

// A type's default crossover (code outside 0..24 taken as 0).
Crossover CrossoverDefaults(int type);

// 1..6 <-> 7..12, 13..15 <-> 16..18, 22 <-> 23; every other code gives 0.
int MirrorType(int type);

// Output menu item of a type (code outside 0..24 taken as 0).
std::string_view MenuItemOfType(int type);

// Type of an output menu item name; -1 for a name not in the table.
int TypeOfMenuItem(std::string_view name);

// Channel label key of an output menu item name; empty for a name not in the table.
std::string_view ChannelLabelOf(std::string_view name);

struct InputSource {
  std::string_view comboItem;  // item of the input source combo box
  uint8_t deviceCode;          // what the processor reports and accepts
  int inputs;                  // mixable inputs
  bool visible;                // offered by the combo box
};

inline constexpr std::array<InputSource, kSourceCount> kInputSources = {{
    {"source_opt", 0x51, 2, true},
    {"source_coax", 0x52, 2, true},
    {"source_bt", 0x53, 2, true},
    {"source_aux", 0x54, 0, false},
    {"source_low", 0x55, 6, true},
    {"source_hi", 0x56, 4, true},
    {"source_dmp", 0x57, 0, false},
}};

// The source the processor falls back to when it reports an unknown code.
inline constexpr int kFallbackSource = 4;

inline bool IsValidSource(int source) {
  return source >= 0 && source < kSourceCount;
}

// Number of mixable inputs of a source; 0 outside 0..6.
int InputCountOf(int source);

// Source index of a device code; an unknown code gives kFallbackSource.
int SourceOfDeviceCode(int code);

}  // namespace tuning
