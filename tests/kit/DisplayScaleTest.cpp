// The display-scale rule and the per-window scale.
#include <memory>

#include "KitFixture.h"
#include "ui/kit/DisplayScale.h"
#include "ui/kit/EditUI.h"

TEST(DisplayScaleRule, ScaleFromTheMonitorSize) {
  const struct {
    int w, h, dpi, zoom;
  } cases[] = {
      {1920, 1080, 144, 150}, {1366, 768, 96, 100},   {1280, 700, 77, 80},  {2560, 1440, 192, 200},
      {3840, 2160, 288, 300}, {1279, 1024, 77, 80},   {1280, 720, 96, 100}, {1899, 1200, 96, 100},
      {2459, 1440, 144, 150}, {3689, 2160, 192, 200}, {1900, 600, 77, 80},  // height first: too low is 80 %
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayScaleForSize(c.w, c.h), c.dpi) << c.w << "x" << c.h;
    EXPECT_EQ(ZoomOfDpi(c.dpi), c.zoom);
  }
}

TEST(DisplayScaleRule, WidestMonitorAndMonitorNumbers) {
  // Primary 1920 wide at (0,0); two others given out of order.
  const std::vector<MonitorRect> all = {{0, 0, 1920, 1080}, {4480, 0, 6400, 1080}, {1920, 0, 4480, 1440}};
  const DisplayList list(1920, 1080, {0, 0, 6400, 1440}, all);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Monitor(0), (MonitorRect{0, 0, 1920, 1080}));
  EXPECT_EQ(list.Monitor(1), (MonitorRect{1920, 0, 4480, 1440})) << "sorted by left edge";
  EXPECT_EQ(list.Monitor(2), (MonitorRect{4480, 0, 6400, 1080}));
  EXPECT_EQ(list.Monitor(3), (MonitorRect{-1, -1, -1, -1})) << "past the sorted list";
  EXPECT_EQ(list.Widest(), (MonitorRect{1920, 0, 4480, 1440}));

  // Equal widths: the primary one wins the tie.
  const DisplayList tie(1920, 1080, {-1920, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {-1920, 0, 0, 1080}});
  EXPECT_EQ(tie.Widest(), (MonitorRect{0, 0, 1920, 1080}));
  // A second monitor whose corner is also (0,0) is not listed: its number reads as -1 values
  // and never wins, so the primary one's size decides.
  const DisplayList mirrored(1366, 768, {0, 0, 1920, 1080}, {{0, 0, 1366, 768}, {0, 0, 1920, 1080}});
  EXPECT_EQ(mirrored.Monitor(1), (MonitorRect{-1, -1, -1, -1}));
  EXPECT_EQ(mirrored.Widest(), (MonitorRect{0, 0, 1366, 768}));
}

using WindowScaleTest = KitTest;

TEST_F(WindowScaleTest, ScaleResizesInProportionAndScalesFixedSizes) {
  auto wnd = std::make_unique<KitTestWnd>();
  // Large enough for what the test layout needs at 100 %: a window is never made smaller.
  ASSERT_TRUE(wnd->Create(nullptr, "scale", -1, -1, 400, 480));
  auto* edt = wnd->FindControl<CEditUI>("edt");
  ASSERT_NE(edt, nullptr);
  EXPECT_EQ(wnd->GetZoom(), 100);
  const QSize before = wnd->size();

  ASSERT_TRUE(wnd->SetDPI(144));
  EXPECT_EQ(wnd->GetZoom(), 150);
  EXPECT_EQ(wnd->size(), QSize(before.width() * 3 / 2, before.height() * 3 / 2));
  EXPECT_EQ(edt->minimumSize(), QSize(120, 30));
  EXPECT_EQ(edt->maximumSize(), QSize(120, 30));

  for (const int bad : {0, -96}) {
    EXPECT_FALSE(wnd->SetDPI(bad)) << bad;
    EXPECT_EQ(wnd->GetDPI(), 144);
  }
  ASSERT_TRUE(wnd->SetDPI(96));
  EXPECT_EQ(wnd->size(), before);
  EXPECT_EQ(edt->minimumSize(), QSize(80, 20));

  delete wnd->FindControl("edt2")->GetWidget();  // a control removed after loading
  EXPECT_TRUE(wnd->SetDPI(192));
  EXPECT_EQ(edt->minimumSize(), QSize(160, 40));
}
