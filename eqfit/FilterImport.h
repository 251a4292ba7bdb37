#pragma once

// A filter list onto one output channel of a profile, and a channel back out as a filter list.

#include <string>
#include <vector>

#include "eqfit/FilterList.h"
#include "tuning/TuningProfile.h"

namespace eqfit {

// One line of the file and what became of it.
struct MappedFilter {
  int line = 0;
  std::string text;
  std::string target;       // "band 3", "high-pass", "level"
  std::string result;       // "101 Hz, -3.0 dB, Q 1.6"
  double residualDb = 0.0;  // the largest difference to the line's own filter, 20 Hz..20 kHz
  bool clamped = false;     // a value was brought into the processor's ranges
};

struct ImportReport {
  int filtersRead = 0;
  bool graphicMode = false;  // the bands take a graphic curve (fixed frequencies)
  std::vector<MappedFilter> mapped;
  std::vector<SkippedLine> ignored;
  std::vector<std::string> notes;
  // The largest difference between the channel's bands (and level) and the file's filters over
  // 20 Hz..20 kHz after the import.
  double maxErrorDb = 0.0;
  // Why the file was refused, empty when it was imported; the line it names, when one.
  std::string refusal;
  int refusalLine = 0;

  int ClampedCount() const;
};

// The largest difference the free bands may leave to a shelf, notch, band- or all-pass line.
inline constexpr double kMaxApproximationDb = 0.5;

// Maps the list onto channel ch (0-based) of profile: the peaking filters become the channel's
// bands in frequency order (the others flat and switched off), the preamp the channel level,
// the high- and low-pass lines the crossover where a family and order reproduce them, a
// graphic curve the gains of the fixed bands. The profile changes only when the whole list maps;
// otherwise report.refusal says why and false is returned.
bool ImportFilterList(const FilterList& list, int ch, tuning::TuningProfile& profile, ImportReport& report);

// What differs on channel ch between two profiles, in the commands that carry it.
struct ChannelChanges {
  std::vector<int> bands;  // bands that play differently (frequency, Q in tenths, gain or 0 dB when off)
  bool bypass = false;
  bool highPass = false;
  bool lowPass = false;
  bool level = false;
  int Count() const { return static_cast<int>(bands.size()) + bypass + highPass + lowPass + level; }
};
ChannelChanges DiffChannel(const tuning::TuningProfile& before, const tuning::TuningProfile& after, int ch);

// Channel ch as a filter list that another program plays the same: the level as the preamp,
// each crossover stage as its cookbook high- or low-pass line, each active band as the cookbook
// peaking filter with the processor band's response.
std::string ExportFilterList(const tuning::TuningProfile& profile, int ch);

}  // namespace eqfit
