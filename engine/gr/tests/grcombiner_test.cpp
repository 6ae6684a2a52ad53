// Model combiner: the compiled program and its slots, the means it replays,
// bounds through the combined transforms, and the repair of a corrupted
// program.

#include <gtest/gtest.h>

#include "engine/gr/grbuildint.h"
#include "engine/gr/grcombinerint.h"
#include "engine/gr/grdynasetint.h"
#include "engine/gr/grgeosetint.h"
#include "tests/support/testsupport.h"

#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The tests compile lists of groups into a combiner program, or build one from real geosets and
// dynamic sets, then compare its words, slots, matrices and bounds with values worked out by hand.
// A program has four sections, for groups of four, three and two world transforms and for plain
// copies, each closed by this word. An entry is a destination slot followed by its source slots.
// World transforms live in the same slots that receive the results, so they must be set after
// compiling and before running. TestSubmodels supplies the geometry and receives the submodel
// bounds.
constexpr uint32_t END = GR_COMBINER_END;

// Groups as lists of world-transform indices, one submodel each unless split.
IGrCombinerLayout MakeLayout(uint32_t worldCount, const std::vector<std::vector<uint32_t>>& groups,
                             const std::vector<uint32_t>& submodelGroups = {}) {
    IGrCombinerLayout layout;
    layout.worldCount = worldCount;
    // Group g owns influenceCount[g] consecutive entries of influences, so both arrays are filled
    // in the same group order: {{0}, {3, 4}} gives the counts 1, 2 and the influences 0, 3, 4.
    for (const std::vector<uint32_t>& group : groups) {
        layout.influenceCount.Add((uint32_t)group.size());
        layout.influences.AddRange(group.data(), (uint32_t)group.size());
    }
    // With no split given, all groups form a single submodel. A given split is taken as it stands,
    // so its counts have to add up to the number of groups, as {2, 1} does for three.
    if (submodelGroups.empty())
        layout.submodelGroups.Add((uint32_t)groups.size());
    for (uint32_t count : submodelGroups)
        layout.submodelGroups.Add(count);
    return layout;
}

// Returns a copy, so a program saved before a corruption or a rebuild can still be compared with
// the later one.
std::vector<uint32_t> Program(const CIGrCombiner& combiner) {
    return std::vector<uint32_t>(combiner.m_instruction.begin(), combiner.m_instruction.end());
}

// The flags are stored as given and not derived from the matrix. Tests can thus tag a pure
// translation as scaled or rotated and follow the tag through a mean.
GrMatrix Translation(float x, float y, float z, uint32_t flags = 0) {
    GrMatrix m = {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, flags};
    return m;
}

// Submodels over real geosets and dynamic sets, closed with the fixture.
class TestSubmodels : public CIGrCombinerSubmodels {
public:
    // Two kinds of ownership end here: handles created by the fixture are closed, while objects
    // handed to AddObject are released. Geometry looked up from a handle is only borrowed, so it
    // is not released as well.
    ~TestSubmodels() {
        for (HHandle handle : m_handles)
            HandleClose(handle);
        for (CIGrIdObject* object : m_owned)
            IGrIdObjectRelease(object);
    }

    uint32_t GetCount() const override { return (uint32_t)m_geometry.size(); }
    CIGrIdObject* GetGeometry(uint32_t submodel) const override { return m_geometry[submodel]; }
    // The pointer leads into a vector that grows with each added submodel, so it is valid only
    // until the next Add.
    GrBound* GetBound(uint32_t submodel) override { return &m_bounds[submodel]; }

