// Model handles over real model files: the writer's descriptions bloated to
// loose files, created, linked, queried and closed on the recording driver.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "base/os/core/mem.h"
#include "base/rtl/file.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// Exercises model handles through the public Model calls, then reads the CModel behind each handle
// to check flags, reference counts, links and material sets. The fixture's Create turns a
// described model into geometry and skeleton resources, registers them, builds an instance on top
// and wraps it in a handle that the fixture remembers. Tests link such handles together, fade
// them, or query them. After each test TearDown closes the remembered handles, parents and
// children alike, and requires the live model and resource counts to fall back to zero, so a
// reference leaked by a test shows up there.
constexpr uint32_t KEY = 0x1234;
// Has to differ from KEY: it stands for a key the parent lacks in some tests and for a second,
// separate slot in others.
constexpr uint32_t OTHER_KEY = 0x5678;
// Longer than the distances in these scenes, so a query that finds nothing does so because of the
// geometry or the layer, not because of its range.
constexpr float FAR = 24000.0f;

// A still box with action points of its own.
ModelGenModel BoxWithPoints(std::vector<ModelGenActionPoint> points) {
    ModelGenModel model = ModelGenDemoBox();
    // Replaces the demo's own list, so slot i of the built model is points[i]; the tests that look
    // at slot 0 depend on this.
    model.skeleton.actionPoints = std::move(points);
    return model;
}

// Each handle made through Create or Keep is closed once, either by Close during the test or by
// TearDown after it.
class ModelInstanceTest : public ::testing::Test {
protected:
    // Retention is a setting shared by all models, and one test below turns it on, so it is reset
    // here instead of being carried from test to test.
    void SetUp() override { IModelSetRetainUnused(false); }
    void TearDown() override {
        // A link also holds a reference, so closing a child's handle may leave the child alive
        // until its parent goes. The order of closing doesn't matter, because the counts are read
        // only after the whole list is done.
        for (HModel model : m_models)
            HandleClose((HHandle)model);
        m_models.clear();
        // Has to follow the closes: a resource becomes unused only when the last instance built on
        // it is gone.
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    // An instance of the description's geometry and skeleton, parsed as the
    // loader parses them, under its own name; nullptr parses nothing, as for
    // a file that failed to load.
    HModel Create(const ModelGenModel* model, Coord3f position = {0, 0, 0},
                  uint32_t flags = MODEL_FLAG_NO_SOUNDS, const std::u16string& name = u"") {
        // Without a given name each call invents a fresh one, so two models made from the same
        // description don't meet under one name among the registered resources.
        const std::u16string fileName = name.empty() ? TestWiden(TestUniqueName("model", "mdl")) : name;
        CModelGeometryResource* geometry = ModelCreateGeometry(fileName.c_str());
        CModelSkeletonResource* skeleton = ModelCreateSkeleton(fileName.c_str());
        if (model) {
            // The name lists are counted only: the stand-in materials load no
            // texture.
            CModelGeometry& geom = geometry->m_geom;
            // The counts have to be set before Parse, while the geometry bytes are read against
            // them.
            geom.m_baseTexNameCount = (uint32_t)model->textures.size();
            geom.m_mtlNameCount = (uint32_t)model->geometryNames.size();
            const ModelGenBytes geometryBytes = ModelGenBloatGeometry(model->geometry);
            EXPECT_EQ(0u, geom.Parse(geometryBytes.data(), geometryBytes.data() + geometryBytes.size()));
            // No name list was ever filled, so the counts go back to zero before the resource is
            // registered and built; otherwise they would promise entries that don't exist.
            geom.m_baseTexNameCount = 0;
            geom.m_mtlNameCount = 0;
            const ModelGenBytes skeletonBytes = ModelGenBloatSkeleton(model->skeleton);
            EXPECT_EQ(0u, skeleton->m_skel.Parse(skeletonBytes.data(),
                                                 skeletonBytes.data() + skeletonBytes.size()));
        }
        IModelResourceInsert(geometry);
        IModelResourceInsert(skeleton);
        // Constructed in place in memory from the engine's allocator, so the instance has to be
        // released through that allocator and never with a plain delete.
        CModel* instance = new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(skeleton, geometry, flags, &position);
        // Runs for unparsed resources too; the instance then stays unbuilt, and ModelIsBuilt
        // answers 0 for it.
        instance->Build();
        // The handle becomes the owner of the instance: a model that isn't linked has a reference
        // count of 1 from here on.
        return Keep((HModel)HandleCreate(instance, MODEL_HANDLE_TYPE, MODEL_HANDLE_KEY, nullptr, nullptr));
    }
    HModel Create(const ModelGenModel& model, Coord3f position = {0, 0, 0},
                  uint32_t flags = MODEL_FLAG_NO_SOUNDS) {
        return Create(&model, position, flags);
    }
    HModel CreateMissing(const std::u16string& name = u"") {
        return Create(nullptr, {0, 0, 0}, MODEL_FLAG_NO_SOUNDS, name);
    }
    // Handles that come from ModelCreate or ModelCreateSimple are passed through here as well, so
    // TearDown closes them with the rest.
    HModel Keep(HModel model) {
        EXPECT_TRUE(model);
        m_models.push_back(model);
        return model;
    }
    // Closes a model the test keeps before the end.
    void Close(HModel model) {
        // Taken off the list first, or TearDown would close the same handle a second time.
        std::erase(m_models, model);
        HandleClose((HHandle)model);
    }

    std::vector<HModel> m_models;
};

// Takes the slot's index, not its key, and gives the linked models in the order the slot holds
// them.
std::vector<CModel*> Linked(HModel parent, uint32_t slot) {
    const CModel* model = IModelGet(parent);
    EXPECT_LT(slot, model->m_actionPointCount);
    // The list pointer may be null for a slot with no links; that reads as an empty result, so
    // callers needn't tell the two cases apart.
    const TArray<CModel*>* links = model->m_actionPoints[slot].links;
    return links ? std::vector<CModel*>(links->begin(), links->end()) : std::vector<CModel*>{};
}

TEST_F(ModelInstanceTest, UnloadedFileGivesAModelThatIgnoresWhatNeedsABuild) {
    const HModel model = CreateMissing();
    EXPECT_EQ(ModelIsBuilt(model), 0);
    TArray<Coord3f> positions, directions;
    ModelGetLinkPoints(model, MODEL_KEY_FOOTPRINT, &positions, &directions);
    EXPECT_EQ(positions.Count() + directions.Count(), 0u);
    const CModel* instance = IModelGet(model);
    // Flags and cull distance are noted before the setters run, because the test claims that
    // nothing changes, not that some fixed value results.
    const uint32_t flags = instance->m_flags;
    const float cull = instance->m_cullDistance;
    ModelSetOpacity(model, 10);
    ModelSetCullDistance(model, 100.0f);
    EXPECT_EQ(instance->m_opacity, 255u);
    EXPECT_EQ(instance->m_flags, flags);
    // Compared as bit patterns: a NaN never equals itself as a float, yet an untouched NaN has to
    // count as unchanged.
    EXPECT_EQ(std::bit_cast<uint32_t>(instance->m_cullDistance), std::bit_cast<uint32_t>(cull));
}

TEST_F(ModelInstanceTest, ASecondParentOnlyLogsUntilTheFirstLetsGo) {
    const ModelGenModel parent = BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}});
    const HModel a = Create(parent), b = Create(parent), child = Create(ModelGenDemoBox());
    CTestLogCapture log;
    ModelLink(a, KEY, child, 0);
    ModelLink(b, KEY, child, 0);
    EXPECT_EQ(log.CountLines("ModelLink(): Trying to link model that is already linked"), 1u) << log.Text();
    // The first link stands and the second parent's slot stays empty, so the refused call neither
    // moves nor shares the child.
    EXPECT_EQ(Linked(a, 0), std::vector<CModel*>{IModelGet(child)});
    EXPECT_TRUE(Linked(b, 0).empty());
    // One reference is the test's handle and one is the link from a. A count of 3 would mean the
    // refused link had taken one too.
    EXPECT_EQ(IModelGet(child)->RefCount(), 2u);

    ModelUnlink(a, KEY, child);
    EXPECT_EQ(IModelGet(child)->RefCount(), 1u);
    // The same call that was refused above now succeeds, since the unlink has cleared the child's
    // linked state.
    ModelLink(b, KEY, child, 0);
    EXPECT_TRUE(Linked(a, 0).empty());
    EXPECT_EQ(Linked(b, 0), std::vector<CModel*>{IModelGet(child)});
    // Still one line from the first attempt: the second attempt logged nothing.
    EXPECT_EQ(log.CountLines("already linked"), 1u);
}

