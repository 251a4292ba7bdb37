// The upgrade transfer step by step against a scripted processor, and whole updates against the
// virtual processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "FakeTransport.h"
#include "ImageWriter.h"
#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Clock.h"
#include "sim/SimTransport.h"
#include "sim/UpgradeImage.h"
#include "sim/VirtualProcessor.h"

using namespace device;
using namespace firmware;
using testing_device::FakeTransport;
using testing_device::ReplyFrame;
using testing_device::Report;
using testing_device::TransportRef;
namespace fs = std::filesystem;

namespace {

// One host command taken apart: its group and sub codes, and the data bytes without any framing.
struct Written {
  uint8_t group, sub;
  std::vector<uint8_t> data;
};

Written Decode(const Report& r) {
  // The length byte r[3] counts three bytes ahead of the data as well as the data itself, which
  // begins at r[7]. A block with 36 data bytes has r[3] = 39. The length must be at least 3,
  // because the subtraction is unsigned.
  const size_t n = r[3] - 3u;
  return {r[4], r[5], std::vector<uint8_t>(r.begin() + 7, r.begin() + 7 + static_cast<long>(n))};
}

// A processor that acknowledges upgrade commands, with switches for the ways it can refuse.
struct ScriptedProcessor {
  // When false, the command gets no reply at all, which is different from a reply that refuses.
  // `ackStart` works the same way.
  bool ackEnterMode = true;
  bool ackStart = true;
  // The status carried by the reply to a start command; it has no effect while `ackStart` is
  // false.
  uint8_t startStatus = ACK_READY;
  int notReadyBlock = -1;  // this block (0-based) is answered ACK_NOT_READY, then ACK_READY
  // Counts data blocks over the processor's whole life, not per transfer, and `notReadyBlock` is
  // compared with it. A test that runs several transfers has to reset it for block numbers to
  // start at 0 again.
  int blocks = 0;

