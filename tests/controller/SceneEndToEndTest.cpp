// The desktop tool and tavrin-cli against one tavrin-sim process: a scene saved from the screen is
// what the command-line tool lists, and a whole-device file saved from the screen brings the
// processor back to the same state when tavrin-cli restores it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "WindowsFixture.h"
#include "platform/Clock.h"
#include "profiles/ProfileFile.h"
#include "ui/kit/ListUI.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/SceneWnd.h"

namespace {

QProcessEnvironment FastClock() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TAVRIN_CLOCK_SCALE"), QStringLiteral("0.01"));
  return env;
}

}  // namespace

class SceneEndToEndTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    socket = dir.filePath(QStringLiteral("sim.sock"));
    sim.setProcessEnvironment(FastClock());
    sim.start(QStringLiteral(TAVRIN_SIM_PROGRAM),
              {QStringLiteral("--listen"), socket, QStringLiteral("--latency-ms"), QStringLiteral("0"),
               QStringLiteral("--reboot-ms"), QStringLiteral("100")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 5000));
  }
  void TearDown() override {
    w.reset();
    sim.terminate();
    if (!sim.waitForFinished(5000)) sim.kill();
    SkinTest::TearDown();
  }
  void StartTool() {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    o.device = "socket:" + socket.toStdString();
    w = std::make_unique<CMainWnd>(o);
    ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    w->ShowWindow(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return w->Controller().State() == EqualizerManager::ConnectState::kConnected &&
                 QApplication::activeModalWidget() == nullptr;
        },
        10000));
  }
  // Runs tavrin-cli against the simulator; its standard output.
  QString Cli(const QStringList& args, int* exitCode = nullptr) {
    QProcess cli;
    cli.setProcessEnvironment(FastClock());
    cli.start(QStringLiteral(TAVRIN_CLI_PROGRAM),
              QStringList{QStringLiteral("--device"), QStringLiteral("socket:") + socket} + args);
    EXPECT_TRUE(cli.waitForFinished(60000));
    if (exitCode != nullptr) *exitCode = cli.exitCode();
    return QString::fromUtf8(cli.readAllStandardOutput()) + QString::fromUtf8(cli.readAllStandardError());
  }
  tuning::SceneSet ReadWhole(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    tuning::SceneSet set;
    set.Reset();
    profiles::ProfileFile reader(0, nullptr);
    EXPECT_TRUE(reader.ReadWholeText(f.readAll().toStdString(), set));
    return set;
  }

  platform::ScopedClockScale fast{0.01};
  QTemporaryDir dir;
  QString socket;
  QProcess sim;
  ScriptedDialogs dialogs;
  std::unique_ptr<CMainWnd> w;
};

TEST_F(SceneEndToEndTest, WhatTheScreenSavesTheCommandLineToolListsAndRestores) {
  StartTool();
  EqualizerManager& eq = w->Controller();

  // Scene 4 saved from the scene list, with a level the processor keeps in it.
  eq.Model().live.channels[2].gain = -7.0f;
  eq.RefreshAllFromProfile();
  eq.SetChVolumeSlider(2);
  ASSERT_TRUE(eq.Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
  dialogs.names = {"Garage"};
  bool saved = false;
  WhenModal([&](WindowImplBase& modal) {
    auto& s = dynamic_cast<CSceneWnd&>(modal);
    s.FindControl<CListUI>("listview")->SelectItem(3);
    ClickOn(s, "confirm_btn");
    saved = QTest::qWaitFor(
        [&] {
          for (const auto& d : dialogs.shown)
            if (d.text == "${save_scene_ok}") return !s.IsLoadingShown();
          return false;
        },
        10000);
    s.Close(0);
  });
  eq.SaveSenceConfigToDSP();
  ASSERT_TRUE(saved);

  // The whole device, from the scene menu.
  const QString whole = dir.filePath(QStringLiteral("device"));
  dialogs.files = {whole.toStdString()};
  const int before = eq.WorksEnded();
  ClickOn(*w, "btn_scene");
  ASSERT_NE(w->GetMenu(), nullptr);
  ASSERT_TRUE(w->GetMenu()->Choose("scene_item_save_whole"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return eq.WorksEnded() > before && QApplication::activeModalWidget() == nullptr; }, 30000));
  ASSERT_TRUE(QFile::exists(whole + ".wpf"));
  // The tool ends and lets the processor go, so that tavrin-cli can have it (a running tool would
  // take it back when it comes back from its restart).
  w.reset();

  int code = -1;
  const QString list = Cli({QStringLiteral("scene"), QStringLiteral("list")}, &code);
  EXPECT_EQ(code, 0) << list.toStdString();
  EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\\b4  Garage\\b")))) << list.toStdString();

  // Wipe the processor, restore the file, and read it back whole.
  Cli({QStringLiteral("factory-reset"), QStringLiteral("--yes")}, &code);
  EXPECT_EQ(code, 0);
  // The processor restarts: it is back when it answers again.
  QString wiped;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        wiped = Cli({QStringLiteral("scene"), QStringLiteral("list")}, &code);
        return code == 0;
      },
      20000))
      << wiped.toStdString();
  EXPECT_FALSE(wiped.contains(QStringLiteral("Garage"))) << wiped.toStdString();
  const QString restore = Cli({QStringLiteral("restore"), whole + ".wpf"}, &code);
  EXPECT_EQ(code, 0) << restore.toStdString();
  const QString back = dir.filePath(QStringLiteral("back.wpf"));
  const QString backup = Cli({QStringLiteral("backup"), back}, &code);
  EXPECT_EQ(code, 0) << backup.toStdString();

  const tuning::SceneSet a = ReadWhole(whole + ".wpf");
  const tuning::SceneSet b = ReadWhole(back);
  EXPECT_EQ(a.sceneName, b.sceneName);
  for (int k = 0; k < tuning::kSceneCount; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(a.scenes[k].channels, b.scenes[k].channels);
    EXPECT_EQ(a.scenes[k].outputs, b.scenes[k].outputs);
    EXPECT_EQ(a.scenes[k].inputs, b.scenes[k].inputs);
  }
  EXPECT_EQ(a.live.channels, b.live.channels);
  EXPECT_EQ(a.live.outputs, b.live.outputs);
  EXPECT_EQ(a.live.mainVolume, b.live.mainVolume);
  EXPECT_EQ(a.scenes[3].channels[2].gain, -7.0f) << "scene 4 holds the level it was saved with";
  EXPECT_EQ(std::u16string(tuning::SceneNameText(a.sceneName[3])), u"Garage");
}
