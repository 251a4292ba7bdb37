/*
 * Runs the filters and fit commands, which move one output's equaliser settings between filter
 * lists, scene files and the processor, or compute them from a measured response. RunEqfitCommand
 * finds the command word, Parse turns the arguments into Args, and one EqfitRunner carries out the
 * run. Import, Export and Fit work on a TuningProfile that starts default-constructed, from a
 * scene file, or from the live settings once Connect has read them out. Towards the processor,
 * SendChanges sends only what differs between the profile before and after. Results collect in one
 * JSON object, which Finish prints under --json as it hands back the exit code.
 */
#include "cli/EqfitCommands.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/ConsoleDialogs.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"
#include "device/SocketTransport.h"
#include "eqfit/FilterImport.h"
#include "eqfit/FilterList.h"
#include "eqfit/Fit.h"
#include "eqfit/Measurement.h"
#include "flows/HeadlessTuning.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "profiles/ProfileFile.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"

namespace cli {

namespace {

// Printed on standard error after a usage error and on standard output for --help, so it has to
// cover both commands and agree with the kExit codes returned below.
constexpr const char* kFiltersUsage =
    "usage: tavrin-cli [--json] filters import FILE --channel N (--into OUT.spf [--from BASE.spf] | --device "
    "[hid|sim|socket:PATH])\n"
    "       tavrin-cli [--json] filters export FILE.spf --channel N [--out OUT.txt]\n"
    "       tavrin-cli [--json] filters export --channel N --device [hid|sim|socket:PATH] [--out OUT.txt]\n"
    "       tavrin-cli [--json] fit MEASUREMENT --channel N [--target FILE] [--bands K] [--max-boost DB]\n"
    "           [--range LO:HI] [--mode peq|graphic] (--into OUT.spf [--from BASE.spf] | --device | --export OUT.txt)\n"
    "exit codes: 0 done, 1 refused or failed (why on standard error), 2 usage, 3 no processor found,\n"
    "4 processor of another model or not answering\n";

bool IsTransport(const std::string& s) {
  // The prefix "socket:" is 7 characters long, so a longer string is needed for the path to be
  // non-empty: "socket:" alone is refused, "socket:/tmp/x" is accepted.
  return s == "hid" || s == "sim" || (s.rfind("socket:", 0) == 0 && s.size() > 7);
}

// The parsed command line. Words holds the operands with the command itself first, so for "filters
// import F" the file is words[2] and for "fit F" it is words[1]. Empty strings and empty optionals
// mean that an option was not given.
struct Args {
  std::vector<std::string> words;
  bool json = false;
  bool verbose = false;
  bool device = false;  // the processor is the source or the target
  std::string transport = "hid";
  // Counted from 1 as the user types it; the commands subtract 1 before they index a profile or
  // address the processor.
  std::optional<int> channel;
  std::string into, from, out;
  // fit
  std::string target, exportPath;
  // Kept empty when not given, so that Fit can fall back to 10 and warns only about a count the
  // user asked for.
  std::optional<int> bands;
  double maxBoost = 6.0;
  std::optional<std::pair<double, double>> range;
  bool graphic = false;
  std::string bad;  // a usage error found while parsing
};

// The command word: the first operand, --device taking a transport after it.
std::string CommandOf(const std::vector<std::string>& args) {
  // Runs before Parse and reports no errors, because it must also cope with command lines meant
  // for other commands. Unknown options are stepped over and left for Parse to refuse.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--device") {
      // The transport is optional, so the next word is skipped only if it is one: in "--device sim
      // filters" the word sim is passed over, while in "--device filters" the command is still
      // found.
      if (i + 1 < args.size() && IsTransport(args[i + 1])) ++i;
      continue;
    }
    if (!a.empty() && a[0] == '-') {
      // These options take a value in the next argument. The list must stay in step with Parse: if
      // --channel were missing here, "--channel 3 filters import F" would give "3" as the command
      // and the line would not be recognised.
      if (a == "--channel" || a == "--into" || a == "--from" || a == "--out" || a == "--target" || a == "--bands" ||
          a == "--max-boost" || a == "--range" || a == "--mode" || a == "--export")
        ++i;
      continue;
    }
    return a;
  }
  return {};
}