  std::vector<Report> Answer(const Report& out) {
    const Written w = Decode(out);
    // The reply repeats the group and sub of the command it answers, so one lambda serves MCU,
    // boot-loader and flash commands alike.
    auto ack = [&](uint8_t status) { return std::vector<Report>{ReplyFrame(w.group, w.sub, OP_ACK, {status})}; };
    const bool enter = w.group == CMD_MCU && (w.sub == MCU_ENTER_UPG_MODE || w.sub == MCU_ENTER_BL_UPG_MODE);
    const bool start = (w.group == CMD_MCU && (w.sub == MCU_UPG_START || w.sub == MCU_BL_UPG_START)) ||
                       (w.group == CMD_FLASH && w.sub == FLASH_UPG_START);
    const bool block = (w.group == CMD_MCU && (w.sub == MCU_UPG_DATA || w.sub == MCU_BL_UPG_DATA)) ||
                       (w.group == CMD_FLASH && w.sub == FLASH_UPG_DATA);
    if (enter) return ackEnterMode ? ack(ACK_READY) : std::vector<Report>{};
    if (start) return ackStart ? ack(startStatus) : std::vector<Report>{};
    if (block) {
      const int k = blocks++;
      if (k == notReadyBlock) {
        // Not ready at first; ready a moment later, in the following report.
        auto first = ack(ACK_NOT_READY);
        // Two reports come back for a single write. The host gets the second by reading again; if
        // it sent the block again instead, `blocks` would go up once more.
        first.push_back(ReplyFrame(w.group, w.sub, OP_ACK, {ACK_READY}));
        return first;
      }
      return ack(ACK_READY);
    }
    if (w.group == CMD_MCU && w.sub == MCU_REBOOT) return ack(ACK_READY);
    // The finish commands end up here too, so a transfer must get past its finish without waiting
    // for a reply.
    return {};
  }
};

class Transfer : public ::testing::Test {
 protected:
  Transfer() {
    dir = fs::temp_directory_path() / ("tavrin-upg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The lambda looks at `processor` at the time of each write, so a test may flip its switches
    // after the link is open and the next command already sees them.
    fake.responder = [this](const Report& r) { return processor.Answer(r); };
    // The device owns only the `TransportRef`; `fake` stays a member of the fixture, where tests
    // can read its writes and make it vanish.
    link = std::make_unique<DspDevice>(std::make_unique<TransportRef>(fake));
    link->OpenHIDDevice();
  }
  ~Transfer() override {
    // The device works through `fake`, so it is destroyed first, while `fake` and the files still
    // exist.
    link.reset();
    fs::remove_all(dir);
  }

  // Writes an image with a fixed byte pattern as its payload. The layout's head is left at its
  // default. Using the same name twice in a test replaces the earlier file.
  std::string Image(const std::string& name, uint8_t type, size_t payload) {
    imagegen::ImageLayout layout;
    layout.type = type;
    layout.payload = imagegen::PatternPayload(payload, 7);
    const std::string path = (dir / name).string();
    imagegen::WriteFile(path, imagegen::SingleImage(layout));
    return path;
  }

  // Runs the transfer to its end; returns the results of every call.
  std::vector<int> Run(FirmwareUpgrade& upgrade, int limit = 1000) {
    std::vector<int> results;
    // Results up to 100 are progress and anything above ends the transfer. The limit keeps a
    // transfer that never ends from hanging the test; the last result is then still 100 or less
    // and fails the caller's check. It must be at least 1 for callers that use `back()`.
    for (int i = 0; i < limit; ++i) {
      results.push_back(upgrade.UpgradeProcess());
      if (results.back() > 100) break;
    }
    return results;
  }

  std::vector<Written> WritesAfterStart() {
    std::vector<Written> out;
    bool started = false;
    for (const auto& r : fake.Writes()) {
      const Written w = Decode(r);
      // The flag is tested before it is set, so the start command itself is left out and the list
      // begins with the first frame after it. It is never cleared: with two transfers in one test,
      // the second one's start would be in the list.
      if (started) out.push_back(w);
      if ((w.group == CMD_MCU && (w.sub == MCU_UPG_START || w.sub == MCU_BL_UPG_START)) ||
          (w.group == CMD_FLASH && w.sub == FLASH_UPG_START))
        started = true;
    }
    return out;
  }

  platform::ScopedClockScale fast{0.001};
  fs::path dir;
  FakeTransport fake;
  ScriptedProcessor processor;
  std::unique_ptr<DspDevice> link;
};

// The offset as it travels in a block, highest byte first: 100 becomes 0, 0, 0, 0x64.
std::vector<uint8_t> Offset(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

}  // namespace

TEST_F(Transfer, McuImagesGoFromTheEndShortBlockFirst) {
  // Offsets are multiples of 32, sent from the highest down. 100 bytes leave 4 over after three
  // full blocks, so the block at 96 carries 4 bytes and goes first. 64 bytes divide evenly and
  // have no short block. An empty payload sends no block, yet still enters the mode, starts and
  // finishes.
  const struct {
    size_t payload;
    std::vector<uint32_t> offsets;
  } cases[] = {{100, {96, 64, 32, 0}}, {64, {32, 0}}, {0, {}}};
  for (const auto& c : cases) {
    fake.Writes();  // (writes accumulate; only those after this start are looked at)
    processor.blocks = 0;
    // The fake keeps the writes of earlier cases, so this count marks where the present one
    // begins.
    const size_t before = fake.WriteCount();
    const std::string path = Image("MCU_UPG.BIN", 1, c.payload);
    FirmwareUpgrade upgrade(*link);
    ASSERT_EQ(upgrade.UpgradeStart(path), 0) << c.payload;
    const std::vector<int> results = Run(upgrade);
    EXPECT_EQ(results.back(), UPGRADE_DONE) << c.payload;

    std::vector<Written> writes;
    const auto all = fake.Writes();
    for (size_t i = before; i < all.size(); ++i) writes.push_back(Decode(all[i]));
    // enter mode, start with HEAD, the blocks, finish
    ASSERT_EQ(writes.size(), 3 + c.offsets.size()) << c.payload;
    // The start command carries the image's head unchanged; these are the layout's default bytes,
    // which `Image` does not touch.
    EXPECT_EQ(writes[1].data, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    const auto payload = imagegen::PatternPayload(c.payload, 7);
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      const Written& w = writes[2 + k];
      EXPECT_EQ(w.sub, MCU_UPG_DATA);
      // 4 offset bytes plus 32 payload bytes, for the short block as well. An MCU block has no
      // length field.
      ASSERT_EQ(w.data.size(), 36u) << "every block is 36 bytes";
      EXPECT_EQ(std::vector<uint8_t>(w.data.begin(), w.data.begin() + 4), Offset(c.offsets[k]));
      // For 100 bytes, the block at 96 has min(32, 4) = 4 real bytes, so the 28 after them must be
      // zero. The other blocks have 32 and no filling.
      const size_t len = std::min<size_t>(32, c.payload - c.offsets[k]);
      EXPECT_TRUE(
          std::equal(w.data.begin() + 4, w.data.begin() + 4 + static_cast<long>(len), payload.begin() + c.offsets[k]));
      EXPECT_TRUE(std::all_of(w.data.begin() + 4 + static_cast<long>(len), w.data.end(), [](uint8_t b) {
        return b == 0;
      })) << "a short block is zero-filled";
    }
    EXPECT_EQ(writes.back().sub, MCU_UPG_FINISH);
    EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
  }
}

TEST_F(Transfer, DspImageGoesFromTheStartThenFinishesAndReboots) {
  FirmwareUpgrade upgrade(*link);
  ASSERT_EQ(upgrade.UpgradeStart(Image("FLASH_UPG.BIN", 2, 120)), 0);
  std::vector<int> results;
  std::vector<size_t> writesAfterCall;
  // Spelled out instead of calling `Run`, because the number of writes is needed after each single
  // call to tell in which call the reboot went out.
  for (int i = 0; i < 100; ++i) {
    results.push_back(upgrade.UpgradeProcess());
    writesAfterCall.push_back(WritesAfterStart().size());
    if (results.back() > 100) break;
  }
  const auto writes = WritesAfterStart();
  // Three blocks, the finish and the reboot.
  ASSERT_EQ(writes.size(), 5u);
  const auto payload = imagegen::PatternPayload(120, 7);
  // 120 bytes split into 50, 50 and 20. Unlike an MCU image, a DSP image goes upwards from offset
  // 0, the short block comes last, and it is sent at its real length without filling.
  const struct {
    uint32_t offset;
    uint8_t n;
  } blocks[] = {{0, 50}, {50, 50}, {100, 20}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(writes[k].group, CMD_FLASH);
    EXPECT_EQ(writes[k].sub, FLASH_UPG_DATA);
    std::vector<uint8_t> expected = Offset(blocks[k].offset);
    // A flash block is four offset bytes, one count byte and then that many payload bytes. The
    // count is how the processor can tell the last block has only 20.
    expected.push_back(blocks[k].n);
    expected.insert(expected.end(), payload.begin() + blocks[k].offset,
                    payload.begin() + blocks[k].offset + blocks[k].n);
    EXPECT_EQ(writes[k].data, expected) << "block " << k;
  }
  EXPECT_EQ(std::vector<uint8_t>(writes[0].data.begin(), writes[0].data.begin() + 5),
            (std::vector<uint8_t>{0, 0, 0, 0, 0x32}));
  EXPECT_EQ(writes[3].sub, FLASH_UPG_FINISH);
  EXPECT_EQ(writes[4].group, CMD_MCU);
  EXPECT_EQ(writes[4].sub, MCU_REBOOT);
  // The reboot goes out one call after the finish, with the final result.
  ASSERT_GE(writesAfterCall.size(), 2u);
  // After the last call but one, the three blocks and the finish are out, which makes 4; the fifth
  // write, the reboot, belongs to the last call.
  EXPECT_EQ(writesAfterCall[writesAfterCall.size() - 2], 4u);
  EXPECT_EQ(results.back(), UPGRADE_DONE);
  EXPECT_EQ(std::count(results.begin(), results.end(), UPGRADE_DONE), 1);
  // Progress climbs to 100 and never goes back.
  EXPECT_TRUE(std::is_sorted(results.begin(), results.end() - 1));
  // The entry before the final result. The final one is above 100 and no progress value, so the
  // sorting check leaves it out.
  EXPECT_EQ(results[results.size() - 2], 100);

  EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
  EXPECT_LE(upgrade.UpgradeProcess(), 100) << "after the end there is nothing more to report";
}

TEST_F(Transfer, NotReadyForABlockMeansReadAgainWithoutResending) {
  // 96 bytes make blocks at 64, 32 and 0, so block 1 is the one at offset 32. It is answered
  // twice, first not ready and then ready.
  processor.notReadyBlock = 1;
  FirmwareUpgrade upgrade(*link);
  ASSERT_EQ(upgrade.UpgradeStart(Image("MCU_UPG.BIN", 1, 96)), 0);
  const std::vector<int> results = Run(upgrade);
  EXPECT_EQ(results.back(), UPGRADE_DONE);
  std::vector<uint32_t> offsets;
  // The lowest offset byte is enough here, as the offsets stay below 256. A resent block would
  // show up as a second 32.
  for (const auto& w : WritesAfterStart())
    if (w.sub == MCU_UPG_DATA) offsets.push_back(w.data[3]);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{64, 32, 0})) << "block 1 went out once";
  // Four status replies arrive for the three blocks, and only the three ready ones count. The
  // replies to entering the mode and to the start are not included either.
  EXPECT_EQ(upgrade.Acknowledgements(), 3) << "a refusal is no acknowledgement";
}

