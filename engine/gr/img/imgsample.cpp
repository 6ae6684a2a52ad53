// Sampling of DXT5 alpha.

#include "engine/gr/img/imgsample.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"

namespace {

constexpr uint32_t SAMPLE_BLOCK_BYTES = 16;

// One value of an interpolated alpha half. The six-step form rounds with + 3
// here, where the block decoders add 2: sampled values are what the terrain
// has always read, so the two stay apart.
uint32_t SampleInterpolatedAlpha(uint32_t a0, uint32_t a1, uint32_t index) {
    if (index == 0)
        return a0;
    if (index == 1)
        return a1;
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index == 6)
        return 0;
    if (index == 7)
        return 0xFF;
    return ((6 - index) * a0 + (index - 1) * a1 + 3) / 5;
}

// A coordinate of 0 to 1 to a texel of 0 to extent - 1.
uint32_t SampleTexel(float coord, uint32_t extent) {
    return MathFloorUnsigned(coord * (float)(extent - 1));
}

} // namespace

uint32_t ImgSampleDxt5Alpha(const void* bits, uint32_t format, const Coord2u& dims, const Coord2f& uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);

    const uint32_t x = SampleTexel(uv.x, dims.x);
    const uint32_t y = SampleTexel(uv.y, dims.y);
    const uint64_t blocksPerRow = ((uint64_t)dims.x + 3) / 4;
    const uint64_t block = (uint64_t)(y / 4) * blocksPerRow + x / 4;
    const uint8_t* alphaHalf = (const uint8_t*)bits + block * SAMPLE_BLOCK_BYTES;
    const uint32_t texel = (y % 4) * 4 + x % 4;
    const uint64_t indices = ByteLoadLe64(alphaHalf) >> 16;
    const uint32_t index = (uint32_t)(indices >> (3 * texel)) & 7;
    return SampleInterpolatedAlpha(alphaHalf[0], alphaHalf[1], index);
}
