// Scenes and profile files from the scene and option menus, end to end against the in-process
// virtual processor: what the file loads push, what the whole-device save reads, how bad files and
// missing replies are handled, and what the menus offer without a processor.
#include <QFile>
#include <functional>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "device/CommandFrame.h"
#include "profiles/ProfileFile.h"
#include "flows/ReplyApplier.h"

namespace {

// Matches set frames only, so a frame with the same group and sub but another op is not counted as
// something the tool changed.
bool Is(const Frame& f, uint8_t group, uint8_t sub) {
  return f.group == group && f.sub == sub && f.op == device::OP_SET;
}

// Gives empty text when the file cannot be opened, so a missing file fails a comparison with a
// document instead of stopping the test.
std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// True only when the whole text was accepted. The file closes as f goes out of scope, so the tool
// can open it as soon as this returns.
bool WriteAll(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

}  // namespace

// A test usually starts the tool, calls Quiet, scripts the dialogs, calls Choose and then waits
// with Finish or FinishWork. Choose and FinishWork belong together through worksBefore; Finish
// alone serves the paths on which no worker is expected.
class SceneFilesTest : public ControllerTest {
 protected:
  // Chooses an item of the menu behind button, as the user would.
  void Choose(const char* button, const char* item) {
    // Read before the click. A quick worker could otherwise end before the count is taken, and
    // FinishWork would then wait for an end that has already been counted.
    worksBefore = Eq().WorksEnded();
    ClickOn(*w, button);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose(item)) << item;
  }
  // Waits until done() holds, no worker runs and no modal window (the loading window) is left.
  void Finish(const std::function<bool()>& done) {
    // The wait is asserted here: a run-out wait fails the test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return done() && !Eq().WorkRunning() && QApplication::activeModalWidget() == nullptr; }, 20000));
  }
  // The same once the worker the last Choose started has ended and its screen half is done.
  void FinishWork(const std::function<bool()>& done = [] { return true; }) {
    // Strictly greater than the count taken by the last Choose: with 3 works ended before the
    // click, the wait holds out for a fourth. Checking only that no worker runs could succeed
    // before the worker has even started.
    Finish([&] { return Eq().WorksEnded() > worksBefore && done(); });
  }
  int worksBefore = 0;
  bool Said(const char* text) {
    // Looks through what has been shown since the list was last cleared. A test that waits for the
    // same text more than once has to clear dialogs.shown in between, or the old message ends the
    // wait at once.
    for (const auto& s : dialogs.shown)
      if (s.text == text) return true;
    return false;
  }
  QString Path(const char* name) { return dir.filePath(name); }
  // Forgets the frames written so far, once the edits queued at the start have gone out.
  void Quiet() {
    // The wait comes before the clearing; the other way round, an edit still in the queue would be
    // written afterwards and counted as the test's own frame.
    EXPECT_TRUE(Eq().Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
    ClearSent();
  }
  // Keeps the frames in the order they were sent, which the whole-device save test relies on to
  // check the order of its reads.
  std::vector<Frame> SentOf(uint8_t group, uint8_t sub) {
    std::vector<Frame> out;
    for (const Frame& f : Sent())
      if (Is(f, group, sub)) out.push_back(f);
    return out;
  }
};

TEST_F(SceneFilesTest, SceneMenuOffersTheDeviceItemsOnlyWhileConnected) {
  const char* device[] = {"scene_item_load_scene", "scene_item_saveas_scene", "scene_item_delete_scene",
                          "scene_item_load_whole", "scene_item_save_whole"};
  const char* files[] = {"scene_item_load_file", "scene_item_save_file"};
  Start();
  // Connected comes first because nothing here connects again after DisconnectDevice.
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    if (!connected) Eq().DisconnectDevice();
    ClickOn(*w, "btn_scene");
    ASSERT_NE(w->GetMenu(), nullptr);
    // The items that need the processor follow the connection, while the two file items below stay
    // enabled in both passes.
    for (const char* item : device) EXPECT_EQ(w->GetMenu()->IsItemEnabled(item), connected) << item;
    for (const char* item : files) EXPECT_TRUE(w->GetMenu()->IsItemEnabled(item)) << item;
    w->GetMenu()->Close();
  }
}

