// Model material construction on the recording driver: which textures the
// stages draw, which form a pixel-shader material takes on which device,
// the material mode's changes, the fade forms and the material files.
//
// A material is checked against the graphics layer's own creator called
// with the values the construction must pass: equal definitions share one
// material object, so the same object means the same arguments. The
// explicit pass layouts are read back as the driver sees them too.

#include "engine/model/modelmtlbuildint.h"

#include "engine/model/mdlfileint.h"
#include "engine/model/model.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testamet.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_PROGRAM_OBJECTS = 0x200;
constexpr uint32_t NAMES = 4;

// One explicit pass as the driver reads it: its stage records (the closing
// record left out) and its buffer operation.
struct DrivenPass {
    uint32_t bufferOp;
    std::vector<DdiStageDef> stages;
};

class ModelMtlBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        ModelSetMaterialMode(0);
        for (uint32_t i = 0; i < NAMES; ++i) {
            const uint32_t color = 0xFF102030u + i;
            m_textures.push_back(GrBuildColorTexture(&color));
        }
        const uint32_t blitColor = 0xFF0000FFu;
        m_blitTexs[2] = GrBuildColorTexture(&blitColor);
        const uint32_t errorColor = 0xFFFF00FFu;
        m_error = GrBuildColorMaterial(&errorColor);
    }
    void TearDown() override {
        for (HGrMaterial material : m_materials)
            HandleCloseSafe((HHandle)material);
        if (m_resources.geometry) {
            m_resources.geometry->Release(false);
            m_resources.skeleton->Release(false);
        }
        IModelDestroyUnused();
        EXPECT_EQ(0u, IModelResourceCount());
        for (HGrTexture texture : m_textures)
            HandleClose((HHandle)texture);
        HandleClose((HHandle)m_blitTexs[2]);
        HandleClose((HHandle)m_error);
        ModelSetMaterialMode(0);
        HandleClose((HHandle)m_device);
    }

    void SetCaps(uint32_t caps) {
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, (int32_t)caps);
        ASSERT_EQ(caps, (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
    }

    HGrMaterial Own(HGrMaterial material) {
        m_materials.push_back(material);
        return material;
    }

    // The demo box with one layered material of count stages on texture
    // names 0, 1, ..., its base textures ours; the caller sets the stages.
    void MakeGeometry(uint32_t count, const char16_t fileName[] = u"mtlbuild.mdl") {
        ModelGenModel model = ModelGenDemoBox();
        model.textures = {u"t0.dds", u"t1.dds", u"t2.dds", u"t3.dds"};
        model.geometry.mtlFormatLevel = 1;
        ModelGenLayeredMtl& mtl = model.geometry.layeredMtls.at(0);
        mtl.stages.assign(count, ModelGenLayeredStage());
        for (uint32_t k = 0; k < count; ++k)
            mtl.stages[k].texture = (uint8_t)(k % NAMES);
        m_resources = TestModelResourcesCreate(model, fileName);
        CModelResource::AddInstance(m_resources.geometry);
        CModelResource::AddInstance(m_resources.skeleton);
        CModelGeometryResource* const geometry = m_resources.geometry;
        geometry->m_geom.m_baseTexNameCount = NAMES;
        ModelGeomTextures& textures = geometry->m_textures;
        textures.nameCount = NAMES;
        textures.baseTexs = (HGrTexture*)MEM_ALLOC_ZERO(sizeof(HGrTexture) * NAMES);
        textures.mipTexs = (HGrTexture*)MEM_ALLOC_ZERO(sizeof(HGrTexture) * NAMES);
        // The mip display's copies stand made: the names are counted only.
        for (uint32_t i = 0; i < NAMES; ++i) {
            textures.baseTexs[i] = GrTextureCreateHandle(m_textures[i]);
            const uint32_t color = 0xFF800000u + i;
            textures.mipTexs[i] = GrBuildColorTexture(&color);
        }
        ASSERT_EQ(count, geometry->m_geom.m_layeredMtls[0].stageCount);
    }
    MdlLayeredMtl& Record() { return m_resources.geometry->m_geom.m_layeredMtls[0]; }
    // Sets stage k's column to value.
    void SetStage(uint32_t k, uint32_t column, uint32_t value) {
        CModelGeometry& geom = m_resources.geometry->m_geom;
        uint32_t* columns[MDL_STAGE_COLUMNS];
        ModelTexSlotColumns(geom.m_layeredStages, geom.m_layeredStageCount, columns);
        columns[column][k] = value;
    }
    void SetStages(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags) {
        for (uint32_t k = 0; k < ops.size(); ++k) {
            SetStage(k, MDL_STAGE_OP, ops[k]);
            SetStage(k, MDL_STAGE_FLAGS, flags[k]);
            SetStage(k, MDL_STAGE_TEX_SLOT, 0);
            SetStage(k, MDL_STAGE_TRANSFORM_INDEX, 0);
            SetStage(k, MDL_STAGE_TEX_SOURCE, 6);
        }
    }
    ModelMtlBuildContext Context(uint32_t createFlags = 0) const {
        return {m_resources.geometry, m_blitTexs, 0, createFlags, nullptr, m_error};
    }
    // The stages a construction reads, for the creators' own tests.
    ModelMtlStages Stages(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags) const {
        ModelMtlStages stages = ModelMtlStages();
        stages.count = (uint32_t)ops.size();
        for (uint32_t k = 0; k < stages.count; ++k) {
            stages.textures[k] = m_textures[k % NAMES];
            stages.ops[k] = ops[k];
            stages.flags[k] = flags[k];
        }
        return stages;
    }

    static bool Same(HGrMaterial a, HGrMaterial b) { return grtest::SameMaterial(a, b); }
    static bool SameFile(HGrMaterial a, HGrMaterial b) { return grtest::SameFileMaterial(a, b); }
    static uint32_t ShaderId(HGrMaterial material) { return grtest::InfoOf(material).shaderId; }
    static uint32_t TextureId(HGrTexture texture) { return grtest::TextureIdOf(texture); }
    // The driver id of the texture a stage record samples.
    static uint32_t SampledId(HGrMaterial material, const DdiStageDef& stage) {
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        DdiTextureSetGet(grtest::InfoOf(material).textureSetId, &count, &ids);
        return stage.texLayer >= 0 && (uint32_t)stage.texLayer < count ? ids[stage.texLayer] : 0;
    }
    // The material's explicit passes as the driver reads them.
    static std::vector<DrivenPass> Passes(HGrMaterial material) {
        std::vector<DrivenPass> passes;
        uint32_t states[8] = {};
        for (uint32_t pass = 0; pass < 8; ++pass) {
            states[pass] = 8;
            DdiStageDef records[8] = {};
            uint32_t shaderFlags = 0;
            bool last = false;
            if (!DdiMaterialGetPassState(ShaderId(material), pass, states, records, &shaderFlags, &last))
                break;
            const uint32_t count = states[pass];
            EXPECT_GE(count, 1u);
            passes.push_back(
                {records[count - 1].colorOp, std::vector<DdiStageDef>(records, records + count - 1)});
            if (last)
                break;
        }
        return passes;
    }
    // A material file of two textures at path (the opaque built-in one).
    static void WriteMaterialFile(const std::string& path) {
        uint32_t bytes = 0;
        const char* const data = (const char*)IModelBuiltinMaterialFile(MODEL_MTL_FILE_OPAQUE0, &bytes);
        ASSERT_TRUE(TestWriteFile(path, std::string(data, bytes)));
    }
    static HGrMaterial FromBuiltinFile(uint32_t file, uint32_t textureCount, const HGrTexture textures[],
                                       uint32_t flags) {
        uint32_t bytes = 0;
        const void* const data = IModelBuiltinMaterialFile(file, &bytes);
        return GrMaterialCreateFromData(bytes, data, textureCount, textures, 0, nullptr, flags);
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrTexture> m_textures;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    HGrMaterial m_error = nullptr;
    std::vector<HGrMaterial> m_materials;
    TestModelResources m_resources = {};
};

// ---------------------------------------------------------------------------
// Stage textures
// ---------------------------------------------------------------------------
TEST_F(ModelMtlBuildTest, AStageDrawsItsBlitTextureItsBaseTextureOrTheDarkRedStandIn) {
    const HGrTexture darkRed = IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED);
    const HGrTexture* const base = m_textures.data();
    HGrTexture noBlits[MODEL_NUM_TEX_BLITIDS] = {};
    struct Case {
        uint32_t texIndex, blit;
        const HGrTexture* blits;
        HGrTexture expected;
    };
    const Case cases[] = {
        {1, 6, m_blitTexs, base[1]},          // no blit id
        {1, 2, m_blitTexs, m_blitTexs[2]},    // the instance's blit texture
        {1, 0x22, m_blitTexs, m_blitTexs[2]}, // the second-texture bit is no part of the id
        {1, 2, noBlits, base[1]},             // a null blit texture: the base texture
        {3, 5, m_blitTexs, base[3]},
        {0x83, 6, m_blitTexs, base[3]},  // the cube bit is no part of the index
        {NAMES, 2, m_blitTexs, darkRed}, // past the names, whatever the blit id
        {NAMES, 6, m_blitTexs, darkRed},
        {0x7F, 2, noBlits, darkRed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ModelPickStageTexture(c.texIndex, c.blit, base, NAMES, c.blits))
            << c.texIndex << " " << c.blit;
    HGrTexture missing[NAMES] = {};
    EXPECT_DEATH(ModelPickStageTexture(1, 6, missing, NAMES, m_blitTexs), "baseTexs\\[texPathIndex\\]");
}

// ---------------------------------------------------------------------------
// Creators
// ---------------------------------------------------------------------------
TEST_F(ModelMtlBuildTest, ModeOneDoublesBlendedStagesAndMarksTheMaterial) {
    const ModelMtlStages stages = Stages({0, 13}, {0x0, 0x22});
    const int32_t slots[2] = {};
    const int32_t transforms[2] = {};
    ModelSetMaterialMode(0);
    const uint32_t asGiven[2] = {0x0, 0x22};
    EXPECT_TRUE(
        Same(Own(ModelCreateMaterial(stages, 0x80, 2)),
             Own(GrMaterialCreate(2, stages.textures, stages.ops, asGiven, slots, transforms, 0x80, 2))));
    ModelSetMaterialMode(1);
    const uint32_t doubled[2] = {0x0, 0x24};
    const HGrMaterial material = Own(ModelCreateMaterial(stages, 0x80, 2));
    EXPECT_TRUE(Same(material, Own(GrMaterialCreate(2, stages.textures, stages.ops, doubled, slots,
                                                    transforms, 0x80 | 0x2000, 2))));
    EXPECT_FALSE(Same(material, Own(GrMaterialCreate(2, stages.textures, stages.ops, asGiven, slots,
                                                     transforms, 0x80 | 0x2000, 2))));
    EXPECT_EQ(nullptr, ModelCreateMaterial(Stages({}, {}), 0, 2));
}

TEST_F(ModelMtlBuildTest, PixelShaderMaterialsTakeTheBuiltInFilesWherePixelProgramsRunFromFiles) {
    SetCaps(CAPS_PIXEL_PROGRAMS);
    const ModelMtlStages two = Stages({0, 13}, {0, 0});
    const ModelMtlStages three = Stages({0, 13, 14}, {0, 0, 0});
    struct Case {
        uint32_t mode;
        const ModelMtlStages* stages;
        uint32_t sortOrder;
        bool fade;
        uint32_t file;
    };
    const Case cases[] = {
        {0, &two, 11, false, MODEL_MTL_FILE_BLENDED0}, {0, &two, 2, false, MODEL_MTL_FILE_OPAQUE0},
        {0, &two, 2, true, MODEL_MTL_FILE_BLENDED0},   {1, &two, 2, false, MODEL_MTL_FILE_OPAQUE1},
        {1, &two, 0, false, MODEL_MTL_FILE_BLENDED1},  {1, &three, 2, false, MODEL_MTL_FILE_TRIPLE1},
    };
    for (const Case& c : cases) {
        ModelSetMaterialMode(c.mode);
        const HGrMaterial material =
            Own(ModelCreateShaderMaterial(*c.stages, 0x80, c.sortOrder, nullptr, c.fade));
        EXPECT_TRUE(Same(material, Own(FromBuiltinFile(c.file, c.stages->count, c.stages->textures, 0x80))))
            << c.mode << " " << c.sortOrder << " " << c.fade;
        EXPECT_TRUE(DdiMaterialIsBinary(ShaderId(material)));
    }
    // Three textures take a file in mode 1 only, with a doubled third.
    ModelSetMaterialMode(0);
    EXPECT_FALSE(DdiMaterialIsBinary(ShaderId(Own(ModelCreateShaderMaterial(three, 0, 2, nullptr, false)))));
    ModelSetMaterialMode(1);
    const ModelMtlStages added = Stages({0, 13, 7}, {0, 0, 0});
    EXPECT_FALSE(DdiMaterialIsBinary(ShaderId(Own(ModelCreateShaderMaterial(added, 0, 2, nullptr, false)))));
}

TEST_F(ModelMtlBuildTest, DevicesOfProgramObjectsDrawTwoStagesWithTheBuiltInProgram) {
    SetCaps(CAPS_PIXEL_PROGRAMS | CAPS_PROGRAM_OBJECTS);
    const HGrMaterialProgram program = IModelBuiltinProgram();
    ASSERT_TRUE(program);
    const ModelMtlStages stages = Stages({0, 13}, {0x100, 0});
    const uint32_t textureCount = 2;
    const int32_t zeros[2] = {};
    struct Case {
        uint32_t sortOrder;
        bool fade;
        uint32_t bufferOp;
    };
    const Case cases[] = {{2, false, 0}, {2, true, 7}, {11, false, 7}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(
            Own(ModelCreateShaderMaterial(stages, 0x80, c.sortOrder, nullptr, c.fade)),
            Own(GrMaterialCreateProgram(1, &program, nullptr, &textureCount, stages.textures, stages.flags,
                                        zeros, zeros, &c.bufferOp, 0x80 | 0x1800000, c.sortOrder))))
            << c.sortOrder << " " << c.fade;
    }
    // Three stages have no program: the explicit layout.
    const HGrMaterial three =
        Own(ModelCreateShaderMaterial(Stages({0, 13, 14}, {0, 0, 0}), 0, 2, nullptr, false));
    EXPECT_EQ(2u, Passes(three).size());
}

