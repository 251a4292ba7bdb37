#pragma once

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

// Dialogs answered from a script: every dialog is recorded (its kind, title, text and first
// button), questions get the given answer.
class ScriptedDialogs : public platform::Dialogs {
 public:
  struct Shown {
    std::string kind, title, text, button;
  };
  std::vector<Shown> shown;
  int answer = 1;
  // Answers to the next questions, in order; answer once they are used up.
  std::deque<int> answers;

  int ShowMsg(platform::WindowHandle, const std::string& title, const std::string& text,
              const std::array<std::string, 3>& buttons, int) override {
    shown.push_back({"msg", title, text, buttons[0]});
    return answer;
  }
  int Ask(platform::WindowHandle, const std::string& title, const std::string& text) override {
    shown.push_back({"ask", title, text, ""});
    if (answers.empty()) return answer;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  int ShowChoice(platform::WindowHandle, const std::string& title, const std::string& text,
                 const std::array<std::string, 2>&) override {
    shown.push_back({"choice", title, text, ""});
    return answer;
  }
  int ShowName(platform::WindowHandle, std::string& name) override {
    shown.push_back({"name", "", name, ""});
    return answer;
  }

  std::string LastText() const { return shown.empty() ? std::string() : shown.back().text; }
};
