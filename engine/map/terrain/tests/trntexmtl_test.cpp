// The chunks' materials on the recording driver: each display mode and
// capability word gives its material, shiny ground its shine pass by the
// device and the texture quality, a device that refuses a program material
// never gets it again, and the texture state's setters.

#include "engine/map/terrain/trnmtlint.h"
#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "tests/support/grtestdriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float CHUNK_UNITS = 3072.0f;
constexpr uint32_t CAPS_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_VERTEX_EXTRA = 0x400000;
constexpr uint32_t CAPS_VERTEX_PROGRAMS = 0x800000;
constexpr uint32_t CAPS_ALL =
    CAPS_PROGRAM_MATERIALS | CAPS_PIXEL_PROGRAMS | CAPS_VERTEX_EXTRA | CAPS_VERTEX_PROGRAMS;

enum class Kind {
    Program,
    Builtin,
    MultiPass,
    Unlit,
    Overlay,
    Blank,
    Fixed,
    RichProgram,
    SimpleProgram,
    RichBuiltin,
    SimpleBuiltin
};

const char* KindName(Kind kind) {
    static const char* const names[] = {
        "program", "built-in",       "multi-pass",      "unlit",           "overlay",         "blank",
        "fixed",   "richer program", "simpler program", "richer built-in", "simpler built-in"};
    return names[(int)kind];
}

HGrMaterialProgram MakeProgram(uint32_t kind, uint32_t which) {
    uint32_t bytes = 0;
    const void* const code = ITrnProgramCode(which, &bytes);
    uint32_t count = 0;
    const char* const* const names = ITrnProgramConstants(which, &count);
    return GrMaterialProgramCreate(kind, bytes, code, count, names);
}

class TrnTexMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        m_terrain = TrnCreate({0.0f, 0.0f, 8 * CHUNK_UNITS, 8 * CHUNK_UNITS}, 0);
        const uint32_t red = 0xFFFF0000;
        m_overlay = GrBuildColorTexture(&red);
        TrnSetOverlayTexture(m_terrain, m_overlay);
    }
    void TearDown() override {
        TrnDestroy(m_terrain);
        HandleClose((HHandle)m_overlay);
        HandleClose((HHandle)m_device);
    }

    void SetCaps(uint32_t caps) {
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, (int32_t)caps);
        ASSERT_EQ(caps, (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
    }
    // Frames over chunk (4, 4) until every chunk is textured.
    void Settle() {
        const float eye[3] = {4.5f * CHUNK_UNITS, 8 * CHUNK_UNITS - 4.5f * CHUNK_UNITS, -500.0f};
        for (uint32_t frame = 0; frame < 1000; ++frame) {
            TrnUpdate(m_terrain, eye, eye, 1);
            if (!m_terrain->tasks.taskCount)
                break;
        }
        ASSERT_EQ(0u, m_terrain->tasks.taskCount);
    }
    // The camera's chunk is detailed.
    CChunk* Detailed() const { return ChunkMgrGet(&m_terrain->chunkMgr, {4, 4}); }

    // What the detailed chunk's material must be, made anew from its
    // textures: equal definitions share one object, material files compare
    // by their data.
    bool IsKind(Kind kind) {
        const CChunk* const chunk = Detailed();
        const HGrMaterial actual = (HGrMaterial)chunk->m_newMaterial ? (HGrMaterial)chunk->m_newMaterial
                                                                     : (HGrMaterial)chunk->m_material;
        const HGrTexture atlas = (HGrTexture)TrnTexAtlasGetTexture(&m_terrain->texState.atlas);
        const HGrTexture lit[4] = {atlas, atlas, atlas, (HGrTexture)chunk->m_lightMap};
        const uint32_t tile = m_terrain->texState.texQuality >= 3 ? 8576 : 384;
        HGrMaterial expected = nullptr;
        bool file = false;
        const bool rich = kind == Kind::RichProgram || kind == Kind::RichBuiltin;
        // The shine pass's textures after the lit ones.
        const HGrTexture shiny = (HGrTexture)m_terrain->texState.shinyTextureHandle;
        const HGrTexture cube = MapGetCubeMap({chunk->m_origin[0], chunk->m_origin[1], chunk->m_heightMax});
        const HGrTexture shinyTextures[8] = {atlas, atlas, atlas, lit[3], rich ? shiny : cube,
                                             shiny, shiny, cube};
        const uint32_t shinyCount = rich ? 8 : 5;
        switch (kind) {
        case Kind::RichBuiltin:
        case Kind::SimpleBuiltin: {
            uint32_t bytes = 0;
            const void* const data = ITrnBuiltinMaterialFile(
                rich ? TRN_MTL_FILE_SHINY_RICH_HI : TRN_MTL_FILE_SHINY_SIMPLE_HI, &bytes);
            expected = GrMaterialCreateFromData(bytes, data, shinyCount, shinyTextures, 0, nullptr, 0);
            file = true;
            break;
        }
        case Kind::RichProgram:
        case Kind::SimpleProgram: {
            const HGrMaterialProgram pixel[2] = {
                MakeProgram(0, TRN_PROGRAM_PLAIN_HI),
                MakeProgram(0, rich ? TRN_PROGRAM_SHINE_RICH_PIXEL : TRN_PROGRAM_SHINE_SIMPLE_PIXEL)};
            const HGrMaterialProgram vertex[2] = {
                nullptr,
                MakeProgram(1, rich ? TRN_PROGRAM_SHINE_RICH_VERTEX : TRN_PROGRAM_SHINE_SIMPLE_VERTEX)};
            const uint32_t counts[2] = {4, shinyCount - 4};
            const uint32_t flags[8] = {tile, tile, tile, tile};
            const int32_t sets[8] = {0, 1, 2, 3};
            const uint32_t blend[2] = {0, 3};
            expected = GrMaterialCreateProgram(2, pixel, vertex, counts, shinyTextures, flags, sets, nullptr,
                                               blend, 0, 1);
            for (const HGrMaterialProgram program : {pixel[0], pixel[1], vertex[1]})
                HandleClose((HHandle)program);
            break;
        }
        case Kind::Builtin:
        case Kind::Fixed: {
            const uint32_t which = (kind == Kind::Builtin ? TRN_MTL_FILE_PLAIN_HI : TRN_MTL_FILE_FIXED_HI) +
                                   (m_terrain->texState.alternateMaterial ? 1 : 0);
            uint32_t bytes = 0;
            const void* const data = ITrnBuiltinMaterialFile(which, &bytes);
            expected = GrMaterialCreateFromData(bytes, data, 4, lit, 0, nullptr, 0);
            file = true;
            break;
        }
        case Kind::Program: {
            const HGrMaterialProgram program = MakeProgram(0, TRN_PROGRAM_PLAIN_HI);
            const uint32_t textureCount = 4;
            const uint32_t flags[4] = {tile, tile, tile, tile};
            const int32_t sets[4] = {0, 1, 2, 3};
            const uint32_t blend = 0;
            expected = GrMaterialCreateProgram(1, &program, nullptr, &textureCount, lit, flags, sets, nullptr,
                                               &blend, 0, 1);
            HandleClose((HHandle)program);
            break;
        }
        case Kind::MultiPass: {
            const uint32_t bufferOp = 0;
            const uint32_t stages = 4;
            const uint32_t lists[4] = {3, 3, 3, 0x30};
            const uint32_t colorOps[4] = {0, 7, 7, 13};
            const uint32_t alphaOps[4] = {16, 16, 16, 16};
            const uint32_t flags[4] = {tile, tile, tile, 0};
            const int32_t args[4] = {0, 1, 2, -1};
            expected = GrMaterialCreateMultiPass(1, &bufferOp, &stages, 4, lists, lit, colorOps, alphaOps,
                                                 flags, args, nullptr, 0x1000000, 1);
            break;
        }
        case Kind::Unlit: {
            const uint32_t ops[3] = {0, 7, 7};
            const uint32_t flags[3] = {tile | 0x62, tile | 0x62, tile | 0x62};
            const int32_t sets[3] = {0, 1, 2};
            expected = GrMaterialCreate(3, lit, ops, flags, sets, nullptr, 0, 1);
            break;
        }
        case Kind::Overlay: {
            const HGrTexture textures[4] = {atlas, atlas, atlas, m_overlay};
            const uint32_t ops[4] = {0, 7, 7, 3};
            const uint32_t flags[4] = {tile, tile, tile, 2432};
            const int32_t sets[4] = {0, 1, 2, 3};
            const int32_t transforms[4] = {};
            expected = GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, 1);
            break;
        }
        case Kind::Blank: {
            const HGrTexture textures[4] = {atlas, atlas, atlas,
                                            (HGrTexture)m_terrain->texState.blankTexture};
            const uint32_t ops[4] = {0, 7, 7, 13};
            const uint32_t flags[4] = {tile, tile, tile, 0x400180};
            const int32_t sets[4] = {0, 1, 2, 3};
            expected = GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, 1);
            break;
        }
        }
        const bool same =
            file ? grtest::SameFileMaterial(actual, expected) : grtest::SameMaterial(actual, expected);
        HandleClose((HHandle)expected);
        return same;
    }

    HGrDevice m_device = nullptr;
    CTerrain* m_terrain = nullptr;
    HGrTexture m_overlay = nullptr;
};

