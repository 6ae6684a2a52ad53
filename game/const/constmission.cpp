// The maps, chapters, worlds and their tile files, titles and heroes, the
// maps that skip the profession check and the weekly rotations.

#include "game/const/constmission.h"
#include "game/const/constint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_worldmissions.inc"

// Each row names its own map index, so a map left out here keeps the empty record.
constexpr TConstRow<ConstMissionClientData> s_missionFilled[] = {
#include "game/const/constdata_map.inc"
};

constexpr ConstMissionClientData MakeEmptyMap(uint32_t) {
    return ConstMissionClientData{};
}

struct WorldList {
    uint32_t count;
    const uint32_t* missions;
};

// The position in this array is the world number that BuildMissionTable writes into the maps.
constexpr WorldList s_worldMissions[] = {
    {arrsize(s_worldMissions0), s_worldMissions0}, {arrsize(s_worldMissions1), s_worldMissions1},
    {arrsize(s_worldMissions2), s_worldMissions2}, {arrsize(s_worldMissions3), s_worldMissions3},
    {arrsize(s_worldMissions4), s_worldMissions4}, {arrsize(s_worldMissions5), s_worldMissions5},
};
static_assert(arrsize(s_worldMissions) == CONST_MAP_WORLDS);

// An empty map still belongs to the world whose list holds it; the maps of
// no world are all filled ones.
constexpr TConstTable<ConstMissionClientData, MISSIONS> BuildMissionTable() {
    // The rows go in first because filling replaces whole records; the world is written afterwards
    // and so wins over what a filled row says for any listed map.
    TConstTable<ConstMissionClientData, MISSIONS> table =
        IConstTableFill<ConstMissionClientData, MISSIONS>(s_missionFilled, MakeEmptyMap);
    for (uint32_t world = 0; world < CONST_MAP_WORLDS; ++world) {
        for (uint32_t index = 0; index < s_worldMissions[world].count; ++index)
            table.rows[s_worldMissions[world].missions[index]].world = world;
    }
    return table;
}

// Evaluated while compiling, so the table needs no start-up call, and a row or list entry with an
// index past MISSIONS stops the build.
constexpr TConstTable<ConstMissionClientData, MISSIONS> s_missionTable = BuildMissionTable();
// A reference to the array and not a pointer, so that arrsize and the range-based loop still see
// its length.
constexpr const ConstMissionClientData (&s_missionClientData)[MISSIONS] = s_missionTable.rows;

// A map in two lists carries the later world and fails the loop for the earlier one. A map in no
// list whose world is not CONST_MAP_WORLD_NONE is counted in neither sum, which leaves the total
// short of MISSIONS.
constexpr bool CheckWorldLists() {
    uint32_t total = 0;
    for (uint32_t world = 0; world < CONST_MAP_WORLDS; ++world) {
        total += s_worldMissions[world].count;
        for (uint32_t index = 0; index < s_worldMissions[world].count; ++index) {
            const uint32_t map = s_worldMissions[world].missions[index];
            if (map >= MISSIONS || s_missionClientData[map].world != world)
                return false;
        }
    }
    uint32_t noWorld = 0;
    for (const ConstMissionClientData& map : s_missionClientData)
        noWorld += map.world == CONST_MAP_WORLD_NONE;
    return total + noWorld == MISSIONS;
}
static_assert(CheckWorldLists(), "every map is in the list of its world, or of none");

// A world can belong to several chapters, as world 0 does in lists 0, 1 and 4, so a world alone
// does not tell the chapter.
constexpr uint32_t s_chapterWorlds0[] = {3, 0};
constexpr uint32_t s_chapterWorlds1[] = {0, 1};
constexpr uint32_t s_chapterWorlds2[] = {2};
constexpr uint32_t s_chapterWorlds3[] = {4, 5};
constexpr uint32_t s_chapterWorlds4[] = {0, 2, 4};

