// The map facade's lifecycle, preferences and container queries.
//
// The load order matters for what survives a failure: the new map is built
// first and only then does it replace the current one, so a failed load can
// never leave the thread with no map or with half of one. A client file that
// does not load from its bloated stream is bloated once more from its stored
// stream, which the file servers keep, and the result written back, so the
// next load reads it directly.

#include "engine/map/environment/env.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapapiint.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"
#include "engine/event/evtapi.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"

namespace {

constexpr uint32_t SOUND_STOP_FADE_MS = 500;
constexpr uint32_t BLOAT_BUFFER_GROWTH = 256;
constexpr uint32_t NAME_CHARS = 300;

// The texture quality is the terrain's alone; the reflection level is kept
// here for the reflection pass and handed to the terrain as well.
struct Prefs {
    // Stored as given: MapSetPref clamps the reflections and reduces high detail to 0 or 1, but
    // puts no range on this one.
    int32_t visDebug;
    int32_t reflections;
    int32_t highDetail;
};

// High detail starts off, so setting it to 0 first finds no change and calls nothing; the first
// nonzero value runs SetHighDetail.
constexpr Prefs PREFS_AT_START = {0, 2, 0};
Prefs s_prefs = PREFS_AT_START;

// The terrain's own preferences at start, for the tests to return to.
const int32_t s_terrainReflectionsAtStart = TrnGetPref(TRN_PREF_REFLECTIONS);
// Both are read once, when the file's statics are initialised, so later calls of MapSetPref do not
// alter what the tests return to.
const int32_t s_terrainTexQualityAtStart = TrnGetPref(TRN_PREF_TEX_QUALITY);

// Null in the normal state, when IMapStep lets each step run. The parameter is handed back to the
// procedure and not looked at here.
IMapStepProc s_stepProc;
void* s_stepParam;

// A map still current when its property context goes is destroyed with it.
void DestroySlot(void* value) {
    // The slot can hold null: MapUnload destroys the map itself and then stores null, so the same
    // map is not destroyed again here.
    if (value)
        MapDataDestroy(static_cast<MapData*>(value));
}

// The flag is there so that its initialiser performs the registration when the file's statics are
// set up; nothing has to call it.
const bool s_slotRegistered = [] {
    PropRegisterSlotDestroy(PROP_SLOT_MAP, DestroySlot);
    return true;
}();

// Repeated failure messages stay off the interactive thread's log, where the
// player's own loads would flood it; other threads report every one.
bool IsQuiet() {
    return EventContextIsInteractive();
}

// The name a file goes by in messages: archive files by their id.
void DisplayName(const char16_t filename[], FileId fileId, char16_t name[NAME_CHARS]) {
    // With a nonzero id the filename is not read, which lets BloatFile pass null for it. With id 0
    // the filename must be a valid string.
    if (fileId)
        StrPrintf(name, NAME_CHARS, u"%#08x", fileId);
    else
        StrPrintf(name, NAME_CHARS, u"%s", filename);
}

// Reads the bloated form: stream 1 of an archive file, or the whole of a loose file when fileId is
// 0. A file that does not open and data that MapDataLoad refuses both give null, so FileLoad
// treats the two alike.
MapData* LoadBloated(const char16_t filename[], const char16_t name[], FileId fileId, uint32_t type,
                     MapProgress* progress) {
    uint32_t error = 0;
    const HFile file = fileId ? FileOpenStream(nullptr, fileId, 1, FILE_OPEN_READ, &error)
                              : FileOpen(filename, FILE_OPEN_READ, &error);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    // The bytes are used while the file is locked, so the unlock and the close wait until the load
    // is over; both run whether or not a map came of it.
    MapData* const map = MapDataLoad(type, name, bytes, data, progress);
    FileUnlock(file, data);
    FileClose(file);
    return map;
}

// Bloats into memory first and opens stream 1 for writing after that has succeeded, so a refused
// stored map returns before the stream is opened. If the opening fails, the result is false
// although buffer already holds the bloated bytes.
bool BloatFile(FileId fileId, uint32_t type, uint32_t bytes, const void* data, TArray<uint8_t>* buffer,
               MapProgress* progress) {
    char16_t name[NAME_CHARS];
    DisplayName(nullptr, fileId, name);
    // Bloating appends to its output, so bytes left from earlier use would end up in front of the
    // map in the written stream.
    buffer->Clear();
    if (!MapDataBloat(name, bytes, data, type, MAP_STAGE_BLOAT, progress, buffer))
        return false;
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, fileId, 1, FILE_OPEN_WRITE, &error);
    if (!file) {
        if (!IsQuiet())
            LogPrint(2, u"Map '%s' could not be opened for writing", name);
        return false;
    }
    FileWrite(file, buffer->Data(), buffer->Count());
    FileClose(file);
    return true;
}