TEST_F(ModelMtlBuildTest, WithoutPixelProgramsTwoStagesDrawTheSecondAloneInOnePass) {
    SetCaps(0);
    const ModelMtlStages stages = Stages({0, 13}, {0, 0x100});
    const HGrMaterial material = Own(ModelCreateShaderMaterial(stages, 0, 2, nullptr, false));
    ASSERT_TRUE(material);
    EXPECT_FALSE(DdiMaterialIsBinary(ShaderId(material)));
    const std::vector<DrivenPass> passes = Passes(material);
    ASSERT_EQ(1u, passes.size());
    EXPECT_EQ(0u, passes[0].bufferOp);
    ASSERT_EQ(1u, passes[0].stages.size());
    EXPECT_EQ(0x603u, passes[0].stages[0].argFlags);
    EXPECT_EQ(TextureId(m_textures[1]), SampledId(material, passes[0].stages[0]));

    // The same as the layer's creator with the layout's values; blended
    // when not opaque.
    const uint32_t bufferOp = 7, stageCount = 1, word = 0x603, op = 14, flags = 0x100;
    const int32_t zero = 0;
    EXPECT_TRUE(Same(Own(ModelCreateShaderMaterial(stages, 0, 11, nullptr, false)),
                     Own(GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 1, &word, &stages.textures[1],
                                                   &op, &op, &flags, &zero, &zero, 0, 11))));
    // One stage has no layout.
    EXPECT_EQ(nullptr, ModelCreateShaderMaterialFixed(Stages({0}, {0}), 0, 2, nullptr, false));
}

