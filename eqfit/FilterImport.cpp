/*
 * Maps a parsed filter list onto one output channel of a tuning profile, compares two profiles
 * channel by channel, and writes a channel back out as textbook filter lines. An import sorts the
 * lines by kind, matches the crossover, fills the bands from either a graphic curve or peaking
 * filters plus fitted free bands, and sets the equaliser bypass and the level last. All of that
 * happens on a copy of the profile, which replaces the caller's only after the last point where
 * the import can be refused. Errors are measured in dB between the textbook sections the file
 * means and the sections the processor plays for the rounded values.
 */
#include "eqfit/FilterImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "eqfit/BandConversion.h"
#include "eqfit/Fit.h"

namespace eqfit {

namespace {

// Every value goes through as a double, so fmt may hold only floating-point conversions such as
// %.0f, even for whole numbers. Arguments that fmt does not use are ignored, and text beyond 127
// characters is cut off.
std::string Format(const char* fmt, double a, double b = 0.0, double c = 0.0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

const char* KindName(FilterKind k) {
  switch (k) {
    case FilterKind::kPeaking:
      return "peaking filter";
    case FilterKind::kLowShelf:
      return "low shelf";
    case FilterKind::kHighShelf:
      return "high shelf";
    case FilterKind::kHighPass:
      return "high-pass";
    case FilterKind::kLowPass:
      return "low-pass";
    case FilterKind::kNotch:
      return "notch";
    case FilterKind::kAllPass:
      return "all-pass";
    case FilterKind::kBandPass:
      return "band-pass";
  }
  return "filter";
}

// Any type other than the two named ones reads as Butterworth.
const char* FamilyName(int type) {
  switch (type) {
    case dspmath::kLinkwitzRiley:
      return "Linkwitz-Riley";
    case dspmath::kBessel:
      return "Bessel";
    default:
      return "Butterworth";
  }
}

bool Refuse(ImportReport& r, int line, std::string why) {
  r.refusal = std::move(why);
  r.refusalLine = line;
  return false;
}

// Gains of the fixed bands that put the bands' sum on the curve at every band's frequency
// (neighbours overlap, so the curve's value alone would overshoot).
// Passes of the graphic gains' relaxation. A fuzz build checks the import's ranges and decisions,
// not how closely the gains settle, and makes a few.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int kGraphicPasses = 4;
#else
constexpr int kGraphicPasses = 40;
#endif

// Starts each gain at the curve's own value and then corrects it repeatedly by the error of the
// summed response. The span may hold no more bands than kGeqFrequencies has entries. worstDb
// covers the band frequencies only, not the curve between them.
void FitGraphicGains(const FilterList& list, std::span<tuning::EqBand> bands, double& worstDb) {
  const size_t n = bands.size();
  std::vector<double> target(n), gain(n);
  for (size_t i = 0; i < n; ++i) {
    bands[i].freq = tuning::kGeqFrequencies[i];
    bands[i].eqFactor = tuning::kDefaultBandQ;
    target[i] = GraphicGainAt(list, bands[i].freq);
    gain[i] = std::clamp(target[i], double(tuning::kMinBandGain), double(tuning::kMaxBandGain));
  }
  // The bands' sum at every band's frequency: each band designed once per pass.
  std::vector<double> phi(n), sum(n);
  for (size_t i = 0; i < n; ++i) phi[i] = PhiOf(bands[i].freq);
  std::vector<dspmath::Biquad> sections(n);
  // Redesigns all sections before summing, because each band contributes at every other band's
  // frequency. With rounded set it takes the gains stored in the bands, otherwise the working
  // gains, so the stored ones must be written before sumAll(true).
  auto sumAll = [&](bool rounded) {
    for (size_t j = 0; j < n; ++j) {
      const float g = static_cast<float>(rounded ? bands[j].eqGain : gain[j]);
      sections[j] = dspmath::DesignPeakingBiquad(dspmath::kSampleRate, bands[j].freq, g, bands[j].eqFactor);
    }
    for (size_t i = 0; i < n; ++i) sum[i] = SectionsDbPhi(sections, phi[i]);
  };
  for (int iter = 0; iter < kGraphicPasses; ++iter) {
    // All gains of a pass move against the same sum, taken before any of them changes. The factor
    // 0.8 damps the step: a band without overlap that is 1 dB off is 0.2 dB off after one pass and
    // 0.04 dB after two. The clamp applies in every pass, so neighbours can still adjust to a band
    // that has reached its limit.
    sumAll(false);
    for (size_t i = 0; i < n; ++i)
      gain[i] = std::clamp(gain[i] + 0.8 * (target[i] - sum[i]), double(tuning::kMinBandGain),
                           double(tuning::kMaxBandGain));
  }
  worstDb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // Gains are stored in tenths of a dB, so -3.27 becomes -3.3.
    bands[i].eqGain = static_cast<float>(std::round(gain[i] * 10.0) / 10.0);
    bands[i].enable = 1;
  }
  // Measured again from the stored gains, so that the reported error includes the rounding and any
  // clamping.
  sumAll(true);
  for (size_t i = 0; i < n; ++i) worstDb = std::max(worstDb, std::fabs(sum[i] - target[i]));
}

// The numbers of free bands the approximation tries, fewest first. A fuzz build checks the
// import's decisions, not how closely the bands fit (Fit.cpp bounds the fit itself there), and
// tries two.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int kBandCountsTried[] = {1, 2};
#else
constexpr int kBandCountsTried[] = {1, 2, 3, 4, 6, 8, 12};
#endif

// Free bands whose sum plays want (one value per ComparisonFrequencies point) within the
// smallest largest difference the fit finds, trying more bands only while fewer leave more than
// a quarter of a dB. False when want cannot be played at all (an infinite or far out of range
// level: a notch's centre, a band-pass far from its centre).
bool ApproximateByBands(const std::vector<double>& want, int freeCount, std::vector<BandValues>& best,
                        double& bestResidual) {
  // A true result means only that a fit was possible; the caller still has to judge bestResidual.
  // When no band count improves on silence, best stays empty.
  const auto& pts = ComparisonFrequencies();
  const auto& phi = ComparisonPhi();
  best.clear();
  bestResidual = 0.0;
  // bestResidual starts as the error of playing nothing, the largest level in want, so a fit is
  // kept only when it beats having no bands. Several bands can add up to more than one band's
  // limit, which is why levels are turned away only beyond twice that limit.
  for (double w : want) {
    if (!std::isfinite(w) || w < 2.0 * tuning::kMinBandGain || w > 2.0 * tuning::kMaxBandGain) return false;
    bestResidual = std::max(bestResidual, std::fabs(w));
  }
  if (bestResidual <= 0.01) return true;  // flat (all-pass): nothing to play
  Response target;
  target.hz = pts;
  target.db = want;
  FitOptions o;
  o.alignLevels = false;
  o.maxBoostDb = tuning::kMaxBandGain;
  for (int k : kBandCountsTried) {
    // With no free bands the loop ends at once and bestResidual remains the full level of want.
    // With five free bands, the full table tries 1, 2, 3 and 4.
    if (k > freeCount) break;
    o.bands = k;
    const FitResult fit = FitEq(Response{}, target, freeCount, o);
    std::vector<BandValues> used;
    // Bands the fit left at 0 dB play nothing, so they are dropped rather than taking up one of
    // the channel's free bands.
    for (const BandValues& b : fit.bands)
      if (b.gainDb != 0.0f) used.push_back(b);
    std::vector<dspmath::Biquad> sections;
    for (const BandValues& b : used)
      sections.push_back(dspmath::DesignPeakingBiquad(dspmath::kSampleRate, b.freq, b.gainDb, b.q));
    // The error is worked out here from the bands' designed sections over the whole comparison
    // grid, in the same terms as the caller's limit.
    double residual = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      double got = 0.0;
      for (const dspmath::Biquad& s : sections) got += SectionDbPhi(s, phi[i]);
      residual = std::max(residual, std::fabs(got - want[i]));
    }
    // The strict comparison keeps the smaller set when more bands do no better.
    if (residual < bestResidual) {
      bestResidual = residual;
      best = used;
    }
    if (bestResidual <= 0.25) break;
  }
  return true;
}

}  // namespace

