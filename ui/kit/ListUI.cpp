#include "ui/kit/ListUI.h"

#include "ui/kit/LanguageManager.h"
#include "ui/kit/UiThread.h"

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kRawRole = Qt::UserRole + 1;
constexpr int kShownRole = Qt::UserRole + 2;  // what we last put on the row
}  // namespace

CListUI::CListUI(QWidget* parent) : QListWidget(parent), CControlUI(this) {
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Notify(DUI_MSGTYPE_ITEMCLICK, static_cast<uintptr_t>(row(item))); });
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Notify(DUI_MSGTYPE_ITEMACTIVATE, static_cast<uintptr_t>(row(item))); });
}

int CListUI::AddItem(const QString& name, const QString& text) {
  CheckUiThread("AddItem");
  const QString shown = LanguageManager::Instance().Resolve(text);
  auto* item = new QListWidgetItem(shown, this);
  item->setData(kNameRole, name);
  item->setData(kRawRole, text);
  item->setData(kShownRole, shown);
  return row(item);
}

QString CListUI::GetItemName(int r) const {
  const QListWidgetItem* it = item(r);
  return it != nullptr ? it->data(kNameRole).toString() : QString();
}

void CListUI::ReapplyText() {
  const LanguageManager& lan = LanguageManager::Instance();
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    // A row added or renamed through Qt keeps the text it was given.
    const QVariant shown = it->data(kShownRole);
    if (!shown.isValid() || shown.toString() != it->text()) it->setData(kRawRole, it->text());
    const QString text = lan.Resolve(it->data(kRawRole).toString());
    it->setText(text);
    it->setData(kShownRole, text);
  }
  CControlUI::ReapplyText();
}
