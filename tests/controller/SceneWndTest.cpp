// The scene list over the main window, against the in-process virtual processor: its three modes,
// the questions and the name entry, the same-name rule, and the loading window around the
// processor's work.
#include <QAccessible>
#include <QListWidget>
#include <functional>

#include "ControllerFixture.h"
#include "device/CommandFrame.h"
#include "profiles/ProfileFile.h"
#include "ui/kit/ListUI.h"
#include "ui/windows/SceneWnd.h"

namespace {

using Mode = FeatureWindows::SceneListMode;

// Text of the name stored for scene k, counted from 1. It ends at the first 0 or 0xFF byte, so
// both a zeroed and an erased slot give an empty string, and a name that fills the whole field
// needs no terminator.
std::string NameAt(const sim::ProcessorState& st, int k) {
  std::string s;
  for (uint8_t b : st.scenes.storedName[k]) {
    if (b == 0 || b == 0xFF) break;
    s += static_cast<char>(b);
  }
  return s;
}

}  // namespace

class SceneWndTest : public ControllerTest {
 protected:
  // Opens the scene list in mode, runs body on it once it is up, then closes it.
  void WithSceneList(Mode mode, const std::function<void(CSceneWnd&)>& body) {
    // Shows that the window really opened. Without it, a call that returned without opening a list
    // would skip the checks in body and the test would still pass.
    bool ran = false;
    // Registered before the list is opened, because the opening call below returns only once the
    // modal window has closed; body runs inside that call.
    WhenModal([&](WindowImplBase& modal) {
      auto* scene = dynamic_cast<CSceneWnd*>(&modal);
      ASSERT_NE(scene, nullptr);
      body(*scene);
      ran = true;
      // Ends the modal loop and lets the opening call return.
      scene->Close(0);
    });
    switch (mode) {
      case Mode::kLoad:
        Eq().LoadSenceConfigFromDSP();
        break;
      case Mode::kSaveAs:
        Eq().SaveSenceConfigToDSP();
        break;
      case Mode::kDelete:
        Eq().DeleteDSPSenceConfig();
        break;
    }
    EXPECT_TRUE(ran);
  }
  static CListUI* List(CSceneWnd& s) { return s.FindControl<CListUI>("listview"); }
  // Rows count from 0 and scenes from 1, so row 2 is scene 3.
  static void Select(CSceneWnd& s, int row) { List(s)->SelectItem(row); }
  // What a screen reader says for row r.
  static QString Heard(CSceneWnd& s, int r) {
    // Goes through the accessibility interface instead of RowText, since the spoken name is a
    // separate text. Children that are not list items are passed over, so r counts rows only. An
    // empty result means there is no such row.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List(s));
    int row = 0;
    for (int i = 0; list != nullptr && i < list->childCount(); ++i) {
      QAccessibleInterface* child = list->child(i);
      if (child == nullptr || child->role() != QAccessible::ListItem) continue;
      if (row++ == r) return child->text(QAccessible::Name);
    }
    return {};
  }
  // Waits (running the event loop) until the scene list's work has ended and its loading window is
  // gone.
  static bool Settled(CSceneWnd& s, const std::function<bool()>& done, int ms = 10000) {
    // The last condition also waits for questions and messages to close, as one of those would be
    // the active modal window in place of the list. Gives false when the time runs out, so callers
    // have to check it.
    return QTest::qWaitFor([&] { return done() && !s.IsLoadingShown() && QApplication::activeModalWidget() == &s; },
                           ms);
  }
  bool Said(const std::string& text) {
    for (const auto& d : dialogs.shown)
      if (d.text == text) return true;
    return false;
  }
  // The kinds of dialog in the order they appeared: "ask" for a question, "name" for the name
  // entry and "msg" for a message.
  std::vector<std::string> Kinds() {
    std::vector<std::string> k;
    for (const auto& d : dialogs.shown) k.push_back(d.kind);
    return k;
  }
  // Counts set frames since the last ClearSent, so a test that needs an exact number calls Quiet
  // first or starts from the beginning.
  int Count(uint8_t group, uint8_t sub) {
    int n = 0;
    for (const Frame& f : Sent())
      if (f.group == group && f.sub == sub && f.op == device::OP_SET) ++n;
    return n;
  }
  void Quiet() {
    EXPECT_TRUE(Eq().Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
    ClearSent();
  }
  // Names scene k in the tool's model only. The processor is not told, so its own stored name
  // stays as it was.
  void NameSlot(int k, std::u16string_view name) { tuning::SetSceneName(Eq().Model().sceneName[k - 1], name); }
};

TEST_F(SceneWndTest, EachModeShowsItsTextsAndTheTenSlots) {
  Start();
  // Row 1 below is this scene; the other nine slots keep the names they had.
  NameSlot(2, u"Club");
  const struct {
    Mode mode;
    const char* title;
    const char* confirm;
  } cases[] = {
      {Mode::kLoad, "${load_scene}", "${load}"},
      {Mode::kSaveAs, "${save_as_scene}", "${save}"},
      {Mode::kDelete, "${delete_scene}", "${delete}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WithSceneList(c.mode, [&](CSceneWnd& s) {
      EXPECT_EQ(s.FindControl("MessageTitle")->GetText().toStdString(), c.title);
      EXPECT_EQ(s.FindControl("confirm_btn")->GetText().toStdString(), c.confirm);
      EXPECT_EQ(s.FindControl("cancel_btn")->GetText().toStdString(), "${exit}");
      // Ten rows named from listitem0, so the last is listitem9.
      ASSERT_EQ(List(s)->GetCount(), 10);
      EXPECT_EQ(List(s)->GetItemName(9), "listitem9");
      EXPECT_TRUE(s.RowText(1).endsWith("Club"));
      // The number is trimmed before the check because the rows are padded to line up.
      EXPECT_TRUE(s.RowText(1).trimmed().startsWith("2"));
      // Read aloud without the spaces that line the rows up.
      EXPECT_EQ(Heard(s, 1), "Scene 2, Club");
      EXPECT_EQ(Heard(s, 9), "Scene 10, empty");
      // Nothing selected: confirm does nothing.
      ClickOn(s, "confirm_btn");
      EXPECT_TRUE(dialogs.shown.empty());
    });
  }
}

