#pragma once

// Waiting in UI tests: the event loop runs until a condition holds or the time is up, and a wait
// that runs out fails the test. Qt's own QTRY_ macros report to QTest's logger, which GoogleTest
// never hears: a test using them passes whatever happens.
#include <gtest/gtest.h>

#include <QTest>

#define WAIT_TRUE(cond, ms)                                                   \
  do {                                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(cond); }, ms)) \
        << "waited " << (ms) << " ms for: " #cond;                            \
  } while (0)

#define WAIT_EQ(actual, expected, ms)                                  \
  do {                                                                 \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }, ms); \
    ASSERT_EQ(actual, expected) << "after waiting " << (ms) << " ms";  \
  } while (0)
