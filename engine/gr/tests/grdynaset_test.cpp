// Dynamic vertex sets and the base of generated geometry, read back by the
// driver through the callbacks of a real device.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grdynasetint.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testgldevice.h"

#include "base/rtl/core/math.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

using grtest::GetDriver;

constexpr uint32_t PNT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0; // 32 bytes
// Three position floats, three normal floats and two texture coordinates. The tests divide it by 4
// to count floats, so three vertices are 96 bytes or 24 floats.
constexpr uint32_t PNT_STRIDE = 32;

// The callbacks take ids while the owner's calls take handles, so the tests need both for one set.
// The cast is unchecked and relies on the object found under this key being a CIGrIdObject.
uint32_t IdOf(HGrDynaset dynaset) {
    return static_cast<CIGrIdObject*>(HandleGet((HHandle)dynaset, HandleMakeKey("grgm")))->GetId();
}

// There is room for one bound here, and the getter writes one per group. Geometry of several
// groups needs an array instead, as in the base geometry test below.
GrBound BoundOf(HGrDynaset dynaset) {
    GrBound bound;
    IGrDynamicGetGroupBounds(IGrDynamicFromId(IdOf(dynaset)), &bound);
    return bound;
}

// Each test gets its own device and one empty set of the PNT format. The id is fetched once in
// SetUp and kept as a plain number, so it can still be passed to a callback after the handle is
// closed.
class GrDynasetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_dynaset = GrDynasetCreate(PNT, 0);
        m_id = IdOf(m_dynaset);
    }
    void TearDown() override {
        // A test that closes the set itself must also null m_dynaset, or this would close the same
        // handle a second time.
        HandleCloseSafe((HHandle)m_dynaset);
        HandleCloseSafe((HHandle)m_device);
    }
    const DdiCallbacks& Callbacks() const { return GetDriver().callbacks; }

    HGrDevice m_device = nullptr;
    HGrDynaset m_dynaset = nullptr;
    uint32_t m_id = 0;
};

TEST_F(GrDynasetTest, DriverReadsWhatTheOwnerWroteThroughTheCallbacks) {
    EXPECT_EQ(PNT, Callbacks().dynasetGetFvf(m_id));
    EXPECT_EQ(0u, Callbacks().dynasetGetVertexCount(m_id));
    EXPECT_EQ(0u, Callbacks().dynasetGetIndexCount(m_id));

    // The pointer is read again after the unlock, where the driver's copy is compared with it. The
    // comparison therefore depends on the buffer staying in place until then.
    float* const vertices = (float*)GrDynasetLockVertices(m_dynaset, 3);
    for (uint32_t i = 0; i < 3 * PNT_STRIDE / 4; ++i)
        vertices[i] = (float)i;
    const float min[3] = {-1, -2, -3};
    const float max[3] = {1, 2, 3};
    GrDynasetUnlockVertices(m_dynaset, min, max);
    uint16_t* const indices = GrDynasetLockIndices(m_dynaset, 6);
    const uint16_t written[6] = {0, 1, 2, 2, 1, 0};
    memcpy(indices, written, sizeof(written));
    GrDynasetUnlockIndices(m_dynaset);

    const uint32_t vertexCount = Callbacks().dynasetGetVertexCount(m_id);
    const uint32_t indexCount = Callbacks().dynasetGetIndexCount(m_id);
    ASSERT_EQ(3u, vertexCount);
    ASSERT_EQ(6u, indexCount);
    // One element more than the set holds, filled with a marker. If the copy ran past the end, the
    // last element would no longer be -1, or 0xFFFF for the indices.
    std::vector<float> outVertices(vertexCount * PNT_STRIDE / 4 + 1, -1.0f);
    std::vector<uint16_t> outIndices(indexCount + 1, 0xFFFF);
    // Starts at a value other than 0, so the check below fails if the callback leaves the flag
    // unwritten.
    uint32_t groupFlag = 7;
    GrFrustum* const frustum = GrTransformGetFrustum();
    uint32_t frustumId;
    const float(*planes)[4];
    float depth;
    uint32_t occluderCount;
    const float(*occluders)[4];
    // Only the id is used from these results: the output callback names its frustum by id, not by
    // pointer.
    IGrFrustumGetCullData(frustum, &frustumId, &planes, &depth, &occluderCount, &occluders);
    Callbacks().dynasetOutputVertices(vertexCount, outVertices.data(), PNT, indexCount, outIndices.data(),
                                      m_id, frustumId, nullptr, &groupFlag, 0);
    EXPECT_EQ(0u, groupFlag);
    EXPECT_EQ(0, memcmp(vertices, outVertices.data(), 3 * PNT_STRIDE));
    EXPECT_EQ(-1.0f, outVertices.back());
    EXPECT_EQ(0, memcmp(written, outIndices.data(), sizeof(written)));
    EXPECT_EQ(0xFFFF, outIndices.back());

    // The driver asks for exactly what the set holds.
    EXPECT_DEATH(Callbacks().dynasetOutputVertices(vertexCount, outVertices.data(), GR_FVF_POSITION,
                                                   indexCount, outIndices.data(), m_id, frustumId, nullptr,
                                                   &groupFlag, 0),
                 "Assertion: vertexFvf == m_vertexFvf");
    // Each death test changes a single argument, here 5 indices against the 6 held, so the
    // expected assertion is the one that argument trips. The statement dies in a child process and
    // leaves this set as it was.
    EXPECT_DEATH(Callbacks().dynasetOutputVertices(vertexCount, outVertices.data(), PNT, 5, outIndices.data(),
                                                   m_id, frustumId, nullptr, &groupFlag, 0),
                 "Assertion: indexCount == m_index.Count\\(\\)");
    EXPECT_DEATH(Callbacks().dynasetOutputVertices(2, outVertices.data(), PNT, indexCount, outIndices.data(),
                                                   m_id, frustumId, nullptr, &groupFlag, 0),
                 "Assertion: vertexCount == m_vertexCount");

    // The bound comes from the box given at the unlock, not from the vertices, whose values run
    // from 0 to 23. For z the box is -3 to 3, which gives centre 0 and half size 3.
    const GrBound bound = BoundOf(m_dynaset);
    EXPECT_EQ(0.0f, bound.m_center[0]);
    EXPECT_EQ(3.0f, bound.m_boxExtent[2]);
}

