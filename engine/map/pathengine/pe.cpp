// The inactive adapter of the outside path-finding library.

#include "engine/map/pathengine/pe.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"

#include <new>

// Keeps a map's navigation chunk as plain bytes and answers queries with nothing found. PeCreate
// makes the object, PeLoad adds a copy of the chunk, and PeGetChunk lends those bytes out until
// PeDestroy. With mesh left null, PeIsActive is false and the queries just clear their outputs.
struct PeObject {
    // The mesh the library would hold; never set, as no library is loaded.
    void* mesh = nullptr;
    TArray<uint8_t> chunk;
};

PeObject* PeCreate() {
    return new (MEM_ALLOC(sizeof(PeObject))) PeObject();
}

PeObject* PeLoad(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    PeObject* const pe = PeCreate();
    if (bytes)
        pe->chunk.AddRange((const uint8_t*)data, bytes);
    return pe;
}

void PeDestroy(PeObject* pe) {
    if (!pe)
        return;
    // PeCreate builds the object by placement new in MEM_ALLOC storage, so the destructor runs by
    // hand, freeing the chunk, before MemFree.
    pe->~PeObject();
    MemFree(pe);
}

bool PeIsActive(const PeObject* pe) {
    ASSERT(pe);
    return pe->mesh != nullptr;
}

const uint8_t* PeGetChunk(const PeObject* pe, uint32_t* bytes) {
    ASSERT(pe && bytes);
    *bytes = pe->chunk.Count();
    return pe->chunk.Data();
}

bool PeQueryAltitude(const PeObject* pe, const Coord2f&, float* altitude) {
    ASSERT(pe && altitude);
    *altitude = 0.0f;
    return false;
}

void PeWalk(const PeObject* pe, const Coord2f&, const Coord2f&, uint32_t, uint32_t, uint32_t* pathCount,
            MapPoint*) {
    ASSERT(pe && pathCount);
    *pathCount = 0;
}

void PeFindPath(const PeObject* pe, const Coord2f&, const Coord2f&, uint32_t, uint32_t* pathCount,
                MapPoint*) {
    ASSERT(pe && pathCount);
    *pathCount = 0;
}