    // A geoset whose group g holds two vertices, (10 g, 0, 0) and (10 g + 2, 2, 0),
    // moved by the world transforms groups[g].
    void AddGeoset(const std::vector<std::vector<uint32_t>>& groups) {
        std::vector<uint32_t> words, counts, list;
        for (uint32_t g = 0; g < groups.size(); ++g) {
            for (uint32_t i = 0; i < 2; ++i) {
                // For group 1 this gives (10, 0, 0) and (12, 2, 0), hence a box centre of x = 11,
                // which the build test relies on.
                const float position[3] = {10.0f * g + 2.0f * i, 2.0f * i, 0};
                uint32_t bits[3];
                // The vertex buffer mixes floats with an integer group index, so the float bits
                // are copied unchanged into words. A vertex is four words: x, y, z, group.
                memcpy(bits, position, sizeof(bits));
                words.insert(words.end(), {bits[0], bits[1], bits[2], g});
            }
            counts.push_back((uint32_t)groups[g].size());
            list.insert(list.end(), groups[g].begin(), groups[g].end());
        }
        const HGrGeoset geoset = GrGeosetCreateGrouped(
            (uint32_t)words.size() / 4, GR_FVF_POSITION | GR_FVF_GROUP, words.data(), 0, nullptr,
            (uint32_t)groups.size(), counts.data(), (uint32_t)list.size(), list.data(), 0);
        m_handles.push_back((HHandle)geoset);
        Add(IGrGeometryFromHandle((HHandle)geoset, DDI_ID_GEOSET));
    }
    // Takes over the caller's reference, which the destructor releases.
    void AddObject(CIGrIdObject* object) {
        m_owned.push_back(object);
        Add(object);
    }
    // A dynamic set of transform 0 bounded by the box.
    HGrDynaset AddDynaset(const float min[3], const float max[3]) {
        const HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
        m_handles.push_back((HHandle)dynaset);
        SetBox(dynaset, min, max);
        Add(IGrGeometryFromHandle((HHandle)dynaset, DDI_ID_DYNASET));
        return dynaset;
    }
    // Writes no vertices: the box passed on unlocking is all the combiner tests need. Being
    // static, it can also change the box of a set that was added earlier.
    static void SetBox(HGrDynaset dynaset, const float min[3], const float max[3]) {
        GrDynasetLockVertices(dynaset, 0);
        GrDynasetUnlockVertices(dynaset, min, max);
    }

    std::vector<GrBound> m_bounds;

private:
    // Keeps geometry and bounds parallel, so one submodel index serves both. The bound starts
    // zeroed until an update writes it.
    void Add(CIGrIdObject* object) {
        m_geometry.push_back(object);
        m_bounds.push_back(GrBound{});
    }

    // Borrowed pointers in submodel order; m_handles and m_owned hold what has to be given back.
    std::vector<CIGrIdObject*> m_geometry;
    std::vector<HHandle> m_handles;
    std::vector<CIGrIdObject*> m_owned;
};

// Drains the reader until it returns null, so a second call yields only newer lines. The severity
// is read because the call needs it, but it is dropped.
std::vector<std::string> ReadLog(LogQueueReader* log) {
    std::vector<std::string> lines;
    int severity;
    while (const char16_t* text = LogQueueRead(log, &severity))
        lines.push_back(TestNarrow(text));
    return lines;
}

// A sphere (x, y, z, radius) lies inside another when the distance of the centres plus its radius
// does not exceed the outer radius. The factor 1.0001 absorbs float rounding when the spheres
// touch.
bool Contains(const GrBound& outer, const float sphere[4]) {
    const float dx = sphere[0] - outer.m_center[0], dy = sphere[1] - outer.m_center[1],
                dz = sphere[2] - outer.m_center[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) + sphere[3] <= outer.m_sphereRadius * 1.0001f;
}

} // namespace

TEST(GrCombiner, OneInfluencePerGroupNeedsNoProgram) {
    CIGrCombiner combiner;
    IGrCombinerCompile(&combiner, MakeLayout(3, {{2}, {0}, {1}}));
    // Group g reads slot g, and each world transform is stored directly in the slot of its group,
    // so all four sections are empty and only their terminators remain.
    EXPECT_EQ(Program(combiner), (std::vector<uint32_t>{END, END, END, END}));
    EXPECT_EQ(combiner.m_combinedTransform.Count(), 3u);
    EXPECT_EQ(std::vector<int32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
              (std::vector<int32_t>{1, 2, 0}));
    // A fresh compile counts as dirty, so the first update replays the program even if no
    // transform has been set.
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
        // Indexed by world transform, giving the slot where it is stored. The first slots, one per
        // group, double as the groups' results, and extra slots follow them.
        std::vector<int32_t> worldToCombined;
        uint32_t slotCount;
        // In "fewest", the words 0 0 2 3 average slots 0, 2 and 3 into slot 0. The pairs follow as
        // 1 2 3 and 2 3 2. Slot 2 holds transform 1 and is overwritten last, after every group
        // that reads it; a different order would feed a finished mean into a later one.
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
        IGrCombinerCompile(&combiner, MakeLayout(c.worldCount, c.groups));
        EXPECT_EQ(std::vector<int32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
                  c.worldToCombined);
        EXPECT_EQ(combiner.m_combinedTransform.Count(), c.slotCount);
        EXPECT_EQ(Program(combiner), c.program);
    }
}