TEST_F(ModelMtlBuildTest, ExplicitLayoutsOfThreeAndFourStages) {
    SetCaps(0);
    ModelSetMaterialMode(1);
    const ModelMtlStages stages = Stages({0, 13, 7, 3}, {0x1, 0x2, 0x4, 0x8});
    const HGrTexture* const t = stages.textures;
    const int32_t zeros[5] = {};
    {
        // Three stages; the effect record asks for the last texture blended.
        const uint8_t record[4] = {1, 0, 0, 0};
        ModelMtlStages three = stages;
        three.count = 3;
        const uint32_t bufferOps[] = {7, 7};
        const uint32_t counts[] = {1, 2};
        const uint32_t words[] = {0xC03, 0x303, 2};
        const HGrTexture textures[] = {t[1], t[2], t[1]};
        const uint32_t colorOps[] = {14, 13, 16};
        const uint32_t alphaOps[] = {14, 21, 14};
        const uint32_t flags[] = {0x2, 0x4 | 0x80000, 0x2 | 0x80000};
        EXPECT_TRUE(Same(Own(ModelCreateShaderMaterialFixed(three, 0, 11, record, false)),
                         Own(GrMaterialCreateMultiPass(2, bufferOps, counts, 3, words, textures, colorOps,
                                                       alphaOps, flags, zeros, zeros, 0, 11))));
    }
    {
        // Four stages, opaque, an additive stage in the last pass as its
        // converted operation.
        const uint32_t bufferOps[] = {0, 7, 4};
        const uint32_t counts[] = {1, 2, 2};
        const uint32_t words[] = {0xC03, 3, 2, 3, 2};
        const HGrTexture textures[] = {t[1], t[2], t[1], t[3], t[1]};
        const uint32_t colorOps[] = {14, 0, 16, 0, 16};
        const uint32_t alphaOps[] = {14, 21, 14, 16, 14};
        const uint32_t flags[] = {0x2, 0x4 | 0x80000, 0x2 | 0x80000, 0x8 | 0x80000, 0x2 | 0x80000};
        const HGrMaterial material = Own(ModelCreateShaderMaterialFixed(stages, 0, 2, nullptr, false));
        EXPECT_TRUE(
            Same(material, Own(GrMaterialCreateMultiPass(3, bufferOps, counts, 5, words, textures, colorOps,
                                                         alphaOps, flags, zeros, zeros, 0, 2))));
        const std::vector<DrivenPass> passes = Passes(material);
        ASSERT_EQ(3u, passes.size());
        EXPECT_EQ(2u, passes[2].stages.size());
        EXPECT_EQ(TextureId(t[3]), SampledId(material, passes[2].stages[0]));
    }
}