TEST_F(Transfer, RefusalsAndMissingProcessorAreReported) {
  {
    // A start that is answered with a refusal is reported by `UpgradeStart` itself, as 4. A start
    // that is not answered at all still returns 0 and fails later, in `UpgradeProcess`.
    processor.startStatus = ACK_NOT_READY;
    FirmwareUpgrade upgrade(*link);
    EXPECT_EQ(upgrade.UpgradeStart(Image("MCU_UPG.BIN", 1, 64)), 4);
    EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
    processor.startStatus = ACK_READY;
  }
  {
    // Silence is already an error at this earlier step: without a reply to the enter command,
    // `UpgradeStart` returns 4 as well, here for a boot-loader image.
    processor.ackEnterMode = false;
    FirmwareUpgrade upgrade(*link);
    EXPECT_EQ(upgrade.UpgradeStart(Image("BL_UPG.BIN", 1, 64)), 4);
    processor.ackEnterMode = true;
  }
  {
    FirmwareUpgrade upgrade(*link);
    // 2 stands both for a name that is not accepted and for a good name whose image has the wrong
    // type. 1 is a file that cannot be opened, here because its directory does not exist. One
    // object can be started again after each of these failures.
    EXPECT_EQ(upgrade.UpgradeStart(Image("notes.txt", 1, 64)), 2);
    EXPECT_EQ(upgrade.UpgradeStart((dir / "absent" / "MCU_UPG.BIN").string()), 1);
    EXPECT_EQ(upgrade.UpgradeStart(Image("MCU_UPG.BIN", 2, 64)), 2);
    EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
  }
  // Both files below are well formed, so the 3 can only come from the closed link.
  link->CloseHIDDevice(false);
  FirmwareUpgrade upgrade(*link);
  EXPECT_EQ(upgrade.UpgradeStart(Image("MCU_UPG.BIN", 1, 64)), 3);
  EXPECT_EQ(upgrade.UpgradeStart(Image("FLASH_UPG.BIN", 2, 64)), 3);
  EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
}

