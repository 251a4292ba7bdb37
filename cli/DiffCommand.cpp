// tavrin-cli diff A B: what differs between two of a scene file, a whole-device file, a scene of
// a whole-device file, the processor's live settings and one of its stored scenes.

#include <cjson/cJSON.h>

#include <memory>
#include <optional>

#include "cli/CliApp.h"
#include "cli/CommandContext.h"
#include "cli/ConsoleDialogs.h"
#include "flows/TuningSession.h"
#include "profiles/ProfileFile.h"
#include "tuning/ProfileDiff.h"

namespace cli {
namespace {

// One side of the comparison.
struct Side {
  enum class Kind { kSceneFile, kWholeFile, kWholeFileScene, kDevice, kDeviceScene } kind{};
  std::string path;
  int scene = 0;
};

std::optional<int> SceneNumber(const std::string& s) {
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > tuning::kSceneCount) return std::nullopt;
  return v;
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// Parses one operand; an error text for usage errors.
std::optional<Side> ParseSide(const std::string& w, std::string& why) {
  Side side;
  if (w == "device") {
    side.kind = Side::Kind::kDevice;
    return side;
  }
  if (w.rfind("scene:", 0) == 0) {
    const auto k = SceneNumber(w.substr(6));
    if (!k) {
      why = "scenes of the processor are scene:1 to scene:10";
      return std::nullopt;
    }
    side.kind = Side::Kind::kDeviceScene;
    side.scene = *k;
    return side;
  }
  const size_t hash = w.rfind('#');
  if (hash != std::string::npos && EndsWith(w.substr(0, hash), ".wpf")) {
    const auto k = SceneNumber(w.substr(hash + 1));
    if (!k) {
      why = "the scenes of a whole-device file are FILE.wpf#1 to FILE.wpf#10";
      return std::nullopt;
    }
    side.kind = Side::Kind::kWholeFileScene;
    side.path = w.substr(0, hash);
    side.scene = *k;
    return side;
  }
  side.path = w;
  side.kind = EndsWith(w, ".wpf") ? Side::Kind::kWholeFile : Side::Kind::kSceneFile;
  return side;
}

// Remembers the message a profile reader gives, to name the reason with the file.
class Recorder : public platform::Dialogs {
 public:
  int ShowMsg(platform::WindowHandle, const std::string&, const std::string& text, const std::array<std::string, 3>&,
              int) override {
    last = text;
    return 1;
  }
  int Ask(platform::WindowHandle, const std::string&, const std::string&) override { return 0; }
  int ShowChoice(platform::WindowHandle, const std::string&, const std::string&,
                 const std::array<std::string, 2>&) override {
    return 0;
  }
  int ShowName(platform::WindowHandle, std::string&) override { return 0; }
  std::string last;
};

// What one side holds once read: a whole device, or one profile.
struct Settings {
  std::unique_ptr<tuning::SceneSet> whole;
  tuning::TuningProfile profile;
  bool isWhole = false;
  bool isStoredScene = false;  // a stored scene: the unit's settings are not its own
  // Which extra settings this side really holds (profiles::ExtraKeys); the others are not
  // compared.
  profiles::FoundExtras known;
};

void FillUnknown(tuning::TuningProfile& p, const tuning::TuningProfile& other, uint32_t known) {
  profiles::TakeMissingExtras(p, other, known);
}

class Diff {
 public:
  explicit Diff(const CommandContext& ctx) : mCtx(ctx), mOut(*ctx.out), mErr(*ctx.err) {}
  int Run();

 private:
  int Usage(const std::string& why) {
    mErr << "tavrin-cli: " << why
         << "\nusage: tavrin-cli diff A B   (each a FILE.spf, FILE.wpf, FILE.wpf#N, device "
            "or scene:N)\n";
    return Done(kExitUsage, why);
  }
  int Done(int code, const std::string& error = {}, cJSON* records = nullptr);
  // Reads a file side; an exit code when it cannot be read.
  std::optional<int> ReadFile(const Side& s, Settings& into);
  std::optional<int> ReadDevice(tuning::TuningSession& session, const Side& s, Settings& into);
  int Compare(Settings& a, Settings& b);

