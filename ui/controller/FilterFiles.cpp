// Filter lists of measurement programs and PC equalizers in and out of the current output.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "eqfit/FilterImport.h"
#include "platform/AtomicFile.h"
#include "platform/DebugLog.h"
#include "platform/RegularFile.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/OptionUI.h"

namespace {

// Resolves a "${...}" key at once, for text that is formatted or joined here; the ShowMsg calls
// pass their keys unresolved.
QString Text(const char* key) {
  return LanguageManager::Instance().Resolve(QString::fromLatin1(key));
}

// Two decimals with a point whatever the system locale: 1.5 gives "1.50".
QString Decimal(double v) {
  return QString::number(v, 'f', 2);
}

}  // namespace

// True means the item was handled. Items not matched here go on to OnMeasurementMenuItem, whose
// answer is returned.
bool EqualizerManager::OnFilterMenuItem(const QString& item) {
  if (item == QLatin1String("scene_item_import_filters")) {
    ImportFilters();
    return true;
  }
  if (item == QLatin1String("scene_item_export_filters")) {
    ExportFilters();
    return true;
  }
  return OnMeasurementMenuItem(item);
}

// Reads, parses and maps the list onto a copy of the live profile, shows the report, and touches
// the live model only after the user applies it. Each earlier return leaves the tuning as it was.
void EqualizerManager::ImportFilters() {
  if (mDialogs == nullptr) return;
  // ch indexes the channel array below, so an out-of-range current channel is pulled to the
  // nearest valid one.
  const int ch = std::clamp(Model().live.currChannel, 0, tuning::kChannelCount - 1);
  const std::vector<platform::Dialogs::FileFilter> filters = {{Text("${filter_files}").toStdString(), "*.txt"},
                                                              {Text("${all_files}").toStdString(), "*.*"}};
  const std::string path = mDialogs->PickFile(mHandle, platform::Dialogs::FileMode::kOpen, filters, {});
  if (path.empty()) return;
  DebugLogA("ImportFilters %s channel %d\n", path.c_str(), ch);
  std::string bytes;
  if (platform::ReadRegularFile(path, platform::kMaxReadFileSize, bytes) != platform::FileReadResult::Ok) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${profile_open_error}", {"${confirm}", "", ""}, 1);
    return;
  }
  eqfit::FilterList list;
  eqfit::ReadError error;
  if (!eqfit::ReadFilterList(bytes, list, error)) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${filter_read_error} " + error.Describe(), {"${confirm}", "", ""}, 1);
    return;
  }
  // The import writes into this copy, so a refusal or Cancel needs no rollback.
  tuning::TuningProfile result = Model().live;
  eqfit::ImportReport r;
  const bool ok = eqfit::ImportFilterList(list, ch, result, r);

  FeatureWindows::FilterReport view;
  const QString output = QString::number(ch + 1);
  // A refused import still goes to the report window, so the user reads the reason there along
  // with the ignored lines.
  if (!ok) {
    view.canApply = false;
    view.summary = screen_text::Formatted(Text("${filter_report_refused}"), {output});
    view.lines << QString::fromStdString(r.refusal);
  } else {
    view.summary = screen_text::Formatted(Text("${filter_report_summary}"),
                                          {output, QString::number(r.filtersRead), Decimal(r.maxErrorDb)});
    if (r.ClampedCount() > 0)
      view.summary += QLatin1Char(' ') +
                      screen_text::Formatted(Text("${filter_report_clamped}"), {QString::number(r.ClampedCount())});
    for (const eqfit::MappedFilter& m : r.mapped) {
      QString line = QString::fromStdString(m.target + ": " + m.result);
      if (m.line > 0) line += QStringLiteral("  (%1 %2)").arg(m.line).arg(QString::fromStdString(m.text));
      // arg() works on the last literal only, so a percent sign in the filter's own text stays
      // untouched.
      if (m.clamped) line = QStringLiteral("! ") + line + QStringLiteral("  [%1 dB]").arg(Decimal(m.residualDb));
      view.lines << line;
    }
    for (const std::string& n : r.notes) view.lines << QStringLiteral("! ") + QString::fromStdString(n);
  }
  // Reason and text go in through one arg() call, which fills both places in a single pass; a "%4"
  // inside the reason is therefore not replaced by the text.
  for (const eqfit::SkippedLine& s : r.ignored)
    view.lines << QStringLiteral("%1 %2 (%3): %4")
                      .arg(Text("${filter_report_ignored}"))
                      .arg(s.line)
                      .arg(QString::fromStdString(s.why), QString::fromStdString(s.text));
  const int answer = mWindows != nullptr ? mWindows->ShowFilterReport(view) : 0;
  // Testing ok as well means a refused import is never applied, even if the window returned 1.
  if (!ok || answer != 1) return;
  // Must be alive before the model changes and until ApplyChannelFrom returns, so that the whole
  // import is one undo step.
  GestureScope gesture(*this, "import filters " + std::to_string(ch), nullptr, false, true);
  ApplyChannelFrom(ch, result, r.graphicMode);
}

