// Polygon tests: winding in both directions, edges, map-sized coordinates,
// and the bounding circle with and without points.

#include <gtest/gtest.h>

#include "engine/services/geom.h"

#include <vector>

namespace {

TArray<Coord2f> Polygon(std::initializer_list<Coord2f> points) {
    TArray<Coord2f> out;
    for (const Coord2f& p : points)
        out.Add(p);
    return out;
}

TArray<Coord2f> Reversed(const TArray<Coord2f>& polygon) {
    TArray<Coord2f> out;
    for (uint32_t i = polygon.Count(); i-- > 0;)
        out.Add(polygon[i]);
    return out;
}

TEST(GeomTest, PolygonContainsPointInBothWindings) {
    const TArray<Coord2f> square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // An L-shaped polygon: the notch is outside.
    const TArray<Coord2f> ell = Polygon({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}});
    struct Case {
        const TArray<Coord2f>* polygon;
        Coord2f point;
        bool inside;
    };
    const Case cases[] = {
        {&square, {5, 5}, true},      {&square, {0, 5}, true}, // on the left edge
        {&square, {10, 5}, false},                             // on the right edge
        {&square, {5, 0}, true},                               // on the bottom edge
        {&square, {5, 10}, false},                             // on the top edge
        {&square, {-0.5f, 5}, false}, {&square, {10.5f, 5}, false}, {&square, {5, -1}, false},
        {&ell, {2, 18}, true},        {&ell, {18, 2}, true},        {&ell, {10, 10}, false}, // in the notch
        {&ell, {25, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(c.inside, GeomPolygonContainsPoint(c.point, *c.polygon));
        EXPECT_EQ(c.inside, GeomPolygonContainsPoint(c.point, Reversed(*c.polygon)));
    }
}

TEST(GeomTest, MapSizedPolygonsDoNotOverflow) {
    // A zone 80000 units across: the cross products of points well inside
    // pass 2^31, where a 32-bit product wraps and turns the answers round.
    const TArray<Coord2f> zone =
        Polygon({{-40000, -40000}, {40000, -40000}, {40000, 40000}, {-40000, 40000}});
    for (const Coord2f& p : {Coord2f{0, 0}, Coord2f{39000, -39000}, Coord2f{-39000, 39000}}) {
        EXPECT_TRUE(GeomPolygonContainsPoint(p, zone)) << p.x << ", " << p.y;
        EXPECT_TRUE(GeomPolygonContainsPoint(p, Reversed(zone))) << p.x << ", " << p.y;
    }
    EXPECT_FALSE(GeomPolygonContainsPoint(Coord2f{41000, 0}, zone));
    EXPECT_FALSE(GeomPolygonContainsPoint(Coord2f{0, -41000}, Reversed(zone)));
}

TEST(GeomTest, CrossProductsBelowOneDoNotCount) {
    // A thin sliver 0.001 wide: the products of its long edges with a point
    // inside stay below 1, so the point is not counted inside.
    const TArray<Coord2f> sliver = Polygon({{0, 0}, {0.001f, 0}, {0.001f, 100}, {0, 100}});
    EXPECT_FALSE(GeomPolygonContainsPoint(Coord2f{0.0005f, 50}, sliver));
    // A single point: nothing winds round anything.
    EXPECT_FALSE(GeomPolygonContainsPoint(Coord2f{1, 1}, Polygon({{1, 1}})));
}

TEST(GeomTest, BoundingCircle) {
    struct Case {
        std::vector<Coord2f> points;
        Coord2f centre;
        float radiusSquared;
    };
    const Case cases[] = {
        {{{3, 4}}, {3, 4}, 0},
        {{{2, 2}, {2, 2}, {2, 2}}, {2, 2}, 0},
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {2, 2}, 8},
        {{{-10, 0}, {10, 0}, {0, 30}}, {0, 10}, 400},
        {{}, {0, 0}, 0}, // no points: no division by zero
    };
    for (const Case& c : cases) {
        TArray<Coord2f> points;
        for (const Coord2f& p : c.points)
            points.Add(p);
        Coord2f centre{-1, -1};
        float radiusSquared = -1;
        GeomPointsBoundingCircle(points, &centre, &radiusSquared);
        EXPECT_EQ(c.centre.x, centre.x);
        EXPECT_EQ(c.centre.y, centre.y);
        EXPECT_EQ(c.radiusSquared, radiusSquared);
    }
}

TEST(GeomDeathTest, PolygonNeedsAPoint) {
    EXPECT_DEATH(GeomPolygonContainsPoint(Coord2f{0, 0}, TArray<Coord2f>{}), "Assertion: index < m_count");
}

} // namespace
