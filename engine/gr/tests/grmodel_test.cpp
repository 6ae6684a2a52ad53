// Models over a real device on the recording driver: creation and its
// defaults, the setters, the gather of draw items into sort groups and the
// render queue that freezes a model until the flush, closing rules, world
// and texture transforms with the repair of bad matrices, constants, the
// ray test, cloning, merged geosets and the driver's callbacks.

#include <gtest/gtest.h>

#include "engine/gr/grdynasetint.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/tests/grtestimage.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using grtest::GetDriver;

constexpr float PI = 3.14159265f;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
// A texture operation that blends with the frame: the material is translucent.
constexpr uint32_t TRANSLUCENT_OP = 3;

// A square of side 2 around the origin in the xy plane, as two triangles
// of each winding so that it is hit from either side.
const float QUAD[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
// The first six indices wind one way and the last six the other. Each quad therefore counts as
// four triangles in the counters and 12 indices in a geoset.
const uint16_t QUAD_INDICES[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};

// Gives each test its own device and a known set of transforms, and closes what the test created.
// Handles passed through Keep or Own are closed in TearDown, so a test that closes a model early
// must use Close, or it would be closed twice.
class GrModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_deviceId = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        GetDriver().Clear();
        // The transform stacks live outside the fixture. Pushing before loading the identity lets
        // TearDown restore what was there, so one test's matrices do not reach the next.
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD,
                                 GR_TRANSFORM_TEXTURE, GR_TRANSFORM_TEXTURE_PROJECTION}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        // The eye at the origin looking along +z, 100 deep.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        // The limit of eight bad transform reports is not tied to one model. Without the reset,
        // the number of log lines a test sees would depend on the tests that ran before it.
        IGrModelResetBadTransformReports();
    }
    // The order matters: a queued model asserts when closed, so the queue is released first.
    // Models go before the geometry and materials they were built from, and the device goes last.
    void TearDown() override {
        // A test that failed half way may leave its models queued.
        IGrModelReleaseRenderQueue(m_deviceId);
        for (HGrModel model : m_models)
            HandleClose((HHandle)model);
        for (HHandle handle : m_handles)
            HandleClose(handle);
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD,
                                 GR_TRANSFORM_TEXTURE, GR_TRANSFORM_TEXTURE_PROJECTION})
            GrTransformPop(t, 1);
        HandleCloseSafe((HHandle)m_device);
    }

    // Returns the handle unchanged, so a creation call can be wrapped where it is used.
    template <class H>
    H Keep(H handle) {
        EXPECT_NE(nullptr, handle);
        m_handles.push_back((HHandle)handle);
        return handle;
    }
    // Models have a list of their own because TearDown closes them before the other handles.
    HGrModel Own(HGrModel model) {
        EXPECT_NE(nullptr, model);
        m_models.push_back(model);
        return model;
    }
    void Close(HGrModel model) {
        // Taken off the list before closing, so that TearDown does not close the handle a second
        // time.
        std::erase(m_models, model);
        HandleClose((HHandle)model);
    }

    HHandle Quad() { return (HHandle)Keep(GrGeosetCreate(4, GR_FVF_POSITION, QUAD, 12, QUAD_INDICES, 0)); }
    // The corners repeat after four vertices: (0, 0), (1, 0), (0, 1), (1, 1). All indices are 0,
    // because the tests use only their number; with a count of 0 the set is drawn unindexed.
    HHandle Dynaset(uint32_t vertices, uint32_t indices) {
        const HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
        float(*v)[3] = (float(*)[3])GrDynasetLockVertices(dynaset, vertices);
        for (uint32_t i = 0; i < vertices; ++i) {
            v[i][0] = (float)(i % 2);
            v[i][1] = (float)(i / 2 % 2);
            v[i][2] = 0;
        }
        const float min[3] = {0, 0, 0}, max[3] = {1, 1, 0};
        // The bounds are stated by the caller and must enclose what was written; the pattern above
        // stays between 0 and 1 in x and y.
        GrDynasetUnlockVertices(dynaset, min, max);
        std::vector<uint16_t> list(indices, 0);
        GrDynasetSetIndices(dynaset, indices, list.data());
        return (HHandle)dynaset;
    }
    // A one-layer material, opaque for the opaque sort orders (1 to 3 and
    // 12 to 14), else translucent; texTransform -1 uses no texture transform.
    HGrMaterial Material(uint32_t sortOrder, int32_t texTransform = -1, uint32_t flags = 0) {
        const CGrTestImage image(GR_FORMAT_ARGB8888, {8, 8});
        const HGrTexture texture =
            Keep(GrTextureCreate(image.m_bits, image.m_format, image.m_dims, image.Levels(), 0));
        // The texture operation is made to agree with the sort order: 2 gets a plain load, 5 or 11
        // a blending operation.
        const bool opaque = sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14);
        const uint32_t op = opaque ? GR_TEXOP_LOAD : TRANSLUCENT_OP;
        const int32_t array = 0;
        // The texture flag and the index go together. An index of 2 makes a model hold three
        // texture matrices, 0 to 2.
        const uint32_t texFlags = texTransform >= 0 ? (uint32_t)GR_TEXFLAG_TRANSFORM : 0u;
        return Keep(GrMaterialCreate(1, &texture, &op, &texFlags, &array, &texTransform, flags, sortOrder));
    }
    // Geometry and materials are parallel lists, one material for each piece, and the count is
    // taken from the geometry. Without visible and colors the submodels start visible and white.
    HGrModel Model(const std::vector<HHandle>& geometry, const std::vector<HGrMaterial>& materials,
                   const int* visible = nullptr, const uint32_t* colors = nullptr) {
        return Own(
            GrModelCreate((uint32_t)geometry.size(), geometry.data(), materials.data(), visible, colors));
    }
    // One quad of that sort order, placed at (x, y, z) and bound to the
    // current frustum.
    HGrModel Placed(float x, float y, float z, uint32_t sortOrder = 2) {
        const HGrModel model = Model({Quad()}, {Material(sortOrder)});
        Place(model, x, y, z);
        GrModelAttachFrustum(model);
        return model;
    }
    // Works on a pushed identity, so the placement is absolute and the caller's world matrix is
    // untouched. The index selects one of the world transforms of a skinned model.
    static void Place(HGrModel model, float x, float y, float z, uint32_t index = 0) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        const float offset[3] = {x, y, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        GrModelSetTransform(model, index);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }

    // One render call's gather of the models; the sort groups as counts of
    // submodels.
    void Gather(const std::vector<HGrModel>& models, uint32_t flags = 0, uint32_t layerMask = 0xFFFFFFFF) {
        // Queueing appends to the groups, so they are emptied first. The queue itself is not: a
        // second gather adds another hold on each model until the render queue is released.
        for (TArray<GrSubmodel*>& group : m_groups)
            group.Clear();
        for (HGrModel model : models)
            IGrModelQueueRender(m_deviceId, IGrModelFromHandle(model), layerMask, flags, m_groups);
    }
    // Sums over all groups, so a submodel that landed in an unexpected group is noticed as well.
    uint32_t Gathered() const {
        uint32_t count = 0;
        for (const TArray<GrSubmodel*>& group : m_groups)
            count += group.Count();
        return count;
    }
    static CIGrModel* Ptr(HGrModel model) { return IGrModelFromHandle(model); }
    // A reference into the model's own array, so it shows later changes by the setters, and its
    // address can be compared with the entries of the sort groups.
    static GrSubmodel& Sub(HGrModel model, uint32_t index = 0) { return Ptr(model)->m_submodel[index]; }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
    std::vector<HHandle> m_handles;
    std::vector<HGrModel> m_models;
    // Holds bare pointers to submodels, which are valid only while the gathered models exist.
    GrSortGroups m_groups;
};

