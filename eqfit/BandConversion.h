#pragma once

// The textbook (cookbook) filters that filter lists mean, and the processor's own bands.
//
// The processor's peaking band is boost/cut symmetric and takes its amplitude ratio as 10^(G/20)
// where the cookbook takes its square root, so the same Q means a different bandwidth on each.
// Both are the same family of sections, though: for a given centre and gain, a cookbook Q has
// exactly one processor Q with the identical response. That exact match is then rounded to what
// the processor takes (whole hertz, tenths of a dB, tenths of Q), choosing among the neighbours
// the one closest to the cookbook filter.
//
// The processor's crossover stages are the cookbook high- and low-pass sections (second order
// with Q = 1 / damping, first order by the bilinear transform), so crossover lines map exactly.

#include <optional>
#include <span>
#include <vector>

#include "dspmath/ResponseMath.h"
#include "eqfit/FilterList.h"

namespace eqfit {

// The frequencies where responses are compared: the points of the curves' shared grid from
// 20 Hz to 20 kHz.
const std::vector<double>& ComparisonFrequencies();
// PhiOf of each of them, for SectionDbPhi.
const std::vector<double>& ComparisonPhi();

// |H| in dB of one section at hz, at the processor's 48 kHz (no floor).
double SectionDb(const dspmath::Biquad& s, double hz);
// The same from phi = 4 sin^2(w/2) of the frequency (PhiOf), for loops that evaluate many
// sections at the same frequencies.
double PhiOf(double hz);
double SectionDbPhi(const dspmath::Biquad& s, double phi);
// The sum of SectionDbPhi over sections, with one logarithm for all of them.
double SectionsDbPhi(std::span<const dspmath::Biquad> sections, double phi);

// Cookbook sections at 48 kHz.
dspmath::Biquad CookbookPeaking(double hz, double gainDb, double q);
// order 2: the cookbook LPF/HPF with Q; order 1: the bilinear first-order section.
dspmath::Biquad CookbookPass(bool lowPass, int order, double hz, double q);

// The cookbook section of a shelf (LS/LSC, HS/HSC: Q when the line gives one, else the slope in dB
// per octave as the shelf slope S = slope / 12, else Q 0.707), notch, band-pass (0 dB peak) or
// all-pass line; an identity section for other kinds.
dspmath::Biquad CookbookSection(const ListedFilter& line);

// Continuous exact conversions between a cookbook Q and the processor's Q for the same centre
// and gain (centre within 0 < hz < 24 kHz).
double ProcessorQOf(double hz, double gainDb, double cookbookQ);
double CookbookQOf(double hz, double gainDb, double processorQ);

// What the processor takes for one band.
struct BandValues {
  int freq = 1000;
  float gainDb = 0.0f;
  float q = 1.0f;
};

struct PeakingMatch {
  BandValues band;
  double maxErrorDb = 0.0;  // against the cookbook filter over 20 Hz..20 kHz
  bool clamped = false;     // a value left the processor's ranges
};

// The processor band that plays the cookbook peaking filter best, inside the band ranges and
// rounded as the processor takes it.
PeakingMatch MatchPeaking(double hz, double gainDb, double cookbookQ);

// Moves the bands one step at a time on the processor's lattice (a hertz, a tenth of dB, a tenth
// of Q) while the largest difference between their summed response and target (one value per
// ComparisonFrequencies point) falls; neighbouring bands' rounding errors then cancel rather than
// add up. Returns that largest difference.
double RefineBandsTogether(std::vector<BandValues>& bands, const std::vector<double>& target);

// The processor band's own response in dB at hz.
double ProcessorBandDb(const BandValues& band, double hz);

struct CrossoverMatch {
  int fs = 20;
  int type = dspmath::kButterworth;
  int slope = 0;
  double maxErrorDb = 0.0;
};

// The crossover filter (family, order, whole-hertz cut-off) that reproduces the cascade of the
// given high-pass (lowPass false) or low-pass lines within 0.1 dB wherever the lines pass more
// than -40 dB; nothing when none does.
std::optional<CrossoverMatch> MatchCrossover(bool lowPass, std::span<const ListedFilter> lines);

// The crossover filter as cookbook lines, one per designed stage ("HPQ"/"HP1", "LPQ"/"LP1").
std::vector<ListedFilter> CrossoverAsLines(bool lowPass, int fs, int order, int type);

}  // namespace eqfit
