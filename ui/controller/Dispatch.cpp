// The main window's notifications routed to the controller's operations, by type and by the
// sending control's name; numbered controls give their index as user data.
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/ControlUI.h"
#include "ui/kit/KitTypes.h"
#include "ui/kit/SliderUI.h"

namespace {

bool Starts(const QString& name, const char* prefix) {
  return name.startsWith(QLatin1String(prefix));
}

bool Is(const QString& name, const char* other) {
  return name == QLatin1String(other);
}

// Covers the three typed fields of a band. A name starting with "eq_slider_" does not match, so a
// band's slider takes neither the Enter nor the lost-focus path of these fields.
bool IsBandField(const QString& name) {
  return Starts(name, "eq_freq_") || Starts(name, "eq_q_") || Starts(name, "eq_gain_");
}

std::string Utf8(const QString& s) {
  return s.toStdString();
}

// The format must hold exactly one %s, for the name. The index goes out in a second call, so
// format strings passed here end where the number should follow.
void LogIndex(const char* format, const QString& name, int index) {
  DebugLogA(format, Utf8(name).c_str());
  DebugLogA("%d\n", index);
}

// The input (1..6) of an "option_ch_in%d_" box, 0 for other names.
int InputOf(const QString& name) {
  // The underscore after the number closes it: "option_ch_in1_4" gives 1, while "option_ch_in10_4"
  // matches no prefix and gives 0.
  for (int k = 1; k <= 6; ++k)
    if (name.startsWith(QStringLiteral("option_ch_in%1_").arg(k))) return k;
  return 0;
}

}  // namespace

// Runs both on Enter and on loss of focus for fields that are not band fields, so one typed value
// can be committed twice. A name that matches no branch does nothing.
void EqualizerManager::CommitTypedField(const QString& name, int index) {
  if (Is(name, "edit_main_volume")) {
    SetMainVolumeEdit();
  } else if (Starts(name, "hp_freq")) {
    SetHpFreqEdit();
  } else if (Starts(name, "lp_freq")) {
    SetLpFreqEdit();
  } else if (Starts(name, "edit_ch_delay_")) {
    SetChDelayEdit(index);
  } else if (Starts(name, "edit_ch_volume_")) {
    SetChVolumeEdit(index);
  }
}

void EqualizerManager::OnNotify(TNotifyUI& msg) {
  // DispatchNotify reads the sender without a check of its own and relies on this one.
  if (msg.pSender == nullptr) return;
  // A slider drag and a key held down go on until released or until another gesture; a typed
  // value, a box, a choice is one step each.
  GestureScope gesture(*this, msg.pSender->GetName().toStdString(), msg.pSender, GestureContinues(msg.sType),
                       GestureEnds(msg.sType));
  DispatchNotify(msg);
}

