// The bloated path block's reader: planes, locators, portals and props as
// written, and every damaged block refused with its log line.
#include "engine/map/path/pathint.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenpath.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Not arbitrary: the guid in PathGetProp's log line is these four words as eight hex digits each,
// and CreateHoldsStartsAndNoPlanes matches that text.
const uint32_t kMapId[4] = {1, 2, 3, 4};

// Gives null for a refused block; a state it does return belongs to the test, which ends it with
// PathMapDestroy.
PathState* Import(const MapGenBytes& bytes) {
    return PathDataBloat(kMapId, bytes.data(), (uint32_t)bytes.size(), nullptr);
}

// Two rooms on the terrain and a one-room plane of prop 7 joined through a
// portal pair; one circle in a 2 x 1 grid.
MapGenPath TwoPlanes() {
    MapGenPath path;
    path.starts = {{10, 10}};
    path.planes.push_back(MapGenPathRooms({{0, 0, 100, 100}, {200, 0, 300, 100}}));
    path.planes.push_back(MapGenPathRooms({{0, 0, 50, 50}}));
    // The portal reaches its trapezoids through this array: a run of one entry, holding 1, leads
    // to the room at x 200 to 300.
    path.planes[0].references = {1};
    // The two portals are joined by sharing pair id 5 while each names the other's plane. Change
    // the id on one side only and both end up without a pair.
    path.planes[0].portals = {{1, 0, 1, 5, 0}};
    path.planes[0].trapezoids[1].portalRight = 0;
    path.planes[1].references = {0};
    path.planes[1].portals = {{1, 0, 0, 5, PATH_PORTAL_NO_EXIT}};
    path.planes[1].trapezoids[0].portalLeft = 0;
    // One entry per plane, in plane order. The entry of plane 0 is never read as a prop;
    // PropPlanesCountLayersOfOneProp puts 99 there and still gets PATH_NONE.
    path.propPlanes = {0, 7};
    path.obstacleColumns = 2;
    path.obstacleRows = 1;
    path.obstacleCells = {{1, 0}, {0, 1}};
    path.obstacleCircles = {{50, 50, 10}};
    // Makes PathIsDataInSync answer false; a description that leaves it alone reads as in sync.
    path.outOfSync = 1;
    return path;
}