TEST_F(ModelMtlBuildTest, ARejectedLayoutIsClosedAndNoneHandedOut) {
    SetCaps(0);
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    EXPECT_EQ(nullptr, ModelCreateShaderMaterial(Stages({0, 13}, {0, 0}), 0, 2, nullptr, false));
    EXPECT_EQ(nullptr, ModelCreateSinglePassMaterial(Stages({0, 13}, {0, 0}), 0, 2));
    EXPECT_FALSE(grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).empty());
}

// Materials are built while the frame draws: inside a sub-frame the
// layouts are still put to the driver and kept or refused by its answer,
// and the drawing queued before them waits for the frame's own hand-over.
TEST_F(ModelMtlBuildTest, LayoutsAreValidatedWhileTheFrameDraws) {
    SetCaps(0);
    const uint32_t black = 0;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &black);
    grtest::GetDriver().Clear();
    EXPECT_TRUE(Own(ModelCreateShaderMaterial(Stages({0, 13}, {0, 0}), 0, 2, nullptr, false)));
    EXPECT_TRUE(Own(ModelCreateSinglePassMaterial(Stages({0, 13}, {0, 0}), 0, 2)));
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    EXPECT_EQ(nullptr, ModelCreateSinglePassMaterial(Stages({0, 14}, {0, 0}), 0, 2));
    EXPECT_EQ(3u, grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).size());
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_CLEAR).empty());
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_CLEAR).size());
}

TEST_F(ModelMtlBuildTest, SinglePassMaterialsOfTheFadeSet) {
    ModelSetMaterialMode(0);
    const int32_t zeros[4] = {};
    {
        // A blended stage makes the first one modulate; a later stage with
        // all of 0x200022 is left out; flags lose 0x4007B.
        const ModelMtlStages stages = Stages({0, 13, 14}, {0x4007B | 0x100, 0x22, 0x200022});
        const uint32_t bufferOp = 7, count = 2;
        const uint32_t words[] = {0x601 | 0x20, 1};
        const uint32_t colorOps[] = {13, 13};
        const uint32_t alphaOps[] = {13, 16};
        const uint32_t flags[] = {0x100, 0x0};
        EXPECT_TRUE(Same(Own(ModelCreateSinglePassMaterial(stages, 0, 2)),
                         Own(GrMaterialCreateMultiPass(1, &bufferOp, &count, 2, words, stages.textures,
                                                       colorOps, alphaOps, flags, zeros, zeros, 0, 11))));
    }
    {
        const ModelMtlStages stages = Stages({7, 14}, {0, 0});
        const uint32_t bufferOp = 7, count = 2;
        const uint32_t words[] = {0x201 | 0x2, 1};
        const uint32_t colorOps[] = {0, 14};
        const uint32_t alphaOps[] = {13, 16};
        const uint32_t flags[] = {0, 0};
        EXPECT_TRUE(Same(Own(ModelCreateSinglePassMaterial(stages, 0, 2)),
                         Own(GrMaterialCreateMultiPass(1, &bufferOp, &count, 2, words, stages.textures,
                                                       colorOps, alphaOps, flags, zeros, zeros, 0, 15))));
    }
    EXPECT_EQ(nullptr, ModelCreateSinglePassMaterial(Stages({3, 13}, {0, 0}), 0, 2));
    EXPECT_EQ(nullptr, ModelCreateSinglePassMaterial(Stages({0, 5}, {0, 0}), 0, 2));
    EXPECT_EQ(nullptr, ModelCreateSinglePassMaterial(Stages({0, 13, 13, 13, 13}, {0, 0, 0, 0, 0}), 0, 2));
}

