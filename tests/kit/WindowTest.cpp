// The window base: layout and factory, modal runs, timers, posted messages and pop-up menus.
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "KitFixture.h"
#include "LogCapture.h"
#include "QtWait.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/MenuWnd.h"
#include "ui/kit/SimpleControls.h"
#include "ui/kit/UiThread.h"

namespace {
// A record that counts its own destruction, to see who frees it.
struct CountedRecord : platform::MessageRecord {
  // The counter is borrowed, so it must outlive the record. It is atomic because records are
  // handed over by worker threads while the count is read on the test's own thread.
  explicit CountedRecord(std::atomic<int>* freed) : mFreed(freed) {}
  ~CountedRecord() override { ++*mFreed; }
  std::atomic<int>* mFreed;
};
}  // namespace

using WindowTest = KitTest;

TEST_F(WindowTest, LayoutAsksTheFactoryForUnknownClassesAndStillFindsThem) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "w"));
  EXPECT_TRUE(wnd.factoryAsked.contains("Curve"));
  EXPECT_FALSE(wnd.factoryAsked.contains("CButtonUI")) << "the kit's own classes are not asked for";
  EXPECT_NE(wnd.FindControl<CContainerUI>("equalizer"), nullptr);
  EXPECT_EQ(wnd.GetInitSize(), QSize(400, 300));
  // Both calls must refuse, each for its own reason. "holder" is a control of the window (a later
  // test puts a button into it), so the second refusal comes from the file and not from the
  // container lookup.
  EXPECT_FALSE(wnd.BuildSubLayout("no_container", "xml/sub.xml"));
  EXPECT_FALSE(wnd.BuildSubLayout("holder", "xml/none.ui"));
}

TEST_F(WindowTest, ShowModalReturnsTheResultGivenToClose) {
  for (const int result : {0, 1, 2}) {
    KitTestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "modal"));
    // The timer has to be armed before ShowModal, which does not return until the window closes.
    // With a delay of 0 it fires once events are processed, so Close arrives while the modal run
    // is under way. Passing the window as context drops the call if the window goes first.
    QTimer::singleShot(0, &wnd, [&wnd, result] { wnd.Close(result); });
    EXPECT_EQ(wnd.ShowModal(), result);
    EXPECT_FALSE(wnd.isVisible());
  }
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "closebtn"));
  // A plain close() carries no result, and the modal run then yields 0. A caller therefore cannot
  // tell it from Close(0), the first case of the loop above.
  QTimer::singleShot(0, &wnd, [&wnd] { wnd.close(); });  // closed from outside, e.g. the title bar
  EXPECT_EQ(wnd.ShowModal(), 0);
}

TEST_F(WindowTest, TimersFireUntilKilled) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "timers"));
  wnd.SetTimer(7, 5);
  // Waiting for a second tick shows that the timer repeats; a single shot would stop at one.
  WAIT_TRUE(wnd.timers.size() >= 2, 2000);
  wnd.KillTimer(7);
  const size_t seen = wnd.timers.size();
  // qWait keeps processing events, so a timer still alive after KillTimer would add to the list
  // here. A plain sleep would prove nothing, because no tick could be delivered during it.
  QTest::qWait(30);
  EXPECT_EQ(wnd.timers.size(), seen);
  for (int id : wnd.timers) EXPECT_EQ(id, 7);
}

TEST_F(WindowTest, RecordPostedFromAWorkerReachesTheWindowOnTheUiThread) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "post"));
  EXPECT_EQ(WindowImplBase::FromHandle(wnd.GetHWND()), &wnd);
  std::atomic<int> freed{0};
  bool posted = false;
  std::thread worker(
      [&] { posted = platform::PostMessage(wnd.GetHWND(), 1234, 5, 6, std::make_unique<CountedRecord>(&freed)); });
  // The join makes it safe to read the plain bool written by the worker. It also settles the
  // order: the post is complete, yet no events have been processed on this thread, so the record
  // must still be unfreed at the next check.
  worker.join();
  ASSERT_TRUE(posted);
  EXPECT_EQ(freed, 0) << "the record waits with its message";
  WAIT_EQ(wnd.messages.size(), size_t{1}, 2000);
  EXPECT_EQ(wnd.messages[0], 1234u);
  // The id is taken on the thread that runs the test, which is the UI thread here. A window
  // handling the message directly on the poster's thread would show the worker's id.
  EXPECT_EQ(wnd.messageThreads[0], std::this_thread::get_id());
  EXPECT_EQ(freed, 1) << "the receiver's message frees the record after handling";
}