TEST(PathImport, ReadsPlanesPortalsPropsObstaclesAndSync) {
    PathState* const path = Import(MapGenPathBlock(TwoPlanes()));
    ASSERT_NE(nullptr, path);
    const PathStaticData& data = *path->staticData;
    ASSERT_EQ(2u, data.map.Count());
    EXPECT_EQ(3u, data.totalTrapezoids);
    EXPECT_EQ(3u, path->nodeTable.Count());
    EXPECT_EQ(2u, path->planeFlags.Count());
    EXPECT_EQ(1u, data.map[0].trapezoids[1].id);
    // Trapezoid ids run on across planes: plane 0 takes 0 and 1, so the first of plane 1 is 2.
    EXPECT_EQ(2u, data.map[1].trapezoids[0].id);
    EXPECT_FLOAT_EQ(300.0f, data.map[0].trapezoids[1].topRightX);
    // Seeds lie at the centre of their room: 0 to 50 gives 25, and the room from 200 to 300 gives
    // 250.
    EXPECT_FLOAT_EQ(25.0f, data.map[1].seeds[0].x);

    const PathPortal& a = data.map[0].portals[0];
    const PathPortal& b = data.map[1].portals[0];
    // The reader turns ids and indexes into addresses inside the state's own arrays, so these
    // checks compare pointers and not values.
    EXPECT_EQ(&b, a.pair);
    EXPECT_EQ(&a, b.pair);
    EXPECT_EQ(1u, a.targetPlane);
    EXPECT_EQ(1u, b.plane);
    EXPECT_EQ(PATH_PORTAL_NO_EXIT, b.flags);
    ASSERT_EQ(1u, a.trapezoidCount);
    EXPECT_EQ(&data.map[0].trapezoids[1], a.trapezoids[0]);

    EXPECT_EQ(PATH_NONE, data.map[0].propIndex);
    EXPECT_EQ(1u, PathGetPlaneForProp(path, 7, 0));
    // Prop 7 has a single layer. Asking for a layer without a plane falls back to plane 0, so an
    // answer of 0 can also mean "not found".
    EXPECT_EQ(0u, PathGetPlaneForProp(path, 7, 1));
    EXPECT_FALSE(PathIsDataInSync(path));
    ASSERT_EQ(2u, data.obstacles.cells.Count());
    EXPECT_FLOAT_EQ(10.0f, data.obstacles.circles[0].radius);

    // Node numbers: unique across planes, never 0; the root is the first
    // node of its kind.
    std::set<uint32_t> numbers;
    // Counts every node visited. A number used twice would leave the set smaller than this count.
    uint32_t nodes = 0;
    for (const PathMap& plane : data.map) {
        EXPECT_EQ(&plane.yNodes[0], plane.root);
        for (uint32_t i = 0; i < plane.xNodeCount; ++i, ++nodes)
            numbers.insert(plane.xNodes[i].number);
        for (uint32_t i = 0; i < plane.yNodeCount; ++i, ++nodes)
            numbers.insert(plane.yNodes[i].number);
        for (uint32_t i = 0; i < plane.sinkNodeCount; ++i, ++nodes)
            numbers.insert(plane.sinkNodes[i].number);
    }
    EXPECT_EQ(nodes, numbers.size());
    EXPECT_EQ(0u, numbers.count(0));
    // An X node holds its segment as a point and a direction.
    const PathLocatorNode& x = data.map[0].xNodes[0];
    EXPECT_EQ(X_NODE, x.type);
    EXPECT_FLOAT_EQ(0.0f, x.dx);
    // The direction is the plain difference between the segment's ends, not a unit vector: a
    // vertical room edge from y 100 down to 0 gives (0, -100).
    EXPECT_FLOAT_EQ(-100.0f, x.dy);
    EXPECT_EQ(&data.map[0].trapezoids[0], data.map[0].sinkNodes[0].trapezoid);
    // A sink may hold no trapezoid, so code that follows the nodes down to a sink has to expect
    // null.
    EXPECT_EQ(nullptr, data.map[0].sinkNodes[2].trapezoid);
    PathMapDestroy(path);
}

TEST(PathImport, APortalWithoutPartnerKeepsNoPair) {
    MapGenPath description = TwoPlanes();
    // The other portal keeps id 5. A missing partner is no reason to refuse the block, so users of
    // pair must allow for null.
    description.planes[1].portals[0].pairId = 6;
    PathState* const path = Import(MapGenPathBlock(description));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(nullptr, path->staticData->map[0].portals[0].pair);
    EXPECT_EQ(nullptr, path->staticData->map[1].portals[0].pair);
    PathMapDestroy(path);
}

TEST(PathImport, PropPlanesCountLayersOfOneProp) {
    MapGenPath description;
    description.planes.resize(4);
    // A plane's layer is the number of earlier planes with the same prop: the second 7 gets layer
    // 1, and the 3 after it starts again at 0.
    description.propPlanes = {99, 7, 7, 3};
    PathState* const path = Import(MapGenPathBlock(description));
    ASSERT_NE(nullptr, path);
    const struct {
        uint32_t plane, prop, layer;
    } expected[] = {{0, PATH_NONE, PATH_NONE}, {1, 7, 0}, {2, 7, 1}, {3, 3, 0}};
    for (const auto& e : expected) {
        uint32_t prop = 0, layer = 0;
        PathGetProp(path, e.plane, &prop, &layer);
        EXPECT_EQ(e.prop, prop) << e.plane;
        EXPECT_EQ(e.layer, layer) << e.plane;
        // Plane 0 has no prop to look up, so only the others can make the trip back from prop and
        // layer to plane.
        if (e.plane) {
            EXPECT_EQ(e.plane, PathGetPlaneForProp(path, e.prop, e.layer));
        }
    }
    EXPECT_TRUE(PathIsDataInSync(path));
    PathMapDestroy(path);
}