bool Rebloat(FileId fileId, uint32_t type) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, fileId, 0, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    TArray<uint8_t> buffer(BLOAT_BUFFER_GROWTH);
    MapProgress progress;
    // A progress of its own without a callback: the bloat inside a load is not reported to the
    // caller of MapLoad, and the load's own progress is left alone.
    MapProgressInit(&progress, nullptr, 0);
    // Stream 0 stays open and locked while BloatFile writes stream 1 of the same file, since data
    // points at the locked bytes until the bloat is done.
    const bool bloated = BloatFile(fileId, type, bytes, data, &buffer, &progress);
    FileUnlock(file, data);
    FileClose(file);
    return bloated;
}

MapData* FileLoad(const char16_t filename[], uint32_t type, MapProgress* progress) {
    // Compared before an id is extracted, so this name opens no file and the default map it gives
    // is not logged as a failure.
    if (StrCmp(filename, u"(null)") == 0) {
        MapData* const map = MapDataCreateDefault(type, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, progress);
        ASSERT(map);
        return map;
    }
    const FileId fileId = ExtractArchiveFileId(filename, nullptr);
    char16_t name[NAME_CHARS];
    DisplayName(filename, fileId, name);
    // At most two attempts. If the first fails for an archive file, Rebloat renews stream 1 and
    // the second reads it; a second failure ends the loop. A loose file (id 0) has no stored
    // stream to go back to and stops after the first, as does an archive file whose re-bloat
    // fails.
    for (uint32_t attempt = 1;; ++attempt) {
        if (MapData* const map = LoadBloated(filename, name, fileId, type, progress))
            return map;
        if (attempt == 2 || !fileId)
            break;
        // Logged on the interactive thread too, unlike the final failure below.
        LogPrint(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", name);
        if (!Rebloat(fileId, type))
            break;
    }
    if (!IsQuiet())
        LogPrint(2, u"Map '%s' failed to load", name);
    return nullptr;
}

// With max 3, a value of 7 gives 3 and -1 gives 0, both logged; a value in range comes back
// without a message.
int32_t Clamp(const char16_t what[], int32_t value, int32_t max) {
    if (value >= 0 && value <= max)
        return value;
    const int32_t clamped = value < 0 ? 0 : max;
    LogPrint(2, u"Map preference %s %d is out of range 0..%d: %d taken", what, value, max, clamped);
    return clamped;
}

// The terrain asserts on a value out of range: the caller clamps first.
void SetTerrainPref(int32_t kind, int32_t value) {
    // The step procedure takes floats, so the kind and the value are converted for it, while the
    // terrain gets the integers.
    const float values[2] = {(float)kind, (float)value};
    if (IMapStep("TrnSetPref", values, 2))
        TrnSetPref(kind, value);
}

// Applies one switch to several subsystems, each behind its own step, so a step procedure can hold
// back one and let the others through. MapSetPref calls it on a change alone, with on as 0 or 1.
void SetHighDetail(int32_t on) {
    const float fogScale = on ? 1.55f : 1.0f;
    const float detail = on ? 2.0f : 1.0f;
    const float lodScale = on ? 10.0f : 1.0f;
    // What the step procedure sees is 1 or -1, whereas ModelSetForceAnimate receives on itself, 1
    // or 0.
    const float counter = on ? 1.0f : -1.0f;
    if (IMapStep("EnvSetFogScale", &fogScale, 1))
        EnvSetFogScale(fogScale);
    if (IMapStep("ZnSetDetail", &detail, 1))
        ZnSetDetail(on ? 2 : 1);
    if (IMapStep("PropsSetDistanceFactor", &detail, 1))
        PropsSetDistanceFactor(detail);
    if (IMapStep("TrnSetDetailFactor", &detail, 1))
        TrnSetDetailFactor(on ? 2 : 1);
    if (IMapStep("TrnSetLodScale", &lodScale, 1)) {
        // The preference can change while no map is loaded; the terrain passed is then null, so
        // TrnSetLodScale has to accept that.
        MapData* const map = MapGetCurrent();
        TrnSetLodScale(map ? map->terrain : nullptr, lodScale);
    }
    IMapStep("ModelSetFullRateCloth", &counter, 1);
    if (IMapStep("ModelSetForceAnimate", &counter, 1))
        ModelSetForceAnimate(on);
}

} // namespace

