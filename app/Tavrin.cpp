// The tuning tool's entry point: start-up in its fixed order, the message loop, shutdown.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "app/SimHotPlugMonitor.h"
#include "platform/DebugLog.h"
#include "platform/UserFolders.h"
#include "sim/VirtualProcessor.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine cl = ParseCommandLine(args);
  if (!cl.ok) {
    std::fprintf(stderr, "tavrin: %s\n%s", cl.error.c_str(), kUsage);
    return 2;
  }
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  // 1. The debug log, when the working directory (or the user's configuration folder) holds the
  // marker.
  const platform::UserFolders folders = platform::UserFolders::FromEnvironment();
  folders.StartDebugLog();

  QApplication app(argc, argv);
  // 4. The skin: compiled in, a folder beside the executable overrides it.
  if (!InitSkinResources(DefaultSkinOverrideFolder())) DebugLogA("skin index missing\n");

  // 5-7. The main window; its initialisation loads the languages, reads config.ini, applies the
  // display scale and the single-instance rule.
  CMainWnd::Options options;
  // config.ini stays in the working directory unless that cannot take it.
  const std::string configFolder = folders.ConfigFolder();
  if (configFolder != folders.work) platform::MakeFolders(configFolder);
  options.configDir = QString::fromStdString(configFolder);
  options.advanced = cl.advanced;
  switch (cl.device) {
    case CommandLine::Device::Hid:
      options.device = "hid";
      break;
    case CommandLine::Device::Sim:
      options.device = "sim";
      options.backend = [] { return MakeSimBackend(std::make_shared<sim::VirtualProcessor>(sim::SimConfig::Demo())); };
      break;
    case CommandLine::Device::Socket:
      options.device = "socket:" + cl.socketPath;
      break;
  }
  auto main = std::make_unique<CMainWnd>(options);
  if (!main->Create(nullptr, QString::fromLatin1(CMainWnd::kTitle), 0, 0, CMainWnd::kWidth, CMainWnd::kHeight)) {
    std::fprintf(stderr, "tavrin: the main layout could not be loaded\n");
    return 1;
  }
  main->CenterWindow();
  main->ShowWindow(true);

  if (!cl.screenshot.empty()) {
    // The picture shows the processor's state: it is taken once the start-up connection attempt
    // has ended (connected, failed or refused) and the loading window is gone.
    const QString file = QString::fromStdString(cl.screenshot);
    auto* poll = new QTimer(main.get());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, main.get(), [&main, poll, file] {
      EqualizerManager& eq = main->Controller();
      const bool ended = main->IsInstanceRefused() || (eq.AttemptsEnded() > 0 && !eq.ReadOutRunning());
      // A message the attempt ended with stays in the picture; the loading window does not.
      const QWidget* modal = QApplication::activeModalWidget();
      if (!ended || (modal != nullptr && modal->windowTitle() == QLatin1String("loadingwnd"))) return;
      poll->stop();
      // One more turn for the last texts to be painted.
      QTimer::singleShot(100, main.get(), [&main, file] {
        const bool saved = main->grab().save(file);
        std::fprintf(stderr, saved ? "tavrin: saved %s\n" : "tavrin: could not save %s\n", file.toUtf8().constData());
        main->Close(1);
      });
    });
    poll->start();
  }

  // 8. Until the main window closes.
  app.exec();
  // 9.
  main.reset();
  return 0;
}
