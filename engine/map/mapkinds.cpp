// The table of chunk kinds and the load lists of the map types.
//
// Kinds whose components are not part of the container yet hold placeholder
// rows: they accept any block and keep nothing, and their chunks are copied
// by a bloat. Each such row is replaced when its component joins.

#include "engine/map/mapdataint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "engine/map/collision/collision.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/environment/env.h"
#include "engine/map/locations/loc.h"
#include "engine/map/maplight.h"
#include "engine/map/mapvis.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pe.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/water/water.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sound/mapsnd.h"
#include "engine/map/zones/zones.h"

namespace {

// Placeholders.

void PendingCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData*) {}

bool PendingLoad(uint32_t, const char16_t*, uint32_t, uint32_t, const void*, const char16_t*, MapProgress*,
                 MapData*) {
    return true;
}

// Header.

bool HeaderLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                MapProgress*, MapData*) {
    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t version = reader.ReadLe32();
    if (reader.Failed() || magic != MAP_HEADER_MAGIC)
        return false;
    if (version != MAP_HEADER_VERSION) {
        LogPrint(2, u"Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

// Map parameters.

void ParamsCreate(const Coord2f& size, uint32_t, uint32_t, MapProgress*, MapData* map) {
    MapParamsCreate(&map->params, size);
}

bool ParamsLoad(uint32_t, const char16_t* filename, uint32_t, uint32_t bytes, const void* data,
                const char16_t*, MapProgress*, MapData* map) {
    return MapParamsRead(&map->params, filename, bytes, data);
}

// The chunk is copied; the kinds after it read the copy's parameters.
bool ParamsBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                 MapBloatState* state, MapProgress*, TArray<uint8_t>*) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    return MapParamsRead(&state->params, u"FILT", bytes, data);
}

// Mission starts.

void MissionCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    MapMissionInit(&map->mission);
}

bool MissionLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                 MapProgress*, MapData* map) {
    return MapMissionRead(&map->mission, bytes, data);
}

// Map lights.

void LightCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->light = MapLightCreate();
}

bool LightLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
               MapProgress*, MapData* map) {
    MapLight* const lights = MapLightCreate();
    if (!MapLightRead(lights, bytes, data)) {
        // A failing kind is not destroyed by the container: nothing of it
        // may stay behind.
        MapLightDestroy(lights);
        return false;
    }
    map->light = lights;
    return true;
}

void LightDestroy(uint32_t, MapData* map) {
    MapLightDestroy(map->light);
    map->light = nullptr;
}

// Terrain: the client's only. A map without a terrain block gets the empty
// terrain, so that every client map has ground to query.

TrnRect TerrainRect(const MapParams& params) {
    return {params.rect[0], params.rect[1], params.rect[2], params.rect[3]};
}

void TerrainCreate(const Coord2f&, uint32_t type, uint32_t, MapProgress*, MapData* map) {
    if (type != MAP_TYPE_CLIENT)
        return;
    map->terrain = TrnCreate(TerrainRect(map->params), map->params.flags);
    if (map->zones)
        ZnSetTerrain(map->zones, map->terrain);
}

bool TerrainLoad(uint32_t, const char16_t*, uint32_t type, uint32_t bytes, const void* data,
                 const char16_t* names, MapProgress* progress, MapData* map) {
    if (type != MAP_TYPE_CLIENT)
        return true;
    // A dependency chunk without its data chunk: no block to import.
    if (!bytes)
        return false;
    map->terrain = TrnImport(TerrainRect(map->params), map->params.flags, bytes, (const uint8_t*)data,
                             names ? names : u"", progress);
    if (map->terrain && map->zones)
        ZnSetTerrain(map->zones, map->terrain);
    return map->terrain != nullptr;
}

void TerrainDestroy(uint32_t, MapData* map) {
    if (map->terrain)
        TrnDestroy(map->terrain);
    map->terrain = nullptr;
    if (map->zones)
        ZnSetTerrain(map->zones, nullptr);
}

// Environment. A client map makes it after its terrain, whose hills cut the
// cloud masks; the other types have no terrain, and an editor's map gets
// its environment all the same.

