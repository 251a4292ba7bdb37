// Auto-calibration replies (CMD_DSP, sub-commands 0x13 to 0x1B), posted as WM_IRC_VALUE to the
// calibration window.
#include <memory>

#include "device/DspDevice.h"
#include "device/ReplyRecords.h"
#include "device/ReplyView.h"
#include "device/WindowMessages.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {
namespace {

// Decodes auto-calibration replies and posts them to the calibration window. Status replies go out
// as plain values, while EQ, spectrum and per-channel results become one heap record per item,
// handed over through PostRecord. The two name tables serve the log and also bound the codes that
// are accepted. Replies that are too short or carry an unknown code are dropped without a message.
const wchar_t* const kIrcStatusNames[] = {
    L"IRC_RET_START_TEST",     L"IRC_RET_SPK_STATUS_TEST",  L"IRC_RET_LEVEL_TEST",       L"IRC_RET_DELAY_TEST",
    L"IRC_RET_TRIM_TEST",      L"IRC_RET_EQ_TEST",          L"IRC_RET_SPEAKER_RTA_TEST", L"IRC_RET_SPEAKER_RTA_UPDATE",
    L"IRC_RET_EQ_DATA_UPDATE", L"IRC_RET_TEST_DATA_UPDATE", L"IRC_RET_TEST_DONE",        L"IRC_RET_TEST_FAIL",
    L"IRC_RET_TEST_EXIT",
};

// Indexed by the fail code, so the order matters and the length sets the highest code let through:
// six names accept 0 to 5.
const wchar_t* const kIrcFailNames[] = {
    L"IRC_FAIL_NO_VAR", L"IRC_FAIL_NO_MIC", L"IRC_FAIL_NO_SPEAKER", L"IRC_FAIL_DELAY", L"IRC_FAIL_TRIM", L"IRC_FAIL_EQ",
};

}  // namespace

