// The command side of the virtual processor: what each frame from the host does to the state
// and the frames it answers with. Written from the reply layouts, never from the host's code.

#include <algorithm>
#include <cmath>
#include <functional>

#include "sim/VirtualProcessor.h"

namespace sim {
namespace {

using Frame = std::vector<uint8_t>;
using device::ACK_NOT_READY;
using device::ACK_READY;
using device::CMD_DSP;
using device::CMD_FLASH;
using device::CMD_KTV;
using device::CMD_MCU;
using device::OP_ACK;
using device::OP_DATA;
using device::OP_GET;
using device::OP_SET;

// Payload limit for one frame; ReplyInPortions sizes its portions by it.
constexpr size_t kMaxData = device::kMaxFrameData;
// As the target of the scene copy command (flash 0x09), this reloads a scene's working copy from
// its stored copy instead of naming a slot.
constexpr uint8_t kReadSceneSelect = 255;
// Upper bound on the size a host may announce. StartTransferLocked checks it before allocating,
// because the size arrives as a free 32-bit number.
constexpr size_t kMaxImageSize = 1048576;
// MCU and boot-loader blocks have this fixed length and no count byte; DSP blocks carry their own
// count, up to kDspBlockMax.
constexpr size_t kMcuBlockSize = 32;
constexpr size_t kDspBlockMax = 50;
constexpr int kIrcEqBands = 11;
constexpr int kSpectrumPoints = 121;

// Allocates the payload plus seven bytes of room, lets WriteFrame fill the buffer, then sets the
// length to what WriteFrame reports.
Frame MakeFrame(uint8_t group, uint8_t sub, uint8_t op, const uint8_t* d, size_t n) {
  Frame f(n + 7);
  f.resize(device::WriteFrame(f.data(), group, sub, op, d, n));
  return f;
}

// An empty vector is fine here: it gives a data frame without payload, which the query 0x1C relies
// on.
Frame Data(uint8_t group, uint8_t sub, const std::vector<uint8_t>& d) {
  return MakeFrame(group, sub, OP_DATA, d.data(), d.size());
}

// A one-byte acknowledgement. Replies that must also name a scene build their two-byte payload
// with MakeFrame directly.
Frame Ack(uint8_t group, uint8_t sub, uint8_t status = ACK_READY) {
  return MakeFrame(group, sub, OP_ACK, &status, 1);
}

// Big-endian read: bytes 0x03, 0xE8 give 1000. The caller must already have checked that two bytes
// are there.
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
// Inverse of Be16, high byte first, so a value that was set reads back with the same two bytes.
void PutBe16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

// Needed where a signed byte is negated or subtracted: 6 - (-128) is 134, which would wrap to a
// negative number without the clamp and becomes 127 with it.
int8_t ClampToInt8(int v) {
  return static_cast<int8_t>(std::clamp(v, -128, 127));
}

// A band as set: frequency, Q integer and tenths digit, gain + 18 and tenths. False when a
// digit is not a digit.
bool DecodeBand(const uint8_t* p, EqBand& band) {
  // Both digits are tested before anything is written, so a rejected band leaves the target
  // untouched. Reads six bytes; callers check the length first.
  if (p[3] > 9 || p[5] > 9) return false;
  band.freq = Be16(p);
  band.qInt = p[2];
  // The host sends one digit, storage holds hundredths: a digit of 4 becomes 40.
  band.qHundredths = static_cast<uint8_t>(p[3] * 10);
  band.gain = p[4];
  band.gainTenths = p[5];
  return true;
}

// Appends the six bytes that the band queries pass as their entry size. The layout is not the
// mirror of DecodeBand: Q goes out as full hundredths, so a Q set with the digit 4 reads back as
// 40.
void EncodeBand(const EqBand& b, std::vector<uint8_t>& v) {
  PutBe16(v, b.freq);
  v.push_back(b.qInt);
  v.push_back(b.qHundredths);
  v.push_back(b.gain);
  v.push_back(b.gainTenths);
}

// Only the frequency depends on the band; the other fields keep EqBand's own initial values. Both
// the EQ reset and the query that reports whether a channel is reset use this, so they agree on
// what reset means.
EqBand DefaultBand(int band) {
  EqBand b;
  b.freq = kGeqFrequencies[static_cast<size_t>(band)];
  return b;
}

// A range command: scene, source, first, last, then size bytes per channel, exactly.
struct RangeCmd {
  uint8_t scene, source;
  int first, last;
  // Points into the received payload, so it is usable only while that frame's buffer lives.
  const uint8_t* values;
};

// Checks the header and the exact length; the scene number is left for SceneLocked to judge. With
// size 3 and channels 2 to 4 the payload must be 4 + 3 * 3 = 13 bytes.
bool ParseRange(const uint8_t* d, size_t n, int count, size_t size, RangeCmd& r) {
  if (n < 4 || d[1] >= kSourceCount) return false;
  // Filled before the range is checked, so r means something only when the function returns true.
  r = {d[0], d[1], d[2], d[3], d + 4};
  // Must come before the length formula: it keeps last - first from going negative and being cast
  // to a huge size.
  if (r.first > r.last || r.last >= count) return false;
  return n == 4 + size * static_cast<size_t>(r.last - r.first + 1);
}

// Query replies in portions that fit one frame: each portion repeats the header with its own
// sub-range. prefix holds the bytes before the first/last pair.
void ReplyInPortions(uint8_t group, uint8_t sub, const std::vector<uint8_t>& prefix, int first, int last, size_t size,
                     const std::function<void(int, std::vector<uint8_t>&)>& fill, std::vector<Frame>& out) {
  // Entries per frame after the prefix and the first/last pair. The floor of 1 keeps the loop
  // advancing. The calculation holds only if fill appends exactly size bytes per call.
  const size_t per = std::max<size_t>(1, (kMaxData - prefix.size() - 2) / size);
  // With room for 3 entries, a query for 0 to 7 yields three frames covering 0-2, 3-5 and 6-7.
  // Callers reject first > last, which would produce no frame at all.
  for (int a = first; a <= last; a += static_cast<int>(per)) {
    const int b = std::min(last, a + static_cast<int>(per) - 1);
    std::vector<uint8_t> d(prefix);
    d.push_back(static_cast<uint8_t>(a));
    d.push_back(static_cast<uint8_t>(b));
    for (int i = a; i <= b; ++i) fill(i, d);
    out.push_back(Data(group, sub, d));
  }
}

// Links arrive as pairs; the reply carries one byte per possible pair.
bool DecodeLink(const uint8_t* d, size_t n, LinkState& link) {
  // The count at d[2] can be read only once three bytes are known to exist. Two pairs then need 3
  // + 2 * 2 = 7 bytes. The scene at d[0] is resolved by the caller.
  if (n < 3) return false;
  const size_t count = d[2];
  if (n != 3 + 2 * count || count > kLinkPairBytes) return false;
  // Built aside and assigned at the end, so a bad channel in a later pair leaves the old link
  // intact. Entries beyond the received pairs keep LinkState's initial values, so the new list
  // replaces the old one entirely.
  LinkState next;
  next.link = d[1];
  for (size_t i = 0; i < count; ++i) {
    const uint8_t from = d[3 + 2 * i], to = d[4 + 2 * i];
    if (from >= kOutputCount || to >= kOutputCount) return false;
    // First channel in the high nibble, second in the low one: the pair 2, 3 becomes 0x23. This
    // needs channel numbers below 16.
    next.pairs[i] = static_cast<uint8_t>((from << 4) | to);
  }
  link = next;
  return true;
}

// A link's copy: EQ bands (as many as both channels carry), both crossover filters, the EQ
// bypass and the level. Delay, mute, phase and type stay the partner's own.
void CopyLinkedOutput(SceneSettings& s, int from, int to) {
  // The channels come from unpacked nibbles and can be as high as 15, so they are checked again
  // before indexing.
  if (from == to || from >= kOutputCount || to >= kOutputCount) return;
  const OutputChannel& src = s.outputs[static_cast<size_t>(from)];
  OutputChannel& dst = s.outputs[static_cast<size_t>(to)];
  // Outputs can differ in band count. Copying the smaller number keeps the longer channel's extra
  // bands as they were.
  const int bands = std::min(OutputBandCount(from), OutputBandCount(to));
  std::copy_n(src.eq.begin(), bands, dst.eq.begin());
  dst.hpType = src.hpType;
  dst.hpFreq = src.hpFreq;
  dst.hpSlope = src.hpSlope;
  dst.lpType = src.lpType;
  dst.lpFreq = src.lpFreq;
  dst.lpSlope = src.lpSlope;
  dst.peqBypass = src.peqBypass;
  dst.level = src.level;
}

// ---- auto-calibration results: fixed, plausible, different per channel ----

constexpr std::array<uint16_t, kIrcEqBands> kIrcEqFreqs = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12500, 16000};

// Depends on nothing but channel and band, so the values the host queries with 0x16 are the same
// ones ApplyIrcLocked writes.
EqBand IrcBand(int ch, int band) {
  EqBand b;
  b.freq = kIrcEqFreqs[static_cast<size_t>(band)];
  b.qInt = 1;
  b.qHundredths = 41;
  // Channel 1, band 2: (14 + 3) % 13 - 6 = -2, times 5 gives -10 tenths, or -1.0 dB.
  const int tenths = ((band * 7 + ch * 3) % 13 - 6) * 5;  // -3.0 .. +3.0 dB
  // The offset of 18 dB makes the number non-negative before it is split, so quotient and
  // remainder are valid digits: -10 + 180 = 170 gives gain 17 and tenths 0.
  const int withOffset = tenths + 180;
  b.gain = static_cast<uint8_t>(withOffset / 10);
  b.gainTenths = static_cast<uint8_t>(withOffset % 10);
  return b;
}

// Appends five bytes, matching the entry size in query 0x1A: frequency, a zero byte, then the
// level as whole and hundredths.
void IrcSpectrumPoint(int ch, int point, std::vector<uint8_t>& d) {
  // Evenly spaced with integer truncation: point 0 is 20 Hz and point 120 is 20 + 19814 = 19834
  // Hz, so the last point stays short of 20000.
  const int hz = 20 + (19980 * point) / kSpectrumPoints;
  const int hundredths = static_cast<int>(std::lround(600.0 * std::sin(point * 0.15 + ch)));
  PutBe16(d, static_cast<uint16_t>(hz));
  d.push_back(0);
  // Division truncates toward zero, so both parts carry the sign: -505 hundredths goes out as -5
  // and -5. The amplitude of 600 keeps the whole part within -6 to 6.
  d.push_back(static_cast<uint8_t>(static_cast<int8_t>(hundredths / 100)));
  d.push_back(static_cast<uint8_t>(static_cast<int8_t>(hundredths % 100)));
}

}  // namespace

