// Model material sets on the recording driver: sharing between instances,
// the unused list and its sweep, the material mode, the shade modes, the
// colour parameter, the replacement of a blit texture and the built-ins.

#include "engine/model/modelmtlsetint.h"

#include "engine/model/amet/amet.h"
#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltex.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/modeleffects.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

// The box's texture, a loose file beside the models, so that nothing waits
// for an archive.
constexpr char TEXTURE_NAME[] = "mtlsetbox.dds";

// The box with count geosets, all of its one material; with a blit id, the
// material's stage draws the instance's blit texture of that id.
ModelGenModel Boxes(uint32_t count, uint8_t blitByte = 0) {
    ModelGenModel model = ModelGenDemoBox();
    model.textures = {TestWiden(TEXTURE_NAME)};
    const ModelGenGeoset box = model.geometry.geosets.at(0);
    for (uint32_t i = 1; i < count; ++i)
        model.geometry.geosets.push_back(box);
    if (blitByte) {
        model.geometry.mtlFormatLevel = 1;
        model.geometry.layeredMtls.at(0).stages.at(0).blit = blitByte;
    }
    return model;
}

uint32_t SetsOf(const CModelGeometryResource* geometry) {
    uint32_t count = 0;
    for (const CModelMaterialSet* set = geometry->m_lMtls.Head(); set; set = geometry->m_lMtls.Next(set))
        ++count;
    return count;
}

class ModelMaterialSetTest : public ::testing::Test {
protected:
    // Resources stay while no instance holds them, so that their sets can
    // wait unused.
    void SetUp() override {
        const ModelGenBytes texture = ModelGenDemoTextureDds(0);
        ASSERT_TRUE(TestWriteFile(TestTempPath(TEXTURE_NAME), std::string(texture.begin(), texture.end())));
        IModelSetRetainUnused(true);
        ModelMaterialSweep(-INT32_MAX); // a clock at 0, nothing waiting
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleCloseSafe((HHandle)model);
        m_models.clear();
        IModelSetRetainUnused(false);
        ModelFlushCache();
        EXPECT_EQ(IModelResourceCount(), 0u);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
        ModelSetMaterialMode(0);
    }

    HModel Create(const ModelGenModel& model, uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        const std::u16string name = TestWiden(TestTempPath(TestUniqueName("mtlset", "mdl")));
        const HModel handle = TestModelInstanceCreate(model, name.c_str(), flags, {0, 0, 0}, nullptr, true);
        m_models.push_back(handle);
        return handle;
    }
    // Another instance on the first one's geometry and skeleton.
    HModel CreateSibling(HModel first, uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        CModel* const instance = IModelGet(first);
        const Coord3f position = {0, 0, 0};
        const HModel handle =
            IModelCreateInstance(instance->m_skel, instance->m_geom, flags, &position, nullptr);
        m_models.push_back(handle);
        return handle;
    }
    HModel CreateOn(CModelSkeletonResource* skeleton, CModelGeometryResource* geometry) {
        const Coord3f position = {0, 0, 0};
        const HModel handle =
            IModelCreateInstance(skeleton, geometry, MODEL_FLAG_NO_SOUNDS, &position, nullptr);
        m_models.push_back(handle);
        return handle;
    }
    void Close(HModel model) {
        for (HModel& kept : m_models) {
            if (kept == model)
                kept = nullptr;
        }
        HandleClose((HHandle)model);
    }

    std::vector<HModel> m_models;
};