// A model linked under itself, directly or down its chain, is refused with
// a log line: the chain would be walked for ever by every update, opacity
// change and release.
TEST_F(ModelInstanceTest, AModelIsNeverLinkedIntoItsOwnChain) {
    const ModelGenModel withPoint = BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}});
    const HModel top = Create(withPoint), middle = Create(withPoint), bottom = Create(withPoint);
    ModelLink(top, KEY, middle, 0);
    ModelLink(middle, KEY, bottom, 0);
    // Capturing starts after the two good links, so the counts below concern the refused ones
    // alone.
    CTestLogCapture log;
    // The direct case, a model under itself. The next call is the indirect one: top is already
    // above bottom through middle, so linking it below bottom would close a ring.
    ModelLink(top, KEY, top, 0);
    ModelLink(bottom, KEY, top, 0);
    EXPECT_EQ(log.CountLines("ModelLink(): Trying to link model into its own chain"), 2u) << log.Text();
    EXPECT_EQ(Linked(top, 0), std::vector<CModel*>{IModelGet(middle)});
    EXPECT_TRUE(Linked(bottom, 0).empty());
    // The refusals must leave no trace on top: no linked flag, no extra reference, and a child
    // count of 1 for middle alone.
    EXPECT_FALSE(IModelGet(top)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(IModelGet(top)->RefCount(), 1u);
    EXPECT_EQ(IModelGet(top)->m_linkedCount, 1u);
    EXPECT_EQ(IModelGet(bottom)->m_linkedCount, 0u);
    // The chain still ends: opacity runs down it once.
    ModelSetOpacity(top, 40);
    EXPECT_EQ(IModelGet(bottom)->m_opacity, 40u);
    // A model beside the chain may still go under its foot.
    const HModel beside = Create(withPoint);
    // Shows that the refusal depends on the chain and not on the depth: beside has no tie to top,
    // middle or bottom, so it links without a further log line.
    ModelLink(bottom, KEY, beside, 0);
    EXPECT_EQ(Linked(bottom, 0), std::vector<CModel*>{IModelGet(beside)});
    EXPECT_EQ(log.CountLines("own chain"), 2u);
}

// Who holds a material: its handle, and each submodel drawn with it.
uint32_t MaterialHolders(HGrMaterial material) {
    return HandleGet((HHandle)material, HandleMakeKey("grmt"))->RefCount();
}

