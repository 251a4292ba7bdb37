#pragma once

#include <QListWidget>

#include "ui/kit/ControlUI.h"

// A list of rows with written texts. A click on a row raises "itemclick", a double click or
// Enter "itemactivate"; wParam carries the row.
class CListUI : public QListWidget, public CControlUI {
  Q_OBJECT
 public:
  explicit CListUI(QWidget* parent = nullptr);

  int AddItem(const QString& name, const QString& text);
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentRow(); }
  void SelectItem(int row) { setCurrentRow(row); }
  QString GetItemName(int row) const;
  void RemoveAll() { clear(); }

  void ReapplyText() override;
};
