// Vertex formats: strides, direction packing, every registered converter and
// the generic road against a reference converter written here from the
// element table, plane distances, texture-coordinate transforms, and the
// driver's view of both through the callback table of a real device.

#include <gtest/gtest.h>

#include "engine/gr/grfvfint.h"
#include "tests/support/grtestdriver.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// The reference: elements in bit order, each with its size and how a
// conversion treats it.

enum Kind { POINT, WORD, DIRECTION, FRAME, UV };

// The array below gives each entry's bit, its size in a vertex and its treatment; RefOffset adds
// these sizes up, so a wrong byte count shifts every later element in the reference.
struct Element {
    uint32_t bit;
    uint32_t bytes;
    Kind kind;
};

// Bit 0x0080 has no entry, so it takes no bytes in a vertex. The kinds decide what a matrix does:
// POINT is rotated and translated, DIRECTION is rotated without translation, and WORD, FRAME and
// UV are carried over as they are.
const Element kElements[] = {
    {0x0001, 12, POINT},     {0x0002, 4, WORD},       {0x0004, 12, DIRECTION}, {0x0008, 4, WORD},
    {0x0010, 12, DIRECTION}, {0x0020, 12, DIRECTION}, {0x0040, 12, FRAME},     {0x0100, 8, UV},
    {0x0200, 8, UV},         {0x0400, 8, UV},         {0x0800, 8, UV},         {0x1000, 8, UV},
    {0x2000, 8, UV},         {0x4000, 8, UV},         {0x8000, 8, UV},
};

// Adds the sizes of the present elements whose bit is lower than the one asked for. For 0x0305 and
// bit 0x0200 that is 12 + 12 + 8 = 32. The asked bit itself need not be present; the result is
// then just the place it would take, so callers test for presence before they use it.
uint32_t RefOffset(uint32_t fvf, uint32_t bit) {
    uint32_t offset = 0;
    for (const Element& element : kElements) {
        if (element.bit < bit && (fvf & element.bit))
            offset += element.bytes;
    }
    return offset;
}

uint32_t RefStride(uint32_t fvf) {
    // 0x10000 lies above every bit in the table, so all present elements count: 0x0305 gives 12 +
    // 12 + 8 + 8 = 40.
    return RefOffset(fvf, 0x10000);
}

float Load(const uint8_t* p) {
    // Copies through memcpy because the bytes come from a byte buffer, where reading through a
    // float pointer would break the aliasing rules.
    float value;
    memcpy(&value, p, 4);
    return value;
}

void Store(uint8_t* p, float value) {
    memcpy(p, &value, 4);
}

// floor((c * k + 0.5) * 256) through the single-precision sum c * k + 1.5,
// whose distance from 1 is exact.
uint32_t RefPackByte(float c) {
    // The factor lies just under one half so that c = 1 stays inside a byte: the sum is 1.9999995,
    // and 0.9999995 * 256 floors to 255 instead of 256. With c = 0 the sum is 1.5, which gives
    // 128. Components must stay within -1 to 1, or the result no longer fits the byte RefPack
    // shifts it into.
    const float product = c * 0.4999995231628418f;
    const float sum = product + 1.5f;
    return (uint32_t)std::floor((sum - 1.0f) * 256.0f);
}

void RefApply(const GrMatrix* m, const uint8_t* in, float out[3], bool translate) {
    const float x = Load(in), y = Load(in + 4), z = Load(in + 8);
    for (int row = 0; row < 3; ++row) {
        // The products are added one statement at a time, in column order with the translation
        // last. Float addition is not associative and the tests compare bytes, so regrouping these
        // lines can change the last bit and break the match.
        float value = m->m[row][0] * x;
        value = value + m->m[row][1] * y;
        value = value + m->m[row][2] * z;
        if (translate)
            value = value + m->m[row][3];
        out[row] = value;
    }
}

// Puts x in bits 16 to 23, y in bits 8 to 15 and z in the lowest byte, leaving the top byte zero.
// A null matrix packs the vector as stored; otherwise it is rotated first, without translation.
uint32_t RefPack(const GrMatrix* m, const uint8_t* in) {
    float v[3] = {Load(in), Load(in + 4), Load(in + 8)};
    if (m)
        RefApply(m, in, v, false);
    return RefPackByte(v[0]) << 16 | RefPackByte(v[1]) << 8 | RefPackByte(v[2]);
}