// ---------------------------------------------------------------------------
// Sharing
// ---------------------------------------------------------------------------
TEST_F(ModelMaterialSetTest, InstancesWithoutBlitStagesShareTheirSets) {
    const HModel first = Create(Boxes(1));
    const HModel second = CreateSibling(first);
    const CModel* const a = IModelGet(first);
    const CModel* const b = IModelGet(second);
    ASSERT_TRUE(a->m_iOpaqueMtls && a->m_fadeMtls);
    EXPECT_EQ(a->m_iOpaqueMtls, b->m_iOpaqueMtls);
    EXPECT_EQ(a->m_fadeMtls, b->m_fadeMtls);
    EXPECT_EQ(a->m_iOpaqueMtls->m_refCount, 2u);
    EXPECT_EQ(a->m_fadeMtls->m_refCount, 2u);
    EXPECT_EQ(a->m_iOpaqueMtls->m_key, MODEL_MTL_SET_NORMAL);
    EXPECT_EQ(a->m_fadeMtls->m_key, MODEL_MTL_SET_FADE);
    EXPECT_EQ(SetsOf(a->m_geom), 2u);
    // The fade set's mark stays on the set, never on the instance.
    EXPECT_EQ(a->m_fadeMtls->m_resultFlags, MODEL_MTL_RESULT_FADE);
    EXPECT_EQ(a->m_iOpaqueMtls->m_resultFlags, 0u);

    Close(second);
    EXPECT_EQ(a->m_iOpaqueMtls->m_refCount, 1u);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
}

TEST_F(ModelMaterialSetTest, InstancesWithBlitStagesNeverShare) {
    // Blit byte 1: the stage draws blit texture 0, which every instance
    // gets a handle of its own on.
    const HModel first = Create(Boxes(1, 1));
    const HModel second = CreateSibling(first);
    const CModel* const a = IModelGet(first);
    const CModel* const b = IModelGet(second);
    ASSERT_TRUE(a->m_blitTextures[0] && b->m_blitTextures[0]);
    EXPECT_NE(a->m_blitTextures[0], b->m_blitTextures[0]);
    EXPECT_NE(a->m_iOpaqueMtls, b->m_iOpaqueMtls);
    EXPECT_NE(a->m_fadeMtls, b->m_fadeMtls);
    EXPECT_EQ(a->m_iOpaqueMtls->m_refCount, 1u);
    EXPECT_EQ(b->m_iOpaqueMtls->m_refCount, 1u);
    EXPECT_EQ(a->m_iOpaqueMtls->m_blitTexs[0], a->m_blitTextures[0]);
    EXPECT_EQ(SetsOf(a->m_geom), 4u);
}

// The creation flags come from the instance's flags at every request and
// keep instances of different flags apart.
TEST_F(ModelMaterialSetTest, CreationFlagsFollowTheInstanceFlags) {
    struct Case {
        uint32_t instanceFlags;
        int32_t immediate; // ModelSetImmediateTextures calls on (+1) or off
        uint32_t createFlags;
    };
    const Case cases[] = {
        {0, 0, 0x2},
        {MODEL_FLAG_OPT20, 0, 0},
        {0, 1, 0},
        {MODEL_FLAG_IMPOSTOR_OPT, 0, 0x1002},
        {MODEL_FLAG_MTL_MODE, 0, 0x102},
        {0x100, 0, 0x802},
        {MODEL_FLAG_OPT20 | MODEL_FLAG_IMPOSTOR_OPT | MODEL_FLAG_MTL_MODE | 0x100, 0, 0x1900},
    };
    const HModel first = Create(Boxes(1));
    const CModel* const plain = IModelGet(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instanceFlags);
        if (c.immediate)
            ModelSetImmediateTextures(1);
        const HModel model = CreateSibling(first, MODEL_FLAG_NO_SOUNDS | c.instanceFlags);
        if (c.immediate)
            ModelSetImmediateTextures(0);
        const CModel* const instance = IModelGet(model);
        EXPECT_EQ(instance->m_iOpaqueMtls->m_createFlags, c.createFlags);
        EXPECT_EQ(instance->m_fadeMtls->m_createFlags, c.createFlags);
        EXPECT_EQ(instance->m_iOpaqueMtls == plain->m_iOpaqueMtls, c.createFlags == 0x2);
        Close(model);
    }
}

