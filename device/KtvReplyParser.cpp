// Karaoke replies (CMD_KTV), posted as WM_KTV_VALUE with the item's sub-command and its value.
#include "device/DspDevice.h"
#include "device/ReplyView.h"
#include "device/WindowMessages.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {
namespace {

struct KtvItem {
  const wchar_t* name;   // log name
  const wchar_t* field;  // logged value's label
};

const KtvItem kKtvItems[] = {
    {L"KTV MIC VOL", L"mic vol"},         {L"KTV MUSIC_VOL", L"music vol"},
    {L"KTV HOWLING", L"howling"},         {L"KTV ECHO LEVEL", L"echo level"},
    {L"KTV ECHO_DELAY", L"echo delay"},   {L"KTV REVERB_LEVEL", L"reverb level"},
    {L"KTV REVERB_TIME", L"reverb time"}, {L"KTV VOICE_CHANGER", L"voice changer"},
};

}  // namespace

void DspDevice::ParseKtvReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r) || r.op != OP_DATA) return;
  if (r.sub < KTV_MIC_VOL || r.sub > KTV_TREBLE_GAIN) return;
  const size_t need = r.sub == KTV_ECHO_DELAY ? 2 : 1;
  if (!r.Has(need)) return;

  intptr_t value = r.d[0];
  if (r.sub == KTV_ECHO_DELAY) value = static_cast<intptr_t>(wire::GetU16(r.d));
  if (r.sub == KTV_BASS_GAIN || r.sub == KTV_TREBLE_GAIN) value = static_cast<int8_t>(r.d[0]);

  if (r.sub == KTV_BASS_GAIN) {
    DebugLog(L"KTV_BASS_GAIN  low freq gain=%d\n", static_cast<int>(value));
  } else if (r.sub == KTV_TREBLE_GAIN) {
    DebugLog(L"KTV_TREBLE_GAIN treble gain=%d\n", static_cast<int>(value));
  } else {
    // The line shows the leading data bytes as the processor's scene, source and value fields;
    // bytes the frame does not carry show as 0.
    auto at = [&](size_t i) { return r.Has(i + 1) ? static_cast<int>(r.d[i]) : 0; };
    const KtvItem& item = kKtvItems[r.sub - KTV_MIC_VOL];
    DebugLog(L"%ls OP=0x%x, scene=%d, src = %d, %ls=%d\n", item.name, r.op, at(0), at(1), item.field,
             r.sub == KTV_ECHO_DELAY ? at(3) : at(2));
  }
  PostValue(mMainHwnd.load(std::memory_order_acquire), WM_KTV_VALUE, r.sub, value);
}

}  // namespace device
