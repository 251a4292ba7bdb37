#pragma once

// Screen points of a curve turned into painter paths.

#include <QPainterPath>
#include <vector>

#include "ui/controls/CurveGeometry.h"

namespace controls {

// A poly-Bezier: the first point, then three points per cubic segment. Points left over from a
// grid that is not the standard one are joined straight.
QPainterPath PolyBezierPath(const std::vector<curves::Point>& pts);

// A cardinal spline through every point (tension 0.5) as cubic segments: the tangent at a point
// is tension * (next - previous), the end points standing in for their missing neighbours, and
// each control point lies a third of the tangent away.
QPainterPath CardinalSplinePath(const std::vector<curves::Point>& pts);

}  // namespace controls
