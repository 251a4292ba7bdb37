/*
 * Looks up the main window's controls by name and keeps their pointers, so that the controller's
 * handlers can reach them without searching again. Single controls have fixed names, while those
 * of bands, channels and speakers get their number from a format string. Find has to run before
 * the pointers are used; until then they are all null. The struct doesn't own the controls, so the
 * pointers are good only as long as the window keeps them.
 */
#include "ui/controller/MainControls.h"

#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

// The format must hold exactly one %d, as asprintf doesn't check it against the argument.
QString Numbered(const char* format, int n) {
  return QString::asprintf(format, n);
}

}  // namespace

// Assigns every pointer anew, so a second call replaces what an earlier one found. The strings are
// lookup keys: an odd spelling such as hp_slop can change only together with the layout.
void MainControls::Find(const WindowImplBase& w) {
  connect = w.FindControl<CButtonUI>(QStringLiteral("btnConnect"));
  undo = w.FindControl<CButtonUI>(QStringLiteral("btn_undo"));
  redo = w.FindControl<CButtonUI>(QStringLiteral("btn_redo"));
  slotA = w.FindControl<CButtonUI>(QStringLiteral("btn_store_a"));
  slotB = w.FindControl<CButtonUI>(QStringLiteral("btn_store_b"));
  abSwitch = w.FindControl<CButtonUI>(QStringLiteral("btn_ab"));
  advance = w.FindControl<CButtonUI>(QStringLiteral("btn_advance"));
  inputSource = w.FindControl<CComboUI>(QStringLiteral("btn_input_source"));
  equalizer = w.FindControl<UIEqualizer>(QStringLiteral("equalizer"));
  mainVolumeEdit = w.FindControl<CEditUI>(QStringLiteral("edit_main_volume"));
  mainVolumeSlider = w.FindControl<CSliderUI>(QStringLiteral("slider_main_volume"));
  mainMute = w.FindControl<COptionUI>(QStringLiteral("main_mute"));
  delayUnit = w.FindControl<CComboUI>(QStringLiteral("comb_ch_unit"));
  hpType = w.FindControl<CComboUI>(QStringLiteral("hp_type"));
  lpType = w.FindControl<CComboUI>(QStringLiteral("lp_type"));
  hpSlope = w.FindControl<CComboUI>(QStringLiteral("hp_slop"));
  lpSlope = w.FindControl<CComboUI>(QStringLiteral("lp_slop"));
  hpFreq = w.FindControl<CEditUI>(QStringLiteral("hp_freq"));
  lpFreq = w.FindControl<CEditUI>(QStringLiteral("lp_freq"));
  // Band names count from 0, like the array: bands[0] takes eq_freq_0 and the last one eq_freq_30.
  for (int i = 0; i < kBands; ++i) {
    Band& b = bands[i];
    b.freq = w.FindControl<CEditUI>(Numbered("eq_freq_%d", i));
    b.q = w.FindControl<CEditUI>(Numbered("eq_q_%d", i));
    b.gain = w.FindControl<CEditUI>(Numbered("eq_gain_%d", i));
    b.slider = w.FindControl<CSliderUI>(Numbered("eq_slider_%d", i));
    b.enable = w.FindControl<CCheckBoxUI>(Numbered("pt_enable_%d", i));
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    Channel& c = channels[ch];
    c.show = w.FindControl<CCheckBoxUI>(Numbered("ch_show_%d", ch));
    c.select = w.FindControl<COptionUI>(Numbered("ch_enable_%d", ch));
    c.type = w.FindControl<CButtonUI>(Numbered("ch_output_btn_%d", ch));
    c.volumeSlider = w.FindControl<CSliderUI>(Numbered("slider_ch_volume_%d", ch));
    // Looked up without a type, as a plain control: nothing beyond the base class is needed of it.
    c.volumeBg = w.FindControl(Numbered("ch_volume_bg_%d", ch));
    c.volumeEdit = w.FindControl<CEditUI>(Numbered("edit_ch_volume_%d", ch));
    c.mute = w.FindControl<COptionUI>(Numbered("ch_mute_%d", ch));
    c.phase = w.FindControl<COptionUI>(Numbered("ch_phase_%d", ch));
    c.delaySlider = w.FindControl<CSliderUI>(Numbered("slider_ch_delay_%d", ch));
    c.delayEdit = w.FindControl<CEditUI>(Numbered("edit_ch_delay_%d", ch));
    c.delayLabel = w.FindControl(Numbered("delay_lable_%d", ch));
    c.empty = w.FindControl(Numbered("control_empty_%d", ch));
    // Inputs are numbered from 1 in the names but channels from 0, and the input comes first: k =
    // 2 on channel 3 looks for option_ch_in3_3.
    for (int k = 0; k < kInputs; ++k)
      c.inputs[k] = w.FindControl<COptionUI>(QString::asprintf("option_ch_in%d_%d", k + 1, ch));
    c.inputs123 = w.FindControl(Numbered("input_123_%d", ch));
    c.inputs456 = w.FindControl(Numbered("input_456_%d", ch));
  }
  // The icons' names count from 1, the array from 0: speaker_1 goes to index 0 and speaker_24 to
  // index 23.
  for (int t = 1; t <= kSpeakers; ++t) speakers[t - 1] = w.FindControl<CButtonUI>(Numbered("speaker_%d", t));
  resetEq = w.FindControl<CButtonUI>(QStringLiteral("btn_reset_eq"));
  bypass = w.FindControl<CButtonUI>(QStringLiteral("btn_bypass"));
  peq = w.FindControl<COptionUI>(QStringLiteral("btn_arg_eq"));
  resetOutput = w.FindControl<CButtonUI>(QStringLiteral("btn_reset_output"));
  lock = w.FindControl<COptionUI>(QStringLiteral("btn_lock_output"));
  link = w.FindControl<COptionUI>(QStringLiteral("btn_link_output"));
  scenes = w.FindControl<CButtonUI>(QStringLiteral("btn_scene"));
  settings = w.FindControl<CButtonUI>(QStringLiteral("btn_option"));
}
