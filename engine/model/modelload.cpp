// Model file loading. A resource enters the cache before it is parsed, so
// that a lineage naming its own file (or a cycle of files) finds the one in
// the making instead of loading it again; such a member has no sequences yet
// and fails the lineage.
#include "engine/model/modelload.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlskelexpandint.h"
#include "engine/model/modelresint.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int LOAD_LOG_SEVERITY = 2;
constexpr int REBLOAT_LOG_SEVERITY = 1;

// A model drawn as one small thing loses its impostor.
constexpr float IMPOSTOR_MIN_HEIGHT = 2.0f;
constexpr uint32_t IMPOSTOR_MIN_INDICES = 300;

// Set on the geometry of a loose file.
constexpr uint32_t GEOMETRY_FLAG_LOOSE_FILE = 0x40;

// Both chunks start with the one version read; another gives this code.
constexpr uint32_t CHUNK_VERSION = 38;
constexpr uint32_t CHUNK_ERROR_VERSION = 6;

// Skeletons whose load is under way, innermost last: a lineage member among
// them is not destroyed when it fails, since a caller further up still
// parses it.
TArray<CModelSkeletonResource*>& LoadingSkeletons() {
    static TArray<CModelSkeletonResource*> s_loading;
    return s_loading;
}

bool IsLoading(const CModelSkeletonResource* skeleton) {
    const TArray<CModelSkeletonResource*>& loading = LoadingSkeletons();
    for (uint32_t index = 0; index < loading.Count(); ++index) {
        if (loading[index] == skeleton)
            return true;
    }
    return false;
}

// Expands the stored form of an archive file into its bloated streams. The
// outcome shows in whether stream 2 opens afterwards.
void RebloatFile(FileId fileId) {
    HFile stored = FileOpenStream(nullptr, fileId, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!stored)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(stored, &bytes);
    if (bytes)
        ModelRebloat(nullptr, fileId, data, bytes, nullptr);
    FileUnlock(stored, data);
    FileClose(stored);
}

void LogNamed(int severity, const char format[], const char16_t fileName[]) {
    char16_t* const printable = GrNameFromFile(fileName);
    LogPrintA(severity, format, printable);
    MemFree(printable);
}

// Parses a chunk that starts with the only version read; a chunk too short
// for it, or of another version, gives code 6.
template <class T>
uint32_t ParseVersioned(HRiff riff, uint32_t chunkId, uint32_t version, T* object, bool* present) {
    uint32_t bytes = 0;
    const uint8_t* const data = (const uint8_t*)RiffLockChunk(riff, chunkId, &bytes);
    *present = data != nullptr;
    if (!data)
        return 0;
    uint32_t fileVersion = 0;
    if (bytes >= sizeof(fileVersion))
        memcpy(&fileVersion, data, sizeof(fileVersion));
    const uint32_t code = fileVersion == version ? object->Parse(data, data + bytes) : CHUNK_ERROR_VERSION;
    RiffUnlockChunk(riff, chunkId);
    return code;
}

void ClearSkeleton(CModelSkeletonResource* skeleton) {
    skeleton->ClearLoaded();
    skeleton->m_skel.Clear();
}

// The file a lineage name means, by the rule the expansion wrote it under:
// an archive model names archive files by id only, a loose one files of its
// own folder. A refused name is logged there.
bool ResolveLineageName(const char16_t fileName[], const char16_t name[], char16_t resolved[]) {
    if (!ExtractArchiveFileId(fileName, nullptr) && !ExtractArchiveFileId(name, nullptr) &&
        PathIsRelative(fileName)) {
        // A loose model opened by a relative path has no folder to anchor
        // its names to: it may name archive files only.
        LogPrintA(LOAD_LOG_SEVERITY, "Model (%S): file name '%S' refused: the model has no folder", fileName,
                  name);
        return false;
    }
    return IMdlResolveFileName(fileName, name, resolved);
}

uint32_t LoadLineage(CModelSkeletonResource* skeleton, const char16_t fileName[], uint32_t count,
                     char16_t** names) {
    for (uint32_t index = 0; index < count; ++index) {
        char16_t resolved[OS_MAX_PATH];
        CModelSkeletonResource* member = nullptr;
        if (ResolveLineageName(fileName, names[index], resolved))
            ModelLoadFile(resolved, nullptr, &member, nullptr);
        // A member whose own load is under way names a cycle of files, which
        // would hold each other for ever.
        if (!member || IsLoading(member) || !member->m_skel.m_seqCount) {
            ModelLogLoadFailure(fileName, 2);
            // Only a member nobody holds goes: one that instances share, or
            // whose own load is still under way, lives on for its holders.
            if (member && !member->m_instanceCount && !IsLoading(member) && member != skeleton)
                IModelResourceDestroy(member);
            ClearSkeleton(skeleton);
            return MODEL_LOAD_ERROR_LINEAGE;
        }
        CModelResource::AddInstance(member);
        skeleton->m_lineage[index] = member;
    }
    return 0;
}

