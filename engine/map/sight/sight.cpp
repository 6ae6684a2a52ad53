// The line-of-sight record: made empty, imported from a loaded block, and
// the modes of the props' placements.
//
// The import is the one place that reads the tables as outside data. It
// checks every offset once, so that the queries may read the tables without
// bounds checks of their own:
// - the tree's nodes lie one after the other and fill chunk 0 exactly;
//   every child offset names a node after its parent, and no node is the
//   child of two: the nodes form one tree, and a walk visits each at most
//   once per query;
// - every listed placement index is below the placement count;
// - every placement's model, the model's solid offsets and every solid's
//   planes lie inside chunk 2.

#include "engine/map/sight/sightint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "engine/map/services/mapchunk.h"

#include <algorithm>
#include <cstring>

namespace {

MapSight* NewSight(const uint32_t identifier[4], const float rect[4]) {
    MapSight* const sight = new MapSight;
    std::memcpy(sight->identifier, identifier, sizeof(sight->identifier));
    std::memcpy(sight->rect, rect, sizeof(sight->rect));
    sight->queryCount = 0;
    return sight;
}

// Whether the node records tile the table, each child after its parent and
// no node the child of two, and every listed index names a placement.
bool CheckTree(const TArray<uint8_t>& tree, uint32_t placementCount) {
    const uint64_t size = tree.Count();
    TArray<uint32_t> starts;
    for (uint64_t offset = 0; offset < size;) {
        if (offset + ST_NODE_BYTES > size)
            return false;
        const uint8_t* const node = tree.Data() + offset;
        const uint64_t count = ByteLoadLe32(node + 12);
        const uint64_t end = offset + ST_NODE_BYTES + 4 * count;
        if (end > size)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (ByteLoadLe32(node + ST_NODE_BYTES + 4 * i) >= placementCount)
                return false;
        }
        starts.Add((uint32_t)offset);
        offset = end;
    }
    TArray<uint8_t> isChild;
    isChild.SetCount(starts.Count());
    isChild.Zero(0, starts.Count());
    for (uint32_t index = 0; index < starts.Count(); ++index) {
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t child = ByteLoadLe32(tree.Data() + starts[index] + 4 * side);
            if (!child)
                continue;
            const uint32_t* const found = std::lower_bound(starts.begin(), starts.end(), child);
            if (found == starts.end() || *found != child || child <= starts[index])
                return false;
            const uint32_t at = (uint32_t)(found - starts.begin());
            if (isChild[at])
                return false;
            isChild[at] = 1;
        }
    }
    return true;
}

// Whether a model record and every solid it names lie inside the table.
bool CheckModel(const TArray<uint8_t>& models, uint32_t offset) {
    const uint64_t size = models.Count();
    if ((uint64_t)offset + 4 > size)
        return false;
    const uint8_t* const model = models.Data() + offset;
    const uint64_t solids = ByteLoadLe32(model);
    if (offset + 4 + 4 * solids > size)
        return false;
    for (uint64_t s = 0; s < solids; ++s) {
        const uint64_t solid = ByteLoadLe32(model + 4 + 4 * s);
        if (solid + ST_SOLID_HEADER_BYTES > size)
            return false;
        const uint64_t planes = ByteLoadLe32(models.Data() + solid + 4);
        if (solid + ST_SOLID_HEADER_BYTES + ST_PLANE_BYTES * planes > size)
            return false;
    }
    return true;
}

bool ReadChunk(CByteReader* cursor, uint32_t tag, TArray<uint8_t>* table) {
    uint32_t length = 0;
    if (!MapChunkRead(MAP_STAGE_BLOAT, cursor, tag, &length))
        return false;
    const uint8_t* const payload = cursor->ReadSpan(length);
    if (!payload)
        return false;
    table->Assign(payload, length);
    return true;
}

