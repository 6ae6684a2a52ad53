// Model combiner: the compiled program and its slots, the means it replays,
// bounds through the combined transforms, and the repair of a corrupted
// program.

#include <gtest/gtest.h>

#include "engine/gr/grcombinerint.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t END = GR_COMBINER_END;

// Groups as lists of world-transform indices, one submodel each unless split.
IGrCombinerLayout MakeLayout(uint32_t worldCount, const std::vector<std::vector<uint32_t>>& groups,
                             const std::vector<uint32_t>& submodelGroups = {}) {
    IGrCombinerLayout layout;
    layout.worldCount = worldCount;
    for (const std::vector<uint32_t>& group : groups) {
        layout.influenceCount.Add((uint32_t)group.size());
        layout.influences.AddRange(group.data(), (uint32_t)group.size());
    }
    if (submodelGroups.empty())
        layout.submodelGroups.Add((uint32_t)groups.size());
    for (uint32_t count : submodelGroups)
        layout.submodelGroups.Add(count);
    return layout;
}

std::vector<uint32_t> Program(const CIGrCombiner& combiner) {
    return std::vector<uint32_t>(combiner.m_instruction.begin(), combiner.m_instruction.end());
}

GrMatrix Translation(float x, float y, float z, uint32_t flags = 0) {
    GrMatrix m = {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, flags};
    return m;
}

} // namespace

