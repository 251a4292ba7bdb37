// The firmware update windows and the forced update, driven through the main window against the
// in-process virtual processor, offscreen.
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "SimImages.h"
#include "firmware/BuiltInImages.h"
#include "platform/HotPlugMonitor.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/windows/ForceUpdateWnd.h"
#include "ui/windows/UpdateFwWnd.h"

namespace {

// Runs fn once the modal window of type T runs (other modal windows, such as the loading
// window, are passed by).
template <typename T>
void WhenWindow(std::function<void(T&)> fn) {
  // The timer has no parent and must outlive this call, because the caller arms it first and only
  // then opens the window, whose modal loop keeps the caller blocked while the timer polls.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    // A null pointer means no modal window yet, or one of another type; both just wait for the
    // next tick.
    if (w == nullptr || !w->IsModalRunning()) return;
    // Stopped before fn runs, since fn may spin the event loop in its own waits and a further tick
    // would then enter fn a second time. The timer is deleted later because it is still emitting
    // its signal here.
    timer->stop();
    timer->deleteLater();
    fn(*w);
  });
  timer->start();
}

// Runs fn on the UI thread from a worker (the processor's observer).
void OnUi(std::function<void()> fn) {
  // Queued, so the worker doesn't wait for fn. What fn captures must still exist when the UI
  // thread gets to it.
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

// Image source backed by a map that each test fills. Find hands out views into the stored vectors,
// so an entry must not be changed or removed while a returned span is in use.
class MapSource : public firmware::ImageSource {
 public:
  std::map<std::string, std::vector<uint8_t>> images;
  std::optional<std::span<const uint8_t>> Find(const std::string& name) const override {
    const auto it = images.find(name);
    // An unknown name gives nullopt, which differs from an image that is present but has no bytes.
    if (it == images.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  }
};

// A control that doesn't exist yields a marker text, so the comparison in the test fails with a
// readable message instead of a null access.
QString TextOf(WindowImplBase& w, const char* name) {
  CControlUI* c = w.FindControl(QLatin1String(name));
  return c != nullptr ? c->GetText() : QStringLiteral("<missing>");
}

// A missing control gives the same answer as a disabled one: false.
bool EnabledIn(WindowImplBase& w, const char* name) {
  CControlUI* c = w.FindControl(QLatin1String(name));
  return c != nullptr && c->IsEnabled();
}

// Fixture for the update tests. It points TMP at a directory of its own for the lifetime of a
// test, so that TempIsEmpty can tell whether an update left anything behind.
class UpdateTest : public ControllerTest {
 protected:
  UpdateTest() {
    const char* old = std::getenv("TMP");
    // Copied into a string, because the pointer from getenv may no longer be valid after the
    // setenv below.
    if (old != nullptr) oldTmp = old;
    ::setenv("TMP", tmp.path().toUtf8().constData(), 1);
  }
  ~UpdateTest() override {
    // A variable that was not set before is removed again rather than left behind as an empty one.
    if (oldTmp) {
      ::setenv("TMP", oldTmp->c_str(), 1);
    } else {
      ::unsetenv("TMP");
    }
  }

  std::string WriteFile(const QString& name, const std::vector<uint8_t>& bytes) {
    const std::string path = QDir(files.path()).filePath(name).toStdString();
    imagegen::WriteFile(path, bytes);
    return path;
  }
  int Count(uint8_t group, uint8_t sub) {
    int n = 0;
    // The comparison binds tighter than the assignment, so each matching frame adds 1 and the
    // others add 0.
    for (const Frame& f : Sent()) n += f.group == group && f.sub == sub;
    return n;
  }
  // The hook is swapped under the mutex because frames are observed on a worker thread. Passing
  // nullptr removes it; a test whose hook refers to its own locals does so before they go out of
  // scope.
  void OnSent(std::function<void(const Frame&)> hook) {
    std::lock_guard lock(mutex);
    onSent = std::move(hook);
  }
  // Connects again, so that the read-out sees the processor as it now is.
  void Reconnect() {
    Eq().DisconnectDevice();
    Eq().ConnectDevice(true);
  }
  int CloseMainMidTransfer(int answer);
  // Hidden entries and subfolders count as leftovers too; only the dot entries are ignored.
  bool TempIsEmpty() const { return QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  // Images under test are written here and not into tmp, so they never disturb TempIsEmpty.
  QTemporaryDir files;
  QTemporaryDir tmp;
  // Empty when TMP was not set at the start.
  std::optional<std::string> oldTmp;
  // The two payloads differ in size, 900 and 700 bytes, so a comparison with LastImage also tells
  // which of them was flashed last.
  const std::vector<uint8_t> mcuPayload = testsupport::SimPayload(900, sim::UpgradeTarget::Mcu, 1);
  const std::vector<uint8_t> dspPayload = testsupport::SimPayload(700, sim::UpgradeTarget::Dsp, 2);
};

}  // namespace

TEST_F(UpdateTest, RefusedFilesShowTheLoadFailureAndNeverReachTheProcessor) {
  Start();
  auto damaged = testsupport::SimImageFile(mcuPayload, 1);
  // Flipping one bit of the last byte keeps the length and the name acceptable, leaving only the
  // content wrong.
  damaged.back() ^= 1;
  const struct {
    const char* what;
    QString name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"named like no image", "firmware.bin", testsupport::SimImageFile(mcuPayload, 1)},
               {"a broken checksum", "MCU_UPG.BIN", damaged}};
  for (const auto& c : cases) {
    const std::string path = WriteFile(c.name, c.bytes);
    // Frames and dialogs from Start or the previous case are dropped, so the emptiness checks
    // below speak for this case alone.
    ClearSent();
    dialogs.shown.clear();
    QString tips, info;
    bool enabled = false;
    // Capturing locals by reference works because OpenUpdateWindow returns only after this
    // callback has closed the window.
    WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
      u.SetFilePath(QString::fromStdString(path));
      info = TextOf(u, "file_info");
      ClickOn(u, "update_btn");
      // Read straight after the click without waiting: the refusal has to be on display by the
      // time the click returns.
      tips = TextOf(u, "update_tips");
      enabled = EnabledIn(u, "update_btn") && EnabledIn(u, "file_btn") && EnabledIn(u, "file_path_edt") &&
                EnabledIn(u, "cancel_btn");
      // Leaving by cancel makes OpenUpdateWindow return 0; a finished update returns 1.
      ClickOn(u, "cancel_btn");
    });
    EXPECT_EQ(w->OpenUpdateWindow(), 0) << c.what;
    EXPECT_EQ(tips, "${load_fw_fail}") << c.what;
    EXPECT_EQ(info, "This file is not a firmware image for this processor.") << c.what;
    EXPECT_TRUE(enabled) << c.what;
    EXPECT_TRUE(dialogs.shown.empty()) << c.what << ": nothing to confirm";
    EXPECT_TRUE(Sent().empty()) << c.what;
    EXPECT_TRUE(Eq().Link().IsCmdQueueEnabled()) << c.what << ": edits still reach the processor";
  }
}

