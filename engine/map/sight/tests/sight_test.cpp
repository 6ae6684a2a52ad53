// Line of sight: the import's checks of every offset, the tree the build
// makes, the queries' categories, modes and radius, and the answers of the
// tree against a test of every solid on random maps.
#include "engine/map/sight/sightint.h"

#include "base/rtl/core/bytes.h"
#include "engine/model/model.h"
#include "tests/support/testlog.h"
#include "tools/mapgen/mapgensight.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t kIdentifier[4] = {7, 0, 0, 0};
// The map is 2000 by 2000 units centred on the origin, so the root splits at x = 0 and its
// children at y = 0. The positions and splits expected below rest on these numbers.
const float kRect[4] = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};

// Gives null when the block is refused; otherwise the caller must hand the result to StDestroy.
// The block is often a temporary that is gone before the first query, which works because the
// sight holds its tables in arrays of its own.
MapSight* Import(const MapGenBytes& block) {
    return StImport(kIdentifier, kRect, (uint32_t)block.size(), block.data());
}

// A root splitting x at 0 with two leaves, and boxes of 20 units at x =
// -500 (listed in the lower leaf) and +500 (upper leaf); the second placement
// answers to id 42.
MapGenSight TwoBoxes(uint32_t flagsA = 0x8, uint32_t flagsB = 0x8) {
    MapGenSight sight;
    const uint32_t modelA =
        MapGenSightPutModel(&sight.models, {{flagsA, MapGenSightBoxPlanes({-10, -10, -10}, {10, 10, 10})}});
    const uint32_t modelB =
        MapGenSightPutModel(&sight.models, {{flagsB, MapGenSightBoxPlanes({-10, -10, -10}, {10, 10, 10})}});
    MapGenSightPutPlacement(&sight.placements, modelA, MapGenSightTranslation(-500, 0, 0));
    // Leaves name placements by their order in this table, so the two calls fix index 0 for the
    // box at -500 and index 1 for the one at 500.
    MapGenSightPutPlacement(&sight.placements, modelB, MapGenSightTranslation(500, 0, 0), 42);
    // The root must be put first, because the walk starts at offset 0. The offsets of its children
    // are known only once they are put, so the links are filled in last. The leaves' own split of
    // 0 has no effect, as they have no child to send a segment to.
    const uint32_t root = MapGenSightPutNode(&sight.tree, 0, 0, 0.0f, {});
    const uint32_t lower = MapGenSightPutNode(&sight.tree, 0, 0, 0.0f, {0});
    const uint32_t upper = MapGenSightPutNode(&sight.tree, 0, 0, 0.0f, {1});
    MapGenSightSetChildren(&sight.tree, root, lower, upper);
    return sight;
}

struct Answer {
    bool blocked;
    float fraction;
};

Answer Query(MapSight* sight, const Coord3f& a, const Coord3f& b, uint32_t flags = 0, float radius = 0.0f) {
    // A query that writes a fraction gives one from 0 to 1, so a -5 left here shows that it never
    // wrote one.
    Answer answer = {false, -5.0f};
    answer.blocked = StLineOfSight(sight, a, b, flags, &answer.fraction, radius);
    return answer;
}

// Overwrites four bytes in place, low byte first as the tables are read. The offset is not
// checked, so all four bytes must lie inside the table. Patch(&s.tree, 4, 400), for example,
// replaces the root's upper child.
void Patch(MapGenBytes* bytes, size_t at, uint32_t value) {
    ByteStoreLe32(bytes->data() + at, value);
}

// ---------------------------------------------------------------------------
// Import

