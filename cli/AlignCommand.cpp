// tavrin-cli align: the delays of time alignment from the speaker distances, into a scene file or
// onto the processor.

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/CliApp.h"
#include "cli/CommandContext.h"
#include "cli/ConsoleDialogs.h"
#include "device/DspDevice.h"
#include "flows/TuningSession.h"
#include "platform/AtomicFile.h"
#include "profiles/ProfileFile.h"
#include "tuning/TimeAlignment.h"

namespace cli {
namespace {

constexpr const char* kAlignUsage =
    "usage: tavrin-cli align --distances D1,D2,...,D8 [--unit cm|in] [--temperature C]\n"
    "                        (--into OUT.spf [--from BASE.spf] | --device)\n"
    "  each Dn the distance from output n's speaker to the listening position, 0 for an empty output\n";

// Accepts a string only when strtod consumes it to the end, so "12cm" and "" fail. The finite test
// turns away "inf" and "nan", which strtod itself would take.
std::optional<double> ParseReal(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// One run of the command. Run parses the words, computes the delays and writes them to one
// destination, while mResult and mCm carry the outcome to Report and Done. The context is held by
// reference and must outlive the object.
class Align {
 public:
  explicit Align(const CommandContext& ctx) : mCtx(ctx), mOut(*ctx.out), mErr(*ctx.err) {}
  int Run();

 private:
  int Usage(const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n" << kAlignUsage;
    return Done(kExitUsage, why);
  }
  int Fail(const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n";
    return Done(kExitFailed, why);
  }
  int Done(int code, const std::string& error = {});
  void Report();

  const CommandContext& mCtx;
  std::ostream& mOut;
  std::ostream& mErr;
  tuning::Alignment mResult;
  std::array<float, tuning::kChannelCount> mCm{};
  double mCelsius = tuning::kDefaultCabinTemperature;
};

// Ends the run and, under --json, prints the one document that holds its result. Each path should
// reach it once, since a second call would print a second document.
int Align::Done(int code, const std::string& error) {
  if (mCtx.json) {
    cJSON* doc = cJSON_CreateObject();
    cJSON_AddStringToObject(doc, "command", "align");
    cJSON_AddBoolToObject(doc, "ok", code == kExitOk);
    cJSON_AddNumberToObject(doc, "exitCode", code);
    if (code == kExitOk) {
      cJSON* delays = cJSON_AddArrayToObject(doc, "delaysMs");
      // Rounds to a thousandth of a millisecond: 1.23456 becomes 1235 / 1000 = 1.235.
      for (float d : mResult.delayMs) cJSON_AddItemToArray(delays, cJSON_CreateNumber(std::round(d * 1000.0) / 1000.0));
    }
    // On failure only, lists the outputs that the computation named in its result, so a script can
    // tell which ones the refusal concerns.
    if (!mResult.outputs.empty() && code != kExitOk) {
      cJSON* outs = cJSON_AddArrayToObject(doc, "outputs");
      for (int n : mResult.outputs) cJSON_AddItemToArray(outs, cJSON_CreateNumber(n));
    }
    if (!error.empty()) cJSON_AddStringToObject(doc, "error", error.c_str());
    char* text = cJSON_PrintUnformatted(doc);
    // Printing returns null when memory runs out. The text comes from cJSON's allocator and
    // therefore goes back through cJSON_free.
    if (text != nullptr) {
      mOut << text << "\n";
      cJSON_free(text);
    }
    cJSON_Delete(doc);
  }
  mOut.flush();
  return code;
}

// Silent under --json, where Done carries the delays; table lines would break the document for a
// parser.
void Align::Report() {
  if (mCtx.json) return;
  char line[64];
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    std::snprintf(line, sizeof line, "CH%d  %6.3f ms\n", ch + 1, static_cast<double>(mResult.delayMs[ch]));
    mOut << line;
  }
}

int Align::Run() {
  const auto& w = mCtx.words;
  std::optional<std::string> distances, unit, temperature, into, from;
  bool toDevice = false;
  // Word 0 is the command name itself, so the options start at 1.
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& a = w[i];
    // Takes the next word whatever it looks like, which lets "--temperature -5" through. It
    // returns false when the option is the last word; a repeated option replaces the earlier
    // value.
    auto value = [&](std::optional<std::string>& slot) {
      if (i + 1 >= w.size()) return false;
      slot = w[++i];
      return true;
    };
    bool ok = true;
    if (a == "--distances") {
      ok = value(distances);
    } else if (a == "--unit") {
      ok = value(unit);
    } else if (a == "--temperature") {
      ok = value(temperature);
    } else if (a == "--into") {
      ok = value(into);
    } else if (a == "--from") {
      ok = value(from);
    } else if (a == "--device") {
      toDevice = true;
    } else {
      return Usage("align does not take '" + a + "'");
    }
    if (!ok) return Usage(a + " needs a value");
  }
  if (!distances) return Usage("align needs --distances");
  // The two sides are equal when both destinations are given or neither is, so this single test
  // demands exactly one.
  if (into.has_value() == toDevice) return Usage("align writes either --into OUT.spf or to the --device");
  if (from && !into) return Usage("--from goes with --into");
  double scale = 1.0;
  if (unit && *unit == "in") {
    scale = tuning::kCmPerInch;
  } else if (unit && *unit != "cm") {
    return Usage("--unit is cm or in");
  }
  if (temperature) {
    const auto t = ParseReal(*temperature);
    if (!t) return Usage("--temperature takes degrees Celsius");
    mCelsius = *t;
  }
  // Eight numbers, one per output.
  std::vector<std::string> parts;
  // Empty fields are kept: "1,,3" splits into "1", "" and "3". The gap then fails as a number
  // instead of shifting the later distances to the wrong outputs.
  size_t start = 0;
  while (true) {
    const size_t comma = distances->find(',', start);
    parts.push_back(distances->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != tuning::kChannelCount) return Usage("--distances takes eight numbers, one per output");
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    const auto d = ParseReal(parts[ch]);
    if (!d) return Usage("distance " + std::to_string(ch + 1) + " ('" + parts[ch] + "') is not a number");
    // Distances are held in centimetres from here on, whichever unit was typed.
    mCm[ch] = static_cast<float>(*d * scale);
  }
  mResult = tuning::ComputeAlignment(mCm, mCelsius);
  // Bad input ends with the usage exit code, while a refusal of well-formed input ends with the
  // failure code.
  if (mResult.result == tuning::Alignment::Result::kBadInput) return Usage(mResult.why);
  if (mResult.result != tuning::Alignment::Result::kOk) return Fail(mResult.why);