// The message type is tested first, then the name, and the first matching prefix wins. A new
// control whose name begins with an existing prefix lands in that branch, and a type or name not
// listed falls through without effect.
void EqualizerManager::DispatchNotify(TNotifyUI& msg) {
  const QString& type = msg.sType;
  const QString name = msg.pSender->GetName();
  const int index = msg.pSender->GetUserDataInt();

  if (type == QLatin1String(DUI_MSGTYPE_SELECTCHANGED)) {
    LogIndex("on option %s DUI_MSGTYPE_SELECTCHANGED index ", name, index);
    if (Starts(name, "ch_show_")) {
      SetChShow(index);
    } else if (Starts(name, "ch_mute_")) {
      SetChMute(index);
    } else if (Starts(name, "ch_phase_")) {
      SetChPhase(index);
    } else if (Starts(name, "main_mute")) {
      SetMainMute();
    } else if (const int k = InputOf(name); k > 0) {
      // The box carries two numbers: the input comes from its name, the index from its user data.
      // "option_ch_in3_" with user data 5 calls SetChInput(5, 3).
      SetChInput(index, k);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED) || type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_MOVE)) {
    // Both message types run the same operations, so a value reported during a move is applied
    // like a final one.
    if (Starts(name, "eq_slider_")) {
      DebugLog(L"on eq silder %ls valuechanged index ", name.toStdWString().c_str());
      DebugLog(L"%d\n", index);
      // The cast serves the log line alone; SetEqSlider runs whatever class the sender has.
      if (auto* s = dynamic_cast<CSliderUI*>(msg.pSender)) DebugLog(L"value %d\n", s->GetValue());
      SetEqSlider(index);
    } else if (Starts(name, "slider_main_volume")) {
      SetMainVolumeSlider();
    } else if (Starts(name, "slider_ch_volume_")) {
      DebugLog(L"on volume silder %ls valuechanged index ", name.toStdWString().c_str());
      DebugLog(L"%d\n", index);
      SetChVolumeSlider(index);
    } else if (Starts(name, "slider_ch_delay_")) {
      DebugLog(L"on delay silder %ls valuechanged index ", name.toStdWString().c_str());
      DebugLog(L"%d\n", index);
      SetChDelaySlider(index);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP) ||
             type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN)) {
    // The enclosing condition lets in two types only, so a false value here means DOWN.
    const bool up = type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP);
    if (Starts(name, "eq_freq_")) {
      SetEqFreqUp(index, up);
    } else if (Starts(name, "eq_q_")) {
      SetEqQUp(index, up);
    } else if (Starts(name, "eq_gain_")) {
      SetEqGainUp(index, up);
    } else if (Starts(name, "hp_freq")) {
      SetHpFreqUp(up);
    } else if (Starts(name, "lp_freq")) {
      SetLpFreqUp(up);
    } else if (Starts(name, "edit_main_volume")) {
      SetMainVolumeUp(up);
    } else if (Starts(name, "edit_ch_volume_")) {
      SetChVolumeUp(index, up);
    } else if (Starts(name, "edit_ch_delay_")) {
      SetChDelayUp(index, up);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_LEFT) ||
             type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_RIGHT)) {
    const bool right = type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_RIGHT);
    DebugLogA(right ? "on edit %s DUI_MSGTYPE_VALUECHANGED_RIGHT\n" : "on edit %s DUI_MSGTYPE_VALUECHANGED_LEFT\n",
              Utf8(name).c_str());
    MoveFocus(name, right);
  } else if (type == QLatin1String(DUI_MSGTYPE_RETURN)) {
    DebugLogA("on edit %s DUI_MSGTYPE_RETURN\n", Utf8(name).c_str());
    // A band field commits when Enter moves the focus on down its column.
    if (IsBandField(name)) {
      // SetChEqEdit is not called here: the commit follows from the KILLFOCUS branch once the
      // focus leaves the field.
      MoveFocusDown(name);
    } else {
      CommitTypedField(name, index);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_KILLFOCUS)) {
    DebugLogA("on %s DUI_MSGTYPE_KILLFOCUS\n", Utf8(name).c_str());
    if (IsBandField(name)) {
      LogIndex("on eq %s killfocus index ", name, index);
      // The index is all that is passed on, so the frequency, Q and gain fields of a band share
      // one commit call.
      SetChEqEdit(index);
    } else {
      CommitTypedField(name, index);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_SETFOCUS)) {
    DebugLogA("on %s DUI_MSGTYPE_SETFOCUS\n", Utf8(name).c_str());
    // The delay slider counts as well as its edit field; otherwise moving the focus from the field
    // onto the slider would hide it.
    if (Starts(name, "edit_ch_delay_") || Starts(name, "slider_ch_delay_")) {
      ShowChDelaySlider(index);
    } else {
      DebugLogA("on mSliderChDelay SetVisible false\n");
      HideChDelaySlider();
    }
    // Kept apart from the test above because a band field needs both: it hides the delay slider
    // and then updates the equalizer for its index.
    if (IsBandField(name)) {
      LogIndex("on eq %s setfocus index ", name, index);
      UpdateEqualizer(index);
    }
  } else if (type == QLatin1String(DUI_MSGTYPE_ITEMSELECT)) {
    DebugLogA("on %s DUI_MSGTYPE_ITEMSELECT\n", Utf8(name).c_str());
    // Logs the name and then the index; the format must hold exactly one %ls. The lambda captures
    // locals by reference and must not outlive this call.
    const auto logCombo = [&](const wchar_t* format) {
      DebugLog(format, name.toStdWString().c_str());
      DebugLog(L"%d\n", index);
    };
    if (Starts(name, "comb_ch_unit")) {
      SetDelayUnit();
    } else if (Starts(name, "hp_type")) {
      logCombo(L"on eq hp_type %ls valuechanged index ");
      SetHpType();
    } else if (Starts(name, "lp_type")) {
      logCombo(L"on eq lp_type %ls valuechanged index ");
      SetLpType();
    } else if (Starts(name, "hp_slop")) {
      logCombo(L"on eq hp_slop %ls valuechanged index ");
      SetHpSlope();
    } else if (Starts(name, "lp_slop")) {
      logCombo(L"on eq lp_slop %ls valuechanged index ");
      SetLpSlope();
    } else if (Is(name, "btn_input_source")) {
      SetInputSource();
    }
  }
}

// The return value tells the caller whether the click belonged to a known button. The buttons
// handled here return before the GestureScope is built; those in DispatchClick run inside it.
bool EqualizerManager::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const QString name = msg.pSender->GetName();
  // Undo, redo and A/B are no edits of their own.
  if (Is(name, "btn_undo")) {
    Undo();
    return true;
  }
  if (Is(name, "btn_redo")) {
    Redo();
    return true;
  }
  if (Is(name, "btn_store_a") || Is(name, "btn_store_b")) {
    // Store button A maps to slot 0, B to slot 1.
    StoreSlot(Is(name, "btn_store_a") ? 0 : 1);
    return true;
  }
  if (Is(name, "btn_ab")) {
    SwitchSlot();
    return true;
  }
  // The two flags are the ones OnNotify takes from GestureContinues and GestureEnds: a click does
  // not continue an earlier gesture and ends its own at once.
  GestureScope gesture(*this, name.toStdString(), msg.pSender, false, true);
  return DispatchClick(msg);
}

// Needs a sender that is not null, which OnClick has checked. True means that a name matched, not
// that the operation succeeded; an unknown name returns false.
bool EqualizerManager::DispatchClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName();
  const int index = msg.pSender->GetUserDataInt();
  if (Is(name, "btnConnect")) {
    ConnectDevice(true);
  } else if (Starts(name, "ch_output_btn")) {
    ShowOutputMenu(index, msg.pSender);
  } else if (Is(name, "btn_reset_eq")) {
    SetOutputEqRest();
  } else if (Is(name, "btn_bypass")) {
    SetOutputBypass();
  } else if (Is(name, "btn_reset_output")) {
    SetOutputReset();
  } else if (Starts(name, "ch_enable_")) {
    SetCurChannelChange(index);
  } else if (Starts(name, "speaker_")) {
    SetSpeakerFocus(index);
  } else if (Starts(name, "pt_enable_")) {
    OnEqEnable(index);
  } else if (Is(name, "btn_lock_output")) {
    SetOutpuLock();
  } else if (Is(name, "btn_link_output")) {
    SetOutputLink();
  } else if (Is(name, "btn_arg_eq")) {
    SetEqMode();
  } else if (Is(name, "btn_advance")) {
    ShowAdvanceMenu(msg.pSender);
  } else {
    return false;
  }
  return true;
}