TEST(PathImport, NoPlanesAndNoPropsStillRead) {
    MapGenPath description;
    PathState* const path = Import(MapGenPathBlock(description));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(0u, path->staticData->map.Count());
    EXPECT_EQ(0u, path->staticData->totalTrapezoids);
    PathMapDestroy(path);
    EXPECT_EQ(nullptr, PathDataBloat(kMapId, nullptr, 0, nullptr));
}

// The writer gives the seed points' chunk a length of twice their size: the
// reader goes by the count, and the chunks after it still read.
TEST(PathImport, SeedLengthFieldOfTwiceThePayloadStillReads) {
    const MapGenBytes bytes = MapGenPathBlock(TwoPlanes());
    PathState* const path = Import(bytes);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(2u, path->staticData->map[0].seedCount);
    EXPECT_FLOAT_EQ(250.0f, path->staticData->map[0].seeds[1].x);
    PathMapDestroy(path);
}

TEST(PathImport, EveryShortenedBlockIsRefused) {
    const MapGenBytes whole = MapGenPathBlock(TwoPlanes());
    CTestLogCapture log;
    // Sizes 1 to size - 1 make size - 1 imports. One capture spans them all, so the total below
    // stands for one line per cut.
    for (size_t size = 1; size < whole.size(); ++size) {
        const MapGenBytes cut(whole.begin(), whole.begin() + size);
        EXPECT_EQ(nullptr, Import(cut)) << size;
    }
    EXPECT_EQ(whole.size() - 1, log.CountLines("PathDataBloat"));
}

// One broken invariant each: in the description the writer takes, or in the
// bytes it wrote.
struct Refusal {
    const char* name;
    // Runs before the block is written; null leaves TwoPlanes as it is.
    void (*describe)(MapGenPath* path);
    // Runs on the finished bytes, for faults placed by byte offset. Those offsets fit the layout
    // of a TwoPlanes block only.
    void (*damage)(MapGenBytes* bytes);
    // Text that exactly one log line must hold. Null checks the refusal alone.
    const char* logged;
};

// Several bad indexes are the first one out of range, such as trapezoid 2 of 2 or vertex 8 where
// two rooms have four corners each. The cycle case differs: its reference is in range but leads
// back to the first Y node, the plane's root.
const Refusal kRefusals[] = {
    {"wrong magic", nullptr, [](MapGenBytes* b) { (*b)[0] ^= 1; }, "Invalid signature"},
    {"wrong version", nullptr, [](MapGenBytes* b) { (*b)[4] = 11; }, "Invalid version"},
    {"fast save", [](MapGenPath* p) { p->sequence = PATH_SEQUENCE_FAST_SAVE; }, nullptr, "fast save"},
    {"node reference past its array",
     [](MapGenPath* p) { p->planes[0].xNodes[0].child1 = FIRST_Y_NODE_INDEX + 4; }, nullptr,
     "node reference past"},
    {"sink past the trapezoids", [](MapGenPath* p) { p->planes[0].sinks[0] = 2; }, nullptr,
     "trapezoid index past"},
    {"neighbour past the trapezoids", [](MapGenPath* p) { p->planes[1].trapezoids[0].above[1] = 1; }, nullptr,
     "trapezoid index past"},
    {"vertex past the vertices", [](MapGenPath* p) { p->planes[0].yNodes[1].vertex = 8; }, nullptr,
     "vertex index past"},
    {"trapezoid names a missing portal", [](MapGenPath* p) { p->planes[0].trapezoids[0].portalLeft = 1; },
     nullptr, "names a portal past"},
    {"portal run past the references", [](MapGenPath* p) { p->planes[0].portals[0].trapezoidCount = 2; },
     nullptr, "run past"},
    {"portal to a missing plane", [](MapGenPath* p) { p->planes[1].portals[0].targetPlane = 2; }, nullptr,
     "plane past the planes"},
    {"second pair",
     [](MapGenPath* p) {
         p->planes[1].references = {0, 0};
         // Uses the second reference, so its run stays in range and the repeated pair id 5 is the
         // only fault.
         p->planes[1].portals.push_back({1, 1, 0, 5, 0});
     },
     nullptr, "paired twice"},
    {"prop count above the planes",
     [](MapGenPath* p) {
         p->propPlanes = {0, 7, 8};
     },
     nullptr, "more prop planes"},
    {"unknown root type", [](MapGenPath* p) { p->planes[1].rootType = 3; }, nullptr, "unknown root type"},
    {"root of a kind without nodes",
     [](MapGenPath* p) {
         // The root is the first node of its kind, so choosing X and then emptying the X nodes
         // leaves it nothing to point to.
         p->planes[1].rootType = MAPGEN_PATH_ROOT_X;
         p->planes[1].xNodes.clear();
     },
     nullptr, "a root of a kind"},
    {"cycle", [](MapGenPath* p) { p->planes[0].xNodes[3].child1 = FIRST_Y_NODE_INDEX; }, nullptr, "cycle"},
    {"wrong chunk tag", nullptr, [](MapGenBytes* b) { (*b)[27] = 9; }, nullptr},
};