// MISSIONS is one past the last map index; ConstMissionGetClientData asserts on it, so it has to
// be tested for before such a value is used as an index. The last two rows share one world list.
constexpr ConstMissionChapterData s_missionChapterData[] = {
    {248, 315, 280, arrsize(s_chapterWorlds0), s_chapterWorlds0},
    {55, 316, 148, arrsize(s_chapterWorlds1), s_chapterWorlds1},
    {194, 317, 416, arrsize(s_chapterWorlds2), s_chapterWorlds2},
    {449, 498, 514, arrsize(s_chapterWorlds3), s_chapterWorlds3},
    {MISSIONS, MISSIONS, MISSIONS, arrsize(s_chapterWorlds4), s_chapterWorlds4},
    {MISSIONS, MISSIONS, MISSIONS, arrsize(s_chapterWorlds4), s_chapterWorlds4},
};
static_assert(arrsize(s_missionChapterData) == CHAPTERS);

constexpr ConstWorldData s_worldData[] = {
#include "game/const/constdata_world.inc"
};
static_assert(arrsize(s_worldData) == WORLDS);

// The world map's tiles: worlds 0-6 have files, in a block per world and
// layer, numbered row by row.
constexpr uint32_t TILE_WORLDS = 7;
constexpr uint32_t TILE_FILE_BASE = 0x7A0000;
constexpr uint32_t TILE_FILE_WORLD_STRIDE = 0x1000;
// Room for 1024 ids per layer, of which the largest uses 512; more than 1024 would run into the
// next layer's ids. A world's stride holds four such blocks, and three are in use.
constexpr uint32_t TILE_FILE_LAYER_STRIDE = 0x400;
constexpr uint32_t s_chunkTileCount[TILE_WORLDS] = {512, 32, 192, 32, 192, 32, 128};
constexpr uint32_t s_parchmentTileCount[TILE_WORLDS] = {32, 2, 12, 8, 12, 8, 8};
constexpr uint32_t s_satelliteTileCount[TILE_WORLDS] = {8, 2, 4, 2, 4, 2, 8};

// The order is part of the file numbering as well as the index into s_tileCounts, so moving a
// layer changes the ids of its files.
enum TileLayer { TILE_CHUNK, TILE_PARCHMENT, TILE_SATELLITE, TILE_LAYERS };

constexpr const uint32_t* s_tileCounts[TILE_LAYERS] = {s_chunkTileCount, s_parchmentTileCount,
                                                       s_satelliteTileCount};

// 1120 chunk, 82 parchment and 30 satellite tiles make 1232. The sum has to be a constant because
// it sizes the id array.
constexpr uint32_t CountTiles() {
    uint32_t total = 0;
    for (uint32_t layer = 0; layer < TILE_LAYERS; ++layer) {
        for (uint32_t world = 0; world < TILE_WORLDS; ++world)
            total += s_tileCounts[layer][world];
    }
    return total;
}

constexpr uint32_t TILES = CountTiles();

// Every layer of every world in one list, each starting where the one
// before it ends.
struct TileFiles {
    uint32_t ids[TILES];
    // Where a layer's run starts in ids. World 0 has its chunks at 0, parchment at 512 and
    // satellite at 544; world 1 starts at 552.
    uint32_t first[TILE_WORLDS][TILE_LAYERS];
};

constexpr TileFiles BuildTileFiles() {
    TileFiles files = {};
    uint32_t next = 0;
    for (uint32_t world = 0; world < TILE_WORLDS; ++world) {
        for (uint32_t layer = 0; layer < TILE_LAYERS; ++layer) {
            files.first[world][layer] = next;
            for (uint32_t tile = 0; tile < s_tileCounts[layer][world]; ++tile) {
                // The ids have gaps between the blocks while the list has none. World 2, satellite
                // layer, tile 3 is 0x7A0000 + 0x2000 + 0x800 + 3 = 0x7A2803.
                files.ids[next++] =
                    TILE_FILE_BASE + world * TILE_FILE_WORLD_STRIDE + layer * TILE_FILE_LAYER_STRIDE + tile;
            }
        }
    }
    return files;
}

constexpr TileFiles s_tileFiles = BuildTileFiles();

