// The input mixer against the virtual processor: the grid of the live source, the cell state
// it starts from, what enabling, dragging, typing and stepping store and send, the focus walk.
#include "QtWait.h"
#include "ToolsFixture.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/kit/SliderUI.h"
#include "ui/windows/MixerWnd.h"

using device::CMD_DSP;
using testsupport::Bytes;

namespace {

// Sub code of the frames that carry the inputs mixed into one output. In {0, 4, 3, 3, 0x03} the 4
// is the source, both 3s are the output, and the last byte is the whole mask, here inputs 0 and 1.
constexpr uint8_t kMixMaskSub = 0x0B;
// Sub code of the frames that carry one cell's level. In {0, 4, 1, 3, 3, 100} the 4 is the source,
// 1 the input, both 3s the output and 100 the level.
constexpr uint8_t kMixTrimSub = 0x24;

// Adds to the tools fixture a way to open the mixer on a chosen source, look up cells and read
// back the two kinds of mixer frame. A test fills in the live profile before calling Open, because
// the cells take their starting state from it.
class MixerTest : public ToolsTest {
 protected:
  std::unique_ptr<CMixerWnd> Open(int source) {
    // The source has to be set before the window is created, since it decides how many input rows
    // the grid shows.
    Live().source = source;
    auto w = std::make_unique<CMixerWnd>(eq);
    // EXPECT is used because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(w->CreateOver(nullptr, "MixerWnd"));
    w->ShowWindow(true);
    w->activateWindow();
    // Keyboard focus only settles in an active window, and the typing and focus tests depend on
    // it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }
  template <typename T = CControlUI>
  T* Cell(CMixerWnd& w, const char* pattern, int o, int i) {
    // The pattern takes the output first and the input second: output 5 and input 1 give
    // box_edit_5_1. The profile's level and phase arrays are indexed the other way round, input
    // before output.
    T* c = w.FindControl<T>(QString::asprintf(pattern, o, i));
    EXPECT_NE(c, nullptr) << pattern << o << i;
    return c;
  }
  std::vector<Bytes> Masks() { return DataOf(kMixMaskSub); }
  std::vector<Bytes> Trims() { return DataOf(kMixTrimSub); }
  // Keeps only the data bytes, in the order written. Sent first waits for the queue to go idle, so
  // frames still queued are not missed.
  std::vector<Bytes> DataOf(uint8_t sub) {
    std::vector<Bytes> out;
    for (const auto& f : Sent(CMD_DSP, sub)) out.push_back(f.data);
    return out;
  }
};

}  // namespace

TEST_F(MixerTest, GridFollowsTheSourcesInputs) {
  const struct {
    int source, inputs;
    std::vector<QString> titles;
  } cases[] = {
      {0, 2, {"Optical L", "Optical R"}},
      {4,
       6,
       {"Low level (RCA) 1", "Low level (RCA) 2", "Low level (RCA) 3", "Low level (RCA) 4", "Low level (RCA) 5",
        "Low level (RCA) 6"}},
      {5, 4, {"High level 1", "High level 2", "High level 3", "High level 4"}},
      {3, 0, {}},  // no mixable inputs: an empty grid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto w = Open(c.source);
    EXPECT_EQ(w->InputCount(), c.inputs);
    // Runs over all the rows the window has, not just those in use, so that rows beyond the
    // source's inputs are proved hidden.
    for (int i = 0; i < CMixerWnd::kRows; ++i) {
      const bool shown = i < c.inputs;
      EXPECT_EQ(w->FindControl(QString("title_label_%1").arg(i))->IsVisible(), shown) << i;
      EXPECT_EQ(w->FindControl(QString("left_box_%1").arg(i))->IsVisible(), shown) << i;
      for (int o = 0; o < CMixerWnd::kOutputs; ++o) EXPECT_EQ(Cell(*w, "box_%d_%d", o, i)->IsVisible(), shown);
      // Gaps lie between rows, so there is one fewer. A gap shows only if a row follows it: two
      // inputs show gap 0 alone, and with no inputs the limit is -1 and none shows.
      if (i < CMixerWnd::kRows - 1) {
        EXPECT_EQ(Cell(*w, "box_grap_%d_%d", 3, i)->IsVisible(), i < c.inputs - 1) << i;
        EXPECT_EQ(w->FindControl(QString("left_grap_%1").arg(i))->IsVisible(), i < c.inputs - 1) << i;
      }
      // The titles list has entries only for the shown rows, so hidden rows must not index it.
      if (shown) {
        EXPECT_EQ(w->FindControl<CLabelUI>(QString("title_label_%1").arg(i))->text(), c.titles[i]);
      }
    }
    // Drawn for six rows of 83 pixels: each missing row takes its height away.
    const int zoom = w->GetZoom();
    // Two inputs leave four rows missing, which takes 4 * 83 = 332 pixels off before the zoom is
    // applied. The division comes last so that integer rounding happens once, on the final size.
    EXPECT_EQ(w->height(), (w->GetInitSize().height() - (6 - c.inputs) * 83) * zoom / 100);
    EXPECT_EQ(w->width(), w->GetInitSize().width() * zoom / 100);
    w->Close(0);
  }
}

TEST_F(MixerTest, CellsStartFromTheLiveProfile) {
  // The mask is indexed by source and then output, with one bit for each input; the levels and
  // phases below are indexed by source, input and output.
  Live().inputs[4][2] = 0b000101;  // inputs 0 and 2 into output 2
  Live().inputMixTrim[4][0][2] = 40;
  Live().inputMixTrim[4][1][2] = 70;  // not mixed: the cell shows 0 whatever is stored
  Live().inputMixTrim[4][2][2] = 100;
  Live().inputMixPhase[4][2][2] = 1;
  auto w = Open(4);
  const struct {
    int i;
    bool on;
    int level;
    bool phase;
  } cases[] = {{0, true, 40, false}, {1, false, 0, false}, {2, true, 100, true}, {3, false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(Cell(*w, "box_enable_%d_%d", 2, c.i)->IsSelected(), c.on);
    EXPECT_EQ(Cell<CSliderUI>(*w, "box_volume_%d_%d", 2, c.i)->GetValue(), c.level);
    EXPECT_EQ(Cell<CEditUI>(*w, "box_edit_%d_%d", 2, c.i)->text(), QString::number(c.level));
    EXPECT_EQ(Cell(*w, "box_phase_%d_%d", 2, c.i)->IsSelected(), c.phase);
  }
  EXPECT_FALSE(Cell(*w, "box_phase_%d_%d", 0, 0)->GetToolTip().isEmpty()) << "says the phase is not sent";
  w->Close(0);
}

TEST_F(MixerTest, EnablingACellSendsTheMaskAndAnAudibleLevel) {
  // Input 0 is already mixed in, so the masks expected below also show that its bit survives
  // changes to other inputs.
  Live().inputs[4][3] = 0b000001;
  Live().inputMixTrim[4][1][3] = 0;
  Live().inputMixTrim[4][2][3] = 55;
  auto w = Open(4);
  const struct {
    int i;
    int mask, level;
    Bytes maskData;
    Bytes trimData;
  } cases[] = {
      {1, 0b000011, 100, {0, 4, 3, 3, 0x03}, {0, 4, 1, 3, 3, 100}},  // level 0 becomes 100
      {1, 0b000001, 0, {0, 4, 3, 3, 0x01}, {0, 4, 1, 3, 3, 0}},      // off again: level 0
      {2, 0b000101, 55, {0, 4, 3, 3, 0x05}, {}},                     // a stored level stays
  };
  // The cases share one window and build on each other: the mask goes from 1 to 3, back to 1 and
  // then to 5. Their order must be kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    // Drops the frames of earlier cases, so that the exact comparisons below see only what this
    // click sent.
    ClearWrites();
    ClickOn(*w, QString::asprintf("box_enable_%d_%d", 3, c.i).toLatin1().constData());
    EXPECT_EQ(Live().inputs[4][3], c.mask);
    EXPECT_EQ(Live().inputMixTrim[4][c.i][3], c.level);
    EXPECT_EQ(Cell<CEditUI>(*w, "box_edit_%d_%d", 3, c.i)->text(), QString::number(c.level));
    EXPECT_EQ(Cell<CSliderUI>(*w, "box_volume_%d_%d", 3, c.i)->GetValue(), c.level);
    EXPECT_EQ(Masks(), std::vector<Bytes>{c.maskData});
    const auto trims = Trims();
    // Empty trim data means that no level frame may be sent at all: the stored 55 is already
    // audible, so only the mask changes.
    if (c.trimData.empty()) {
      EXPECT_TRUE(trims.empty());
    } else {
      EXPECT_EQ(trims, std::vector<Bytes>{c.trimData});
    }
  }
  w->Close(0);
}

TEST_F(MixerTest, LevelKeepsTheEnableBoxInStep) {
  Live().inputs[0][5] = 0;
  Live().inputMixTrim[0][1][5] = 0;
  auto w = Open(0);
  auto* slider = Cell<CSliderUI>(*w, "box_volume_%d_%d", 5, 1);
  auto* enable = Cell(*w, "box_enable_%d_%d", 5, 1);
  ASSERT_FALSE(enable->IsSelected());
  ClearWrites();
  slider->SetValue(30, true);  // a drag let go at 30
  EXPECT_TRUE(enable->IsSelected());
  // Dragging up from 0 also mixes the input in: input 1 is bit 1, hence 0b10.
  EXPECT_EQ(Live().inputs[0][5], 0b10);
  EXPECT_EQ(Live().inputMixTrim[0][1][5], 30);
  EXPECT_EQ(Masks(), (std::vector<Bytes>{{0, 0, 5, 5, 0x02}}));
  EXPECT_EQ(Trims().front(), (Bytes{0, 0, 1, 5, 5, 30}));
  EXPECT_EQ(Cell<CEditUI>(*w, "box_edit_%d_%d", 5, 1)->text(), "30");

  ClearWrites();
  // Dragging to 0 does the reverse: the box clears, and both the empty mask and the level 0 are
  // sent.
  slider->SetValue(0, true);
  EXPECT_FALSE(enable->IsSelected());
  EXPECT_EQ(Live().inputs[0][5], 0);
  EXPECT_EQ(Masks(), (std::vector<Bytes>{{0, 0, 5, 5, 0x00}}));
  EXPECT_EQ(Trims().back(), (Bytes{0, 0, 1, 5, 5, 0}));
  w->Close(0);
}

TEST_F(MixerTest, TypedAndSteppedLevelsAreClampedToTheSlider) {
  const struct {
    const char* typed;  // null: the key on the field as it is
    Qt::Key key;
    // The level in the profile before the window opens. Stepping down from 0 or up from 100 stays
    // at the limit, and the level is still sent.
    int stored;
    int level;
  } cases[] = {
      {"150", Qt::Key_Return, 20, 100}, {"-4", Qt::Key_Return, 20, 0}, {"abc", Qt::Key_Return, 20, 0},
      {nullptr, Qt::Key_Up, 100, 100},  {nullptr, Qt::Key_Up, 41, 42}, {nullptr, Qt::Key_Down, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "key");
    // The input has to be mixed in, or the cell would show 0 in place of the stored level and the
    // step from 41 to 42 would start from the wrong number.
    Live().inputs[0][0] = 0b01;
    Live().inputMixTrim[0][0][0] = c.stored;
    auto w = Open(0);
    auto* edit = Cell<CEditUI>(*w, "box_edit_%d_%d", 0, 0);
    edit->setFocus();
    WAIT_TRUE(edit->hasFocus(), 2000);
    ClearWrites();
    if (c.typed != nullptr) {
      Type(edit, c.typed, c.key);
    } else {
      QTest::keyClick(edit, c.key);
    }
    EXPECT_EQ(edit->text(), QString::number(c.level));
    EXPECT_EQ(Cell<CSliderUI>(*w, "box_volume_%d_%d", 0, 0)->GetValue(), c.level);
    EXPECT_EQ(Live().inputMixTrim[0][0][0], c.level);
    // Reaching 0 by typing or stepping clears the enable box, just as the slider does.
    EXPECT_EQ(Cell(*w, "box_enable_%d_%d", 0, 0)->IsSelected(), c.level != 0);
    const auto trims = Trims();
    // Stops the test here if nothing was sent, since front() on an empty vector is undefined.
    ASSERT_FALSE(trims.empty());
    EXPECT_EQ(trims.front(), (Bytes{0, 0, 0, 0, 0, static_cast<uint8_t>(c.level)}));
    w->Close(0);
  }
}

TEST_F(MixerTest, LeftAndRightWalkAcrossOutputsAndRows) {
  const struct {
    int source;
    int o, i;
    Qt::Key key;
    // The walk runs through the eight outputs of a row, then to the next row, and wraps at both
    // ends. Counting cells as i * 8 + o, source 0 has 16: from (7, 1), cell 15, Right gives 16 and
    // so wraps to cell 0.
    int toO, toI;
  } cases[] = {
      {0, 7, 0, Qt::Key_Right, 0, 1},  // end of the first row: on to the next
      {0, 7, 1, Qt::Key_Right, 0, 0},  // end of the last row: back to the first
      {0, 0, 0, Qt::Key_Left, 7, 1},   // before the first: the end of the last row
      {4, 3, 4, Qt::Key_Right, 4, 4}, {4, 0, 3, Qt::Key_Left, 7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << ": " << c.o << "," << c.i);
    auto w = Open(c.source);
    auto* from = Cell<CEditUI>(*w, "box_edit_%d_%d", c.o, c.i);
    from->setFocus();
    WAIT_TRUE(from->hasFocus(), 2000);
    QTest::keyClick(from, c.key);
    auto* to = Cell<CEditUI>(*w, "box_edit_%d_%d", c.toO, c.toI);
    WAIT_TRUE(to->hasFocus(), 2000);
    // The field that gains focus has its whole text selected, so typing replaces the level at
    // once.
    EXPECT_EQ(to->selectedText(), to->text());
    w->Close(0);
  }
}

TEST_F(MixerTest, PhaseIsKeptInTheProfileAndNotSent) {
  auto w = Open(4);
  ClearWrites();
  ClickOn(*w, "box_phase_2_5");
  EXPECT_TRUE(Cell(*w, "box_phase_%d_%d", 2, 5)->IsSelected());
  // The control's name gives output 2 and then input 5, while the profile index is source 4, input
  // 5, output 2.
  EXPECT_EQ(Live().inputMixPhase[4][5][2], 1);
  ClickOn(*w, "box_phase_2_5");
  EXPECT_EQ(Live().inputMixPhase[4][5][2], 0);
  // The count is only meaningful once the queue is idle; a frame still waiting would otherwise go
  // unnoticed. Every frame counts here, not just the mixer's own.
  EXPECT_TRUE(eq.Link().WaitForQueueIdle(std::chrono::milliseconds(5000)));
  EXPECT_EQ(writes.Count(), 0u);
  w->Close(0);
}
