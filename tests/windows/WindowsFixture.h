#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

#include "ScriptedDialogs.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/WindowImplBase.h"
#include "ui/windows/Skin.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// Runs fn on the next modal window once its modal run has started. A check that fails inside fn
// closes the window (result 0), so that the test goes on to report it instead of waiting on a
// window nobody will close.
inline void WhenModal(std::function<void(WindowImplBase&)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    auto* w = qobject_cast<WindowImplBase*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->IsModalRunning()) return;
    timer->stop();
    timer->deleteLater();
    const bool failedBefore = ::testing::Test::HasFailure();
    fn(*w);
    if (!failedBefore && ::testing::Test::HasFailure() && w->IsModalRunning()) w->Close(0);
  });
  timer->start();
}

// Clicks a control of a window as the user would.
inline void ClickOn(WindowImplBase& w, const char* name) {
  CControlUI* c = w.FindControl(QString::fromLatin1(name));
  ASSERT_NE(c, nullptr) << name;
  QTest::mouseClick(c->GetWidget(), Qt::LeftButton, {}, QPoint(6, c->GetWidget()->height() / 2));
}

// The compiled-in skin with English current.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitSkinResources(QString()));
    LanguageManager& lan = LanguageManager::Instance();
    lan.ResetForTests();
    ASSERT_TRUE(lan.Register("cn_zh", "lan/lan_cn.xml"));
    ASSERT_TRUE(lan.Register("en", "lan/lan_en.xml"));
    lan.Select("en");
  }
  void TearDown() override { LanguageManager::Instance().ResetForTests(); }
};
