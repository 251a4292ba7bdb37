/*
 * Builds a modal window for one call, fills it, runs it and passes its result back. The free
 * functions take widgets and QStrings; the QtDialogs overrides take window handles and
 * std::strings, convert them and go through the free functions, except for the file picker, which
 * runs a QFileDialog directly. A window that can't be created gives the same 0 as one the user
 * closed, so a caller can't tell the two apart.
 */
#include "ui/windows/MessageDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <memory>

#include "ui/controller/ScreenText.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/WindowImplBase.h"
#include "ui/windows/AboutWnd.h"
#include "ui/windows/MsgCheckBoxWnd.h"
#include "ui/windows/MsgWnd.h"
#include "ui/windows/NameMsgWnd.h"

// Each dialog lives for one modal run: owned here, destroyed when the run returns.

int ShowMsgWnd(QWidget* parent, const QString& title, const QString& text, const QString buttons[3], int count) {
  auto wnd = std::make_unique<CMsgWnd>();
  if (!wnd->CreateOver(parent, QStringLiteral("msgwnd"))) return 0;
  wnd->SetTitle(title);
  wnd->SetMsg(text);
  // An array parameter is really a pointer, so the three entries are the caller's promise; the
  // compiler does not check the length.
  wnd->SetButtons(buttons, count);
  return wnd->ShowModal();
}

// Sets no buttons, so the window keeps the ones CMsgWnd starts with; otherwise it runs like
// ShowMsgWnd.
int AskMsgWnd(QWidget* parent, const QString& title, const QString& text) {
  auto wnd = std::make_unique<CMsgWnd>();
  if (!wnd->CreateOver(parent, QStringLiteral("msgwnd"))) return 0;
  wnd->SetTitle(title);
  wnd->SetMsg(text);
  return wnd->ShowModal();
}

int ShowChoiceWnd(QWidget* parent, const QString& title, const QString& text, const QString choices[2]) {
  auto wnd = std::make_unique<CMsgCheckBoxWnd>();
  if (!wnd->CreateOver(parent, QStringLiteral("msgcbwnd"))) return 0;
  wnd->SetTitle(title);
  wnd->SetMsg(text);
  // Both entries are read, so the caller has to supply two strings.
  wnd->SetChoices(choices[0], choices[1]);
  return wnd->ShowModal();
}

int ShowNameWnd(QWidget* parent, QString& name) {
  auto wnd = std::make_unique<CNameMsgWnd>();
  if (!wnd->CreateOver(parent, QStringLiteral("namemsgwnd"))) return 0;
  wnd->SetName(name);
  wnd->FocusName();
  const int result = wnd->ShowModal();
  // The caller's name changes on result 1 alone; a cancelled dialog or a failed creation leaves it
  // as it was.
  if (result == 1) name = wnd->GetEnteredName();
  return result;
}

int OpenAboutWnd(QWidget* parent, const AboutVersions& versions) {
  auto wnd = std::make_unique<CAboutWnd>();
  // The about window is built on the same "msgwnd" layout as the plain message box.
  if (!wnd->CreateOver(parent, QStringLiteral("msgwnd"))) return 0;
  // Fill takes no arguments, so the versions are handed over before it runs.
  wnd->SetVersions(versions);
  wnd->Fill();
  return wnd->ShowModal();
}

namespace {
// Reads the bytes as UTF-8, which is also what toStdString writes, so text keeps its characters in
// both directions.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
// Turns the toolkit-neutral handle back into the widget a Qt dialog needs as its parent.
QWidget* Parent(platform::WindowHandle h) {
  return WindowImplBase::FromHandle(h);
}
}  // namespace

int QtDialogs::ShowMsg(platform::WindowHandle parent, const std::string& title, const std::string& text,
                       const std::array<std::string, 3>& buttons, int count) {
  const QString texts[3] = {Q(buttons[0]), Q(buttons[1]), Q(buttons[2])};
  return ShowMsgWnd(Parent(parent), Q(title), Q(text), texts, count);
}

int QtDialogs::ShowMsgWith(platform::WindowHandle parent, const std::string& title, const std::string& text,
                           const std::vector<std::string>& args, const std::array<std::string, 3>& buttons,
                           int count) {
  QStringList filled;
  for (const std::string& a : args) filled << Q(a);
  // Filled after the language lookup, so an argument is never read as a reference or a field.
  const QString shown = screen_text::Formatted(LanguageManager::Instance().Resolve(Q(text)), filled);
  const QString texts[3] = {Q(buttons[0]), Q(buttons[1]), Q(buttons[2])};
  return ShowMsgWnd(Parent(parent), Q(title), shown, texts, count);
}

int QtDialogs::Ask(platform::WindowHandle parent, const std::string& title, const std::string& text) {
  return AskMsgWnd(Parent(parent), Q(title), Q(text));
}

int QtDialogs::ShowChoice(platform::WindowHandle parent, const std::string& title, const std::string& text,
                          const std::array<std::string, 2>& choices) {
  const QString texts[2] = {Q(choices[0]), Q(choices[1])};
  return ShowChoiceWnd(Parent(parent), Q(title), Q(text), texts);
}

int QtDialogs::ShowName(platform::WindowHandle parent, std::string& name) {
  QString n = Q(name);
  const int result = ShowNameWnd(Parent(parent), n);
  // Written back under the same condition as in ShowNameWnd, so a cancelled dialog doesn't touch
  // the caller's string.
  if (result == 1) name = n.toStdString();
  return result;
}

// Qt reads the patterns of a name filter from its brackets, so the result needs them: "Scenes"
// with "*.spf" gives "Scenes (*.spf)".
QString FileFilterName(const QString& description, const QString& pattern) {
  // A description is a language text ("${file_filter_spf}") shown in the current language.
  const QString shown = LanguageManager::Instance().Resolve(description);
  // Descriptions that already show their pattern ("...(*.spf)") are taken as Qt's filter as they are.
  return shown.contains(u'(') ? shown : shown + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

std::string QtDialogs::PickFile(platform::WindowHandle parent, FileMode mode, const std::vector<FileFilter>& filters,
                                const std::string& defaultExtension) {
  QFileDialog dialog(Parent(parent));
  dialog.setDirectory(QDir::currentPath());
  QStringList names;
  for (const FileFilter& f : filters) names << FileFilterName(Q(f.description), Q(f.pattern));
  // The filters keep the caller's order, and Qt preselects the first.
  dialog.setNameFilters(names);
  if (mode == FileMode::kSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends this suffix when the typed name has none: with "spf", "club" is returned as
    // "club.spf".
    dialog.setDefaultSuffix(Q(defaultExtension));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Cancelling gives an empty string, which is the caller's sign that there is no path to use.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}
