#pragma once

#include <array>

#include "tuning/TuningSession.h"

// Whatever draws the response curves in the main window's response area. The controller hands
// it the curves by value after every recomputation.
class CurveView {
 public:
  virtual ~CurveView() = default;
  // The eight channels' curves on the standard frequency grid, the channel being edited and
  // which channels are shown.
  virtual void SetCurves(const tuning::Curves& curves, int currentChannel, const std::array<int, 8>& shown) = 0;
};