// Never fails outright: the first error goes into bad and ends the loop, so later arguments are
// not read and words may be shorter than the command line, even empty. Run and Fit check bad
// before they act on anything else in the result.
Args Parse(const std::vector<std::string>& args) {
  Args p;
  // Fetches the argument after position i and advances i past it. A following option counts as a
  // missing value, so "--into --json" is an error and --json is not taken for a file name. A lone
  // "-" is let through as a value.
  auto value = [&](size_t& i, const char* what) -> std::string {
    if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-' && args[i + 1] != "-")) {
      p.bad = std::string(what) + " needs a value";
      return {};
    }
    return args[++i];
  };
  for (size_t i = 0; i < args.size() && p.bad.empty(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      p.json = true;
    } else if (a == "--verbose") {
      p.verbose = true;
    } else if (a == "--device") {
      p.device = true;
      // A word that is no transport stays in place and is parsed as an operand or option of its
      // own, with the transport left at its earlier value.
      if (i + 1 < args.size() && IsTransport(args[i + 1])) p.transport = args[++i];
    } else if (a.rfind("--device=", 0) == 0) {
      p.device = true;
      p.transport = a.substr(9);
      // The form with "=" has no such fallback: whatever follows the sign is meant as a transport,
      // so an unknown one is an error.
      if (!IsTransport(p.transport)) p.bad = "unknown device '" + p.transport + "'";
    } else if (a == "--channel") {
      const std::string v = value(i, "--channel");
      // One digit is compared as a character, which refuses "0", "9", "10" and "1x" without any
      // number parsing.
      if (v.size() == 1 && v[0] >= '1' && v[0] <= '8')
        p.channel = v[0] - '0';
      else if (p.bad.empty())
        p.bad = "--channel takes an output number from 1 to 8";
    } else if (a == "--into") {
      p.into = value(i, "--into");
    } else if (a == "--from") {
      p.from = value(i, "--from");
    } else if (a == "--out") {
      p.out = value(i, "--out");
    } else if (a == "--target") {
      p.target = value(i, "--target");
    } else if (a == "--export") {
      p.exportPath = value(i, "--export");
    } else if (a == "--bands") {
      const std::string v = value(i, "--bands");
      double n = 0.0;
      // The number is read as a double, so the comparison with its floor is what refuses
      // fractions: 10 passes, 10.5 does not.
      if (eqfit::ParseListNumber(v, false, n) && n >= 1 && n <= 31 && n == std::floor(n))
        p.bands = static_cast<int>(n);
      else if (p.bad.empty())
        p.bad = "--bands takes a count from 1 to 31";
    } else if (a == "--max-boost") {
      // A boost is never negative; "--max-boost 0" allows cuts only.
      const std::string v = i + 1 < args.size() ? args[++i] : std::string();
      // The argument is taken directly and not through value(), so "-3" is consumed here and
      // refused with the message about the permitted dB range, not reported as a missing value.
      if (!eqfit::ParseListNumber(v, false, p.maxBoost) || p.maxBoost < 0.0 || p.maxBoost > 18.0)
        p.bad = "--max-boost takes dB from 0 to 18";
    } else if (a == "--range") {
      const std::string v = value(i, "--range");
      const size_t colon = v.find(':');
      double lo = 0.0, hi = 0.0;
      // The upper end must lie more than 10 percent above the lower, so that the range has some
      // width: 100:105 is refused because 105 is below 110, while 100:120 passes. This also rules
      // out reversed and equal ends.
      if (colon != std::string::npos && eqfit::ParseListNumber(v.substr(0, colon), false, lo) &&
          eqfit::ParseListNumber(v.substr(colon + 1), false, hi) && lo >= 20.0 && hi <= 20000.0 && hi > lo * 1.1)
        p.range = std::make_pair(lo, hi);
      else if (p.bad.empty())
        p.bad = "--range takes LO:HI in Hz within 20:20000";
    } else if (a == "--mode") {
      const std::string v = value(i, "--mode");
      if (v == "peq" || v == "graphic")
        p.graphic = v == "graphic";
      else if (p.bad.empty())
        p.bad = "--mode takes peq or graphic";
    } else if (a.size() > 1 && a[0] == '-') {
      p.bad = "unknown option '" + a + "'";
    } else {
      p.words.push_back(a);
    }
  }
  return p;
}

