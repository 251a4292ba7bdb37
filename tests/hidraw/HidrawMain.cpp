/*
 * Restarts the program with the preload libraries if needed, before GoogleTest strips its own
 * flags from argv, then runs the hidraw tests.
 */
#include <gtest/gtest.h>

#include "HidrawRestart.h"

int main(int argc, char** argv) {
  testsupport::RestartWithHidrawBed(argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