// A fade set whose materials are none of the normal set's: a plain opaque
// material's fade form may be the very material it draws with unfaded.
void UnlikeFadeSet(CModel* instance) {
    uint32_t scratch = 0;
    // Overwrites the instance's fade set with another set of the same geometry. It has to be
    // called before the first SetAlpha, while the submodels still draw with the normal set.
    instance->m_geom->GetMaterialSet(MODEL_MTL_SET_EFFECT2, instance->m_blitTextures, 0,
                                     &instance->m_fadeMtls, &scratch);
}

// A fade below opaque draws with the fade set and back at opaque with the
// normal set; a model that takes its colour from its colour parameter keeps
// its normal set throughout.
TEST_F(ModelInstanceTest, AFadeDrawsWithTheFadeSet) {
    struct Case {
        uint32_t flags;
        uint32_t fadeUses; // submodels drawn with the fade set while faded
    };
    // The second case adds the flag that keeps the normal set, so it expects 0 submodels to move
    // and both holder counts to stay put.
    const Case cases[] = {{MODEL_FLAG_NO_SOUNDS, 1}, {MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_NO_FADE_MTLS, 0}};
    const auto holders = MaterialHolders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const HModel model = Create(ModelGenDemoBox(), {0, 0, 0}, c.flags);
        CModel* const instance = IModelGet(model);
        ASSERT_NE(nullptr, instance->m_iOpaqueMtls);
        ASSERT_NE(nullptr, instance->m_fadeMtls);
        UnlikeFadeSet(instance);
        const HGrMaterial normal = IModelMaterialSetGet(instance->m_iOpaqueMtls, 0);
        const HGrMaterial fade = IModelMaterialSetGet(instance->m_fadeMtls, 0);
        // The counting below needs two distinct objects. If both handles led to one, a submodel
        // leaving the first and joining the second would cancel out and the count would say
        // nothing.
        ASSERT_NE(HandleGet((HHandle)normal, HandleMakeKey("grmt")),
                  HandleGet((HHandle)fade, HandleMakeKey("grmt")));
        // Equal definitions share one object: other holders count alike
        // before and after.
        const uint32_t normalHolders = holders(normal);
        const uint32_t fadeHolders = holders(fade);
        // Two values below opaque in a row: going from 128 to 64 must not swap the sets again, so
        // the expected counts are the same in both rounds.
        for (const uint32_t value : {128u, 64u}) {
            instance->SetAlpha(value, 0);
            EXPECT_EQ(value, instance->m_fade);
            // With 2 holders of the normal material and 1 of the fade material at the start, the
            // first case expects 1 and 2 while faded, and the second case still 2 and 1.
            EXPECT_EQ(normalHolders - c.fadeUses, holders(normal));
            EXPECT_EQ(fadeHolders + c.fadeUses, holders(fade));
        }
        instance->SetAlpha(255, 0);
        EXPECT_EQ(normalHolders, holders(normal));
        EXPECT_EQ(fadeHolders, holders(fade));
        // m_count is one past the last material, so the lookup has to stop at its assertion
        // instead of handing out a handle.
        EXPECT_DEATH(IModelMaterialSetGet(instance->m_iOpaqueMtls, instance->m_iOpaqueMtls->m_count),
                     "Assertion: mtls\\[mtlIndex\\]");
    }
    // A placeholder has no sets and takes a fade as it takes opacity.
    const HModel missing = CreateMissing();
    IModelGet(missing)->SetAlpha(100, 0);
    EXPECT_EQ(nullptr, IModelGet(missing)->m_fadeMtls);
}

// A cloth's submodel, numbered after the geosets' and the clouds', fades
// with its own material.
TEST_F(ModelInstanceTest, AFadeReachesTheCloths) {
    const HModel model = Create(ModelGenDemoFlag());
    CModel* const instance = IModelGet(model);
    ASSERT_EQ(1u, instance->m_clothCount);
    // Makes sure the cloth really has a submodel; without one the fade would have nothing to move
    // and the counts below would be meaningless.
    ASSERT_NE(MODEL_NO_SUBMODEL, IModelGetPartSubmodel(instance, MODEL_PART_CLOTH, 0));
    UnlikeFadeSet(instance);
    // Index 1 is used in both sets, so the normal and the fade material compared are those of the
    // same cloth.
    const HGrMaterial normal = IModelMaterialSetGet(instance->m_iOpaqueMtls, 1);
    const HGrMaterial fade = IModelMaterialSetGet(instance->m_fadeMtls, 1);
    const auto object = [](HGrMaterial material) {
        return HandleGet((HHandle)material, HandleMakeKey("grmt"));
    };
    ASSERT_NE(object(normal), object(fade));
    // Equal definitions share one object: the geosets drawn with the
    // cloth's object move with the cloth.
    uint32_t moving = 1;
    const CModelGeometry& geom = instance->m_geom->m_geom;
    for (uint32_t geoset = 0; geoset < geom.m_geoCount; ++geoset) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[geoset], &record);
        moving += object(IModelMaterialSetGet(instance->m_iOpaqueMtls, record.mtlIndex)) == object(normal);
    }
    const uint32_t normalHolders = MaterialHolders(normal);
    const uint32_t fadeHolders = MaterialHolders(fade);
    instance->SetAlpha(128, 0);
    EXPECT_EQ(normalHolders - moving, MaterialHolders(normal));
    EXPECT_EQ(fadeHolders + moving, MaterialHolders(fade));
}