TEST_F(ModelMtlBuildTest, ConvertedMaterialsAndFadeSortOrders) {
    const ModelMtlStages stages = Stages({3, 3}, {0x100, 0x8});
    const uint32_t ops[] = {4, 4};
    const uint32_t flags[] = {0x112, 0x1A};
    const int32_t zeros[2] = {};
    EXPECT_TRUE(Same(Own(ModelCreateConvertedMaterial(stages, 0x80, 11)),
                     Own(GrMaterialCreate(2, stages.textures, ops, flags, zeros, zeros, 0x80, 15))));
    EXPECT_TRUE(Same(Own(ModelCreateConvertedMaterial(stages, 0x80, 2)),
                     Own(GrMaterialCreate(2, stages.textures, ops, flags, zeros, zeros, 0x80, 11))));
    EXPECT_EQ(nullptr, ModelCreateConvertedMaterial(Stages({3, 0}, {0, 0}), 0, 2));
    EXPECT_EQ(nullptr, ModelCreateConvertedMaterial(Stages({3, 3}, {0, 0x4}), 0, 2));

    struct Case {
        uint32_t sortOrder, op, expected;
    };
    const Case cases[] = {{11, 0, 15}, {2, 1, 15}, {2, 2, 15}, {2, 7, 15},
                          {2, 8, 15},  {2, 0, 11}, {0, 3, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ModelFadeSortOrder(c.sortOrder, c.op)) << c.sortOrder << " " << c.op;
}

// ---------------------------------------------------------------------------
// Per-material constructions
// ---------------------------------------------------------------------------
TEST_F(ModelMtlBuildTest, LayeredMaterialsDrawTheirStagesWithTheSetsFlags) {
    MakeGeometry(2);
    SetStages({0, 13}, {0x0, 0x100});
    SetStage(1, MDL_STAGE_TEX_SOURCE, 2);
    Record().flags = 0x80;
    Record().sortOrder = 2;
    Record().pixelShaderId = 0;
    uint32_t result = 0;
    const HGrMaterial material = Own(IModelBuildLayeredMaterial(Context(0x2), 0, 0, 0, &result));
    const HGrTexture textures[] = {m_textures[0], m_blitTexs[2]};
    const uint32_t ops[] = {0, 13};
    const uint32_t flags[] = {0x0, 0x100};
    const int32_t zeros[2] = {};
    EXPECT_TRUE(Same(material, Own(GrMaterialCreate(2, textures, ops, flags, zeros, zeros, 0x82, 2))));
    EXPECT_EQ(0u, result);

    // A stage count above the most a material holds is refused.
    Record().stageCount = 16;
    EXPECT_DEATH(IModelBuildLayeredMaterial(Context(), 0, 0, 0, &result),
                 "layerCount < MDLEXP_MAX_MTL_SHADERS");
    Record().stageCount = 2;
    Record().pixelShaderId = 3;
    EXPECT_DEATH(IModelBuildLayeredMaterial(Context(), 0, 0, 0, &result),
                 "No valid case for switch variable 'mtlData->pixelShaderId'");
}

TEST_F(ModelMtlBuildTest, AnEffectKeyWithoutItsEffectGivesTheErrorMaterialUnlessTheMaterialTakesNone) {
    MakeGeometry(2);
    SetStages({0, 13}, {0, 0});
    Record().sortOrder = 2;
    uint32_t result = 0;
    CTestLogCapture log;
    EXPECT_TRUE(Same(m_error, Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0x0905, &result))));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{1, "no effect found for 0x905"}}), log.TakeLines());

    // Translucent materials and those whose first stage is additive
    // take no effect: they draw as under key 0, with nothing logged.
    Record().sortOrder = 11;
    EXPECT_TRUE(Same(Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0x0905, &result)),
                     Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0, &result))));
    Record().sortOrder = 2;
    SetStage(0, MDL_STAGE_OP, 3);
    EXPECT_TRUE(Same(Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0x0905, &result)),
                     Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0, &result))));
    for (const std::string& line : log.TakeTexts())
        EXPECT_EQ(std::string::npos, line.find("no effect")) << line;
}

