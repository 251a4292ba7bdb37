#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sim {
class VirtualProcessor;
}

namespace cli {

// Exit codes of tavrin-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoProcessor = 3;
inline constexpr int kExitWrongProcessor = 4;

// What a run of the tool talks to besides its arguments; tests give their own.
struct CliEnv {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // Whether the error stream is a terminal (progress is shown only then).
  bool errIsTerminal = false;
  // The processor behind --device sim; a fresh demo unit when null.
  std::shared_ptr<sim::VirtualProcessor> simProcessor;
  // Set by Ctrl-C; the run then stops between two exchanges and ends the connection.
  const std::atomic<bool>* interrupted = nullptr;
  // TAVRIN_CLOCK_SCALE, a testing aid: "0.01" runs every pause and timeout a hundred times
  // faster. Honoured for the virtual processors (sim, socket:) only; a real processor needs its
  // full waits, so with hid it is ignored with a warning.
  std::string clockScale;
};

// Runs tavrin-cli with args (without the program name); returns the exit code.
int RunCli(const std::vector<std::string>& args, const CliEnv& env);

}  // namespace cli