// Fixed-point text for messages, rounded to the given number of decimals: 2.26 with one decimal
// becomes "2.3".
std::string Number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Only what changed on channel ch goes to the processor, each command confirmed.
void SendChanges(device::DspDevice& link, const tuning::TuningProfile& before, const tuning::TuningProfile& after,
                 int ch, int& sent, int& missed) {
  // The comparison decides what is sent, but the values themselves come from after. Channel ch
  // counts from 0. The totals are added to and not reset, so callers start both at zero; a command
  // without an answer is counted as missed and the rest are still sent.
  const eqfit::ChannelChanges d = eqfit::DiffChannel(before, after, ch);
  const auto c = static_cast<uint8_t>(ch);
  const tuning::ChannelSettings& x = after.channels[ch];
  auto count = [&](device::Outcome outcome) {
    ++sent;
    if (!outcome.IsAnswered()) ++missed;
  };
  if (d.highPass)
    count(link.Filter_Ctrl(0, 0, c, 2, static_cast<uint16_t>(x.crossover.hp.fs),
                           static_cast<uint8_t>(x.crossover.hp.slope), static_cast<uint8_t>(x.crossover.hp.type),
                           true));
  if (d.lowPass)
    count(link.Filter_Ctrl(0, 0, c, 1, static_cast<uint16_t>(x.crossover.lp.fs),
                           static_cast<uint8_t>(x.crossover.lp.slope), static_cast<uint8_t>(x.crossover.lp.type),
                           true));
  const auto bands = tuning::BandsOf(after, ch);
  // The entries of d.bands are indexes into the band list of this channel, which is taken from
  // after so that the new frequency, factor and gain go out together.
  for (int b : d.bands) {
    // A switched-off band plays 0 dB; the processor has no switch of its own.
    const float gain = bands[b].enable ? bands[b].eqGain : 0.0f;
    count(link.EQ_Ctrl(0, 0, c, static_cast<uint8_t>(b), static_cast<uint16_t>(bands[b].freq), bands[b].eqFactor, gain,
                       true));
  }
  if (d.bypass) {
    const uint8_t v[1] = {x.bypass};
    count(link.PEQ_Bypass_Ctrl(0, 0, c, c, v, true));
  }
  if (d.level) {
    // The trim command has the opposite sign to the profile's gain: a gain of -3 dB is sent as a
    // trim of 3.
    const float trim[1] = {-x.gain};
    count(link.Trim_Ctrl(0, 0, c, c, trim, true));
  }
}

// Carries out one command and is then thrown away. It keeps references to the environment and its
// two streams, which must outlive it, and owns the JSON object.
class EqfitRunner {
 public:
  EqfitRunner(const CliEnv& env, Args args)
      : mEnv(env),
        mOut(*env.out),
        mErr(*env.err),
        mArgs(std::move(args)),
        mJson(cJSON_CreateObject()),
        mDialogs(mErr, false) {}
  // Deleting the root also frees every object and array attached to it, so the methods below never
  // delete what they have added.
  ~EqfitRunner() { cJSON_Delete(mJson); }

  int Run();

 private:
  int Usage(const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n" << kFiltersUsage;
    return Finish(kExitUsage, why);
  }
  int Fail(int code, const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n";
    return Finish(code, why);
  }
  // Every path through a command ends here exactly once, directly or by way of Usage or Fail. A
  // second call would add the closing fields again and print a second document. Without --json the
  // collected object is simply dropped.
  int Finish(int code, const std::string& error = {}) {
    if (mArgs.json) {
      cJSON_AddBoolToObject(mJson, "ok", code == kExitOk);
      cJSON_AddNumberToObject(mJson, "exitCode", code);
      if (!error.empty()) cJSON_AddStringToObject(mJson, "error", error.c_str());
      char* text = cJSON_PrintUnformatted(mJson);
      // cJSON returns null when it cannot allocate the text; the exit code is still returned then,
      // only without a document.
      if (text != nullptr) {
        mOut << text << "\n";
        cJSON_free(text);
      }
    }
    mOut.flush();
    return code;
  }
  void Warn(const std::string& text) { mErr << "tavrin-cli: warning: " << text << "\n"; }

  std::unique_ptr<device::HidTransport> MakeTransport();
  void ApplyClockScale();
  // Opens and reads out the processor; an exit code when the command cannot go on.
  std::optional<int> Connect(tuning::HeadlessTuning& t, device::DspDevice& link);
  void Report(const eqfit::ImportReport& r);

  int Import();
  int Export();
  int Fit();

  const CliEnv& mEnv;
  std::ostream& mOut;
  std::ostream& mErr;
  Args mArgs;
  cJSON* mJson;
  // Built from mErr, so it has to stay declared after it: members are initialised in the order of
  // declaration.
  ConsoleDialogs mDialogs;
};