TEST(GrCombiner, ReplayAveragesEachGroupsWorldTransforms) {
    // Worked numbers: the pair {3, 4} and a triple whose sum is a multiple of three.
    CIGrCombiner combiner;
    // Six transforms share five group slots, so some need extra slots. The pair becomes slot 3 and
    // the triple slot 4.
    IGrCombinerCompile(&combiner, MakeLayout(6, {{0}, {1}, {2}, {3, 4}, {0, 1, 5}}));
    IGrCombinerSetWorld(&combiner, 0, Translation(3, 0, -3, GR_MATRIX_SCALE));
    IGrCombinerSetWorld(&combiner, 1, Translation(6, 0, -6));
    IGrCombinerSetWorld(&combiner, 2, Translation(1, 1, 1));
    IGrCombinerSetWorld(&combiner, 3, Translation(2, 0, 0));
    IGrCombinerSetWorld(&combiner, 4, Translation(4, 6, 8, GR_MATRIX_ROTATION));
    IGrCombinerSetWorld(&combiner, 5, Translation(9, 0, -9));
    // END as the result means that the whole program ran; any other value is the word offset where
    // it stopped.
    ASSERT_EQ(IGrCombinerRun(&combiner), END);
    const GrMatrix& pair = combiner.m_combinedTransform[3];
    // (2 + 4) / 2 = 3 in x, (0 + 6) / 2 = 3 in y and (0 + 8) / 2 = 4 in z.
    EXPECT_EQ(pair.m[0][3], 3.0f);
    EXPECT_EQ(pair.m[1][3], 3.0f);
    EXPECT_EQ(pair.m[2][3], 4.0f);
    EXPECT_EQ(pair.m[0][0], 1.0f);
    // The flags of a mean are the union of its sources' flags: transform 3 has none, 4 brings the
    // rotation. In the triple only transform 0 is tagged, which is enough to mark the result as
    // scaled.
    EXPECT_EQ(pair.flags, (uint32_t)GR_MATRIX_ROTATION);
    const GrMatrix& triple = combiner.m_combinedTransform[4];
    // (3 + 6 + 9) / 3 = 6. A sum of 18 keeps the expected value whole even if the division is done
    // by multiplying with a rounded third.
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
            // One to four influences, the range the program has sections for. The same transform
            // may be drawn twice for a group and then counts twice, both in the combiner and in
            // the sum below.
            group.resize(1 + random() % 4);
            for (uint32_t& k : group)
                k = random() % worldCount;
        }
        CIGrCombiner c;
        IGrCombinerCompile(&c, MakeLayout(worldCount, groups));
        const uint32_t groupCount = (uint32_t)groups.size();
        // Each group needs a slot for its result, even when there are fewer world transforms than
        // groups.
        ASSERT_GE(c.m_combinedTransform.Count(), groupCount);
        std::vector<GrMatrix> world(worldCount);
        for (uint32_t k = 0; k < worldCount; ++k) {
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t col = 0; col < 4; ++col)
                    world[k].m[r][col] = (float)(random() % 1000) - 500.0f;
            // Only four different bits are used, so transforms 0 and 4 share one. A lost or
            // foreign source still shows up in the matrix values.
            world[k].flags = 1u << (k % 4);
            IGrCombinerSetWorld(&c, k, world[k]);
        }
        // Each world transform has a slot of its own.
        for (uint32_t k = 0; k < worldCount; ++k)
            EXPECT_EQ(memcmp(IGrCombinerGetWorld(&c, k), &world[k], sizeof(GrMatrix)), 0) << k;
        // This has to come after the read-back above: the run writes means into slots that also
        // stored world transforms.
        ASSERT_EQ(IGrCombinerRun(&c), END);
        for (uint32_t g = 0; g < groupCount; ++g) {
            uint32_t flags = 0;
            for (uint32_t k : groups[g])
                flags |= world[k].flags;
            EXPECT_EQ(c.m_combinedTransform[g].flags, flags) << "group " << g;
            for (uint32_t r = 0; r < 3; ++r) {
                for (uint32_t col = 0; col < 4; ++col) {
                    // Summed in double, so the reference adds hardly any rounding of its own. The
                    // tolerance is left for the combiner's float arithmetic on values between -500
                    // and 499.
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
        // The expected result is the start of the failing entry, not the bad word itself. A bad
        // source in word 4 is therefore reported as 2, where the pair's entry begins.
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
        IGrCombinerCompile(&combiner, MakeLayout(5, {{0}, {1}, {2}, {3, 4}}));
        if (c.cut)
            combiner.m_instruction.Shrink(c.word);
        else
            combiner.m_instruction[c.word] = c.value;
        IGrCombinerSetWorld(&combiner, 3, Translation(1, 2, 3));
        EXPECT_EQ(IGrCombinerRun(&combiner), c.offset);
    }
}

TEST(GrCombiner, BoundsFollowTheCombinedTransforms) {
    // Submodel 0 has groups 0 and 1, submodel 1 group 2.
    CIGrCombiner combiner;
    // The split {2, 1} gives submodel 0 two groups and submodel 1 a single one, which take
    // different paths when their bounds are computed.
    IGrCombinerCompile(&combiner, MakeLayout(3, {{0}, {1}, {2}}, {2, 1}));
    const GrBound bounds[3] = {
        {{1, 0, 0}, 2, {1, 1, 1}}, {{1, 0, 0}, 1, {0.5f, 0.5f, 0.5f}}, {{0, 1, 2}, 3, {1, 2, 2}}};
    // The bounds are filled by hand because only a layout was compiled, with no geometry to read
    // them from. Compiling has to come first, since it sizes the array.
    memcpy(combiner.m_combinedBound.Data(), bounds, sizeof(bounds));
    IGrCombinerSetWorld(&combiner, 0, Translation(10, 0, 0));
    // A quarter turn about z, scaled by 2, lifted by 5.
    const GrMatrix turn = {{{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 2, 5}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE};
    IGrCombinerSetWorld(&combiner, 1, turn);
    IGrCombinerSetWorld(&combiner, 2, Translation(-1, -2, -3));
    ASSERT_EQ(IGrCombinerRun(&combiner), END);
    IGrCombinerTransformBounds(&combiner);

    // Group 1: the centre (1, 0, 0) turns to (0, 2, 0) and is lifted to (0, 2, 5), its radius
    // doubling to 2. Group 2: (0, 1, 2) plus (-1, -2, -3) is (-1, -1, -1), with the radius kept.
    const float expected[3][4] = {{11, 0, 0, 2}, {0, 2, 5, 2}, {-1, -1, -1, 3}};
    // Radii scale by the table-based root of the squared row length.
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(combiner.m_combinedTransformedBound[g].v[i], expected[g][i], 0.02f) << g << " " << i;

    // One translated group: the box moves along, its extents kept.
    GrBound single;
    // Must follow IGrCombinerTransformBounds, which refreshes the spheres that submodel bounds are
    // built from.
    IGrCombinerGetSubmodelBound(combiner, 1, &single);
    const GrBound moved = {{-1, -1, -1}, 3, {1, 2, 2}};
    EXPECT_EQ(memcmp(&single, &moved, sizeof(GrBound)), 0);

    // Several groups: a sphere around both groups' spheres.
    GrBound both;
    IGrCombinerGetSubmodelBound(combiner, 0, &both);
    for (uint32_t g = 0; g < 2; ++g) {
        const float* const s = expected[g];
        const float dx = s[0] - both.m_center[0], dy = s[1] - both.m_center[1], dz = s[2] - both.m_center[2];
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz) + s[3], both.m_sphereRadius * 1.0001f) << g;
    }
    // Guards against a needlessly large sphere. The centres are about 12.25 apart and both radii
    // are 2, so the tightest enclosing radius is about 8.1.
    EXPECT_LT(both.m_sphereRadius, 12.0f);

    // A rotated single group is bounded by its transformed sphere.
    IGrCombinerSetWorld(&combiner, 2, turn);
    ASSERT_EQ(IGrCombinerRun(&combiner), END);
    IGrCombinerTransformBounds(&combiner);
    IGrCombinerGetSubmodelBound(combiner, 1, &single);
    EXPECT_FLOAT_EQ(single.m_center[0], -2.0f);
    EXPECT_FLOAT_EQ(single.m_center[1], 0.0f);
    EXPECT_FLOAT_EQ(single.m_center[2], 9.0f);
    EXPECT_GE(single.m_sphereRadius, combiner.m_combinedTransformedBound[2].v[3]);
}

