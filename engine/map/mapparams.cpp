// Map parameters. The rect comes from outside data and sizes the terrain
// that is built over it, so it is held to what the terrain can take before
// anything sees it.

#include "engine/map/mapparams.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

// The widest side a map may have: the terrain's cell limit.
constexpr double MAX_SIDE = (double)MAP_MAX_CELLS * MAP_CELL_DIMS;

// The map lies within one widest side of the origin (a created map is centred
// on it): the components count cells from world coordinates in floats and
// round them with the runtime's helpers, which stay exact and in range there.
bool IsSideValid(float low, float high) {
    if (!std::isfinite(low) || !std::isfinite(high) || high < low)
        return false;
    if (std::fabs(low) > MAX_SIDE || std::fabs(high) > MAX_SIDE)
        return false;
    return (double)high - (double)low <= MAX_SIDE;
}

} // namespace

void MapParamsCreate(MapParams* params, const Coord2f& size) {
    ASSERT(params);
    const Coord2f dims = size;
    ASSERT(dims.x >= 0 && dims.y >= 0 && dims.x <= (float)MAX_SIDE && dims.y <= (float)MAX_SIDE);
    const int chunksX = MathRoundInt(dims.x / MAP_CHUNK_DIMS);
    const int chunksY = MathRoundInt(dims.y / MAP_CHUNK_DIMS);
    ASSERTMSG((float)(chunksX * (int)MAP_CHUNK_DIMS) == dims.x, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERTMSG((float)(chunksY * (int)MAP_CHUNK_DIMS) == dims.y, "chunkDims.y * CHUNK_DIMS == dims.y");
    const int side = (int)MAP_CHUNK_DIMS;
    params->rect[0] = (float)(-(chunksX / 2) * side);
    params->rect[1] = (float)(-(chunksY / 2) * side);
    params->rect[2] = (float)((chunksX - chunksX / 2) * side);
    params->rect[3] = (float)((chunksY - chunksY / 2) * side);
    params->flags = 3u << MAP_PARAMS_VERSION_SHIFT | MAP_PARAMS_FLAG_NEW_FORMAT;
    for (uint32_t& word : params->identifier)
        word = 0;
}

bool MapParamsRead(MapParams* params, const char16_t filename[], uint32_t bytes, const void* data) {
    ASSERT(params);
    ASSERT(filename);
    ASSERT(filename[0]);
    CByteReader reader(data, bytes);
    if (bytes < MAP_PARAMS_BYTES || reader.ReadLe32() != MAP_PARAMS_MAGIC ||
        reader.ReadU8() != MAP_PARAMS_VERSION)
        return false;
    MapParams read;
    for (float& side : read.rect)
        side = reader.ReadLeF32();
    read.flags = reader.ReadLe32();
    for (uint32_t& word : read.identifier)
        word = reader.ReadLe32();
    ASSERT(!reader.Failed());
    if (!IsSideValid(read.rect[0], read.rect[2]) || !IsSideValid(read.rect[1], read.rect[3]))
        return false;

    if (!MapParamsGetVersion(read))
        read.flags |= 1u << MAP_PARAMS_VERSION_SHIFT;
    if (MapParamsGetVersion(read) > 2)
        read.flags |= MAP_PARAMS_FLAG_NEW_FORMAT;
    // Keyed to the file, so that two maps sharing a block still have their
    // own path and sight data.
    const uint32_t key = StrHashI(filename + 1) * 2 ^ StrHashI(filename);
    for (uint32_t& word : read.identifier)
        word ^= key;
    *params = read;
    return true;
}
