// The upgrade side: entering upgrade mode, the transfer, the checks and the reboot; and the
// factory default.

#include <gtest/gtest.h>

#include "SimTestUtil.h"
#include "platform/Clock.h"
#include "sim/UpgradeImage.h"

namespace {

using device::ACK_NOT_READY;
using device::ACK_READY;
using device::CMD_FLASH;
using device::CMD_MCU;
using device::OP_ACK;
using device::OP_SET;
using simtest::Bytes;
using simtest::Host;
using simtest::PlugWatch;
using simtest::Reply;

// Runs the virtual processor in-process through firmware updates and a factory reset, checking the
// answers, the plug events and the version afterwards. The usual path is to enter upgrade mode,
// announce the size, send blocks that each need an acknowledgement, finish, and wait for the
// reboot. Every restart adds an unplug and a plug event and ends the session, so the host must
// open again before it can talk. Be32 puts the high byte first, as block offsets need: 96 becomes
// 0, 0, 0, 96.
Bytes Be32(size_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// A repeatable pattern that wraps at 256: seed 3 gives 3, 10, 17 and so on. Bytes 32 or 50 places
// apart always differ, so a block stored in the wrong place changes the image.
Bytes Body(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

Reply AckOf(uint8_t group, uint8_t sub, uint8_t status = ACK_READY) {
  return {group, sub, OP_ACK, {status}};
}

// Sends an MCU or boot-loader image the way the host does: from its end, the first block
// carrying the remainder of a division by 32, every block zero-filled to 32 bytes.
void SendFromTheEnd(Host& host, uint8_t sub, const Bytes& payload, Bytes* offsets = nullptr) {
  size_t left = payload.size();
  bool first = true;
  while (left > 0) {
    // left is both the count still to send and, once reduced, the block's offset. For 106 bytes
    // the first block holds 10 at offset 96, followed by full blocks at 64, 32 and 0.
    const size_t block = first && left % 32 != 0 ? left % 32 : 32;
    first = false;
    left -= block;
    Bytes d = Be32(left);
    d.insert(d.end(), payload.begin() + static_cast<std::ptrdiff_t>(left),
             payload.begin() + static_cast<std::ptrdiff_t>(left + block));
    d.resize(36, 0);
    // Keeps just the low byte of the offset, which is enough for payloads of up to 256 bytes.
    if (offsets != nullptr) offsets->push_back(static_cast<uint8_t>(left));
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(host.Exchange(CMD_MCU, sub, OP_SET, d), std::vector<Reply>{AckOf(CMD_MCU, sub)});
  }
}

// A DSP image from its start in blocks of at most 50 bytes.
void SendFromTheStart(Host& host, const Bytes& payload) {
  // 120 bytes go as 50, 50 and 20 at offsets 0, 50 and 100. A count byte follows each offset, so
  // the short last block needs no filling.
  for (size_t pos = 0; pos < payload.size(); pos += 50) {
    const size_t n = std::min<size_t>(50, payload.size() - pos);
    Bytes d = Be32(pos);
    d.push_back(static_cast<uint8_t>(n));
    d.insert(d.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
             payload.begin() + static_cast<std::ptrdiff_t>(pos + n));
    ASSERT_EQ(host.Exchange(CMD_FLASH, 0x04, OP_SET, d), std::vector<Reply>{AckOf(CMD_FLASH, 0x04)});
  }
}

// The head depends on the payload's length alone, so a damaged payload is still announced
// normally.
Bytes Head(const Bytes& payload) {
  const auto h = sim::MakeUpgradeHead(payload.size());
  return Bytes(h.begin(), h.end());
}

// Each test gets its own unit on version 15.1, so a successful update shows as 15.2 and a refused
// one as no change.
class SimUpgrade : public ::testing::Test {
 protected:
  SimUpgrade() : mHost(OldFirmware()), mWatch(mHost.Vp()) {}

  static sim::SimConfig OldFirmware() {
    sim::SimConfig c;
    c.mainVersion = 15;
    c.slaveVersion = 1;
    return c;
  }

  // Enter upgrade mode: the unit restarts into its loader and comes back.
  void EnterUpgradeMode() {
    ASSERT_EQ(mHost.Exchange(CMD_MCU, 0x01, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0x01)});
    // One restart is two events, gone and back. The exact comparison below means this helper must
    // run before anything else has caused a plug event.
    ASSERT_TRUE(mWatch.WaitForCount(2));
    EXPECT_EQ(mWatch.Events(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(mHost.Vp().InUpgradeMode());
    ASSERT_TRUE(mHost.Open());
  }

  // Waits until the unit has gone and come back n times in all, then opens it again.
  void WaitForReboot(size_t totalEvents) {
    // The count is cumulative since the fixture was built, so the first reboot after
    // EnterUpgradeMode is awaited with 4, not 2.
    ASSERT_TRUE(mWatch.WaitForCount(totalEvents));
    ASSERT_EQ(mWatch.Events().size(), totalEvents);
    EXPECT_TRUE(mWatch.Events().back());
    ASSERT_TRUE(mHost.Open());
  }

  Bytes Handshake() { return mHost.Query(CMD_MCU, 0x08, {}); }

  // Members are built in this order: the clock is scaled before the unit exists, and the watch
  // needs the unit. Destruction runs the other way round.
  platform::ScopedClockScale mScale{0.05};
  Host mHost;
  PlugWatch mWatch;
};

TEST_F(SimUpgrade, McuImageIsReassembledCheckedAndRebootsWithTheNewVersion) {
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 1}));
  EnterUpgradeMode();
  const Bytes payload = sim::MakeUpgradePayload(Body(100, 3), 53, sim::UpgradeTarget::Mcu);  // 106 bytes
  ASSERT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_MCU, 0x02)});
  Bytes offsets;
  SendFromTheEnd(mHost, 0x03, payload, &offsets);
  EXPECT_EQ(offsets, (Bytes{96, 64, 32, 0}));
  // The host does not read after the finish command; the unit reboots by itself.
  mHost.Send(CMD_MCU, 0x04, OP_SET, {});
  WaitForReboot(4);
  // Equality also shows that the zero filling of the first block did not end up in the image.
  EXPECT_EQ(mHost.Vp().LastImage(), payload);
  EXPECT_FALSE(mHost.Vp().InUpgradeMode());
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 2}));
}

