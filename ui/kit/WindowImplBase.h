#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/MessagePost.h"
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

  CControlUI* FindControl(const QString& name) const;
  template <typename T>
  T* FindControl(const QString& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // Builds a sub-layout into a container of this window; false when the container or file is missing.
  bool BuildSubLayout(const QString& containerName, const QString& layoutFile);

  // Window timers: OnTimer(id) every elapse milliseconds until KillTimer.
  void SetTimer(int id, int elapseMs);
  void KillTimer(int id);

  // Display scale in dots per inch (96 = 100 %). Resizes the window in proportion to the change
  // of zoom and scales fonts and fixed sizes. A scale of 0 or less is refused (false).
  bool SetDPI(int dpi);
  int GetDPI() const { return mDpi; }
  int GetZoom() const;
  // The layout's own size at 100 %.
  QSize GetInitSize() const { return mInitSize; }

  // Shows every text of every window again in the current language.
  static void ReapplyAllTexts();
  void ReapplyTexts();

  // The kit routes a control's notification here.
  void SendNotify(TNotifyUI& msg);

 protected:
  virtual QString GetSkinFile() const = 0;
  virtual QString GetWindowClassName() const = 0;
  virtual void InitWindow() {}
  virtual void Notify(TNotifyUI& msg);
  virtual void OnClick(TNotifyUI& msg);
  virtual void OnTimer(int /*id*/) {}
  // A posted message; handled says whether the message went no further.
  virtual void HandleMessage(platform::Message& /*msg*/, bool& /*handled*/) {}
  // The control factory: a control for a layout class the kit does not know, or null.
  virtual CControlUI* CreateControl(const QString& /*className*/, QWidget* /*parent*/) { return nullptr; }
  // Called when the window is closed, whatever closed it.
  virtual void OnClose() {}

  bool event(QEvent* e) override;
  // A frameless window is moved by dragging its caption: any place of a widget with the
  // "role" property "caption" that no control takes the mouse from.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  class Receiver;
  friend class KitLoader;
  QWidget* LoadLayout(const QString& file, QWidget* parent);
  void AdoptNewWidgets(QWidget* root);
  void ApplyScale(int oldZoom);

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
  QString mStyleSheet;
  QHash<QWidget*, BaseGeometry> mBase;
  QHash<QObject*, BaseSpacing> mBaseLayouts;
  std::map<int, int> mTimers;  // our id -> Qt timer id
  bool mDragging = false;
  QPoint mDragOffset;
};
