#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/MessagePost.h"

namespace platform {

// The message, question, choice and name dialogs, as the tuning controller and the profile code
// call them. The desktop tool implements them with modal windows (ui/windows); headless users and
// tests answer them from a script. Texts are UTF-8 and may be language references ("${tips}").
// Results: 0 = closed, cancelled or the second button; 1 = the first button, first choice or a
// name accepted; 2 = the third button or the second choice.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message with count (1 to 3) buttons labelled by the first count texts.
  virtual int ShowMsg(WindowHandle parent, const std::string& title, const std::string& text,
                      const std::array<std::string, 3>& buttons, int count) = 0;
  // The same message with the text's "%s" fields filled in order from args once the text is in
  // the user's language (a file's path, a name). Dialogs that show no text in a language keep
  // this default, which shows the reference as it stands.
  virtual int ShowMsgWith(WindowHandle parent, const std::string& title, const std::string& text,
                          const std::vector<std::string>& /*args*/, const std::array<std::string, 3>& buttons,
                          int count) {
    return ShowMsg(parent, title, text, buttons, count);
  }
  // A yes / no question with the dialog's own two buttons; 1 means yes.
  virtual int Ask(WindowHandle parent, const std::string& title, const std::string& text) = 0;
  // A choice between two options; 1 or 2 for the option chosen, 0 for cancel.
  virtual int ShowChoice(WindowHandle parent, const std::string& title, const std::string& text,
                         const std::array<std::string, 2>& choices) = 0;
  // A name entry: name holds the initial name and, when 1 is returned, the entered one.
  virtual int ShowName(WindowHandle parent, std::string& name) = 0;

  // The open and save file dialogs. filters: (description, pattern) pairs, the first chosen at
  // the start; defaultExtension (without the dot) is what a save adds to a name typed without
  // one. Returns the chosen path (UTF-8), empty when cancelled. Users without file dialogs (the
  // command-line tool) keep this default, which is always cancelled.
  struct FileFilter {
    std::string description, pattern;
  };
  enum class FileMode { kOpen, kSave };
  virtual std::string PickFile(WindowHandle /*parent*/, FileMode /*mode*/, const std::vector<FileFilter>& /*filters*/,
                               const std::string& /*defaultExtension*/) {
    return {};
  }
};

}  // namespace platform
