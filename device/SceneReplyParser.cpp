// Replies of the CMD_FLASH group: scene names, the current scene, the mask of stored scenes,
// save and delete acknowledgements, and the DSP flash upgrade acknowledgements.
#include <algorithm>
#include <memory>

#include "device/DspDevice.h"
#include "device/LinkLog.h"
#include "device/ReplyRecords.h"
#include "device/ReplyView.h"
#include "device/WindowMessages.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {

void DspDevice::ParseFlashReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r)) return;
  const platform::WindowHandle main = mMainHwnd.load(std::memory_order_acquire);
  const platform::WindowHandle scene = mSceneHwnd.load(std::memory_order_acquire);
  const bool ack = r.op == OP_ACK && r.Has(1);
  const bool data = r.op == OP_DATA;

  switch (r.sub) {
    case FLASH_UPG_START:
      if (!ack) return;
      if (r.d[0] == ACK_READY && GetUpgradeState() == UPG_START) {
        LogTimeStamp();
        DebugLog(L"FLASH UPG_START: ACK_READY\n\n");
        SetUpgradeState(UPG_SEND_BIN_DATA);
      } else if (r.d[0] == ACK_NOT_READY) {
        DebugLog(L"FLASH UPG_START: ACK_NOT_READY\n\n");
        SetUpgradeState(UPG_FAIL);
      }
      return;

    case FLASH_UPG_DATA:
      if (!ack || GetUpgradeState() != UPG_WAITING_BIN_DATA_ACK) return;
      if (r.d[0] == ACK_READY) {
        LogTimeStamp();
        DebugLog(L"UPG_WAITING_BIN_DATA_ACK: ACK_READY\n\n");
        SetUpgradeState(UPG_SEND_BIN_DATA);
      } else if (r.d[0] == ACK_NOT_READY) {
        LogTimeStamp();
        DebugLog(L"!!!!! NOT_READY !!!!!!\n\n");
        SetUpgradeStep(1);
      }
      return;

    case FLASH_UPG_FINISH:
      if (ack && r.d[0] == ACK_READY && GetUpgradeState() == UPG_FINISH) {
        LogTimeStamp();
        DebugLog(L"UPG_FINISH: ACK_READY\n");
      }
      return;

    case FLASH_SCENE_SAVE:
      if (ack && r.Has(2) && r.d[0] == ACK_READY) PostValue(scene, WM_SCENE_VALUE, r.d[1], 0);
      return;

    case FLASH_SCENE_DELETE:
      if (ack && r.Has(2) && r.d[0] == ACK_READY) PostValue(scene, WM_SCENE_DELETED, r.d[1], 0);
      return;

    case FLASH_SCENE_NAME: {
      if (!data || !r.Has(1)) return;
      // Scenes are numbered from 1 on the wire; 0 names no slot.
      if (r.d[0] == 0) {
        DebugLog(L"scene_name for scene 0 ignored\n");
        return;
      }
      auto rec = std::make_unique<SceneNameReply>();
      rec->index = r.d[0] - 1;
      const size_t count = std::min<size_t>(SceneNameReply::kNameSize, r.n - 1);
      std::copy(r.d + 1, r.d + 1 + count, rec->name);
      const uint8_t* raw = reinterpret_cast<const uint8_t*>(rec->name);
      DebugLog(L"scene_name->index(%d), name -->> ", rec->index);
      LogBytes(L"", raw, SceneNameReply::kNameSize, L"", L"0x%02x, ");
      // Erased flash reads 0xFF: such a slot has no name. Only all-0xFF counts as erased; testing
      // just the lowest bit would also wipe a real 16-character name of odd bytes ("aaaa...").
      if (std::all_of(raw, raw + SceneNameReply::kNameSize, [](uint8_t b) { return b == 0xFF; }))
        std::fill(rec->name, rec->name + SceneNameReply::kNameSize, 0);
      LogBytes(L"\n m_payload: ", raw, SceneNameReply::kNameSize, L"\n", L"0x%02x, ");
      PostRecord(main, WM_SCENE_VALUE, FLASH_SCENE_NAME, std::move(rec));
      return;
    }

    case FLASH_CURRENT_SCENE:
      if (!data || !r.Has(1)) return;
      DebugLog(L"current scene id = %d, ", r.d[0]);
      PostValue(main, WM_SCENE_VALUE, FLASH_CURRENT_SCENE, r.d[0]);
      return;

    case FLASH_SCENE_VALID: {
      if (!data || !r.Has(2)) return;
      auto rec = std::make_unique<SceneValidReply>();
      rec->valid = static_cast<int>(wire::GetU16(r.d));
      DebugLog(L"current scene id = %d, ", rec->valid);
      PostRecord(main, WM_SCENE_VALUE, FLASH_SCENE_VALID, std::move(rec));
      return;
    }

    default:
      return;  // ReadScene and others: no reply action
  }
}

}  // namespace device
