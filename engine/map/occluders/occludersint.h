// The occluder component's records and its ball tree, for its tests.
#pragma once

#include "engine/map/occluders/occluders.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct MapOccluder {
    uint32_t value; // read and kept; nothing uses it
    TArray<Coord3f> points = TArray<Coord3f>(21);
    Coord3f centre;
    HGrModel debugModel; // always null here
};

// A node holds up to two occluders; radius k bounds the distance from the
// centre of slot k's occluder to the centre of every occluder below child k.
struct OccNode {
    MapOccluder* planes[2];
    float radius[2];
    OccNode* child[2];
};

struct MapOccluders {
    TArray<MapOccluder*> list = TArray<MapOccluder*>(64);
    OccNode root;
    // Set whenever an occluder is added: the next query rebuilds the tree.
    bool treeDirty;
    bool debugRendering;
};

// Empties the tree and inserts the list's occluders in list order.
void IOccludersBuildTree(MapOccluders* occluders);