TEST_F(UpdateTest, ProgressShowsThePercentInTheTipsAndTheBar) {
  Start();
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    // No transfer runs here; the progress message is posted by hand. It is handled only once the
    // event loop turns, which is why the text is waited for before the bar is read.
    platform::PostMessage(u.GetHWND(), device::WM_UPGRADE_PROGRESS, 37, 0);
    WAIT_EQ(TextOf(u, "update_tips"), QString("37%"), 5000);
    EXPECT_EQ(u.FindControl<CProgressUI>("progress")->GetValue(), 37);
    ClickOn(u, "cancel_btn");
  });
  EXPECT_EQ(w->OpenUpdateWindow(), 0);
}

TEST_F(UpdateTest, TheEmptyFileFieldOpensTheFileDialogWhenTheUserGoesIntoIt) {
  Start();
  const std::string path = WriteFile("KORV_VKM68_FLASH_UPG.bin", testsupport::SimImageFile(dspPayload, 2));
  int asked = 0;
  QString field, info;
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    // The callback takes the place of the real file dialog and counts how often the window asks
    // for a file.
    u.SetFileChooser([&] {
      ++asked;
      return QString::fromStdString(path);
    });
    EXPECT_EQ(asked, 0) << "not at once with the window";
    // Focus is given with the mouse as the reason, as if the user had clicked into the field.
    u.FindControl("file_path_edt")->GetWidget()->setFocus(Qt::MouseFocusReason);
    WAIT_EQ(asked, 1, 5000);
    field = TextOf(u, "file_path_edt");
    info = TextOf(u, "file_info");
    ClickOn(u, "cancel_btn");
  });
  w->OpenUpdateWindow();
  EXPECT_EQ(field.toStdString(), path);
  // For the 700 byte payload the expected text is "DSP image, 714 bytes", so the figure shown is
  // more than the payload alone.
  EXPECT_EQ(info, QString("DSP image, %1 bytes").arg(dspPayload.size() + 14));
}