// Only peaking and preamp entries can count here, since crossover, graphic and approximated
// entries are reported with clamped false.
int ImportReport::ClampedCount() const {
  return static_cast<int>(std::count_if(mapped.begin(), mapped.end(), [](const MappedFilter& m) { return m.clamped; }));
}

// The report is reset first, so nothing from an earlier import survives. After a refusal,
// report.mapped may already hold crossover entries although the profile is unchanged, so callers
// must go by the return value or the refusal text.
bool ImportFilterList(const FilterList& list, int ch, tuning::TuningProfile& profile, ImportReport& report) {
  report = ImportReport{};
  report.filtersRead = static_cast<int>(list.filters.size());
  report.ignored = list.ignored;
  if (ch < 0 || ch >= tuning::kChannelCount) return Refuse(report, 0, "there is no output " + std::to_string(ch + 1));

  std::vector<ListedFilter> peaks, highPasses, lowPasses, others;
  for (const ListedFilter& f : list.filters) {
    switch (f.kind) {
      case FilterKind::kPeaking:
        peaks.push_back(f);
        break;
      case FilterKind::kHighPass:
        highPasses.push_back(f);
        break;
      case FilterKind::kLowPass:
        lowPasses.push_back(f);
        break;
      // Shelves, notches, band-passes and all-passes have no direct counterpart in the bands and
      // are later fitted together.
      default:
        others.push_back(f);
        break;
    }
  }
  // A list with only a preamp or only crossover lines passes this check. It then goes through the
  // peaking branch with no peaks, which leaves every band at its default and switched off.
  if (list.filters.empty() && list.graphic.empty() && list.preampLines == 0)
    return Refuse(report, 0, "the file holds no filters");
  if (!peaks.empty() && !list.graphic.empty())
    return Refuse(report, list.graphic.front().line,
                  "line " + std::to_string(list.graphic.front().line) +
                      ": a graphic curve and peaking filters in one file; the bands take one or the other");
  if (!others.empty() && !list.graphic.empty())
    return Refuse(report, others.front().line,
                  "line " + std::to_string(others.front().line) + ": a " + KindName(others.front().kind) + " (" +
                      others.front().typeName + ") besides a graphic curve: the fixed bands leave none free for it");

  // channel and bands both refer into this copy, so every write below stays away from the caller's
  // profile until the final assignment.
  tuning::TuningProfile work = profile;
  tuning::ChannelSettings& channel = work.channels[ch];
  std::span<tuning::EqBand> bands = tuning::BandsOf(work, ch);
  const int count = static_cast<int>(bands.size());
  if (static_cast<int>(peaks.size()) > count)
    return Refuse(report, 0,
                  "the file has " + std::to_string(peaks.size()) + " peaking filters; output " +
                      std::to_string(ch + 1) + " has " + std::to_string(count) + " bands");

  // All lines of one direction are matched as a single cascade, because two second-order lines may
  // together be one fourth-order filter. They therefore share one result and one error in the
  // report. A direction without lines keeps the channel's existing filter.
  for (bool lowPass : {false, true}) {
    const std::vector<ListedFilter>& lines = lowPass ? lowPasses : highPasses;
    if (lines.empty()) continue;
    const auto m = MatchCrossover(lowPass, lines);
    if (!m)
      return Refuse(
          report, lines.front().line,
          "line " + std::to_string(lines.front().line) + ": no crossover " + (lowPass ? "low-pass" : "high-pass") +
              " (Butterworth, Linkwitz-Riley or Bessel of order 1 to 8) plays this filter: " + lines.front().text);
    tuning::FilterSettings& fs = lowPass ? channel.crossover.lp : channel.crossover.hp;
    fs.SetFs(m->fs);
    fs.SetType(m->type);
    fs.SetSlope(m->slope);
    for (const ListedFilter& l : lines)
      report.mapped.push_back({l.line, l.text, lowPass ? "low-pass" : "high-pass",
                               Format("%.0f Hz, ", m->fs) + FamilyName(m->type) + Format(" order %.0f", m->slope),
                               m->maxErrorDb, false});
  }
  const tuning::Crossover& xo = channel.crossover;
  // Checked after both directions are set, so it also catches a new filter that conflicts with a
  // kept one: an imported 3000 Hz high-pass is refused if the output keeps a 2000 Hz low-pass. A
  // slope of 0 counts as off, and equal cut-offs are allowed.
  if (xo.hp.slope > 0 && xo.lp.slope > 0 && xo.hp.fs > xo.lp.fs)
    return Refuse(report, 0,
                  "the high-pass (" + std::to_string(xo.hp.fs) + " Hz) would lie above the low-pass (" +
                      std::to_string(xo.lp.fs) + " Hz)");
  if (highPasses.empty() && lowPasses.empty() && (xo.hp.slope > 0 || xo.lp.slope > 0))
    report.notes.push_back("the file has no high- or low-pass lines: the output's crossover is kept");

  if (!list.graphic.empty()) {
    // The earlier refusals guarantee that there are no peaking or other band lines here, so the
    // curve may take every band.
    report.graphicMode = true;
    double worst = 0.0;
    FitGraphicGains(list, bands, worst);
    for (const GraphicCurve& c : list.graphic)
      report.mapped.push_back({c.line, "GraphicEQ (" + std::to_string(c.points.size()) + " points)",
                               "bands 1-" + std::to_string(count), "graphic gains", worst, false});
    report.maxErrorDb = worst;
    // The last point of the first curve is taken as its upper end, which requires that curve to
    // have at least one point. The margin is 20 percent: with a top band at 10000 Hz the note
    // would appear above 12000 Hz.
    if (list.graphic.front().points.back().first > tuning::kGeqFrequencies[count - 1] * 1.2)
      report.notes.push_back("the curve reaches past the output's highest band (" +
                             std::to_string(tuning::kGeqFrequencies[count - 1]) + " Hz)");
  } else {
    // The sort has to come before matching, because peaks, matches, chosen and the channel's bands
    // are all paired by index from here on. Lines at the same frequency keep their file order.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const ListedFilter& a, const ListedFilter& b) { return a.freqHz < b.freqHz; });
    std::vector<BandValues> chosen;
    std::vector<PeakingMatch> matches;
    for (const ListedFilter& f : peaks) {
      matches.push_back(MatchPeaking(f.freqHz, f.gainDb, f.q));
      chosen.push_back(matches.back().band);
    }
    // What the file means, and the bands that play it best together.
    const auto& pts = ComparisonFrequencies();
    const auto& phi = ComparisonPhi();
    std::vector<double> want(pts.size(), 0.0);
    for (const ListedFilter& f : peaks) {
      const dspmath::Biquad s = CookbookPeaking(f.freqHz, f.gainDb, f.q);
      for (size_t i = 0; i < pts.size(); ++i) want[i] += SectionDbPhi(s, phi[i]);
    }
    // Refinement changes chosen but not matches, so matches keeps the clamped flags while its
    // errors no longer describe the final bands. A single band has no neighbour to cancel against,
    // so its own match error stands.
    report.maxErrorDb =
        chosen.size() > 1 ? RefineBandsTogether(chosen, want) : (chosen.empty() ? 0.0 : matches[0].maxErrorDb);
    // The other lines (shelves, notches, band- and all-pass) by the bands the peaking filters
    // leave free, fitted to their summed response.
    std::vector<BandValues> freeBands;
    std::vector<MappedFilter> approximated;  // reported after the peaking filters' bands
    if (!others.empty()) {
      const ListedFilter& first = others.front();
      const std::string named = "line " + std::to_string(first.line) + ": a " + KindName(first.kind) + " (" +
                                first.typeName + ")" + (others.size() > 1 ? " and the other non-peaking lines" : "");
      std::vector<double> otherWant(pts.size(), 0.0);
      for (const ListedFilter& f : others) {
        const dspmath::Biquad s = CookbookSection(f);
        for (size_t i = 0; i < pts.size(); ++i) otherWant[i] += SectionDbPhi(s, phi[i]);
      }
      // Cannot be negative, since more peaking filters than bands were refused above.
      const int freeCount = count - static_cast<int>(peaks.size());
      double residual = 0.0;
      if (!ApproximateByBands(otherWant, freeCount, freeBands, residual))
        return Refuse(report, first.line,
                      named + " cannot be played by the output's bands: it reaches beyond their range: " + first.text);
      // A residual of exactly 0.5 dB is still accepted.
      if (residual > kMaxApproximationDb)
        return Refuse(report, first.line,
                      named + " differs by " + Format("%.2f dB", residual) + " from the best " +
                          std::to_string(freeCount) + " free bands can do (more than " +
                          Format("%.1f dB", kMaxApproximationDb) + "): " + first.text);
      // Band numbers in the report count from 1: with three peaking filters and two fitted bands
      // this gives "bands 4-5".
      const int from = static_cast<int>(peaks.size()) + 1;
      const int to = static_cast<int>(peaks.size() + freeBands.size());
      const std::string target = freeBands.empty()       ? std::string("no band")
                                 : freeBands.size() == 1 ? "band " + std::to_string(from)
                                                         : "bands " + std::to_string(from) + "-" + std::to_string(to);
      // The lines were fitted as one sum, so each entry carries the same target and the same
      // residual; no band belongs to one particular line.
      for (const ListedFilter& f : others)
        approximated.push_back({f.line, f.text, target,
                                f.kind == FilterKind::kAllPass
                                    ? std::string("phase only: the bands play its flat level")
                                    : "approximated by " + std::to_string(freeBands.size()) + " free bands, within " +
                                          Format("%.2f dB", residual),
                                residual, false});
      if (std::any_of(others.begin(), others.end(),
                      [](const ListedFilter& f) { return f.kind == FilterKind::kAllPass; }))
        report.notes.push_back("an all-pass line changes only the phase, which the output's bands do not play");
    }
    for (int i = 0; i < count; ++i) {
      // The channel is laid out as peaking bands, then fitted bands, then unused ones. k is the
      // index into freeBands and is negative for the peaking bands: with three peaks, i = 3 gives
      // k = 0.
      const int k = i - static_cast<int>(peaks.size());
      if (k >= 0 && k < static_cast<int>(freeBands.size())) {
        // The values are positional: gain, Q, frequency, enable. A change to the field order of
        // EqBand has to be followed here.
        bands[i] = {freeBands[static_cast<size_t>(k)].gainDb, freeBands[static_cast<size_t>(k)].q,
                    freeBands[static_cast<size_t>(k)].freq, 1};
        continue;
      }
      if (i < static_cast<int>(peaks.size())) {
        const ListedFilter& f = peaks[i];
        const BandValues& b = chosen[i];
        bands[i].freq = b.freq;
        bands[i].eqGain = b.gainDb;
        bands[i].eqFactor = b.q;
        bands[i].enable = 1;
        const dspmath::Biquad s = CookbookPeaking(f.freqHz, f.gainDb, f.q);
        const dspmath::Biquad played = dspmath::DesignPeakingBiquad(dspmath::kSampleRate, b.freq, b.gainDb, b.q);
        // Compares the final band with its own line. This can exceed the error of the separate
        // match, because the joint refinement may worsen one band to improve the sum.
        double residual = 0.0;
        for (double ph : phi) residual = std::max(residual, std::fabs(SectionDbPhi(played, ph) - SectionDbPhi(s, ph)));
        report.mapped.push_back({f.line, f.text, "band " + std::to_string(i + 1),
                                 Format("%.0f Hz, %.1f dB, Q %.1f", b.freq, b.gainDb, b.q), residual,
                                 matches[i].clamped});
      } else {
        // Bands the file does not use are reset, so that nothing of the channel's previous tuning
        // keeps playing beside the imported filters.
        bands[i] = tuning::DefaultBand(i);
        bands[i].enable = 0;
      }
    }
    report.mapped.insert(report.mapped.end(), approximated.begin(), approximated.end());
  }
  if (!others.empty()) {
    // The largest difference of all the bands together to everything the file means.
    const auto& pts = ComparisonFrequencies();
    const auto& phi = ComparisonPhi();
    // Replaces the earlier maxErrorDb, which covered the peaking filters alone. Peaking and fitted
    // bands overlap, so their errors can add up or cancel and have to be measured together.
    // Crossover lines are left out because the bands do not play them.
    std::vector<dspmath::Biquad> meant, played;
    for (const ListedFilter& f : list.filters) {
      if (f.kind == FilterKind::kHighPass || f.kind == FilterKind::kLowPass) continue;
      meant.push_back(f.kind == FilterKind::kPeaking ? CookbookPeaking(f.freqHz, f.gainDb, f.q) : CookbookSection(f));
    }
    for (const tuning::EqBand& b : bands)
      if (b.enable != 0 && b.eqGain != 0.0f)
        played.push_back(dspmath::DesignPeakingBiquad(dspmath::kSampleRate, b.freq, b.eqGain, b.eqFactor));
    double worst = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
      double want = 0.0, got = 0.0;
      for (const dspmath::Biquad& s : meant) want += SectionDbPhi(s, phi[i]);
      for (const dspmath::Biquad& s : played) got += SectionDbPhi(s, phi[i]);
      worst = std::max(worst, std::fabs(got - want));
    }
    report.maxErrorDb = worst;
  }
  // Absolute values keep a +3 dB and a -3 dB band from cancelling to a false flat. One band at the
  // smallest step of 0.1 dB is enough to keep the equaliser on.
  double total = 0.0;
  for (const tuning::EqBand& b : bands) total += std::fabs(b.eqGain);
  channel.bypass = total < 0.01 ? 1 : 0;

  if (list.preampLines > 0) {
    // Rounding comes before the range check, so rounding alone never sets the clamped flag: -6.24
    // dB becomes -6.2 with a residual of 0.04 dB, provided -6.2 is in range. Without a preamp line
    // the channel keeps its level.
    const double level = std::round(list.preampDb * 10.0) / 10.0;
    const double kept = std::clamp(level, double(tuning::kMinChannelGain), double(tuning::kMaxChannelGain));
    channel.SetGain(static_cast<float>(kept));
    const bool clamped = std::fabs(kept - level) > 1e-9;
    report.mapped.push_back({0, Format("Preamp: %.1f dB", list.preampDb), "level", Format("%.1f dB", kept),
                             std::fabs(kept - list.preampDb), clamped});
    if (level > 0.0) report.notes.push_back(Format("the preamp of %+.1f dB is above 0 dB: the level is 0 dB", level));
  }
  // The only write to the caller's profile. Any new refusal has to return before this point to
  // keep the import all or nothing.
  profile = work;
  return true;
}

