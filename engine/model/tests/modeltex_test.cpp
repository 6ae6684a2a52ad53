// Model textures on the recording driver: names resolved against the model
// file, the geometry's textures shared by its instances, the blit slots, the
// mip display's tinted copies and the immediate-texture counter.

#include "engine/model/modeltex.h"
#include "engine/model/modeltexint.h"

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/os/path.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One texture load as the observer reports it. Tests compare the list of these records with the
// names, flags and number of loads they expect, so the order of the loads matters too.
struct LoadRecord {
    std::u16string name;
    uint32_t cube;
    uint32_t flags;
};

// SetUp passes the address of m_loads as the context, so the cast must stay in step with that
// field's type. The name is copied into a string, so the record does not depend on the caller's
// buffer.
void HearLoad(void* context, const char16_t name[], uint32_t cube, uint32_t flags) {
    static_cast<std::vector<LoadRecord>*>(context)->push_back({name, cube, flags});
}

// Samples here read the first texel of a level, which WriteAlphaFile gives the level's own alpha.
// That makes the expected values exact.
constexpr Coord2f ORIGIN = {0.0f, 0.0f};

// A DXT5 image file of dims and levels whose level l holds alpha a + l and
// a + l + 0x80 in a checker of single texels. The texel at (0, 0) reads
// a + l: a level the texture layer made by filtering would read the mean.
void WriteAlphaFile(const std::string& path, const Coord2u& dims, uint32_t levels, uint8_t alpha) {
    // All levels of the chain are allocated and filled, while only the first levels of them go
    // into the file. A file can so hold fewer levels than its size allows.
    void** bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    ASSERT_TRUE(bits);
    uint64_t checker = 0;
    // Three bits of alpha index per texel, 48 bits in all, hence the 64-bit cast before shifts of
    // up to 45. Texel 0 gets index 0, texel 1 index 1 at bit 3, texel 4 index 1 at bit 12 and
    // texel 5 index 0 again, so rows alternate as well.
    for (uint32_t texel = 0; texel < 16; ++texel)
        checker |= (uint64_t)((texel % 4 + texel / 4) & 1) << (3 * texel);
    const uint32_t chain = GrImageGetLevelCount(dims);
    uint32_t width = dims.x, height = dims.y;
    for (uint32_t level = 0; level < chain; ++level) {
        // Sizes round up to whole 4 x 4 blocks, so a 2 x 1 level still takes one block.
        const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        // The level is part of the value, which lets a sample tell which level it came from: alpha
        // 0x10 gives 0x13 at level 3.
        const uint8_t value = (uint8_t)(alpha + level);
        // Bytes 0 and 1 are the two alpha endpoints. Indices 0 and 1 name them directly whichever
        // is larger, so it does no harm that value + 0x80 wraps, as when 0x80 becomes 0. Bytes 8
        // to 15 are the colour half, the same in every block.
        uint8_t block[16] = {
            value, (uint8_t)(value + 0x80), 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x01, 0x01, 0, 0, 0, 0};
        // The indices are stored lowest byte first in bytes 2 to 7, so the first two of them are
        // 0x08 and 0x12.
        for (uint32_t byte = 0; byte < 6; ++byte)
            block[2 + byte] = (uint8_t)(checker >> (8 * byte));
        for (uint32_t index = 0; index < blocks; ++index)
            memcpy(static_cast<uint8_t*>(bits[level]) + 16 * index, block, 16);
        // Each side stops at 1. Without that, a 256 x 64 image would reach height 0 at level 7,
        // count no blocks and leave the last levels unwritten.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    ASSERT_TRUE(GrImageSaveFile(TestWiden(path).c_str(), bits, nullptr, GR_FORMAT_DXT5, dims, levels));
    GrImageFree(bits);
}

// Gives each test an empty load list, a model folder and a list of instances to close. Textures a
// test asks for by itself are not in that list, so the test closes those.
class ModelTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model's folder, in the mixed case the test folder has already.
        ASSERT_TRUE(TestWriteFile(TestTempPath("Models/Box.mdl"), ""));
        // With nothing retained for later use, TearDown can expect the resource count to fall to
        // zero.
        IModelSetRetainUnused(false);
        IModelTexSetLoadObserver(HearLoad, &m_loads);
    }
    // The observer goes first because its context is a member of this fixture. Instances must be
    // closed before the unused resources are destroyed, since a geometry still in use would stay
    // and be counted.
    void TearDown() override {
        IModelTexSetLoadObserver(nullptr, nullptr);
        for (HModel model : m_models)
            HandleClose((HHandle)model);
        IModelDestroyUnused();
        // A reference leaked by a test shows up here, even when all its own checks passed.
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    // The box with five texture names and one material whose stages are
    // given as (texture byte, blit byte) pairs.
    static ModelGenModel Box(const std::vector<std::pair<uint8_t, uint8_t>>& stages) {
        ModelGenModel model = ModelGenDemoBox();
        model.textures = {u"t0.dds", u"t1.dds", u"t2.dds", u"t3.dds", u"t4.dds"};
        model.geometry.mtlFormatLevel = 1;
        ModelGenLayeredMtl& mtl = model.geometry.layeredMtls.at(0);
        // The demo box's own stages are dropped, so the loads a test sees come from its list
        // alone.
        mtl.stages.clear();
        for (const auto& [texture, blit] : stages) {
            ModelGenLayeredStage stage;
            stage.texture = texture;
            stage.blit = blit;
            mtl.stages.push_back(stage);
        }
        return model;
    }

    // The handle belongs to the fixture from here on and is closed in TearDown, so tests must not
    // close it themselves.
    HModel Create(const ModelGenModel& model, uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        const HModel handle =
            TestModelInstanceCreate(model, m_fileName.c_str(), flags, {0, 0, 0}, nullptr, true);
        m_models.push_back(handle);
        return handle;
    }
    // A second instance on the first one's geometry and skeleton.
    HModel CreateSibling(HModel first) {
        CModel* const instance = IModelGet(first);
        const Coord3f position = {0, 0, 0};
        const HModel handle = IModelCreateInstance(instance->m_skel, instance->m_geom, MODEL_FLAG_NO_SOUNDS,
                                                   &position, nullptr);
        m_models.push_back(handle);
        return handle;
    }

    // Builds the expected name with the same resolver the loader's names are compared with, so the
    // checks do not depend on where the test folder lies. The rules of the resolver itself are
    // tested with literal names below.
    std::u16string Resolved(const char16_t name[]) {
        char16_t resolved[OS_MAX_PATH];
        EXPECT_TRUE(IModelTexResolveName(m_fileName.c_str(), name, resolved, OS_MAX_PATH));
        return resolved;
    }

    const std::u16string m_fileName = TestWiden(TestTempPath("Models/Box.mdl"));
    std::vector<LoadRecord> m_loads;
    std::vector<HModel> m_models;
};

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------
TEST_F(ModelTextureTest, NamesResolveAgainstTheModelFile) {
    // File-id names are taken only while an archive is there to hold them.
    ASSERT_TRUE(TestOpenScratchDefaultArchive("modeltex"));
    char16_t archiveModel[FILE_ID_PATH_CHARS];
    FileMakeIdPath(archiveModel, FILE_ID_PATH_CHARS, 0x1234);
    char16_t archiveTexture[FILE_ID_PATH_CHARS];
    FileMakeIdPath(archiveTexture, FILE_ID_PATH_CHARS, 0x5678);
    struct Case {
        const char16_t* model;
        const char16_t* texture;
        bool accepted;
        std::u16string expected; // empty: the texture name as it stands
    };
    // A relative name is put behind the model's folder and slashes turn into backslashes. A rooted
    // name, a file-id name, or a relative one beside a model name without a folder stands as it
    // is. Names that climb with ".." are refused, and a model that is itself a file id accepts
    // only a file-id texture here.
    const Case cases[] = {
        {u"/Art/Models/Box.mdl", u"Skin.DDS", true, u"\\Art\\Models\\Skin.DDS"},
        {u"/Art/Models/Box.mdl", u"Sub\\Face.TGA", true, u"\\Art\\Models\\Sub\\Face.TGA"},
        {u"/Art/Models/Box.mdl", u"/Other/Skin.DDS", true, u""},
        {u"/Art/Models/Box.mdl", archiveTexture, true, u""},
        {u"Box.mdl", u"Skin.DDS", true, u""},
        {u"/Art/Models/Box.mdl", u"..\\..\\etc\\passwd", false, u""},
        {u"/Art/Models/Box.mdl", u"Sub\\..\\..\\Skin.dds", false, u""},
        {archiveModel, archiveTexture, true, u""},
        {archiveModel, u"Skin.DDS", false, u""},
        {archiveModel, u"/etc/passwd", false, u""},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of refusals below is that of this case and not
        // a running total.
        CTestLogCapture log;
        char16_t resolved[OS_MAX_PATH];
        const bool accepted = IModelTexResolveName(c.model, c.texture, resolved, OS_MAX_PATH);
        const std::string what = TestNarrow(c.model) + " " + TestNarrow(c.texture);
        EXPECT_EQ(accepted, c.accepted) << what;
        if (!c.accepted) {
            // A refusal also leaves an empty string in the buffer, so a caller never finds a
            // half-built path there.
            EXPECT_EQ(resolved[0], 0) << what;
            EXPECT_EQ(log.CountLines("refused"), 1u) << what;
            continue;
        }
        EXPECT_EQ(std::u16string(resolved), c.expected.empty() ? std::u16string(c.texture) : c.expected)
            << what;
    }
}

