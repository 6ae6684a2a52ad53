// The container's path and collision kinds: a loaded map's path state from
// its block, a plane-less one from a stored block loaded as it stands, and
// the collision polygons read only by a bloat.
#include "engine/map/collision/collision.h"
#include "engine/map/map.h"
#include "engine/map/mapdataint.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pe.h"

#include "base/services/riff.h"

#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgenmap.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The loads and bloats in these tests take the map's bytes from memory, and this name is handed
// over beside them.
const char16_t kName[] = u"maps/path.map";

// Gives null when the load is refused, which the damaged-block test relies on. Otherwise the
// caller owns the map and ends it with MapDataDestroy.
MapData* Load(const MapGenBytes& bytes) {
    return MapDataLoad(MAP_TYPE_CLIENT, kName, (uint32_t)bytes.size(), bytes.data(), nullptr);
}

// Counts by having the collision record write its segments into fresh arrays. The coordinate pairs
// are required by the call but not looked at.
uint32_t SegmentCount(const MapCollision* collision) {
    TArray<PathSegmentSource> segments;
    TArray<Coord2f> pairs;
    CollisionGetPathSegments(collision, &segments, &pairs);
    return segments.Count();
}

// The start (5, 6) lies inside the one room, which spans -100 to 100 on both axes, and the single
// plane belongs to prop 0. Tests that need a damaged block alter their own copy of this
// description.
MapGenMap WithPathAndCollision() {
    MapGenMap map = TestMapDescription();
    map.withPath = true;
    map.path.starts = {{5, 6}};
    map.path.planes = {MapGenPathRooms({{-100, -100, 100, 100}})};
    map.path.propPlanes = {0};
    map.withCollision = true;
    map.collision.polygons = {{{0, 0, 0}, {10, 0, 0}}};
    return map;
}

TEST(MapPathKinds, ALoadedMapHasItsPathStateAndAnEmptyCollisionRecord) {
    MapData* const map = Load(MapGenMapFile(WithPathAndCollision(), MAPGEN_STAGE_BLOAT));
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->path);
    EXPECT_EQ(1u, PathGetPlaneCount(map->path));
    // The path state carries the parameters' identifier, which its
    // complaints name.
    CTestLogCapture log;
    // The map has one plane, so index 9 names none. The call is made for the complaint it logs,
    // and prop and layer are never read.
    uint32_t prop, layer;
    PathGetProp(map->path, 9, &prop, &layer);
    // The text takes 5 characters for the prefix, 32 hex digits and 3 dashes: 40 and the
    // terminator, within the 64.
    char guid[64];
    snprintf(guid, sizeof(guid), "guid=%08x-%08x-%08x-%08x", map->params.identifier[0],
             map->params.identifier[1], map->params.identifier[2], map->params.identifier[3]);
    EXPECT_EQ(1u, log.CountLines(guid));
    ASSERT_NE(nullptr, map->collision);
    // The description does hold a polygon, so a count of zero shows that a plain load leaves the
    // collision block unread.
    EXPECT_EQ(0u, SegmentCount(map->collision));
    MapDataDestroy(map);
}

TEST(MapPathKinds, AMapWithoutTheBlocksGetsEmptyOnes) {
    MapData* const map = Load(TestMapFile(MAPGEN_STAGE_BLOAT));
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->path);
    EXPECT_EQ(0u, PathGetPlaneCount(map->path));
    EXPECT_NE(nullptr, map->collision);
    MapDataDestroy(map);
}

TEST(MapPathKinds, ADamagedPathBlockFailsTheLoad) {
    MapGenMap description = WithPathAndCollision();
    // A sink refers to a trapezoid by its index, and 7 lies past what the plane's single room
    // provides.
    description.path.planes[0].sinks[0] = 7;
    CTestLogCapture log;
    EXPECT_EQ(nullptr, Load(MapGenMapFile(description, MAPGEN_STAGE_BLOAT)));
    // Ties the null result to the index check, since a load could also fail for another reason.
    EXPECT_EQ(1u, log.CountLines("trapezoid index past"));
}