TEST_F(WindowTest, PostToAWindowThatIsGoneFreesTheRecord) {
  std::atomic<int> freed{0};
  // The handle is a plain value kept outside the block, so it can be tried again after its window
  // is destroyed.
  platform::WindowHandle handle = 0;
  {
    KitTestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "gone"));
    handle = wnd.GetHWND();
    // Still queued when the window goes: dropped with the window.
    std::thread([&] { platform::PostMessage(handle, 1235, 0, 0, std::make_unique<CountedRecord>(&freed)); }).join();
  }
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(WindowImplBase::FromHandle(handle), nullptr);
  // Starts as true so that the false expected below can come only from the call itself.
  bool posted = true;
  std::thread([&] {
    posted = platform::PostMessage(handle, 1235, 0, 0, std::make_unique<CountedRecord>(&freed));
  }).join();
  EXPECT_FALSE(posted);
  // One record was freed with the window's queue and one by the refused post. A caller hands over
  // ownership either way and has nothing to clean up when the post fails.
  EXPECT_EQ(freed, 2);
}

TEST_F(WindowTest, MenuPostsTheChosenItemAndHonoursItsStates) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "menu"));
  wnd.ShowWindow(true);
  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(&wnd, "xml/test_menu.xml"));
  EXPECT_FALSE(CMenuWnd().Init(&wnd, "xml/none.xml"));
  ASSERT_TRUE(menu.HasItem("item_deep"));
  EXPECT_EQ(menu.GetMenu()->actions().first()->text(), "Hello again");

  auto* btn = wnd.FindControl<CButtonUI>("btn");
  // ShowAt returns while the menu is still open, which is why the test can go on to inspect it.
  // The expected position is the button's lower left corner in screen coordinates: x 0 and y equal
  // to the button's height, mapped to global.
  menu.ShowAt(btn);
  ASSERT_TRUE(menu.GetMenu()->isVisible());
  EXPECT_EQ(menu.GetMenu()->pos(), btn->mapToGlobal(QPoint(0, btn->height())));

  menu.SetItemEnabled("item_off", false);
  EXPECT_FALSE(menu.IsItemEnabled("item_off"));
  EXPECT_FALSE(menu.Choose("item_off"));
  menu.SetItemVisible("item_one", false);
  EXPECT_FALSE(menu.IsItemVisible("item_one"));
  menu.SetItemVisible("item_one", true);
  menu.SetItemChecked("item_one", true);
  EXPECT_TRUE(menu.IsItemChecked("item_one"));
  // The first action is item_one, and its check mark is shown through the action's icon. Code that
  // replaces the icon would affect how the checked state looks.
  EXPECT_FALSE(menu.GetMenu()->actions().first()->icon().isNull());
  EXPECT_FALSE(menu.Choose("item_sub")) << "a sub-menu is no item";

  EXPECT_TRUE(menu.Choose("item_deep"));
  EXPECT_TRUE(menu.Choose("item_one"));
  // Choose only posts, so the items arrive once events are processed, in the order chosen. The
  // refused choices of item_off and item_sub came earlier; had either posted anything, item_deep
  // would not be at index 0.
  WAIT_EQ(wnd.menuItems.size(), size_t{2}, 2000);
  EXPECT_EQ(wnd.menuItems[0], "item_deep");
  EXPECT_EQ(wnd.menuItems[1], "item_one");
  EXPECT_EQ(wnd.messages[0], WM_MENUCLICK);
}

TEST_F(WindowTest, MenuThatOutlivesItsWindowIsGoneWithIt) {
  // Declared before the window's block so that it is destroyed after the window. From then on the
  // menu has to answer with null or false instead of reaching for its former owner.
  CMenuWnd menu;
  {
    KitTestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "short-lived"));
    ASSERT_TRUE(menu.Init(&wnd, "xml/test_menu.xml"));
  }
  EXPECT_EQ(menu.GetMenu(), nullptr);
  EXPECT_FALSE(menu.Choose("item_one"));
  menu.ShowAt(nullptr);  // harmless
}