// Texture effects form a set of four ids, largest first, packed into the
// normal set's key from the low byte up; a full set takes a larger id only.
TEST_F(ModelInstanceTest, TextureEffectsFormASortedSetOfFour) {
    // For a removal step the result isn't looked at, since ModelRemoveEffect is called without
    // reading an answer; only the key is checked.
    struct Step {
        bool add;
        uint32_t id;
        int result;
        uint32_t key;
    };
    // Reading the keys from the low byte: after 7, 3 and 9 the set is 9, 7, 3, or 0x030709. A
    // repeated 9 and an id of 0 change nothing and return 0. Adding 5 fills the set as 9, 7, 5, 3.
    // Then 1 is below the smallest and is refused, while 8 pushes out 3 and gives 9, 8, 7, 5, or
    // 0x05070809. Removing 4 finds nothing; removing 7, 9 and 8 closes the gaps until only 5 is
    // left.
    const Step steps[] = {
        {true, 7, 1, 0x07},        {true, 3, 1, 0x0307},     {true, 9, 1, 0x030709},
        {true, 9, 0, 0x030709},    {true, 0, 0, 0x030709},   {true, 5, 1, 0x03050709},
        {true, 1, 0, 0x03050709},  {true, 8, 1, 0x05070809}, {false, 4, 0, 0x05070809},
        {false, 7, 0, 0x00050809}, {false, 9, 0, 0x000508},  {false, 8, 0, 0x05},
    };
    const HModel model = Create(ModelGenDemoBox());
    const CModel* const instance = IModelGet(model);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        if (step.add)
            EXPECT_EQ(step.result, ModelAddEffect(model, step.id));
        else
            ModelRemoveEffect(model, step.id);
        // The set is read through the instance at each step, because a changed effect list may
        // bring a different set with a different key.
        EXPECT_EQ(step.key, instance->m_iOpaqueMtls->m_key);
        // Packed by hand from the ids, so the key and the instance's own list are shown to agree
        // and not merely to be plausible one by one.
        const uint32_t packed = (uint32_t)instance->m_effectIds[0] | (uint32_t)instance->m_effectIds[1] << 8 |
                                (uint32_t)instance->m_effectIds[2] << 16 |
                                (uint32_t)instance->m_effectIds[3] << 24;
        EXPECT_EQ(step.key, packed);
    }
    // Each id takes one byte of the key, so 256 would spill into its neighbour's byte. The death
    // checks run in a child process and leave this model as it is.
    EXPECT_DEATH(ModelAddEffect(model, 256), "Assertion: id<=255");
    EXPECT_DEATH(ModelRemoveEffect(model, 256), "Assertion: id<=255");
    // An unbuilt model keeps no effects.
    const HModel missing = CreateMissing();
    EXPECT_EQ(0, ModelAddEffect(missing, 7));
    EXPECT_EQ(0u, IModelGet(missing)->m_effectIds[0]);
}

TEST_F(ModelInstanceTest, ClosingAParentReleasesItsChildren) {
    const ModelGenModel parentModel = BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}, {OTHER_KEY, {0, 0, 9}, 0, 0}});
    // A baseline, so the checks below count only the three models made here.
    const uint32_t before = IModelLiveCount();
    const HModel parent = Create(parentModel);
    const HModel closedChild = Create(ModelGenDemoBox());
    const HModel openChild = Create(ModelGenDemoBox());
    ModelLink(parent, KEY, closedChild, 0);
    ModelLink(parent, OTHER_KEY, openChild, 0);
    Close(closedChild);
    // The parent's reference keeps the closed child alive and drawn.
    EXPECT_EQ(IModelLiveCount(), before + 3);
    Close(parent);
    // Two models go at once: the parent, and the closed child whose last reference was the
    // parent's link. The open child survives on its own handle.
    EXPECT_EQ(IModelLiveCount(), before + 1);
    const CModel* child = IModelGet(openChild);
    EXPECT_EQ(child->RefCount(), 1u);
    // The cleared flag matters as much as the count: with it still set, a later link would be
    // refused as already linked.
    EXPECT_FALSE(child->m_flags & MODEL_FLAG_LINKED);
}

