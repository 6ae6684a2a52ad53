// Occluders: the block's reading, the query's range, and the ball tree
// against a plain scan of every occluder on random sets.
#include "engine/map/occluders/occludersint.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

MapOccluders* Load(const std::vector<uint8_t>& bytes) {
    return OccludersLoad((uint32_t)bytes.size(), bytes.data());
}

// The four corners average to (x, y, z), so that is the occluder's centre, and the first point is
// the corner (x - half, y - half).
MapGenOccluder Square(uint32_t value, float x, float y, float z, float half) {
    return {
        value,
        {{x - half, y - half, z}, {x + half, y - half, z}, {x + half, y + half, z}, {x - half, y + half, z}}};
}

struct Reported {
    std::vector<Coord3f> points;
    uint32_t count = 0;
};

Reported Query(MapOccluders* occluders, const Coord3f& point) {
    TArray<Coord3f> points(21);
    Reported reported;
    OccludersQuery(occluders, point, &points, &reported.count);
    reported.points.assign(points.begin(), points.end());
    return reported;
}

// The values of the occluders a query reports, told apart by their first
// point, which the tests make distinct.
std::multiset<uint32_t> ReportedValues(MapOccluders* occluders, const Coord3f& point) {
    TArray<Coord3f> points(21);
    uint32_t count = 0;
    OccludersQuery(occluders, point, &points, &count);
    // A multiset, so that an occluder reported twice differs from one reported once; a plain set
    // would hide it.
    std::multiset<uint32_t> values;
    uint32_t at = 0;
    // The query returns bare corners with no mark between occluders. Here "at" stands on the first
    // corner of the next one, and the point count of the occluder matched there tells how far to
    // step to the one after.
    for (uint32_t reported = 0; reported < count; ++reported) {
        const MapOccluder* found = nullptr;
        for (const MapOccluder* occluder : occluders->list) {
            const Coord3f& first = occluder->points[0];
            // The bound on "at" comes first, so that a count too high for the points given ends as
            // a failed match and not as a read past the array.
            if (at < points.Count() && first.x == points[at].x && first.y == points[at].y &&
                first.z == points[at].z)
                found = occluder;
        }
        EXPECT_NE(nullptr, found);
        if (!found)
            break;
        values.insert(found->value);
        at += found->points.Count();
    }
    // Points left over here would belong to no counted occluder.
    EXPECT_EQ(at, points.Count());
    return values;
}

// Every occluder whose centre is within range, by testing each one.
std::multiset<uint32_t> ScannedValues(const MapOccluders* occluders, const Coord3f& point) {
    std::multiset<uint32_t> values;
    for (const MapOccluder* occluder : occluders->list) {
        const float dx = point.x - occluder->centre.x;
        const float dy = point.y - occluder->centre.y;
        const float dz = point.z - occluder->centre.z;
        // The same float arithmetic and the same inclusive comparison as the query, so a centre on
        // the edge of the range falls on the same side in both.
        if (dx * dx + dy * dy + dz * dz <= OCC_QUERY_RANGE * OCC_QUERY_RANGE)
            values.insert(occluder->value);
    }
    return values;
}