TEST(GrCombiner, BuildReadsGeosetsAndDynamicSets) {
    TestSubmodels submodels;
    // Three submodels are added in turn: three groups here, then one for the dynamic set and one
    // for the box, giving the ranges 0, 3, 4 and 5. Submodel s covers the groups from range[s] up
    // to range[s + 1].
    submodels.AddGeoset({{0}, {1, 2}, {2}});
    const float boxMin[3] = {-1, -1, -1}, boxMax[3] = {1, 1, 1};
    const HGrDynaset dynaset = submodels.AddDynaset(boxMin, boxMax);
    IGrBuildMesh box;
    ASSERT_TRUE(IGrBuildBoxMesh(&box, Coord3f{0, 0, 0}, Coord3f{2, 4, 6}));
    submodels.AddObject(IGrBuildGeoset(box));

    CIGrCombiner combiner;
    GrCombinerBuild(&combiner, &submodels);
    EXPECT_EQ(std::vector<uint32_t>(combiner.m_submodelRange.begin(), combiner.m_submodelRange.end()),
              (std::vector<uint32_t>{0, 3, 4, 5}));
    // Transform 0 goes to the box's group, the last that it alone moves.
    EXPECT_EQ(std::vector<int32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
              (std::vector<int32_t>{4, 1, 2}));
    // Slot 1 becomes the mean of slots 1 and 2. The copy section then fills slots 0 and 3 from
    // slot 4, where transform 0 is stored.
    EXPECT_EQ(Program(combiner), (std::vector<uint32_t>{END, END, 1, 1, 2, END, 0, 4, 3, 4, END}));
    ASSERT_EQ(combiner.m_dynasetToBound.Count(), 1u);
    // Group 3 is the dynamic set's only group. Its box can change between updates, so the combiner
    // remembers which slot to refresh.
    EXPECT_EQ(combiner.m_dynasetToBound[0].slot, 3u);
    EXPECT_EQ(combiner.m_combinedBound[1].m_center[0], 11.0f); // group 1: x from 10 to 12
    EXPECT_EQ(combiner.m_combinedBound[3].m_boxExtent[0], 1.0f);
    EXPECT_EQ(combiner.m_combinedBound[4].m_center[2], 3.0f);
    // Right after the build, the transformed bounds equal the untransformed ones, before any
    // update has run.
    EXPECT_EQ(combiner.m_combinedTransformedBound[4].v[1], 2.0f);
    uint32_t count, first;
    GrCombinerGetSubmodelTransforms(combiner, 0, &count, &first);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(first, 0u);
    GrCombinerGetSubmodelTransforms(combiner, 2, &count, &first);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 4u);

    IGrCombinerSetWorld(&combiner, 0, Translation(10, 0, 0));
    IGrCombinerSetWorld(&combiner, 1, Translation(0, 20, 0));
    IGrCombinerSetWorld(&combiner, 2, Translation(0, 0, 30));
    GrCombinerUpdate(&combiner, &submodels, 0);
    EXPECT_EQ(combiner.m_combinedDirty, 0);
    // The box from (0, 0, 0) to (2, 4, 6) has the centre (1, 2, 3) and half extents of the same
    // size. Moving it by 10 in x changes only the centre, so the bytes can be compared exactly.
    const GrBound movedBox = {{11, 2, 3}, combiner.m_combinedBound[4].m_sphereRadius, {1, 2, 3}};
    EXPECT_EQ(memcmp(&submodels.m_bounds[2], &movedBox, sizeof(GrBound)), 0);
    EXPECT_EQ(submodels.m_bounds[1].m_center[0], 10.0f);
    EXPECT_EQ(combiner.m_combinedTransform[1].m[1][3], 10.0f); // mean of transforms 1 and 2
    EXPECT_EQ(combiner.m_combinedTransform[1].m[2][3], 15.0f);
    for (uint32_t g = 0; g < 3; ++g)
        EXPECT_TRUE(Contains(submodels.m_bounds[0], combiner.m_combinedTransformedBound[g].v)) << g;

    // Not dirty: the program is not replayed, but the dynamic set's bound is
    // followed.
    combiner.m_combinedTransform[0].m[0][3] = 777.0f; // group 0 copies transform 0
    const float farMin[3] = {4, 4, 4}, farMax[3] = {6, 6, 6};
    TestSubmodels::SetBox(dynaset, farMin, farMax);
    GrCombinerUpdate(&combiner, &submodels, 0);
    EXPECT_EQ(combiner.m_combinedTransform[0].m[0][3], 777.0f);
    // The new box has its centre at (5, 5, 5), and transform 0 adds 10 in x.
    EXPECT_EQ(submodels.m_bounds[1].m_center[0], 15.0f);
    EXPECT_EQ(submodels.m_bounds[1].m_center[1], 5.0f);
    // A world transform set: replayed.
    IGrCombinerSetWorld(&combiner, 2, Translation(0, 0, 30));
    GrCombinerUpdate(&combiner, &submodels, 0);
    EXPECT_EQ(combiner.m_combinedTransform[0].m[0][3], 10.0f);
}

