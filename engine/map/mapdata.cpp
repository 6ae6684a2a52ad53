// Loading, making and destroying maps.
//
// A load walks the type's load list once. Each kind either loads its chunk,
// is made empty when the chunk is absent, or stops the load; a stop logs one
// line and destroys the kinds already built, the last first, so a failed
// load leaves nothing behind. Every failure is logged, whichever thread
// loads: a player's broken map must leave a trace as much as a downloaded
// one.

#include "engine/map/mapdataint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/services/riff.h"
#include "engine/map/maplight.h"
#include "engine/model/model.h"

#include <new>

namespace {

// Builds a MapData from a file or from nothing, and takes it apart again, by walking the load list
// of the map's type. MapDataLoad has LoadKind load or create each kind in list order, while
// MapDataCreateDefault calls only the create handlers. Both finish by passing the material mode to
// the models, a setting outside the map. Teardown runs the same list backwards and then frees the
// object, so the map's type must stay what it was at creation.
constexpr uint32_t TYPE_SHIFT = 24;
constexpr uint32_t NAMES_GROWTH = 4096;

// The memory is zeroed before construction, so component pointers start null while the arrays get
// their own constructors. All render flags start set, overlays and outdoors among them.
MapData* CreateMap(uint32_t type) {
    MapData* const map = new (MEM_ALLOC_ZERO(sizeof(MapData))) MapData();
    map->type = type;
    map->renderFlags = 0xFFFFFFFF;
    return map;
}

// Runs the destructor by hand, as placement new requires, which releases the arrays. Components
// are not touched: DestroyKinds must have run before.
void FreeMap(MapData* map) {
    map->~MapData();
    MemFree(map);
}

// The rect holds the low corner, then the high one: {-3072, -1536, 3072, 1536} gives 6144 by 3072.
// It means something only once the map's parameters are filled in.
Coord2f GetSize(const MapData& map) {
    return {map.params.rect[2] - map.params.rect[0], map.params.rect[3] - map.params.rect[1]};
}

// Maps of the later formats are lit for the models' modulate-2x materials.
void SetMaterialMode(MapData* map) {
    map->materialMode = MapParamsGetVersion(map->params) > 2 ? 1 : 0;
    ModelSetMaterialMode(map->materialMode);
}

// Destroys the kinds of the list before index end, the last first.
void DestroyKinds(MapData* map, const MapTypeInfo& typeInfo, uint32_t end) {
    // Counts down without letting the unsigned index wrap: end 3 visits 2, 1, 0, and end 0 visits
    // nothing.
    for (uint32_t index = end; index-- > 0;) {
        const MapKindInfo& info = IMapKindGet(typeInfo.entries[index].kind);
        if (info.destroy)
            info.destroy(typeInfo.stage, map);
    }
}

// Keeps the failures apart so that ReportLoadFailure can name the right word and chunk type.
enum LoadResult { LOAD_DONE, LOAD_MISSING_DATA, LOAD_CORRUPT_DATA, LOAD_CORRUPT_DEPENDENCIES };

// Loads or creates one kind at the stage of the map's type. It logs nothing and undoes nothing
// itself: MapDataLoad does both from the result.
LoadResult LoadKind(HRiff riff, const char16_t filename[], uint32_t kind, TArray<char16_t>* names,
                    MapProgress* progress, MapData* map) {
    const MapKindInfo& info = IMapKindGet(kind);
    const MapTypeInfo& typeInfo = IMapTypeGet(map->type);
    ASSERT(info.load);

    names->Clear();
    const uint32_t dependencyId = MapChunkId(kind, typeInfo.stage, MAP_CHUNK_TYPE_DEPENDENCIES);
    uint32_t dependencyBytes = 0;
    if (const void* dependencies = RiffLockChunk(riff, dependencyId, &dependencyBytes)) {
        const bool read = MapPath(dependencyBytes, dependencies, names);
        // Unlocked before the result is looked at, so the corrupt case leaves no chunk locked.
        RiffUnlockChunk(riff, dependencyId);
        if (!read)
            return LOAD_CORRUPT_DEPENDENCIES;
    }
    const bool hasNames = names->Count() != 0;
    // Ends the list with a second zero. The buffer is reused for the next kind, so a load handler
    // must not keep the names pointer.
    names->Add(0);

    const uint32_t dataId = MapChunkId(kind, typeInfo.stage, MAP_CHUNK_TYPE_DATA);
    uint32_t dataBytes = 0;
    const void* data = RiffLockChunk(riff, dataId, &dataBytes);
    if (!data && !hasNames) {
        if (!info.create)
            return LOAD_MISSING_DATA;
        // The size comes from the parameters as they stand now, so the kind that fills them has to
        // precede any kind that may be created here.
        info.create(GetSize(*map), map->type, typeInfo.stage, progress, map);
        return LOAD_DONE;
    }
    // The data chunk stays locked while the handler runs and is released whether or not it
    // succeeds.
    const bool loaded = info.load(typeInfo.stage, filename, map->type, dataBytes, data,
                                  hasNames ? names->Data() : nullptr, progress, map);
    if (data)
        RiffUnlockChunk(riff, dataId);
    return loaded ? LOAD_DONE : LOAD_CORRUPT_DATA;
}

void ReportLoadFailure(LoadResult result, const char16_t filename[], uint32_t kind, uint32_t stage) {
    switch (result) {
    case LOAD_MISSING_DATA:
        MapDataReportChunk(2, filename, u"missing", kind, stage, MAP_CHUNK_TYPE_DATA);
        return;
    case LOAD_CORRUPT_DATA:
        MapDataReportChunk(2, filename, u"corrupt", kind, stage, MAP_CHUNK_TYPE_DATA);
        return;
    case LOAD_CORRUPT_DEPENDENCIES:
        MapDataReportChunk(2, filename, u"corrupt", kind, stage, MAP_CHUNK_TYPE_DEPENDENCIES);
        return;
    default:
        // LOAD_DONE ends up here too: callers report failures only.
        ASSERT_SWITCH_DEFAULT(result);
    }
}

} // namespace

