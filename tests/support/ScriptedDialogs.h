#pragma once

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

// Dialogs answered from a script: every dialog is recorded (its kind, title, text and first
// button), questions get the given answer. answers, names and files, when not empty, are taken
// one per dialog before answer: a script of several different answers in a row.
class ScriptedDialogs : public platform::Dialogs {
 public:
  struct Shown {
    std::string kind, title, text, button;
    std::vector<std::string> args;  // what fills the text's fields, if anything
  };
  std::vector<Shown> shown;
  int answer = 1;
  // Answers to the next dialogs, in order; answer once they are used up.
  std::deque<int> answers;
  std::deque<std::string> names;  // what the name entry returns (with the next answer)
  std::deque<std::string> files;  // what the file dialogs return ("" = cancelled)

  int ShowMsg(platform::WindowHandle, const std::string& title, const std::string& text,
              const std::array<std::string, 3>& buttons, int) override {
    shown.push_back({"msg", title, text, buttons[0], {}});
    return Next();
  }
  int ShowMsgWith(platform::WindowHandle, const std::string& title, const std::string& text,
                  const std::vector<std::string>& args, const std::array<std::string, 3>& buttons, int) override {
    shown.push_back({"msg", title, text, buttons[0], args});
    return Next();
  }
  int Ask(platform::WindowHandle, const std::string& title, const std::string& text) override {
    shown.push_back({"ask", title, text, "", {}});
    return Next();
  }
  int ShowChoice(platform::WindowHandle, const std::string& title, const std::string& text,
                 const std::array<std::string, 2>&) override {
    shown.push_back({"choice", title, text, "", {}});
    return Next();
  }
  int ShowName(platform::WindowHandle, std::string& name) override {
    shown.push_back({"name", "", name, "", {}});
    const int a = Next();
    if (a == 1 && !names.empty()) {
      name = names.front();
      names.pop_front();
    }
    return a;
  }
  // Recorded as kind "open" or "save", the filters as "description|pattern;..." in text and the
  // default extension as button.
  std::string PickFile(platform::WindowHandle, FileMode mode, const std::vector<FileFilter>& filters,
                       const std::string& defaultExtension) override {
    std::string text;
    for (const FileFilter& f : filters) text += f.description + "|" + f.pattern + ";";
    shown.push_back({mode == FileMode::kSave ? "save" : "open", "", text, defaultExtension, {}});
    if (files.empty()) return {};
    std::string path = files.front();
    files.pop_front();
    return path;
  }

  int Next() {
    if (answers.empty()) return answer;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }

  std::string LastText() const { return shown.empty() ? std::string() : shown.back().text; }
};