// The lookups take the row width from s_worldData but the run length from the count arrays. Only
// if the two agree does y * width + x stay inside the layer's run for each valid tile.
constexpr bool CheckTileCounts() {
    for (uint32_t world = 0; world < TILE_WORLDS; ++world) {
        const ConstWorldData& data = s_worldData[world];
        if (data.chunkCX * data.chunkCY != s_chunkTileCount[world] ||
            data.parchmentCX * data.parchmentCY != s_parchmentTileCount[world] ||
            data.satelliteCX * data.satelliteCY != s_satelliteTileCount[world])
            return false;
    }
    return true;
}
static_assert(CheckTileCounts(), "each world's tiles fill its map");

struct TileFileList {
    uint32_t count;
    const uint32_t* ids;
};

constexpr ConstTitleData s_titleClientData[] = {
#include "game/const/constdata_title.inc"
};
static_assert(arrsize(s_titleClientData) == CONST_TITLES);

constexpr ConstHeroData s_heroClientData[] = {
#include "game/const/constdata_hero.inc"
};
static_assert(arrsize(s_heroClientData) == HEROES);

// Week 0 began at minute 222660 after the start of 2001, a Monday at 15:00
// UTC; the arithmetic stays unsigned, so a clock before then still picks
// an entry.
constexpr uint32_t WEEK_FIRST_MINUTE = 222660;
// 7 * 24 * 60. A week's number changes on its first minute: 232739 is still week 0 and 232740 is
// week 1.
constexpr uint32_t WEEK_MINUTES = 10080;
// Both lists are indexed by the same week number. With 9 and 6 entries the pairs repeat after 18
// weeks; week 10 picks entry 1 here, 130, and entry 4 of the other, 6.
constexpr uint32_t s_weeklyPrimary[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
constexpr uint32_t s_weeklySecondary[] = {28, 9, 14, 92, 6, 30};

uint32_t GetWeek() {
    return (TimeGetMinutes() - WEEK_FIRST_MINUTE) / WEEK_MINUTES;
}

} // namespace

// An empty map yields a record like any other and not null, so a caller has to tell it by its
// fields.
const ConstMissionClientData* ConstMissionGetClientData(uint32_t index) {
    ASSERT(index < arrsize(s_missionClientData));
    return &s_missionClientData[index];
}

const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t index) {
    ASSERT(index < arrsize(s_missionChapterData));
    return &s_missionChapterData[index];
}

// The list has no end marker, so the count is required and asserted.
const uint32_t* ConstMissionGetWorldMissions(uint32_t index, uint32_t* count) {
    ASSERT(index < arrsize(s_worldMissions));
    ASSERT(count);
    *count = s_worldMissions[index].count;
    return s_worldMissions[index].missions;
}

const ConstWorldData* ConstWorldGetData(uint32_t index) {
    ASSERT(index < arrsize(s_worldData));
    return &s_worldData[index];
}

const uint32_t* ConstWorldMapGetChunkFile(int world, ConstWorldTile chunk) {
    ASSERTMSG(world < (int)WORLDS, "world < WORLDS");
    // The assert above compares signed numbers and lets a negative world through; the cast turns
    // it into a large one, which ends here with null, as do the worlds without tile files.
    if ((uint32_t)world >= TILE_WORLDS)
        return nullptr;
    const ConstWorldData& worldData = s_worldData[world];
    // Each coordinate is checked by itself, since an x past the row's end would otherwise give a
    // valid offset in the next row.
    ASSERT(chunk.x < worldData.chunkCX);
    ASSERT(chunk.y < worldData.chunkCY);
    const TileFileList files = {s_chunkTileCount[world],
                                &s_tileFiles.ids[s_tileFiles.first[world][TILE_CHUNK]]};
    const uint32_t offset = chunk.y * worldData.chunkCX + chunk.x;
    ASSERT(offset < files.count);
    // Points into the static id list and not into the local one, so it stays valid after the
    // return.
    return &files.ids[offset];
}