// Scene 0 is what the unit is playing; 1 to kSceneCount select the working copies, indexed by
// scene number. Edits to a numbered scene therefore do not reach its stored copy until a save. Any
// other number gives null, which callers must test before use.
SceneSettings* VirtualProcessor::SceneLocked(uint8_t scene) {
  if (scene == 0) return &mState.live;
  if (scene <= kSceneCount) return &mState.scenes.working[scene];
  return nullptr;
}

void VirtualProcessor::HandleFrameLocked(uint8_t group, uint8_t sub, uint8_t op, const uint8_t* d, size_t n,
                                         std::vector<Frame>& out) {
  // A prepared refusal uses up one count per matching set and returns before any handler runs, so
  // the refused command changes no state. Queries pass through without using up a count.
  if (op == OP_SET && mRefusal.count > 0 && group == mRefusal.group && sub == mRefusal.sub) {
    --mRefusal.count;
    out.push_back(Ack(group, sub, mRefusal.code));
    return;
  }
  switch (group) {
    case CMD_DSP:
      HandleDspLocked(sub, op, d, n, out);
      break;
    case CMD_FLASH:
      HandleFlashLocked(sub, op, d, n, out);
      break;
    case CMD_MCU:
      HandleMcuLocked(sub, op, d, n, out);
      break;
    case CMD_KTV:
      HandleKtvLocked(sub, op, d, n, out);
      break;
    default:
      break;
  }
}

void VirtualProcessor::HandleDspLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  // This range goes to the calibration handler before set and get are told apart, because that
  // handler deals with both itself. Sub-commands 0x13 to 0x1E added to the handlers below would
  // not be reached.
  if (sub >= 0x13 && sub <= 0x1E) {
    HandleIrcLocked(sub, op, d, n, out);
  } else if (op == OP_SET) {
    HandleDspSetLocked(sub, d, n, out);
  } else if (op == OP_GET) {
    HandleDspGetLocked(sub, d, n, out);
  }
}

