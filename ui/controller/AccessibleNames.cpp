// Accessible names of the controls the controller binds, in the current language, so that
// screen readers and UI automation find them ("Band 5 gain", "Output 3 level"; numbers from 1).
#include "ui/controller/EqualizerManager.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

// A null control is skipped, so a control missing from the layout simply gets no name. The numbers
// travel apart from the text key, in args.
void Name(CControlUI* c, const char* text, const QStringList& args = {}) {
  if (c != nullptr) c->SetAccessibleText(QString::fromLatin1(text), args);
}

}  // namespace

// Works through the pointers in mC, so they must be bound before this runs: one still null is
// passed over without notice and stays unnamed until the next call.
void EqualizerManager::NameControls() {
  Name(mC.connect, "${acc_connect}");
  Name(mC.inputSource, "${acc_input_source}");
  Name(mC.mainVolumeSlider, "${acc_master_volume}");
  Name(mC.mainVolumeEdit, "${acc_master_volume_edit}");
  Name(mC.mainMute, "${acc_master_mute}");
  Name(mC.equalizer, "${acc_response_curve}");
  Name(mC.delayUnit, "${acc_delay_unit}");
  Name(mC.hpType, "${acc_hp_type}");
  Name(mC.hpSlope, "${acc_hp_slope}");
  Name(mC.hpFreq, "${acc_hp_freq}");
  Name(mC.lpType, "${acc_lp_type}");
  Name(mC.lpSlope, "${acc_lp_slope}");
  Name(mC.lpFreq, "${acc_lp_freq}");
  Name(mC.lock, "${acc_lock}");
  Name(mC.link, "${acc_link}");
  Name(mC.resetOutput, "${acc_reset_outputs}");
  Name(mC.bypass, "${acc_bypass_eq}");
  Name(mC.resetEq, "${acc_reset_eq}");
  Name(mC.peq, "${acc_peq}");
  Name(mC.scenes, "${acc_scenes}");
  Name(mC.settings, "${acc_settings}");
  Name(mC.advance, "${acc_advanced}");
  // The band rows are shared by all output channels, so their names carry only the band number and
  // need no update when the current channel changes. Rows beyond an 11-band channel keep their
  // names while RenderBands disables them.
  for (int i = 0; i < MainControls::kBands; ++i) {
    // Indices count from 0 and names from 1, so row 4 is named as band 5.
    const QStringList n{QString::number(i + 1)};
    const MainControls::Band& b = mC.bands[i];
    Name(b.enable, "${acc_band_on}", n);
    Name(b.freq, "${acc_band_freq}", n);
    Name(b.q, "${acc_band_q}", n);
    Name(b.gain, "${acc_band_gain}", n);
    Name(b.slider, "${acc_band_gain_slider}", n);
  }
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    const QStringList n{QString::number(ch + 1)};
    const MainControls::Channel& c = mC.channels[ch];
    Name(c.type, "${acc_output_speaker}", n);
    Name(c.select, "${acc_output_select}", n);
    Name(c.show, "${acc_output_curve}", n);
    Name(c.volumeEdit, "${acc_output_level}", n);
    Name(c.volumeSlider, "${acc_output_level_slider}", n);
    Name(c.mute, "${acc_output_mute}", n);
    Name(c.phase, "${acc_output_phase}", n);
    Name(c.delayEdit, "${acc_output_delay}", n);
    Name(c.delaySlider, "${acc_output_delay_slider}", n);
    // This name takes two numbers, output first and then input: ch 1 with k 2 gives "2" and "3".
    for (int k = 0; k < MainControls::kInputs; ++k)
      Name(c.inputs[k], "${acc_output_input}", {QString::number(ch + 1), QString::number(k + 1)});
  }
  // Here t is a speaker type code, as in RenderOutputs, not an output number; codes start at 1, so
  // the icon of type t is at t - 1.
  for (int t = 1; t <= MainControls::kSpeakers; ++t)
    Name(mC.speakers[t - 1], "${acc_speaker_position}", {QString::number(t)});
}
