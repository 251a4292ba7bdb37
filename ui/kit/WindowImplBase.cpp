#include "ui/kit/WindowImplBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QUiLoader>
#include <mutex>
#include <set>

#include "platform/DebugLog.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/DisplayScale.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/KitAccessible.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/kit/SkinResources.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/UiThread.h"

namespace {

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted message travelling through Qt's event queue. If the window dies first Qt deletes the
// event, and with it the message's record.
class PostedMessageEvent : public QEvent {
 public:
  explicit PostedMessageEvent(platform::Message&& m) : QEvent(kPostedMessageEvent), msg(std::move(m)) {}
  platform::Message msg;
};

// Every live window, for the language switch and for dialogs given a parent by handle.
std::set<WindowImplBase*>& Windows() {
  static std::set<WindowImplBase*> windows;
  return windows;
}

WindowImplBase::LayoutErrorHandler& LayoutError() {
  static WindowImplBase::LayoutErrorHandler handler;
  return handler;
}

void ReportLayoutError(const QString& layout, const QString& why) {
  DebugLogA("layout %s: %s\n", layout.toUtf8().constData(), why.toUtf8().constData());
  if (LayoutError()) {
    LayoutError()(layout, why);
    return;
  }
  // Nobody could answer a box on a screen that is never shown: the modal box would hang the run.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QMessageBox::critical(nullptr, QStringLiteral("Tavrin"),
                        QStringLiteral("The layout %1 could not be loaded:\n%2").arg(layout, why));
}

void InstallLanguageListener() {
  static std::once_flag once;
  std::call_once(once,
                 [] { LanguageManager::Instance().SetChangeListener([] { WindowImplBase::ReapplyAllTexts(); }); });
}

}  // namespace

// Hands posted messages to the UI thread; runs on the posting thread.
class WindowImplBase::Receiver : public platform::MessageReceiver {
 public:
  explicit Receiver(WindowImplBase* window) : mWindow(window) {}
  void Deliver(platform::Message&& msg) override {
    QCoreApplication::postEvent(mWindow, new PostedMessageEvent(std::move(msg)));
  }

 private:
  WindowImplBase* mWindow;
};

// The control factory: the kit's own classes by name, then the window's CreateControl, then
// Qt's widgets; a class nobody makes becomes an empty container so it can still be found by name.
class KitLoader : public QUiLoader {
 public:
  explicit KitLoader(WindowImplBase* window) : mWindow(window) {}

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* w = CreateKit(className, parent);
    if (w == nullptr) {
      if (CControlUI* c = mWindow->CreateControl(className, parent)) {
        w = c->GetWidget();
        if (w->parentWidget() != parent) w->setParent(parent);
      }
    }
    if (w == nullptr && availableWidgets().contains(className)) w = QUiLoader::createWidget(className, parent, name);
    if (w == nullptr) w = new CContainerUI(parent);
    w->setObjectName(name);
    return w;
  }

 private:
  static QWidget* CreateKit(const QString& c, QWidget* parent) {
    if (c == QLatin1String("CButtonUI")) return new CButtonUI(parent);
    if (c == QLatin1String("COptionUI")) return new COptionUI(parent);
    if (c == QLatin1String("CCheckBoxUI")) return new CCheckBoxUI(parent);
    if (c == QLatin1String("CRadioUI")) return new CRadioUI(parent);
    if (c == QLatin1String("CSliderUI")) return new CSliderUI(parent);
    if (c == QLatin1String("CEditUI")) return new CEditUI(parent);
    if (c == QLatin1String("CComboUI")) return new CComboUI(parent);
    if (c == QLatin1String("CLabelUI")) return new CLabelUI(parent);
    if (c == QLatin1String("CProgressUI")) return new CProgressUI(parent);
    if (c == QLatin1String("CListUI")) return new CListUI(parent);
    if (c == QLatin1String("CContainerUI")) return new CContainerUI(parent);
    return nullptr;
  }
  WindowImplBase* mWindow;
};

