/*
 * Shows and edits which inputs of the current source feed each output and at what level, in a grid
 * of cells addressed by output o and input i. InitWindow fills the grid from the live tuning
 * model, and Notify then turns control messages into edits of a single cell. An edit is written to
 * the model first and sent to the processor from there, so the send methods must run after the
 * model has changed. The enable box and the level are kept in step: level 0 means the input is not
 * mixed, any other level means it is.
 */
#include "ui/windows/MixerWnd.h"

#include <algorithm>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

// Indexed by mSource, so the order has to follow the source codes of the tuning model.
const char* const kSourceNames[] = {"${source_opt}", "${source_coax}", "${source_bt}", "${source_aux}",
                                    "${source_low}", "${source_hi}",   "${source_dmp}"};

// Accepts null, so a control missing from the layout is skipped instead of crashing the window.
void Show(CControlUI* c, bool visible) {
  if (c != nullptr) c->SetVisible(visible);
}

}  // namespace

CMixerWnd::CMixerWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {
  // The source is read once here and stays fixed for the life of the window. It indexes the model
  // arrays and the name table, so an invalid code falls back to 0.
  const int source = eq.Model().live.source;
  mSource = tuning::IsValidSource(source) ? source : 0;
}

// Refers straight into the live model: bit i is set when input i feeds output o. Inputs 0 and 2
// together give 0x05. Writing here does not reach the processor until SendMask runs.
int& CMixerWnd::Mask(int o) {
  return mEq.Model().live.inputs[mSource][o];
}

// The model stores the input before the output, the reverse of this method's arguments.
int& CMixerWnd::Level(int o, int i) {
  return mEq.Model().live.inputMixTrim[mSource][i][o];
}

void CMixerWnd::InitWindow() {
  CDialogBase::InitWindow();
  // The clamp keeps the row loops inside mCells, whatever count the source reports.
  mInputs = std::clamp(tuning::InputCountOf(mSource), 0, kRows);
  const tuning::TuningProfile& live = mEq.Model().live;
  for (int o = 0; o < kOutputs; ++o) {
    for (int i = 0; i < kRows; ++i) {
      Show(FindControl(QStringLiteral("box_%1_%2").arg(o).arg(i)), i < mInputs);
      // A gap strip lies between two rows, so there is one fewer than there are inputs.
      if (i < kRows - 1) Show(FindControl(QStringLiteral("box_grap_%1_%2").arg(o).arg(i)), i < mInputs - 1);
      if (i >= mInputs) continue;
      Cell& c = mCells[o][i];
      c.enable = FindControl<COptionUI>(QStringLiteral("box_enable_%1_%2").arg(o).arg(i));
      c.phase = FindControl<COptionUI>(QStringLiteral("box_phase_%1_%2").arg(o).arg(i));
      c.slider = FindControl<CSliderUI>(QStringLiteral("box_volume_%1_%2").arg(o).arg(i));
      c.edit = FindControl<CEditUI>(QStringLiteral("box_edit_%1_%2").arg(o).arg(i));
      const bool on = (live.inputs[mSource][o] >> i) & 1;
      if (c.enable != nullptr) c.enable->Selected(on);
      // An input that is not mixed shows 0, even if the model still holds a trim for it.
      ShowLevel(o, i, on ? live.inputMixTrim[mSource][i][o] : 0);
      if (c.phase != nullptr) {
        c.phase->Selected(live.inputMixPhase[mSource][i][o] != 0);
        c.phase->SetToolTip(QStringLiteral("${mixer_phase_tips}"));
      }
    }
  }
  const QString name = LanguageManager::Instance().Resolve(QString::fromLatin1(kSourceNames[mSource]));
  for (int i = 0; i < kRows; ++i) {
    for (const char* pattern : {"left_box_%1", "second_%1", "title_label_%1"})
      Show(FindControl(QString::fromLatin1(pattern).arg(i)), i < mInputs);
    if (i < kRows - 1) {
      for (const char* pattern : {"left_grap_%1", "second_grap_%1"})
        Show(FindControl(QString::fromLatin1(pattern).arg(i)), i < mInputs - 1);
    }
    if (i >= mInputs) continue;
    QString title;
    // Two inputs are taken as a stereo pair and named L and R; with any other count the inputs are
    // numbered from 1.
    if (mInputs == 2) {
      title = name + (i == 0 ? QStringLiteral(" L") : QStringLiteral(" R"));
    } else {
      title = name + QLatin1Char(' ') + QString::number(i + 1);  // "Low level (RCA) 1", not "...(RCA)1"
    }
    if (CControlUI* label = FindControl(QStringLiteral("title_label_%1").arg(i))) label->SetText(title);
  }
  // The layout is drawn for six rows: the window loses the rows its source has not.
  const QSize init = GetInitSize();
  const int zoom = GetZoom();
  // Zoom is in percent. With two inputs, (2 - 6) takes four row heights off the layout's height
  // before scaling.
  const int height = (init.height() + (mInputs - kRows) * kRowHeight) * zoom / 100;
  // A minimum height left in place could stop the window from shrinking to the shorter size.
  setMinimumHeight(0);
  resize(init.width() * zoom / 100, height);
  CenterWindow();
  // Set last, because Notify ignores messages as edits until then; filling the controls must not
  // write to the model or send anything.
  mInitialised = true;
}

