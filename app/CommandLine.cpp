#include "app/CommandLine.h"

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  auto fail = [&cl](std::string why) {
    cl.ok = false;
    cl.error = std::move(why);
    return cl;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--demo") {
      cl.device = CommandLine::Device::Sim;
    } else if (a == "--advanced") {
      cl.advanced = true;
    } else if (a == "--device" || a == "--screenshot") {
      if (i + 1 >= args.size()) return fail(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--screenshot") {
        cl.screenshot = v;
      } else if (v == "hid") {
        cl.device = CommandLine::Device::Hid;
      } else if (v == "sim") {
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
  return cl;
}