WindowImplBase::WindowImplBase(QWidget* parent) : QWidget(parent, Qt::Window) {
  InstallLanguageListener();
  InstallKitAccessibility();
  Windows().insert(this);
  mReceiver = std::make_unique<Receiver>(this);
  mHandle = platform::RegisterReceiver(mReceiver.get());
}

WindowImplBase::~WindowImplBase() {
  // After this no post can reach the window: later posts fail and free their records, and
  // events already queued are dropped (with their records) by Qt when the object goes.
  platform::UnregisterReceiver(mHandle);
  Windows().erase(this);
  // The children go in ~QWidget, after our members: they must not call back into them.
  for (auto it = mBase.keyBegin(); it != mBase.keyEnd(); ++it) (*it)->disconnect(this);
  for (auto it = mBaseLayouts.keyBegin(); it != mBaseLayouts.keyEnd(); ++it) (*it)->disconnect(this);
  if (mLoop != nullptr) mLoop->exit(0);
}

WindowImplBase* WindowImplBase::FromHandle(platform::WindowHandle handle) {
  for (WindowImplBase* w : Windows()) {
    if (w->mHandle == handle && handle != 0) return w;
  }
  return nullptr;
}

QWidget* WindowImplBase::LoadLayout(const QString& file, QWidget* parent, QString* why) {
  QFile f(SkinResources::Instance().PathOf(file));
  if (!f.open(QIODevice::ReadOnly)) {
    DebugLogA("layout %s not found\n", file.toUtf8().constData());
    if (why != nullptr) *why = QStringLiteral("not found");
    return nullptr;
  }
  KitLoader loader(this);
  QWidget* root = loader.load(&f, parent);
  if (root == nullptr) {
    DebugLogA("layout %s: %s\n", file.toUtf8().constData(), loader.errorString().toUtf8().constData());
    if (why != nullptr) *why = loader.errorString();
  }
  return root;
}

void WindowImplBase::SetLayoutErrorHandler(LayoutErrorHandler handler) {
  LayoutError() = std::move(handler);
}

bool WindowImplBase::Create(QWidget* parent, const QString& title, int x, int y, int cx, int cy) {
  CheckUiThread("Create");
  if (parent != nullptr) {
    setParent(parent, Qt::Dialog);
  }
  setWindowTitle(title);
  const QString file = SkinResources::Instance().LayoutFile(GetSkinFile());
  QString why;
  QWidget* root = LoadLayout(file, this, &why);
  if (root == nullptr) {
    ReportLayoutError(file, why);
    return false;
  }
  mInitSize = root->size();
  if (root->layout() == nullptr && root->minimumSize().isEmpty()) root->setMinimumSize(mInitSize);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(root);
  QFile css(SkinResources::Instance().PathOf(QStringLiteral("style.qss")));
  if (css.open(QIODevice::ReadOnly)) mStyleSheet = QString::fromUtf8(css.readAll());
  AdoptNewWidgets(root);
  ReapplyTexts();
  const QSize size(cx > 0 ? cx : mInitSize.width(), cy > 0 ? cy : mInitSize.height());
  mBaseSize = size;
  resize(size);
  if (x >= 0 && y >= 0) move(x, y);
  ApplyScale();
  // Loading set states (checked boxes, slider values, combo items); nothing of that, nor of
  // what InitWindow sets up, is the user's.
  InitWindow();
  mInitDone = true;
  return true;
}

bool WindowImplBase::BuildSubLayout(const QString& containerName, const QString& layoutFile) {
  CControlUI* c = FindControl(containerName);
  QWidget* container = c != nullptr ? c->GetWidget() : findChild<QWidget*>(containerName);
  if (container == nullptr) return false;
  QWidget* sub = LoadLayout(SkinResources::Instance().LayoutFile(layoutFile), container, nullptr);
  if (sub == nullptr) return false;
  NotifyHold hold(this);
  QLayout* lay = container->layout();
  if (lay == nullptr) {
    lay = new QVBoxLayout(container);
    lay->setContentsMargins(0, 0, 0, 0);
  }
  lay->addWidget(sub);
  AdoptNewWidgets(sub);
  ApplyScale();
  return true;
}