uint32_t DrawnThings(const CModelGeometry& geom) {
    return geom.m_geoCount + geom.m_streakSystemCount + geom.m_lightningSystemCount + geom.m_clothCount +
           geom.m_sCloudCount;
}

// A model too flat, or drawn as one small thing, gains nothing from an
// impostor.
void ApplyImpostorRule(const CModelGeometry& geom, CModelSkeleton* skel) {
    if (!geom.m_geoCount || !(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        return;
    const ModelExtent& extent = skel->m_extents[0];
    bool small = fabsf(extent.top - extent.bottom) < IMPOSTOR_MIN_HEIGHT;
    if (!small && DrawnThings(geom) <= 1) {
        uint64_t indices = 0;
        for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
            MdlGeoset geoset;
            MdlGeosetRead(geom.m_geoHdrs[index], &geoset);
            indices += geoset.indexCount[2];
        }
        small = indices < IMPOSTOR_MIN_INDICES;
    }
    if (small)
        skel->m_skeletonFlags &= ~(uint32_t)MODEL_SKELETON_FLAG_IMPOSTOR;
}

void LoadGeometry(CModelGeometryResource* geometry, const char16_t fileName[], HRiff riff) {
    CModelGeometry& geom = geometry->m_geom;
    MdlReadStringChunk(riff, MDL_CHUNK_TEXTURE_NAMES, &geom.m_baseTexNameCount, &geom.m_baseTexNames);
    MdlReadStringChunk(riff, MDL_CHUNK_GEOMETRY_NAMES, &geom.m_mtlNameCount, &geom.m_mtlNames);
    bool present = false;
    const uint32_t code = ParseVersioned(riff, MDL_CHUNK_GEOMETRY, CHUNK_VERSION, &geom, &present);
    if (code) {
        ModelLogLoadFailure(fileName, code);
        geometry->Clear();
    }
}

// Opens the locked file as a container of a model: null (logged) when it is
// none.
HRiff OpenModelRiff(HFile file, const char16_t fileName[], const void** data) {
    uint32_t bytes = 0;
    *data = FileLock(file, &bytes);
    const uint32_t type = RiffGetType(bytes, *data);
    if (type != MDL_RIFF_TYPE_MODEL && type != MDL_RIFF_TYPE_MODEL_UI) {
        LogNamed(LOAD_LOG_SEVERITY, "Model: invalid model file '%S'", fileName);
        return nullptr;
    }
    return RiffOpen(RIFF_OPEN_IN_PLACE, bytes, *data);
}

// The skeleton's load, and when it fails its one rebuild. The file may be
// replaced by the rebuilt stream's; its lock and container are the caller's
// on return.
void LoadSkeletonOrRebloat(CModelSkeletonResource* skeleton, const char16_t fileName[], HFile* file,
                           const void** data, HRiff* riff) {
    if (!ModelLoadSkeleton(skeleton, fileName, *riff))
        return;
    LogNamed(REBLOAT_LOG_SEVERITY, "Model: rebloating '%S'", fileName);
    ClearSkeleton(skeleton);
    RiffClose(*riff);
    *riff = nullptr;
    FileUnlock(*file, *data);
    *data = nullptr;
    if (const FileId fileId = ExtractArchiveFileId(fileName, nullptr)) {
        RebloatFile(fileId);
        // A reopened stream reads what the rebuild wrote.
        if (HFile rebuilt = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, FILE_OPEN_READ, nullptr)) {
            FileClose(*file);
            *file = rebuilt;
        }
    }
    *riff = OpenModelRiff(*file, fileName, data);
    if (*riff)
        ModelLoadSkeleton(skeleton, fileName, *riff);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------
HFile ModelOpenFile(const char16_t fileName[], uint32_t flags) {
    ASSERT(fileName);
    uint32_t error = 0;
    HFile file = nullptr;
    if (const FileId fileId = ExtractArchiveFileId(fileName, nullptr)) {
        file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, flags, &error);
        if (!file && !(flags & FILE_OPEN_WRITE)) {
            RebloatFile(fileId);
            file = FileOpenStream(nullptr, fileId, MDL_STREAM_BLOATED, flags, &error);
        }
    } else {
        file = FileOpen(fileName, flags, &error);
    }
    if (!file && !(flags & FILE_OPEN_WRITE)) {
        char16_t* const printable = GrNameFromFile(fileName);
        LogPrintA(LOAD_LOG_SEVERITY, "Model: file '%S' could not be opened (%u)", printable, error);
        MemFree(printable);
    }
    return file;
}

