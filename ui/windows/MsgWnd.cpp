/*
 * Labels the message box's buttons and shows or hides the optional ones to match the count.
 */
#include "ui/windows/MsgWnd.h"

#include "ui/kit/ButtonUI.h"

void CMsgWnd::SetButtons(const QString texts[3], int count) {
  if (auto* confirm = FindControl<CButtonUI>(QStringLiteral("confirm_btn"))) confirm->SetText(texts[0]);
  if (auto* cancel = FindControl<CButtonUI>(QStringLiteral("cancel_btn"))) {
    if (count < 2) {
      cancel->SetVisible(false);
    } else {
      cancel->SetText(texts[1]);
    }
  }
  // texts[2] is read only here, so callers with fewer buttons may leave it empty.
  if (count >= 3) {
    if (auto* third = FindControl<CButtonUI>(QStringLiteral("third_btn"))) {
      third->SetText(texts[2]);
      third->SetVisible(true);
    }
  }
}
