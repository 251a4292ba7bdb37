// tavrin-cli filters import|export run in-process: exit codes, files and what reaches the
// virtual processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimLink.h"
#include "cli/CliApp.h"
#include "device/CommandFrame.h"
#include "device/ProtocolCodes.h"
#include "eqfit/FilterImport.h"
#include "platform/Clock.h"
#include "profiles/ProfileFile.h"
#include "sim/VirtualProcessor.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh virtual processor and an empty working directory. Every Run in one test
// is handed the same processor, so what one command sends can be read back by the next, while
// nothing passes from one test to another.
class FiltersCli : public ::testing::Test {
 protected:
  FiltersCli() {
    vp = std::make_shared<sim::VirtualProcessor>(sim::SimConfig{});
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, which is why the destructor has to remove the whole directory before the
    // next test makes it again.
    dir = fs::temp_directory_path() / ("tavrin-filters-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~FiltersCli() override { fs::remove_all(dir); }

  // Clears both streams first, so out and err hold just the latest command's text when a test
  // searches them. The return value is the exit code the program would end with.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    cli::CliEnv env;
    env.out = &out;
    env.err = &err;
    env.simProcessor = vp;
    return cli::RunCli(args, env);
  }
  // Only builds the path and creates nothing, so File("missing.txt") serves as a file that does
  // not exist.
  std::string File(const char* name) const { return (dir / name).string(); }
  static std::string Fixture(const char* name) { return std::string(TAVRIN_EQFIT_FIXTURES) + "/" + name; }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a following Run opens it. Binary mode keeps the line ends exactly as given.
  void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A failed read is recorded without ending the test, because a fatal assertion cannot be used in
  // a function that returns a value.
  tuning::TuningProfile Load(const std::string& path) {
    tuning::TuningProfile p;
    EXPECT_TRUE(profiles::ProfileFile(0, nullptr).ReadSceneFile(path, p)) << path;
    return p;
  }

  // Declared before vp, so the scale is already in force when the constructor makes the processor,
  // and is lifted only after the fixture has let go of it.
  platform::ScopedClockScale fast{0.01};
  std::shared_ptr<sim::VirtualProcessor> vp;
  fs::path dir;
  std::ostringstream out, err;
};

// Code 0 is a finished import, 1 a file that is missing, unreadable or refused, and 2 a wrong
// command line. Wrong usage is tried with a good fixture, so the file cannot be the cause.
TEST_F(FiltersCli, ExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    // Matched as a part of the text. The successful case has one too, since an ignored line is
    // told on standard error even when the import works.
    const char* says;  // on standard error
  };
  const std::string into = File("out.spf");
  const Case cases[] = {
      {{"filters", "import", Fixture("commas_latin1.txt"), "--channel", "1", "--into", into}, 0, "line 13 ignored"},
      {{"filters", "import", Fixture("bandpass.txt"), "--channel", "1", "--into", into}, 1, "refused: line 2: a band-pass"},
      {{"filters", "import", Fixture("twelve.txt"), "--channel", "8", "--into", into}, 1, "12 peaking filters"},
      {{"filters", "import", Fixture("unreadable.txt"), "--channel", "1", "--into", into}, 1, "line 2: cannot read"},
      {{"filters", "import", File("missing.txt"), "--channel", "1", "--into", into}, 1, "cannot read"},
      {{"filters", "import", Fixture("shelf.txt"), "--into", into}, 2, "needs --channel"},
      {{"filters", "import", Fixture("shelf.txt"), "--channel", "9", "--into", into}, 2, "from 1 to 8"},
      {{"filters", "import", Fixture("shelf.txt"), "--channel", "1"}, 2, "needs --into OUT.spf or --device"},
      {{"filters", "import", Fixture("shelf.txt"), "--channel", "1", "--into", into, "--bogus"}, 2, "unknown option"},
      {{"filters", "export", "--channel", "1"}, 2, "needs FILE.spf or --device"},
      {{"filters", "frobnicate"}, 2, "unknown filters command"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.args[1] << " " << c.args[2];
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
}

// --into with --from replaces one output of the base profile and keeps everything else.
TEST_F(FiltersCli, ImportIntoAFileKeepsTheRestOfTheBase) {
  // The values set here lie outside the imported output: channels[3] is output 4, while --channel
  // 2 means index 1.
  tuning::TuningProfile base;
  base.model = profiles::kProfileModel;
  base.channels[3].gain = -10.0f;
  base.mainVolume = -20;
  Write(File("base.spf"), profiles::ProfileFile::SceneDocument(base));
  ASSERT_EQ(Run({"filters", "import", Fixture("equalizer_bw_preamp.txt"), "--channel", "2", "--into", File("o.spf"),
                 "--from", File("base.spf")}),
            0)
      << err.str();
  const tuning::TuningProfile got = Load(File("o.spf"));
  // Starts from the saved base, not from the variable, so any rounding by the file format is the
  // same on both sides of the comparison. The library call below takes index 1 for the command
  // line's channel 2.
  tuning::TuningProfile expected = Load(File("base.spf"));
  eqfit::FilterList list;
  eqfit::ReadError e;
  std::ifstream in(Fixture("equalizer_bw_preamp.txt"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_TRUE(eqfit::ReadFilterList(text.str(), list, e));
  eqfit::ImportReport r;
  ASSERT_TRUE(eqfit::ImportFilterList(list, 1, expected, r));
  EXPECT_EQ(got, expected);
  // Checked apart from the whole comparison, which would also hold if both values had been lost
  // when the base was written.
  EXPECT_EQ(got.mainVolume, -20);
  EXPECT_FLOAT_EQ(got.channels[3].gain, -10.0f);
}

TEST_F(FiltersCli, JsonReportsWhatWasMappedClampedAndIgnored) {
  Write(File("list.txt"),
        "Notes: x\nFilter 1: ON PK Fc 100 Hz Gain -24 dB Q 2\nFilter 2: ON PK Fc 1000 Hz Gain 3 dB Q 1\n");
  ASSERT_EQ(Run({"--json", "filters", "import", File("list.txt"), "--channel", "1", "--into", File("o.spf")}), 0);
  const std::string j = out.str();
  EXPECT_NE(j.find("\"filtersRead\":2"), std::string::npos) << j;
  EXPECT_NE(j.find("\"clamped\":1"), std::string::npos) << j;
  EXPECT_NE(j.find("\"ignored\":[{\"line\":1,\"text\":\"Notes: x\",\"why\":\"not a filter\"}]"), std::string::npos) << j;
  EXPECT_NE(j.find("\"ok\":true"), std::string::npos) << j;
  EXPECT_NE(err.str().find("warning: line 2: brought into the band 1's range"), std::string::npos) << err.str();
}

// Into the processor: only the commands of what changed, and the processor plays the bands.
TEST_F(FiltersCli, ImportIntoTheProcessorSendsOnlyTheChanges) {
  Write(File("one.txt"), "Filter 1: ON PK Fc 1000 Hz Gain -6 dB Q 2\n");
  // Must exist before the command runs, as it records what the host sends from then on.
  testsupport::HostWrites writes(*vp);
  ASSERT_EQ(Run({"--device", "sim", "filters", "import", File("one.txt"), "--channel", "3", "--device"}), 0) << err.str();
  int eq = 0;
  for (const auto& f : writes.Frames())
    if (f.group == device::CMD_DSP && f.sub == device::DSP_EQ_CH && f.op == device::OP_SET) ++eq;
  // Band 1 takes the filter; bands 2..31 were flat and stay flat (switched off plays the same).
  EXPECT_EQ(eq, 1);
  // Output 3 is index 2. Gain is held as whole decibels and tenths in two fields: -6.0 + 18 =
  // 12.0, so 12 * 10 + 0 gives the 120 expected below.
  const auto band = vp->State().live.outputs[2].eq[0];
  EXPECT_EQ(band.freq, 1000);
  EXPECT_EQ(band.gain * 10 + band.gainTenths, 120);  // -6.0 dB, offset by 18 dB
  EXPECT_NE(out.str().find("into the live settings of output 3"), std::string::npos);

  // The processor's output read back as filters, imported into a file, gives the same band.
  ASSERT_EQ(Run({"filters", "export", "--channel", "3", "--device", "sim", "--out", File("back.txt")}), 0) << err.str();
  ASSERT_EQ(Run({"filters", "import", File("back.txt"), "--channel", "3", "--into", File("b.spf")}), 0) << err.str();
  const tuning::EqBand b = tuning::BandsOf(Load(File("b.spf")), 2)[0];
  EXPECT_EQ(b.freq, 1000);
  EXPECT_FLOAT_EQ(b.eqGain, -6.0f);
}

TEST_F(FiltersCli, FitExitCodes) {
  const std::string m = Fixture("measurement_text.txt");
  // A single point is readable but gives no curve to fit, so it must fail with 1, as a missing
  // file does, and not with 2.
  Write(File("one.txt"), "100 80\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"fit", m, "--channel", "1"}, 2, "needs one of --into"},
      {{"fit", m, "--into", File("a.spf")}, 2, "needs --channel"},
      {{"fit", m, "--channel", "1", "--into", File("a.spf"), "--range", "10:100"}, 2, "--range takes"},
      {{"fit", m, "--channel", "1", "--into", File("a.spf"), "--mode", "fancy"}, 2, "--mode takes"},
      {{"fit", m, "--channel", "1", "--into", File("a.spf"), "--bands", "40"}, 2, "--bands takes"},
      {{"fit", File("one.txt"), "--channel", "1", "--into", File("a.spf")}, 1, "fewer than two usable points"},
      {{"fit", File("none.txt"), "--channel", "1", "--into", File("a.spf")}, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
}

// A fit into a file and into the processor: the RMS errors told, the bands stored and sent.
TEST_F(FiltersCli, FitIntoAFileAndIntoTheProcessor) {
  ASSERT_EQ(Run({"--json", "fit", Fixture("measurement_text.txt"), "--channel", "2", "--bands", "3", "--into",
                 File("fit.spf")}),
            0)
      << err.str();
  EXPECT_NE(out.str().find("\"rmsBeforeDb\":"), std::string::npos) << out.str();
  const tuning::TuningProfile p = Load(File("fit.spf"));
  const auto bands = tuning::BandsOf(p, 1);
  int active = 0;
  // A band counts only if it is enabled and has some gain. The fit may need fewer than the three
  // bands allowed, so the count is checked as a range.
  for (const auto& b : bands) active += b.enable && b.eqGain != 0.0f;
  EXPECT_GE(active, 1);
  EXPECT_LE(active, 3);
  EXPECT_EQ(p.channels[1].bypass, 0);

  // Created after the fit into the file, so only the second fit is counted.
  testsupport::HostWrites writes(*vp);
  ASSERT_EQ(Run({"fit", Fixture("measurement_text.txt"), "--channel", "2", "--bands", "3", "--device", "sim"}), 0)
      << err.str();
  int eq = 0;
  for (const auto& f : writes.Frames())
    if (f.group == device::CMD_DSP && f.sub == device::DSP_EQ_CH && f.op == device::OP_SET) ++eq;
  // The same measurement and band limit give the same bands as in the file, and this test's
  // processor was still flat, so each active band costs exactly one command.
  EXPECT_EQ(eq, active);
  EXPECT_NE(out.str().find("RMS error 20 Hz to 20000 Hz: before"), std::string::npos) << out.str();
}

}  // namespace