// Each case sets ok only when the payload has the right length and values, and the acknowledgement
// at the end depends on it. A rejected or unknown command changes nothing and gets no reply, so
// validate fully before writing when adding a case.
void VirtualProcessor::HandleDspSetLocked(uint8_t sub, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  UnitSettings& unit = mState.unit;
  // Applies a per-output byte to a range; false when the range is not usable.
  auto outputs = [&](size_t size, const std::function<void(OutputChannel&, const uint8_t*)>& apply) {
    RangeCmd r;
    if (!ParseRange(d, n, kOutputCount, size, r)) return false;
    SceneSettings* s = SceneLocked(r.scene);
    if (s == nullptr) return false;
    // Each channel gets a pointer to its own size bytes: with size 3 and first channel 2, channel
    // 4 reads from values + 6. The source in the header must be valid although output settings are
    // not kept per source.
    for (int ch = r.first; ch <= r.last; ++ch) apply(s->outputs[ch], r.values + size * (ch - r.first));
    return true;
  };
  // Like outputs, but with one byte per channel, and the source matters because each source has
  // its own input settings.
  auto inputs = [&](const std::function<void(InputChannel&, uint8_t)>& apply) {
    RangeCmd r;
    if (!ParseRange(d, n, kInputCount, 1, r)) return false;
    SceneSettings* s = SceneLocked(r.scene);
    if (s == nullptr) return false;
    for (int ch = r.first; ch <= r.last; ++ch) apply(s->sources[r.source].inputs[ch], r.values[ch - r.first]);
    return true;
  };

  bool ok = false;
  switch (sub) {
    case 0x01:
      if ((ok = n == 1)) unit.source = d[0];
      break;
    // A byte of 10 is stored as -4, which the query then returns. A byte of 0x80 is -128, giving
    // 134, which is clamped to 127.
    case 0x02:
      // The host sends 6 minus the volume it wants to read back.
      if ((ok = n == 1)) unit.mainVolume = ClampToInt8(6 - static_cast<int8_t>(d[0]));
      break;
    case 0x03:
      if ((ok = n == 1)) unit.subVolume = static_cast<int8_t>(d[0]);
      break;
    case 0x04:
      if ((ok = n == 1)) unit.mute = d[0];
      break;
    case 0x05: {  // scene, source, ch, iFilter, type, freq (2), slope
      // The length is tested first so that d[0] is not read from an empty payload; a wrong length
      // and an unknown scene both end up as null.
      SceneSettings* s = n == 8 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount || d[2] >= kOutputCount || (d[3] != 1 && d[3] != 2)) break;
      OutputChannel& o = s->outputs[d[2]];
      // Selector 1 is the low-pass and 2 the high-pass. One command sets one filter, while the
      // query returns both, high-pass first.
      if (d[3] == 1) {
        o.lpType = d[4];
        o.lpFreq = Be16(d + 5);
        o.lpSlope = d[7];
      } else {
        o.hpType = d[4];
        o.hpFreq = Be16(d + 5);
        o.hpSlope = d[7];
      }
      ok = true;
      break;
    }
    case 0x06: {  // scene, source, ch, band, then one band
      SceneSettings* s = n == 10 ? SceneLocked(d[0]) : nullptr;
      // OutputBandCount is called with d[2] only after d[2] has passed the channel check. The
      // limit is per output, so a band valid on one channel can be refused on another.
      if (s == nullptr || d[1] >= kSourceCount || d[2] >= kOutputCount || d[3] >= OutputBandCount(d[2])) break;
      EqBand band;
      if (!DecodeBand(d + 4, band)) break;
      s->outputs[d[2]].eq[d[3]] = band;
      ok = true;
      break;
    }
    case 0x07:
      // Bytes 5, 0x01, 0xF4 store 5 and 500: whole milliseconds, then big-endian thousandths.
      ok = outputs(3, [](OutputChannel& o, const uint8_t* v) {
        o.delayMs = v[0];
        o.delayThousandths = Be16(v + 1);
      });
      break;
    // A byte of 12 is stored as -12, and the query returns that stored value. A byte of -128
    // negates to 128 and is clamped to 127.
    case 0x08:
      // A positive attenuation goes out, the level comes back.
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.level = ClampToInt8(-static_cast<int8_t>(v[0])); });
      break;
    case 0x09:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.mute = v[0]; });
      break;
    case 0x0A:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.phase = v[0]; });
      break;
    case 0x0B: {
      RangeCmd r;
      // Mix values belong to the source rather than to the output channel, so the outputs helper,
      // which hands over an OutputChannel, does not fit here.
      SceneSettings* s = ParseRange(d, n, kOutputCount, 1, r) ? SceneLocked(r.scene) : nullptr;
      if (s == nullptr) break;
      for (int ch = r.first; ch <= r.last; ++ch) s->sources[r.source].mix[ch] = r.values[ch - r.first];
      ok = true;
      break;
    }
    case 0x0D:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.type = v[0]; });
      break;
    case 0x0E:
    case 0x0F:
    case 0x30:
    case 0x31: {
      // Two bytes are enough for the lock command; the link commands need more, and DecodeLink
      // checks that itself.
      SceneSettings* s = n >= 2 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr) break;
      if (sub == 0x0F) {
        if ((ok = n == 2)) s->lock = d[1];
      } else {
        // The three links are kept independently. Only 0x0E goes on to copy channel settings; the
        // trim and delay links are just remembered.
        ok = DecodeLink(d, n, sub == 0x0E ? s->link : sub == 0x30 ? s->trimLink : s->delayLink);
        // Linking copies each pair's first channel onto its second, as the host's screen shows.
        if (ok && sub == 0x0E && s->link.link == 1) {
          // Pairs are applied in order, so 0-1 followed by 1-2 carries channel 0's settings on to
          // channel 2. The copy happens once, with this command: later edits to one channel are
          // not mirrored here. 0xFF marks an unused entry.
          for (uint8_t pair : s->link.pairs)
            if (pair != 0xFF) CopyLinkedOutput(*s, pair >> 4, pair & 0x0F);
        }
      }
      break;
    }
    case 0x10: {
      SceneSettings* s = n == 3 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount) break;
      s->sources[d[1]].allBypass = d[2];
      ok = true;
      break;
    }
    case 0x11: {  // scene, source, count, channels
      SceneSettings* s = n >= 3 ? SceneLocked(d[0]) : nullptr;
      // A count of zero passes when no channels follow; the command is then acknowledged without
      // resetting anything.
      if (s == nullptr || d[1] >= kSourceCount || n != 3 + size_t{d[2]}) break;
      // The whole channel list is checked before the first reset, so one bad channel does not
      // leave the others half done.
      if (std::any_of(d + 3, d + n, [](uint8_t ch) { return ch >= kOutputCount; })) break;
      for (size_t i = 3; i < n; ++i) {
        // Resets every slot up to kMaxOutputBands, even on outputs that use fewer, because the
        // 0x11 query compares all of them.
        for (int b = 0; b < kMaxOutputBands; ++b) s->outputs[d[i]].eq[b] = DefaultBand(b);
      }
      ok = true;
      break;
    }
    case 0x12:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.peqBypass = v[0]; });
      break;
    case 0x20:
      ok = inputs([](InputChannel& in, uint8_t v) { in.trim = static_cast<int8_t>(v); });
      break;
    case 0x21:
      ok = inputs([](InputChannel& in, uint8_t v) { in.mute = v; });
      break;
    case 0x22:
      ok = inputs([](InputChannel& in, uint8_t v) { in.phase = v; });
      break;
    case 0x23: {  // scene, source, ch, first, last, 6 bytes per band
      SceneSettings* s = n >= 5 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount || d[2] >= kInputCount || d[3] > d[4] || d[4] >= kInputBands) break;
      // First and last were ordered above, so this cannot underflow. Bands 2 to 4 make 3 bands and
      // a payload of 5 + 18 = 23 bytes.
      const size_t bands = size_t{d[4]} - d[3] + 1;
      if (n != 5 + 6 * bands) break;
      // Works on a copy of the channel's EQ. A bad digit in a later band drops the copy, and the
      // stored bands stay as they were; bands outside the range are carried over unchanged.
      std::array<EqBand, kInputBands> eq = s->sources[d[1]].inputs[d[2]].eq;
      bool digits = true;
      for (size_t i = 0; i < bands; ++i) digits = digits && DecodeBand(d + 5 + 6 * i, eq[d[3] + i]);
      if (!digits) break;
      s->sources[d[1]].inputs[d[2]].eq = eq;
      ok = true;
      break;
    }
    case 0x24: {  // scene, source, in_ch, out_x, out_y, one trim per output
      SceneSettings* s = n >= 5 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount || d[2] >= kInputCount || d[3] > d[4] || d[4] >= kOutputCount) break;
      // One trim per output in the range: outputs 0 to 7 need 5 + 8 = 13 bytes.
      if (n != 5 + size_t{d[4]} - d[3] + 1) break;
      for (int o = d[3]; o <= d[4]; ++o) {
        // The trims start at d[5] whatever the first output is, hence the subtraction of d[3].
        s->sources[d[1]].inputs[d[2]].mixTrim[o] = static_cast<int8_t>(d[5 + o - d[3]]);
      }
      ok = true;
      break;
    }
    case 0x26:
      if ((ok = n == 1)) unit.threshold = static_cast<int8_t>(d[0]);
      break;
    case 0x32:
      if ((ok = n == 2)) unit.remoteChannel = Be16(d);
      break;
    case 0x34:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.solo = v[0]; });
      break;
    case 0x35:
      if ((ok = n == 1)) unit.speakerConfig = d[0];
      break;
    case 0x36: {
      SceneSettings* s = n == 3 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount) break;
      s->sources[d[1]].mixType = d[2];
      ok = true;
      break;
    }
    case 0x37:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.hpfQMode = v[0]; });
      break;
    case 0x38:
      ok = outputs(1, [](OutputChannel& o, const uint8_t* v) { o.lpfQMode = v[0]; });
      break;
    case 0x39:
      if ((ok = n == 1)) unit.factoryPreset = d[0];
      break;
    case 0x3A:
      if ((ok = n == 1)) unit.setupMode = d[0];
      break;
    default:
      break;
  }
  if (ok) out.push_back(Ack(CMD_DSP, sub));
}