TEST_F(SimUpgrade, DspImageTakesEffectWithTheRebootCommand) {
  EnterUpgradeMode();
  const Bytes payload = sim::MakeUpgradePayload(Body(114, 9), 53, sim::UpgradeTarget::Dsp);  // 120 bytes
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x03, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_FLASH, 0x03)});
  SendFromTheStart(mHost, payload);
  // As the host does it: the finish is only written, and the one read after the reboot command
  // takes the finish's answer; the unit reboots all the same.
  mHost.Send(CMD_FLASH, 0x05, OP_SET, {});
  // No reboot before it is asked for: none has happened, and none is on its way.
  EXPECT_EQ(mWatch.Events().size(), 2u);
  // The event count alone could miss a reboot that is scheduled but has not happened yet, so this
  // is checked as well.
  EXPECT_FALSE(mHost.Vp().RebootPending());
  mHost.Send(CMD_MCU, 0x8F, OP_SET, {});
  // Answers come in the order of the commands, so this single read returns the finish's answer and
  // the reboot's own is left unread.
  EXPECT_EQ(simtest::ParseFrames(mHost.ReadReport(std::chrono::milliseconds(1000))),
            std::vector<Reply>{AckOf(CMD_FLASH, 0x05)});
  WaitForReboot(4);
  EXPECT_EQ(mHost.Vp().LastImage(), payload);
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 2}));
  EXPECT_EQ(mHost.Query(CMD_MCU, 0x0B, {}), (Bytes{25, 6, 18, 2}));
}

TEST_F(SimUpgrade, BrokenImagesAreRefusedAndTheVersionStays) {
  struct Case {
    const char* name;
    Bytes payload;
    // The value -1 converted to size_type is larger than any payload, so the bounds check below
    // skips the change for those cases.
    size_t corruptAt;  // a byte changed on the way, or npos
  };
  const Bytes good = sim::MakeUpgradePayload(Body(70, 1), 53, sim::UpgradeTarget::Mcu);
  const Case cases[] = {
      {"byte changed in transfer", good, 10},
      {"other model", sim::MakeUpgradePayload(Body(70, 1), 54, sim::UpgradeTarget::Mcu), Bytes::size_type(-1)},
      {"DSP image sent as MCU", sim::MakeUpgradePayload(Body(70, 1), 53, sim::UpgradeTarget::Dsp),
       Bytes::size_type(-1)},
  };
  // Each case restarts the unit twice, once into the loader and once after the finish, so the
  // awaited totals are 2 and 4, then 6 and 8, then 10 and 12.
  size_t events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes sent = c.payload;
    if (c.corruptAt < sent.size()) sent[c.corruptAt] ^= 0x40;
    ASSERT_EQ(mHost.Exchange(CMD_MCU, 0x01, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0x01)});
    WaitForReboot(events += 2);
    ASSERT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Head(sent)), std::vector<Reply>{AckOf(CMD_MCU, 0x02)});
    SendFromTheEnd(mHost, 0x03, sent);
    mHost.Send(CMD_MCU, 0x04, OP_SET, {});
    WaitForReboot(events += 2);
    // The unit received exactly what was sent, so the unchanged version comes from its check of
    // the image and not from a lost block.
    EXPECT_EQ(mHost.Vp().LastImage(), sent);
    EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 1}));
  }
}

