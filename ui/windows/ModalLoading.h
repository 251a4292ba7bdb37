#pragma once

#include <QString>
#include <functional>

class CLoadingWnd;
class QWidget;

// The loading window of one owner. Show runs it modally over the owner (the owner's messages keep
// arriving through its loop) and returns once Hide has closed it; showing again replaces the one
// shown, and hiding when none is shown does nothing, so a repeated hide message is harmless.
// The text says what runs; with a cancel action the window offers Cancel.
class ModalLoading {
 public:
  void Show(QWidget* owner, const QString& text = QString(), std::function<void()> cancel = {});
  void Hide();
  bool IsShown() const { return mWnd != nullptr; }

 private:
  CLoadingWnd* mWnd = nullptr;  // lives on Show's frame while it runs
};