void WindowImplBase::IndexNames(QWidget* root) {
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    CControlUI* c = CControlUI::FromWidget(w);
    if (c == nullptr || c->GetManager() != this || w->objectName().isEmpty()) continue;
    const QString name = w->objectName();
    auto it = mNames.find(name);
    if (it == mNames.end() || it.value().isNull()) {
      mNames.insert(name, w);
    } else if (it.value() != w) {
      if (!mDuplicates.contains(name)) mDuplicates << name;
      DebugLogA("control name %s used twice in %s\n", name.toUtf8().constData(),
                GetWindowClassName().toUtf8().constData());
    }
  }
}

void WindowImplBase::AdoptNewWidgets(QWidget* root) {
  IndexNames(root);
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* w : all) {
    if (CControlUI* c = CControlUI::FromWidget(w)) c->AdoptWidgetText();
    if (mBase.contains(w)) continue;
    BaseGeometry base{w->minimumSize(), w->maximumSize(), w->geometry(), {}};
    if (auto* b = qobject_cast<QAbstractButton*>(w)) base.iconSize = b->iconSize();
    mBase.insert(w, base);
    // Controls may be deleted later (rows rebuilt by their owner): forget them when they go.
    connect(w, &QObject::destroyed, this, [this](QObject* o) { mBase.remove(static_cast<QWidget*>(o)); });
    if (QLayout* l = w->layout()) {
      QList<QLayout*> layouts = l->findChildren<QLayout*>();
      layouts.prepend(l);
      for (QLayout* each : layouts) {
        if (mBaseLayouts.contains(each)) continue;
        mBaseLayouts.insert(each, {each->spacing(), each->contentsMargins()});
        connect(each, &QObject::destroyed, this, [this](QObject* o) { mBaseLayouts.remove(o); });
      }
    }
  }
}

int WindowImplBase::GetZoom() const {
  return ZoomOfDpi(mDpi);
}

bool WindowImplBase::SetDPI(int dpi) {
  CheckUiThread("SetDPI");
  if (dpi < kMinDpi || dpi > kMaxDpi) return false;
  const int oldZoom = GetZoom();
  mDpi = dpi;
  const int zoom = GetZoom();
  if (oldZoom == zoom) return true;
  // Sizes first, then the layout recomputes its needs at the new zoom, and only then the window
  // is sized: sizing it against the old layout's minimum would let the sizes drift.
  ApplyScale();
  if (layout() != nullptr) layout()->activate();
  if (!isMaximized()) {
    QSize size(mBaseSize.width() * zoom / 100, mBaseSize.height() * zoom / 100);
    size = size.expandedTo(minimumSize());
    if (layout() != nullptr) size = size.expandedTo(layout()->minimumSize());
    resize(size);
    KeepOnScreen();
  }
  return true;
}

QSize WindowImplBase::SizeAtDpi(int dpi) const {
  const int zoom = ZoomOfDpi(dpi);
  return {mBaseSize.width() * zoom / 100, mBaseSize.height() * zoom / 100};
}

