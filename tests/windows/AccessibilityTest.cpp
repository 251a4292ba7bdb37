// The windows as a screen reader and a keyboard meet them: every control's role and state as
// announced, where the focus opens, Enter and Esc in the dialogs, the main window's tab order.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "QtWait.h"
#include "WindowsFixture.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/MessageDialogs.h"

namespace {

// What a screen reader says a control is.
enum class Is { kPush, kToggle, kRadio, kCheck, kEdit, kSlider, kCombo };

// The enumerator's value is the index into kNames, so both lists must keep the same order and a
// new role needs an entry in each.
const char* Spoken(Is is) {
  static constexpr const char* kNames[] = {"push button", "toggle button", "radio button", "check box",
                                           "edit",        "slider",        "combo box"};
  return kNames[static_cast<int>(is)];
}

// The role as announced: a checkable Button is a toggle button.
std::optional<Is> Announced(QWidget* w) {
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(w);
  // No interface and a role outside the table both end as nullopt, which CheckRoles reports as
  // "nothing".
  if (acc == nullptr) return std::nullopt;
  const QAccessible::State s = acc->state();
  switch (acc->role()) {
    case QAccessible::Button:
      return s.checkable ? Is::kToggle : Is::kPush;
    case QAccessible::RadioButton:
      return Is::kRadio;
    case QAccessible::CheckBox:
      return Is::kCheck;
    case QAccessible::EditableText:
      return Is::kEdit;
    case QAccessible::Slider:
      return Is::kSlider;
    case QAccessible::ComboBox:
      return Is::kCombo;
    default:
      return std::nullopt;
  }
}

// Decides by Qt base class, so the kit's own subclasses are included while labels and containers
// drop out.
bool Operable(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSlider*>(w) ||
         qobject_cast<QComboBox*>(w);
}

// The longest name in the table that starts the control's name.
template <typename Table>
const Is* RoleFor(const Table& table, const QString& name) {
  const Is* best = nullptr;
  // Starts below any real length, so the first matching prefix is accepted whatever its size.
  qsizetype bestLength = -1;
  // The tables are maps keyed by const char*, which sorts by address and not by text. The
  // iteration order therefore means nothing, and comparing lengths is what makes the result
  // independent of it.
  for (const auto& [prefix, is] : table) {
    const QString p = QString::fromLatin1(prefix);
    if (name.startsWith(p) && p.size() > bestLength) {
      best = &is;
      bestLength = p.size();
    }
  }
  // Points into the table, so the table must outlive the result; null means that no prefix fits.
  return best;
}

// Every operable control of a window against the table of what it should be announced as;
// each mismatch and each control the table does not know is listed.
template <typename Table>
QStringList CheckRoles(const WindowImplBase& w, const Table& table) {
  QStringList wrong;
  for (QWidget* widget : w.findChildren<QWidget*>()) {
    CControlUI* c = CControlUI::FromWidget(widget);
    // Skips child widgets that Qt creates for itself, controls managed by another window, and
    // whatever cannot be operated.
    if (c == nullptr || c->GetManager() != &w || !Operable(widget)) continue;
    const Is* expected = RoleFor(table, c->GetName());
    const std::optional<Is> heard = Announced(widget);
    // Has to come first: the next branch dereferences expected.
    if (expected == nullptr) {
      wrong << c->GetName() + ": not in the table";
    } else if (!heard || *heard != *expected) {
      wrong
          << QStringLiteral("%1: %2, not %3").arg(c->GetName(), heard ? Spoken(*heard) : "nothing", Spoken(*expected));
    }
  }
  return wrong;
}

// Keys are name prefixes: "speaker_" stands for speaker_3 and speaker_4 alike. A new operable
// control needs an entry here or CheckRoles lists it. The value is the role to be heard, which the
// name need not suggest: btn_input_source is a combo box.
const std::map<const char*, Is> kMainWindow = {
    {"btnConnect", Is::kPush},
    {"btn_scene", Is::kPush},
    {"btn_option", Is::kPush},
    {"btn_advance", Is::kPush},
    {"btn_irc", Is::kPush},
    {"btn_reset_output", Is::kPush},
    {"btn_reset_eq", Is::kPush},
    {"btn_undo", Is::kPush},
    {"btn_redo", Is::kPush},
    {"btn_store_a", Is::kPush},
    {"btn_store_b", Is::kPush},
    {"btn_ab", Is::kPush},
    {"btnDpi", Is::kPush},
    {"minbtn", Is::kPush},
    {"closebtn", Is::kPush},
    {"ch_output_btn_", Is::kPush},
    {"main_mute", Is::kToggle},
    {"btn_lock_output", Is::kToggle},
    {"btn_link_output", Is::kToggle},
    {"btn_arg_eq", Is::kToggle},
    {"btn_bypass", Is::kToggle},
    {"ch_mute_", Is::kToggle},
    {"ch_phase_", Is::kToggle},
    {"ch_enable_", Is::kRadio},
    {"speaker_", Is::kRadio},
    {"option_ch_in", Is::kCheck},
    {"pt_enable_", Is::kCheck},
    {"ch_show_", Is::kCheck},
    {"eq_freq_", Is::kEdit},
    {"eq_q_", Is::kEdit},
    {"eq_gain_", Is::kEdit},
    {"edit_ch_volume_", Is::kEdit},
    {"edit_ch_delay_", Is::kEdit},
    {"edit_main_volume", Is::kEdit},
    {"hp_freq", Is::kEdit},
    {"lp_freq", Is::kEdit},
    {"edt_dpi", Is::kEdit},
    {"eq_slider_", Is::kSlider},
    {"slider_ch_", Is::kSlider},
    {"slider_main_volume", Is::kSlider},
    {"hp_type", Is::kCombo},
    {"hp_slop", Is::kCombo},
    {"lp_type", Is::kCombo},
    {"lp_slop", Is::kCombo},
    {"comb_ch_unit", Is::kCombo},
    {"btn_input_source", Is::kCombo},
};

// One table serves all the dialogs, since an entry without a matching control is not reported. The
// check_box_ controls are announced as radio buttons because one choice excludes the other.
const std::map<const char*, Is> kDialogs = {
    {"closebtn", Is::kPush},  {"confirm_btn", Is::kPush}, {"cancel_btn", Is::kPush},
    {"third_btn", Is::kPush}, {"check_box_", Is::kRadio}, {"name_edt", Is::kEdit},
};

}  // namespace