TEST_F(SceneFilesTest, FileDialogsOfferTheirFilesAndACancelledOneDoesNothing) {
  Start();
  // The scripted dialog records the filter string as its text and the default extension as its
  // button. Open dialogs pass no extension, save dialogs pass theirs without a dot.
  const struct {
    const char* item;
    const char* kind;
    const char* filters;
    const char* ext;
  } cases[] = {
      {"scene_item_load_file", "open", "${file_filter_spf}|*.spf;${file_filter_all}|*.*;", ""},
      {"scene_item_save_file", "save", "${file_filter_spf}|*.spf;${file_filter_all}|*.*;", "spf"},
      {"scene_item_load_whole", "open", "${file_filter_wpf}|*.wpf;${file_filter_all}|*.*;", ""},
      {"scene_item_save_whole", "save", "${file_filter_wpf}|*.wpf;${file_filter_all}|*.*;", "wpf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    dialogs.shown.clear();
    Quiet();
    Choose("btn_scene", c.item);  // no file scripted: the dialog is cancelled
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() == 1; }, 3000));
    EXPECT_EQ(dialogs.shown[0].kind, c.kind);
    EXPECT_EQ(dialogs.shown[0].text, c.filters);
    EXPECT_EQ(dialogs.shown[0].button, c.ext);
    // Gives a wrongly opened message or a wrongly started worker time to appear before the checks
    // that nothing happened.
    QTest::qWait(50);
    EXPECT_EQ(dialogs.shown.size(), 1u) << "nothing follows a cancelled dialog";
    EXPECT_FALSE(Eq().WorkRunning());
    EXPECT_TRUE(Sent().empty());
  }
}

// A name counts as having an extension when something follows its dot: "other.json" is kept as
// typed, while "dot." ends in a bare dot and becomes "dot.spf", not "dot..spf".
TEST_F(SceneFilesTest, SavingASceneFileAddsItsExtensionOnlyWhenTheNameHasNone) {
  Start();
  Live().channels[1].gain = -3.5f;
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"test", "test.spf"}, {"two.spf", "two.spf"}, {"other.json", "other.json"}, {"dot.", "dot.spf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The four cases wait for the same message, so the one from the case before must be gone.
    dialogs.shown.clear();
    dialogs.files = {Path(c.typed).toStdString()};
    Choose("btn_scene", "scene_item_save_file");
    Finish([&] { return Said("${profile_save_ok}"); });
    // The expected text is built from the live model with the same serializer, so this compares
    // the file byte for byte. The extras mask joins what the session knows of the live settings
    // with the tool's own extras.
    EXPECT_EQ(ReadAll(Path(c.written)), profiles::ProfileFile::SceneDocument(
                                                 Live(), Eq().Session().LiveExtrasKnown() | profiles::kToolExtras));
  }
  EXPECT_FALSE(QFile::exists(Path("test"))) << "only the name with its extension is written";
}

TEST_F(SceneFilesTest, LoadingASceneFilePushesItAndShowsIt) {
  Start();
  // The processor takes the volume as a positive number, 6 minus the level in the file: -5 is sent
  // as 11, 0 as 6 and -30 as 36.
  const struct {
    int mainVolume;
    uint8_t sent;
  } cases[] = {{-5, 11}, {0, 6}, {-30, 36}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mainVolume);
    tuning::TuningProfile p;
    p.mainVolume = c.mainVolume;
    p.channels[2].gain = -4.5f;
    p.channels[2].bypass = 1;
    p.outputs[2] = 23;
    ASSERT_TRUE(WriteAll(Path("in.spf"), profiles::ProfileFile::SceneDocument(p)));
    Quiet();
    dialogs.shown.clear();
    dialogs.files = {Path("in.spf").toStdString()};
    Choose("btn_scene", "scene_item_load_file");
    FinishWork();
    const auto volume = SentOf(device::CMD_DSP, device::DSP_VOLUME);
    // Exactly one volume frame: showing the file moves the slider too, and that must not send the
    // volume a second time.
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0].data.at(0), c.sent);
    // The live bypass flags are part of the push.
    const auto bypass = SentOf(device::CMD_DSP, device::DSP_EQ_BYPASS);
    ASSERT_EQ(bypass.size(), 1u);
    EXPECT_EQ(bypass[0].data.at(0), 0) << "live scene";
    // Four bytes come before the channel flags, so the flag of channel 2 is at index 6.
    EXPECT_EQ(bypass[0].data.at(4 + 2), 1);
    // The screen shows the file.
    EXPECT_EQ(Live().mainVolume, c.mainVolume);
    EXPECT_EQ(Eq().Controls().mainVolumeSlider->GetValue(), c.mainVolume);
    // The channel slider counts in tenths of a decibel, so -4.5 is shown as -45. The main volume
    // slider above holds whole decibels.
    EXPECT_EQ(Eq().Controls().channels[2].volumeSlider->GetValue(), -45);
    EXPECT_EQ(Text("ch_output_btn_2"), "${right_subwoofer_freq}");
    EXPECT_TRUE(C("speaker_23")->IsVisible());
    // The level is a whole number here: -4.5 arrives as -4, not -5.
    EXPECT_EQ(vp->State().live.outputs[2].level, -4) << "the processor holds the file's level";
    EXPECT_TRUE(dialogs.shown.size() == 1) << "nothing but the dialog: everything was confirmed";
  }
}