void EnvironmentCreate(const Coord2f&, uint32_t type, uint32_t, MapProgress*, MapData* map) {
    ASSERTMSG(type != MAP_TYPE_CLIENT || map->terrain, "map->terrain");
    map->environment = EnvCreateDefault(map->params.rect);
    if (map->zones)
        ZnSetEnvironment(map->zones, map->environment);
}

bool EnvironmentLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                     const char16_t* names, MapProgress*, MapData* map) {
    map->environment = EnvLoad(map->params.rect, bytes, data, names, map->terrain, map->water);
    if (!map->environment)
        return false;
    if (map->zones)
        ZnSetEnvironment(map->zones, map->environment);
    return true;
}

void EnvironmentDestroy(uint32_t, MapData* map) {
    if (map->zones)
        ZnSetEnvironment(map->zones, nullptr);
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

// Zones: a map of an earlier stage, or without the block, grows nothing.

void ZonesCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->zones = ZnCreate(map->params.rect, map->params.flags);
    ZnSetTerrain(map->zones, map->terrain);
    ZnSetEnvironment(map->zones, map->environment);
}

bool ZonesLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const void* data,
               const char16_t* names, MapProgress* progress, MapData* map) {
    if (stage != MAP_STAGE_BLOAT || !bytes) {
        ZonesCreate({}, 0, stage, progress, map);
        return true;
    }
    map->zones = ZnImport(map->params.rect, map->params.flags, bytes, data, names);
    if (!map->zones)
        return false;
    ZnSetTerrain(map->zones, map->terrain);
    ZnSetEnvironment(map->zones, map->environment);
    return true;
}

void ZonesDestroy(uint32_t, MapData* map) {
    if (map->zones)
        ZnDestroy(map->zones);
    map->zones = nullptr;
}

// The bloated block is imported, so that a block the load would refuse
// fails the bloat instead, and kept for the kinds bloated after it, which
// gather the ground cover.
bool ZonesBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const char16_t* names,
                MapBloatState* state, MapProgress*, TArray<uint8_t>* out) {
    // Names without a block: nothing to convert, and the load grows nothing.
    if (stage != MAP_STAGE_BLOAT || !data)
        return true;
    const uint32_t start = out->Count();
    if (!ZnBloat(state->params.rect, state->params.flags, bytes, data, out))
        return false;
    MapZones* const zones =
        ZnImport(state->params.rect, state->params.flags, out->Count() - start, out->Data() + start, names);
    if (!zones) {
        out->SetCount(start);
        return false;
    }
    if (state->zones)
        ZnDestroy(state->zones);
    state->zones = zones;
    ZnSetTerrain(zones, state->terrain);
    return true;
}

// The bloated block is imported for the kinds bloated after it, which read
// the terrain's heights.
bool TerrainBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const char16_t* names,
                  MapBloatState* state, MapProgress* progress, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    const TrnRect rect = TerrainRect(state->params);
    const uint32_t start = out->Count();
    MapProgressPush(progress, 0.5f);
    const bool bloated = TrnDataBloat(rect, bytes, data, progress, out);
    MapProgressPop(progress);
    if (!bloated)
        return false;
    MapProgressPush(progress, 0.5f);
    state->terrain = TrnImport(rect, state->params.flags, out->Count() - start, out->Data() + start,
                               names ? names : u"", progress);
    MapProgressPop(progress);
    if (state->terrain && state->zones)
        ZnSetTerrain(state->zones, state->terrain);
    return state->terrain != nullptr;
}

// Props. Only the loaded form is read; a map of an earlier stage gets none.

PropsRect PropsRectOf(const MapParams& params) {
    return {params.rect[0], params.rect[1], params.rect[2], params.rect[3]};
}

void PropsKindCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->props = PropsCreate(PropsRectOf(map->params));
}

bool PropsKindLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                   const char16_t* names, MapProgress*, MapData* map) {
    if (stage != MAP_STAGE_BLOAT) {
        map->props = PropsCreate(PropsRectOf(map->params));
        return true;
    }
    map->props = PropsImport(PropsRectOf(map->params), bytes, data, names, false);
    return map->props != nullptr;
}