// An output number out of range gives an empty result, the same as two equal channels.
ChannelChanges DiffChannel(const tuning::TuningProfile& before, const tuning::TuningProfile& after, int ch) {
  ChannelChanges d;
  if (ch < 0 || ch >= tuning::kChannelCount) return d;
  const auto a = tuning::BandsOf(before, ch);
  const auto b = tuning::BandsOf(after, ch);
  // What the processor plays of a band: a switched-off band plays 0 dB, Q goes in tenths.
  auto played = [](const tuning::EqBand& e) {
    // Rounding to tenths makes Q 1.58 and 1.62 equal, as both become 16. A switched-off band
    // equals a switched-on one at 0 dB if frequency and Q agree, but a changed frequency or Q
    // counts even while the band is off.
    return std::tuple(e.freq, std::lround(e.eqFactor * 10.0f), e.enable ? std::lround(e.eqGain * 10.0f) : 0L);
  };
  // The recorded indices count from 0, unlike the band numbers in the import report.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (played(a[i]) != played(b[i])) d.bands.push_back(static_cast<int>(i));
  const tuning::ChannelSettings& x = before.channels[ch];
  const tuning::ChannelSettings& y = after.channels[ch];
  d.bypass = x.bypass != y.bypass;
  d.highPass = !(x.crossover.hp == y.crossover.hp);
  d.lowPass = !(x.crossover.lp == y.crossover.lp);
  d.level = x.gain != y.gain;
  return d;
}