// ---------------------------------------------------------------------------
// The unused list and the sweep
// ---------------------------------------------------------------------------
// A set released waits on the unused list: a request within 999,999 units
// revives it unbuilt, one more unit destroys it on the next sweep.
TEST_F(ModelMaterialSetTest, UnusedSetsWaitForTheSweep) {
    struct Case {
        int32_t elapsed; // swept after the release, in two steps
        bool revived;
    };
    const Case cases[] = {{0, true}, {999999, true}, {1000000, false}, {5000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        ModelMaterialSweep(123); // the release time is not 0
        const HModel model = Create(Boxes(1));
        CModelGeometryResource* const geometry = IModelGet(model)->m_geom;
        CModelSkeletonResource* const skeleton = IModelGet(model)->m_skel;
        CModelMaterialSet* const normal = IModelGet(model)->m_iOpaqueMtls;
        const HGrMaterial material = normal->m_mtls[0];
        Close(model);
        ASSERT_EQ(IModelResourceCount(), 2u); // retained
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 2u);
        EXPECT_EQ(normal->m_refCount, 0u);
        EXPECT_EQ(normal->m_releaseTime, IModelMaterialSweepClock());

        ModelMaterialSweep(c.elapsed / 2);
        ModelMaterialSweep(c.elapsed - c.elapsed / 2);
        EXPECT_EQ(SetsOf(geometry), c.revived ? 2u : 0u);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), c.revived ? 2u : 0u);
        const HModel again = CreateOn(skeleton, geometry);
        const CModelMaterialSet* const now = IModelGet(again)->m_iOpaqueMtls;
        if (c.revived) {
            EXPECT_EQ(now, normal);
            EXPECT_EQ(now->m_mtls[0], material);
            EXPECT_EQ(now->m_refCount, 1u);
        }
        EXPECT_EQ(SetsOf(geometry), 2u);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
        Close(again);
        IModelSetRetainUnused(false);
        IModelDestroyUnused();
        IModelSetRetainUnused(true);
        ASSERT_EQ(IModelResourceCount(), 0u);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
    }
}

// The unused list is oldest first: the sweep takes the sets in the order
// they were released, and a set in use is never taken.
TEST_F(ModelMaterialSetTest, TheSweepTakesTheOldestFirst) {
    const HModel model = Create(Boxes(1));
    CModel* const instance = IModelGet(model);
    CModelGeometryResource* const geometry = instance->m_geom;
    ModelSetShadeMode(model, 1); // the normal set waits from now
    ModelMaterialSweep(500000);
    ModelSetShadeMode(model, 2); // the mip display's from now
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 2u);
    ModelMaterialSweep(499999);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 2u);
    ModelMaterialSweep(1);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 1u);
    EXPECT_EQ(SetsOf(geometry), 3u); // the mip display's, the part count's and the fade set
    ModelMaterialSweep(500000);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
    EXPECT_EQ(SetsOf(geometry), 2u);
    EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODEL_MTL_SET_PART_COUNT);
    EXPECT_EQ(instance->m_fadeMtls->m_refCount, 1u);
}

// A clock set back below 0, or run past the signed range, starts again at 0
// and takes every unused set whatever its age.
TEST_F(ModelMaterialSetTest, AClockOutOfRangeTakesEveryUnusedSet) {
    struct Case {
        int32_t before;
        int32_t elapsed;
    };
    const Case cases[] = {{10, -11}, {0, INT32_MIN}, {INT32_MAX - 5, 6}, {INT32_MAX, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        ModelMaterialSweep(c.before);
        const HModel model = Create(Boxes(1));
        ModelSetShadeMode(model, 1);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 1u);
        ModelMaterialSweep(c.elapsed);
        EXPECT_EQ(IModelMaterialSweepClock(), 0);
        EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
        EXPECT_EQ(SetsOf(IModelGet(model)->m_geom), 2u);
    }
}