// Touches the two controls alone; the model and the processor are updated by the callers.
void CMixerWnd::ShowLevel(int o, int i, int level) {
  Cell& c = mCells[o][i];
  if (c.edit != nullptr) c.edit->SetText(QString::number(level));
  if (c.slider != nullptr) c.slider->SetValue(level);
}

void CMixerWnd::SendMask(int o) {
  const uint16_t mask = static_cast<uint16_t>(Mask(o));
  DebugLogA("set channel %d input = 0x%02x\n", o, mask);
  // The output is passed twice with a one-element array, so a call covers a single output.
  const uint16_t masks[1] = {mask};
  mEq.Link().Mix_Ch_Ctrl(0, static_cast<uint8_t>(mSource), static_cast<uint8_t>(o), static_cast<uint8_t>(o), masks,
                         false);
}

void CMixerWnd::SendLevel(int o, int i) {
  // The level must fit in int8_t, -128 to 127; the default of 100 does.
  const int8_t trims[1] = {static_cast<int8_t>(Level(o, i))};
  mEq.Link().Input_Mix_Trim_Ctrl(0, static_cast<uint8_t>(mSource), static_cast<uint8_t>(i), static_cast<uint8_t>(o),
                                 static_cast<uint8_t>(o), trims, false);
}

// Takes the new state from the box itself, so the box must already be set when this is called.
// With mask 0x05, ticking input 1 gives 0x07, while clearing input 0 gives 0x04. Clearing also
// drops the level to 0, so ticking again later starts from the default and not from the old level.
void CMixerWnd::EnableChanged(int o, int i) {
  Cell& c = mCells[o][i];
  if (c.enable == nullptr) return;
  const bool on = c.enable->IsSelected();
  DebugLogA("selected value %d\n", on ? 1 : 0);
  DebugLogA("org channel %d input = 0x%02x\n", o, Mask(o));
  if (on) {
    Mask(o) |= 1 << i;
  } else {
    Mask(o) &= ~(1 << i);
  }
  ShowLevel(o, i, on ? Level(o, i) : 0);
  SendMask(o);
  // A mixed input at level 0 would be silent: it starts at the default level.
  if (on && Level(o, i) == 0) {
    Level(o, i) = 100;
    SendLevel(o, i);
  } else if (!on) {
    Level(o, i) = 0;
    SendLevel(o, i);
  }
  // Shown again because the level may just have become 100 or 0.
  ShowLevel(o, i, Level(o, i));
}

// Moving an unticked cell from 0 to 35 ticks its box, and EnableChanged keeps the 35 because the
// model already holds it. Moving a ticked cell to 0 clears the box. When box and level agree,
// nothing more is sent.
void CMixerWnd::KeepEnableInStep(int o, int i, int level) {
  Cell& c = mCells[o][i];
  if (c.enable == nullptr) return;
  const bool on = c.enable->IsSelected();
  if ((level != 0) != on) {
    c.enable->Selected(level != 0);
    EnableChanged(o, i);
  }
}