TEST_F(SceneFilesTest, AFileThatCannotBeLoadedChangesNothingAndPushesNothing) {
  Start();
  // A value set by hand and then drawn, so that both the model and the screen have something a
  // failed load could overwrite.
  Live().channels[0].gain = -2.0f;
  Eq().RefreshAllFromProfile();
  const std::string before = profiles::ProfileFile::SceneDocument(Live());
  tuning::TuningProfile other;
  std::string otherModel = profiles::ProfileFile::SceneDocument(other);
  // The search text is 10 characters long and is replaced by one of the same length, so only the
  // model number differs. If the serializer wrote the field differently, find would return npos
  // and replace would throw, so a change of format cannot go unnoticed.
  otherModel.replace(otherModel.find("\"model\":53"), 10, "\"model\":52");
  ASSERT_TRUE(WriteAll(Path("model52.spf"), otherModel));
  ASSERT_TRUE(WriteAll(Path("model52.wpf"), [&] {
    std::string t = profiles::ProfileFile::WholeDocument(other, Eq().Model().scenes, Eq().Model().sceneName);
    t.replace(t.find("\"model\":53"), 10, "\"model\":52");
    return t;
  }()));
  ASSERT_TRUE(WriteAll(Path("text.spf"), "not json at all"));
  // Carries the right model number but breaks off after the comma, so it has to be reported as
  // unreadable and not as a file for another model.
  ASSERT_TRUE(WriteAll(Path("text.wpf"), "{\"model\":53,"));
  // Each kind of file meets the same three failures: it does not exist, it does not parse, or it
  // parses but names another model. The two missing files are never written.
  const struct {
    const char* item;
    const char* file;
    const char* said;
  } cases[] = {
      {"scene_item_load_file", "missing.spf", "${profile_open_error}"},
      {"scene_item_load_file", "text.spf", "${profile_load_error}"},
      {"scene_item_load_file", "model52.spf", "${software_not_match}"},
      {"scene_item_load_whole", "missing.wpf", "${profile_open_error}"},
      {"scene_item_load_whole", "text.wpf", "${profile_load_error}"},
      {"scene_item_load_whole", "model52.wpf", "${software_not_match}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Quiet();
    dialogs.shown.clear();
    dialogs.files = {Path(c.file).toStdString()};
    Choose("btn_scene", c.item);
    Finish([&] { return Said(c.said); });
    // Leaves time for a late frame or a late redraw to show up before the checks that nothing
    // changed.
    QTest::qWait(30);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(profiles::ProfileFile::SceneDocument(Live()), before);
    EXPECT_EQ(Text("edit_ch_volume_0"), "-2dB");
  }
}

TEST_F(SceneFilesTest, LoadingAWholeDeviceFileStoresEveryScene) {
  Start();
  tuning::SceneSet set;
  set.Reset();
  // Gives each scene its own pattern, so that a mix-up between scenes shows. Scene k bypasses
  // channel k % 8 and has level -k: scene 3 bypasses channel 3, scene 8 channel 0 and scene 10
  // channel 2. Names end in k % 10, so scene 10 is "S0".
  for (int k = 1; k <= tuning::kSceneCount; ++k) {
    for (int ch = 0; ch < 8; ++ch) set.scenes[k - 1].channels[ch].bypass = ch == k % 8 ? 1 : 0;
    set.scenes[k - 1].channels[0].gain = static_cast<float>(-k);
    tuning::SetSceneName(set.sceneName[k - 1], u"S" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10)));
  }
  for (int ch = 0; ch < 8; ++ch) set.live.channels[ch].bypass = ch == 6 ? 1 : 0;
  set.live.mainVolume = -5;
  ASSERT_TRUE(WriteAll(Path("all.wpf"), profiles::ProfileFile::WholeDocument(set.live, set.scenes, set.sceneName)));
  Quiet();
  dialogs.files = {Path("all.wpf").toStdString()};
  Choose("btn_scene", "scene_item_load_whole");
  FinishWork();

  // One copy for the whole test, so that the indexes found below refer to the same list and can be
  // compared as positions in time.
  const std::vector<Frame> sent = Sent();
  // Position of the first matching frame, or -1, which the ASSERT_GE lines catch before the value
  // is used as an index.
  auto indexOf = [&](const std::function<bool(const Frame&)>& match) {
    for (size_t i = 0; i < sent.size(); ++i)
      if (match(sent[i])) return static_cast<int>(i);
    return -1;
  };
  for (int k = 1; k <= tuning::kSceneCount; ++k) {
    SCOPED_TRACE(k);
    // The first data byte is the scene number, counted from 1; 0 stands for the live settings.
    const int bypass =
        indexOf([&](const Frame& f) { return Is(f, device::CMD_DSP, device::DSP_EQ_BYPASS) && f.data[0] == k; });
    const int name =
        indexOf([&](const Frame& f) { return Is(f, device::CMD_FLASH, device::FLASH_SCENE_NAME) && f.data[0] == k; });
    const int save = indexOf([&](const Frame& f) {
      return Is(f, device::CMD_FLASH, device::FLASH_SCENE_SAVE) && f.data == std::vector<uint8_t>{uint8_t(k), 1};
    });
    ASSERT_GE(bypass, 0);
    ASSERT_GE(name, 0);
    ASSERT_GE(save, 0);
    EXPECT_LT(bypass, name);
    EXPECT_LT(name, save) << "SaveScene(k, 1) follows the scene's name";
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(sent[bypass].data.at(4 + ch), ch == k % 8 ? 1 : 0) << ch;
    const sim::ProcessorState st = vp->State();
    // The processor's arrays are indexed by the scene number itself, while the file's set starts
    // at 0: stored[k] here matches set.scenes[k - 1].
    EXPECT_EQ(st.scenes.stored[k].outputs[k % 8].peqBypass, 1);
    EXPECT_EQ(st.scenes.stored[k].outputs[0].level, -k);
    EXPECT_EQ(st.scenes.storedName[k][0], 'S');
  }
  // The live part comes last and brings its bypass flags too.
  const int live =
      indexOf([](const Frame& f) { return Is(f, device::CMD_DSP, device::DSP_EQ_BYPASS) && f.data[0] == 0; });
  ASSERT_GE(live, 0);
  // The flags start at index 4, so the 1 at index 10 belongs to channel 6, the one bypassed in the
  // live part.
  EXPECT_EQ(sent[live].data, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(vp->State().live.outputs[6].peqBypass, 1);
  // Scene 3 stands in for the names: the tool's own model must take them over, not just the
  // processor.
  EXPECT_EQ(Eq().Model().sceneName[2], set.sceneName[2]);
  EXPECT_EQ(Eq().Controls().mainVolumeSlider->GetValue(), -5);
}