TEST_F(ModelMaterialSetTest, ReleasingAnUnusedSetIsFatal) {
    const HModel model = Create(Boxes(1));
    CModel* const instance = IModelGet(model);
    CModelMaterialSet* const normal = instance->m_iOpaqueMtls;
    ModelSetShadeMode(model, 1);
    ASSERT_EQ(normal->m_refCount, 0u);
    EXPECT_DEATH(instance->m_geom->ReleaseMaterialSet(normal), "Assertion: mtl->refCount");
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    CModelMaterialSet* slot = nullptr;
    uint32_t flags = 0;
    EXPECT_DEATH(instance->m_geom->GetMaterialSet(0, nullptr, 0, &slot, &flags), "Assertion: blitTexs");
    instance->m_geom->GetMaterialSet(0, blitTexs, 0, &slot, &flags);
    EXPECT_EQ(slot, normal);
    instance->m_geom->ReleaseMaterialSet(slot);
}

// Stages a model file may hold that the graphics layer cannot take as they
// stand build all the same: flags it refuses draw the error material, a
// single blended pass over coordinate set 1 alone is left for the next
// form of the fade.
TEST_F(ModelMaterialSetTest, StagesTheGraphicsLayerRefusesStillBuild) {
    struct Case {
        uint16_t flags; // file stage flags
        int8_t slot;
        bool error; // drawn with the error material
    };
    const Case cases[] = {{0x10, 0, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ModelGenModel model = Boxes(1);
        ModelGenLayeredStage& stage = model.geometry.layeredMtls.at(0).stages.at(0);
        stage.flags = c.flags;
        stage.slot = c.slot;
        const HModel handle = Create(model);
        const CModel* const instance = IModelGet(handle);
        ASSERT_EQ(ModelIsBuilt(handle), 1);
        ASSERT_TRUE(instance->m_iOpaqueMtls && instance->m_fadeMtls);
        const HGrMaterial error = IModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR);
        const auto object = [](HGrMaterial material) {
            return HandleGet((HHandle)material, HandleMakeKey("grmt"));
        };
        EXPECT_EQ(object(instance->m_iOpaqueMtls->m_mtls[0]) == object(error), c.error);
        HandleClose((HHandle)error);
        Close(handle);
    }
}

// ---------------------------------------------------------------------------
// Constants of the binary materials
// ---------------------------------------------------------------------------
// Each binary material's constants, counted on from the ones before it, are
// the range of the list its set keeps for the animation; a layered material
// has none, and the effect-2 set takes none.
TEST_F(ModelMaterialSetTest, BinaryMaterialsKeepTheirConstantsInOrder) {
    ModelGenModel model = Boxes(1);
    ModelGenBinaryMtl first;
    first.stages.resize(1);
    first.consts = {{"a", 1, 2}, {"b", 3, 4}};
    ModelGenBinaryMtl second = first;
    second.consts.push_back({"c", 5, 6});
    model.geometry.binaryMtls = {first, second};
    model.geometryNames = {u"missing.amat"};
    const HModel handle = Create(model);
    CModel* const instance = IModelGet(handle);
    ASSERT_EQ(instance->m_geom->m_geom.m_binaryMtls.constCount, 5u);

    struct Case {
        uint32_t shadeMode;
        std::vector<uint32_t> indices;
        uint32_t ranges[3][2]; // layered, first binary, second binary
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4}, {{0, 0}, {0, 2}, {2, 5}}},
        {1, {0, 1, 2, 3, 4}, {{0, 0}, {0, 2}, {2, 5}}},
        {2, {}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadeMode);
        ModelSetShadeMode(handle, c.shadeMode);
        const CModelMaterialSet* const set = instance->m_iOpaqueMtls;
        ASSERT_EQ(set->m_count, 3u);
        EXPECT_EQ(std::vector<uint32_t>(set->m_constIndices.begin(), set->m_constIndices.end()), c.indices);
        for (uint32_t m = 0; m < 3; ++m) {
            EXPECT_EQ(set->m_constStart[m], c.ranges[m][0]) << m;
            EXPECT_EQ(set->m_constEnd[m], c.ranges[m][1]) << m;
            EXPECT_EQ(set->m_effectEntries[m], nullptr) << m;
        }
    }
    // The effect-2 set: materials of their own, no constants.
    uint32_t scratch = 0;
    CModelMaterialSet* effect2 = nullptr;
    instance->m_geom->GetMaterialSet(MODEL_MTL_SET_EFFECT2, instance->m_blitTextures, 0, &effect2, &scratch);
    EXPECT_EQ(effect2->m_constIndices.Count(), 0u);
    EXPECT_EQ(effect2->m_constEnd[2], 0u);
    instance->m_geom->ReleaseMaterialSet(effect2);
}

