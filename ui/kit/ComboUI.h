#pragma once

#include <QComboBox>
#include <QStringList>

#include "ui/kit/ControlUI.h"

// A drop-down list whose items have a name and a text kept as written. The user choosing
// another item raises "itemselect"; SelectItem from the program is silent unless asked.
// Layouts name the items with the comma-separated property "itemNames".
class CComboUI : public QComboBox, public CControlUI {
  Q_OBJECT
 public:
  explicit CComboUI(QWidget* parent = nullptr);

  int AddItem(const QString& name, const QString& text);
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentIndex(); }
  bool SelectItem(int index, bool notify = false);
  QString GetItemName(int index) const;
  QString GetItemText(int index) const;  // as written
  int FindItem(const QString& name) const;
  void SetItemVisible(int index, bool visible);
  bool IsItemVisible(int index) const;

  void ReapplyText() override;
  void AdoptWidgetText() override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool mSilent = false;
};