// What a conversion of (destFvf, sourceFvf, transform) writes, transform
// being the one the converter runs with.
Bytes RefConvert(uint32_t destFvf, const Bytes& source, uint32_t sourceFvf, uint32_t count,
                 const GrMatrix* matrices, bool transform) {
    const uint32_t destStride = RefStride(destFvf), sourceStride = RefStride(sourceFvf);
    // The buffer starts out zeroed, and each vertex is then written element by element in the
    // destination's own layout, so the source and destination strides may differ.
    Bytes out(destStride * count);
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        const uint8_t* const in = source.data() + vertex * sourceStride;
        uint8_t* const dest = out.data() + vertex * destStride;
        // The group word follows the 12-byte position, so byte 12 is its low byte and picks the
        // matrix. This relies on grouped sources having a position. Sources without group words
        // use matrix 0, and with transform off m stays null, which turns the steps below into
        // plain copies or plain packing.
        const GrMatrix* const m = !transform ? nullptr : (sourceFvf & 0x2) ? &matrices[in[12]] : &matrices[0];
        for (const Element& element : kElements) {
            if (!(destFvf & element.bit))
                continue;
            uint8_t* const d = dest + RefOffset(destFvf, element.bit);
            // Computed before it is known whether the source has the element; if it does not, the
            // pointer is left unused by the branch below.
            const uint8_t* const s = in + RefOffset(sourceFvf, element.bit);
            if (!(sourceFvf & element.bit)) {
                memset(d, 0, element.bytes);
                // A missing element becomes zeros, except that the packed frame can be built when
                // bits 0x4, 0x10 and 0x20 are all in the source. With 0x0115 the mask gives 0x14,
                // so the three words stay zero.
                if (element.kind == FRAME && (sourceFvf & 0x34) == 0x34) {
                    const uint32_t words[3] = {RefPack(m, in + RefOffset(sourceFvf, 0x4)),
                                               RefPack(m, in + RefOffset(sourceFvf, 0x10)),
                                               RefPack(m, in + RefOffset(sourceFvf, 0x20))};
                    memcpy(d, words, 12);
                }
            } else if (m && (element.kind == POINT || element.kind == DIRECTION)) {
                float v[3];
                // Translation applies to the position alone; moving a direction by it would change
                // where it points.
                RefApply(m, s, v, element.kind == POINT);
                memcpy(d, v, 12);
            } else {
                // Reached without a matrix, and also with one for words, packed frames and texture
                // sets. A frame that is already packed is therefore not rotated.
                memcpy(d, s, element.bytes);
            }
        }
    }
    return out;
}

// count vertices of fvf: positions within +-10, group words 0 to 2, unit
// directions, and words and sets that show where each byte went.
Bytes MakeVertices(uint32_t fvf, uint32_t count, uint32_t seed) {
    // The generator is seeded by the caller, so a failing case produces the same vertices when it
    // is run again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> wide(-10.0f, 10.0f), unit(-1.0f, 1.0f);
    Bytes out(RefStride(fvf) * count);
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        uint8_t* const base = out.data() + vertex * RefStride(fvf);
        for (const Element& element : kElements) {
            if (!(fvf & element.bit))
                continue;
            uint8_t* const p = base + RefOffset(fvf, element.bit);
            for (uint32_t word = 0; word < element.bytes / 4; ++word) {
                // Drawn for each word whatever the kind, so directions and floats also use up one
                // value here. Moving the draw into the cases would change all the data that
                // follows it.
                const uint32_t bits = (uint32_t)random();
                switch (element.kind) {
                case POINT:
                case UV:
                    Store(p + 4 * word, wide(random));
                    break;
                case DIRECTION:
                    break;
                case WORD: {
                    // Keeps group words within the three matrices of MakeMatrices; an arbitrary
                    // value would index past them in RefConvert.
                    const uint32_t value = element.bit == 0x2 ? vertex % 3 : bits;
                    memcpy(p, &value, 4);
                    break;
                }
                case FRAME:
                    memcpy(p + 4 * word, &bits, 4);
                    break;
                }
            }
            // Unit directions stay within the packable range through the
            // matrices below.
            if (element.kind == DIRECTION) {
                // Directions are written here, after the word loop, because dividing by the length
                // needs all three components at once.
                const float x = unit(random), y = unit(random), z = unit(random);
                const float length = std::sqrt(x * x + y * y + z * z);
                Store(p, x / length);
                Store(p + 4, y / length);
                Store(p + 8, z / length);
            }
        }
    }
    return out;
}

