/*
 * Tells whether the caller is on the application's thread, moves work there, and reports calls
 * made elsewhere. The violation handler is shared by all threads and guarded by one mutex; an
 * empty one means the default.
 */
#include "ui/kit/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

#include "platform/DebugLog.h"

namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

UiThreadViolationHandler& Handler() {
  static UiThreadViolationHandler handler;
  return handler;
}

void DefaultViolation(const char* what) {
#ifndef NDEBUG
  qFatal("%s called outside the UI thread", what);
#else
  DebugLogA("%s called outside the UI thread\n", what);
#endif
}

}  // namespace

bool IsUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object there is no thread to compare with, so any thread passes.
  return app == nullptr || QThread::currentThread() == app->thread();
}

bool RunOnUiThread(QObject* context, std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !fn) return false;
  if (IsUiThread()) {
    fn();
    return true;
  }
  if (context == nullptr) context = app;
  // The context's thread decides where the work runs; widgets and windows live on the UI thread.
  return QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void SetUiThreadViolationHandler(UiThreadViolationHandler handler) {
  std::lock_guard<std::mutex> guard(HandlerLock());
  Handler() = std::move(handler);
}

void CheckUiThread(const char* what) {
  if (IsUiThread()) return;
  UiThreadViolationHandler handler;
  {
    // Copied under the lock and called outside it, so a handler that installs another one does not
    // deadlock on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    handler(what);
  } else {
    DefaultViolation(what);
  }
}