TEST(MapPathKinds, ABloatReadsTheCollisionBlockAndKeepsThePathsStarts) {
    // The stored stage is the bloat's input. Its output goes through an ordinary load below, so
    // both steps must agree on the format.
    const MapGenBytes stored = MapGenMapFile(WithPathAndCollision(), MAPGEN_STAGE_STRIP);
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataBloat(kName, (uint32_t)stored.size(), stored.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             nullptr, &out));
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, kName, out.Count(), out.Data(), nullptr);
    ASSERT_NE(nullptr, map);
    // The ground's plane, built round the start.
    EXPECT_EQ(1u, PathGetPlaneCount(map->path));
    EXPECT_TRUE(PathLocatePoint(map->path, {5, 6, 0, 0}));
    MapDataDestroy(map);

    // A collision block the bloat cannot read fails it.
    MapGenMap damaged = WithPathAndCollision();
    // The polygon has two points, so a total of 1 contradicts the block's own contents.
    damaged.collision.pointTotal = 1;
    const MapGenBytes bad = MapGenMapFile(damaged, MAPGEN_STAGE_STRIP);
    CTestLogCapture log;
    TArray<uint8_t> refused;
    EXPECT_FALSE(MapDataBloat(kName, (uint32_t)bad.size(), bad.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                              nullptr, &refused));
    EXPECT_EQ(1u, log.CountLines("CollisionImport"));
}

TEST(MapPathKinds, OnlyAWholeStoredBlockCountsAsOne) {
    MapGenPath path;
    path.starts = {{1, 2}, {3, 4}};
    const MapGenBytes stored = MapGenPathStoredBlock(path);
    TArray<Coord2f> starts;
    EXPECT_TRUE(PathStripGetStarts((uint32_t)stored.size(), stored.data(), &starts));
    EXPECT_EQ(2u, starts.Count());
    // One byte short is enough for the block to be refused.
    EXPECT_FALSE(PathStripGetStarts((uint32_t)stored.size() - 1, stored.data(), &starts));
    const MapGenBytes loaded = MapGenPathBlock(path);
    // The same two starts in the loadable form are refused too, so the function tells the two
    // forms apart.
    EXPECT_FALSE(PathStripGetStarts((uint32_t)loaded.size(), loaded.data(), &starts));
}

// The outside path library's chunk loads into an adapter that stays
// inactive, the own path code answering, and a bloat copies it as it
// stands.
TEST(MapPathKinds, AnOutsidePathLibraryChunkIsKeptAndCopied) {
    // The zero among the ten bytes would cut short a copy that treated the chunk as text.
    const MapGenBytes mesh = {'t', 'o', 'k', 0, 1, 2, 3, 0xFE, 0xFF, 9};
    CMapGenFile loaded = MapGenMapContainer(WithPathAndCollision(), MAPGEN_STAGE_BLOAT);
    loaded.SetData(MAPGEN_KIND_PATHENGINE, MAPGEN_STAGE_BLOAT, mesh);
    MapData* const map = Load(loaded.Save());
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->pathEngine);
    EXPECT_FALSE(PeIsActive(map->pathEngine));
    uint32_t bytes = 0;
    const uint8_t* const kept = PeGetChunk(map->pathEngine, &bytes);
    // The kept bytes are compared while the map is alive, because they are reached through its
    // adapter.
    EXPECT_EQ(mesh, MapGenBytes(kept, kept + bytes));
    EXPECT_EQ(1u, PathGetPlaneCount(map->path));
    MapDataDestroy(map);

    // A map without the chunk gets an empty adapter.
    MapData* const plain = Load(MapGenMapFile(WithPathAndCollision(), MAPGEN_STAGE_BLOAT));
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, plain->pathEngine);
    EXPECT_FALSE(PeIsActive(plain->pathEngine));
    // The variable still holds 10 from the first map, so the zero expected next must have been
    // written by this call.
    PeGetChunk(plain->pathEngine, &bytes);
    EXPECT_EQ(0u, bytes);
    MapDataDestroy(plain);

    CMapGenFile stored = MapGenMapContainer(WithPathAndCollision(), MAPGEN_STAGE_STRIP);
    // The chunk goes in under the stored stage and is looked up below under the bloated one. The
    // bloat must therefore give it a new identifier while leaving its bytes alone.
    stored.SetData(MAPGEN_KIND_PATHENGINE, MAPGEN_STAGE_STRIP, mesh);
    const MapGenBytes storedFile = stored.Save();
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataBloat(kName, (uint32_t)storedFile.size(), storedFile.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, nullptr, &out));
    const HRiff riff = RiffOpen(0, out.Count(), out.Data());
    ASSERT_NE(nullptr, riff);
    const uint32_t id = MapGenChunkId(MAPGEN_KIND_PATHENGINE, MAPGEN_STAGE_BLOAT);
    const void* data = RiffLockChunk(riff, id, &bytes);
    ASSERT_NE(nullptr, data);
    // The comparison needs the locked data, so it comes before the unlock, and the unlock before
    // the close.
    EXPECT_EQ(mesh, MapGenBytes((const uint8_t*)data, (const uint8_t*)data + bytes));
    RiffUnlockChunk(riff, id);
    RiffClose(riff);
}

} // namespace
