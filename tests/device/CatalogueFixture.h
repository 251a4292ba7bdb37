#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeLink.h"
#include "Frames.h"
#include "device/DspDevice.h"
#include "platform/Clock.h"
#include "platform/MessagePost.h"

namespace testsupport {

// An open link over the fake transport with a queue registered for every receiver handle.
class CatalogueFixture : public ::testing::Test {
 protected:
  CatalogueFixture() {
    link->SetMainHwnd(main.Handle());
    link->SetSceneHwnd(scene.Handle());
    link->SetIrcHwnd(irc.Handle());
    link->SetPanelHwnd(panel.Handle());
  }

  // Sends one reply frame through the link's read path (assembler, dispatch, parser).
  void Feed(uint8_t group, uint8_t sub, uint8_t op, std::vector<uint8_t> data) {
    fake->Push(ReplyFrame(group, sub, op, std::move(data)));
    ASSERT_TRUE(link->ReadHIDData(link->ReceiveBuffer(), 100));
  }

  static std::vector<platform::Message> Drain(platform::MessageQueue& q) {
    std::vector<platform::Message> out;
    platform::Message m;
    while (q.Take(m, 0)) out.push_back(std::move(m));
    return out;
  }

  size_t Pending() { return main.Size() + scene.Size() + irc.Size() + panel.Size(); }

  platform::ScopedClockScale fast{0.01};  // 10 s timeouts cost 100 ms
  platform::MessageQueue main, scene, irc, panel;
  FakeLink fl;
  FakeTransport* fake = &fl.fake;
  std::unique_ptr<device::DspDevice>& link = fl.link;
};

}  // namespace testsupport