void PropsKindDestroy(uint32_t, MapData* map) {
    if (map->props)
        PropsDestroy(map->props);
    map->props = nullptr;
}

// The bloated block is imported with its path data for the kinds bloated
// after it.
bool PropsKindBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const char16_t* names,
                    MapBloatState* state, MapProgress* progress, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    const uint32_t start = out->Count();
    MapProgressPush(progress, 0.9f);
    const bool bloated = PropsBloat(bytes, data, names, progress, out);
    MapProgressPop(progress);
    if (!bloated)
        return false;
    MapProgressPush(progress, 0.1f);
    state->props =
        PropsImport(PropsRectOf(state->params), out->Count() - start, out->Data() + start, names, true);
    MapProgressPop(progress);
    return state->props != nullptr;
}

// Locations.

void LocationsCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->locations = LocCreate();
}

bool LocationsLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                   const char16_t*, MapProgress*, MapData* map) {
    if (stage != MAP_STAGE_BLOAT)
        return false;
    map->locations = LocLoad(bytes, data);
    return map->locations != nullptr;
}

void LocationsDestroy(uint32_t, MapData* map) {
    if (map->locations)
        LocDestroy(map->locations);
    map->locations = nullptr;
}

bool LocationsBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                    MapBloatState*, MapProgress*, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERTMSG(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    return LocBloat(bytes, data, out);
}

// Cube maps: one block in every stage.

void CubeMapKindCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->cubeMap = CubeMapCreate();
}

bool CubeMapKindLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                     const char16_t* names, MapProgress*, MapData* map) {
    map->cubeMap = CubeMapLoad(bytes, data, names);
    return map->cubeMap != nullptr;
}

void CubeMapKindDestroy(uint32_t, MapData* map) {
    if (map->cubeMap)
        CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

// Water: every map has one; the block only chooses its reflection quality.

void WaterKindCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->water = WaterCreate();
}

bool WaterKindLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                   const char16_t* names, MapProgress*, MapData* map) {
    map->water = WaterImport(bytes, data, names);
    return map->water != nullptr;
}

void WaterKindDestroy(uint32_t, MapData* map) {
    WaterDestroy(map->water);
    map->water = nullptr;
}

// Shores: a block that does not read fails the load (logged by the shore).

void ShoreKindCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->shore = ShoreCreate(map->params.rect);
}

bool ShoreKindLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                   const char16_t* names, MapProgress*, MapData* map) {
    map->shore = ShoreImport(map->params.rect, bytes, data, names);
    return map->shore != nullptr;
}

void ShoreKindDestroy(uint32_t, MapData* map) {
    ShoreDestroy(map->shore);
    map->shore = nullptr;
}

// Line of sight: built from the props and the ground cover by a bloat; a map
// of an earlier stage, or without the block, sees through everything.

void SightCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->sight = StCreate(map->params.identifier, map->params.rect);
}

bool SightLoad(uint32_t stage, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
               MapProgress*, MapData* map) {
    if (stage != MAP_STAGE_BLOAT || !data) {
        map->sight = StCreate(map->params.identifier, map->params.rect);
        return true;
    }
    map->sight = StImport(map->params.identifier, map->params.rect, bytes, data);
    return map->sight != nullptr;
}

void SightDestroy(uint32_t, MapData* map) {
    StDestroy(map->sight);
    map->sight = nullptr;
}

bool SightBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                MapBloatState* state, MapProgress*, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERTMSG(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    StBloatInput input;
    for (uint32_t k = 0; k < 4; ++k)
        input.rect[k] = state->params.rect[k];
    input.props = state->props;
    input.zones = state->zones;
    const uint32_t start = out->Count();
    if (StBloat(input, bytes, data, out))
        return true;
    out->SetCount(start);
    return false;
}

// Map sounds.

void SoundCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->sound = MapSndCreate();
}