// Builds the main window with its configuration and lock files in a temporary directory. The
// window keeps a pointer to the dialogs member, so it has to be destroyed first; a window held by
// a local in the test body is, because the fixture's members live on until after the body.
class AccessibilityTest : public SkinTest {
 protected:
  std::unique_ptr<CMainWnd> Make() {
    CMainWnd::Options o;
    o.device = "hid";
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    auto w = std::make_unique<CMainWnd>(o);
    EXPECT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    return w;
  }
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
};

TEST_F(AccessibilityTest, EveryControlOfTheMainWindowIsAnnouncedAsWhatItIs) {
  auto w = Make();
  // The second CheckRoles call runs on failure alone, to print the list.
  EXPECT_TRUE(CheckRoles(*w, kMainWindow).isEmpty()) << CheckRoles(*w, kMainWindow).join("\n").toStdString();

  // The state each role has, whatever the kit's selected state says.
  const struct {
    // The columns are the control, the kit state to set, and the checked and pressed flags to be
    // announced. Toggle buttons report both flags, radio buttons and check boxes report checked
    // without pressed, and a push button reports neither even while the kit has it selected.
    const char* control;
    bool selected;
    bool checked;
    bool pressed;
  } states[] = {
      {"btnConnect", true, false, false},  // connected: still a push button, not "checked"
      {"speaker_3", true, true, false},       {"speaker_4", false, false, false}, {"btn_bypass", true, true, true},
      {"btn_bypass", false, false, false},    {"ch_mute_2", true, true, true},    {"ch_enable_1", true, true, false},
      {"option_ch_in2_0", true, true, false},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.control);
    CControlUI* c = w->FindControl(s.control);
    ASSERT_NE(c, nullptr);
    c->Selected(s.selected);
    const QAccessible::State st = QAccessible::queryAccessibleInterface(c->GetWidget())->state();
    EXPECT_EQ(bool(st.checked), s.checked);
    EXPECT_EQ(bool(st.pressed), s.pressed);
    EXPECT_EQ(c->IsSelected(), s.selected) << "the kit's own state is kept";
  }

  // Drop-down lists are announced by their name, their item as the value.
  for (const char* name : {"hp_type", "hp_slop", "lp_type", "lp_slop", "comb_ch_unit", "btn_input_source"}) {
    auto* combo = w->FindControl<CComboUI>(name);
    ASSERT_NE(combo, nullptr) << name;
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(combo);
    EXPECT_EQ(acc->text(QAccessible::Name), combo->accessibleName()) << name;
    // Needed beside the comparison above, which two empty names would pass.
    EXPECT_FALSE(acc->text(QAccessible::Name).isEmpty()) << name;
    EXPECT_EQ(acc->text(QAccessible::Value), combo->currentText()) << name;
  }
}

