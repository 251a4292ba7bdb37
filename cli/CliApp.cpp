/*
 * Carries out one command line of the tool, from its arguments to an exit code. RunCli offers the
 * arguments to RunEqfitCommand first and otherwise gives them to a Runner, which separates options
 * from words, checks the device and dispatches to one method per command. Commands that talk to
 * the processor build a Connection, and apart from flash they go through ConnectAndRead before
 * using its session. Results gather in one JSON object, which Finish prints under --json, so a
 * path should end in a single Finish, directly or through Usage or Fail. Align and diff receive a
 * CommandContext instead.
 */
#include "cli/CliApp.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "cli/CommandContext.h"
#include "cli/ConsoleDialogs.h"
#include "cli/EqfitCommands.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"
#include "device/SocketTransport.h"
#include "device/WindowMessages.h"
#include "firmware/FirmwareUpgrade.h"
#include "firmware/UpgradeRunner.h"
#include "flows/HeadlessTuning.h"
#include "platform/Clock.h"
#include "profiles/ProfileFile.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"
#include "tuning/ModelHelpers.h"

namespace cli {

namespace {

constexpr const char* kUsage =
    "usage: tavrin-cli [--device hid|sim|socket:PATH] [--json] [--verbose] COMMAND\n"
    "commands:\n"
    "  info                      model, firmware, boot-loader and flash versions, scene names\n"
    "  read FILE.spf             read the processor's live settings into a scene profile file\n"
    "  push FILE.spf             send a scene profile file into the live settings\n"
    "  backup FILE.wpf           save the whole processor (ten scenes, names, live settings)\n"
    "  restore FILE.wpf          send a whole-device file back into the processor\n"
    "  scene list                the ten stored scenes\n"
    "  scene load N              make stored scene N (1-10) the live settings\n"
    "  scene save N NAME         store the live settings as scene N under NAME (8 characters)\n"
    "  scene delete N            erase stored scene N\n"
    "  flash FILE                update the firmware from an image file\n"
    "  factory-reset --yes       restore the factory settings\n"
    "  curve FILE.spf --channel N  output N's response curve as CSV (frequency in Hz, dB)\n"
    "  filters import|export ...   filter lists in and out (tavrin-cli filters --help)\n"
    "  fit MEASUREMENT --channel N ...  the EQ fitted to a measurement (tavrin-cli fit --help)\n"
    "  diff A B                  what differs between two of: FILE.spf, FILE.wpf, FILE.wpf#N, device,\n"
    "                            scene:N (exit 0 the same, 1 different)\n"
    "  align --distances D1,...,D8 [--unit cm|in] [--temperature C] (--into OUT.spf [--from BASE.spf] | --device)\n"
    "                            delays from the speaker distances (exit 1 when refused)\n"
    "exit codes: 0 done, 1 failed, 2 usage, 3 no processor found (or no permission to open it),\n"
    "4 processor of another model or not answering\n";

// The access rule that lets the user at the seat open the processor; installed by the package.
constexpr const char* kUdevRule = "70-tavrin.rules";

// How long a processor restarting after an update may stay away, and how often to look for it.
constexpr uint32_t kComeBackLimitMs = 60000;
// At this pace the limit above leaves room for at most 60000 / 500 = 120 tries, fewer once the
// handshakes take their time.
constexpr uint32_t kComeBackPollMs = 500;
// A processor that has taken its image restarts within this time.
constexpr uint32_t kRebootSettleMs = 1500;

// The result is well-formed UTF-8 for any input, because a surrogate without its partner is
// replaced rather than copied.
std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low
      // half is then skipped so that it is not taken for a lone one.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A half without its partner has no UTF-8 form, so the replacement character stands in for
      // it.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// False for text that is not well-formed UTF-8.
bool Utf8ToUtf16(const std::string& s, std::u16string& out) {
  // On a false return, out may hold the characters decoded before the fault, so callers use it
  // only after true.
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    uint32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      // Reached by a continuation byte where a character should start, and by F8 and above, which
      // start none.
      return false;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if (c >= 0x10000) {
      // The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
      // D83D and whose lower ten give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return true;
}

// Digits only, so a sign, a space or an empty string yields nothing. Leading zeros pass: "007" is
// 7. The bounds lo and hi are both allowed.
std::optional<int> ParseNumber(const std::string& s, int lo, int hi) {
  // Six digits reach 999999 at most, so the sum below cannot overflow an int.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

struct Options {
  std::string device = "hid";
  bool json = false;
  bool verbose = false;
  // Lets factory-reset go ahead, and is also handed to the console dialogs.
  bool yes = false;
  std::optional<int> channel;
  std::vector<std::string> words;  // the command and its operands
};

// The device link with the session on top; ends the connection whatever happens.
class Connection {
 public:
  Connection(std::unique_ptr<device::HidTransport> transport, ConsoleDialogs& dialogs)
      : mLink(std::move(transport)), mTuning(mLink, &dialogs) {}
  ~Connection() {
    mLink.DisableCmdQueue();
    // An upgrade cut short must not keep the link from saying goodbye.
    mLink.SetUpgradeState(device::UPG_IDLE);
    mLink.CloseHIDDevice(true);
  }
  device::DspDevice& Link() { return mLink; }
  tuning::HeadlessTuning& Tuning() { return mTuning; }
  tuning::TuningSession& Session() { return mTuning.Session(); }

 private:
  // Declared before mTuning, which is built on this link: members are constructed in this order
  // and destroyed in reverse, so the link outlives the session that uses it.
  device::DspDevice mLink;
  tuning::HeadlessTuning mTuning;
};

// Serves one command line. The JSON object and the options build up during Run and are not reset,
// so a second Run needs a new Runner. The environment is held by reference and must outlive it.
class Runner {
 public:
  explicit Runner(const CliEnv& env) : mEnv(env), mOut(*env.out), mErr(*env.err), mJson(cJSON_CreateObject()) {}
  ~Runner() { cJSON_Delete(mJson); }

  int Run(const std::vector<std::string>& args);

 private:
  int Usage(const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n" << kUsage;
    return Finish(kExitUsage, why);
  }
  int Fail(int code, const std::string& why) {
    mErr << "tavrin-cli: " << why << "\n";
    return Finish(code, why);
  }
  // Completes the JSON object and prints it. Calling it twice would add "ok" and "exitCode" again
  // and print two documents, which is why callers return its value straight away.
  int Finish(int code, const std::string& error = {}) {
    if (mOpt.json) {
      cJSON_AddBoolToObject(mJson, "ok", code == kExitOk);
      cJSON_AddNumberToObject(mJson, "exitCode", code);
      if (!error.empty()) cJSON_AddStringToObject(mJson, "error", error.c_str());
      char* text = cJSON_PrintUnformatted(mJson);
      if (text != nullptr) {
        mOut << text << "\n";
        cJSON_free(text);
      }
    }
    mOut.flush();
    return code;
  }
  // Without a flag in the environment a run cannot be interrupted, and this stays false.
  bool Interrupted() const { return mEnv.interrupted != nullptr && mEnv.interrupted->load(); }
  // On a terminal each text erases the one before and leaves the cursor on the same line;
  // elsewhere it is a line of its own, and only with --verbose. EndProgress has to follow before
  // other text goes to the terminal.
  void Progress(const std::string& text) {
    if (mEnv.errIsTerminal || mOpt.verbose)
      mErr << (mEnv.errIsTerminal ? "\r\033[K" : "") << text << (mEnv.errIsTerminal ? "" : "\n") << std::flush;
  }
  void EndProgress() {
    if (mEnv.errIsTerminal) mErr << "\r\033[K" << std::flush;
  }

  // The testing aid of CliEnv::clockScale, for the virtual processors only.
  void ApplyClockScale();
  std::unique_ptr<device::HidTransport> MakeTransport();
  // Exit 3: no processor, or one this user may not open.
  int NoProcessor(device::DspDevice& link);
  // Opens and reads out the processor; an exit code when the command cannot go on.
  std::optional<int> ConnectAndRead(Connection& c, bool requireComplete);
  // where: the part of the processor that went unanswered first, when known.
  std::optional<int> CheckComplete(tuning::TuningSession& s, const char* what, const std::string& where = {});
  // The exit of a push or restore that was not confirmed whole: how many commands went
  // unconfirmed, and why it stopped early.
  int PushFailed(const tuning::TuningSession& s, const std::string& path, const std::string& what,
                 device::Outcome outcome);

  int Info();
  int Read(const std::string& path);
  int Push(const std::string& path);
  int Backup(const std::string& path);
  int Restore(const std::string& path);
  int SceneCommand();
  int Flash(const std::string& path);
  int FactoryReset();
  int Curve(const std::string& path);
  // Commands kept in source files of their own (CommandContext.h).
  int OwnFile(int (*command)(const CommandContext&));

  void AddScenes(const tuning::TuningSession& s);

  const CliEnv& mEnv;
  std::ostream& mOut;
  std::ostream& mErr;
  Options mOpt;
  // Owned by the Runner and deleted in its destructor; items added to it are freed with it.
  cJSON* mJson;
  // Null until Run has parsed the options, since its constructor needs the value of --yes.
  // Commands dereference it and so must start after that point.
  std::unique_ptr<ConsoleDialogs> mDialogs;
};

// Changes the clock of the whole process, so it has to run before a transport or a link starts to
// wait. A bad value draws a warning and leaves the clock as it was.
void Runner::ApplyClockScale() {
  if (mEnv.clockScale.empty()) return;
  if (mOpt.device == "hid") {
    mErr << "tavrin-cli: warning: TAVRIN_CLOCK_SCALE is ignored with --device hid: a real processor needs its full "
            "waits\n";
    return;
  }
  char* end = nullptr;
  const double s = std::strtod(mEnv.clockScale.c_str(), &end);
  // The value must be a number to its last character, and above 0 up to 1: "0.01" is used, while
  // "0", "2" and "0.5x" are not.
  if (end != mEnv.clockScale.c_str() && *end == '\0' && s > 0.0 && s <= 1.0)
    platform::Clock::Process().SetScale(s);
  else
    mErr << "tavrin-cli: warning: TAVRIN_CLOCK_SCALE=" << mEnv.clockScale << " is not a number in (0, 1]; ignored\n";
}

// Null means an unknown device name. Run applies the same test to the name before it dispatches,
// so the commands use the result unchecked.
std::unique_ptr<device::HidTransport> Runner::MakeTransport() {
  const std::string& d = mOpt.device;
  if (d == "hid") return mEnv.hidTransport ? mEnv.hidTransport() : std::make_unique<device::HidApiTransport>();
  if (d == "sim") {
    // A processor supplied by the environment is shared, so its state lasts beyond this transport.
    // Otherwise each call makes a fresh demo processor, and nothing saved in it is kept for the
    // next run.
    auto processor =
        mEnv.simProcessor ? mEnv.simProcessor : std::make_shared<sim::VirtualProcessor>(sim::SimConfig::Demo());
    return std::make_unique<sim::SimTransport>(processor);
  }
  // The prefix is seven characters long, so a size above 7 means that a path follows it.
  if (d.rfind("socket:", 0) == 0 && d.size() > 7) return std::make_unique<device::SocketTransport>(d.substr(7));
  return nullptr;
}

// The transport's denied node tells a processor that is plugged in but closed to this user from
// none at all. Both end with the same exit code; the JSON tells them apart by "deniedNode".
int Runner::NoProcessor(device::DspDevice& link) {
  const std::string node = link.Transport().DeniedNode();
  if (node.empty()) return Fail(kExitNoProcessor, "no processor found");
  cJSON_AddStringToObject(mJson, "deniedNode", node.c_str());
  return Fail(
      kExitNoProcessor,
      std::string("a processor is plugged in, but this user may not open ") + node + ".\nInstall the access rule " +
          kUdevRule + " (the package puts it in /usr/lib/udev/rules.d;\n" + "from the source tree: sudo cp dist/" +
          kUdevRule + " /etc/udev/rules.d/), then run\n" +
          "  sudo udevadm control --reload-rules && sudo udevadm trigger\n" +
          "or plug the processor in again. The rule gives the node to the user logged in at this\ncomputer's screen.");
}

// Returns nothing when the work was complete. The causes are tested before the count of missed
// replies, because an interrupted or lost connection can leave replies out as well, and the bare
// count would hide the reason.
std::optional<int> Runner::CheckComplete(tuning::TuningSession& s, const char* what, const std::string& where) {
  if (Interrupted()) return Fail(kExitFailed, "interrupted");
  const std::string in = where.empty() ? std::string() : " (in " + where + ")";
  if (s.LinkLost()) return Fail(kExitFailed, std::string("the processor was disconnected during ") + what + in);
  if (s.StoppedAnswering())
    return Fail(kExitFailed, std::string("the processor stopped answering during ") + what + in);
  if (s.MissedReplies() > 0) {
    // Name what is missing: a reply lost twice over is worth telling the user which one it was.
    std::string which;
    const auto& missing = s.MissingQueries();
    constexpr size_t kNamed = 4;
    // Names the first four at most: with six missing, the text is four names and then an ellipsis.
    for (size_t i = 0; i < missing.size() && i < kNamed; ++i) which += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > kNamed) which += ", ...";
    return Fail(kExitFailed, std::string("the processor left ") + std::to_string(s.MissedReplies()) +
                                 " replies out during " + what + (which.empty() ? "" : ": " + which) +
                                 (where.empty() ? "" : ", the first in " + where + "; nothing was written"));
  }
  return std::nullopt;
}

// Picks one message for an unconfirmed push, from the most specific cause to the least. The two
// counts go into the JSON in each case, even where the text leaves them out.
int Runner::PushFailed(const tuning::TuningSession& s, const std::string& path, const std::string& what,
                       device::Outcome outcome) {
  const int missed = s.MissedReplies();
  const int sent = s.CommandsSent();
  cJSON_AddNumberToObject(mJson, "commandsSent", sent);
  cJSON_AddNumberToObject(mJson, "commandsUnconfirmed", missed);
  // With nothing sent there is no processor trouble to report: loading the file is what failed.
  if (sent == 0) return Fail(kExitFailed, "cannot load " + path);
  const std::string count = std::to_string(missed) + " of " + std::to_string(sent) + " commands";
  if (Interrupted())
    return Fail(kExitFailed, "interrupted during " + what + " after " + std::to_string(sent) + " commands (" +
                                 std::to_string(missed) + " not confirmed)");
  if (s.LinkLost()) return Fail(kExitFailed, "the processor was disconnected during " + what);
  if (s.StoppedAnswering())
    return Fail(kExitFailed, "the processor stopped answering during " + what + "; " + count +
                                 " sent were not confirmed, the rest were not sent");
  if (outcome.IsRefused())
    return Fail(kExitFailed, "the processor refused " + count + " of " + what + " (it is not ready)");
  return Fail(kExitFailed, "the processor did not confirm " + count + " of " + what);
}

// An empty result means go on; a value is the exit code of a failure already reported, which the
// caller just returns. Commands that only send or change something pass false, since gaps in the
// read-out do not spoil their result.
std::optional<int> Runner::ConnectAndRead(Connection& c, bool requireComplete) {
  tuning::TuningSession& s = c.Session();
  s.SetCancelFlag(mEnv.interrupted);
  // The callback keeps this Runner's address. That holds because each Connection is local to a
  // command method and ends before the Runner does.
  s.SetProgress([this](const char* step, int done, int total) {
    Progress(total > 0 ? std::string(step) + " " + std::to_string(done) + " of " + std::to_string(total)
                       : std::string(step) + "...");
  });
  Progress("reading the processor...");
  const tuning::ConnectResult r = s.Connect();
  EndProgress();
  // A reference into the session's model, so it shows the values that Connect has just read.
  const tuning::TuningProfile& live = s.Model().live;
  const int reported = s.Applier().ReportedModel();
  switch (r) {
    case tuning::ConnectResult::kNoDevice:
      return NoProcessor(c.Link());
    case tuning::ConnectResult::kNoAnswer:
      return Fail(kExitWrongProcessor, "the processor does not answer");
    case tuning::ConnectResult::kAbnormal:
      return Fail(kExitWrongProcessor,
                  "the processor reports that it is out of order (it may wait in its boot loader: try flash)");
    case tuning::ConnectResult::kWrongModel:
      cJSON_AddNumberToObject(mJson, "model", reported);
      return Fail(kExitWrongProcessor, "the processor is model " + std::to_string(reported) +
                                           "; this tool works with model " + std::to_string(tuning::kSupportedModel));
    case tuning::ConnectResult::kBusy:
      return Fail(kExitFailed, "a firmware update is using the processor");
    // Old firmware is only warned about and the command goes on.
    case tuning::ConnectResult::kFirmwareTooOld:
      mErr << "tavrin-cli: warning: firmware " << live.mainVersion << "." << live.slaveVersion
           << " is older than 15.2 and must be updated (tavrin-cli flash)\n";
      break;
    case tuning::ConnectResult::kConnected:
      break;
  }
  if (mOpt.verbose)
    mErr << "connected: model " << live.model << ", firmware " << live.mainVersion << "." << live.slaveVersion << "\n";
  if (requireComplete) return CheckComplete(s, "the read-out");
  if (Interrupted()) return Fail(kExitFailed, "interrupted");
  return std::nullopt;
}

void Runner::AddScenes(const tuning::TuningSession& s) {
  // Scene k has bit k - 1: scene 3 is tested with 1 << 2 = 4.
  const int valid = s.Applier().SceneValidMask();
  cJSON* scenes = cJSON_AddArrayToObject(mJson, "scenes");
  for (int k = 1; k <= tuning::kSceneCount; ++k) {
    const std::string name = Utf16ToUtf8(tuning::SceneNameText(s.Model().sceneName[k - 1]));
    // A name is enough to count as stored, even when the scene's bit is not set.
    const bool stored = (valid & (1 << (k - 1))) != 0 || !name.empty();
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "number", k);
    cJSON_AddStringToObject(o, "name", name.c_str());
    cJSON_AddBoolToObject(o, "stored", stored);
    // The array takes ownership of the object, so it is not deleted here.
    cJSON_AddItemToArray(scenes, o);
    if (!mOpt.json)
      mOut << "  " << (k < 10 ? " " : "") << k << "  "
           << (!stored        ? std::string("-")
               : name.empty() ? std::string("(no name)")
                              : name)
           << "\n";
  }
}

int Runner::Info() {
  Connection c(MakeTransport(), *mDialogs);
  if (auto code = ConnectAndRead(c, true)) return *code;
  tuning::TuningSession& s = c.Session();
  device::DspDevice& link = c.Link();
  // Both versions are requested before either result is tested, so one failure does not stop the
  // other request.
  const bool bl = link.Get_Bootloader_Version();
  const bool fl = link.Get_Flash_Version();
  // Lets the receiver work off the pending messages before the flash version is read from the
  // applier below.
  c.Tuning().Receiver().Drain();
  if (!bl || !fl) return Fail(kExitFailed, "the processor did not report its versions");
  const tuning::TuningProfile& live = s.Model().live;
  const auto& f = s.Applier().FlashVersion();
  char firmware[32], flash[48];
  std::snprintf(firmware, sizeof firmware, "%d.%d", live.mainVersion, live.slaveVersion);
  // Four numbers of two digits each, run together: 1, 2, 3, 4 prints as 01020304.
  std::snprintf(flash, sizeof flash, "%02d%02d%02d%02d", f[0], f[1], f[2], f[3]);
  const bool old = tuning::IsFirmwareTooOld(live.mainVersion, live.slaveVersion);
  cJSON_AddNumberToObject(mJson, "model", live.model);
  cJSON_AddStringToObject(mJson, "firmware", firmware);
  cJSON_AddBoolToObject(mJson, "updateRequired", old);
  cJSON_AddNumberToObject(mJson, "bootLoader", link.GetBootloaderVersion());
  cJSON_AddStringToObject(mJson, "flash", flash);
  if (!mOpt.json) {
    mOut << "model        " << live.model << "\n";
    mOut << "firmware     " << firmware << (old ? "  (older than 15.2: update required)" : "") << "\n";
    mOut << "boot loader  " << static_cast<int>(link.GetBootloaderVersion()) << "\n";
    mOut << "flash        " << flash << "\n";
    mOut << "scenes\n";
  }
  AddScenes(s);
  return Finish(kExitOk);
}

int Runner::Read(const std::string& path) {
  Connection c(MakeTransport(), *mDialogs);
  // A complete read-out is demanded here: after a lost reply the file would hold a value that the
  // processor never reported.
  if (auto code = ConnectAndRead(c, true)) return *code;
  cJSON_AddStringToObject(mJson, "file", path.c_str());
  if (!c.Session().SaveSceneFile(path)) return Fail(kExitFailed, "cannot write " + path);
  if (!mOpt.json) mOut << "read the processor into " << path << "\n";
  return Finish(kExitOk);
}

int Runner::Push(const std::string& path) {
  // The file is checked before the processor is touched.
  tuning::TuningProfile probe;
  if (!profiles::ProfileFile(0, mDialogs.get()).ReadSceneFile(path, probe))
    return Fail(kExitFailed, "cannot load " + path);
  Connection c(MakeTransport(), *mDialogs);
  // Gaps in the read-out are accepted, as the live settings are about to be replaced by the file.
  if (auto code = ConnectAndRead(c, false)) return *code;
  tuning::TuningSession& s = c.Session();
  Progress("sending the profile...");
  // Reads the file a second time; the probe above served only as a check and is not what gets
  // sent.
  const device::Outcome pushed = s.LoadSceneFileAndPush(path);
  EndProgress();
  cJSON_AddStringToObject(mJson, "file", path.c_str());
  if (!pushed.IsAnswered()) return PushFailed(s, path, "the push", pushed);
  if (!mOpt.json) mOut << "sent " << path << " into the live settings\n";
  return Finish(kExitOk);
}

int Runner::Backup(const std::string& path) {
  Connection c(MakeTransport(), *mDialogs);
  if (auto code = ConnectAndRead(c, true)) return *code;
  tuning::TuningSession& s = c.Session();
  // The reason is told once, below, with the details a dialog does not carry.
  mDialogs->SetQuiet(true);
  const bool ok = s.SaveWholeDevice(path);
  mDialogs->SetQuiet(false);
  EndProgress();
  if (!ok) {
    // Looks for a cause on the processor's side first. If there is none, the read was whole and it
    // was the writing of the file that failed.
    if (auto code = CheckComplete(s, "the backup", s.MissedDuring())) return *code;
    return Fail(kExitFailed, "cannot write " + path);
  }
  cJSON_AddStringToObject(mJson, "file", path.c_str());
  if (!mOpt.json) mOut << "saved the whole processor into " << path << "\n";
  return Finish(kExitOk);
}

int Runner::Restore(const std::string& path) {
  auto probe = std::make_unique<tuning::SceneSet>();
  if (!profiles::ProfileFile(0, mDialogs.get()).ReadWholeFile(path, *probe))
    return Fail(kExitFailed, "cannot load " + path);
  // The parsed scenes were needed only to prove the file readable; LoadWholeFileAndPush reads it
  // again, so the memory is released before the connection opens.
  probe.reset();
  Connection c(MakeTransport(), *mDialogs);
  if (auto code = ConnectAndRead(c, false)) return *code;
  tuning::TuningSession& s = c.Session();
  const device::Outcome restored = s.LoadWholeFileAndPush(path);
  EndProgress();
  cJSON_AddStringToObject(mJson, "file", path.c_str());
  if (!restored.IsAnswered()) return PushFailed(s, path, "the restore", restored);
  if (!mOpt.json) mOut << "restored the whole processor from " << path << "\n";
  return Finish(kExitOk);
}

// Checks the subcommand, the number and the name before connecting, so a typing mistake never
// reaches the processor. The three changing subcommands then wait for the processor's confirmation
// before they report success.
int Runner::SceneCommand() {
  const auto& w = mOpt.words;
  if (w.size() < 2) return Usage("scene needs list, load, save or delete");
  const std::string& sub = w[1];
  std::optional<int> k;
  std::u16string name;
  if (sub == "list") {
    if (w.size() != 2) return Usage("scene list takes no operands");
  } else if (sub == "load" || sub == "delete" || sub == "save") {
    if (w.size() != (sub == "save" ? 4u : 3u))
      return Usage("scene " + sub + " needs " + (sub == "save" ? "N NAME" : "N"));
    // Set for load, save and delete alike, so k can be dereferenced below once list has returned.
    k = ParseNumber(w[2], 1, tuning::kSceneCount);
    if (!k) return Usage("scene numbers run from 1 to 10");
    if (sub == "save") {
      if (!Utf8ToUtf16(w[3], name) || name.empty()) return Usage("the scene name is not valid text");
      // The processor keeps 16 bytes of its code page and the tool 8 UTF-16 units: refuse rather
      // than store a different name than the one asked for.
      tuning::SceneName entry{};
      tuning::SetSceneName(entry, name);
      // Encodes the name as the processor would keep it and decodes it again; a character lost or
      // cut on the way makes the two texts differ.
      const auto bytes = tuning::SceneNameToDevice(entry);
      const tuning::SceneName stored =
          tuning::SceneNameFromDevice(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const std::u16string back(tuning::SceneNameText(stored));
      // The length needs a test of its own: a name already shortened in entry could come back
      // unchanged and pass the comparison.
      if (name.size() > tuning::kSceneNameUnits || std::u16string(tuning::SceneNameText(entry)) != back)
        return Usage(
            "scene names hold at most 8 characters that the processor's code page (CP936) can store, "
            "16 bytes at most");
    }
  } else {
    return Usage("unknown scene command '" + sub + "'");
  }

  Connection c(MakeTransport(), *mDialogs);
  // Only list shows what was read, so only it insists on a complete read-out.
  if (auto code = ConnectAndRead(c, sub == "list")) return *code;
  tuning::TuningSession& s = c.Session();
  cJSON_AddStringToObject(mJson, "scene", sub.c_str());
  if (sub == "list") {
    AddScenes(s);
    return Finish(kExitOk);
  }
  cJSON_AddNumberToObject(mJson, "number", *k);
  if (sub == "load") {
    Progress("loading scene " + std::to_string(*k) + "...");
    const device::Outcome loaded = s.LoadScene(*k);
    EndProgress();
    // A refusal is an answer too, so it is told apart before the tests for silence and a lost
    // link.
    if (loaded.IsRefused()) return Fail(kExitFailed, "the processor refused to load scene " + std::to_string(*k));
    if (!loaded.IsAnswered()) {
      if (auto code = CheckComplete(s, "the scene load")) return *code;
      return Fail(kExitFailed, "the processor did not load scene " + std::to_string(*k));
    }
    if (!mOpt.json) mOut << "scene " << *k << " is now the live settings\n";
  } else if (sub == "save") {
    tuning::SceneName entry{};
    tuning::SetSceneName(entry, name);
    const device::Outcome saved = s.SaveScene(*k, entry);
    // Processes the waiting messages first, so that the scene acknowledgement is there for
    // TakeSceneAck to find.
    c.Tuning().Receiver().Drain();
    if (saved.IsRefused())
      return Fail(kExitFailed, "the processor refused to save scene " + std::to_string(*k) + " (it is not ready)");
    // Two things must agree: the command was answered, and an acknowledgement arrived for this
    // very scene number.
    if (!saved.IsAnswered() || !c.Tuning().TakeSceneAck(device::WM_SCENE_VALUE, *k)) {
      if (s.LinkLost())
        return Fail(kExitFailed, "the processor was disconnected while saving scene " + std::to_string(*k));
      return Fail(kExitFailed, "the processor did not confirm saving scene " + std::to_string(*k));
    }
    cJSON_AddStringToObject(mJson, "name", w[3].c_str());
    if (!mOpt.json) mOut << "saved the live settings as scene " << *k << " \"" << w[3] << "\"\n";
  } else {
    const device::Outcome deleted = s.DeleteScene(*k);
    if (deleted.IsRefused())
      return Fail(kExitFailed, "the processor refused to delete scene " + std::to_string(*k) + " (it is not ready)");
    // The same pair of conditions as for saving, with the message for a deleted scene.
    if (!deleted.IsAnswered() || !c.Tuning().TakeSceneAck(device::WM_SCENE_DELETED, *k))
      return Fail(kExitFailed, "the processor did not confirm deleting scene " + std::to_string(*k));
    if (!mOpt.json) mOut << "deleted scene " << *k << "\n";
  }
  return Finish(kExitOk);
}

// Updates the firmware in three stages: a bare handshake, the transfer by UpgradeRunner, and a
// wait for the processor to restart and answer again. It avoids ConnectAndRead, which treats a
// processor in its boot loader as a failure although flash is its remedy.
int Runner::Flash(const std::string& path) {
  {
    // Opened only to find out whether the file can be read, before the processor is touched; the
    // runner gets the path and not this handle.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return Fail(kExitFailed, "cannot open " + path);
    std::fclose(f);
  }
  Connection c(MakeTransport(), *mDialogs);
  device::DspDevice& link = c.Link();
  tuning::HeadlessTuning& t = c.Tuning();
  tuning::TuningSession& s = t.Session();
  // No read-out: a processor waiting in its boot loader answers only the handshake.
  link.OpenHIDDevice();
  if (!link.IsDeviceOpen()) return NoProcessor(link);
  link.DisableCmdQueue();
  link.PC_Connect(1);
  if (!link.Hand_Connect()) return Fail(kExitWrongProcessor, "the processor does not answer");
  t.Receiver().Drain();
  const tuning::TuningProfile& live = s.Model().live;
  // The model is compared only after a good handshake. A processor that answers but reports itself
  // out of order is let through, because an update may be what it needs.
  if (link.IsHandshakeOk() && live.model != tuning::kSupportedModel) {
    cJSON_AddNumberToObject(mJson, "model", live.model);
    return Fail(kExitWrongProcessor, "the processor is model " + std::to_string(live.model) +
                                         "; this tool works with model " + std::to_string(tuning::kSupportedModel));
  }
  // Stays "unknown" when the old firmware could not state its version.
  char before[32] = "unknown";
  if (link.IsHandshakeOk()) std::snprintf(before, sizeof before, "%d.%d", live.mainVersion, live.slaveVersion);
  cJSON_AddStringToObject(mJson, "firmwareBefore", before);

  Progress("preparing the update (the processor restarts into its update mode)...");
  // The runner takes its cancel flag by reference, so this constant stands in when the environment
  // has none.
  const std::atomic<bool> never{false};
  // Below any real percentage, so that 0 % is drawn as well.
  int shown = -1;
  firmware::UpgradeRunner runner(link);
  const firmware::RunOutcome out = runner.Run(
      path, mEnv.interrupted != nullptr ? *mEnv.interrupted : never, [this] { EndProgress(); },
      [&](int p) {
        // Redraws only when the number changes, and only on a terminal, so logs do not fill with
        // bars.
        if (p == shown || !mEnv.errIsTerminal) return;
        // The bar has 40 cells: 55 % fills 55 * 40 / 100 = 22 and leaves 18 dots.
        const int filled = p * 40 / 100;
        mErr << "\r[" << std::string(filled, '#') << std::string(40 - filled, '.') << "] " << p << "%" << std::flush;
        shown = p;
      });
  switch (out.result) {
    case firmware::RunResult::kStartFailed:
      EndProgress();
      // Tells apart the reasons for not starting: an unreadable file, an image of the wrong kind,
      // a processor that stayed away, and otherwise a refusal.
      switch (out.startCode) {
        case firmware::LOAD_CANNOT_OPEN:
          return Fail(kExitFailed, "cannot read " + path);
        case firmware::LOAD_INVALID:
          return Fail(kExitFailed, path + " is not a firmware image for this processor");
        case firmware::LOAD_NO_DEVICE:
          return Fail(kExitFailed, "the processor did not come back in its update mode");
        default:
          return Fail(kExitFailed, "the processor refused the update");
      }
    case firmware::RunResult::kCancelled:
      EndProgress();
      return Fail(kExitFailed, "interrupted: the processor waits in its update mode for a complete image");
    case firmware::RunResult::kFailed:
      EndProgress();
      if (out.failure == firmware::FailReason::kStalled)
        return Fail(kExitFailed, "the update failed: the processor stopped answering");
      if (out.failure == firmware::FailReason::kGone)
        return Fail(kExitFailed, "the processor was disconnected during the update; run flash again once it is back");
      return Fail(kExitFailed, "the update failed; the processor waits in its update mode: run flash again");
    case firmware::RunResult::kDone:
      break;
  }
  // Moves to a new line so that the next progress text does not erase the finished bar.
  if (mEnv.errIsTerminal) mErr << "\n";

  // The processor restarts with the new firmware; look for it again.
  Progress("waiting for the processor to restart...");
  // The pause comes before the first look, so the loop does not greet the processor while it has
  // yet to restart.
  link.GetClock().SleepMs(kRebootSettleMs);
  link.CloseHIDDevice(false);
  const int64_t until = link.GetClock().NowMs() + kComeBackLimitMs;
  bool back = false;
  // Tries to open and greet the processor until it answers, the limit passes or the user
  // interrupts. After an interruption back is still false, so the run ends as a failure below.
  while (!Interrupted() && link.GetClock().NowMs() < until) {
    link.OpenHIDDevice();
    if (link.IsDeviceOpen()) {
      link.PC_Connect(1);
      back = link.Hand_Connect();
      if (back) break;
      // An opened link without a handshake is closed again, so the next round starts from a fresh
      // open.
      link.CloseHIDDevice(false);
    }
    link.GetClock().SleepMs(kComeBackPollMs);
  }
  EndProgress();
  if (!back) return Fail(kExitFailed, "the image was taken, but the processor did not come back");
  // Has the receiver apply the handshake's messages to the model; live refers to that model, so
  // the version printed below is the new one.
  t.Receiver().Drain();
  if (!link.IsHandshakeOk())
    return Fail(kExitFailed, "the image was taken, but the processor still reports that it is out of order");
  char after[32];
  std::snprintf(after, sizeof after, "%d.%d", live.mainVersion, live.slaveVersion);
  cJSON_AddStringToObject(mJson, "firmware", after);
  if (!mOpt.json) mOut << "firmware updated: " << before << " -> " << after << "\n";
  return Finish(kExitOk);
}

int Runner::FactoryReset() {
  // Refused before a connection is made, so forgetting --yes costs nothing.
  if (!mOpt.yes) return Usage("factory-reset erases every setting and stored scene: add --yes to go ahead");
  Connection c(MakeTransport(), *mDialogs);
  if (auto code = ConnectAndRead(c, false)) return *code;
  Progress("restoring the factory settings...");
  const device::Outcome reset = c.Session().ResetMcuFactoryDefault();
  EndProgress();
  if (reset.IsRefused()) return Fail(kExitFailed, "the processor refused the factory reset (it is not ready)");
  if (!reset.IsAnswered()) return Fail(kExitFailed, "the processor did not confirm the factory reset");
  if (!mOpt.json) mOut << "factory settings restored; the processor restarts\n";
  return Finish(kExitOk);
}

// Works from the file alone, without a connection, which is why Run skips the device check for
// this command.
int Runner::Curve(const std::string& path) {
  if (!mOpt.channel) return Usage("curve needs --channel N (1-8)");
  tuning::TuningProfile profile;
  if (!profiles::ProfileFile(0, mDialogs.get()).ReadSceneFile(path, profile))
    return Fail(kExitFailed, "cannot load " + path);
  dspmath::Curve freq{}, db{};
  // Outputs are numbered from 1 on the command line and from 0 in the profile.
  const int ch = *mOpt.channel - 1;
  if (!tuning::ComputeChannelCurve(profile, ch, freq, db))
    return Fail(kExitFailed, "channel " + std::to_string(*mOpt.channel) + " has no response to show");
  cJSON_AddNumberToObject(mJson, "channel", *mOpt.channel);
  cJSON* points = cJSON_AddArrayToObject(mJson, "points");
  if (!mOpt.json) mOut << "frequency,dB\n";
  char line[64];
  for (size_t i = 0; i < freq.size(); ++i) {
    // Each point is a pair of frequency and level in the JSON array, or one CSV line on the
    // output, but never both.
    if (mOpt.json) {
      cJSON* pt = cJSON_CreateArray();
      cJSON_AddItemToArray(pt, cJSON_CreateNumber(freq[i]));
      cJSON_AddItemToArray(pt, cJSON_CreateNumber(db[i]));
      cJSON_AddItemToArray(points, pt);
    } else {
      std::snprintf(line, sizeof line, "%.3f,%.4f\n", freq[i], db[i]);
      mOut << line;
    }
  }
  return Finish(kExitOk);
}

// Runs a command that sees only the CommandContext. The context is local and holds pointers to
// this Runner's streams and dialogs, so the command must not keep it after returning.
int Runner::OwnFile(int (*command)(const CommandContext&)) {
  CommandContext ctx;
  ctx.words = mOpt.words;
  ctx.json = mOpt.json;
  ctx.out = &mOut;
  ctx.err = &mErr;
  ctx.dialogs = mDialogs.get();
  // The connection lives only while fn runs, so the session handed to it must not be stored. A
  // failed connection is reported here and its code returned without calling fn.
  ctx.withProcessor = [this](const std::function<int(tuning::TuningSession&)>& fn) {
    Connection c(MakeTransport(), *mDialogs);
    if (auto code = ConnectAndRead(c, true)) return *code;
    return fn(c.Session());
  };
  return command(ctx);
}

// Sorts the arguments into options and words in any order, then dispatches on the first word. The
// parsing loop opens nothing, so each usage error found there comes before contact with a
// processor.
int Runner::Run(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      mOpt.json = true;
    } else if (a == "--verbose") {
      mOpt.verbose = true;
    } else if (a == "--yes") {
      mOpt.yes = true;
    } else if (a == "--help" || a == "-h") {
      mOut << kUsage;
      // Leaves without Finish, so help is plain text even after --json.
      return kExitOk;
    } else if (a == "--device" || a.rfind("--device=", 0) == 0) {
      // After align, --device also names its target: the processor (the one given here, if any).
      if (a == "--device" && !mOpt.words.empty() && mOpt.words[0] == "align") {
        // Kept as a word for align to see its target, while the device name after it goes into
        // mOpt.device and is not passed on.
        mOpt.words.push_back(a);
        // Only a following argument without a leading dash is taken as the device: "--device sim"
        // selects the virtual one, "--device --unit in" keeps the current choice.
        if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) mOpt.device = args[++i];
        continue;
      }
      if (a == "--device") {
        if (++i >= args.size()) return Usage("--device needs hid, sim or socket:PATH");
        mOpt.device = args[i];
      } else {
        // Skips the nine characters of "--device=".
        mOpt.device = a.substr(9);
      }
    } else if (a == "--channel") {
      if (++i >= args.size()) return Usage("--channel needs a number");
      mOpt.channel = ParseNumber(args[i], 1, tuning::kChannelCount);
      if (!mOpt.channel) return Usage("--channel takes an output number from 1 to 8");
    } else if (a.size() > 1 && a[0] == '-' && !mOpt.words.empty() &&
               (mOpt.words[0] == "diff" || mOpt.words[0] == "align")) {
      // Works only after the command word has been seen. The general options tested above, such as
      // --json, are still taken by the Runner and do not reach the command.
      mOpt.words.push_back(a);  // the command's own options (and negative numbers)
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else {
      mOpt.words.push_back(a);
    }
  }
  // Has to come before the dispatch, as the command methods use the dialogs without a test.
  mDialogs = std::make_unique<ConsoleDialogs>(mErr, mOpt.yes);
  if (mOpt.words.empty()) return Usage("no command given");
  const std::string& cmd = mOpt.words[0];
  cJSON_AddStringToObject(mJson, "command", cmd.c_str());
  const std::string& d = mOpt.device;
  // Must accept the same names as MakeTransport, which returns null for others.
  const bool knownDevice = d == "hid" || d == "sim" || (d.rfind("socket:", 0) == 0 && d.size() > 7);
  if (cmd != "curve" && !knownDevice) return Usage("unknown device '" + mOpt.device + "'");
  if (cmd != "curve") ApplyClockScale();
  // Counts the command word too, so n == 2 means one operand and n == 1 means none.
  const size_t n = mOpt.words.size();
  const bool oneFile = n == 2;
  if (cmd == "info") return n == 1 ? Info() : Usage("info takes no operands");
  if (cmd == "read") return oneFile ? Read(mOpt.words[1]) : Usage("read needs FILE.spf");
  if (cmd == "push") return oneFile ? Push(mOpt.words[1]) : Usage("push needs FILE.spf");
  if (cmd == "backup") return oneFile ? Backup(mOpt.words[1]) : Usage("backup needs FILE.wpf");
  if (cmd == "restore") return oneFile ? Restore(mOpt.words[1]) : Usage("restore needs FILE.wpf");
  if (cmd == "scene") return SceneCommand();
  if (cmd == "flash") return oneFile ? Flash(mOpt.words[1]) : Usage("flash needs FILE");
  if (cmd == "factory-reset") return n == 1 ? FactoryReset() : Usage("factory-reset takes no operands");
  if (cmd == "curve") return oneFile ? Curve(mOpt.words[1]) : Usage("curve needs FILE.spf --channel N");
  if (cmd == "diff") return OwnFile(RunDiff);
  if (cmd == "align") return OwnFile(RunAlign);
  return Usage("unknown command '" + cmd + "'");
}

}  // namespace

// The fitting commands get the first look at the arguments; an empty result means that the command
// is not one of theirs. The usage text lists filters and fit, but Run has no branch for them.
int RunCli(const std::vector<std::string>& args, const CliEnv& env) {
  if (auto code = RunEqfitCommand(args, env)) return *code;
  Runner runner(env);
  return runner.Run(args);
}

}  // namespace cli
