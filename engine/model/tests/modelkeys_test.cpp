// Key tracks: the search, the blended values of every kind, the quaternion
// renormalisation and rows, texture animation times and visibility tracks.
#include "engine/model/modelkeysint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The times as a file image holds them: little-endian, one byte off any
// alignment.
std::vector<uint8_t> UnalignedTimes(const std::vector<int32_t>& times) {
    // The spare byte at the front puts the first time at offset 1, so callers pass data() + 1.
    // Three times make a buffer of 13 bytes.
    std::vector<uint8_t> bytes(1 + times.size() * 4);
    for (size_t i = 0; i < times.size(); ++i) {
        // Going through uint32_t lets negative times be cut up as plain two's complement: -50
        // becomes the bytes CE FF FF FF.
        const uint32_t v = (uint32_t)times[i];
        for (int b = 0; b < 4; ++b)
            bytes[1 + i * 4 + b] = (uint8_t)(v >> (8 * b));
    }
    return bytes;
}

// Comparing bits demands the exact float result and, unlike ==, tells 0.0 from -0.0.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A segment is numbered by the key it starts at, and the fraction is the way from that key to the
// next. With two or more keys the last key opens no segment of its own: time 400 in {0, 100, 200,
// 400} is segment 2 at fraction 1, not segment 3 at 0.
struct SearchCase {
    const char* title;
    std::vector<int32_t> times;
    int32_t time;
    uint32_t segment;
    float fraction;
};

TEST(ModelKeys, SearchFindsSegmentAndFraction) {
    const std::vector<int32_t> four = {0, 100, 200, 400};
    // In the long track, 40 lies between key 8 (34) and key 9 (55), so the fraction is (40 - 34) /
    // 21. The two keys at -2000000000 and 2000000000 are 4000000000 apart, more than an int32_t
    // holds, so their difference needs wider arithmetic.
    const SearchCase cases[] = {
        {"before the first key", four, -50, 0, 0.0f},
        {"at the first key", four, 0, 0, 0.0f},
        {"inside the first segment", four, 50, 0, 0.5f},
        {"at an inner key", four, 100, 1, 0.0f},
        {"inside a middle segment", four, 150, 1, 0.5f},
        {"inside the last segment", four, 300, 2, 0.5f},
        {"just before the last key", four, 399, 2, 199.0f / 200.0f},
        {"at the last key", four, 400, 2, 1.0f},
        {"after the last key", four, 100000, 2, 1.0f},
        {"two keys, at the last", {10, 20}, 20, 0, 1.0f},
        {"one key is a constant", {50}, 1000, 0, 0.0f},
        {"one key, before it", {50}, -1000, 0, 0.0f},
        {"keys half the clock apart do not overflow", {-2000000000, 2000000000}, 0, 0, 0.5f},
        {"a long track, binary search", {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89}, 40, 8, 6.0f / 21.0f},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.title);
        const ModelKeySpot spot = IModelKeyFind(c.times.data(), (uint32_t)c.times.size(), c.time);
        EXPECT_EQ(spot.segment, c.segment);
        EXPECT_EQ(Bits(spot.fraction), Bits(c.fraction));
        // The search over raw bytes must agree bit for bit with the search over an aligned array,
        // so each case runs through both.
        const std::vector<uint8_t> bytes = UnalignedTimes(c.times);
        const ModelKeySpot inPlace = IModelKeyFindBytes(bytes.data() + 1, (uint32_t)c.times.size(), c.time);
        EXPECT_EQ(inPlace.segment, c.segment);
        EXPECT_EQ(Bits(inPlace.fraction), Bits(c.fraction));
    }
}