// Writes only what is in effect, leaving out bypassed or zero-slope crossover filters, a bypassed
// equaliser, and bands that are off or flat. An output number out of range gives an empty string.
std::string ExportFilterList(const tuning::TuningProfile& profile, int ch) {
  if (ch < 0 || ch >= tuning::kChannelCount) return {};
  const tuning::ChannelSettings& channel = profile.channels[ch];
  std::string out = "# Output " + std::to_string(ch + 1) + " as textbook filters at 48000 Hz\n";
  out += Format("Preamp: %.1f dB\n", channel.gain);
  // The numbering runs on from the crossover stages into the bands, so skipped filters leave no
  // gaps.
  int n = 1;
  for (bool lowPass : {false, true}) {
    const tuning::FilterSettings& fs = lowPass ? channel.crossover.lp : channel.crossover.hp;
    if (fs.bypass != 0 || fs.slope <= 0) continue;
    for (const ListedFilter& l : CrossoverAsLines(lowPass, fs.fs, fs.slope, fs.type))
      out += FormatFilterLine(n++, l) + "\n";
  }
  if (channel.bypass == 0) {
    for (const tuning::EqBand& b : tuning::BandsOf(profile, ch)) {
      if (b.enable == 0 || std::fabs(b.eqGain) <= 0.001f) continue;
      ListedFilter l;
      l.typeName = "PK";
      l.kind = FilterKind::kPeaking;
      l.freqHz = b.freq;
      l.gainDb = b.eqGain;
      // The stored Q cannot be written as it is, because the same number means a different
      // bandwidth in a textbook filter. The conversion depends on the band's gain and frequency as
      // well, so all three must come from the same band.
      l.q = CookbookQOf(b.freq, b.eqGain, b.eqFactor);
      l.hasQ = true;
      out += FormatFilterLine(n++, l) + "\n";
    }
  }
  return out;
}

}  // namespace eqfit
