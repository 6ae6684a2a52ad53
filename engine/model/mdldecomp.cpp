// The expansion's driver: the stored container opened in place, the chunk
// map into the bloated and collision containers, and the streams written.
//
// A chunk that fails is logged and left out; the rest of the model is still
// written, so a loader finds whatever did expand. The bloated stream is
// written whether or not a chunk failed, and the result says which.
//
// With a caller's state a type-5 model is done in two calls (the first
// writes the streams the loader needs, the second the interface's impostor
// images) so that a caller storing many files can spread the work; the
// stored bytes must then stay as they are until the second call.

#include "engine/model/mdldecomp.h"

#include "engine/model/mdldecompint.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlskelexpand.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cstring>

struct ModelRebloatState {
    HArchive archive = nullptr;
    uint32_t type = RIFF_TYPE_INVALID;
    HRiff stored = nullptr;
    HFile bloatedFile = nullptr;
    HRiff bloated = nullptr;
    TArray<uint8_t> bloatedBytes{256};
    HFile collisionFile = nullptr;
    HRiff collision = nullptr;
    TArray<uint8_t> collisionBytes{256};
    char16_t path[FILE_ID_PATH_CHARS] = {};
    bool failed = false;
};

namespace {

// The leading word of the stored chunks that carry one.
constexpr uint32_t MDL_STORED_VERSION = 1;
constexpr uint32_t MDL_STORED_COLLISION_VERSION = 2;
// Stored chunks of this size or less hold no collision planes.
constexpr uint32_t MDL_STORED_PLANES_MIN_BYTES = 5;
constexpr uint32_t MDL_COLLISION_RECORD_BYTES = 16;
constexpr uint32_t MDL_PLANE_BYTES = 16;

// A stored chunk held under its read lock while it expands into a chunk of
// the bloated or collision container; a failure is logged and leaves the
// bloated chunk empty, which saving drops.
class CMdlChunkMap {
public:
    CMdlChunkMap(HRiff stored, uint32_t storedId, HRiff target, uint32_t targetId)
        : m_stored(stored), m_storedId(storedId), m_target(target), m_targetId(targetId) {
        m_data = (const uint8_t*)RiffLockChunk(stored, storedId, &m_bytes);
        m_out = RiffBeginChunk(target, targetId);
    }
    ~CMdlChunkMap() {
        RiffEndChunk(m_target, m_targetId);
        if (m_data)
            RiffUnlockChunk(m_stored, m_storedId);
    }
    CMdlChunkMap(const CMdlChunkMap&) = delete;
    CMdlChunkMap& operator=(const CMdlChunkMap&) = delete;

    const uint8_t* Data() const { return m_data; }
    uint32_t Bytes() const { return m_bytes; }
    TArray<uint8_t>* Out() { return m_out; }

    // Logs the failure unless ok; returns ok.
    bool Check(bool ok, const char16_t modelName[], uint32_t flags) {
        if (!ok)
            MdlLogDecompFailure(modelName, m_storedId, m_out, m_bytes, m_data, flags);
        return ok;
    }

private:
    HRiff m_stored;
    uint32_t m_storedId;
    HRiff m_target;
    uint32_t m_targetId;
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    TArray<uint8_t>* m_out = nullptr;
};

// A chunk whose stored form is its bloated one behind a leading 1: the rest
// (keepVersion: the whole chunk) is copied. An absent chunk stays absent.
bool IMapVersioned(CMdlChunkMap* map, bool keepVersion) {
    if (!map->Bytes())
        return true;
    if (map->Bytes() < 4 || ByteLoadLe32(map->Data()) != MDL_STORED_VERSION)
        return false;
    const uint32_t skip = keepVersion ? 0 : 4;
    map->Out()->AddRange(map->Data() + skip, map->Bytes() - skip);
    return true;
}

// Collision meshes: {u32 2, u32 count, count x 16 bytes}, copied.
bool IMapCollisionMeshes(CMdlChunkMap* map) {
    if (!map->Bytes())
        return true;
    CByteReader reader(map->Data(), map->Bytes());
    const uint32_t version = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    if (reader.Failed() || version != MDL_STORED_COLLISION_VERSION ||
        !reader.Skip((uint64_t)count * MDL_COLLISION_RECORD_BYTES))
        return false;
    map->Out()->AddRange(map->Data(), (uint32_t)reader.Offset());
    return true;
}

// Collision planes: {u32 1, u32 count (non-zero), count x {u32, u32 n, n x 16
// bytes}}, ending with the last record; copied.
bool IMapCollisionPlanes(CMdlChunkMap* map) {
    if (map->Bytes() < MDL_STORED_PLANES_MIN_BYTES)
        return true;
    CByteReader reader(map->Data(), map->Bytes());
    const uint32_t version = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    if (reader.Failed() || version != MDL_STORED_VERSION || !count)
        return false;
    for (uint32_t record = 0; record < count; ++record) {
        reader.Skip(4);
        const uint32_t planes = reader.ReadLe32();
        if (reader.Failed() || !reader.Skip((uint64_t)planes * MDL_PLANE_BYTES))
            return false;
    }
    if (!reader.AtEnd())
        return false;
    map->Out()->AddRange(map->Data(), map->Bytes());
    return true;
}

void IAppendLe32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    out->AddRange(bytes, 4);
}