std::unique_ptr<device::HidTransport> EqfitRunner::MakeTransport() {
  const std::string& d = mArgs.transport;
  // A transport supplied by the environment takes the place of the real HID one.
  if (d == "hid") return mEnv.hidTransport ? mEnv.hidTransport() : std::make_unique<device::HidApiTransport>();
  if (d == "sim") {
    // A processor given by the environment is shared, so its state outlives this transport and can
    // be looked at or used again after the run. Otherwise each call builds a fresh demo processor.
    auto processor =
        mEnv.simProcessor ? mEnv.simProcessor : std::make_shared<sim::VirtualProcessor>(sim::SimConfig::Demo());
    return std::make_unique<sim::SimTransport>(processor);
  }
  // Only a socket is left, since Parse lets no other transport through; the first 7 characters are
  // the "socket:" prefix.
  return std::make_unique<device::SocketTransport>(d.substr(7));
}

// Scales the clock of the whole process, so it is called before the transport is made and the
// session connects. Real HID hardware keeps real time.
void EqfitRunner::ApplyClockScale() {
  if (mEnv.clockScale.empty() || mArgs.transport == "hid") return;
  char* end = nullptr;
  const double s = std::strtod(mEnv.clockScale.c_str(), &end);
  // The whole text must be a number above 0 and at most 1. "0.1" is applied, while "0.1x", "0" and
  // "2" are ignored without a message.
  if (end != mEnv.clockScale.c_str() && *end == '\0' && s > 0.0 && s <= 1.0) platform::Clock::Process().SetScale(s);
}

// On failure the message and the JSON document have already been written through Fail, so callers
// return the code as it is and must not call Finish again. An empty result means that the
// session's model can be relied on as the state before the change.
std::optional<int> EqfitRunner::Connect(tuning::HeadlessTuning& t, device::DspDevice& link) {
  tuning::TuningSession& s = t.Session();
  // Set before connecting, so that an interruption can also stop the read-out.
  s.SetCancelFlag(mEnv.interrupted);
  switch (s.Connect()) {
    case tuning::ConnectResult::kNoDevice:
      return Fail(kExitNoProcessor, link.Transport().DeniedNode().empty()
                                        ? "no processor found"
                                        : "a processor is plugged in, but this user may not open " +
                                              link.Transport().DeniedNode() + " (see tavrin-cli info)");
    case tuning::ConnectResult::kNoAnswer:
      return Fail(kExitWrongProcessor, "the processor does not answer");
    case tuning::ConnectResult::kAbnormal:
      return Fail(kExitWrongProcessor, "the processor reports that it is out of order");
    case tuning::ConnectResult::kWrongModel:
      return Fail(kExitWrongProcessor, "the processor is of another model");
    case tuning::ConnectResult::kBusy:
      return Fail(kExitFailed, "a firmware update is using the processor");
    case tuning::ConnectResult::kFirmwareTooOld:
      // Old firmware is the one finding that only warns; the command goes on with the processor.
      Warn("the processor's firmware is older than 15.2 and must be updated (tavrin-cli flash)");
      break;
    case tuning::ConnectResult::kConnected:
      break;
  }
  // A read-out that was broken off or has gaps must not be used: SendChanges would compare with
  // settings the processor never reported, and an export would write them out as real.
  if (s.Cancelled()) return Fail(kExitFailed, "interrupted");
  if (s.LinkLost()) return Fail(kExitFailed, "the processor was disconnected during the read-out");
  if (s.MissedReplies() > 0)
    return Fail(kExitFailed, "the processor left " + std::to_string(s.MissedReplies()) +
                                 " replies out during the read-out; nothing was changed");
  return std::nullopt;
}

