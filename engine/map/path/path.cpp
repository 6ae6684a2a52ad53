// The path state's life and its plane and prop lookups.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "engine/map/map.h"

#include <new>

// Splits a path map into a reference-counted static part and a per-state part of plane flags and
// search scratch. Static data is created with one reference, filled in, and then handed to a
// state, which sizes its tables from it; destroying the state gives that reference back. The
// lookups below read the static part, while switching planes on or off touches only the state's
// own flags. A null map id is stored as four zeros.
PathStaticData* IPathStaticDataCreate(const uint32_t mapId[4]) {
    PathStaticData* const data = new (MEM_ALLOC_ZERO(sizeof(PathStaticData))) PathStaticData();
    data->refCount = 1;
    for (uint32_t i = 0; i < 4; ++i)
        data->mapId[i] = mapId ? mapId[i] : 0;
    // The keys are their own hash and few: a small fixed table.
    data->propPlaneHash.SetSlotCount(8);
    return data;
}

// Frees the data only when the last reference goes; earlier calls just count down.
void IPathStaticDataRelease(PathStaticData* data) {
    ASSERT(data->refCount);
    if (--data->refCount)
        return;
    // The hash hands out pointers into this array, so each entry leaves the table before it is
    // destroyed and the array is freed.
    for (uint32_t i = 0; i < data->propPlaneCount; ++i) {
        data->propPlaneHash.Remove(&data->propPlanes[i]);
        data->propPlanes[i].~PathPropPlane();
    }
    if (data->propPlanes)
        MemFree(data->propPlanes);
    for (PathMap& plane : data->map) {
        if (plane.block)
            MemFree(plane.block);
    }
    // The object was built by placement new in a raw allocation, so its destructor is run by hand
    // before the memory is returned.
    data->~PathStaticData();
    MemFree(data);
}

// Takes over the caller's reference without adding one. Planes and totalTrapezoids must be final
// by now, because both tables are sized from them here.
PathState* IPathStateCreate(PathStaticData* data) {
    PathState* const path = new (MEM_ALLOC_ZERO(sizeof(PathState))) PathState();
    path->staticData = data;
    path->planeFlags.SetCount(data->map.Count());
    for (uint32_t& flags : path->planeFlags)
        flags = 0;
    path->nodeTable.SetCount(data->totalTrapezoids);
    for (IPath::PathNode*& node : path->nodeTable)
        node = nullptr;
    path->nodeCache.Init(PATH_NODE_CACHE_IDS);
    return path;
}

PathState* PathMapCreate(const uint32_t mapId[4], uint32_t startCount, const Coord2f startPoints[]) {
    ASSERTMSG(!startCount || startPoints, "!startCount || startPoints");
    PathStaticData* const data = IPathStaticDataCreate(mapId);
    data->startPoints.SetCount(startCount);
    for (uint32_t i = 0; i < startCount; ++i)
        data->startPoints[i] = startPoints[i];
    return IPathStateCreate(data);
}

bool PathStripGetStarts(uint32_t bytes, const void* data, TArray<Coord2f>* starts) {
    CByteReader reader(data, data ? bytes : 0);
    const uint32_t magic = reader.ReadLe32();
    const uint8_t version = reader.ReadU8();
    reader.ReadLe32(); // sequence
    const uint8_t startTag = reader.ReadU8();
    const uint16_t count = reader.ReadLe16();
    // The length must match exactly before the array is sized, so a false count cannot cause a
    // large allocation. The 7 bytes are the checksum tag, 5 skipped bytes and the end tag: 2
    // starts need 2 * 8 + 7 = 23 bytes left.
    if (reader.Failed() || magic != PATH_MAGIC || version != PATH_VERSION || startTag != 7 ||
        reader.Remaining() != (uint64_t)count * 8 + 7)
        return false;
    starts->SetCount(count);
    for (Coord2f& start : *starts) {
        start.x = reader.ReadLeF32();
        start.y = reader.ReadLeF32();
    }
    const uint8_t checksumTag = reader.ReadU8();
    reader.Skip(5);
    const uint8_t endTag = reader.ReadU8();
    // A wrong closing tag is noticed only here, when starts has already been overwritten.
    return !reader.Failed() && checksumTag == 14 && endTag == 255;
}

void PathMapDestroy(PathState* path) {
    ASSERTMSG(path, "path");
    HandleCloseSafe((HHandle)path->debugModel);
    IPathStaticDataRelease(path->staticData);
    path->~PathState();
    MemFree(path);
}

uint32_t PathGetPlaneCount(const PathState* path) {
    ASSERTMSG(path, "path");
    return path->staticData->map.Count();
}

bool PathIsDataInSync(const PathState* path) {
    ASSERTMSG(path, "path");
    return !path->staticData->outOfSync;
}

// The plane must exist, or the assertion fires; PathGetProp, by contrast, tolerates unknown
// planes.
void PathPlaneDisable(PathState* path, uint32_t plane) {
    ASSERTMSG(path, "path");
    ASSERT(plane < path->planeFlags.Count());
    path->planeFlags[plane] |= PATH_PLANE_DISABLED;
}

void PathPlaneEnable(PathState* path, uint32_t plane) {
    ASSERTMSG(path, "path");
    ASSERT(plane < path->planeFlags.Count());
    path->planeFlags[plane] &= ~PATH_PLANE_DISABLED;
}

uint32_t PathGetPlaneForProp(const PathState* path, uint32_t propIndex, uint32_t propLayer) {
    ASSERTMSG(path, "path");
    // Prop in the high 16 bits, layer in the low: prop 3, layer 2 gives 0x30002. A layer above
    // 0xFFFF would run into the prop's bits.
    const PathPropPlane* const found = path->staticData->propPlaneHash.Find(propIndex << 16 | propLayer);
    return found ? found->plane : 0;
}

void PathGetProp(const PathState* path, uint32_t plane, uint32_t* propIndex, uint32_t* propLayer) {
    ASSERTMSG(path, "path");
    const PathStaticData* const data = path->staticData;
    const bool known = plane < data->map.Count();
    if (!known) {
        LogPrint(2, u"PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", plane, data->mapId[0], data->mapId[1],
                 data->mapId[2], data->mapId[3]);
    }
    ASSERTMSG(propIndex && propLayer, "propIndex && propLayer");
    if (!known) {
        LogPrint(2, u"PathGetProp: mission=%d map=%d", MapIsCreated() ? MapGetId() : 0, plane);
        *propIndex = PATH_NONE;
        *propLayer = PATH_NONE;
        return;
    }
    *propIndex = data->map[plane].propIndex;
    *propLayer = data->map[plane].propLayer;
}

bool PathLocatePoint(PathState* path, const MapPoint& point) {
    ASSERTMSG(path, "path");
    MapPoint snapped;
    return PathLocateAndSnap(path, point, &snapped) != nullptr;
}

bool PathIsPointOnMap(PathState* path, const PathRect& mapRect, const MapPoint& point) {
    ASSERTMSG(path, "path");
    MapPoint snapped;
    if (!PathLocateAndSnap(path, point, &snapped))
        return false;
    // A point near the walkable area snaps onto it: only a point already
    // on it keeps its place.
    if (snapped.x != point.x || snapped.y != point.y)
        return false;
    // Only x and y go to the obstacle test, so circles count whatever the point's plane.
    return !PathIsPointInObstacle(path, mapRect, {point.x, point.y});
}
