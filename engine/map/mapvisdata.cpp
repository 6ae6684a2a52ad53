// The "VisData" block: occluder heights per chunk that raise the ground's
// block tops in the visibility sweep.
//
// Layout, little-endian: u32 magic "VISD", u32 0, f32 height offset, u32 n,
// then n bytes of height data: one u32 offset per chunk of the map rect, row
// by row (0xFFFFFFFF: no record), each pointing into the height data at
// f32 base, f32 scale and a byte stream over the chunk's 256 blocks row by
// row. A byte d gives the height base + d * scale (0: no occluder); a byte
// equal to the one before it is followed by a count of further blocks that
// take it, after which the comparison starts over.
//
// The block comes from map files: every record is walked once when read,
// so that applying one later cannot leave its stream or its 256 blocks.

#include "engine/map/mapvis.h"
#include "engine/map/mapvisint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t VIS_DATA_MAGIC = 0x44534956;
constexpr uint32_t NO_RECORD = 0xFFFFFFFFu;
constexpr uint32_t CHUNK_BLOCKS = 256;
constexpr float CHUNK_WORLD_SIZE = 3072.0f;
// A map rect of more chunks than this per side is refused before it gets
// here; the bound keeps the table's size arithmetic small.
constexpr float MAX_CHUNKS = 4096.0f;

uint32_t IReadLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

float IReadFloat(const uint8_t* p) {
    const uint32_t bits = IReadLe32(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Walks a record's stream; calls apply for every block of a non-zero byte.
// False when the record or its stream leaves the data or does not describe
// exactly 256 blocks.
template <typename F>
bool IWalkRecord(const uint8_t* heights, uint32_t count, uint32_t offset, F apply) {
    if ((uint64_t)offset + 8 > count)
        return false;
    const float base = IReadFloat(heights + offset);
    const float scale = IReadFloat(heights + offset + 4);
    if (!std::isfinite(base) || !std::isfinite(scale))
        return false;
    uint32_t at = offset + 8;
    uint32_t block = 0;
    int32_t previous = -1;
    while (block < CHUNK_BLOCKS) {
        if (at >= count)
            return false;
        const uint8_t d = heights[at++];
        const float height = base + (float)d * scale;
        if (d)
            apply(block, height);
        ++block;
        if ((int32_t)d != previous) {
            previous = d;
            continue;
        }
        if (at >= count)
            return false;
        const uint32_t repeat = heights[at++];
        if (block + repeat > CHUNK_BLOCKS)
            return false;
        for (uint32_t k = 0; k < repeat; ++k, ++block)
            if (d)
                apply(block, height);
        previous = -1;
    }
    return true;
}

} // namespace

MapVisData* MapVisDataRead(const float rect[4], uint32_t bytes, const void* data) {
    ASSERT(rect);
    CByteReader reader(data, bytes);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t zero = reader.ReadLe32();
    const uint32_t offsetBits = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    float heightOffset;
    memcpy(&heightOffset, &offsetBits, sizeof(heightOffset));
    if (reader.Failed() || magic != VIS_DATA_MAGIC || zero != 0 || !std::isfinite(heightOffset)) {
        LogPrint(2, u"Map visibility data: bad header; the map has none.");
        return nullptr;
    }
    const float width = std::ceil((rect[2] - rect[0]) / CHUNK_WORLD_SIZE);
    const float height = std::ceil((rect[3] - rect[1]) / CHUNK_WORLD_SIZE);
    if (!(width >= 0.0f && width <= MAX_CHUNKS && height >= 0.0f && height <= MAX_CHUNKS)) {
        LogPrint(2, u"Map visibility data: the map rect has no chunk grid; the map has none.");
        return nullptr;
    }
    const uint32_t cols = (uint32_t)width;
    const uint32_t rows = (uint32_t)height;
    const uint64_t tableBytes = (uint64_t)cols * rows * 4;
    if ((uint64_t)count > (uint64_t)bytes - 16 || tableBytes > count) {
        LogPrint(2, u"Map visibility data: %u bytes of heights do not hold %u x %u chunks; the map has none.",
                 count, cols, rows);
        return nullptr;
    }
    MapVisData* const vis = (MapVisData*)MEM_ALLOC(sizeof(MapVisData));
    new (vis) MapVisData;
    vis->cols = cols;
    vis->rows = rows;
    vis->heightOffset = heightOffset;
    vis->heights.Assign((const uint8_t*)data + 16, count);
    const uint8_t* const heights = vis->heights.Data();
    vis->offsets.SetCount(cols * rows);
    for (uint32_t chunk = 0; chunk < cols * rows; ++chunk) {
        const uint32_t offset = IReadLe32(heights + 4 * chunk);
        vis->offsets[chunk] = offset;
        if (offset == NO_RECORD || IWalkRecord(heights, count, offset, [](uint32_t, float) {}))
            continue;
        LogPrint(2, u"Map visibility data: the record of chunk (%u, %u) is damaged; it is dropped.",
                 chunk % cols, chunk / cols);
        vis->offsets[chunk] = NO_RECORD;
    }
    IMapVisSetHeightOffset(heightOffset);
    return vis;
}

void MapVisDataFree(MapVisData* data) {
    if (!data)
        return;
    data->~MapVisData();
    MemFree(data);
}

void MapVisDataApplyChunk(const MapVisData* data, const Coord2u& chunk, float blocks[256][2]) {
    ASSERT(data && blocks);
    if (chunk.x >= data->cols || chunk.y >= data->rows)
        return;
    const uint8_t* const heights = data->heights.Data();
    const uint32_t offset = data->offsets[chunk.y * data->cols + chunk.x];
    if (offset == NO_RECORD)
        return;
    const bool whole = IWalkRecord(heights, data->heights.Count(), offset, [&](uint32_t block, float height) {
        float& top = blocks[block][0];
        top = height < top ? height : top;
    });
    ASSERTMSG(whole, "height == heightTerm");
}
