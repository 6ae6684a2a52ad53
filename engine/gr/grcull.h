// Line-grid culling: which cells of a regular grid laid over the ground plane
// (world X-Y) the current view can see.
//
// The footprint is the view frustum (eye and far corners) seen straight from
// above: a convex region bounded by at most five lines. For every grid row the
// answer is the range of columns the footprint covers, and for the whole view
// the footprint's bounding rectangle in cells. Row r covers y from
// r * gridStep.y to (r + 1) * gridStep.y and column k covers x from
// k * gridStep.x to (k + 1) * gridStep.x: the grid's origin is the world's.
// The ranges are generous, never tight: a cell they leave out is not seen.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Columns [first, end) of one row; {0, 0} when the row is empty.
struct GrCullRowSpan {
    int32_t first;
    int32_t end;
};

// Rows [min, max).
struct GrCullRowRange {
    int32_t min;
    int32_t max;
};

// Cells, exclusive upper ends.
struct GrCullBounds {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// horzLineData receives one span per row of horzLineRange, the range's first
// row at index 0; it may be null only with an empty range. overallBounds,
// when given, receives the footprint's box in cells. At least one of the two
// must be given.
void GrCullBuildLineGrid(const Coord2f& gridStep, const GrCullRowRange& horzLineRange,
                         GrCullRowSpan* horzLineData, GrCullBounds* overallBounds);
