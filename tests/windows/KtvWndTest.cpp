// The karaoke window against the virtual processor: the values it starts from, clamping to the
// slider ranges, what each change stores and sends, and the focus ring of its fields.
#include <QApplication>
#include <QWheelEvent>

#include "QtWait.h"
#include "ToolsFixture.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/windows/KtvWnd.h"

using device::CMD_KTV;

namespace {

// These tests fill the processor's stored values, open a real window on them, drive its fields,
// sliders and howling option, and then compare up to three results: what the controls show, what
// is stored, and what was sent. The index into ktvValues is also the sub-command number of the
// CMD_KTV frame, so one number finds both. The window takes its values when it opens, so a test
// stores them before calling Open(). ClearWrites() comes just before the action, so that only the
// frames caused by it are counted.
class KtvTest : public ToolsTest {
 protected:
  // Waits until the window is active, because focus and key events depend on it. The checks are
  // EXPECT, not ASSERT, since ASSERT cannot be used in a function that returns a value. The caller
  // owns the window.
  std::unique_ptr<CKtvWnd> Open() {
    auto w = std::make_unique<CKtvWnd>(eq);
    EXPECT_TRUE(w->CreateOver(nullptr, "KtvWnd"));
    w->ShowWindow(true);
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }
  // Keeps just the payloads, in the order Sent() gives them. Comparing the whole list therefore
  // also catches a frame sent twice.
  std::vector<testsupport::Bytes> SentData(uint8_t sub) {
    std::vector<testsupport::Bytes> out;
    for (const auto& f : Sent(CMD_KTV, sub)) out.push_back(f.data);
    return out;
  }
};

}  // namespace

TEST_F(KtvTest, OpensWithTheStoredValuesInTheirFormats) {
  auto& k = Live().ktvValues;
  // The ten values all differ, so a control bound to the wrong index shows a wrong number instead
  // of passing by chance.
  k[1] = 12, k[2] = 30, k[3] = 0, k[4] = 5, k[5] = 120, k[6] = 40, k[7] = 90, k[8] = 3, k[9] = -6, k[10] = 4;
  auto w = Open();
  const struct {
    const char* edit;
    const char* slider;
    const char* text;
    int value;
  } cases[] = {
      {"edit_mic_volume", "slider_mic_volume", "12dB", 12},
      {"edit_bgmusic_volume", "slider_bgmusic_volume", "30dB", 30},
      {"edit_echo_level", "slider_echo_level", "5dB", 5},
      {"edit_echo_delay", "slider_echo_delay", "120ms", 120},
      {"edit_reverb_level", "slider_reverb_level", "40", 40},
      {"edit_reverb_time", "slider_reverb_time", "90ms", 90},
      {"edit_voice_changer", "slider_voice_changer", "3", 3},
      {"edit_bass", "slider_bass", "-6", -6},
      {"edit_treble", "slider_treble", "4", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w->FindControl<CEditUI>(c.edit)->text(), c.text) << c.edit;
    EXPECT_EQ(w->FindControl<CSliderUI>(c.slider)->GetValue(), c.value) << c.slider;
  }
  EXPECT_FALSE(w->FindControl<COptionUI>("option_howling_control")->IsSelected());
  w->Close(0);
  // The flag is changed between two windows, because it is the opening of a window that brings it
  // into the option.
  k[3] = 1;
  auto again = Open();
  EXPECT_TRUE(again->FindControl<COptionUI>("option_howling_control")->IsSelected());
  again->Close(0);
}

// The slider ranges fit the wire: one byte, two for the echo delay, signed for treble and bass.
TEST_F(KtvTest, SliderRangesFitTheirWireValues) {
  auto w = Open();
  for (const char* name : {"slider_mic_volume", "slider_bgmusic_volume", "slider_echo_level", "slider_reverb_level",
                           "slider_reverb_time", "slider_voice_changer"}) {
    auto* s = w->FindControl<CSliderUI>(name);
    EXPECT_GE(s->GetMinValue(), 0) << name;
    EXPECT_LE(s->GetMaxValue(), 255) << name;
  }
  // Bass and treble travel as one signed byte in two's complement, so their sliders must stay
  // within -128 to 127.
  for (const char* name : {"slider_bass", "slider_treble"}) {
    auto* s = w->FindControl<CSliderUI>(name);
    EXPECT_LT(s->GetMinValue(), 0) << name;
    EXPECT_GE(s->GetMinValue(), -128) << name;
    EXPECT_LE(s->GetMaxValue(), 127) << name;
  }
  // The delay takes two bytes, high byte first. The exact maximum matters to the next test, where
  // a typed 250 must come out as 200, sent as 0x00 0xC8.
  EXPECT_EQ(w->FindControl<CSliderUI>("slider_echo_delay")->GetMaxValue(), 200);
  w->Close(0);
}