// Shared by the filter import and the EQ fit. Takes only channel ch out of result, and expects the
// caller to hold a gesture open.
void EqualizerManager::ApplyChannelFrom(int ch, const tuning::TuningProfile& result, bool graphicMode) {
  if (ch < 0 || ch >= tuning::kChannelCount) return;
  tuning::TuningProfile& live = Model().live;
  // Copied before the first write, because the differences sent at the end are measured against
  // it.
  const tuning::TuningProfile before = live;
  live.channels[ch] = result.channels[ch];
  const auto from = tuning::BandsOf(result, ch);
  const auto to = tuning::BandsOf(live, ch);
  // Bands are copied apart from the channel record, up to the shorter count: 15 bands into 10
  // would copy the first 10.
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), to.size())), to.begin());
  // A linked partner plays what its output plays, as a band edit there does.
  const int partner = PartnerOf(ch);
  // Negative means no partner. One with another band count is left alone; otherwise it takes
  // bands, bypass and crossover but keeps its own level.
  if (partner >= 0) {
    const auto other = tuning::BandsOf(live, partner);
    if (other.size() == to.size()) {
      std::copy(to.begin(), to.end(), other.begin());
      live.channels[partner].bypass = live.channels[ch].bypass;
      live.channels[partner].crossover = live.channels[ch].crossover;
    }
  }

  // The model first, then the screen, then the commands of what changed. This is an edit: the
  // undo history stays (the caller's gesture makes it one step).
  mPeqMode = !graphicMode;
  if (mC.peq != nullptr) {
    mC.peq->Selected(mPeqMode, false);
    mC.peq->SetText(mPeqMode ? QStringLiteral("${peq_mode}") : QStringLiteral("${geq_mode}"));
  }
  if (mC.equalizer != nullptr) mC.equalizer->setDragAllDirection(mPeqMode);
  RenderAll();
  // Only what plays differently goes out (a band switched off and a flat band sound the same).
  int commands = 0;
  // Each channel is compared with its earlier state, so an unchanged one sends nothing. If bands 2
  // and 5 changed on both linked outputs, four Band calls go out.
  for (int c : {ch, partner}) {
    if (c < 0) continue;
    const eqfit::ChannelChanges d = eqfit::DiffChannel(before, live, c);
    commands += d.Count();
    if (d.highPass) mSend.Filter(Model().live, c, true);
    if (d.lowPass) mSend.Filter(Model().live, c, false);
    for (int b : d.bands) mSend.Band(Model().live, c, b);
    if (d.bypass) mSend.Bypass(Model().live, c);
    if (d.level) mSend.Level(Model().live, c);
  }
  DebugLog(L"ApplyChannelFrom channel %d: %d commands\n", ch, commands);
}

// Writes the current output's filters from the live model, which it only reads.
void EqualizerManager::ExportFilters() {
  if (mDialogs == nullptr) return;
  const int ch = std::clamp(Model().live.currChannel, 0, tuning::kChannelCount - 1);
  const std::vector<platform::Dialogs::FileFilter> filters = {{Text("${filter_files}").toStdString(), "*.txt"},
                                                              {Text("${all_files}").toStdString(), "*.*"}};
  std::string path = mDialogs->PickFile(mHandle, platform::Dialogs::FileMode::kSave, filters, "txt");
  if (path.empty()) return;
  // Done before the write, so the file and the log line carry the same name.
  path = WithDefaultExtension(path, "txt");
  const bool written = platform::WriteFileAtomically(path, eqfit::ExportFilterList(Model().live, ch));
  DebugLogA("ExportFilters %s channel %d: %s\n", path.c_str(), ch, written ? "ok" : "failed");
  mDialogs->ShowMsg(mHandle, "${tips}", written ? "${filter_export_ok}" : "${profile_create_error}",
                    {"${confirm}", "", ""}, 1);
}