void WindowImplBase::KeepOnScreen() {
  const QScreen* s = screen();
  if (s == nullptr) return;
  const QRect area = s->availableGeometry();
  QRect frame = frameGeometry();
  if (frame.right() > area.right()) frame.moveRight(area.right());
  if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
  // A window larger than the screen shows its top-left part: the caption stays reachable.
  if (frame.left() < area.left()) frame.moveLeft(area.left());
  if (frame.top() < area.top()) frame.moveTop(area.top());
  if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

void WindowImplBase::ApplyScale() {
  const int zoom = GetZoom();
  auto scale = [zoom](int v) { return v * zoom / 100; };
  auto scaleSize = [&](QSize s) {
    return QSize(s.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : scale(s.width()),
                 s.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : scale(s.height()));
  };
  if (!mStyleSheet.isEmpty()) {
    // Every pixel size of the style sheet (fonts, paddings, radii) follows the zoom.
    static const QRegularExpression px(QStringLiteral("(\\d+)px"));
    QString css;
    qsizetype last = 0;
    for (auto it = px.globalMatch(mStyleSheet); it.hasNext();) {
      const auto m = it.next();
      css += mStyleSheet.mid(last, m.capturedStart() - last);
      css += QString::number(std::max(1, scale(m.captured(1).toInt()))) + QStringLiteral("px");
      last = m.capturedEnd();
    }
    css += mStyleSheet.mid(last);
    setStyleSheet(css);
  }
  for (auto it = mBase.cbegin(); it != mBase.cend(); ++it) {
    QWidget* w = it.key();
    const BaseGeometry& b = it.value();
    w->setMinimumSize(scaleSize(b.minSize));
    w->setMaximumSize(scaleSize(b.maxSize));
    if (!b.iconSize.isEmpty()) {
      if (auto* btn = qobject_cast<QAbstractButton*>(w)) btn->setIconSize(scaleSize(b.iconSize));
    }
    QWidget* p = w->parentWidget();
    if (p != nullptr && p != this && p->layout() == nullptr) {
      w->setGeometry(scale(b.geometry.x()), scale(b.geometry.y()), scale(b.geometry.width()),
                     scale(b.geometry.height()));
    }
  }
  for (auto it = mBaseLayouts.cbegin(); it != mBaseLayouts.cend(); ++it) {
    auto* l = static_cast<QLayout*>(it.key());
    const BaseSpacing& b = it.value();
    if (b.spacing >= 0) l->setSpacing(scale(b.spacing));
    l->setContentsMargins(scale(b.margins.left()), scale(b.margins.top()), scale(b.margins.right()),
                          scale(b.margins.bottom()));
  }
}

void WindowImplBase::CenterWindow() {
  const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  QRect area;
  if (over != nullptr && over->isVisible()) {
    area = over->frameGeometry();
  } else if (const QScreen* s = screen()) {
    area = s->availableGeometry();
  }
  if (area.isEmpty()) return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void WindowImplBase::ShowWindow(bool show) {
  setVisible(show);
}

int WindowImplBase::ShowModal() {
  CheckUiThread("ShowModal");
  if (mLoop != nullptr) return -1;
  mResult = 0;
  ReapplyTexts();  // texts filled in since Create, and the window's accessible name with them
  setWindowModality(Qt::ApplicationModal);
  // Qt would give the focus to the first control in the tab order: the title bar's close button.
  if (QWidget* first = FocusOnOpen()) first->setFocus(Qt::ActiveWindowFocusReason);
  show();
  QEventLoop loop;
  mLoop = &loop;
  loop.exec();
  mLoop = nullptr;
  hide();
  return mResult;
}

void WindowImplBase::Close(int result) {
  CheckUiThread("Close");
  mResult = result;
  close();
}

QWidget* WindowImplBase::FocusOnOpen() const {
  CButtonUI* b = mDefaultButton.data();
  if (b != nullptr && !b->isHidden() && b->isEnabled()) return b;
  return nullptr;
}

void WindowImplBase::SetDefaultButton(CButtonUI* button) {
  if (CButtonUI* old = mDefaultButton.data()) old->setDefault(false);
  mDefaultButton = button;
  if (button != nullptr) button->setDefault(true);
}

void WindowImplBase::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    // Only keys no control took come here: a button does not press itself on Enter outside a
    // dialog of Qt's own.
    QWidget* focused = focusWidget();
    // The key came from the window's focus widget: keys go there, and it passed this one on.
    CControlUI* c = CControlUI::FromWidget(focused);
    if (c != nullptr && c->GetManager() != this) c = nullptr;
    // A push or toggle button presses itself.
    if (c != nullptr && qobject_cast<QPushButton*>(focused) != nullptr) {
      c->Activate();
      e->accept();
      return;
    }
    // An edit field has reported "return" for this key already: its value is committed, nothing
    // else happens; a list the same. Elsewhere (a check box, a radio button, a slider) Enter confirms the window
    // through its default button, as in any dialog; a window without one toggles the box.
    // A list has activated its row for this key ("itemactivate") and passed the key on.
    const bool inEdit =
        focused != nullptr && (focused->inherits("QLineEdit") || focused->inherits("QAbstractItemView"));
    CButtonUI* b = mDefaultButton.data();
    if (!inEdit && b != nullptr) {
      if (b->isVisible() && b->isEnabled()) b->Activate();
      e->accept();
      return;
    }
    if (c != nullptr && qobject_cast<QAbstractButton*>(focused) != nullptr) {
      c->Activate();
      e->accept();
      return;
    }
  } else if (key == Qt::Key_Escape && mods == Qt::NoModifier && mCloseOnEscape) {
    e->accept();
    // As the close button would; a window that shows none (the loading window) stays.
    if (CControlUI* close = FindControl(QStringLiteral("closebtn"))) close->Activate();
    return;
  }
  QWidget::keyPressEvent(e);
}

