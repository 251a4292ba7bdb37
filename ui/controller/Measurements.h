#pragma once

#include <QPointer>
#include <array>
#include <string>

#include "eqfit/Measurement.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/CurveOverlay.h"
#include "ui/controls/UIEqualizer.h"

// The measurement and target of each output, kept while the program runs (they belong to the
// car, not to a profile file), and the overlay that draws them on the response graph.
class OutputMeasurements {
 public:
  OutputMeasurements() = default;
  OutputMeasurements(const OutputMeasurements&) = delete;
  OutputMeasurements& operator=(const OutputMeasurements&) = delete;
  // The graph may outlive the controller: it must not keep drawing an overlay that is gone.
  ~OutputMeasurements() {
    if (graph != nullptr) graph->SetOverlay(nullptr);
  }

  std::array<eqfit::Response, tuning::kChannelCount> measurement{};
  std::array<eqfit::Response, tuning::kChannelCount> target{};
  std::array<std::string, tuning::kChannelCount> measurementName{};
  std::array<std::string, tuning::kChannelCount> targetName{};
  MeasurementOverlay overlay;
  QPointer<UIEqualizer> graph;
};