bool SoundLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t* names,
               MapProgress*, MapData* map) {
    map->sound = MapSndImport(bytes, data, names);
    return map->sound != nullptr;
}

void SoundDestroy(uint32_t, MapData* map) {
    if (map->sound)
        MapSndDestroy(map->sound);
    map->sound = nullptr;
}

// Path data. A map without the block gets a path state without planes; a
// stored block loaded as it stands (a map of an earlier stage) gives its
// start points and no planes.

void PathCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    const Coord2f noStart = {0.0f, 0.0f};
    map->path = PathMapCreate(map->params.identifier, 1, &noStart);
}

bool PathLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
              MapProgress* progress, MapData* map) {
    TArray<Coord2f> starts;
    if (PathStripGetStarts(bytes, data, &starts)) {
        map->path = PathMapCreate(map->params.identifier, starts.Count(), starts.Data());
        return true;
    }
    map->path = PathDataBloat(map->params.identifier, data, bytes, progress);
    return map->path != nullptr;
}

void PathDestroy(uint32_t, MapData* map) {
    if (map->path)
        PathMapDestroy(map->path);
    map->path = nullptr;
}

// The stored block is rebuilt from the components bloated before it. A map
// without a terrain block walks on the empty terrain its load will make.
bool PathBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const char16_t*,
               MapBloatState* state, MapProgress* progress, TArray<uint8_t>* out) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    const TrnRect rect = TerrainRect(state->params);
    CTerrain* const emptyTerrain = state->terrain ? nullptr : TrnCreate(rect, state->params.flags);
    PathStripInput input;
    input.version = (uint8_t)MapParamsGetVersion(state->params);
    input.rect = {rect.x0, rect.y0, rect.x1, rect.y1};
    input.flags = state->params.flags;
    input.terrain = state->terrain ? state->terrain : emptyTerrain;
    input.props = state->props;
    input.zones = state->zones;
    input.collision = state->collision;
    const uint32_t start = out->Count();
    const bool converted = PathDataStrip(input, bytes, data, progress, out);
    if (emptyTerrain)
        TrnDestroy(emptyTerrain);
    // A failed bloat leaves no half block to be taken for a copy.
    if (!converted)
        out->SetCount(start);
    return converted;
}

// The outside path library's chunk: held by an adapter that never becomes
// active, and copied by a bloat as it stands.

void PathEngineCreate(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->pathEngine = PeCreate();
}

bool PathEngineLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                    MapProgress*, MapData* map) {
    map->pathEngine = PeLoad(data ? bytes : 0, data);
    return map->pathEngine != nullptr;
}

void PathEngineDestroy(uint32_t, MapData* map) {
    PeDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

// Collision polygons: read only by a bloat, for the path data after them; a
// loaded map keeps an empty record.

void CollisionCreateEmpty(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->collision = CollisionCreate();
}

bool CollisionLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                   MapProgress*, MapData* map) {
    map->collision = CollisionImport(bytes, data, 0);
    return true;
}

void CollisionDestroyRecord(uint32_t, MapData* map) {
    CollisionDestroy(map->collision);
    map->collision = nullptr;
}

// The chunk is copied; the kinds after it read the copy's polygons.
bool CollisionBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void* data, const char16_t*,
                    MapBloatState* state, MapProgress*, TArray<uint8_t>*) {
    if (stage != MAP_STAGE_BLOAT)
        return true;
    ASSERTMSG(type == MAP_TYPE_CLIENT || type == MAP_TYPE_EDIT_BLOATED, "Cannot bloat server collision data");
    CollisionDestroy(state->collision);
    state->collision = CollisionImport(bytes, data, 1);
    return state->collision != nullptr;
}

// Occluders.

void OccludersCreateEmpty(const Coord2f&, uint32_t, uint32_t, MapProgress*, MapData* map) {
    map->occluders = OccludersCreate();
}

bool OccludersLoadBlock(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data,
                        const char16_t*, MapProgress*, MapData* map) {
    map->occluders = OccludersLoad(bytes, data);
    return map->occluders != nullptr;
}

