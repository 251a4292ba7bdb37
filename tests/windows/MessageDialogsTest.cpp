// The message dialogs: buttons and results, the choice box, the name entry, About.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "WindowsFixture.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/windows/MessageDialogs.h"

using MessageDialogsTest = SkinTest;

// The callback given to WhenModal runs while the dialog is open, so it has to be set up before the
// call that opens the dialog and blocks until it closes. It copies what it sees into locals, and
// the checks follow once the call has returned.
TEST_F(MessageDialogsTest, MessageBoxButtonsAndResults) {
  // The texts go to the buttons in the order confirm, cancel, third; the count passed beside them
  // says how many buttons the box shows.
  const QString texts[3] = {"${confirm}", "${cancel}", "${emptied}"};
  const struct {
    int count;
    const char* click;
    // Confirm gives 1 and the third button 2, while cancel and the close button both give 0.
    int result;
  } cases[] = {
      {1, "confirm_btn", 1}, {1, "closebtn", 0},    {3, "third_btn", 2},
      {3, "cancel_btn", 0},  {3, "confirm_btn", 1}, {2, "cancel_btn", 0},
  };
  for (const auto& c : cases) {
    bool thirdShown = false;
    bool cancelShown = false;
    QString title;
    QString confirmText;
    WhenModal([&](WindowImplBase& w) {
      thirdShown = w.FindControl("third_btn")->IsVisible();
      cancelShown = w.FindControl("cancel_btn")->IsVisible();
      title = w.FindControl<CLabelUI>("MessageTitle")->text();
      confirmText = w.FindControl<CButtonUI>("confirm_btn")->text();
      // The click comes last because it ends the dialog; the controls have to be read before it.
      ClickOn(w, c.click);
    });
    EXPECT_EQ(ShowMsgWnd(nullptr, "${tips}", "${device_connect_fail}", texts, c.count), c.result) << c.click;
    // A count of 1 hides both extra buttons, 2 adds cancel and 3 adds the third as well.
    EXPECT_EQ(thirdShown, c.count == 3);
    EXPECT_EQ(cancelShown, c.count >= 2);
    EXPECT_EQ(title, "Notice");
    EXPECT_EQ(confirmText, "OK");
  }
}

