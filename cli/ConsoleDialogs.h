#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace cli {

// The dialogs of the flows on a console: messages go to the error stream in English, questions
// are answered by the command line (--yes), names are never asked for.
class ConsoleDialogs : public platform::Dialogs {
 public:
  ConsoleDialogs(std::ostream& err, bool yes) : mErr(err), mYes(yes) {}

  int ShowMsg(platform::WindowHandle parent, const std::string& title, const std::string& text,
              const std::array<std::string, 3>& buttons, int count) override;
  int ShowMsgWith(platform::WindowHandle parent, const std::string& title, const std::string& text,
                  const std::vector<std::string>& args, const std::array<std::string, 3>& buttons,
                  int count) override;
  int Ask(platform::WindowHandle parent, const std::string& title, const std::string& text) override;
  int ShowChoice(platform::WindowHandle parent, const std::string& title, const std::string& text,
                 const std::array<std::string, 2>& choices) override;
  int ShowName(platform::WindowHandle parent, std::string& name) override;

  // Messages that only report success are not printed (the command reports its own outcome).
  void SetQuietSuccess(bool quiet) { mQuietSuccess = quiet; }
  // No message is printed while the command tells the reason itself, with more detail.
  void SetQuiet(bool quiet) { mQuiet = quiet; }

  // The English text of every "${key}" reference in text; unknown keys are left as they stand.
  static std::string Resolve(const std::string& text);
  // text with its "%s" fields filled in order from args (missing ones left empty).
  static std::string Fill(const std::string& text, const std::vector<std::string>& args);

 private:
  std::ostream& mErr;
  bool mYes;
  bool mQuietSuccess = true;
  bool mQuiet = false;
};

}  // namespace cli