// ---------------------------------------------------------------------------
// Creation and setters

TEST_F(GrModelTest, CreateFillsEverySubmodelFromItsGeometryAndMaterial) {
    // One static and one dynamic piece with different materials, so a value taken from the wrong
    // entry of either list would show.
    const HHandle quad = Quad();
    const HHandle dynaset = Dynaset(6, 0);
    const HGrMaterial first = Material(2), second = Material(5);
    const HGrModel model = Model({quad, dynaset}, {first, second});
    const CIGrModel* const ptr = Ptr(model);
    ASSERT_EQ(2u, ptr->m_submodel.Count());
    EXPECT_EQ(0u, ptr->m_tag);
    EXPECT_EQ(0, ptr->m_layer);
    EXPECT_EQ(nullptr, ptr->m_frustum);

    const GrSubmodel& a = ptr->m_submodel[0];
    const GrSubmodel& b = ptr->m_submodel[1];
    for (const GrSubmodel* s : {&a, &b}) {
        EXPECT_EQ((int32_t)ptr->GetId(), s->modelId);
        EXPECT_EQ(1, s->visible);
        EXPECT_EQ(WHITE, s->color);
        // The frustum id is stamped by the gather; -1 means the submodel has not been accepted by
        // one yet.
        EXPECT_EQ(-1, s->frustumId);
        EXPECT_EQ(0u, s->constants.Count());
    }
    EXPECT_EQ(0u, a.index);
    EXPECT_EQ(1u, b.index);
    // A submodel has either a geoset or a dynaset; the id of the other is -1 and its pointer null.
    // Static geometry also serves the ray test, while a dynaset leaves the ray geoset null.
    EXPECT_EQ((int32_t)IGrGeometryGet(quad)->GetId(), a.geosetId);
    EXPECT_EQ(-1, a.dynasetId);
    EXPECT_EQ(a.geoset, a.rayGeoset);
    EXPECT_EQ(nullptr, a.dynaset);
    EXPECT_EQ((int32_t)IGrGeometryGet(dynaset)->GetId(), b.dynasetId);
    EXPECT_EQ(-1, b.geosetId);
    EXPECT_EQ(nullptr, b.geoset);
    EXPECT_EQ(nullptr, b.rayGeoset);
    EXPECT_EQ(IGrGeometryGet(quad), IGrModelGetSubmodelGeometry(Ptr(model), 0));
    EXPECT_EQ(IGrGeometryGet(dynaset), IGrModelGetSubmodelGeometry(Ptr(model), 1));

    // The submodel carries the material's ids, flags and sort order itself, so each field is
    // compared with what the material reports.
    for (const auto& [s, material] : {std::pair{&a, first}, std::pair{&b, second}}) {
        const grtest::CTestMaterialInfo info = grtest::InfoOf(material);
        EXPECT_EQ((int32_t)info.shaderId, s->materialId);
        EXPECT_EQ(info.shaderFlags, s->materialFlags);
        EXPECT_EQ((int32_t)info.textureSetId, s->textureSetId);
        EXPECT_EQ(info.flags, s->drawFlags);
        EXPECT_EQ((int32_t)info.sortOrder, s->sortOrder);
    }
    EXPECT_EQ(2, a.sortOrder);
    EXPECT_EQ(5, b.sortOrder);

    // The model holds its own references: the geometry outlives its handle.
    const uint32_t geosetRefs = IGrGeometryGet(quad)->GetRefCount();
    EXPECT_EQ(3u, geosetRefs); // the handle, the submodel, the ray test
}

TEST_F(GrModelTest, VisibilityAndColoursAsGivenThenSet) {
    const int visible[2] = {0, 1};
    const uint32_t colors[2] = {0x11223344, 0x55667788};
    const HGrMaterial material = Material(2);
    const HGrModel model = Model({Quad(), Quad()}, {material, material}, visible, colors);
    EXPECT_EQ(0, Sub(model, 0).visible);
    EXPECT_EQ(1, Sub(model, 1).visible);
    EXPECT_EQ(0x11223344u, Sub(model, 0).color);

    // Replaces the top byte and keeps the colour below it: 0x11223344 becomes 0x80223344.
    GrModelSetAlpha(model, 0x80);
    EXPECT_EQ(0x80223344u, Sub(model, 0).color);
    EXPECT_EQ(0x80667788u, Sub(model, 1).color);

    const uint32_t red = 0xFFFF0000;
    // Changes one submodel only, hence the check that the other still has its earlier colour.
    // GrModelSetColor below writes to them all.
    GrModelSetSubmodelColor(model, 1, &red);
    EXPECT_EQ(0x80223344u, Sub(model, 0).color);
    EXPECT_EQ(red, Sub(model, 1).color);
    GrModelSetColor(model, &red);
    EXPECT_EQ(red, Sub(model, 0).color);

    GrModelSetVisible(model, 1);
    EXPECT_EQ(1, Sub(model, 0).visible);
    // The later and narrower call wins: submodel 1 is hidden again although the whole model was
    // just shown.
    GrModelSetSubmodelVisible(model, 1, 0);
    EXPECT_EQ(1, Sub(model, 0).visible);
    EXPECT_EQ(0, Sub(model, 1).visible);

    GrModelSetTag(model, 0x66726D65);
    EXPECT_EQ(0x66726D65u, IGrModelGetTag(Ptr(model)));
    GrModelSetLayer(model, 7);
    EXPECT_EQ(7, Ptr(model)->m_layer);
}

TEST_F(GrModelTest, CreationPreconditions) {
    const HGrMaterial material = Material(2);
    const HHandle quad = Quad();
    const HHandle none = nullptr;
    // A missing array is caught under its own name. A null entry inside an array is found only
    // when the handle is looked up, so that assertion names the lookup's result.
    EXPECT_DEATH(GrModelCreate(1, nullptr, &material, nullptr, nullptr), "Assertion: geoset");
    EXPECT_DEATH(GrModelCreate(1, &quad, nullptr, nullptr, nullptr), "Assertion: material");
    EXPECT_DEATH(GrModelCreate(1, &none, &material, nullptr, nullptr), "Assertion: result");
}

// ---------------------------------------------------------------------------
// The gather and the render queue