  const CommandContext& mCtx;
  std::ostream& mOut;
  std::ostream& mErr;
};

int Diff::Done(int code, const std::string& error, cJSON* records) {
  if (mCtx.json) {
    cJSON* doc = cJSON_CreateObject();
    cJSON_AddStringToObject(doc, "command", "diff");
    cJSON_AddBoolToObject(doc, "ok", code == kExitOk || code == kExitFailed);
    cJSON_AddNumberToObject(doc, "exitCode", code);
    cJSON_AddBoolToObject(doc, "same", code == kExitOk);
    if (records != nullptr) cJSON_AddItemToObject(doc, "differences", records);
    if (!error.empty()) cJSON_AddStringToObject(doc, "error", error.c_str());
    char* text = cJSON_PrintUnformatted(doc);
    if (text != nullptr) {
      mOut << text << "\n";
      cJSON_free(text);
    }
    cJSON_Delete(doc);
  } else if (records != nullptr) {
    cJSON_Delete(records);
  }
  mOut.flush();
  return code;
}

std::optional<int> Diff::ReadFile(const Side& s, Settings& into) {
  Recorder why;
  profiles::ProfileFile file(0, &why);
  bool ok = false;
  if (s.kind == Side::Kind::kSceneFile) {
    ok = file.ReadSceneFile(s.path, into.profile, &into.known);
  } else {
    into.whole = std::make_unique<tuning::SceneSet>();
    ok = file.ReadWholeFile(s.path, *into.whole, &into.known);
    if (ok && s.kind == Side::Kind::kWholeFileScene) {
      into.profile = into.whole->scenes[s.scene - 1];
      into.known.live = into.known.scenes[s.scene - 1];
      into.isStoredScene = true;
      into.whole.reset();
    } else if (ok) {
      into.isWhole = true;
    }
  }
  if (ok) return std::nullopt;
  const std::string reason = ConsoleDialogs::Resolve(why.last);
  const std::string text = "cannot read " + s.path + ": " + reason;
  mErr << "tavrin-cli: " << text << "\n";
  return Done(kExitUsage, text);
}

std::optional<int> Diff::ReadDevice(tuning::TuningSession& session, const Side& s, Settings& into) {
  if (s.kind == Side::Kind::kDevice) {
    // What the read-out leaves out is read as well, so that the live settings compare whole.
    if (!session.ReadLiveExtras()) {
      const std::string text = "the processor left replies out while it was read";
      mErr << "tavrin-cli: " << text << "\n";
      return Done(kExitFailed, text);
    }
    into.profile = session.Model().live;
    // The tool's own values (distances) are no settings of the processor.
    into.known.live = profiles::kAllExtras & ~profiles::kToolExtras;
    return std::nullopt;
  }
  if (!session.ReadSceneToModel(s.scene)) {
    const std::string text = "the processor did not give stored scene " + std::to_string(s.scene) + " in full";
    mErr << "tavrin-cli: " << text << "\n";
    return Done(kExitFailed, text);
  }
  into.profile = session.Model().scenes[s.scene - 1];
  into.known.live = profiles::kExtraMixLevels | profiles::kExtraLinkPairs;
  into.isStoredScene = true;
  return std::nullopt;
}

int Diff::Compare(Settings& a, Settings& b) {
  std::vector<tuning::Difference> diffs;
  if (a.isWhole && b.isWhole) {
    FillUnknown(a.whole->live, b.whole->live, a.known.live);
    FillUnknown(b.whole->live, a.whole->live, b.known.live);
    for (int k = 0; k < tuning::kSceneCount; ++k) {
      FillUnknown(a.whole->scenes[k], b.whole->scenes[k], a.known.scenes[k]);
      FillUnknown(b.whole->scenes[k], a.whole->scenes[k], b.known.scenes[k]);
    }
    diffs = tuning::DiffSceneSets(*a.whole, *b.whole);
  } else {
    // A whole-device file against one set of settings: its live settings take part.
    tuning::TuningProfile& x = a.isWhole ? a.whole->live : a.profile;
    tuning::TuningProfile& y = b.isWhole ? b.whole->live : b.profile;
    FillUnknown(x, y, a.known.live);
    FillUnknown(y, x, b.known.live);
    diffs = tuning::DiffProfiles(x, y, 0, tuning::DiffScope{!a.isStoredScene && !b.isStoredScene});
  }
  cJSON* records = cJSON_CreateArray();
  for (const tuning::Difference& d : diffs) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "scene", d.scene);
    cJSON_AddNumberToObject(o, "channel", d.channel);
    cJSON_AddStringToObject(o, "setting", d.setting.c_str());
    cJSON_AddStringToObject(o, "before", d.before.c_str());
    cJSON_AddStringToObject(o, "after", d.after.c_str());
    cJSON_AddItemToArray(records, o);
    if (!mCtx.json) mOut << d.Text() << "\n";
  }
  return Done(diffs.empty() ? kExitOk : kExitFailed, {}, records);
}

int Diff::Run() {
  const auto& w = mCtx.words;
  if (w.size() != 3) return Usage("diff compares two things: diff A B");
  std::string why;
  const auto a = ParseSide(w[1], why);
  if (!a) return Usage(why);
  const auto b = ParseSide(w[2], why);
  if (!b) return Usage(why);
  // Files first: a file that cannot be read is told before the processor is touched.
  Settings sa, sb;
  auto isFile = [](const Side& s) { return s.kind != Side::Kind::kDevice && s.kind != Side::Kind::kDeviceScene; };
  if (isFile(*a))
    if (auto code = ReadFile(*a, sa)) return *code;
  if (isFile(*b))
    if (auto code = ReadFile(*b, sb)) return *code;
  if (isFile(*a) && isFile(*b)) return Compare(sa, sb);
  return mCtx.withProcessor([&](tuning::TuningSession& session) -> int {
    // A stored scene first: reading the live settings after it leaves them as they were read.
    const Side* sides[2] = {&*a, &*b};
    Settings* into[2] = {&sa, &sb};
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 2; ++i) {
        const bool wanted =
            pass == 0 ? sides[i]->kind == Side::Kind::kDeviceScene : sides[i]->kind == Side::Kind::kDevice;
        if (wanted)
          if (auto code = ReadDevice(session, *sides[i], *into[i])) return *code;
      }
    }
    return Compare(sa, sb);
  });
}

}  // namespace

int RunDiff(const CommandContext& ctx) {
  Diff diff(ctx);
  return diff.Run();
}

}  // namespace cli