bool ReadPlacements(CByteReader* cursor, MapSight* sight) {
    TArray<uint8_t> bytes;
    if (!ReadChunk(cursor, ST_CHUNK_PLACEMENTS, &bytes) || bytes.Count() % ST_PLACEMENT_BYTES)
        return false;
    const uint32_t count = bytes.Count() / ST_PLACEMENT_BYTES;
    sight->placements.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* const record = bytes.Data() + (size_t)index * ST_PLACEMENT_BYTES;
        StPlacement& placement = sight->placements[index];
        placement.model = ByteLoadLe32(record);
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t k = 0; k < 4; ++k)
                placement.rows[row][k] = ByteLoadLeF32(record + 4 + 16 * row + 4 * k);
        }
        placement.id = ByteLoadLe32(record + 52);
    }
    return true;
}

bool CheckPlacements(const MapSight& sight) {
    for (const StPlacement& placement : sight.placements) {
        if (!CheckModel(sight.models, placement.model))
            return false;
    }
    return true;
}

void IndexIds(MapSight* sight) {
    uint32_t withId = 0;
    for (const StPlacement& placement : sight->placements)
        withId += placement.id != ST_NO_ID;
    sight->idEntries.SetCount(withId);
    uint32_t next = 0;
    for (uint32_t index = 0; index < sight->placements.Count(); ++index) {
        const uint32_t id = sight->placements[index].id;
        if (id == ST_NO_ID)
            continue;
        StIdEntry* const entry = &sight->idEntries[next++];
        entry->id = id;
        entry->placement = index;
        sight->ids.Insert(entry, HashDword(id));
    }
}

bool ReadBlock(uint32_t bytes, const void* data, MapSight* sight) {
    CByteReader cursor(data, bytes);
    const uint32_t magic = cursor.ReadLe32();
    const uint32_t version = cursor.ReadLe32();
    if (cursor.Failed() || magic != ST_MAGIC || version != ST_VERSION) {
        LogPrint(2, u"Sight data: bad header (magic 0x%08x, version %u)", magic, version);
        return false;
    }
    uint32_t endLength = 0;
    if (!ReadChunk(&cursor, ST_CHUNK_TREE, &sight->tree) || !ReadPlacements(&cursor, sight) ||
        !ReadChunk(&cursor, ST_CHUNK_MODELS, &sight->models) ||
        !MapChunkRead(MAP_STAGE_BLOAT, &cursor, MAP_CHUNK_TAG_END, &endLength)) {
        LogPrint(2, u"Sight data: chunks damaged");
        return false;
    }
    if (!CheckTree(sight->tree, sight->placements.Count()) || !CheckPlacements(*sight)) {
        LogPrint(2, u"Sight data: tables damaged");
        return false;
    }
    return true;
}

} // namespace

MapSight* StCreate(const uint32_t identifier[4], const float rect[4]) {
    ASSERT(identifier && rect);
    return NewSight(identifier, rect);
}

MapSight* StImport(const uint32_t identifier[4], const float rect[4], uint32_t bytes, const void* data) {
    ASSERT(identifier && rect);
    ASSERTMSG(data || !bytes, "bloatData || !bloatDataLength");
    MapSight* const sight = NewSight(identifier, rect);
    if (!ReadBlock(bytes, data, sight)) {
        StDestroy(sight);
        return nullptr;
    }
    IndexIds(sight);
    const uint32_t count = sight->placements.Count();
    sight->stamps.SetCount(count);
    sight->stamps.Zero(0, count);
    sight->modes.SetCount(count);
    sight->modes.Zero(0, count);
    return sight;
}

void StDestroy(MapSight* sight) {
    if (!sight)
        return;
    // The hash unlinks its entries before the array that holds them goes.
    while (StIdEntry* const entry = sight->ids.Head())
        sight->ids.Remove(entry);
    delete sight;
}

void StSetPropMode(MapSight* sight, uint32_t propId, uint32_t mode) {
    ASSERTMSG(sight, "sight");
    const StIdEntry* const entry =
        sight->ids.Find(HashDword(propId), [propId](const StIdEntry& e) { return e.id == propId; });
    if (entry)
        sight->modes[entry->placement] = mode;
}
