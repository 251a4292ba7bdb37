#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "platform/MessagePost.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ControlUI.h"
#include "ui/kit/KitTypes.h"

class QEventLoop;

// The window base: a top-level window built from a layout of the skin. The derived window names
// its layout (GetSkinFile) and reacts through the hooks: InitWindow once the layout is built,
// Notify for control notifications (the default passes "click" to OnClick), HandleMessage for
// posted messages, CreateControl for layout classes the kit does not know.
class WindowImplBase : public QWidget {
  Q_OBJECT
 public:
  explicit WindowImplBase(QWidget* parent = nullptr);
  ~WindowImplBase() override;

  // Builds the window: title, the layout of GetSkinFile (false when it cannot be loaded), then
  // InitWindow. The size is the layout's own unless one is given.
  bool Create(QWidget* parent, const QString& title, int x = -1, int y = -1, int cx = 0, int cy = 0);
  void CenterWindow();
  void ShowWindow(bool show = true);
  // Runs the window modally (its own nested loop; other windows are blocked) and returns the
  // result handed to Close; 0 when the window was closed some other way.
  int ShowModal();
  void Close(int result = 1);
  bool IsModalRunning() const { return mLoop != nullptr; }

  // The handle posted messages reach this window by.
  platform::WindowHandle GetHWND() const { return mHandle; }
  static WindowImplBase* FromHandle(platform::WindowHandle handle);

