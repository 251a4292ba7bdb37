#pragma once

#include <array>

class WindowImplBase;
class CButtonUI;
class CCheckBoxUI;
class CComboUI;
class CControlUI;
class CEditUI;
class COptionUI;
class CSliderUI;
class UIEqualizer;

// The main window's controls the tuning controller updates, found once by name. Any of them
// may be missing from a layout: every user checks for null.
struct MainControls {
  static constexpr int kBands = 31;
  static constexpr int kChannels = 8;
  static constexpr int kSpeakers = 24;  // icons numbered 1..24, held at index 0..23
  static constexpr int kInputs = 6;

  CButtonUI* connect = nullptr;
  CButtonUI* advance = nullptr;
  CComboUI* inputSource = nullptr;
  UIEqualizer* equalizer = nullptr;
  CEditUI* mainVolumeEdit = nullptr;
  CSliderUI* mainVolumeSlider = nullptr;
  COptionUI* mainMute = nullptr;
  CComboUI* delayUnit = nullptr;
  CComboUI* hpType = nullptr;
  CComboUI* lpType = nullptr;
  CComboUI* hpSlope = nullptr;
  CComboUI* lpSlope = nullptr;
  CEditUI* hpFreq = nullptr;
  CEditUI* lpFreq = nullptr;

  struct Band {
    CEditUI* freq = nullptr;
    CEditUI* q = nullptr;
    CEditUI* gain = nullptr;
    CSliderUI* slider = nullptr;
    CCheckBoxUI* enable = nullptr;
  };
  std::array<Band, kBands> bands{};

  struct Channel {
    CCheckBoxUI* show = nullptr;
    COptionUI* select = nullptr;
    CButtonUI* type = nullptr;
    CSliderUI* volumeSlider = nullptr;
    CControlUI* volumeBg = nullptr;
    CEditUI* volumeEdit = nullptr;
    COptionUI* mute = nullptr;
    COptionUI* phase = nullptr;
    CSliderUI* delaySlider = nullptr;
    CEditUI* delayEdit = nullptr;
    CControlUI* delayLabel = nullptr;
    CControlUI* empty = nullptr;
    std::array<COptionUI*, kInputs> inputs{};
    CControlUI* inputs123 = nullptr;
    CControlUI* inputs456 = nullptr;
  };
  std::array<Channel, kChannels> channels{};

  std::array<CButtonUI*, kSpeakers> speakers{};

  CButtonUI* resetEq = nullptr;
  CButtonUI* bypass = nullptr;
  COptionUI* peq = nullptr;
  CButtonUI* resetOutput = nullptr;
  COptionUI* lock = nullptr;
  COptionUI* link = nullptr;
  CButtonUI* scenes = nullptr;
  CButtonUI* settings = nullptr;
  // Undo, redo and the A/B slots of the tool bar.
  CButtonUI* undo = nullptr;
  CButtonUI* redo = nullptr;
  CButtonUI* slotA = nullptr;
  CButtonUI* slotB = nullptr;
  CButtonUI* abSwitch = nullptr;

  // Finds every control of the list in the window.
  void Find(const WindowImplBase& window);
};
