// The collision stream of a model file: its summary chunks and its planes.
//
// The stream is a type-2 chunk container that the expansion writes beside
// the bloated form: chunk 4012 {u32 1, u32 class flags, u32 skeleton
// signature}, chunks 4004 and 4007 {u32 version, u32 count, count 16-byte
// records} and chunk 4011 {u32 version 1, u32 count, count entries {u32 kind,
// u32 plane count, planes of four f32}}. It comes from the archive, which the
// network patches: a chunk of the wrong version or whose records run past
// it adds nothing, and the planes are read up to the first entry that does
// not fit or whose kind is unknown, so the three output arrays always hold
// whole entries.

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/services/riff.h"

#include <cstring>

namespace {

constexpr int COLLISION_LOG_SEVERITY = 2;

constexpr uint32_t COLLISION_INFO_VERSION = 1;
constexpr uint32_t COLLISION_INFO_BYTES = 12;
constexpr uint32_t COLLISION_MESHES_VERSION = 2;
constexpr uint32_t COLLISION_EXTENTS_VERSION = 1;
constexpr uint32_t COLLISION_PLANES_VERSION = 1;
constexpr uint32_t COLLISION_RECORD_BYTES = 16;
constexpr uint32_t COLLISION_PLANE_BYTES = 16;

// The flag value of each plane kind the file may name.
constexpr uint32_t COLLISION_PLANE_FLAGS[] = {12, 13, 14, 4, 8};
constexpr uint32_t COLLISION_PLANE_KINDS = sizeof(COLLISION_PLANE_FLAGS) / sizeof(COLLISION_PLANE_FLAGS[0]);

// The file's content while it is read; the container reads it in place.
class CCollisionImage {
public:
    explicit CCollisionImage(HFile file) : m_file(file) {
        m_data = FileLock(file, &m_bytes);
        if (m_bytes && RiffGetType(m_bytes, m_data) == MDL_RIFF_TYPE_MODEL)
            m_riff = RiffOpen(RIFF_OPEN_IN_PLACE, m_bytes, m_data);
    }
    ~CCollisionImage() {
        if (m_riff)
            RiffClose(m_riff);
        FileUnlock(m_file, m_data);
    }
    CCollisionImage(const CCollisionImage&) = delete;
    CCollisionImage& operator=(const CCollisionImage&) = delete;

    HRiff Riff() const { return m_riff; }

private:
    HFile m_file;
    const void* m_data = nullptr;
    uint32_t m_bytes = 0;
    HRiff m_riff = nullptr;
};

// Appends the records of a {version, count, records} chunk when the chunk
// has the version and holds them all.
void IModelReadRecords(HRiff riff, uint32_t id, uint32_t version, TArray<ModelFileRecord>* records) {
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(riff, id, &bytes);
    if (!data)
        return;
    CByteReader reader(data, bytes);
    const uint32_t chunkVersion = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    const uint8_t* span = reader.ReadSpan((uint64_t)count * COLLISION_RECORD_BYTES);
    if (!reader.Failed() && chunkVersion == version && count) {
        records->Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            ModelFileRecord record;
            memcpy(record.bytes, span + (size_t)i * COLLISION_RECORD_BYTES, COLLISION_RECORD_BYTES);
            records->Add(record);
        }
    }
    RiffUnlockChunk(riff, id);
}

} // namespace

HFile ModelOpenCollisionFile(const char16_t fileName[], uint32_t* error) {
    ASSERT(fileName);
    uint32_t status = 0;
    HFile file = nullptr;
    const FileId fileId = ExtractArchiveFileId(fileName, nullptr);
    if (fileId) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &status);
        if (!file) {
            // The expansion writes the collision stream from the stored form:
            // a file the patcher replaced has none until it runs once.
            const HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, &status);
            if (stored) {
                uint32_t bytes = 0;
                const void* data = FileLock(stored, &bytes);
                ModelRebloat(nullptr, fileId, data, bytes, nullptr);
                FileUnlock(stored, data);
                FileClose(stored);
                file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &status);
            }
        }
    } else {
        file = FileOpen(fileName, FILE_OPEN_READ, &status);
    }
    if (!file)
        LogPrintA(COLLISION_LOG_SEVERITY,
                  "Model: collision data for model file '%S' could not be opened (%u)", fileName, status);
    if (error)
        *error = status;
    return file;
}

void ModelReadFileInfo(HFile file, uint32_t* skeletonSignature, uint32_t* classFlags,
                       TArray<ModelFileRecord>* recordsA, TArray<ModelFileRecord>* recordsB) {
    ASSERT(file);
    const CCollisionImage image(file);
    const HRiff riff = image.Riff();
    if (!riff)
        return;
    if (skeletonSignature)
        *skeletonSignature = 0;
    if (classFlags)
        *classFlags = 0;
    uint32_t bytes = 0;
    if (const void* info = RiffLockChunk(riff, MDL_CHUNK_COLLISION_INFO, &bytes)) {
        CByteReader reader(info, bytes);
        const uint32_t version = reader.ReadLe32();
        const uint32_t flags = reader.ReadLe32();
        const uint32_t signature = reader.ReadLe32();
        if (bytes >= COLLISION_INFO_BYTES && version == COLLISION_INFO_VERSION) {
            if (skeletonSignature)
                *skeletonSignature = signature;
            if (classFlags)
                *classFlags = flags;
        }
        RiffUnlockChunk(riff, MDL_CHUNK_COLLISION_INFO);
    }
    if (recordsA)
        IModelReadRecords(riff, MDL_CHUNK_COLLISION_MESHES, COLLISION_MESHES_VERSION, recordsA);
    if (recordsB)
        IModelReadRecords(riff, MDL_CHUNK_COLLISION_EXTENTS, COLLISION_EXTENTS_VERSION, recordsB);
}

int ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<ModelPlane>* planes) {
    ASSERT(file);
    ASSERTMSG(flags, "flags");
    ASSERTMSG(planeCounts, "planeCounts");
    ASSERTMSG(planes, "planes");
    const CCollisionImage image(file);
    const HRiff riff = image.Riff();
    if (!riff)
        return 0;
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(riff, MDL_CHUNK_COLLISION_PLANES, &bytes);
    if (!data)
        return 0;
    CByteReader reader(data, bytes);
    const uint32_t version = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    if (!reader.Failed() && version == COLLISION_PLANES_VERSION) {
        for (uint32_t entry = 0; entry < count; ++entry) {
            const uint32_t kind = reader.ReadLe32();
            const uint32_t planeCount = reader.ReadLe32();
            const uint8_t* span = reader.ReadSpan((uint64_t)planeCount * COLLISION_PLANE_BYTES);
            if (reader.Failed())
                break;
            if (kind >= COLLISION_PLANE_KINDS) {
                // A kind this program does not know may follow planes it does:
                // keep those, and read nothing of what it might mean.
                LogPrintA(COLLISION_LOG_SEVERITY,
                          "Model: collision plane kind %u unknown, planes read up to it", kind);
                break;
            }
            flags->Add(COLLISION_PLANE_FLAGS[kind]);
            planeCounts->Add(planeCount);
            planes->Reserve(planeCount);
            for (uint32_t i = 0; i < planeCount; ++i) {
                ModelPlane plane;
                for (uint32_t k = 0; k < 4; ++k)
                    plane.v[k] = ByteLoadLeF32(span + (size_t)i * COLLISION_PLANE_BYTES + k * 4);
                planes->Add(plane);
            }
        }
    }
    RiffUnlockChunk(riff, MDL_CHUNK_COLLISION_PLANES);
    return 0;
}