TEST_F(GrModelTest, GatherPutsDrawableSubmodelsIntoTheirSortGroups) {
    // The view is 90 degrees wide, so at depth 10 it reaches 10 to each side. A model at x = 500
    // is far outside it, one at z = -10 lies behind the eye, and depths 10 and 60 are within the
    // 100 of the frustum.
    const HGrModel near = Placed(0, 0, 10, 2);
    const HGrModel far = Placed(0, 0, 60, 5);
    const HGrModel behind = Placed(0, 0, -10, 2);
    const HGrModel aside = Placed(500, 0, 10, 2);
    const HGrModel hidden = Placed(0, 0, 20, 2);
    GrModelSetVisible(hidden, 0);

    // The counters run on across tests, so only the difference made by the gather is checked.
    const uint32_t drawn = GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_CURRENT);
    const uint32_t triangles = GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT);
    Gather({near, far, behind, aside, hidden});
    ASSERT_EQ(1u, m_groups[2].Count());
    ASSERT_EQ(1u, m_groups[5].Count());
    EXPECT_EQ(2u, Gathered());
    EXPECT_EQ(&Sub(near), m_groups[2][0]);
    EXPECT_EQ(&Sub(far), m_groups[5][0]);
    EXPECT_EQ(2u, GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_CURRENT) - drawn);
    // Two quads of four triangles each; culled and hidden models add nothing.
    EXPECT_EQ(8u, GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT) - triangles);

    // Depth, frustum and lights are stamped; farther is deeper.
    uint32_t frustumId;
    const float(*planes)[4];
    const float(*occluders)[4];
    float depth;
    uint32_t occluderCount;
    // Only the frustum id is used here; the remaining outputs are there because the call fills
    // them all.
    IGrFrustumGetCullData(Ptr(near)->m_frustum, &frustumId, &planes, &depth, &occluderCount, &occluders);
    EXPECT_EQ((int32_t)frustumId, Sub(near).frustumId);
    // A culled submodel is not stamped and keeps the -1 it was created with.
    EXPECT_EQ(-1, Sub(behind).frustumId);
    EXPECT_GE(Sub(near).depth, 0.0f);
    EXPECT_LT(Sub(near).depth, Sub(far).depth);
    EXPECT_LE(Sub(far).depth, 1.0f);

    // Every model counts as queued, drawn or not.
    EXPECT_EQ(5u, IGrModelGetQueuedCount(m_deviceId));
    for (HGrModel model : {near, far, behind, aside, hidden})
        EXPECT_EQ(1, Ptr(model)->m_renderRefCount);
    IGrModelReleaseRenderQueue(m_deviceId);
    EXPECT_EQ(0u, IGrModelGetQueuedCount(m_deviceId));
    for (HGrModel model : {near, far, behind, aside, hidden})
        EXPECT_EQ(0, Ptr(model)->m_renderRefCount);
}

TEST_F(GrModelTest, GatherStampsLightsAndMarksTheTexturesUsed) {
    const HGrModel model = Placed(0, 0, 10);
    const HGrModel list[1] = {model};
    const HGrLightZone zone = Keep(GrLightZoneCreate(0));
    GrModelsSetLightZone(1, list, zone);
    // The light list is put on the model directly, as a clone of the zone, so that the gather has
    // both a zone and a list to hand on.
    Ptr(model)->m_lightList = IGrLightZoneClone(IGrLightZoneGet(zone));
    // The setter reaches the model only. The submodel gets its pointers at the gather, so a zone
    // changed between frames is picked up there.
    EXPECT_EQ(nullptr, Sub(model).lightZone);
    const uint32_t textureSet = (uint32_t)Sub(model).textureSetId;
    Gather({model});
    EXPECT_EQ(IGrLightZoneGet(zone), Sub(model).lightZone);
    EXPECT_EQ(Ptr(model)->m_lightList, Sub(model).lightList);

    // The device learns at its next submission that the texture is in use.
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    // The submodel knows only its texture set; the texture id behind it comes from the callback
    // the driver itself would use.
    GetDriver().callbacks.textureSetGet(textureSet, &count, &ids);
    ASSERT_EQ(1u, count);
    const uint32_t textureId = ids[0];
    // The references are sent with the submission, so there is no command to read before the
    // flush.
    ASSERT_TRUE(GrDeviceFlush(m_device));
    const std::vector<grtest::Record> refs = GetDriver().OfType(DDI_CMD_REFERENCE_TEXTURES);
    ASSERT_EQ(1u, refs.size());
    const std::vector<uint32_t> bits = refs[0].Tail<DdiCmdReferenceTextures, uint32_t>();
    ASSERT_LT(textureId / 32, bits.size());
    // One bit for each texture id, 32 to a word: id 37 would be bit 5 of word 1. The size is
    // asserted first because the array may be shorter than the id requires.
    EXPECT_NE(0u, bits[textureId / 32] & (1u << (textureId % 32)));
    IGrModelReleaseRenderQueue(m_deviceId);
}

TEST_F(GrModelTest, LayerOutsideTheMaskIsQueuedButDrawsNothing) {
    const HGrModel model = Placed(0, 0, 10);
    GrModelSetLayer(model, 3);
    // The mask has one bit per layer, so layer 3 is bit 1 << 3. This call leaves out that layer
    // alone, the next one draws nothing else.
    Gather({model}, 0, ~(1u << 3));
    EXPECT_EQ(0u, Gathered());
    EXPECT_EQ(1, Ptr(model)->m_renderRefCount);
    Gather({model}, 0, 1u << 3);
    EXPECT_EQ(1u, Gathered());
    // Each gather adds a hold, even the one that drew nothing. A single release then gives back
    // both.
    EXPECT_EQ(2, Ptr(model)->m_renderRefCount);
    IGrModelReleaseRenderQueue(m_deviceId);
    EXPECT_EQ(0, Ptr(model)->m_renderRefCount);
}

TEST_F(GrModelTest, SortOrderSixteenIsGatheredOnlyInItsOwnPass) {
    const HGrModel plain = Placed(0, 0, 10, 2);
    const HGrModel last = Placed(0, 0, 12, 16);
    Gather({plain, last});
    EXPECT_EQ(1u, m_groups[2].Count());
    EXPECT_EQ(0u, m_groups[16].Count());
    // The flag turns the selection round: without it order 16 is skipped, with it the other orders
    // are.
    Gather({plain, last}, GR_RENDER_SORT_ORDER_16);
    EXPECT_EQ(0u, m_groups[2].Count());
    ASSERT_EQ(1u, m_groups[16].Count());
    EXPECT_EQ(&Sub(last), m_groups[16][0]);
    IGrModelReleaseRenderQueue(m_deviceId);
}

TEST_F(GrModelTest, SubmodelsWithoutTrianglesAreLeftOut) {
    const HGrMaterial material = Material(2);
    // Unindexed dynamic sets draw vertex count / 3 triangles.
    const HGrModel model =
        Model({Dynaset(6, 0), Dynaset(2, 0), Dynaset(4, 3)}, {material, material, material});
    GrModelAttachFrustum(model);
    Place(model, 0, 0, 10);
    const uint32_t triangles = GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT);
    // The three sets have 6 / 3 = 2 triangles, 2 / 3 = 0, and one from their three indices. The
    // middle one is dropped and the counter rises by 3.
    Gather({model});
    ASSERT_EQ(2u, m_groups[2].Count());
    EXPECT_EQ(&Sub(model, 0), m_groups[2][0]);
    EXPECT_EQ(&Sub(model, 2), m_groups[2][1]);
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT) - triangles);
    IGrModelReleaseRenderQueue(m_deviceId);
}

