// Which notification types the controls raise for clicks, keys, the wheel and focus.
#include <QAbstractItemView>
#include <QApplication>
#include <QListWidgetItem>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "KitFixture.h"
#include "QtWait.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/MenuWnd.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/kit/SliderUI.h"

// Sends synthesized mouse, key and wheel input to real controls in a shown window and compares the
// notification types that come out. SetUp builds a new KitTestWnd for each test, and Get looks
// controls up in it by layout name. Whatever a control raises reaches KitTestWnd::Notify, which
// appends it to notes; TypesFrom then picks out one sender and drops focus types unless its second
// argument is true. Notes pile up until cleared, so a test clears them just before the step it
// wants to judge.
class ControlNotifyTest : public KitTest {
 protected:
  // The base SetUp has to run first: it loads the skin and the languages that Create builds the
  // layout from.
  void SetUp() override {
    KitTest::SetUp();
    wnd = std::make_unique<KitTestWnd>();
    ASSERT_TRUE(wnd->Create(nullptr, QStringLiteral("kit")));
    wnd->ShowWindow(true);
    // Qt gives a widget the keyboard focus only while its window is active, and many tests here
    // depend on real focus changes.
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    // Showing and activating may already have moved the focus, so each test starts from an empty
    // record.
    wnd->notes.clear();
  }
  template <typename T>
  T* Get(const char* name) {
    // FindControl gives null for an unknown name and also for a control of another type, so T must
    // match the layout. The check is EXPECT because ASSERT cannot be used in a function that
    // returns a value; the null is still handed back.
    T* c = wnd->FindControl<T>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  std::unique_ptr<KitTestWnd> wnd;
};

TEST_F(ControlNotifyTest, ButtonClickTakesTheFocusThenClicks) {
  auto* edt = Get<CEditUI>("edt");
  edt->setFocus();
  // Drops the edit's own "setfocus", so that only what the click causes is left.
  wnd->notes.clear();
  QTest::mouseClick(Get<CButtonUI>("btn"), Qt::LeftButton);
  // Leaving the edit comes first, so a typed value is committed before the click acts.
  EXPECT_EQ(wnd->TypesFrom("edt", true), QStringList{"killfocus"});
  EXPECT_EQ(wnd->TypesFrom("btn", true), (QStringList{"setfocus", "click"}));
  // The two filtered lists cannot show the order between senders; the first raw note can.
  EXPECT_EQ(wnd->notes.front().sender, "edt");
}

TEST_F(ControlNotifyTest, GroupedOptionsAreExclusiveAndTheSelectedOneStays) {
  auto* a = Get<COptionUI>("opt_a");
  auto* b = Get<COptionUI>("opt_b");
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->IsSelected());
  // The change of state is reported before the click that caused it.
  EXPECT_EQ(wnd->TypesFrom("opt_a"), (QStringList{"selectchanged", "click"}));

  wnd->notes.clear();
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  // The peer that loses the selection reports its change too, but no "click", since it was not the
  // one pressed.
  EXPECT_EQ(wnd->TypesFrom("opt_a"), QStringList{"selectchanged"});
  EXPECT_EQ(wnd->TypesFrom("opt_b"), (QStringList{"selectchanged", "click"}));

  wnd->notes.clear();
  QTest::mouseClick(b, Qt::LeftButton);  // clicking the selected one of a group changes nothing
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(wnd->TypesFrom("opt_b"), QStringList{"click"});
  EXPECT_TRUE(wnd->TypesFrom("opt_a").isEmpty());

  wnd->notes.clear();
  a->Selected(true, false);  // the program's choice is silent when asked to be
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(wnd->TypesFrom("opt_a"), QStringList{});
}

TEST_F(ControlNotifyTest, CheckBoxToggles) {
  auto* chk = Get<CCheckBoxUI>("chk");
  // Aimed 6 pixels from the left edge at half height; without a point QTest would click the centre
  // of the widget.
  QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2));
  EXPECT_TRUE(chk->IsSelected());
  QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2));
  EXPECT_FALSE(chk->IsSelected());
  // The notes were not cleared between the clicks, so this list covers both: one pair for
  // checking, one for unchecking.
  EXPECT_EQ(wnd->TypesFrom("chk"), (QStringList{"selectchanged", "click", "selectchanged", "click"}));
  wnd->notes.clear();
  chk->SetCheck(true);
  EXPECT_TRUE(wnd->Types().isEmpty());
}

