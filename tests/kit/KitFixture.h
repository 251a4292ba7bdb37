#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "ui/kit/LanguageManager.h"
#include "ui/kit/SkinResources.h"
#include "ui/kit/WindowImplBase.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// A window on the test layout that records what reaches it.
class KitTestWnd : public WindowImplBase {
 public:
  struct Seen {
    QString type;
    QString sender;
  };
  // The layout id to build, and work for InitWindow (run while the window initialises).
  QString skin = QStringLiteral("XML_KIT_TEST");
  std::function<void(KitTestWnd&)> onInit;
  std::vector<Seen> notes;
  std::vector<uint32_t> messages;
  std::vector<std::thread::id> messageThreads;
  std::vector<std::string> menuItems;
  std::vector<int> timers;
  QStringList factoryAsked;

  QStringList Types() const {
    QStringList t;
    for (const Seen& s : notes) t << s.type;
    return t;
  }
  // What one control raised, leaving out focus changes unless asked for.
  QStringList TypesFrom(const QString& sender, bool withFocus = false) const {
    QStringList t;
    for (const Seen& s : notes) {
      const bool focus = s.type == "setfocus" || s.type == "killfocus";
      if (s.sender == sender && (withFocus || !focus)) t << s.type;
    }
    return t;
  }

 protected:
  QString GetSkinFile() const override { return skin; }
  void InitWindow() override {
    if (onInit) onInit(*this);
  }
  QString GetWindowClassName() const override { return QStringLiteral("KitTestWnd"); }
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType, msg.pSender != nullptr ? msg.pSender->GetName() : QString()});
    WindowImplBase::Notify(msg);
  }
  void HandleMessage(platform::Message& msg, bool& handled) override {
    messages.push_back(msg.id);
    messageThreads.push_back(std::this_thread::get_id());
    if (const auto* cmd = msg.RecordAs<MenuCommand>()) menuItems.push_back(cmd->szName);
    handled = true;
  }
  CControlUI* CreateControl(const QString& className, QWidget*) override {
    factoryAsked << className;
    return nullptr;
  }
  void OnTimer(int id) override { timers.push_back(id); }
  // The close steps, as a mark among the notifications.
  void OnClose() override { notes.push_back({QStringLiteral("close"), QString()}); }
};

// Skin from the test data folder (the override path), both test languages, English current.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SkinResources::Instance().Init(QStringLiteral(TEST_SKIN_DIR)));
    LanguageManager& lan = LanguageManager::Instance();
    lan.ResetForTests();
    ASSERT_TRUE(lan.Register(QStringLiteral("cn_zh"), QStringLiteral("lan/cn.xml")));
    ASSERT_TRUE(lan.Register(QStringLiteral("en"), QStringLiteral("lan/en.xml")));
    ASSERT_TRUE(lan.Select(QStringLiteral("en")));
  }
  void TearDown() override { LanguageManager::Instance().ResetForTests(); }
};
