// The stored form's value codes: the worked values as literal bytes, and the
// codes read back by the expansion's rules (written out here from the layout,
// not shared with the client) over sweeps of values, within the quantisation.

#include <gtest/gtest.h>

#include "tools/modelgen/storedcode.h"

#include "tools/modelgen/modelbloat.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads one signed delta code; false on a short or malformed code.
bool DecodeSignedDelta(const Bytes& bytes, size_t* at, uint16_t previous, uint16_t* out) {
    if (*at >= bytes.size())
        return false;
    uint8_t first = bytes[(*at)++];
    uint32_t magnitude = first & 0x3F;
    if (first & 0x80) {
        if (*at >= bytes.size())
            return false;
        uint8_t second = bytes[(*at)++];
        magnitude |= (uint32_t)(second & 0x7F) << 6;
        if (second & 0x80) {
            if (*at >= bytes.size() || bytes[*at] > 7)
                return false;
            magnitude |= (uint32_t)bytes[(*at)++] << 13;
        }
    }
    *out = (uint16_t)((first & 0x40) ? previous - magnitude : previous + magnitude);
    return true;
}

bool DecodeDeltaDeltas(const Bytes& bytes, size_t* at, size_t count, std::vector<uint32_t>* out) {
    uint32_t last = 0;
    uint32_t beforeLast = 0;
    for (size_t i = 0; i < count; ++i) {
        if (*at >= bytes.size())
            return false;
        uint8_t first = bytes[(*at)++];
        uint32_t magnitude = first & 0x3F;
        bool more = first & 0x80;
        for (int shift = 6; more && shift <= 20; shift += 7) {
            if (*at >= bytes.size())
                return false;
            uint8_t byte = bytes[(*at)++];
            magnitude |= (uint32_t)(byte & 0x7F) << shift;
            more = byte & 0x80;
        }
        if (more) {
            if (*at >= bytes.size() || bytes[*at] >= 32)
                return false;
            magnitude |= (uint32_t)bytes[(*at)++] << 27;
        }
        uint32_t predicted = last + (last - beforeLast);
        uint32_t value = (first & 0x40) ? predicted + magnitude : predicted - magnitude;
        if (value < last)
            return false;
        out->push_back(value);
        beforeLast = last;
        last = value;
    }
    return true;
}

