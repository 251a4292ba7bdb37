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
  // What a screen reader says for the row, as written: a language text whose %1, %2 ... take the
  // arguments (for example "${acc_scene_row}" with {"2", "Night"}); re-resolved on a language switch.
  void SetItemAccessibleText(int row, const QString& text, const QStringList& args = {});
  void RemoveAll() { clear(); }

  void ReapplyText() override;
};
