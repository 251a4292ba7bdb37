#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/MessagePost.h"

class CControlUI;

// Window messages the kit itself posts.
constexpr uint32_t WM_MENUCLICK = 1027;

// The notification types the kit raises.
#define DUI_MSGTYPE_CLICK "click"
#define DUI_MSGTYPE_SELECTCHANGED "selectchanged"
#define DUI_MSGTYPE_VALUECHANGED "valuechanged"
#define DUI_MSGTYPE_VALUECHANGED_MOVE "movevaluechanged"
#define DUI_MSGTYPE_VALUECHANGED_UP "valuechangedup"
#define DUI_MSGTYPE_VALUECHANGED_DOWN "valuechangeddown"
#define DUI_MSGTYPE_VALUECHANGED_LEFT "valuechangedleft"
#define DUI_MSGTYPE_VALUECHANGED_RIGHT "valuechangedright"
#define DUI_MSGTYPE_RETURN "return"
#define DUI_MSGTYPE_KILLFOCUS "killfocus"
#define DUI_MSGTYPE_SETFOCUS "setfocus"
#define DUI_MSGTYPE_ITEMSELECT "itemselect"
#define DUI_MSGTYPE_ITEMCLICK "itemclick"
#define DUI_MSGTYPE_ITEMACTIVATE "itemactivate"

// One notification: its type and the control that raised it.
struct TNotifyUI {
  QString sType;
  CControlUI* pSender = nullptr;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// The record of WM_MENUCLICK: the chosen item's name, its user data and its shown text.
struct MenuCommand : platform::MessageRecord {
  std::string szName;
  std::string szUserData;
  std::string szText;
};