// Fills the JSON object, then writes warnings to standard error with or without --json, and last
// the plain summary, which is left out under --json so that standard output holds only the
// document.
void EqfitRunner::Report(const eqfit::ImportReport& r) {
  cJSON_AddNumberToObject(mJson, "filtersRead", r.filtersRead);
  cJSON_AddBoolToObject(mJson, "graphicMode", r.graphicMode);
  // Rounded to three decimals to keep the document readable: 0.12345 becomes 0.123.
  cJSON_AddNumberToObject(mJson, "maxErrorDb", std::round(r.maxErrorDb * 1000.0) / 1000.0);
  cJSON* mapped = cJSON_AddArrayToObject(mJson, "mapped");
  for (const eqfit::MappedFilter& m : r.mapped) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "line", m.line);
    cJSON_AddStringToObject(o, "text", m.text.c_str());
    cJSON_AddStringToObject(o, "target", m.target.c_str());
    cJSON_AddStringToObject(o, "result", m.result.c_str());
    cJSON_AddNumberToObject(o, "residualDb", std::round(m.residualDb * 1000.0) / 1000.0);
    cJSON_AddBoolToObject(o, "clamped", m.clamped);
    cJSON_AddItemToArray(mapped, o);
  }
  cJSON_AddNumberToObject(mJson, "clamped", r.ClampedCount());
  cJSON* ignored = cJSON_AddArrayToObject(mJson, "ignored");
  for (const eqfit::SkippedLine& s : r.ignored) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "line", s.line);
    cJSON_AddStringToObject(o, "text", s.text.c_str());
    cJSON_AddStringToObject(o, "why", s.why.c_str());
    cJSON_AddItemToArray(ignored, o);
  }
  cJSON* notes = cJSON_AddArrayToObject(mJson, "notes");
  for (const std::string& n : r.notes) cJSON_AddItemToArray(notes, cJSON_CreateString(n.c_str()));

  // Warnings name the source line only when it is above 0; a mapped filter without one gets no
  // line prefix.
  for (const eqfit::MappedFilter& m : r.mapped)
    if (m.clamped)
      Warn((m.line > 0 ? "line " + std::to_string(m.line) + ": " : std::string()) + "brought into the " + m.target +
           "'s range (" + m.result + "), " + Number(m.residualDb, 2) + " dB off: " + m.text);
  // Comment lines are listed under "ignored" in the JSON, but a warning for each of them would
  // bury the lines that matter.
  for (const eqfit::SkippedLine& s : r.ignored)
    if (s.why != "comment") Warn("line " + std::to_string(s.line) + " ignored (" + s.why + "): " + s.text);
  for (const std::string& n : r.notes) Warn(n);
  if (!mArgs.json) {
    for (const eqfit::MappedFilter& m : r.mapped)
      mOut << m.target << ": " << m.result << (m.line > 0 ? "  (line " + std::to_string(m.line) + ")" : std::string())
           << "\n";
    mOut << "largest difference to the file, 20 Hz to 20 kHz: " << Number(r.maxErrorDb, 2) << " dB\n";
  }
}

int EqfitRunner::Import() {
  const auto& w = mArgs.words;
  if (w.size() != 3) return Usage("filters import needs one FILE");
  if (!mArgs.channel) return Usage("filters import needs --channel N (1-8)");
  // --device alone sends to the processor; beside --into it only names the processor kind.
  if (mArgs.into.empty() && !mArgs.device) return Usage("filters import needs --into OUT.spf or --device");
  if (mArgs.into.empty() && !mArgs.from.empty()) return Usage("--from goes with --into");
  // From here on, device means that the processor is the target. With both --into and --device
  // given, it becomes false, the file is written and the processor is not opened.
  mArgs.device = mArgs.into.empty();
  const std::string& path = w[2];
  const int ch = *mArgs.channel - 1;
  cJSON_AddStringToObject(mJson, "file", path.c_str());
  cJSON_AddNumberToObject(mJson, "channel", *mArgs.channel);
  std::string bytes;
  if (platform::ReadRegularFile(path, platform::kMaxReadFileSize, bytes) != platform::FileReadResult::Ok)
    return Fail(kExitFailed, "cannot read " + path);
  eqfit::FilterList list;
  eqfit::ReadError error;
  // The list is read and checked before anything is opened or written, so a bad file leaves both
  // the processor and the output file as they were.
  if (!eqfit::ReadFilterList(bytes, list, error)) return Fail(kExitFailed, path + ": " + error.Describe());

  if (!mArgs.device) {
    tuning::TuningProfile profile;
    // Without --from the profile stays default-constructed and the import changes that; with it,
    // the other settings of the base scene are carried over into the new file.
    if (!mArgs.from.empty() && !profiles::ProfileFile(0, &mDialogs).ReadSceneFile(mArgs.from, profile))
      return Fail(kExitFailed, "cannot load " + mArgs.from);
    eqfit::ImportReport r;
    const bool ok = eqfit::ImportFilterList(list, ch, profile, r);
    if (!ok) {
      // A refused import skips Report, so the count is added here to let the JSON still show how
      // much was read. The profile is dropped and no file is written.
      cJSON_AddNumberToObject(mJson, "filtersRead", r.filtersRead);
      return Fail(kExitFailed, "refused: " + r.refusal);
    }
    Report(r);
    if (!platform::WriteFileAtomically(mArgs.into, profiles::ProfileFile::SceneDocument(profile)))
      return Fail(kExitFailed, "cannot write " + mArgs.into);
    cJSON_AddStringToObject(mJson, "into", mArgs.into.c_str());
    if (!mArgs.json) mOut << "wrote output " << *mArgs.channel << " into " << mArgs.into << "\n";
    return Finish(kExitOk);
  }

  ApplyClockScale();
  device::DspDevice link(MakeTransport());
  tuning::HeadlessTuning t(link, &mDialogs);
  // Closes the link on every return below. It is declared last so that it is destroyed first,
  // while the link is still alive and before the session and the device go.
  struct Closer {
    device::DspDevice& l;
    ~Closer() {
      l.DisableCmdQueue();
      l.CloseHIDDevice(true);
    }
  } closer{link};
  if (auto code = Connect(t, link)) return *code;
  // A copy of the settings as read out. The import works on a second copy, and the two are
  // compared to find the commands to send.
  const tuning::TuningProfile before = t.Session().Model().live;
  tuning::TuningProfile after = before;
  eqfit::ImportReport r;
  if (!eqfit::ImportFilterList(list, ch, after, r)) return Fail(kExitFailed, "refused: " + r.refusal);
  Report(r);
  int sent = 0, missed = 0;
  SendChanges(link, before, after, ch, sent, missed);
  cJSON_AddNumberToObject(mJson, "commandsSent", sent);
  cJSON_AddNumberToObject(mJson, "commandsUnconfirmed", missed);
  // One missing confirmation is enough to fail the command, as the live settings may then hold
  // only part of the import. Both counts are already in the JSON by now.
  if (missed > 0)
    return Fail(kExitFailed, "the processor did not confirm " + std::to_string(missed) + " of " + std::to_string(sent) +
                                 " commands");
  if (!mArgs.json) mOut << "sent " << sent << " commands into the live settings of output " << *mArgs.channel << "\n";
  return Finish(kExitOk);
}