// Checking a file is not an update: whatever a loader finds, the processor is not left looking
// busy (which would refuse a connection and ignore a plug-out).
TEST_F(Transfer, TheLoadersLeaveNoUpgradeStateBehind) {
  const std::string mcu = Image("MCU_UPG.BIN", 1, 64);
  const std::string bl = Image("BL_UPG.BIN", 1, 64);
  const std::string dsp = Image("FLASH_UPG.BIN", 2, 64);
  const std::string bad = Image("bad_MCU_UPG.BIN", 2, 64);  // wrong type for an MCU image
  imagegen::ImageLayout m, d;
  m.type = 1;
  // The two parts differ in type, size and pattern, and they are joined with the MCU image ahead
  // of the DSP image.
  m.payload = imagegen::PatternPayload(40, 3);
  d.type = 2;
  d.payload = imagegen::PatternPayload(70, 4);
  const std::string merged = (dir / "UPG_FW.bin").string();
  imagegen::WriteFile(merged, imagegen::MergedFile({imagegen::SingleImage(m), imagegen::SingleImage(d)}));
  const std::string missing = (dir / "absent" / "MCU_UPG.BIN").string();

  using Loader = int (FirmwareUpgrade::*)(const std::string&);
  const struct {
    const char* name;
    Loader load;
    std::string path;
    int result;
  } cases[] = {
      {"MCU image", &FirmwareUpgrade::MCUUpgParsingFile, mcu, LOAD_OK},
      {"boot-loader image", &FirmwareUpgrade::MCUUpgBLParsingFile, bl, LOAD_OK},
      {"DSP image", &FirmwareUpgrade::FlashUpgParsingFile, dsp, LOAD_OK},
      {"merged file", &FirmwareUpgrade::UpgFWParsingFile, merged, LOAD_OK},
      {"invalid MCU image", &FirmwareUpgrade::MCUUpgParsingFile, bad, LOAD_INVALID},
      {"missing MCU image", &FirmwareUpgrade::MCUUpgParsingFile, missing, LOAD_CANNOT_OPEN},
      {"missing DSP image", &FirmwareUpgrade::FlashUpgParsingFile, missing, LOAD_CANNOT_OPEN},
  };
  // The connected pass runs first and expects the result listed for each file; the second repeats
  // the same files with the link closed.
  for (const bool open : {true, false}) {
    if (open && !link->IsDeviceOpen()) link->OpenHIDDevice();
    if (!open) link->CloseHIDDevice(false);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (open ? ", processor connected" : ", no processor"));
      FirmwareUpgrade upgrade(*link);
      const int r = (upgrade.*c.load)(c.path);
      // The merged-file loader does not ask for the processor.
      if (open || c.load == &FirmwareUpgrade::UpgFWParsingFile) {
        EXPECT_EQ(r, c.result);
      } else {
        // The missing processor outweighs the state of the file: the invalid image and the missing
        // files also give LOAD_NO_DEVICE here, not their own codes.
        EXPECT_EQ(r, LOAD_NO_DEVICE);
      }
      EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
    }
  }
  EXPECT_TRUE(fake.Writes().empty()) << "a loader never talks to the processor";
}