TEST_F(SimUpgrade, BrokenDspImageIsRefusedAtTheFinish) {
  EnterUpgradeMode();
  Bytes payload = sim::MakeUpgradePayload(Body(100, 6), 53, sim::UpgradeTarget::Dsp);
  // Byte 70 travels in the second block. The blocks are acknowledged all the same; the damage
  // shows only in the answer to the finish.
  payload[70] ^= 0x01;
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x03, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_FLASH, 0x03)});
  SendFromTheStart(mHost, payload);
  EXPECT_EQ(mHost.Exchange(CMD_FLASH, 0x05, OP_SET, {}), std::vector<Reply>{AckOf(CMD_FLASH, 0x05, ACK_NOT_READY)});
  // The reboot command is still acknowledged after a refused finish, and the unit comes back with
  // its old version.
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x8F, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0x8F)});
  WaitForReboot(4);
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 1}));
  EXPECT_EQ(mHost.Query(CMD_MCU, 0x0B, {}), (Bytes{24, 11, 30, 1}));
}

TEST_F(SimUpgrade, MissingBlocksAreRefused) {
  EnterUpgradeMode();
  const Bytes payload = sim::MakeUpgradePayload(Body(94, 5), 53, sim::UpgradeTarget::Dsp);
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x03, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_FLASH, 0x03)});
  // Only the first 50 of the 100 bytes are sent, so the finish finds the second half missing.
  Bytes d = Be32(0);
  d.push_back(50);
  d.insert(d.end(), payload.begin(), payload.begin() + 50);
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x04, OP_SET, d), std::vector<Reply>{AckOf(CMD_FLASH, 0x04)});
  EXPECT_EQ(mHost.Exchange(CMD_FLASH, 0x05, OP_SET, {}), std::vector<Reply>{AckOf(CMD_FLASH, 0x05, ACK_NOT_READY)});
  // A block reaching past the announced size spoils the transfer.
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x03, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_FLASH, 0x03)});
  SendFromTheStart(mHost, payload);
  // Four offset bytes, the count 10 and ten zeros make 15 bytes, aimed at positions 90 to 99,
  // which already hold data. The block itself is acknowledged; the refusal comes with the finish.
  d = Be32(90);
  d.push_back(10);
  d.resize(15, 0);
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x04, OP_SET, d), std::vector<Reply>{AckOf(CMD_FLASH, 0x04)});
  EXPECT_EQ(mHost.Exchange(CMD_FLASH, 0x05, OP_SET, {}), std::vector<Reply>{AckOf(CMD_FLASH, 0x05, ACK_NOT_READY)});
}

TEST_F(SimUpgrade, BootLoaderUpdateStaysConnected) {
  ASSERT_EQ(mHost.Exchange(CMD_MCU, 0xA0, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0xA0)});
  EXPECT_TRUE(mHost.Vp().InUpgradeMode());
  const Bytes payload = sim::MakeUpgradePayload(Body(58, 2), 53, sim::UpgradeTarget::BootLoader);  // 64 bytes
  ASSERT_EQ(mHost.Exchange(CMD_MCU, 0xA1, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_MCU, 0xA1)});
  Bytes offsets;
  SendFromTheEnd(mHost, 0xA2, payload, &offsets);
  // 64 divides evenly by 32, so there is no short first block.
  EXPECT_EQ(offsets, (Bytes{32, 0}));
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0xA3, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0xA3)});
  EXPECT_EQ(mHost.Query(CMD_MCU, 0x0C, {}), Bytes{4});
  // Unlike the MCU path, neither entering the mode nor finishing caused a plug event, so the same
  // session serves throughout.
  EXPECT_TRUE(mWatch.Events().empty());
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 1}));
}

TEST_F(SimUpgrade, AbnormalUnitIsAlreadyInItsLoader) {
  mHost.Vp().SetHandshakeStatus(0xF0);
  ASSERT_EQ(mHost.Exchange(CMD_MCU, 0x01, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0x01)});
  // The mode is on as soon as the command is answered. EnterUpgradeMode cannot be used here, as it
  // would wait for two events that do not come.
  EXPECT_TRUE(mHost.Vp().InUpgradeMode());
  EXPECT_TRUE(mWatch.Events().empty());
}