// ---------------------------------------------------------------------------
// Material mode
// ---------------------------------------------------------------------------
TEST_F(ModelMaterialSetTest, AModeChangeFreesTheUnusedSets) {
    EXPECT_EQ(ModelGetMaterialMode(), 0u);
    const HModel model = Create(Boxes(1));
    ModelSetShadeMode(model, 1);
    ASSERT_EQ(IModelUnusedMaterialSetCount(), 1u);
    ModelSetMaterialMode(0);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 1u);
    ModelSetMaterialMode(1);
    EXPECT_EQ(ModelGetMaterialMode(), 1u);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
    // Sets in use stay as they were built.
    EXPECT_EQ(IModelGet(model)->m_iOpaqueMtls->m_key, MODEL_MTL_SET_MIP);
    ModelSetShadeMode(model, 0);
    ModelSetMaterialMode(1);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 1u);
    ModelSetMaterialMode(0);
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
    EXPECT_DEATH(ModelSetMaterialMode(2), "Assertion: mode <= 1");
}

// ---------------------------------------------------------------------------
// Shade modes and the colour parameter
// ---------------------------------------------------------------------------
// The part-count display colours every geoset from white through green and
// yellow to red at 15 parts or more.
TEST_F(ModelMaterialSetTest, ThePartCountDisplayColoursByTheParts) {
    struct Case {
        uint32_t parts;
        uint32_t color;
    };
    const Case cases[] = {{1, 0xFFCCFFCC},  {3, 0xFF66FF66},  {5, 0xFF00FF00},  {6, 0xFF33FF00},
                          {10, 0xFFFFFF00}, {12, 0xFFFF9900}, {15, 0xFFFF0000}, {20, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        const HModel model = Create(Boxes(c.parts));
        CModel* const instance = IModelGet(model);
        ModelSetShadeMode(model, 2);
        EXPECT_EQ(instance->m_shadeMode, 2u);
        EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODEL_MTL_SET_PART_COUNT);
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
        for (uint32_t part = 0; part < c.parts; ++part)
            EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, part), c.color) << part;
        Close(model);
    }
}

TEST_F(ModelMaterialSetTest, ShadeModesChooseTheNormalSet) {
    const HModel model = Create(Boxes(3));
    CModel* const instance = IModelGet(model);
    const uint32_t before = GrModelGetSubmodelColor(instance->m_grModel, 0);
    ModelSetShadeMode(model, 1);
    EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODEL_MTL_SET_MIP);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
    EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, 0), before);
    ModelSetShadeMode(model, 2);
    const CModelMaterialSet* const partCount = instance->m_iOpaqueMtls;
    const uint32_t flags = instance->m_flags;
    // Mode 3 is no mode: nothing changes.
    ModelSetShadeMode(model, 3);
    EXPECT_EQ(instance->m_shadeMode, 2u);
    EXPECT_EQ(instance->m_iOpaqueMtls, partCount);
    EXPECT_EQ(instance->m_flags, flags);
    EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, 0), 0xFF66FF66u);
    // Back to mode 0: the packed effect set again.
    ModelSetShadeMode(model, 0);
    EXPECT_EQ(instance->m_shadeMode, 0u);
    EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODEL_MTL_SET_NORMAL);
}

