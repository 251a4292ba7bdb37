// The command line of tavrin.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

// Each row pairs an argument list with the expected outcome. A socket path is what follows
// "socket:", so "socket:/tmp/dsp.sock" yields "/tmp/dsp.sock", while the bare prefix, a missing
// value, an unknown device and an unknown option are all refused.
TEST(CommandLine, DeviceChoices) {
  using D = CommandLine::Device;
  const struct {
    std::vector<std::string> args;
    bool ok;
    D device;
    const char* socket;
  } cases[] = {
      {{}, true, D::Hid, ""},
      {{"--device", "hid"}, true, D::Hid, ""},
      {{"--device", "sim"}, true, D::Sim, ""},
      {{"--demo"}, true, D::Sim, ""},
      {{"--device", "socket:/tmp/dsp.sock"}, true, D::Socket, "/tmp/dsp.sock"},
      {{"--device", "socket:"}, false, D::Hid, ""},
      {{"--device"}, false, D::Hid, ""},
      {{"--device", "usb"}, false, D::Hid, ""},
      {{"--verbose"}, false, D::Hid, ""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.ok, c.ok) << (c.args.empty() ? "" : c.args.back());
    // A refused row needs only an error text; its device and socket columns are fillers that are
    // not compared.
    if (!c.ok) {
      EXPECT_FALSE(cl.error.empty());
      continue;
    }
    EXPECT_EQ(cl.device, c.device);
    EXPECT_EQ(cl.socketPath, c.socket);
  }
  const CommandLine shot = ParseCommandLine({"--demo", "--screenshot", "out.png"});
  EXPECT_TRUE(shot.ok);
  EXPECT_EQ(shot.screenshot, "out.png");
  EXPECT_FALSE(shot.advanced);
  const CommandLine installer = ParseCommandLine({"--advanced", "--demo"});
  EXPECT_TRUE(installer.ok);
  EXPECT_TRUE(installer.advanced);
  EXPECT_EQ(installer.device, CommandLine::Device::Sim);
  // Help is asked for after another option, so it must be recognised at a later position and still
  // count as a valid command line.
  for (const char* h : {"--help", "-h"}) {
    const CommandLine help = ParseCommandLine({"--demo", h});
    EXPECT_TRUE(help.ok && help.help) << h;
  }
  EXPECT_FALSE(ParseCommandLine({"--demo"}).help);
}