TEST_F(UpdateTest, AUserUpdateOffersABackupConfirmsTheImageAndFlashesIt) {
  Start();
  sim::SimConfig after = vp->Config();
  // Set before the update so that the version reported afterwards differs from the one first read;
  // finding 3 in Live() then proves a fresh read-out.
  after.slaveVersionAfterUpdate = 3;
  vp->SetConfig(after);
  const auto file = testsupport::SimImageFile(mcuPayload, 1);
  const std::string path = WriteFile("KORV_VKM68_MCU_UPG.bin", file);
  dialogs.answers = {1, 1};  // update, and back up first
  // A fresh account: the documents folder the backup goes to does not exist yet.
  const QString home = QDir(files.path()).filePath("home");
  // HOME is redirected only while the window is open, since the backup is written during that
  // time, and is put back right after.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.toUtf8());
  // Nothing here closes the window; the test depends on the finished update doing so.
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    u.SetFilePath(QString::fromStdString(path));
    ClickOn(u, "update_btn");
  });
  EXPECT_EQ(w->OpenUpdateWindow(), 1) << "the processor's return closes the window";
  qputenv("HOME", oldHome);
  // The window closes on the processor's return, which may be before the read-out ends, so both
  // conditions are waited for before Live() is checked.
  WAIT_TRUE(Eq().State() == State::kConnected && !Eq().ReadOutRunning(), 10000);
  EXPECT_EQ(vp->LastImage(), mcuPayload);
  EXPECT_EQ(Live().slaveVersion, 3) << "read again after the restart";

  // Fatal on failure, because the lines below index the first three dialogs.
  ASSERT_GE(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[0].text, "Update the Controller (MCU) firmware with KORV_VKM68_MCU_UPG.bin (" +
                                       std::to_string(file.size()) +
                                       " bytes)? Keep the processor connected and powered until the update has "
                                       "finished.");
  EXPECT_EQ(dialogs.shown[1].text, "${update_backup_ask}");
  EXPECT_EQ(dialogs.shown[2].text, "${profile_save_ok}");
  const QDir documents(QDir(home).filePath("Documents"));
  const QStringList backups = documents.entryList({"tavrin-backup-*.wpf"}, QDir::Files);
  ASSERT_EQ(backups.size(), 1);
  EXPECT_GT(QFileInfo(documents.filePath(backups[0])).size(), 1000);
}

TEST_F(UpdateTest, ClosingTheUpdateWindowMidTransferStopsAfterOneBlock) {
  Start();
  const std::string path = WriteFile("MCU_UPG.BIN", testsupport::SimImageFile(mcuPayload, 1));
  OnSent([this](const Frame& f) {
    if (f.group != device::CMD_MCU || f.sub != device::MCU_UPG_DATA) return;
    // The processor keeps the worker waiting for this block's acknowledgement.
    vp->DropNextReplies(1000000);
    // The frame is seen on the worker, so the close is handed to the UI thread. The window is
    // looked up there and checked for null, as it may have gone in the meantime.
    OnUi([this] {
      if (CUpdateFwWnd* u = w->UpdateWindow()) u->close();
    });
  });
  dialogs.answers = {1, 0};  // update, no backup
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    u.SetFilePath(QString::fromStdString(path));
    ClickOn(u, "update_btn");
  });
  EXPECT_EQ(w->OpenUpdateWindow(), 0);
  // Exactly one block: the close must end the wait for the acknowledgement without a second block
  // or a repeat being sent.
  EXPECT_EQ(Count(device::CMD_MCU, device::MCU_UPG_DATA), 1);
  EXPECT_EQ(Eq().Link().GetUpgradeState(), device::UPG_IDLE);
  EXPECT_FALSE(Eq().UpgradeOwnsDevice());
}

