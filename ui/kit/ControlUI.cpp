#include "ui/kit/ControlUI.h"

#include <QVariant>
#include <QWidget>

#include "ui/kit/LanguageManager.h"
#include "ui/kit/WindowImplBase.h"

namespace {
// Where a widget keeps the pointer to its control part, so any widget can be asked for it.
constexpr char kControlProperty[] = "_kitControl";
}  // namespace

CControlUI::CControlUI(QWidget* self) : mWidget(self) {
  mWidget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
}

CControlUI* CControlUI::FromWidget(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  const QVariant v = widget->property(kControlProperty);
  return v.isValid() ? static_cast<CControlUI*>(v.value<void*>()) : nullptr;
}

QString CControlUI::GetName() const {
  return mWidget->objectName();
}
void CControlUI::SetName(const QString& name) {
  mWidget->setObjectName(name);
}

QString CControlUI::GetUserData() const {
  return mWidget->property("userData").toString();
}
void CControlUI::SetUserData(const QString& data) {
  mWidget->setProperty("userData", data);
}
int CControlUI::GetUserDataInt() const {
  return LeadingInt(GetUserData());
}

void CControlUI::SetText(const QString& text) {
  mText = text;
  ReapplyText();
}

void CControlUI::ReapplyText() {
  ShowText(LanguageManager::Instance().Resolve(mText));
}

void CControlUI::AdoptWidgetText() {
  mText = WidgetText();
  ReapplyText();
}

bool CControlUI::IsVisible() const {
  return !mWidget->isHidden();
}
void CControlUI::SetVisible(bool visible) {
  mWidget->setVisible(visible);
}
bool CControlUI::IsEnabled() const {
  return mWidget->isEnabled();
}
void CControlUI::SetEnabled(bool enabled) {
  mWidget->setEnabled(enabled);
}

WindowImplBase* CControlUI::GetManager() const {
  for (QWidget* w = mWidget; w != nullptr; w = w->parentWidget()) {
    if (auto* window = qobject_cast<WindowImplBase*>(w)) return window;
  }
  return nullptr;
}

void CControlUI::Notify(const QString& type, uintptr_t wParam, intptr_t lParam) {
  WindowImplBase* window = GetManager();
  if (window == nullptr) return;
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = this;
  msg.wParam = wParam;
  msg.lParam = lParam;
  window->SendNotify(msg);
}

int LeadingInt(const QString& text) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  long long value = 0;
  while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > 2147483647LL) value = 2147483647LL;  // clamp rather than overflow on long input
    ++i;
  }
  return static_cast<int>(negative ? -value : value);
}
