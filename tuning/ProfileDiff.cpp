/*
 * Compares two profiles, or two whole scene sets, and lists what changed as readable text.
 * DiffProfiles formats a setting from both sides in the same way and hands the two texts to a
 * Collector, which keeps them only if they differ. A change too small to show at the printed
 * precision is therefore not reported. DiffSceneSets gathers scene names, the live profile and the
 * stored scenes into one list, and ChannelsIn reduces such a list to its channel numbers.
 */
#include "tuning/ProfileDiff.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "tuning/CodeTables.h"

namespace tuning {
namespace {

// The English texts of the speaker types and sources, as the screen shows them.
constexpr std::array<std::string_view, kChannelTypeCount> kTypeNames = {
    "Empty",          "Front L tweeter", "Front L mid",     "Front L woofer", "Front L mid-tw",
    "Front L mid-wf", "Front L full",    "Front R tweeter", "Front R mid",    "Front R woofer",
    "Front R mid-tw", "Front R mid-wf",  "Front R full",    "Rear L tweeter", "Rear L woofer",
    "Rear L full",    "Rear R tweeter",  "Rear R woofer",   "Rear R full",    "Centre tweeter",
    "Centre woofer",  "Centre full",     "Subwoofer L",     "Subwoofer R",    "Subwoofer"};
constexpr std::array<std::string_view, kSourceCount> kSourceNames = {
    "Optical", "Coaxial", "Bluetooth", "AUX", "Low level (RCA)", "High level", "Player"};
// Slot 0 is a filler, so parameter ids, which start at 1, index the table directly.
constexpr std::array<std::string_view, kKtvParameterCount + 1> kKtvNames = {"",
                                                                            "karaoke microphone volume",
                                                                            "karaoke music volume",
                                                                            "karaoke howling suppression",
                                                                            "karaoke echo level",
                                                                            "karaoke echo delay",
                                                                            "karaoke reverb level",
                                                                            "karaoke reverb time",
                                                                            "karaoke voice changer",
                                                                            "karaoke bass",
                                                                            "karaoke treble"};
// Indexed by filter type 1 to 3; FilterText checks the range before it looks here.
constexpr std::array<std::string_view, 4> kFamilies = {"", "Butterworth", "Linkwitz-Riley", "Bessel"};

// The result is cut at 95 characters. Arguments go through C varargs, so a string_view needs the
// %.*s form with its length and pointer.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

std::string OnOff(int v) {
  return v != 0 ? "on" : "off";
}

// Without this, -0.04 and 0.04 would print as "-0.0 dB" and "0.0 dB" and be listed as a change.
std::string Db1(float v) {
  // -0.0 and 0.0 are the same on screen.
  std::string s = Format("%.1f dB", static_cast<double>(v));
  return s == "-0.0 dB" ? "0.0 dB" : s;
}

// Bit i stands for input i + 1, so mask 0x05 gives "1, 3". Bits above 15 are ignored.
std::string Inputs(int32_t mask, int source) {
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if ((mask & (1 << i)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(i + 1);
  }
  (void)source;
  return out.empty() ? "none" : out;
}

// A pair byte holds two zero-based channels, the first in the high four bits: 0x01 reads "CH1 ->
// CH2". While the mode is not 1 the pairs are left out, so changes to them go unlisted.
std::string LinkText(const TuningProfile& p) {
  if (p.linkMode != 1) return "off";
  std::string pairs;
  for (uint8_t b : p.linkPairs) {
    if (b == kNoLinkPair) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += Format("CH%d -> CH%d", (b >> 4) + 1, (b & 0x0F) + 1);
  }
  return pairs.empty() ? "on" : "on (" + pairs + ")";
}

// -60 itself still reads "-60 dBu"; -61 is the first value shown as off.
std::string ThresholdText(int32_t v) {
  return v < -60 ? "off" : Format("%d dBu", v);
}

std::string DistanceText(float cm) {
  return cm <= 0.0f ? "none" : Format("%.1f cm", static_cast<double>(cm));
}

// Holds a reference to the caller's list, which must outlive it, and stamps one scene number on
// the entries it adds.
class Collector {
 public:
  Collector(std::vector<Difference>& out, int scene) : mOut(out), mScene(scene) {}
  void Add(int channel, std::string setting, const std::string& before, const std::string& after) {
    if (before != after) mOut.push_back({mScene, channel, std::move(setting), before, after});
  }

 private:
  std::vector<Difference>& mOut;
  int mScene;
};

}  // namespace

// A code outside the table reads "Empty", so changing from 0 to such a code makes no difference
// entry.
std::string SpeakerTypeName(int type) {
  return std::string(kTypeNames[IsValidType(type) ? type : 0]);
}

// Unlike speaker types, an unknown source keeps its number in the text, so two different unknown
// codes still count as a change.
std::string SourceName(int source) {
  return IsValidSource(source) ? std::string(kSourceNames[source]) : Format("source %d", source);
}

std::string FilterText(const FilterSettings& f) {
  // An off filter hides its type and frequency, so changing only those while the slope stays 0 is
  // not a difference.
  if (f.slope <= 0) return "off";
  const std::string_view family = f.type >= 1 && f.type <= 3 ? kFamilies[f.type] : "type ?";
  // Each slope step is 6 dB per octave: type 3, slope 2 at 600 Hz reads "Bessel 12 dB/oct 600 Hz".
  return Format("%.*s %d dB/oct %d Hz", static_cast<int>(family.size()), family.data(), 6 * f.slope, f.fs);
}

// Scene 0 and channel 0 mean that the entry belongs to none, and their prefix is dropped. Scene 2,
// channel 3 gives "scene 2 CH3 mute: off -> on".
std::string Difference::Text() const {
  std::string out;
  if (scene > 0) out += Format("scene %d ", scene);
  if (channel > 0) out += Format("CH%d ", channel);
  return out + setting + ": " + before + " -> " + after;
}

// Entries come in a fixed order: unit settings if the scope asks for them, profile-wide settings,
// then channels 1 upward with their filters, bands and inputs.
std::vector<Difference> DiffProfiles(const TuningProfile& a, const TuningProfile& b, int scene, DiffScope scope) {
  std::vector<Difference> out;
  Collector c(out, scene);
  // The scene's and the unit's own settings.
  if (scope.unitSettings) {
    c.Add(0, "master volume", a.mainVolume <= -60 ? "off" : Format("%d dB", a.mainVolume),
          b.mainVolume <= -60 ? "off" : Format("%d dB", b.mainVolume));
    c.Add(0, "master mute", OnOff(a.mainVolumeMute), OnOff(b.mainVolumeMute));
    c.Add(0, "subwoofer volume", Format("%d", a.subVolume), Format("%d", b.subVolume));
    c.Add(0, "input source", SourceName(a.source), SourceName(b.source));
    c.Add(0, "input threshold", ThresholdText(a.inputThreshold), ThresholdText(b.inputThreshold));
    c.Add(0, "power-off delay", Format("%d ms", a.powerOffTime), Format("%d ms", b.powerOffTime));
    for (int id = 1; id <= kKtvParameterCount; ++id)
      c.Add(0, std::string(kKtvNames[id]), Format("%d", a.ktvValues[id]), Format("%d", b.ktvValues[id]));
  }
  // Only a lockMode of 1 counts as locked, so a change between two other values is not listed.
  c.Add(0, "lock", OnOff(a.lockMode == 1), OnOff(b.lockMode == 1));
  c.Add(0, "link", LinkText(a), LinkText(b));
  c.Add(0, "cabin temperature", Format("%.1f °C", static_cast<double>(a.cabinTemperature)),
        Format("%.1f °C", static_cast<double>(b.cabinTemperature)));

  for (int ch = 0; ch < kChannelCount; ++ch) {
    const int n = ch + 1;
    const ChannelSettings& x = a.channels[ch];
    const ChannelSettings& y = b.channels[ch];
    c.Add(n, "speaker", SpeakerTypeName(a.outputs[ch]), SpeakerTypeName(b.outputs[ch]));
    // Gains at or below the minimum all read "off", so moving between them is no change.
    c.Add(n, "level", x.gain <= kMinChannelGain ? "off" : Db1(x.gain), y.gain <= kMinChannelGain ? "off" : Db1(y.gain));
    c.Add(n, "mute", OnOff(x.mute), OnOff(y.mute));
    c.Add(n, "delay", Format("%.3f ms", static_cast<double>(x.delay)), Format("%.3f ms", static_cast<double>(y.delay)));
    c.Add(n, "phase", x.phase ? "180°" : "0°", y.phase ? "180°" : "0°");
    c.Add(n, "EQ bypass", OnOff(x.bypass), OnOff(y.bypass));
    c.Add(n, "high-pass", FilterText(x.crossover.hp), FilterText(y.crossover.hp));
    c.Add(n, "low-pass", FilterText(x.crossover.lp), FilterText(y.crossover.lp));
    const auto ba = BandsOf(a, ch), bb = BandsOf(b, ch);
    // Runs to the longer of the two band lists; the side that lacks a band shows "none" and is not
    // indexed.
    const size_t bands = std::max(ba.size(), bb.size());
    for (size_t i = 0; i < bands; ++i) {
      const std::string band = Format("band %d ", static_cast<int>(i + 1));
      const bool hasA = i < ba.size(), hasB = i < bb.size();
      c.Add(n, band + "frequency", hasA ? Format("%d Hz", ba[i].freq) : "none",
            hasB ? Format("%d Hz", bb[i].freq) : "none");
      c.Add(n, band + "Q", hasA ? Format("%.2f", static_cast<double>(ba[i].eqFactor)) : "none",
            hasB ? Format("%.2f", static_cast<double>(bb[i].eqFactor)) : "none");
      c.Add(n, band + "gain", hasA ? Db1(ba[i].eqGain) : "none", hasB ? Db1(bb[i].eqGain) : "none");
      c.Add(n, band + "on", hasA ? OnOff(ba[i].enable) : "none", hasB ? OnOff(bb[i].enable) : "none");
    }
    for (int s = 0; s < kSourceCount; ++s) {
      // AUX and Player have no mixable inputs in the source table, so they get no entries.
      if (InputCountOf(s) == 0) continue;
      // The source name goes into the setting text because the same input number recurs under
      // several sources: "input 1 level (Optical)" and "input 1 level (Coaxial)" are separate
      // settings.
      const std::string src = " (" + SourceName(s) + ")";
      c.Add(n, "inputs" + src, Inputs(a.inputs[s][ch], s), Inputs(b.inputs[s][ch], s));
      for (int in = 0; in < InputCountOf(s); ++in) {
        const std::string input = Format("input %d ", in + 1);
        c.Add(n, input + "level" + src, Format("%d", a.inputMixTrim[s][in][ch]),
              Format("%d", b.inputMixTrim[s][in][ch]));
        c.Add(n, input + "phase" + src, a.inputMixPhase[s][in][ch] ? "180°" : "0°",
              b.inputMixPhase[s][in][ch] ? "180°" : "0°");
      }
    }
    c.Add(n, "speaker distance", DistanceText(a.speakerDistance[ch]), DistanceText(b.speakerDistance[ch]));
  }
  return out;
}

// Renamed scenes come first, then the live profile as scene 0, then the stored scenes from 1 up.
// Scene k sits at index k - 1 in both arrays.
std::vector<Difference> DiffSceneSets(const SceneSet& a, const SceneSet& b) {
  std::vector<Difference> out;
  for (int k = 1; k <= kSceneCount; ++k) {
    auto text = [](const SceneName& name) {
      std::string s;
      for (char16_t u : SceneNameText(name)) {
        // Scene names are shown as UTF-8; they are short, so this is done unit by unit.
        if (u < 0x80) {
          s += static_cast<char>(u);
        } else if (u < 0x800) {
          // Two bytes carry 5 + 6 bits: 0x00E9 becomes C3 A9.
          s += static_cast<char>(0xC0 | (u >> 6));
          s += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          // Three bytes carry 4 + 6 + 6 bits: 0x4E2D becomes E4 B8 AD.
          s += static_cast<char>(0xE0 | (u >> 12));
          s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          s += static_cast<char>(0x80 | (u & 0x3F));
        }
      }
      // An empty name gets a visible placeholder, so naming or clearing a scene does not leave one
      // side of the arrow blank.
      return s.empty() ? std::string("(empty)") : s;
    };
    const std::string x = text(a.sceneName[k - 1]), y = text(b.sceneName[k - 1]);
    if (x != y) out.push_back({k, 0, "name", x, y});
  }
  auto live = DiffProfiles(a.live, b.live, 0);
  out.insert(out.end(), live.begin(), live.end());
  for (int k = 1; k <= kSceneCount; ++k) {
    // Stored scenes are compared without the unit settings, which would otherwise be listed again
    // for each scene.
    auto scene = DiffProfiles(a.scenes[k - 1], b.scenes[k - 1], k, DiffScope{false});
    out.insert(out.end(), scene.begin(), scene.end());
  }
  return out;
}

// Gives one-based channel numbers, each once; entries with channel 0 are skipped, so the result
// can be empty although there are differences.
std::vector<int> ChannelsIn(const std::vector<Difference>& diffs) {
  std::vector<int> out;
  for (const Difference& d : diffs)
    if (d.channel > 0 && std::find(out.begin(), out.end(), d.channel) == out.end()) out.push_back(d.channel);
  // Channel order restarts with each compared profile: CH5 from the live profile may come before
  // CH2 from scene 1.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tuning
