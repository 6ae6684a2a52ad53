// Map manifests: the server's lists of the archive files a map (or another
// kind of download) needs, received in two phases (407 opens a phase, 405
// appends to it, 406 completes the manifest), decoded into file ids,
// completed with the part files of composite items and queued with the
// download service. A map whose download finished is remembered by its
// manifest version in the manifest cache, from which the client tells the
// server which maps it holds complete (144), so that the server only sends
// the manifests the client lacks.
//
// File-id list (a phase's bytes): u16 count (0: an empty list), u32 first
// id, then one delta per further id to the end of the bytes: a byte b of
// 0-253 adds b + 1, 254 and a u16 d add d + 255, 255 and a u32 d add d.
//
// Manifest cache: archive file 5, a chunk container of type 4 holding
// chunk 0 (12 bytes: createdAt as a u64 FILETIME, the map count 877 as a
// u32), chunk 1 (the 112-byte mask of known maps) and chunk 2 (877 u32
// versions, by map id). The file is outside data: anything but exactly that
// layout gives an empty cache, which costs no more than the server sending
// every manifest again. A mask older than a day is forgotten, as the files
// it speaks of may have been replaced since.
//
// Server values. A phase above 1, data with no phase open, a completion of a
// type past the table or while no map is loaded, a map id past the map table
// where the map would be marked known, a list that does not decode, and
// buffers and queues past their limits are refused before they change
// anything (one log line, and the connection closes).
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missionclimsgint.h"

#include "game/composite/composite.h"
#include "game/const/constskill.h"
#include "game/download/download.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"
#include "base/services/idcache.h"
#include "base/services/riff.h"

