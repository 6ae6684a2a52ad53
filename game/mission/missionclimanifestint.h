// The map manifests' and the observable games' records inside the mission
// client's record, and what only the module uses of them.
#pragma once

#include "game/mission/missioncliint.h"
#include "game/mission/missionclimsg.h"

#include "game/const/constmission.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/fifo.h"

#include <cstdint>

// Manifest types; MANIFEST_TYPES also stands for no running download.
enum : uint32_t {
    MANIFEST_TYPE_GAME = 0,
    MANIFEST_TYPE_URGENT = 1,
    MANIFEST_TYPE_BACKGROUND = 2,
    MANIFEST_TYPE_MAP = 3,
    MANIFEST_TYPES = 4,
};

// The phase being received: 0 the composites, 1 the files.
enum : uint32_t {
    MANIFEST_PHASE_COMPOSITES = 0,
    MANIFEST_PHASE_FILES = 1,
    MANIFEST_PHASE_NONE = 2,
};

// cacheFlags
enum : uint32_t {
    MANIFEST_CACHE_DIRTY = 0x2,
    MANIFEST_CACHE_LOADED = 0x4,
};

// The manifest cache: archive file 5, a chunk container of type 4 with
// three chunks (see missionclimanifest.cpp).
constexpr uint32_t MANIFEST_CACHE_FILE_ID = 5;
constexpr uint32_t MANIFEST_CACHE_RIFF_TYPE = 4;
enum : uint32_t {
    MANIFEST_CACHE_CHUNK_HEADER = 0, // createdAt (u64), then the map count (u32)
    MANIFEST_CACHE_CHUNK_MASK = 1,   // knownMask
    MANIFEST_CACHE_CHUNK_VERSIONS = 2,
};
constexpr uint32_t MANIFEST_CACHE_HEADER_BYTES = 12;
constexpr uint32_t MANIFEST_CACHE_VERSIONS_BYTES = MISSIONS * 4;
// A known mask older than a day (in FILETIME units) is forgotten.
constexpr uint64_t MANIFEST_CACHE_MASK_LIFETIME = 864000000000ull;

// Limits on what the server may pile up: a phase buffer far above the list
// of the largest map, and one queued request per map.
constexpr uint32_t MANIFEST_PHASE_BYTES_MAX = 1u << 20;
constexpr uint32_t MANIFEST_QUEUE_MAX = MISSIONS;

struct MissionCliManifestCache {
    uint32_t versions[MISSIONS];
    uint32_t cacheFlags;
    uint64_t createdAt; // FILETIME
    // Bit mapId & 7 of byte mapId / 8: the map's manifest is complete locally.
    uint8_t knownMask[MISSION_MANIFEST_MASK_BYTES];
};
static_assert(MISSIONS <= MISSION_MANIFEST_MASK_BYTES * 8, "a bit per map");

struct MissionCliManifest {
    TArray<uint8_t> phaseBuffers[2]{TArray<uint8_t>(256), TArray<uint8_t>(256)};
    uint32_t manifestVersion = 0;
    uint32_t manifestMapId = MISSIONS;
    uint32_t phase = MANIFEST_PHASE_NONE;
    TFifo<uint32_t> mapQueue;
    TArray<uint32_t> reportIds{64};
    uint32_t manifestType = MANIFEST_TYPES;
    MissionCliManifestCache cache = {};
};

// An observable game in a list, found by its key.
struct MissionCliObserveEntry {
    MissionCliObservableGame game;
    char16_t names[MISSION_OBSERVE_SIDES][MISSION_OBSERVE_NAME_CHARS];
    THashLink hashLink;
};

// The most games one list may bring.
constexpr uint32_t MISSION_OBSERVE_GAMES_MAX = 1024;

struct MissionCliObserveTable {
    TArray<MissionCliObserveEntry*> receiving{64};
    TArray<MissionCliObserveEntry*> current{64};
    HASH_DECLARE(MissionCliObserveEntry, hashLink) byKey;
    uint32_t requestedAt = 0; // TimeGetMs of the last list request
    bool requested = false;   // a request was sent since the last reset
};

// The records' lives, with the mission client's record.
MissionCliManifest* IMissionCliManifestCreate();
void IMissionCliManifestDestroy(MissionCliManifest* manifest);
MissionCliObserveTable* IMissionCliObserveCreate();
void IMissionCliObserveDestroy(MissionCliObserveTable* table);
// What the record's reset clears: no download in progress, no phase open,
// and no list of games; the phase buffers, the queue and the cache stay.
void IMissionCliManifestReset(MissionCliManifest* manifest);
void IMissionCliObserveReset(MissionCliObserveTable* table);

// The first step of the map-change reset: stops a running download, saves
// the cache and clears it in memory, to be read again on next use.
void IMissionCliManifestMapChange();
// Asks the server for the next map's manifest, or sends the known mask when
// none is queued.
void IMissionCliManifestNextStep();

// Decodes a file-id list, appending every id to ids; false, with ids as it
// was, when the bytes do not form a list.
bool IMissionCliDecodeFileIds(const uint8_t data[], uint32_t bytes, TArray<uint32_t>* ids);
// Takes the cache from a file's bytes at the time now (a FILETIME); a file
// that is not a valid cache gives an empty cache marked dirty. Either way the
// cache is loaded afterwards.
void IMissionCliParseManifestCache(const void* data, uint32_t bytes, uint64_t now,
                                   MissionCliManifestCache* cache);
// The cache file's bytes.
void IMissionCliSerializeManifestCache(const MissionCliManifestCache& cache, TArray<uint8_t>* out);

// The digest's share of the manifest and observe records.
void IMissionCliDigestManifest(const MissionCliContext* context,
                               void (*add)(void* param, const void* data, size_t bytes), void* param);

// Handlers of the manifest and observe messages.
bool IMissionCliOnManifestData(const void* message, void* param);
bool IMissionCliOnManifestComplete(const void* message, void* param);
bool IMissionCliOnManifestPhase(const void* message, void* param);
bool IMissionCliOnManifestVersions(const void* message, void* param);
bool IMissionCliOnObserveGameAdd(const void* message, void* param);
bool IMissionCliOnObserveListDone(const void* message, void* param);
