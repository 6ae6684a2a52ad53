// Image scaling: cubic convolution over tiling ARGB 8888 levels.
//
// The destination is filled in strips of columns: each strip's column taps
// (four wrapped source columns and their weights) are computed once into a
// table on the stack and serve every row, each row's taps once per strip.
// That keeps divisions and modulo out of the pixel loop, needs no heap, and
// sets no limit on the width. Every sum is still formed per pixel over its
// 16 samples, row by row, exactly as the filter is defined.

#include "engine/gr/img/imgscale.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

constexpr uint32_t TAPS = 4;
constexpr uint32_t STRIP_COLUMNS = 256;
constexpr uint32_t CHANNEL_ALPHA = 3;

// The four source positions of one destination column (row) and their weights.
struct Taps {
    uint32_t index[TAPS];
    float weight[TAPS];
};

void IWeights(float t, float s, float weights[TAPS]) {
    const float t2 = t * t, t3 = t2 * t;
    weights[0] = -s * t3 + 2.0f * s * t2 - s * t;
    weights[1] = (2.0f - s) * t3 + (s - 3.0f) * t2 + 1.0f;
    weights[2] = (s - 2.0f) * t3 + (3.0f - 2.0f * s) * t2 + s * t;
    weights[3] = s * t3 - s * t2;
}

// Taps of destination position `at` along a side of sourceSize samples:
// the position is (at + 0.5) x sourceSize / destSize - 0.5, with the
// reciprocal taken once by the caller. Positions wrap around the side.
Taps IGeneralTaps(uint32_t at, uint32_t sourceSize, float reciprocal, float sharpness) {
    const float position = reciprocal * (((float)at + 0.5f) * (float)sourceSize) - 0.5f;
    const float base = std::floor(position);
    Taps taps;
    IWeights(position - base, sharpness, taps.weight);
    const int64_t first = (int64_t)base - 1;
    for (uint32_t tap = 0; tap < TAPS; ++tap) {
        int64_t index = (first + tap) % (int64_t)sourceSize;
        if (index < 0)
            index += sourceSize;
        taps.index[tap] = (uint32_t)index;
    }
    return taps;
}

// Halving: destination position i samples 2i - 1 .. 2i + 2 at t = 0.5.
Taps IHalvingTaps(uint32_t at, uint32_t sourceMask, float outer, float middle) {
    Taps taps;
    for (uint32_t tap = 0; tap < TAPS; ++tap)
        taps.index[tap] = (2 * at + tap - 1) & sourceMask;
    taps.weight[0] = outer;
    taps.weight[1] = middle;
    taps.weight[2] = middle;
    taps.weight[3] = outer;
    return taps;
}

// 0..255; not-a-number (from a degenerate filter) as 0.
float IClampChannel(float value) {
    if (!(value > 0.0f))
        return 0.0f;
    return value < 255.0f ? value : 255.0f;
}

uint8_t IRound(float value) {
    return (uint8_t)MathRoundUnsigned(value);
}

void IFilterPixel(uint8_t* out, const uint8_t* const rows[TAPS], const Taps& column, const Taps& row) {
    float weights[TAPS * TAPS];
    const uint8_t* samples[TAPS * TAPS];
    for (uint32_t r = 0; r < TAPS; ++r) {
        for (uint32_t c = 0; c < TAPS; ++c) {
            weights[r * TAPS + c] = column.weight[c] * row.weight[r];
            samples[r * TAPS + c] = rows[r] + (size_t)column.index[c] * 4;
        }
    }

    float alphaSum = 0.0f;
    for (uint32_t i = 0; i < TAPS * TAPS; ++i)
        alphaSum += weights[i] * (float)samples[i][CHANNEL_ALPHA];
    const float alpha = IClampChannel(alphaSum);
    const uint8_t roundedAlpha = IRound(alpha);
    out[CHANNEL_ALPHA] = roundedAlpha;

    const bool plain = roundedAlpha == 0 || roundedAlpha == 255;
    for (uint32_t channel = 0; channel < CHANNEL_ALPHA; ++channel) {
        float sum = 0.0f;
        if (plain) {
            for (uint32_t i = 0; i < TAPS * TAPS; ++i)
                sum += weights[i] * (float)samples[i][channel];
            out[channel] = IRound(IClampChannel(sum));
            continue;
        }
        for (uint32_t i = 0; i < TAPS * TAPS; ++i)
            sum += weights[i] * (float)(samples[i][channel] * samples[i][CHANNEL_ALPHA]);
        out[channel] = IRound(IClampChannel(sum / alpha));
    }
}

struct ScaleJob {
    uint8_t* dest;
    Coord2u destDims;
    const uint8_t* source;
    Coord2u sourceDims;
    float sharpness;
};