TEST_F(WindowTest, FindControlStaysInItsOwnWindowAndDuplicatesAreReported) {
  KitTestWnd main;
  ASSERT_TRUE(main.Create(nullptr, "main"));
  EXPECT_TRUE(main.DuplicateNames().isEmpty());
  KitTestWnd dialog;
  // The skin selects the layout that Create loads, so it must be set first. The log capture also
  // has to be in place before Create, because the duplicate name is reported during loading.
  dialog.skin = "XML_DUP";
  LogCapture log;
  ASSERT_TRUE(dialog.Create(&main, "dialog"));  // a dialog is a child widget of its parent
  // Since the dialog is a child widget of main, a plain search through all child widgets would run
  // on into the dialog. The manager check and the missing "twin" show that the search stops at the
  // window's border.
  CControlUI* own = main.FindControl("btn");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetManager(), &main);
  EXPECT_EQ(dialog.FindControl("btn")->GetText(), "mine");
  EXPECT_EQ(main.FindControl("twin"), nullptr) << "the dialog's controls are not the main window's";

  EXPECT_EQ(dialog.DuplicateNames(), QStringList{"twin"});
  EXPECT_EQ(dialog.FindControl("twin")->GetText(), "first") << "the first in layout order";
  // Flushes every open output stream of the process, so that lines still buffered are in the file
  // before it is read back.
  std::fflush(nullptr);
  std::ifstream in(log.Path(), std::ios::binary);  // narrow lines are stored as their bytes
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(raw.find("control name twin used twice"), std::string::npos);

  // A control made by code after loading is still found, and one deleted is not.
  auto* late = new CButtonUI(main.FindControl("holder")->GetWidget());
  late->SetName("late");
  EXPECT_EQ(main.FindControl("late"), late);
  // The widget is deleted behind the window's back. The lookup must notice this, since a
  // remembered pointer would now dangle.
  delete main.FindControl("edt2")->GetWidget();
  EXPECT_EQ(main.FindControl("edt2"), nullptr);
}

TEST_F(WindowTest, WorkerHandsScreenWorkToTheUiThread) {
  auto wnd = std::make_unique<KitTestWnd>();
  ASSERT_TRUE(wnd->Create(nullptr, "ui-thread"));
  std::thread::id ranOn;
  bool ran = false;
  bool queued = false;
  std::thread([&] { queued = wnd->RunOnUiThread([&] { ranOn = std::this_thread::get_id(), ran = true; }); }).join();
  ASSERT_TRUE(queued);
  // The worker has finished, but this thread has processed no events yet, so the work can only be
  // waiting.
  EXPECT_FALSE(ran) << "queued, not run on the worker";
  WAIT_TRUE(ran, 2000);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // On the UI thread it runs at once.
  bool now = false;
  EXPECT_TRUE(wnd->RunOnUiThread([&] { now = true; }));
  EXPECT_TRUE(now);

  // Work for a window that is gone before it runs is dropped.
  bool late = false;
  std::thread([&] { wnd->RunOnUiThread([&] { late = true; }); }).join();
  // The window goes before any events are processed, so the queued work never had its turn. The
  // wait that follows gives leftover work the chance to run and set the flag.
  wnd.reset();
  QTest::qWait(20);
  EXPECT_FALSE(late);
}

TEST_F(WindowTest, SettersAndDialogsCalledFromAWorkerAreReported) {
  KitTestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "checks"));
  QStringList reported;
  // The handler is global and holds a reference to a local list, so it must be removed before the
  // test ends. The list has no lock; each worker is joined before this thread touches it again.
  SetUiThreadViolationHandler([&reported](const char* what) { reported << QString::fromLatin1(what); });
  auto* btn = wnd.FindControl<CButtonUI>("btn");
  btn->SetText("on the UI thread");
  // This also prepares the worker's part below: the button is already selected, so the same call
  // from there changes nothing.
  btn->Selected(true);
  EXPECT_TRUE(reported.isEmpty());
  std::thread([&] {
    // The handler records instead of stopping, and the real work is then skipped by the test.
    CheckUiThread("probe");
    if (!IsUiThread()) {
      reported << "worker";
    }
  }).join();
  EXPECT_EQ(reported, (QStringList{"probe", "worker"}));
  reported.clear();
  // The control setters themselves check; the test stops them from going further by handing
  // them a control whose state does not change.
  std::thread([&] {
    btn->Selected(true);
    btn->SetEnabled(btn->IsEnabled());
  }).join();
  SetUiThreadViolationHandler(nullptr);
  EXPECT_EQ(reported, (QStringList{"Selected", "SetEnabled"}));
}

TEST_F(WindowTest, LayoutThatCannotBeLoadedIsReported) {
  QStringList reported;
  WindowImplBase::SetLayoutErrorHandler([&reported](const QString& layout, const QString&) { reported << layout; });
  KitTestWnd wnd;
  wnd.skin = "XML_NOT_THERE";
  EXPECT_FALSE(wnd.Create(nullptr, "broken"));
  // The handler is static and refers to the local list, so it is taken away before the checks; a
  // failing ASSERT would otherwise return with it still set.
  WindowImplBase::SetLayoutErrorHandler(nullptr);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains("XML_NOT_THERE")) << reported[0].toStdString();
}
