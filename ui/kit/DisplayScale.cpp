/*
 * Picks a window's scale from the widest monitor attached. A DisplayList is built from Qt's
 * screens or from given rectangles, Widest chooses among them, and DisplayScaleForSize maps that
 * size to a dpi value for the window.
 */
#include "ui/kit/DisplayScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/DebugLog.h"
#include "ui/kit/WindowImplBase.h"

DisplayList::DisplayList() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect p = primary != nullptr ? primary->geometry() : QRect(0, 0, 1280, 720);
  const QRect v = primary != nullptr ? primary->virtualGeometry() : p;
  std::vector<MonitorRect> all;
  for (const QScreen* s : QGuiApplication::screens()) {
    // Right and bottom are computed as exclusive edges, since QRect::right() is left + width - 1
    // and Width() would come out one short.
    const QRect g = s->geometry();
    all.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  }
  Build(p.width(), p.height(), {v.left(), v.top(), v.left() + v.width(), v.top() + v.height()}, all);
}

DisplayList::DisplayList(int primaryWidth, int primaryHeight, MonitorRect virtualScreen,
                         const std::vector<MonitorRect>& all) {
  Build(primaryWidth, primaryHeight, virtualScreen, all);
}

void DisplayList::Build(int primaryWidth, int primaryHeight, MonitorRect virtualScreen,
                        const std::vector<MonitorRect>& all) {
  mPrimary = {0, 0, primaryWidth, primaryHeight};
  DebugLogA("m_MainScreen (%d,%d,%d,%d)\n", mPrimary.left, mPrimary.top, mPrimary.right, mPrimary.bottom);
  mVirtual = virtualScreen;
  DebugLogA("m_VirtualScreen (%d,%d,%d,%d)\n", mVirtual.left, mVirtual.top, mVirtual.right, mVirtual.bottom);
  mCount = static_cast<int>(all.size());
  for (const MonitorRect& m : all) {
    // The monitor at the origin is taken as the primary one, which mPrimary already holds.
    if (m.left != 0 || m.top != 0) mOthers.push_back(m);
  }
  std::sort(mOthers.begin(), mOthers.end(), [](const MonitorRect& a, const MonitorRect& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
}

MonitorRect DisplayList::Monitor(int i) const {
  if (i > static_cast<int>(mOthers.size())) return {-1, -1, -1, -1};
  if (i >= 1 && i <= mCount - 1) return mOthers[static_cast<size_t>(i - 1)];
  return mPrimary;
}

MonitorRect DisplayList::Widest() const {
  MonitorRect best = mPrimary;
  for (int i = 0; i < mCount; ++i) {
    const MonitorRect m = Monitor(i);
    // Strictly greater, so the primary monitor wins a tie, and among equal others the leftmost
    // does.
    if (m.Width() > best.Width()) best = m;
  }
  return best;
}

int DisplayScaleForSize(int w, int h) {
  // Tested first, so a low height overrides width: 1920 x 700 gives 77, while 1920 x 1080 gives
  // 144.
  if (w < 1280 || h < 720) return 77;
  if (w >= 1900 && w < 2460) return 144;
  if (w >= 2460 && w < 3690) return 192;
  if (w >= 3690) return 288;
  return 96;
}

int ZoomOfDpi(int dpi) {
  // Adding half the divisor rounds to nearest: 144 gives 14448 / 96 = 150.
  return (dpi * 100 + 48) / 96;
}

void ApplyDisplayScale(WindowImplBase& window) {
  const MonitorRect widest = DisplayList().Widest();
  DebugLogA("screen size %d x %d\n", widest.right, widest.bottom);
  const int dpi = DisplayScaleForSize(widest.Width(), widest.Height());
  if (dpi != 96) window.SetDPI(dpi);
}