void WindowImplBase::SetTabOrderByContainers(const QStringList& containers) {
  // Every focusable control of the window, in today's tab order.
  QList<QWidget*> chain;
  QWidget* start = this;
  for (QWidget* w = start->nextInFocusChain(); w != nullptr && w != start; w = w->nextInFocusChain()) {
    if (w->window() == this && (w->focusPolicy() & Qt::TabFocus) != 0) chain << w;
  }
  QList<QWidget*> ordered;
  for (const QString& name : containers) {
    CControlUI* c = FindControl(name);
    QWidget* box = c != nullptr ? c->GetWidget() : findChild<QWidget*>(name);
    if (box == nullptr) continue;
    for (QWidget* w : chain) {
      if (!ordered.contains(w) && (w == box || box->isAncestorOf(w))) ordered << w;
    }
  }
  // What no container holds follows, in its old order.
  for (QWidget* w : chain) {
    if (!ordered.contains(w)) ordered << w;
  }
  if (ordered.isEmpty()) return;
  // The window itself opens the chain, so that Tab starts at the first control of the first
  // container whichever control was made first. It takes part only while the order is laid.
  const Qt::FocusPolicy own = focusPolicy();
  setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(this, ordered[0]);
  for (qsizetype i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1], ordered[i]);
  setFocusPolicy(own);
}

void WindowImplBase::closeEvent(QCloseEvent* e) {
  // What was typed is committed before the window's close steps run.
  CommitFocusedControl();
  OnClose();
  if (mLoop != nullptr) mLoop->exit(mResult);
  QWidget::closeEvent(e);
}

CControlUI* WindowImplBase::FindControl(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  const auto it = mNames.constFind(name);
  if (it != mNames.constEnd() && !it.value().isNull() && it.value()->objectName() == name) {
    CControlUI* c = CControlUI::FromWidget(it.value());
    if (c != nullptr && c->GetManager() == this) return c;
  }
  // Controls made after loading (by code, or renamed) are not indexed; a dialog's are not ours.
  for (QWidget* w : findChildren<QWidget*>(name)) {
    CControlUI* c = CControlUI::FromWidget(w);
    if (c != nullptr && c->GetManager() == this) return c;
  }
  return nullptr;
}

void WindowImplBase::HoldNotify(bool hold) {
  CheckUiThread("HoldNotify");
  if (hold) {
    ++mHold;
  } else if (mHold > 0) {
    --mHold;
  }
}

bool WindowImplBase::RunOnUiThread(std::function<void()> fn) {
  return ::RunOnUiThread(this, std::move(fn));
}