void OccludersDestroyAll(uint32_t, MapData* map) {
    if (map->occluders)
        OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

// Visibility data: a block that does not fit leaves the map without any,
// and the load goes on.

bool VisDataLoad(uint32_t, const char16_t*, uint32_t, uint32_t bytes, const void* data, const char16_t*,
                 MapProgress*, MapData* map) {
    map->visData = MapVisDataRead(map->params.rect, bytes, data);
    return true;
}

void VisDataDestroy(uint32_t, MapData* map) {
    MapVisDataFree(map->visData);
    map->visData = nullptr;
}

constexpr MapKindInfo s_chunkInfo[] = {
    {MAP_KIND_HEADER, u"Header", nullptr, HeaderLoad, nullptr, nullptr},
    // Editor data: the client keeps none.
    {MAP_KIND_EDITOR_OLD, u"Editor (old)", nullptr, PendingLoad, nullptr, nullptr},
    {MAP_KIND_TERRAIN, u"Terrain", TerrainCreate, TerrainLoad, TerrainDestroy, TerrainBloat},
    {MAP_KIND_ZONES, u"Zones", ZonesCreate, ZonesLoad, ZonesDestroy, ZonesBloat},
    {MAP_KIND_PROPS, u"Props", PropsKindCreate, PropsKindLoad, PropsKindDestroy, PropsKindBloat},
    {MAP_KIND_OBSOLETE_1, u"Obsolete (1)", nullptr, nullptr, nullptr, nullptr},
    {MAP_KIND_WATER, u"Water", WaterKindCreate, WaterKindLoad, WaterKindDestroy, nullptr},
    {MAP_KIND_MISSION, u"Mission", MissionCreate, MissionLoad, nullptr, nullptr},
    {MAP_KIND_PATH, u"Path", PathCreate, PathLoad, PathDestroy, PathBloat},
    {MAP_KIND_ENVIRONMENT, u"Environment", EnvironmentCreate, EnvironmentLoad, EnvironmentDestroy, nullptr},
    {MAP_KIND_LOCATIONS, u"Locations", LocationsCreate, LocationsLoad, LocationsDestroy, LocationsBloat},
    {MAP_KIND_OBSOLETE_2, u"Obsolete (2)", nullptr, nullptr, nullptr, nullptr},
    {MAP_KIND_PARAMS, u"Map Parameters", ParamsCreate, ParamsLoad, nullptr, ParamsBloat},
    {MAP_KIND_EDITOR, u"Editor", nullptr, PendingLoad, nullptr, nullptr},
    {MAP_KIND_COLLISION, u"Collision", CollisionCreateEmpty, CollisionLoad, CollisionDestroyRecord,
     CollisionBloat},
    {MAP_KIND_LIGHT, u"Light", LightCreate, LightLoad, LightDestroy, nullptr},
    {MAP_KIND_SHORE, u"Shore", ShoreKindCreate, ShoreKindLoad, ShoreKindDestroy, nullptr},
    {MAP_KIND_SIGHT, u"Sight", SightCreate, SightLoad, SightDestroy, SightBloat},
    {MAP_KIND_SOUND, u"Sound", SoundCreate, SoundLoad, SoundDestroy, nullptr},
    {MAP_KIND_CUBEMAP, u"CubeMap", CubeMapKindCreate, CubeMapKindLoad, CubeMapKindDestroy, nullptr},
    {MAP_KIND_VISDATA, u"VisData", PendingCreate, VisDataLoad, VisDataDestroy, nullptr},
    {MAP_KIND_OCCLUDERS, u"Occluders", OccludersCreateEmpty, OccludersLoadBlock, OccludersDestroyAll,
     nullptr},
    {MAP_KIND_PATHENGINE, u"PathEngine", PathEngineCreate, PathEngineLoad, PathEngineDestroy, nullptr},
};
static_assert(sizeof(s_chunkInfo) / sizeof(s_chunkInfo[0]) == MAP_KINDS);

constexpr bool RowsInKindOrder() {
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind) {
        if (s_chunkInfo[kind].id != kind)
            return false;
    }
    return true;
}
static_assert(RowsInKindOrder());

