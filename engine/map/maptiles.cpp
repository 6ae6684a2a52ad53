// The path overlay's picture of the walkable tiles.
//
// The tile map is scaled onto the image in whole units: in a grid where a
// tile is dstDims wide and a pixel srcDims wide, both span the same length,
// so the area a tile covers of a pixel is an exact integer and no pixel's
// shade depends on rounding in floating point.

#include "engine/map/map.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

constexpr uint16_t RED_FULL = 0x7800;
constexpr uint32_t RED_SHIFT = 11;
// A walkable tile's weight: 256 keeps the average's fraction for rounding.
constexpr uint64_t TILE_WEIGHT = 256;

uint64_t Overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
    const uint64_t lo = a0 > b0 ? a0 : b0;
    const uint64_t hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

uint16_t ScalePixel(const Coord2u& srcDims, const uint8_t src[], const Coord2u& dstDims, uint32_t x,
                    uint32_t y) {
    // Pixel x spans [x * srcDims.x, (x + 1) * srcDims.x) of the common grid.
    const uint64_t px0 = (uint64_t)x * srcDims.x;
    const uint64_t px1 = px0 + srcDims.x;
    const uint64_t py0 = (uint64_t)y * srcDims.y;
    const uint64_t py1 = py0 + srcDims.y;
    const uint32_t tx0 = (uint32_t)(px0 / dstDims.x);
    const uint32_t tx1 = (uint32_t)((px1 + dstDims.x - 1) / dstDims.x);
    const uint32_t ty0 = (uint32_t)(py0 / dstDims.y);
    const uint32_t ty1 = (uint32_t)((py1 + dstDims.y - 1) / dstDims.y);
    uint64_t sum = 0;
    for (uint32_t ty = ty0; ty < ty1 && ty < srcDims.y; ++ty) {
        const uint64_t height = Overlap(py0, py1, (uint64_t)ty * dstDims.y, (uint64_t)(ty + 1) * dstDims.y);
        for (uint32_t tx = tx0; tx < tx1 && tx < srcDims.x; ++tx) {
            if (!src[(size_t)ty * srcDims.x + tx])
                continue;
            const uint64_t width =
                Overlap(px0, px1, (uint64_t)tx * dstDims.x, (uint64_t)(tx + 1) * dstDims.x);
            sum += TILE_WEIGHT * width * height;
        }
    }
    const uint64_t area = (uint64_t)srcDims.x * srcDims.y;
    const uint64_t average = (sum + area / 2) / area;
    const uint64_t level = (average * 15 + 128) >> 8;
    return (uint16_t)(level << RED_SHIFT);
}

} // namespace

void MapScaleTiles(const Coord2u& srcDims, const uint8_t src[], const Coord2u& dstDims, uint16_t dst[]) {
    ASSERT(src && dst);
    ASSERT(srcDims.x && srcDims.y);
    ASSERTMSG(dstDims.x >= srcDims.x && dstDims.y >= srcDims.y,
              "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERTMSG(MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y),
              "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    if (dstDims.x == srcDims.x && dstDims.y == srcDims.y) {
        const size_t count = (size_t)srcDims.x * srcDims.y;
        for (size_t index = 0; index < count; ++index)
            dst[index] = src[index] ? RED_FULL : 0;
        return;
    }
    for (uint32_t y = 0; y < dstDims.y; ++y) {
        for (uint32_t x = 0; x < dstDims.x; ++x)
            dst[(size_t)y * dstDims.x + x] = ScalePixel(srcDims, src, dstDims, x, y);
    }
}
