// Model vertex formats: the file word's translation bit by bit, the formats
// of rebuilt geosets, the interleaved layout against the layer's stride rule,
// group runs, and the texture-coordinate tolerance at its edge.

#include <gtest/gtest.h>

#include "engine/model/modelfvf.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(ModelFvfTest, FileWordTranslatesBitByBit) {
    struct Case {
        uint32_t file;
        uint16_t gr;
    };
    static const Case kCases[] = {
        {0x3007, 0x0037}, // position, group, normal, tangent, bitangent
        {0x0015, 0x0105}, // position, normal, one set
        {0x0008, GR_FVF_DIFFUSE},   {0x1000, GR_FVF_TANGENT}, {0x2000, GR_FVF_BITANGENT},
        {0x0010, GR_FVF_TEXCOORD0}, {0x0800, 0x8000}, // the eighth set
        {0x0FF0, 0xFF00},                             // all eight sets
        {0xC000, 0x0000},                             // the unused bits drop
        {0xFFFF, 0xFF3F},                             // everything: no bit 6 or 7 of the layer appears
        {0x10001, 0x0001},                            // past the 16-bit word
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.gr, ModelFvfFromFile(c.file)) << std::hex << c.file;
}

TEST(ModelFvfTest, RebuiltGeosetFormats) {
    struct Case {
        bool normals, tangents, bitangents, forceGroups;
        uint32_t uvSets, groups;
        uint32_t file, stride;
    };
    static const Case kCases[] = {
        {true, false, false, false, 2, 1, 0x35, 40},
        {true, false, false, false, 2, 2, 0x37, 44},
        // One group carries a group word only when asked to.
        {true, false, false, true, 2, 1, 0x37, 44},
        {false, false, false, false, 0, 0, 0x01, 12},
        {false, false, false, false, 8, 1, 0xFF1, 76},
        {true, true, true, false, 1, 3, 0x3017, 12 + 4 + 12 + 12 + 12 + 8},
        {false, false, true, false, 1, 1, 0x2011, 12 + 12 + 8},
    };
    for (const Case& c : kCases) {
        uint32_t file = 0;
        uint32_t stride = 0;
        ModelFvfMake(c.normals, c.tangents, c.bitangents, c.forceGroups, c.uvSets, c.groups, &file, &stride);
        EXPECT_EQ(c.file, file) << std::hex << c.file;
        EXPECT_EQ(c.stride, stride) << std::hex << c.file;
    }
    uint32_t file;
    uint32_t stride;
    EXPECT_DEATH(ModelFvfMake(false, false, false, false, 9, 1, &file, &stride),
                 "Assertion: uvSetCount <= 8");
}

float Component(const std::vector<uint8_t>& vertices, uint32_t stride, uint32_t vertex, uint32_t offset) {
    float value;
    memcpy(&value, vertices.data() + (size_t)vertex * stride + offset, sizeof(value));
    return value;
}

uint32_t Word(const std::vector<uint8_t>& vertices, uint32_t stride, uint32_t vertex, uint32_t offset) {
    uint32_t value;
    memcpy(&value, vertices.data() + (size_t)vertex * stride + offset, sizeof(value));
    return value;
}

// Every attribute of a full format lands where the layer's stride rule puts
// it: position 0, group 12, normal 16, tangent 28, bitangent 40, the sets
// from 52; and each attribute's value is the vertex's own.
TEST(ModelFvfTest, InterleavesAtTheStrideRulesOffsets) {
    uint32_t file;
    uint32_t stride;
    ModelFvfMake(true, true, true, false, 2, 2, &file, &stride);
    const uint32_t gr = ModelFvfFromFile(file);
    ASSERT_EQ(68u, stride);
    constexpr uint32_t kCount = 5;
    std::vector<float> positions, normals, tangents, bitangents, uv0, uv1;
    for (uint32_t i = 0; i < kCount; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            positions.push_back(100.0f * i + axis);
            normals.push_back(200.0f * i + axis);
            tangents.push_back(300.0f * i + axis);
            bitangents.push_back(400.0f * i + axis);
        }
        for (int axis = 0; axis < 2; ++axis) {
            uv0.push_back(500.0f * i + axis);
            uv1.push_back(600.0f * i + axis);
        }
    }
    const float* uvSets[] = {uv0.data(), uv1.data()};
    const uint32_t runs[] = {3, 2};
    // A byte pattern shows any byte the interleaving leaves unwritten.
    std::vector<uint8_t> vertices(kCount * stride, 0xCD);
    EXPECT_EQ(stride,
              ModelFvfBuildVertices(vertices.data(), gr, stride, kCount, positions.data(), normals.data(),
                                    tangents.data(), bitangents.data(), uvSets, 2, runs));
    const uint32_t groups[kCount] = {0, 0, 0, 1, 1};
    for (uint32_t i = 0; i < kCount; ++i) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(100.0f * i + axis, Component(vertices, stride, i, 0 + 4 * axis));
            EXPECT_EQ(200.0f * i + axis, Component(vertices, stride, i, 16 + 4 * axis));
            EXPECT_EQ(300.0f * i + axis, Component(vertices, stride, i, 28 + 4 * axis));
            EXPECT_EQ(400.0f * i + axis, Component(vertices, stride, i, 40 + 4 * axis));
        }
        for (uint32_t axis = 0; axis < 2; ++axis) {
            EXPECT_EQ(500.0f * i + axis, Component(vertices, stride, i, 52 + 4 * axis));
            EXPECT_EQ(600.0f * i + axis, Component(vertices, stride, i, 60 + 4 * axis));
        }
        EXPECT_EQ(groups[i], Word(vertices, stride, i, 12)) << i;
    }
    // The layer's own conversion reads the same layout back: position,
    // group and first set, taken out of the interleaved vertices.
    const uint32_t plainFvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
    ASSERT_EQ(24u, GrFvfGetStride(plainFvf));
    std::vector<uint8_t> plain(kCount * 24);
    DdiConvertFvf(plain.data(), plainFvf, vertices.data(), gr, kCount, nullptr);
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(100.0f * i + 2, Component(plain, 24, i, 8));
        EXPECT_EQ(groups[i], Word(plain, 24, i, 12) & 0xFF);
        EXPECT_EQ(500.0f * i + 1, Component(plain, 24, i, 20));
    }
}

