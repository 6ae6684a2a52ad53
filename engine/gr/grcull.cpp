// Line-grid culling: the view's footprint on the ground, row by row.
//
// The footprint of the frustum pyramid seen from above is bounded by its
// outline edges: the edges between a face that looks up and one that looks
// down. Each outline edge gives a line {a, b, c} (a x + b y + c <= 0 inside);
// a row's span is the part of its band inside every line, taken at the band
// edge that widens it, so the span holds the whole footprint of the band.
//
// An orthographic view is a box whose near face is the far face moved back
// to point 0: its footprint is the hull of eight corners, which the pyramid's
// edge table does not describe. Its rows take the whole width of its box.
//
// Float rounding on nearly level edges can push a line's crossing past the
// opposite side of a row; such a row comes out empty and the broken line
// list (more lines than a pyramid's outline can have) drops its extra lines.
// Both are logged, never fatal: a camera is no broken precondition.

#include "engine/gr/grcull.h"

#include "engine/gr/grcullint.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cfloat>

namespace {

constexpr uint32_t MAX_LINE_COUNT = 5;
// How far a row's start may lie past its end before the row is broken.
constexpr float TOLERANCE = 0.1f;
constexpr uint32_t OUTLINE_POINTS = 5;
constexpr uint32_t EDGES = 8;

// An edge of the pyramid between faces A and B from point P to point Q. When
// a face stands vertical only its longest edge outlines it: the edge is kept
// when both ends lie within its own length of the face's other points.
struct Edge {
    uint8_t faceA;
    uint8_t faceB;
    uint8_t p;
    uint8_t q;
    uint8_t testsA[2];
    uint8_t testsB[2];
};

constexpr Edge EDGE_TABLE[EDGES] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

struct Line {
    float a;
    float b;
    float c;
};

float DistanceSq3(const float u[3], const float v[3]) {
    const float dx = u[0] - v[0];
    const float dy = u[1] - v[1];
    const float dz = u[2] - v[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether the edge P-Q is the longest edge of a vertical face: neither end
// lies further than the edge's length from the face's test points.
bool IsLongestEdge(const GrCullOutline& outline, const float p[3], const float q[3], const uint8_t tests[2]) {
    const float lengthSq = DistanceSq3(p, q);
    for (uint32_t i = 0; i < 2; ++i) {
        const float* const test = outline.points[tests[i]];
        if (DistanceSq3(p, test) > lengthSq || DistanceSq3(q, test) > lengthSq)
            return false;
    }
    return true;
}

// The edge's line with its outside positive, or false when the edge does not
// bound the footprint.
bool EdgeLine(const GrCullOutline& outline, const Edge& edge, Line* out) {
    const float* const p = outline.points[edge.p];
    const float* const q = outline.points[edge.q];
    if (p[0] == q[0] && p[1] == q[1])
        return false;
    const float* const nA = outline.planes[edge.faceA];
    const float* const nB = outline.planes[edge.faceB];
    // Two faces that both look up (or both down) meet inside the footprint.
    if ((nA[2] < 0 && nB[2] < 0) || (nA[2] > 0 && nB[2] > 0))
        return false;
    if (nA[2] == 0 && !IsLongestEdge(outline, p, q, edge.testsA))
        return false;
    if (nB[2] == 0 && !IsLongestEdge(outline, p, q, edge.testsB))
        return false;

    const float ey = p[1] - q[1];
    const float ex = q[0] - p[0];
    float scale = ey * ey + ex * ex;
    // The table root takes normal numbers only; an edge that short bounds
    // nothing a grid cell could see.
    if (!(scale >= FLT_MIN))
        return false;
    MathReciprocalSqrt(&scale);
    Line line{ey * scale, ex * scale, 0};
    line.c = -(line.a * p[0] + line.b * p[1]);
    if (line.a == 0)
        return false;
    // The faces' normals, summed, point out of the pyramid across the edge;
    // (a, b) must point the same way.
    const float sx = nA[0] + nB[0];
    const float sy = nA[1] + nB[1];
    // The z of each vector crossed with Q - P, which is (ex, -ey).
    const float s = sx * -ey - sy * ex;
    const float t = line.a * -ey - line.b * ex;
    if ((s > 0) != (t > 0)) {
        line.a = -line.a;
        line.b = -line.b;
        line.c = -line.c;
    }
    *out = line;
    return true;
}

uint32_t BuildLines(const GrCullOutline& outline, Line lines[MAX_LINE_COUNT]) {
    uint32_t lineCount = 0;
    for (const Edge& edge : EDGE_TABLE) {
        Line line;
        if (!EdgeLine(outline, edge, &line))
            continue;
        bool known = false;
        for (uint32_t i = 0; i < lineCount; ++i)
            known = known || (lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c);
        if (known)
            continue;
        if (lineCount == MAX_LINE_COUNT) {
            LogPrintAtA(2, __FILE__, __LINE__, "Cull: footprint line skipped, more than %u outline edges",
                        MAX_LINE_COUNT);
            continue;
        }
        lines[lineCount++] = line;
    }
    return lineCount;
}

// The span of row r in world x; false when rounding left nothing of it.
bool RowSpan(int32_t row, float stepY, float minX, float maxX, const Line lines[], uint32_t lineCount,
             float* start, float* end) {
    const float lower = (float)row * stepY;
    const float upper = (float)(row + 1) * stepY;
    float x0 = minX;
    float x1 = maxX;
    for (uint32_t i = 0; i < lineCount; ++i) {
        const Line& curr = lines[i];
        ASSERTMSG(curr.a != 0, "curr->x");
        const float y = curr.b > 0 ? lower : upper;
        const float x = (-curr.b * y - curr.c) / curr.a;
        if (curr.a < 0)
            x0 = Max(x0, x);
        else
            x1 = Min(x1, x);
    }
    *start = x0;
    *end = x1;
    return x1 + TOLERANCE >= x0;
}

} // namespace

void IGrCullBuildLineGrid(const GrCullOutline& outline, const Coord2f& gridStep,
                          const GrCullRowRange& horzLineRange, GrCullRowSpan* horzLineData,
                          GrCullBounds* overallBounds) {
    ASSERT(gridStep.x > 0);
    ASSERT(gridStep.y > 0);
    ASSERT(horzLineData || (horzLineRange.min == horzLineRange.max));
    ASSERT(horzLineData || overallBounds);
    ASSERT(horzLineRange.min <= horzLineRange.max);

    float minX = outline.points[0][0], maxX = minX;
    float minY = outline.points[0][1], maxY = minY;
    for (uint32_t i = 1; i < OUTLINE_POINTS; ++i) {
        minX = Min(minX, outline.points[i][0]);
        maxX = Max(maxX, outline.points[i][0]);
        minY = Min(minY, outline.points[i][1]);
        maxY = Max(maxY, outline.points[i][1]);
    }
    if (outline.parallel) {
        // The near corners: the far ones moved by the near centre's offset
        // from the far centre.
        const float shiftX = outline.points[0][0] - (outline.points[1][0] + outline.points[2][0] +
                                                     outline.points[3][0] + outline.points[4][0]) *
                                                        0.25f;
        const float shiftY = outline.points[0][1] - (outline.points[1][1] + outline.points[2][1] +
                                                     outline.points[3][1] + outline.points[4][1]) *
                                                        0.25f;
        for (uint32_t i = 1; i < OUTLINE_POINTS; ++i) {
            minX = Min(minX, outline.points[i][0] + shiftX);
            maxX = Max(maxX, outline.points[i][0] + shiftX);
            minY = Min(minY, outline.points[i][1] + shiftY);
            maxY = Max(maxY, outline.points[i][1] + shiftY);
        }
    }
    const GrCullBounds box{MathFloorInt(minX / gridStep.x), MathFloorInt(minY / gridStep.y),
                           MathCeilInt(maxX / gridStep.x), MathCeilInt(maxY / gridStep.y)};

    if (horzLineData) {
        Line lines[MAX_LINE_COUNT];
        const uint32_t lineCount = outline.parallel ? 0 : BuildLines(outline, lines);
        int32_t brokenRow = 0;
        uint32_t brokenRows = 0;
        for (int32_t row = horzLineRange.min; row < horzLineRange.max; ++row) {
            GrCullRowSpan& span = horzLineData[row - horzLineRange.min];
            span = GrCullRowSpan{0, 0};
            if (row < box.y0 || row >= box.y1)
                continue;
            float start, end;
            if (!RowSpan(row, gridStep.y, minX, maxX, lines, lineCount, &start, &end)) {
                brokenRow = brokenRows++ ? brokenRow : row;
                continue;
            }
            span = GrCullRowSpan{MathFloorInt(start / gridStep.x), MathCeilInt(end / gridStep.x)};
        }
        if (brokenRows) {
            LogPrintAtA(2, __FILE__, __LINE__, "Cull: %u footprint rows left empty from row %d", brokenRows,
                        brokenRow);
        }
    }
    if (overallBounds)
        *overallBounds = box;
}

void GrCullBuildLineGrid(const Coord2f& gridStep, const GrCullRowRange& horzLineRange,
                         GrCullRowSpan* horzLineData, GrCullBounds* overallBounds) {
    GrCullOutline outline;
    GrFrustumGetOutline(GrTransformGetFrustum(), outline.points, outline.planes);
    // The current frustum is built from the current projection.
    outline.parallel = (GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->flags & GR_MATRIX_ORTHOGRAPHIC) != 0;
    IGrCullBuildLineGrid(outline, gridStep, horzLineRange, horzLineData, overallBounds);
}
