// The command queue on its own: which waiting commands a new one replaces, and the order in which
// the rest go out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/CommandQueue.h"

using device::CommandQueue;

namespace {

// A command named by letters: sub-command, then its data bytes; keyBytes as the queue takes it.
CommandQueue::Entry Cmd(uint8_t sub, std::vector<uint8_t> data, int keyBytes) {
  CommandQueue::Entry e;
  e.cmd.mcmd = 0x01;
  e.cmd.subcmd = sub;
  e.cmd.optype = 0x01;
  e.cmd.len = static_cast<uint8_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) e.cmd.cmd_data[i] = data[i];
  e.keyBytes = keyBytes;
  return e;
}

// What the queue holds, oldest first, as "sub:data,data" strings.
std::vector<std::string> Drain(CommandQueue& q) {
  std::vector<std::string> out;
  CommandQueue::Entry e;
  while (q.TryPop(e)) {
    std::string s = std::to_string(e.cmd.subcmd) + ":";
    for (size_t i = 0; i < e.cmd.len; ++i) s += (i ? "," : "") + std::to_string(e.cmd.cmd_data[i]);
    out.push_back(s);
  }
  return out;
}

constexpr int kAction = CommandQueue::kNotASetting;

struct Case {
  const char* name;
  std::vector<CommandQueue::Entry> pushed;
  std::vector<std::string> expected;
};

TEST(CommandQueue, ReplacesWaitingValuesOfTheSameTargetOnly) {
  const std::vector<Case> cases = {
      {"a newer value of a band goes to the back in place of the waiting one",
       {Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(5, {0, 0, 2, 8, 10}, 4), Cmd(5, {0, 0, 2, 7, 11}, 4)},
       {"5:0,0,2,8,10", "5:0,0,2,7,11"}},
      {"other channels, bands, scenes and sub-commands are other targets",
       {Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(5, {0, 0, 3, 7, 10}, 4), Cmd(5, {1, 0, 2, 7, 10}, 4),
        Cmd(6, {0, 0, 2, 7, 10}, 4)},
       {"5:0,0,2,7,10", "5:0,0,3,7,10", "5:1,0,2,7,10", "6:0,0,2,7,10"}},
      {"a value is not merged across an action queued after it",
       {Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(9, {0, 0, 1, 2}, kAction), Cmd(5, {0, 0, 2, 7, 11}, 4)},
       {"5:0,0,2,7,10", "9:0,0,1,2", "5:0,0,2,7,11"}},
      {"after the action, values merge again",
       {Cmd(9, {0}, kAction), Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(5, {0, 0, 2, 7, 11}, 4)},
       {"9:0", "5:0,0,2,7,11"}},
      {"actions are never replaced, even by their own kind",
       {Cmd(9, {0, 0, 1, 2}, kAction), Cmd(9, {0, 0, 1, 2}, kAction)},
       {"9:0,0,1,2", "9:0,0,1,2"}},
      {"a whole-command setting (master volume) keeps only its newest value",
       {Cmd(3, {40}, 0), Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(3, {41}, 0), Cmd(3, {42}, 0)},
       {"5:0,0,2,7,10", "3:42"}},
      {"the same command with a different key length is another target",
       {Cmd(5, {0, 0, 2, 7, 10}, 4), Cmd(5, {0, 0, 2, 7, 11}, 3)},
       {"5:0,0,2,7,10", "5:0,0,2,7,11"}},
  };
  for (const Case& c : cases) {
    CommandQueue q;
    for (const auto& e : c.pushed) q.Push(e);
    EXPECT_EQ(q.Size(), c.expected.size()) << c.name;
    EXPECT_EQ(Drain(q), c.expected) << c.name;
  }
}

TEST(CommandQueue, PushSaysWhetherItReplacedAndPopTakesTheOldest) {
  CommandQueue q;
  CommandQueue::Entry e;
  EXPECT_FALSE(q.TryPop(e));
  EXPECT_FALSE(q.Push(Cmd(5, {0, 0, 2, 7, 10}, 4)));
  EXPECT_FALSE(q.Push(Cmd(5, {0, 0, 2, 8, 10}, 4)));
  EXPECT_TRUE(q.Push(Cmd(5, {0, 0, 2, 7, 12}, 4)));
  ASSERT_TRUE(q.TryPop(e));
  EXPECT_EQ(e.cmd.cmd_data[3], 8);
  // The popped one is on its way: a new value of its target waits on its own.
  EXPECT_FALSE(q.Push(Cmd(5, {0, 0, 2, 8, 11}, 4)));
  EXPECT_EQ(q.Size(), 2u);
}

}  // namespace