TEST_F(ModelInstanceTest, LinkFlagsSetAndUnlinkClearsTheLinkState) {
    struct Case {
        uint32_t linkFlags;
        uint32_t parentFlags;
        uint32_t linked;   // child flags among the link state while linked
        uint32_t unlinked; // and after the unlink
    };
    // Masks the child's flags down to those that linking touches, so unrelated bits such as the
    // dirty flag can't upset the comparison.
    constexpr uint32_t STATE = MODEL_FLAG_LINKED | MODEL_FLAG_LINK_VALID | MODEL_FLAG_LINK_OPT4 |
                               MODEL_FLAG_LINK_OPT8 | MODEL_FLAG_FOLLOW_OPACITY | MODEL_FLAG_FOLLOW_SEQUENCE |
                               MODEL_FLAG_INHERIT;
    constexpr uint32_t FOLLOW = MODEL_FLAG_FOLLOW_OPACITY | MODEL_FLAG_FOLLOW_SEQUENCE;
    // With no link flags a child follows both opacity and sequence, and the two NO flags each take
    // one of these away. After the unlink the state is gone, with two exceptions: the OPT4 bit,
    // and the inherit bit taken over from the parent, which stay on the child.
    const Case cases[] = {
        {0, 0, MODEL_FLAG_LINKED | FOLLOW, 0},
        {MODEL_LINK_VALID, 0, MODEL_FLAG_LINKED | MODEL_FLAG_LINK_VALID | FOLLOW, 0},
        {MODEL_LINK_NO_OPACITY, 0, MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_SEQUENCE, 0},
        {MODEL_LINK_OPT4, 0, MODEL_FLAG_LINKED | MODEL_FLAG_LINK_OPT4 | FOLLOW, MODEL_FLAG_LINK_OPT4},
        {MODEL_LINK_OPT8, 0, MODEL_FLAG_LINKED | MODEL_FLAG_LINK_OPT8 | FOLLOW, 0},
        {MODEL_LINK_NO_SEQUENCE, 0, MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_OPACITY, 0},
        {0, MODEL_FLAG_INHERIT, MODEL_FLAG_LINKED | FOLLOW | MODEL_FLAG_INHERIT, MODEL_FLAG_INHERIT},
    };
    const ModelGenModel parentModel = BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkFlags);
        const HModel parent = Create(parentModel, {0, 0, 0}, MODEL_FLAG_NO_SOUNDS | c.parentFlags);
        const HModel child = Create(ModelGenDemoBox());
        ModelLink(parent, KEY, child, c.linkFlags);
        EXPECT_EQ(IModelGet(child)->m_flags & STATE, c.linked);
        EXPECT_EQ(IModelGet(parent)->m_linkedCount, 1u);
        // Cleared by hand first, so finding the bit set after the unlink proves that the unlink
        // set it.
        IModelGet(child)->m_flags &= ~MODEL_FLAG_DIRTY;
        ModelUnlink(parent, KEY, child);
        EXPECT_EQ(IModelGet(child)->m_flags & STATE, c.unlinked);
        EXPECT_TRUE(IModelGet(child)->m_flags & MODEL_FLAG_DIRTY);
        EXPECT_EQ(IModelGet(parent)->m_linkedCount, 0u);
    }
}

TEST_F(ModelInstanceTest, MissingKeyOrUnlinkedModelChangesNothing) {
    const HModel parent = Create(BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}}));
    const HModel child = Create(ModelGenDemoBox());
    const HModel stranger = Create(ModelGenDemoBox());
    // The parent has no point with this key, so there is no slot to hang the child on and it stays
    // unlinked.
    ModelLink(parent, OTHER_KEY, child, 0);
    EXPECT_FALSE(IModelGet(child)->m_flags & MODEL_FLAG_LINKED);
    ModelLink(parent, KEY, child, 0);
    // Two near misses: the right child under a wrong key, then the right key with a model that was
    // never linked there. Neither may loosen the real link.
    ModelUnlink(parent, OTHER_KEY, child);
    ModelUnlink(parent, KEY, stranger);
    EXPECT_EQ(Linked(parent, 0), std::vector<CModel*>{IModelGet(child)});
    EXPECT_EQ(IModelGet(child)->RefCount(), 2u);
}

// An unbuilt model asked to link as a valid one is logged and left where it
// was: the caller's handle stays its only reference.
TEST_F(ModelInstanceTest, UnbuiltModelIsRefusedAsAValidLink) {
    const HModel parent = Create(BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}}));
    char16_t idPath[FILE_ID_PATH_CHARS];
    // Builds the path form that stands for a numeric file id; the log line is expected to show
    // such a file as 0x780042 instead of as a path.
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, 0x780042);
    struct Case {
        std::u16string name;
        const char* logged;
    };
    const Case cases[] = {
        {u"broken.mdl", "Model broken.mdl: invalid model file cannot be linked"},
        {idPath, "Model 0x780042: invalid model file cannot be linked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const HModel broken = CreateMissing(c.name);
        CTestLogCapture log;
        // The flag is what causes the refusal; the same kind of model links without it at the end
        // of the test.
        ModelLink(parent, KEY, broken, MODEL_LINK_VALID);
        EXPECT_EQ(log.CountLines(c.logged), 1u) << log.Text();
        EXPECT_FALSE(IModelGet(broken)->m_flags & MODEL_FLAG_LINKED);
        EXPECT_EQ(IModelGet(broken)->RefCount(), 1u);
        EXPECT_TRUE(Linked(parent, 0).empty());
    }
    // Without the flag a placeholder may hang on the parent.
    const HModel placeholder = CreateMissing();
    ModelLink(parent, KEY, placeholder, 0);
    EXPECT_EQ(Linked(parent, 0), std::vector<CModel*>{IModelGet(placeholder)});
}

TEST_F(ModelInstanceTest, OpacityReachesTheModelsThatFollowIt) {
    const HModel parent = Create(BoxWithPoints({{KEY, {0, 0, 0}, 0, 0}}));
    const HModel follower = Create(ModelGenDemoBox());
    const HModel own = Create(ModelGenDemoBox());
    // A new model is opaque already: nothing to apply.
    const uint32_t flags = IModelGet(parent)->m_flags;
    // The flags are compared as a whole, so setting the value already in force must not even mark
    // the materials dirty.
    ModelSetOpacity(parent, 255);
    EXPECT_EQ(IModelGet(parent)->m_flags, flags);

    ModelSetOpacity(parent, 0x180); // the low byte counts
    EXPECT_EQ(IModelGet(parent)->m_opacity, 0x80u);
    EXPECT_TRUE(IModelGet(parent)->m_flags & MODEL_FLAG_MTLS_DIRTY);
    ModelLink(parent, KEY, follower, 0);
    ModelLink(parent, KEY, own, MODEL_LINK_NO_OPACITY);
    // Linking itself hands the parent's current opacity to a follower, without waiting for the
    // next change; the other child, linked without opacity, keeps 255.
    EXPECT_EQ(IModelGet(follower)->m_opacity, 0x80u);
    EXPECT_EQ(IModelGet(own)->m_opacity, 255u);
    ModelSetOpacity(parent, 7);
    EXPECT_EQ(IModelGet(follower)->m_opacity, 7u);
    EXPECT_EQ(IModelGet(own)->m_opacity, 255u);
}

