// What the program does to controls is silent unless it asks; the window raises nothing while it
// initialises or while it holds its notifications; buttons keep a selected state.
#include <QTest>
#include <functional>
#include <memory>

#include "KitFixture.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

// Changes controls from code in a shown window and checks that KitTestWnd records only what the
// call asked for. It also covers which state a click or Activate leaves behind, and how holds on
// the window suppress notifications, both explicitly and while Create runs. The members are public
// because the lambdas in the table test reach them through a ProgramChangeTest reference, which
// protected access would not allow. That test also calls SetUp again for each case, so SetUp must
// be able to replace an existing window.
class ProgramChangeTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    wnd = std::make_unique<KitTestWnd>();
    ASSERT_TRUE(wnd->Create(nullptr, QStringLiteral("kit")));
    wnd->ShowWindow(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    wnd->notes.clear();
  }
  template <typename T>
  T* Get(const char* name) {
    T* c = wnd->FindControl<T>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  std::unique_ptr<KitTestWnd> wnd;
};

TEST_F(ProgramChangeTest, ChangesMadeByCodeRaiseOnlyWhatTheyAskFor) {
  // The changes are made directly, without user input, and raised lists every note of the window,
  // whoever sent it. Asking to notify is not enough by itself: SetValue(30, true) raises nothing
  // because the slider is already at 30.
  const struct {
    const char* what;
    std::function<void(ProgramChangeTest&)> change;
    QStringList raised;  // "sender:type", in order
  } cases[] = {
      {"silent option deselects its group peer silently",
       [](ProgramChangeTest& t) {
         t.Get<COptionUI>("opt_b")->Selected(true);
         t.Get<COptionUI>("opt_a")->Selected(true, false);
       },
       {}},
      {"option asked to notify, and so does the peer it deselects",
       [](ProgramChangeTest& t) {
         // Silent, and only there to give the next call a peer to deselect. The peer's change is
         // then reported first, before that of the option being selected.
         t.Get<COptionUI>("opt_b")->Selected(true);
         t.Get<COptionUI>("opt_a")->Selected(true, true);
       },
       {"opt_b:selectchanged", "opt_a:selectchanged"}},
      {"slider range clamps the value",
       [](ProgramChangeTest& t) {
         auto* s = t.Get<CSliderUI>("sld");
         s->SetValue(40);
         // The value 40 lies below this new minimum, and the maximum of 50 set next lies below the
         // minimum; both force corrections, and none of them may be reported.
         s->SetMinValue(60);
         s->SetMaxValue(50);
       },
       {}},
      {"slider through Qt's own setters",
       [](ProgramChangeTest& t) {
         t.Get<CSliderUI>("sld")->setValue(77);
         // 77 lies outside the new range, so Qt itself changes the value to 10.
         t.Get<CSliderUI>("sld")->setRange(0, 10);
       },
       {}},
      {"slider asked to notify",
       [](ProgramChangeTest& t) { t.Get<CSliderUI>("sld")->SetValue(12, true); },
       {"sld:valuechanged"}},
      {"slider asked to notify without a change",
       [](ProgramChangeTest& t) { t.Get<CSliderUI>("sld")->SetValue(30, true); },
       {}},
      {"combo cleared", [](ProgramChangeTest& t) { t.Get<CComboUI>("cmb")->RemoveAll(); }, {}},
      {"combo through Qt's clear and removeItem",
       [](ProgramChangeTest& t) {
         auto* c = t.Get<CComboUI>("cmb");
         c->removeItem(0);
         c->clear();
       },
       {}},
      {"combo item added to an empty combo",
       [](ProgramChangeTest& t) {
         auto* c = t.Get<CComboUI>("cmb");
         c->RemoveAll();
         // QComboBox makes the first item added to an empty box current by itself, which changes
         // the selection without a user.
         c->AddItem("x", "${hello}");
       },
       {}},
      {"combo selection asked to notify",
       [](ProgramChangeTest& t) { t.Get<CComboUI>("cmb")->SelectItem(1, true); },
       {"cmb:itemselect"}},
      {"check box through Qt's setChecked",
       [](ProgramChangeTest& t) { t.Get<CCheckBoxUI>("chk")->setChecked(true); },
       {}},
      {"check box asked to notify",
       [](ProgramChangeTest& t) { t.Get<CCheckBoxUI>("chk")->SetCheck(true, true); },
       {"chk:selectchanged"}},
  };
  for (const auto& c : cases) {
    // Builds a new window for each case, so no selection, value or note carries over from the one
    // before.
    SetUp();
    c.change(*this);
    QStringList raised;
    for (const auto& n : wnd->notes) raised << n.sender + ":" + n.type;
    EXPECT_EQ(raised, c.raised) << c.what;
  }
}

