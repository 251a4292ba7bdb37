#pragma once

#include <string>
#include <vector>

// How the tool reaches a processor, and the start-up choices of the command line.
struct CommandLine {
  enum class Device { Hid, Sim, Socket };
  Device device = Device::Hid;
  std::string socketPath;  // for Device::Socket
  std::string screenshot;  // --screenshot FILE: save the main window's picture and quit
  std::string open;        // --open ITEM: with --screenshot, the window a menu item opens is pictured
  bool advanced = false;   // --advanced: installer mode (the advanced button and its tools)
  bool help = false;       // --help / -h: print the usage and quit
  bool ok = true;
  std::string error;  // why parsing failed
};

// Parses "--device hid|sim|socket:PATH", "--demo" (short for --device sim), "--advanced",
// "--screenshot FILE", "--open ITEM" and "--help".
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage lines, for --help and for a command line that could not be read.
extern const char* const kUsage;
