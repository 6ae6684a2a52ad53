// Zone definitions (ids, levels, fade starts, refusals of what data cannot
// hold) and the model facts read from model files.

#include "engine/map/zones/tests/zntestkit.h"

#include "base/rtl/core/str.h"
#include "base/services/riff.h"
#include "engine/model/mdlfile.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The map rectangle, from the origin to 6144 on both axes, which is 64 terrain cells of 96 units.
// These tests need a component to hold definitions and model facts, and they place nothing on it.
const float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

// Gives each test its own empty component. The tests rely on this: the literal ids they expect,
// such as #1 in a log line, hold only while no earlier test has left definitions behind.
class ZnDefTest : public ::testing::Test {
protected:
    // The detail setting takes no component and so is shared by the whole process. It is set anew
    // for each test because the expected levels' view distances and fade starts hold for detail 1.
    void SetUp() override {
        ZnSetDetail(1);
        zones = ZnCreate(kRect, 0);
    }
    void TearDown() override { ZnDestroy(zones); }

    MapZones* zones = nullptr;
};

// Freed ids form a stack. Ids 1 and 4 are referenced, so the purge frees 2 and then 3; the next
// definitions get 3, then 2, and only when the stack is empty does the table go on to 5.
TEST_F(ZnDefTest, IdsStartAtOneAndPurgedIdsComeBackLastFirst) {
    ZoneDef* defs[4];
    for (ZoneDef*& def : defs)
        def = ZnTestMakeDef(zones, {});
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(i + 1, defs[i]->id);
    // Making a definition does not count as a reference: without these two calls the purge would
    // remove all four.
    ZnDefAddRef(defs[0]);
    ZnDefAddRef(defs[3]);
    // Read after the four definitions are made, so that the difference below measures the purge
    // alone.
    const uint32_t changes = ZnDefsGetChangeCount(zones);
    ZnDefsPurge(zones);
    EXPECT_EQ(changes + 2, ZnDefsGetChangeCount(zones)) << "one change per definition removed";
    EXPECT_EQ(nullptr, ZnDefGet(zones, 2));
    EXPECT_EQ(nullptr, ZnDefGet(zones, 3));
    EXPECT_EQ(3u, ZnTestMakeDef(zones, {})->id) << "the last id freed first";
    EXPECT_EQ(2u, ZnTestMakeDef(zones, {})->id);
    EXPECT_EQ(5u, ZnTestMakeDef(zones, {})->id);
    ZnDefRelease(defs[0]);
    ZnDefRelease(defs[3]);
}

// An explicit id far past the empty table must be reachable by that id. The free places beside it,
// 39 and 41, must read as null, not as definitions.
TEST_F(ZnDefTest, ExplicitIdsGrowTheTableAndNamesAreKept) {
    ZnTestDef def;
    def.id = 40;
    def.name = u"Meadow";
    ZoneDef* const made = ZnTestMakeDef(zones, def);
    ASSERT_TRUE(made);
    EXPECT_EQ(made, ZnDefGet(zones, 40));
    EXPECT_EQ(0, StrCmp(u"Meadow", made->name));
    EXPECT_EQ(nullptr, ZnDefGet(zones, 39));
    EXPECT_EQ(nullptr, ZnDefGet(zones, 41));
}

// A definition without models is accepted with a log line, unlike the refusals tested further
// down. The line gives the id when the definition has no name, and the name otherwise.
TEST_F(ZnDefTest, DefinitionWithoutModelsLogsAndGrowsNothing) {
    ZnTestDef empty;
    empty.layers[0].models.clear();
    empty.layers[0].density = 1.0f;
    CTestLogCapture log;
    ZoneDef* const unnamed = ZnTestMakeDef(zones, empty);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(0u, unnamed->modelCount);
    EXPECT_EQ(1u, log.CountLines("Zones: Zone id #1 has zero models")) << log.Text();
    empty.name = u"Bare";
    ASSERT_TRUE(ZnTestMakeDef(zones, empty));
    EXPECT_EQ(1u, log.CountLines("Zones: Zone definition Bare has zero models")) << log.Text();
}

