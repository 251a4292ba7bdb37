/*
 * Lets a test run code that opens dialogs without a user: set answer before the call, then look in
 * shown for what came up.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Dialogs.h"

// Dialogs answered from a script: every message is recorded, questions get the given answer.
class ScriptedDialogs : public platform::Dialogs {
 public:
  struct Shown {
    std::string title, text, button;
  };
  std::vector<Shown> shown;
  int answer = 1;

  int ShowMsg(platform::WindowHandle, const std::string& title, const std::string& text,
              const std::array<std::string, 3>& buttons, int) override {
    // Only the first button's label is kept.
    shown.push_back({title, text, buttons[0]});
    return answer;
  }
  int Ask(platform::WindowHandle, const std::string& title, const std::string& text) override {
    shown.push_back({title, text, ""});
    return answer;
  }
  int ShowChoice(platform::WindowHandle, const std::string& title, const std::string& text,
                 const std::array<std::string, 2>&) override {
    shown.push_back({title, text, ""});
    return answer;
  }
  // Records nothing and leaves the name as the caller passed it.
  int ShowName(platform::WindowHandle, std::string&) override { return answer; }

  // Empty when nothing was shown, so a test need not check first.
  std::string LastText() const { return shown.empty() ? std::string() : shown.back().text; }
};
