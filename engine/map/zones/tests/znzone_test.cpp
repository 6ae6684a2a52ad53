// Zone polygons: their edge trees against exact geometry, their coverage
// rasters and the raster's answer for population cells, and the zones that
// map data names wrongly.

#include "engine/map/zones/tests/zntestkit.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// 6144 / 192 = 32 raster cells a side.
const float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

// Each test gets its own component holding one definition, the default ZnTestDef of id 0, and no
// zones, so counts of zones, nodes and references start from a known state. A ZoneDesc that leaves
// defId at zero uses that definition.
class ZnZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZnSetDetail(1);
        zones = ZnCreate(kRect, 0);
        def = ZnTestMakeDef(zones, {});
    }
    void TearDown() override { ZnDestroy(zones); }

    // The trees of all zones share one node array, so a tree's size is how far the array grows
    // while its zone is made.
    uint32_t NodesOf(const std::vector<Coord2f>& polygon) {
        const uint32_t before = zones->nodes.Count();
        EXPECT_TRUE(ZnTestMakeZone(zones, 0, polygon));
        return zones->nodes.Count() - before;
    }

    // The codes of a zone's raster, row by row.
    std::vector<uint32_t> Codes(const IZones::Zone* zone) {
        std::vector<uint32_t> codes;
        const int32_t* r = zone->rasterRect;
        const uint32_t cells = (uint32_t)((r[2] - r[0]) * (r[3] - r[1]));
        for (uint32_t i = 0; i < cells; ++i) {
            // Four codes share a byte, the first in the top two bits: cell 5 is in byte 1, shifted
            // down by 6 - 2 * 1 = 4. The index runs straight on from one row into the next.
            const uint8_t byte = zones->raster[zone->rasterOffset + i / 4];
            codes.push_back((byte >> (6 - 2 * (i % 4))) & 3);
        }
        return codes;
    }

    MapZones* zones = nullptr;
    ZoneDef* def = nullptr;
};

// Exact geometry in double precision.

