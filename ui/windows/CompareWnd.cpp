/*
 * Compares the live settings with a profile file and lists the differences in a modal window.
 * OpenCompareWnd settles the path, reads the file into a separate profile, evens out the values
 * one side lacks, then diffs the two and marks the channels before CCompareWnd opens. The window
 * takes over the finished list and only turns it into text.
 */
#include "ui/windows/CompareWnd.h"

#include <memory>

#include "platform/DebugLog.h"
#include "profiles/ProfileFile.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/SimpleControls.h"

CCompareWnd::CCompareWnd(const std::string& path, std::vector<tuning::Difference> diffs, QWidget* parent)
    : CDialogBase(parent), mPath(path), mDiffs(std::move(diffs)) {}

QStringList CCompareWnd::Lines() const {
  QStringList lines;
  for (const tuning::Difference& d : mDiffs) lines << QString::fromStdString(d.Text());
  return lines;
}

void CCompareWnd::InitWindow() {
  CDialogBase::InitWindow();
  const LanguageManager& lan = LanguageManager::Instance();
  if (auto* file = FindControl<CLabelUI>(QStringLiteral("compare_file"))) {
    const QString summary = mDiffs.empty() ? lan.Resolve(QStringLiteral("${compare_same}"))
                                           : lan.Resolve(QStringLiteral("${compare_count}"))
                                                 .replace(QStringLiteral("%1"), QString::number(mDiffs.size()));
    file->SetText(QString::fromStdString(mPath) + QStringLiteral("\n") + summary);
  }
  if (auto* list = FindControl<CListUI>(QStringLiteral("compare_list"))) {
    int row = 0;
    for (const QString& line : Lines()) list->AddItem(QStringLiteral("compare_item_%1").arg(row++), line);
  }
}

int OpenCompareWnd(WindowImplBase* parent, EqualizerManager& eq, const std::string& chosen) {
  platform::Dialogs* dialogs = eq.GetDialogs();
  std::string path = chosen;
  if (path.empty() && dialogs != nullptr) {
    const std::string what = LanguageManager::Instance().Resolve(QStringLiteral("${compare_pick}")).toStdString();
    path = dialogs->PickFile(parent != nullptr ? parent->GetHWND() : 0, platform::Dialogs::FileMode::kOpen,
                             {{what + " (*.spf *.wpf)", "*.spf *.wpf"}}, "");
  }
  // Still empty after a dismissed picker, or when there is no dialog service to ask.
  if (path.empty()) return -1;
  DebugLogA("compare with file %s\n", path.c_str());
  // The file is read into a copy: comparing changes nothing.
  profiles::ProfileFile file(parent != nullptr ? parent->GetHWND() : 0, dialogs);
  const tuning::TuningProfile& live = eq.Model().live;
  // Starting from the live settings means that whatever the scene reader leaves untouched compares
  // as equal.
  tuning::TuningProfile other = live;
  profiles::FoundExtras found;
  // The length test comes first because size() - 4 would wrap for a shorter path and substr would
  // throw. "Desk.WPF" gives ".wpf" and is read as a whole-device file.
  const bool whole = path.size() >= 4 && QString::fromStdString(path.substr(path.size() - 4)).toLower() == ".wpf";
  if (whole) {
    auto set = std::make_unique<tuning::SceneSet>(eq.Model());
    if (!file.ReadWholeFile(path, *set, &found)) return -1;
    other = set->live;
  } else if (!file.ReadSceneFile(path, other, &found)) {
    return -1;
  }
  // What neither side holds for sure is not compared.
  tuning::TuningProfile mine = live;
  // The live side borrows first and the file side then borrows from that result, so an extra
  // unknown to both ends up equal and yields no difference.
  profiles::TakeMissingExtras(mine, other, eq.Session().LiveExtrasKnown() | profiles::kToolExtras);
  profiles::TakeMissingExtras(other, mine, found.live);
  std::vector<tuning::Difference> diffs = tuning::DiffProfiles(mine, other);
  eq.MarkDifferingChannels(tuning::ChannelsIn(diffs));
  // Taken before the list is moved into the window, as the count is returned even when the window
  // cannot be created.
  const int count = static_cast<int>(diffs.size());
  CCompareWnd wnd(path, std::move(diffs));
  if (!wnd.CreateOver(parent, QStringLiteral("CompareWnd"))) return count;
  wnd.ShowModal();
  return count;
}
