/*
 * Extends Qt's combo box with named items, translatable texts and hidden rows, and notifies when
 * the user picks a different item. Each item carries its name, its written text and the text last
 * shown, which lets ReapplyText resolve the written text again after a language change. Keys and
 * wheel go through Reachable, which finds the target row, and UserSelects, which moves there and
 * notifies. A pick from the pop-up list is instead judged against the index stored when the list
 * opened.
 */
#include "ui/kit/ComboUI.h"

#include <QKeyEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QVariant>
#include <QWheelEvent>

#include "ui/kit/LanguageManager.h"
#include "ui/kit/UiThread.h"

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kRawRole = Qt::UserRole + 1;
constexpr int kShownRole = Qt::UserRole + 2;  // what we last put on the item
constexpr int kWheelStep = 120;
}  // namespace

CComboUI::CComboUI(QWidget* parent) : QComboBox(parent), CControlUI(this) {
  setView(new QListView(this));  // a plain list view honours hidden rows and the style sheet
  setFocusPolicy(Qt::StrongFocus);
  // Only the pop-up list reports through Qt's signal: keys and wheel are handled below.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (!mPopupOpen) return;
    mPopupOpen = false;
    // Qt has already moved the current index when this signal comes, so only the index saved at
    // opening can tell a new choice from the old one picked again.
    if (index != mIndexAtPopup) Notify(DUI_MSGTYPE_ITEMSELECT);
  });
}

int CComboUI::AddItem(const QString& name, const QString& text) {
  CheckUiThread("AddItem");
  const QString shown = LanguageManager::Instance().Resolve(text);
  addItem(shown);
  const int index = count() - 1;
  setItemData(index, name, kNameRole);
  setItemData(index, text, kRawRole);
  setItemData(index, shown, kShownRole);
  return index;
}

bool CComboUI::SelectItem(int index, bool notify) {
  CheckUiThread("SelectItem");
  if (index < 0 || index >= count()) return false;
  const int before = currentIndex();
  setCurrentIndex(index);
  // The result tells whether the index was valid, not whether anything changed: selecting the
  // current item returns true without a notification.
  if (notify && index != before) Notify(DUI_MSGTYPE_ITEMSELECT);
  return true;
}

void CComboUI::RemoveAt(int index) {
  CheckUiThread("RemoveAt");
  removeItem(index);
}

void CComboUI::RemoveAll() {
  CheckUiThread("RemoveAll");
  clear();
}

QString CComboUI::GetItemName(int index) const {
  return itemData(index, kNameRole).toString();
}

QString CComboUI::GetItemText(int index) const {
  // An item whose text was set through Qt since we showed it: that text is the written one.
  const QVariant shown = itemData(index, kShownRole);
  // While the item still shows what was last put there, the written text is returned, for instance
  // a key rather than its translation. A differing text replaces it.
  if (!shown.isValid() || shown.toString() != itemText(index)) return itemText(index);
  return itemData(index, kRawRole).toString();
}

int CComboUI::FindItem(const QString& name) const {
  for (int i = 0; i < count(); ++i) {
    if (GetItemName(i) == name) return i;
  }
  return -1;
}

void CComboUI::SetItemVisible(int index, bool visible) {
  CheckUiThread("SetItemVisible");
  // Hiding affects only the row in the list view; the item stays in the model, so the indexes of
  // the others do not shift.
  if (auto* list = qobject_cast<QListView*>(view())) list->setRowHidden(index, !visible);
}

bool CComboUI::IsItemVisible(int index) const {
  auto* list = qobject_cast<QListView*>(view());
  return list == nullptr || !list->isRowHidden(index);
}

void CComboUI::ReapplyText() {
  const LanguageManager& lan = LanguageManager::Instance();
  for (int i = 0; i < count(); ++i) {
    // Must be read before the item is changed, since GetItemText compares the visible text with
    // the stored one.
    const QString raw = GetItemText(i);
    const QString shown = lan.Resolve(raw);
    setItemData(i, raw, kRawRole);
    setItemText(i, shown);
    setItemData(i, shown, kShownRole);
  }
  CControlUI::ReapplyText();  // tool tip and accessible name
}

