/*
 * Stands in for message boxes with lines on an error stream, so that flows written against
 * platform::Dialogs run without stopping for input. A message passes through Resolve, which swaps
 * "${key}" references for English from a fixed table, and, when it carries arguments, through
 * Fill. The quiet flags are checked before either step and silence messages only; questions and
 * choices ignore them.
 */
#include "cli/ConsoleDialogs.h"

#include <string_view>
#include <utility>

namespace cli {

namespace {

// Both views point at string literals, which live as long as the program, so the table owns
// nothing.
struct Text {
  std::string_view key;
  std::string_view english;
};

// The texts of the keys the flows and the profile files show.
constexpr Text kTexts[] = {
    {"tips", "Note"},
    {"confirm", "OK"},
    {"profile_open_error", "The profile file could not be opened or read."},
    {"profile_load_error", "The profile file is damaged or incomplete and was not loaded."},
    {"software_not_match", "The profile file belongs to another processor model and was not loaded."},
    {"profile_save_ok", "The profile file was saved: %s"},
    {"profile_create_error", "The profile file could not be written: %s"},
    {"backup_incomplete", "The processor did not answer every query, so the whole-device file was not saved."},
    {"device_not_match", "The processor is of another model:"},
    {"device_connect_fail", "No processor could be connected."},
    {"device_plugout", "The processor was disconnected."},
    {"device_reboot", "The processor is restarting."},
    {"factory_default_tips", "Restore the processor's factory settings? Every setting and stored scene is lost."},
};

// Texts that only say that something worked.
constexpr std::string_view kSuccessTexts[] = {"${profile_save_ok}"};

}  // namespace

// Works left to right in one pass: "${tips}: x" has its braces at 1 and 6, giving the four-letter
// key "tips" and the result "Note: x". Inserted English is not scanned again, and an unclosed "${"
// ends the loop, leaving the rest to the final append.
std::string ConsoleDialogs::Resolve(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find("${", i);
    if (open == std::string::npos) break;
    const size_t close = text.find('}', open + 2);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    const std::string_view key(text.data() + open + 2, close - open - 2);
    bool found = false;
    for (const Text& t : kTexts) {
      if (t.key == key) {
        out += t.english;
        found = true;
        break;
      }
    }
    if (!found) out.append(text, open, close + 1 - open);
    i = close + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

int ConsoleDialogs::ShowMsg(platform::WindowHandle, const std::string&, const std::string& text,
                            const std::array<std::string, 3>&, int) {
  if (mQuiet) return 1;
  // Compares the unresolved text as a whole, so a success reference with other words around it is
  // still printed.
  for (std::string_view s : kSuccessTexts)
    if (mQuietSuccess && text == s) return 1;
  mErr << Resolve(text) << "\n";
  return 1;
}

int ConsoleDialogs::ShowMsgWith(platform::WindowHandle, const std::string&, const std::string& text,
                                const std::vector<std::string>& args, const std::array<std::string, 3>&, int) {
  if (mQuiet) return 1;
  for (std::string_view s : kSuccessTexts)
    if (mQuietSuccess && text == s) return 1;
  // Resolve must come first because the "%s" fields sit in the table's English; this order also
  // keeps a "${" inside an argument literal.
  mErr << Fill(Resolve(text), args) << "\n";
  return 1;
}

std::string ConsoleDialogs::Fill(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      // Surplus arguments are dropped: "%s" with two arguments shows just the first. Any other use
      // of '%' is copied unchanged.
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// With mYes set the question is not printed at all.
int ConsoleDialogs::Ask(platform::WindowHandle, const std::string&, const std::string& text) {
  if (!mYes) mErr << Resolve(text) << " (not confirmed)\n";
  return mYes ? 1 : 0;
}

int ConsoleDialogs::ShowChoice(platform::WindowHandle, const std::string&, const std::string& text,
                               const std::array<std::string, 2>&) {
  mErr << Resolve(text) << " (no choice on the command line)\n";
  return 0;
}

// Leaves the caller's name untouched.
int ConsoleDialogs::ShowName(platform::WindowHandle, std::string&) {
  return 0;
}

}  // namespace cli
