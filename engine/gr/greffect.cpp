// Colour ramps of the layer's effect objects.

#include "engine/gr/greffectint.h"

#include "base/os/err.h"
#include "base/rtl/math.h"

#include <cmath>

namespace {

uint32_t LerpByte(uint32_t from, uint32_t to, float fraction) {
    const float value = (float)from + ((float)to - (float)from) * fraction;
    return MathRoundUnsigned(value);
}

} // namespace

uint32_t IGrEffectSampleColor(uint32_t keyCount, const float times[], const uint32_t colors[], float t) {
    ASSERT(keyCount);
    uint32_t key = 0;
    while (key + 1 < keyCount && times[key + 1] < t)
        ++key;
    if (key + 1 == keyCount || !(t > times[key]))
        return colors[key];
    const float span = times[key + 1] - times[key];
    float fraction = span > 0.0f ? (t - times[key]) / span : 1.0f;
    if (!(fraction >= 0.0f))
        fraction = 0.0f;
    if (fraction > 1.0f)
        fraction = 1.0f;
    uint32_t color = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t from = (colors[key] >> shift) & 0xFF;
        const uint32_t to = (colors[key + 1] >> shift) & 0xFF;
        color |= LerpByte(from, to, fraction) << shift;
    }
    return color;
}

uint32_t IGrEffectTableIndex(float age, float rate, uint32_t count) {
    ASSERT(count);
    // In double, so that no product of a long life and a fast ramp reaches
    // past what the conversion holds.
    const double index = std::nearbyint((double)age * (double)rate);
    if (!(index > 0.0))
        return 0;
    if (index >= (double)(count - 1))
        return count - 1;
    return (uint32_t)index;
}