// True means the caller goes ahead with the call named by step. With a procedure set, its answer
// decides, so it can record the sequence of calls and suppress any it refuses. The values are for
// the procedure alone.
bool IMapStep(const char step[], const float values[], uint32_t count) {
    return !s_stepProc || s_stepProc(s_stepParam, step, values, count);
}

// For calls that make sense only with a map: callers dereference the result at once. Those that
// may come without one use MapGetCurrent and test for null.
MapData* IMapGetRequired() {
    MapData* const map = MapGetCurrent();
    ASSERT(map);
    return map;
}

void IMapSetStepProc(IMapStepProc proc, void* param) {
    s_stepProc = proc;
    s_stepParam = param;
}

// Sets the terrain's preferences directly and not through SetTerrainPref, so an installed step
// procedure is not told of the reset.
void IMapResetPrefsForTest() {
    s_prefs = PREFS_AT_START;
    TrnSetPref(TRN_PREF_REFLECTIONS, s_terrainReflectionsAtStart);
    TrnSetPref(TRN_PREF_TEX_QUALITY, s_terrainTexQualityAtStart);
}

MapData* MapGetCurrent() {
    return static_cast<MapData*>(PropGet(PROP_SLOT_MAP));
}

// Returns false for a null filename alone, and then before the current map is touched. A file that
// fails to load still ends in true, with the default map current.
bool MapLoad(const char16_t filename[], MapProgressCallback callback, uintptr_t user) {
    ASSERTMSG(filename, "filename");
    if (!filename)
        return false;
    if (IMapStep("MapVisResetWindow"))
        MapVisResetWindow();
    MapProgress progress;
    MapProgressInit(&progress, callback, user);

    MapData* map = FileLoad(filename, MAP_TYPE_CLIENT, &progress);
    if (!map) {
        if (!IsQuiet())
            LogPrint(2, u"Creating default map");
        // Called directly here, so the null that callers may pass has to be tested for.
        if (callback)
            callback(0, user, progress.current);
        map = MapDataCreateDefault(MAP_TYPE_CLIENT, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &progress);
        ASSERTMSG(map, "map");
    }
    // MapUpdate hands out the previous direction when eye and target coincide, so a unit vector
    // must be in place before the first update.
    map->viewDir = {0.0f, 1.0f, 0.0f};

    // Until here the old map was current and both maps were in memory. Nothing between the
    // destruction and PropSet may return early, or the slot would keep a pointer to a destroyed
    // map.
    if (MapData* const previous = MapGetCurrent())
        MapDataDestroy(previous);
    PropSet(PROP_SLOT_MAP, map);
    return true;
}

// The debug release and the sound stop run even when no map is loaded. The overlay check comes
// before the destruction, while the map still exists.
void MapUnload() {
    if (IMapStep("MapVisDebugRelease"))
        MapVisDebugRelease();
    const float fade = (float)SOUND_STOP_FADE_MS;
    if (IMapStep("SndStopAll", &fade, 1))
        SndStopAll(SOUND_STOP_FADE_MS);
    if (MapData* const map = MapGetCurrent()) {
        MapOverlaysCheckClosed();
        MapDataDestroy(map);
    }
    // Without this the slot would still point to the destroyed map, and DestroySlot would destroy
    // it a second time when the property context goes.
    PropSet(PROP_SLOT_MAP, nullptr);
}