void ModelLoadFile(const char16_t fileName[], CModelGeometryResource** geometry,
                   CModelSkeletonResource** skeleton, HFile* file) {
    ASSERT(fileName);
    if (file)
        *file = nullptr;

    CModelGeometryResource* newGeometry = nullptr;
    if (geometry) {
        *geometry = (CModelGeometryResource*)ModelFindResource(MODEL_RESOURCE_GEOMETRY, fileName);
        if (!*geometry) {
            newGeometry = ModelCreateGeometry(fileName);
            IModelResourceInsert(newGeometry);
            *geometry = newGeometry;
        }
    }
    CModelSkeletonResource* newSkeleton = nullptr;
    if (skeleton) {
        *skeleton = (CModelSkeletonResource*)ModelFindResource(MODEL_RESOURCE_SKELETON, fileName);
        if (!*skeleton) {
            newSkeleton = ModelCreateSkeleton(fileName);
            IModelResourceInsert(newSkeleton);
            *skeleton = newSkeleton;
        }
    }
    if (!newGeometry && !newSkeleton)
        return;

    HFile opened = ModelOpenFile(fileName, FILE_OPEN_READ);
    if (!opened)
        return;
    const void* data = nullptr;
    HRiff riff = OpenModelRiff(opened, fileName, &data);
    if (riff && newSkeleton) {
        LoadingSkeletons().Add(newSkeleton);
        LoadSkeletonOrRebloat(newSkeleton, fileName, &opened, &data, &riff);
        LoadingSkeletons().SetCount(LoadingSkeletons().Count() - 1);
    }
    if (riff && newGeometry) {
        LoadGeometry(newGeometry, fileName, riff);
        if (!ExtractArchiveFileId(fileName, nullptr))
            newGeometry->m_geom.m_geometryFlags |= GEOMETRY_FLAG_LOOSE_FILE;
        if (newSkeleton)
            ApplyImpostorRule(newGeometry->m_geom, &newSkeleton->m_skel);
    }
    if (riff)
        RiffClose(riff);
    if (data)
        FileUnlock(opened, data);
    if (file)
        *file = opened;
    else
        FileClose(opened);
}

uint32_t ModelLoadSkeleton(CModelSkeletonResource* skeleton, const char16_t fileName[], HRiff riff) {
    ASSERT(skeleton && fileName && riff);
    ASSERT(!skeleton->m_lineage && !skeleton->m_skel.m_soundNames);
    CModelSkeleton& skel = skeleton->m_skel;
    MdlReadStringChunk(riff, MDL_CHUNK_SOUND_NAMES, &skel.m_soundNameCount, &skel.m_soundNames);
    uint32_t lineageCount = 0;
    char16_t** lineageNames = nullptr;
    MdlReadStringChunk(riff, MDL_CHUNK_LINEAGE, &lineageCount, &lineageNames);
    if (lineageCount) {
        skeleton->m_lineage = (CModelSkeletonResource**)MEM_ALLOC_ZERO(lineageCount * sizeof(void*));
        skeleton->m_lineageSlots = lineageCount;
    }
    skel.m_lineageCount = lineageCount;
    MdlReadStringChunk(riff, MDL_CHUNK_SKELETON_NAMES, &skeleton->m_extraNameCount, &skeleton->m_extraNames);

    bool present = false;
    uint32_t code = ParseVersioned(riff, MDL_CHUNK_SKELETON, CHUNK_VERSION, &skel, &present);
    if (code) {
        ModelLogLoadFailure(fileName, code);
        ClearSkeleton(skeleton);
        for (ModelExtent& extent : skel.m_extents)
            extent = {MDL_EXTENT_DEFAULT_RADIUS, MDL_EXTENT_DEFAULT_TOP, 0.0f};
    } else if (lineageCount) {
        code = LoadLineage(skeleton, fileName, lineageCount, lineageNames);
    }
    MemFree(lineageNames);
    return code;
}

void ModelLoadGeometries(uint32_t count, const char16_t* const fileNames[],
                         CModelGeometryResource* geometries[]) {
    ASSERT(!count || (fileNames && geometries));
    TArray<HFile> files;
    files.SetCount(count);
    // Every read is under way before the first is waited for.
    for (uint32_t index = 0; index < count; ++index)
        files[index] = ModelOpenFile(fileNames[index], FILE_OPEN_READ);
    for (uint32_t index = 0; index < count; ++index) {
        geometries[index] = nullptr;
        if (!files[index])
            continue;
        CModelGeometryResource* geometry = nullptr;
        ModelLoadFile(fileNames[index], &geometry, nullptr, nullptr);
        CModelResource::AddInstance(geometry);
        FileClose(files[index]);
        if (!DrawnThings(geometry->m_geom)) {
            geometry->Release(true);
            continue;
        }
        geometries[index] = geometry;
    }
}

// ---------------------------------------------------------------------------
// Cache queries and the failure line
// ---------------------------------------------------------------------------
CModelResource* ModelFindResource(uint32_t kind, const char16_t fileName[]) {
    return IModelResourceFind(kind, fileName);
}

bool ModelIsResourceLoaded(uint32_t kind, const char16_t fileName[]) {
    return ModelFindResource(kind, fileName) != nullptr;
}

void ModelLogLoadFailure(const char16_t fileName[], uint32_t code) {
    ASSERT(fileName);
    char16_t printable[OS_MAX_PATH];
    IMdlPrintableName(fileName, printable, OS_MAX_PATH);
    LogPrintA(LOAD_LOG_SEVERITY, "Model: load failed on '%S' (%u)", printable, code);
}