TEST_F(SceneWndTest, SavingIntoAnEmptySlotAsksNothingAndTheProcessorListsIt) {
  Start();
  dialogs.names = {"Club"};
  WithSceneList(Mode::kSaveAs, [&](CSceneWnd& s) {
    Select(s, 2);
    ClickOn(s, "confirm_btn");
    // The message appears only after the processor's work, so the row and the processor can be
    // checked once this holds.
    EXPECT_TRUE(Settled(s, [&] { return Said("${save_scene_ok}"); }));
    EXPECT_TRUE(s.RowText(2).endsWith("Club"));
  });
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].kind, "name") << "no overwrite question first";
  // For the name entry, text is what the field holds when it opens.
  EXPECT_EQ(dialogs.shown[0].text, "") << "the name entry starts empty";
  EXPECT_EQ(NameAt(vp->State(), 3), "Club");
  // Bit 2 belongs to scene 3, the slot in row 2.
  EXPECT_EQ(vp->State().scenes.validMask & (1 << 2), 1 << 2);
}

TEST_F(SceneWndTest, OverwritingANamedSlotAsksFirst) {
  Start();
  NameSlot(4, u"Old");
  // Answers are used up one for each dialog, in order, with 0 for no and 1 for yes. The saving
  // case is last because it renames the slot, and the two before it need it to be still called
  // "Old".
  const struct {
    std::deque<int> answers;
    std::vector<std::string> kinds;
    const char* name;
  } cases[] = {
      {{0}, {"ask"}, "Old"},                       // declined: not even the name entry
      {{1, 0}, {"ask", "name"}, "Old"},            // name entry cancelled
      {{1, 1, 1}, {"ask", "name", "msg"}, "New"},  // saved and acknowledged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    dialogs.answers = c.answers;
    dialogs.names = {"New"};
    WithSceneList(Mode::kSaveAs, [&](CSceneWnd& s) {
      Select(s, 3);
      ClickOn(s, "confirm_btn");
      // The number of dialogs is the one sign common to the three cases; a declined save shows no
      // message to wait for.
      EXPECT_TRUE(Settled(s, [&] { return dialogs.shown.size() == c.kinds.size(); }));
    });
    EXPECT_EQ(Kinds(), c.kinds);
    EXPECT_EQ(dialogs.shown[0].text, "Scene 4 already holds settings. Overwrite it?");
    // A declined question leaves only one entry, so there is no second one to look at.
    if (c.kinds.size() > 1) {
      EXPECT_EQ(dialogs.shown[1].text, "Old") << "the name entry starts with the slot's name";
    }
    // The model is checked as well as the dialogs: a cancelled save must not have put the new name
    // there beforehand.
    EXPECT_EQ(std::u16string(tuning::SceneNameText(Eq().Model().sceneName[3])),
              QString::fromLatin1(c.name).toStdU16String());
  }
}

