// The occluder component: its block, its ball tree and the query near the
// camera.
//
// The tree is rebuilt on the first query after occluders were added, in the
// list's order, so the same block always gives the same tree. A query
// reports an occluder when its centre is in range and descends into a
// child only when the child's ball can reach the range; the tree may be as
// deep as the occluders are many (a row of them builds a list), so it is
// walked with a stack of its own rather than by recursion.

#include "engine/map/occluders/occludersint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "engine/map/services/mapchunk.h"

#include <cmath>

namespace {

constexpr uint32_t TAG_OCCLUDERS = 0;
// Sub-chunk headers of this block are short at every stage.
constexpr uint32_t HEADER_STAGE = MAP_STAGE_STRIP;
// The fixed part of a record: point count and value.
constexpr uint32_t RECORD_HEAD_BYTES = 5;
constexpr uint32_t POINT_BYTES = 12;
constexpr uint32_t WALK_GROWTH = 32;

float DistanceSq(const Coord3f& a, const Coord3f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// An exact root: the fast one of the maths library could make a ball smaller
// than what it holds, and the query would miss occluders.
float Root(float value) {
    return std::sqrt(value);
}

Coord3f Mean(const TArray<Coord3f>& points) {
    Coord3f sum = {0.0f, 0.0f, 0.0f};
    for (const Coord3f& point : points) {
        sum.x += point.x;
        sum.y += point.y;
        sum.z += point.z;
    }
    const float count = (float)points.Count();
    return {sum.x / count, sum.y / count, sum.z / count};
}

void ClearNode(OccNode* node) {
    *node = {};
}

void FreeBelow(OccNode* root) {
    TArray<OccNode*> pending(WALK_GROWTH);
    for (OccNode* child : root->child) {
        if (child)
            pending.Add(child);
    }
    while (pending.Count()) {
        OccNode* const node = pending.Pop();
        for (OccNode* child : node->child) {
            if (child)
                pending.Add(child);
        }
        delete node;
    }
    ClearNode(root);
}

void Insert(OccNode* root, MapOccluder* occluder) {
    for (OccNode* node = root;;) {
        if (!node->planes[0]) {
            node->planes[0] = occluder;
            return;
        }
        if (!node->planes[1]) {
            node->planes[1] = occluder;
            return;
        }
        ASSERTMSG(node->planes[0], "m_planes[0]");
        const float d0 = DistanceSq(occluder->centre, node->planes[0]->centre);
        const float d1 = DistanceSq(occluder->centre, node->planes[1]->centre);
        // Ties go to the second branch.
        const uint32_t branch = d0 < d1 ? 0 : 1;
        const float d = branch == 0 ? d0 : d1;
        if (!node->child[branch]) {
            node->child[branch] = new OccNode;
            ClearNode(node->child[branch]);
        }
        if (node->radius[branch] * node->radius[branch] < d)
            node->radius[branch] = Root(d);
        node = node->child[branch];
    }
}

// One record: false when it does not fit. A record without points is
// skipped and counted.
bool ReadOccluder(CByteReader* reader, MapOccluders* occluders, uint32_t* skipped) {
    const uint32_t pointCount = reader->ReadU8();
    const uint32_t value = reader->ReadLe32();
    if (reader->Failed() || (uint64_t)pointCount * POINT_BYTES > reader->Remaining())
        return false;
    if (!pointCount) {
        ++*skipped;
        return true;
    }
    MapOccluder* const occluder = new MapOccluder;
    occluder->value = value;
    occluder->debugModel = nullptr;
    occluder->points.Reserve(pointCount);
    for (uint32_t index = 0; index < pointCount; ++index) {
        Coord3f point;
        point.x = reader->ReadLeF32();
        point.y = reader->ReadLeF32();
        point.z = reader->ReadLeF32();
        occluder->points.Add(point);
    }
    occluder->centre = Mean(occluder->points);
    occluders->list.Add(occluder);
    occluders->treeDirty = true;
    return true;
}

bool ReadBlock(CByteReader* reader, MapOccluders* occluders) {
    if (reader->ReadLe32() != OCC_MAGIC || reader->ReadLe32() != OCC_VERSION || reader->Failed())
        return false;
    if (!MapChunkRead(HEADER_STAGE, reader, TAG_OCCLUDERS, nullptr))
        return false;
    const uint32_t count = reader->ReadLe16();
    if (reader->Failed() || (uint64_t)count * RECORD_HEAD_BYTES > reader->Remaining())
        return false;
    occluders->list.Reserve(occluders->list.Count() + count);
    uint32_t skipped = 0;
    for (uint32_t index = 0; index < count; ++index) {
        if (!ReadOccluder(reader, occluders, &skipped))
            return false;
    }
    if (!MapChunkRead(HEADER_STAGE, reader, MAP_CHUNK_TAG_END, nullptr))
        return false;
    if (skipped)
        LogPrint(2, u"Map occluders: %u records without points skipped", skipped);
    return true;
}

// A stack frame of the query's walk: the node and the slot it is at.
struct Visit {
    const OccNode* node;
    uint32_t slot;
};

} // namespace

void IOccludersBuildTree(MapOccluders* occluders) {
    FreeBelow(&occluders->root);
    for (MapOccluder* occluder : occluders->list)
        Insert(&occluders->root, occluder);
    occluders->treeDirty = false;
}

MapOccluders* OccludersCreate() {
    MapOccluders* const occluders = new MapOccluders;
    ClearNode(&occluders->root);
    occluders->treeDirty = true;
    occluders->debugRendering = false;
    return occluders;
}

MapOccluders* OccludersLoad(uint32_t bytes, const void* data) {
    MapOccluders* const occluders = OccludersCreate();
    CByteReader reader(data, bytes);
    if (!ReadBlock(&reader, occluders)) {
        LogPrint(2, u"Map occluder block is malformed");
        OccludersDestroy(occluders);
        return nullptr;
    }
    return occluders;
}

void OccludersDestroy(MapOccluders* occluders) {
    ASSERT(occluders);
    for (MapOccluder* occluder : occluders->list) {
        HandleCloseSafe((HHandle)occluder->debugModel);
        delete occluder;
    }
    FreeBelow(&occluders->root);
    delete occluders;
}

void OccludersQuery(MapOccluders* occluders, const Coord3f& point, TArray<Coord3f>* points, uint32_t* count) {
    ASSERT(occluders && points && count);
    if (occluders->treeDirty)
        IOccludersBuildTree(occluders);
    *count = 0;
    const float range = OCC_QUERY_RANGE;
    TArray<Visit> walk(WALK_GROWTH);
    walk.Add({&occluders->root, 0});
    while (walk.Count()) {
        Visit& visit = walk.Last();
        if (visit.slot == 2) {
            walk.Pop();
            continue;
        }
        const OccNode* const node = visit.node;
        const uint32_t slot = visit.slot++;
        const MapOccluder* const occluder = node->planes[slot];
        if (!occluder)
            continue;
        const float distanceSq = DistanceSq(point, occluder->centre);
        if (distanceSq <= range * range) {
            points->AddRange(occluder->points.Data(), occluder->points.Count());
            ++*count;
        }
        // The child's subtree is walked before the next slot: the walk may
        // grow the stack, so visit is not used past this point.
        const OccNode* const child = node->child[slot];
        if (child && Root(distanceSq) <= range + node->radius[slot])
            walk.Add({child, 0});
    }
}

void OccludersAddDebugModels(const MapOccluders* occluders, TArray<HGrModel>* models) {
    ASSERT(occluders && models);
    if (!occluders->debugRendering)
        return;
    for (const MapOccluder* occluder : occluders->list) {
        if (occluder->debugModel)
            models->Add(occluder->debugModel);
    }
}

void OccludersDump() {
    LogPrint(0, u"Occlusion plane rendering is only enabled for Dev. build versions.");
}
