/*
 * Fills a modal dialog from a finished filter report and returns the code it was closed with; the
 * window has to be created before the report goes in, because the texts and rows are set on its
 * controls.
 */
#include "ui/windows/FilterReportWnd.h"

#include "ui/kit/ListUI.h"

void CFilterReportWnd::SetReport(const FeatureWindows::FilterReport& report) {
  SetTextOf(QStringLiteral("FilterReportSummary"), report.summary);
  if (auto* list = FindControl<CListUI>(QStringLiteral("filter_report_list"))) {
    list->RemoveAll();
    int row = 0;
    for (const QString& line : report.lines) list->AddItem(QStringLiteral("filter_report_row_%1").arg(row++), line);
  }
  if (CControlUI* apply = FindControl(QStringLiteral("confirm_btn"))) apply->SetVisible(report.canApply);
}

int OpenFilterReportWnd(QWidget* parent, const FeatureWindows::FilterReport& report) {
  CFilterReportWnd wnd;
  if (!wnd.CreateOver(parent, QStringLiteral("FilterReportWnd"))) return -1;
  wnd.SetReport(report);
  return wnd.ShowModal();
}
