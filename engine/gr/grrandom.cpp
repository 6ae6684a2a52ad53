// Random numbers of the effects.

#include "engine/gr/grrandom.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "base/rtl/random.h"

#include <cmath>

namespace {

// Turns draws of RandomRand, 0 to 32767, into floats and vectors for the effects. A {min, max}
// pair is checked and converted to {min, extent}, and the scalar and vector functions work from
// that form. The vector functions repeat their draws until a point falls inside a ball, so the
// count of numbers a call takes from the generator varies.
constexpr float RAND_SCALE = 32767.0f;
// 2 / 32767: a draw spread over [-1, 1].
constexpr float RAND_UNIT_SPREAD = 6.103702e-05f;

} // namespace

// The difference is tested too: -3e38 and 3e38 are both finite, but their extent overflows to
// infinity.
bool GrFloatRangeIsValid(const float minMax[2]) {
    return std::isfinite(minMax[0]) && std::isfinite(minMax[1]) && minMax[0] <= minMax[1] &&
           std::isfinite(minMax[1] - minMax[0]);
}

GrFloatRange GrFloatRangeFromMinMax(const float minMax[2]) {
    ASSERTMSG(minMax[0] <= minMax[1], "range.min <= range.max");
    return GrFloatRange{minMax[0], minMax[1] - minMax[0]};
}

float GrFloatRangeRandom(const GrFloatRange& range) {
    if (range.extent == 0)
        return range.min;
    // Both ends can be drawn: {min 2, extent 4} gives 2 for a draw of 0 and 6 for 32767.
    return range.min + (float)RandomRand() * range.extent / RAND_SCALE;
}

void GrRandomVectorInRange(float out[3], const GrFloatRange& range) {
    if (range.min != 0) {
        // A direction from the unit ball, so that every direction is as
        // likely; the centre itself has none.
        float x, y, z, squared;
        do {
            x = (float)RandomRand() * RAND_UNIT_SPREAD - 1;
            y = (float)RandomRand() * RAND_UNIT_SPREAD - 1;
            z = (float)RandomRand() * RAND_UNIT_SPREAD - 1;
            squared = x * x + y * y + z * z;
        } while (squared == 0 || squared > 1);
        float length = squared;
        MathSqrt(&length);
        const float size = GrFloatRangeRandom(range);
        out[0] = x / length * size;
        out[1] = y / length * size;
        out[2] = z / length * size;
        return;
    }
    if (range.extent != 0) {
        // With an infinite extent the coordinates would be NaN, the comparison below would not
        // hold and the loop would never end.
        ASSERT(std::isfinite(range.extent));
        const float limit = range.extent * range.extent;
        const float spread = 2 * range.extent / RAND_SCALE;
        float x, y, z;
        do {
            x = (float)RandomRand() * spread - range.extent;
            y = (float)RandomRand() * spread - range.extent;
            z = (float)RandomRand() * spread - range.extent;
        } while (!(x * x + y * y + z * z <= limit));
        out[0] = x;
        out[1] = y;
        out[2] = z;
        return;
    }
    out[0] = out[1] = out[2] = 0;
}

// Only the sign of the dot product counts, so the normal need not have unit length; negating all
// three components keeps the vector's length.
void GrRandomVectorInHemisphere(float out[3], const GrFloatRange& range, const float normal[3]) {
    GrRandomVectorInRange(out, range);
    if (out[0] * normal[0] + out[1] * normal[1] + out[2] * normal[2] < 0) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
    }
}
