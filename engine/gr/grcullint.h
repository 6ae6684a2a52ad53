// Line-grid culling on a given frustum outline, for tests and tools that
// build the outline themselves.
#pragma once

#include "engine/gr/grcull.h"

#include <cstdint>

// The outline as GrFrustumGetOutline gives it: points 0 the eye, 1 to 4 the
// far corners; planes 0 to 3 the sides, 4 the far plane, normals out. An
// orthographic view (parallel set) is a box, not a pyramid: point 0 is the
// centre of its near face.
struct GrCullOutline {
    float points[5][3];
    float planes[5][4];
    bool parallel;
};

void IGrCullBuildLineGrid(const GrCullOutline& outline, const Coord2f& gridStep,
                          const GrCullRowRange& horzLineRange, GrCullRowSpan* horzLineData,
                          GrCullBounds* overallBounds);
