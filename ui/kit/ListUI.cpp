/*
 * Fills list rows with resolved texts and can resolve them again when the language changes. Each
 * row carries its own source: AddItem stores the text as written beside the resolved one in item
 * data roles, SetItemAccessibleText does the same for the accessible text and its arguments, and
 * ReapplyText walks the rows to rebuild both. Clicks and activations leave through Notify with the
 * row number.
 */
#include "ui/kit/ListUI.h"

#include "ui/kit/LanguageManager.h"
#include "ui/kit/UiThread.h"

namespace {
constexpr int kNameRole = Qt::UserRole;
constexpr int kRawRole = Qt::UserRole + 1;
constexpr int kShownRole = Qt::UserRole + 2;  // what we last put on the row
constexpr int kAccRole = Qt::UserRole + 3;    // the accessible text as written
constexpr int kAccArgsRole = Qt::UserRole + 4;

QString Filled(const QString& text, const QStringList& args) {
  // One pass: an argument (a scene name the user typed) that holds "%1" stays as typed.
  const QString resolved = LanguageManager::Instance().Resolve(text);
  QString out;
  for (qsizetype i = 0; i < resolved.size(); ++i) {
    if (resolved[i] == u'%' && i + 1 < resolved.size() && resolved[i + 1].isDigit()) {
      qsizetype j = i + 1;
      // Adjoining digits form one number, so %12 means argument 12 and not argument 1 followed by
      // a 2; reading stops once n reaches 100, which keeps a long run of digits from overflowing.
      int n = 0;
      while (j < resolved.size() && resolved[j].isDigit() && n < 100) n = n * 10 + resolved[j++].digitValue();
      // With two arguments, %2 yields args[1], while %0 and %3 fall through and are copied as
      // written.
      if (n >= 1 && n <= args.size()) {
        out += args[n - 1];
        i = j - 1;
        continue;
      }
    }
    out += resolved[i];
  }
  return out;
}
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

void CListUI::SetItemAccessibleText(int r, const QString& text, const QStringList& args) {
  CheckUiThread("SetItemAccessibleText");
  QListWidgetItem* it = item(r);
  if (it == nullptr) return;
  it->setData(kAccRole, text);
  it->setData(kAccArgsRole, args);
  it->setData(Qt::AccessibleTextRole, Filled(text, args));
}

void CListUI::ReapplyText() {
  const LanguageManager& lan = LanguageManager::Instance();
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    // A row added or renamed through Qt keeps the text it was given.
    const QVariant shown = it->data(kShownRole);
    // A differing text was set from outside, so it becomes the new source; without this the old
    // source would overwrite it.
    if (!shown.isValid() || shown.toString() != it->text()) it->setData(kRawRole, it->text());
    const QString text = lan.Resolve(it->data(kRawRole).toString());
    it->setText(text);
    // Must match the row's text, or the next pass would take the row for a renamed one.
    it->setData(kShownRole, text);
    const QVariant acc = it->data(kAccRole);
    if (acc.isValid())
      it->setData(Qt::AccessibleTextRole, Filled(acc.toString(), it->data(kAccArgsRole).toStringList()));
  }
  CControlUI::ReapplyText();
}