TEST_F(SceneWndTest, NamesThatCannotBeStoredAsEnteredAreRefusedOrShownAsStored) {
  Start();
  // Seven is only in the model, which is enough: the same-name rule is checked against the tool's
  // own list.
  NameSlot(7, u"Bass");
  // Slot 3 has to stay empty through the first three cases, so the one that does store is last.
  // Its second character takes four bytes in UTF-8 but is stored as a single question mark, giving
  // "A?".
  const struct {
    const char* entered;
    const char* said;    // the message shown, "" for none
    const char* stored;  // slot 3's name afterwards
  } cases[] = {
      {"Bass", "The name \"Bass\" is already used by scene 7 (Bass).", ""},
      {"NineChars", "${scene_name_too_long}", ""},
      {"", "", ""},
      {"A\xF0\x9F\x98\x80", "${save_scene_ok}", "A?"},  // a character the processor's code page lacks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    dialogs.shown.clear();
    dialogs.names = {c.entered};
    Quiet();
    WithSceneList(Mode::kSaveAs, [&](CSceneWnd& s) {
      Select(s, 2);
      ClickOn(s, "confirm_btn");
      // An empty entry says nothing, so for that case there is only the closing of the windows to
      // wait for.
      EXPECT_TRUE(Settled(s, [&] { return *c.said == 0 || Said(c.said); }));
      EXPECT_TRUE(s.RowText(2).endsWith(QString::fromLatin1(c.stored)));
    });
    EXPECT_EQ(QString::fromStdU16String(std::u16string(tuning::SceneNameText(Eq().Model().sceneName[2]))).toStdString(),
              c.stored);
    EXPECT_EQ(NameAt(vp->State(), 3), c.stored);
    // A refused name must not reach the processor at all: no save frame for the first three cases,
    // one for the last.
    EXPECT_EQ(Count(device::CMD_FLASH, device::FLASH_SCENE_SAVE), *c.stored != 0 ? 1 : 0);
  }
}

TEST_F(SceneWndTest, DeletingBlanksTheRowAtOnceAndAnUnansweredDeleteStillEnds) {
  sim::ProcessorState st = vp->State();
  for (int k : {5, 6}) {
    // Gives "Slot5" and "Slot6". Stored and working names are kept equal, and the valid bit k - 1
    // is added without touching the others.
    st.scenes.storedName[k] = {'S', 'l', 'o', 't', uint8_t('0' + k)};
    st.scenes.workingName[k] = st.scenes.storedName[k];
    st.scenes.validMask |= 1 << (k - 1);
  }
  vp->SetState(st);
  Start();
  // Confirms that connecting brought the processor's names into the model; otherwise the blank row
  // below would prove nothing.
  ASSERT_EQ(std::u16string(tuning::SceneNameText(Eq().Model().sceneName[4])), u"Slot5");
  WithSceneList(Mode::kDelete, [&](CSceneWnd& s) {
    Select(s, 4);
    ClickOn(s, "confirm_btn");
    // Before the processor has said anything.
    EXPECT_EQ(s.RowText(4).trimmed(), "5");
    EXPECT_EQ(Heard(s, 4), "Scene 5, empty");
    // The neighbour keeps its name: only the selected slot is blanked.
    EXPECT_EQ(Heard(s, 5), "Scene 6, Slot6");
    EXPECT_TRUE(tuning::SceneNameText(Eq().Model().sceneName[4]).empty());
    // Bit 4 is scene 5. Its clearing shows that the processor carried out the delete, not only the
    // screen.
    EXPECT_TRUE(Settled(s, [&] { return (vp->State().scenes.validMask & (1 << 4)) == 0; }));
    EXPECT_TRUE(dialogs.shown.empty()) << "a delete asks nothing";

    // The processor never acknowledges the next one: the loading window still goes.
    dropAfter = 1;
    dropCount = 100000;
    Select(s, 5);
    ClickOn(s, "confirm_btn");
    EXPECT_EQ(s.RowText(5).trimmed(), "6");
    // Settled also requires the loading window to be gone, so a wait without end on the missing
    // reply fails here.
    EXPECT_TRUE(Settled(s, [&] { return Said("${scene_no_answer}"); }));
  });
}