bool MapIsCreated() {
    return MapGetCurrent() != nullptr;
}

void MapSetId(int id) {
    // The id lives in the map, and MapLoad copies none over from the previous one, so it is to be
    // set after the load it belongs to.
    IMapGetRequired()->id = id;
}

int MapGetId() {
    return IMapGetRequired()->id;
}

bool MapBloatData(FileId fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out,
                  MapProgressCallback callback, uintptr_t user) {
    MapProgress progress;
    MapProgressInit(&progress, callback, user);
    TArray<uint8_t> buffer(BLOAT_BUFFER_GROWTH);
    // The caller's array serves as the working buffer when given, so BloatFile empties it first,
    // and after a failure it may still hold bytes.
    TArray<uint8_t>* const target = out ? out : &buffer;
    return BloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, target, &progress);
}

bool MapBloatTerrainTexture(FileId fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    return TrnTexFileBloatBytes(fileId, bytes, data, out);
}

int32_t MapGetPref(uint32_t kind) {
    const uint32_t pref = kind;
    switch (pref) {
    case MAP_PREF_VIS_DEBUG:
        return s_prefs.visDebug;
    case MAP_PREF_REFLECTIONS:
        return s_prefs.reflections;
    case MAP_PREF_TEX_QUALITY:
        return TrnGetPref(TRN_PREF_TEX_QUALITY);
    // High detail can be set but not read: its kind ends here with the unknown ones.
    default:
        FATAL("No valid case for switch variable 'pref'");
    }
}

void MapSetPref(uint32_t kind, int32_t value) {
    switch (kind) {
    case MAP_PREF_VIS_DEBUG:
        s_prefs.visDebug = value;
        return;
    case MAP_PREF_REFLECTIONS: {
        // The clamped value is stored first and then passed on, so this file and the terrain hold
        // the same level: a request for 7 leaves 3 in both.
        s_prefs.reflections = Clamp(u"reflections", value, MAP_REFLECTIONS_MAX);
        SetTerrainPref(TRN_PREF_REFLECTIONS, s_prefs.reflections);
        return;
    }
    case MAP_PREF_TEX_QUALITY: {
        // Not kept in s_prefs; MapGetPref reads it back from the terrain.
        SetTerrainPref(TRN_PREF_TEX_QUALITY, Clamp(u"texture quality", value, MAP_TEX_QUALITY_MAX));
        return;
    }
    case MAP_PREF_HIGH_DETAIL: {
        // Reduced to 0 or 1 before the comparison, so going from 1 to 5 is no change and
        // SetHighDetail does not run again.
        const int32_t on = value != 0;
        if (on == s_prefs.highDetail)
            return;
        s_prefs.highDetail = on;
        SetHighDetail(on);
        return;
    }
    default:
        return;
    }
}

void MapGetRect(float rect[4]) {
    ASSERT(rect);
    const MapData* const map = IMapGetRequired();
    for (uint32_t index = 0; index < 4; ++index)
        rect[index] = map->params.rect[index];
}

void MapGetElementSize(Coord2f* size, uint32_t element) {
    ASSERT(size);
    *size = {0.0f, 0.0f};
    ASSERTMSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
    // The size was zeroed above, so if the assertion lets execution continue, an element of 2 or
    // more yields a zero size and does not reach the terrain code.
    if (element >= MAP_ELEMENTS)
        return;
    TrnGetElementSize(size, element);
}

void MapGetParamPoints(Coord3f* eye, Coord3f* target) {
    ASSERT(eye && target);
    MapData* const map = MapGetCurrent();
    ASSERTMSG(map, "map");
    MapMissionGetParamPoints(map->mission, eye, target);
}

bool MapIsPathMapEmpty() {
    const PathState* const path = IMapGetRequired()->path;
    // A map without path data counts as empty, just like one whose path data has no plane.
    return !path || !PathGetPlaneCount(path);
}

bool MapIsPathDataInSync() {
    const MapData* const map = MapGetCurrent();
    return !map || !map->path || PathIsDataInSync(map->path);
}