  if (into) {
    tuning::TuningProfile p;
    profiles::FoundExtras base;
    // With a base file the profile starts from its settings and only the delays, distances and
    // temperature below are replaced; without one it starts from the defaults.
    if (from) {
      profiles::ProfileFile file(0, mCtx.dialogs);
      if (!file.ReadSceneFile(*from, p, &base)) return Fail("cannot read " + *from);
    }
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) p.channels[ch].SetDelay(mResult.delayMs[ch]);
    p.speakerDistance = mCm;
    p.cabinTemperature = static_cast<float>(mCelsius);
    // Only the extras the base carried: a default is not passed off as the processor's value.
    if (!platform::WriteFileAtomically(*into,
                                       profiles::ProfileFile::SceneDocument(p, base.live | profiles::kToolExtras)))
      return Fail("cannot write " + *into);
    Report();
    return Done(kExitOk);
  }
  // The callback runs only once the processor is connected and read, and its return value becomes
  // the exit code. When the connection fails, the caller has already reported it, so Done is not
  // called here.
  return mCtx.withProcessor([&](tuning::TuningSession& session) -> int {
    std::array<float, tuning::kChannelCount> delays{};
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) delays[ch] = mResult.delayMs[ch];
    if (!session.Link().Delay_Ctrl(0, 0, 0, tuning::kChannelCount - 1, delays, true))
      return Fail("the processor did not confirm the delays");
    // The model follows only after the processor has confirmed, so it does not show delays that
    // were not taken.
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) session.Model().live.channels[ch].SetDelay(delays[ch]);
    Report();
    return Done(kExitOk);
  });
}

}  // namespace

int RunAlign(const CommandContext& ctx) {
  Align align(ctx);
  return align.Run();
}

}  // namespace cli
