#pragma once

#include <functional>

class QObject;

// The kit's widgets belong to the UI thread. Workers (read-out, scenes, pushes) hand screen work
// over with RunOnUiThread; setters and dialogs check where they are called from.

// True on the thread the application object lives on (and when there is no application yet).
bool IsUiThread();

// Runs fn on the UI thread: at once when already there, otherwise queued behind the events
// waiting there. With a context object the work is dropped if the context is destroyed before
// it runs (a window that closed), so it never touches a dead window; without one it is tied to
// the application. False when there is no application to run it.
bool RunOnUiThread(QObject* context, std::function<void()> fn);

// What a call from another thread does; the default stops a debug build (qFatal) and logs
// in a release build. Tests install their own; null puts the default back.
using UiThreadViolationHandler = std::function<void(const char* what)>;
void SetUiThreadViolationHandler(UiThreadViolationHandler handler);

// Reports a call that must be made on the UI thread when it is not.
void CheckUiThread(const char* what);