// The step search gives the index of the last key reached, with no fraction. At or after the last
// of three keys that is 2, where the segment search would stay at 1, and a time before the first
// key still gives 0.
TEST(ModelKeys, StepCountsPassedKeys) {
    const int32_t times[] = {10, 20, 30};
    const struct {
        int32_t time;
        uint32_t index;
    } cases[] = {{-5, 0}, {10, 0}, {15, 0}, {20, 1}, {29, 1}, {30, 2}, {INT_MAX, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(IModelKeyStep(times, 3, c.time), c.index) << c.time;
    const int32_t one[] = {7};
    EXPECT_EQ(IModelKeyStep(one, 1, 0), 0u);
    EXPECT_EQ(IModelKeyStep(one, 1, 9), 0u);
}

TEST(ModelKeys, VectorValuesBlendAndClamp) {
    const int32_t times[] = {0, 100, 300};
    // Three floats per key, one row after the other: (0, 10, -4) at 0, (2, 20, -8) at 100 and (6,
    // 40, 0) at 300.
    const float values[] = {0, 10, -4, 2, 20, -8, 6, 40, 0};
    const ModelKeyTrack track = {3, times, values};
    // Time 25 is a quarter into the first segment: 0 + 0.25 * 2 = 0.5, 10 + 0.25 * 10 = 12.5 and
    // -4 + 0.25 * -4 = -5. Times outside the keys give the nearest end key's values unchanged.
    const struct {
        int32_t time;
        float want[3];
    } cases[] = {
        {-100, {0, 10, -4}}, {0, {0, 10, -4}},  {25, {0.5f, 12.5f, -5}}, {100, {2, 20, -8}},
        {200, {4, 30, -4}},  {300, {6, 40, 0}}, {301, {6, 40, 0}},
    };
    for (const auto& c : cases) {
        float out[3];
        IModelKeyValue(track, 3, c.time, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Bits(out[i]), Bits(c.want[i])) << c.time << " " << i;
    }
    // A fraction that is no binary fraction: a + f (b - a), no other form.
    const float f = 1.0f / 3.0f;
    float out[3];
    // The integer division makes the time 166, which is 66 of 200 into the second segment. The
    // fraction is therefore 0.33 and not a third, which the EXPECT_NE below pins down.
    IModelKeyValue(track, 3, 100 + 200 / 3, out);
    const float fraction = (float)(200 / 3) / 200.0f;
    EXPECT_EQ(Bits(out[1]), Bits(20.0f + fraction * (40.0f - 20.0f)));
    EXPECT_NE(fraction, f);

    const float one[] = {1.5f, -2.5f, 3.5f};
    const int32_t oneTime[] = {40};
    const ModelKeyTrack constant = {1, oneTime, one};
    // A single key answers for any clock value. INT_MIN is among them because subtracting the
    // key's time of 40 from it would overflow an int32_t.
    for (int32_t time : {INT_MIN, 0, 40, INT_MAX}) {
        IModelKeyValue(constant, 3, time, out);
        EXPECT_EQ(out[0], 1.5f);
        EXPECT_EQ(out[1], -2.5f);
        EXPECT_EQ(out[2], 3.5f);
    }
}

TEST(ModelKeys, BytesTruncateTowardZero) {
    // The blend is cut, not rounded: 10 to 20 at 0.99 is 19.9 and gives 19, while 20 to 10 at 0.99
    // is 10.1 and gives 10. Halfway between 0 and 255 is 127.5, so both directions give 127.
    const struct {
        uint8_t a, b;
        float fraction;
        uint8_t want;
    } cases[] = {
        {0, 255, 0.5f, 127}, {255, 0, 0.5f, 127}, {0, 255, 1.0f, 255}, {255, 0, 1.0f, 0},
        {10, 20, 0.99f, 19}, {20, 10, 0.99f, 10}, {7, 7, 0.3f, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IModelLerpByte(c.a, c.b, c.fraction), c.want)
            << (int)c.a << " " << (int)c.b << " " << c.fraction;

    // A colour track read in place: times and values unaligned.
    const std::vector<uint8_t> times = UnalignedTimes({0, 1000});
    // Two keys of four bytes each. At time 500 the third byte is halfway from 100 to 200, so 150,
    // and the fourth is 255 at both ends and must stay so.
    const uint8_t colours[] = {0, 255, 100, 255, 255, 0, 200, 255};
    uint8_t out[4];
    IModelKeyBytes(times.data() + 1, colours, 2, 4, 500, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 150);
    EXPECT_EQ(out[3], 255);
    // With a count of 1 the first key's bytes come back as they are, although the time is past it
    // and a second key follows in the buffer.
    IModelKeyBytes(times.data() + 1, colours, 1, 4, 500, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

// The renormalisation written from its definition.
void ReferenceNormalise(const float q[4], float out[4]) {
    const float m = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The polynomial is two Newton steps towards 1 / sqrt(m) from a start of 1, multiplied out; at
    // m = 1 it gives 2 * (12 - 4) / 16 = 1. The limits 0.9 and 1.1 themselves belong to the
    // polynomial. Results are compared by bits, so regrouping the factors here can fail the test
    // through rounding alone.
    float r;
    if (m > 1.1f || m < 0.9f)
        r = 1.0f / std::sqrt(m);
    else
        r = (3.0f - m) * (12.0f - m * ((3.0f - m) * (3.0f - m))) * 0.0625f;
    for (int i = 0; i < 4; ++i)
        out[i] = q[i] * r;
}

TEST(ModelKeys, RotationRenormalisesInsideAndOutsideTheBand) {
    // At fraction 0 the blend is the first quaternion as it stands, so its
    // length chooses the path.
    const float unit[4] = {0.5f, -0.5f, 0.5f, 0.5f};
    // The squared lengths sit close on both sides of each limit (0.899 and 0.91, 1.09 and 1.11),
    // so a shifted limit would send one of them down the other path and change its bits.
    for (float lengthSq : {0.5f, 0.85f, 0.899f, 0.91f, 0.95f, 1.0f, 1.05f, 1.09f, 1.11f, 1.2f, 4.0f}) {
        SCOPED_TRACE(lengthSq);
        const float s = std::sqrt(lengthSq);
        // The four components of unit square to 0.25 each and sum to 1, so scaling by the root of
        // lengthSq gives a quaternion of that squared length.
        const float a[4] = {unit[0] * s, unit[1] * s, unit[2] * s, unit[3] * s};
        float out[4];
        IModelQuatBlend(a, unit, 0.0f, out);
        float want[4];
        ReferenceNormalise(a, want);
        float lengthOut = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Bits(out[i]), Bits(want[i]));
            lengthOut += out[i] * out[i];
        }
        // Inside the band the polynomial stays within 0.2% of the exact root;
        // outside it the root is exact.
        const bool band = !(lengthSq > 1.1f || lengthSq < 0.9f);
        EXPECT_NEAR(std::sqrt(lengthOut), 1.0f, band ? 2e-3f : 1e-6f);
        // Dividing an output component by its input recovers the factor that was applied, which is
        // checked here against the true reciprocal root; for a squared length of 4 that is 0.5.
        const float exact = 1.0f / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
        EXPECT_NEAR(out[0] / a[0], exact, band ? 2e-3f : 1e-6f);
    }
}

TEST(ModelKeys, OppositeQuaternionsGiveTheFirst) {
    // A quaternion and its negative are the same rotation, but a plain blend of the two would pass
    // through zero at one half. The result must match blending q with itself, so the sign has to
    // be settled before the blend.
    const float s = std::sqrt(0.5f);
    const float q[4] = {0.0f, s, 0.0f, s};
    const float minusQ[4] = {-q[0], -q[1], -q[2], -q[3]};
    for (int step = 0; step <= 16; ++step) {
        // The offset on steps that 3 does not divide moves the fraction off exact sixteenths. Step
        // 16 gets it too, so 1.013, a little past the end, is covered as well.
        const float f = (float)step / 16.0f + (step % 3 ? 0.013f : 0.0f);
        float out[4];
        float same[4];
        IModelQuatBlend(q, minusQ, f, out);
        IModelQuatBlend(q, q, f, same);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Bits(out[i]), Bits(same[i])) << f;
            EXPECT_NEAR(out[i], q[i], 1e-6f) << f;
        }
    }
}

TEST(ModelKeys, RotationTrackTakesTheShortWay) {
    // Keys a quarter turn about z apart, the second stored negated: the
    // midpoint is the eighth turn, not a turn the long way round.
    const float c = std::cos(0.3926991f), sn = std::sin(0.3926991f);
    const float half = std::sqrt(0.5f);
    const int32_t times[] = {0, 100};
    const float values[] = {0, 0, 0, 1, 0, 0, -half, -half};
    const ModelKeyTrack track = {2, times, values};
    float out[4];
    // The angle 0.3926991 above is pi / 8, because a quaternion holds half its turn and the
    // midpoint is a turn of pi / 4. The blended quaternion is only about 0.92 long, so this result
    // also depends on the renormalisation.
    IModelKeyRotation(track, 50, out);
    EXPECT_NEAR(out[2], sn, 1e-3f);
    EXPECT_NEAR(out[3], c, 1e-3f);
    // Past the last key the blend stands at fraction 1 of the last segment:
    // the last key's turn, on the side of the key before it.
    IModelKeyRotation(track, 500, out);
    EXPECT_EQ(out[2], half);
    EXPECT_EQ(out[3], half);

    // Zero keys from a broken file give the identity, not a division by 0.
    const float zeros[8] = {};
    const ModelKeyTrack empty = {2, times, zeros};
    IModelKeyRotation(empty, 50, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
}

TEST(ModelKeys, QuaternionRows) {
    // The translation goes into the fourth column, one component per row. The first three columns
    // hold the turn, and row 0 is where the x axis ends up: (0, 1, 0) here, apart from rounding.
    const float t[3] = {1, 2, 3};
    float rows[3][4];
    // A quarter turn about z: x goes to y.
    const float h = std::sqrt(0.5f);
    const float z90[4] = {0, 0, h, h};
    IModelQuatToRows(z90, t, rows);
    // The square is computed from the rounded root and not written as 0.5, since the rows are
    // compared by bits and must carry the same rounding.
    const float hh = h * h;
    const float want[3][4] = {
        {1.0f - 2.0f * hh, 2.0f * hh, 0.0f, 1},
        {-2.0f * hh, 1.0f - 2.0f * hh, 0.0f, 2},
        {0.0f, 0.0f, 1.0f, 3},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Bits(rows[r][c]), Bits(want[r][c])) << r << c;

    // Any unit quaternion gives orthonormal rows.
    const float q[4] = {0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f};
    IModelQuatToRows(q, t, rows);
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const float dot = rows[a][0] * rows[b][0] + rows[a][1] * rows[b][1] + rows[a][2] * rows[b][2];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << b;
        }
    }
    // The element formulas one by one.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // A transposed matrix would pass the orthonormal check too. These elements catch it: [0][2]
    // and [2][0] differ only in the sign of y * w, and [1][2] and [2][1] only in that of x * w.
    EXPECT_EQ(Bits(rows[0][2]), Bits(2.0f * (x * z - y * w)));
    EXPECT_EQ(Bits(rows[1][2]), Bits(2.0f * (y * z + x * w)));
    EXPECT_EQ(Bits(rows[2][0]), Bits(2.0f * (x * z + y * w)));
    EXPECT_EQ(Bits(rows[2][1]), Bits(2.0f * (y * z - x * w)));
    EXPECT_EQ(Bits(rows[1][1]), Bits(1.0f - 2.0f * (x * x + z * z)));
}

