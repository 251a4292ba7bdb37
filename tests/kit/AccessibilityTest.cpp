// What a screen reader hears of the kit's controls, and the keyboard: Enter, Esc, tab order.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "KitFixture.h"
#include "QtWait.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"

namespace {

// The part of a control's accessible role and state that the role table compares, used both for
// the expected values and for what was read.
struct Heard {
  QAccessible::Role role;
  bool checkable;
  bool checked;
  bool pressed;
};

// A widget without an accessible interface yields NoRole, which matches no row of the table, so
// the test fails on the role instead of dereferencing null. The state flags are integer
// bit-fields; bool() keeps the braced initialisation from being a narrowing conversion.
Heard HeardOf(QWidget* w) {
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(w);
  if (acc == nullptr) return {QAccessible::NoRole, false, false, false};
  const QAccessible::State s = acc->state();
  return {acc->role(), bool(s.checkable), bool(s.checked), bool(s.pressed)};
}

QString NameOf(QWidget* w) {
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(w);
  return acc != nullptr ? acc->text(QAccessible::Name) : QString();
}

// Sends the key straight to w, whichever widget has the focus; tests that depend on the focus call
// setFocus first.
void Press(QWidget* w, int key) {
  QTest::keyClick(w, static_cast<Qt::Key>(key));
}

}  // namespace

using AccessibilityTest = KitTest;

// Buttons keep a selected state for the program's own logic; what they are announced as comes
// from their role, never from that state.
TEST_F(AccessibilityTest, ButtonsAreAnnouncedInTheirRoleWithTheirState) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "roles"));
  auto* toggleBtn = new CButtonUI(&wnd);
  toggleBtn->SetButtonRole(ButtonRole::kToggle);
  auto* checkOpt = new COptionUI(&wnd);
  // Without this property an ungrouped option is expected as a Button (the "sel_a" row); with it,
  // as a CheckBox.
  checkOpt->setProperty("accRole", "check");
  auto* radio = new CRadioUI(&wnd);
  // Expected announcements. In the Button role a selected toggle is both checked and pressed,
  // while check boxes and radio buttons are checked but not pressed. The first row is the telling
  // one: the plain button is selected, yet must be heard as neither checkable nor checked.
  const struct {
    const char* what;
    CControlUI* control;
    bool selected;
    Heard heard;
  } cases[] = {
      {"plain button, selected by the program",
       wnd.FindControl("btn"),
       true,
       {QAccessible::Button, false, false, false}},
      {"plain button", wnd.FindControl("btn"), false, {QAccessible::Button, false, false, false}},
      {"button that stays down", toggleBtn, true, {QAccessible::Button, true, true, true}},
      {"button that stays down, up", toggleBtn, false, {QAccessible::Button, true, false, false}},
      {"grouped option", wnd.FindControl("opt_a"), true, {QAccessible::RadioButton, true, true, false}},
      {"grouped option, not chosen", wnd.FindControl("opt_b"), false, {QAccessible::RadioButton, true, false, false}},
      {"option", wnd.FindControl("sel_a"), true, {QAccessible::Button, true, true, true}},
      {"option as a check box", checkOpt, true, {QAccessible::CheckBox, true, true, false}},
      {"check box", wnd.FindControl("chk"), true, {QAccessible::CheckBox, true, true, false}},
      {"radio button", radio, true, {QAccessible::RadioButton, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.control, nullptr);
    // Set in every row, also to false, because "btn" and toggleBtn each appear twice and would
    // otherwise carry over the state of the row before.
    c.control->Selected(c.selected);
    EXPECT_EQ(c.control->IsSelected(), c.selected) << "the kit keeps the state";
    const Heard h = HeardOf(c.control->GetWidget());
    EXPECT_EQ(h.role, c.heard.role);
    EXPECT_EQ(h.checkable, c.heard.checkable);
    EXPECT_EQ(h.checked, c.heard.checked);
    EXPECT_EQ(h.pressed, c.heard.pressed);
  }
}