TEST_F(GrDynasetTest, CountsFollowTheLastLockAndSetIndices) {
    GrDynasetLockVertices(m_dynaset, 40);
    const float zero[3] = {0, 0, 0};
    GrDynasetUnlockVertices(m_dynaset, zero, zero);
    // The owner may write fewer: the count is still that of the lock.
    GrDynasetLockVertices(m_dynaset, 2);
    GrDynasetUnlockVertices(m_dynaset, zero, zero);
    // A count that only grew would still be 40 here.
    EXPECT_EQ(2u, Callbacks().dynasetGetVertexCount(m_id));

    const uint16_t indices[3] = {1, 0, 1};
    GrDynasetSetIndices(m_dynaset, 3, indices);
    EXPECT_EQ(3u, Callbacks().dynasetGetIndexCount(m_id));
    // Setting takes no lock and ignores one.
    GrDynasetLockIndices(m_dynaset, 9);
    GrDynasetSetIndices(m_dynaset, 0, nullptr);
    EXPECT_EQ(0u, Callbacks().dynasetGetIndexCount(m_id));
    // Setting the indices did not end the lock taken above. Had it done so, this unlock would fail
    // its assertion.
    GrDynasetUnlockIndices(m_dynaset);
}

// The fatal calls run in child processes, so the parent keeps its own lock state: after the second
// lock has died, the first is still held and the normal unlock must succeed.
TEST_F(GrDynasetTest, LockingTwiceOrUnlockingTwiceIsFatal) {
    const float zero[3] = {0, 0, 0};
    GrDynasetLockVertices(m_dynaset, 1);
    EXPECT_DEATH(GrDynasetLockVertices(m_dynaset, 1), "Assertion: !m_verticesLocked");
    GrDynasetUnlockVertices(m_dynaset, zero, zero);
    EXPECT_DEATH(GrDynasetUnlockVertices(m_dynaset, zero, zero), "Assertion: m_verticesLocked");
    GrDynasetLockIndices(m_dynaset, 1);
    EXPECT_DEATH(GrDynasetLockIndices(m_dynaset, 1), "Assertion: !m_indicesLocked");
    GrDynasetUnlockIndices(m_dynaset);
    EXPECT_DEATH(GrDynasetUnlockIndices(m_dynaset), "Assertion: m_indicesLocked");
}