// Malformed queries, unknown scenes and unknown sub-commands get no reply. Values go out as
// stored; conversions such as the volume offset were applied when they were set.
void VirtualProcessor::HandleDspGetLocked(uint8_t sub, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  const UnitSettings& unit = mState.unit;
  auto single = [&](uint8_t v) { out.push_back(Data(CMD_DSP, sub, {v})); };
  // A header query over outputs or inputs, answered with size bytes per channel.
  auto range = [&](int count, size_t size,
                   const std::function<void(const SceneSettings&, int src, int ch, std::vector<uint8_t>&)>& fill) {
    // The payload is exactly scene, source, first, last. Values are checked before the scene
    // lookup, and size has to match what fill appends per channel.
    if (n != 4 || d[1] >= kSourceCount || d[2] > d[3] || d[3] >= count) return;
    const SceneSettings* s = SceneLocked(d[0]);
    if (s == nullptr) return;
    const int src = d[1];
    // Scene and source are repeated in every portion, so each reply frame can be understood on its
    // own.
    ReplyInPortions(
        CMD_DSP, sub, {d[0], d[1]}, d[2], d[3], size, [&](int ch, std::vector<uint8_t>& v) { fill(*s, src, ch, v); },
        out);
  };
  // Covers the one-byte output settings through a pointer to member, so a new setting of that kind
  // needs just a case with its field.
  auto outputByte = [&](uint8_t OutputChannel::*field) {
    range(kOutputCount, 1,
          [field](const SceneSettings& s, int, int ch, std::vector<uint8_t>& v) { v.push_back(s.outputs[ch].*field); });
  };
  auto link = [&](const LinkState SceneSettings::*field) {
    const SceneSettings* s = n == 1 ? SceneLocked(d[0]) : nullptr;
    if (s == nullptr) return;
    const LinkState& l = s->*field;
    std::vector<uint8_t> v{d[0], l.link};
    // The reply carries the full pair array with no count, unlike the set command, which sends a
    // count and two bytes per pair.
    v.insert(v.end(), l.pairs.begin(), l.pairs.end());
    out.push_back(Data(CMD_DSP, sub, v));
  };
  // EQ band queries: scene, source, channel, first band, last band.
  auto bands = [&](int channels, const std::function<int(int)>& bandCount,
                   const std::function<const EqBand&(const SceneSettings&, int src, int ch, int band)>& get) {
    // The order of tests matters: bandCount may index by channel, so d[2] is checked before the
    // call.
    if (n != 5 || d[1] >= kSourceCount || d[2] >= channels || d[3] > d[4] || d[4] >= bandCount(d[2])) return;
    const SceneSettings* s = SceneLocked(d[0]);
    if (s == nullptr) return;
    ReplyInPortions(
        CMD_DSP, sub, {d[0], d[1], d[2]}, d[3], d[4], 6,
        [&](int b, std::vector<uint8_t>& v) { EncodeBand(get(*s, d[1], d[2], b), v); }, out);
  };

  switch (sub) {
    case 0x00:
      // Strictly less than the limit, because the length byte takes one place in the payload.
      if (n == 0 && unit.sourceConfig.size() < kMaxData) {
        std::vector<uint8_t> v{static_cast<uint8_t>(unit.sourceConfig.size())};
        v.insert(v.end(), unit.sourceConfig.begin(), unit.sourceConfig.end());
        out.push_back(Data(CMD_DSP, sub, v));
      }
      break;
    case 0x01:
      if (n == 0) single(unit.source);
      break;
    case 0x02:
      // Signed values travel as their two's complement byte: -4 is sent as 0xFC.
      if (n == 0) single(static_cast<uint8_t>(unit.mainVolume));
      break;
    case 0x03:
      if (n == 0) single(static_cast<uint8_t>(unit.subVolume));
      break;
    case 0x04:
      if (n == 0) single(unit.mute);
      break;
    case 0x05:
      // Eight bytes per channel: type, two frequency bytes and slope for the high-pass, then the
      // same for the low-pass.
      range(kOutputCount, 8, [](const SceneSettings& s, int, int ch, std::vector<uint8_t>& v) {
        const OutputChannel& o = s.outputs[ch];
        v.push_back(o.hpType);
        PutBe16(v, o.hpFreq);
        v.push_back(o.hpSlope);
        v.push_back(o.lpType);
        PutBe16(v, o.lpFreq);
        v.push_back(o.lpSlope);
      });
      break;
    case 0x06:
      bands(kOutputCount, OutputBandCount,
            [](const SceneSettings& s, int, int ch, int b) -> const EqBand& { return s.outputs[ch].eq[b]; });
      break;
    case 0x07:
      range(kOutputCount, 3, [](const SceneSettings& s, int, int ch, std::vector<uint8_t>& v) {
        v.push_back(s.outputs[ch].delayMs);
        PutBe16(v, s.outputs[ch].delayThousandths);
      });
      break;
    case 0x08:
      range(kOutputCount, 1, [](const SceneSettings& s, int, int ch, std::vector<uint8_t>& v) {
        v.push_back(static_cast<uint8_t>(s.outputs[ch].level));
      });
      break;
    case 0x09:
      outputByte(&OutputChannel::mute);
      break;
    case 0x0A:
      outputByte(&OutputChannel::phase);
      break;
    case 0x0B:
      range(kOutputCount, 1, [](const SceneSettings& s, int src, int ch, std::vector<uint8_t>& v) {
        v.push_back(s.sources[src].mix[ch]);
      });
      break;
    case 0x0D:
      outputByte(&OutputChannel::type);
      break;
    case 0x0E:
      link(&SceneSettings::link);
      break;
    case 0x30:
      link(&SceneSettings::trimLink);
      break;
    case 0x31:
      link(&SceneSettings::delayLink);
      break;
    case 0x0F: {
      const SceneSettings* s = n == 1 ? SceneLocked(d[0]) : nullptr;
      if (s != nullptr) out.push_back(Data(CMD_DSP, sub, {d[0], s->lock}));
      break;
    }
    case 0x10:
      // The bypass is one value per source, so every output in the range reports the same byte.
      range(kOutputCount, 1, [](const SceneSettings& s, int src, int, std::vector<uint8_t>& v) {
        v.push_back(s.sources[src].allBypass);
      });
      break;
    case 0x11:
      // Per channel: 1 while its bands are at their reset values.
      range(kOutputCount, 1, [](const SceneSettings& s, int, int ch, std::vector<uint8_t>& v) {
        // A single differing band, even one beyond the channel's OutputBandCount, makes the result
        // 0.
        bool flat = true;
        for (int b = 0; b < kMaxOutputBands; ++b) flat = flat && s.outputs[ch].eq[b] == DefaultBand(b);
        v.push_back(flat ? 1 : 0);
      });
      break;
    case 0x12:
      outputByte(&OutputChannel::peqBypass);
      break;
    case 0x20:
      range(kInputCount, 1, [](const SceneSettings& s, int src, int ch, std::vector<uint8_t>& v) {
        v.push_back(static_cast<uint8_t>(s.sources[src].inputs[ch].trim));
      });
      break;
    case 0x21:
      range(kInputCount, 1, [](const SceneSettings& s, int src, int ch, std::vector<uint8_t>& v) {
        v.push_back(s.sources[src].inputs[ch].mute);
      });
      break;
    case 0x22:
      range(kInputCount, 1, [](const SceneSettings& s, int src, int ch, std::vector<uint8_t>& v) {
        v.push_back(s.sources[src].inputs[ch].phase);
      });
      break;
    case 0x23:
      bands(
          kInputCount, [](int) { return kInputBands; },
          [](const SceneSettings& s, int src, int ch, int b) -> const EqBand& {
            return s.sources[src].inputs[ch].eq[b];
          });
      break;
    case 0x24: {  // scene, source, in_ch, out_x, out_y
      const SceneSettings* s = n == 5 ? SceneLocked(d[0]) : nullptr;
      if (s == nullptr || d[1] >= kSourceCount || d[2] >= kInputCount || d[3] > d[4] || d[4] >= kOutputCount) break;
      // Repeats the five request bytes, then appends one trim per output, in a single frame rather
      // than in portions.
      std::vector<uint8_t> v(d, d + 5);
      for (int o = d[3]; o <= d[4]; ++o) v.push_back(static_cast<uint8_t>(s->sources[d[1]].inputs[d[2]].mixTrim[o]));
      out.push_back(Data(CMD_DSP, sub, v));
      break;
    }
    case 0x26:
      // The scene and source must be valid, but they do not influence the answer: the threshold is
      // one value for the whole unit.
      if (n == 2 && SceneLocked(d[0]) != nullptr && d[1] < kSourceCount) single(static_cast<uint8_t>(unit.threshold));
      break;
    case 0x27:  // ch_x, ch_y, then level + 100 and tenths per input
      if (n == 2 && d[0] <= d[1] && d[1] < kInputCount) {
        std::vector<uint8_t> v{d[0], d[1]};
        for (int ch = d[0]; ch <= d[1]; ++ch) v.insert(v.end(), unit.noise[ch].begin(), unit.noise[ch].end());
        out.push_back(Data(CMD_DSP, sub, v));
      }
      break;
    case 0x32:
      if (n == 0) {
        std::vector<uint8_t> v;
        PutBe16(v, unit.remoteChannel);
        out.push_back(Data(CMD_DSP, sub, v));
      }
      break;
    case 0x34:
      outputByte(&OutputChannel::solo);
      break;
    case 0x35:
      if (n == 0) single(unit.speakerConfig);
      break;
    case 0x36: {
      const SceneSettings* s = n == 2 ? SceneLocked(d[0]) : nullptr;
      if (s != nullptr && d[1] < kSourceCount)
        out.push_back(Data(CMD_DSP, sub, {d[0], d[1], s->sources[d[1]].mixType}));
      break;
    }
    case 0x37:
      outputByte(&OutputChannel::hpfQMode);
      break;
    case 0x38:
      outputByte(&OutputChannel::lpfQMode);
      break;
    case 0x39:
      if (n == 0) single(unit.factoryPreset);
      break;
    case 0x3A:
      if (n == 0) single(unit.setupMode);
      break;
    default:
      break;
  }
}

