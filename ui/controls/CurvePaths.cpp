/*
 * Builds painter paths from curve points, taking them either as ready-made Bezier controls or as
 * points to pass through; fewer than two give an empty path.
 */
#include "ui/controls/CurvePaths.h"

#include <algorithm>

namespace controls {

QPainterPath PolyBezierPath(const std::vector<curves::Point>& pts) {
  QPainterPath path;
  const size_t n = pts.size();
  if (n < 2) return path;
  path.moveTo(pts[0].x, pts[0].y);
  size_t i = 1;
  // Seven points make two cubics, from i = 1 and i = 4; with six, the second lacks its end point,
  // so points 4 and 5 become lines.
  for (; i + 2 < n; i += 3) {
    path.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
  }
  for (; i < n; ++i) path.lineTo(pts[i].x, pts[i].y);
  return path;
}

QPainterPath CardinalSplinePath(const std::vector<curves::Point>& pts) {
  QPainterPath path;
  const size_t n = pts.size();
  if (n < 2) return path;
  auto at = [&pts, n](size_t i) {
    const curves::Point& p = pts[std::min(i, n - 1)];
    return QPointF(p.x, p.y);
  };
  constexpr double kTension = 0.5;
  path.moveTo(at(0));
  for (size_t i = 0; i + 1 < n; ++i) {
    const QPointF p0 = at(i == 0 ? 0 : i - 1);
    const QPointF p1 = at(i);
    const QPointF p2 = at(i + 1);
    const QPointF p3 = at(i + 2);
    path.cubicTo(p1 + (p2 - p0) * (kTension / 3), p2 - (p3 - p1) * (kTension / 3), p2);
  }
  return path;
}

}  // namespace controls
