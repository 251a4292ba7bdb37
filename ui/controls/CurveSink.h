#pragma once

#include "tuning/TuningProfile.h"

// Where the response graph reports what the user drags: the control carries the values out and
// draws again only from its setters. Whoever implements it decides what becomes of a proposal
// (the tuning controller stores it, sends it and hands the result back through the setters,
// never from inside the call).
class CurveSink {
 public:
  virtual ~CurveSink() = default;
  // Band `index` of the table as the control now draws it: picked (hovered), dragged, or let go
  // (released: the end of one gesture).
  virtual void BandProposed(int index, const tuning::EqBand& band, bool released) = 0;
  // The high-pass (or low-pass) handle at freq Hz; released as above.
  virtual void CrossoverProposed(bool highPass, int freq, bool released) = 0;
};