TEST(ModelFvfTest, GroupRunsAreCutAtTheLastVertex) {
    struct Case {
        std::vector<uint32_t> runs;
        std::vector<uint32_t> groups; // 0xCDCDCDCD: left as it was
    };
    const Case kCases[] = {
        {{3, 2}, {0, 0, 0, 1, 1}},
        {{3, 5, 4}, {0, 0, 0, 1, 1}},
        {{0, 5}, {1, 1, 1, 1, 1}},
        {{0xFFFFFFFF, 1}, {0, 0, 0, 0, 0}},
        {{2, 1}, {0, 0, 1, 0xCDCDCDCD, 0xCDCDCDCD}},
    };
    const uint32_t gr = GR_FVF_POSITION | GR_FVF_GROUP;
    const float positions[15] = {};
    for (const Case& c : kCases) {
        std::vector<uint8_t> vertices(5 * 16, 0xCD);
        ModelFvfBuildVertices(vertices.data(), gr, 16, 5, positions, nullptr, nullptr, nullptr, nullptr,
                              (uint32_t)c.runs.size(), c.runs.data());
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(c.groups[i], Word(vertices, 16, i, 12)) << c.runs[0] << " vertex " << i;
    }
}

TEST(ModelFvfTest, AttributesMustFitTheStride) {
    const float data[8] = {};
    const float* uvSets[] = {data};
    std::vector<uint8_t> vertices(64);
    // The normal would end at 24 in a stride of 20.
    EXPECT_DEATH(ModelFvfBuildVertices(vertices.data(), GR_FVF_POSITION | GR_FVF_NORMAL, 20, 1, data, data,
                                       nullptr, nullptr, nullptr, 0, nullptr),
                 "Assertion: destOffset \\+ sourceSize <= destStride");
    EXPECT_DEATH(ModelFvfBuildVertices(vertices.data(), GR_FVF_POSITION | GR_FVF_GROUP, 12, 1, data, nullptr,
                                       nullptr, nullptr, nullptr, 0, nullptr),
                 "Assertion: destOffset \\+ sourceSize <= destStride");
    EXPECT_DEATH(ModelFvfBuildVertices(vertices.data(), GR_FVF_POSITION | GR_FVF_TEXCOORD0, 16, 1, data,
                                       nullptr, nullptr, nullptr, uvSets, 0, nullptr),
                 "Assertion: destOffset \\+ sourceSize <= destStride");
}

TEST(ModelFvfTest, TexCoordsWeldWithinATexelOf256) {
    // Position, normal, two sets: the sets at 24 and 32 of 40 bytes.
    const uint32_t gr = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    struct Case {
        uint32_t offset;
        float a, b;
        bool equal;
    };
    static const Case kCases[] = {
        {24, 0.5f, 0.5039f, true},
        {24, 0.5f, 0.505f, false},
        {28, 0.5f, 0.505f, false}, // v as well as u
        {36, 0.5f, 0.505f, false}, // the last coordinate of the last set
        {24, 0.5f, 0.5f + 1.0f / 256.0f, true},
        {24, -3.0f, -3.0f + 0.004f, false},
        {32, 0.0f, NAN, false},
        {16, 0.0f, 5.0f, true}, // a normal component is no texture coordinate
    };
    for (const Case& c : kCases) {
        float a[10] = {};
        float b[10] = {};
        memcpy((uint8_t*)a + c.offset, &c.a, 4);
        memcpy((uint8_t*)b + c.offset, &c.b, 4);
        EXPECT_EQ(c.equal, ModelFvfTexCoordsEqual(gr, 40, a, b)) << c.offset << " " << c.b;
        EXPECT_EQ(c.equal, ModelFvfTexCoordsEqual(gr, 40, b, a)) << c.offset << " " << c.b;
    }
    const float vertex[3] = {};
    EXPECT_DEATH(ModelFvfTexCoordsEqual(GR_FVF_POSITION, 12, vertex, vertex),
                 "Assertion: GR_FVF_TEXCOORDS\\(8\\) & grFvf");
}

} // namespace
