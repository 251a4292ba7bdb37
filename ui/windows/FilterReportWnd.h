#pragma once

#include "ui/controller/FeatureWindows.h"
#include "ui/windows/DialogBase.h"

// What a filter list would change on an output, before anything changes: the summary, one list
// row per mapped, clamped or ignored line, Apply (1) and Cancel (0). A report that cannot be
// applied hides Apply.
class CFilterReportWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;
  void SetReport(const FeatureWindows::FilterReport& report);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_FILTER_REPORT"); }
  QString GetWindowClassName() const override { return QStringLiteral("FilterReportWnd"); }
};

// Runs the report modally over parent; its result (1 apply, 0 cancel, -1 no window).
int OpenFilterReportWnd(QWidget* parent, const FeatureWindows::FilterReport& report);