TEST_F(GrModelTest, EachDeviceReleasesOnlyItsOwnQueue) {
    const HGrModel model = Placed(0, 0, 10);
    // Held for a device index without a device: no layer drawn, so nothing
    // asks for the device.
    const uint32_t other = m_deviceId + 3;
    IGrModelQueueRender(other, Ptr(model), 0, 0, m_groups);
    // The holds of both device indices add up on the one model. Releasing one queue returns just
    // its share, so the model stays frozen until the other is released too.
    Gather({model});
    EXPECT_EQ(2, Ptr(model)->m_renderRefCount);
    IGrModelReleaseRenderQueue(m_deviceId);
    EXPECT_EQ(1, Ptr(model)->m_renderRefCount);
    IGrModelReleaseRenderQueue(m_deviceId + 7); // never queued there: nothing
    IGrModelReleaseRenderQueue(other);
    EXPECT_EQ(0, Ptr(model)->m_renderRefCount);
}

TEST_F(GrModelTest, AQueuedModelIsFrozenUntilTheFlush) {
    const HGrModel model = Placed(0, 0, 10);
    const HGrMaterial other = Material(3);
    const HHandle quad = Quad();
    const HGrModel list[1] = {model};
    // The sort groups now point at this model's submodels. Replacing material, geometry, frustum
    // or lights, or closing the model, would change or remove what is about to be drawn, so each
    // of these asserts.
    Gather({model});
    EXPECT_DEATH(GrModelSetMaterial(model, other), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetSubmodelMaterial(model, 0, other), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetSubmodelGeoset(model, 0, quad), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetGeosets(model, 1, &quad), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(GrModelAttachFrustum(model), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(GrModelsAttachCurrentLights(1, list), "Assertion: m_renderRefCount == 0");
    EXPECT_DEATH(HandleClose((HHandle)model), "Assertion: Model closed while in render queue");
    IGrModelReleaseRenderQueue(m_deviceId);

    // The same call that asserted above goes through once the queue is released, so the hold was
    // what stopped it.
    GrModelSetMaterial(model, other);
    EXPECT_EQ(3, Sub(model).sortOrder);
    EXPECT_EQ((int32_t)grtest::InfoOf(other).shaderId, Sub(model).materialId);
}

TEST_F(GrModelTest, UnregisteredModelsLiveByTheirReference) {
    CIGrIdObject* const geometry = IGrGeometryGet(Quad());
    CIGrMaterial* const material = IGrMaterialFromHandle(Material(2));
    // Made from object pointers rather than handles and returned with a single reference, which
    // the caller must release. The geometry counts three: its handle, the submodel and the ray
    // test.
    CIGrModel* const model = IGrModelCreateUnregistered(1, &geometry, &material, nullptr, nullptr);
    EXPECT_EQ(1u, model->GetRefCount());
    EXPECT_EQ(3u, geometry->GetRefCount());
    IGrModelRelease(model);
    // Releasing the last reference destroys the model, which leaves the geometry with its handle
    // alone.
    EXPECT_EQ(1u, geometry->GetRefCount());
}

TEST_F(GrModelTest, GatherWantsAFrustum) {
    // Model does not bind a frustum, while Placed does. The gather needs one for culling and depth
    // and asserts without it.
    const HGrModel model = Model({Quad()}, {Material(2)});
    EXPECT_DEATH(Gather({model}), "Assertion: m_frustum");
}

TEST_F(GrModelTest, ClosingRules) {
    const HGrModel model = Placed(0, 0, 10);
    const HGrModel list[1] = {model};
    // Caching is counted, so two calls need two uncache calls before the model may be closed. A
    // third uncache asserts rather than taking the count below zero.
    GrModelsCache(1, list);
    GrModelsCache(1, list);
    EXPECT_EQ(2, Ptr(model)->m_cachedCount);
    EXPECT_DEATH(HandleClose((HHandle)model), "Assertion: Model closed while cached");
    GrModelsUncache(1, list);
    GrModelsUncache(1, list);
    EXPECT_DEATH(GrModelsUncache(1, list), "Assertion: m_cachedCount");

    // Closed, the model gives its references back.
    CIGrIdObject* const geoset = Sub(model).geoset;
    // A reference of the test's own keeps the geoset readable after the model is gone. The count
    // must fall by two, for the submodel and for the ray test.
    geoset->IncRef();
    const uint32_t before = geoset->GetRefCount();
    Close(model);
    EXPECT_EQ(before - 2, geoset->GetRefCount());
    IGrIdObjectRelease(geoset);
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Transforms

TEST_F(GrModelTest, BadWorldMatricesAreStoredAsIdentityAndReportedEightTimes) {
    const HGrModel model = Placed(0, 0, 10);
    GrModelSetTag(model, 0x1234);
    CTestLogCapture log;
    Place(model, 2000000.0f, 0, 0);
    // The pointer leads to the model's own storage, so it also shows the matrices stored by later
    // calls.
    const GrMatrix* const stored = IGrModelGetWorldMatrix(Ptr(model), 0);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // Compares the elements only; the flags are not part of this check.
    EXPECT_EQ(0, memcmp(identity.m, stored->m, sizeof(identity.m)));
    const std::vector<std::string> lines = log.TakeTexts();
    // One report is a heading and the three rows of the rejected matrix, so four lines.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Bad transform (index 0) set on model 0x1234. (1.000000, 1.000000, 1.000000)", lines[0]);
    EXPECT_EQ("(1.000000, 0.000000, 0.000000, 2000000.000000)", lines[1]);

    // An infinite row is just as bad; after eight reports the repair goes on
    // silently.
    GrTransformPush(GR_TRANSFORM_WORLD);
    const float big[3] = {INFINITY, 1, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, big);
    // One report was already used above. Of these nine calls seven may still report, which gives
    // the 28 lines expected below, and two are silent.
    for (int i = 0; i < 9; ++i)
        GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(0, memcmp(identity.m, stored->m, sizeof(identity.m)));
    EXPECT_EQ(7u * 4u, log.TakeTexts().size());

    // A good matrix is stored as it is and marks the combiner.
    Place(model, 999999.0f, 0, 0);
    // Just below a million the translation is kept, while the two million above were rejected.
    // 999999 is exact in a float, so plain equality will do.
    EXPECT_EQ(999999.0f, stored->m[0][3]);
    EXPECT_EQ(1, Ptr(model)->m_combiner.m_combinedDirty);
    EXPECT_TRUE(log.TakeTexts().empty());
    // A model of one quad has a single world transform, so index 1 is already out of range.
    EXPECT_DEATH(GrModelSetTransform(model, 1), "Assertion: index < m_worldToCombined.Count\\(\\)");
}

TEST_F(GrModelTest, WorldTransformsGoBackIntoTheWorldStack) {
    const HGrModel model = Placed(3, 4, 5);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Loads into the pushed level of the stack, so the pop below removes it again.
    GrModelLoadWorldTransform(model, 0);
    EXPECT_EQ(3.0f, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3]);
    EXPECT_EQ(5.0f, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[2][3]);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Resetting gives the identity, not zeros: the translation goes and the diagonal is 1.
    IGrModelResetWorldTransform(Ptr(model), 0);
    EXPECT_EQ(0.0f, IGrModelGetWorldMatrix(Ptr(model), 0)->m[0][3]);
    EXPECT_EQ(1.0f, IGrModelGetWorldMatrix(Ptr(model), 0)->m[1][1]);

    // The bound follows the transform once the combiner runs.
    Place(model, 0, 0, 30);
    uint32_t count;
    const float(*spheres)[4];
    // Asking for the spheres brings the combined transforms up to date. The quad is centred on its
    // origin, so its sphere sits at the placement itself, and the submodel's own bound moves with
    // it.
    IGrModelGetSpheres(Ptr(model), &count, &spheres);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(30.0f, spheres[0][2]);
    EXPECT_EQ(30.0f, Sub(model).bound.m_center[2]);
}

TEST_F(GrModelTest, TextureMatricesGrowZeroFilled) {
    const HGrModel model = Model({Quad()}, {Material(2, 0)});
    // The material refers to texture transform 0, so the model starts with exactly one matrix.
    ASSERT_EQ(1u, Ptr(model)->m_texTransform.Count());
    const float scale[3] = {2, 3, 1};
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    // Setting index 3 grows the array from one to four. The skipped entries 1 and 2 are zero in
    // every byte, flags included; they are not identities and must be set before use.
    GrModelSetTexTransform(model, 3);
    const TArray<GrMatrix>& texTransform = Ptr(model)->m_texTransform;
    ASSERT_EQ(4u, texTransform.Count());
    for (uint32_t i : {1u, 2u}) {
        const GrMatrix zero = {};
        EXPECT_EQ(0, memcmp(&zero, &texTransform[i], sizeof(zero))) << i;
    }
    EXPECT_EQ(2.0f, texTransform[3].m[0][0]);
    EXPECT_EQ(3.0f, texTransform[3].m[1][1]);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_TEXTURE)->flags, texTransform[3].flags);

    GrTransformScale(GR_TRANSFORM_TEXTURE_PROJECTION, scale);
    // Projections are kept in an array of their own, which grows in the same way: index 1 gives
    // two entries.
    GrModelSetTexProjection(model, 1);
    ASSERT_EQ(2u, Ptr(model)->m_texProjection.Count());
    EXPECT_EQ(3.0f, Ptr(model)->m_texProjection[1].m[1][1]);
}

