// The main of the benchmarks that drive real widgets: an offscreen application with the
// compiled-in skin, then every benchmark of the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "ui/windows/Skin.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitSkinResources(QString());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