TEST(ModelKeys, TextureAnimationTime) {
    const int32_t zeroTimes[] = {0};
    const int32_t times[] = {0, 300};
    const int32_t longer[] = {0, 500};
    const float values[6] = {};
    const ModelKeyTrack atZero = {1, zeroTimes, values};
    const ModelKeyTrack offset = {2, times, values};
    const ModelKeyTrack scale = {2, longer, values};
    // A track with no keys has a count of 0 and null pointers, so neither its times nor its values
    // may be read.
    const ModelKeyTrack none = {};
    // With the global flag the time is the clock modulo the last key time of the longer track:
    // 1000 % 300 = 100 with the offset track alone, 1200 % 500 = 200 with both. A last key at 0,
    // or no keys, would make that a division by 0, so the time is 0 instead. 2^40 cut to 32 bits
    // would be 0, but its phase in 300 is 76.
    const struct {
        const char* title;
        uint32_t flags;
        ModelKeyTrack offset, scale;
        int32_t sequenceTime;
        int64_t globalTime;
        int32_t want;
    } cases[] = {
        {"sequence time", 0, offset, scale, 250, 12345, 250},
        {"global time over the offset keys", MODEL_TEXANIM_GLOBAL_TIME, offset, none, 250, 1000, 100},
        {"the longer track sets the period", MODEL_TEXANIM_GLOBAL_TIME, offset, scale, 250, 1200, 200},
        {"keys at 0 stay at time 0", MODEL_TEXANIM_GLOBAL_TIME, atZero, atZero, 250, 777, 0},
        {"no keys stay at time 0", MODEL_TEXANIM_GLOBAL_TIME, none, none, 250, INT_MIN, 0},
        {"a clock past 32 bits keeps its phase", MODEL_TEXANIM_GLOBAL_TIME, offset, none, 250,
         (int64_t)1 << 40, (int32_t)(((int64_t)1 << 40) % 300)},
    };
    for (const auto& c : cases) {
        ModelTexAnim anim = {};
        anim.flags = c.flags;
        anim.offset = c.offset;
        anim.scale = c.scale;
        EXPECT_EQ(IModelTexAnimTime(anim, c.sequenceTime, c.globalTime), c.want) << c.title;
    }
}