// ---------------------------------------------------------------------------
// Constants

TEST_F(GrModelTest, ConstantsStaySortedWithOneEntryPerIndex) {
    const HGrModel model = Model({Quad()}, {Material(2)});
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // Set out of order on purpose: 5, 2, 9 must be stored as 2, 5, 9. Setting 5 again replaces its
    // value and adds no fourth entry.
    for (int32_t index : {5, 2, 9})
        GrModelSetSubmodelConstant(model, 0, index, a);
    GrModelSetSubmodelConstant(model, 0, 5, b);
    const TArray<GrSubmodelConstant>& constants = Sub(model).constants;
    ASSERT_EQ(3u, constants.Count());
    EXPECT_EQ(2, constants[0].constIndex);
    EXPECT_EQ(5, constants[1].constIndex);
    EXPECT_EQ(9, constants[2].constIndex);
    EXPECT_EQ(0, memcmp(b, constants[1].value, sizeof(b)));
    EXPECT_EQ(0, memcmp(a, constants[2].value, sizeof(a)));
}

// ---------------------------------------------------------------------------
// Ray test

TEST_F(GrModelTest, RayTestFindsTheNearestVisibleSubmodel) {
    const HGrMaterial material = Material(2);
    const HGrModel model = Model({Quad(), Quad()}, {material, material});
    Place(model, 0, 0, 10);
    const float origin[3] = {0, 0, 0}, dir[3] = {0, 0, 1};
    // The distance goes in as the limit and comes out as the distance of the hit, so it has to be
    // set again after a hit.
    float dist = 100.0f;
    EXPECT_TRUE(GrModelIntersectRay(model, origin, dir, 0, &dist, 0));
    EXPECT_NEAR(10.0f, dist, 1e-4f);

    // Nothing nearer than the limit: not hit, the limit stays.
    dist = 5.0f;
    EXPECT_FALSE(GrModelIntersectRay(model, origin, dir, 0, &dist, 0));
    EXPECT_EQ(5.0f, dist);

    // The quad reaches only 1 to each side, so a ray at x = 5 passes it.
    const float aside[3] = {5, 0, 0};
    dist = 100.0f;
    EXPECT_FALSE(GrModelIntersectRay(model, aside, dir, 0, &dist, 0));

    GrModelSetVisible(model, 0);
    dist = 100.0f;
    EXPECT_FALSE(GrModelIntersectRay(model, origin, dir, 0, &dist, 0));

    // Dynamic geometry is never hit.
    const HGrModel dynamic = Model({Dynaset(6, 0)}, {material});
    Place(dynamic, 0, 0, 10);
    // The distance still holds 100, since a miss leaves it alone. The limit is therefore not the
    // reason for this miss.
    EXPECT_FALSE(GrModelIntersectRay(dynamic, origin, dir, 0, &dist, 0));
}

TEST_F(GrModelTest, RayTestMayLeaveTranslucentSubmodelsOut) {
    const HGrModel model = Model({Quad(), Quad()}, {Material(2), Material(11)});
    Place(model, 0, 0, 10);
    const float origin[3] = {0, 0, 0}, dir[3] = {0, 0, 1};
    // With the opaque quad hidden, the translucent one is all the ray can meet: hit without the
    // flag, passed over with it. Shown again, the opaque quad is hit in spite of the flag.
    GrModelSetSubmodelVisible(model, 0, 0);
    float dist = 100.0f;
    EXPECT_TRUE(GrModelIntersectRay(model, origin, dir, 0, &dist, 0));
    dist = 100.0f;
    EXPECT_FALSE(GrModelIntersectRay(model, origin, dir, 0, &dist, GR_MODEL_RAY_SKIP_EXCLUDED));
    GrModelSetSubmodelVisible(model, 0, 1);
    EXPECT_TRUE(GrModelIntersectRay(model, origin, dir, 0, &dist, GR_MODEL_RAY_SKIP_EXCLUDED));

    // A cone around a ray that passes beside the quad still touches it.
    const float beside[3] = {1.5f, 0, 0};
    dist = 100.0f;
    EXPECT_FALSE(GrModelIntersectRay(model, beside, dir, 0, &dist, 0));
    dist = 100.0f;
    // The ray misses the edge by 0.5 at a distance of 10, so a cone that widens by 0.05 per unit
    // would reach it already.
    EXPECT_TRUE(GrModelIntersectRay(model, beside, dir, 0.2f, &dist, 0));
    EXPECT_LT(dist, 100.0f);
}

