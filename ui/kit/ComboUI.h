#pragma once

#include <QComboBox>
#include <QStringList>

#include "ui/kit/ControlUI.h"

// A drop-down list whose items have a name and a text kept as written. The user choosing
// another item (in the list, by key or by wheel) raises "itemselect"; hidden items cannot be
// reached by keys or wheel. Everything the program does (SelectItem, adding, removing,
// clearing) is silent unless asked. Layouts name the items with the comma-separated property
// "itemNames".
class CComboUI : public QComboBox, public CControlUI {
  Q_OBJECT
 public:
  explicit CComboUI(QWidget* parent = nullptr);

  int AddItem(const QString& name, const QString& text);
  int GetCount() const { return count(); }
  int GetCurSel() const { return currentIndex(); }
  // Raises "itemselect" only when notify is set and the selection changed.
  bool SelectItem(int index, bool notify = false);
  void RemoveAt(int index);
  void RemoveAll();
  QString GetItemName(int index) const;
  QString GetItemText(int index) const;  // as written
  int FindItem(const QString& name) const;
  void SetItemVisible(int index, bool visible);
  bool IsItemVisible(int index) const;

  void ReapplyText() override;
  void AdoptWidgetText() override;

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  // The nearest item from index in steps of dir (+1 / -1) that is shown and enabled; -1 if none.
  int Reachable(int from, int dir, int steps) const;
  void UserSelects(int index);
  int mIndexAtPopup = -1;
  bool mPopupOpen = false;
  int mWheelSum = 0;
};