const MapLoadEntry s_clientList[] = {
    {MAP_KIND_HEADER, 0},    {MAP_KIND_PARAMS, 0},    {MAP_KIND_PROPS, 0},       {MAP_KIND_ZONES, 0},
    {MAP_KIND_COLLISION, 0}, {MAP_KIND_CUBEMAP, 0},   {MAP_KIND_TERRAIN, 0},     {MAP_KIND_MISSION, 0},
    {MAP_KIND_WATER, 0},     {MAP_KIND_PATH, 0},      {MAP_KIND_ENVIRONMENT, 0}, {MAP_KIND_LOCATIONS, 0},
    {MAP_KIND_LIGHT, 0},     {MAP_KIND_SHORE, 0},     {MAP_KIND_SIGHT, 0},       {MAP_KIND_SOUND, 0},
    {MAP_KIND_VISDATA, 0},   {MAP_KIND_OCCLUDERS, 0}, {MAP_KIND_PATHENGINE, 0},
};

const MapLoadEntry s_editList[] = {
    {MAP_KIND_HEADER, 0},    {MAP_KIND_PARAMS, 0},    {MAP_KIND_EDITOR_OLD, 0}, {MAP_KIND_PROPS, 0},
    {MAP_KIND_ZONES, 0},     {MAP_KIND_COLLISION, 0}, {MAP_KIND_CUBEMAP, 0},    {MAP_KIND_TERRAIN, 0},
    {MAP_KIND_MISSION, 0},   {MAP_KIND_WATER, 0},     {MAP_KIND_PATH, 0},       {MAP_KIND_ENVIRONMENT, 0},
    {MAP_KIND_LOCATIONS, 0}, {MAP_KIND_LIGHT, 0},     {MAP_KIND_SHORE, 0},      {MAP_KIND_SIGHT, 0},
    {MAP_KIND_SOUND, 0},     {MAP_KIND_VISDATA, 0},   {MAP_KIND_OCCLUDERS, 0},  {MAP_KIND_PATHENGINE, 0},
    {MAP_KIND_EDITOR, 0},
};

const MapLoadEntry s_serverList[] = {
    {MAP_KIND_HEADER, 0},
    {MAP_KIND_PARAMS, 0},
    {MAP_KIND_PROPS, MAP_LOAD_NO_DEPENDENCIES},
    {MAP_KIND_TERRAIN, MAP_LOAD_NO_DEPENDENCIES},
    {MAP_KIND_MISSION, 0},
    {MAP_KIND_PATH, 0},
    {MAP_KIND_LOCATIONS, 0},
    {MAP_KIND_SIGHT, 0},
    {MAP_KIND_PATHENGINE, 0},
};

template <size_t N>
constexpr uint32_t CountOf(const MapLoadEntry (&)[N]) {
    return (uint32_t)N;
}

const MapTypeInfo s_typeInfo[MAP_TYPES] = {
    {s_clientList, CountOf(s_clientList), MAP_STAGE_BLOAT, 3},
    {s_editList, CountOf(s_editList), MAP_STAGE_RAW, 1},
    {s_serverList, CountOf(s_serverList), MAP_STAGE_BLOAT, 1},
    {s_editList, CountOf(s_editList), MAP_STAGE_BLOAT, 1},
};

// Tests' replacements, per thread: a load on one thread never sees another
// thread's.
thread_local const MapKindInfo* t_override[MAP_KINDS];

} // namespace

const MapKindInfo& IMapKindGet(uint32_t kind) {
    ASSERTMSG(kind < MAP_KINDS, "ptr->id < arrsize(s_chunkInfo)");
    return t_override[kind] ? *t_override[kind] : s_chunkInfo[kind];
}

const MapTypeInfo& IMapTypeGet(uint32_t type) {
    ASSERT(type < MAP_TYPES);
    return s_typeInfo[type];
}

void IMapKindSetOverride(uint32_t kind, const MapKindInfo* info) {
    ASSERT(kind < MAP_KINDS);
    t_override[kind] = info;
}