TEST_F(ProgramChangeTest, ButtonKeepsTheSelectedStateTheProgramGivesIt) {
  auto* btn = Get<CButtonUI>("btn");
  EXPECT_FALSE(btn->IsSelected());
  btn->Selected(true);
  EXPECT_TRUE(btn->IsSelected());
  EXPECT_TRUE(wnd->Types().isEmpty());
  QTest::mouseClick(btn, Qt::LeftButton);
  EXPECT_TRUE(btn->IsSelected()) << "a click does not toggle a button";
  EXPECT_EQ(wnd->TypesFrom("btn"), QStringList{"click"});
  wnd->notes.clear();
  btn->Selected(false, true);
  EXPECT_FALSE(btn->IsSelected());
  EXPECT_EQ(wnd->TypesFrom("btn"), QStringList{"selectchanged"});
  wnd->notes.clear();
  EXPECT_TRUE(btn->Activate());
  EXPECT_EQ(wnd->TypesFrom("btn"), QStringList{"click"}) << "Activate stands in for the user's click";
  // Activate follows the rule for a real click: on a disabled button it does nothing and returns
  // false.
  btn->SetEnabled(false);
  EXPECT_FALSE(btn->Activate());
}

TEST_F(ProgramChangeTest, SelectorsWithoutAutoSelectAreTheProgramsToSelect) {
  auto* a = Get<COptionUI>("sel_a");
  auto* b = Get<COptionUI>("sel_b");
  // The rest of the test relies on the layout having turned automatic selection off for these two.
  ASSERT_FALSE(a->IsAutoSelect());
  // The current channel and its link partner are selected together.
  a->Selected(true);
  // Must not deselect the first one, as it would between grouped options.
  b->Selected(true);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->IsSelected()) << "the click leaves the state to the program";
  EXPECT_EQ(wnd->TypesFrom("sel_b"), QStringList{"click"});
  wnd->notes.clear();
  // Here Activate reports the click and leaves the selection as it was.
  EXPECT_TRUE(a->Activate());
  EXPECT_EQ(wnd->TypesFrom("sel_a"), QStringList{"click"});
  EXPECT_TRUE(a->IsSelected());

  // A plain option's Activate toggles it as a click would.
  auto* opt = Get<COptionUI>("opt_a");
  wnd->notes.clear();
  EXPECT_TRUE(opt->Activate());
  EXPECT_TRUE(opt->IsSelected());
  EXPECT_EQ(wnd->TypesFrom("opt_a"), (QStringList{"selectchanged", "click"}));
}

TEST_F(ProgramChangeTest, HeldNotificationsAreDroppedUntilTheLastHoldEnds) {
  auto* btn = Get<CButtonUI>("btn");
  {
    WindowImplBase::NotifyHold outer(wnd.get());
    {
      WindowImplBase::NotifyHold inner(wnd.get());
      // Both this asked-for change and the click below would be raised if no hold were active.
      Get<CSliderUI>("sld")->SetValue(5, true);
      QTest::mouseClick(btn, Qt::LeftButton);
    }
    // The inner hold ended with its block, but the outer one still counts.
    EXPECT_TRUE(wnd->IsNotifyHeld()) << "holds nest";
    Get<CComboUI>("cmb")->SelectItem(1, true);
    EXPECT_TRUE(wnd->Types().isEmpty());
  }
  EXPECT_FALSE(wnd->IsNotifyHeld());
  QTest::mouseClick(btn, Qt::LeftButton);
  // The notes were never cleared, so a single "click" also proves that what happened during the
  // hold was dropped and not delivered late.
  EXPECT_EQ(wnd->TypesFrom("btn"), QStringList{"click"});
  // If the count could reach -1, the hold on the next line would only bring it back to 0 and the
  // window would not be held.
  wnd->HoldNotify(false);  // one release too many does not go below zero
  wnd->HoldNotify(true);
  EXPECT_TRUE(wnd->IsNotifyHeld());
  wnd->HoldNotify(false);
}

TEST_F(ProgramChangeTest, NothingIsRaisedUntilInitWindowHasReturned) {
  // A window of its own, because onInit must be set before Create runs InitWindow.
  KitTestWnd w;
  bool heldDuringInit = false;
  w.onInit = [&heldDuringInit](KitTestWnd& self) {
    heldDuringInit = self.IsNotifyHeld();
    // What an initialisation does even when it asks for notifications, and a sub-layout.
    self.FindControl<COptionUI>("opt_a")->Selected(true, true);
    self.FindControl<CSliderUI>("sld")->SetValue(9, true);
    self.FindControl<CComboUI>("cmb")->SelectItem(1, true);
    self.BuildSubLayout("holder", "xml/sub.xml");
  };
  ASSERT_TRUE(w.Create(nullptr, "init"));
  EXPECT_TRUE(heldDuringInit);
  EXPECT_TRUE(w.FindControl<CCheckBoxUI>("chk_on")->IsSelected()) << "the layout's checked state";
  // Covers every sender and the focus types too, so neither the building of the layout nor the
  // calls in onInit got through.
  EXPECT_EQ(w.Types(), QStringList{});
  EXPECT_FALSE(w.IsNotifyHeld());
  // The same kind of call now raises its type, which shows that the silence came from the hold.
  // Row 1 was selected during the initialisation, so row 0 is a real change.
  w.FindControl<CComboUI>("cmb")->SelectItem(0, true);
  EXPECT_EQ(w.Types(), QStringList{"itemselect"});
}
