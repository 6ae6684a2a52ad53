// Model resources and their cache. The rules that keep them sound:
// - a resource is in the cache from its insertion until it is destroyed, and
//   on the unused list exactly while it has no instance after having had one;
// - the unused list is in order of expiry, so a sweep stops at the first
//   resource that has not expired;
// - a resource is destroyed only with no instance, after leaving both lists.
#include "engine/model/modelresint.h"

#include "engine/model/modeloverlayint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"
#include "engine/model/modelmtlsetint.h"

#include <cstring>
#include <new>

namespace {

struct SResourceState {
    THash<CModelResource> cache;
    TList<CModelResource> unused;
    uint32_t liveModelCount = 0;
    bool retainUnused = false;
};

SResourceState& State() {
    static SResourceState s_state;
    return s_state;
}

// The links sit in a polymorphic class, where offsetof is not defined: the
// lists learn their offsets from the first resource they see, the same for
// every resource since all are reached through their CModelResource part.
void LearnOffsets(CModelResource* resource) {
    SResourceState& state = State();
    if (state.cache.LinkOffset() != LINK_OFFSET_UNINIT)
        return;
    state.cache.SetLinkOffset((uintptr_t)&resource->m_cacheLink - (uintptr_t)resource);
    state.unused.SetLinkOffset((uintptr_t)&resource->m_unusedLink - (uintptr_t)resource);
}

// One block for the object and its name behind it, so that the name lives
// exactly as long as the resource.
template <class T>
T* CreateResource(const char16_t fileName[]) {
    ASSERT(fileName);
    const size_t nameUnits = (size_t)StrLen(fileName) + 1;
    const size_t headBytes = (sizeof(T) + alignof(char16_t) - 1) & ~(alignof(char16_t) - 1);
    void* const block = MEM_ALLOC_ZERO(headBytes + nameUnits * sizeof(char16_t));
    char16_t* const name = (char16_t*)((uint8_t*)block + headBytes);
    memcpy(name, fileName, nameUnits * sizeof(char16_t));
    T* const resource = new (block) T(name);
    LearnOffsets(resource);
    return resource;
}

uint32_t NameHash(const char16_t fileName[]) {
    return StrHashI(fileName);
}

} // namespace

// ---------------------------------------------------------------------------
// CModelResource
// ---------------------------------------------------------------------------
CModelResource::CModelResource(uint32_t kind, const char16_t fileName[])
    : m_kind(kind), m_fileName(fileName) {
    ASSERT(kind == MODEL_RESOURCE_SKELETON || kind == MODEL_RESOURCE_GEOMETRY);
}

CModelResource::~CModelResource() {
    ASSERT(!m_instanceCount);
    MemFree(m_fileData);
    m_fileData = nullptr;
}

void CModelResource::AddInstance(CModelResource* node) {
    ASSERT(node);
    State().unused.Unlink(node);
    ++node->m_instanceCount;
}

void CModelResource::Release(bool destroyNow) {
    ASSERT(m_instanceCount);
    if (--m_instanceCount)
        return;
    SResourceState& state = State();
    if (destroyNow) {
        ASSERTMSG(!m_unusedLink.IsLinked(), "!s_unused.IsLinked(this)");
        IModelResourceDestroy(this);
        return;
    }
    m_expiry = TimeGetMs() + MODEL_RESOURCE_EXPIRY_MS;
    state.unused.Link(this);
}

void CModelResource::SetFileData(uint8_t* data, uint32_t bytes) {
    MemFree(m_fileData);
    m_fileData = data;
    m_fileDataBytes = bytes;
}

// ---------------------------------------------------------------------------
// CModelGeometryResource
// ---------------------------------------------------------------------------
CModelGeometryResource::CModelGeometryResource(const char16_t fileName[])
    : CModelResource(MODEL_RESOURCE_GEOMETRY, fileName) {}

CModelGeometryResource::~CModelGeometryResource() {
    Clear();
}

void CModelGeometryResource::Clear() {
    // Every set is made of the materials cleared here; none may be in use.
    IModelDestroyMaterialSets(this);
    IModelGeomTexturesClear(&m_textures);
    IModelOverlayGeosetsFree(m_overlay);
    m_overlay = nullptr;
    if (m_geosets) {
        for (uint32_t index = 0; index < MODEL_GEOSET_LEVELS * m_geom.m_geoCount; ++index)
            HandleCloseSafe((HHandle)m_geosets[index]);
        MemFree(m_geosets);
        m_geosets = nullptr;
    }
    m_geom.Clear();
}

HGrGeoset CModelGeometryResource::Geoset(uint32_t level, uint32_t index) const {
    ASSERT(m_geosets);
    ASSERT(level < MODEL_GEOSET_LEVELS);
    ASSERT(index < m_geom.m_geoCount);
    return m_geosets[level * m_geom.m_geoCount + index];
}