void UnpackVector(uint16_t a, uint16_t b, float out[3]) {
    float x = (float)a * (2.0f / 65535.0f) - 1.0f;
    float y = (float)(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    float s = std::fmin(x * x + y * y, 1.0f);
    float z = std::sqrt(1.0f - s);
    out[0] = x;
    out[1] = y;
    out[2] = (b & 0x8000) ? -z : z;
}

// The angle of the rotation between two quaternions, whatever their signs.
double RotationBetween(const ModelGenQuat& a, const ModelGenQuat& b) {
    const auto length = [](const ModelGenQuat& q) {
        return std::sqrt((double)q.x * q.x + (double)q.y * q.y + (double)q.z * q.z + (double)q.w * q.w);
    };
    double dot = std::fabs((double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z + (double)a.w * b.w) /
                 (length(a) * length(b));
    return 2.0 * std::acos(std::fmin(dot, 1.0));
}

Bytes SignedDelta(uint16_t previous, uint16_t value) {
    Bytes out;
    ModelGenStoredPutSignedDelta(&out, previous, value);
    return out;
}

Bytes DeltaDeltas(std::vector<uint32_t> values) {
    Bytes out;
    ModelGenStoredPutDeltaDeltas(&out, values.data(), values.size());
    return out;
}

TEST(StoredCodeTest, SignedDeltaWorkedValues) {
    struct Case {
        uint16_t previous, value;
        Bytes bytes;
    };
    const Case kCases[] = {
        {0, 65535, {0x41}}, // one step down, round the circle
        {0, 1, {0x01}},
        {0, 64, {0x80, 0x01}},
        {0, 0, {0x00}},
        {0, 63, {0x3F}},
        {0, 65473, {0x7F}},            // 63 down
        {100, 36, {0xC0, 0x01}},       // 64 down
        {0, 8191, {0xBF, 0x7F}},       // the longest two-byte code
        {0, 8192, {0x80, 0x80, 0x01}}, // the shortest three-byte one
        {0, 32767, {0xBF, 0xFF, 0x03}},
        {0, 32768, {0x80, 0x80, 0x04}}, // half way: up, the third byte at most 7
        {0, 32769, {0xFF, 0xFF, 0x03}}, // past half way: down
        {65535, 0, {0x01}},
        {40000, 40000, {0x00}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.bytes, SignedDelta(c.previous, c.value)) << c.previous << " -> " << c.value;
}

TEST(StoredCodeTest, SignedDeltaReadsBackEveryValue) {
    for (uint16_t previous : {0, 1, 32767, 32768, 65535, 12345}) {
        for (uint32_t value = 0; value <= 0xFFFF; ++value) {
            Bytes bytes = SignedDelta(previous, (uint16_t)value);
            size_t at = 0;
            uint16_t read = 0;
            ASSERT_TRUE(DecodeSignedDelta(bytes, &at, previous, &read)) << previous << " -> " << value;
            ASSERT_EQ(value, read);
            ASSERT_EQ(bytes.size(), at);
            // The shorter way round decides the length.
            uint32_t up = (uint16_t)(value - previous);
            uint32_t distance = std::min(up, 0x10000 - up);
            ASSERT_EQ(distance < 64     ? 1u
                      : distance < 8192 ? 2u
                                        : 3u,
                      bytes.size())
                << previous << " -> " << value;
        }
    }
}

TEST(StoredCodeTest, DeltaDeltaWorkedValues) {
    struct Case {
        std::vector<uint32_t> values;
        Bytes bytes;
    };
    const Case kCases[] = {
        {{5, 10, 15}, {0x45, 0x00, 0x00}}, // constant step: no correction after the first
        {{5, 10}, {0x45, 0x00}},
        {{}, {}},
        {{0}, {0x00}},
        {{7, 7}, {0x47, 0x07}},                                  // predicted 14, seven back
        {{0, 100}, {0x00, 0xE4, 0x01}},                          // 100 up in two bytes
        {{0, 0xFFFFFFFF}, {0x00, 0x01}},                         // one below 0, modulo 2^32
        {{0, 0x7FFFFFFF}, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}, // all five bytes
        {{10, 20, 25, 25}, {0x4A, 0x00, 0x05, 0x05}},            // slowing down to a stop
        {{1000, 1000, 1000}, {0xE8, 0x0F, 0xA8, 0x0F, 0x00}},    // 1000 up, 1000 back, then steady
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.bytes, DeltaDeltas(c.values)) << ::testing::PrintToString(c.values);
}

TEST(StoredCodeTest, DeltaDeltaReadsBackSeries) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> values;
        uint32_t value = 0;
        size_t count = random() % 40;
        for (size_t i = 0; i < count; ++i) {
            // Steady steps, pauses and jumps of every width up to the top.
            uint32_t kind = random() % 4;
            uint32_t limit = kind == 0 ? 0 : kind == 1 ? 100 : kind == 2 ? 1u << 20 : 0xFFFFFFFF;
            uint32_t room = 0xFFFFFFFF - value;
            value += limit == 0 ? 0 : (uint32_t)(random() % ((uint64_t)std::min(limit, room) + 1));
            values.push_back(value);
        }
        Bytes bytes = DeltaDeltas(values);
        size_t at = 0;
        std::vector<uint32_t> read;
        ASSERT_TRUE(DecodeDeltaDeltas(bytes, &at, values.size(), &read));
        EXPECT_EQ(values, read);
        EXPECT_EQ(bytes.size(), at);
    }
}

TEST(StoredCodeDeathTest, DeltaDeltaRefusesAFallingSeries) {
    std::vector<uint32_t> values = {5, 4};
    Bytes out;
    EXPECT_DEATH(ModelGenStoredPutDeltaDeltas(&out, values.data(), values.size()), "value >= last");
}

TEST(StoredCodeTest, PackedVectorWorkedValues) {
    struct Case {
        float x, y, z;
        uint16_t a, b;
    };
    const Case kCases[] = {
        // Either side of 0 is as near: the lower code, as the worked values have it.
        {0, 0, 1, 0x7FFF, 0x3FFF},         {0, 0, -1, 0x7FFF, 0xBFFF},
        {0, 0, 7, 0x7FFF, 0x3FFF}, // normalised first
        {-1, 0, 0, 0x0000, 0x3FFF},        {1, 0, 0, 0xFFFF, 0x3FFF},
        {0, -1, 0, 0x7FFF, 0x0000},        {0, 1, 0, 0x7FFF, 0x7FFF},
        {1e-9f, 0, -0.0f, 0xFFFF, 0x3FFF}, // no sign bit for z = -0
    };
    for (const Case& c : kCases) {
        ModelGenPacked packed = ModelGenPackVector({c.x, c.y, c.z});
        EXPECT_EQ(c.a, packed.a) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_EQ(c.b, packed.b) << c.x << ", " << c.y << ", " << c.z;
    }
    // The codes 0, 0 read as (-1, -1, 0), a vector of no unit direction: the
    // writer's nearest code for that direction is another one.
    ModelGenPacked diagonal = ModelGenPackVector({-1, -1, 0});
    float read[3];
    UnpackVector(diagonal.a, diagonal.b, read);
    EXPECT_NEAR(-std::sqrt(0.5f), read[0], 1e-4f);
    EXPECT_NEAR(-std::sqrt(0.5f), read[1], 1e-4f);
    EXPECT_NEAR(0.0f, read[2], 0.01f);
    Bytes bytes;
    ModelGenStoredPutVector(&bytes, {0, 0, -1});
    EXPECT_EQ((Bytes{0xFF, 0x7F, 0xFF, 0xBF}), bytes);
}

TEST(StoredCodeTest, PackedVectorsReadBackWithinTheCodeSteps) {
    // Near the z = 0 circle z comes from 1 - x*x - y*y and the steps of x and
    // y weigh most; elsewhere a code is within a few steps of 2/65535.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    double worstNearEquator = 0;
    double worstElsewhere = 0;
    for (int i = 0; i < 20000; ++i) {
        float v[3] = {any(random), any(random), any(random)};
        if (i % 4 == 0)
            v[2] *= 1e-3f; // close to the circle where z changes sign
        float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length < 1e-3f)
            continue;
        ModelGenPacked packed = ModelGenPackVector({v[0], v[1], v[2]});
        float read[3];
        UnpackVector(packed.a, packed.b, read);
        double error = 0;
        for (int k = 0; k < 3; ++k)
            error = std::fmax(error, std::fabs(read[k] - v[k] / length));
        if (std::fabs(v[2] / length) < 0.1f)
            worstNearEquator = std::fmax(worstNearEquator, error);
        else
            worstElsewhere = std::fmax(worstElsewhere, error);
        EXPECT_EQ(v[2] < 0, (packed.b & 0x8000) != 0);
    }
    EXPECT_LT(worstElsewhere, 4e-4);
    EXPECT_LT(worstNearEquator, 1e-2);
}