TEST_F(ModelMtlBuildTest, AFadeOfALoadAndAFadeStageIsOnePassWithTheTexturesReversed) {
    SetCaps(0);
    MakeGeometry(2);
    SetStages({0, 5}, {0x0, 0x22 | 0x100});
    Record().sortOrder = 2;
    Record().flags = 0x80;
    uint32_t result = 0;
    const HGrMaterial material = Own(IModelBuildFadeMaterial(Context(), 0, 0, &result));
    const std::vector<DrivenPass> passes = Passes(material);
    ASSERT_EQ(1u, passes.size());
    ASSERT_EQ(2u, passes[0].stages.size());
    EXPECT_EQ(7u, passes[0].bufferOp);
    EXPECT_EQ(0xC03u, passes[0].stages[0].argFlags);
    EXPECT_EQ(9u, passes[0].stages[1].argFlags);
    EXPECT_EQ(TextureId(m_textures[1]), SampledId(material, passes[0].stages[0]));
    EXPECT_EQ(TextureId(m_textures[0]), SampledId(material, passes[0].stages[1]));
    const uint32_t bufferOp = 7, count = 2;
    const uint32_t words[] = {0xC03, 9};
    const HGrTexture textures[] = {m_textures[1], m_textures[0]};
    const uint32_t colorOps[] = {13, 19};
    const uint32_t alphaOps[] = {0, 0};
    const uint32_t flags[] = {0x100, 0x0};
    const int32_t zeros[2] = {};
    EXPECT_TRUE(
        Same(material, Own(GrMaterialCreateMultiPass(1, &bufferOp, &count, 2, words, textures, colorOps,
                                                     alphaOps, flags, zeros, zeros, 0x80, 11))));

    // A device that cannot draw it: the plain layers of key 0.
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    EXPECT_TRUE(Same(Own(IModelBuildFadeMaterial(Context(), 0, 0, &result)),
                     Own(IModelBuildLayeredMaterial(Context(), 0, 0, 0, &result))));
}

TEST_F(ModelMtlBuildTest, EffectTwoAddsAClearStageOrDrawsWhite) {
    MakeGeometry(2);
    SetStages({0, 13}, {0x100, 0});
    Record().flags = 0x80;
    const int32_t slots[] = {0, 0, -1};
    const int32_t transforms[3] = {};
    // A first load: one white stage with the first stage's values.
    const HGrTexture white = IModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE);
    const uint32_t loadOp = 0, loadFlags = 0x100;
    EXPECT_TRUE(Same(Own(IModelBuildEffect2Material(Context(0x2), 0, 0)),
                     Own(GrMaterialCreate(1, &white, &loadOp, &loadFlags, slots, transforms, 0x12, 0))));
    SetStage(0, MDL_STAGE_OP, 7);
    const HGrTexture textures[] = {m_textures[0], m_textures[1],
                                   IModelBuiltinTexture(MODEL_BUILTIN_TEX_CLEAR)};
    const uint32_t ops[] = {7, 13, 1};
    const uint32_t flags[] = {0x100, 0, 0};
    EXPECT_TRUE(Same(Own(IModelBuildEffect2Material(Context(0x2), 0, 0)),
                     Own(GrMaterialCreate(3, textures, ops, flags, slots, transforms, 0x12, 0))));
}

TEST_F(ModelMtlBuildTest, MipMaterialsDrawTheMipDisplaysTextures) {
    MakeGeometry(2);
    SetStages({0, 13}, {0x100, 0});
    SetStage(1, MDL_STAGE_TEX_INDEX, NAMES + 1);
    Record().flags = 0x80;
    const HGrMaterial material = Own(IModelBuildMipMaterial(Context(0x2), 0, 0));
    const HGrTexture textures[] = {m_resources.geometry->m_textures.mipTexs[0],
                                   IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED)};
    ASSERT_TRUE(textures[0]);
    const uint32_t ops[] = {0, 13};
    const uint32_t flags[] = {0x10100, 0x10000};
    const int32_t zeros[2] = {};
    EXPECT_TRUE(Same(material, Own(GrMaterialCreate(2, textures, ops, flags, zeros, zeros, 0x80, 0))));
}

// ---------------------------------------------------------------------------
// Material files
// ---------------------------------------------------------------------------
TEST_F(ModelMtlBuildTest, MaterialFilesOfALooseModelStayInItsFolder) {
    const std::u16string model = TestWiden(TestTempPath("MtlModels/Box.mdl"));
    char16_t folder[OS_MAX_PATH];
    ASSERT_TRUE(PathGetDirectory(folder, model.c_str(), OS_MAX_PATH));
    char16_t joined[OS_MAX_PATH];
    ASSERT_TRUE(PathJoin(joined, folder, u"mats/Stone.amat", OS_MAX_PATH));
    char16_t expected[OS_MAX_PATH];
    ASSERT_TRUE(PathFromString(expected, joined, OS_MAX_PATH));
    WriteMaterialFile(TestTempPath("MtlModels/mats/Stone.amat"));
    const HGrTexture textures[] = {m_textures[0], m_textures[1]};
    const uint32_t transforms[] = {3};
    ModelSetMaterialMode(1);
    EXPECT_TRUE(SameFile(
        Own(ModelCreateMaterialFromFile(model.c_str(), u"mats/Stone.amat", 2, textures, 1, transforms, 0x80)),
        Own(GrMaterialCreateFromFile(expected, 2, textures, 1, transforms, 0x80))));
    // Mode 0 files carry 0x4000.
    ModelSetMaterialMode(0);
    EXPECT_TRUE(SameFile(
        Own(ModelCreateMaterialFromFile(model.c_str(), u"mats/Stone.amat", 2, textures, 1, transforms, 0x80)),
        Own(GrMaterialCreateFromFile(expected, 2, textures, 1, transforms, 0x4080))));
    // Without a model file the name stands.
    EXPECT_TRUE(SameFile(Own(ModelCreateMaterialFromFile(nullptr, expected, 2, textures, 0, nullptr, 0)),
                         Own(GrMaterialCreateFromFile(expected, 2, textures, 0, nullptr, 0x4000))));

    // A name leaving the folder, or a path named by an archive model, is
    // refused with a line of the model and the name.
    char16_t archiveModel[FILE_ID_PATH_CHARS];
    FileMakeIdPath(archiveModel, FILE_ID_PATH_CHARS, 0x1234);
    struct Case {
        const char16_t* model;
        const char16_t* name;
        const char* reason;
    };
    const Case cases[] = {
        {model.c_str(), u"../Stone.amat", "it leaves the model's folder"},
        {archiveModel, u"mats/Stone.amat", "an archive file names files by id only"},
    };
    for (const Case& c : cases) {
        CTestLogCapture log;
        EXPECT_EQ(nullptr, ModelCreateMaterialFromFile(c.model, c.name, 1, textures, 0, nullptr, 0));
        const std::string text = log.Text();
        EXPECT_NE(std::string::npos, text.find("material name")) << text;
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    }
}

