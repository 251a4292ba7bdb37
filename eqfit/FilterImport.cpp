#include "eqfit/FilterImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "eqfit/BandConversion.h"

namespace eqfit {

namespace {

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
  auto sumAll = [&](bool rounded) {
    for (size_t j = 0; j < n; ++j) {
      const float g = static_cast<float>(rounded ? bands[j].eqGain : gain[j]);
      sections[j] = dspmath::DesignPeakingBiquad(dspmath::kSampleRate, bands[j].freq, g, bands[j].eqFactor);
    }
    for (size_t i = 0; i < n; ++i) sum[i] = SectionsDbPhi(sections, phi[i]);
  };
  for (int iter = 0; iter < 40; ++iter) {
    sumAll(false);
    for (size_t i = 0; i < n; ++i)
      gain[i] = std::clamp(gain[i] + 0.8 * (target[i] - sum[i]), double(tuning::kMinBandGain),
                           double(tuning::kMaxBandGain));
  }
  worstDb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    bands[i].eqGain = static_cast<float>(std::round(gain[i] * 10.0) / 10.0);
    bands[i].enable = 1;
  }
  sumAll(true);
  for (size_t i = 0; i < n; ++i) worstDb = std::max(worstDb, std::fabs(sum[i] - target[i]));
}

}  // namespace

int ImportReport::ClampedCount() const {
  return static_cast<int>(std::count_if(mapped.begin(), mapped.end(), [](const MappedFilter& m) { return m.clamped; }));
}

