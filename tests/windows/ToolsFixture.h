#pragma once

// The installer's tool windows against the in-process virtual processor: a tuning controller
// whose link is open with its queue on, and a record of every frame the host writes.
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "SimLink.h"
#include "WindowsFixture.h"
#include "ui/controller/EqualizerManager.h"

class ToolsTest : public SkinTest {
 protected:
  ToolsTest()
      : vp(std::make_shared<sim::VirtualProcessor>()),
        writes(*vp),
        eq(std::make_unique<sim::SimTransport>(vp), &dialogs) {}

  void SetUp() override {
    SkinTest::SetUp();
    eq.Link().OpenHIDDevice();
    ASSERT_TRUE(eq.Link().IsDeviceOpen());
    eq.Link().EnableCmdQueue();
  }
  void TearDown() override {
    eq.Shutdown();
    SkinTest::TearDown();
  }

  tuning::TuningProfile& Live() { return eq.Model().live; }

  // The frames of one command written since the last Clear, once the queue has sent them.
  std::vector<testsupport::Frame> Sent(uint8_t group, uint8_t sub, uint8_t op = device::OP_SET) {
    EXPECT_TRUE(eq.Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
    std::vector<testsupport::Frame> out;
    for (const auto& f : writes.Frames())
      if (f.group == group && f.sub == sub && f.op == op) out.push_back(f);
    return out;
  }

  // Forgets what was written so far, once what is queued has been written.
  void ClearWrites() {
    EXPECT_TRUE(eq.Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
    writes.Clear();
  }

  // Types into an edit as the user would, then presses a key (Enter by default).
  static void Type(CControlUI* edit, const char* text, Qt::Key key = Qt::Key_Return) {
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->GetWidget());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QString::fromLatin1(text));
    QTest::keyClick(line, key);
  }

  ScriptedDialogs dialogs;
  std::shared_ptr<sim::VirtualProcessor> vp;
  testsupport::HostWrites writes;
  EqualizerManager eq;
};
