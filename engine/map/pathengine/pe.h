// The adapter of the outside path-finding library: a map may carry a chunk
// (kind 22) with a navigation mesh for that vendor's library, and while an
// adapter holds a loaded mesh the facade sends walks, routes and altitudes
// to it instead of the own path map and terrain.
//
// That library exists for one platform only, and loading a module by the
// name a data file asks for would run whatever code lies under that name:
// this adapter never loads anything. Every adapter is inactive, whatever
// bytes it is given; it keeps the chunk's bytes for the map's life (the
// bloat copies the chunk as it stands), and its queries answer as for a
// point off the mesh, so the own path code answers everything.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

struct MapPoint;
struct PeObject;

// An adapter without a mesh.
PeObject* PeCreate();
// An adapter for a chunk's bytes (none when bytes is 0): kept, never
// loaded into a library, so the adapter is inactive and valid.
PeObject* PeLoad(uint32_t bytes, const void* data);
// Null is allowed.
void PeDestroy(PeObject* pe);

// Whether a mesh is loaded: the facade then asks the adapter.
bool PeIsActive(const PeObject* pe);
// The chunk's bytes as given to PeLoad (none for PeCreate).
const uint8_t* PeGetChunk(const PeObject* pe, uint32_t* bytes);

// The ground's altitude at the point: false and 0 off the mesh.
bool PeQueryAltitude(const PeObject* pe, const Coord2f& point, float* altitude);
// A walk from start along move (not normalised), mode 0 sliding along the
// edge met, any other stopping at it: at most two points. None off the mesh.
void PeWalk(const PeObject* pe, const Coord2f& start, const Coord2f& move, uint32_t mode, uint32_t maxCount,
            uint32_t* pathCount, MapPoint points[]);
// The library's shortest route for the shape, at most maxCount points;
// none when either end lies off the mesh.
void PeFindPath(const PeObject* pe, const Coord2f& start, const Coord2f& goal, uint32_t maxCount,
                uint32_t* pathCount, MapPoint points[]);