TEST_F(UpdateTest, PlugNewsArrivingDuringATransferLeaveTheDeviceToTheUpdate) {
  Start();
  const std::string path = WriteFile("MCU_UPG.BIN", testsupport::SimImageFile(mcuPayload, 1));
  bool posted = false;
  OnSent([this, &posted](const Frame& f) {
    // A 900 byte payload takes many data frames; the flag lets only the first one post the news.
    if (posted || f.group != device::CMD_MCU || f.sub != device::MCU_UPG_DATA) return;
    posted = true;
    // Late news of the restart into update mode, handled while the blocks flow.
    const auto post = platform::PostDeviceChangeTo(w->GetHWND());
    post(platform::HotPlugMonitor::Event::Removal, "HID#0483#5750#/dev/hidraw0");
    post(platform::HotPlugMonitor::Event::Arrival, "HID#0483#5750#/dev/hidraw0");
  });
  dialogs.answers = {1, 0};  // update, no backup
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    u.SetFilePath(QString::fromStdString(path));
    ClickOn(u, "update_btn");
  });
  w->OpenUpdateWindow();
  // The hook refers to the local flag, so it is removed before the test ends.
  OnSent(nullptr);
  EXPECT_TRUE(posted);
  EXPECT_EQ(vp->LastImage(), mcuPayload) << "the link was not closed under the transfer";
  // Had the removal been taken for a real unplugging, its message would be among the dialogs.
  for (const auto& d : dialogs.shown) EXPECT_NE(d.text, "${device_plugout}");
  WAIT_TRUE(Eq().State() == State::kConnected && !Eq().ReadOutRunning(), 10000);
}

// The main window is closed (as by the window manager) right after the first block went out;
// the close question is answered with answer. Returns the blocks written.
int UpdateTest::CloseMainMidTransfer(int answer) {
  Start();
  const std::string path = WriteFile("MCU_UPG.BIN", testsupport::SimImageFile(mcuPayload, 1));
  // Limits the test to one close request. When the answer is no, the transfer goes on, and without
  // this each later block would raise the question again.
  bool armed = true;
  OnSent([this, &armed, answer](const Frame& f) {
    if (!armed || f.group != device::CMD_MCU || f.sub != device::MCU_UPG_DATA) return;
    armed = false;
    // Replies are held back only when the close will be accepted, to keep a second block from
    // going out first. With the answer no they must keep flowing, or the update could not finish.
    if (answer == 1) vp->DropNextReplies(1000000);
    OnUi([this] { w->close(); });
  });
  dialogs.answers = {1, 0, answer};  // update, no backup, then the close question
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    u.SetFilePath(QString::fromStdString(path));
    ClickOn(u, "update_btn");
  });
  w->OpenUpdateWindow();
  OnSent(nullptr);
  // A fatal assertion can't be used in a function that returns a value, so the size is tested
  // again before indexing.
  EXPECT_GE(dialogs.shown.size(), 3u);
  if (dialogs.shown.size() >= 3) {
    EXPECT_EQ(dialogs.shown[2].text, "${update_close_ask}");
  }
  return Count(device::CMD_MCU, device::MCU_UPG_DATA);
}

TEST_F(UpdateTest, DecliningToCloseTheMainWindowLetsTheUpdateFinish) {
  // Rounds up to whole blocks of 32 bytes: (900 + 31) / 32 = 29, that is 28 full blocks with 896
  // bytes and a last one carrying 4.
  EXPECT_EQ(CloseMainMidTransfer(0), static_cast<int>((mcuPayload.size() + 31) / 32));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(vp->LastImage(), mcuPayload);
  WAIT_TRUE(Eq().State() == State::kConnected && !Eq().ReadOutRunning(), 10000);
}

TEST_F(UpdateTest, ClosingTheMainWindowStopsTheUpdateAfterOneBlockBeforeTheLinkCloses) {
  EXPECT_EQ(CloseMainMidTransfer(1), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());
  EXPECT_EQ(Eq().Link().GetUpgradeState(), device::UPG_IDLE);
}

namespace {

// What a forced update showed, copied out while its window is still open so the test can check it
// afterwards. The starting phase of -1 stays if the callback never got as far as reading it.
struct ForcedRun {
  QString tips;
  int phase = -1;
  bool completed = false;
  QString failTips;
  bool leaveEnabled = false;
};

}  // namespace