TEST_F(ModelMaterialSetTest, TheColourParameterColoursOnlyWithoutFadeSets) {
    const HModel model = Create(Boxes(2));
    CModel* const instance = IModelGet(model);
    const uint32_t before = GrModelGetSubmodelColor(instance->m_grModel, 1);
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    ModelSetParam(model, 0, colour);
    EXPECT_EQ(instance->m_params[0][1], 0.25f);
    EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, 1), before);

    ModelSetShadeMode(model, 2);
    ModelSetParam(model, 0, colour);
    for (uint32_t part = 0; part < 2; ++part)
        EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, part), 0xFF8040FFu) << part;
    // Values past either end stop there.
    const float outside[4] = {-3.0f, 7.0f, 0.0f / 0.0f, 1.0f};
    ModelSetParam(model, 0, outside);
    EXPECT_EQ(GrModelGetSubmodelColor(instance->m_grModel, 0), 0xFF00FF00u);

    instance->m_flags &= ~MODEL_FLAG_MTLS_DIRTY;
    ModelSetParam(model, 1, colour);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_MTLS_DIRTY);
    ModelSetParam(model, 3, colour);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_MTLS_DIRTY);
    EXPECT_EQ(instance->m_params[3][2], 1.0f);
    EXPECT_DEATH(ModelSetParam(model, 4, colour), "Assertion: No valid case for switch variable 'param'");
}

// ---------------------------------------------------------------------------
// Blit textures
// ---------------------------------------------------------------------------
TEST_F(ModelMaterialSetTest, ATextureOfItsOwnTakesTheInstanceOutOfTheSharedSet) {
    const HModel first = Create(Boxes(1));
    const HModel second = CreateSibling(first);
    CModel* const a = IModelGet(first);
    const CModel* const b = IModelGet(second);
    const uint32_t red = 0xFFFF0000;
    const HGrTexture texture = GrBuildColorTexture(&red);
    ModelSetTexture(first, 2, texture);
    EXPECT_NE(a->m_blitTextures[2], nullptr);
    EXPECT_NE(a->m_iOpaqueMtls, b->m_iOpaqueMtls);
    EXPECT_NE(a->m_fadeMtls, b->m_fadeMtls);
    EXPECT_EQ(a->m_iOpaqueMtls->m_blitTexs[2], a->m_blitTextures[2]);
    EXPECT_EQ(b->m_iOpaqueMtls->m_refCount, 1u);
    // The fade set keeps the instance's creation flags.
    EXPECT_EQ(a->m_fadeMtls->m_createFlags, a->m_iOpaqueMtls->m_createFlags);
    HandleClose((HHandle)texture);
    // Emptied again, the slot matches the shared set once more.
    ModelSetTexture(first, 2, nullptr);
    EXPECT_EQ(a->m_iOpaqueMtls, b->m_iOpaqueMtls);
    EXPECT_EQ(a->m_iOpaqueMtls->m_refCount, 2u);
    EXPECT_EQ(a->m_fadeMtls, b->m_fadeMtls);
    EXPECT_DEATH(ModelSetTexture(first, MODEL_NUM_TEX_BLITIDS, nullptr),
                 "Assertion: blitTexId<MODEL_NUM_TEX_BLITIDS");
}

// A texture set on a shade mode's instance keeps its display.
TEST_F(ModelMaterialSetTest, ATextureKeepsTheShadeMode) {
    const HModel model = Create(Boxes(1));
    ModelSetShadeMode(model, 1);
    ModelSetTexture(model, 0, nullptr);
    EXPECT_EQ(IModelGet(model)->m_iOpaqueMtls->m_key, MODEL_MTL_SET_MIP);
}

// ---------------------------------------------------------------------------
// Texture effects
// ---------------------------------------------------------------------------
class ModelMaterialSetEffectTest : public ModelMaterialSetTest {
protected:
    // The data archive's table, loaded into table A from a loose copy: the
    // test leaves no archive open behind it.
    void SetUp() override {
        ModelMaterialSetTest::SetUp();
        const ModelGenBytes bytes = ModelGenEffectsTable();
        const std::string path = TestTempPath("mtlset.amet");
        ASSERT_TRUE(TestWriteFile(path, std::string(bytes.begin(), bytes.end())));
        ModelEffectsInitialize(ModelEffectTableGet(false), TestWiden(path).c_str());
        ASSERT_TRUE(AmetIsLoaded(ModelEffectTableGet(false)));
    }
    void TearDown() override {
        ModelMaterialSetTest::TearDown();
        ModelEffectsSetFiles(0, nullptr);
    }
};