namespace {

// What each manifest type asks of the download service. A higher rank
// cancels a running download of a lower one.
struct ManifestTypeRow {
    uint32_t downloadFlags;
    uint32_t rank;
    bool notify;
    uint32_t list; // the download service's waiting list
};
constexpr ManifestTypeRow s_manifestTypes[MANIFEST_TYPES] = {
    {3, 3, true, DOWNLOAD_LIST_ALL},
    {17, 2, true, DOWNLOAD_LIST_ALL},
    {1, 3, false, DOWNLOAD_LIST_ALL},
    {9, 1, true, DOWNLOAD_LIST_WAITED},
};
// A type with this flag waits until no loading screen shows.
constexpr uint32_t MANIFEST_FLAG_NOT_WHILE_LOADING = 8;

// The languages the server knows.
constexpr uint32_t MISSION_LANGUAGE_MAX = 10;

MissionCliManifest* IManifest() {
    return IMissionCliGetContext()->manifest;
}

// The skill table's icon files, which a finished game-map download reports:
// the table is constant, so the set is built once.
const CIdCache& ISkillFiles() {
    static const CIdCache* const s_skillFiles = [] {
        CIdCache* const files = new CIdCache();
        files->Init(SKILLS);
        for (uint32_t skill = 0; skill < SKILLS; ++skill) {
            const SkillData* const data = ConstSkillGet(skill);
            if (data->iconFileId)
                files->Add(data->iconFileId);
            if (data->iconFileIdAlt)
                files->Add(data->iconFileIdAlt);
        }
        return files;
    }();
    return *s_skillFiles;
}

// Cache --------------------------------------------------------------------------

// The chunk's bytes when it holds exactly the size expected.
bool IReadChunk(HRiff riff, uint32_t id, uint32_t expected, uint8_t* out) {
    uint32_t bytes = 0;
    const void* const data = RiffLockChunk(riff, id, &bytes);
    if (!data)
        return false;
    const bool valid = bytes == expected;
    if (valid)
        MemCopy(out, data, expected);
    RiffUnlockChunk(riff, id);
    return valid;
}

bool IReadCache(const void* data, uint32_t bytes, MissionCliManifestCache* cache) {
    if (!data || RiffGetType(bytes, data) != MANIFEST_CACHE_RIFF_TYPE)
        return false;
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    if (!riff)
        return false;
    uint8_t header[MANIFEST_CACHE_HEADER_BYTES];
    uint8_t versions[MANIFEST_CACHE_VERSIONS_BYTES];
    const bool read =
        IReadChunk(riff, MANIFEST_CACHE_CHUNK_HEADER, sizeof(header), header) &&
        IReadChunk(riff, MANIFEST_CACHE_CHUNK_MASK, MISSION_MANIFEST_MASK_BYTES, cache->knownMask) &&
        IReadChunk(riff, MANIFEST_CACHE_CHUNK_VERSIONS, sizeof(versions), versions);
    RiffClose(riff);
    if (!read || ByteLoadLe32(header + 8) != MISSIONS)
        return false;
    cache->createdAt = ByteLoadLe64(header);
    for (uint32_t map = 0; map < MISSIONS; ++map)
        cache->versions[map] = ByteLoadLe32(versions + 4 * map);
    return true;
}

void ILoadCache(MissionCliManifestCache* cache) {
    if (cache->cacheFlags & MANIFEST_CACHE_LOADED)
        return;
    uint32_t error = 0;
    const HFile file = FileOpenId(MANIFEST_CACHE_FILE_ID, FILE_OPEN_READ, &error);
    if (!file) {
        IMissionCliParseManifestCache(nullptr, 0, TimeGetFileTime(), cache);
        return;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    IMissionCliParseManifestCache(data, bytes, TimeGetFileTime(), cache);
    FileUnlock(file, data);
    FileClose(file);
}

void ISaveCache(MissionCliManifestCache* cache) {
    constexpr uint32_t SAVE_FLAGS = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
    if ((cache->cacheFlags & SAVE_FLAGS) != SAVE_FLAGS)
        return;
    cache->cacheFlags &= ~MANIFEST_CACHE_DIRTY;
    TArray<uint8_t> bytes;
    IMissionCliSerializeManifestCache(*cache, &bytes);
    uint32_t error = 0;
    const HFile file = FileOpenId(MANIFEST_CACHE_FILE_ID, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogPrint(2, u"Manifest cache: file %u cannot be written (error %u)", MANIFEST_CACHE_FILE_ID, error);
        return;
    }
    FileWrite(file, bytes.Data(), bytes.Count());
    FileClose(file);
}

// Forgets the cache in memory, so that the next use reads the file again.
void IClearCache(MissionCliManifestCache* cache) {
    MemZero(cache, sizeof(*cache));
    cache->cacheFlags = MANIFEST_CACHE_DIRTY;
}

void IMarkKnown(MissionCliManifestCache* cache, uint32_t mapId, uint32_t version) {
    ASSERTMSG(mapId < MISSIONS, "mission < MISSIONS");
    // A mark made before the file was read would be lost to the read.
    ILoadCache(cache);
    uint8_t& maskByte = cache->knownMask[mapId / 8];
    const uint8_t bit = (uint8_t)(1u << (mapId & 7));
    if ((maskByte & bit) && cache->versions[mapId] == version)
        return;
    maskByte |= bit;
    cache->versions[mapId] = version;
    cache->cacheFlags |= MANIFEST_CACHE_DIRTY;
}

// Downloads -------------------------------------------------------------------------

void IEndDownload(MissionCliManifest* manifest) {
    manifest->manifestType = MANIFEST_TYPES;
    manifest->manifestMapId = MISSIONS;
    manifest->manifestVersion = 0;
}

void IOnDownloadDone();

void ICancelDownload(MissionCliManifest* manifest) {
    DownloadRemoveCallback(IOnDownloadDone);
    DownloadCancelAll();
    IEndDownload(manifest);
}

void IFreePhases(MissionCliManifest* manifest) {
    manifest->phaseBuffers[MANIFEST_PHASE_COMPOSITES].SetCountExact(0);
    manifest->phaseBuffers[MANIFEST_PHASE_FILES].SetCountExact(0);
}

void IReportSkillFiles(MissionCliManifest* manifest) {
    if (!manifest->reportIds.Count())
        return;
    const MissionUiSkillFiles files = {manifest->reportIds.Count(), manifest->reportIds.Data()};
    FrameBroadcast(UI_MSG_MANIFEST_SKILL_FILES, &files, nullptr);
    manifest->reportIds.Clear();
}

// The download service calls this once the files of the manifest are in.
void IOnDownloadDone() {
    MissionCliManifest* const manifest = IManifest();
    const bool known = manifest->manifestMapId < MISSIONS;
    switch (manifest->manifestType) {
    case MANIFEST_TYPE_MAP:
        if (known)
            IMarkKnown(&manifest->cache, manifest->manifestMapId, manifest->manifestVersion);
        ISaveCache(&manifest->cache);
        IMissionCliManifestNextStep();
        break;
    case MANIFEST_TYPE_GAME:
        if (MissionCliGetMap() == MISSION_MAP_GAME) {
            if (known)
                IMarkKnown(&manifest->cache, manifest->manifestMapId, manifest->manifestVersion);
            ISaveCache(&manifest->cache);
            IReportSkillFiles(manifest);
        }
        IMissionCliSendEmpty(MISSION_MSG_MANIFEST_DONE);
        break;
    default:
        break;
    }
    IEndDownload(manifest);
}

// Whether the completion would mark its map known, which needs a map id.
bool IMarksMap(uint32_t type) {
    return type == MANIFEST_TYPE_MAP ||
           (type == MANIFEST_TYPE_GAME && MissionCliGetMap() == MISSION_MAP_GAME);
}

// What 406 does once its values are checked and its lists decoded.
void IStartDownload(MissionCliManifest* manifest, const MissionMsgManifestComplete& record,
                    TArray<uint32_t>* files, const TArray<uint32_t>& composites) {
    const ManifestTypeRow& row = s_manifestTypes[record.type];
    // On an outpost the player's own items may show any composite.
    if (record.type == MANIFEST_TYPE_GAME && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        CompositeRequestManifest(files);
    CompositeRequestFiles(composites.Count(), composites.Data(), files);
    if (record.type != MANIFEST_TYPE_BACKGROUND && MissionCliGetMap() == MISSION_MAP_GAME) {
        const CIdCache& skillFiles = ISkillFiles();
        for (const uint32_t fileId : *files) {
            if (fileId && skillFiles.Contains(fileId))
                manifest->reportIds.Add(fileId);
        }
    }
    manifest->manifestVersion = record.version;
    manifest->manifestMapId = record.mapId;
    manifest->phase = MANIFEST_PHASE_NONE;
    manifest->manifestType = record.type;
    DownloadQueue(files->Count(), files->Data(), row.downloadFlags);
    // Without the download service the wait ends at once, and the handler
    // may already have run.
    if (row.notify)
        DownloadWhenDone(IOnDownloadDone, row.list);
    IFreePhases(manifest);
}

} // namespace

bool IMissionCliDecodeFileIds(const uint8_t data[], uint32_t bytes, TArray<uint32_t>* ids) {
    ASSERT(ids);
    ASSERT(data || !bytes);
    if (!bytes)
        return true;
    CByteReader reader(data, bytes);
    const uint16_t count = reader.ReadLe16();
    if (reader.Failed())
        return false;
    if (!count)
        return true;
    const uint32_t first = ids->Count();
    uint32_t id = reader.ReadLe32();
    while (!reader.Failed()) {
        ids->Add(id);
        if (reader.AtEnd())
            return true;
        const uint8_t code = reader.ReadU8();
        if (code < 254)
            id += code + 1u;
        else if (code == 254)
            id += reader.ReadLe16() + 255u;
        else
            id += reader.ReadLe32();
    }
    ids->Shrink(first);
    return false;
}

void IMissionCliParseManifestCache(const void* data, uint32_t bytes, uint64_t now,
                                   MissionCliManifestCache* cache) {
    ASSERT(cache);
    MemZero(cache, sizeof(*cache));
    if (!IReadCache(data, bytes, cache)) {
        MemZero(cache, sizeof(*cache));
        cache->cacheFlags = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
        return;
    }
    // A cache from the future (the clock was set back) is as doubtful as an
    // old one.
    if (cache->createdAt > now || now - cache->createdAt > MANIFEST_CACHE_MASK_LIFETIME) {
        MemZero(cache->knownMask, sizeof(cache->knownMask));
        cache->createdAt = now;
        cache->cacheFlags = MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY;
        return;
    }
    cache->cacheFlags = MANIFEST_CACHE_LOADED;
}

void IMissionCliSerializeManifestCache(const MissionCliManifestCache& cache, TArray<uint8_t>* out) {
    ASSERT(out);
    const HRiff riff = RiffCreate(MANIFEST_CACHE_RIFF_TYPE);
    uint8_t header[MANIFEST_CACHE_HEADER_BYTES];
    ByteStoreLe64(header, cache.createdAt);
    ByteStoreLe32(header + 8, MISSIONS);
    RiffBeginChunk(riff, MANIFEST_CACHE_CHUNK_HEADER)->AddRange(header, sizeof(header));
    RiffEndChunk(riff, MANIFEST_CACHE_CHUNK_HEADER);
    RiffBeginChunk(riff, MANIFEST_CACHE_CHUNK_MASK)->AddRange(cache.knownMask, MISSION_MANIFEST_MASK_BYTES);
    RiffEndChunk(riff, MANIFEST_CACHE_CHUNK_MASK);
    TArray<uint8_t>* const versions = RiffBeginChunk(riff, MANIFEST_CACHE_CHUNK_VERSIONS);
    versions->SetCount(MANIFEST_CACHE_VERSIONS_BYTES);
    for (uint32_t map = 0; map < MISSIONS; ++map)
        ByteStoreLe32(versions->Data() + 4 * map, cache.versions[map]);
    RiffEndChunk(riff, MANIFEST_CACHE_CHUNK_VERSIONS);
    RiffSave(riff, out);
    RiffClose(riff);
}

MissionCliManifest* IMissionCliManifestCreate() {
    MissionCliManifest* const manifest = new MissionCliManifest();
    IClearCache(&manifest->cache);
    return manifest;
}

void IMissionCliManifestDestroy(MissionCliManifest* manifest) {
    // The download service outlives the record: its wait must not call in.
    if (manifest && manifest->manifestType != MANIFEST_TYPES)
        DownloadRemoveCallback(IOnDownloadDone);
    delete manifest;
}

void IMissionCliManifestReset(MissionCliManifest* manifest) {
    ASSERT(manifest);
    manifest->manifestMapId = MISSIONS;
    manifest->phase = MANIFEST_PHASE_NONE;
    manifest->manifestType = MANIFEST_TYPES;
}

void IMissionCliManifestMapChange() {
    MissionCliManifest* const manifest = IManifest();
    if (manifest->manifestType != MANIFEST_TYPES)
        ICancelDownload(manifest);
    ISaveCache(&manifest->cache);
    IClearCache(&manifest->cache);
}

void IMissionCliManifestNextStep() {
    MissionCliManifest* const manifest = IManifest();
    if (manifest->mapQueue.Count()) {
        IMissionCliSendRequestManifest(manifest->mapQueue.Pop());
        return;
    }
    ILoadCache(&manifest->cache);
    IMissionCliSendManifestMask(MISSION_MANIFEST_MASK_BYTES, manifest->cache.knownMask);
}

void IMissionCliDigestManifest(const MissionCliContext* context,
                               void (*add)(void* param, const void* data, size_t bytes), void* param) {
    const MissionCliManifest& manifest = *context->manifest;
    const uint32_t words[] = {
        manifest.phaseBuffers[0].Count(),
        manifest.phaseBuffers[1].Count(),
        manifest.manifestVersion,
        manifest.manifestMapId,
        manifest.phase,
        manifest.mapQueue.Count(),
        manifest.reportIds.Count(),
        manifest.manifestType,
        context->observe->receiving.Count(),
        context->observe->current.Count(),
        context->observe->requestedAt,
        context->observe->requested ? 1u : 0u,
    };
    add(param, words, sizeof(words));
    add(param, &manifest.cache, sizeof(manifest.cache));
}

bool IMissionCliOnManifestPhase(const void* message, void*) {
    const uint32_t phase = MsgRecord<MissionMsgValue>(message, MISSION_MSG_MANIFEST_PHASE).value;
    if (phase > MANIFEST_PHASE_FILES)
        MSG_HANDLER_REFUSE(message, "Invalid manifest phase");
    MissionCliManifest* const manifest = IManifest();
    manifest->phaseBuffers[phase].Clear();
    manifest->phase = phase;
    return true;
}

bool IMissionCliOnManifestData(const void* message, void*) {
    const MissionMsgManifestData& record =
        MsgRecord<MissionMsgManifestData>(message, MISSION_MSG_MANIFEST_DATA);
    ASSERT(record.bytes <= MISSION_MANIFEST_DATA_BYTES); // the decoder holds the count to its maximum
    MissionCliManifest* const manifest = IManifest();
    if (manifest->phase == MANIFEST_PHASE_NONE)
        MSG_HANDLER_REFUSE(message, "context->download.phase != MANIFEST_PHASE_NONE");
    TArray<uint8_t>& buffer = manifest->phaseBuffers[manifest->phase];
    if ((uint64_t)buffer.Count() + record.bytes > MANIFEST_PHASE_BYTES_MAX)
        MSG_HANDLER_REFUSE(message, "a manifest phase within its limit");
    buffer.AddRange(record.data, record.bytes);
    return true;
}

bool IMissionCliOnManifestComplete(const void* message, void*) {
    const MissionMsgManifestComplete& record =
        MsgRecord<MissionMsgManifestComplete>(message, MISSION_MSG_MANIFEST_COMPLETE);
    if (MissionCliGetMap() == MISSION_MAPS)
        MSG_HANDLER_REFUSE(message, "context->map != MISSION_MAPS");
    if (record.type >= MANIFEST_TYPES)
        MSG_HANDLER_REFUSE(message, "type < MANIFEST_TYPES");
    if (IMarksMap(record.type) && record.mapId >= MISSIONS)
        MSG_HANDLER_REFUSE(message, "mission < MISSIONS");
    MissionCliManifest* const manifest = IManifest();
    const ManifestTypeRow& row = s_manifestTypes[record.type];
    if ((row.downloadFlags & MANIFEST_FLAG_NOT_WHILE_LOADING) && DownloadIsLoadingScreenActive()) {
        IFreePhases(manifest);
        return true;
    }
    bool cancel = false;
    if (manifest->manifestType != MANIFEST_TYPES) {
        const uint32_t runningRank = s_manifestTypes[manifest->manifestType].rank;
        if (row.rank < runningRank) {
            IFreePhases(manifest);
            return true;
        }
        cancel = row.rank > runningRank;
    }
    TArray<uint32_t> files;
    TArray<uint32_t> composites;
    const TArray<uint8_t>& filePhase = manifest->phaseBuffers[MANIFEST_PHASE_FILES];
    const TArray<uint8_t>& compositePhase = manifest->phaseBuffers[MANIFEST_PHASE_COMPOSITES];
    if (!IMissionCliDecodeFileIds(filePhase.Data(), filePhase.Count(), &files) ||
        !IMissionCliDecodeFileIds(compositePhase.Data(), compositePhase.Count(), &composites))
        MSG_HANDLER_REFUSE(message, "a file-id list that decodes");
    if (cancel)
        ICancelDownload(manifest);
    IStartDownload(manifest, record, &files, composites);
    return true;
}

bool IMissionCliOnManifestVersions(const void* message, void*) {
    const MissionMsgManifestVersions& record =
        MsgRecord<MissionMsgManifestVersions>(message, MISSION_MSG_MANIFEST_VERSIONS);
    ASSERT(record.count <= MISSION_MANIFEST_VERSIONS_MAX); // the decoder holds the count to its maximum
    for (uint32_t i = 0; i < record.count; ++i) {
        if (record.maps[i].mapId >= MISSIONS)
            MSG_HANDLER_REFUSE(message, "mission < MISSIONS");
    }
    MissionCliManifest* const manifest = IManifest();
    if (manifest->mapQueue.Count() + record.count > MANIFEST_QUEUE_MAX)
        MSG_HANDLER_REFUSE(message, "a queue of maps within its limit");
    MissionCliManifestCache* const cache = &manifest->cache;
    for (uint32_t i = 0; i < record.count; ++i) {
        ILoadCache(cache);
        const uint32_t mapId = record.maps[i].mapId;
        if (record.maps[i].version == cache->versions[mapId])
            IMarkKnown(cache, mapId, record.maps[i].version);
        else
            manifest->mapQueue.Push(mapId);
    }
    ISaveCache(cache);
    IMissionCliManifestNextStep();
    return true;
}

namespace {

void IChangeLanguage(uint32_t id, uint32_t language) {
    if (language > MISSION_LANGUAGE_MAX)
        return;
    if (MissionCliIsConnected())
        IMissionCliSendLanguage(id, language);
    MissionCliManifestCache* const cache = &IManifest()->cache;
    ILoadCache(cache);
    MemZero(cache->knownMask, sizeof(cache->knownMask));
    cache->createdAt = TimeGetFileTime();
    cache->cacheFlags |= MANIFEST_CACHE_DIRTY;
    ISaveCache(cache);
}

} // namespace

void MissionCliSetTextLanguage(uint32_t language) {
    IChangeLanguage(MISSION_MSG_TEXT_LANGUAGE, language);
}

void MissionCliSetAudioLanguage(uint32_t language) {
    IChangeLanguage(MISSION_MSG_AUDIO_LANGUAGE, language);
}