class ForcedUpdateTest : public UpdateTest {
 protected:
  // A processor on 15.1 is read out; the forced update is asked and runs with images.
  ForcedRun Run(bool factory, std::function<void(CForceUpdateWnd&, ForcedRun&)> midway = nullptr) {
    Start();
    source.images = {{firmware::kMcuResource, testsupport::SimImageFile(mcuPayload, 1)},
                     {firmware::kFlashResource, testsupport::SimImageFile(dspPayload, 2)}};
    Eq().SetForceUpdateImages(&source);
    vp->SetVersion(15, 1);
    // Cleared after Start, so that the first entry is the question about the forced update.
    dialogs.shown.clear();
    dialogs.answers = {1};
    ForcedRun run;
    bool done = false;
    // Armed before Reconnect, because the window is opened as a result of the read-out that
    // follows.
    WhenWindow<CForceUpdateWnd>([&](CForceUpdateWnd& f) {
      if (factory) f.FindControl<CCheckBoxUI>("check_box_facotry")->SetCheck(true);
      ClickOn(f, "update_btn");
      // Runs after the update was started and before completion is awaited, so a test can disturb
      // the transfer and must set it going again.
      if (midway) midway(f, run);
      WAIT_TRUE(f.IsCompleted(), 30000);
      run.tips = TextOf(f, "update_tips");
      run.phase = f.GetPhase();
      run.completed = f.IsCompleted();
      ClickOn(f, "closebtn");
      done = true;
    });
    Reconnect();
    // The callback writes to locals of this function, so Run must not return before it has
    // finished. The second wait then covers the closing of the window and the last read-out.
    [&] { WAIT_TRUE(done, 60000); }();
    [&] {
      WAIT_TRUE(
          Eq().State() == State::kConnected && !Eq().ReadOutRunning() && QApplication::activeModalWidget() == nullptr,
          10000);
    }();
    return run;
  }
  // Index of the first frame of that command, -1 when none.
  int FirstOf(uint8_t group, uint8_t sub) {
    const auto s = Sent();
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].group == group && s[i].sub == sub) return static_cast<int>(i);
    // The value -1 lets a test state that a command was never sent. It also sorts before every
    // real index, so check for presence before comparing the order of two commands.
    return -1;
  }

  MapSource source;
};

TEST_F(ForcedUpdateTest, McuThenDspAcrossTwoRestartsThenTheProcessorIsReadAtTheNewVersion) {
  const ForcedRun run = Run(false);
  EXPECT_EQ(run.tips, "${update_finish}");
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(run.phase, 0);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].kind, "ask");
  EXPECT_EQ(dialogs.shown[0].text,
            "The processor runs firmware v15.1; this tool needs v15.2. Update the processor now?");
  const int mcu = FirstOf(device::CMD_MCU, device::MCU_UPG_DATA);
  const int dsp = FirstOf(device::CMD_FLASH, device::FLASH_UPG_DATA);
  ASSERT_GE(mcu, 0);
  EXPECT_GT(dsp, mcu) << "the MCU first, the DSP after its restart";
  // The DSP image is the second one sent, so it has replaced the MCU image as the last received.
  EXPECT_EQ(vp->LastImage(), dspPayload);
  EXPECT_EQ(FirstOf(device::CMD_MCU, device::MCU_FACTORY_DEFAULT), -1);
  EXPECT_EQ(Live().mainVersion, 15);
  EXPECT_EQ(Live().slaveVersion, 2);
  EXPECT_EQ(Eq().ForceUpdatesAsked(), 1) << "the new firmware is not asked about again";
  EXPECT_TRUE(TempIsEmpty()) << "both images and their folder are gone";
}

