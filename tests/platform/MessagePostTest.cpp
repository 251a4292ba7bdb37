/*
 * Checks the ownership of records posted to a queue. A worker posts numbered messages, the test's
 * thread takes them in the same order, and a shared count of living records shows whether each one
 * is freed. Posting hands the record over whether or not it succeeds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MessagePost.h"

namespace {

struct CountedRecord : platform::MessageRecord {
  // The count goes up here and down in the destructor, so a leaked record leaves it above 0 and a
  // double free would push it below.
  explicit CountedRecord(std::atomic<int>& alive, int v) : mAlive(alive), value(v) { ++mAlive; }
  ~CountedRecord() override { --mAlive; }
  std::atomic<int>& mAlive;
  int value;
};

}  // namespace

TEST(MessagePost, RecordsReachTheReceiverFromAnyThreadAndAreFreedOnce) {
  std::atomic<int> alive{0};
  {
    platform::MessageQueue queue;
    std::thread worker([&] {
      for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(platform::PostMessage(queue.Handle(), 1234, static_cast<uintptr_t>(i), -i,
                                          std::make_unique<CountedRecord>(alive, i)));
    });
    worker.join();
    for (int i = 0; i < 100; ++i) {
      // Declared inside the loop, so each message and its record are gone before the next one is
      // taken.
      platform::Message m;
      ASSERT_TRUE(queue.Take(m, 1000));
      EXPECT_EQ(m.id, 1234u);
      EXPECT_EQ(m.wParam, static_cast<uintptr_t>(i));
      EXPECT_EQ(m.lParam, -i);
      ASSERT_NE(m.RecordAs<CountedRecord>(), nullptr);
      EXPECT_EQ(m.RecordAs<CountedRecord>()->value, i);
    }
    EXPECT_EQ(alive.load(), 0) << "taken messages free their records";
    EXPECT_TRUE(platform::PostMessage(queue.Handle(), 1, 0, 0, std::make_unique<CountedRecord>(alive, 0)));
  }
  EXPECT_EQ(alive.load(), 0) << "messages never taken die with their queue";
}

TEST(MessagePost, PostToAGoneOrUnknownReceiverFailsAndFreesTheRecord) {
  std::atomic<int> alive{0};
  platform::WindowHandle gone;
  {
    platform::MessageQueue queue;
    gone = queue.Handle();
  }
  // The first post uses the handle of a destroyed queue, the second a handle of 0.
  EXPECT_FALSE(platform::PostMessage(gone, 1, 0, 0, std::make_unique<CountedRecord>(alive, 1)));
  EXPECT_FALSE(platform::PostMessage(0, 1, 0, 0, std::make_unique<CountedRecord>(alive, 2)));
  EXPECT_EQ(alive.load(), 0);
}

TEST(MessagePost, TakeWaitsOnlyAsLongAsAsked) {
  platform::MessageQueue queue;
  platform::Message m;
  EXPECT_FALSE(queue.Take(m, 10));
}
