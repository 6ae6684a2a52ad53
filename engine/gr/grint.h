// Graphics layer internals shared by its modules: id objects and their
// tables, the per-device reference bookkeeping, the device's command
// allocation and the performance counters' hooks.
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmath.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

// ---------------------------------------------------------------------------
// Id objects: every object a driver can name by {type, id}.
// ---------------------------------------------------------------------------
class CIGrIdObject : public CRefObject {
public:
    // Registers the object for a new id of the type.
    explicit CIGrIdObject(uint32_t type);
    // Sends the releases to every device holding a driver object for the id,
    // then frees the id.
    ~CIGrIdObject() override;

    uint32_t GetId() const { return m_id; }
    uint32_t GetType() const { return m_type; }
    uint32_t GetRefCount() const { return RefCount(); }

protected:
    // Objects that are recycled live on between ids: they start without one
    // (type DDI_IDS, id DDI_INVALID_ID) and take and give back ids as they
    // are reused.
    CIGrIdObject() = default;
    // Takes a new id of the type; the object must hold none.
    void Register(uint32_t type);
    // Sends the releases for the id and frees it; the object stays.
    void Unregister();

private:
    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// Drops one reference taken with IncRef; the last one destroys the object.
void IGrIdObjectRelease(CIGrIdObject* object);

// One id table: ids index m_refArray (entry 0 reserved), freed ids are reused
// most recently freed first. Each table has its own lock, so any thread may
// look ids up.
template <class T>
struct TIdManager {
    TIdManager() : m_refArray(64), m_freeIds(64) { m_refArray.Add(nullptr); }