// Packs three fields into one id; the asserts keep them from overlapping. Kind 12, stage 1,
// dependencies gives 0x0000000C | 0x01000000 | 0x10000000 = 0x1100000C.
uint32_t MapChunkId(uint32_t kind, uint32_t stage, uint32_t chunkType) {
    const uint32_t baseId = kind;
    ASSERT(baseId < (1 << TYPE_SHIFT));
    ASSERT(stage < 16);
    ASSERT(chunkType < 16);
    return baseId | chunkType << TYPE_SHIFT | stage << 28;
}

void MapDataReportChunk(int severity, const char16_t filename[], const char16_t word[], uint32_t kind,
                        uint32_t stage, uint32_t chunkType) {
    // Any chunk type other than data is printed as Dependencies.
    const char16_t* const chunkText = chunkType == MAP_CHUNK_TYPE_DATA ? u"Data" : u"Dependencies";
    LogPrint(severity, u"Map '%s' %s chunk '%s %s %s'", filename, word, IMapKindGet(kind).name,
             MapStageGetText(stage), chunkText);
}

MapData* MapDataLoad(uint32_t type, const char16_t filename[], uint32_t bytes, const void* data,
                     MapProgress* progress) {
    ASSERT(type < MAP_TYPES);
    ASSERT(filename);
    ASSERT(data || !bytes);
    const uint32_t riffType = bytes ? RiffGetType(bytes, data) : RIFF_TYPE_INVALID;
    if (riffType != 1 && riffType != 3) {
        LogPrint(2, u"Map '%s' is not a valid riff type", filename);
        return nullptr;
    }
    MapProgress localProgress;
    if (!progress) {
        MapProgressInit(&localProgress, nullptr, 0);
        progress = &localProgress;
    }
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERT(riff);
    TArray<char16_t> names(NAMES_GROWTH);
    MapData* map = CreateMap(type);
    const MapTypeInfo& typeInfo = IMapTypeGet(type);
    const float cost = 1.0f / (float)typeInfo.count;
    for (uint32_t index = 0; index < typeInfo.count; ++index) {
        const uint32_t kind = typeInfo.entries[index].kind;
        MapProgressPush(progress, cost);
        const LoadResult result = LoadKind(riff, filename, kind, &names, progress, map);
        if (result != LOAD_DONE) {
            ReportLoadFailure(result, filename, kind, typeInfo.stage);
            // index is the kind that failed, and it is left out: a failure at 3 destroys 2, 1, 0.
            // A load handler that returns false must therefore clean up whatever it had made.
            DestroyKinds(map, typeInfo, index);
            FreeMap(map);
            // Null carries the failure past the loop: the riff is still closed, but the material
            // mode is not set.
            map = nullptr;
            // The tasks this load pushed go with it.
            MapProgressPop(progress);
            break;
        }
        MapProgressPop(progress);
    }
    RiffClose(riff);
    // Waits for the whole list because it depends on the format version in the parameters. A
    // failed load leaves the models' mode as it was.
    if (map)
        SetMaterialMode(map);
    return map;
}

MapData* MapDataCreateDefault(uint32_t type, const Coord2f& size, MapProgress* progress) {
    ASSERT(type < MAP_TYPES);
    MapProgress localProgress;
    if (!progress) {
        MapProgressInit(&localProgress, nullptr, 0);
        progress = &localProgress;
    }
    MapData* const map = CreateMap(type);
    const MapTypeInfo& typeInfo = IMapTypeGet(type);
    const float cost = 1.0f / (float)typeInfo.count;
    for (uint32_t index = 0; index < typeInfo.count; ++index) {
        MapProgressPush(progress, cost);
        const MapKindInfo& info = IMapKindGet(typeInfo.entries[index].kind);
        // A kind that cannot be made empty is skipped here, where a load would fail for it; its
        // component stays as CreateMap left it.
        if (info.create)
            info.create(size, type, typeInfo.stage, progress, map);
        MapProgressPop(progress);
    }
    SetMaterialMode(map);
    return map;
}

void MapDataDestroy(MapData* map) {
    ASSERT(map);
    const MapTypeInfo& typeInfo = IMapTypeGet(map->type);
    // The full count covers the whole list. Destroy handlers must cope with a component that was
    // never made, since a default map may have skipped some.
    DestroyKinds(map, typeInfo, typeInfo.count);
    FreeMap(map);
}