TEST(GrCombiner, UpdateWithNothingToDoIsFatal) {
    TestSubmodels submodels;
    submodels.AddGeoset({{0}});
    CIGrCombiner combiner;
    GrCombinerBuild(&combiner, &submodels);
    // Allowed once, because the build left the combiner dirty. This update clears that, and with
    // no dynamic set to follow, the next call has no work.
    GrCombinerUpdate(&combiner, &submodels, 0);
    EXPECT_DEATH(GrCombinerUpdate(&combiner, &submodels, 0),
                 "m_combinedDirty \\|\\| m_dynasetToBound.Count\\(\\)");
    // The limit applies to the listed influences, not to distinct ones: transform 0 appears twice,
    // making five entries for four transforms.
    EXPECT_DEATH(
        {
            TestSubmodels five;
            five.AddGeoset({{0, 1, 2, 3, 0}});
            CIGrCombiner c;
            GrCombinerBuild(&c, &five);
        },
        "transformCount <= 4");
}

TEST(GrCombiner, InvalidInstructionIsReportedAndRepaired) {
    struct Case {
        const char* title;
        std::vector<std::vector<uint32_t>> groups;
        uint32_t word;
        std::vector<std::string> log;
    };
    // Twelve disjoint pairs over 24 transforms. Each pair takes three words, so the program has 2
    // + 12 * 3 + 2 = 40 words, and pair i starts at word 2 + 3 * i.
    std::vector<std::vector<uint32_t>> pairs;
    for (uint32_t i = 0; i < 12; ++i)
        pairs.push_back({2 * i, 2 * i + 1});
    // The value 99 shows up as 00000063 in the dumps. In the long program it replaces the second
    // source of pair 5, whose entry starts at 2 + 15 = 17. The next entry reads 6 6 17: the second
    // transforms move to extra slots from the highest index down, which puts transform 13 at 12 +
    // 5 = 17.
    const Case cases[] = {
        {"whole program",
         {{0}, {1}, {2}, {3, 4}},
         3,
         {"GrCombiner: Invalid combine instruction at 2 of 7 for model 0x74657374",
          "GrCombiner: All instructions: ffffffff ffffffff 00000003 00000063 00000004 ffffffff ffffffff "}},
        // Twelve pairs: 40 words; the dump starts at the failing entry.
        {"eight words",
         pairs,
         2 + 3 * 5 + 2,
         {"GrCombiner: Invalid combine instruction at 17 of 40 for model 0x74657374",
          "GrCombiner: Instructions: 00000005 00000005 00000063 00000006 00000006 00000011 00000007 "
          "00000007 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestSubmodels submodels;
        submodels.AddGeoset(c.groups);
        CIGrCombiner combiner;
        GrCombinerBuild(&combiner, &submodels);
        const std::vector<uint32_t> program = Program(combiner);
        for (uint32_t k = 0; k < combiner.m_worldToCombined.Count(); ++k)
            IGrCombinerSetWorld(&combiner, k, Translation(1, 2, 3));
        combiner.m_instruction[c.word] = 99;
        // No real bound has a negative radius, so this marker proves later that the failed update
        // wrote no bound.
        submodels.m_bounds[0].m_sphereRadius = -1.0f;

        // Opened just before the update and drained straight after it, so the comparison covers
        // the two lines of this report.
        LogQueueReader* const log = LogQueueOpen(0);
        GrCombinerUpdate(&combiner, &submodels, 0x74657374);
        EXPECT_EQ(ReadLog(log), c.log);
        LogQueueClose(log);

        // Rebuilt: the same program, dirty, every transform zero until set
        // again, and the bounds of this update left alone.
        EXPECT_EQ(Program(combiner), program);
        EXPECT_EQ(combiner.m_combinedDirty, 1);
        for (const GrMatrix& m : combiner.m_combinedTransform)
            EXPECT_EQ(m.m[0][3], 0.0f);
        EXPECT_EQ(submodels.m_bounds[0].m_sphereRadius, -1.0f);
        // The rebuilt program runs to its end and clears the dirty state, even though all its
        // transforms are still zero.
        GrCombinerUpdate(&combiner, &submodels, 0x74657374);
        EXPECT_EQ(combiner.m_combinedDirty, 0);
    }
}

TEST(GrCombiner, WorldTransformsSurviveARebuild) {
    TestSubmodels submodels;
    submodels.AddGeoset({{0}, {1, 2}});
    CIGrCombiner combiner;
    GrCombinerBuild(&combiner, &submodels);
    for (uint32_t k = 0; k < 3; ++k)
        IGrCombinerSetWorld(&combiner, k, Translation((float)k, 0, 0));
    TArray<GrMatrix> saved;
    // Saved by world index, not by slot. That keeps the list usable after a rebuild that assigns
    // different slots.
    GrCombinerSaveWorld(combiner, &saved);
    ASSERT_EQ(saved.Count(), 3u);
    EXPECT_EQ(saved[2].m[0][3], 2.0f);

    // The new geometry uses two world transforms: the first two come back.
    TestSubmodels fewer;
    fewer.AddGeoset({{1}, {0}});
    GrCombinerBuild(&combiner, &fewer);
    // Three matrices are offered to a combiner with two world transforms, and the surplus one is
    // ignored. Each goes through the new mapping: group 0 now uses transform 1, so slot 0 receives
    // x = 1.
    GrCombinerRestoreWorld(&combiner, saved.Count(), saved.Data());
    EXPECT_EQ(IGrCombinerGetWorld(&combiner, 0)->m[0][3], 0.0f);
    EXPECT_EQ(IGrCombinerGetWorld(&combiner, 1)->m[0][3], 1.0f);
    EXPECT_EQ(combiner.m_combinedTransform[0].m[0][3], 1.0f);

    CIGrCombiner clone;
    // The copy carries the current transforms as well as the program, so a clone needs no replay
    // or restore to match.
    IGrCombinerCopy(&clone, combiner);
    EXPECT_EQ(Program(clone), Program(combiner));
    EXPECT_EQ(memcmp(clone.m_combinedTransform.Data(), combiner.m_combinedTransform.Data(),
                     combiner.m_combinedTransform.Bytes()),
              0);
}

TEST(GrCombiner, MergedGeosetsArePlacedAndTextured) {
    // Two quads of the builders, one moved and textured by channel codes.
    IGrBuildMesh quad;
    const float rect[4] = {0, 1, 1, 0};
    IGrBuildQuadMesh(&quad, rect, 0, 1);
    // Both parts come from the same mesh, so any difference between the merged halves stems from
    // the world and texture matrices.
    CIGrGeoset* const parts[2] = {IGrBuildGeoset(quad), IGrBuildGeoset(quad)};
    const GrMatrix world[2] = {Translation(0, 0, 0), Translation(5, 6, 7)};
    const GrMatrix texture[2] = {Translation(0, 0, 0), Translation(0.5f, 0, 0)};
    // Set 1 gets the world translation, set 2 zeros.
    CIGrGeoset* const merged = IGrCombinerMergeGeosets(2, parts, world, texture, 1, 0x210);
    EXPECT_EQ(IGrGeosetGetVertexCount(merged), 8u);
    EXPECT_EQ(IGrGeosetGetIndexCount(merged), 12u);

    uint32_t vertexCount, fvf, indexCount, used;
    const void* data;
    const uint16_t* indices;
    DdiGeosetGetVertices(IGrGeosetGetId(merged), &vertexCount, &data, &fvf);
    DdiGeosetGetIndices(IGrGeosetGetId(merged), &indexCount, &indices, &used);
    ASSERT_EQ(fvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(3));
    // Position, normal, three sets: 12 floats.
    const float(*v)[12] = static_cast<const float(*)[12]>(data);
    // The first vertex of the second quad, at index 4. Its position (0, 1, 0) moves by (5, 6, 7)
    // to (5, 7, 7), while the normal stays. The texture coordinates (0, 1) shift to (0.5, 1). The
    // second set holds x and y of the translation, the third zeros.
    const float second[12] = {5, 7, 7, 0, 0, -1, 0.5f, 1, 5, 6, 0, 0};
    EXPECT_EQ(memcmp(v[4], second, sizeof(second)), 0);
    EXPECT_EQ(v[0][8], 0.0f);
    // The second quad repeats the first one's pattern with 4 added, the number of vertices placed
    // before it.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // The merge leaves the parts with the caller, so the result and both inputs are released
    // separately.
    IGrIdObjectRelease(merged);
    for (CIGrGeoset* part : parts)
        IGrIdObjectRelease(part);
}

TEST(GrCombiner, MergingAGeosetWithUnusedVerticesFailsCleanly) {
    // Four vertices stored, three in use: the appends write all four, the
    // buffer holds them, and the totals check stops the merge.
    IGrBuildMesh quad;
    const float rect[4] = {0, 1, 1, 0};
    IGrBuildQuadMesh(&quad, rect, 0, 1);
    const HGrGeoset geoset = GrGeosetCreate(quad.vertices.Count(), GR_BUILD_FVF, quad.vertices.Data(),
                                            quad.indices.Count(), quad.indices.Data(), 0);
    const uint16_t triangle[3] = {0, 1, 2};
    // Narrows the geoset to three vertices in use without shrinking its storage, which makes the
    // stored and used counts differ.
    GrGeosetSetIndices(geoset, 3, triangle, 3, 0);
    CIGrGeoset* const parts[1] = {
        static_cast<CIGrGeoset*>(IGrGeometryFromHandle((HHandle)geoset, DDI_ID_GEOSET))};
    const GrMatrix identity = Translation(0, 0, 0);
    // A death test runs its statement in a child process. The geoset is therefore still alive in
    // this one and has to be closed below.
    EXPECT_DEATH(IGrCombinerMergeGeosets(1, parts, &identity, &identity, 1, 0),
                 "vertexOffset == vertexCount");
    HandleClose((HHandle)geoset);
}