TEST_F(SceneFilesTest, SavingTheWholeDeviceReadsEveryStoredSceneFirst) {
  sim::ProcessorState st = vp->State();
  st.scenes.stored[5].outputs[1].level = -9;
  // Stored and working copies are kept equal, so the result does not depend on which of them a
  // read returns.
  st.scenes.working[5] = st.scenes.stored[5];
  st.scenes.storedName[5] = {'F', 'i', 'v', 'e'};
  st.scenes.workingName[5] = st.scenes.storedName[5];
  // Bit k - 1 marks scene k as holding settings, so bit 4 is scene 5. The plain assignment clears
  // the bits of the other scenes.
  st.scenes.validMask = 1 << 4;
  st.live.outputs[3].level = -6;
  // Handed over before Start, so the tool connects to a processor that already holds these values.
  vp->SetState(st);
  Start();
  Quiet();
  dialogs.shown.clear();
  dialogs.files = {Path("whole").toStdString()};
  Choose("btn_scene", "scene_item_save_whole");
  FinishWork([&] { return Said("${profile_save_ok}"); });

  std::vector<std::vector<uint8_t>> reads;
  for (const Frame& f : SentOf(device::CMD_FLASH, device::FLASH_SCENE_READ)) reads.push_back(f.data);
  std::vector<std::vector<uint8_t>> expected;
  // Scenes 1 to 10 are each read with 255 as the second byte, and the live settings follow with
  // {0, 0}. Nine or eleven reads, or another order, fail the comparison.
  for (int k = 1; k <= 10; ++k) expected.push_back({uint8_t(k), 255});
  expected.push_back({0, 0});
  EXPECT_EQ(reads, expected);
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent().front().data, (std::vector<uint8_t>{1, 255})) << "nothing is asked before scene 1 is selected";

  // The file holds what was read: scene 5 with its name, the live settings read last.
  tuning::SceneSet back;
  back.Reset();
  profiles::ProfileFile reader(0, nullptr);
  // The name was given as "whole", so reading "whole.wpf" also shows that the extension was added.
  ASSERT_TRUE(reader.ReadWholeText(ReadAll(Path("whole.wpf")), back));
  // Scene 5 is at index 4 in the file's set, and the processor's output 1 comes back as channel 1.
  EXPECT_EQ(back.scenes[4].channels[1].gain, -9.0f);
  EXPECT_EQ(std::u16string(tuning::SceneNameText(back.sceneName[4])), u"Five");
  EXPECT_EQ(back.live.channels[3].gain, -6.0f);
}