// And so do boxes of vertices that are not numbers at all.
TEST_F(GrDynasetTest, BoxesBeyondAMillionLeaveNoBound) {
    // Every ordered comparison with a NaN is false, so a limit check written only as "greater
    // than" would let it through.
    constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Case {
        float min[3];
        float max[3];
        bool empty;
    };
    // The limit itself is allowed: 1000000 keeps its bound and 1000001 does not, and a float holds
    // both exactly. The bad values sit in min or max and on different axes, so each corner has to
    // be checked. The accepted box comes first, so the next case also shows that an earlier bound
    // is replaced.
    const Case cases[] = {
        {{-1000000, -1, -1}, {1, 1, 1000000}, false},
        {{-1000001, 0, 0}, {0, 0, 0}, true},
        {{0, -1e7f, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 1000001}, true},
        {{0, 0, 0}, {2e6f, 0, 0}, true},
        {{NAN_VALUE, 0, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {0, NAN_VALUE, 0}, true},
        {{0, 0, -INF}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        GrDynasetLockVertices(m_dynaset, 1);
        GrDynasetUnlockVertices(m_dynaset, c.min, c.max);
        const GrBound bound = BoundOf(m_dynaset);
        // The accepted box has its centre at z = (-1 + 1000000) / 2 = 499999.5, so it cannot pass
        // for an empty one. A NaN left in either field would compare unequal to 0 and fail the
        // empty cases.
        EXPECT_EQ(c.empty, bound.m_sphereRadius == 0 && bound.m_center[2] == 0)
            << c.min[0] << " " << c.max[0];
    }
}

TEST_F(GrDynasetTest, HandlesAndIdsOfOtherTypesAreRefused) {
    const float p[3] = {0, 0, 0};
    const HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, p, 0, nullptr, 0);
    EXPECT_DEATH(GrDynasetLockVertices((HGrDynaset)geoset, 1), "Assertion: ptr->m_type == type");
    // The same check in the other direction: a dynamic set is refused where a geoset is expected.
    EXPECT_DEATH(GrGeosetSetIndices((HGrGeoset)m_dynaset, 0, nullptr, 0, 0),
                 "Assertion: ptr->m_type == type");
    EXPECT_DEATH(GrDynasetLockIndices(nullptr, 1), "Assertion: ptr");
    HandleClose((HHandle)geoset);
    HandleClose((HHandle)m_dynaset);
    // Keeps TearDown from closing the handle again. The id survives as a number, and looking it up
    // must now be fatal.
    m_dynaset = nullptr;
    EXPECT_DEATH(Callbacks().dynasetGetFvf(m_id), "Assertion");
}

TEST_F(GrDynasetTest, DestroyingTheSetReleasesItsIdOnTheDevice) {
    GrDeviceValidate(m_device);
    // Makes the device refer to the set's id, as a driver would, so that there is something to
    // release when the set goes away.
    Callbacks().idReference(IGrDeviceGetDefaultId(), DDI_ID_DYNASET, m_id);
    HandleClose((HHandle)m_dynaset);
    m_dynaset = nullptr;
    // Drops what was recorded so far, after the close but before the flush. The single release
    // found below therefore reached the driver with the flush.
    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const std::vector<grtest::Record> releases = GetDriver().OfType(DDI_CMD_RELEASE);
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ(DDI_ID_DYNASET, releases[0].Payload<DdiCmdRelease>().type);
    EXPECT_EQ(m_id, releases[0].Payload<DdiCmdRelease>().id);
}

// Generated geometry of several groups, as cloth makes it: it places its
// vertices with the draw's transforms itself.
class CGroupedGeometry : public CIGrDynamicGeometry {
public:
    using CIGrDynamicGeometry::CIGrDynamicGeometry;
    uint32_t GetFvf() const override { return GR_FVF_POSITION; }
    void OutputVertices(uint32_t, void*, uint32_t, uint32_t, uint16_t*, const GrMatrix* transforms,
                        const GrMatrix& view, uint32_t* groupFlag, uint32_t drawFlags) override {
        // Only the address is kept, so the caller's array must outlive any use of it. The test
        // compares the pointer itself to show that the transforms arrive untouched.
        m_transforms = transforms;
        // Copied, unlike the transforms, so it can be compared after the callback has returned.
        m_view = view;
        m_drawFlags = drawFlags;
        *groupFlag = 1;
    }
    // With no vertices and no indices to write, the test can pass null buffers to the callback.
    uint32_t GetVertexCount() const override { return 0; }

    const GrMatrix* m_transforms = nullptr;
    GrMatrix m_view = {};
    uint32_t m_drawFlags = 0;
};

TEST_F(GrDynasetTest, GeneratedGeometryGetsTheViewOfTheDrawsFrustum) {
    // A quarter turn with a different offset on each axis, so a transposed matrix or a mixed-up
    // row would not compare equal.
    const GrMatrix view = {{{0, 1, 0, 3}, {-1, 0, 0, 4}, {0, 0, 1, 5}}, GR_MATRIX_ROTATION};
    // The view has to be loaded before the frustum is fetched, because the callback receives only
    // a frustum id and must find this matrix through it.
    GrTransformLoadMatrix(GR_TRANSFORM_VIEW, &view);
    GrFrustum* const frustum = GrTransformGetFrustum();
    uint32_t frustumId;
    const float(*planes)[4];
    float depth;
    uint32_t occluderCount;
    const float(*occluders)[4];
    IGrFrustumGetCullData(frustum, &frustumId, &planes, &depth, &occluderCount, &occluders);

    // Two groups without given counts take one transform each, which matches the two matrices
    // passed below.
    CGroupedGeometry* const geometry = new CGroupedGeometry(2, nullptr, 0, nullptr);
    geometry->IncRef();
    const GrMatrix transforms[2] = {};
    uint32_t groupFlag = 0;
    Callbacks().dynasetOutputVertices(0, nullptr, GR_FVF_POSITION, 0, nullptr, geometry->GetId(), frustumId,
                                      transforms, &groupFlag, 0x2000);
    EXPECT_EQ(1u, groupFlag);
    EXPECT_EQ(transforms, geometry->m_transforms);
    EXPECT_EQ(0x2000u, geometry->m_drawFlags);
    EXPECT_EQ(0, memcmp(&view, &geometry->m_view, sizeof(view)));
    // The frustum id is resolved like any other.
    EXPECT_DEATH(Callbacks().dynasetOutputVertices(0, nullptr, GR_FVF_POSITION, 0, nullptr, geometry->GetId(),
                                                   frustumId + 100, transforms, &groupFlag, 0),
                 "Assertion: index < m_refArray.Count\\(\\)");
    // Gives back the reference taken with IncRef; the geometry must not be touched afterwards.
    IGrIdObjectRelease(geometry);
}

TEST(GrDynamicGeometryTest, GroupsTransformsAndBoundsOfTheBase) {
    struct Case {
        uint32_t groupCount;
        std::vector<uint32_t> counts; // empty: none given
        // Passed on separately from the length of the list: the last case gives 1 for a list of
        // three.
        uint32_t listCount;
        std::vector<uint32_t> list; // empty: none given
        uint32_t groups;
        std::vector<uint32_t> expectedCounts;
        std::vector<uint32_t> expectedList;
        uint32_t transformCount;
    };
    // Zero groups become one group with transform 0. The transform count is the highest listed
    // index plus one: {0, 4, 2} gives 5 and {6, 1, 2} gives 7. Missing counts become 1 per group.
    // In the last case the list count of 1 is below the three groups, and all three entries are
    // still expected.
    const Case cases[] = {
        {0, {}, 0, {}, 1, {1}, {0}, 1},
        {2, {1, 3}, 3, {0, 4, 2}, 2, {1, 3}, {0, 4, 2}, 5},
        {3, {}, 1, {6, 1, 2}, 3, {1, 1, 1}, {6, 1, 2}, 7},
    };
    for (const Case& c : cases) {
        CGroupedGeometry* const geometry =
            new CGroupedGeometry(c.groupCount, c.counts.empty() ? nullptr : c.counts.data(), c.listCount,
                                 c.list.empty() ? nullptr : c.list.data());
        geometry->IncRef();
        EXPECT_EQ(DDI_ID_DYNASET, geometry->GetType());
        EXPECT_EQ(c.groups, geometry->m_groupCount);
        EXPECT_EQ(c.transformCount, geometry->m_transformCount);
        const uint32_t* counts;
        const uint32_t* list;
        IGrDynamicGetGroupTransforms(geometry, &counts, &list);
        EXPECT_EQ(c.expectedCounts, std::vector<uint32_t>(counts, counts + c.groups));
        EXPECT_EQ(c.expectedList, std::vector<uint32_t>(list, list + c.expectedList.size()));
        // The test class overrides neither of these getters, so the zeros are the defaults of the
        // base.
        EXPECT_EQ(0u, geometry->GetIndexCount());
        EXPECT_EQ(0u, geometry->GetModelTag());

        // Every group reports the one bound.
        const float min[3] = {0, 0, 0};
        const float max[3] = {2, 4, 6};
        IGrDynamicSetBoundFromBox(geometry, min, max);
        // Needs one element per group, since the getter fills as many as the geometry has.
        std::vector<GrBound> bounds(c.groups);
        IGrDynamicGetGroupBounds(geometry, bounds.data());
        for (const GrBound& bound : bounds)
            EXPECT_EQ(3.0f, bound.m_center[2]);
        IGrDynamicClearBound(geometry);
        EXPECT_EQ(0.0f, geometry->m_bound.m_center[2]);
        IGrIdObjectRelease(geometry);
    }
    // A group without any transform is refused in the constructor; here it is the second one.
    const uint32_t zero[2] = {1, 0};
    EXPECT_DEATH(new CGroupedGeometry(2, zero, 0, nullptr), "Assertion: m_groupTransformCount\\[group\\]");
}

TEST(GrDynamicGeometryTest, PointsGoThroughTheMatrixOfTheirGroup) {
    const GrMatrix matrices[2] = {
        {{{1, 0, 0, 10}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0},
        {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 1}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE},
    };
    // Group 0 only shifts x, so (1, 2, 3) becomes (11, 2, 3). Group 1 gives x = -2, y = 1 and z =
    // 2 * 3 + 1 = 7, and turns the origin into its offset (0, 0, 1).
    const float in[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}};
    const uint32_t groups[3] = {0, 1, 1};
    float out[3][3];
    IGrDynamicTransformPoints(out, in, groups, matrices, 3);
    const float expected[3][3] = {{11, 2, 3}, {-2, 1, 7}, {0, 0, 1}};
    // Compares bits, so even a negative zero would fail. The inputs are small whole numbers, for
    // which float arithmetic is exact.
    EXPECT_EQ(0, memcmp(expected, out, sizeof(out)));
}

} // namespace

