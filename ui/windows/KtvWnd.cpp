/*
 * Keeps nine sliders, their edits and one switch in step with the KTV values of the live profile.
 * InitWindow looks up the controls and loads the values by parameter id; from then on Notify sorts
 * each message by sender and type. A moved slider sets its edit, while typed text or a step goes
 * through CommitEdit, which brings it into the slider's range before the edit, the slider and the
 * manager get it.
 */
#include "ui/windows/KtvWnd.h"

#include <algorithm>

#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

// A row's index is the item number used by the methods, while sub indexes the stored values, so
// the two must not be mixed up: item 3, treble, has sub 10.
struct KtvItemInfo {
  const char* key;     // "slider_%s" and "edit_%s"
  int sub;             // the KTV parameter id
  const char* suffix;  // after the number in the edit
};

// In the order of the focus ring.
constexpr KtvItemInfo kInfo[CKtvWnd::kItems] = {
    {"mic_volume", 1, "dB"},  {"bgmusic_volume", 2, "dB"}, {"voice_changer", 8, ""}, {"treble", 10, ""},
    {"bass", 9, ""},          {"echo_level", 4, "dB"},     {"echo_delay", 5, "ms"},  {"reverb_level", 6, ""},
    {"reverb_time", 7, "ms"},
};

// Same order as kInfo, since InitWindow pairs the two tables by index; a swapped name would tie an
// edit to another value's slider.
const char* const kEditNames[CKtvWnd::kItems] = {
    "edit_mic_volume", "edit_bgmusic_volume", "edit_voice_changer", "edit_treble",      "edit_bass",
    "edit_echo_level", "edit_echo_delay",     "edit_reverb_level",  "edit_reverb_time",
};

}  // namespace

CKtvWnd::CKtvWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {}

void CKtvWnd::InitWindow() {
  CDialogBase::InitWindow();
  DebugLogA("screen size %d x %d\n", width(), height());
  const auto& values = mEq.Model().live.ktvValues;
  mHowling = FindControl<COptionUI>(QStringLiteral("option_howling_control"));
  if (mHowling != nullptr) mHowling->Selected(values[kHowlingSub] != 0);
  for (int i = 0; i < kItems; ++i) {
    mItems[i].slider = FindControl<CSliderUI>(QStringLiteral("slider_%1").arg(QLatin1String(kInfo[i].key)));
    mItems[i].edit = FindControl<CEditUI>(QString::fromLatin1(kEditNames[i]));
    const int v = values[kInfo[i].sub];
    if (mItems[i].slider != nullptr) mItems[i].slider->SetValue(v);
    ShowValue(i, v);
  }
}

int CKtvWnd::ItemOf(CControlUI* control) const {
  for (int i = 0; i < kItems; ++i) {
    if (control == mItems[i].slider || control == mItems[i].edit) return i;
  }
  return -1;
}

void CKtvWnd::ShowValue(int item, int value) {
  if (mItems[item].edit != nullptr)
    mItems[item].edit->SetText(QString::number(value) + QLatin1String(kInfo[item].suffix));
}

void CKtvWnd::Apply(int item, int value) {
  DebugLogA("ktv %s set to %d\n", kInfo[item].key, value);
  mEq.SetKtvValue(kInfo[item].sub, value);
}

void CKtvWnd::CommitEdit(int item, int step) {
  CSliderUI* slider = mItems[item].slider;
  if (slider == nullptr || mItems[item].edit == nullptr) return;
  // LeadingInt leaves out the unit, so "30ms" with step 1 becomes 31. Text without digits counts
  // as 0, and the clamp then brings the result into the slider's range.
  const int v = std::clamp(LeadingInt(mItems[item].edit->text()) + step, slider->GetMinValue(), slider->GetMaxValue());
  ShowValue(item, v);
  slider->SetValue(v);
  Apply(item, v);
}

void CKtvWnd::MoveFocus(int item, int by) {
  // A C++ remainder keeps the sign, hence the added kItems: from item 0 by -1, -1 + 9 gives 8, and
  // from item 8 by 1 the ring returns to 0.
  CEditUI* next = mItems[((item + by) % kItems + kItems) % kItems].edit;
  if (next == nullptr) return;
  next->setFocus(Qt::TabFocusReason);
  next->selectAll();
}

void CKtvWnd::Notify(TNotifyUI& msg) {
  DebugLogA("Notify %s\n", msg.sType.toUtf8().constData());
  const QString& type = msg.sType;
  // Each edit is a step of the main window's undo history; a drag until released is one.
  const EqualizerManager::GestureScope gesture(
      mEq, "ktv " + (msg.pSender != nullptr ? msg.pSender->GetName().toStdString() : std::string()), msg.pSender,
      EqualizerManager::GestureContinues(type), EqualizerManager::GestureEnds(type));
  // Without the null test, a message that has no sender would match an option missing from the
  // layout.
  if (msg.pSender == mHowling && mHowling != nullptr && type == QLatin1String(DUI_MSGTYPE_SELECTCHANGED))
    mEq.SetKtvValue(kHowlingSub, mHowling->IsSelected() ? 1 : 0);
  const int item = ItemOf(msg.pSender);
  if (item >= 0 && msg.pSender == mItems[item].slider) {
    if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED) || type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_MOVE)) {
      const int v = mItems[item].slider->GetValue();
      ShowValue(item, v);
      Apply(item, v);
    }
  } else if (item >= 0) {
    if (type == QLatin1String(DUI_MSGTYPE_RETURN) || type == QLatin1String(DUI_MSGTYPE_KILLFOCUS)) {
      // Step 0 takes the typed number as it is, apart from the clamping.
      CommitEdit(item, 0);
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP)) {
      CommitEdit(item, 1);
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN)) {
      CommitEdit(item, -1);
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_RIGHT)) {
      MoveFocus(item, 1);
    } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_LEFT)) {
      MoveFocus(item, -1);
    }
  }
  CDialogBase::Notify(msg);
}