// A layer's model size picks its level, and the level's view distance less a fade length gives the
// fade start. A size equal to a bound belongs to the coarser level: 19.1 is level 1, 19.2 is level
// 2.
TEST_F(ZnDefTest, LayerLevelsAndFadeStarts) {
    struct Case {
        float size;
        uint32_t fadeClass;
        uint32_t level;
        // View distance less 500, 1000 or 2000 for fade classes 0, 1 and 2; class 9 is treated as
        // class 1. For size 30 at level 2 with class 2, that is 7296 - 2000 = 5296. Level 0
        // differs: its 960 is half of 1920, where subtracting 1000 would give 920.
        float fadeStart;
    };
    // View distances at detail 1: 1920, 4416, 7296, 12288, 15360.
    const Case cases[] = {
        {9.5f, 1, 0, 960.0f},    {9.6f, 1, 1, 3416.0f},   {19.1f, 0, 1, 3916.0f},
        {19.2f, 0, 2, 6796.0f},  {30.0f, 2, 2, 5296.0f},  {30.0f, 9, 2, 6296.0f},
        {76.7f, 1, 3, 11288.0f}, {76.8f, 1, 4, 14360.0f}, {200.0f, 2, 4, 13360.0f},
    };
    for (const Case& c : cases) {
        ZnTestDef def;
        def.layers[0].size = c.size;
        def.layers[0].fadeClass = c.fadeClass;
        const ZoneDef* const made = ZnTestMakeDef(zones, def);
        ASSERT_TRUE(made);
        EXPECT_EQ(c.level, made->layers[0].level) << "size " << c.size;
        // Exact comparison is sound here because the expected values are whole numbers that a
        // float holds exactly.
        EXPECT_EQ(c.fadeStart, made->layers[0].fadeStart) << "size " << c.size << " class " << c.fadeClass;
    }
}

// The layers share one set of arrays, and each layer points at its own run. With two models and
// then one, layer 0 covers entries 0 and 1 and layer 1 starts at entry 2, so index 0 of layer 1 is
// the third model overall.
TEST_F(ZnDefTest, LayersTakeConsecutiveRunsOfTheModelArrays) {
    ZnTestDef def;
    def.layers.resize(2);
    def.layers[0].models = {u"a.mdl", u"b.mdl"};
    def.layers[0].weights = {0.25f, 1.0f};
    def.layers[0].flags = {1, 2};
    def.layers[1].models = {u"c.mdl"};
    def.layers[1].flags = {3};
    const ZoneDef* const made = ZnTestMakeDef(zones, def);
    ASSERT_TRUE(made);
    ASSERT_EQ(3u, made->modelCount);
    EXPECT_EQ(2u, made->layers[0].modelCount);
    EXPECT_EQ(0, StrCmp(u"b.mdl", made->layers[0].modelNames[1]));
    EXPECT_EQ(0.25f, made->layers[0].weights[0]);
    EXPECT_EQ(0, StrCmp(u"c.mdl", made->layers[1].modelNames[0]));
    EXPECT_EQ(3u, made->layers[1].modelFlags[0]);
    // The slots for model facts and fades start out empty: making a definition does not yet look
    // up its models.
    EXPECT_EQ(nullptr, made->layers[1].modelSlots[0].info);
    EXPECT_EQ(0.0f, made->layers[1].fadeSlots[0]);
}

// What map data may hold but no definition can: refused with a line, so the
// importer fails the block instead of asserting.
TEST_F(ZnDefTest, RefusesWhatNoDefinitionCanHold) {
    // Takes id 1, so that the "id taken" case below really collides.
    ASSERT_TRUE(ZnTestMakeDef(zones, {}));
    struct Case {
        const char* title;
        float scale;
        uint8_t pattern;
        uint32_t id;
        const char* line;
    };
    // NaN has its own rows because it fails every ordered comparison: a check that only asks
    // whether a value is below the minimum or above the maximum would let it through.
    const Case cases[] = {
        {"scale above 0.5", 0.51f, 0, 0, "scale variation outside 0..0.5"},
        {"negative scale", -0.01f, 0, 0, "scale variation outside 0..0.5"},
        {"NaN scale", std::numeric_limits<float>::quiet_NaN(), 0, 0, "scale variation outside 0..0.5"},
        {"pattern 5", 0.0f, 5, 0, "pattern above 4"},
        {"negative size", 0.0f, 0, 0, "model size outside"},
        {"NaN size", 0.0f, 0, 0, "model size outside"},
        {"id taken", 0.0f, 0, 1, "id already taken"},
        {"id too large", 0.0f, 0, ZONE_MAX_DEF_ID + 1, "id too large"},
    };
    for (const Case& c : cases) {
        ZnTestDef def;
        def.id = c.id;
        // The fault sits in the second layer while the first stays valid, so a check that stopped
        // after the first layer would be caught.
        def.layers.resize(2);
        def.layers[1].scaleVariation = c.scale;
        def.layers[1].pattern = c.pattern;
        // The case table has no size column; the two size cases are told apart by their titles, so
        // renaming a title here or there silently drops its fault.
        if (!strcmp(c.title, "negative size"))
            def.layers[1].size = -1.0f;
        if (!strcmp(c.title, "NaN size"))
            def.layers[1].size = std::numeric_limits<float>::quiet_NaN();
        // A new capture for each case, as several cases expect the same line exactly once.
        CTestLogCapture log;
        EXPECT_EQ(nullptr, ZnTestMakeDef(zones, def)) << c.title;
        EXPECT_EQ(1u, log.CountLines(c.line)) << c.title << "\n" << log.Text();
    }
    EXPECT_EQ(2u, ZnTestMakeDef(zones, {})->id) << "a refusal takes no id";
    ZnTestDef edge;
    edge.layers[0].scaleVariation = 0.5f;
    EXPECT_TRUE(ZnTestMakeDef(zones, edge)) << "0.5 itself is allowed";
}