int EqfitRunner::Export() {
  const auto& w = mArgs.words;
  if (!mArgs.channel) return Usage("filters export needs --channel N (1-8)");
  if (!mArgs.into.empty() || !mArgs.from.empty()) return Usage("filters export takes --out, not --into or --from");
  const int ch = *mArgs.channel - 1;
  cJSON_AddNumberToObject(mJson, "channel", *mArgs.channel);
  tuning::TuningProfile profile;
  // A FILE.spf is read; without one, --device reads the processor.
  if (w.size() > 3) return Usage("filters export takes one FILE.spf");
  if (w.size() == 2 && !mArgs.device) return Usage("filters export needs FILE.spf or --device");
  // Two words mean no file was named. If a file is given it is read even when --device is there
  // too, and the processor is not opened.
  if (w.size() == 2) {
    ApplyClockScale();
    device::DspDevice link(MakeTransport());
    tuning::HeadlessTuning t(link, &mDialogs);
    if (auto code = Connect(t, link)) {
      link.DisableCmdQueue();
      link.CloseHIDDevice(true);
      return *code;
    }
    // Copied out before the link is closed, because the session and its model end with this block.
    profile = t.Session().Model().live;
    link.DisableCmdQueue();
    link.CloseHIDDevice(true);
  } else {
    cJSON_AddStringToObject(mJson, "file", w[2].c_str());
    if (!profiles::ProfileFile(0, &mDialogs).ReadSceneFile(w[2], profile))
      return Fail(kExitFailed, "cannot load " + w[2]);
  }
  const std::string text = eqfit::ExportFilterList(profile, ch);
  // Without --out the list itself is the output: plain text on standard output, or the "text"
  // field under --json, where loose text would break the document.
  if (mArgs.out.empty()) {
    if (mArgs.json)
      cJSON_AddStringToObject(mJson, "text", text.c_str());
    else
      mOut << text;
    return Finish(kExitOk);
  }
  if (!platform::WriteFileAtomically(mArgs.out, text)) return Fail(kExitFailed, "cannot write " + mArgs.out);
  cJSON_AddStringToObject(mJson, "out", mArgs.out.c_str());
  if (!mArgs.json) mOut << "wrote output " << *mArgs.channel << " as filters into " << mArgs.out << "\n";
  return Finish(kExitOk);
}

