// tavrin-sim: the virtual processor as its own process, serving socket:PATH.

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sim/SimServer.h"
#include "sim/VirtualProcessor.h"

namespace {

// A signal handler is given no context, so the handlers reach the server through this pointer. It
// is set only while the server is started, and they do nothing while it is null.
sim::SimServer* gServer = nullptr;

void OnStopSignal(int) {
  if (gServer != nullptr) gServer->RequestStop();
}

void OnToggleSignal(int) {
  if (gServer != nullptr) gServer->RequestTogglePlug();
}

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: tavrin-sim --listen PATH [options]\n"
               "Serves a virtual processor on a Unix-domain SOCK_SEQPACKET socket at PATH.\n"
               "  --log                      print every report in hex\n"
               "  --model N                  model byte of the handshake (53)\n"
               "  --version M.S              firmware version (15.2); 15.1 starts the host's forced update\n"
               "  --version-after-update M.S version after a successful update (15.2)\n"
               "  --abnormal                 handshake status 0xF0\n"
               "  --latency-ms N             delay of every reply (1)\n"
               "  --restart-ms N             time away when restarting into upgrade mode (2000)\n"
               "  --reboot-ms N              time away when rebooting (3000)\n"
               "  --drop N                   drop the next N replies\n"
               "  --bad-checksum N           corrupt the checksum of the next N replies\n"
               "  --split N                  split each of the next N replies over two reports\n"
               "  --garbage N                put garbage bytes before each of the next N replies\n"
               "  --not-ready-start N        refuse the next N upgrade starts with ACK_NOT_READY\n"
               "  --not-ready-block K        answer upgrade block K first with ACK_NOT_READY\n"
               "  --unplug-after K           pull out on the K-th report\n"
               "  --replug-ms N              plug in again N ms after --unplug-after\n"
               "  --unplugged                start pulled out\n"
               "  --irc-fail CODE            calibration runs fail with this code\n"
               "SIGUSR1 pulls the processor out or plugs it back in; SIGINT and SIGTERM end the program.\n");
}

