// The tuning tool's entry point: start-up in its fixed order, the message loop, shutdown.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/SimHotPlugMonitor.h"
#include "platform/DebugLog.h"
#include "platform/UserFolders.h"
#include "sim/VirtualProcessor.h"
#include "ui/kit/KitTypes.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

namespace {

bool IsLoadingWindow(const QWidget* w) {
  return w != nullptr && w->windowTitle() == QLatin1String("loadingwnd");
}

void SaveGrab(QWidget& w, const QString& file) {
  const bool saved = w.grab().save(file);
  std::fprintf(stderr, saved ? "tavrin: saved %s\n" : "tavrin: could not save %s\n", file.toUtf8().constData());
}

// The picture shows the processor's state: it is taken once the start-up connection attempt has
// ended (connected, failed or refused) and the loading window is gone. With a menu item, the item
// is clicked as the pop-up menu would (a posted WM_MENUCLICK) and the window it opens is pictured
// once it has settled, then closed; a message the attempt ended with stays in the picture.
void TakeScreenshot(CMainWnd& main, const QString& file, const std::string& item) {
  auto* poll = new QTimer(&main);
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, &main, [&main, poll, file, item] {
    EqualizerManager& eq = main.Controller();
    const bool ended = main.IsInstanceRefused() || (eq.AttemptsEnded() > 0 && !eq.ReadOutRunning());
    if (!ended || IsLoadingWindow(QApplication::activeModalWidget())) return;
    poll->stop();
    if (item.empty()) {
      // One more turn for the last texts to be painted.
      QTimer::singleShot(100, &main, [&main, file] {
        SaveGrab(main, file);
        main.Close(1);
      });
      return;
    }
    auto record = std::make_unique<MenuCommand>();
    record->szName = item;
    platform::PostMessage(main.GetHWND(), WM_MENUCLICK, 0, 0, std::move(record));
    // The window the item opens runs its own modal loop; this timer keeps firing inside it.
    auto* wait = new QTimer(&main);
    wait->setInterval(50);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(wait, &QTimer::timeout, &main, [&main, wait, file, ticks] {
      auto* w = qobject_cast<WindowImplBase*>(QApplication::activeModalWidget());
      const bool open = w != nullptr && w != &main && !IsLoadingWindow(w) && w->IsModalRunning();
      if (!open) {
        if (++*ticks > 200) {  // 10 s without a window: the item opens nothing
          wait->stop();
          std::fprintf(stderr, "tavrin: the menu item opened no window\n");
          main.Close(1);
        }
        return;
      }
      wait->stop();
      QTimer::singleShot(300, w, [&main, w, file] {
        SaveGrab(*w, file);
        w->Close(0);
        QTimer::singleShot(0, &main, [&main] { main.Close(1); });
      });
    });
    wait->start();
  });
  poll->start();
}

}  // namespace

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

  if (!cl.screenshot.empty()) TakeScreenshot(*main, QString::fromStdString(cl.screenshot), cl.open);

  // 8. Until the main window closes.
  app.exec();
  // 9.
  main.reset();
  return 0;
}