TEST(PathImport, BrokenInvariantsAreRefusedWithALogLine) {
    for (const Refusal& r : kRefusals) {
        MapGenPath description = TwoPlanes();
        if (r.describe)
            r.describe(&description);
        MapGenBytes bytes = MapGenPathBlock(description);
        if (r.damage)
            r.damage(&bytes);
        // Opened for each case, so lines from earlier cases don't enter the count.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(bytes)) << r.name;
        if (r.logged) {
            EXPECT_EQ(1u, log.CountLines(r.logged)) << r.name << "\n" << log.Text();
        }
    }
}

TEST(PathImport, HugeCountsAllocateNothing) {
    MapGenBytes bytes = MapGenPathBlock(TwoPlanes());
    // The first plane's trapezoid count sits after the header, the start
    // points chunk, the planes chunk header, the plane count, the counts
    // chunk header and two counts.
    const size_t offset = 12 + 5 + 10 + 5 + 4 + 5 + 8;
    // The highest byte of a little-endian count: 2 becomes 0x7F000002.
    bytes[offset + 3] = 0x7F;
    CTestLogCapture log;
    EXPECT_EQ(nullptr, Import(bytes));
    EXPECT_EQ(1u, log.CountLines("counts larger than the block"));
}

TEST(PathImport, CreateHoldsStartsAndNoPlanes) {
    const Coord2f starts[] = {{1, 2}, {3, 4}};
    PathState* const path = PathMapCreate(kMapId, 2, starts);
    EXPECT_EQ(0u, path->staticData->map.Count());
    ASSERT_EQ(2u, path->staticData->startPoints.Count());
    EXPECT_FLOAT_EQ(4.0f, path->staticData->startPoints[1].y);
    // Plane 0 is the answer even though this state has no planes at all.
    EXPECT_EQ(0u, PathGetPlaneForProp(path, 1, 0));
    CTestLogCapture log;
    // Starts at neither a valid answer nor PATH_NONE, so the checks prove that both outputs are
    // written for an unknown plane.
    uint32_t prop = 5, layer = 5;
    PathGetProp(path, 3, &prop, &layer);
    EXPECT_EQ(0xFFFFFFFFu, prop);
    EXPECT_EQ(0xFFFFFFFFu, layer);
    // "Map=" carries the plane number that was asked for.
    EXPECT_EQ(1u, log.CountLines("PathGetProp: Map=3 (guid=00000001-00000002-00000003-00000004)"));
    PathMapDestroy(path);
}

} // namespace
