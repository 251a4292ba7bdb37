// Replies of the processor's controller (CMD_MCU): handshake, versions, password, power-off
// delay, and the MCU and boot-loader upgrade acknowledgements that move the upgrade state.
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

void DspDevice::ParseMcuReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r)) return;
  const platform::WindowHandle main = mMainHwnd.load(std::memory_order_acquire);

  switch (r.sub) {
    case MCU_ENTER_UPG_MODE:
    case MCU_ENTER_BL_UPG_MODE:
      if (r.op == OP_ACK && r.Has(1) && r.d[0] == ACK_READY) SetUpgradeState(UPG_START);
      return;

    case MCU_UPG_START:
    case MCU_BL_UPG_START:
      // Only the start command the upgrade just sent is answered here; a stray acknowledgement
      // in another state must not start sending blocks nor fail a transfer that is not running.
      if (r.op != OP_ACK || !r.Has(1) || GetUpgradeState() != UPG_START) return;
      if (r.d[0] == ACK_READY) {
        LogTimeStamp();
        DebugLog(L"MCU_UPG_START: ACK_READY\n\n");
        SetUpgradeState(UPG_SEND_BIN_DATA);
      } else {
        DebugLog(L"MCU_UPG_START: ACK_NOT_READY\n\n");
        SetUpgradeState(UPG_FAIL);
      }
      return;

    case MCU_UPG_DATA:
    case MCU_BL_UPG_DATA:
      if (r.op != OP_ACK || !r.Has(1) || GetUpgradeState() != UPG_WAITING_BIN_DATA_ACK) return;
      if (r.d[0] == ACK_READY) {
        LogTimeStamp();
        DebugLog(L"MCU UPG_WAITING_BIN_DATA_ACK: ACK_READY\n\n");
        SetUpgradeState(UPG_SEND_BIN_DATA);
      } else if (r.d[0] == ACK_NOT_READY) {
        LogTimeStamp();
        DebugLog(L"MCU !!!!! NOT_READY !!!!!!\n\n");
        SetUpgradeStep(1);  // read again; the block is not sent again
      }
      return;

    case MCU_UPG_FINISH:
    case MCU_BL_UPG_FINISH:
      if (r.op == OP_ACK && r.Has(1) && r.d[0] == ACK_READY && GetUpgradeState() == UPG_FINISH) {
        LogTimeStamp();
        DebugLog(L"MCU UPG_FINISH: ACK_READY\n\n");
      }
      return;

    case MCU_HANDSHAKE: {
      DebugLog(L"\nMCU_HANDSHAKE\n");
      if (r.op != OP_DATA || !r.Has(1)) return;
      if (r.d[0] == MCU_STATUS_ABNORMAL) {
        mHandshakeOk.store(false, std::memory_order_release);
        PostValue(main, WM_DEVICE_ABNORMAL, 0, 0);
        return;
      }
      if (!r.Has(4)) {
        DebugLog(L"MCU_HANDSHAKE reply too short, ignored\n");
        return;
      }
      mHandshakeOk.store(true, std::memory_order_release);
      mModel.store(r.d[1], std::memory_order_release);
      auto rec = std::make_unique<HandshakeReply>();
      rec->model = r.d[1];
      rec->mainVersion = r.d[2];
      rec->slaveVersion = r.d[3];
      DebugLog(L"model = %d, master verion = %d, slave verion = %d\n", rec->model, rec->mainVersion, rec->slaveVersion);
      PostRecord(main, WM_MCU_VALUE, MCU_HANDSHAKE, std::move(rec));
      return;
    }

    case MCU_GET_DSPFLASH_VER: {
      DebugLog(L"MCU_GET_DSPFLASH_VER\n");
      if (r.op != OP_DATA || !r.Has(4)) return;
      auto rec = std::make_unique<FlashVersionReply>();
      for (int i = 0; i < 4; ++i) rec->version[i] = r.d[i];
      DebugLog(L"flashver = %02d%02d%02d%02d\n", r.d[0], r.d[1], r.d[2], r.d[3]);
      PostRecord(main, WM_MCU_VALUE, MCU_GET_DSPFLASH_VER, std::move(rec));
      return;
    }

    case MCU_GET_BL_VER:
      if (r.op == OP_DATA && r.Has(1)) {
        SetBootloaderVersion(r.d[0]);
        DebugLog(L"bootloader version = %d\n", r.d[0]);
      }
      return;

    case MCU_PASSWORD: {
      if (r.op != OP_DATA || !r.Has(1)) return;
      // Lengths come from the processor: copy no more than the record holds or the frame
      // carries. The remark length sits after the password as the processor counted it.
      auto rec = std::make_unique<PasswordReply>();
      const size_t wireLen = r.d[0];
      const size_t len = std::min<size_t>({wireLen, PasswordReply::kPasswordSize, r.n - 1});
      std::copy(r.d + 1, r.d + 1 + len, rec->password);
      rec->len = static_cast<int>(len);
      const size_t remarkAt = 1 + wireLen;
      if (remarkAt < r.n) {
        const size_t remarkLen = std::min<size_t>({r.d[remarkAt], PasswordReply::kRemarkSize, r.n - remarkAt - 1});
        std::copy(r.d + remarkAt + 1, r.d + remarkAt + 1 + remarkLen, rec->remark);
        rec->remark_len = static_cast<int>(remarkLen);
      }
      DebugLog(L"Get PWD: len(%d), remark_len(%d)\n", rec->len, rec->remark_len);
      PostRecord(main, WM_MCU_VALUE, MCU_PASSWORD, std::move(rec));
      return;
    }

    case MCU_INIT:
      DebugLog(L"MCU INIT\n");
      return;

    case MCU_POWER_OFF_TIME:
      if (r.op != OP_DATA || !r.Has(2)) return;
      DebugLog(L"power off time = %dms\n", static_cast<int>(wire::GetU16(r.d)));
      PostValue(main, WM_MCU_VALUE, MCU_POWER_OFF_TIME, static_cast<intptr_t>(wire::GetU16(r.d)));
      return;

    default:
      return;  // PC_Connect and others: no reply action
  }
}

}  // namespace device