TEST_F(AccessibilityTest, ScreenReaderActionsActAsTheUserWould) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "actions"));
  QWidget* btn = wnd.FindControl("btn")->GetWidget();
  // Kept for the whole test: after the button is disabled, the same interface is asked again and
  // must answer for the new state.
  QAccessibleActionInterface* press = QAccessible::queryAccessibleInterface(btn)->actionInterface();
  ASSERT_NE(press, nullptr);
  EXPECT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(wnd.TypesFrom("btn"), QStringList{"click"});

  QWidget* opt = wnd.FindControl("opt_b")->GetWidget();
  QAccessibleActionInterface* toggle = QAccessible::queryAccessibleInterface(opt)->actionInterface();
  ASSERT_TRUE(toggle->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  toggle->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(wnd.FindControl("opt_b")->IsSelected());
  // The order counts: the selection change is reported before the click.
  EXPECT_EQ(wnd.TypesFrom("opt_b"), (QStringList{"selectchanged", "click"}));

  btn->setEnabled(false);
  EXPECT_FALSE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Calls the action although it is no longer offered. The notes were not cleared, so the single
  // "click" expected below is the one from the first press.
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(wnd.TypesFrom("btn"), QStringList{"click"}) << "a disabled button does nothing";
}

TEST_F(AccessibilityTest, ComboIsNamedByItsNameAndValuedByItsItem) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "combo"));
  auto* combo = wnd.FindControl<CComboUI>("cmb");
  combo->SetAccessibleText("${hello}");
  combo->SelectItem(1);
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(combo);
  EXPECT_EQ(acc->role(), QAccessible::ComboBox);
  EXPECT_EQ(acc->text(QAccessible::Name), LanguageManager::Instance().Resolve("${hello}"));
  EXPECT_EQ(acc->text(QAccessible::Value), combo->currentText());
  // Guards against a combo that reads its current item as its name, which would leave the user
  // without the purpose of the box.
  EXPECT_NE(acc->text(QAccessible::Name), acc->text(QAccessible::Value));
}

TEST_F(AccessibilityTest, ListRowsReadTheirOwnTextAndFollowTheLanguage) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "list"));
  auto* list = wnd.FindControl<CListUI>("lst");
  // The visible text is padded with figure and en spaces; the name expected below contains none of
  // them, so it has to come from the accessible text.
  list->AddItem("row0", QString::fromUtf8("\u2007"
                                          "1\u2002\u2002Night"));
  // An argument holding a placeholder stays as typed.
  list->SetItemAccessibleText(0, "${band_gain}", {"%2", "Night"});
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(acc, nullptr);
  // Looks the row up by role, as the list may have other accessible children, and reads the name
  // afresh on each call. Without a row the result is empty and the comparison fails.
  auto rowName = [&] {
    for (int i = 0; i < acc->childCount(); ++i) {
      QAccessibleInterface* child = acc->child(i);
      if (child != nullptr && child->role() == QAccessible::ListItem) return child->text(QAccessible::Name);
    }
    return QString();
  };
  // Filling in the arguments one after the other would replace the "%2" just inserted, giving
  // "Band Night gain of Night".
  EXPECT_EQ(rowName(), "Band %2 gain of Night");
  // The accessible text is not set again after this, so the row must hold on to the key and its
  // arguments rather than the resolved English sentence.
  LanguageManager::Instance().Select("cn_zh");
  EXPECT_EQ(rowName(), QString::fromUtf8("频段 %2 增益 Night"));
}

TEST_F(AccessibilityTest, EnterPressesTheFocusedOrTheDefaultButtonAndEscCloses) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "keys"));
  auto* ok = new CButtonUI(&wnd);
  ok->SetName("ok_btn");
  wnd.SetDefaultButton(ok);
  wnd.show();
  // Widgets get the keyboard focus only in an active window, so the setFocus calls below depend on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));

  QWidget* btn = wnd.FindControl("btn")->GetWidget();
  btn->setFocus();
  Press(btn, Qt::Key_Return);
  EXPECT_EQ(wnd.TypesFrom("btn"), QStringList{"click"});
  EXPECT_TRUE(wnd.TypesFrom("ok_btn").isEmpty());

  QWidget* chk = wnd.FindControl("chk")->GetWidget();
  chk->setFocus();
  Press(chk, Qt::Key_Enter);
  EXPECT_TRUE(wnd.TypesFrom("chk").isEmpty()) << "Enter on a box confirms the window";
  EXPECT_EQ(wnd.TypesFrom("ok_btn"), QStringList{"click"});
  // Starts the count again, so that the checks on the edit and the slider do not see the click
  // from the check box.
  wnd.notes.clear();

  QWidget* edit = wnd.FindControl("edt")->GetWidget();
  edit->setFocus();
  Press(edit, Qt::Key_Return);
  EXPECT_EQ(wnd.TypesFrom("edt"), QStringList{"return"});
  EXPECT_TRUE(wnd.TypesFrom("ok_btn").isEmpty()) << "the edit's Enter commits its value only";

  QWidget* slider = wnd.FindControl("sld")->GetWidget();
  slider->setFocus();
  Press(slider, Qt::Key_Return);
  EXPECT_EQ(wnd.TypesFrom("ok_btn"), QStringList{"click"}) << "elsewhere Enter presses the default button";

  ok->setEnabled(false);
  // The notes still hold the slider's earlier click on the default button; a second entry would
  // mean that the disabled button reacted.
  Press(slider, Qt::Key_Return);
  EXPECT_EQ(wnd.TypesFrom("ok_btn"), QStringList{"click"}) << "a disabled default does nothing";

  // Without a default button, Enter toggles the focused box.
  wnd.SetDefaultButton(nullptr);
  chk->setFocus();
  Press(chk, Qt::Key_Return);
  EXPECT_EQ(wnd.TypesFrom("chk"), (QStringList{"selectchanged", "click"}));

  // The same key is sent twice to the same widget, with only the close-on-Esc setting changed in
  // between.
  Press(slider, Qt::Key_Escape);
  EXPECT_TRUE(wnd.isVisible()) << "a window that does not close on Esc stays";
  wnd.SetCloseOnEscape(true);
  Press(slider, Qt::Key_Escape);
  EXPECT_FALSE(wnd.isVisible());
}