// An effect whose stage record asks for it keeps the instance on its normal
// set while it fades; the flag goes with the set that brought it.
TEST_F(ModelMaterialSetEffectTest, AnEffectMayKeepTheNormalSetWhileFading) {
    const HModel model = Create(Boxes(1));
    CModel* const instance = IModelGet(model);
    EXPECT_EQ(instance->m_iOpaqueMtls->m_effectTable, ModelEffectTableGet(false));
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
    ASSERT_EQ(ModelAddEffect(model, MODELGEN_EFFECT_TINT), 1);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
    ASSERT_EQ(ModelAddEffect(model, MODELGEN_EFFECT_GLOW), 1);
    // The key holds both ids; only an effect of the key itself counts.
    EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODELGEN_EFFECT_TINT | MODELGEN_EFFECT_GLOW << 8);
    ModelRemoveEffect(model, MODELGEN_EFFECT_TINT);
    EXPECT_EQ(instance->m_iOpaqueMtls->m_key, MODELGEN_EFFECT_GLOW);
    EXPECT_TRUE(instance->m_iOpaqueMtls->m_resultFlags & MODEL_FLAG_NO_FADE_MTLS);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
    ModelRemoveEffect(model, MODELGEN_EFFECT_GLOW);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_NO_FADE_MTLS);
}

// The shell loads the table once: the last instance going while unused
// resources are not retained takes the built-ins, never the table.
TEST_F(ModelMaterialSetEffectTest, TheLastInstanceLeavesTheTableLoaded) {
    IModelSetRetainUnused(false);
    const HModel model = Create(Boxes(1));
    Close(model);
    EXPECT_EQ(IModelResourceCount(), 0u);
    EXPECT_TRUE(AmetIsLoaded(ModelEffectTableGet(false)));
    // An explicit flush empties it, until the shell sets the files again.
    ModelFlushCache();
    EXPECT_FALSE(AmetIsLoaded(ModelEffectTableGet(false)));
}

// ---------------------------------------------------------------------------
// Built-ins and the flush
// ---------------------------------------------------------------------------
TEST_F(ModelMaterialSetTest, BuiltinsAreMadeOnceAndFlushed) {
    std::set<HGrTexture> seen;
    for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i) {
        const HGrTexture texture = IModelBuiltinTexture(i);
        ASSERT_TRUE(texture) << i;
        EXPECT_EQ(IModelBuiltinTexture(i), texture) << i;
        seen.insert(texture);
    }
    EXPECT_EQ(seen.size(), MODEL_BUILTIN_TEXTURES);
    for (uint32_t i = 0; i < MODEL_BUILTIN_MATERIALS; ++i) {
        const HGrMaterial material = IModelBuiltinMaterial(i);
        ASSERT_TRUE(material) << i;
        HandleClose((HHandle)material);
    }
    EXPECT_DEATH(IModelBuiltinTexture(MODEL_BUILTIN_TEXTURES), "index < MODEL_BUILTIN_TEXTURES");
    EXPECT_DEATH(IModelBuiltinMaterial(MODEL_BUILTIN_MATERIALS), "index < MODEL_BUILTIN_MATERIALS");

    // The part-count display's materials are duplicates of built-in 8, and
    // outlive the flush that closes the built-ins' own handles.
    const HModel model = Create(Boxes(1));
    ModelSetShadeMode(model, 2);
    ModelSetShadeMode(model, 0);
    ASSERT_EQ(IModelUnusedMaterialSetCount(), 1u);
    ModelFlushTextures();
    EXPECT_EQ(IModelUnusedMaterialSetCount(), 0u);
    ModelSetShadeMode(model, 2);
    EXPECT_TRUE(IModelGet(model)->m_iOpaqueMtls->m_mtls[0]);
    for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i)
        EXPECT_TRUE(IModelBuiltinTexture(i)) << i;
}

} // namespace
