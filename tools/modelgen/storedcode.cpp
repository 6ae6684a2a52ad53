#include "tools/modelgen/storedcode.h"

#include "base/os/core/err.h"

#include <cmath>
#include <numbers>

namespace {

// What the expansion subtracts from an angle word's scaled value: pi as a
// float, so an angle quantises against the very offset it is read back with.
constexpr double EULER_STEP = 9.587526437826455e-05;
constexpr double EULER_OFFSET = (double)(float)std::numbers::pi;

constexpr uint32_t UV_FRACTION_ONE = 65535;
constexpr size_t UV_RUN_MAX = 0xFFFF;

void PutMagnitude(ModelGenBytes* out, uint32_t magnitude, uint8_t signBit, int tailBytes) {
    // Six bits in the first byte, seven in each middle byte; the last byte
    // has no continuation bit and takes what is left.
    uint8_t first = (uint8_t)(signBit | (magnitude & 0x3F));
    uint32_t rest = magnitude >> 6;
    if (rest == 0) {
        out->push_back(first);
        return;
    }
    out->push_back((uint8_t)(first | 0x80));
    for (int i = 0; i < tailBytes; ++i) {
        uint8_t byte = (uint8_t)(rest & 0x7F);
        rest >>= 7;
        if (rest == 0) {
            out->push_back(byte);
            return;
        }
        out->push_back((uint8_t)(byte | 0x80));
    }
    out->push_back((uint8_t)rest);
}

double UnpackX(uint16_t a) {
    // Integer numerators keep the two codes either side of 0 exactly
    // symmetric, so a tie between them resolves the same on every compiler.
    return (2.0 * a - 65535.0) / 65535.0;
}

double UnpackY(uint16_t b) {
    return (2.0 * (b & 0x7FFF) - 32767.0) / 32767.0;
}

double PackedError(uint16_t a, uint16_t b, const double unit[3]) {
    double x = UnpackX(a);
    double y = UnpackY(b);
    double s = x * x + y * y;
    double z = std::sqrt(s < 1.0 ? 1.0 - s : 0.0);
    if (b & 0x8000)
        z = -z;
    double dx = x - unit[0];
    double dy = y - unit[1];
    double dz = z - unit[2];
    return dx * dx + dy * dy + dz * dz;
}

uint16_t QuantiseAngle(double angle) {
    double word = std::nearbyint((angle + EULER_OFFSET) / EULER_STEP);
    if (word < 0.0)
        return 0;
    if (word > 65535.0)
        return 65535;
    return (uint16_t)word;
}

struct UvRun {
    int16_t part;
    uint16_t length;
};

bool AddRun(std::vector<UvRun>& runs, int16_t part) {
    if (!runs.empty() && runs.back().part == part && runs.back().length < UV_RUN_MAX) {
        ++runs.back().length;
        return true;
    }
    if (runs.size() == UV_RUN_MAX)
        return false;
    runs.push_back({part, 1});
    return true;
}

bool SplitCoordinate(float value, int16_t* part, uint16_t* fraction) {
    // Quantise the whole coordinate once, then split: the fraction stays
    // below one and the error below half a step, whatever the integer part.
    double steps = std::nearbyint((double)value * UV_FRACTION_ONE);
    double whole = std::floor(steps / UV_FRACTION_ONE);
    if (!(whole >= -32768.0 && whole <= 32767.0))
        return false;
    *part = (int16_t)whole;
    *fraction = (uint16_t)(steps - whole * UV_FRACTION_ONE);
    return true;
}

} // namespace

void ModelGenStoredPutSignedDelta(ModelGenBytes* out, uint16_t previous, uint16_t value) {
    uint32_t up = (uint16_t)(value - previous);
    if (up <= 0x8000)
        PutMagnitude(out, up, 0, 1);
    else
        PutMagnitude(out, 0x10000 - up, 0x40, 1);
}

void ModelGenStoredPutDeltaDeltas(ModelGenBytes* out, const uint32_t* values, size_t count) {
    ASSERT(values || !count);
    uint32_t last = 0;
    uint32_t beforeLast = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t value = values[i];
        ASSERT(value >= last);
        uint32_t predicted = last + (last - beforeLast);
        uint32_t correction = value - predicted;
        if (correction != 0 && (int32_t)correction > 0)
            PutMagnitude(out, correction, 0x40, 3);
        else
            PutMagnitude(out, predicted - value, 0, 3);
        beforeLast = last;
        last = value;
    }
}