// What the skeleton's expansion gives the collision stream and the lineage.
struct MdlSkeletonResult {
    uint32_t flags = 0;
    TArray<uint8_t> extents;
};

// The skeleton chunk, and the lineage of the animation sources it took.
bool IMapSkeleton(HRiff stored, HRiff bloated, const char16_t modelName[], MdlSkeletonResult* result) {
    uint32_t extentCount = 0;
    uint32_t sourceCount = 0;
    TArray<uint8_t> sourceNames;
    bool ok = true;
    {
        CMdlChunkMap map(stored, MDL_STORED_SKELETON, bloated, MDL_CHUNK_SKELETON);
        ok = MdlBloatSkeleton(map.Data(), map.Data() + map.Bytes(), map.Out(), modelName, &result->flags,
                              &extentCount, stored, &result->extents, &sourceCount, &sourceNames);
        map.Check(ok, modelName, result->flags);
    }
    // A skeleton that failed gives the collision stream no extents.
    if (!ok) {
        result->extents.Clear();
        return false;
    }
    ASSERT(result->extents.Count() == (uint64_t)extentCount * MDL_COLLISION_RECORD_BYTES);
    if (sourceCount) {
        TArray<uint8_t>* lineage = RiffBeginChunk(bloated, MDL_CHUNK_LINEAGE);
        IAppendLe32(lineage, sourceCount);
        lineage->AddRange(sourceNames.Data(), sourceNames.Count());
        RiffEndChunk(bloated, MDL_CHUNK_LINEAGE);
    }
    return true;
}

// The collision stream: the model's class and skeleton flags, then the
// stored collision meshes, the skeleton's extents and the collision planes.
bool IMapCollision(HRiff stored, HRiff collision, const char16_t modelName[], uint32_t classFlags,
                   const MdlSkeletonResult& skeleton) {
    TArray<uint8_t>* info = RiffBeginChunk(collision, MDL_CHUNK_COLLISION_INFO);
    IAppendLe32(info, MDL_STORED_VERSION);
    IAppendLe32(info, classFlags);
    IAppendLe32(info, skeleton.flags);
    RiffEndChunk(collision, MDL_CHUNK_COLLISION_INFO);
    bool ok = true;
    {
        CMdlChunkMap map(stored, MDL_STORED_COLLISION_MESHES, collision, MDL_CHUNK_COLLISION_MESHES);
        ok &= map.Check(IMapCollisionMeshes(&map), modelName, 0);
    }
    if (const uint32_t extents = skeleton.extents.Count() / MDL_COLLISION_RECORD_BYTES) {
        TArray<uint8_t>* out = RiffBeginChunk(collision, MDL_CHUNK_COLLISION_EXTENTS);
        IAppendLe32(out, MDL_STORED_VERSION);
        IAppendLe32(out, extents);
        out->AddRange(skeleton.extents.Data(), skeleton.extents.Count());
        RiffEndChunk(collision, MDL_CHUNK_COLLISION_EXTENTS);
    }
    {
        CMdlChunkMap map(stored, MDL_STORED_COLLISION_PLANES, collision, MDL_CHUNK_COLLISION_PLANES);
        ok &= map.Check(IMapCollisionPlanes(&map), modelName, 0);
    }
    return ok;
}

// Writes bytes as the whole content of an open stream.
void IWriteStream(HFile file, const TArray<uint8_t>& bytes) {
    FileWrite(file, bytes.Data(), bytes.Count());
}

// Writes a stored chunk whole into a stream of fileId; false when the chunk
// is absent.
bool IWriteChunkStream(HArchive archive, FileId fileId, HRiff stored, uint32_t chunkId, uint8_t stream) {
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(stored, chunkId, &bytes);
    if (!data)
        return false;
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (file) {
        FileWrite(file, data, bytes);
        FileClose(file);
    }
    RiffUnlockChunk(stored, chunkId);
    return file != nullptr;
}