// ---- auto-calibration ----

void VirtualProcessor::StartIrcLocked(uint16_t mask) {
  // Starting over discards the previous run, including its stop flag and any results not yet
  // applied. The run is a prepared list of steps, and each status query plays one.
  mIrc = IrcRun{};
  mIrc.mask = mask;
  auto& steps = mIrc.steps;
  // A configured fail code replaces the normal script: statuses 0 to 2 at 0, 10 and 20 percent,
  // then status 11 with the code. Status 10 is not reached, so such a run yields no results to
  // apply.
  if (mIrcFailCode >= 0) {
    for (uint8_t status = 0; status <= 2; ++status) steps.push_back({status, 0, static_cast<uint8_t>(status * 10)});
    steps.push_back({11, 0, 20, static_cast<uint8_t>(mIrcFailCode)});
    return;
  }
  for (uint8_t status = 0; status <= 6; ++status) steps.push_back({status, 0, static_cast<uint8_t>(status * 10)});
  std::vector<int> channels;
  for (int ch = 0; ch < kOutputCount; ++ch) {
    if (mask & (1u << ch)) channels.push_back(ch);
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    // Progress climbs from 60 to 90 across the selected channels: three channels give 70, 80 and
    // 90. With an empty mask the loop does not run, so there is no division by zero, and the run
    // goes straight to the closing steps.
    const auto progress = static_cast<uint8_t>(60 + (30 * (i + 1)) / channels.size());
    steps.push_back({7, static_cast<uint8_t>(channels[i]), progress});
    steps.push_back({8, static_cast<uint8_t>(channels[i]), progress});
  }
  steps.push_back({9, 0, 90});
  steps.push_back({10, 0, 100});
}

void VirtualProcessor::ApplyIrcLocked() {
  // Writes to the live scene only, for the channels in the mask the run was started with. Bands
  // from kIrcEqBands upward keep their values, and the bypass is cleared so the new EQ takes
  // effect.
  for (int ch = 0; ch < kOutputCount; ++ch) {
    if (!(mIrc.mask & (1u << ch))) continue;
    OutputChannel& o = mState.live.outputs[ch];
    for (int b = 0; b < kIrcEqBands; ++b) o.eq[b] = IrcBand(ch, b);
    o.peqBypass = 0;
  }
}