// Base 0 lets strtol take hex and octal too: 0x10 is 16 and 010 is 8. The whole text must be a
// number, so an empty text and "12a" both fail. errno is cleared first because strtol sets it on
// overflow but never resets it. On failure out is left alone.
bool ParseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool ParseVersion(const char* text, uint8_t& major, uint8_t& minor) {
  unsigned a = 0, b = 0;
  char tail = 0;
  // The extra %c catches trailing text: "15.2" fills two fields and passes, "15.2x" fills three
  // and "15" only one, and both of those fail. The limit of 255 keeps the casts below from cutting
  // a number short.
  if (std::sscanf(text, "%u.%u%c", &a, &b, &tail) != 2 || a > 255 || b > 255) return false;
  major = static_cast<uint8_t>(a);
  minor = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool log = false;
  bool startUnplugged = false;
  sim::SimConfig config = sim::SimConfig::Demo();
  // Faults wait in these variables until the processor exists. -1 means off where 0 is a real
  // value, as for block 0 or a replug after 0 ms; elsewhere 0 means off.
  long drop = 0, corrupt = 0, split = 0, garbage = 0, notReadyStart = 0, notReadyBlock = -1, unplugAfter = 0,
       replugMs = -1, ircFail = -1;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i past the value, so the loop does not take it for an option. The next word is used
    // whatever it looks like: "--listen --log" makes "--log" the path.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavrin-sim: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    // The bounds given here are what make the later casts to uint8_t, uint32_t and int keep the
    // value.
    auto number = [&](long lo, long hi) {
      long v = 0;
      const char* text = value();
      if (!ParseInt(text, lo, hi, v)) {
        std::fprintf(stderr, "tavrin-sim: bad value for %s: %s\n", arg.c_str(), text);
        std::exit(2);
      }
      return v;
    };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--listen") {
      path = value();
    } else if (arg == "--log") {
      log = true;
    } else if (arg == "--model") {
      config.model = static_cast<uint8_t>(number(0, 255));
    } else if (arg == "--version" || arg == "--version-after-update") {
      const char* text = value();
      const bool after = arg != "--version";
      // The parser writes straight into the pair of config fields that the option name selects.
      if (!ParseVersion(text, after ? config.mainVersionAfterUpdate : config.mainVersion,
                        after ? config.slaveVersionAfterUpdate : config.slaveVersion)) {
        std::fprintf(stderr, "tavrin-sim: bad version for %s: %s\n", arg.c_str(), text);
        return 2;
      }
    } else if (arg == "--abnormal") {
      config.handshakeStatus = 0xF0;
    } else if (arg == "--latency-ms") {
      config.latencyMs = static_cast<uint32_t>(number(0, 60000));
    } else if (arg == "--restart-ms") {
      config.upgradeRestartMs = static_cast<uint32_t>(number(0, 600000));
    } else if (arg == "--reboot-ms") {
      config.rebootMs = static_cast<uint32_t>(number(0, 600000));
    } else if (arg == "--drop") {
      drop = number(0, 1000000);
    } else if (arg == "--bad-checksum") {
      corrupt = number(0, 1000000);
    } else if (arg == "--split") {
      split = number(0, 1000000);
    } else if (arg == "--garbage") {
      garbage = number(0, 1000000);
    } else if (arg == "--not-ready-start") {
      notReadyStart = number(0, 1000000);
    } else if (arg == "--not-ready-block") {
      notReadyBlock = number(0, 100000000);
    } else if (arg == "--unplug-after") {
      unplugAfter = number(1, 100000000);
    } else if (arg == "--replug-ms") {
      replugMs = number(0, 600000);
    } else if (arg == "--irc-fail") {
      ircFail = number(0, 255);
    } else if (arg == "--unplugged") {
      startUnplugged = true;
    } else {
      std::fprintf(stderr, "tavrin-sim: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (path.empty()) {
    Usage(stderr);
    return 2;
  }

  auto processor = std::make_shared<sim::VirtualProcessor>(config);
  // All knobs are set before the server starts, so the host's first report already meets them.
  processor->DropNextReplies(static_cast<int>(drop));
  processor->CorruptNextReplies(static_cast<int>(corrupt));
  processor->SplitNextReplies(static_cast<int>(split));
  processor->GarbageBeforeNextReplies(static_cast<int>(garbage));
  processor->NotReadyOnNextStarts(static_cast<int>(notReadyStart));
  processor->NotReadyOnBlock(static_cast<int>(notReadyBlock));
  // Read only after all options are parsed, so their order does not matter. A replug time without
  // --unplug-after has no effect.
  if (unplugAfter > 0) processor->UnplugAfterExchanges(static_cast<int>(unplugAfter), static_cast<int>(replugMs));
  processor->FailCalibration(static_cast<int>(ircFail));
  // Open returns false from here on until the unit is plugged in.
  if (startUnplugged) processor->Unplug();

  sim::SimServer server(processor, path);
  if (log) server.SetLog(stdout);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "tavrin-sim: %s\n", error.c_str());
    // 1 is for a server that could not start, while 2 is for a bad command line.
    return 1;
  }
  // Set before the handlers are installed, so the first signal they catch already finds the
  // server.
  gServer = &server;
  // The braces zero the flags, so SA_RESTART is off and a signal can make a blocking call return
  // with EINTR. The same struct serves all three signals; only the handler is changed for SIGUSR1.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnToggleSignal;
  sigaction(SIGUSR1, &sa, nullptr);
  // A write to a socket whose peer has gone then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // The program tests look for "listening on" in standard error before they connect, so keep the
  // wording and print it only after Start has succeeded. Standard output is left to the report
  // log.
  std::fprintf(stderr, "tavrin-sim: listening on %s\n", path.c_str());
  server.Run();
  // Cleared before the server goes out of scope, as the handlers stay installed and a late signal
  // must find null.
  gServer = nullptr;
  return 0;
}
