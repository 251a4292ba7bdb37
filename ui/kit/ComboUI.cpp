#include "ui/kit/ComboUI.h"

#include <QListView>
#include <QVariant>

#include "ui/kit/LanguageManager.h"

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kRawRole = Qt::UserRole + 1;
}  // namespace

CComboUI::CComboUI(QWidget* parent) : QComboBox(parent), CControlUI(this) {
  setView(new QListView(this));  // a plain list view honours hidden rows and the style sheet
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (!mSilent) Notify(DUI_MSGTYPE_ITEMSELECT);
  });
}

int CComboUI::AddItem(const QString& name, const QString& text) {
  mSilent = true;
  addItem(LanguageManager::Instance().Resolve(text));
  const int index = count() - 1;
  setItemData(index, name, kNameRole);
  setItemData(index, text, kRawRole);
  mSilent = false;
  return index;
}

bool CComboUI::SelectItem(int index, bool notify) {
  if (index < 0 || index >= count()) return false;
  mSilent = !notify;
  setCurrentIndex(index);
  mSilent = false;
  return true;
}

QString CComboUI::GetItemName(int index) const {
  return itemData(index, kNameRole).toString();
}
QString CComboUI::GetItemText(int index) const {
  return itemData(index, kRawRole).toString();
}

int CComboUI::FindItem(const QString& name) const {
  for (int i = 0; i < count(); ++i) {
    if (GetItemName(i) == name) return i;
  }
  return -1;
}

void CComboUI::SetItemVisible(int index, bool visible) {
  if (auto* list = qobject_cast<QListView*>(view())) list->setRowHidden(index, !visible);
}

bool CComboUI::IsItemVisible(int index) const {
  auto* list = qobject_cast<QListView*>(view());
  return list == nullptr || !list->isRowHidden(index);
}

void CComboUI::ReapplyText() {
  const LanguageManager& lan = LanguageManager::Instance();
  for (int i = 0; i < count(); ++i) setItemText(i, lan.Resolve(GetItemText(i)));
}

void CComboUI::AdoptWidgetText() {
  const QStringList names = property("itemNames").toString().split(u',', Qt::SkipEmptyParts);
  for (int i = 0; i < count(); ++i) {
    setItemData(i, itemText(i), kRawRole);
    setItemData(i, i < names.size() ? names[i].trimmed() : QString(), kNameRole);
  }
  ReapplyText();
}

void CComboUI::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CComboUI::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}