// Opens what the first call needs; false on any failure.
bool IRebloatOpen(FileId fileId, const void* storedData, uint32_t storedBytes, ModelRebloatState* state) {
    if (storedBytes > MDL_STORED_MAX_BYTES) {
        LogPrintA(2, "Model Decomp: stored form of %#x too large (%u bytes)", fileId, storedBytes);
        return false;
    }
    state->type = storedData ? RiffGetType(storedBytes, storedData) : (uint32_t)RIFF_TYPE_INVALID;
    if (state->type != MDL_RIFF_TYPE_MODEL && state->type != MDL_RIFF_TYPE_MODEL_UI)
        return false;
    state->bloatedFile = FileOpenStream(state->archive, fileId, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!state->bloatedFile)
        return false;
    FileMakeIdPath(state->path, FILE_ID_PATH_CHARS, fileId);
    state->stored = RiffOpen(RIFF_OPEN_IN_PLACE, storedBytes, storedData);
    if (!state->stored)
        return false;
    state->bloated = RiffCreate(state->type);
    state->collisionFile =
        FileOpenStream(state->archive, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
    if (!state->collisionFile)
        return false;
    state->collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    return true;
}

void IRebloatClose(ModelRebloatState* state) {
    if (state->stored)
        RiffClose(state->stored);
    if (state->bloated)
        RiffClose(state->bloated);
    if (state->collision)
        RiffClose(state->collision);
    if (state->bloatedFile)
        FileClose(state->bloatedFile);
    if (state->collisionFile)
        FileClose(state->collisionFile);
    delete state;
}

} // namespace

bool MdlRebloatRiff(const char16_t modelName[], HRiff stored, HRiff bloated, HRiff collision) {
    ASSERT(modelName && stored && bloated && collision);
    bool ok = true;
    uint32_t classFlags = 0;
    {
        CMdlChunkMap map(stored, MDL_STORED_GEOMETRY, bloated, MDL_CHUNK_GEOMETRY);
        const bool expanded = MdlBloatGeometry(map.Data(), map.Bytes(), map.Out(), &classFlags);
        ok &= map.Check(expanded, modelName, classFlags);
    }
    static const uint32_t s_stringLists[][2] = {
        {MDL_STORED_TEXTURE_NAMES, MDL_CHUNK_TEXTURE_NAMES},
        {MDL_STORED_SOUND_NAMES, MDL_CHUNK_SOUND_NAMES},
        {MDL_STORED_GEOMETRY_NAMES, MDL_CHUNK_GEOMETRY_NAMES},
        {MDL_STORED_SKELETON_NAMES, MDL_CHUNK_SKELETON_NAMES},
    };
    for (const auto& list : s_stringLists) {
        CMdlChunkMap map(stored, list[0], bloated, list[1]);
        ok &= map.Check(IMapVersioned(&map, false), modelName, 0);
    }
    {
        CMdlChunkMap map(stored, MDL_STORED_OPAQUE, bloated, MDL_CHUNK_OPAQUE);
        ok &= map.Check(IMapVersioned(&map, true), modelName, 0);
    }
    MdlSkeletonResult skeleton;
    ok &= IMapSkeleton(stored, bloated, modelName, &skeleton);
    ok &= IMapCollision(stored, collision, modelName, classFlags, skeleton);
    return ok;
}

bool MdlWriteImpostorStreams(HArchive archive, FileId fileId, HRiff stored) {
    ASSERT(stored);
    if (!IWriteChunkStream(archive, fileId, stored, MDL_CHUNK_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR))
        return false;
    IWriteChunkStream(archive, fileId, stored, MDL_CHUNK_UI_IMPOSTOR_2, MDL_STREAM_UI_IMPOSTOR_2);
    return true;
}

bool IMdlDecompUnpackUiImpostor(FileId fileId) {
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    bool written = false;
    if (!bytes) {
        LogPrintA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (HRiff stored = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)) {
        written = MdlWriteImpostorStreams(nullptr, fileId, stored);
        RiffClose(stored);
    }
    FileUnlock(file, data);
    FileClose(file);
    return written;
}

bool ModelRebloat(HArchive archive, FileId fileId, const void* storedData, uint32_t storedBytes,
                  ModelRebloatState** state) {
    ASSERT(fileId && fileId <= FILE_ID_PATH_MAX);
    ASSERT(storedData || !storedBytes);
    ModelRebloatState* work = state ? *state : nullptr;
    ASSERT(!work || work->archive == archive);
    if (!work) {
        work = new ModelRebloatState;
        work->archive = archive;
        if (state)
            *state = work;
    }
    // Nothing is written unless every stream and container opens.
    const bool opened = work->bloatedFile || IRebloatOpen(fileId, storedData, storedBytes, work);
    if (!opened)
        work->failed = true;
    if (opened && !work->bloatedBytes.Count()) {
        work->failed = !MdlRebloatRiff(work->path, work->stored, work->bloated, work->collision);
        // What did expand is written even when a chunk failed.
        RiffSave(work->bloated, &work->bloatedBytes);
        IWriteStream(work->bloatedFile, work->bloatedBytes);
        if (!work->collisionBytes.Count()) {
            RiffSave(work->collision, &work->collisionBytes);
            IWriteStream(work->collisionFile, work->collisionBytes);
        }
        // The impostor images wait for the caller's next call.
        if (state && work->type == MDL_RIFF_TYPE_MODEL_UI)
            return !work->failed;
    }
    if (opened && work->type == MDL_RIFF_TYPE_MODEL_UI)
        MdlWriteImpostorStreams(archive, fileId, work->stored);
    const bool ok = !work->failed;
    IRebloatClose(work);
    if (state)
        *state = nullptr;
    return ok;
}
