// The collision record, for the module and its tests.
#pragma once

#include "engine/map/collision/collision.h"

struct CollisionPoint {
    float x, y;
    uint8_t flags;
};

struct CollisionPolygon {
    uint32_t index;
    uint32_t pointCount;
    uint32_t firstPoint; // index into the record's points
};

struct MapCollision {
    TArray<CollisionPolygon> polygons{64};
    TArray<CollisionPoint> points{21};
};