TEST_F(Transfer, StartAcknowledgementThatNeverComesEndsAsAFailure) {
  processor.ackStart = false;
  FirmwareUpgrade upgrade(*link);
  ASSERT_EQ(upgrade.UpgradeStart(Image("MCU_UPG.BIN", 1, 64)), 0) << "the start itself cannot tell yet";
  // The wait for the start's reply happens inside `UpgradeProcess`, which returns 0 until it gives
  // up. It has to give up within the 1000 calls `Run` allows, or the last result would be 0 and
  // the test would fail.
  const std::vector<int> results = Run(upgrade);
  EXPECT_EQ(results.back(), UPGRADE_FAILED);
  EXPECT_TRUE(std::all_of(results.begin(), results.end() - 1, [](int r) { return r == 0; }));
  EXPECT_TRUE(WritesAfterStart().empty()) << "no block goes to a processor that never said it is ready";
  EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
}

TEST_F(Transfer, ProcessorPulledOutMidTransferEndsWith255) {
  // Closed by its owner (hot-plug), or gone while the link is still open (nothing closed it).
  for (const bool closeLink : {true, false}) {
    // The first pass leaves the link closed, so the second has to open it again before it can
    // start.
    if (!link->IsDeviceOpen()) link->OpenHIDDevice();
    fake.gone = false;
    FirmwareUpgrade upgrade(*link);
    ASSERT_EQ(upgrade.UpgradeStart(Image("FLASH_UPG.BIN", 2, 500)), 0);
    // 500 bytes make ten flash blocks. The asserts make sure that these six calls have not already
    // ended the transfer, so the loss really falls in the middle of it.
    for (int i = 0; i < 6; ++i) ASSERT_LE(upgrade.UpgradeProcess(), 100);
    if (closeLink) {
      link->CloseHIDDevice(false);
    } else {
      fake.Vanish();
    }
    // The failure has to show within ten calls.
    const std::vector<int> results = Run(upgrade, 10);
    EXPECT_EQ(results.back(), UPGRADE_FAILED) << (closeLink ? "closed" : "gone");
    EXPECT_EQ(std::count(results.begin(), results.end(), UPGRADE_FAILED), 1);
  }
}