// ---------------------------------------------------------------------------
// On the real driver
// ---------------------------------------------------------------------------
namespace {

class GrDynasetDrawTest : public CTestGlDeviceTest {
protected:
    GrDynasetDrawTest() : CTestGlDeviceTest(32) {}
    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function. The macro stops
        // here as well, before transforms are pushed without a working device.
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        // Sixty degrees vertically: at depth 5 the frame spans 2 * 5 * tan(30°) = 5.77, the width
        // the triangles below are sized against.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 3, 50.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }
};

} // namespace

// The driver draws what the owner last wrote, through the callbacks, with
// the vertices' own colours: a triangle over the frame's left half in red
// and, after a rewrite, over its right half in green.
TEST_F(GrDynasetDrawTest, TheDriverDrawsWhatTheOwnerLastWrote) {
    // The locked memory is written through this struct, so its fields must follow the layout of
    // FVF: the position, then one packed colour.
    struct Vertex {
        float x, y, z;
        uint32_t argb;
    };
    constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
    const HGrDynaset dynaset = Keep(GrDynasetCreate(FVF, 0));
    // White leaves the other factor of the modulation unchanged, so the vertex colour reaches the
    // frame exactly and can be compared for equality.
    const uint32_t white = 0xFFFFFFFFu;
    const HGrTexture texture = Keep(GrBuildColorTexture(&white));
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 1));
    const HHandle geometry = (HHandle)dynaset;
    const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
    GrModelSetTransform(model, 0);

    const auto write = [&](float side, uint32_t argb) {
        // Nearly the whole half of the frame at depth 5 (the frame is 5.77 wide there).
        // Clockwise on the screen: the side the driver draws.
        Vertex* const v = (Vertex*)GrDynasetLockVertices(dynaset, 3);
        v[0] = {0, 4, 5, argb};
        // The outer corner and the bottom corner swap places with the side. Mirroring the triangle
        // alone would reverse its winding, and one of the two halves would not be drawn.
        v[side > 0 ? 1 : 2] = {side * 4, 0, 5, argb};
        v[side > 0 ? 2 : 1] = {0, -4, 5, argb};
        // For side -1 the outer x is -4 and must become the minimum, while for side 1 it is the
        // maximum.
        const float min[3] = {Min(0.0f, side * 4), -4, 5}, max[3] = {Max(0.0f, side * 4), 4, 5};
        GrDynasetUnlockVertices(dynaset, min, max);
    };
    const uint32_t background = 0xFF000040u;
    const auto draw = [&] {
        // Done anew for each draw, since the rewrite moves the set's box to the other half of the
        // frame.
        GrModelAttachFrustum(model);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    };
    // The view's x runs to the right of the frame.
    write(-1, 0xFFFF0000u);
    TestGoldenImage frame = draw();
    // Row 16 of the 32 pixel wide frame, at columns 10 and 22, six to either side of the middle.
    // Both lie well inside their triangles, away from the edges.
    EXPECT_EQ(0xFFFF0000u, frame.pixels[16 * 32 + 10]);
    EXPECT_EQ(background, frame.pixels[16 * 32 + 22]);
    write(1, 0xFF00FF00u);
    frame = draw();
    // The left half must be back to the background, which shows that the first triangle's vertices
    // are no longer drawn.
    EXPECT_EQ(background, frame.pixels[16 * 32 + 10]);
    EXPECT_EQ(0xFF00FF00u, frame.pixels[16 * 32 + 22]);
}
