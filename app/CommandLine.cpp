/*
 * Reads the arguments once from left to right into a CommandLine that starts with the struct's
 * defaults. The first bad argument ends the pass, so the result then holds the reason in error
 * beside whatever earlier options had set, and callers test ok before the other fields. A repeated
 * option overrides the earlier one.
 */
#include "app/CommandLine.h"

const char* const kUsage =
    "usage: tavrin [--device hid|sim|socket:PATH] [--demo] [--advanced] [--screenshot FILE [--open ITEM]]\n"
    "  --device hid          a processor on USB (the default)\n"
    "  --device sim, --demo  the built-in virtual processor: try the tool without hardware\n"
    "  --device socket:PATH  a virtual processor in another process (tavrin-sim)\n"
    "  --advanced            installer mode: the Advanced menu and its tools\n"
    "  --screenshot FILE     save a picture of the main window once connected, then quit\n"
    "  --open ITEM           with --screenshot: picture the window that menu item ITEM opens\n"
    "See man tavrin and the user manual.\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  auto fail = [&cl](std::string why) {
    cl.ok = false;
    cl.error = std::move(why);
    return cl;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--demo") {
      cl.device = CommandLine::Device::Sim;
    } else if (a == "--advanced") {
      cl.advanced = true;
    } else if (a == "--device" || a == "--screenshot" || a == "--open") {
      if (i + 1 >= args.size()) return fail(a + " needs a value");
      // Advancing i consumes the value, while a still refers to the option. The value is taken as
      // it stands: "--screenshot --demo" names a file "--demo".
      const std::string& v = args[++i];
      if (a == "--screenshot") {
        cl.screenshot = v;
      } else if (a == "--open") {
        cl.open = v;
      } else if (v == "hid") {
        cl.device = CommandLine::Device::Hid;
      } else if (v == "sim") {
        // The prefix is 7 characters long, so a bare "socket:" has no path and is refused as
        // unknown.
        cl.device = CommandLine::Device::Sim;
      } else if (v.rfind("socket:", 0) == 0 && v.size() > 7) {
        cl.device = CommandLine::Device::Socket;
        cl.socketPath = v.substr(7);
      } else {
        return fail("unknown device '" + v + "' (hid, sim or socket:PATH)");
      }
    } else {
      return fail("unknown option '" + a + "'");
    }
  }
  // Checked after the loop so that the two options may come in either order.
  if (!cl.open.empty() && cl.screenshot.empty()) return fail("--open needs --screenshot");
  return cl;
}