void VirtualProcessor::HandleIrcLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  if (op == OP_SET) {
    bool ok = false;
    if (sub == 0x13 && n == 4) {
      // Set before the action is examined, so an unknown action of the right length is
      // acknowledged without effect.
      ok = true;
      switch (d[0]) {
        case 1:
          // The channel mask is the big-endian pair after the action byte, bit 0 for channel 0.
          // The fourth byte is required but not read.
          StartIrcLocked(Be16(d + 1));
          break;
        case 0:
          // The flag stays until the next start, and status queries report 12 for as long as it is
          // set.
          mIrc.stopped = true;
          mIrc.results = false;
          break;
        case 2:
          // Applying without finished results is acknowledged but changes nothing. Clearing the
          // flag afterwards means a repeated apply does not overwrite later EQ edits.
          if (mIrc.results) ApplyIrcLocked();
          mIrc.results = false;
          break;
        case 3:
          mIrc.results = false;
          break;
        default:
          break;
      }
    } else if ((sub == 0x1D || sub == 0x1E) && n == 1) {
      // Acknowledged for its length alone; the value is not stored.
      ok = true;
    }
    if (ok) out.push_back(Ack(CMD_DSP, sub));
    return;
  }
  if (op != OP_GET) return;

  // Per-channel results: first, last, then size bytes per channel.
  auto perChannel = [&](size_t size, const std::function<void(int, std::vector<uint8_t>&)>& fill) {
    // These results are computed from the channel number, so they are answered whether or not a
    // run has finished.
    if (n != 2 || d[0] > d[1] || d[1] >= kOutputCount) return;
    ReplyInPortions(CMD_DSP, sub, {}, d[0], d[1], size, fill, out);
  };
  switch (sub) {
    case 0x13:
      if (n == 0) {
        // Each query advances the run by one step, so progress follows the host's polling and not
        // the clock. After the last step the same status is repeated. A stopped run keeps its last
        // channel and progress.
        if (mIrc.stopped) {
          mIrc.lastStatus = 12;
        } else if (mIrc.next < mIrc.steps.size()) {
          const IrcStep& step = mIrc.steps[mIrc.next++];
          mIrc.lastStatus = step.status;
          mIrc.lastChannel = step.channel;
          mIrc.lastProgress = step.progress;
          mIrc.lastFailCode = step.failCode;
          // Results become available when the host has been shown status 10, not when the step
          // list is created.
          if (step.status == 10) mIrc.results = true;
        }
        out.push_back(Data(CMD_DSP, sub, {mIrc.lastStatus, mIrc.lastChannel, 0, mIrc.lastProgress, mIrc.lastFailCode}));
      }
      break;
    case 0x14:
      // Two bytes per channel: channel 2 gives 110 and 74, channel 3 gives 125 and 11.
      perChannel(2, [](int ch, std::vector<uint8_t>& v) {
        v.push_back(static_cast<uint8_t>(80 + 15 * ch));
        v.push_back(static_cast<uint8_t>((ch * 37) % 100));
      });
      break;
    case 0x15:
      perChannel(1, [](int ch, std::vector<uint8_t>& v) { v.push_back(static_cast<uint8_t>(2 + ch)); });
      break;
    case 0x17:
      perChannel(1, [](int ch, std::vector<uint8_t>& v) { v.push_back(static_cast<uint8_t>(ch < 4 ? 2 : 1)); });
      break;
    case 0x18:
      perChannel(1, [](int ch, std::vector<uint8_t>& v) { v.push_back(ch % 3 == 2 ? 0xFF : 0x01); });
      break;
    case 0x19:
      perChannel(1, [](int ch, std::vector<uint8_t>& v) { v.push_back(static_cast<uint8_t>(70 + ch)); });
      break;
    case 0x1B:
      perChannel(1, [](int ch, std::vector<uint8_t>& v) { v.push_back(static_cast<uint8_t>(30 + ch)); });
      break;
    case 0x16:
      // Channel, first band, last band. The channel is the prefix repeated in each portion.
      if (n == 3 && d[0] < kOutputCount && d[1] <= d[2] && d[2] < kIrcEqBands) {
        const int ch = d[0];
        ReplyInPortions(
            CMD_DSP, sub, {d[0]}, d[1], d[2], 6,
            [ch](int b, std::vector<uint8_t>& v) { EncodeBand(IrcBand(ch, b), v); }, out);
      }
      break;
    case 0x1A:
      if (n == 3 && d[0] < kOutputCount && d[1] <= d[2] && d[2] < kSpectrumPoints) {
        const int ch = d[0];
        ReplyInPortions(
            CMD_DSP, sub, {d[0]}, d[1], d[2], 5, [ch](int p, std::vector<uint8_t>& v) { IrcSpectrumPoint(ch, p, v); },
            out);
      }
      break;
    case 0x1C:
      if (n == 0) out.push_back(Data(CMD_DSP, sub, {}));
      break;
    default:
      break;
  }
}

// ---- scenes and DSP flash ----

