/*
 * Turns type and source codes, and menu item names, into table rows; a bad type code lands on row
 * 0, while a failed name search gives -1.
 */
#include "tuning/CodeTables.h"

namespace tuning {

const ChannelType& ChannelTypeOf(int type) {
  return kChannelTypes[IsValidType(type) ? type : 0];
}

Crossover CrossoverDefaults(int type) {
  const ChannelType& row = ChannelTypeOf(type);
  Crossover crossover;
  crossover.hp.SetFs(row.hpHz);
  crossover.hp.SetType(row.filterType);
  crossover.hp.SetSlope(row.hpSlope);
  crossover.lp.SetFs(row.lpHz);
  crossover.lp.SetType(row.filterType);
  crossover.lp.SetSlope(row.lpSlope);
  // Bit 0 marks a sloped high-pass and bit 1 a sloped low-pass: type 1 (slopes 2 and 0) gives 1,
  // type 2 (2 and 2) gives 3.
  crossover.bpType = (row.hpSlope != 0 ? 1 : 0) + 2 * (row.lpSlope != 0 ? 1 : 0);
  return crossover;
}

int MirrorType(int type) {
  return ChannelTypeOf(type).mirror;
}

std::string_view MenuItemOfType(int type) {
  return ChannelTypeOf(type).menuItem;
}

int TypeOfMenuItem(std::string_view name) {
  for (int type = 0; type < kChannelTypeCount; ++type) {
    if (kChannelTypes[type].menuItem == name) return type;
  }
  return -1;
}

std::string_view ChannelLabelOf(std::string_view name) {
  const int type = TypeOfMenuItem(name);
  // The -1 must be caught before indexing; ChannelTypeOf would turn it into row 0 and its
  // "${empty}" label.
  return type < 0 ? std::string_view() : kChannelTypes[type].channelLabel;
}

int InputCountOf(int source) {
  return IsValidSource(source) ? kInputSources[source].inputs : 0;
}

int SourceOfDeviceCode(int code) {
  for (int source = 0; source < kSourceCount; ++source) {
    if (kInputSources[source].deviceCode == code) return source;
  }
  return kFallbackSource;
}

}  // namespace tuning