TEST_F(ModelInstanceTest, LinkPointsComeInRecordOrder) {
    const HModel model = Create(BoxWithPoints({{KEY, {1, 0, 0}, 0, 0},
                                               {OTHER_KEY, {9, 9, 9}, 0, 0},
                                               {KEY, {2, 0, 0}, 0, 0},
                                               {KEY, {3, 0, 0}, 0, 0}}),
                                {5, 6, 7});
    TArray<uint32_t> keys;
    ModelGetLinkKeys(model, &keys);
    EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()),
              (std::vector<uint32_t>{KEY, OTHER_KEY, KEY, KEY}));

    // Flattens each point to six floats, position then direction, so a whole answer can be
    // compared with one list.
    const auto points = [&](uint32_t key) {
        TArray<Coord3f> positions, directions;
        ModelGetLinkPoints(model, key, &positions, &directions);
        EXPECT_EQ(positions.Count(), directions.Count());
        std::vector<float> all;
        for (uint32_t i = 0; i < positions.Count(); ++i)
            all.insert(all.end(), {positions[i].x, positions[i].y, positions[i].z, directions[i].x,
                                   directions[i].y, directions[i].z});
        return all;
    };
    // Before the animation has placed the points, each is the model's own
    // place and heading.
    EXPECT_EQ(points(KEY), (std::vector<float>{5, 6, 7, 0, 1, 0, 5, 6, 7, 0, 1, 0, 5, 6, 7, 0, 1, 0}));
    CModel* instance = IModelGet(model);
    for (uint32_t i = 0; i < instance->m_actionPointCount; ++i) {
        ModelActionSlot& slot = instance->m_actionPoints[i];
        for (uint32_t k = 0; k < 3; ++k) {
            slot.position[k] = float(10 * i + k);
            // The index is cast to int before the minus sign; negating the unsigned value would
            // wrap round to a huge number.
            slot.direction[k] = float(-(int)i);
        }
    }
    // This bit tells the queries that the slots hold placed points. Until it is set, the values
    // just written would be passed over in favour of the model's own position.
    instance->m_flags |= MODEL_FLAG_ACTION_POINTS;
    EXPECT_EQ(ModelHasLinkPoints(model), 1);
    // The slots with KEY are 0, 2 and 3, so slot 1 is skipped. Slot 2 gives 20, 21, 22 for its
    // position and -2 three times for its direction.
    EXPECT_EQ(points(KEY),
              (std::vector<float>{0, 1, 2, 0, 0, 0, 20, 21, 22, -2, -2, -2, 30, 31, 32, -3, -3, -3}));
    EXPECT_TRUE(points(0xBAD).empty());
}

TEST_F(ModelInstanceTest, CollisionCircleAnswersOneFootprintOfKind2) {
    ModelGenModel one = BoxWithPoints({{MODEL_KEY_FOOTPRINT, {0, 0, 0}, 0, 0}});
    one.skeleton.extents.push_back({2, {20, 30, 0}});
    ModelGenModel two =
        BoxWithPoints({{MODEL_KEY_FOOTPRINT, {0, 0, 0}, 0, 0}, {MODEL_KEY_FOOTPRINT, {4, 0, 0}, 0, 0}});
    const HModel single = Create(one, {3, 4, 5});
    const HModel twice = Create(two);
    const HModel none = Create(ModelGenDemoBox());
    // Impossible starting values, so a refused query can be seen to have left the outputs alone.
    Coord3f centre = {-1, -1, -1};
    float radius = -1;
    // Three ways to get no circle: a kind other than 2, two footprint points, and no footprint
    // point.
    EXPECT_EQ(ModelGetCollisionCircle(single, 1, &centre, &radius), 0);
    EXPECT_EQ(radius, -1.0f);
    EXPECT_EQ(ModelGetCollisionCircle(twice, 2, &centre, &radius), 0);
    EXPECT_EQ(ModelGetCollisionCircle(none, 2, &centre, &radius), 0);
    EXPECT_EQ(radius, -1.0f);
    EXPECT_EQ(ModelGetCollisionCircle(single, 2, &centre, &radius), 1);
    // The radius is the extent's first size, 20, and not the 30 beside it; the centre is the
    // model's own position.
    EXPECT_EQ(radius, 20.0f);
    EXPECT_EQ(centre.x, 3.0f);
    EXPECT_EQ(centre.y, 4.0f);
    EXPECT_EQ(centre.z, 5.0f);
}

TEST_F(ModelInstanceTest, SkeletonWordsAsTheFileGivesThem) {
    ModelGenModel stored = ModelGenDemoBox();
    // A stored factor of 0 reads back as 1, while a factor that isn't zero, such as 2.5, comes
    // back unchanged.
    stored.skeleton.factor = 0;
    // The word is read as a signed number, so 0xFFFFFFFE comes back as -2.
    stored.skeleton.value = 0xFFFFFFFE;
    stored.skeleton.flagsWord = 0x100;
    stored.geometry.classFlags = 0x190;
    ModelGenModel scaled = ModelGenDemoBox();
    scaled.skeleton.factor = 2.5f;
    const HModel a = Create(stored), b = Create(scaled);
    EXPECT_EQ(ModelGetSkeletonFactor(a), 1.0f);
    EXPECT_EQ(ModelGetSkeletonFactor(b), 2.5f);
    EXPECT_EQ(ModelGetSkeletonValue(a), -2);
    EXPECT_EQ(ModelGetSkeletonFlags(a), 0x100u);
    EXPECT_EQ(ModelGetGeometryFlags(a), 0x190u);
}