// The tile is counted in the parchment grid, which is coarser than the chunk grid: world 0 has 32
// tiles here against 512 chunks, so coordinates of one layer do not fit another.
const uint32_t* ConstWorldMapGetParchmentFile(int world, ConstWorldTile chunk) {
    ASSERTMSG(world < (int)WORLDS, "world < WORLDS");
    if ((uint32_t)world >= TILE_WORLDS)
        return nullptr;
    const ConstWorldData& worldData = s_worldData[world];
    ASSERT(chunk.x < worldData.parchmentCX);
    ASSERT(chunk.y < worldData.parchmentCY);
    const TileFileList files = {s_parchmentTileCount[world],
                                &s_tileFiles.ids[s_tileFiles.first[world][TILE_PARCHMENT]]};
    const uint32_t offset = chunk.y * worldData.parchmentCX + chunk.x;
    ASSERT(offset < files.count);
    return &files.ids[offset];
}

const uint32_t* ConstWorldMapGetSatelliteFile(int world, ConstWorldTile chunk) {
    ASSERTMSG(world < (int)WORLDS, "world < WORLDS");
    if ((uint32_t)world >= TILE_WORLDS)
        return nullptr;
    const ConstWorldData& worldData = s_worldData[world];
    ASSERT(chunk.x < worldData.satelliteCX);
    ASSERT(chunk.y < worldData.satelliteCY);
    const TileFileList files = {s_satelliteTileCount[world],
                                &s_tileFiles.ids[s_tileFiles.first[world][TILE_SATELLITE]]};
    // Rows follow one another from the layer's start. In a grid 4 wide, tile (3, 1) would be
    // offset 7.
    const uint32_t offset = chunk.y * worldData.satelliteCX + chunk.x;
    ASSERT(offset < files.count);
    return &files.ids[offset];
}

const ConstTitleData* ConstTitleGetClientData(uint32_t index) {
    ASSERT(index < arrsize(s_titleClientData));
    return &s_titleClientData[index];
}

const ConstHeroData* ConstHeroGetClientData(uint32_t index) {
    ASSERT(index < arrsize(s_heroClientData));
    return &s_heroClientData[index];
}

// Both ends of the range count, which makes 15 maps with 796. None of them is in the other check's
// range.
bool ConstMapSkipsProfessionCheckA(uint32_t map) {
    return map == 796 || (map >= 823 && map <= 836);
}

bool ConstMapSkipsProfessionCheckB(uint32_t map) {
    return map >= 721 && map <= 725;
}

uint32_t ConstEventGetWeeklyPrimary() {
    return s_weeklyPrimary[GetWeek() % arrsize(s_weeklyPrimary)];
}

uint32_t ConstEventGetWeeklySecondary() {
    return s_weeklySecondary[GetWeek() % arrsize(s_weeklySecondary)];
}

void IConstMissionListBytes(ConstTableByteList* list) {
    IConstTableBytesAdd(list, "s_missionClientData", sizeof(s_missionTable),
                        MISSIONS * sizeof(ConstMissionClientData));
    // The sizeof of s_worldMissions covers only counts and pointers, so the lists themselves are
    // added one by one.
    const size_t listed = sizeof(s_worldMissions0) + sizeof(s_worldMissions1) + sizeof(s_worldMissions2) +
                          sizeof(s_worldMissions3) + sizeof(s_worldMissions4) + sizeof(s_worldMissions5);
    IConstTableBytesAdd(list, "s_worldMissions", listed + sizeof(s_worldMissions),
                        listed + sizeof(s_worldMissions));
    IConstTableBytesAdd(list, "s_worldData", sizeof(s_worldData), WORLDS * sizeof(ConstWorldData));
    // The records alone are the 1232 ids; the start offsets, 7 * 3 numbers, are the 84 bytes that
    // the table takes beyond them.
    IConstTableBytesAdd(list, "world map tiles", sizeof(s_tileFiles), TILES * sizeof(uint32_t));
    IConstTableBytesAdd(list, "s_titleClientData", sizeof(s_titleClientData),
                        CONST_TITLES * sizeof(ConstTitleData));
    IConstTableBytesAdd(list, "s_heroClientData", sizeof(s_heroClientData), HEROES * sizeof(ConstHeroData));
}