// Display mode x capability word: plain ground is a program material where
// the device uses them and has the programs, a built-in file where it does
// not use program materials, else the multi-pass material.
TEST_F(TrnTexMaterialTest, EachDisplayModeAndCapabilityWordGivesItsMaterial) {
    struct Case {
        int32_t mode;
        uint32_t caps;
        Kind kind;
    };
    const Case kCases[] = {
        {0, CAPS_ALL, Kind::Program},
        {0, CAPS_PIXEL_PROGRAMS | CAPS_VERTEX_EXTRA, Kind::Builtin},
        {0, 0, Kind::Builtin},
        {0, CAPS_PROGRAM_MATERIALS | CAPS_PIXEL_PROGRAMS, Kind::MultiPass},
        {0, CAPS_PROGRAM_MATERIALS, Kind::MultiPass},
        {1, CAPS_ALL, Kind::Overlay},
        {1, 0, Kind::Overlay},
        {2, CAPS_ALL, Kind::Program},
        {2, 0, Kind::Builtin},
        {3, CAPS_ALL, Kind::Blank},
        {3, 0, Kind::Blank},
        {4, CAPS_ALL, Kind::Fixed},
        {4, 0, Kind::Fixed},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " caps " << std::hex << c.caps << " " << KindName(c.kind));
        SetCaps(c.caps);
        // Another mode first, so that the mode of the case textures anew.
        TrnSetDisplayMode(m_terrain, (c.mode + 1) % TRN_DISPLAY_MODES);
        TrnSetDisplayMode(m_terrain, c.mode);
        Settle();
        EXPECT_TRUE(IsKind(c.kind));
    }
}

// The alternate flag picks the second built-in file.
TEST_F(TrnTexMaterialTest, TheAlternateMaterialTakesTheSecondBuiltInFile) {
    SetCaps(0);
    TrnSetAlternateMaterial(m_terrain, 1);
    Settle();
    EXPECT_TRUE(IsKind(Kind::Builtin));
    TrnSetDisplayMode(m_terrain, 4);
    Settle();
    EXPECT_TRUE(IsKind(Kind::Fixed));
}