TEST_F(AccessibilityTest, TabFollowsTheScreenAndEveryStopHasAName) {
  auto w = Make();
  w->ShowWindow(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // The expected order of the Tab stops, by panel. An index in this list is the rank that panelOf
  // returns, so the title bar comes last.
  const QStringList panels = {"tool_bar", "panel_speakers", "panel_curve", "panel_outputs",
                              "eq_rows",  "panel_xover",    "title_bar"};
  // Returns the first listed panel that contains the widget, or -1 when none does.
  auto panelOf = [&](QWidget* widget) {
    for (int i = 0; i < panels.size(); ++i) {
      QWidget* box = w->findChild<QWidget*>(panels[i]);
      if (box != nullptr && box->isAncestorOf(widget)) return i;
    }
    return -1;
  };
  // The stops a user reaches with Tab: focusable, shown and enabled.
  QList<QWidget*> stops;
  // The focus chain is a ring, so the walk ends when it is back at the window.
  for (QWidget* x = w->nextInFocusChain(); x != w.get(); x = x->nextInFocusChain()) {
    if ((x->focusPolicy() & Qt::TabFocus) != 0 && x->isVisibleTo(w.get()) && x->isEnabled()) stops << x;
  }
  // Guards the checks below, which an empty or nearly empty list of stops would pass without
  // testing anything.
  ASSERT_GT(stops.size(), 100);
  QStringList unnamed;
  QStringList outOfOrder;
  int last = 0;
  for (QWidget* x : stops) {
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(x);
    if (acc == nullptr || acc->text(QAccessible::Name).trimmed().isEmpty()) unnamed << x->objectName();
    const int panel = panelOf(x);
    // The equalizer's own buttons sit above its rows, in the equalizer panel.
    if (panel < 0) continue;
    // Compares with the furthest panel reached so far, not with the previous stop. After panels 0,
    // 3, 1, 2 both the 1 and the 2 are reported, each as coming after panel 3.
    if (panel < last) outOfOrder << x->objectName() + " after " + panels[last];
    last = std::max(last, panel);
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(' ').toStdString();
  EXPECT_TRUE(outOfOrder.isEmpty()) << outOfOrder.join('\n').toStdString();
  EXPECT_EQ(panelOf(stops.front()), 0) << "Tab starts in the tool bar, not on the title bar";
}

TEST_F(AccessibilityTest, DialogsOpenOnTheirChoiceNotOnCloseAndTheirButtonsArePushButtons) {
  // Three captions, so the message box also shows its third button and CheckRoles covers it.
  const QString three[3] = {"${confirm}", "${cancel}", "${emptied}"};
  const QString choices[2] = {"${copy_left_to_right}", "${copy_right_to_left}"};
  const struct {
    const char* what;
    std::function<int()> open;
    const char* focused;
  } cases[] = {
      {"message box", [&] { return ShowMsgWnd(nullptr, "${tips}", "${device_connect_fail}", three, 3); },
       "confirm_btn"},
      {"question", [] { return AskMsgWnd(nullptr, "${tips}", "${reset_all_eq_tips}"); }, "confirm_btn"},
      {"choice", [&] { return ShowChoiceWnd(nullptr, "${tips}", "${link_tips}", choices); }, "check_box_0"},
      {"name entry",
       [] {
         QString name = "Club";
         return ShowNameWnd(nullptr, name);
       },
       "name_edt"},
      {"About", [] { return OpenAboutWnd(nullptr, AboutVersions{}); }, "confirm_btn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList wrong;
    QString focused;
    // Set up before c.open(), because that call does not return until the dialog is closed; the
    // callback does its work while the dialog is up.
    WhenModal([&](WindowImplBase& w) {
      (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 2000);
      // The name is copied out while the dialog still exists and compared after it has closed.
      focused = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : QString();
      wrong = CheckRoles(w, kDialogs);
      // Ends the dialog so that c.open() can return; without it the test would hang here.
      w.Close(0);
    });
    c.open();
    EXPECT_EQ(focused, c.focused);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
  }
}

TEST_F(AccessibilityTest, EnterConfirmsAndEscClosesEveryDialog) {
  const QString one[3] = {"${confirm}", "", ""};
  const struct {
    const char* what;
    std::function<int()> open;
  } cases[] = {
      {"message box", [&] { return ShowMsgWnd(nullptr, "${tips}", "${device_connect_fail}", one, 1); }},
      {"question", [] { return AskMsgWnd(nullptr, "${tips}", "${reset_all_eq_tips}"); }},
      {"About", [] { return OpenAboutWnd(nullptr, AboutVersions{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Key_Return is the main key and Key_Enter the one on the keypad; both must give 1, and Esc 0.
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, 1}, {Qt::Key_Enter, 1}, {Qt::Key_Escape, 0}}) {
      // The init-capture makes a plain copy of key, since C++17 does not let a lambda capture a
      // structured binding directly.
      WhenModal([key = key](WindowImplBase&) {
        (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
        QTest::keyClick(QApplication::focusWidget(), key);
      });
      EXPECT_EQ(c.open(), result) << key;
    }
  }
  // Enter on the focused Cancel presses Cancel, not the default button.
  WhenModal([](WindowImplBase& w) {
    // The same key gave 1 for this dialog in the loop above, so the 0 expected below can come only
    // from the focused button.
    QWidget* cancel = w.FindControl("cancel_btn")->GetWidget();
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  EXPECT_EQ(AskMsgWnd(nullptr, "${tips}", "${reset_all_eq_tips}"), 0);

  // The name entry: Enter accepts the name, Esc keeps the one it came with.
  for (const auto& [key, result, name] :
       {std::tuple{Qt::Key_Return, 1, "Night"}, std::tuple{Qt::Key_Escape, 0, "Club"}}) {
    WhenModal([key = key](WindowImplBase& w) {
      auto* edit = w.FindControl<CEditUI>("name_edt");
      // Changes the text for both keys, so the Esc case shows that an edited name is dropped and
      // not merely that nothing was typed.
      edit->setText("Night");
      QTest::keyClick(edit, key);
    });
    QString entered = "Club";
    EXPECT_EQ(ShowNameWnd(nullptr, entered), result);
    EXPECT_EQ(entered, name);
  }
}

TEST_F(AccessibilityTest, ChoiceIsAPairOfRadioButtonsWithOkOnceOneIsChosen) {
  const QString choices[2] = {"${copy_left_to_right}", "${copy_right_to_left}"};
  // Each flag starts at the value its check rejects, so the test fails if the callback never runs.
  bool okAtFirst = true;
  bool bothChosen = true;
  bool okAfterChoice = false;
  WhenModal([&](WindowImplBase& w) {
    okAtFirst = w.FindControl("confirm_btn")->IsEnabled();
    ClickOn(w, "check_box_0");
    // The second click has to release the first button; both are read afterwards to prove it.
    ClickOn(w, "check_box_1");
    bothChosen = w.FindControl("check_box_0")->IsSelected() && w.FindControl("check_box_1")->IsSelected();
    okAfterChoice = w.FindControl("confirm_btn")->IsEnabled();
    // The keyboard alone: Enter from the chosen radio button confirms.
    QWidget* second = w.FindControl("check_box_1")->GetWidget();
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
  });
  // The result is the chosen entry counted from 1, so check_box_1 gives 2.
  EXPECT_EQ(ShowChoiceWnd(nullptr, "${tips}", "${link_tips}", choices), 2);
  EXPECT_FALSE(okAtFirst) << "nothing chosen yet";
  EXPECT_FALSE(bothChosen) << "one of two";
  EXPECT_TRUE(okAfterChoice);
}
