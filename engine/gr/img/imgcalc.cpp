// Level counts and sizes.

#include "engine/gr/img/imgcalc.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

// One side of a level: levels past the 32nd have no shift that would give it.
uint32_t ILevelSide(uint32_t side, uint32_t level) {
    if (level >= 32)
        return 1;
    return Max(1u, side >> level);
}

uint64_t IRoundUp(uint64_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    return (value + multiple - 1) & ~(uint64_t)(multiple - 1);
}

} // namespace

uint32_t ImgCalcLevelCount(const Coord2u& dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t larger = Max(dims.x, dims.y);
    const uint32_t high = MathHighBitPos(larger);
    uint32_t count = high + 1;
    // Past a power of two, the nearer power (halfway rounding up) decides.
    if (!MathIsPow2(larger) && (larger >> (high - 1) & 1))
        ++count;
    return count;
}

Coord2u ImgCalcLevelDims(const Coord2u& dims, uint32_t level) {
    return Coord2u{ILevelSide(dims.x, level), ILevelSide(dims.y, level)};
}

uint64_t ImgCalcLevelSize(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims, uint32_t level) {
    const uint64_t width = IRoundUp(ILevelSide(dims.x, level), blockSize.x);
    const uint64_t height = IRoundUp(ILevelSide(dims.y, level), blockSize.y);
    // Three 33-bit factors at most: exact in 128 bits, then saturated.
    const unsigned __int128 bytes = (unsigned __int128)bitCount * width * height / 8;
    return bytes > UINT64_MAX ? UINT64_MAX : (uint64_t)bytes;
}

uint64_t ImgCalcFormatLevelSize(uint32_t format, const Coord2u& dims, uint32_t level) {
    return ImgCalcLevelSize(ImgFmtGetBitsPerPixel(format), ImgFmtGetBlockSize(format), dims, level);
}
