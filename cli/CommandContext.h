#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace tuning {
class TuningSession;
}

namespace cli {

// What a command kept in a source file of its own gets from the program: its words (the command,
// its operands and its own options, in order), the streams, --json, and the processor.
struct CommandContext {
  std::vector<std::string> words;
  bool json = false;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  platform::Dialogs* dialogs = nullptr;
  // Connects to the processor chosen by --device, reads it out in full and runs fn on the
  // session; returns fn's exit code, or the code the connection ended with (3, 4, or 1), which
  // the program has then already reported.
  std::function<int(const std::function<int(tuning::TuningSession&)>& fn)> withProcessor;
};

// tavrin-cli diff A B
int RunDiff(const CommandContext& ctx);
// tavrin-cli align --distances ...
int RunAlign(const CommandContext& ctx);

}  // namespace cli