TEST_F(ForcedUpdateTest, WithTheFactoryBoxTheDefaultsFollowAndTheThirdReturnCompletes) {
  const ForcedRun run = Run(true);
  EXPECT_EQ(run.tips, "${update_finish}");
  EXPECT_EQ(run.phase, 0);
  const int dsp = FirstOf(device::CMD_FLASH, device::FLASH_UPG_DATA);
  const int factory = FirstOf(device::CMD_MCU, device::MCU_FACTORY_DEFAULT);
  EXPECT_GT(factory, dsp) << "the factory default after the DSP image";
  EXPECT_EQ(Live().slaveVersion, 2);
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(ForcedUpdateTest, UnplugMidTransferFailsThenTheSameImageIsSentAgainOnReturn) {
  bool pulled = false;
  OnSent([this, &pulled](const Frame& f) {
    // Only the first attempt is cut off; the repeat after the return has to run through
    // undisturbed.
    if (pulled || f.group != device::CMD_MCU || f.sub != device::MCU_UPG_DATA) return;
    pulled = true;
    vp->Unplug();
  });
  const ForcedRun run = Run(false, [this](CForceUpdateWnd& f, ForcedRun& r) {
    // The failure has to be on display before the processor is plugged in again, otherwise the
    // state in between could not be examined.
    WAIT_EQ(TextOf(f, "update_tips"), QString("${update_fail}"), 10000);
    r.failTips = TextOf(f, "update_tips");
    r.leaveEnabled = EnabledIn(f, "cancel_btn") && EnabledIn(f, "closebtn") && !EnabledIn(f, "update_btn");
    EXPECT_EQ(f.GetPhase(), CForceUpdateWnd::kMcu) << "the window waits for the processor";
    EXPECT_EQ(Eq().Link().GetUpgradeState(), device::UPG_IDLE);
    // Needed for the run to end: Run goes on to wait for completion, which takes the processor's
    // return.
    vp->Plug();
  });
  OnSent(nullptr);
  EXPECT_EQ(run.failTips, "${update_fail}");
  EXPECT_TRUE(run.leaveEnabled) << "the user may leave while the processor is away";
  EXPECT_TRUE(run.completed);
  // One start for the attempt that was cut off and one for the repeat.
  EXPECT_EQ(Count(device::CMD_MCU, device::MCU_UPG_START), 2) << "the MCU image is started again";
  EXPECT_EQ(vp->LastImage(), dspPayload);
  EXPECT_EQ(Live().slaveVersion, 2);
}

TEST_F(ForcedUpdateTest, AnEmptyMcuPathShowsNoFileAndStartsNothing) {
  Start();
  QString tips;
  WhenWindow<CForceUpdateWnd>([&](CForceUpdateWnd& f) {
    ClickOn(f, "update_btn");
    tips = TextOf(f, "update_tips");
    EXPECT_EQ(f.GetPhase(), 0);
    EXPECT_FALSE(f.IsBusy());
    ClickOn(f, "closebtn");
  });
  // Starts as true so that the check below passes only if the call itself writes false.
  bool completed = true;
  ClearSent();
  EXPECT_EQ(w->RunForceUpdateWindow("", "", completed), 0);
  EXPECT_EQ(tips, "${update_no_file}");
  EXPECT_FALSE(completed);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ForcedUpdateTest, ABuildWithoutImagesReportsCodeOneAndLeavesNothing) {
  Start();
  // An empty map, so Find answers nullopt for every name and the images can't be prepared.
  MapSource none;
  Eq().SetForceUpdateImages(&none);
  vp->SetVersion(15, 1);
  dialogs.answers = {1};
  ClearSent();
  Reconnect();
  WaitAttemptEnded();
  // The count shows that the question was asked, and the absence of a modal window that the error
  // message has been dealt with.
  WAIT_TRUE(Eq().ForceUpdatesAsked() == 1 && QApplication::activeModalWidget() == nullptr, 5000);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.LastText(), "File prepare error. error code 1");
  EXPECT_EQ(FirstOf(device::CMD_MCU, device::MCU_ENTER_UPG_MODE), -1) << "nothing is flashed";
  EXPECT_TRUE(TempIsEmpty());
  EXPECT_EQ(Eq().State(), State::kConnected) << "the processor stays connected with its old firmware";
}

TEST_F(UpdateTest, TheOptionMenuAndAnAbnormalProcessorOpenTheUpdateWindow) {
  Start();
  bool opened = false;
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    opened = true;
    ClickOn(u, "cancel_btn");
  });
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  EXPECT_TRUE(w->GetMenu()->Choose("option_item_firmware_upgrade"));
  WAIT_TRUE(opened, 5000);

  // Reset for the second way in, an abnormal handshake status, which must open the window without
  // the menu.
  opened = false;
  size_t shownBefore = 0;
  WhenWindow<CUpdateFwWnd>([&](CUpdateFwWnd& u) {
    opened = true;
    // Taken at the moment the window runs. As the list is cleared before reconnecting, a count of
    // at least 1 proves the message came before the window.
    shownBefore = dialogs.shown.size();
    ClickOn(u, "cancel_btn");
  });
  dialogs.shown.clear();
  // Set before Reconnect, so that the new connection meets the changed status.
  vp->SetHandshakeStatus(0xF0);
  Reconnect();
  WAIT_TRUE(opened, 5000);
  ASSERT_GE(shownBefore, 1u);
  EXPECT_EQ(dialogs.shown[0].text, "${device_status_unnormal}") << "the message comes first";
}