// ---------------------------------------------------------------- end to end

namespace {

class VirtualUpdate : public ::testing::Test {
 protected:
  VirtualUpdate() {
    dir = fs::temp_directory_path() / ("tavrin-vupg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sim::SimConfig config;
    // The processor goes from version 15.1 to 15.2 with an update, so reading 15.2 later proves
    // that it took effect.
    config.mainVersion = 15;
    config.slaveVersion = 1;
    config.mainVersionAfterUpdate = 15;
    config.slaveVersionAfterUpdate = 2;
    // Shared with the transport, so the tests can look into the processor while the link is using
    // it, and it outlives the link.
    vp = std::make_shared<sim::VirtualProcessor>(config);
    link = std::make_unique<DspDevice>(std::make_unique<sim::SimTransport>(vp));
    link->OpenHIDDevice();
    link->Hand_Connect();  // a normal unit: it restarts into its upgrade mode
    WatchPlugs();
  }
  ~VirtualUpdate() override {
    // The plug callback captures `this` and locks a member mutex, so it is removed before anything
    // in the fixture is torn down.
    vp->UnsubscribePlug(mPlugId);
    link.reset();
    fs::remove_all(dir);
  }

  std::vector<uint8_t> Payload(size_t body, sim::UpgradeTarget target, uint8_t seed) {
    return sim::MakeUpgradePayload(imagegen::PatternPayload(body, seed), 0x35, target);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    imagegen::WriteFile(path, bytes);
    return path;
  }
  std::vector<uint8_t> SingleFile(uint8_t type, const std::vector<uint8_t>& payload) {
    imagegen::ImageLayout layout;
    layout.type = type;
    // The head is worked out from the payload's size, so the payload has to be final before this
    // line.
    const auto head = sim::MakeUpgradeHead(payload.size());
    std::copy(head.begin(), head.end(), layout.head.begin());
    layout.payload = payload;
    return imagegen::SingleImage(layout);
  }

  int Update(const std::string& path) {
    FirmwareUpgrade upgrade(*link);
    const int start = upgrade.UpgradeStart(path);
    // Adding 1000 keeps a failed start apart from what `UpgradeProcess` returns: a refused start,
    // code 4, becomes 1004.
    if (start != 0) return 1000 + start;
    int r = 0;
    // If the calls run out first, the result is a progress value of 100 or less and matches none
    // of the expected endings.
    for (int i = 0; i < 200000 && r <= 100; ++i) r = upgrade.UpgradeProcess();
    return r;
  }

  // Counts the processor coming back (plugged in) after it went away.
  void WatchPlugs() {
    mPlugId = vp->SubscribePlug([this](bool plugged) {
      // The lock guards the count against the test that reads it or waits on it. Unplugging also
      // wakes the waiter, which then checks the count and goes on waiting.
      std::lock_guard lock(mPlugMutex);
      if (plugged) ++mPlugIns;
      mPlugCv.notify_all();
    });
  }
  int PlugIns() {
    std::lock_guard lock(mPlugMutex);
    return mPlugIns;
  }
  // Waits for the processor to come back from a reboot, then connects to it again.
  void ReconnectAfterReboot(int plugInsBefore) {
    {
      std::unique_lock lock(mPlugMutex);
      // The wait compares counts, so a return that happened before it began is not missed. The ten
      // seconds are real time, not scaled by `fast`. A failed assert leaves only this helper, not
      // the test that called it.
      ASSERT_TRUE(mPlugCv.wait_for(lock, std::chrono::seconds(10), [&] { return mPlugIns > plugInsBefore; }))
          << "the processor did not come back";
    }
    // The link was opened before the reboot, so it is closed and opened afresh before the
    // handshake.
    link->CloseHIDDevice(false);
    link->OpenHIDDevice();
    ASSERT_TRUE(link->IsDeviceOpen());
    link->Hand_Connect();
  }

  int mPlugId = 0;
  std::mutex mPlugMutex;
  std::condition_variable mPlugCv;
  int mPlugIns = 0;

  platform::ScopedClockScale fast{0.01};
  fs::path dir;
  std::shared_ptr<sim::VirtualProcessor> vp;
  std::unique_ptr<DspDevice> link;
};

}  // namespace

TEST_F(VirtualUpdate, EveryKindOfImageLandsByteForByte) {
  // MCU: the processor restarts into upgrade mode, takes the image and reboots by itself.
  int plugIns = PlugIns();
  const auto mcu = Payload(1000, sim::UpgradeTarget::Mcu, 1);
  EXPECT_EQ(Update(File("MCU_UPG.BIN", SingleFile(1, mcu))), UPGRADE_DONE);
  // The whole payload is compared, footer included, but not the header that the file puts in front
  // of it.
  EXPECT_EQ(vp->LastImage(), mcu);
  ReconnectAfterReboot(plugIns + 1);  // back once into upgrade mode, once after the reboot
  EXPECT_EQ(vp->Version(), (std::pair<uint8_t, uint8_t>{15, 2})) << "the update brought the new version";

  // DSP: reboots on the host's command after the finish.
  plugIns = PlugIns();
  const auto dsp = Payload(777, sim::UpgradeTarget::Dsp, 2);
  EXPECT_EQ(Update(File("FLASH_UPG.BIN", SingleFile(2, dsp))), UPGRADE_DONE);
  EXPECT_EQ(vp->LastImage(), dsp);
  ReconnectAfterReboot(plugIns + 1);

  // Boot loader: no restart into upgrade mode, no reboot afterwards.
  const auto bl = Payload(300, sim::UpgradeTarget::BootLoader, 3);
  EXPECT_EQ(Update(File("BL_UPG.BIN", SingleFile(1, bl))), UPGRADE_DONE);
  EXPECT_EQ(vp->LastImage(), bl);
  // Read after the update this time: the reboot that follows is the only return to wait for, so
  // there is no + 1 below.
  plugIns = PlugIns();
  link->MCU_Reboot_Ctrl();  // leaves its loader only when told to
  ReconnectAfterReboot(plugIns);

  // Merged file: the DSP image inside is what goes out.
  const auto mergedDsp = Payload(640, sim::UpgradeTarget::Dsp, 4);
  const auto merged =
      imagegen::MergedFile({SingleFile(1, Payload(200, sim::UpgradeTarget::Mcu, 5)), SingleFile(2, mergedDsp)});
  EXPECT_EQ(Update(File("UPG_FW.bin", merged)), UPGRADE_DONE);
  EXPECT_EQ(vp->LastImage(), mergedDsp);
}

TEST_F(VirtualUpdate, DamagedFilesNeverReachTheProcessorAndARefusedStartIsReported) {
  imagegen::ImageLayout damaged;
  damaged.type = 2;
  damaged.payload = Payload(400, sim::UpgradeTarget::Dsp, 1);
  // Puts the stored checksum off by one, so an otherwise well-formed DSP image is found invalid.
  damaged.checksumDelta = 1;
  const uint64_t before = vp->ExchangeCount();
  EXPECT_EQ(Update(File("FLASH_UPG.BIN", imagegen::SingleImage(damaged))), 1000 + LOAD_INVALID);
  EXPECT_EQ(vp->ExchangeCount(), before) << "nothing was sent for a damaged file";
  EXPECT_FALSE(vp->InUpgradeMode());

  // Only the next start is refused. The file itself is fine, so the 1004 comes from the
  // processor's answer.
  vp->NotReadyOnNextStarts(1);
  EXPECT_EQ(Update(File("FLASH_UPG.BIN", SingleFile(2, Payload(100, sim::UpgradeTarget::Dsp, 2)))), 1000 + 4);
  EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE);
}
