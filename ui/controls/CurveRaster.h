#pragma once

// Stroking a response curve straight into a picture's pixels. A response curve is a function of
// the frequency: it runs left to right, so each pixel column holds one vertical run of the stroke.
// Filling those runs with their coverage at both ends gives the look of an anti-aliased pen of the
// same width at a small part of a general stroker's cost (no joins, caps or polygon filling).

#include <cstdint>
#include <span>

#include "ui/controls/CurveGeometry.h"

namespace curves {

// Pixels of a picture in premultiplied 32-bit ARGB (0xAARRGGBB in native order), `stride`
// pixels per row.
struct PixelBuffer {
  uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Strokes the polyline through `pts` (screen points; `ratio` device pixels per screen pixel) with
// a pen `width` screen pixels wide in `argb` (not premultiplied), blended over what is there,
// within `clip` (screen pixels). The points may come in either direction along x.
void StrokeCurve(const PixelBuffer& px, std::span<const Point> pts, uint32_t argb, double width, const Rect& clip,
                 double ratio = 1.0);

// The same, dashed: runs of about `on` screen pixels drawn and `off` left out along the curve,
// cut at the curve's points.
void StrokeDashedCurve(const PixelBuffer& px, std::span<const Point> pts, uint32_t argb, double width, const Rect& clip,
                       double on, double off, double ratio = 1.0);

}  // namespace curves
