// The tuning tool's entry point: start-up in its fixed order, the message loop, shutdown.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "platform/DebugLog.h"
#include "platform/UserFolders.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine cl = ParseCommandLine(args);
  if (!cl.ok) {
    std::fprintf(stderr, "tavrin: %s\nusage: tavrin [--device hid|sim|socket:PATH] [--demo] [--screenshot FILE]\n",
                 cl.error.c_str());
    return 2;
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
  switch (cl.device) {
    case CommandLine::Device::Hid:
      options.device = "hid";
      break;
    case CommandLine::Device::Sim:
      options.device = "sim";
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
    const QString file = QString::fromStdString(cl.screenshot);
    QTimer::singleShot(800, main.get(), [&main, file] {
      const bool saved = main->grab().save(file);
      std::fprintf(stderr, saved ? "tavrin: saved %s\n" : "tavrin: could not save %s\n", file.toUtf8().constData());
      main->Close(1);
    });
  }

  // 8. Until the main window closes.
  app.exec();
  // 9.
  main.reset();
  return 0;
}