TEST_F(MessageDialogsTest, MessagesNameTheFileTheyAreAbout) {
  // The path is filled in after the language lookup: a path that looks like a reference or a
  // field stays as it is.
  const struct {
    const char* key;
    std::string path;
    // The second case has a path containing ${tips}, which a language lookup would turn into
    // "Notice", and %s, which a format call would take for a field. Both must come out exactly as
    // they went in.
    QString shown;
  } cases[] = {
      {"${profile_save_ok}", "/home/me/car/front.spf", "The file was saved:\n/home/me/car/front.spf"},
      {"${profile_create_error}", "/media/stick/${tips} 100%s.wpf",
       "The file could not be created:\n/media/stick/${tips} 100%s.wpf"},
  };
  for (const auto& c : cases) {
    QString text;
    WhenModal([&](WindowImplBase& w) {
      text = w.FindControl<CLabelUI>("MessageText")->text();
      ClickOn(w, "confirm_btn");
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.ShowMsgWith(0, "${tips}", c.key, {c.path}, {"${confirm}", "", ""}, 1), 1);
    EXPECT_EQ(text, c.shown) << c.key;
  }
}

// The caller passes no button texts here, unlike ShowMsgWnd, so the label read from the cancel
// button can't have come from the call.
TEST_F(MessageDialogsTest, QuestionKeepsTheLayoutsButtons) {
  QString cancelText;
  WhenModal([&](WindowImplBase& w) {
    cancelText = w.FindControl<CButtonUI>("cancel_btn")->text();
    ClickOn(w, "confirm_btn");
  });
  EXPECT_EQ(AskMsgWnd(nullptr, "${tips}", "${reset_all_eq_tips}"), 1);
  EXPECT_EQ(cancelText, "Cancel");
}

TEST_F(MessageDialogsTest, ChoiceStaysOpenWithNothingSelected) {
  const QString choices[2] = {"${copy_left_to_right}", "${copy_right_to_left}"};
  // Starts as false, so the check below also fails if the callback never gets as far as reading
  // the state.
  bool stillOpen = false;
  QString second;
  WhenModal([&](WindowImplBase& w) {
    // Confirming with no choice made must not end the dialog. The modal state is read straight
    // after this click, before a choice is made and a second confirm closes the window.
    ClickOn(w, "confirm_btn");
    stillOpen = w.IsModalRunning();
    second = w.FindControl<CRadioUI>("check_box_1")->text();
    ClickOn(w, "check_box_1");
    ClickOn(w, "confirm_btn");
  });
  // The result is the index of the choice plus one: check_box_1 gives 2. That leaves 0 free to
  // mean cancel.
  EXPECT_EQ(ShowChoiceWnd(nullptr, "${tips}", "${link_tips}", choices), 2);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(second, "Copy right to left");

  WhenModal([&](WindowImplBase& w) {
    // Both boxes are clicked in turn to show that the second click replaces the first choice: the
    // result is 1, for check_box_0, and not 2.
    ClickOn(w, "check_box_1");
    ClickOn(w, "check_box_0");
    ClickOn(w, "confirm_btn");
  });
  EXPECT_EQ(ShowChoiceWnd(nullptr, "${tips}", "${link_tips}", choices), 1) << "the last choice made counts";

  // Cancel needs no selection, unlike confirm.
  WhenModal([&](WindowImplBase& w) { ClickOn(w, "cancel_btn"); });
  EXPECT_EQ(ShowChoiceWnd(nullptr, "${tips}", "${link_tips}", choices), 0);
}

TEST_F(MessageDialogsTest, NameEntryOnEnterAndOnCancel) {
  // The same variable supplies the starting text and receives the result, so each later step
  // starts from what the one before left in it.
  QString name = "Old";
  WhenModal([](WindowImplBase& w) {
    auto* edit = w.FindControl<CEditUI>("name_edt");
    // Selecting the old text makes the typed text replace it; without this, "Cabin" would be added
    // to "Old".
    edit->selectAll();
    QTest::keyClicks(edit, "Cabin");
    // Return in the field does the work of the confirm button: the dialog closes with 1 and the
    // name is taken.
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(ShowNameWnd(nullptr, name), 1);
  EXPECT_EQ(name, "Cabin");

  QString shown;
  WhenModal([&](WindowImplBase& w) {
    auto* edit = w.FindControl<CEditUI>("name_edt");
    shown = edit->text();
    // The field has to differ from the name before cancelling, or the unchanged name would prove
    // nothing.
    QTest::keyClicks(edit, "XYZ");
    ClickOn(w, "cancel_btn");
  });
  EXPECT_EQ(ShowNameWnd(nullptr, name), 0);
  EXPECT_EQ(shown, "Cabin") << "the entry starts with the given name";
  EXPECT_EQ(name, "Cabin") << "cancel leaves the name";

  WhenModal([](WindowImplBase& w) {
    QTest::keyClicks(w.FindControl<CEditUI>("name_edt"), "XYZ");
    ClickOn(w, "third_btn");
  });
  EXPECT_EQ(ShowNameWnd(nullptr, name), 2);
  EXPECT_EQ(name, "Cabin") << "only confirming takes the name";
}

TEST_F(MessageDialogsTest, AboutShowsTheModelAloneWithoutADevice) {
  const struct {
    // With {-1, 0, 0} the firmware line carries no version; with {53, 15, 3} the second and third
    // values make v15.3. The last flag alone picks the built-in firmware text, as the final two
    // cases differ in nothing else.
    AboutVersions v;
    const char* fw;
    const char* inner;
  } cases[] = {{{-1, 0, 0, true}, "VKM 68", "Built-in firmware v15.2"},
               {{53, 15, 3, true}, "VKM 68 firmware v15.3", "Built-in firmware v15.2"},
               {{53, 15, 3, false}, "VKM 68 firmware v15.3", "No built-in firmware"}};
  for (const auto& c : cases) {
    QString fw, soft, inner;
    WhenModal([&](WindowImplBase& w) {
      fw = w.FindControl<CLabelUI>("fw_version")->text();
      soft = w.FindControl<CLabelUI>("soft_version")->text();
      inner = w.FindControl<CLabelUI>("inner_fw_version")->text();
      ClickOn(w, "confirm_btn");
    });
    EXPECT_EQ(OpenAboutWnd(nullptr, c.v), 1);
    EXPECT_EQ(fw, c.fw);
    // One expected text serves all cases, because the software version does not depend on the
    // values passed in.
    EXPECT_EQ(soft, "Software v6.7.14");
    EXPECT_EQ(inner, c.inner) << "a build names built-in firmware only when it carries the images";
  }
}

TEST_F(MessageDialogsTest, QtDialogsRunTheWindowsThroughTheInterface) {
  QtDialogs dialogs;
  // The calls go through a reference to the interface, so they take the route of code that knows
  // only platform::Dialogs.
  platform::Dialogs& seam = dialogs;
  WhenModal([](WindowImplBase& w) { ClickOn(w, "third_btn"); });
  EXPECT_EQ(seam.ShowMsg(0, "${tips}", "${empty_output_tips}", {"${default}", "${cancel}", "${emptied}"}, 3), 2);
  std::string name = "A";
  WhenModal([](WindowImplBase& w) {
    // Nothing is selected first, so the typed "B" follows the given "A". The result "AB" shows
    // that the std::string is carried both into the window and back out.
    QTest::keyClicks(w.FindControl<CEditUI>("name_edt"), "B");
    ClickOn(w, "confirm_btn");
  });
  EXPECT_EQ(seam.ShowName(0, name), 1);
  EXPECT_EQ(name, "AB");
}

TEST_F(MessageDialogsTest, SkinFolderBesideTheProgramOverridesCompiledInFiles) {
  QTemporaryDir folder;
  // QFile does not create missing folders, so lan has to exist before the file in it is opened for
  // writing.
  ASSERT_TRUE(QDir(folder.path()).mkpath("lan"));
  QFile lan(folder.filePath("lan/lan_en.xml"));
  ASSERT_TRUE(lan.open(QIODevice::WriteOnly));
  lan.write("<Language><Text id=\"${tips}\" value=\"Overridden\"/></Language>");
  // Closing flushes the buffered text to disk; the language file has to be complete before it is
  // loaded below.
  lan.close();
  ASSERT_TRUE(InitSkinResources(folder.path()));  // the index still comes from the resources
  LanguageManager::Instance().Register("en", "lan/lan_en.xml");
  // The language is selected only after the folder has been set, so that ${tips} resolves to
  // "Overridden" rather than the "Notice" the other tests see.
  LanguageManager::Instance().Select("en");
  QString title;
  WhenModal([&](WindowImplBase& w) {
    title = w.FindControl<CLabelUI>("MessageTitle")->text();
    ClickOn(w, "confirm_btn");
  });
  const QString one[3] = {"${confirm}", "", ""};
  EXPECT_EQ(ShowMsgWnd(nullptr, "${tips}", "x", one, 1), 1);
  EXPECT_EQ(title, "Overridden");
  // This has to happen while the temporary folder still exists: its destructor deletes the
  // directory at the end of the test, and the skin lookup must not be left pointing there for
  // later tests.
  ASSERT_TRUE(InitSkinResources(QString()));
}

TEST_F(MessageDialogsTest, AboutClosesWithTheResultOfEachButton) {
  const struct {
    const char* button;
    int result;
  } cases[] = {{"confirm_btn", 1}, {"cancel_btn", 0}, {"third_btn", 2}, {"closebtn", 0}};
  for (const auto& c : cases) {
    WhenModal([&c](WindowImplBase& w) {
      CControlUI* b = w.FindControl(c.button);
      ASSERT_NE(b, nullptr) << c.button;
      b->SetVisible(true);  // the About layout hides its third button
      ClickOn(w, c.button);
    });
    // The version values don't matter here, so a default AboutVersions will do; only the result of
    // the button is checked.
    EXPECT_EQ(OpenAboutWnd(nullptr, AboutVersions{}), c.result) << c.button;
  }
}

TEST_F(MessageDialogsTest, DialogsAndTheirButtonsAreNamedForScreenReaders) {
  QString windowName, closeName, confirmName;
  WhenModal([&](WindowImplBase& w) {
    // The window's accessible name must match its translated title, so ${tips} is expected as
    // "Notice".
    windowName = w.accessibleName();
    closeName = w.FindControl("closebtn")->GetWidget()->accessibleName();
    confirmName = w.FindControl<CButtonUI>("confirm_btn")->text();
    ClickOn(w, "confirm_btn");
  });
  const QString one[3] = {"${confirm}", "", ""};
  EXPECT_EQ(ShowMsgWnd(nullptr, "${tips}", "${device_connect_fail}", one, 1), 1);
  EXPECT_EQ(windowName, "Notice");
  EXPECT_EQ(closeName, "Close");
  EXPECT_EQ(confirmName, "OK");
}