void VirtualProcessor::HandleFlashLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  SceneStore& sc = mState.scenes;
  // Tests the scene number alone; whether the slot holds a saved scene is recorded in validMask.
  auto stored = [](uint8_t k) { return k >= 1 && k <= kSceneCount; };
  if (op == OP_GET) {
    if (sub == 0x0B && n == 1 && stored(d[0])) {
      const auto& name = sc.workingName[d[0]];
      // The name goes out at its full fixed size after the scene number, with no length byte,
      // although the set command sends one.
      std::vector<uint8_t> v(1 + name.size());
      v[0] = d[0];
      std::copy(name.begin(), name.end(), v.begin() + 1);
      out.push_back(Data(CMD_FLASH, sub, v));
    } else if (sub == 0x0E && n == 0) {
      out.push_back(Data(CMD_FLASH, sub, {sc.current}));
    } else if (sub == 0x0F && n == 0) {
      out.push_back(
          Data(CMD_FLASH, sub, {static_cast<uint8_t>(sc.validMask >> 8), static_cast<uint8_t>(sc.validMask)}));
    }
    return;
  }
  if (op != OP_SET) return;
  switch (sub) {
    case 0x0B:  // scene, len, name
      if (n >= 2 && stored(d[0]) && d[1] <= kSceneNameSize && n == 2 + size_t{d[1]}) {
        // Zero-initialised, so a shorter name leaves no trace of the previous one. Only the
        // working name changes; a save carries it over to the stored name.
        SceneName name{};
        std::copy_n(d + 2, d[1], name.begin());
        sc.workingName[d[0]] = name;
        out.push_back(Ack(CMD_FLASH, sub));
      }
      break;
    case 0x08:  // scene, immediately
    case 0x0A:  // scene
      // Save takes two bytes and delete one; the length is checked before d[0] is read.
      if (n != (sub == 0x08 ? 2u : 1u)) break;
      if (!stored(d[0])) {
        // Unlike most rejected commands, a bad scene number is answered here, with the number
        // repeated after the status.
        const uint8_t refused[2] = {ACK_NOT_READY, d[0]};
        out.push_back(MakeFrame(CMD_FLASH, sub, OP_ACK, refused, 2));
        break;
      }
      if (sub == 0x08) {
        // Saving from the scene list stores the live settings; a whole-device push has written
        // the scene's own values and commits those.
        if (d[1] == 0) {
          // The live settings go through the working copy, so live, working and stored all match
          // after this save.
          sc.working[d[0]] = mState.live;
          sc.current = d[0];
        }
        sc.stored[d[0]] = sc.working[d[0]];
        sc.storedName[d[0]] = sc.workingName[d[0]];
        // Scene 1 is bit 0, so saving scene 3 sets 0x04.
        sc.validMask = static_cast<uint16_t>(sc.validMask | (1u << (d[0] - 1)));
      } else {
        // Working and stored copies are both reset, so a later save with a non-zero second byte
        // cannot bring back the deleted settings.
        sc.stored[d[0]] = DefaultScene();
        sc.working[d[0]] = sc.stored[d[0]];
        sc.storedName[d[0]] = ErasedName();
        sc.workingName[d[0]] = ErasedName();
        sc.validMask = static_cast<uint16_t>(sc.validMask & ~(1u << (d[0] - 1)));
        // Zero means that no stored scene is selected. The live settings are left as they are.
        if (sc.current == d[0]) sc.current = 0;
      }
      {
        const uint8_t done[2] = {ACK_READY, d[0]};
        out.push_back(MakeFrame(CMD_FLASH, sub, OP_ACK, done, 2));
      }
      break;
    case 0x09: {  // from, to
      if (n != 2) break;
      const uint8_t from = d[0], to = d[1];
      // Zero as the origin means the live settings; other values must be real scene numbers.
      if (from != 0 && !stored(from)) break;
      if (to == kReadSceneSelect) {
        if (from == 0) break;
        // Throws away working edits that were not saved, name included.
        sc.working[from] = sc.stored[from];
        sc.workingName[from] = sc.storedName[from];
      } else if (to == 0) {
        // Loads the stored copy, so unsaved working edits are not heard. Copying live onto itself
        // is acknowledged and does nothing.
        if (from != 0) {
          mState.live = sc.stored[from];
          sc.current = from;
        }
      } else if (stored(to)) {
        sc.stored[to] = from == 0 ? mState.live : sc.stored[from];
        // Live settings have no name of their own, so the target takes the working name set for it
        // earlier.
        sc.storedName[to] = from == 0 ? sc.workingName[to] : sc.storedName[from];
        // Keeps the working copy in step; otherwise queries for this scene would still show its
        // old settings.
        sc.working[to] = sc.stored[to];
        sc.workingName[to] = sc.storedName[to];
        // Validity travels with the copy: copying a slot that was not saved over a saved one
        // clears the target's bit. Live settings count as valid.
        const bool valid = from == 0 || (sc.validMask & (1u << (from - 1)));
        sc.validMask =
            static_cast<uint16_t>(valid ? (sc.validMask | (1u << (to - 1))) : (sc.validMask & ~(1u << (to - 1))));
      } else {
        break;
      }
      out.push_back(Ack(CMD_FLASH, sub));
      break;
    }
    case 0x03:
      StartTransferLocked(CMD_FLASH, sub, UpgradeTarget::Dsp, d, n, out);
      break;
    case 0x04:
      TransferBlockLocked(CMD_FLASH, sub, d, n, out);
      break;
    case 0x05:
      if (n == 0) FinishTransferLocked(CMD_FLASH, sub, out);
      break;
    default:
      break;
  }
}

// ---- system commands and the MCU upgrade ----

void VirtualProcessor::HandleMcuLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  UnitSettings& unit = mState.unit;
  // The handshake is answered for set and get alike, and with a data frame rather than an
  // acknowledgement.
  if (sub == 0x08 && n == 0 && (op == OP_SET || op == OP_GET)) {
    out.push_back(
        Data(CMD_MCU, sub, {mConfig.handshakeStatus, mConfig.model, mConfig.mainVersion, mConfig.slaveVersion}));
    return;
  }
  if (op == OP_GET) {
    switch (sub) {
      case 0x0B:
        if (n == 0) out.push_back(Data(CMD_MCU, sub, {mConfig.flashVersion.begin(), mConfig.flashVersion.end()}));
        break;
      case 0x0C:
        if (n == 0) out.push_back(Data(CMD_MCU, sub, {mConfig.bootLoaderVersion}));
        break;
      case 0x0D:
        if (n == 0) {
          // Both texts are preceded by their length, the same layout the set command takes.
          std::vector<uint8_t> v{static_cast<uint8_t>(unit.password.size())};
          v.insert(v.end(), unit.password.begin(), unit.password.end());
          v.push_back(static_cast<uint8_t>(unit.remark.size()));
          v.insert(v.end(), unit.remark.begin(), unit.remark.end());
          out.push_back(Data(CMD_MCU, sub, v));
        }
        break;
      case 0x91:
        if (n == 0) {
          std::vector<uint8_t> v;
          PutBe16(v, unit.powerOffMs);
          out.push_back(Data(CMD_MCU, sub, v));
        }
        break;
      default:
        break;
    }
    return;
  }
  if (op != OP_SET) return;
  switch (sub) {
    case 0x1F:  // PC_Connect is only written; the unit stays silent
      break;
    case 0x0D: {  // len, password, remark len, remark
      // The last test guarantees that the remark length, which sits right behind the password,
      // lies inside the payload before it is read.
      if (n < 2 || d[0] > kPasswordMax || n < size_t{d[0]} + 2) break;
      const size_t remarkLen = d[1 + d[0]];
      // A password of 4 and a remark of 3 need 2 + 4 + 3 = 9 bytes: the remark length is at d[5]
      // and its text starts at d[6].
      if (remarkLen > kRemarkMax || n != 2 + size_t{d[0]} + remarkLen) break;
      unit.password.assign(d + 1, d + 1 + d[0]);
      unit.remark.assign(d + 2 + d[0], d + n);
      out.push_back(Ack(CMD_MCU, sub));
      break;
    }
    case 0x91:
      if (n == 2) {
        unit.powerOffMs = Be16(d);
        out.push_back(Ack(CMD_MCU, sub));
      }
      break;
    case 0x90:
      if (n == 0) {
        // Replaces unit settings, live settings and scenes in one step. Upgrade mode and a running
        // transfer are kept outside mState and are not reset here.
        mState = FactoryState();
        out.push_back(Ack(CMD_MCU, sub));
        RequestRebootLocked(RebootKind::Normal, kQuickRebootGraceMs);
      }
      break;
    case 0x8F:
      if (n == 0) {
        // The reply is queued before the restart is requested, with a grace time passed along.
        out.push_back(Ack(CMD_MCU, sub));
        RequestRebootLocked(RebootKind::Normal, kQuickRebootGraceMs);
      }
      break;
    case 0x01:  // enter upgrade mode
    case 0xA0:  // enter boot-loader upgrade mode
      if (n != 0) break;
      out.push_back(Ack(CMD_MCU, sub));
      // A unit running its normal firmware restarts into the loader; one already there (the
      // abnormal status) and the boot-loader update stay connected.
      if (sub == 0x01 && !mUpgradeMode && mConfig.handshakeStatus != 0xF0) {
        RequestRebootLocked(RebootKind::IntoUpgrade, kRebootGraceMs);
      } else {
        mUpgradeMode = true;
      }
      break;
    case 0x02:
      StartTransferLocked(CMD_MCU, sub, UpgradeTarget::Mcu, d, n, out);
      break;
    case 0xA1:
      StartTransferLocked(CMD_MCU, sub, UpgradeTarget::BootLoader, d, n, out);
      break;
    case 0x03:
    case 0xA2:
      TransferBlockLocked(CMD_MCU, sub, d, n, out);
      break;
    case 0x04:
    case 0xA3:
      if (n == 0) FinishTransferLocked(CMD_MCU, sub, out);
      break;
    default:
      break;
  }
}