bool ImportFilterList(const FilterList& list, int ch, tuning::TuningProfile& profile, ImportReport& report) {
  report = ImportReport{};
  report.filtersRead = static_cast<int>(list.filters.size());
  report.ignored = list.ignored;
  if (ch < 0 || ch >= tuning::kChannelCount) return Refuse(report, 0, "there is no output " + std::to_string(ch + 1));

  std::vector<ListedFilter> peaks, highPasses, lowPasses;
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
      default:
        return Refuse(report, f.line,
                      "line " + std::to_string(f.line) + ": a " + KindName(f.kind) + " (" + f.typeName +
                          ") cannot be played by the output's peaking bands: " + f.text);
    }
  }
  if (list.filters.empty() && list.graphic.empty() && list.preampLines == 0)
    return Refuse(report, 0, "the file holds no filters");
  if (!peaks.empty() && !list.graphic.empty())
    return Refuse(report, list.graphic.front().line,
                  "line " + std::to_string(list.graphic.front().line) +
                      ": a graphic curve and peaking filters in one file; the bands take one or the other");

  tuning::TuningProfile work = profile;
  tuning::ChannelSettings& channel = work.channels[ch];
  std::span<tuning::EqBand> bands = tuning::BandsOf(work, ch);
  const int count = static_cast<int>(bands.size());
  if (static_cast<int>(peaks.size()) > count)
    return Refuse(report, 0,
                  "the file has " + std::to_string(peaks.size()) + " peaking filters; output " + std::to_string(ch + 1) +
                      " has " + std::to_string(count) + " bands");

  for (bool lowPass : {false, true}) {
    const std::vector<ListedFilter>& lines = lowPass ? lowPasses : highPasses;
    if (lines.empty()) continue;
    const auto m = MatchCrossover(lowPass, lines);
    if (!m)
      return Refuse(report, lines.front().line,
                    "line " + std::to_string(lines.front().line) + ": no crossover " + (lowPass ? "low-pass" : "high-pass") +
                        " (Butterworth, Linkwitz-Riley or Bessel of order 1 to 8) plays this filter: " +
                        lines.front().text);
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
  if (xo.hp.slope > 0 && xo.lp.slope > 0 && xo.hp.fs > xo.lp.fs)
    return Refuse(report, 0,
                  "the high-pass (" + std::to_string(xo.hp.fs) + " Hz) would lie above the low-pass (" +
                      std::to_string(xo.lp.fs) + " Hz)");
  if (highPasses.empty() && lowPasses.empty() && (xo.hp.slope > 0 || xo.lp.slope > 0))
    report.notes.push_back("the file has no high- or low-pass lines: the output's crossover is kept");

  if (!list.graphic.empty()) {
    report.graphicMode = true;
    double worst = 0.0;
    FitGraphicGains(list, bands, worst);
    for (const GraphicCurve& c : list.graphic)
      report.mapped.push_back({c.line, "GraphicEQ (" + std::to_string(c.points.size()) + " points)",
                               "bands 1-" + std::to_string(count), "graphic gains", worst, false});
    report.maxErrorDb = worst;
    if (list.graphic.front().points.back().first > tuning::kGeqFrequencies[count - 1] * 1.2)
      report.notes.push_back("the curve reaches past the output's highest band (" +
                             std::to_string(tuning::kGeqFrequencies[count - 1]) + " Hz)");
  } else {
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
    std::vector<double> want(pts.size(), 0.0);
    for (const ListedFilter& f : peaks) {
      const dspmath::Biquad s = CookbookPeaking(f.freqHz, f.gainDb, f.q);
      for (size_t i = 0; i < pts.size(); ++i) want[i] += SectionDb(s, pts[i]);
    }
    report.maxErrorDb = chosen.size() > 1 ? RefineBandsTogether(chosen, want) : (chosen.empty() ? 0.0 : matches[0].maxErrorDb);
    for (int i = 0; i < count; ++i) {
      if (i < static_cast<int>(peaks.size())) {
        const ListedFilter& f = peaks[i];
        const BandValues& b = chosen[i];
        bands[i].freq = b.freq;
        bands[i].eqGain = b.gainDb;
        bands[i].eqFactor = b.q;
        bands[i].enable = 1;
        const dspmath::Biquad s = CookbookPeaking(f.freqHz, f.gainDb, f.q);
        double residual = 0.0;
        for (double hz : pts) residual = std::max(residual, std::fabs(ProcessorBandDb(b, hz) - SectionDb(s, hz)));
        report.mapped.push_back({f.line, f.text, "band " + std::to_string(i + 1),
                                 Format("%.0f Hz, %.1f dB, Q %.1f", b.freq, b.gainDb, b.q), residual,
                                 matches[i].clamped});
      } else {
        bands[i] = tuning::DefaultBand(i);
        bands[i].enable = 0;
      }
    }
  }
  double total = 0.0;
  for (const tuning::EqBand& b : bands) total += std::fabs(b.eqGain);
  channel.bypass = total < 0.01 ? 1 : 0;

  if (list.preampLines > 0) {
    const double level = std::round(list.preampDb * 10.0) / 10.0;
    const double kept = std::clamp(level, double(tuning::kMinChannelGain), double(tuning::kMaxChannelGain));
    channel.SetGain(static_cast<float>(kept));
    const bool clamped = std::fabs(kept - level) > 1e-9;
    report.mapped.push_back({0, Format("Preamp: %.1f dB", list.preampDb), "level", Format("%.1f dB", kept),
                             std::fabs(kept - list.preampDb), clamped});
    if (level > 0.0) report.notes.push_back(Format("the preamp of %+.1f dB is above 0 dB: the level is 0 dB", level));
  }
  profile = work;
  return true;
}

ChannelChanges DiffChannel(const tuning::TuningProfile& before, const tuning::TuningProfile& after, int ch) {
  ChannelChanges d;
  if (ch < 0 || ch >= tuning::kChannelCount) return d;
  const auto a = tuning::BandsOf(before, ch);
  const auto b = tuning::BandsOf(after, ch);
  // What the processor plays of a band: a switched-off band plays 0 dB, Q goes in tenths.
  auto played = [](const tuning::EqBand& e) {
    return std::tuple(e.freq, std::lround(e.eqFactor * 10.0f), e.enable ? std::lround(e.eqGain * 10.0f) : 0L);
  };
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

std::string ExportFilterList(const tuning::TuningProfile& profile, int ch) {
  if (ch < 0 || ch >= tuning::kChannelCount) return {};
  const tuning::ChannelSettings& channel = profile.channels[ch];
  std::string out = "# Output " + std::to_string(ch + 1) + " as textbook filters at 48000 Hz\n";
  out += Format("Preamp: %.1f dB\n", channel.gain);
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
      l.q = CookbookQOf(b.freq, b.eqGain, b.eqFactor);
      l.hasQ = true;
      out += FormatFilterLine(n++, l) + "\n";
    }
  }
  return out;
}

}  // namespace eqfit