TEST_F(ModelMtlBuildTest, ArchiveMaterialFilesAreNamedByFileIdAsTheyStand) {
    const HArchive archive = TestOpenFreshDefaultArchive("mtlbuild");
    ASSERT_TRUE(archive);
    constexpr FileId MATERIAL_ID = 0x4321;
    uint32_t bytes = 0;
    const char* const data = (const char*)IModelBuiltinMaterialFile(MODEL_MTL_FILE_OPAQUE0, &bytes);
    uint32_t error = 0;
    const HFile stored = FileOpenId(MATERIAL_ID, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(stored) << error;
    FileWrite(stored, data, bytes);
    FileClose(stored);
    char16_t material[FILE_ID_PATH_CHARS];
    FileMakeIdPath(material, FILE_ID_PATH_CHARS, MATERIAL_ID);
    char16_t archiveModel[FILE_ID_PATH_CHARS];
    FileMakeIdPath(archiveModel, FILE_ID_PATH_CHARS, 0x1234);
    const std::u16string looseModel = TestWiden(TestTempPath("MtlModels/Box.mdl"));
    const HGrTexture textures[] = {m_textures[0], m_textures[1]};
    // An archive model, or a loose one, naming an archive file.
    for (const char16_t* model : {(const char16_t*)archiveModel, looseModel.c_str()}) {
        EXPECT_TRUE(SameFile(Own(ModelCreateMaterialFromFile(model, material, 2, textures, 0, nullptr, 0)),
                             Own(GrMaterialCreateFromFile(material, 2, textures, 0, nullptr, 0x4000))));
    }
    for (HGrMaterial& owned : m_materials) {
        HandleCloseSafe((HHandle)owned);
        owned = nullptr;
    }
    FileCloseArchive(archive);
}

TEST_F(ModelMtlBuildTest, BinaryMaterialsLoadTheirFilesWithTheirStagesTexturesAndBindings) {
    const std::u16string model = TestWiden(TestTempPath("MtlModels/Bin.mdl"));
    MakeGeometry(1, model.c_str());
    CModelGeometry& geom = m_resources.geometry->m_geom;
    // One binary material of two stages and one binding, named "glow.amat".
    const ModelGenBytes names = ModelGenStringList({u"glow.amat"});
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &geom.m_mtlNameCount, &geom.m_mtlNames);
    MdlBinaryMtls& binary = geom.m_binaryMtls;
    ASSERT_EQ(0u, binary.mtlCount);
    binary.mtlCount = 1;
    binary.mtls = (MdlBinaryMtl*)MEM_ALLOC_ZERO(sizeof(MdlBinaryMtl));
    binary.mtls[0].flags = 0x80;
    binary.mtls[0].stageCount = 2;
    binary.mtls[0].bindingCount = 1;
    binary.stageCount = 2;
    binary.stages = (MdlBinaryStage*)MEM_ALLOC_ZERO(2 * sizeof(MdlBinaryStage));
    binary.stages[0] = {0, 1, 6};
    binary.stages[1] = {0, NAMES, 2};
    binary.bindingCount = 1;
    binary.bindings = (MdlBinaryBinding*)MEM_ALLOC_ZERO(sizeof(MdlBinaryBinding));
    binary.bindings[0] = {0, 5, 0};

    char16_t folder[OS_MAX_PATH];
    ASSERT_TRUE(PathGetDirectory(folder, model.c_str(), OS_MAX_PATH));
    char16_t joined[OS_MAX_PATH];
    ASSERT_TRUE(PathJoin(joined, folder, u"glow.amat", OS_MAX_PATH));
    char16_t expected[OS_MAX_PATH];
    ASSERT_TRUE(PathFromString(expected, joined, OS_MAX_PATH));
    WriteMaterialFile(TestTempPath("MtlModels/glow.amat"));
    const HGrTexture textures[] = {m_textures[1], IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED)};
    const uint32_t transforms[] = {5};
    AmetMaterialEntry entry;
    EXPECT_TRUE(SameFile(Own(IModelBuildBinaryMaterial(Context(0x2), 0, 0, 0, 0, &entry)),
                         Own(GrMaterialCreateFromFile(expected, 2, textures, 1, transforms, 0x4082))));
    // The mip display: the mip textures, the record's flags only.
    const HGrMaterial mip = Own(IModelBuildMipBinaryMaterial(Context(0x2), 0, 0, 0));
    const HGrTexture mipTextures[] = {m_resources.geometry->m_textures.mipTexs[1],
                                      IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED)};
    EXPECT_TRUE(
        SameFile(mip, Own(GrMaterialCreateFromFile(expected, 2, mipTextures, 1, transforms, 0x4080))));
    EXPECT_DEATH(IModelBuildBinaryMaterial(Context(), 0, 0, 0, 0, nullptr), "Assertion: effect");

    // A name leaving the model's folder draws the error material.
    MemFree(geom.m_mtlNames);
    const ModelGenBytes outside = ModelGenStringList({u"../glow.amat"});
    IMdlParseStringList(outside.data(), (uint32_t)outside.size(), &geom.m_mtlNameCount, &geom.m_mtlNames);
    CTestLogCapture log;
    EXPECT_TRUE(Same(m_error, Own(IModelBuildBinaryMaterial(Context(), 0, 0, 0, 0, &entry))));
    EXPECT_TRUE(Same(m_error, Own(IModelBuildMipBinaryMaterial(Context(), 0, 0, 0))));
    EXPECT_NE(std::string::npos, log.Text().find("material name '../glow.amat' refused")) << log.Text();
}

