// Polygon tests: winding number and bounding circle.

#include "engine/services/geom.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

// Cross products of map coordinates reach 10^9 and beyond: double holds them
// exactly enough where a 32-bit integer would wrap. The rule that a product
// below 1 in magnitude does not count is kept as it was.
double EdgeCross(const Coord2f& a, const Coord2f& b, const Coord2f& p) {
    return ((double)b.x - a.x) * ((double)p.y - a.y) - ((double)p.x - a.x) * ((double)b.y - a.y);
}

} // namespace

bool GeomPolygonContainsPoint(const Coord2f& point, const TArray<Coord2f>& polygon) {
    const Coord2f first = polygon[0];
    const uint32_t count = polygon.Count();
    int32_t winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Coord2f& a = polygon[i];
        const Coord2f& b = i + 1 < count ? polygon[i + 1] : first;
        if (a.y <= point.y) {
            if (b.y > point.y && EdgeCross(a, b, point) >= 1.0)
                ++winding;
        } else if (b.y <= point.y && EdgeCross(a, b, point) <= -1.0) {
            --winding;
        }
    }
    return winding != 0;
}

void GeomPointsBoundingCircle(const TArray<Coord2f>& points, Coord2f* centre, float* radiusSquared) {
    ASSERT(centre && radiusSquared);
    const uint32_t count = points.Count();
    if (!count) {
        *centre = Coord2f{0, 0};
        *radiusSquared = 0;
        return;
    }
    double sumX = 0, sumY = 0;
    for (const Coord2f& p : points) {
        sumX += p.x;
        sumY += p.y;
    }
    const Coord2f mean{(float)(sumX / count), (float)(sumY / count)};
    float largest = 0;
    for (const Coord2f& p : points) {
        const float dx = p.x - mean.x;
        const float dy = p.y - mean.y;
        largest = Max(largest, dx * dx + dy * dy);
    }
    *centre = mean;
    *radiusSquared = largest;
}