void VirtualProcessor::StartTransferLocked(uint8_t group, uint8_t sub, UpgradeTarget target, const uint8_t* d, size_t n,
                                           std::vector<Frame>& out) {
  // The payload is the image size as four big-endian bytes; any other length gets no reply.
  if (n != 4) return;
  const size_t size = Be32(d);
  // Outside upgrade mode nothing may start, and an image smaller than its footer cannot be
  // complete.
  bool refuse = !mUpgradeMode || size < kPayloadFooterSize || size > kMaxImageSize;
  // Prepared refusals are used up one per start, even by a start that would have been refused
  // anyway.
  if (mNotReadyStarts > 0) {
    --mNotReadyStarts;
    refuse = true;
  }
  if (refuse) {
    // A refused start also abandons a transfer already under way; its later blocks then go
    // unanswered.
    mTransfer = Transfer{};
    out.push_back(Ack(group, sub, ACK_NOT_READY));
    return;
  }
  mTransfer = Transfer{};
  mTransfer.active = true;
  mTransfer.target = target;
  mTransfer.image.assign(size, 0);
  // One flag per byte, so blocks may arrive in any order or repeatedly and a gap is still noticed
  // at the finish.
  mTransfer.have.assign(size, false);
  out.push_back(Ack(group, sub));
}

void VirtualProcessor::TransferBlockLocked(uint8_t group, uint8_t sub, const uint8_t* d, size_t n,
                                           std::vector<Frame>& out) {
  if (!mTransfer.active) return;
  const bool dsp = group == CMD_FLASH;
  size_t count = 0;
  if (dsp) {
    // Offset, count, then exactly count bytes. d[4] can be read once five bytes are known to
    // exist.
    if (n < 5 || d[4] > kDspBlockMax || n != 5 + size_t{d[4]}) return;
    count = d[4];
  } else {
    if (n != 4 + kMcuBlockSize) return;
    count = kMcuBlockSize;
  }
  // The target implied by the block command must match the one the transfer was started with.
  const UpgradeTarget expected =
      dsp ? UpgradeTarget::Dsp : (sub == 0xA2 ? UpgradeTarget::BootLoader : UpgradeTarget::Mcu);
  const size_t offset = Be32(d);
  const size_t size = mTransfer.image.size();
  // size - offset cannot underflow, because offsets at or past the end are caught just before it.
  if (expected != mTransfer.target || offset >= size || (dsp && count > size - offset)) {
    // The block is still acknowledged; the flag remains set and makes the finish report failure,
    // so the host must start again.
    mTransfer.badBlock = true;
  } else {
    // An MCU block is zero-filled beyond the image's end.
    count = std::min(count, size - offset);
    const uint8_t* bytes = d + (dsp ? 5 : 4);
    for (size_t i = 0; i < count; ++i) {
      mTransfer.image[offset + i] = bytes[i];
      mTransfer.have[offset + i] = true;
    }
  }
  // Compares the zero-based block number, counted from the start of the transfer. The chosen block
  // has already been handled; it is answered with not-ready and then ready, and the trigger
  // disarms itself.
  if (mTransfer.blocks++ == mNotReadyBlock) {
    mNotReadyBlock = -1;
    out.push_back(Ack(group, sub, ACK_NOT_READY));
  }
  out.push_back(Ack(group, sub));
}

void VirtualProcessor::FinishTransferLocked(uint8_t group, uint8_t sub, std::vector<Frame>& out) {
  if (!mTransfer.active) {
    out.push_back(Ack(group, sub, ACK_NOT_READY));
    return;
  }
  // Copied out because the transfer is cleared before the switch below needs it.
  const UpgradeTarget target = mTransfer.target;
  const bool whole = std::all_of(mTransfer.have.begin(), mTransfer.have.end(), [](bool b) { return b; });
  // The payload check runs only on an image with no gaps and no misplaced block.
  const bool ok =
      whole && !mTransfer.badBlock && CheckUpgradePayload(mTransfer.image, mConfig.model, target) == PayloadCheck::Ok;
  // Has to follow the check and precede the reset of mTransfer. The image is kept even when it
  // failed.
  mLastImage = std::move(mTransfer.image);
  mTransfer = Transfer{};
  out.push_back(Ack(group, sub, ok ? ACK_READY : ACK_NOT_READY));
  switch (target) {
    case UpgradeTarget::Mcu:
      // The host does not read after the MCU finish: the unit restarts straight away.
      mUpdateVerified = ok;
      mVerifiedTarget = target;
      // The restart is requested whether or not the image passed; the outcome is left in
      // mUpdateVerified.
      RequestRebootLocked(RebootKind::Normal, 0);
      break;
    case UpgradeTarget::Dsp:
      // Takes effect with the reboot command the host sends next.
      mUpdateVerified = ok;
      mVerifiedTarget = target;
      break;
    case UpgradeTarget::BootLoader:
      // The reported version changes only on success, but upgrade mode ends either way, so another
      // attempt has to enter it again first.
      if (ok) mConfig.bootLoaderVersion = mConfig.bootLoaderVersionAfterUpdate;
      mUpgradeMode = false;
      break;
  }
}

// ---- karaoke ----

void VirtualProcessor::HandleKtvLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out) {
  // The sub-command is the index into the karaoke values, so this bound also protects the array
  // access below.
  if (sub < 1 || sub > kKtvItems) return;
  uint16_t& value = mState.unit.ktv[sub];
  // Item 5 is the one with a two-byte value. All items share 16-bit storage, and this flag decides
  // the payload length in both directions; a length that does not fit gets no reply.
  const bool wide = sub == 5;
  if (op == OP_SET && n == (wide ? 2u : 1u)) {
    value = wide ? Be16(d) : d[0];
    out.push_back(Ack(CMD_KTV, sub));
  } else if (op == OP_GET && n == 0) {
    std::vector<uint8_t> v;
    if (wide) {
      PutBe16(v, value);
    } else {
      v.push_back(static_cast<uint8_t>(value));
    }
    out.push_back(Data(CMD_KTV, sub, v));
  }
}

}  // namespace sim