void WindowImplBase::CommitFocusedControl() {
  // The focus may be away visiting a menu or a dialog: its control still counts as focused.
  QWidget* focused = mVisitedFocus.data();
  mVisitedFocus = nullptr;
  if (focused == nullptr) {
    focused = focusWidget();
    if (focused == nullptr || !focused->hasFocus()) return;
  }
  CControlUI* c = CControlUI::FromWidget(focused);
  if (c == nullptr || c->GetManager() != this) return;
  c->Notify(DUI_MSGTYPE_KILLFOCUS);
  c->MarkFocusCommitted();
}

void WindowImplBase::SuspendFocus(CControlUI* control) {
  mVisitedFocus = control->GetWidget();
}

bool WindowImplBase::ResumeFocus(CControlUI* control, bool comingBack) {
  QWidget* visited = mVisitedFocus.data();
  mVisitedFocus = nullptr;
  if (visited == nullptr) return false;
  if (visited == control->GetWidget()) return comingBack;
  // The focus came back to another control than the one that left: that one is left now.
  if (CControlUI* left = CControlUI::FromWidget(visited)) left->Notify(DUI_MSGTYPE_KILLFOCUS);
  return false;
}

void WindowImplBase::SetTimer(int id, int elapseMs) {
  KillTimer(id);
  mTimers[id] = startTimer(elapseMs);
}

void WindowImplBase::KillTimer(int id) {
  auto it = mTimers.find(id);
  if (it == mTimers.end()) return;
  killTimer(it->second);
  mTimers.erase(it);
}

void WindowImplBase::timerEvent(QTimerEvent* e) {
  for (const auto& [id, qtId] : mTimers) {
    if (qtId == e->timerId()) {
      OnTimer(id);
      return;
    }
  }
  QWidget::timerEvent(e);
}

bool WindowImplBase::event(QEvent* e) {
  if (e->type() == kPostedMessageEvent) {
    auto* posted = static_cast<PostedMessageEvent*>(e);
    bool handled = false;
    HandleMessage(posted->msg, handled);
    return true;
  }
  return QWidget::event(e);
}

void WindowImplBase::ReapplyAllTexts() {
  for (WindowImplBase* w : Windows()) w->ReapplyTexts();
}

void WindowImplBase::ReapplyTexts() {
  QWidget* title = nullptr;
  for (QWidget* w : findChildren<QWidget*>()) {
    CControlUI* c = CControlUI::FromWidget(w);
    if (c == nullptr || c->GetManager() != this) continue;
    c->ReapplyText();
    if (title == nullptr && w->property("role").toString() == QLatin1String("title")) title = w;
  }
  // Screen readers name the window by its caption's title.
  if (auto* label = qobject_cast<QLabel*>(title)) setAccessibleName(label->text());
  updateGeometry();
  update();
}

void WindowImplBase::SendNotify(TNotifyUI& msg) {
  if (IsNotifyHeld()) return;
  Notify(msg);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == QLatin1String(DUI_MSGTYPE_CLICK)) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender != nullptr ? msg.pSender->GetName() : QString();
  if (name.compare(QLatin1String("closebtn"), Qt::CaseInsensitive) == 0) {
    Close(1);
  } else if (name.compare(QLatin1String("minbtn"), Qt::CaseInsensitive) == 0) {
    showMinimized();
  }
}

void WindowImplBase::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    for (QWidget* w = childAt(e->position().toPoint()); w != nullptr && w != this; w = w->parentWidget()) {
      if (w->property("role").toString() == QLatin1String("caption")) {
        mDragging = true;
        mDragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        e->accept();
        return;
      }
    }
  }
  QWidget::mousePressEvent(e);
}

void WindowImplBase::mouseMoveEvent(QMouseEvent* e) {
  if (mDragging && (e->buttons() & Qt::LeftButton)) {
    move(e->globalPosition().toPoint() - mDragOffset);
    e->accept();
    return;
  }
  QWidget::mouseMoveEvent(e);
}

void WindowImplBase::mouseReleaseEvent(QMouseEvent* e) {
  mDragging = false;
  QWidget::mouseReleaseEvent(e);
}
