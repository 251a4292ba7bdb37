#pragma once

#include <QRect>
#include <vector>

class WindowImplBase;

// A monitor rectangle as (left, top, right, bottom).
struct MonitorRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const MonitorRect&) const = default;
};

// The monitors as the display-scale rule sees them, built fresh wherever a window needs it.
class DisplayList {
 public:
  // From the screens Qt reports; writes the two log lines of the build.
  DisplayList();
  // From given rectangles (tests): the primary monitor's size, the virtual screen and every monitor.
  DisplayList(int primaryWidth, int primaryHeight, MonitorRect virtualScreen, const std::vector<MonitorRect>& all);

  // Monitor by number: 0 (or at or beyond the count) is the primary one, 1..count-1 the others
  // sorted by left then top edge; past the sorted list, four -1 values.
  MonitorRect Monitor(int i) const;
  // The strictly widest monitor; the primary one wins any tie.
  MonitorRect Widest() const;
  int Count() const { return mCount; }

 private:
  void Build(int primaryWidth, int primaryHeight, MonitorRect virtualScreen, const std::vector<MonitorRect>& all);
  MonitorRect mPrimary;
  MonitorRect mVirtual;
  int mCount = 0;
  std::vector<MonitorRect> mOthers;
};

// The scale (dots per inch) for a monitor of this size: 77 (80 %) below 1280 x 720, 144 from
// 1900 wide, 192 from 2460, 288 from 3690, otherwise 96 (100 %).
int DisplayScaleForSize(int width, int height);
// Zoom percentage of a scale, rounded as the kit does (77 gives 80).
int ZoomOfDpi(int dpi);

// Sets the window's scale from the widest monitor; logs the monitor size.
void ApplyDisplayScale(WindowImplBase& window);