TEST_F(ModelTextureTest, RefusedNameLoadsWhiteInstead) {
    char16_t archiveModel[FILE_ID_PATH_CHARS];
    FileMakeIdPath(archiveModel, FILE_ID_PATH_CHARS, 0x1234);
    CTestLogCapture log;
    // The refused name yields a usable texture rather than null. The empty load list shows that
    // the observer heard of no load for it.
    const HGrTexture texture = ModelLoadTexture(archiveModel, u"/etc/passwd", 0, 0);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(m_loads.empty());
    EXPECT_EQ(log.CountLines("refused"), 1u);
    HandleClose((HHandle)texture);
}

// ---------------------------------------------------------------------------
// The geometry's textures and the blit slots
// ---------------------------------------------------------------------------
TEST_F(ModelTextureTest, InstancesShareTheGeometryTextures) {
    WriteAlphaFile(TestTempPath("Models/t0.dds"), Coord2u{8, 8}, 1, 0x40);
    WriteAlphaFile(TestTempPath("Models/t2.dds"), Coord2u{8, 8}, 1, 0x80);
    // Name 0 is blit texture 0 (file byte 1), name 2 a base texture.
    const HModel first = Create(Box({{0, 1}, {2, 0}}));
    const HModel second = CreateSibling(first);
    const CModel* a = IModelGet(first);
    const CModel* b = IModelGet(second);
    ASSERT_EQ(a->m_geom, b->m_geom);

    // Each file loads once, for both instances.
    ASSERT_EQ(m_loads.size(), 2u);
    EXPECT_EQ(m_loads[0].name, Resolved(u"t0.dds"));
    // Only the blit texture asks for modification, as its contents are meant to change. The base
    // texture is loaded with no flags.
    EXPECT_EQ(m_loads[0].flags, (uint32_t)GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(m_loads[1].name, Resolved(u"t2.dds"));
    EXPECT_EQ(m_loads[1].flags, 0u);
    const HGrTexture geometryTexture = IModelGetBlitTexture(a->m_geom, 0, false);
    ASSERT_TRUE(geometryTexture);
    ASSERT_TRUE(a->m_blitTextures[0] && b->m_blitTextures[0]);
    // Different handles with equal contents: each instance has its own copy in the slot, which is
    // what keeps the edit below apart.
    EXPECT_NE(a->m_blitTextures[0], b->m_blitTextures[0]);
    EXPECT_EQ(GrTextureSampleAlpha(a->m_blitTextures[0], ORIGIN, 0), 0x40u);
    EXPECT_EQ(GrTextureSampleAlpha(b->m_blitTextures[0], ORIGIN, 0), 0x40u);
    for (uint32_t blit = 1; blit < MODEL_NUM_TEX_BLITIDS; ++blit)
        EXPECT_FALSE(a->m_blitTextures[blit]) << blit;
    ASSERT_TRUE(IModelGetBaseTexture(a->m_geom, 2));
    EXPECT_EQ(GrTextureSampleAlpha(IModelGetBaseTexture(a->m_geom, 2), ORIGIN, 0), 0x80u);
    // Name 0 serves a blit stage, so it has no entry among the base textures.
    EXPECT_FALSE(IModelGetBaseTexture(a->m_geom, 0));

    // An edit through one instance's handle shows in neither the other
    // instance nor the geometry, which the reset copies back from.
    GrTextureBlt(a->m_blitTextures[0], Coord2u{0, 0}, IModelGetBaseTexture(a->m_geom, 2), 0);
    EXPECT_EQ(GrTextureSampleAlpha(a->m_blitTextures[0], ORIGIN, 0), 0x80u);
    EXPECT_EQ(GrTextureSampleAlpha(b->m_blitTextures[0], ORIGIN, 0), 0x40u);
    EXPECT_EQ(GrTextureSampleAlpha(geometryTexture, ORIGIN, 0), 0x40u);
    ModelResetTexture(first, 0);
    EXPECT_EQ(GrTextureSampleAlpha(a->m_blitTextures[0], ORIGIN, 0), 0x40u);

    // Emptying the slot gives the instance a fresh handle on the geometry's
    // texture again, loading nothing.
    ModelSetTexture(first, 0, IModelGetBaseTexture(a->m_geom, 2));
    EXPECT_EQ(GrTextureSampleAlpha(a->m_blitTextures[0], ORIGIN, 0), 0x80u);
    ModelSetTexture(first, 0, nullptr);
    ASSERT_TRUE(a->m_blitTextures[0]);
    EXPECT_EQ(GrTextureSampleAlpha(a->m_blitTextures[0], ORIGIN, 0), 0x40u);
    EXPECT_EQ(m_loads.size(), 2u);
}

TEST_F(ModelTextureTest, SecondTextureLoadsTheNextName) {
    WriteAlphaFile(TestTempPath("Models/t3.dds"), Coord2u{8, 8}, 1, 0x30);
    WriteAlphaFile(TestTempPath("Models/t4.dds"), Coord2u{8, 8}, 1, 0x50);
    // Blit byte 0x22: blit id 1 with a second texture, on name 3.
    const HModel model = Create(Box({{3, 0x22}}), MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_MTL_MODE);
    ASSERT_EQ(m_loads.size(), 2u);
    EXPECT_EQ(m_loads[0].name, Resolved(u"t3.dds"));
    // Beside the modification flag this load carries the bit 0x80, which the blit texture without
    // a second one does not have.
    EXPECT_EQ(m_loads[0].flags, (uint32_t)GR_TEXTURE_ENABLE_MODIFICATION | 0x80u);
    // The second texture has no index of its own in the stage: it is the name after the first,
    // here 3 + 1 = 4.
    EXPECT_EQ(m_loads[1].name, Resolved(u"t4.dds"));
    EXPECT_EQ(m_loads[1].flags, 0u);
    const CModel* instance = IModelGet(model);
    ASSERT_TRUE(instance->m_blitTextures[1]);
    EXPECT_EQ(GrTextureSampleAlpha(instance->m_blitTextures[1], ORIGIN, 0), 0x30u);
    HGrTexture own = nullptr, geometrySecond = nullptr;
    // EXPECT_EQ binds its operands by reference, so geometrySecond is compared after the call has
    // filled it in. The return value is the second texture, and both handles handed back are
    // closed at the end of the test.
    EXPECT_EQ(ModelGetTexture(model, 1, &own, &geometrySecond), geometrySecond);
    ASSERT_TRUE(own && geometrySecond);
    EXPECT_EQ(GrTextureSampleAlpha(own, ORIGIN, 0), 0x30u);
    EXPECT_EQ(GrTextureSampleAlpha(geometrySecond, ORIGIN, 0), 0x50u);
    HandleClose((HHandle)own);
    HandleClose((HHandle)geometrySecond);
}

TEST_F(ModelTextureTest, BlitTextureTheCreatorOmitsDrawsWhite) {
    // Flag bit 0: the creator supplies the blit textures, and gave none.
    CTestLogCapture log;
    const HModel model = Create(Box({{0, 1}}), MODEL_FLAG_NO_SOUNDS | 0x1);
    const CModel* instance = IModelGet(model);
    EXPECT_TRUE(m_loads.empty());
    // The geometry has no texture for the slot, yet the instance's slot is filled, so drawing code
    // finds a texture there. The gap is reported once in the log.
    EXPECT_FALSE(IModelGetBlitTexture(instance->m_geom, 0, false));
    EXPECT_TRUE(instance->m_blitTextures[0]);
    EXPECT_EQ(log.CountLines("not supplied"), 1u);
}

// ---------------------------------------------------------------------------
// The mip display
// ---------------------------------------------------------------------------
uint16_t Endpoint(const void* level, uint32_t block, uint32_t which) {
    const uint8_t* at = static_cast<const uint8_t*>(level) + 8 * block + 2 * which;
    return (uint16_t)(at[0] | at[1] << 8);
}

// Fills every block of every level: even blocks in the four-colour mode,
// odd ones in the three-colour mode.
void FillDxt1(void** bits, const Coord2u& dims, uint32_t levels) {
    uint32_t width = dims.x, height = dims.y;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        uint8_t* const data = static_cast<uint8_t*>(bits[level]);
        for (uint32_t block = 0; block < blocks; ++block) {
            const uint16_t high = 0x1234, low = 0x0101;
            // The order of the two colours selects the mode: the first larger than the second
            // means four colours, otherwise three and a transparent one. Swapping 0x1234 and
            // 0x0101 gives both modes in each level of two or more blocks.
            const uint16_t c0 = block % 2 ? low : high, c1 = block % 2 ? high : low;
            const uint8_t bytes[8] = {
                (uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)c1, (uint8_t)(c1 >> 8), 1, 2, 3, 4};
            memcpy(data + 8 * block, bytes, 8);
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

TEST(ModelMipDisplay, TintsFinerLevelsKeepingTheirMode) {
    const Coord2u dims = {256, 64};
    void** bits = GrImageAlloc(GR_FORMAT_DXT1, dims, 7, nullptr);
    ASSERT_TRUE(bits);
    FillDxt1(bits, dims, 7);
    IModelTexTintLevels(bits, GR_FORMAT_DXT1, dims, 7);
    // Level 0 keeps its colours.
    EXPECT_EQ(Endpoint(bits[0], 0, 0), 0x1234);
    EXPECT_EQ(Endpoint(bits[0], 1, 0), 0x0101);
    struct Expect {
        uint32_t level;
        uint32_t blocks; // blocks the level holds
        uint32_t tinted; // blocks the count reaches
        uint16_t first, second;
    };
    // The tinted counts equal width * height / 16 rounded down, while the blocks held round up.
    // Level 4 is 16 x 4 and gives 4 of 4, level 5 is 8 x 2 and gives 1 of 2, and level 6 is 4 x 1
    // and gives 0 of 1. From level 3 on the colours stay the same.
    const Expect expects[] = {
        {1, 32 * 8, 32 * 8, 0xF800, 0xF000}, {2, 16 * 4, 16 * 4, 0x07E0, 0x07D0},
        {3, 8 * 2, 8 * 2, 0x001F, 0x001E},   {4, 4 * 1, 4, 0x001F, 0x001E},
        {5, 2, 1, 0x001F, 0x001E},           {6, 1, 0, 0x001F, 0x001E},
    };
    for (const Expect& e : expects) {
        for (uint32_t block = 0; block < e.blocks; ++block) {
            const bool fourColour = block % 2 == 0;
            const uint16_t c0 = Endpoint(bits[e.level], block, 0), c1 = Endpoint(bits[e.level], block, 1);
            if (block < e.tinted) {
                // In each pair first is the larger value, so an even block must still start with
                // the larger colour and an odd one with the smaller. A tint that wrote one fixed
                // order would change the mode of half the blocks.
                EXPECT_EQ(c0, fourColour ? e.first : e.second) << e.level << " " << block;
                EXPECT_EQ(c1, fourColour ? e.second : e.first) << e.level << " " << block;
            } else {
                EXPECT_EQ(c0, fourColour ? 0x1234 : 0x0101) << e.level << " " << block;
            }
            // The indices are kept.
            EXPECT_EQ(static_cast<const uint8_t*>(bits[e.level])[8 * block + 4], 1) << e.level;
        }
    }
    GrImageFree(bits);
}

TEST_F(ModelTextureTest, MdlTexKeepsTheLevelsTheFileHas) {
    struct Case {
        const char* file;
        uint32_t fileLevels;
        uint32_t lastLevel; // the level a sample past the chain reads
    };
    // A 256 x 64 image walks seven levels; a shorter file keeps its own.
    const Case cases[] = {{"full.dds", 9, 6}, {"short.dds", 3, 2}};
    for (const Case& c : cases) {
        WriteAlphaFile(TestTempPath(std::string("Models/") + c.file), Coord2u{256, 64}, c.fileLevels, 0x10);
        const HGrTexture texture = MdlTex(m_fileName.c_str(), TestWiden(c.file).c_str());
        ASSERT_TRUE(texture);
        // The tint leaves every level's alpha as the file has it.
        for (uint32_t level = 0; level <= c.lastLevel; ++level)
            EXPECT_EQ(GrTextureSampleAlpha(texture, ORIGIN, level), 0x10u + level) << c.file << " " << level;
        // A level past the end reads the last one there is: 0x16 for the full file and 0x12 for
        // the short one. This is how the test sees the length of the chain.
        EXPECT_EQ(GrTextureSampleAlpha(texture, ORIGIN, 20), 0x10u + c.lastLevel) << c.file;
        HandleClose((HHandle)texture);
    }
}

TEST_F(ModelTextureTest, MdlTexGivesWhiteForWhatItCannotTint) {
    void** bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{128, 128}, 1, nullptr);
    ASSERT_TRUE(bits);
    memset(bits[0], 0xFF, 128 * 128 * 4);
    ASSERT_TRUE(GrImageSaveFile(TestWiden(TestTempPath("Models/white.tga")).c_str(), bits, nullptr,
                                GR_FORMAT_ARGB8888, Coord2u{128, 128}, 1));
    GrImageFree(bits);
    bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{12, 8}, 1, nullptr);
    ASSERT_TRUE(bits);
    memset(bits[0], 0x80, 12 * 8 * 4);
    ASSERT_TRUE(GrImageSaveFile(TestWiden(TestTempPath("Models/odd.tga")).c_str(), bits, nullptr,
                                GR_FORMAT_ARGB8888, Coord2u{12, 8}, 1));
    GrImageFree(bits);

    struct Case {
        const char16_t* name;
        const char* logged; // null: nothing logged
    };
    const Case cases[] = {
        {u"white.tga", nullptr},
        {u"missing.dds", "MdlTex: can't load texture"},
        {u"odd.tga", "MdlTex: Invalid texture dimensions"},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        CTestLogCapture log;
        const HGrTexture texture = MdlTex(m_fileName.c_str(), c.name);
        ASSERT_TRUE(texture);
        if (c.logged) {
            EXPECT_EQ(log.CountLines(c.logged), 1u) << TestNarrow(c.name);
        }
        HandleClose((HHandle)texture);
    }
}

// ---------------------------------------------------------------------------
// Readiness
// ---------------------------------------------------------------------------
TEST_F(ModelTextureTest, ImmediateTexturesCount) {
    // The setting counts its calls: two on and one off leave 1, so each call with 1 needs its own
    // call with 0.
    ModelSetImmediateTextures(1);
    ModelSetImmediateTextures(1);
    ModelSetImmediateTextures(0);
    EXPECT_EQ(IModelGetImmediateTextures(), 1);
    const HModel model = Create(Box({{0, 0}}));
    // Asked directly after creation, with the count above zero, the materials must be ready at
    // once.
    EXPECT_TRUE(IModelGet(model)->AreMaterialsReady());
    // Brings the count back to zero, as it is not part of the fixture and would otherwise carry
    // over into later tests.
    ModelSetImmediateTextures(0);
    EXPECT_EQ(IModelGetImmediateTextures(), 0);
}

} // namespace
