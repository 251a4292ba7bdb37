#pragma once

#include <QString>

#include "platform/Dialogs.h"
#include "ui/windows/AboutWnd.h"

class QWidget;

// The message dialogs as the rest of the tool calls them; each runs its window modally over
// parent and returns the result (0 closed or second button, 1 first, 2 third / second choice).
int ShowMsgWnd(QWidget* parent, const QString& title, const QString& text, const QString buttons[3], int count);
int AskMsgWnd(QWidget* parent, const QString& title, const QString& text);
int ShowChoiceWnd(QWidget* parent, const QString& title, const QString& text, const QString choices[2]);
// name: the initial name on entry, the entered one when 1 comes back.
int ShowNameWnd(QWidget* parent, QString& name);
int OpenAboutWnd(QWidget* parent, const AboutVersions& versions);

// platform::Dialogs on the modal windows above; parents are given by window handle.
// A file dialog's type filter as Qt takes it: the description in the current language, with
// its pattern unless the description shows one ("Scene profile (*.spf)").
QString FileFilterName(const QString& description, const QString& pattern);

class QtDialogs : public platform::Dialogs {
 public:
  int ShowMsg(platform::WindowHandle parent, const std::string& title, const std::string& text,
              const std::array<std::string, 3>& buttons, int count) override;
  int ShowMsgWith(platform::WindowHandle parent, const std::string& title, const std::string& text,
                  const std::vector<std::string>& args, const std::array<std::string, 3>& buttons,
                  int count) override;
  int Ask(platform::WindowHandle parent, const std::string& title, const std::string& text) override;
  int ShowChoice(platform::WindowHandle parent, const std::string& title, const std::string& text,
                 const std::array<std::string, 2>& choices) override;
  int ShowName(platform::WindowHandle parent, std::string& name) override;
  // The file dialogs start in the working directory; an open dialog takes existing files only.
  std::string PickFile(platform::WindowHandle parent, FileMode mode, const std::vector<FileFilter>& filters,
                       const std::string& defaultExtension) override;
};