// Where the knob of a slider is drawn now, to take it with the mouse.
static QPoint HandleCentre(CSliderUI* sld) {
  // The option is filled by hand because QSlider's own initStyleOption is protected. initFrom sets
  // only the general part, such as rectangle, state and direction; the style needs the range and
  // position below to place the handle.
  QStyleOptionSlider opt;
  opt.initFrom(sld);
  opt.orientation = sld->orientation();
  opt.minimum = sld->minimum();
  opt.maximum = sld->maximum();
  // The handle is placed by sliderPosition, which can differ from value during a drag when
  // tracking is off, so both are passed.
  opt.sliderPosition = sld->sliderPosition();
  opt.sliderValue = sld->value();
  opt.singleStep = sld->singleStep();
  opt.pageStep = sld->pageStep();
  opt.subControls = QStyle::SC_All;
  return sld->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, sld).center();
}

TEST_F(ControlNotifyTest, SliderMovesWhileDraggedAndChangesOnceWhenLetGo) {
  auto* sld = Get<CSliderUI>("sld");
  sld->SetValue(40);
  EXPECT_TRUE(wnd->Types().isEmpty()) << "the program's SetValue is silent";

  // Taken and let go where it was: no change, nothing raised.
  const QPoint at = HandleCentre(sld);
  // Pressing the centre of the handle and releasing at the same point gives a drag of zero pixels.
  QTest::mousePress(sld, Qt::LeftButton, {}, at);
  QTest::mouseRelease(sld, Qt::LeftButton, {}, at);
  EXPECT_EQ(wnd->TypesFrom("sld"), QStringList{});
  EXPECT_EQ(sld->GetValue(), 40);

  // The point is still on the handle, because the press and release above left the value at 40.
  QTest::mousePress(sld, Qt::LeftButton, {}, at);
  QTest::mouseMove(sld, at + QPoint(20, 0));
  QTest::mouseMove(sld, at + QPoint(40, 0));
  QTest::mouseRelease(sld, Qt::LeftButton, {}, at + QPoint(40, 0));
  const QStringList types = wnd->TypesFrom("sld");
  // One move and the final change are the least a drag can give; the count of moves depends on how
  // the pixels map to values, so it is not fixed.
  ASSERT_GE(types.size(), 2);
  EXPECT_EQ(types.count("valuechanged"), 1);
  EXPECT_EQ(types.last(), "valuechanged");
  // With exactly one "valuechanged", and that one last, this leaves no room for a third type.
  // Three notes, for example, must be two "movevaluechanged" and then one "valuechanged".
  EXPECT_EQ(types.count("movevaluechanged"), types.size() - 1);
  EXPECT_GT(sld->GetValue(), 40);

  wnd->notes.clear();
  sld->setFocus();
  const int before = sld->GetValue();
  // A key step has no drag phase, so it gives the final type alone and moves the value by one.
  QTest::keyClick(sld, Qt::Key_Right);
  EXPECT_EQ(wnd->TypesFrom("sld"), QStringList{"valuechanged"});
  EXPECT_EQ(sld->GetValue(), before + 1);
}