void CModelGeometryResource::BuildGeosets() {
    if (m_geosets || !m_geom.m_geoCount)
        return;
    const uint32_t count = m_geom.m_geoCount;
    m_geosets = (HGrGeoset*)MEM_ALLOC_ZERO((size_t)MODEL_GEOSET_LEVELS * count * sizeof(HGrGeoset));

    // The records lie packed in the file's layout, where a u16 or u32 array
    // may start at any even offset: the lists are copied out aligned.
    TArray<uint16_t> indices;
    TArray<uint32_t> groups;
    TArray<uint32_t> groupTransforms;
    const auto copyIndices = [&indices](const uint8_t* at, uint32_t indexCount) {
        indices.SetCount(indexCount);
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = ByteLoadLe16(at + 2 * (size_t)i);
        return indices.Data();
    };
    const auto copyWords = [](TArray<uint32_t>* out, const uint8_t* at, uint32_t wordCount) {
        out->SetCount(wordCount);
        for (uint32_t i = 0; i < wordCount; ++i)
            (*out)[i] = ByteLoadLe32(at + 4 * (size_t)i);
        return out->Data();
    };

    for (uint32_t index = 0; index < count; ++index) {
        MdlGeoset record;
        MdlGeosetRead(m_geom.m_geoHdrs[index], &record);
        const HGrGeoset level0 = GrGeosetCreateGrouped(
            record.vertexCount, record.fvf, record.vertices, record.indexCount[0],
            copyIndices(record.indices[0], record.indexCount[0]), record.groupCount,
            copyWords(&groups, record.groups, record.groupCount), record.groupTransformCount,
            copyWords(&groupTransforms, record.groupTransforms, record.groupTransformCount), 0);
        ASSERT(level0);
        m_geosets[index] = level0;
        for (uint32_t level = 1; level < MODEL_GEOSET_LEVELS; ++level) {
            const uint32_t levelCount = record.indexCount[level];
            HGrGeoset geoset;
            if (levelCount == record.indexCount[level - 1])
                geoset = (HGrGeoset)HandleDuplicate((HHandle)m_geosets[(level - 1) * count + index]);
            else
                geoset = GrGeosetCloneWithIndices(level0, levelCount,
                                                  copyIndices(record.indices[level], levelCount), 0);
            ASSERT(geoset);
            m_geosets[level * count + index] = geoset;
        }
    }
}

// ---------------------------------------------------------------------------
// CModelSkeletonResource
// ---------------------------------------------------------------------------
CModelSkeletonResource::CModelSkeletonResource(const char16_t fileName[])
    : CModelResource(MODEL_RESOURCE_SKELETON, fileName) {}

CModelSkeletonResource::~CModelSkeletonResource() {
    // A copy frees only what is its own, then lets its parent go.
    if (m_parent)
        IModelSkeletonUnshare(this);
    ClearLoaded();
    if (m_parent)
        m_parent->Release(false);
}

void CModelSkeletonResource::ClearLoaded() {
    for (uint32_t slot = 0; slot < m_lineageSlots; ++slot) {
        if (m_lineage[slot])
            m_lineage[slot]->Release(false);
    }
    MemFree(m_lineage);
    m_lineage = nullptr;
    m_lineageSlots = 0;
    MemFree(m_extraNames);
    m_extraNames = nullptr;
    m_extraNameCount = 0;
}

// ---------------------------------------------------------------------------
// Creation, destruction and the cache
// ---------------------------------------------------------------------------
CModelGeometryResource* ModelCreateGeometry(const char16_t fileName[]) {
    return CreateResource<CModelGeometryResource>(fileName);
}

CModelSkeletonResource* ModelCreateSkeleton(const char16_t fileName[]) {
    return CreateResource<CModelSkeletonResource>(fileName);
}

void IModelResourceDestroy(CModelResource* resource) {
    ASSERT(resource);
    ASSERT(!resource->m_instanceCount);
    SResourceState& state = State();
    state.cache.Remove(resource);
    state.unused.Unlink(resource);
    resource->~CModelResource();
    MemFree(resource);
}

void IModelResourceInsert(CModelResource* resource) {
    ASSERT(resource);
    ASSERT(!IModelResourceFind(resource->m_kind, resource->m_fileName));
    State().cache.Insert(resource, NameHash(resource->m_fileName));
}

CModelResource* IModelResourceFind(uint32_t kind, const char16_t fileName[]) {
    ASSERT(fileName);
    SResourceState& state = State();
    if (state.cache.LinkOffset() == LINK_OFFSET_UNINIT)
        return nullptr;
    return state.cache.Find(NameHash(fileName), [kind, fileName](const CModelResource& resource) {
        return resource.m_kind == kind && !StrCmpI(resource.m_fileName, fileName);
    });
}

uint32_t IModelResourceCount() {
    const THash<CModelResource>& cache = State().cache;
    if (cache.LinkOffset() == LINK_OFFSET_UNINIT)
        return 0;
    uint32_t count = 0;
    for (const CModelResource* resource = cache.Head(); resource; resource = cache.Next(resource))
        ++count;
    return count;
}

void ModelSweepUnused() {
    SResourceState& state = State();
    const uint32_t now = TimeGetMs();
    while (CModelResource* const resource = state.unused.Head()) {
        if ((int32_t)(now - resource->m_expiry) <= 0)
            return;
        IModelResourceDestroy(resource);
    }
}

void IModelDestroyUnused() {
    SResourceState& state = State();
    while (CModelResource* const resource = state.unused.Head())
        IModelResourceDestroy(resource);
}

void IModelLiveCountAdd() {
    ++State().liveModelCount;
}

bool IModelLiveCountRemove() {
    SResourceState& state = State();
    ASSERT(state.liveModelCount);
    if (--state.liveModelCount || state.retainUnused)
        return false;
    IModelDestroyUnused();
    return true;
}

uint32_t IModelLiveCount() {
    return State().liveModelCount;
}

void IModelSetRetainUnused(bool retain) {
    State().retainUnused = retain;
}

bool IModelRetainUnused() {
    return State().retainUnused;
}

void ModelTexSlotColumns(uint32_t* base, uint32_t count, uint32_t* columns[MDL_STAGE_COLUMNS]) {
    ASSERT(columns);
    for (uint32_t column = 0; column < MDL_STAGE_COLUMNS; ++column)
        columns[column] = base ? base + (size_t)column * count : nullptr;
}