// Three group matrices: a rotation about a skew axis (every entry non-zero,
// so any change in the order of the additions shows), a uniform scale up to
// 1 (directions stay within the packable range) and a translation.
std::vector<GrMatrix> MakeMatrices() {
    std::vector<GrMatrix> matrices;
    const double angles[3] = {0.3, -1.2, 2.5};
    const double scales[3] = {1.0, 0.75, 0.5};
    // The squares 1 + 4 + 9 add up to 14, so this divisor makes the axis a unit vector, which the
    // rotation formula below needs.
    const double axis[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    for (int index = 0; index < 3; ++index) {
        const double c = std::cos(angles[index]), s = std::sin(angles[index]), t = 1 - c;
        const double x = axis[0], y = axis[1], z = axis[2];
        // The usual axis-angle rotation matrix, with t = 1 - cos. It is worked out in double and
        // rounded to float once, after scaling.
        const double rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                   {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                   {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
        // The x shift depends on the matrix, 0.5, 2.0 and 3.5, so a vertex sent through the wrong
        // group's matrix lands elsewhere.
        const float translation[3] = {1.5f * index + 0.5f, -2.0f, 0.25f};
        GrMatrix m;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                m.m[row][column] = (float)(rows[row][column] * scales[index]);
            m.m[row][3] = translation[row];
        }
        // Matrix 0 has scale 1.0 and carries the rotation flag alone; the other two are scaled and
        // say so.
        m.flags = GR_MATRIX_ROTATION | (index ? GR_MATRIX_SCALE : 0u);
        matrices.push_back(m);
    }
    return matrices;
}

// Five vertices give the group words 0, 1, 2, 0, 1, so each of the three matrices is used and the
// first two come round again.
constexpr uint32_t COUNT = 5;
constexpr uint8_t GUARD = 0xCD;

// Runs convert on a destination that starts one vertex in and has a vertex
// of guard bytes on each side; answers the count vertices written.
template <class Convert>
Bytes RunGuarded(uint32_t destFvf, uint32_t count, Convert&& convert) {
    const uint32_t stride = RefStride(destFvf);
    // Layout is one guard vertex, count real vertices, one guard vertex. With count 0 the two
    // guards touch, and any write at all fails the check.
    Bytes buffer((count + 2) * stride, GUARD);
    // The callable gets the start of the whole buffer, not the first real vertex, so it must skip
    // one vertex itself, by pointer or by passing start vertex 1.
    convert(buffer.data());
    for (uint32_t index = 0; index < stride; ++index) {
        EXPECT_EQ(GUARD, buffer[index]);
        EXPECT_EQ(GUARD, buffer[(count + 1) * stride + index]);
    }
    // Cuts the guards off, so the result can be compared with RefConvert's output directly.
    return Bytes(buffer.begin() + stride, buffer.begin() + (count + 1) * stride);
}

// The key a converter is registered under. Equality is defaulted so that whole vectors of triples
// can be compared in the registry test.
struct Triple {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;
    bool operator==(const Triple&) const = default;
};

// GoogleTest finds this overload through the type's namespace and uses it for traces and failed
// comparisons, printing for example 0x5 <- 0x7 T1.
void PrintTo(const Triple& triple, std::ostream* out) {
    *out << std::hex << "0x" << triple.destFvf << " <- 0x" << triple.sourceFvf << " T" << triple.transform;
}

// The fast paths, in the order they register.
const Triple kRegistered[] = {
    {0x0001, 0x0005, 0}, {0x0005, 0x0001, 0}, {0x0005, 0x0007, 1}, {0x0101, 0x0105, 0}, {0x0105, 0x0101, 0},
    {0x0105, 0x0105, 1}, {0x0101, 0x0103, 1}, {0x0105, 0x0107, 1}, {0x0301, 0x0305, 0}, {0x0305, 0x0301, 0},
    {0x0305, 0x0305, 1}, {0x0305, 0x0307, 1}, {0x0701, 0x0705, 0}, {0x0705, 0x0701, 0}, {0x0705, 0x0705, 1},
    {0x0705, 0x0707, 1}, {0x0F01, 0x0F05, 0}, {0x0F05, 0x0F01, 0}, {0x0F05, 0x0F05, 1}, {0x0F05, 0x0F07, 1},
    {0x0005, 0x0105, 0}, {0x0005, 0x0305, 0}, {0x0005, 0x0705, 0}, {0x0005, 0x0F05, 0}, {0x0005, 0x0107, 1},
    {0x0005, 0x0307, 1}, {0x0005, 0x0707, 1}, {0x0005, 0x0F07, 1}, {0x0705, 0x0105, 0}, {0x0705, 0x0305, 0},
    {0x0105, 0x0305, 0}, {0x0705, 0x0105, 1}, {0x0705, 0x0305, 1}, {0x0105, 0x0305, 1}, {0x0141, 0x0135, 0},
    {0x0341, 0x0335, 0}, {0x0341, 0x0337, 1}, {0x0343, 0x0337, 0}, {0x0741, 0x0735, 0}, {0x0741, 0x0737, 1},
    {0x0743, 0x0737, 0}, {0x0F41, 0x0F37, 1}, {0x0F43, 0x0F37, 0}, {0x0F41, 0x0F35, 0},
};

// ---------------------------------------------------------------------------

TEST(GrFvfTest, StrideIsTheSumOfTheElements) {
    struct Case {
        uint32_t fvf;
        uint32_t stride;
    };
    // Worked sums: 0x000F is 12 + 4 + 12 + 4 = 32, and 0xFFFF is 68 for the low elements plus 64
    // for eight texture sets. 0x0080 and 0x10000 name no element and add nothing.
    const Case cases[] = {
        {0x0001, 12}, {0x0002, 4},  {0x0008, 4},   {0x000F, 32}, {0x0070, 36}, {0x0080, 0},
        {0x0100, 8},  {0xFF00, 64}, {0x0105, 32},  {0x0109, 24}, {0x0F05, 56}, {0x0305, 40},
        {0x0307, 44}, {0x0F43, 60}, {0xFFFF, 132}, {0x10000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stride, GrFvfGetStride(c.fvf)) << std::hex << c.fvf;
    // Covers every 16-bit format, with extra bits set above bit 15 that must not change the
    // stride.
    for (uint32_t fvf = 0; fvf <= 0xFFFF; ++fvf)
        ASSERT_EQ(RefStride(fvf), GrFvfGetStride(fvf | 0xABC0000)) << std::hex << fvf;
}

TEST(GrFvfTest, PackVectorBytes) {
    struct Case {
        float v[3];
        uint32_t word;
    };
    // The first case maps -1, 0 and 0.5 to 0, 128 and 191, hence 0x000080BF. A component of 1 must
    // give 0xFF without carrying into the next byte.
    const Case cases[] = {
        {{-1.0f, 0.0f, 0.5f}, 0x000080BF}, {{1.0f, 1.0f, 1.0f}, 0x00FFFFFF},
        {{0.0f, 0.0f, 1.0f}, 0x008080FF},  {{1.0f, 0.0f, 0.0f}, 0x00FF8080},
        {{-1.0f, -1.0f, -1.0f}, 0},        {{0.5f, -0.5f, 0.0f}, 0x00BF4080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.word, GrFvfPackVector(c.v)) << c.v[0] << " " << c.v[1] << " " << c.v[2];
}

TEST(GrFvfTest, RegistryListsTheFastPathsAfterStartUp) {
    std::vector<Triple> listed;
    for (const CFvfConverter* converter = IGrFvfFirstConverter(); converter;
         converter = IGrFvfNextConverter(converter)) {
        listed.push_back({converter->m_destFvf, converter->m_sourceFvf, converter->m_transform});
        // Looking a converter up by its own triple must give back the same object, which also
        // shows that no earlier entry answers for that triple.
        EXPECT_EQ(converter,
                  IGrFvfFindConverter(converter->m_destFvf, converter->m_sourceFvf, converter->m_transform));
    }
    EXPECT_EQ(44u, listed.size());
    EXPECT_EQ(std::vector<Triple>(std::begin(kRegistered), std::end(kRegistered)), listed);
    // This pair of formats is registered with transform 1, so the lookup must treat the transform
    // flag as part of the key.
    EXPECT_EQ(nullptr, IGrFvfFindConverter(0x0105, 0x0107, 0));
}

// Every registered converter, called directly, through the entry and as the
// generic road would do it, gives the reference's bytes.
TEST(GrFvfTest, EveryConverterMatchesTheReference) {
    const std::vector<GrMatrix> matrices = MakeMatrices();
    uint32_t seed = 1;
    for (const CFvfConverter* converter = IGrFvfFirstConverter(); converter;
         converter = IGrFvfNextConverter(converter)) {
        const Triple triple = {converter->m_destFvf, converter->m_sourceFvf, converter->m_transform};
        SCOPED_TRACE(::testing::PrintToString(triple));
        const uint32_t destFvf = triple.destFvf, sourceFvf = triple.sourceFvf;
        const bool transform = triple.transform != 0;
        const Bytes source = MakeVertices(sourceFvf, COUNT, seed++);
        const Bytes expected = RefConvert(destFvf, source, sourceFvf, COUNT, matrices.data(), transform);
        const uint32_t stride = GrFvfGetStride(destFvf);
        // The three runs address the same vertices in different ways: Convert takes a start and an
        // end pointer, ConvertFvf takes the buffer start and a start vertex of 1, and the generic
        // function takes a pointer already moved on.
        EXPECT_EQ(expected, RunGuarded(destFvf, COUNT, [&](uint8_t* buffer) {
                      converter->Convert(buffer + stride, buffer + (COUNT + 1) * stride, source.data(), COUNT,
                                         matrices.data());
                  }));
        EXPECT_EQ(expected, RunGuarded(destFvf, COUNT, [&](uint8_t* buffer) {
                      ConvertFvf(buffer, 1, destFvf, source.data(), sourceFvf, COUNT, matrices.data(),
                                 transform);
                  }));
        EXPECT_EQ(expected, RunGuarded(destFvf, COUNT, [&](uint8_t* buffer) {
                      IGrFvfConvertGeneric(buffer + stride, destFvf, source.data(), sourceFvf, COUNT,
                                           matrices.data(), transform);
                  }));
        // A count of 0 must write nothing; RunGuarded checks the two guard vertices and its empty
        // result is not needed.
        RunGuarded(destFvf, 0, [&](uint8_t* buffer) {
            ConvertFvf(buffer, 1, destFvf, source.data(), sourceFvf, 0, matrices.data(), transform);
        });
    }
}

// Triples without a fast path take the generic road and give the same.
TEST(GrFvfTest, GenericRoadMatchesTheReference) {
    const Triple cases[] = {
        {0x0041, 0x0035, 0}, // tangent frame packed
        {0x0041, 0x0037, 0}, // group words dropped: rotated, then packed
        {0x0141, 0x0115, 0}, // no bitangent to pack: three zero words
        {0x0041, 0x0043, 0}, // a tangent frame on both sides is copied even under the group transform
        {0x0109, 0x0101, 0}, // diffuse zeroed
        {0x0101, 0x010D, 1}, // diffuse and normal dropped, transformed by matrix 0
        {0x0501, 0x0301, 0}, // sets matched by bit: set 0 copied, set 1 dropped, set 2 zeroed
        {0x003F, 0x0001, 0}, // everything but the position zeroed
        {0x0307, 0x0305, 0}, // group word zeroed
        {0x003D, 0x003F, 1}, // every element through its matrix, diffuse copied
    };
    const std::vector<GrMatrix> matrices = MakeMatrices();
    for (const Triple& triple : cases) {
        SCOPED_TRACE(::testing::PrintToString(triple));
        // Mirrors the rule in ConvertFvf that dropping the group word forces the transform. For
        // 0x0041 from 0x0037 the flag passed in is 0, yet the expected bytes are rotated.
        const bool transform =
            triple.transform || ((triple.sourceFvf & GR_FVF_GROUP) && !(triple.destFvf & GR_FVF_GROUP));
        // Makes sure the case really has no registered converter, or the call below would test a
        // fast path instead.
        EXPECT_EQ(nullptr, IGrFvfFindConverter(triple.destFvf, triple.sourceFvf, transform));
        const Bytes source = MakeVertices(triple.sourceFvf, COUNT, triple.destFvf ^ triple.sourceFvf);
        const Bytes expected =
            RefConvert(triple.destFvf, source, triple.sourceFvf, COUNT, matrices.data(), transform);
        // Passes the flag from the table, not the derived one, so ConvertFvf has to work out the
        // forced transform itself.
        EXPECT_EQ(expected, RunGuarded(triple.destFvf, COUNT, [&](uint8_t* buffer) {
                      ConvertFvf(buffer, 1, triple.destFvf, source.data(), triple.sourceFvf, COUNT,
                                 matrices.data(), triple.transform != 0);
                  }));
        RunGuarded(triple.destFvf, 0, [&](uint8_t* buffer) {
            ConvertFvf(buffer, 1, triple.destFvf, source.data(), triple.sourceFvf, 0, matrices.data(),
                       triple.transform != 0);
        });
    }
}

// The worked numbers, read off the destination.
TEST(GrFvfTest, ConversionWorkedValues) {
    // Normal (0, 0, 1), tangent (1, 0, 0), bitangent (-1, -1, -1), one set.
    const float frameSource[] = {1, 2, 3, 0, 0, 1, 1, 0, 0, -1, -1, -1, 0.25f, 0.75f};
    // Eight words match the 32 bytes of 0x0141: position at 0, packed frame at 3, texture set at
    // 6. In the source the set starts at float 12, after four vectors.
    uint32_t frame[8] = {};
    ConvertFvf(frame, 0, 0x0141, frameSource, 0x0135, 1, nullptr, false);
    const uint32_t frameWords[3] = {0x008080FF, 0x00FF8080, 0};
    EXPECT_EQ(0, memcmp(frameSource, frame, 12));
    EXPECT_EQ(0, memcmp(frameWords, frame + 3, 12));
    EXPECT_EQ(0, memcmp(frameSource + 12, frame + 6, 8));

    // Equal formats are copied byte for byte, group words included.
    const uint32_t grouped[] = {0x3F800000, 0x40000000, 0x40400000, 0x000000FE};
    uint32_t copy[4] = {};
    ConvertFvf(copy, 0, 0x0003, grouped, 0x0003, 1, nullptr, false);
    EXPECT_EQ(0, memcmp(grouped, copy, sizeof(copy)));

    // A grouped source into an ungrouped format goes through its group's matrix.
    std::vector<GrMatrix> matrices(255);
    // The low byte of the group word, 0xFE, selects entry 254, the last of 255. The position (1,
    // 2, 3) becomes 2 * 1 + 10 = 12, 3 * 2 + 20 = 26 and 4 * 3 + 30 = 42.
    matrices[254] = {{{2, 0, 0, 10}, {0, 3, 0, 20}, {0, 0, 4, 30}}, GR_MATRIX_SCALE};
    float moved[3] = {};
    ConvertFvf(moved, 0, 0x0001, grouped, 0x0003, 1, matrices.data(), false);
    EXPECT_EQ(12.0f, moved[0]);
    EXPECT_EQ(26.0f, moved[1]);
    EXPECT_EQ(42.0f, moved[2]);
}

TEST(GrFvfTest, ComposeFormats) {
    struct Case {
        uint32_t normals, texCoordCount, groupCount, fvf, stride;
    };
    // One group needs no group word; from two on, bit 0x2 is added. The last case is 12 + 4 + 4 *
    // 8 = 48 bytes.
    const Case cases[] = {
        {1, 2, 1, 0x0305, 40}, {1, 2, 2, 0x0307, 44}, {0, 0, 0, 0x0001, 12}, {0, 4, 3, 0x0F03, 48}};
    for (const Case& c : cases) {
        uint32_t fvf = 0, stride = 0;
        GrFvfCompose(c.normals, c.texCoordCount, c.groupCount, &fvf, &stride);
        EXPECT_EQ(c.fvf, fvf);
        EXPECT_EQ(c.stride, stride);
    }
}

TEST(GrFvfTest, TransformTexCoords) {
    // Three vertices of 0x0305 (40 bytes): set 1 sits at 32.
    struct Case {
        uint32_t flags;
        float m[3][4];
        float u, v; // what (2, 3) becomes
    };
    // The flags decide which entries count. Without flags the 5s are ignored and just column 3 is
    // added. With the scale flag the 7s are ignored: 2 * 2 + 1 = 5 and 4 * 3 + 1 = 13. With
    // rotation the cross terms count: -1 * 3 + 1 = -2.
    const Case cases[] = {
        {0, {{5, 5, 5, 0}, {5, 5, 5, 0}, {0, 0, 0, 0}}, 2, 3},                // identity: untouched
        {0, {{5, 5, 5, 0.5f}, {5, 5, 5, -1}, {0, 0, 0, 0}}, 2.5f, 2},         // translation only
        {GR_MATRIX_SCALE, {{2, 7, 0, 1}, {7, 4, 0, 1}, {0, 0, 0, 0}}, 5, 13}, // scale only
        {GR_MATRIX_ROTATION, {{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}}, -2, 2},
    };
    for (const Case& c : cases) {
        GrMatrix matrix;
        memcpy(matrix.m, c.m, sizeof(matrix.m));
        matrix.flags = c.flags;
        // Thirty floats are three vertices of ten. The filler 9 marks everything the call must
        // leave alone, and set 1 sits at floats 8 and 9 of each vertex.
        std::vector<float> vertices(30, 9.0f);
        for (int vertex = 1; vertex < 3; ++vertex) {
            vertices[vertex * 10 + 8] = 2;
            vertices[vertex * 10 + 9] = 3;
        }
        std::vector<float> expected = vertices;
        for (int vertex = 1; vertex < 3; ++vertex) {
            expected[vertex * 10 + 8] = c.u;
            expected[vertex * 10 + 9] = c.v;
        }
        // Starts at vertex 1 and covers two vertices. The whole buffer is compared afterwards, so
        // a change to vertex 0 or to another element shows up.
        GrFvfTransformTexCoords(vertices.data(), 1, 0x0305, 1, 2, matrix);
        EXPECT_EQ(expected, vertices) << c.flags;
    }
}

TEST(GrFvfTest, PlaneDistances) {
    // A distance is the dot product with the first three numbers plus the fourth. For the point
    // (1, 2, 3) the planes give 1 - 1 = 0, 2 * 2 + 0.5 = 4.5 and 1 + 2 + 3 = 6.
    const float planes[3][4] = {{1, 0, 0, -1}, {0, 2, 0, 0.5f}, {1, 1, 1, 0}};
    // Grouped: each vertex measured against its group's plane.
    const uint32_t one = 0x3F800000, two = 0x40000000, three = 0x40400000;
    const uint32_t grouped[] = {one, two, three, 0, one, two, three, 1, one, two, three, 2};
    float distances[3] = {};
    DdiFvfPlaneDistances(distances, grouped, 0x0003, 3, planes);
    EXPECT_EQ(0.0f, distances[0]);
    EXPECT_EQ(4.5f, distances[1]);
    EXPECT_EQ(6.0f, distances[2]);
    // Without groups plane 0 serves every vertex; other elements are stepped over.
    const float plain[] = {4, 0, 0, 7, 7, 7, -3, 0, 0, 7, 7, 7};
    // Format 0x0005 has a 24-byte stride, so the second position starts at float 6: 4 - 1 = 3 and
    // -3 - 1 = -4.
    DdiFvfPlaneDistances(distances, plain, 0x0005, 2, planes);
    EXPECT_EQ(3.0f, distances[0]);
    EXPECT_EQ(-4.0f, distances[1]);
}

// The driver converts and measures through slots 14 and 15 of the table it
// was handed with the device.
TEST(GrFvfTest, DriverConvertsThroughTheCallbackTable) {
    const HGrDevice device = grtest::CreateDevice();
    const DdiCallbacks& callbacks = grtest::GetDriver().callbacks;
    ASSERT_TRUE(grtest::GetDriver().haveCallbacks);
    const std::vector<GrMatrix> matrices = MakeMatrices();

    // A grouped source into an ungrouped format is skinned without being asked.
    const Bytes source = MakeVertices(0x0107, COUNT, 7);
    const Bytes expected = RefConvert(0x0105, source, 0x0107, COUNT, matrices.data(), true);
    Bytes dest(GrFvfGetStride(0x0105) * COUNT);
    // The callback has no transform argument; leaving out the group word is what asks for the
    // matrices.
    callbacks.convertFvf(dest.data(), 0x0105, source.data(), 0x0107, COUNT, matrices.data());
    EXPECT_EQ(expected, dest);
    // Without groups nothing moves.
    const Bytes plain = MakeVertices(0x0305, COUNT, 8);
    Bytes narrowed(GrFvfGetStride(0x0105) * COUNT);
    // Null matrices are fine here because neither format has group words, so no matrix is looked
    // up.
    callbacks.convertFvf(narrowed.data(), 0x0105, plain.data(), 0x0305, COUNT, nullptr);
    EXPECT_EQ(RefConvert(0x0105, plain, 0x0305, COUNT, nullptr, false), narrowed);

    const float planes[1][4] = {{0, 0, 1, -0.25f}};
    float distances[COUNT] = {};
    // Measures the vertices converted above. The plane keeps z and subtracts 0.25, and z sits 8
    // bytes into each 32-byte vertex.
    callbacks.fvfPlaneDistances(distances, dest.data(), 0x0105, COUNT, planes);
    for (uint32_t vertex = 0; vertex < COUNT; ++vertex)
        EXPECT_EQ(Load(dest.data() + vertex * 32 + 8) - 0.25f, distances[vertex]);
    HandleClose((HHandle)device);
}

// A test-made converter, for the registration checks.
class CTestConverter : public CFvfConverter {
public:
    CTestConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
        : CFvfConverter(destFvf, sourceFvf, transform) {}
    // Left empty because the tests look at the checks made during construction and never convert
    // with it.
    void Convert(void*, const void*, const void*, uint32_t, const GrMatrix*) const override {}
};

TEST(GrFvfDeathTest, FailedPreconditions) {
    const std::vector<GrMatrix> matrices = MakeMatrices();
    uint8_t dest[256] = {};
    const Bytes source = MakeVertices(0x0307, 2, 3);
    // A transform is refused when the destination keeps its group word, since the positions would
    // then already be placed but still name a matrix.
    EXPECT_DEATH(ConvertFvf(dest, 0, 0x0003, source.data(), 0x0003, 1, matrices.data(), true),
                 "Assertion: !transform \\|\\| !\\(destFvf & GR_FVF_GROUP\\)");
    EXPECT_DEATH(IGrFvfConvertGeneric(dest, 0x0003, source.data(), 0x0307, 1, matrices.data(), true),
                 "Assertion: !\\(destFvf & GR_FVF_GROUP\\)");
    const CFvfConverter* const converter = IGrFvfFindConverter(0x0305, 0x0307, 1);
    ASSERT_TRUE(converter);
    // Two vertices of 40 bytes end at dest + 80, while the end given is dest + 40. The buffer has
    // 256 bytes, so the run reaches the end check without leaving it.
    EXPECT_DEATH(converter->Convert(dest, dest + 40, source.data(), 2, matrices.data()),
                 "Assertion: dest == destTerm");
    // Death tests run the statement in a child process, so a converter built here does not join
    // the registry the other tests walk.
    EXPECT_DEATH(
        CTestConverter(0x0005, 0x0007, 0),
        "Assertion: transform \\|\\| \\(destFvf & GR_FVF_GROUP\\) \\|\\| !\\(sourceFvf & GR_FVF_GROUP\\)");
    EXPECT_DEATH(CTestConverter(0x0005, 0x0007, 1), "Assertion: !IGrFvfFindConverter");
    GrMatrix matrix = matrices[0];
    // 0x0305 has sets 0 and 1, so set 2 is the first index out of range.
    EXPECT_DEATH(GrFvfTransformTexCoords(dest, 0, 0x0305, 2, 1, matrix),
                 "Assertion: texCoord < GR_FVF_TEXCOORD_COUNT\\(destFvf\\)");
}

} // namespace