void DspDevice::ParseIrcReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r) || r.op != OP_DATA) return;
  // Read once, so that all records of one reply go to the same window even if the handle changes
  // meanwhile.
  const platform::WindowHandle irc = mIrcHwnd.load(std::memory_order_acquire);
  const uintptr_t w = r.sub;

  if (r.sub == DSP_IRC_CTRL) {
    // d0 status, d1 channel, d3 progress, d4 fail code.
    if (!r.Has(1)) return;
    const uint8_t status = r.d[0];
    // Progress is optional; -1 marks a reply too short to hold it, and such a status is logged but
    // not posted.
    const int progress = r.Has(4) ? r.d[3] : -1;
    DebugLog(L"DSP_IRC_CTRL Update Status = 0x%x, progress = %d\n", status, progress);
    // Thirteen names allow status 0 to 12. The status is posted as wParam where other replies use
    // their sub-command, and since those start at 0x13 the two cannot be confused.
    if (status >= sizeof kIrcStatusNames / sizeof kIrcStatusNames[0]) return;
    DebugLog(L"%ls\n", kIrcStatusNames[status]);
    if (status == IRC_RET_SPEAKER_RTA_UPDATE || status == IRC_RET_EQ_DATA_UPDATE) {
      // For these two updates lParam is the channel, not the progress.
      if (r.Has(2)) PostValue(irc, WM_IRC_VALUE, status, r.d[1]);
    } else if (status == IRC_RET_TEST_FAIL) {
      if (!r.Has(5)) return;
      const uint8_t code = r.d[4];
      if (code >= sizeof kIrcFailNames / sizeof kIrcFailNames[0]) return;
      DebugLog(L"IRC_RET_TEST_FAIL->%ls\n", kIrcFailNames[code]);
      // For a failure lParam is the fail code, which the check above keeps inside the name table.
      PostValue(irc, WM_IRC_VALUE, status, code);
    } else if (progress >= 0) {
      PostValue(irc, WM_IRC_VALUE, status, progress);
    }
    return;
  }

  if (r.sub == DSP_IRC_EQ || r.sub == DSP_IRC_SPECTRUM) {
    if (!r.Has(3)) return;
    const int ch = r.d[0];
    DebugLog(L"%ls ch(%d) from band(%d) to band_end(%d)\n", r.sub == DSP_IRC_EQ ? L"DSP_IRC_EQ" : L"DSP_IRC_SPECTRUM",
             ch, r.d[1], r.d[2]);
    if (r.sub == DSP_IRC_EQ) {
      // Items start after the three header bytes and take six bytes each, in the layout that
      // Input_EQ_Ctrl writes.
      r.ForEach(3, r.d[1], r.d[2], 6, [&](int, int band, const uint8_t* b) {
        auto rec = std::make_unique<IrcEqReply>();
        rec->ch = ch;
        rec->band = band;
        rec->freq = static_cast<int>(wire::GetU16(b));
        rec->Q = wire::DecodeEqQ(b[2], b[3]);
        rec->Gain = wire::DecodeEqGain(b[4], b[5]);
        DebugLog(L"band(%d), freq(%d), Q(%1.2f), Gain(%.2f)\n", band, rec->freq, rec->Q, rec->Gain);
        PostRecord(irc, WM_IRC_VALUE, w, std::move(rec));
      });
    } else {
      r.ForEach(3, r.d[1], r.d[2], 5, [&](int, int band, const uint8_t* b) {
        auto rec = std::make_unique<IrcSpectrumReply>();
        rec->ch = ch;
        rec->band = band;
        // The third byte adds hundredths: 1000 and 50 give 1000.50.
        rec->freq = static_cast<float>(wire::GetU16(b) + b[2] / 100.0);
        // Both bytes are signed, so a negative gain needs the sign in each: -3 and -25 give -3.25,
        // while -3 and 25 would give -2.75.
        rec->Gain = static_cast<float>(static_cast<int8_t>(b[3]) + static_cast<int8_t>(b[4]) / 100.0);
        DebugLog(L"band(%d), freq(%.2f), Gain(%.2f)\n", band, rec->freq, rec->Gain);
        PostRecord(irc, WM_IRC_VALUE, w, std::move(rec));
      });
    }
    return;
  }

  // Per-channel results: d0 first channel, d1 last channel, items from d2.
  if (!r.Has(2)) return;
  const int first = r.d[0];
  const int last = r.d[1];
  DebugLog(L"IRC reply 0x%02x from ch(%d) to ch_end(%d)\n", r.sub, first, last);
  // Shared walk for the per-channel results: make turns the bytes of one item into a record, and
  // its unique_ptr passes straight to PostRecord. The size must cover every byte that make reads.
  auto each = [&](size_t size, auto make) {
    r.ForEach(2, first, last, size,
              [&](int, int c, const uint8_t* b) { PostRecord(irc, WM_IRC_VALUE, w, make(c, b)); });
  };
  switch (r.sub) {
    case DSP_IRC_DISTANCE:
      each(2, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcDistanceReply>();
        rec->ch = c;
        // Whole units and hundredths, both unsigned: 2 and 35 give 2.35.
        rec->distance = static_cast<float>(b[0] + b[1] / 100.0);
        DebugLog(L"ch(%d), distance(%.2f)\n", c, rec->distance);
        return rec;
      });
      return;
    case IRC_CH_TRIM:
      each(1, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcTrimReply>();
        rec->ch = c;
        // Taken as unsigned, so the result lies between 0 and 255 and is never negative.
        rec->trim = b[0];
        DebugLog(L"ch(%d), trim(%.2f)\n", c, rec->trim);
        return rec;
      });
      return;
    case DSP_IRC_SPK_SIZE:
      each(1, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcSpkSizeReply>();
        rec->ch = c;
        rec->size = b[0];
        DebugLog(L"ch(%d), size(%d)\n", c, rec->size);
        return rec;
      });
      return;
    case DSP_IRC_SPK_PHASE:
      each(1, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcSpkPhaseReply>();
        rec->ch = c;
        // Signed, unlike size and level: 0xFF becomes -1.
        rec->phase = static_cast<int8_t>(b[0]);
        DebugLog(L"ch(%d), phase(%d)\n", c, rec->phase);
        return rec;
      });
      return;
    case DSP_IRC_SPK_LEVEL:
      each(1, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcSpkLevelReply>();
        rec->ch = c;
        rec->spk_level = b[0];
        DebugLog(L"ch(%d), spk_level(%d)\n", c, rec->spk_level);
        return rec;
      });
      return;
    case DSP_IRC_NOISE_LEVEL:
      each(1, [](int c, const uint8_t* b) {
        auto rec = std::make_unique<IrcNoiseLevelReply>();
        rec->ch = c;
        rec->noise_level = b[0];
        DebugLog(L"ch(%d), noise level(%d)\n", c, rec->noise_level);
        return rec;
      });
      return;
    default:
      return;
  }
}

}  // namespace device