TEST_F(ModelInstanceTest, SkeletonExtentsByIndex) {
    ModelGenModel model = ModelGenDemoBox();
    model.skeleton.extents = {{0, {1, 2, 3}}, {1, {4, 5, 6}}, {2, {7, 8, 9}}};
    const HModel a = Create(model);
    for (uint32_t index = 0; index < 3; ++index) {
        float x = 0, y = 0, z = 0;
        ModelGetSkeletonExtent(a, index, &x, &y, &z);
        // The sizes run on from extent to extent, so a wrong index shows at once: index 1 must
        // give 4, 5, 6.
        EXPECT_EQ((std::vector<float>{x, y, z}),
                  (std::vector<float>{3.0f * index + 1, 3.0f * index + 2, 3.0f * index + 3}));
    }
}

TEST_F(ModelInstanceTest, FileNameIsCutToTheBuffer) {
    const HModel model = CreateMissing(u"folder\\statue.mdl");
    char16_t name[64];
    ModelGetFileName(model, 64, name);
    EXPECT_EQ(std::u16string(name), u"folder\\statue.mdl");
    // The buffer size includes the terminator: 4 characters leave room for three letters, "fol",
    // and the closing zero.
    ModelGetFileName(model, 4, name);
    EXPECT_EQ(std::u16string(name), u"fol");
}

TEST_F(ModelInstanceTest, CullDistanceOnlyForModelsThatMayBeImpostors) {
    ModelGenModel allowed = ModelGenDemoBox();
    // This file flag is what the check below sees as the impostor bit of the skeleton; without it
    // the setter ignores the call, as the plain box shows at the end.
    allowed.skeleton.fileFlags = 2;
    allowed.skeleton.cullDistance = 500;
    const HModel model = Create(allowed);
    const HModel plain = Create(ModelGenDemoBox());
    CModel* instance = IModelGet(model);
    ASSERT_TRUE(instance->m_skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR);
    // Zero asks for the file's own distance. Distances are kept squared, so 500 becomes 250000.
    ModelSetCullDistance(model, 0);
    EXPECT_EQ(instance->m_cullDistance, 250000.0f);
    // The sign survives the squaring: -10 is stored as -100, not 100.
    ModelSetCullDistance(model, -10);
    EXPECT_EQ(instance->m_cullDistance, -100.0f);
    // Puts the model into the culled and undirtied state by hand, so the next call has both bits
    // to change.
    instance->m_flags = (instance->m_flags | MODEL_FLAG_CULL) & ~MODEL_FLAG_DIRTY;
    ModelSetCullDistance(model, std::numeric_limits<float>::infinity());
    EXPECT_EQ(instance->m_cullDistance, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_CULL);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);

    const float before = IModelGet(plain)->m_cullDistance;
    ModelSetCullDistance(plain, 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(IModelGet(plain)->m_cullDistance), std::bit_cast<uint32_t>(before));
}

TEST_F(ModelInstanceTest, AltitudeAndRaysOnTheCollisionLayer) {
    const HModel box = Create(ModelGenDemoBox(), {100, 200, 0});
    float height = -5;
    const float inside[3] = {105, 197, 0};
    // A layer the box doesn't have answers 0 and leaves the height at its marker value, just as a
    // point outside the box does.
    EXPECT_EQ(ModelCollisionQueryAltitude(box, inside, 2, FAR, &height), 0);
    EXPECT_EQ(height, -5.0f);
    const float outside[3] = {0, 0, 0};
    EXPECT_EQ(ModelCollisionQueryAltitude(box, outside, 1, FAR, &height), 0);
    EXPECT_EQ(height, -5.0f);
    EXPECT_EQ(ModelCollisionQueryAltitude(box, inside, 1, FAR, &height), 1);
    EXPECT_EQ(height, 36.0f);

    const float origin[3] = {105, 197, -100};
    const float down[3] = {0, 0, 1};
    float dist = FAR;
    // Starts at a value no layer here has, so both the hit, which sets 1, and the miss, which sets
    // 0, are seen to write it.
    uint32_t layer = 9;
    EXPECT_EQ(ModelCollisionIntersect(box, origin, down, FAR, &dist, &layer), 1);
    EXPECT_EQ(layer, 1u);
    // The ray starts at z -100 and travels towards larger z, so it meets the face at z 0 after 100
    // units.
    EXPECT_EQ(dist, 100.0f);
    const float away[3] = {0, 0, -1};
    EXPECT_EQ(ModelCollisionIntersect(box, origin, away, FAR, &dist, &layer), 0);
    EXPECT_EQ(layer, 0u);
}