  // The window's own control of that name: never one of another window (a dialog over this one
  // is a child widget too). The names are indexed once a layout is loaded.
  CControlUI* FindControl(const QString& name) const;
  template <typename T>
  T* FindControl(const QString& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // Builds a sub-layout into a container of this window; false when the container or file is missing.
  bool BuildSubLayout(const QString& containerName, const QString& layoutFile);
  // Names that more than one control of this window's layouts carries (each also logged when
  // the layout is loaded); FindControl gives the first in layout order.
  QStringList DuplicateNames() const { return mDuplicates; }

  // Notifications. None is raised before InitWindow has returned. HoldNotify(true) drops every
  // notification until the matching HoldNotify(false) (holds nest): for a bulk refresh of many
  // controls, where even a setter asked to notify must not reach the dispatch.
  void HoldNotify(bool hold);
  bool IsNotifyHeld() const { return mHold > 0 || !mInitDone; }
  class NotifyHold {
   public:
    explicit NotifyHold(WindowImplBase* w) : mWindow(w) { mWindow->HoldNotify(true); }
    ~NotifyHold() { mWindow->HoldNotify(false); }
    NotifyHold(const NotifyHold&) = delete;
    NotifyHold& operator=(const NotifyHold&) = delete;

   private:
    WindowImplBase* mWindow;
  };

  // Runs fn on the UI thread (at once when already there); dropped if this window is gone by
  // then. Safe to call from any thread.
  bool RunOnUiThread(std::function<void()> fn);

  // Raises "killfocus" for the control holding this window's focus now, so what was typed is
  // committed; its own focus loss later stays quiet. The window does it before it closes.
  void CommitFocusedControl();

  // What a window does when its layout cannot be loaded: the default shows an error box naming
  // the layout. Tests install their own; null puts the default back.
  using LayoutErrorHandler = std::function<void(const QString& layout, const QString& why)>;
  static void SetLayoutErrorHandler(LayoutErrorHandler handler);

  // Window timers: OnTimer(id) every elapse milliseconds until KillTimer.
  void SetTimer(int id, int elapseMs);
  void KillTimer(int id);

  // Display scale in dots per inch (96 = 100 %), from kMinDpi to kMaxDpi; others are refused
  // (false). Scales fonts and fixed sizes, lets the layout settle at the new zoom, then sizes
  // the window from its size at 100 % times the zoom (at least what the layout needs) and keeps
  // it on its screen.
  static constexpr int kMinDpi = 48;
  static constexpr int kMaxDpi = 480;
  bool SetDPI(int dpi);
  int GetDPI() const { return mDpi; }
  int GetZoom() const;
  // The layout's own size at 100 %.
  QSize GetInitSize() const { return mInitSize; }
  // The size SetDPI would give the window at that scale.
  QSize SizeAtDpi(int dpi) const;

  // Keyboard. Enter presses the focused push or toggle button; elsewhere, outside an edit field
  // (which reports "return" itself), it presses the default button, or in a window without one
  // toggles the focused box. Esc acts as the title bar's close button in a window that closes
  // on it.
  void SetDefaultButton(CButtonUI* button);
  CButtonUI* GetDefaultButton() const { return mDefaultButton.data(); }
  void SetCloseOnEscape(bool on) { mCloseOnEscape = on; }

  // Puts the keyboard's tab order in the order of the given containers (each container's
  // controls keep their order among themselves); containers missing are skipped.
  void SetTabOrderByContainers(const QStringList& containers);

  // Shows every text of every window again in the current language.
  static void ReapplyAllTexts();
  void ReapplyTexts();

  // The kit routes a control's notification here.
  void SendNotify(TNotifyUI& msg);

  // Focus visits (a pop-up menu, another window): the control that lost the focus for one, and
  // whether a control getting the focus is that one coming back (then nothing is raised).
  void SuspendFocus(CControlUI* control);
  bool ResumeFocus(CControlUI* control, bool comingBack);

 protected:
  virtual QString GetSkinFile() const = 0;
  virtual QString GetWindowClassName() const = 0;
  virtual void InitWindow() {}
  // A window whose controls are made in code rather than loaded by Create has no InitWindow
  // step: it says here when its controls are ready to report to it.
  void MarkInitDone() { mInitDone = true; }
  virtual void Notify(TNotifyUI& msg);
  virtual void OnClick(TNotifyUI& msg);
  virtual void OnTimer(int /*id*/) {}
  // A posted message; handled says whether the message went no further.
  virtual void HandleMessage(platform::Message& /*msg*/, bool& /*handled*/) {}
  // The control factory: a control for a layout class the kit does not know, or null.
  virtual CControlUI* CreateControl(const QString& /*className*/, QWidget* /*parent*/) { return nullptr; }
  // Called when the window is closed, whatever closed it.
  virtual void OnClose() {}
  // The control that has the keyboard focus when the window opens modally: the default button
  // unless a window says otherwise; null leaves it to the first control in the tab order.
  virtual QWidget* FocusOnOpen() const;

  bool event(QEvent* e) override;
  // A frameless window is moved by dragging its caption: any place of a widget with the
  // "role" property "caption" that no control takes the mouse from.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  class Receiver;
  friend class KitLoader;
  QWidget* LoadLayout(const QString& file, QWidget* parent, QString* why);
  void AdoptNewWidgets(QWidget* root);
  void IndexNames(QWidget* root);
  void ApplyScale();
  void KeepOnScreen();

  struct BaseGeometry {
    QSize minSize;
    QSize maxSize;
    QRect geometry;  // for widgets placed without a layout
    QSize iconSize;
  };
  struct BaseSpacing {
    int spacing;
    QMargins margins;
  };

  std::unique_ptr<Receiver> mReceiver;
  platform::WindowHandle mHandle = 0;
  QEventLoop* mLoop = nullptr;
  int mResult = 0;
  int mDpi = 96;
  QSize mInitSize;
  QSize mBaseSize;  // the window's size at 100 %
  QHash<QString, QPointer<QWidget>> mNames;
  QStringList mDuplicates;
  int mHold = 0;
  bool mInitDone = false;
  QPointer<QWidget> mVisitedFocus;  // the control whose focus is visiting a menu or window
  QString mStyleSheet;
  QHash<QWidget*, BaseGeometry> mBase;
  QHash<QObject*, BaseSpacing> mBaseLayouts;
  std::map<int, int> mTimers;  // our id -> Qt timer id
  QPointer<CButtonUI> mDefaultButton;
  bool mCloseOnEscape = false;
  bool mDragging = false;
  QPoint mDragOffset;
};