// A program material the device refuses is validated once and never built
// again: the multi-pass material stands in from then on, even when the
// device would take the program later.
TEST_F(TrnTexMaterialTest, ARefusedProgramMaterialIsNotTriedAgain) {
    SetCaps(CAPS_ALL);
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    Settle();
    EXPECT_EQ(0, m_terrain->texState.programState[TRN_PROGRAM_PLAIN]);
    EXPECT_TRUE(IsKind(Kind::Unlit));
    grtest::GetDriver().answers.clear();
    grtest::GetDriver().Clear();
    TrnSetDisplayMode(m_terrain, 3);
    TrnSetDisplayMode(m_terrain, 0);
    Settle();
    EXPECT_TRUE(IsKind(Kind::Unlit));
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).empty());
}

// The first program material is validated once; the rest are taken as
// known to work.
TEST_F(TrnTexMaterialTest, AProgramMaterialIsValidatedOnce) {
    SetCaps(CAPS_ALL);
    grtest::GetDriver().Clear();
    Settle();
    EXPECT_EQ(2, m_terrain->texState.programState[TRN_PROGRAM_PLAIN]);
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).size());
    EXPECT_TRUE(IsKind(Kind::Program));
}

TEST_F(TrnTexMaterialTest, SettingTheModeInForceRebuildsNothing) {
    Settle();
    const HHandle material = Detailed()->m_material;
    EXPECT_EQ(0u, m_terrain->update.m_generation);
    TrnSetDisplayMode(m_terrain, 0);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(0u, m_terrain->update.m_generation);
    TrnSetAlternateMaterial(m_terrain, 0);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(material, Detailed()->m_material);
    // Another mode textures every chunk of the active rect again.
    TrnSetDisplayMode(m_terrain, 3);
    EXPECT_EQ(3, m_terrain->texState.displayMode);
    Settle();
    EXPECT_TRUE(IsKind(Kind::Blank));
    EXPECT_NE(material, Detailed()->m_material);
}

TEST_F(TrnTexMaterialTest, ATerrainWithoutTileNamesIsWhite) {
    uint32_t count = 0;
    const uint16_t* const colors = TrnGetTileColors(m_terrain, &count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0xFFFF, colors[0]);
}

// Shiny ground under a map's cube maps: the shine pass follows the device
// and the texture quality, a refused program kind is passed over for good,
// and the ground is plain where no shine pass can be drawn.
class TrnTexShinyTest : public TrnTexMaterialTest {
protected:
    void SetUp() override {
        TrnTexMaterialTest::SetUp();
        Settle();
        m_quality = m_terrain->texState.texQuality;
        m_map = MapDataCreateDefault(MAP_TYPE_CLIENT, {4 * CHUNK_UNITS, 4 * CHUNK_UNITS}, nullptr);
        ASSERT_NE(nullptr, m_map);
        PropSet(PROP_SLOT_MAP, m_map);
        // Flat ground at height 0 lies under a positive shiny height.
        TrnSetShinyParams(m_terrain, nullptr, 1.0f, 256.0f, 1.0f, 500.0f);
    }
    void TearDown() override {
        TrnSetPref(TRN_PREF_TEX_QUALITY, m_quality);
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(m_map);
        TrnTexMaterialTest::TearDown();
    }
    void Retexture(uint32_t caps, int32_t quality) {
        SetCaps(caps);
        TrnSetPref(TRN_PREF_TEX_QUALITY, quality);
        TrnApplyPrefs(m_terrain);
        TrnSetDisplayMode(m_terrain, 3);
        TrnSetDisplayMode(m_terrain, 0);
        Settle();
    }

    MapData* m_map = nullptr;
    int32_t m_quality = 0;
};