// Only level 0 layers contribute, so tree.mdl is missing from the list. Names that differ only in
// case count as one, and the first spelling is kept: Grass.mdl, flower.mdl and stone.mdl remain.
TEST_F(ZnDefTest, ModelNamesOfLevelZeroLayersOnceEach) {
    ZnTestDef grass;
    grass.layers.resize(2);
    grass.layers[0].size = 4.0f;
    grass.layers[0].models = {u"Grass.mdl", u"flower.mdl", u"GRASS.MDL"};
    grass.layers[0].weights = {0.3f, 0.6f, 1.0f};
    grass.layers[0].flags = {0, 0, 0};
    grass.layers[1].models = {u"tree.mdl"};
    ZoneDef* const used = ZnTestMakeDef(zones, grass);
    ZnTestDef other;
    other.layers[0].size = 2.0f;
    other.layers[0].models = {u"stone.mdl"};
    ASSERT_TRUE(ZnTestMakeDef(zones, other));
    ZnDefAddRef(used);

    TArray<const char16_t*> all;
    ZnDefsGetModelNames(zones, false, &all);
    ASSERT_EQ(3u, all.Count());
    EXPECT_EQ(0, StrCmp(u"Grass.mdl", all[0]));
    EXPECT_EQ(0, StrCmp(u"flower.mdl", all[1]));
    EXPECT_EQ(0, StrCmp(u"stone.mdl", all[2]));
    TArray<const char16_t*> referenced;
    // With the flag set, only definitions that hold a reference are asked; stone.mdl belongs to an
    // unreferenced one and drops out.
    ZnDefsGetModelNames(zones, true, &referenced);
    EXPECT_EQ(2u, referenced.Count());
    ZnDefRelease(used);
}

// Numbers start at 1, lookups ignore case, and a repeated name uses up no number: b.MDL is
// skipped, so c.mdl gets 3 and not 4.
TEST_F(ZnDefTest, ClusterTexturesNumberNewNamesInOrder) {
    const char16_t* names[] = {u"a.mdl", u"B.mdl", u"b.MDL", u"c.mdl"};
    const ZnTextureSize sizes[] = {{8, 8}, {16, 8}, {99, 99}, {32, 16}};
    ZnModelsAddTextures(zones, 4, names, sizes);
    EXPECT_EQ(1u, ZnModelsFindTexture(zones, u"A.MDL")->number);
    EXPECT_EQ(2u, ZnModelsFindTexture(zones, u"b.mdl")->number);
    EXPECT_EQ(16u, ZnModelsFindTexture(zones, u"b.mdl")->width) << "the first of a repeated name counts";
    EXPECT_EQ(3u, ZnModelsFindTexture(zones, u"c.mdl")->number);
    const char16_t* asked[] = {u"c.mdl", u"a.mdl"};
    ZnTextureSize got[2];
    // Sizes come back in the order asked, not in the order of the set.
    ZnModelsGetTextureSizes(zones, 2, asked, got);
    EXPECT_EQ(32u, got[0].width);
    EXPECT_EQ(8u, got[1].height);
    // A new set replaces the old one.
    ZnModelsAddTextures(zones, 1, &names[3], &sizes[3]);
    EXPECT_EQ(nullptr, ZnModelsFindTexture(zones, u"a.mdl"));
    // Numbering restarts with the new set: c.mdl was 3 and is now 1.
    EXPECT_EQ(1u, ZnModelsFindTexture(zones, u"c.mdl")->number);
    // Finding an unknown name gives null, but asking for its size is fatal, so callers must ask
    // only for names in the current set.
    const char16_t* missing[] = {u"a.mdl"};
    EXPECT_DEATH(ZnModelsGetTextureSizes(zones, 1, missing, got), "def");
}

