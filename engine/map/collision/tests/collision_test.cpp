// The collision block's reader and the path inputs its polygons give.
#include "engine/map/collision/collisionint.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenpath.h"

#include <gtest/gtest.h>

namespace {

// Blocks built by the map generator go through the real importer, and the tests check the record,
// the segments and pairs made from it, and the log. Most start from the two polygons of
// TwoPolygons and damage or re-flag them. The helper passes a read flag of 1, so the data are
// parsed; the tests for an unread block call CollisionImport directly.
MapCollision* Import(const MapGenBytes& bytes) {
    return CollisionImport((uint32_t)bytes.size(), bytes.data(), 1);
}

// Points 2 and 4 of the six open portals. Point 2 ends the first polygon, so its edge runs across
// to the second one's first point.
MapGenCollision TwoPolygons() {
    MapGenCollision c;
    c.polygons = {{{0, 0, 0}, {100, 0, 0}, {100, -50, COLLISION_PORTAL_A}},
                  {{200, 10, 0}, {300, 10, COLLISION_PORTAL_A | COLLISION_PORTAL_B}, {300, 90, 0}}};
    return c;
}

TEST(Collision, ReadsPolygonsAndConvertsThemToSegments) {
    MapCollision* const collision = Import(MapGenCollisionBlock(TwoPolygons()));
    ASSERT_NE(nullptr, collision);
    ASSERT_EQ(2u, collision->polygons.Count());
    // The first polygon has three points, so the second one's run starts at index 3.
    EXPECT_EQ(3u, collision->polygons[1].firstPoint);
    EXPECT_FLOAT_EQ(-50.0f, collision->points[2].y);

    TArray<PathSegmentSource> segments;
    TArray<Coord2f> pairs;
    CollisionGetPathSegments(collision, &segments, &pairs);
    ASSERT_EQ(6u, segments.Count());
    const uint32_t portal = PATH_SEGMENT_PORTAL;
    // The portal flags stand on the point that opens an edge; the point that closes it, such as
    // point 3, gets none for that.
    const uint32_t flags[] = {0,
                              0,
                              portal | PATH_SEGMENT_SIDE_A | PATH_SEGMENT_END,
                              0,
                              portal | PATH_SEGMENT_SIDE_A | PATH_SEGMENT_SIDE_B,
                              PATH_SEGMENT_END};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(flags[i], segments[i].flags) << i;
        EXPECT_EQ(0u, segments[i].plane);
    }
    EXPECT_EQ(0x8000u, segments[2].pairId);
    EXPECT_EQ(0x8001u, segments[4].pairId);
    // A flagged last point pairs with the next polygon's first.
    ASSERT_EQ(4u, pairs.Count());
    EXPECT_FLOAT_EQ(100.0f, pairs[0].x);
    EXPECT_FLOAT_EQ(200.0f, pairs[1].x);
    EXPECT_FLOAT_EQ(300.0f, pairs[2].x);
    // Both ends of the second edge have x 300, so y tells them apart: 10 at the start, 90 here.
    EXPECT_FLOAT_EQ(90.0f, pairs[3].y);
    CollisionDestroy(collision);
}

TEST(Collision, EmptyRecords) {
    MapGenCollision none;
    MapCollision* const empty = Import(MapGenCollisionBlock(none));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->polygons.Count());
    TArray<PathSegmentSource> segments;
    TArray<Coord2f> pairs;
    CollisionGetPathSegments(empty, &segments, &pairs);
    // The same arrays go through both calls, so the zero counts below cover the empty and the null
    // record.
    CollisionGetPathSegments(nullptr, &segments, &pairs);
    EXPECT_EQ(0u, segments.Count());
    EXPECT_EQ(0u, pairs.Count());
    CollisionDestroy(empty);

    // Read flag 0 never looks at the data.
    MapCollision* const unread = CollisionImport(0, nullptr, 0);
    ASSERT_NE(nullptr, unread);
    EXPECT_EQ(0u, unread->points.Count());
    CollisionDestroy(unread);
    // Three bytes are fewer than the 9 of a header, so this block would be refused if it were
    // read.
    const uint8_t junk[3] = {1, 2, 3};
    MapCollision* const ignored = CollisionImport(3, junk, 0);
    ASSERT_NE(nullptr, ignored);
    CollisionDestroy(ignored);
}

TEST(Collision, MalformedBlocksAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(MapGenCollision*);
        size_t cut; // bytes taken off the end
    };
    const Case cases[] = {
        {"wrong magic", [](MapGenCollision* c) { c->magic = 0xFA9A8551; }, 0},
        {"wrong version", [](MapGenCollision* c) { c->version = 1; }, 0},
        {"10 points announced, 12 follow",
         [](MapGenCollision* c) {
             // The 90 bytes announced fit in the block, so the header check passes and only the
             // running count in ReadPolygon can refuse it.
             c->polygons = {std::vector<MapGenCollisionVertex>(6), std::vector<MapGenCollisionVertex>(6)};
             c->pointTotal = 10;
         },
         0},
        {"data end inside a point", [](MapGenCollision*) {}, 4},
        {"header only part there", [](MapGenCollision* c) { c->polygons.clear(); }, 2},
    };
    for (const Case& c : cases) {
        MapGenCollision description = TwoPolygons();
        c.damage(&description);
        MapGenBytes bytes = MapGenCollisionBlock(description);
        // Cutting 4 bytes leaves 52 after the header, fewer than the 54 that six points need, so
        // the check on the total refuses it before a polygon is read. The block without polygons
        // shrinks from 9 bytes to 7 and fails the header check.
        bytes.resize(bytes.size() - c.cut);
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(bytes)) << c.name;
        // One line per refusal holds for both ways out, Refuse and the signature branch with its
        // own message.
        EXPECT_EQ(1u, log.CountLines("CollisionImport")) << c.name;
    }
}

TEST(Collision, TheUnmatchedFinalPairPointIsDroppedAndLogged) {
    MapGenCollision description = TwoPolygons();
    // The last point now closes the edge from point 4 and opens another. That makes five ends, of
    // which the fifth is dropped.
    description.polygons[1][2].flags = COLLISION_PORTAL_B;
    MapCollision* const collision = Import(MapGenCollisionBlock(description));
    ASSERT_NE(nullptr, collision);
    TArray<PathSegmentSource> segments;
    TArray<Coord2f> pairs;
    CTestLogCapture log;
    CollisionGetPathSegments(collision, &segments, &pairs);
    EXPECT_EQ(4u, pairs.Count());
    EXPECT_EQ(1u, log.CountLines("opens a portal edge with no end"));
    // The segment still says portal although its pair end is gone.
    EXPECT_EQ(PATH_SEGMENT_PORTAL | PATH_SEGMENT_SIDE_B | PATH_SEGMENT_END, segments[5].flags);
    CollisionDestroy(collision);
}

} // namespace