TEST_F(AccessibilityTest, ModalWindowOpensWithTheFocusOnItsDefaultButton) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "focus"));
  auto* ok = new CButtonUI(&wnd);
  wnd.SetDefaultButton(ok);
  QWidget* focused = nullptr;
  // Queued before ShowModal, which blocks until the window closes, so this runs inside the modal
  // loop. If no widget takes the focus within two seconds, focused stays null and the test fails
  // instead of hanging.
  QTimer::singleShot(0, &wnd, [&] {
    (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
    // Read before Close, since closing the window takes the focus away from it.
    focused = QApplication::focusWidget();
    wnd.Close(1);
  });
  EXPECT_EQ(wnd.ShowModal(), 1);
  EXPECT_EQ(focused, ok) << "not the first control of the tab order";
}

TEST_F(AccessibilityTest, TabOrderFollowsTheContainersGiven) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "tabs"));
  // Two boxes built in the opposite order to the one they are seen in.
  auto* lower = new CContainerUI(wnd.FindControl("holder")->GetWidget());
  lower->setObjectName("lower");
  auto* upper = new CContainerUI(wnd.FindControl("holder")->GetWidget());
  upper->setObjectName("upper");
  // Created before the upper edits, so Qt's default order, which follows creation, would reach it
  // first; only the call below can put it last.
  auto* lowerEdit = new CEditUI(lower);
  lowerEdit->setObjectName("lower_edit");
  auto* upperEdit1 = new CEditUI(upper);
  upperEdit1->setObjectName("upper_edit1");
  auto* upperEdit2 = new CEditUI(upper);
  upperEdit2->setObjectName("upper_edit2");
  // Containers are given by object name, in the order Tab should visit them. The last name matches
  // nothing and must not disturb the others.
  wnd.SetTabOrderByContainers({"upper", "lower", "no_such_box"});
  // The next stop Tab reaches (containers and the window itself take no focus).
  auto next = [](QWidget* w) {
    // Steps off w before testing, so a widget is not reported as its own successor. The chain is a
    // ring, so the search ends at the latest back at w, which takes Tab focus itself.
    QWidget* x = w->nextInFocusChain();
    while ((x->focusPolicy() & Qt::TabFocus) == 0) x = x->nextInFocusChain();
    return x;
  };
  EXPECT_EQ(next(upperEdit1), upperEdit2);
  EXPECT_EQ(next(upperEdit2), lowerEdit);
  // What no container holds keeps its order after them.
  EXPECT_EQ(next(lowerEdit), wnd.FindControl("btn")->GetWidget());
  EXPECT_EQ(next(wnd.FindControl("btn")->GetWidget()), wnd.FindControl("opt_a")->GetWidget());
}

TEST_F(AccessibilityTest, ButtonsWithoutANameAreNamedByTheirText) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "names"));
  auto* b = new CButtonUI(&wnd);
  // The ampersand marks the keyboard mnemonic and must not be part of the spoken name.
  b->SetText("&Apply");
  EXPECT_EQ(NameOf(b), "Apply");
  // An explicit accessible text wins over the caption, which is still "&Apply" here.
  b->SetAccessibleText("${hello}");
  EXPECT_EQ(NameOf(b), LanguageManager::Instance().Resolve("${hello}"));
}