TEST_F(TrnTexShinyTest, TheShinePassFollowsTheDeviceAndTheTextureQuality) {
    const uint32_t noProgramMaterials = CAPS_ALL & ~CAPS_PROGRAM_MATERIALS;
    struct Case {
        uint32_t caps;
        int32_t quality;
        Kind kind;
    };
    const Case kCases[] = {
        {CAPS_ALL, 3, Kind::RichProgram},
        {CAPS_ALL, 2, Kind::SimpleProgram},
        {noProgramMaterials, 3, Kind::RichBuiltin},
        {noProgramMaterials, 0, Kind::SimpleBuiltin},
        // Without vertex or pixel programs no shine pass draws.
        {CAPS_ALL & ~CAPS_VERTEX_PROGRAMS, 3, Kind::Program},
        {noProgramMaterials & ~CAPS_PIXEL_PROGRAMS, 3, Kind::Builtin},
        {0, 3, Kind::Builtin},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "caps " << std::hex << c.caps << std::dec << " quality "
                                        << c.quality << " " << KindName(c.kind));
        Retexture(c.caps, c.quality);
        EXPECT_TRUE(IsKind(c.kind));
    }
    // Display mode 2 shows shiny ground unlit.
    TrnSetDisplayMode(m_terrain, 2);
    Settle();
    EXPECT_TRUE(IsKind(Kind::Blank));
}

// A map that names no shiny texture gets a solid stand-in that stays; a
// named one is opened by its name.
TEST_F(TrnTexShinyTest, TheShinyTextureIsTheNamedOneOrAStandIn) {
    Retexture(CAPS_ALL, 3);
    const HHandle standIn = m_terrain->texState.shinyTextureHandle;
    ASSERT_NE(nullptr, standIn);
    Retexture(CAPS_ALL, 2);
    EXPECT_EQ(standIn, m_terrain->texState.shinyTextureHandle);
    TrnSetShinyParams(m_terrain, u"shine.dds", 1.0f, 256.0f, 1.0f, 500.0f);
    EXPECT_NE(nullptr, m_terrain->texState.shinyTextureHandle);
    EXPECT_EQ(0, StrCmp(u"shine.dds", m_terrain->texState.shinyTexture.Data()));
    Retexture(CAPS_ALL, 3);
    EXPECT_TRUE(IsKind(Kind::RichProgram));
}

// A refused richer program is passed over for the simpler one, and a
// refused simpler one for plain ground, for good.
TEST_F(TrnTexShinyTest, RefusedShineProgramsAreNotTriedAgain) {
    m_terrain->texState.programState[TRN_PROGRAM_PLAIN] = 2;
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    Retexture(CAPS_ALL, 3);
    EXPECT_EQ(0, m_terrain->texState.programState[TRN_PROGRAM_SHINY_RICH]);
    EXPECT_EQ(0, m_terrain->texState.programState[TRN_PROGRAM_SHINY_SIMPLE]);
    EXPECT_TRUE(IsKind(Kind::Program));
    grtest::GetDriver().answers.clear();
    grtest::GetDriver().Clear();
    Retexture(CAPS_ALL, 3);
    EXPECT_TRUE(IsKind(Kind::Program));
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).empty());
}

// Without a map there is no environment to reflect: shiny ground is plain.
TEST_F(TrnTexShinyTest, WithoutAMapShinyGroundIsPlain) {
    PropSet(PROP_SLOT_MAP, nullptr);
    Retexture(CAPS_ALL, 3);
    EXPECT_TRUE(IsKind(Kind::Program));
    Retexture(0, 3);
    EXPECT_TRUE(IsKind(Kind::Builtin));
}

// Shiny ground needs a strength and a chunk reaching the shiny height.
TEST(TrnTexShiny, AChunkIsShinyWhenItReachesTheShinyHeight) {
    TrnTexState state;
    CChunk chunk = {};
    chunk.m_heightMax = 50.0f;
    const struct {
        float strength, height;
        bool shiny;
    } kCases[] = {{0.0f, 100.0f, false}, {1.0f, -50.0f, true}, {1.0f, -51.0f, false}, {0.5f, 0.0f, true}};
    for (const auto& c : kCases) {
        state.shinyStrength = c.strength;
        state.shinyHeight = c.height;
        EXPECT_EQ(c.shiny, TrnTexChunkIsShiny(state, chunk)) << c.strength << " " << c.height;
    }
}

} // namespace