TEST(OccludersBlock, ReadCases) {
    const std::vector<MapGenOccluder> two = {Square(7, 0, 0, 0, 10), {9, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}};
    const std::vector<uint8_t> good = MapGenOccludersBlock(two);
    std::vector<uint8_t> noEnd = good;
    // The block's last byte is its end tag, 255, so this leaves whole records with nothing after
    // them.
    noEnd.pop_back();
    std::vector<uint8_t> wrongEnd = good;
    wrongEnd.back() = 254;
    std::vector<uint8_t> overCount = MapGenOccludersBlock(two);
    // Byte 9 is the low byte of the occluder count, after 4 bytes of magic, 4 of version and 1 of
    // tag. The early size check still passes, as 3 * 5 = 15 bytes are there; the third record then
    // takes the end tag 255 for its point count and runs out of bytes at its value.
    overCount[9] = 3;
    std::vector<uint8_t> cutPoint = good;
    // Takes off the end tag and the last point's z. The second record then has 32 bytes left for
    // its three points, which need 36, and is refused before a point is read.
    cutPoint.resize(good.size() - 5);
    std::vector<uint8_t> hugeCount = MapGenOccludersBlock({});
    // A count of 65535 needs at least 65535 * 5 = 327675 bytes, while only the end tag follows, so
    // the reader refuses it before it reserves room in the list.
    hugeCount[9] = 0xFF;
    hugeCount[10] = 0xFF;
    std::vector<uint8_t> wrongTag = good;
    // Byte 8 is the sub-chunk tag, which must be 0.
    wrongTag[8] = 1;

    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        bool loads;
        uint32_t occluders;
        std::string log;
    };
    const Case cases[] = {
        {"two occluders", good, true, 2, ""},
        {"no occluders", MapGenOccludersBlock({}), true, 0, ""},
        {"records without points are skipped",
         MapGenOccludersBlock({{1, {}}, Square(2, 0, 0, 0, 1), {3, {}}}), true, 1,
         "Map occluders: 2 records without points skipped\n"},
        {"wrong magic", MapGenOccludersBlock(two, 0x46554343), false, 0, "Map occluder block is malformed\n"},
        {"wrong version", MapGenOccludersBlock(two, OCC_MAGIC, 2), false, 0,
         "Map occluder block is malformed\n"},
        {"wrong sub-chunk tag", wrongTag, false, 0, "Map occluder block is malformed\n"},
        {"no end tag", noEnd, false, 0, "Map occluder block is malformed\n"},
        {"another tag at the end", wrongEnd, false, 0, "Map occluder block is malformed\n"},
        {"more records counted than given", overCount, false, 0, "Map occluder block is malformed\n"},
        {"a point cut short", cutPoint, false, 0, "Map occluder block is malformed\n"},
        {"a count no block of its size holds", hugeCount, false, 0, "Map occluder block is malformed\n"},
        {"nothing at all", {}, false, 0, "Map occluder block is malformed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        MapOccluders* const occluders = Load(c.bytes);
        // The log is compared ahead of the load result, so a case that fails to load must also
        // have logged its one message, and a clean load must have logged nothing.
        EXPECT_EQ(c.log, log.TakeText());
        ASSERT_EQ(c.loads, occluders != nullptr);
        if (!occluders)
            continue;
        EXPECT_EQ(c.occluders, occluders->list.Count());
        OccludersDestroy(occluders);
    }
}

TEST(OccludersBlock, RecordsKeepTheirValueAndPointsAndCentre) {
    MapOccluders* const occluders =
        Load(MapGenOccludersBlock({{0xDEADBEEF, {{1, 2, 3}, {4, 6, 9}, {7, 10, 3}}}}));
    ASSERT_NE(nullptr, occluders);
    ASSERT_EQ(1u, occluders->list.Count());
    const MapOccluder& occluder = *occluders->list[0];
    // The four bytes of the value all differ, so a wrong byte order would show.
    EXPECT_EQ(0xDEADBEEFu, occluder.value);
    ASSERT_EQ(3u, occluder.points.Count());
    EXPECT_EQ(4.0f, occluder.points[1].x);
    EXPECT_EQ(9.0f, occluder.points[1].z);
    // The centre is the mean along each axis: (1 + 4 + 7) / 3 = 4, (2 + 6 + 10) / 3 = 6 and (3 + 9
    // + 3) / 3 = 5.
    EXPECT_EQ(4.0f, occluder.centre.x);
    EXPECT_EQ(6.0f, occluder.centre.y);
    EXPECT_EQ(5.0f, occluder.centre.z);
    EXPECT_EQ(nullptr, occluder.debugModel);
    OccludersDestroy(occluders);
}

TEST(OccludersQuery, AnEmptyComponentReportsNothing) {
    MapOccluders* const occluders = OccludersCreate();
    // The root of an empty tree has both slots free, so the walk passes over them and ends with
    // the count it set to 0.
    const Reported reported = Query(occluders, {0, 0, 0});
    EXPECT_EQ(0u, reported.count);
    EXPECT_TRUE(reported.points.empty());
    OccludersDestroy(occluders);
}

