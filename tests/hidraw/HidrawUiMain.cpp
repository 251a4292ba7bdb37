// The window tests of the hidraw path: real widgets without a display.
#include <gtest/gtest.h>

#include <QApplication>

#include "HidrawRestart.h"

int main(int argc, char** argv) {
  testsupport::RestartWithHidrawBed(argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