void MapEnvFade(uint32_t tag, uint32_t mode, float seconds) {
    const float values[] = {(float)tag, (float)mode, seconds};
    // A fade may come while no map is loaded.
    MapData* const map = MapGetCurrent();
    // The step comes first in the condition, so the procedure learns of a fade even when there is
    // no map or environment to apply it to.
    if (IMapStep("EnvFade", values, arrsize(values)) && map && map->environment)
        EnvFade(map->environment, tag, mode, seconds);
}

void MapGetLight(uint32_t kind, EnvLightColors* out) {
    ASSERT(out);
    const MapData* const map = IMapGetRequired();
    // The environment is required here, where MapSetLightZone and MapGetEnvValue tolerate a map
    // without one.
    ASSERTMSG(map->environment, "environment");
    switch (kind) {
    case 0:
        EnvGetLight(map->environment, out);
        break;
    case 1:
        EnvGetGlobalLight(map->environment, out);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'type'");
    }
}

void MapSetLightZone(uint32_t zone) {
    MapData* const map = IMapGetRequired();
    if (map->environment)
        EnvSetLightZone(map->environment, zone);
}

uint32_t MapGetEnvValue() {
    const MapData* const map = IMapGetRequired();
    return map->environment ? EnvGetWaterMode(map->environment) : 0;
}

void MapStartFireworks(const char16_t* const paths[MAP_FIREWORK_FILES], uint32_t mode) {
    ASSERT(paths);
    // The files by their ids, which a float holds exactly below 2^24.
    float values[MAP_FIREWORK_FILES + 1];
    for (uint32_t i = 0; i < MAP_FIREWORK_FILES; ++i) {
        ASSERT(paths[i]);
        values[i] = (float)ExtractArchiveFileId(paths[i], nullptr);
    }
    // The mode goes last, at index 6, after the six file ids at 0 to 5.
    values[MAP_FIREWORK_FILES] = (float)mode;
    // A show may be asked for while no map is loaded.
    MapData* const map = MapGetCurrent();
    if (IMapStep("EnvStartFireworks", values, arrsize(values)) && map && map->environment)
        EnvStartFireworks(map->environment, paths, paths[MAP_FIREWORK_SKY], paths[MAP_FIREWORK_SOUND], mode);
}

void MapStopFireworks() {
    MapData* const map = MapGetCurrent();
    if (IMapStep("EnvStopFireworks", nullptr, 0) && map && map->environment)
        EnvStopFireworks(map->environment);
}

void MapApplyTerrainPrefs() {
    const MapData* const map = MapGetCurrent();
    // The terrain is tested before the step, so unlike a fade this is not reported when there is
    // nothing to apply it to.
    if (map && map->terrain && IMapStep("TrnApplyPrefs"))
        TrnApplyPrefs(map->terrain);
}

void MapToggleTerrainDebug() {
    MapData* const map = IMapGetRequired();
    if (map->terrain)
        TrnToggleTextureDebug(map->terrain);
}

const uint32_t* MapGetTerrainTileTypes(uint32_t* count) {
    ASSERT(count);
    const MapData* const map = IMapGetRequired();
    *count = 0;
    // The count was zeroed above, so a map without terrain gives null together with a count of 0;
    // the tile colours below work the same way.
    return map->terrain ? TrnGetTileTypes(map->terrain, count) : nullptr;
}

const uint16_t* MapGetTerrainTileColors(uint32_t* count) {
    ASSERT(count);
    const MapData* const map = IMapGetRequired();
    *count = 0;
    return map->terrain ? TrnGetTileColors(map->terrain, count) : nullptr;
}

HGrTexture MapGetTerrainLightMap(const TrnDims& coord) {
    const MapData* const map = IMapGetRequired();
    // Null therefore has two meanings for the caller: the map has no terrain, or the chunk has no
    // light map yet.
    return map->terrain ? TrnGetLightMap(map->terrain, coord, nullptr) : nullptr;
}

void MapSetReflections(int32_t reflections) {
    // Going through MapSetPref gives the player's setting the same clamping and the same hand-over
    // to the terrain as the preference.
    MapSetPref(MAP_PREF_REFLECTIONS, reflections);
}

void MapDumpOccluders() {
    // Called for its assertion that a map is current; the result is not needed.
    IMapGetRequired();
    OccludersDump();
}