int EqfitRunner::Fit() {
  const auto& w = mArgs.words;
  cJSON_AddStringToObject(mJson, "command", "fit");
  if (!mArgs.bad.empty()) return Usage(mArgs.bad);
  if (w.size() != 2) return Usage("fit needs one MEASUREMENT file");
  if (!mArgs.channel) return Usage("fit needs --channel N (1-8)");
  // Counts the targets as 0 or 1 each. --device counts only when no file is named, so --into with
  // --device gives 1 and writes the file, --into with --export gives 2 and is refused, and none at
  // all gives 0.
  const int targets = !mArgs.into.empty() + !mArgs.exportPath.empty() +
                      (mArgs.device && mArgs.into.empty() && mArgs.exportPath.empty());
  if (targets != 1) return Usage("fit needs one of --into OUT.spf, --device or --export OUT.txt");
  if (!mArgs.from.empty() && mArgs.into.empty()) return Usage("--from goes with --into");
  const int ch = *mArgs.channel - 1;
  cJSON_AddNumberToObject(mJson, "channel", *mArgs.channel);
  eqfit::Response measurement, target;
  // The first pass reads the measurement, the second the target curve. With no --target the second
  // is skipped and the fit gets a default-constructed target. Both are read before the processor
  // is opened.
  for (int k = 0; k < 2; ++k) {
    const std::string& path = k == 0 ? w[1] : mArgs.target;
    if (path.empty()) continue;
    std::string bytes;
    if (platform::ReadRegularFile(path, platform::kMaxReadFileSize, bytes) != platform::FileReadResult::Ok)
      return Fail(kExitFailed, "cannot read " + path);
    eqfit::ReadError e;
    if (!eqfit::ReadResponse(bytes, k == 0 ? measurement : target, e))
      return Fail(kExitFailed, path + ": " + e.Describe());
  }

  const bool toDevice = mArgs.device && mArgs.into.empty() && mArgs.exportPath.empty();
  std::unique_ptr<device::DspDevice> link;
  std::unique_ptr<tuning::HeadlessTuning> session;
  tuning::TuningProfile profile;
  if (toDevice) {
    ApplyClockScale();
    link = std::make_unique<device::DspDevice>(MakeTransport());
    session = std::make_unique<tuning::HeadlessTuning>(*link, &mDialogs);
  }
  // Unlike in Import, the link exists only when the processor is the target, so the pointer may be
  // null and there is then nothing to close. It is still declared after link and session, to run
  // before they are destroyed.
  struct Closer {
    device::DspDevice* l;
    ~Closer() {
      if (l == nullptr) return;
      l->DisableCmdQueue();
      l->CloseHIDDevice(true);
    }
  } closer{link.get()};
  if (toDevice) {
    if (auto code = Connect(*session, *link)) return *code;
    profile = session->Session().Model().live;
  } else if (!mArgs.from.empty() && !profiles::ProfileFile(0, &mDialogs).ReadSceneFile(mArgs.from, profile)) {
    return Fail(kExitFailed, "cannot load " + mArgs.from);
  }
  // The number of bands depends on the output, so it is asked of the profile and bounds the fit
  // below.
  const int count = static_cast<int>(tuning::BandsOf(profile, ch).size());
  eqfit::FitOptions o;
  o.mode = mArgs.graphic ? eqfit::FitMode::kGraphic : eqfit::FitMode::kParametric;
  // Ten bands by default, never more than the output has: on an output with 11 bands, --bands 20
  // fits 11 and gives the warning below.
  o.bands = std::min(mArgs.bands.value_or(10), count);
  o.maxBoostDb = mArgs.maxBoost;
  // The 11-band outputs reach 200 Hz.
  o.loHz = mArgs.range ? mArgs.range->first : 20.0;
  o.hiHz = mArgs.range ? mArgs.range->second : (count <= tuning::kSmallBands ? 200.0 : 20000.0);
  if (mArgs.bands && *mArgs.bands > count)
    Warn("output " + std::to_string(*mArgs.channel) + " has " + std::to_string(count) + " bands; fitting " +
         std::to_string(count));
  const eqfit::FitResult r = eqfit::FitEq(measurement, target, count, o);
  // Must be copied before ApplyFit changes the profile in place; afterwards SendChanges would find
  // no difference and send nothing.
  const tuning::TuningProfile before = profile;
  eqfit::ApplyFit(r, o.mode, ch, profile);

  cJSON_AddNumberToObject(mJson, "rmsBeforeDb", std::round(r.rmsBeforeDb * 1000.0) / 1000.0);
  cJSON_AddNumberToObject(mJson, "rmsAfterDb", std::round(r.rmsAfterDb * 1000.0) / 1000.0);
  cJSON_AddStringToObject(mJson, "mode", mArgs.graphic ? "graphic" : "peq");
  cJSON* bands = cJSON_AddArrayToObject(mJson, "bands");
  for (const eqfit::BandValues& b : r.bands) {
    cJSON* o2 = cJSON_CreateObject();
    cJSON_AddNumberToObject(o2, "freq", b.freq);
    cJSON_AddNumberToObject(o2, "gainDb", std::round(b.gainDb * 10.0) / 10.0);
    cJSON_AddNumberToObject(o2, "q", std::round(b.q * 10.0) / 10.0);
    cJSON_AddItemToArray(bands, o2);
  }
  if (!mArgs.json) {
    mOut << "RMS error " << Number(o.loHz, 0) << " Hz to " << Number(o.hiHz, 0) << " Hz: before "
         << Number(r.rmsBeforeDb, 2) << " dB, after " << Number(r.rmsAfterDb, 2) << " dB\n";
    // Numbers the lines printed, not the places in the result: in peq mode bands with 0 dB are
    // passed over, so gains of -3, 0 and 2 dB print as band 1 and band 2. Graphic mode prints
    // every band, and the JSON lists them all in both modes.
    int n = 1;
    for (const eqfit::BandValues& b : r.bands)
      if (b.gainDb != 0.0f || mArgs.graphic)
        mOut << "band " << n++ << ": " << b.freq << " Hz, " << Number(b.gainDb, 1) << " dB, Q " << Number(b.q, 1)
             << "\n";
  }
  if (toDevice) {
    int sent = 0, missed = 0;
    SendChanges(*link, before, profile, ch, sent, missed);
    cJSON_AddNumberToObject(mJson, "commandsSent", sent);
    if (missed > 0)
      return Fail(kExitFailed, "the processor did not confirm " + std::to_string(missed) + " of " +
                                   std::to_string(sent) + " commands");
    if (!mArgs.json) mOut << "sent " << sent << " commands into the live settings of output " << *mArgs.channel << "\n";
    return Finish(kExitOk);
  }
  // An export holds only the filters of this output, while --into writes a whole scene with the
  // fitted output in it.
  if (!mArgs.exportPath.empty()) {
    if (!platform::WriteFileAtomically(mArgs.exportPath, eqfit::ExportFilterList(profile, ch)))
      return Fail(kExitFailed, "cannot write " + mArgs.exportPath);
    if (!mArgs.json) mOut << "wrote the fitted bands as filters into " << mArgs.exportPath << "\n";
    return Finish(kExitOk);
  }
  // Only --into is left at this point, because exactly one target was required above.
  if (!platform::WriteFileAtomically(mArgs.into, profiles::ProfileFile::SceneDocument(profile)))
    return Fail(kExitFailed, "cannot write " + mArgs.into);
  if (!mArgs.json) mOut << "wrote output " << *mArgs.channel << " into " << mArgs.into << "\n";
  return Finish(kExitOk);
}