// Under an effect key a binary material draws the effects table's
// replacement file over the textures its entry names: a table texture, or
// a stage of the material. A stage past the material's own draws the
// stand-in: the table cannot know the model's stages.
TEST_F(ModelMtlBuildTest, EffectKeysReplaceBinaryMaterialsByTheTablesEntries) {
    const HArchive archive = TestOpenFreshDefaultArchive("mtleffect");
    ASSERT_TRUE(archive);
    uint32_t bytes = 0;
    const char* const data = (const char*)IModelBuiltinMaterialFile(MODEL_MTL_FILE_OPAQUE0, &bytes);
    for (const FileId id : {0x555u, 0x557u}) {
        uint32_t error = 0;
        const HFile stored = FileOpenId(id, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(stored) << error;
        FileWrite(stored, data, bytes);
        FileClose(stored);
    }
    const std::string tablePath = TestTempPath(TestUniqueName("effects", "amet"));
    ASSERT_TRUE(TestWriteFile(tablePath, amettest::FileIdTable().Str()));
    ModelEffectTable table;
    ModelEffectsInitialize(&table, TestWiden(tablePath).c_str());
    ASSERT_TRUE(AmetIsLoaded(&table));

    // One binary material of two stages, its file keyed 0x200 in the table
    // for key 0x0709 (the model's stage 5) and 0x100 for key 3 (table
    // texture 0).
    MakeGeometry(1);
    CModelGeometry& geom = m_resources.geometry->m_geom;
    char16_t names[2][FILE_ID_PATH_CHARS];
    FileMakeIdPath(names[0], FILE_ID_PATH_CHARS, amettest::MTL_WITHOUT_ENTRY);
    FileMakeIdPath(names[1], FILE_ID_PATH_CHARS, amettest::MTL_WITH_ENTRY);
    const ModelGenBytes list = ModelGenStringList({names[0], names[1]});
    IMdlParseStringList(list.data(), (uint32_t)list.size(), &geom.m_mtlNameCount, &geom.m_mtlNames);
    MdlBinaryMtls& binary = geom.m_binaryMtls;
    binary.mtlCount = 1;
    binary.mtls = (MdlBinaryMtl*)MEM_ALLOC_ZERO(sizeof(MdlBinaryMtl));
    binary.mtls[0].stageCount = 2;
    binary.stageCount = 2;
    binary.stages = (MdlBinaryStage*)MEM_ALLOC_ZERO(2 * sizeof(MdlBinaryStage));
    binary.stages[0] = {0, 0, 6};
    binary.stages[1] = {0, 1, 6};
    ModelMtlBuildContext context = Context();
    context.table = &table;

    char16_t replacement[FILE_ID_PATH_CHARS];
    FileMakeIdPath(replacement, FILE_ID_PATH_CHARS, 0x557);
    const HGrTexture darkRed = IModelBuiltinTexture(MODEL_BUILTIN_TEX_DARK_RED);
    AmetMaterialEntry entry;
    EXPECT_TRUE(SameFile(Own(IModelBuildBinaryMaterial(context, 0, 0, 0, 0x0709, &entry)),
                         Own(GrMaterialCreateFromFile(replacement, 1, &darkRed, 0, nullptr, 0x4000))));
    EXPECT_TRUE(entry.entry);

    binary.mtls[0].nameIndex = 1;
    FileMakeIdPath(replacement, FILE_ID_PATH_CHARS, 0x555);
    EXPECT_TRUE(
        SameFile(Own(IModelBuildBinaryMaterial(context, 0, 0, 0, 3, &entry)),
                 Own(GrMaterialCreateFromFile(replacement, 1, &table.textures[0], 0, nullptr, 0x4000))));

    // A key the table lacks: the error material, the entry cleared.
    CTestLogCapture log;
    EXPECT_TRUE(Same(m_error, Own(IModelBuildBinaryMaterial(context, 0, 0, 0, 0x0905, &entry))));
    EXPECT_FALSE(entry.entry);
    EXPECT_NE(std::string::npos, log.Text().find("no effect found for 0x905")) << log.Text();

    for (HGrMaterial& owned : m_materials) {
        HandleCloseSafe((HHandle)owned);
        owned = nullptr;
    }
    table.Clear();
    FileCloseArchive(archive);
}

} // namespace