TEST_F(KtvTest, TypedAndSteppedValuesAreClampedStoredAndSent) {
  // One row traced: treble is stored as 0, "-6" is typed and Return pressed, so the field shows
  // -6, -6 is stored, and the byte sent is 256 - 6 = 0xFA. Text without a number, such as "abc",
  // gives 0, and "-5dB" is raised to the slider's minimum of 0.
  const struct {
    const char* edit;
    const char* slider;
    int sub;
    int stored;
    const char* typed;  // null: the key on the field as it is (Key_unknown: one wheel notch down)
    Qt::Key key;
    int value;
    const char* shown;
    testsupport::Bytes data;
  } cases[] = {
      {"edit_echo_delay", "slider_echo_delay", 5, 50, "250", Qt::Key_Return, 200, "200ms", {0x00, 0xC8}},
      {"edit_bass", "slider_bass", 9, -12, nullptr, Qt::Key_unknown, -12, "-12", {0xF4}},  // at the minimum
      {"edit_bass", "slider_bass", 9, 3, nullptr, Qt::Key_Down, 2, "2", {0x02}},
      {"edit_treble", "slider_treble", 10, 0, "-6", Qt::Key_Return, -6, "-6", {0xFA}},
      {"edit_mic_volume", "slider_mic_volume", 1, 10, nullptr, Qt::Key_Up, 11, "11dB", {0x0B}},
      {"edit_reverb_time", "slider_reverb_time", 7, 10, "abc", Qt::Key_Return, 0, "0ms", {0x00}},
      {"edit_echo_level", "slider_echo_level", 4, 10, "-5dB", Qt::Key_Return, 0, "0dB", {0x00}},
      {"edit_voice_changer", "slider_voice_changer", 8, 0, "7", Qt::Key_Tab, 7, "7", {0x07}},  // leaving commits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    Live().ktvValues[c.sub] = c.stored;
    auto w = Open();
    auto* edit = w->FindControl<CEditUI>(c.edit);
    edit->setFocus();
    // Called after the focus change, so that frames from opening or focusing cannot be taken for
    // the answer to the input.
    ClearWrites();
    if (c.typed != nullptr) {
      Type(edit, c.typed, c.key);
    } else if (c.key == Qt::Key_unknown) {
      // Qt counts 120 units of angle for one wheel notch; the negative sign turns it down.
      QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(edit, &wheel);
    } else {
      QTest::keyClick(edit, c.key);
    }
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_EQ(w->FindControl<CSliderUI>(c.slider)->GetValue(), c.value);
    EXPECT_EQ(Live().ktvValues[c.sub], c.value);
    const auto sent = SentData(static_cast<uint8_t>(c.sub));
    // An empty list must end the test here, since front() on it is undefined. The bass row at -12
    // also relies on this check: its value does not change, yet a frame is expected.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), c.data);
    w->Close(0);
  }
}

TEST_F(KtvTest, SliderAndHowlingChangesAreStoredAndSent) {
  auto w = Open();
  ClearWrites();
  w->FindControl<CSliderUI>("slider_reverb_level")->SetValue(64, true);
  EXPECT_EQ(w->FindControl<CEditUI>("edit_reverb_level")->text(), "64");
  EXPECT_EQ(Live().ktvValues[6], 64);
  // Comparing the whole list demands exactly one frame for one slider change, with 64 as 0x40.
  EXPECT_EQ(SentData(6), (std::vector<testsupport::Bytes>{{0x40}}));

  auto* howling = w->FindControl<COptionUI>("option_howling_control");
  // The option starts off, so the first click must give 1 and the second 0. The order of the two
  // numbers follows from that.
  for (const int expected : {1, 0}) {
    ClearWrites();
    ClickOn(*w, "option_howling_control");
    EXPECT_EQ(howling->IsSelected(), expected == 1);
    EXPECT_EQ(Live().ktvValues[CKtvWnd::kHowlingSub], expected);
    EXPECT_EQ(SentData(3), (std::vector<testsupport::Bytes>{{static_cast<uint8_t>(expected)}}));
  }
  w->Close(0);
}

TEST_F(KtvTest, LeftAndRightWalkTheRingOfFields) {
  auto w = Open();
  // The mic volume and reverb time rows cross the ends of the ring in both directions, where a
  // plain next or previous step would run out.
  const struct {
    const char* from;
    Qt::Key key;
    const char* to;
  } cases[] = {
      {"edit_voice_changer", Qt::Key_Right, "edit_treble"},   {"edit_mic_volume", Qt::Key_Left, "edit_reverb_time"},
      {"edit_reverb_time", Qt::Key_Right, "edit_mic_volume"}, {"edit_bass", Qt::Key_Right, "edit_echo_level"},
      {"edit_echo_level", Qt::Key_Left, "edit_bass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto* from = w->FindControl<CEditUI>(c.from);
    from->setFocus();
    WAIT_TRUE(from->hasFocus(), 2000);
    QTest::keyClick(from, c.key);
    auto* to = w->FindControl<CEditUI>(c.to);
    WAIT_TRUE(to->hasFocus(), 2000);
    // The field that receives the focus has its whole text selected, so typing replaces the old
    // value.
    EXPECT_EQ(to->selectedText(), to->text());
  }
  w->Close(0);
}