TEST(StoredCodeTest, UvTableLiteralBytes) {
    const ModelGenVec2 uvs[] = {{0.0f, 2.0f}, {1.0f, 2.0f}, {1.0f, -1.0f}, {0.5f, -0.25f}};
    Bytes bytes;
    ASSERT_TRUE(ModelGenStoredPutUvs(&bytes, uvs, 4));
    const Bytes expected = {
        0x03, 0x00, 0x02, 0x00,             // three U runs, two V runs
        0x01, 0x00, 0x02, 0x00, 0x01, 0x00, // U runs: 0 once, 1 twice, 0 once
        0x02, 0x00, 0x02, 0x00,             // V runs: 2 twice, -1 twice
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // U integer parts
        0x02, 0x00, 0xFF, 0xFF,             // V integer parts
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xBF, // 0.5 as 32768/65535; -0.25 as -1 + 49151/65535
    };
    EXPECT_EQ(expected, bytes);
}

// Reads the integer table and the fractions back as the expansion walks
// them: each run's part holds for its length of entries, U and V apart.
bool DecodeUvs(const Bytes& bytes, size_t count, std::vector<ModelGenVec2>* out) {
    auto u16 = [&](size_t at) { return (uint16_t)(bytes[at] | bytes[at + 1] << 8); };
    if (bytes.size() < 4)
        return false;
    size_t nU = u16(0), nV = u16(2);
    size_t at = 4;
    size_t tableEnd = at + 4 * (nU + nV);
    if (bytes.size() != tableEnd + 4 * count)
        return false;
    std::vector<float> us, vs;
    for (int axis = 0; axis < 2; ++axis) {
        size_t runs = axis == 0 ? nU : nV;
        size_t lengths = 4 + (axis == 0 ? 0 : 2 * nU);
        size_t parts = 4 + 2 * (nU + nV) + (axis == 0 ? 0 : 2 * nU);
        std::vector<float>& values = axis == 0 ? us : vs;
        for (size_t r = 0; r < runs; ++r) {
            for (uint16_t k = 0; k < u16(lengths + 2 * r); ++k)
                values.push_back((float)(int16_t)u16(parts + 2 * r));
        }
        if (values.size() != count)
            return false;
    }
    for (size_t i = 0; i < count; ++i) {
        float u = (float)u16(tableEnd + 4 * i) * (1.0f / 65535.0f) + us[i];
        float v = (float)u16(tableEnd + 4 * i + 2) * (1.0f / 65535.0f) + vs[i];
        out->push_back({u, v});
    }
    return true;
}