    CCritSect m_lock;
    TArray<T*> m_refArray;
    TArray<uint32_t> m_freeIds;
};

template <class T>
uint32_t IdMgrAdd(TIdManager<T>& table, T* object) {
    ASSERT(object);
    CCritSectLock lock(table.m_lock);
    if (!table.m_freeIds.Count())
        return table.m_refArray.Add(object);
    const uint32_t id = table.m_freeIds.Pop();
    table.m_refArray[id] = object;
    return id;
}

template <class T>
T* IdMgrGet(TIdManager<T>& table, uint32_t index) {
    CCritSectLock lock(table.m_lock);
    const TArray<T*>& m_refArray = table.m_refArray;
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    return m_refArray[index];
}

template <class T>
void IdMgrRemove(TIdManager<T>& table, uint32_t index) {
    CCritSectLock lock(table.m_lock);
    TArray<T*>& m_refArray = table.m_refArray;
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    table.m_freeIds.Add(index);
}

template <class T>
bool IdMgrIsValid(TIdManager<T>& table, uint32_t index) {
    CCritSectLock lock(table.m_lock);
    return index < table.m_refArray.Count() && table.m_refArray[index];
}

// The id table of a type (< DDI_IDS).
TIdManager<CIGrIdObject>& IGrIdGetTable(uint32_t type);

// The live object of {type, id}; a dead id logs and asserts "ptr", an object
// of another type asserts "ptr->m_type == type".
CIGrIdObject* IGrIdGetObject(uint32_t type, uint32_t id);

// ---------------------------------------------------------------------------
// Device references: which device built a driver object for which id.
// ---------------------------------------------------------------------------
// Driver callback slot 18.
void DdiIdReference(uint32_t deviceId, uint32_t type, uint32_t id);
// Queues DDI_CMD_RELEASE into queue 0 of every device holding {type, id}.
void IGrIdRelease(uint32_t type, uint32_t id);
// Marks textures as used by the device since its last submission: entry i is
// taken when bit i of mask is set (every entry when count >= 32);
// DDI_INVALID_ID entries never.
void IGrIdReferenceTextures(uint32_t deviceId, uint32_t count, const uint32_t textureIds[], uint32_t mask,
                            float depth);
// Queues the device's texture-use bits (DDI_CMD_REFERENCE_TEXTURES) into queue
// 1 once any texture was ever referenced there.
void IGrIdFlushTextureRefs(uint32_t deviceId);
// Zeroes the texture-use bits, keeping their word count.
void IGrIdClearTextureRefs(uint32_t deviceId);
// Queues DDI_CMD_UPDATE_TEXTURE_RECT into queue 1 of every device holding the
// texture. rect is {left, top, right, bottom}.
void IGrIdQueueTextureUpdate(uint32_t textureId, const uint32_t rect[4]);
// Frees the device's reference bits (the device is being destroyed).
void IGrIdFreeDeviceRows(uint32_t deviceId);

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------
// A new record of bytes (a multiple of 4, head included) in queue
// (< GR_QUEUES) of the device with that driver id; the size word is written,
// the caller writes the type and the payload before any other allocation.
void* IGrDeviceAllocCommand(uint32_t deviceId, uint32_t queue, uint32_t bytes);
uint32_t IGrDeviceGetDefaultId();
uint32_t IGrDeviceGetCount();
uint32_t IGrDeviceGetShaderLevel(uint32_t deviceId);
// The driver id of a device handle (null: the default device).
uint32_t IGrDeviceGetId(HGrDevice device);
// Opens a sub-frame of the device unless one is open, sending pending
// settings first; the device is in a frame from here on.
void IGrDeviceBeginSubFrame(uint32_t deviceId);
// Whether the device shows a debug display, which draws every item lit.
bool IGrDeviceHasDebugDisplay(uint32_t deviceId);

// The clocks the device and the counters read (tests replace them): the
// 100-ns clock of the frame-time graph and the millisecond clock of the frame
// snapshots. Null puts back the runtime's clocks.
using GrFileTimeProc = uint64_t (*)();
using GrMsProc = uint32_t (*)();
void IGrSetClocks(GrFileTimeProc fileTime, GrMsProc ms);
uint64_t IGrGetFileTime();
uint32_t IGrGetMs();

// The callback table handed to drivers.
const DdiCallbacks* IGrGetCallbacks();

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------
// The exact inverse of the current projection, kept factor by factor as the
// projection is built (a projection set by GrTransformLoadMatrix is the one
// exception). Valid until the next change of the projection.
const GrMatrix& IGrTransformGetInverseProjection();

// ---------------------------------------------------------------------------
// Frustums
// ---------------------------------------------------------------------------
struct GrFrustum;
// What model culling reads: the id the driver gets, the five planes, the
// depth of the volume and five planes per occluder volume.
void IGrFrustumGetCullData(const GrFrustum* frustum, uint32_t* id, const float (**planes)[4], float* depth,
                           uint32_t* occluderPlaneCount, const float (**occluderPlanes)[4]);
// The view matrix of the live frustum with that id (generated geometry
// that the driver draws with it).
const GrMatrix& IGrFrustumGetView(uint32_t frustumId);
// The clip-space W of the live frustum with that id as a world-space plane
// {a, b, c, d}: a x + b y + c z + d is a point's W.
void IGrFrustumGetWorldW(uint32_t frustumId, float plane[4]);
// The projection or the view changed: the next GrTransformGetFrustum builds
// a new snapshot.
void IGrFrustumDropCurrent();
// Drops the current frustum and frees every recycled one (the last device
// goes).
void IGrTransformReleaseFrustums();

// ---------------------------------------------------------------------------
// Performance counters and graphs
// ---------------------------------------------------------------------------
class CIGrPerfGraph;
// Adds to any counter: the layer's own modules count through it.
void IGrPerfAdd(uint32_t counter, uint32_t amount);
// The end-of-frame step: counts the frame and takes its snapshot.
void IGrPerfFrameStep();
// Back to the start-up state: every counter at zero and one snapshot taken
// now. The counters live for the whole process, so a test that reads exact
// figures starts from here rather than from what earlier draws left.
void IGrPerfReset();
// A graph holding one reference, without a handle (the device's own graph).
CIGrPerfGraph* IGrPerfGraphCreate(const char16_t title[], uint32_t seriesCount,
                                  const char16_t* const seriesNames[], const uint32_t seriesColors[],
                                  const float range[2], uint32_t toggleCount,
                                  const char16_t* const toggleNames[]);
void IGrPerfGraphAddSample(CIGrPerfGraph* graph, const float samples[]);
// Drops the reference IGrPerfGraphCreate gave.
void IGrPerfGraphRelease(CIGrPerfGraph* graph);