// Each strip of columns: its column taps, then every row.
template <class ColumnTaps, class RowTaps>
void IScaleStrips(const ScaleJob& job, ColumnTaps&& columnTaps, RowTaps&& rowTaps) {
    const size_t sourcePitch = (size_t)job.sourceDims.x * 4;
    const size_t destPitch = (size_t)job.destDims.x * 4;
    Taps columns[STRIP_COLUMNS];
    for (uint32_t stripStart = 0; stripStart < job.destDims.x; stripStart += STRIP_COLUMNS) {
        const uint32_t stripWidth = Min(STRIP_COLUMNS, job.destDims.x - stripStart);
        for (uint32_t col = 0; col < stripWidth; ++col)
            columns[col] = columnTaps(stripStart + col);
        for (uint32_t y = 0; y < job.destDims.y; ++y) {
            const Taps row = rowTaps(y);
            const uint8_t* rows[TAPS];
            for (uint32_t tap = 0; tap < TAPS; ++tap)
                rows[tap] = job.source + row.index[tap] * sourcePitch;
            uint8_t* out = job.dest + y * destPitch + (size_t)stripStart * 4;
            for (uint32_t col = 0; col < stripWidth; ++col, out += 4)
                IFilterPixel(out, rows, columns[col], row);
        }
    }
}

void IScaleGeneral(const ScaleJob& job) {
    const float reciprocalX = 1.0f / (float)job.destDims.x;
    const float reciprocalY = 1.0f / (float)job.destDims.y;
    IScaleStrips(
        job, [&](uint32_t x) { return IGeneralTaps(x, job.sourceDims.x, reciprocalX, job.sharpness); },
        [&](uint32_t y) { return IGeneralTaps(y, job.sourceDims.y, reciprocalY, job.sharpness); });
}

// The fixed weights must be the filter's own at t = 0.5, up to rounding.
bool IWeightAgrees(float fixed, float computed, float sharpness) {
    return std::fabs(fixed - computed) <= 1e-5f * (1.0f + std::fabs(sharpness));
}

void IScaleHalving(const ScaleJob& job) {
    const float outer = -job.sharpness / 8.0f;
    const float middle = (4.0f + job.sharpness) / 8.0f;
    float weights[TAPS];
    IWeights(0.5f, job.sharpness, weights);
    ASSERT(IWeightAgrees(middle, weights[2], job.sharpness));
    ASSERT(IWeightAgrees(outer, weights[3], job.sharpness));
    const uint32_t maskX = job.sourceDims.x - 1, maskY = job.sourceDims.y - 1;
    IScaleStrips(
        job, [&](uint32_t x) { return IHalvingTaps(x, maskX, outer, middle); },
        [&](uint32_t y) { return IHalvingTaps(y, maskY, outer, middle); });
}

bool IIsHalving(const Coord2u& destDims, const Coord2u& sourceDims) {
    return MathIsPow2(destDims.x) && MathIsPow2(destDims.y) && sourceDims.x == 2ull * destDims.x &&
           sourceDims.y == 2ull * destDims.y;
}

uint64_t ILevelBytes(const Coord2u& dims) {
    return (uint64_t)dims.x * dims.y * 4;
}

bool IOverlap(const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
    const uintptr_t aStart = (uintptr_t)a, bStart = (uintptr_t)b;
    return aStart < bStart + bBytes && bStart < aStart + aBytes;
}

} // namespace

bool ImgScale(void* dest, uint64_t destBytes, const Coord2u& destDims, const void* source,
              uint64_t sourceBytes, const Coord2u& sourceDims, float sharpness) {
    if (!dest || !source || !destDims.x || !destDims.y || !sourceDims.x || !sourceDims.y) {
        LogPrint(2, u"ImgScale: no image to scale from %u x %u to %u x %u", sourceDims.x, sourceDims.y,
                 destDims.x, destDims.y);
        return false;
    }
    const uint64_t destUsed = ILevelBytes(destDims), sourceUsed = ILevelBytes(sourceDims);
    if (destUsed > destBytes || sourceUsed > sourceBytes || IOverlap(dest, destUsed, source, sourceUsed)) {
        LogPrint(2,
                 u"ImgScale: levels of %u x %u and %u x %u pixels do not fit apart in buffers of %llu and "
                 u"%llu bytes",
                 destDims.x, destDims.y, sourceDims.x, sourceDims.y, (unsigned long long)destBytes,
                 (unsigned long long)sourceBytes);
        return false;
    }
    if (!(std::fabs(sharpness) <= IMG_SCALE_SHARPNESS_MAX)) {
        LogPrint(2, u"ImgScale: sharpness %f is refused", (double)sharpness);
        return false;
    }

    const ScaleJob job{static_cast<uint8_t*>(dest), destDims, static_cast<const uint8_t*>(source), sourceDims,
                       sharpness};
    if (IIsHalving(destDims, sourceDims))
        IScaleHalving(job);
    else
        IScaleGeneral(job);
    return true;
}