TEST(OccludersQuery, RangeIsInclusiveAndPointsComeInReportOrder) {
    // Centres at exactly 20000 units (12000, 16000), just beyond, and near.
    MapOccluders* const occluders = Load(MapGenOccludersBlock({
        Square(1, 12000, 16000, 0, 5),
        Square(2, 12000, 16001, 0, 5),
        {3, {{10, 10, 10}, {20, 20, 20}}},
    }));
    ASSERT_NE(nullptr, occluders);
    // From the origin the first centre gives 12000² + 16000² = 400,000,000, exactly the range
    // squared and exact in float, so it is in. The second gives 400,032,001 and is out. The third
    // lies at (15, 15, 15).
    const Reported reported = Query(occluders, {0, 0, 0});
    EXPECT_EQ(2u, reported.count);
    ASSERT_EQ(6u, reported.points.size());
    EXPECT_EQ(11995.0f, reported.points[0].x);
    EXPECT_EQ(15995.0f, reported.points[0].y);
    // Occluder 3 is nearer to 1 than to 2, so it hangs below the root's first slot, and the walk
    // reaches it straight after occluder 1. Its points therefore follow the square's four.
    EXPECT_EQ(10.0f, reported.points[4].x);
    EXPECT_EQ(20.0f, reported.points[5].z);
    EXPECT_EQ((std::multiset<uint32_t>{1, 3}), ReportedValues(occluders, {0, 0, 0}));

    // The query appends: what the array held stays in front.
    TArray<Coord3f> points(21);
    points.Add({-1, -1, -1});
    // A start value other than 0 shows that the query sets the count and does not add to it,
    // unlike the points.
    uint32_t count = 99;
    OccludersQuery(occluders, {12000, 16001, 0}, &points, &count);
    // From the second centre all three are in range; the farthest, occluder 3, gives about
    // 399,192,646 against 400,000,000.
    EXPECT_EQ(3u, count);
    EXPECT_EQ(1u + 4 + 4 + 2, points.Count());
    EXPECT_EQ(-1.0f, points[0].x);
    OccludersDestroy(occluders);
}

TEST(OccludersDump, OnlyLogsItsMessage) {
    CTestLogCapture log;
    OccludersDump();
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0, lines[0].first);
    EXPECT_EQ("Occlusion plane rendering is only enabled for Dev. build versions.", lines[0].second);

    MapOccluders* const occluders = Load(MapGenOccludersBlock({Square(1, 0, 0, 0, 1)}));
    TArray<HGrModel> models(4);
    // A new component has debug rendering off, so the call returns before it looks at an occluder.
    OccludersAddDebugModels(occluders, &models);
    EXPECT_EQ(0u, models.Count());
    OccludersDestroy(occluders);
}

// Random occluders in a few layouts: spread over a large map, clustered
// around a few spots (many near ties), on one line (a degenerate tree) and
// repeated centres (exact ties).
std::vector<MapGenOccluder> RandomSet(std::mt19937* random, uint32_t layout, uint32_t count) {
    std::uniform_real_distribution<float> wide(-80000.0f, 80000.0f);
    std::uniform_real_distribution<float> near(-3000.0f, 3000.0f);
    // At least one corner: the loader skips records without points, and the list would then be
    // shorter than the count the tests index it by.
    std::uniform_int_distribution<uint32_t> corners(1, 6);
    std::vector<MapGenOccluder> set;
    for (uint32_t index = 0; index < count; ++index) {
        float x = 0, y = 0, z = 0;
        switch (layout) {
        case 0:
            x = wide(*random), y = wide(*random), z = near(*random);
            break;
        case 1: {
            // Five spots on the diagonal, at -60000, -30000, 0, 30000 and 60000 on both axes, each
            // with a spread of 3000 either way. Neighbouring spots are farther apart than the
            // query's range.
            const float spot = (float)(index % 5) * 30000.0f - 60000.0f;
            x = spot + near(*random), y = spot + near(*random), z = near(*random);
            break;
        }
        case 2:
            x = (float)index * 700.0f - 35000.0f;
            break;
        default:
            // The pair of x and y repeats every 21 indices, so a set of 300 shares 21 places.
            x = (float)(index % 7) * 9000.0f, y = (float)(index % 3) * 9000.0f;
            break;
        }
        MapGenOccluder occluder = {index, {}};
        const uint32_t pointCount = corners(*random);
        // Distinct first points tell the occluders apart in the output.
        occluder.points.push_back({x, y, (float)index});
        // The other corners stray up to 300 from the first in x and y, which moves the centre off
        // the first point.
        for (uint32_t k = 1; k < pointCount; ++k)
            occluder.points.push_back({x + near(*random) * 0.1f, y + near(*random) * 0.1f, z});
        set.push_back(occluder);
    }
    return set;
}