TEST_F(SceneFilesTest, AWholeDeviceSaveThatMissesRepliesWritesNoFile) {
  Start();
  dialogs.files = {Path("broken.wpf").toStdString()};
  // Set after Start, so that the connection itself gets its replies.
  silenceAfter = 40;  // the processor stops answering in the middle of scene 1
  Choose("btn_scene", "scene_item_save_whole");
  FinishWork([&] { return Said("${backup_incomplete}"); });
  // An incomplete backup must leave no file at all, because a later restore could take it for a
  // whole one.
  EXPECT_FALSE(QFile::exists(Path("broken.wpf")));
  EXPECT_FALSE(Said("${profile_save_ok}"));
}

TEST_F(SceneFilesTest, FactoryDefaultAsksThenRestartsTheProcessor) {
  // The refusal comes first, since accepting restarts the processor.
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    // Only the first pass starts the tool; the second goes on with the same window.
    if (!w) Start();
    Quiet();
    dialogs.shown.clear();
    dialogs.answers = {answer};
    Choose("btn_option", "option_item_reset_default");
    if (answer == 0) {
      // Waits for the question alone. FinishWork would run out here, as a refused reset starts no
      // worker.
      ASSERT_TRUE(QTest::qWaitFor([&] { return Said("${factory_default_tips}"); }, 3000));
      QTest::qWait(50);
      EXPECT_TRUE(SentOf(device::CMD_MCU, device::MCU_FACTORY_DEFAULT).empty());
      EXPECT_FALSE(Eq().WorkRunning());
    } else {
      FinishWork([&] { return Said("${device_reboot}"); });
      EXPECT_EQ(SentOf(device::CMD_MCU, device::MCU_FACTORY_DEFAULT).size(), 1u);
    }
  }
}

TEST_F(SceneFilesTest, WithoutAProcessorAFileIsShownButNotPushed) {
  Start();
  Eq().DisconnectDevice();
  tuning::TuningProfile p;
  p.mainVolume = -12;
  p.channels[4].gain = -6.0f;
  ASSERT_TRUE(WriteAll(Path("offline.spf"), profiles::ProfileFile::SceneDocument(p)));
  // Called after the disconnect, so frames from connecting or disconnecting are not taken for a
  // push.
  Quiet();
  dialogs.files = {Path("offline.spf").toStdString()};
  Choose("btn_scene", "scene_item_load_file");
  // Waits on the model because no worker will end: the file is applied directly when there is no
  // processor.
  Finish([&] { return Live().mainVolume == -12; });
  EXPECT_EQ(Eq().WorksEnded(), worksBefore) << "no worker, no loading window";
  EXPECT_EQ(Eq().Controls().mainVolumeSlider->GetValue(), -12);
  EXPECT_EQ(Text("edit_ch_volume_4"), "-6dB");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SceneFilesTest, AProcessorPulledOutDuringAWholeDeviceSaveEndsTheWorkAndItsLoadingWindow) {
  Start();
  dialogs.files = {Path("gone.wpf").toStdString()};
  // Counted from after the connection is made, so the unplugging falls into the save.
  vp->UnplugAfterExchanges(60);
  Choose("btn_scene", "scene_item_save_whole");
  // No message is required here. The point is that the wait ends, which takes both an ended worker
  // and a closed loading window.
  FinishWork();
  EXPECT_FALSE(QFile::exists(Path("gone.wpf")));
  EXPECT_FALSE(Said("${profile_save_ok}"));
  EXPECT_NE(Eq().State(), State::kConnected);
}