TEST(StoredCodeTest, UvsReadBackWithinOneStep) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> span(-3.0f, 3.0f);
    std::vector<ModelGenVec2> uvs;
    for (int i = 0; i < 3000; ++i) {
        // Whole numbers and values a hair either side of them too.
        float u = span(random), v = span(random);
        if (i % 5 == 0)
            u = std::round(u) - 1e-7f;
        if (i % 7 == 0)
            v = std::round(v);
        uvs.push_back({u, v});
    }
    Bytes bytes;
    ASSERT_TRUE(ModelGenStoredPutUvs(&bytes, uvs.data(), uvs.size()));
    std::vector<ModelGenVec2> read;
    ASSERT_TRUE(DecodeUvs(bytes, uvs.size(), &read));
    for (size_t i = 0; i < uvs.size(); ++i) {
        EXPECT_NEAR(uvs[i].u, read[i].u, 1.0f / 65535.0f) << i;
        EXPECT_NEAR(uvs[i].v, read[i].v, 1.0f / 65535.0f) << i;
    }
}

TEST(StoredCodeTest, UvRunsSplitAtTheirWidthAndRefuseWhatTheTableCannotHold) {
    // 65536 entries of one part: two runs, since a run length is 16 bits.
    std::vector<ModelGenVec2> same(65536, ModelGenVec2{0.25f, 4.5f});
    Bytes bytes;
    ASSERT_TRUE(ModelGenStoredPutUvs(&bytes, same.data(), same.size()));
    std::vector<ModelGenVec2> read;
    ASSERT_TRUE(DecodeUvs(bytes, same.size(), &read));
    EXPECT_EQ((Bytes{0x02, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00}),
              Bytes(bytes.begin(), bytes.begin() + 8));

    struct Case {
        const char* what;
        std::vector<ModelGenVec2> uvs;
    };
    std::vector<ModelGenVec2> alternating;
    for (int i = 0; i < 65536; ++i)
        alternating.push_back({(float)(i & 1), 0.0f});
    const Case kCases[] = {
        {"a U part past 32767", {{0.0f, 0.0f}, {32768.0f, 0.0f}}},
        {"a V part below -32768", {{0.0f, -32768.5f}}},
        {"not a number", {{std::nanf(""), 0.0f}}},
        {"65536 runs", alternating},
    };
    for (const Case& c : kCases) {
        Bytes refused = {0xAA};
        EXPECT_FALSE(ModelGenStoredPutUvs(&refused, c.uvs.data(), c.uvs.size())) << c.what;
        EXPECT_EQ(Bytes{0xAA}, refused) << c.what;
    }
    // The edges themselves fit.
    const ModelGenVec2 edges[] = {{-32768.0f, 32767.5f}};
    EXPECT_TRUE(ModelGenStoredPutUvs(&bytes, edges, 1));
}