ModelGenPacked ModelGenPackVector(const ModelGenVec3& vector) {
    const double x = vector.x, y = vector.y, z = vector.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    ASSERT(length > 0.0 && std::isfinite(length));
    const double unit[3] = {x / length, y / length, z / length};
    double aScaled = (unit[0] + 1.0) * 65535.0 / 2.0;
    double bScaled = (unit[1] + 1.0) * 32767.0 / 2.0;
    uint16_t aLow = (uint16_t)std::fmax(0.0, std::fmin(std::floor(aScaled), 65534.0));
    uint16_t bLow = (uint16_t)std::fmax(0.0, std::fmin(std::floor(bScaled), 32766.0));
    uint16_t zSign = unit[2] < 0.0 ? 0x8000 : 0;
    ModelGenPacked best = {aLow, (uint16_t)(bLow | zSign)};
    double bestError = PackedError(best.a, best.b, unit);
    for (uint32_t a = aLow; a <= aLow + 1u; ++a) {
        for (uint32_t b = bLow; b <= bLow + 1u; ++b) {
            double error = PackedError((uint16_t)a, (uint16_t)(b | zSign), unit);
            if (error < bestError) {
                best = {(uint16_t)a, (uint16_t)(b | zSign)};
                bestError = error;
            }
        }
    }
    return best;
}

void ModelGenStoredPutVector(ModelGenBytes* out, const ModelGenVec3& vector) {
    const ModelGenPacked packed = ModelGenPackVector(vector);
    ModelGenPut16(out, packed.a);
    ModelGenPut16(out, packed.b);
}

bool ModelGenStoredPutUvs(ModelGenBytes* out, const ModelGenVec2* uvs, size_t count) {
    ASSERT(uvs || !count);
    std::vector<UvRun> uRuns;
    std::vector<UvRun> vRuns;
    std::vector<uint16_t> fractions(count * 2);
    for (size_t i = 0; i < count; ++i) {
        int16_t uPart = 0;
        int16_t vPart = 0;
        if (!SplitCoordinate(uvs[i].u, &uPart, &fractions[2 * i]))
            return false;
        if (!SplitCoordinate(uvs[i].v, &vPart, &fractions[2 * i + 1]))
            return false;
        if (!AddRun(uRuns, uPart) || !AddRun(vRuns, vPart))
            return false;
    }
    ModelGenPut16(out, (uint16_t)uRuns.size());
    ModelGenPut16(out, (uint16_t)vRuns.size());
    for (const UvRun& run : uRuns)
        ModelGenPut16(out, run.length);
    for (const UvRun& run : vRuns)
        ModelGenPut16(out, run.length);
    for (const UvRun& run : uRuns)
        ModelGenPut16(out, (uint16_t)run.part);
    for (const UvRun& run : vRuns)
        ModelGenPut16(out, (uint16_t)run.part);
    for (uint16_t fraction : fractions)
        ModelGenPut16(out, fraction);
    return true;
}

std::array<uint16_t, 3> ModelGenQuatToEuler(const ModelGenQuat& rotation) {
    double x = rotation.x;
    double y = rotation.y;
    double z = rotation.z;
    double w = rotation.w;
    double length = std::sqrt(x * x + y * y + z * z + w * w);
    ASSERT(length > 0.0 && std::isfinite(length));
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    // The row-vector matrix the expansion builds from the angles: its
    // product Rx(A) Ry(B) Rz(C) has m2 = -sin B, m5, m8 = sin A cos B,
    // cos A cos B, and m1, m0 = cos B sin C, cos B cos C.
    double m0 = 1.0 - 2.0 * (y * y + z * z);
    double m1 = 2.0 * (x * y + z * w);
    double m2 = 2.0 * (x * z - y * w);
    double m3 = 2.0 * (x * y - z * w);
    double m4 = 1.0 - 2.0 * (x * x + z * z);
    double m5 = 2.0 * (y * z + x * w);
    double m8 = 1.0 - 2.0 * (x * x + y * y);
    double cosB = std::sqrt(m0 * m0 + m1 * m1);
    double angleB = std::atan2(-m2, cosB);
    double angleA = 0.0;
    double angleC = 0.0;
    if (cosB > 1e-9) {
        angleA = std::atan2(m5, m8);
        angleC = std::atan2(m1, m0);
    } else {
        // Gimbal lock: only A + C (or A - C) is defined; A = 0 leaves row 1
        // as (-sin C, cos C, 0).
        angleC = std::atan2(-m3, m4);
    }
    return {QuantiseAngle(angleA), QuantiseAngle(angleB), QuantiseAngle(angleC)};
}

void ModelGenStoredPutRotationKeys(ModelGenBytes* out, const std::vector<ModelGenRotationKey>& keys) {
    std::vector<uint32_t> times;
    for (const ModelGenRotationKey& key : keys)
        times.push_back(key.time);
    ModelGenStoredPutDeltaDeltas(out, times.data(), times.size());
    std::array<uint16_t, 3> previous = {0, 0, 0};
    for (const ModelGenRotationKey& key : keys) {
        for (int i = 0; i < 3; ++i)
            ModelGenStoredPutSignedDelta(out, previous[i], key.euler[i]);
        previous = key.euler;
    }
}