bool ExactInside(const std::vector<Coord2f>& poly, double x, double y) {
    // Counts the edges that a ray from the point towards greater x crosses: an odd count is
    // inside, whatever the winding.
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        // Using > for both ends counts a vertex at exactly y on one side only, and it rules out
        // level edges, so the division by yj - yi never meets zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Projects the point onto the edge's line and clamps to the ends: for (13, 4) and the edge (0, 0)
// to (10, 0), t is 1.3, clamped to 1, and the distance is hypot(3, 4) = 5. The ends must differ,
// or the divisor is zero.
double DistToSegment(double px, double py, const Coord2f& a, const Coord2f& b) {
    const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
    double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The distance has no sign; the side comes from ExactInside.
double DistToBoundary(const std::vector<Coord2f>& poly, double x, double y) {
    double best = 1e30;
    for (size_t i = 0; i < poly.size(); ++i)
        best = std::min(best, DistToSegment(x, y, poly[i], poly[(i + 1) % poly.size()]));
    return best;
}

// Touching counts as crossing, since a product of 0 passes. Four points on one line give 0
// everywhere, so even separate edges on a common line are reported, and IsSimple then turns the
// polygon down.
bool Crosses(const Coord2f& a, const Coord2f& b, const Coord2f& c, const Coord2f& d) {
    auto orient = [](const Coord2f& p, const Coord2f& q, const Coord2f& r) {
        const double v =
            ((double)q.x - p.x) * ((double)r.y - p.y) - ((double)q.y - p.y) * ((double)r.x - p.x);
        return (v > 0) - (v < 0);
    };
    return orient(a, b, c) * orient(a, b, d) <= 0 && orient(c, d, a) * orient(c, d, b) <= 0;
}

// Whether no two edges but neighbours meet.
bool IsSimple(const std::vector<Coord2f>& poly) {
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            // The first and last edges are neighbours too, sharing poly[0]. With n = 4 the pairs
            // left to compare are 0-2 and 1-3; a triangle has none and passes.
            if (i == 0 && j == n - 1)
                continue;
            if (Crosses(poly[i], poly[(i + 1) % n], poly[j], poly[(j + 1) % n]))
                return false;
        }
    return true;
}

// A star-shaped polygon of n vertices around a centre, clockwise.
std::vector<Coord2f> RandomPolygon(std::mt19937* rng, uint32_t n, bool convex) {
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> radius(convex ? 900.0 : 150.0, 1000.0);
    std::vector<double> angles(n);
    for (double& a : angles)
        a = angle(*rng);
    // Falling angles run clockwise with y north, the same winding as ZnTestRect.
    std::sort(angles.begin(), angles.end(), std::greater<double>());
    std::vector<Coord2f> poly;
    for (double a : angles) {
        // Points on one circle, joined in order of angle, are convex before rounding; mixed radii
        // give the notches that force splits.
        const double r = convex ? 1000.0 : radius(*rng);
        poly.push_back(
            {(float)std::round(3000.0 + r * std::cos(a)), (float)std::round(3000.0 + r * std::sin(a))});
    }
    // Neighbours rounded to the same point would make an edge of no length. The result can
    // therefore have fewer than n vertices, and the caller must check the size.
    poly.erase(std::unique(poly.begin(), poly.end(),
                           [](const Coord2f& a, const Coord2f& b) { return a.x == b.x && a.y == b.y; }),
               poly.end());
    return poly;
}

TEST_F(ZnZoneTest, TriangleAndConvexPolygonsNeedNoSplit) {
    EXPECT_EQ(3u, NodesOf({{0, 0}, {0, 500}, {500, 0}}));
    // Regular polygons turned by random angles: far enough from collinear
    // that whole-unit vertices stay convex.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> turn(0.0, 1.0);
    for (uint32_t n = 4; n <= 24; ++n) {
        const double start = turn(rng);
        std::vector<Coord2f> poly;
        for (uint32_t i = 0; i < n; ++i) {
            // Even with 24 vertices, each stands 1000 * (1 - cos 15°), about 34 units, off the
            // line through its two neighbours, while rounding moves a point by at most 0.71.
            const double a = start - 2.0 * M_PI * i / n;
            poly.push_back(
                {(float)std::round(3000 + 1000 * std::cos(a)), (float)std::round(3000 + 1000 * std::sin(a))});
        }
        EXPECT_EQ(n, NodesOf(poly)) << "an edge's line meets the others only at their ends";
    }
}

TEST_F(ZnZoneTest, ConcavePolygonSplitsWhereALineCrossesAnEdge) {
    // A notch from the east: the notch's edges' lines cross the west side.
    const std::vector<Coord2f> notch = {{0, 0},     {0, 1000},   {1000, 1000}, {1000, 600},
                                        {400, 500}, {1000, 400}, {1000, 0}};
    // The lines of the slanted edges reach x = 0 at about y = 433 and y = 567, both within the
    // west side's 0 to 1000. Only the growth is asserted, not which edge is cut.
    EXPECT_GT(NodesOf(notch), notch.size());
    // Every node lies on an edge of the polygon.
    const uint32_t first = zones->nodes.Count() - (uint32_t)NodesOf(notch);
    // A node holds a start and an offset, so both ends of a cut piece are checked. The tolerance
    // is for cut points that are not whole units.
    for (uint32_t i = first; i < zones->nodes.Count(); ++i) {
        const IZones::BspNode& n = zones->nodes[i];
        EXPECT_LT(DistToBoundary(notch, n.x, n.y), 1e-3);
        EXPECT_LT(DistToBoundary(notch, n.x + n.dx, n.y + n.dy), 1e-3);
    }
}

// Points, discs and segments against the polygon itself, on random polygons
// wound clockwise; answers within a hair of the border are not judged.
TEST_F(ZnZoneTest, TreeAnswersMatchExactGeometry) {
    std::mt19937 rng(1234);
    // The polygons lie within 1000 units of (3000, 3000), so samples reach 200 units past them on
    // every side and give outside answers too.
    std::uniform_real_distribution<double> coord(1800.0, 4200.0);
    std::uniform_real_distribution<double> radii(1.0, 200.0);
    for (int round = 0; round < 30; ++round) {
        const bool convex = round % 5 == 0;
        // Vertex counts grow from 4 in round 0 to 4 + 87 = 91 in round 29; the remainder keeps
        // them at 100 or less, the most a zone may have, if rounds are added.
        const std::vector<Coord2f> poly = RandomPolygon(&rng, 4 + round * 3 % 97, convex);
        // Rounding to whole units can fold two close vertices over.
        if (poly.size() < 3 || !IsSimple(poly))
            continue;
        IZones::Zone* const zone = ZnTestMakeZone(zones, 0, poly);
        ASSERT_TRUE(zone);
        for (int k = 0; k < 300; ++k) {
            const double x = coord(rng), y = coord(rng);
            const double border = DistToBoundary(poly, x, y);
            if (border < 1e-2)
                continue;
            const Coord2f p = {(float)x, (float)y};
            // Judged at p, the float point the tree is given, not at x, y. Floats near 3000 are
            // 1/4096 apart, far finer than the 0.01 margin.
            const bool inside = ExactInside(poly, p.x, p.y);
            ASSERT_EQ(inside, ZnBspContainsPoint(zones, zone, p))
                << "round " << round << " at " << x << ", " << y;

            const double r = radii(rng);
            if (std::fabs(border - r) > 1e-2) {
                // With the centre 120 units from the border, a disc of radius 100 is inside and
                // one of 150 is not.
                const bool discInside = inside && border > r;
                const bool answer = ZnBspContainsDisc(zones, zone, p, (float)r);
                // A disc the tree keeps is inside; on a convex polygon every
                // inside disc is kept.
                if (answer || convex) {
                    ASSERT_EQ(discInside, answer)
                        << "round " << round << " disc " << x << ", " << y << " r " << r;
                }
            }

            const double ex = coord(rng), ey = coord(rng);
            const Coord2f e = {(float)ex, (float)ey};
            if (DistToBoundary(poly, e.x, e.y) < 1e-2)
                continue;
            // The exact answer from the crossings along the segment.
            std::vector<double> ts = {0.0, 1.0};
            // Cleared where rounding could decide the answer, which drops the sample instead of
            // failing the test.
            bool judged = true;
            for (size_t i = 0; i < poly.size(); ++i) {
                const Coord2f& a = poly[i];
                const Coord2f& b = poly[(i + 1) % poly.size()];
                const double dx = (double)e.x - p.x, dy = (double)e.y - p.y;
                const double fx = (double)b.x - a.x, fy = (double)b.y - a.y;
                const double den = dx * fy - dy * fx;
                if (std::fabs(den) < 1e-9)
                    continue;
                // Solves p + t * d = a + u * f, t running along the segment and u along the edge.
                // From (0, 0) to (10, 0) against the edge (4, -5) to (4, 5), den is 100, t = 0.4
                // and u = 0.5.
                const double t = (((double)a.x - p.x) * fy - ((double)a.y - p.y) * fx) / den;
                const double u = (((double)a.x - p.x) * dy - ((double)a.y - p.y) * dx) / den;
                // The window for u is a little wide so that a crossing at a shared vertex cannot
                // slip between both edges; it is then caught as unjudged. The ends of t are left
                // out because ts already holds 0 and 1.
                if (u > -1e-6 && u < 1.0 + 1e-6 && t > 0.0 && t < 1.0) {
                    if (u < 1e-4 || u > 1.0 - 1e-4)
                        judged = false; // through a vertex
                    ts.push_back(t);
                }
            }
            if (!judged)
                continue;
            // Crossings arrive in edge order. Once sorted, each neighbouring pair bounds a piece
            // that stays on one side of the border, so its midpoint speaks for all of it: 0, 0.3,
            // 0.7, 1 is tested at 0.15, 0.5 and 0.85.
            std::sort(ts.begin(), ts.end());
            bool some = false, wholly = true;
            for (size_t i = 0; i + 1 < ts.size(); ++i) {
                // A segment here can be nearly 3400 units long, so a shorter piece than this spans
                // under 0.34 units and its midpoint lies close to the border.
                if (ts[i + 1] - ts[i] < 1e-4) {
                    judged = false;
                    break;
                }
                const double t = (ts[i] + ts[i + 1]) / 2;
                const bool in =
                    ExactInside(poly, p.x + t * ((double)e.x - p.x), p.y + t * ((double)e.y - p.y));
                some = some || in;
                wholly = wholly && in;
            }
            if (!judged)
                continue;
            bool gotWholly = false;
            // The segment goes in as a start and an offset, not as two ends. The return value
            // tells whether some part is inside, gotWholly whether all of it is.
            const bool gotSome = ZnBspClassifySegment(zones, zone, p, {e.x - p.x, e.y - p.y}, &gotWholly);
            ASSERT_EQ(some, gotSome) << "round " << round << " segment " << x << ", " << y << " to " << ex
                                     << ", " << ey;
            ASSERT_EQ(wholly, gotWholly)
                << "round " << round << " segment " << x << ", " << y << " to " << ex << ", " << ey;
        }
    }
}

TEST_F(ZnZoneTest, RasterCodesCrossedInsideAndOutside) {
    // Cells are 192 units: the zone spans columns 1..5 and rows 1..4.
    IZones::Zone* const zone = ZnTestMakeZone(zones, 0, ZnTestRect(200, 200, 1000, 800));
    ASSERT_TRUE(zone);
    // The right and bottom bounds are exclusive. Five columns padded to 8 end at 1 + 8 = 9, so
    // each row fills two whole bytes, and the padding columns carry code 0.
    const int32_t expectedRect[4] = {1, 1, 9, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expectedRect[i], zone->rasterRect[i]) << "width rounded up to 8 columns";
    // clang-format off
    const std::vector<uint32_t> expected = {
        1, 1, 1, 1, 1, 0, 0, 0,
        1, 3, 3, 3, 1, 0, 0, 0,
        1, 3, 3, 3, 1, 0, 0, 0,
        1, 1, 1, 1, 1, 0, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(expected, Codes(zone));

    // On the cell grid: the cells along the border touch it and are border
    // cells, not outside ones.
    IZones::Zone* const aligned = ZnTestMakeZone(zones, 0, ZnTestRect(192, 192, 960, 768));
    // The lookup below counts on a raster that starts at cell 1, 1 and is 4 columns wide: 192 /
    // 192 = 1 to 960 / 192 = 5, which needs no padding.
    const std::vector<uint32_t> alignedCodes = Codes(aligned);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 1; x < 5; ++x)
            EXPECT_NE(0u, alignedCodes[(y - 1) * 4 + (x - 1)]) << x << ", " << y;

    // Smaller than a cell, away from its corner: the cell shows nothing.
    IZones::Zone* const tiny = ZnTestMakeZone(zones, 0, {{250, 250}, {250, 300}, {300, 250}});
    // The whole triangle lies in cell 1, 1, which runs from 192 to 384 units, yet that cell is
    // expected to stay 0 as well.
    for (uint32_t code : Codes(tiny))
        EXPECT_EQ(0u, code);
}

TEST_F(ZnZoneTest, ClassifyingPopulationCells) {
    IZones::Zone* const zone = ZnTestMakeZone(zones, 0, ZnTestRect(200, 200, 1000, 800));
    struct Case {
        // A level 1 cell is one raster cell; each level above doubles the side, and level 0 halves
        // it.
        uint32_t level;
        int32_t cx, cy;
        uint32_t expected;
    };
    // Level 2 cell 1, 1 covers columns and rows 2 to 3, all code 3. Level 2 cell 0, 0 covers 0 to
    // 1 and meets only the border code at 1, 1. Level 0 cell 5, 7 is a quarter of raster cell 2,
    // 3.
    const Case cases[] = {
        {1, 2, 2, ZONE_CELL_INSIDE},   {1, 1, 2, ZONE_CELL_BORDER}, {1, 6, 2, ZONE_CELL_OUTSIDE},
        {1, 20, 2, ZONE_CELL_OUTSIDE}, {2, 1, 1, ZONE_CELL_INSIDE}, {2, 0, 0, ZONE_CELL_BORDER},
        {0, 4, 4, ZONE_CELL_INSIDE},   {0, 5, 7, ZONE_CELL_INSIDE}, {0, 2, 2, ZONE_CELL_BORDER},
        {0, -1, 4, ZONE_CELL_OUTSIDE}, {4, 0, 0, ZONE_CELL_BORDER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ZnZoneClassifyCell(zones, zone, c.level, c.cx, c.cy))
            << "level " << c.level << " cell " << c.cx << ", " << c.cy;
}

// A raster as map data may store it: a population cell reaching past the
// raster rectangle is a border cell even where every code it meets is 3.
TEST_F(ZnZoneTest, CellsPartlyOutsideTheRasterAreBorderCells) {
    ZoneDesc desc = {};
    const std::vector<Coord2f> square = ZnTestRect(0, 0, 768, 768);
    desc.vertexCount = 4;
    desc.vertices = square.data();
    // Any offset but ZONE_RASTER_COMPUTE means the zone brings its own rectangle and reads the
    // component's shared raster from there.
    desc.rasterOffset = 0;
    const int32_t rect[4] = {0, 0, 4, 4};
    std::copy(rect, rect + 4, desc.rasterRect);
    IZones::Zone* const zone = ZnZoneCreate(zones, desc);
    ASSERT_TRUE(zone);
    // Four columns make one byte a row, so these are four rows of code 3.
    const uint8_t inside[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ZnZonesSetRaster(zones, inside, 4);
    EXPECT_EQ(ZONE_CELL_INSIDE, ZnZoneClassifyCell(zones, zone, 3, 0, 0));
    // Level 4 spans 8 raster cells, twice the rectangle's width; its neighbour 1, 0 starts at
    // column 8 and meets none of it.
    EXPECT_EQ(ZONE_CELL_BORDER, ZnZoneClassifyCell(zones, zone, 4, 0, 0));
    EXPECT_EQ(ZONE_CELL_OUTSIDE, ZnZoneClassifyCell(zones, zone, 4, 1, 0));
    // A rectangle reaching past the stored bytes reads outside there.
    ZnZonesSetRaster(zones, inside, 2);
    // Cell 3, 3 is number 15 and would be in byte 3, but only bytes 0 and 1 are stored now.
    EXPECT_EQ(ZONE_CELL_OUTSIDE, ZnZoneClassifyCell(zones, zone, 1, 3, 3));
    EXPECT_EQ(ZONE_CELL_INSIDE, ZnZoneClassifyCell(zones, zone, 1, 0, 0));
}

// Map data may store a raster rectangle of any extent: cells far into it read
// outside past the stored bytes, whatever the distance from its corner.
TEST_F(ZnZoneTest, RasterRectanglesOfAnyExtentReadTheirOwnBytes) {
    const std::vector<Coord2f> square = ZnTestRect(0, 0, 768, 768);
    const uint8_t inside[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Set once for all the zones below, as each leaves its offset at 0 and reads these same four
    // bytes.
    ZnZonesSetRaster(zones, inside, 4);
    struct Case {
        int32_t rect[4];
        int32_t cx, cy;
        uint32_t expected;
    };
    // The widest rectangles are 2^32 - 1 cells across, more than int32_t holds. In the fourth case
    // row 3 of width 4 is cell 12, in the last stored byte. In the final case the cell number is
    // (2^32 - 2) * 2^32: it fits unsigned 64 bits, but cut to 32 bits it becomes 0 and would
    // wrongly read byte 0 as inside.
    const Case cases[] = {
        {{INT32_MIN, 0, INT32_MAX, 4}, INT32_MIN, 0, ZONE_CELL_INSIDE},
        {{INT32_MIN, 0, INT32_MAX, 4}, 4, 0, ZONE_CELL_OUTSIDE},
        {{INT32_MIN, 0, INT32_MAX, 4}, INT32_MAX - 1, 3, ZONE_CELL_OUTSIDE},
        {{0, INT32_MIN, 4, INT32_MAX}, 0, INT32_MIN + 3, ZONE_CELL_INSIDE},
        {{0, INT32_MIN, 4, INT32_MAX}, 3, INT32_MAX - 1, ZONE_CELL_OUTSIDE},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX - 1, INT32_MAX - 1, ZONE_CELL_OUTSIDE},
    };
    for (const Case& c : cases) {
        ZoneDesc desc = {};
        desc.vertexCount = 4;
        desc.vertices = square.data();
        std::copy(c.rect, c.rect + 4, desc.rasterRect);
        IZones::Zone* const zone = ZnZoneCreate(zones, desc);
        ASSERT_TRUE(zone);
        EXPECT_EQ(c.expected, ZnZoneClassifyCell(zones, zone, 1, c.cx, c.cy))
            << c.rect[0] << " " << c.rect[1] << " " << c.rect[2] << " " << c.rect[3] << " cell " << c.cx
            << ", " << c.cy;
    }
}

TEST_F(ZnZoneTest, ZonesMapDataNamesWronglyAreRefused) {
    struct Case {
        const char* title;
        uint32_t defId;
        std::vector<Coord2f> polygon;
        const char* line;
    };
    std::vector<Coord2f> many;
    // The last angle is 100 * 0.06 = 6.0, short of a full turn of about 6.28, so the outline does
    // not overlap itself. Negative angles make it clockwise.
    for (int i = 0; i < 101; ++i)
        many.push_back(
            {(float)(3000 + 1000 * std::cos(-i * 0.06)), (float)(3000 + 1000 * std::sin(-i * 0.06))});
    const Case cases[] = {
        {"no such definition", 9, ZnTestRect(0, 0, 100, 100), "names no definition"},
        {"two vertices", 0, {{0, 0}, {100, 100}}, "fewer than 3"},
        {"no vertices", 0, {}, "fewer than 3"},
        {"101 vertices", 0, many, "Zone vertex count exceeded 100"},
        {"infinite vertex", 0, {{0, 0}, {0, INFINITY}, {100, 0}}, "no finite number"},
        {"NaN vertex", 0, {{0, 0}, {NAN, 100}, {100, 0}}, "no finite number"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps earlier refusals out of the count, so exactly one
        // matching line must come from this zone.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, ZnTestMakeZone(zones, c.defId, c.polygon)) << c.title;
        EXPECT_EQ(1u, log.CountLines(c.line)) << c.title << "\n" << log.Text();
    }
    EXPECT_EQ(0u, ZnZoneCount(zones));
    // The same outline less one point, so that the vertex count alone decides between refusal and
    // success.
    many.pop_back();
    EXPECT_TRUE(ZnTestMakeZone(zones, def->id, many)) << "100 vertices are fine";
    // The one zone made accounts for this reference; the five refused zones that named the
    // definition must have left none behind.
    EXPECT_EQ(1u, def->refCount);
}

TEST_F(ZnZoneTest, ATreeNeedsThreeVertices) {
    IZones::Zone zone;
    zone.vertexCount = 2;
    // Calls the builder directly, since ZnZoneCreate refuses such a zone earlier. The death runs
    // in a child process, and the text is matched against its error output, so rewording the
    // asserted condition means changing it here too.
    EXPECT_DEATH(IZnZoneBuildBsp(zones, &zone), "zone->vertexCount > 2");
}

} // namespace