int EqfitRunner::Run() {
  const auto& w = mArgs.words;
  // Fit is chosen before the check of bad and so makes that check itself. The guards on the size
  // of words are needed because Parse may have stopped before it reached any operand.
  if (!w.empty() && w[0] == "fit") return Fit();
  const std::string sub = w.size() > 1 ? w[1] : std::string();
  // Added before the checks, so that the JSON of a usage error also names the command.
  cJSON_AddStringToObject(mJson, "command", ("filters " + sub).c_str());
  if (!mArgs.bad.empty()) return Usage(mArgs.bad);
  if (sub == "import") return Import();
  if (sub == "export") return Export();
  return Usage(sub.empty() ? "filters needs import or export" : "unknown filters command '" + sub + "'");
}

}  // namespace

// An empty result means that the command is not one of these two and nothing has been written,
// which leaves the caller free to try others.
std::optional<int> RunEqfitCommand(const std::vector<std::string>& args, const CliEnv& env) {
  const std::string cmd = CommandOf(args);
  if (cmd != "filters" && cmd != "fit") return std::nullopt;
  // Help is looked for before parsing, so it is given even when the rest of the line is incomplete
  // or wrong, and it counts as success.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      *env.out << kFiltersUsage;
      return kExitOk;
    }
  EqfitRunner runner(env, Parse(args));
  return runner.Run();
}

}  // namespace cli