TEST_F(SceneWndTest, LoadingAsksWithOrWithoutTheNameAndDoubleClickActsAsConfirm) {
  sim::ProcessorState st = vp->State();
  for (int k : {1, 2}) {
    // Different levels tell the two scenes apart once loaded: scene 1 has -11 and scene 2 has -12.
    st.scenes.stored[k].outputs[0].level = static_cast<int8_t>(-10 - k);
    st.scenes.working[k] = st.scenes.stored[k];
    st.scenes.validMask |= 1 << (k - 1);
  }
  // Only scene 2 gets a name. Scene 1 holds settings without one, which gives the shorter form of
  // the question.
  st.scenes.storedName[2] = {'T', 'w', 'o'};
  st.scenes.workingName[2] = st.scenes.storedName[2];
  vp->SetState(st);
  Start();
  const struct {
    int row;
    bool doubleClick;
    const char* question;
  } cases[] = {
      {0, false, "Load scene 1?"},
      {1, true, "Load scene 2 \"Two\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    dialogs.shown.clear();
    Quiet();
    WithSceneList(Mode::kLoad, [&](CSceneWnd& s) {
      if (c.doubleClick) {
        QListWidget* list = List(s);
        const QRect r = list->visualItemRect(list->item(c.row));
        // A plain click goes first, as in a user's double click, and at the centre of the row so
        // that it lands on the intended item.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
      } else {
        Select(s, c.row);
        ClickOn(s, "confirm_btn");
      }
      // Row 0 is scene 1 and gives -11, row 1 gives -12. Waiting on the live level means the
      // loaded settings have reached the model.
      EXPECT_TRUE(Settled(s, [&] { return Live().channels[0].gain == static_cast<float>(-11 - c.row); }));
    });
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].kind, "ask");
    EXPECT_EQ(dialogs.shown[0].text, c.question);
    EXPECT_EQ(dialogs.shown.size(), 1u) << "loaded without complaint";
    const std::vector<Frame> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The read that selects the scene must be the first frame. Its data is the scene number and 0,
    // for example {2, 0} for row 1.
    EXPECT_EQ(sent.front().sub, device::FLASH_SCENE_READ);
    EXPECT_EQ(sent.front().data, (std::vector<uint8_t>{uint8_t(c.row + 1), 0}));
    EXPECT_EQ(Text("edit_ch_volume_0"), std::to_string(-11 - c.row) + "dB");
    // Ordinary edits go through this queue, so it must be open again after the load or later
    // slider moves would not be sent.
    EXPECT_TRUE(Eq().Link().IsCmdQueueEnabled());
  }
}

TEST_F(SceneWndTest, SeveralSavesInOneOpeningAndASecondHideIsHarmless) {
  Start();
  // One name for each save, taken in order.
  dialogs.names = {"One", "Two"};
  WithSceneList(Mode::kSaveAs, [&](CSceneWnd& s) {
    for (int row : {0, 1}) {
      Select(s, row);
      ClickOn(s, "confirm_btn");
      // Each save adds one save frame and two dialogs, the name entry and the message: 1 and 2
      // after the first row, 2 and 4 after the second. Nothing is cleared between them, so the
      // totals grow.
      EXPECT_TRUE(Settled(s, [&] {
        return Count(device::CMD_FLASH, device::FLASH_SCENE_SAVE) == row + 1 &&
               dialogs.shown.size() == size_t(2 * (row + 1));
      }));
    }
    // Both are posted when no loading window is left, as can happen when a late one arrives. They
    // must not close the list in its place.
    platform::PostMessage(s.GetHWND(), device::WM_HIDE_LOADING, 0, 0);
    platform::PostMessage(s.GetHWND(), device::WM_HIDE_LOADING, 0, 0);
    QTest::qWait(30);
    EXPECT_TRUE(s.IsModalRunning());
    EXPECT_FALSE(s.IsLoadingShown());
  });
  EXPECT_EQ(NameAt(vp->State(), 1), "One");
  EXPECT_EQ(NameAt(vp->State(), 2), "Two");
  EXPECT_EQ(Kinds(), (std::vector<std::string>{"name", "msg", "name", "msg"}));
  // Bits 0 and 1 are scenes 1 and 2; the mask leaves the other scenes out of the comparison.
  EXPECT_EQ(vp->State().scenes.validMask & 3, 3);
}