TEST_F(GrModelTest, RayTestWantsAUnitDirection) {
    const HGrModel model = Placed(0, 0, 10);
    const float origin[3] = {0, 0, 0}, dir[3] = {0, 0, 1.2f};
    float dist = 100.0f;
    EXPECT_DEATH(GrModelIntersectRay(model, origin, dir, 0, &dist, 0), "Assertion: Invalid unit vector");
    const float nearlyUnit[3] = {0, 0, 1.009f};
    // The length may be slightly off: 1.009 is accepted, 1.2 above is not. Callers need not
    // normalise again after small rounding errors.
    EXPECT_TRUE(GrModelIntersectRay(model, origin, nearlyUnit, 0, &dist, 0));
}

// ---------------------------------------------------------------------------
// Cloning and merged geosets

TEST_F(GrModelTest, CloneSharesGeometryAndCopiesTheRest) {
    const HGrModel model = Placed(0, 0, 10);
    GrModelSetTag(model, 7);
    GrModelSetLayer(model, 4);
    const float value[4] = {1, 2, 3, 4};
    GrModelSetSubmodelConstant(model, 0, 3, value);
    const HGrLightZone zone = Keep(GrLightZoneCreate(0));
    const HGrModel list[1] = {model};
    GrModelsSetLightZone(1, list, zone);
    Ptr(model)->m_lightList = IGrLightZoneClone(IGrLightZoneGet(zone));

    // Taken before cloning. The clone adds two references, one for its submodel and one for its
    // ray test, and copies no vertex data.
    const uint32_t geosetRefs = Sub(model).geoset->GetRefCount();
    const HGrModel clone = Own(GrModelClone(model));
    CIGrModel* const ptr = Ptr(clone);
    EXPECT_NE(Ptr(model)->GetId(), ptr->GetId());
    // Tag and layer are not carried over and start at 0, so the caller has to set them on the
    // clone.
    EXPECT_EQ(0u, ptr->m_tag);
    EXPECT_EQ(0, ptr->m_layer);
    EXPECT_EQ(Ptr(model)->m_frustum, ptr->m_frustum);
    EXPECT_EQ(Ptr(model)->m_lightZone, ptr->m_lightZone);
    ASSERT_NE(nullptr, ptr->m_lightList);
    // The clone gets a light list of its own, while frustum and light zone are the same objects as
    // the original's.
    EXPECT_NE(Ptr(model)->m_lightList, ptr->m_lightList);
    EXPECT_EQ((int32_t)ptr->GetId(), Sub(clone).modelId);
    EXPECT_EQ(Sub(model).geoset, Sub(clone).geoset);
    EXPECT_EQ(geosetRefs + 2, Sub(model).geoset->GetRefCount());
    ASSERT_EQ(1u, Sub(clone).constants.Count());
    EXPECT_EQ(3, Sub(clone).constants[0].constIndex);
    EXPECT_EQ(10.0f, IGrModelGetWorldMatrix(ptr, 0)->m[2][3]);

    // The two move apart.
    Place(clone, 0, 0, 50);
    EXPECT_EQ(10.0f, IGrModelGetWorldMatrix(Ptr(model), 0)->m[2][3]);
    // The original is closed before the clone is gathered, which shows that the clone holds
    // everything it needs to be drawn.
    Close(model);
    Gather({clone});
    EXPECT_EQ(1u, Gathered());
    IGrModelReleaseRenderQueue(m_deviceId);
}

TEST_F(GrModelTest, CreateTransformedMergesPlacedGeosets) {
    const HGrGeoset quads[2] = {(HGrGeoset)Quad(), (HGrGeoset)Quad()};
    // The transforms come as separate arrays of x, y and z rows, and entry g of each belongs to
    // geoset g. The quads go to (10, 0, 5) and (20, 0, 5).
    const float xWorld[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 20}};
    const float yWorld[2][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}};
    const float zWorld[2][4] = {{0, 0, 1, 5}, {0, 0, 1, 5}};
    const float xTexture[2][3] = {{1, 0, 0}, {1, 0, 0}};
    const float yTexture[2][3] = {{0, 1, 0}, {0, 1, 0}};
    const HGrModel model = Own(
        GrModelCreateTransformed(2, quads, Material(2), xWorld, yWorld, zWorld, xTexture, yTexture, 0x10));
    ASSERT_EQ(1u, Ptr(model)->m_submodel.Count());
    const CIGrGeoset* const merged = Sub(model).geoset;
    ASSERT_NE(nullptr, merged);
    // Two quads of four vertices and twelve indices in one buffer.
    EXPECT_EQ(8u, IGrGeosetGetVertexCount(merged));
    EXPECT_EQ(24u, IGrGeosetGetIndexCount(merged));
    // The model holds the only references to the merged geoset.
    EXPECT_EQ(2u, merged->GetRefCount());

    uint32_t count, fvf;
    const void* vertices;
    DdiGeosetGetVertices(IGrGeosetGetId(merged), &count, &vertices, &fvf);
    ASSERT_EQ(8u, count);
    // The sources have positions only; the merged format adds a normal and two texture channels
    // whatever the sources hold.
    EXPECT_EQ((uint32_t)(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2)), fvf);
    const float* const first = (const float*)vertices;
    // The stride is in bytes and is turned into floats here, so the offsets below can index the
    // float array.
    const uint32_t stride = GrFvfGetStride(fvf) / 4;
    // The first corner is at x = -1 and is moved by 10 to 9. Vertex 4 is the first of the second
    // quad and lands at -1 + 20 = 19.
    EXPECT_EQ(9.0f, first[0]);
    EXPECT_EQ(5.0f, first[2]);
    EXPECT_EQ(19.0f, first[4 * stride]);
    // Channel 1 holds each geoset's world translation.
    EXPECT_EQ(10.0f, first[stride - 2]);
    EXPECT_EQ(20.0f, first[5 * stride - 2]);

    EXPECT_DEATH(
        GrModelCreateTransformed(2, quads, Material(2), nullptr, yWorld, zWorld, xTexture, yTexture, 0),
        "Assertion: xWorldTransform");
}

// ---------------------------------------------------------------------------
// Geometry and material changes

TEST_F(GrModelTest, NewGeometryKeepsTheWorldTransformsAndDropsTheDriverData) {
    const HGrModel model = Placed(0, 0, 10);
    const uint32_t modelId = Ptr(model)->GetId();
    const DdiCallbacks& calls = GetDriver().callbacks;
    // Tells the device, as the driver would, that the driver holds data for this model. The
    // release looked for after the flush carries the same id.
    calls.idReference(m_deviceId, DDI_ID_MODEL, modelId);
    const HHandle dynaset = Dynaset(3, 0);
    // Static geometry is replaced by dynamic, so the ray geoset must go as well; left in place,
    // rays would still hit the old shape. The placement stays.
    GrModelSetSubmodelGeoset(model, 0, dynaset);
    EXPECT_EQ((int32_t)IGrGeometryGet(dynaset)->GetId(), Sub(model).dynasetId);
    EXPECT_EQ(nullptr, Sub(model).rayGeoset);
    EXPECT_EQ(10.0f, IGrModelGetWorldMatrix(Ptr(model), 0)->m[2][3]);

    ASSERT_TRUE(GrDeviceFlush(m_device));
    bool released = false;
    // Replacing things can lead to other releases in the same flush, so the whole list is searched
    // for the one with this type and id.
    for (const grtest::Record& record : GetDriver().OfType(DDI_CMD_RELEASE)) {
        const DdiCmdRelease release = record.Payload<DdiCmdRelease>();
        released |= release.type == DDI_ID_MODEL && release.id == modelId;
    }
    EXPECT_TRUE(released);

    const HHandle quads[1] = {Quad()};
    // Back to static geometry: the dynaset id must be reset to -1, not left beside the new geoset.
    GrModelSetGeosets(model, 1, quads);
    EXPECT_EQ(-1, Sub(model).dynasetId);
    EXPECT_DEATH(GrModelSetGeosets(model, 2, quads), "Assertion: count <= m_submodel.Count\\(\\)");

    // A material with more texture transforms grows the arrays.
    GrModelSetMaterial(model, Material(4, 2));
    EXPECT_EQ(4, Sub(model).sortOrder);
    // The material uses index 2, so the array grows to three although the model was created
    // without texture transforms.
    EXPECT_EQ(3u, Ptr(model)->m_texTransform.Count());
}

