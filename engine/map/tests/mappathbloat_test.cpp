// The path kind's bloat: the stored block rebuilt into planes from the
// terrain flood and the collision polygons, its seeds, its checksum against
// the stored one, and the stored blocks it refuses.
#include "engine/map/mapdataint.h"

#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"

#include "base/rtl/core/bytes.h"
#include "base/services/riff.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

const char16_t kName[] = u"maps/pathbloat.map";

// A flat map walkable from its starts, with the given collision polygons.
MapGenMap FlatMap(std::vector<std::array<float, 2>> starts,
                  std::vector<std::vector<MapGenCollisionVertex>> polygons = {}) {
    MapGenMap map = TestMapDescription();
    map.terrain = MapGenTerrainFlat(128, 128);
    map.withPath = true;
    map.path.starts = std::move(starts);
    // Has to be read before the move on the next line, which may leave polygons empty.
    map.withCollision = !polygons.empty();
    map.collision.polygons = std::move(polygons);
    return map;
}

// The bloated path block of a stored map, or empty when the bloat failed.
MapGenBytes BloatPath(const CMapGenFile& stored) {
    // Takes the stored file through the full bloat and copies one chunk out of the result. A
    // missing path chunk also gives an empty block, so tests that expect failure check the log as
    // well.
    const MapGenBytes file = stored.Save();
    TArray<uint8_t> out;
    if (!MapDataBloat(kName, (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, nullptr,
                      &out))
        return {};
    const HRiff riff = RiffOpen(0, out.Count(), out.Data());
    const uint32_t id = MapGenChunkId(MAPGEN_KIND_PATH, MAPGEN_STAGE_BLOAT);
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffLockChunk(riff, id, &bytes);
    MapGenBytes block;
    if (data)
        block.assign(data, data + bytes);
    // Only a lock that succeeded is released, and only after the bytes have been copied.
    if (data)
        RiffUnlockChunk(riff, id);
    RiffClose(riff);
    return block;
}

MapGenBytes BloatPath(const MapGenMap& map) {
    return BloatPath(MapGenMapContainer(map, MAPGEN_STAGE_STRIP));
}

// The caller owns the returned state and frees it with PathMapDestroy; a null result means the
// block was refused.
PathState* Import(const MapGenBytes& block) {
    const uint32_t id[4] = {};
    return PathDataBloat(id, block.data(), (uint32_t)block.size(), nullptr);
}

// The payload of a top-level chunk of a bloated block.
MapGenBytes TopChunk(const MapGenBytes& block, uint32_t wanted) {
    // Walks the chunks after a 12-byte header, each a tag byte, a little-endian 32-bit length and
    // the payload. The first payload thus starts at offset 17. The first chunk with the wanted tag
    // wins, and no match gives an empty result.
    CByteReader reader(block.data(), block.size());
    reader.Skip(12);
    while (reader.Remaining() >= 5) {
        const uint8_t tag = reader.ReadU8();
        const uint32_t length = reader.ReadLe32();
        const size_t at = block.size() - reader.Remaining();
        if (tag == wanted)
            return MapGenBytes(block.begin() + at, block.begin() + at + length);
        reader.Skip(length);
    }
    return {};
}

// Plane 0's seed points: its chunks open with the counts (tag 0), then the
// seeds (tag 11), whose length field counts twice their bytes.
std::vector<std::array<float, 2>> PlaneZeroSeeds(const MapGenBytes& block) {
    const MapGenBytes planes = TopChunk(block, 8);
    CByteReader reader(planes.data(), planes.size());
    reader.Skip(4);
    reader.Skip(5 + 32);
    EXPECT_EQ(11, reader.ReadU8());
    // A seed is two floats, 8 bytes, and the length counts them twice. Three seeds take 24 bytes,
    // carry a length of 48, and 48 / 16 gives 3 again.
    const uint32_t count = reader.ReadLe32() / 16;
    std::vector<std::array<float, 2>> seeds(count);
    for (auto& seed : seeds) {
        seed[0] = reader.ReadLeF32();
        seed[1] = reader.ReadLeF32();
    }
    EXPECT_FALSE(reader.Failed());
    return seeds;
}

// The sync chunk is the stored checksum in four bytes followed by one byte: 0 when it matches the
// computed checksum, 1 when it doesn't. A chunk of another size gives 0xFF, which equals neither
// and fails the comparison.
uint8_t SyncByte(const MapGenBytes& block) {
    const MapGenBytes sync = TopChunk(block, 14);
    return sync.size() == 5 ? sync[4] : 0xFF;
}

TEST(MapPathBloat, StartsBecomeSeedsOnAGridOfFourRoundedTowardsZero) {
    const MapGenBytes block = BloatPath(FlatMap({{30, 10}, {-5, -5.6f}, {-1000, 2001}}));
    ASSERT_FALSE(block.empty());
    // 30 becomes 28 and 10 becomes 8, while -5 and -5.6 become -4, where rounding down would give
    // -8. -1000 is already a multiple of 4 and stays.
    const std::vector<std::array<float, 2>> expected = {{28, 8}, {-4, -4}, {-1000, 2000}};
    EXPECT_EQ(expected, PlaneZeroSeeds(block));
    PathState* const path = Import(block);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(1u, PathGetPlaneCount(path));
    // Asks about the original start, not its rounded seed, so the flood must have covered the
    // ground between them.
    EXPECT_TRUE(PathLocatePoint(path, {30, 10, 0, 0}));
    PathMapDestroy(path);
}

TEST(MapPathBloat, TheStoredChecksumDecidesTheSyncByte) {
    MapGenMap map = FlatMap({{0, 0}});
    const MapGenBytes first = BloatPath(map);
    ASSERT_FALSE(first.empty());
    uint32_t checksum = 0;
    ASSERT_TRUE(PathBlockChecksum((uint32_t)first.size(), first.data(), &checksum));
    ASSERT_NE(0u, checksum);
    EXPECT_EQ(1, SyncByte(first));

    // Storing the computed value can only bring the block in sync if the checksum doesn't depend
    // on the stored one it is compared with.
    map.path.checksum = checksum;
    const MapGenBytes inSync = BloatPath(map);
    EXPECT_EQ(0, SyncByte(inSync));
    // The stored checksum is kept as the server gave it.
    EXPECT_EQ(checksum, ByteLoadLe32(TopChunk(inSync, 14).data()));
    PathState* path = Import(inSync);
    ASSERT_NE(nullptr, path);
    EXPECT_TRUE(PathIsDataInSync(path));
    PathMapDestroy(path);

    // Flipping a single bit guarantees a different value, whatever the checksum was.
    map.path.checksum = checksum ^ 0x100;
    const MapGenBytes changed = BloatPath(map);
    EXPECT_EQ(1, SyncByte(changed));
    path = Import(changed);
    ASSERT_NE(nullptr, path);
    EXPECT_FALSE(PathIsDataInSync(path));
    PathMapDestroy(path);
    // Only the sync chunk differs.
    EXPECT_EQ(TopChunk(inSync, 8), TopChunk(changed, 8));
    EXPECT_EQ(TopChunk(inSync, 13), TopChunk(changed, 13));
}

TEST(MapPathBloat, ARepeatedPointIsLoggedAndGivesNoSegment) {
    const std::vector<MapGenCollisionVertex> square = {
        {1000, 1000, 0}, {1200, 1000, 0}, {1200, 1200, 0}, {1000, 1200, 0}, {1000, 1000, 0}};
    std::vector<MapGenCollisionVertex> repeated = square;
    // Puts a second (1200, 1000) directly after the first, making one side of zero length. The
    // square's last point also equals its first, but the two aren't neighbours in the list, so
    // closing a polygon isn't reported.
    repeated.insert(repeated.begin() + 2, {1200, 1000, 0});
    CTestLogCapture log;
    // The capture spans both bloats, so the count for the plain square has to be checked before
    // the second one runs.
    const MapGenBytes plain = BloatPath(FlatMap({{0, 0}}, {square}));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(0u, log.CountLines("Degenerate"));
    const MapGenBytes degenerate = BloatPath(FlatMap({{0, 0}}, {repeated}));
    ASSERT_FALSE(degenerate.empty());
    EXPECT_EQ(1u, log.CountLines("Degenerate pathing segment at (1200, 1000)")) << log.Text();
    // Equal planes show that the repeated point is dropped and not turned into an extra segment.
    EXPECT_EQ(TopChunk(plain, 8), TopChunk(degenerate, 8));
}

// A polygon is closed only by its data coming back to the first point: one
// that ends elsewhere leaves its last side open to walk through.
TEST(MapPathBloat, APolygonEndingElsewhereStaysOpen) {
    // Four points give three sides; the one from (1000, 1200) back to (1000, 1000) is missing, and
    // the flood from the origin can enter there.
    const std::vector<MapGenCollisionVertex> open = {
        {1000, 1000, 0}, {1200, 1000, 0}, {1200, 1200, 0}, {1000, 1200, 0}};
    std::vector<MapGenCollisionVertex> closed = open;
    closed.push_back(open[0]);
    const MapPoint inside = {1100, 1100, 0, 0};
    for (const auto& [polygon, walkable] : {std::pair{open, true}, std::pair{closed, false}}) {
        SCOPED_TRACE(walkable);
        const MapGenBytes block = BloatPath(FlatMap({{0, 0}}, {polygon}));
        PathState* const path = Import(block);
        ASSERT_NE(nullptr, path);
        EXPECT_EQ(walkable, PathLocatePoint(path, inside));
        // The ground outside stays walkable in both cases, so a closed square blocks its inside
        // without costing the rest of the plane.
        EXPECT_TRUE(PathLocatePoint(path, {0, 0, 0, 0}));
        PathMapDestroy(path);
    }
}

// The version is the byte at offset 4 of a stored block. The block is taken by value, so the
// caller's good copy stays usable for the other cases.
MapGenBytes WithVersion(MapGenBytes block, uint8_t version) {
    block[4] = version;
    return block;
}

// Drops bytes from the end; bytes must not exceed the block's size, or the unsigned subtraction
// wraps.
MapGenBytes Cut(MapGenBytes block, size_t bytes) {
    block.resize(block.size() - bytes);
    return block;
}

// Stored blocks the bloat refuses, each with its line; the bloat as a whole
// fails then.
TEST(MapPathBloat, MalformedStoredBlocksFailTheBloat) {
    MapGenPath path;
    path.starts = {{0, 0}};
    const MapGenBytes good = MapGenPathStoredBlock(path);
    MapGenPath far = path;
    // The first start is valid, so the refusal must come from the second. The limit is exclusive:
    // 131071 itself is refused, as is -131071 on the other axis.
    far.starts = {{0, 0}, {131071, 0}};
    MapGenPath farY = path;
    farY.starts = {{0, 0}, {0, -131071}};
    MapGenPath off = path;
    // 20000 is inside the seed range and passes that check, but it is the only start and the flood
    // from it finds no ground.
    off.starts = {{0, 20000}};
    // The cuts follow the block's layout. The checksum comes last before the end: losing one byte
    // leaves it whole but loses the end, while losing four reaches into it. Keeping 14 bytes stops
    // within the starts, and keeping 6 doesn't even fill the header.
    const struct {
        const char* title;
        MapGenBytes block;
        const char* line;
    } cases[] = {
        {"version 11", WithVersion(good, 11), "Invalid version (found 11, expected 12)"},
        {"version 13", WithVersion(good, 13), "Invalid version (found 13, expected 12)"},
        {"no end", Cut(good, 1), "no end"},
        {"cut in the checksum", Cut(good, 4), "data end inside the checksum"},
        {"cut in the starts", MapGenBytes(good.begin(), good.begin() + 14),
         "data end inside the start points"},
        {"short header", MapGenBytes(good.begin(), good.begin() + 6), "block shorter than its header"},
        {"start at the seed limit", MapGenPathStoredBlock(far),
         "start point (131071, 0) outside the seed range"},
        {"start at the lower limit", MapGenPathStoredBlock(farY), "outside the seed range"},
        {"no walkable ground", MapGenPathStoredBlock(off), "the terrain flood gave no segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CMapGenFile stored = MapGenMapContainer(FlatMap({{0, 0}}), MAPGEN_STAGE_STRIP);
        // Replaces only the path block of a map that otherwise bloats, so a failure can come from
        // nothing else.
        stored.SetData(MAPGEN_KIND_PATH, MAPGEN_STAGE_STRIP, c.block);
        CTestLogCapture log;
        EXPECT_TRUE(BloatPath(stored).empty());
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        // A refusal logs two lines: the path code's own reason, checked above, and this one naming
        // the chunk that failed.
        EXPECT_EQ(1u, log.CountLines("corrupt chunk 'Path Stripped Data'"));
    }
}

TEST(MapPathBloat, AMapWithoutStoredPathDataGetsNone) {
    MapGenMap map = FlatMap({{0, 0}});
    map.withPath = false;
    const MapGenBytes stored = MapGenMapFile(map, MAPGEN_STAGE_STRIP);
    TArray<uint8_t> out;
    // Calls the bloat directly because the whole output is loaded next, and because BloatPath's
    // empty result couldn't tell a missing path chunk from a failed bloat.
    ASSERT_TRUE(MapDataBloat(kName, (uint32_t)stored.size(), stored.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             nullptr, &out));
    MapData* const loaded = MapDataLoad(MAP_TYPE_CLIENT, kName, out.Count(), out.Data(), nullptr);
    ASSERT_NE(nullptr, loaded);
    // The loaded map still has a path state to ask, only one without planes.
    EXPECT_EQ(0u, PathGetPlaneCount(loaded->path));
    MapDataDestroy(loaded);
}

// The props' walkable layers as planes after the ground's, straight from a
// loaded props block's path data.
struct PropPlanesCase {
    const char* title;
    std::vector<MapGenCollisionPoint> points;
    // One entry per plane, the ground's included: two entries with no prop points are reported as
    // 2 expected and 1 built.
    std::vector<uint16_t> owners;
    uint32_t planes; // 0: refused
    // Null leaves the log unchecked for this text; otherwise it must appear in exactly one line.
    const char* line;
};

MapGenCollisionPoint Corner(float x, float y, uint32_t plane, uint32_t flags = 0) {
    return {x, y, -50.0f, plane, flags, 0, 0};
}

TEST(MapPathBloat, PropLayersBecomePlanesInOrder) {
    // A square from 500 to 700 on plane 1. The fifth point returns to the first to close it, and
    // the sixth lies inside at (600, 600).
    const std::vector<MapGenCollisionPoint> top = {Corner(500, 500, 1),    Corner(700, 500, 1),
                                                   Corner(700, 700, 1),    Corner(500, 700, 1),
                                                   Corner(500, 500, 1, 2), Corner(600, 600, 1, 1)};
    std::vector<MapGenCollisionPoint> repeated = top;
    repeated.insert(repeated.begin() + 1, Corner(700, 500, 1));
    // Moving every point to plane 2 leaves plane 1 without segments. The planes must follow each
    // other without a gap, so this is refused even though there are three owners.
    std::vector<MapGenCollisionPoint> skipped = top;
    for (MapGenCollisionPoint& point : skipped)
        point.plane = 2;
    const PropPlanesCase cases[] = {
        {"one layer", top, {0, 0}, 2, nullptr},
        {"a repeated point", repeated, {0, 0}, 2, "Degenerate pathing segment at (700, 500)"},
        {"a layer without walls",
         {},
         {0, 0},
         0,
         "This map has 2 pathable props but only 1 pathing maps were built. This can happen when there are "
         "props that have nothing but degenerate pathing segments. Check for props that have been placed in "
         "ways that would invalidate their pathing."},
        {"a plane skipped", skipped, {0, 0, 0}, 0, "segments of plane 2 follow plane 0"},
    };
    const PathRect rect = {-6144, -6144, 6144, 6144};
    // One terrain serves all the cases and is freed after the loop, while each case makes and
    // frees its own props.
    CTerrain* const terrain = TrnCreate({rect.x0, rect.y0, rect.x1, rect.y1}, 0);
    MapGenPath path;
    path.starts = {{0, 0}};
    const MapGenBytes stored = MapGenPathStoredBlock(path);
    for (const PropPlanesCase& c : cases) {
        SCOPED_TRACE(c.title);
        MapGenProps description;
        description.collision = c.points;
        description.planeOwners = c.owners;
        const MapGenBytes block = MapGenPropsBlock(description);
        MapProps* const props = PropsImport({rect.x0, rect.y0, rect.x1, rect.y1}, (uint32_t)block.size(),
                                            block.data(), u"\0", true);
        ASSERT_NE(nullptr, props);
        PathStripInput input = {2, rect, 0, terrain, props, nullptr, nullptr};
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> out;
        CTestLogCapture log;
        // Runs the conversion on its own, without a map file around it, so the ground comes from
        // the stored block and the prop layers from the input's props.
        const bool converted = PathDataStrip(input, (uint32_t)stored.size(), stored.data(), &progress, &out);
        EXPECT_EQ(c.planes != 0, converted);
        if (c.line) {
            EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        }
        // The message sends the reader nowhere else.
        EXPECT_EQ(0u, log.CountLines("For example"));
        if (converted) {
            PathState* const state = Import(MapGenBytes(out.Data(), out.Data() + out.Count()));
            ASSERT_NE(nullptr, state);
            EXPECT_EQ(c.planes, PathGetPlaneCount(state));
            // On plane 1, 650 lies within the square's 500 to 700 on both axes; in the next check
            // y is 800, beyond its upper side. The prop plane must therefore end at its own walls.
            EXPECT_TRUE(PathLocatePoint(state, {650, 650, 1, 0}));
            EXPECT_FALSE(PathLocatePoint(state, {650, 800, 1, 0}));
            PathMapDestroy(state);
        }
        PropsDestroy(props);
    }
    TrnDestroy(terrain);
}

} // namespace