// A loose model file with the collision summary (flag word) and shape
// records (kind, a, b).
struct Shape {
    uint32_t kind;
    float a;
    float b;
};
// Writes two chunks of little-endian words. The first is 1, flagWord, 0. The second is 1, the
// shape count, then four words a shape, with the floats stored as their raw bits; two shapes make
// 8 + 2 * 16 = 40 bytes. Each call uses a unique file name, which matters because model facts are
// kept by name.
std::u16string MakeModelFile(uint32_t flagWord, const std::vector<Shape>& shapes) {
    const HRiff riff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    std::vector<uint8_t> info;
    for (uint32_t word : {1u, flagWord, 0u})
        TestAppendLe32(&info, word);
    RiffBeginChunk(riff, MDL_CHUNK_COLLISION_INFO)->AddRange(info.data(), (uint32_t)info.size());
    RiffEndChunk(riff, MDL_CHUNK_COLLISION_INFO);
    std::vector<uint8_t> records;
    TestAppendLe32(&records, 1);
    TestAppendLe32(&records, (uint32_t)shapes.size());
    for (const Shape& s : shapes)
        for (uint32_t word : {s.kind, std::bit_cast<uint32_t>(s.a), std::bit_cast<uint32_t>(s.b), 0u})
            TestAppendLe32(&records, word);
    RiffBeginChunk(riff, MDL_CHUNK_COLLISION_EXTENTS)->AddRange(records.data(), (uint32_t)records.size());
    RiffEndChunk(riff, MDL_CHUNK_COLLISION_EXTENTS);
    TArray<uint8_t> image;
    RiffSave(riff, &image);
    RiffClose(riff);
    // Built from pointer and length, since the image contains zero bytes that would end a C string
    // early.
    return TestMakeFile(TestUniqueName("zone", "mdl"), std::string((const char*)image.Data(), image.Count()));
}

TEST_F(ZnDefTest, ModelFactsFromTheCollisionData) {
    CTestLogCapture log;
    const std::u16string missing = TestWidePath(TestTempPath("no-such-zone-model.mdl"));
    // A file that cannot be read still gives a usable record: no radius, no height and the
    // shortest fade distance. The second request returns the same record.
    const ZnModelInfo* const none = ZnModelsGet(zones, missing.c_str());
    EXPECT_EQ(0.0f, none->radius);
    EXPECT_EQ(0.0f, none->height);
    EXPECT_EQ(3000.0f, none->fadeDistance);
    EXPECT_FALSE(none->noViewFade);
    EXPECT_EQ(none, ZnModelsGet(zones, missing.c_str())) << "asked once";

    // An extent first: the fade record keeps its height.
    const std::u16string tree = MakeModelFile(0x40, {{1, 20.0f, 50.0f}, {0, 300.0f, 100.0f}});
    const ZnModelInfo* const info = ZnModelsGet(zones, tree.c_str());
    EXPECT_EQ(20.0f, info->radius);
    EXPECT_EQ(50.0f, info->height);
    // About 4072.6, which lies between the limits 3000 and 16000 and so passes through unclamped.
    EXPECT_EQ(600.0f * 5.2083335f / 0.767327f, info->fadeDistance);
    // Set by the 0x40 in the flag word; the files below have a flag word of 0 and expect false.
    EXPECT_TRUE(info->noViewFade);

    struct FadeCase {
        Shape shape;
        float height;
        float fade;
    };
    // Without an extent record the height comes from the fade record's b. Both cases share a = 10,
    // so b alone moves the result from the lower limit to the upper one.
    const FadeCase fades[] = {
        {{0, 10.0f, 40.0f}, 40.0f, 3000.0f},      // clamped up
        {{0, 10.0f, 5000.0f}, 5000.0f, 16000.0f}, // clamped down
    };
    for (const FadeCase& c : fades) {
        const std::u16string file = MakeModelFile(0, {c.shape});
        const ZnModelInfo* const got = ZnModelsGet(zones, file.c_str());
        EXPECT_EQ(c.height, got->height);
        EXPECT_EQ(c.fade, got->fadeDistance);
        EXPECT_FALSE(got->noViewFade);
    }
}

} // namespace