TEST(SightImport, DamagedBlocksAreRefused) {
    struct Case {
        const char* title;
        // Each case builds its own block from a fresh TwoBoxes, so damage done by one never
        // reaches the next. The lambdas capture nothing, which is what lets them convert to a
        // plain function pointer.
        MapGenBytes (*make)();
    };
    // Offsets inside TwoBoxes: tree nodes at 0, 16 and 36; placements of 56
    // bytes; model A at 0 with its solid at 8, model B at 112.
    static const Case kCases[] = {
        {"short header",
         [] {
             return MapGenBytes{0x54, 0x48, 0x47};
         }},
        {"wrong magic",
         [] {
             MapGenBytes b = MapGenSightBlock(TwoBoxes());
             b[0] ^= 1;
             return b;
         }},
        {"wrong version",
         [] {
             MapGenBytes b = MapGenSightBlock(TwoBoxes());
             b[4] = 3;
             return b;
         }},
        {"stored form", [] { return MapGenSightStoredBlock(); }},
        {"chunks out of order",
         [] {
             MapGenSight s = TwoBoxes();
             std::swap(s.tree, s.models);
             MapGenBytes b = MapGenSightBlock(s);
             b[8] = 2;
             return b;
         }},
        {"chunk past the end",
         [] {
             MapGenBytes b = MapGenSightBlock(TwoBoxes());
             b.resize(b.size() - 8);
             return b;
         }},
        {"placements not whole",
         [] {
             MapGenSight s = TwoBoxes();
             // Two placements take 112 bytes; with one more the table is no multiple of 56.
             s.placements.push_back(0);
             return MapGenSightBlock(s);
         }},
        {"node past the tree",
         [] {
             MapGenSight s = TwoBoxes();
             // The tree shrinks from 56 bytes to 54, so the last leaf's header still fits but the
             // placement index behind it is cut in half.
             s.tree.resize(s.tree.size() - 2);
             return MapGenSightBlock(s);
         }},
        {"child outside the tree",
         [] {
             MapGenSight s = TwoBoxes();
             Patch(&s.tree, 4, 400);
             return MapGenSightBlock(s);
         }},
        {"child inside a node",
         [] {
             MapGenSight s = TwoBoxes();
             // Offset 20 lies inside the tree but four bytes into the leaf at 16, so a check of
             // the range alone would let it pass.
             Patch(&s.tree, 4, 20);
             return MapGenSightBlock(s);
         }},
        {"child before its parent",
         [] {
             MapGenSight s = TwoBoxes();
             // The leaf at 16 gets the root as its lower child and itself as its upper one. The
             // walk keeps no record of the nodes it has visited, so such a loop would keep it
             // running without end; children that always lie after their parent rule loops out.
             Patch(&s.tree, 16, 0);
             Patch(&s.tree, 20, 16);
             return MapGenSightBlock(s);
         }},
        {"node of two parents",
         [] {
             MapGenSight s = TwoBoxes();
             // Both children of the root become the leaf at 16, and no node leads to the one at 36
             // any more.
             Patch(&s.tree, 4, 16);
             return MapGenSightBlock(s);
         }},
        {"placement index past the count",
         [] {
             MapGenSight s = TwoBoxes();
             // Byte 32 is the one index listed by the leaf at 16, right behind its 16-byte header.
             // Only indices 0 and 1 exist.
             Patch(&s.tree, 32, 2);
             return MapGenSightBlock(s);
         }},
        {"model past the table",
         [] {
             MapGenSight s = TwoBoxes();
             // Byte 56 is the model offset of the second placement. The new value lies inside the
             // 224-byte table, but only two bytes remain there for a four-byte solid count.
             Patch(&s.placements, 56, (uint32_t)s.models.size() - 2);
             return MapGenSightBlock(s);
         }},
        {"solid count past the table",
         [] {
             MapGenSight s = TwoBoxes();
             // A thousand solid offsets would need 4004 bytes from the start of model A, in a
             // table of 224.
             Patch(&s.models, 0, 1000);
             return MapGenSightBlock(s);
         }},
        {"solid past the table",
         [] {
             MapGenSight s = TwoBoxes();
             // Four bytes are left at the new offset, while the header of a solid takes eight.
             Patch(&s.models, 4, (uint32_t)s.models.size() - 4);
             return MapGenSightBlock(s);
         }},
        {"planes past the table",
         [] {
             MapGenSight s = TwoBoxes();
             // Byte 12 is the plane count in the header of the solid at 8. A hundred planes of 16
             // bytes run far past the table.
             Patch(&s.models, 12, 100);
             return MapGenSightBlock(s);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        EXPECT_EQ(nullptr, Import(c.make()));
        // A refusal is reported exactly once, so neither a silent one nor one repeated by a later
        // check passes.
        EXPECT_EQ(1u, log.CountLines("Sight data")) << log.Text();
    }
    // The same tables without damage must load; otherwise the cases above could be refused for a
    // reason they all share.
    MapSight* const sight = Import(MapGenSightBlock(TwoBoxes()));
    ASSERT_NE(nullptr, sight);
    EXPECT_EQ(2u, sight->placements.Count());
    StDestroy(sight);
}

// ---------------------------------------------------------------------------
// Queries on hand-made tables

TEST(SightQuery, NearerSolidWinsEitherWay) {
    MapSight* const sight = Import(MapGenSightBlock(TwoBoxes()));
    ASSERT_NE(nullptr, sight);
    // Entries at x = -510 and 490 of the way from -900 to 900 and back.
    const Answer there = Query(sight, {-900, 0, 0}, {900, 0, 0});
    EXPECT_TRUE(there.blocked);
    // The near face is 390 units from the start of a segment of 1800. In the box's own space the
    // ends are x = -400 and 1400, so the plane facing the start gives distances of 390 and -1410,
    // and the entry is 390 / (390 + 1410).
    EXPECT_NEAR(390.0f / 1800.0f, there.fraction, 1e-5f);
    const Answer back = Query(sight, {900, 0, 0}, {-900, 0, 0});
    EXPECT_TRUE(back.blocked);
    EXPECT_NEAR(390.0f / 1800.0f, back.fraction, 1e-5f);
    const Answer past = Query(sight, {-900, 50, 0}, {900, 50, 0});
    EXPECT_FALSE(past.blocked);
    // A miss still writes the fraction, as exactly 1: both ends lie 40 units outside the face at y
    // = 10, so the solid test returns before it computes an entry.
    EXPECT_EQ(1.0f, past.fraction);
    StDestroy(sight);
}

TEST(SightQuery, StartInsideSeesOutUnlessGrown) {
    MapSight* const sight = Import(MapGenSightBlock(TwoBoxes()));
    ASSERT_NE(nullptr, sight);
    // Without a radius, a start that is outside no plane makes the solid test report no hit, so
    // the box does not block its own inside. With a radius the same start gives fraction 0 at
    // once.
    EXPECT_FALSE(Query(sight, {-500, 0, 0}, {-100, 0, 0}).blocked);
    const Answer grown = Query(sight, {-500, 0, 0}, {-100, 0, 0}, 0, 5.0f);
    EXPECT_TRUE(grown.blocked);
    EXPECT_EQ(0.0f, grown.fraction);
    // Out of the first box into the second: only the second blocks.
    const Answer through = Query(sight, {-500, 0, 0}, {700, 0, 0});
    EXPECT_TRUE(through.blocked);
    // The second box is entered at x = 490, which is 990 of the 1200 units from -500 to 700.
    EXPECT_NEAR(990.0f / 1200.0f, through.fraction, 1e-5f);
    StDestroy(sight);
}

// A grown segment passing a corner of a box well beyond its radius is not
// blocked: the planes it leaves bound the way through as well as those it
// enters.
TEST(SightQuery, GrownSegmentPassesBesideACorner) {
    MapSight* const sight = Import(MapGenSightBlock(TwoBoxes()));
    ASSERT_NE(nullptr, sight);
    // The line x - y = -40 near the box at -500: 20 units from its corner.
    EXPECT_FALSE(Query(sight, {-600, -440, 0}, {-400, -240, 0}, 0, 4.0f).blocked);
    EXPECT_FALSE(Query(sight, {-600, -440 + 540, 0}, {-400, -240 + 540, 0}, 0, 4.0f).blocked);
    // At y = 14 the line misses the face at y = 10, but the radius of 5 moves that face out to 15.
    // The face towards the start moves from -510 to -515, which is 85 units from -600.
    const Answer grazing = Query(sight, {-600, 14, 0}, {-400, 14, 0}, 0, 5.0f);
    EXPECT_TRUE(grazing.blocked);
    EXPECT_NEAR(85.0f / 200.0f, grazing.fraction, 1e-5f);
    StDestroy(sight);
}

TEST(SightQuery, CategoriesAndModes) {
    struct Case {
        const char* title;
        uint32_t solidFlags;
        uint32_t mode;
        uint32_t queryFlags;
        bool blocked;
    };
    // Bits 0x4 and 0x8 are the categories; 0x1 and 0x2 tie a solid to mode 1 or mode 2. Query
    // flags of 0 are replaced by category B, which is 0x8. A solid needs a category in common with
    // the query and then, if it carries a mode bit, its placement in that mode: 0x9 blocks the
    // default query in mode 1 only.
    static const Case kCases[] = {
        {"plain solid, default query", 0x8, 0, 0, true},
        {"plain solid, category A query", 0x8, 0, 0x4, false},
        {"category A solid, default query", 0x4, 0, 0, false},
        {"category A solid, category A query", 0x4, 0, 0x4, true},
        {"both categories", 0xC, 0, 0x4, true},
        {"no category", 0x0, 0, 0xC, false},
        {"mode 1 solid in mode 0", 0x9, 0, 0, false},
        {"mode 1 solid in mode 1", 0x9, 1, 0, true},
        {"mode 1 solid in mode 2", 0x9, 2, 0, false},
        {"mode 2 solid in mode 2", 0xA, 2, 0, true},
        {"mode 2 solid in mode 1", 0xA, 1, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // The first box gets no category, so no query can select it. The answer comes from the
        // placement with id 42, the one whose mode is set below.
        MapSight* const sight = Import(MapGenSightBlock(TwoBoxes(0x0, c.solidFlags)));
        ASSERT_NE(nullptr, sight);
        StSetPropMode(sight, 42, c.mode);
        EXPECT_EQ(c.blocked, Query(sight, {100, 0, 0}, {900, 0, 0}, c.queryFlags).blocked);
        StDestroy(sight);
    }
}

TEST(SightQuery, UnknownIdChangesNothing) {
    // The second box blocks only in mode 1, so a mode set on it by mistake would show in the query
    // as well as in the array.
    MapSight* const sight = Import(MapGenSightBlock(TwoBoxes(0x8, 0x9)));
    ASSERT_NE(nullptr, sight);
    StSetPropMode(sight, 41, 1);
    // The first placement was put without an id of its own, and ST_NO_ID must not serve as a way
    // to reach such placements.
    StSetPropMode(sight, ST_NO_ID, 1);
    EXPECT_EQ(0u, sight->modes[0]);
    EXPECT_EQ(0u, sight->modes[1]);
    EXPECT_FALSE(Query(sight, {100, 0, 0}, {900, 0, 0}).blocked);
    StSetPropMode(sight, 42, 1);
    EXPECT_TRUE(Query(sight, {100, 0, 0}, {900, 0, 0}).blocked);
    StDestroy(sight);
}

TEST(SightQuery, NoTablesLeaveTheFractionAlone) {
    MapSight* const empty = StCreate(kIdentifier, kRect);
    float fraction = 0.25f;
    // With an empty tree the query returns before it writes the fraction, so a caller who reads it
    // after a false answer must have set it beforehand.
    EXPECT_FALSE(StLineOfSight(empty, {-900, 0, 0}, {900, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(0.25f, fraction);
    StDestroy(empty);
}

// ---------------------------------------------------------------------------
// The build, from solids the test hands out by name

using Planes = std::vector<std::array<float, 4>>;
struct SolidDesc {
    uint32_t flags;
    Planes planes;
};
// IStBuild takes a plain function pointer with no context argument, so TestSolids can find its
// models only through a variable at this level. A test must fill it before it builds.
std::map<std::u16string, std::vector<SolidDesc>> s_models;

bool TestSolids(const char16_t fileName[], TArray<StSolid>* solids) {
    const auto found = s_models.find(fileName);
    if (found == s_models.end())
        return false;
    for (const SolidDesc& desc : found->second) {
        // The reference is used up before the next Add, which may move the array's elements.
        StSolid& solid = (*solids)[solids->Add(StSolid())];
        solid.flags = desc.flags;
        for (const std::array<float, 4>& plane : desc.planes)
            solid.planes.AddRange(plane.data(), 4);
    }
    return true;
}

StSource Source(const char16_t* name, float x, float y, uint32_t id, float scale = 1.0f) {
    return {name, {x, y, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, scale, id};
}

// Offsets count bytes from the start of the tree. For lower and upper, 0 means no child, which is
// unambiguous because the root at 0 is never a child itself.
struct Node {
    uint32_t offset;
    uint32_t lower;
    uint32_t upper;
    float split;
    std::vector<uint32_t> ids; // the listed placements' ids
};

struct Built {
    StTables tables;
    std::vector<Node> nodes;
    // Gives null when no node begins at the offset. A child value of 0 finds the root, so test for
    // 0 first where a child may be absent. The pointer goes stale when nodes grows.
    const Node* At(uint32_t offset) const {
        for (const Node& node : nodes) {
            if (node.offset == offset)
                return &node;
        }
        return nullptr;
    }
};

// Reads the tree back from its bytes. Nodes lie end to end, each 16 bytes plus 4 per listed index,
// so a node listing five placements is followed by the next one 36 bytes on. This makes nodes[0]
// the root. Nodes are appended, so pass a Built that has not been used.
void Build(const std::vector<StSource>& sources, Built* built) {
    IStBuild(kRect, sources.data(), (uint32_t)sources.size(), TestSolids, &built->tables);
    const TArray<uint8_t>& tree = built->tables.tree;
    for (uint32_t at = 0; at < tree.Count();) {
        Node node;
        node.offset = at;
        node.lower = ByteLoadLe32(tree.Data() + at);
        node.upper = ByteLoadLe32(tree.Data() + at + 4);
        node.split = ByteLoadLeF32(tree.Data() + at + 8);
        const uint32_t count = ByteLoadLe32(tree.Data() + at + 12);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = ByteLoadLe32(tree.Data() + at + 16 + 4 * i);
            // Placements are compared by id, not by index, so the tests do not depend on the order
            // of the table. The id is the last field of the 56-byte record, after the model offset
            // and twelve floats.
            node.ids.push_back(ByteLoadLe32(built->tables.placements.Data() + 56 * index + 52));
        }
        built->nodes.push_back(node);
        at += 16 + 4 * count;
    }
}

class SightBuild : public ::testing::Test {
protected:
    void SetUp() override {
        s_models[u"box"] = {{0x8, MapGenSightBoxPlanes({-10, -10, -10}, {10, 10, 10})}};
        s_models[u"big"] = {{0x8, MapGenSightBoxPlanes({-600, -600, -10}, {600, 600, 10})}};
        // Two planes meet in no corner: the model has no shape to bound.
        s_models[u"slab"] = {{0x8, {{0, 0, 1, -5}, {0, 0, -1, -5}}}};
    }
    void TearDown() override { s_models.clear(); }
};

TEST_F(SightBuild, NothingUsableGivesOneEmptyNode) {
    Built built;
    Build({Source(u"missing", 0, 0, 1), Source(u"slab", 10, 10, 2)}, &built);
    // The single empty node still matters: with it a query walks the tree and answers with
    // fraction 1, where an empty tree would leave the fraction unwritten.
    ASSERT_EQ(1u, built.nodes.size());
    EXPECT_TRUE(built.nodes[0].ids.empty());
    EXPECT_EQ(0u, built.nodes[0].lower);
    EXPECT_EQ(0.0f, built.nodes[0].split);
    EXPECT_EQ(0u, built.tables.placements.Count());
    EXPECT_EQ(0u, built.tables.models.Count());
}

TEST_F(SightBuild, SixthSmallPlacementSplitsTheLeaf) {
    std::vector<StSource> sources;
    for (uint32_t i = 0; i < 5; ++i)
        sources.push_back(Source(u"box", -500.0f + 200.0f * i, 300.0f, i));
    Built five;
    Build(sources, &five);
    ASSERT_EQ(1u, five.nodes.size());
    EXPECT_EQ(5u, five.nodes[0].ids.size());

    sources.push_back(Source(u"box", 450, -300, 5));
    Built six;
    Build(sources, &six);
    ASSERT_EQ(3u, six.nodes.size());
    const Node& root = six.nodes[0];
    EXPECT_TRUE(root.ids.empty());
    EXPECT_EQ(0.0f, root.split);
    ASSERT_TRUE(six.At(root.lower) && six.At(root.upper));
    // Children split on y at the middle of the map.
    EXPECT_EQ(0.0f, six.At(root.lower)->split);
    // The boxes at x = -500, -300 and -100 end at -90 or before, and those at 100, 300 and 450
    // begin at 90 or after, so none touches the split at 0 and none is listed twice.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), six.At(root.lower)->ids);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), six.At(root.upper)->ids);
    // One model, written once; six placements.
    EXPECT_EQ(6u * 56u, six.tables.placements.Count());
    // The solid count, one solid offset, the solid's header and six planes: 112 bytes.
    EXPECT_EQ(4u + 4u + 8u + 6u * 16u, six.tables.models.Count());
}

TEST_F(SightBuild, LargeStaysStraddlingGoesBothWays) {
    std::vector<StSource> sources;
    for (uint32_t i = 0; i < 6; ++i)
        sources.push_back(Source(u"box", -500.0f + 200.0f * i, 300.0f, i));
    // 1200 x 1200 is more than a quarter of the 2000 x 2000 map.
    sources.push_back(Source(u"big", 0, 0, 6));
    // Across the root's split at x = 0.
    sources.push_back(Source(u"box", 5, -700, 7));
    Built built;
    Build(sources, &built);
    const Node& root = built.nodes[0];
    // The large box is listed at the root alone, although its region reaches both children. The
    // seven small ones are over the limit of five, so the root splits all the same.
    EXPECT_EQ(std::vector<uint32_t>{6}, root.ids);
    // The straddling box covers x from -5 to 15. Each child of the root then lists four
    // placements, too few to split again, so the box appears exactly twice. During a query the
    // stamps keep such a placement from being tested a second time.
    uint32_t listed7 = 0;
    for (const Node& node : built.nodes) {
        for (uint32_t id : node.ids)
            listed7 += id == 7;
    }
    EXPECT_EQ(2u, listed7);
    // Listed twice, written once.
    EXPECT_EQ(8u * 56u, built.tables.placements.Count());
}

// Nine tiny placements of one place would split their leaf for ever: the
// tree stops at its deepest level and lists them there.
TEST_F(SightBuild, PlacementsOfOnePlaceStopSplitting) {
    std::vector<StSource> sources;
    for (uint32_t i = 0; i < 9; ++i)
        sources.push_back(Source(u"box", 123, 456, i, 0.001f));
    Built built;
    Build(sources, &built);
    // Depths are filled in as the nodes are read, which relies on each parent being stored before
    // its children. A node that no earlier node points to fails the assertion below.
    std::map<uint32_t, uint32_t> depth = {{0, 0}};
    std::vector<uint32_t> listed(9, 0);
    uint32_t deepest = 0;
    for (const Node& node : built.nodes) {
        ASSERT_TRUE(depth.count(node.offset));
        deepest = std::max(deepest, depth[node.offset]);
        for (const uint32_t child : {node.lower, node.upper}) {
            if (child)
                depth[child] = depth[node.offset] + 1;
        }
        for (uint32_t id : node.ids)
            ++listed[id];
    }
    // Splits alternate between x and y, so the deepest level means sixteen splits on each axis.
    EXPECT_EQ(ST_MAX_DEPTH, deepest);
    // The boxes are 0.02 units wide and may still straddle a split, so being listed more than once
    // is right; being listed nowhere is not.
    for (uint32_t id = 0; id < 9; ++id)
        EXPECT_GE(listed[id], 1u) << id;
}

TEST_F(SightBuild, PlacementWithoutBoundsIsLeftOut) {
    CTestLogCapture log;
    Built built;
    // The first position is not a number. The second box is finite in its inputs but reaches 3e38
    // + 10 * 1e37 = 4e38, past the largest float, so its bounds overflow to infinity. Each is
    // logged once, and the third is built as if it were alone.
    Build({Source(u"box", NAN, 0, 1), Source(u"box", 3e38f, 0, 2, 1e37f), Source(u"box", 0, 0, 3)}, &built);
    ASSERT_EQ(1u, built.nodes.size());
    EXPECT_EQ(std::vector<uint32_t>{3}, built.nodes[0].ids);
    EXPECT_EQ(2u, log.CountLines("left out")) << log.Text();
}

// ---------------------------------------------------------------------------
// The tree against every solid

// A placement as the test sees it: its model-to-world rows, inverted in
// doubles, and the solids of its model.
struct Placed {
    double inverse[3][4];
    // Points into s_models. Elements of a std::map stay where they are, so the pointer holds as
    // long as the map is not cleared or the entry removed.
    const std::vector<SolidDesc>* solids;
};

// Divides the cofactors by the determinant, then carries the translation back through the result.
// A scale of 2 with a shift of 10 becomes 0.5 with a shift of -5. The determinant must not be
// zero, which holds for the scales used here, 0.5 to 3.
void Invert(const float rows[3][4], double inverse[3][4]) {
    const double a = rows[0][0], b = rows[0][1], c = rows[0][2];
    const double d = rows[1][0], e = rows[1][1], f = rows[1][2];
    const double g = rows[2][0], h = rows[2][1], i = rows[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const double m[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                            {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                            {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (int r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int k = 0; k < 3; ++k) {
            inverse[r][k] = m[r][k];
            t -= m[r][k] * rows[k][3];
        }
        inverse[r][3] = t;
    }
}

// The entry of the segment into one solid grown by slack, clipped in
// doubles: -1 when it misses or starts inside.
double ClipSolid(const Placed& placed, const SolidDesc& solid, const Coord3f& a, const Coord3f& b,
                 double slack) {
    double s[3], e[3];
    for (int r = 0; r < 3; ++r) {
        const double* const row = placed.inverse[r];
        s[r] = row[0] * a.x + row[1] * a.y + row[2] * a.z + row[3];
        e[r] = row[0] * b.x + row[1] * b.y + row[2] * b.z + row[3];
    }
    // The segment is inside the solid between lo and hi. Planes it approaches raise lo and planes
    // it leaves lower hi; a plane it runs along inside sets no bound. Slack moves each plane
    // outwards in the model's space, so 0.05 is 0.15 world units at scale 3.
    double lo = 0.0, hi = 1.0;
    bool outside = false;
    for (const std::array<float, 4>& p : solid.planes) {
        const double ts = p[0] * s[0] + p[1] * s[1] + p[2] * s[2] + p[3] - slack;
        const double te = p[0] * e[0] + p[1] * e[1] + p[2] * e[2] + p[3] - slack;
        if (ts > 0 && te > 0)
            return -1.0;
        outside = outside || ts > 0;
        if (ts > te)
            lo = std::max(lo, ts / (ts - te));
        else if (ts < te)
            hi = std::min(hi, ts / (ts - te));
    }
    // A start outside no plane counts as a miss, matching the exact query, which sees out of the
    // solid it starts in.
    return outside && lo <= hi ? lo : -1.0;
}

// The nearest entry of all solids, or -1 for none; ambiguous when a small
// change of any solid changes whether it is met.
double BruteForce(const std::vector<Placed>& placed, const Coord3f& a, const Coord3f& b, bool* ambiguous) {
    // Lies above every possible entry, so it survives only when nothing is hit.
    double nearest = 2.0;
    *ambiguous = false;
    for (const Placed& p : placed) {
        for (const SolidDesc& solid : *p.solids) {
            const double entry = ClipSolid(p, solid, a, b, 0.0);
            const bool grown = ClipSolid(p, solid, a, b, 0.05) >= 0.0;
            const bool shrunk = ClipSolid(p, solid, a, b, -0.05) >= 0.0;
            // A line passing 0.02 units outside a face misses the exact solid but meets the grown
            // one; float rounding could tip it either way. One such solid rules out the whole
            // query, even when it lies behind a clear hit.
            if (grown != shrunk || grown != (entry >= 0.0))
                *ambiguous = true;
            if (entry >= 0.0)
                nearest = std::min(nearest, entry);
        }
    }
    return nearest <= 1.0 ? nearest : -1.0;
}

// Random maps of boxes and cut boxes, turned, tilted and scaled, from
// grains to a third of the map: every unambiguous exact query answers as the
// test of every solid, and every grown query as the same solid test run on
// every placement of the tables.
TEST_F(SightBuild, TreeAnswersAsEverySolid) {
    // The fixed seed makes a failure repeat on the same standard library. The distributions may
    // draw other numbers on another one, so nothing below may depend on particular maps.
    std::mt19937 random(117);
    std::uniform_real_distribution<float> across(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(2.0f, 60.0f);
    s_models.clear();
    const char16_t* const names[] = {u"m0", u"m1", u"m2", u"m3", u"m4", u"m5", u"m6", u"m7"};
    for (uint32_t m = 0; m < 8; ++m) {
        const float hx = size(random), hy = size(random), hz = size(random);
        Planes planes = MapGenSightBoxPlanes({-hx, -hy, -hz}, {hx, hy, hz});
        std::vector<SolidDesc> solids = {{0x8, planes}};
        if (m % 2) {
            // A cut corner, and a second solid beside the first.
            const float n = 1.0f / std::sqrt(2.0f);
            // The plane crosses halfway between the centre and the corner at (hx, hy). With both
            // at 20 its offset is about -14.1, so the corner lies 14.1 outside and the centre
            // stays inside.
            solids[0].planes.push_back({n, n, 0, -0.5f * (hx + hy) * n});
            solids.push_back({0x8, MapGenSightBoxPlanes({hx, -hy, -hz}, {hx + 5, hy, hz})});
        }
        s_models[names[m]] = solids;
    }
    s_models[u"wall"] = {{0x8, MapGenSightBoxPlanes({-300, -8, -100}, {300, 8, 100})}};
    uint32_t checked = 0, hits = 0;
    for (uint32_t round = 0; round < 6; ++round) {
        std::vector<StSource> sources;
        std::vector<Placed> placed;
        // Grows from 40 to 340 placements over the six rounds, from trees with few splits to
        // crowded ones. Every twenty-fifth placement is a wall.
        const uint32_t count = 40 + 60 * round;
        for (uint32_t i = 0; i < count; ++i) {
            const char16_t* const name = i % 25 == 0 ? u"wall" : names[random() % 8];
            const float angle = unit(random) * 3.14159f;
            const Coord3f forward = {std::sin(angle), std::cos(angle), 0.0f};
            Coord3f up = {0.0f, 0.0f, -1.0f};
            if (i % 3 == 0) {
                // Tilted: up leans along x by up to 0.3, made unit.
                const float lean = 0.3f * unit(random);
                const float norm = std::sqrt(1.0f + lean * lean);
                // The lean is at right angles to forward: the two products in x and y cancel. As
                // forward has length 1, the squares add up to 1 + lean * lean before the division
                // by norm.
                up = {lean * forward.y / norm, -lean * forward.x / norm, -1.0f / norm};
            }
            const float scale = 0.5f + 2.5f * (unit(random) + 1.0f) * 0.5f;
            StSource source = {
                name, {across(random), across(random), 50.0f * unit(random)}, forward, up, scale, i};
            sources.push_back(source);
            Placed p;
            float rows[3][4];
            ModelCalcTransform(&source.position, &source.forward, &source.up, scale, rows[0], rows[1],
                               rows[2]);
            Invert(rows, p.inverse);
            p.solids = &s_models[name];
            placed.push_back(p);
        }
        Built built;
        Build(sources, &built);
        // The built tables go through the block and the import, so the import's checks also run on
        // what the build really writes.
        MapGenSight tables;
        tables.tree.assign(built.tables.tree.begin(), built.tables.tree.end());
        tables.placements.assign(built.tables.placements.begin(), built.tables.placements.end());
        tables.models.assign(built.tables.models.begin(), built.tables.models.end());
        MapSight* const sight = Import(MapGenSightBlock(tables));
        ASSERT_NE(nullptr, sight);
        for (uint32_t q = 0; q < 400; ++q) {
            Coord3f a = {across(random), across(random), 120.0f * unit(random)};
            Coord3f b = {across(random), across(random), 120.0f * unit(random)};
            if (q % 2) {
                // Aimed at a placement, from near or far.
                const Coord3f& target = sources[random() % sources.size()].position;
                // Every other aimed query starts at a tenth of the horizontal distance, so both
                // short and long segments are tried.
                const float reach = q % 4 == 1 ? 0.1f : 1.0f;
                b = {target.x + 20.0f * unit(random), target.y + 20.0f * unit(random), target.z};
                a = {b.x + reach * (a.x - b.x), b.y + reach * (a.y - b.y), a.z};
            }
            bool ambiguous = false;
            const double expected = BruteForce(placed, a, b, &ambiguous);
            const Answer answer = Query(sight, a, b);
            if (!ambiguous) {
                ++checked;
                hits += expected >= 0.0;
                ASSERT_EQ(expected >= 0.0, answer.blocked) << "round " << round << " query " << q;
                if (answer.blocked) {
                    ASSERT_NEAR(expected, answer.fraction, 1e-3) << "round " << round << " query " << q;
                }
            }
            // Grown: the tree finds what the solid test finds on every placement.
            const float radius = 3.0f + 20.0f * (unit(random) + 1.0f);
            float nearest = 1.0f;
            // Does what TestPlacement does, but without the tree. Flags and modes can be passed
            // over, since each solid here is 0x8 and the query runs with its default flags.
            for (uint32_t index = 0; index < sight->placements.Count(); ++index) {
                const StPlacement& placement = sight->placements[index];
                float s[3], e[3];
                for (int r = 0; r < 3; ++r) {
                    const float* const row = placement.rows[r];
                    s[r] = row[0] * a.x + row[1] * a.y + row[2] * a.z + row[3];
                    e[r] = row[0] * b.x + row[1] * b.y + row[2] * b.z + row[3];
                }
                const float* const row = placement.rows[0];
                // The rows lead from world to model space, so their length is one over the scale:
                // a radius of 6 at scale 2 is 3 here.
                const float local = radius * std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
                const uint8_t* const model = sight->models.Data() + placement.model;
                for (uint32_t k = 0; k < ByteLoadLe32(model); ++k) {
                    const uint8_t* const solid = sight->models.Data() + ByteLoadLe32(model + 4 + 4 * k);
                    float entry = 1.0f;
                    if (IStSolidHit(solid + 8, ByteLoadLe32(solid + 4), s, e, local, &entry))
                        nearest = std::min(nearest, entry);
                }
            }
            const Answer grown = Query(sight, a, b, 0, radius);
            // Compared exactly, since both sides run the same float arithmetic and the least entry
            // does not depend on the order of tests. Reordering the sums in ToLocal or
            // TestPlacement without doing so here can break this by a last digit.
            ASSERT_EQ(nearest, grown.fraction) << "round " << round << " grown query " << q;
        }
        StDestroy(sight);
    }
    // The maps are dense enough that many of the queries meet a solid.
    EXPECT_GT(checked, 2000u);
    // Guards against a test that passes because nearly all of its 2400 exact queries were skipped
    // as ambiguous or hit nothing.
    EXPECT_GT(hits, 300u);
}

} // namespace
