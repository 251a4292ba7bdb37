// The connection's state and decisions without any window, over the virtual processor: what an
// arrival or a removal means, the restart the tool asked for, the edits made offline, the forced
// update asked once per read-out.
#include <gtest/gtest.h>

#include "support/SimLink.h"
#include "ui/controller/DeviceConnection.h"

namespace {

using Arrival = DeviceConnection::Arrival;
using Removal = DeviceConnection::Removal;
using State = DeviceConnection::State;
using testsupport::SimLink;

TEST(DeviceConnectionTest, OpeningTellsOpenedOrFailedAndAFailureEndsTheAttempt) {
  SimLink sim({}, false);
  DeviceConnection conn(*sim);
  sim.vp->Unplug();
  EXPECT_EQ(conn.OpenLink(), DeviceConnection::Open::kFailed);
  EXPECT_EQ(conn.AttemptsEnded(), 1);
  EXPECT_EQ(conn.Get(), State::kNotConnected);

  sim.vp->Plug();
  EXPECT_EQ(conn.OpenLink(), DeviceConnection::Open::kOpened);
  EXPECT_TRUE(sim->IsDeviceOpen());
  // An opened link is an attempt still under way (the read-out decides).
  EXPECT_EQ(conn.AttemptsEnded(), 1);
}

// An arrival while a processor is being tuned changes nothing; one with no link, or with a link
// left open on a processor that restarted, connects.
TEST(DeviceConnectionTest, AnArrivalConnectsOnlyWhenNoProcessorIsWorkedWith) {
  struct Case {
    const char* what;
    bool linkOpen;
    bool processorGone;  // the link's processor went away (it restarts)
    bool updateOwns;
    Arrival expected;
  };
  const Case cases[] = {
      {"connected", true, false, false, Arrival::kKeep},
      {"not connected", false, false, false, Arrival::kConnect},
      {"link left on a restarted processor", true, true, false, Arrival::kConnect},
      {"an update owns the device", false, false, true, Arrival::kUpdateOwnsDevice},
      {"an update owns the connected device", true, false, true, Arrival::kUpdateOwnsDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimLink sim({}, c.linkOpen);
    DeviceConnection conn(*sim);
    if (c.processorGone) sim.vp->Unplug();
    EXPECT_EQ(conn.StaleLink(), c.linkOpen && c.processorGone);
    conn.ExpectRestart();
    EXPECT_EQ(conn.Arrived(c.updateOwns), c.expected);
    // Only a processor that is connected to again ends the wait for its restart.
    EXPECT_EQ(conn.RestartExpected(), c.expected != Arrival::kConnect);
  }
}

TEST(DeviceConnectionTest, ARemovalSaysWhatTheUserNeedsToKnowAndNoMore) {
  struct Case {
    const char* what;
    bool wasThere, forceUpdating, restartExpected, wholeSaveCut;
    Removal expected;
  };
  const Case cases[] = {
      {"connected", true, false, false, false, Removal::kDisconnected},
      {"a whole-device save cut off", true, false, false, true, Removal::kWholeSaveLost},
      {"already disconnected by the user", false, false, false, false, Removal::kSayNothing},
      {"already disconnected, a save had ended", false, false, false, true, Removal::kSayNothing},
      {"a forced update runs", true, true, false, false, Removal::kSayNothing},
      {"a restart the tool asked for", true, false, true, false, Removal::kRestarting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimLink sim({}, false);
    DeviceConnection conn(*sim);
    if (c.restartExpected) conn.ExpectRestart();
    EXPECT_EQ(conn.Removed(c.wasThere, c.forceUpdating, c.wholeSaveCut), c.expected);
  }
}

TEST(DeviceConnectionTest, WhetherAProcessorWasThereFollowsTheLinkAndTheState) {
  SimLink sim({}, false);
  DeviceConnection conn(*sim);
  EXPECT_FALSE(conn.WasThere());
  ASSERT_EQ(conn.OpenLink(), DeviceConnection::Open::kOpened);
  conn.Connecting();
  EXPECT_TRUE(conn.WasThere());
  sim->CloseHIDDevice(false);
  // The link closed under a read-out still counts until the connection says it is closed.
  EXPECT_TRUE(conn.WasThere());
  conn.Closed(tuning::TuningProfile());
  EXPECT_FALSE(conn.WasThere());
}

// Only the last wait counts, and only while the processor has not come back: the user is told
// once, and never about a processor that is there.
TEST(DeviceConnectionTest, TheRestartWaitRunsOutOnceAndOnlyWithoutTheProcessor) {
  SimLink sim({}, false);
  DeviceConnection conn(*sim);
  const uint64_t first = conn.ExpectRestart();
  const uint64_t second = conn.ExpectRestart();
  EXPECT_FALSE(conn.RestartWaitRanOut(first));
  EXPECT_TRUE(conn.RestartExpected());
  EXPECT_TRUE(conn.RestartWaitRanOut(second));
  EXPECT_FALSE(conn.RestartExpected());
  EXPECT_FALSE(conn.RestartWaitRanOut(second));

  // Back in time: the wait ends without a word.
  const uint64_t third = conn.ExpectRestart();
  ASSERT_EQ(conn.OpenLink(), DeviceConnection::Open::kOpened);
  EXPECT_FALSE(conn.RestartWaitRanOut(third));
  EXPECT_FALSE(conn.RestartExpected());

  // A restart that could not start is no longer waited for.
  const uint64_t fourth = conn.ExpectRestart();
  conn.RestartNotExpected();
  sim->CloseHIDDevice(false);
  EXPECT_FALSE(conn.RestartWaitRanOut(fourth));
}

TEST(DeviceConnectionTest, OfflineEditsAreSettingsChangedSinceTheProcessorLeftThem) {
  SimLink sim({}, false);
  DeviceConnection conn(*sim);
  tuning::TuningProfile live;
  conn.StartOffline(live);
  EXPECT_FALSE(conn.HasOfflineEdits(live));

  // What only describes the view or the processor is no edit.
  live.currChannel = 5;
  live.showChEqualizer.fill(1);
  live.model = 7;
  live.mainVersion = 3;
  EXPECT_FALSE(conn.HasOfflineEdits(live));

  live.channels[2].mute = 1;
  EXPECT_TRUE(conn.HasOfflineEdits(live));

  // A second failed attempt keeps the first base: the edit is still unsent.
  ASSERT_EQ(conn.OpenLink(), DeviceConnection::Open::kOpened);
  conn.Connecting();
  conn.Closed(live);
  EXPECT_TRUE(conn.HasOfflineEdits(live));

  // Once connected nothing is offline; closing after that starts from what the processor held.
  conn.Connecting();
  conn.ConnectedNow();
  EXPECT_FALSE(conn.HasOfflineEdits(live));
  conn.Closed(live);
  EXPECT_FALSE(conn.HasOfflineEdits(live));
  live.channels[2].phase = 1;
  EXPECT_TRUE(conn.HasOfflineEdits(live));

  // The edits the user chose to send are handed over once.
  conn.KeepForSending(live);
  const std::optional<tuning::TuningProfile> pending = conn.TakePending();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->channels[2].phase, 1);
  EXPECT_FALSE(conn.TakePending().has_value());
}

TEST(DeviceConnectionTest, TheForcedUpdateIsAskedOncePerReadOut) {
  SimLink sim({}, false);
  DeviceConnection conn(*sim);
  conn.ReadOutStarted();
  EXPECT_TRUE(conn.TakeForceUpdateQuestion());
  EXPECT_FALSE(conn.TakeForceUpdateQuestion());
  conn.ReadOutStarted();
  EXPECT_TRUE(conn.TakeForceUpdateQuestion());
  EXPECT_EQ(conn.ForceUpdatesAsked(), 2);
}

}  // namespace