// ---------------------------------------------------------------------------
// Driver callbacks

TEST_F(GrModelTest, DriverReadsTransformsBackThroughTheCallbacks) {
    const HGrModel model = Placed(1, 2, 3);
    GrModelSetTag(model, 0xABC);
    const DdiCallbacks& calls = GetDriver().callbacks;
    const uint32_t id = Ptr(model)->GetId();
    ASSERT_NE(nullptr, calls.modelGetTag);
    EXPECT_EQ(0xABCu, calls.modelGetTag(id));

    // The combiner is brought up to date first.
    const GrMatrix* transforms = nullptr;
    // Placing the model marked the combiner dirty. The callback does the pending work before it
    // returns the pointer and clears the mark, so the driver does not read an old matrix.
    calls.modelGetTransforms(id, 0, &transforms);
    ASSERT_NE(nullptr, transforms);
    EXPECT_EQ(3.0f, transforms[0].m[2][3]);
    EXPECT_EQ(0, Ptr(model)->m_combiner.m_combinedDirty);

    uint32_t count = 0;
    const float* matrices = nullptr;
    calls.modelGetMatrices(id, 0, &count, &matrices);
    ASSERT_EQ(1u, count);
    float expected[4][4];
    GrMatrixGetDriverMatrix(transforms[0], expected);
    // The same transform in the driver's transposed form, 16 floats for each matrix.
    EXPECT_EQ(0, memcmp(expected, matrices, sizeof(expected)));

    const float* rows = nullptr;
    IGrModelGetSubmodelTransforms(id, 0, &count, &rows);
    ASSERT_EQ(1u, count);
    // Here the rows are handed out untransposed: 12 floats, without the flags.
    EXPECT_EQ(0, memcmp(transforms[0].m, rows, 12 * sizeof(float)));

    // The eye plane gives each point's clip W: 1 on the far plane.
    uint32_t frustumId;
    const float(*planes)[4];
    const float(*occluders)[4];
    float depth;
    uint32_t occluderCount;
    IGrFrustumGetCullData(Ptr(model)->m_frustum, &frustumId, &planes, &depth, &occluderCount, &occluders);
    const float(*eye)[4] = nullptr;
    calls.modelGetEyePositions(frustumId, id, 0, &eye);
    ASSERT_NE(nullptr, eye);
    // Model space (0, 0, 97) is world z 100, the far plane.
    EXPECT_NEAR(1.0f, eye[0][2] * 97 + eye[0][3], 1e-5f);
    // The model stands at z = 3, so model z 47 is world z 50, and 50 / 100 = 0.5.
    EXPECT_NEAR(0.5f, eye[0][2] * 47 + eye[0][3], 1e-5f);
}

TEST_F(GrModelTest, SkinnedSubmodelsHandTheDriverOneMatrixPerGroup) {
    // Two groups of one triangle, moved by world transforms 0 and 1.
    std::vector<uint32_t> words;
    for (uint32_t g = 0; g < 2; ++g) {
        for (uint32_t i = 0; i < 3; ++i) {
            // A vertex mixes three floats with an integer group number, so the buffer is built
            // from 32-bit words. Copying the bits keeps the floats exact, where a conversion would
            // turn them into whole numbers.
            uint32_t bits[3];
            memcpy(bits, QUAD[i], sizeof(bits));
            words.insert(words.end(), {bits[0], bits[1], bits[2], g});
        }
    }
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // One triangle in each group, and group g is moved by world transform g.
    const uint32_t counts[2] = {1, 1}, transforms[2] = {0, 1};
    const HHandle geoset = (HHandle)Keep(GrGeosetCreateGrouped(
        6, GR_FVF_POSITION | GR_FVF_GROUP, words.data(), 6, indices, 2, counts, 2, transforms, 0));
    const HGrModel model = Model({geoset}, {Material(2)});
    GrModelAttachFrustum(model);
    // Two groups with transforms 0 and 1 give the model two world transforms, and both are placed
    // before anything is read back.
    Place(model, 0, 0, 10, 0);
    Place(model, 0, 0, 50, 1);
    EXPECT_DEATH(GrModelSetTransform(model, 2), "Assertion: index < m_worldToCombined.Count\\(\\)");

    const DdiCallbacks& calls = GetDriver().callbacks;
    const uint32_t id = Ptr(model)->GetId();
    uint32_t count = 0;
    const float* matrices = nullptr;
    calls.modelGetMatrices(id, 0, &count, &matrices);
    ASSERT_EQ(2u, count);
    // Element 14 is row 3, column 2: the z translation. The second matrix starts 16 floats later.
    EXPECT_EQ(10.0f, matrices[14]); // the translation row of the driver form
    EXPECT_EQ(50.0f, matrices[16 + 14]);

    uint32_t frustumId;
    const float(*planes)[4];
    const float(*occluders)[4];
    float depth;
    uint32_t occluderCount;
    IGrFrustumGetCullData(Ptr(model)->m_frustum, &frustumId, &planes, &depth, &occluderCount, &occluders);
    const float(*eye)[4] = nullptr;
    calls.modelGetEyePositions(frustumId, id, 0, &eye);
    // The groups' origins lie at W 0.1 and 0.5.
    EXPECT_NEAR(0.1f, eye[0][3], 1e-6f);
    EXPECT_NEAR(0.5f, eye[1][3], 1e-6f);

    // Both triangles are drawn in one submodel; the bound spans both groups.
    Gather({model});
    ASSERT_EQ(1u, m_groups[2].Count());
    // The groups stand at z 10 and 50, so a bound around both is centred near 30. A bound that
    // followed just one group would be 20 off.
    EXPECT_NEAR(30.0f, Sub(model).bound.m_center[2], 1.0f);
    IGrModelReleaseRenderQueue(m_deviceId);
}

