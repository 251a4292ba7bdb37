// tavrin-cli: the tuning tool's core without a window.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "platform/DebugLog.h"

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
  gInterrupted.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output carries the result (JSON, CSV); the log's console copy must not mix into it.
  platform::SetDebugLogConsole(stderr);
  platform::StartDebugLogIfMarked(".");

  // Ctrl-C lets the running sequence stop between two exchanges, so that the processor is told
  // the PC leaves before the program ends.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  cli::CliEnv env;
  env.out = &std::cout;
  env.err = &std::cerr;
  env.errIsTerminal = isatty(STDERR_FILENO) == 1;
  env.interrupted = &gInterrupted;
  if (const char* scale = std::getenv("TAVRIN_CLOCK_SCALE")) env.clockScale = scale;
  return cli::RunCli(args, env);
}