TEST(StoredCodeTest, RotationKeysLiteralBytes) {
    // The identity lies half way up every angle word: 32768 reads as
    // +4.8e-5 rad, 32767 as -4.8e-5 (pi is subtracted as a float); both
    // expand to about the identity.
    EXPECT_EQ((std::array<uint16_t, 3>{32768, 32768, 32768}), ModelGenQuatToEuler({0, 0, 0, 1}));
    EXPECT_LT(RotationBetween(ModelGenEulerToQuat({32767, 32767, 32767}), {0, 0, 0, 1}), 1e-4);

    // A following key pointing the other way is the same rotation: the
    // stored words do not change, and the expansion picks the sign.
    const ModelGenQuat quats[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, -2}};
    const uint32_t times[] = {0, 100, 250};
    std::vector<ModelGenRotationKey> keys;
    for (int i = 0; i < 3; ++i)
        keys.push_back({times[i], ModelGenQuatToEuler(quats[i])});
    Bytes bytes;
    ModelGenStoredPutRotationKeys(&bytes, keys);
    const Bytes expected = {
        0x00, 0xE4, 0x01, 0x72, // times: 0, 100 up, 50 more
        0x80, 0x80, 0x04, 0x80, 0x80, 0x04,
        0x80, 0x80, 0x04, 0x00, 0x00, 0x00, // 32768 three times, then no change
        0x00, 0x00, 0x00,
    };
    EXPECT_EQ(expected, bytes);

    // Each word against the same word of the key before.
    keys = {{0, {10, 65535, 500}}, {5, {9, 0, 564}}};
    bytes.clear();
    ModelGenStoredPutRotationKeys(&bytes, keys);
    EXPECT_EQ((Bytes{0x00, 0x45, 0x0A, 0x41, 0xB4, 0x07, 0x41, 0x01, 0x80, 0x01}), bytes);
}

TEST(StoredCodeTest, RotationsReadBackWithinTheAngleSteps) {
    // Each angle is off by half a step at most, and the three add up; the
    // expansion computes in floats.
    const double step = 2 * std::numbers::pi / 65535;
    std::mt19937 random(3);
    std::normal_distribution<float> gauss;
    std::vector<ModelGenQuat> quats;
    for (int i = 0; i < 4000; ++i)
        quats.push_back({gauss(random), gauss(random), gauss(random), gauss(random)});
    // The gimbal: B at +-90 degrees, where only A + C or A - C counts, and
    // the half turns about each axis.
    const float h = std::sqrt(0.5f);
    quats.push_back({0, h, 0, h});
    quats.push_back({0, -h, 0, h});
    quats.push_back({0.5f, 0.5f, -0.5f, 0.5f});
    quats.push_back({1, 0, 0, 0});
    quats.push_back({0, 1, 0, 0});
    quats.push_back({0, 0, 1, 0});
    quats.push_back({-0.5f, 0.5f, 0.5f, 0.5f});
    double worst = 0;
    for (const ModelGenQuat& quat : quats)
        worst = std::fmax(worst, RotationBetween(ModelGenEulerToQuat(ModelGenQuatToEuler(quat)), quat));
    EXPECT_LT(worst, 1.5 * step + 1e-5);
}

} // namespace