TEST(ModelKeys, VisibilityTracks) {
    const int32_t toggles[] = {10, 20, 30};
    // The step index counts from 0 at the first toggle, and each further toggle passed flips the
    // initial state. From state 0, time 25 is index 1 and shown, and time 99 is index 2 and hidden
    // again. A time before the first toggle also has index 0, so it shows the initial state. A
    // clear mask bit for the parent hides the track whatever its toggles say, and a track without
    // toggles is hidden even from state 1.
    const struct {
        const char* title;
        uint32_t parent, initial, toggleCount, mask;
        int32_t time;
        bool shown;
    } cases[] = {
        {"no toggles is never shown", 0, 1, 0, ~0u, 15, false},
        {"first toggle index, state 0", 0, 0, 3, ~0u, 15, false},
        {"second toggle passed, state 0", 0, 0, 3, ~0u, 25, true},
        {"last toggle passed, state 0", 0, 0, 3, ~0u, 99, false},
        {"first toggle index, state 1", 0, 1, 3, ~0u, 15, true},
        {"before any toggle, state 1", 0, 1, 3, ~0u, 0, true},
        {"hidden parent, toggles say shown", 4, 0, 3, ~(1u << 4), 25, false},
        {"shown parent, other tracks hidden", 4, 0, 3, 1u << 4, 25, true},
        {"parent track 31", 31, 1, 3, 1u << 31, 0, true},
    };
    for (const auto& c : cases) {
        const ModelVisTrack track = {c.parent, c.initial, c.toggleCount, toggles};
        EXPECT_EQ(IModelVisTrackShown(track, c.mask, c.time), c.shown) << c.title;
    }
}

} // namespace
