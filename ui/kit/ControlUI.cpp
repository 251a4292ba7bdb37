/*
 * Implements the common part of each kit control: written and shown text, tool tip, accessible
 * name, visibility and focus reporting. Text setters keep the written form, have LanguageManager
 * resolve it and put the result on the widget; ReapplyText repeats that after a language change.
 * Notifications climb the parent chain to the owning window, so a control outside such a window
 * raises nothing. Setters that touch the shown state check for the UI thread first.
 */
#include "ui/kit/ControlUI.h"

#include <QFocusEvent>
#include <QVariant>
#include <QWidget>

#include "ui/kit/LanguageManager.h"
#include "ui/kit/UiThread.h"
#include "ui/kit/WindowImplBase.h"

namespace {
// Where a widget keeps the pointer to its control part, so any widget can be asked for it.
constexpr char kControlProperty[] = "_kitControl";

// The focus leaves for a pop-up menu or another window and will come back: no commit.
bool VisitReason(Qt::FocusReason r) {
  return r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason;
}
}  // namespace

CControlUI::CControlUI(QWidget* self) : mWidget(self) {
  // The cast to CControlUI* must come before void*: in a class that also derives from a widget,
  // the two base addresses can differ, and FromWidget casts back to exactly this type.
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

QString CControlUI::GetText() const {
  // Code may have used the widget's own setter since we last showed the text.
  const QString onWidget = WidgetText();
  // A widget text that differs from mShown was set behind this class, so it counts as the written
  // one. Otherwise the widget shows a resolved form and mText still holds the reference, such as
  // "${tips}".
  return onWidget != mShown ? onWidget : mText;
}

void CControlUI::SetText(const QString& text) {
  CheckUiThread("SetText");
  mText = text;
  mShown = LanguageManager::Instance().Resolve(mText);
  ShowText(mShown);
}

// Setting both fields to the same text keeps GetText from seeing a difference. It bypasses
// Resolve, so a typed "${tips}" stays as typed until the next ReapplyText.
void CControlUI::KeepWrittenText(const QString& text) {
  mText = text;
  mShown = text;
}

QString CControlUI::GetToolTip() const {
  const QString onWidget = mWidget->toolTip();
  return onWidget != mShownToolTip ? onWidget : mToolTip;
}

void CControlUI::SetToolTip(const QString& text) {
  CheckUiThread("SetToolTip");
  mToolTip = text;
  mShownToolTip = LanguageManager::Instance().Resolve(text);
  mWidget->setToolTip(mShownToolTip);
}

void CControlUI::SetAccessibleText(const QString& text, const QStringList& args) {
  CheckUiThread("SetAccessibleText");
  mAccText = text;
  mAccArgs = args;
  QString shown = LanguageManager::Instance().Resolve(text);
  for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) {
    // Highest first, so "%1" does not eat the start of "%10".
    shown.replace(QStringLiteral("%") + QString::number(i + 1), args[i]);
  }
  mWidget->setAccessibleName(shown);
}

void CControlUI::ReapplyText() {
  // Both getters must run before mShown is overwritten, because they compare it with the widget to
  // pick up texts set directly through Qt.
  mText = GetText();
  mToolTip = GetToolTip();
  mShown = LanguageManager::Instance().Resolve(mText);
  ShowText(mShown);
  if (!mToolTip.isEmpty()) SetToolTip(mToolTip);
  if (!mAccText.isEmpty()) SetAccessibleText(mAccText, mAccArgs);
}

void CControlUI::AdoptWidgetText() {
  mText = WidgetText();
  mShown = mText;
  mToolTip = mWidget->toolTip();
  mShownToolTip = mToolTip;
  const QString acc = mWidget->property("accName").toString();
  if (!acc.isEmpty()) {
    mAccText = acc;
    mAccArgs = mWidget->property("accArgs").toString().split(u',', Qt::SkipEmptyParts);
  }
  // Everything adopted so far is still unresolved; this call is virtual and puts the resolved
  // texts on the widget.
  ReapplyText();
}

bool CControlUI::IsVisible() const {
  // isHidden reports the widget's own state, so a control in a window not yet shown can still
  // count as visible.
  return !mWidget->isHidden();
}
void CControlUI::SetVisible(bool visible) {
  CheckUiThread("SetVisible");
  mWidget->setVisible(visible);
}
bool CControlUI::IsEnabled() const {
  return mWidget->isEnabled();
}
void CControlUI::SetEnabled(bool enabled) {
  CheckUiThread("SetEnabled");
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

void CControlUI::HandleFocusIn(QFocusEvent* e) {
  mFocusCommitted = false;
  WindowImplBase* window = GetManager();
  // A true answer from ResumeFocus means no "setfocus" is raised for this return of the focus.
  if (window != nullptr && window->ResumeFocus(this, VisitReason(e->reason()))) return;
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CControlUI::HandleFocusOut(QFocusEvent* e) {
  // The mark works once: it swallows a single focus loss, and HandleFocusIn also clears it so that
  // a stale mark cannot silence a later "killfocus".
  if (mFocusCommitted) {
    mFocusCommitted = false;
    return;
  }
  WindowImplBase* window = GetManager();
  if (window != nullptr && VisitReason(e->reason())) {
    window->SuspendFocus(this);
    return;
  }
  Notify(DUI_MSGTYPE_KILLFOCUS);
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
  // isDigit also accepts digits of other scripts, which the subtraction below could not convert,
  // hence the ASCII limit. "12px" gives 12 and "-3000000000" gives -2147483647.
  while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > 2147483647LL) value = 2147483647LL;  // clamp rather than overflow on long input
    ++i;
  }
  return static_cast<int>(negative ? -value : value);
}