void CMixerWnd::FocusEdit(int o, int i) {
  CEditUI* edit = mCells[o][i].edit;
  if (edit == nullptr) return;
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

void CMixerWnd::SliderChanged(int o, int i) {
  Cell& c = mCells[o][i];
  if (c.slider == nullptr) return;
  const int v = c.slider->GetValue();
  DebugLogA("SetInputTrimSlider set in_ch %d out_ch %d volume to %ddB\n", i, o, v);
  if (c.edit != nullptr) c.edit->SetText(QString::number(v));
  // Stored before KeepEnableInStep, since EnableChanged would otherwise find 0 and replace the
  // chosen level with the default.
  Level(o, i) = v;
  SendLevel(o, i);
  KeepEnableInStep(o, i, v);
  FocusEdit(o, i);
}

void CMixerWnd::EditCommitted(int o, int i, bool refocus) {
  Cell& c = mCells[o][i];
  if (c.slider == nullptr || c.edit == nullptr) return;
  const int typed = LeadingInt(c.edit->text());
  // The slider's range is the limit for typed values too: on a slider ending at 100, 150 becomes
  // 100 and the text is corrected.
  const int v = std::clamp(typed, c.slider->GetMinValue(), c.slider->GetMaxValue());
  if (v != typed) c.edit->SetText(QString::number(v));
  DebugLogA("SetInputTrimEdit set in_ch %d out_ch %d volume to %ddB\n", i, o, v);
  c.slider->SetValue(v);
  Level(o, i) = v;
  SendLevel(o, i);
  KeepEnableInStep(o, i, v);
  if (refocus) FocusEdit(o, i);
}

void CMixerWnd::StepLevel(int o, int i, bool up) {
  Cell& c = mCells[o][i];
  if (c.slider == nullptr || c.edit == nullptr) return;
  // At either end of the range the clamp holds the value, so a further step leaves it unchanged.
  const int v = std::clamp(c.slider->GetValue() + (up ? 1 : -1), c.slider->GetMinValue(), c.slider->GetMaxValue());
  DebugLogA("SetInputTrimEdit set in_ch %d out_ch %d volume to %ddB\n", i, o, v);
  c.edit->SetText(QString::number(v));
  FocusEdit(o, i);
  // Goes through the edit's text, so a step is stored, sent and matched with the box just like a
  // typed level.
  EditCommitted(o, i);
}

// Walks along the outputs and then to the next or previous input, wrapping at both ends. One step
// back from output 0, input 0 lands on the last output of the last input.
void CMixerWnd::MoveFocus(int o, int i, int by) {
  o += by;
  if (o > kOutputs - 1) {
    o = 0;
    ++i;
  } else if (o < 0) {
    o = kOutputs - 1;
    --i;
  }
  if (i >= mInputs) i = 0;
  if (i < 0) i = mInputs - 1;
  FocusEdit(o, i);
}

// For "box_volume_0_1" the rest after the prefix is "0_1", giving o = 0 and i = 1. Rows the source
// does not have are rejected, which protects the array accesses in the handlers. The outputs may
// be overwritten even when false is returned, so they count on true alone.
bool CMixerWnd::CellOf(const QString& name, const QString& prefix, int& o, int& i) const {
  const QStringList numbers = name.mid(prefix.size()).split(QLatin1Char('_'));
  if (numbers.size() != 2) return false;
  bool okO = false;
  bool okI = false;
  o = numbers[0].toInt(&okO);
  i = numbers[1].toInt(&okI);
  return okO && okI && o >= 0 && o < kOutputs && i >= 0 && i < mInputs;
}

void CMixerWnd::Notify(TNotifyUI& msg) {
  DebugLogA("Notify %s\n", msg.sType.toUtf8().constData());
  if (!mInitialised || msg.pSender == nullptr) {
    CDialogBase::Notify(msg);
    return;
  }
  const QString name = msg.pSender->GetName();
  const QString& type = msg.sType;
  // Each edit is a step of the main window's undo history: a box, a typed level, a drag until it
  // is released, a key held down.
  const EqualizerManager::GestureScope gesture(mEq, "mixer " + name.toStdString(), msg.pSender,
                                               EqualizerManager::GestureContinues(type),
                                               EqualizerManager::GestureEnds(type));
  auto is = [&type](const char* t) { return type == QLatin1String(t); };
  int o = 0;
  int i = 0;
  static const QString kEnable = QStringLiteral("box_enable_");
  static const QString kPhase = QStringLiteral("box_phase_");
  static const QString kVolume = QStringLiteral("box_volume_");
  static const QString kEdit = QStringLiteral("box_edit_");
  if (name.startsWith(kEnable) && is(DUI_MSGTYPE_SELECTCHANGED)) {
    if (CellOf(name, kEnable, o, i)) EnableChanged(o, i);
  } else if (name.startsWith(kPhase) && is(DUI_MSGTYPE_SELECTCHANGED)) {
    // Kept so the box shows the choice and files carry it; the processor has no such setting.
    if (CellOf(name, kPhase, o, i)) mEq.Model().live.inputMixPhase[mSource][i][o] = msg.pSender->IsSelected() ? 1 : 0;
  } else if (name.startsWith(kVolume) && (is(DUI_MSGTYPE_VALUECHANGED) || is(DUI_MSGTYPE_VALUECHANGED_MOVE))) {
    if (CellOf(name, kVolume, o, i)) SliderChanged(o, i);
  } else if (name.startsWith(kEdit) && CellOf(name, kEdit, o, i)) {
    if (is(DUI_MSGTYPE_VALUECHANGED_UP) || is(DUI_MSGTYPE_VALUECHANGED_DOWN)) {
      StepLevel(o, i, is(DUI_MSGTYPE_VALUECHANGED_UP));
    } else if (is(DUI_MSGTYPE_VALUECHANGED_LEFT) || is(DUI_MSGTYPE_VALUECHANGED_RIGHT)) {
      MoveFocus(o, i, is(DUI_MSGTYPE_VALUECHANGED_RIGHT) ? 1 : -1);
    } else if (is(DUI_MSGTYPE_RETURN) || is(DUI_MSGTYPE_SETFOCUS)) {
      EditCommitted(o, i);
    } else if (is(DUI_MSGTYPE_KILLFOCUS)) {
      // No refocus here: it would pull the focus back from the control the user has just moved to.
      EditCommitted(o, i, false);
    }
  }
  // The base class gets the message as well, after the cell has been updated and while the gesture
  // scope is still open.
  CDialogBase::Notify(msg);
}