TEST(GrCombiner, OneInfluencePerGroupNeedsNoProgram) {
    CIGrCombiner combiner;
    combiner.Compile(MakeLayout(3, {{2}, {0}, {1}}));
    EXPECT_EQ(Program(combiner), (std::vector<uint32_t>{END, END, END, END}));
    EXPECT_EQ(combiner.m_combinedTransform.Count(), 3u);
    EXPECT_EQ(std::vector<int32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
              (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(combiner.m_combinedDirty, 1);
    // Zero until the world transforms are set.
    for (const GrMatrix& m : combiner.m_combinedTransform)
        EXPECT_EQ(m.m[0][0], 0.0f);
}

TEST(GrCombiner, SharedWorldTransformsGetSlots) {
    struct Case {
        const char* title;
        uint32_t worldCount;
        std::vector<std::vector<uint32_t>> groups;
        std::vector<int32_t> worldToCombined;
        uint32_t slotCount;
        std::vector<uint32_t> program;
    };
    const Case cases[] = {
        // 3 stays in the group it helps to move; 4 gets the extra slot 4.
        {"pair", 5, {{0}, {1}, {2}, {3, 4}}, {0, 1, 2, 3, 4}, 5, {END, END, 3, 3, 4, END, END}},
        // Transform 1 moves no group and still gets a slot.
        {"unused", 3, {{0}, {2}}, {0, 2, 1}, 3, {END, END, END, END}},
        // The last group moved by one transform holds it; the other copies it.
        {"copy", 1, {{0}, {0}}, {1}, 2, {END, END, END, 0, 1, END}},
        // 1 and 2 go to the last two-influence group (slot 2), 2 then to an
        // extra slot; 0 to the only group using it.
        {"fewest",
         3,
         {{0, 1, 2}, {1, 2}, {2, 1}},
         {0, 2, 3},
         4,
         {END, 0, 0, 2, 3, END, 1, 2, 3, 2, 3, 2, END, END}},
        // A four-influence group keeps its lowest transform; 1 and 2 move out.
        {"four", 4, {{0, 1, 2, 3}, {3}}, {0, 3, 2, 1}, 4, {0, 0, 3, 2, 1, END, END, END, END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CIGrCombiner combiner;
        combiner.Compile(MakeLayout(c.worldCount, c.groups));
        EXPECT_EQ(std::vector<int32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
                  c.worldToCombined);
        EXPECT_EQ(combiner.m_combinedTransform.Count(), c.slotCount);
        EXPECT_EQ(Program(combiner), c.program);
    }
}

TEST(GrCombiner, ReplayAveragesEachGroupsWorldTransforms) {
    // Worked numbers: the pair {3, 4} and a triple whose sum is a multiple of three.
    CIGrCombiner combiner;
    combiner.Compile(MakeLayout(6, {{0}, {1}, {2}, {3, 4}, {0, 1, 5}}));
    combiner.SetWorld(0, Translation(3, 0, -3, GR_MATRIX_SCALE));
    combiner.SetWorld(1, Translation(6, 0, -6));
    combiner.SetWorld(2, Translation(1, 1, 1));
    combiner.SetWorld(3, Translation(2, 0, 0));
    combiner.SetWorld(4, Translation(4, 6, 8, GR_MATRIX_ROTATION));
    combiner.SetWorld(5, Translation(9, 0, -9));
    ASSERT_EQ(combiner.Run(), END);
    const GrMatrix& pair = combiner.m_combinedTransform[3];
    EXPECT_EQ(pair.m[0][3], 3.0f);
    EXPECT_EQ(pair.m[1][3], 3.0f);
    EXPECT_EQ(pair.m[2][3], 4.0f);
    EXPECT_EQ(pair.m[0][0], 1.0f);
    EXPECT_EQ(pair.flags, (uint32_t)GR_MATRIX_ROTATION);
    const GrMatrix& triple = combiner.m_combinedTransform[4];
    EXPECT_EQ(triple.m[0][3], 6.0f);
    EXPECT_EQ(triple.m[2][3], -6.0f);
    EXPECT_EQ(triple.m[1][1], 1.0f);
    EXPECT_EQ(triple.flags, (uint32_t)GR_MATRIX_SCALE);
    // One-influence groups hold their world transforms unchanged.
    EXPECT_EQ(combiner.m_combinedTransform[2].m[1][3], 1.0f);

    // Random layouts: every group's slot ends up the mean of its own world
    // transforms, however the slots are shared.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const uint32_t worldCount = 1 + random() % 8;
        std::vector<std::vector<uint32_t>> groups(1 + random() % 10);
        for (std::vector<uint32_t>& group : groups) {
            group.resize(1 + random() % 4);
            for (uint32_t& k : group)
                k = random() % worldCount;
        }
        CIGrCombiner c;
        c.Compile(MakeLayout(worldCount, groups));
        const uint32_t groupCount = (uint32_t)groups.size();
        ASSERT_GE(c.m_combinedTransform.Count(), groupCount);
        std::vector<GrMatrix> world(worldCount);
        for (uint32_t k = 0; k < worldCount; ++k) {
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t col = 0; col < 4; ++col)
                    world[k].m[r][col] = (float)(random() % 1000) - 500.0f;
            world[k].flags = 1u << (k % 4);
            c.SetWorld(k, world[k]);
        }
        // Each world transform has a slot of its own.
        for (uint32_t k = 0; k < worldCount; ++k)
            EXPECT_EQ(memcmp(c.GetWorld(k), &world[k], sizeof(GrMatrix)), 0) << k;
        ASSERT_EQ(c.Run(), END);
        for (uint32_t g = 0; g < groupCount; ++g) {
            uint32_t flags = 0;
            for (uint32_t k : groups[g])
                flags |= world[k].flags;
            EXPECT_EQ(c.m_combinedTransform[g].flags, flags) << "group " << g;
            for (uint32_t r = 0; r < 3; ++r) {
                for (uint32_t col = 0; col < 4; ++col) {
                    double sum = 0;
                    for (uint32_t k : groups[g])
                        sum += world[k].m[r][col];
                    EXPECT_NEAR(c.m_combinedTransform[g].m[r][col], sum / groups[g].size(), 1e-3)
                        << "group " << g;
                }
            }
        }
    }
}

TEST(GrCombiner, RunStopsAtTheFirstInvalidEntry) {
    struct Case {
        const char* title;
        uint32_t word; // word to overwrite, or the new length when cut
        uint32_t value;
        bool cut;
        uint32_t offset;
    };
    // Program of {{0}, {1}, {2}, {3, 4}}: END, END, 3, 3, 4, END, END; five slots.
    const Case cases[] = {
        {"destination", 2, 5, false, 2},
        {"source", 4, 99, false, 2},
        {"terminator as a source", 3, END, false, 2},
        {"entry cut short", 4, 0, true, 2},
        {"missing end", 6, 0, true, 6},
        {"stray copy", 5, 7, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CIGrCombiner combiner;
        combiner.Compile(MakeLayout(5, {{0}, {1}, {2}, {3, 4}}));
        if (c.cut)
            combiner.m_instruction.Shrink(c.word);
        else
            combiner.m_instruction[c.word] = c.value;
        combiner.SetWorld(3, Translation(1, 2, 3));
        EXPECT_EQ(combiner.Run(), c.offset);
    }
}

TEST(GrCombiner, BoundsFollowTheCombinedTransforms) {
    // Submodel 0 has groups 0 and 1, submodel 1 group 2.
    CIGrCombiner combiner;
    combiner.Compile(MakeLayout(3, {{0}, {1}, {2}}, {2, 1}));
    const GrBound bounds[3] = {
        {{1, 0, 0}, 2, {1, 1, 1}}, {{1, 0, 0}, 1, {0.5f, 0.5f, 0.5f}}, {{0, 1, 2}, 3, {1, 2, 2}}};
    memcpy(combiner.m_combinedBound.Data(), bounds, sizeof(bounds));
    combiner.SetWorld(0, Translation(10, 0, 0));
    // A quarter turn about z, scaled by 2, lifted by 5.
    const GrMatrix turn = {{{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 2, 5}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE};
    combiner.SetWorld(1, turn);
    combiner.SetWorld(2, Translation(-1, -2, -3));
    ASSERT_EQ(combiner.Run(), END);
    combiner.TransformBounds();

    const float expected[3][4] = {{11, 0, 0, 2}, {0, 2, 5, 2}, {-1, -1, -1, 3}};
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(combiner.m_combinedTransformedBound[g].v[i], expected[g][i]) << g << " " << i;

    // One translated group: the box moves along, its extents kept.
    GrBound single;
    combiner.GetSubmodelBound(1, &single);
    const GrBound moved = {{-1, -1, -1}, 3, {1, 2, 2}};
    EXPECT_EQ(memcmp(&single, &moved, sizeof(GrBound)), 0);

    // Several groups: a sphere around both groups' spheres.
    GrBound both;
    combiner.GetSubmodelBound(0, &both);
    for (uint32_t g = 0; g < 2; ++g) {
        const float* const s = expected[g];
        const float dx = s[0] - both.m_center[0], dy = s[1] - both.m_center[1], dz = s[2] - both.m_center[2];
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz) + s[3], both.m_sphereRadius * 1.0001f) << g;
    }
    EXPECT_LT(both.m_sphereRadius, 12.0f);

    // A rotated single group is bounded by its transformed sphere.
    combiner.SetWorld(2, turn);
    ASSERT_EQ(combiner.Run(), END);
    combiner.TransformBounds();
    combiner.GetSubmodelBound(1, &single);
    EXPECT_FLOAT_EQ(single.m_center[0], -2.0f);
    EXPECT_FLOAT_EQ(single.m_center[1], 0.0f);
    EXPECT_FLOAT_EQ(single.m_center[2], 9.0f);
    EXPECT_GE(single.m_sphereRadius, 6.0f);
}