// A scene operation the processor refuses: the loading window closes, the user is told it was
// refused, and the list, the model, the main window and the processor keep what they held.
TEST_F(SceneWndTest, RefusedSceneOperationsCloseTheLoadingWindowSaySoAndChangeNothing) {
  sim::ProcessorState st = vp->State();
  for (int k : {2, 3}) {
    st.scenes.stored[k].outputs[0].level = -20;  // a load would show it
    st.scenes.working[k] = st.scenes.stored[k];
    // Gives "Kept2" and "Kept3". Rows 1 and 2 in the cases below are these two scenes.
    st.scenes.storedName[k] = {'K', 'e', 'p', 't', uint8_t('0' + k)};
    st.scenes.workingName[k] = st.scenes.storedName[k];
    st.scenes.validMask |= 1 << (k - 1);
  }
  vp->SetState(st);
  Start();
  // sub is the command the processor is told to refuse, and row is the slot the operation is tried
  // on.
  struct Case {
    const char* what;
    Mode mode;
    uint8_t sub;
    int row;
  };
  const Case cases[] = {
      {"save", Mode::kSaveAs, device::FLASH_SCENE_SAVE, 1},
      {"delete", Mode::kDelete, device::FLASH_SCENE_DELETE, 2},
      {"load", Mode::kLoad, device::FLASH_SCENE_READ, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    dialogs.answer = 1;
    dialogs.names = {"New"};
    Quiet();
    // The snapshots are taken after Quiet, so an edit still on its way cannot be mistaken for a
    // change made by the refused operation.
    const std::string model = profiles::ProfileFile::SceneDocument(Live());
    const auto names = Eq().Model().sceneName;
    const std::vector<std::string> screen = ScreenTexts();
    const sim::ProcessorState device = vp->State();
    const int ended = Eq().WorksEnded();
    // Far more refusals than one operation should need, so that sending the command again does not
    // get it through.
    vp->RefuseNextSets(device::CMD_FLASH, c.sub, 100);
    WithSceneList(c.mode, [&](CSceneWnd& s) {
      const QString row = s.RowText(c.row);
      Select(s, c.row);
      ClickOn(s, "confirm_btn");
      // Waits for the worker's end instead of a message, so a missing message fails in its own
      // check below.
      EXPECT_TRUE(Settled(s, [&] { return Eq().WorksEnded() > ended; })) << "the loading window closes";
      // Compared with the text from before the click: a name changed or blanked early has to be
      // put back after the refusal.
      EXPECT_EQ(s.RowText(c.row), row);
    });
    // Takes back the refusals that were not used, so they do not reach into the next case.
    vp->RefuseNextSets(device::CMD_FLASH, c.sub, 0);
    EXPECT_TRUE(Said(RefusedText(device::ACK_NOT_READY))) << ::testing::PrintToString(Texts());
    EXPECT_FALSE(Said("${save_scene_ok}"));
    EXPECT_EQ(profiles::ProfileFile::SceneDocument(Live()), model);
    EXPECT_TRUE(Eq().Model().sceneName == names);
    EXPECT_EQ(ScreenTexts(), screen);
    // Comes before the second snapshot, so that a change still on its way to the processor would
    // show in it.
    Settle();
    const sim::ProcessorState after = vp->State();
    // The live settings are compared as well as the scenes, because a refused load must not have
    // altered what is playing.
    EXPECT_TRUE(after.live == device.live);
    EXPECT_TRUE(after.scenes.stored == device.scenes.stored);
    EXPECT_TRUE(after.scenes.storedName == device.scenes.storedName);
    EXPECT_EQ(after.scenes.validMask, device.scenes.validMask);
    // A refusal must open the queue again just as a success does.
    EXPECT_TRUE(Eq().Link().IsCmdQueueEnabled());
  }
}