TEST_F(SimUpgrade, StartIsRefusedOutsideUpgradeModeAndOnTheKnob) {
  const Bytes payload = sim::MakeUpgradePayload(Body(10, 2), 53, sim::UpgradeTarget::Mcu);
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Head(payload)),
            std::vector<Reply>{AckOf(CMD_MCU, 0x02, ACK_NOT_READY)});
  EnterUpgradeMode();
  // The count covers one start only, so repeating the same command is accepted.
  mHost.Vp().NotReadyOnNextStarts(1);
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Head(payload)),
            std::vector<Reply>{AckOf(CMD_MCU, 0x02, ACK_NOT_READY)});
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_MCU, 0x02)});
  // An announced size the unit cannot hold.
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x02, OP_SET, Be32(1048577)),
            std::vector<Reply>{AckOf(CMD_MCU, 0x02, ACK_NOT_READY)});
}

TEST_F(SimUpgrade, NotReadyBlockIsFollowedByItsReadyAndTheImageStaysWhole) {
  EnterUpgradeMode();
  const Bytes payload = sim::MakeUpgradePayload(Body(144, 4), 53, sim::UpgradeTarget::Dsp);  // 150 bytes
  mHost.Vp().NotReadyOnBlock(1);
  ASSERT_EQ(mHost.Exchange(CMD_FLASH, 0x03, OP_SET, Head(payload)), std::vector<Reply>{AckOf(CMD_FLASH, 0x03)});
  // SendFromTheStart expects exactly one answer per block, so the loop is written out here. 150
  // bytes make three full blocks, and k == 1 is the one at offset 50.
  for (size_t pos = 0, k = 0; pos < payload.size(); pos += 50, ++k) {
    Bytes d = Be32(pos);
    d.push_back(50);
    d.insert(d.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
             payload.begin() + static_cast<std::ptrdiff_t>(pos + 50));
    mHost.Send(CMD_FLASH, 0x04, OP_SET, d);
    // Each answer is a report of its own, as the host reads them one at a time.
    const auto first = simtest::ParseFrames(mHost.ReadReport());
    ASSERT_EQ(first.size(), 1u);
    if (k == 1) {
      EXPECT_EQ(first[0], AckOf(CMD_FLASH, 0x04, ACK_NOT_READY));
      EXPECT_EQ(simtest::ParseFrames(mHost.ReadReport()), std::vector<Reply>{AckOf(CMD_FLASH, 0x04)});
    } else {
      EXPECT_EQ(first[0], AckOf(CMD_FLASH, 0x04));
    }
  }
  // A ready finish shows that the block first answered with not ready was stored without being
  // sent again.
  EXPECT_EQ(mHost.Exchange(CMD_FLASH, 0x05, OP_SET, {}), std::vector<Reply>{AckOf(CMD_FLASH, 0x05)});
}

TEST_F(SimUpgrade, FactoryDefaultResetsEverythingAndReboots) {
  mHost.Set(CMD_FLASH, 0x0B, {1, 2, 'H', 'i'});
  EXPECT_EQ(mHost.Exchange(CMD_FLASH, 0x08, OP_SET, {1, 0}).size(), 1u);
  mHost.Set(device::CMD_DSP, 0x09, {0, 0, 0, 7, 1, 1, 1, 1, 1, 1, 1, 1});
  mHost.Set(CMD_MCU, 0x91, {0x0B, 0xB8});
  EXPECT_EQ(mHost.Exchange(CMD_MCU, 0x90, OP_SET, {}), std::vector<Reply>{AckOf(CMD_MCU, 0x90)});
  // Upgrade mode was never entered, so this reboot accounts for the first two events.
  WaitForReboot(2);
  const sim::ProcessorState factory = sim::FactoryState();
  const sim::ProcessorState st = mHost.Vp().State();
  EXPECT_EQ(st.live, factory.live);
  EXPECT_EQ(st.scenes.storedName, factory.scenes.storedName);
  EXPECT_EQ(mHost.Query(CMD_FLASH, 0x0F, {}), (Bytes{0, 0}));
  EXPECT_EQ(mHost.Query(CMD_MCU, 0x91, {}), (Bytes{0, 0}));
  // The reset does not touch the firmware version, which stays at the configured 15.1.
  EXPECT_EQ(Handshake(), (Bytes{0x00, 53, 15, 1}));
}

}  // namespace