TEST(OccludersTree, AnswersAsAScanOfEveryOccluder) {
    std::mt19937 random(98127);
    std::uniform_real_distribution<float> anywhere(-100000.0f, 100000.0f);
    for (uint32_t layout = 0; layout < 4; ++layout) {
        // One or two occluders fit in the root alone; three is the least that makes a child node
        // and a radius.
        for (const uint32_t count : {1u, 2u, 3u, 17u, 300u}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << count << " occluders");
            MapOccluders* const occluders = Load(MapGenOccludersBlock(RandomSet(&random, layout, count)));
            ASSERT_NE(nullptr, occluders);
            for (uint32_t probe = 0; probe < 60; ++probe) {
                // Half the probes near an occluder, so that the range cuts
                // through the set.
                const Coord3f& centre = occluders->list[probe % count]->centre;
                // Even probes start at a listed occluder's centre and move up to 25000 along x,
                // beyond the range of 20000, so that occluder is sometimes in and sometimes out.
                const Coord3f point = probe & 1
                                          ? Coord3f{anywhere(random), anywhere(random), 0.0f}
                                          : Coord3f{centre.x + anywhere(random) * 0.25f, centre.y, centre.z};
                // The tree reports in the order of its walk and the scan in list order, so the two
                // are compared as multisets.
                ASSERT_EQ(ScannedValues(occluders, point), ReportedValues(occluders, point));
            }
            OccludersDestroy(occluders);
        }
    }
}

// Every node's radius bounds its subtree, whatever was inserted.
void CheckRadii(const OccNode* node, uint32_t* seen) {
    // Each slot's radius is tested against the whole subtree below it, not just the next node, and
    // then the child is checked the same way. A bound that held for one level only would let the
    // query skip a branch with an occluder in range.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (!node->planes[slot]) {
            // Insertion fills both slots of a node before it makes a child, so a free slot can
            // have nothing below it.
            EXPECT_EQ(nullptr, node->child[slot]);
            continue;
        }
        // Counts each occupied slot once, since only the recursion adds to it and not the inner
        // walk. The caller compares the sum with the set's size to find an occluder lost or
        // inserted twice.
        ++*seen;
        const OccNode* const child = node->child[slot];
        if (!child)
            continue;
        std::vector<const OccNode*> below = {child};
        while (!below.empty()) {
            const OccNode* const at = below.back();
            below.pop_back();
            for (uint32_t k = 0; k < 2; ++k) {
                if (!at->planes[k])
                    continue;
                const Coord3f& a = node->planes[slot]->centre;
                const Coord3f& b = at->planes[k]->centre;
                const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                // The radius is a rounded float root, while the sum and root here are taken in
                // double, so a relative slack of one millionth keeps rounding alone from failing
                // the test.
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), node->radius[slot] * (1 + 1e-6));
                if (at->child[k])
                    below.push_back(at->child[k]);
            }
        }
        CheckRadii(child, seen);
    }
}

TEST(OccludersTree, InsertionOrderChangesTheTreeButNotTheAnswer) {
    std::mt19937 random(4421);
    std::vector<MapGenOccluder> set = RandomSet(&random, 1, 200);
    MapOccluders* const first = Load(MapGenOccludersBlock(set));
    // Shuffled only after the first load. The values move with their occluders, so answers of the
    // two trees can be compared by value.
    std::shuffle(set.begin(), set.end(), random);
    MapOccluders* const second = Load(MapGenOccludersBlock(set));
    ASSERT_TRUE(first && second);
    // Loading only marks the tree dirty. Without these calls both roots would still be empty and
    // the next check would read through null.
    IOccludersBuildTree(first);
    IOccludersBuildTree(second);
    // The first occluder inserted takes the root's first slot, so these are the first entries of
    // the two lists.
    EXPECT_NE(first->root.planes[0]->value, second->root.planes[0]->value) << "the shuffle moved the root";
    uint32_t seen = 0;
    CheckRadii(&first->root, &seen);
    EXPECT_EQ(200u, seen);
    // The count adds up across calls, so it starts again for the second tree.
    seen = 0;
    CheckRadii(&second->root, &seen);
    EXPECT_EQ(200u, seen);
    std::uniform_real_distribution<float> anywhere(-90000.0f, 90000.0f);
    for (uint32_t probe = 0; probe < 200; ++probe) {
        const Coord3f point = {anywhere(random), anywhere(random), 0.0f};
        ASSERT_EQ(ReportedValues(first, point), ReportedValues(second, point));
    }
    OccludersDestroy(first);
    OccludersDestroy(second);
}

} // namespace
