// The one worker of the tool's long operations, driven without a window: a headless queue stands
// for the main window and receives its end messages.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MessagePost.h"
#include "ui/controller/JobRunner.h"
#include "ui/controller/UiReplyPump.h"

namespace {

class JobRunnerTest : public ::testing::Test {
 protected:
  JobRunnerTest() {
    runner.SetOwner(queue.Handle());
    runner.SetStopHooks([this] { stop = true; ++abandoned; }, [this] { stop = false; });
  }
  // The end message of the job, as the window would get it.
  uintptr_t TakeDone() {
    platform::Message m;
    EXPECT_TRUE(queue.Take(m, 5000));
    EXPECT_EQ(m.id, JobRunner::kDone);
    return m.wParam;
  }
  // A job that runs until it is stopped, as a sequence stops between two exchanges.
  JobEnd RunUntilStopped() {
    while (!stop.load()) std::this_thread::yield();
    return JobEnd::Of(false);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> abandoned{0};
  platform::MessageQueue queue;
  JobRunner runner;
};

TEST_F(JobRunnerTest, OneJobAtATimeAndItsEndCarriesKindAndOutcome) {
  struct Case {
    JobEnd returned;
    Outcome outcome;
    int ack;
  };
  const Case cases[] = {{JobEnd::Of(true), Outcome::kAnswered, 0},
                        {JobEnd::Of(false), Outcome::kNotAnswered, 0},
                        {JobEnd{Outcome::kRefused, 2}, Outcome::kRefused, 2}};
  int kindNo = 1;
  for (const Case& c : cases) {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    ASSERT_TRUE(runner.Start(kindNo, [&] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return go; });
      return c.returned;
    }));
    EXPECT_TRUE(runner.Busy());
    EXPECT_EQ(runner.Kind(), kindNo);
    EXPECT_FALSE(runner.Start(99, [] { return JobEnd::Of(true); })) << "one busy flag for every worker";
    {
      std::lock_guard lock(m);
      go = true;
    }
    cv.notify_all();
    const uintptr_t serial = TakeDone();
    int kind = 0;
    JobEnd end;
    ASSERT_TRUE(runner.Finish(serial, kind, end));
    EXPECT_EQ(kind, kindNo);
    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(end.ackCode, c.ack);
    EXPECT_FALSE(runner.Busy());
    EXPECT_EQ(runner.Kind(), 0);
    EXPECT_FALSE(runner.Finish(serial, kind, end)) << "an end is taken once";
    ++kindNo;
  }
  EXPECT_EQ(runner.Ended(), 3);
}

TEST_F(JobRunnerTest, CancelStopsTheJobBetweenExchangesAndItEndsAsCancelled) {
  ASSERT_TRUE(runner.Start(7, [this] { return RunUntilStopped(); }));
  runner.Cancel();
  EXPECT_EQ(abandoned.load(), 1);
  const uintptr_t serial = TakeDone();
  int kind = 0;
  JobEnd end;
  ASSERT_TRUE(runner.Finish(serial, kind, end));
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(end.outcome, Outcome::kCancelled);
  EXPECT_FALSE(stop.load()) << "the next job may run";
  // A cancel with nothing running does nothing.
  runner.Cancel();
  EXPECT_EQ(abandoned.load(), 1);
}

TEST_F(JobRunnerTest, StopJoinsAndMakesTheEndMessageStale) {
  ASSERT_TRUE(runner.Start(3, [this] { return RunUntilStopped(); }));
  EXPECT_EQ(runner.Stop(), 3);
  EXPECT_FALSE(runner.Busy());
  EXPECT_EQ(runner.Ended(), 1);
  const uintptr_t serial = TakeDone();
  int kind = 0;
  JobEnd end;
  EXPECT_FALSE(runner.Finish(serial, kind, end)) << "a stopped job's end is stale";
  EXPECT_EQ(runner.Stop(), 0) << "nothing left to stop";
  // The next job starts and ends normally.
  ASSERT_TRUE(runner.Start(4, [] { return JobEnd::Of(true); }));
  ASSERT_TRUE(runner.Finish(TakeDone(), kind, end));
  EXPECT_EQ(kind, 4);
}

}  // namespace

// A worker's wait for its replies lasts until the UI thread has handled the marker behind them;
// a wait that returned at once would let a sequence read the model before its replies are in.
TEST(UiReplyPumpTest, AWorkerWaitsUntilTheUiThreadHandledItsMarker) {
  platform::MessageQueue queue;
  UiReplyPump pump;
  pump.SetWindow(queue.Handle());  // this thread is the UI thread
  std::atomic<bool> handled{false};
  std::atomic<bool> returnedEarly{false};
  std::atomic<bool> returned{false};
  std::jthread worker([&] {
    pump.WaitForReplies();
    returnedEarly = !handled.load();
    returned = true;
  });
  platform::Message marker;
  ASSERT_TRUE(queue.Take(marker, 5000)) << "the worker posts a marker behind its replies";
  ASSERT_EQ(marker.id, UiReplyPump::kMarker);
  handled = true;
  pump.MarkerArrived(marker.wParam);
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(returnedEarly.load()) << "the wait returned before its marker was handled";

  // On the UI thread itself, and once abandoned, it returns at once without a marker.
  pump.WaitForReplies();
  pump.Abandon();
  std::jthread([&] { pump.WaitForReplies(); }).join();
  EXPECT_EQ(queue.Size(), 0u);
}