TEST_F(ControlNotifyTest, EditRaisesStepTypesForKeysAndWheel) {
  auto* edt = Get<CEditUI>("edt");
  // Both the main Return key and the keypad Enter map to the same type.
  const struct {
    Qt::Key key;
    const char* type;
  } keys[] = {{Qt::Key_Up, "valuechangedup"},     {Qt::Key_Down, "valuechangeddown"},
              {Qt::Key_Left, "valuechangedleft"}, {Qt::Key_Right, "valuechangedright"},
              {Qt::Key_Return, "return"},         {Qt::Key_Enter, "return"}};
  edt->setFocus();
  for (const auto& k : keys) {
    wnd->notes.clear();
    QTest::keyClick(edt, k.key);
    // The whole list is compared, so a second type for the same key would fail as well.
    EXPECT_EQ(wnd->TypesFrom("edt"), QStringList{k.type}) << k.type;
  }
  // 120 is one wheel notch in Qt's angle units; a positive delta turns away from the user and
  // counts as up.
  for (const int dy : {120, -120}) {
    wnd->notes.clear();
    QWheelEvent wheel(QPointF(5, 5), edt->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the edit, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(edt, &wheel);
    EXPECT_EQ(wnd->TypesFrom("edt"), QStringList{dy > 0 ? "valuechangedup" : "valuechangeddown"});
  }
  wnd->notes.clear();
  QTest::keyClicks(edt, "5");
  EXPECT_TRUE(wnd->TypesFrom("edt").isEmpty()) << "typing raises nothing";
  EXPECT_EQ(edt->GetText(), edt->text()) << "typed text is the written text";
  // Qt's setText and the kit's SetText differ here. The first makes the string both the shown and
  // the written text, while the second shows the resolved text and keeps the reference for
  // GetText.
  edt->setText("${hello}");
  EXPECT_EQ(edt->GetText(), "${hello}");
  edt->SetText("${hello}");
  EXPECT_EQ(edt->text(), "Hello again");
  EXPECT_EQ(edt->GetText(), "${hello}") << "showing the resolved text keeps the written one";
}

TEST_F(ControlNotifyTest, FocusMovesRaiseKillAndSetFocus) {
  auto* edt = Get<CEditUI>("edt");
  auto* edt2 = Get<CEditUI>("edt2");
  edt->setFocus();
  wnd->notes.clear();
  edt2->setFocus();
  // ASSERT, because the lines below index both entries. The raw notes are read so that the order
  // across the two edits is checked: leaving first, then entering.
  ASSERT_EQ(wnd->notes.size(), 2u);
  EXPECT_EQ(wnd->notes[0].type, "killfocus");
  EXPECT_EQ(wnd->notes[0].sender, "edt");
  EXPECT_EQ(wnd->notes[1].type, "setfocus");
  EXPECT_EQ(wnd->notes[1].sender, "edt2");
}

TEST_F(ControlNotifyTest, ComboRaisesItemSelectForTheUsersChoiceOnly) {
  auto* cmb = Get<CComboUI>("cmb");
  ASSERT_EQ(cmb->GetCount(), 2);
  EXPECT_EQ(cmb->GetItemName(1), "second");
  EXPECT_EQ(cmb->FindItem("second"), 1);
  // SelectItem without a second argument is a silent change by the program.
  cmb->SelectItem(0);
  EXPECT_TRUE(wnd->TypesFrom("cmb").isEmpty());
  cmb->setFocus();
  wnd->notes.clear();
  // The step starts from row 0, selected above, and so lands on row 1.
  QTest::keyClick(cmb, Qt::Key_Down);
  EXPECT_EQ(cmb->GetCurSel(), 1);
  EXPECT_EQ(wnd->TypesFrom("cmb"), QStringList{"itemselect"});

  // Chosen in the drop-down list: another item raises "itemselect", the same item nothing.
  for (const auto& [row, raised] : {std::pair{0, true}, std::pair{0, false}}) {
    // Row 1 is current on entering the loop, so the first pass picks another item. The second pass
    // picks row 0 again, which is already current, and must raise nothing.
    wnd->notes.clear();
    cmb->showPopup();
    QAbstractItemView* list = cmb->view();
    // The row's rectangle is read and clicked only once the list is on screen.
    WAIT_TRUE(list->isVisible(), 2000);
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    WAIT_TRUE(!list->isVisible(), 2000);
    EXPECT_EQ(cmb->GetCurSel(), row);
    EXPECT_EQ(wnd->TypesFrom("cmb"), raised ? QStringList{"itemselect"} : QStringList{}) << row;
  }
  cmb->SetItemVisible(0, false);
  EXPECT_FALSE(cmb->IsItemVisible(0));
  EXPECT_TRUE(cmb->IsItemVisible(1));
}

TEST_F(ControlNotifyTest, ListRaisesItemClickAndItemActivate) {
  auto* lst = Get<CListUI>("lst");
  lst->AddItem("row0", "${hello}");
  lst->AddItem("row1", "plain");
  EXPECT_EQ(lst->item(0)->text(), "Hello again");
  const QRect r = lst->visualItemRect(lst->item(1));
  // Item views take mouse input in their viewport, and visualItemRect is given in the same
  // coordinates.
  QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, r.center());
  ASSERT_FALSE(wnd->TypesFrom("lst").isEmpty());
  // Only the first type is fixed here; the test leaves open what may follow the click.
  EXPECT_EQ(wnd->TypesFrom("lst").first(), "itemclick");
  wnd->notes.clear();
  lst->setFocus();
  // Makes row 1 current for Return to activate. The notes were cleared before this, so the final
  // list also shows that this call raises nothing.
  lst->setCurrentRow(1);
  QTest::keyClick(lst, Qt::Key_Return);
  EXPECT_EQ(wnd->TypesFrom("lst"), QStringList{"itemactivate"});
}

