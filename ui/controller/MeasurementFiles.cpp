// Measured responses and targets of the outputs, read from the files of measurement programs and
// drawn on the response graph with what the output's bands make of them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "eqfit/Fit.h"
#include "platform/DebugLog.h"
#include "platform/RegularFile.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/Measurements.h"
#include "ui/controls/UIEqualizer.h"

namespace {

// Clamped so that the result can index the per-output arrays without a further check.
int CurrentOutput(const tuning::TuningProfile& live) {
  return std::clamp(live.currChannel, 0, tuning::kChannelCount - 1);
}

// What the graph draws of a response: on its grid, levelled over the output's fitting range.
dspmath::Curve Levelled(const eqfit::Response& r, double lo, double hi) {
  const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
  // Yields values for the points of the standard grid; the copy below relies on there being no
  // more of them than a Curve holds.
  const std::vector<double> v = eqfit::LevelledAt(r, grid, lo, hi);
  dspmath::Curve out{};
  std::copy(v.begin(), v.end(), out.begin());
  return out;
}

}  // namespace

// Creates the store on first use, so the const getters below treat a null mMeasured as nothing
// loaded. The graph is attached separately, since it may not exist yet at the first call.
OutputMeasurements& EqualizerManager::Measured() {
  if (!mMeasured) mMeasured = std::make_shared<OutputMeasurements>();
  // Attached once the graph exists; the colours are the graph's own output colours.
  if (mMeasured->graph == nullptr && mC.equalizer != nullptr) {
    // The graph pointer is a QPointer: it turns null when the graph is destroyed, and the next
    // call then attaches the overlay to the graph held in mC.
    mMeasured->graph = mC.equalizer;
    mMeasured->overlay.SetColors(mC.equalizer->GetCurveColors());
    mC.equalizer->SetOverlay(&mMeasured->overlay);
  }
  return *mMeasured;
}

// Returns true when the item was one of these three, even if the user then cancels the file
// dialog; false leaves the item to the caller.
bool EqualizerManager::OnMeasurementMenuItem(const QString& item) {
  if (item == QLatin1String("scene_item_load_measurement")) {
    LoadMeasurement(false);
    return true;
  }
  if (item == QLatin1String("scene_item_load_target")) {
    LoadMeasurement(true);
    return true;
  }
  if (item == QLatin1String("scene_item_clear_measurement")) {
    ClearMeasurement();
    return true;
  }
  return false;
}

// Loads a file as the current output's measurement or target and redraws the graph. Until the file
// has been read and parsed nothing is stored, so a cancelled dialog or a bad file leaves the
// earlier curve in place.
void EqualizerManager::LoadMeasurement(bool target) {
  if (mDialogs == nullptr) return;
  const int ch = CurrentOutput(Model().live);
  const std::vector<platform::Dialogs::FileFilter> filters = {{"${measurement_files}", "*.txt *.frd *.csv"},
                                                              {"${all_files}", "*"}};
  const std::string path = mDialogs->PickFile(mHandle, platform::Dialogs::FileMode::kOpen, filters, {});
  if (path.empty()) return;
  DebugLogA("LoadMeasurement %s (%s) output %d\n", path.c_str(), target ? "target" : "measurement", ch + 1);
  std::string bytes;
  if (platform::ReadRegularFile(path, platform::kMaxReadFileSize, bytes) != platform::FileReadResult::Ok) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${profile_open_error}", {"${confirm}", "", ""}, 1);
    return;
  }
  eqfit::Response response;
  eqfit::ReadError error;
  // Parsed into a local response, which is moved into the store only on success.
  if (!eqfit::ReadResponse(bytes, response, error)) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${measurement_read_error} " + error.Describe(), {"${confirm}", "", ""}, 1);
    return;
  }
  OutputMeasurements& m = Measured();
  const std::string name = std::filesystem::path(path).filename().string();
  (target ? m.target : m.measurement)[ch] = std::move(response);
  (target ? m.targetName : m.measurementName)[ch] = name;
  double lo = 20.0, hi = 20000.0;
  // The range depends on how many bands the output has; the curve is levelled over the same range
  // that the overlay is given.
  eqfit::DefaultFitRange(static_cast<int>(tuning::BandsOf(Model().live, ch).size()), lo, hi);
  m.overlay.SetRange(ch, lo, hi);
  // Reads from the store, because the local response has been moved from.
  const dspmath::Curve levelled = Levelled(target ? m.target[ch] : m.measurement[ch], lo, hi);
  if (target)
    m.overlay.SetTarget(ch, &levelled);
  else
    m.overlay.SetMeasurement(ch, &levelled);
  if (m.graph != nullptr) m.graph->update();
}

// Clears both the measurement and the target of the current output, leaving the other outputs
// alone. With nothing ever loaded it returns before Measured() would create the store.
void EqualizerManager::ClearMeasurement() {
  if (!mMeasured) return;
  const int ch = CurrentOutput(Model().live);
  OutputMeasurements& m = Measured();
  m.measurement[ch] = {};
  m.target[ch] = {};
  m.measurementName[ch].clear();
  m.targetName[ch].clear();
  // A null curve takes the drawn one off the overlay.
  m.overlay.SetMeasurement(ch, nullptr);
  m.overlay.SetTarget(ch, nullptr);
  if (m.graph != nullptr) m.graph->update();
}

// Null for an invalid channel or an empty response. The pointer leads into the store, so a later
// load or clear for that output changes what it points to.
const eqfit::Response* EqualizerManager::MeasurementOf(int ch) const {
  if (!mMeasured || !tuning::IsValidChannel(ch) || mMeasured->measurement[ch].Empty()) return nullptr;
  return &mMeasured->measurement[ch];
}

const eqfit::Response* EqualizerManager::TargetOf(int ch) const {
  if (!mMeasured || !tuning::IsValidChannel(ch) || mMeasured->target[ch].Empty()) return nullptr;
  return &mMeasured->target[ch];
}

// Gives the file name without its folder, or an empty string when nothing is loaded.
std::string EqualizerManager::MeasurementName(int ch, bool target) const {
  if (!mMeasured || !tuning::IsValidChannel(ch)) return {};
  return (target ? mMeasured->targetName : mMeasured->measurementName)[ch];
}

const MeasurementOverlay* EqualizerManager::Overlay() const {
  return mMeasured ? &mMeasured->overlay : nullptr;
}