void CComboUI::AdoptWidgetText() {
  // Names go to items by position. Empty entries are dropped, so "a,,b" names items 0 and 1; items
  // past the end get an empty name.
  const QStringList names = property("itemNames").toString().split(u',', Qt::SkipEmptyParts);
  for (int i = 0; i < count(); ++i) {
    setItemData(i, itemText(i), kRawRole);
    setItemData(i, itemText(i), kShownRole);
    setItemData(i, i < names.size() ? names[i].trimmed() : QString(), kNameRole);
  }
  CControlUI::AdoptWidgetText();
}

// Takes up to the given number of steps over visible, enabled items and returns the last one
// reached, or -1 if there is none. With five items and the last disabled, 10 steps down from item
// 1 end at item 3.
int CComboUI::Reachable(int from, int dir, int steps) const {
  const auto* model = qobject_cast<const QStandardItemModel*>(this->model());
  int found = -1;
  for (int i = from + dir; i >= 0 && i < count() && steps > 0; i += dir) {
    const bool enabled = model == nullptr || model->item(i) == nullptr || model->item(i)->isEnabled();
    if (!IsItemVisible(i) || !enabled) continue;
    found = i;
    --steps;
  }
  return found;
}

void CComboUI::UserSelects(int index) {
  // Reachable's -1 ends here, so a key at either end of the list does nothing.
  if (index < 0 || index == currentIndex()) return;
  setCurrentIndex(index);
  Notify(DUI_MSGTYPE_ITEMSELECT);
}

void CComboUI::keyPressEvent(QKeyEvent* e) {
  const int cur = currentIndex();
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      if (e->modifiers() & Qt::AltModifier) break;  // Alt+Up closes the list
      UserSelects(Reachable(cur, -1, 1));
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
      if (e->modifiers() & Qt::AltModifier) break;  // Alt+Down opens the list
      UserSelects(Reachable(cur, +1, 1));
      return;
    case Qt::Key_PageUp:
      UserSelects(Reachable(cur, -1, 10));
      return;
    case Qt::Key_PageDown:
      UserSelects(Reachable(cur, +1, 10));
      return;
    case Qt::Key_Home:
      // Starting one place before the first item lets the walk consider item 0 itself; End
      // likewise starts at count().
      UserSelects(Reachable(-1, +1, 1));
      return;
    case Qt::Key_End:
      UserSelects(Reachable(count(), -1, 1));
      return;
    default:
      // Typing a letter would jump to any item that starts with it, hidden ones included.
      if (!e->text().isEmpty() && e->text().at(0).isPrint() && e->key() != Qt::Key_Space) {
        e->accept();
        return;
      }
      break;
  }
  QComboBox::keyPressEvent(e);
}

void CComboUI::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy == 0) {
    e->ignore();
    return;
  }
  e->accept();
  // A change of direction drops the unfinished part of a step, so the first turn back is not used
  // up cancelling it.
  if ((mWheelSum > 0 && dy < 0) || (mWheelSum < 0 && dy > 0)) mWheelSum = 0;
  mWheelSum += dy;
  // Fine-grained wheels send small deltas that add up: three of 50 make 150, which is one step
  // with 30 carried over.
  const int steps = mWheelSum / kWheelStep;
  if (steps == 0) return;
  mWheelSum -= steps * kWheelStep;
  // Turning the wheel up goes to earlier items.
  const int target = Reachable(currentIndex(), steps > 0 ? -1 : +1, steps > 0 ? steps : -steps);
  UserSelects(target);
}

void CComboUI::showPopup() {
  // Both are set before the list opens, so that a pick from it finds them ready.
  mIndexAtPopup = currentIndex();
  mPopupOpen = true;
  QComboBox::showPopup();
}

void CComboUI::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  HandleFocusIn(e);
}

void CComboUI::focusOutEvent(QFocusEvent* e) {
  // A partly turned wheel step does not carry over to the next time the control has focus.
  mWheelSum = 0;
  QComboBox::focusOutEvent(e);
  HandleFocusOut(e);
}