TEST_F(ModelInstanceTest, CollisionGeosetFollowsThePoint) {
    const HModel box = Create(ModelGenDemoBox(), {100, 200, 0});
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 9;
    // Off the diagonals, the line at (5, -3) from the box's centre crosses
    // one triangle of the face turned to the ray's start, taken in world
    // space with its corners in index order.
    const float point[3] = {105, 197, 0};
    ModelBuildCollisionGeoset(box, point, 1, FAR, &geoset, &checksum, &changed);
    // (118, 182, 0), (82, 218, 0), (118, 218, 0): from the count 3, each
    // step shifts by 4 and takes in z ^ x ^ y as bit patterns.
    constexpr uint32_t expected = 0xC4563000;
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(geoset);
    EXPECT_EQ(checksum, expected);

    const HGrGeoset first = geoset;
    // The checksum goes in as well as out: the same triangle gives the same value, so the geoset
    // is kept and changed is set to 0.
    ModelBuildCollisionGeoset(box, point, 1, FAR, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);

    const float off[3] = {500, 500, 0};
    // Losing all triangles is a change too: the handle comes back null and the checksum returns to
    // 0.
    ModelBuildCollisionGeoset(box, off, 1, FAR, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(checksum, 0u);
}

// More triangles under the point than 16-bit indices reach: the nearest to
// the line are kept, and the line is logged.
TEST_F(ModelInstanceTest, CollisionGeosetKeepsWhatItsIndicesReach) {
    ModelGenModel stack = ModelGenDemoBox();
    ModelGenCollisionMesh mesh;
    constexpr uint16_t LEVELS = 30;
    for (uint16_t level = 0; level < LEVELS; ++level) {
        const float z = float(level);
        mesh.positions.insert(mesh.positions.end(), {{-10, -10, z}, {10, -10, z}, {0, 10, z}});
    }
    // Takes one corner from each of three levels in every combination: 30 * 30 * 30 is 27000
    // triangles, or 81000 vertices, from just 90 positions. Seen along z they all share one
    // outline around (0, 0), so the point lies under each of them. The 65535 vertices kept are
    // 21845 whole triangles.
    for (uint16_t i = 0; i < LEVELS; ++i)
        for (uint16_t j = 0; j < LEVELS; ++j)
            for (uint16_t k = 0; k < LEVELS; ++k)
                mesh.indices.insert(mesh.indices.end(),
                                    {uint16_t(3 * i), uint16_t(3 * k + 2), uint16_t(3 * j + 1)});
    stack.geometry.collisionMeshes = {mesh};
    const HModel model = Create(stack);
    CTestLogCapture log;
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 0;
    const float point[3] = {0, 0, 0};
    ModelBuildCollisionGeoset(model, point, 1, FAR, &geoset, &checksum, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(geoset);
    EXPECT_EQ(log.CountLines("collision layer 1 has 81000 vertices under the point, nearest 65535 kept"), 1u)
        << log.Text();
    // This handle belongs to the test and isn't on the fixture's list, so nothing else would close
    // it.
    HandleCloseSafe((HHandle)geoset);
}

// Retention keeps a closed model's resources for the next instance until
// the cache is flushed; without it the last instance takes them along.
TEST_F(ModelInstanceTest, RetentionAndFlushOfTheCache) {
    const ModelGenModel box = ModelGenDemoBox();
    ModelSetRetainUnused(1);
    // The handle is the only reference, so the instance is gone at once and only its resources can
    // remain.
    Close(Create(box));
    // One geometry and one skeleton.
    EXPECT_EQ(IModelResourceCount(), 2u);
    ModelFlushCache();
    EXPECT_EQ(IModelResourceCount(), 0u);
    ModelSetRetainUnused(0);
    Close(Create(box));
    EXPECT_EQ(IModelResourceCount(), 0u);
}

// A file that is not there still gives a handle: a placeholder that takes
// every call and needs no path of its own at the caller.
TEST_F(ModelInstanceTest, CreateOfAMissingFileGivesAnUnbuiltHandle) {
    const Coord3f origin = {0, 0, 0};
    const std::u16string missing = TestWidePath(TestTempPath("no-such-model.mdl"));
    const HModel model = Keep(ModelCreateSimple(missing.c_str(), &origin));
    EXPECT_EQ(ModelIsBuilt(model), 0);
    TArray<Coord3f> positions;
    // The directions are optional: a caller that wants only positions passes null.
    ModelGetLinkPoints(model, MODEL_KEY_FOOTPRINT, &positions, nullptr);
    EXPECT_EQ(positions.Count(), 0u);

    const ModelGenBloatedFiles files = ModelGenBloatModel(ModelGenDemoBox());
    // The string is built from a pair of iterators, so zero bytes inside the model data don't cut
    // the file short.
    const std::u16string path =
        TestMakeFile(TestUniqueName("box", "mdl"), std::string(files.bloated.begin(), files.bloated.end()));
    // The counterpart to the missing file: the same kind of call on a real file goes through the
    // loader itself, which the fixture's Create bypasses, and gives a built model.
    const HModel box = Keep(ModelCreate(path.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
    EXPECT_EQ(ModelIsBuilt(box), 1);
}

TEST_F(ModelInstanceTest, ContractsOfTheHandleCalls) {
    const HModel box = Create(ModelGenDemoBox());
    float height = 0;
    const float point[3] = {0, 0, 0};
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0, changed = 0;
    EXPECT_DEATH(ModelIsBuilt(nullptr), "iModel");
    EXPECT_DEATH(ModelLink(box, KEY, nullptr, 0), "iLink");
    // Layers are numbered from 1, so 0 is a misuse that asserts and not a query that finds
    // nothing.
    EXPECT_DEATH(ModelCollisionQueryAltitude(box, point, 0, FAR, &height), "layer");
    // The altitude query answers 0 for layer 2 of this box, but building a geoset for it asserts,
    // so callers of this one have to know the layer exists.
    EXPECT_DEATH(ModelBuildCollisionGeoset(box, point, 2, FAR, &geoset, &checksum, &changed),
                 "layer < m_collisionCount");
    EXPECT_DEATH(ModelGetTexture(box, 6, nullptr, nullptr), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ModelGetFileName(box, 4, nullptr), "filename");
}

} // namespace