// Code that places things on a submodel reads its transform in world space
// and relative to the model's own placement, world transform 0.
TEST_F(GrModelTest, SubmodelTransformsInTheWorldAndInTheModel) {
    // One triangle moved by world transform 1, then one moved by 0: the
    // first group decides.
    std::vector<uint32_t> words;
    for (uint32_t g = 0; g < 2; ++g) {
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t bits[3];
            memcpy(bits, QUAD[i], sizeof(bits));
            words.insert(words.end(), {bits[0], bits[1], bits[2], g});
        }
    }
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // Group 0 is moved by world transform 1 and group 1 by transform 0, so reading transform 0 by
    // habit gives the wrong answer for the skinned submodel.
    const uint32_t counts[2] = {1, 1}, transforms[2] = {1, 0};
    const HHandle skinned = (HHandle)Keep(GrGeosetCreateGrouped(
        6, GR_FVF_POSITION | GR_FVF_GROUP, words.data(), 6, indices, 2, counts, 2, transforms, 0));
    const HGrModel model = Model({Quad(), skinned}, {Material(2), Material(2)});
    // The model stands at (0, 0, 10) turned a quarter about z; its bone
    // stands 40 above that.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0}, row2[4] = {0, 0, 1, 10};
    // The stack is not popped between the two placements, so the second translation builds on the
    // first matrix.
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(model, 0);
    const float up[3] = {0, 0, 40};
    // A turn about z leaves the z axis alone, so the bone ends up at 10 + 40 = 50 in the world.
    GrTransformTranslate(GR_TRANSFORM_WORLD, up);
    GrModelSetTransform(model, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    struct Case {
        uint32_t submodel;
        float worldZ;
        float localZ;
    };
    // The quad follows transform 0 itself, so nothing is left relative to the model. The skinned
    // submodel is at 50 in the world and 50 - 10 = 40 from the model's origin.
    const Case cases[] = {{0, 10.0f, 0.0f}, {1, 50.0f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submodel);
        GrMatrix world, local;
        GrModelGetSubmodelTransform(model, c.submodel, &world, &local);
        EXPECT_EQ(c.worldZ, world.m[2][3]);
        // The bone inherits the quarter turn, so the world matrix of both submodels has it.
        EXPECT_EQ(-1.0f, world.m[0][1]);
        EXPECT_EQ(c.localZ, local.m[2][3]);
        // The placement's turn is taken out again.
        EXPECT_EQ(1.0f, local.m[0][0]);
        EXPECT_EQ(0.0f, local.m[0][1]);
        EXPECT_EQ(1.0f, local.m[1][1]);
    }
    // Either output may be left out.
    GrMatrix world;
    GrModelGetSubmodelTransform(model, 1, &world, nullptr);
    EXPECT_EQ(50.0f, world.m[2][3]);
    GrMatrix local;
    GrModelGetSubmodelTransform(model, 1, nullptr, &local);
    EXPECT_EQ(40.0f, local.m[2][3]);
    EXPECT_DEATH(GrModelGetSubmodelTransform(model, 2, &world, &local),
                 "Assertion: submodel < m_submodel.Count\\(\\)");
}

// The geometry comes back under a handle of its own, which keeps it alive
// after the model and the creator's handle are gone.
TEST_F(GrModelTest, SubmodelGeometryOutlivesTheModel) {
    // Neither this handle nor the model's goes through Keep or Own, because the test closes both
    // itself further down.
    const HGrGeoset quad = GrGeosetCreate(4, GR_FVF_POSITION, QUAD, 12, QUAD_INDICES, 0);
    const HHandle dynaset = Dynaset(4, 6);
    const HHandle geometry[2] = {(HHandle)quad, dynaset};
    const HGrMaterial materials[2] = {Material(2), Material(2)};
    const HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
    EXPECT_DEATH(GrModelGetSubmodelGeometry(model, 2), "Assertion: index < m_submodel.Count\\(\\)");

    // Each query returns a new handle that the caller has to close. This one is left to TearDown,
    // the one for submodel 0 is closed at the end of the test.
    const HHandle second = Keep(GrModelGetSubmodelGeometry(model, 1));
    EXPECT_EQ(IGrGeometryGet(dynaset), IGrGeometryGet(second));
    const HHandle first = GrModelGetSubmodelGeometry(model, 0);
    CIGrIdObject* const object = IGrGeometryGet(first);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, IGrGeometryGet((HHandle)quad));
    EXPECT_EQ((uint32_t)DDI_ID_GEOSET, object->GetType());
    // With the model and the creator's handle closed, the returned handle is the last reference.
    // The object is still readable here, but not after that handle is closed on the last line.
    HandleClose((HHandle)model);
    HandleClose((HHandle)quad);
    ASSERT_EQ(1u, object->GetRefCount());
    EXPECT_EQ(4u, IGrGeosetGetVertexCount(static_cast<const CIGrGeoset*>(object)));
    HandleClose(first);
}

TEST_F(GrModelTest, DriverReadsTextureMatricesByLayer) {
    const HGrModel model = Placed(0, 0, 10);
    // Nearly every element has a value of its own, so a swapped row or column shows in the
    // results.
    const float rowsA[3][4] = {{1, 2, 0, 3}, {4, 5, 0, 6}, {7, 8, 9, 10}};
    GrMatrix m;
    GrMatrixFromRows(&m, rowsA[0], rowsA[1], rowsA[2]);
    GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE, &m);
    GrModelSetTexTransform(model, 1);
    GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE_PROJECTION, &m);
    GrModelSetTexProjection(model, 0);

    const DdiCallbacks& calls = GetDriver().callbacks;
    const uint32_t id = Ptr(model)->GetId();
    // A layer of -1 uses no matrix. The second entry selects matrix 1, and the added 0x100 does
    // not change which one is read. Each layer fills 16 floats, so its result starts at 16.
    const int32_t layers[2] = {-1, 0x100 | 1};
    const int32_t projective[2] = {0, 0};
    float* out = nullptr;
    calls.modelGetTexMatrices(id, 2, layers, projective, &out);
    // For flat coordinates the translation 3, 6 moves to the third row, where the implied third
    // coordinate of 1 picks it up. The source's third row 7, 8, 9, 10 is dropped.
    const float flat[16] = {1, 4, 0, 0, 2, 5, 0, 0, 3, 6, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<float>(flat, flat + 16), std::vector<float>(out + 16, out + 32));

    const int32_t projectiveToo[2] = {0, 1};
    calls.modelGetTexMatrices(id, 2, layers, projectiveToo, &out);
    // A projective layer gets the full driver form instead: the translation stays in the last row
    // and the third row of the source is kept as a column.
    const float driver[16] = {1, 4, 7, 0, 2, 5, 8, 0, 0, 0, 9, 0, 3, 6, 10, 1};
    EXPECT_EQ(std::vector<float>(driver, driver + 16), std::vector<float>(out + 16, out + 32));

    const int32_t projection[1] = {0};
    calls.modelGetTexTransforms(id, 1, projection, &out);
    // Reads from the projection array, and returns just the 2 x 2 part, transposed: four floats
    // for each entry.
    EXPECT_EQ((std::vector<float>{1, 4, 2, 5}), std::vector<float>(out, out + 4));
    // One projection was set, so index 1 is beyond the end, although the model does have a texture
    // transform 1.
    const int32_t beyond[1] = {1};
    EXPECT_DEATH(calls.modelGetTexTransforms(id, 1, beyond, &out), "Assertion: index < transformCount");
}

} // namespace
