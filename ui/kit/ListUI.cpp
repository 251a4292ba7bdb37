#include "ui/kit/ListUI.h"

#include "ui/kit/LanguageManager.h"

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kRawRole = Qt::UserRole + 1;
}  // namespace

CListUI::CListUI(QWidget* parent) : QListWidget(parent), CControlUI(this) {
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Notify(DUI_MSGTYPE_ITEMCLICK, static_cast<uintptr_t>(row(item))); });
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Notify(DUI_MSGTYPE_ITEMACTIVATE, static_cast<uintptr_t>(row(item))); });
}

int CListUI::AddItem(const QString& name, const QString& text) {
  auto* item = new QListWidgetItem(LanguageManager::Instance().Resolve(text), this);
  item->setData(kNameRole, name);
  item->setData(kRawRole, text);
  return row(item);
}

QString CListUI::GetItemName(int r) const {
  const QListWidgetItem* it = item(r);
  return it != nullptr ? it->data(kNameRole).toString() : QString();
}

void CListUI::ReapplyText() {
  const LanguageManager& lan = LanguageManager::Instance();
  for (int i = 0; i < count(); ++i) item(i)->setText(lan.Resolve(item(i)->data(kRawRole).toString()));
}