TEST_F(ControlNotifyTest, StateAndUserDataOfAControl) {
  CControlUI* btn = wnd->FindControl("btn");
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->GetUserData(), "7");
  EXPECT_EQ(btn->GetUserDataInt(), 7);
  // Parsing skips the leading space, takes the sign and digits, and stops at the first other
  // character: " -12x" gives -12. Text without a leading number gives 0.
  btn->SetUserData(" -12x");
  EXPECT_EQ(btn->GetUserDataInt(), -12);
  btn->SetUserData("x");
  EXPECT_EQ(btn->GetUserDataInt(), 0);
  btn->SetVisible(false);
  EXPECT_FALSE(btn->IsVisible());
  btn->SetEnabled(false);
  EXPECT_FALSE(btn->IsEnabled());
  wnd->notes.clear();  // hiding a focused control moves the focus: that is not what is tested here
  QTest::mouseClick(btn->GetWidget(), Qt::LeftButton);
  EXPECT_TRUE(wnd->Types().isEmpty()) << "a hidden, disabled button raises nothing";
  EXPECT_EQ(wnd->FindControl("no_such_control"), nullptr);
  EXPECT_EQ(wnd->FindControl<CEditUI>("btn"), nullptr) << "found by name, but not an edit";
}

TEST_F(ControlNotifyTest, HiddenComboItemsAreSkippedByKeysAndWheel) {
  auto* cmb = Get<CComboUI>("cmb");
  cmb->RemoveAll();
  for (const char* name : {"source_opt", "source_aux", "source_low", "source_hi", "source_dmp"})
    cmb->AddItem(name, name);
  // Hides index 1 in the middle and index 4 at the end, so the shown items are 0, 2 and 3, and
  // "source_hi" is the last one that can be reached.
  cmb->SetItemVisible(1, false);
  cmb->SetItemVisible(4, false);
  cmb->SelectItem(0);
  cmb->setFocus();
  auto wheel = [&](int dy) {
    QWheelEvent e(QPointF(5, 5), cmb->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(cmb, &e);
  };
  // The steps form one walk, each starting where the one before ended, so their order matters. The
  // index goes 0, 2, 3, stays at 3 for three steps, then 0, 2, 2, 0, 0. The two wheel events of 60
  // add up to one notch of 120. The letter S begins all five names, hidden ones included, and
  // still must not move the selection.
  const struct {
    const char* what;
    std::function<void()> act;
    const char* selected;
    bool raised;
  } steps[] = {
      {"Down skips the hidden aux", [&] { QTest::keyClick(cmb, Qt::Key_Down); }, "source_low", true},
      {"Down", [&] { QTest::keyClick(cmb, Qt::Key_Down); }, "source_hi", true},
      {"Down at the last shown item stays", [&] { QTest::keyClick(cmb, Qt::Key_Down); }, "source_hi", false},
      {"wheel down at the last shown item stays", [&] { wheel(-120); }, "source_hi", false},
      {"End goes to the last shown item", [&] { QTest::keyClick(cmb, Qt::Key_End); }, "source_hi", false},
      {"Home", [&] { QTest::keyClick(cmb, Qt::Key_Home); }, "source_opt", true},
      {"wheel down skips aux", [&] { wheel(-120); }, "source_low", true},
      {"half a notch does nothing", [&] { wheel(60); }, "source_low", false},
      {"the other half moves up, over aux", [&] { wheel(60); }, "source_opt", true},
      {"a letter does not jump to a hidden item", [&] { QTest::keyClick(cmb, Qt::Key_S); }, "source_opt", false},
  };
  for (const auto& s : steps) {
    wnd->notes.clear();
    s.act();
    EXPECT_EQ(cmb->GetItemName(cmb->GetCurSel()), s.selected) << s.what;
    // A step that leaves the selection where it was must raise nothing, even if the key or wheel
    // was handled.
    EXPECT_EQ(wnd->TypesFrom("cmb"), s.raised ? QStringList{"itemselect"} : QStringList{}) << s.what;
  }
}

TEST_F(ControlNotifyTest, WheelStepsAreSummedToOneStepPerNotch) {
  auto* edt = Get<CEditUI>("edt");
  // A step is due for each full 120 of summed delta: 8 x 15 is 120 and gives one, 240 gives two,
  // and -60 - 59 is -119 and gives none. In the last case the 90 is dropped when the direction
  // turns, so -60 - 60 makes one step down; a plain sum would be -30 and give nothing.
  const struct {
    std::vector<int> deltas;
    QStringList raised;
  } cases[] = {
      {{15, 15, 15, 15, 15, 15, 15, 15}, {"valuechangedup"}},  // one touchpad notch in eight events
      {{120}, {"valuechangedup"}},
      {{240}, {"valuechangedup", "valuechangedup"}},
      {{-60, -59}, {}},
      {{-60, -60}, {"valuechangeddown"}},
      {{90, -60, -60}, {"valuechangeddown"}},  // turning back starts a new count
  };
  for (const auto& c : cases) {
    // A fresh count for each case: the focus leaving ends a gesture.
    Get<CEditUI>("edt2")->setFocus();
    // Focus returns only after the other edit has had it. The fourth case ends at -119, which
    // would otherwise carry over into the fifth.
    edt->setFocus();
    wnd->notes.clear();
    for (const int dy : c.deltas) {
      QWheelEvent wheel(QPointF(5, 5), edt->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(edt, &wheel);
    }
    EXPECT_EQ(wnd->TypesFrom("edt"), c.raised) << c.deltas.size() << " events from " << c.deltas.front();
  }
}

TEST_F(ControlNotifyTest, OnlyPlainLeftAndRightWalkTheFields) {
  auto* edt = Get<CEditUI>("edt");
  edt->setFocus();
  // The keypad modifier only tells which arrow key was pressed, so it counts as plain. With Shift
  // or Control the arrows belong to text editing, such as selecting or moving by word, and must
  // not leave the field.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QStringList raised;
  } cases[] = {
      {Qt::Key_Right, Qt::NoModifier, {"valuechangedright"}},
      {Qt::Key_Left, Qt::KeypadModifier, {"valuechangedleft"}},
      {Qt::Key_Right, Qt::ShiftModifier, {}},
      {Qt::Key_Left, Qt::ShiftModifier, {}},
      {Qt::Key_Left, Qt::ControlModifier, {}},
  };
  for (const auto& c : cases) {
    wnd->notes.clear();
    QTest::keyClick(edt, c.key, c.mods);
    EXPECT_EQ(wnd->TypesFrom("edt"), c.raised) << c.key << " with " << c.mods;
  }
}

TEST_F(ControlNotifyTest, FocusVisitingAMenuOrAnotherWindowRaisesNothing) {
  auto* edt = Get<CEditUI>("edt");
  edt->setFocus();
  ASSERT_TRUE(edt->hasFocus());
  wnd->notes.clear();

  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(wnd.get(), "xml/test_menu.xml"));
  // The popup takes the keyboard while it is open; the edit should get it back without either
  // focus type being raised.
  menu.ShowAt(Get<CButtonUI>("btn"));
  WAIT_TRUE(menu.GetMenu()->isVisible(), 2000);
  menu.Close();
  WAIT_TRUE(edt->hasFocus(), 2000);
  EXPECT_EQ(wnd->TypesFrom("edt", true), QStringList{}) << "a menu opened and closed";

  KitTestWnd other;
  ASSERT_TRUE(other.Create(nullptr, "other"));
  other.ShowWindow(true);
  other.activateWindow();
  // Activation goes through the window system and may arrive later, so every switch is waited for
  // before the next step.
  WAIT_TRUE(QApplication::activeWindow() == &other, 2000);
  wnd->activateWindow();
  WAIT_TRUE(edt->hasFocus(), 2000);
  // The notes have not been cleared since the start, so this covers the menu and the window visit
  // together.
  EXPECT_EQ(wnd->TypesFrom("edt", true), QStringList{}) << "another window came and went";

  // Away again, and the focus comes back to another control: the one that left is left now.
  other.activateWindow();
  WAIT_TRUE(QApplication::activeWindow() == &other, 2000);
  // The window is inactive now, so this only chooses which widget gets the focus when the window
  // is activated again.
  Get<CEditUI>("edt2")->setFocus();
  wnd->activateWindow();
  WAIT_TRUE(Get<CEditUI>("edt2")->hasFocus(), 2000);
  // The edit's "killfocus" is raised once, for the real move to the other edit, and not once per
  // visit elsewhere.
  EXPECT_EQ(wnd->TypesFrom("edt", true), QStringList{"killfocus"});
  EXPECT_EQ(wnd->TypesFrom("edt2", true), QStringList{"setfocus"});
}

TEST_F(ControlNotifyTest, ClosingCommitsTheFocusedFieldBeforeTheCloseSteps) {
  auto* edt = Get<CEditUI>("edt");
  edt->setFocus();
  ASSERT_TRUE(edt->hasFocus());
  wnd->notes.clear();
  wnd->Close(1);
  // Runs the event loop briefly, so that closing work posted to it is done before the notes are
  // read.
  QTest::qWait(10);
  QStringList seen;
  // Gives "type sender", or the type alone where the sender is empty, as in the "close" mark that
  // KitTestWnd::OnClose adds.
  for (const auto& n : wnd->notes) seen << n.type + (n.sender.isEmpty() ? "" : " " + n.sender);
  EXPECT_EQ(seen, (QStringList{"killfocus edt", "close"}));
}
