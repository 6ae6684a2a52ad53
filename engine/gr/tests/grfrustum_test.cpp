// Frustums over a real device on the recording driver: the planes and points
// of perspective and orthographic cameras, occluder volumes, the snapshot's
// life across camera changes, and the driver reading the matrices back
// through the callback table the device handed over.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testgldevice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::Record;

// Planes are normalised with the table reciprocal square root (0.4%).
constexpr float PLANE_TOLERANCE = 0.004f;
constexpr float HALF_SQRT2 = 0.70710678f;
constexpr float PI = 3.14159265f;

struct Matrices {
    float view[4][4];
    float projection[4][4];
    float eye[3];
};

class GrFrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_deviceId = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GetDriver().haveCallbacks);
        GrDeviceValidate(m_device);
        GetDriver().Clear();
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
    }
    void TearDown() override {
        for (GrFrustum* frustum : m_held)
            GrFrustumRelease(frustum);
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPop(t, 1);
        // The last device takes the frustums with it.
        HandleCloseSafe((HHandle)m_device);
    }

    // What a model does when it binds the current camera.
    GrFrustum* Bind() {
        GrFrustum* const frustum = GrTransformGetFrustum();
        GrFrustumAddRef(frustum);
        m_held.push_back(frustum);
        return frustum;
    }
    void Unbind(GrFrustum* frustum) {
        m_held.erase(std::find(m_held.begin(), m_held.end(), frustum));
        GrFrustumRelease(frustum);
    }

    // The driver draws with the frustum inside a submission: it builds its
    // own object for the id and reads the matrices back.
    Matrices DrawWith(uint32_t frustumId) {
        Matrices out = {};
        GetDriver().onRecord = [&](const Record& record) {
            if (record.type != DDI_CMD_CLEAR)
                return;
            const DdiCallbacks& callbacks = GetDriver().callbacks;
            callbacks.idReference(record.deviceId, DDI_ID_FRUSTUM, frustumId);
            callbacks.frustumGetMatrices(frustumId, out.view, out.projection, out.eye);
        };
        const uint32_t color = 0;
        GrDeviceClear(m_device, GR_CLEAR_DEPTH, &color);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        GetDriver().onRecord = nullptr;
        return out;
    }

    std::vector<uint32_t> Releases() {
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> ids;
        for (const Record& r : GetDriver().OfType(DDI_CMD_RELEASE)) {
            EXPECT_EQ(m_deviceId, r.deviceId);
            EXPECT_EQ(DDI_ID_FRUSTUM, r.Payload<DdiCmdRelease>().type);
            ids.push_back(r.Payload<DdiCmdRelease>().id);
        }
        GetDriver().Clear();
        return ids;
    }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
    std::vector<GrFrustum*> m_held;
};

uint32_t IdOf(const GrFrustum* frustum) {
    uint32_t id, occluderCount;
    const float(*planes)[4];
    float depth;
    const float(*occluders)[4];
    IGrFrustumGetCullData(frustum, &id, &planes, &depth, &occluderCount, &occluders);
    return id;
}

void ExpectPlanes(const float expected[5][4], const float (*actual)[4], float scale) {
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 4; ++i) {
            const float tolerance = PLANE_TOLERANCE * (i == 3 ? scale : 1.0f);
            EXPECT_NEAR(expected[k][i], actual[k][i], tolerance) << "plane " << k << " element " << i;
        }
    }
}

void ExpectPoints(const float expected[5][3], const float (*actual)[3]) {
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[k][i], actual[k][i], 1e-3f) << "point " << k << " element " << i;
    }
}

TEST_F(GrFrustumTest, PerspectiveCameraGivesItsEyeCornersAndPlanes) {
    // A square 90-degree view, far plane at 100, from (5, -3, 2) along +x with
    // +y to the right and +z up.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {5, -3, 2}, target[3] = {6, -3, 2}, up[3] = {0, 0, 1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);

    GrFrustum* const frustum = GrTransformGetFrustum();
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanes(frustum, &planes, &points);
    const float expectedPoints[5][3] = {
        {5, -3, 2}, {105, -103, -98}, {105, 97, -98}, {105, 97, 102}, {105, -103, 102},
    };
    ExpectPoints(expectedPoints, points);
    const float h = HALF_SQRT2;
    const float expectedPlanes[5][4] = {
        {-h, -h, 0, 2 * h}, {-h, 0, -h, 7 * h}, {-h, h, 0, 8 * h}, {-h, 0, h, 3 * h}, {1, 0, 0, -105},
    };
    ExpectPlanes(expectedPlanes, planes, 100.0f);

    uint32_t id;
    const float(*cullPlanes)[4];
    float depth;
    uint32_t occluderCount;
    const float(*occluders)[4];
    IGrFrustumGetCullData(frustum, &id, &cullPlanes, &depth, &occluderCount, &occluders);
    EXPECT_EQ(planes, cullPlanes);
    EXPECT_EQ(0u, occluderCount);
    // From the near plane at far/1024 to the far plane.
    EXPECT_NEAR(100.0f * 1023 / 1024, depth, 0.4f);

    // The driver gets the perspective form (W in the fourth column) and the
    // eye, which is point 0.
    const Matrices read = DrawWith(id);
    EXPECT_EQ(1.0f, read.projection[2][3]);
    EXPECT_EQ(0.0f, read.projection[3][3]);
    float driverView[4][4];
    GrMatrixGetDriverMatrix(*GrTransformGetMatrix(GR_TRANSFORM_VIEW), driverView);
    EXPECT_EQ(0, memcmp(driverView, read.view, sizeof(driverView)));
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(points[0][i], read.eye[i]);
}

TEST_F(GrFrustumTest, OrthographicCameraGivesParallelSides) {
    const float rect[4] = {-20, -10, 20, 10};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 50.0f);
    const float back[3] = {0, 0, -5}; // the camera stands at z = 5
    GrTransformTranslate(GR_TRANSFORM_VIEW, back);

    GrFrustum* const frustum = GrTransformGetFrustum();
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanes(frustum, &planes, &points);
    const float expectedPoints[5][3] = {
        {0, 0, 5}, {-20, -10, 55}, {20, -10, 55}, {20, 10, 55}, {-20, 10, 55},
    };
    ExpectPoints(expectedPoints, points);
    const float expectedPlanes[5][4] = {
        {-1, 0, 0, -20}, {0, -1, 0, -10}, {1, 0, 0, -20}, {0, 1, 0, -10}, {0, 0, 1, -55},
    };
    ExpectPlanes(expectedPlanes, planes, 55.0f);

    uint32_t id;
    const float(*cullPlanes)[4];
    float depth;
    uint32_t occluderCount;
    const float(*occluders)[4];
    IGrFrustumGetCullData(frustum, &id, &cullPlanes, &depth, &occluderCount, &occluders);
    EXPECT_NEAR(50.0f * 1023 / 1024, depth, 0.2f);

    // The orthographic projection reaches the driver in the affine form.
    const Matrices read = DrawWith(id);
    EXPECT_EQ(0.0f, read.projection[2][3]);
    EXPECT_EQ(1.0f, read.projection[3][3]);
    EXPECT_FLOAT_EQ(0.05f, read.projection[0][0]);
    EXPECT_FLOAT_EQ(5.0f, read.eye[2]);
}

TEST_F(GrFrustumTest, CullingWithTheBuiltPlanes) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float(*planes)[4];
    uint32_t id, occluderCount;
    float depth;
    const float(*occluders)[4];
    IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &occluderCount, &occluders);
    struct Case {
        const char* name;
        float x, y, z, radius;
        bool visible;
    };
    static const Case cases[] = {
        {"ahead", 0, 0, 50, 1, true},
        {"beside, wholly outside", -60, 0, 50, 5, false},
        {"straddling a side", -52, 0, 50, 5, true},
        {"above, wholly outside", 0, 60, 50, 5, false},
        {"beyond the far plane", 0, 0, 110, 5, false},
        {"straddling the far plane", 0, 0, 98, 5, true},
        {"behind the eye", 0, 0, -20, 5, false},
    };
    for (const Case& c : cases) {
        const GrBound bound = {{c.x, c.y, c.z}, c.radius, {c.radius / 2, c.radius / 2, c.radius / 2}};
        float key;
        EXPECT_EQ(c.visible, GrBoundTestFrustum(bound, planes, depth, occluderCount, occluders, &key))
            << c.name;
    }
}

// A mirror turns the winding of the frustum's corners round. Whichever of
// the view and the projection mirrors, the planes must still face out of the
// volume: the mirrored frustum is the unmirrored one with its x sides
// exchanged, and it keeps what lies ahead and culls what lies behind.
TEST_F(GrFrustumTest, MirroredCamerasKeepTheirPlanesFacingOut) {
    struct Case {
        const char* name;
        bool mirrorView;
        bool mirrorProjection;
    };
    static const Case cases[] = {
        {"plain", false, false},
        {"mirrored view", true, false},
        {"mirrored projection", false, true},
        {"both mirrored", true, true},
    };
    // A square 90-degree view, far plane at 100, from (5, -3, 2) along +x.
    const float eye[3] = {5, -3, 2}, forward[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    GrMatrix look;
    GrMatrixLookAt(&look, eye, forward, up);
    const auto setCamera = [&](bool mirrorView, bool mirrorProjection) {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        const float rect[4] = {-100, -100, 100, 100};
        const float mirrored[4] = {100, -100, -100, 100};
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, mirrorProjection ? mirrored : rect, 100.0f);
        // The view is loaded over the current one, without a push: the load
        // alone must start a new snapshot.
        GrMatrix view = look;
        if (mirrorView) {
            for (float& v : view.m[0])
                v = -v;
        }
        GrTransformLoadMatrix(GR_TRANSFORM_VIEW, &view);
    };
    setCamera(false, false);
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanes(GrTransformGetFrustum(), &planes, &points);
    float plain[5][4];
    memcpy(plain, planes, sizeof(plain));

    struct Bound {
        const char* name;
        float x, y, z, radius;
        bool visible;
    };
    static const Bound bounds[] = {
        {"ahead", 55, -3, 2, 1, true},
        {"ahead to the right", 55, 40, 2, 5, true},
        {"ahead to the left", 55, -46, 2, 5, true},
        {"behind", -45, -3, 2, 5, false},
        {"right, wholly outside", 55, 60, 2, 5, false},
        {"left, wholly outside", 55, -66, 2, 5, false},
        {"beyond the far plane", 115, -3, 2, 5, false},
    };
    for (const Case& c : cases) {
        setCamera(c.mirrorView, c.mirrorProjection);
        GrFrustum* const frustum = GrTransformGetFrustum();
        GrFrustumGetPlanes(frustum, &planes, &points);
        // One mirror exchanges the x0 and x1 sides; two cancel.
        const bool swapped = c.mirrorView != c.mirrorProjection;
        for (int k = 0; k < 5; ++k) {
            const int from = swapped && (k == 0 || k == 2) ? 2 - k : k;
            for (int i = 0; i < 4; ++i) {
                const float tolerance = PLANE_TOLERANCE * (i == 3 ? 100.0f : 1.0f);
                EXPECT_NEAR(plain[from][i], planes[k][i], tolerance) << c.name << ": plane " << k;
            }
        }
        // The outline the ground grid reads carries the same planes.
        float outlinePoints[5][3], outlinePlanes[5][4];
        GrFrustumGetOutline(frustum, outlinePoints, outlinePlanes);
        EXPECT_EQ(0, memcmp(planes, outlinePlanes, sizeof(outlinePlanes))) << c.name;

        uint32_t id, occluderCount;
        const float(*cullPlanes)[4];
        float depth;
        const float(*occluders)[4];
        IGrFrustumGetCullData(frustum, &id, &cullPlanes, &depth, &occluderCount, &occluders);
        EXPECT_NEAR(100.0f * 1023 / 1024, depth, 0.4f) << c.name;
        for (const Bound& b : bounds) {
            const GrBound bound = {{b.x, b.y, b.z}, b.radius, {b.radius / 2, b.radius / 2, b.radius / 2}};
            float key;
            EXPECT_EQ(b.visible, GrBoundTestFrustum(bound, cullPlanes, depth, occluderCount, occluders, &key))
                << c.name << ": " << b.name;
        }

        // The occluder volumes are built from world points alone: a wall
        // ahead hides what lies behind it under any mirror.
        const float wall[1][4][3] = {{{25, -13, -8}, {25, 7, -8}, {25, 7, 12}, {25, -13, 12}}};
        GrFrustumAddItem(1, wall);
        IGrFrustumGetCullData(frustum, &id, &cullPlanes, &depth, &occluderCount, &occluders);
        const GrBound hidden = {{55, -3, 2}, 2, {1, 1, 1}};
        const GrBound before = {{15, -3, 2}, 2, {1, 1, 1}};
        float key;
        EXPECT_FALSE(GrBoundTestFrustum(hidden, cullPlanes, depth, occluderCount, occluders, &key)) << c.name;
        EXPECT_TRUE(GrBoundTestFrustum(before, cullPlanes, depth, occluderCount, occluders, &key)) << c.name;
    }

    // An orthographic camera mirrored through its rectangle likewise.
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const float reversed[4] = {20, -10, -20, 10};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, reversed, 50.0f);
    uint32_t id, occluderCount;
    const float(*cullPlanes)[4];
    float depth;
    const float(*occluders)[4];
    IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &cullPlanes, &depth, &occluderCount, &occluders);
    const float expectedPlanes[5][4] = {
        {1, 0, 0, -20}, {0, -1, 0, -10}, {-1, 0, 0, -20}, {0, 1, 0, -10}, {0, 0, 1, -50},
    };
    ExpectPlanes(expectedPlanes, cullPlanes, 50.0f);
    const GrBound ahead = {{15, 5, 25}, 1, {0.5f, 0.5f, 0.5f}};
    const GrBound behind = {{15, 5, -25}, 1, {0.5f, 0.5f, 0.5f}};
    float key;
    EXPECT_TRUE(GrBoundTestFrustum(ahead, cullPlanes, depth, occluderCount, occluders, &key));
    EXPECT_FALSE(GrBoundTestFrustum(behind, cullPlanes, depth, occluderCount, occluders, &key));
}

TEST_F(GrFrustumTest, OccluderQuadsHideWhatLiesBehindThemFromEitherSide) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    // A 20 x 20 wall at z = 20 facing the eye at the origin, and the same wall
    // wound the other way.
    const float wall[1][4][3] = {{{-10, -10, 20}, {-10, 10, 20}, {10, 10, 20}, {10, -10, 20}}};
    const float reversed[1][4][3] = {{{-10, 10, 20}, {-10, -10, 20}, {10, -10, 20}, {10, 10, 20}}};

    auto volumeOf = [](const float quads[][4][3]) {
        GrFrustumAddItem(1, quads);
        uint32_t id, count;
        const float(*planes)[4];
        float depth;
        const float(*occluders)[4];
        IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &count, &occluders);
        EXPECT_EQ(5u, count);
        std::vector<std::array<float, 4>> volume(count);
        for (uint32_t k = 0; k < count; ++k)
            std::copy(occluders[k], occluders[k] + 4, volume[k].begin());
        return volume;
    };
    const auto front = volumeOf(wall);
    const auto back = volumeOf(reversed);
    // The quad plane leads; the edge planes come in the quad's edge order.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(front[0][i], back[0][i], 1e-4f);
    // Facing the eye at the origin.
    EXPECT_NEAR(-1.0f, front[0][2], PLANE_TOLERANCE);
    EXPECT_NEAR(20.0f, front[0][3], 20 * PLANE_TOLERANCE);
    for (int k = 1; k < 5; ++k) {
        const auto match = std::find_if(back.begin() + 1, back.end(), [&](const std::array<float, 4>& plane) {
            for (int i = 0; i < 4; ++i) {
                if (std::fabs(plane[i] - front[k][i]) > 1e-4f)
                    return false;
            }
            return true;
        });
        EXPECT_NE(back.end(), match) << "edge plane " << k;
    }

    struct Case {
        const char* name;
        float x, y, z;
        bool visible;
    };
    static const Case cases[] = {
        {"behind the wall", 0, 0, 50, false},
        {"in front of the wall", 0, 0, 10, true},
        {"past its edge", 30, 0, 50, true},
        {"reaching past its edge", 23, 0, 50, true},
    };
    for (const auto* quads : {wall, reversed}) {
        GrFrustumAddItem(1, quads);
        uint32_t id, count;
        const float(*planes)[4];
        float depth;
        const float(*occluders)[4];
        IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &count, &occluders);
        for (const Case& c : cases) {
            const GrBound bound = {{c.x, c.y, c.z}, 2, {1, 1, 1}};
            float key;
            EXPECT_EQ(c.visible, GrBoundTestFrustum(bound, planes, depth, count, occluders, &key)) << c.name;
        }
    }

    // No quads: no volumes left.
    GrFrustumAddItem(0, nullptr);
    uint32_t id, count;
    const float(*planes)[4];
    float depth;
    const float(*occluders)[4];
    IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &count, &occluders);
    EXPECT_EQ(0u, count);
}

TEST_F(GrFrustumTest, SnapshotLastsUntilTheProjectionOrViewChanges) {
    GrFrustum* const first = GrTransformGetFrustum();
    const uint32_t firstId = IdOf(first);
    EXPECT_EQ(DDI_ID_FRUSTUM, IGrIdGetObject(DDI_ID_FRUSTUM, firstId)->GetType());
    EXPECT_EQ(first, GrTransformGetFrustum());
    EXPECT_EQ(firstId, IdOf(GrTransformGetFrustum()));
    // The world is not part of the camera.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(first, GrTransformGetFrustum());

    // A push or pop of the view alone, matrix unchanged, starts a new snapshot:
    // with the old one still bound, under a new id.
    Bind();
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrFrustum* const pushed = Bind();
    EXPECT_NE(first, pushed);
    EXPECT_NE(firstId, IdOf(pushed));
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrFrustum* const popped = Bind();
    EXPECT_NE(pushed, popped);
    EXPECT_NE(firstId, IdOf(popped));
    EXPECT_NE(IdOf(pushed), IdOf(popped));
    // Any projection change too.
    GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, 2.0f);
    EXPECT_NE(popped, GrTransformGetFrustum());
}

TEST_F(GrFrustumTest, ReleasedFrustumTellsTheDriverAndIsReused) {
    GrFrustum* const bound = Bind();
    const uint32_t boundId = IdOf(bound);
    DrawWith(boundId);

    // The camera moves on: the bound snapshot keeps its id for the driver.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrFrustum* const next = GrTransformGetFrustum();
    EXPECT_NE(bound, next);
    EXPECT_TRUE(Releases().empty());
    const Matrices read = DrawWith(boundId);
    EXPECT_EQ(1.0f, read.view[3][3]);

    // The model lets go: the device that built the driver object is told once.
    Unbind(bound);
    EXPECT_EQ((std::vector<uint32_t>{boundId}), Releases());
    EXPECT_FALSE(IdMgrIsValid(IGrIdGetTable(DDI_ID_FRUSTUM), boundId));
    // The id table refuses the freed id before the lookup could.
    EXPECT_DEATH(DrawWith(boundId), "Assertion: !index \\|\\| m_refArray\\[index\\]");

    // The next snapshot is the recycled object, registered again.
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_EQ(bound, GrTransformGetFrustum());
    const uint32_t currentId = IdOf(bound);
    EXPECT_EQ(DDI_ID_FRUSTUM, IGrIdGetObject(DDI_ID_FRUSTUM, currentId)->GetType());

    // A snapshot that only the manager held goes back when the camera moves;
    // the driver that used it hears of it.
    DrawWith(currentId);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformGetFrustum();
    EXPECT_EQ((std::vector<uint32_t>{currentId}), Releases());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

TEST_F(GrFrustumTest, LastDeviceTakesTheFrustumsAlong) {
    const uint32_t id = IdOf(GrTransformGetFrustum());
    ASSERT_TRUE(IdMgrIsValid(IGrIdGetTable(DDI_ID_FRUSTUM), id));
    HandleClose((HHandle)m_device);
    m_device = nullptr;
    EXPECT_FALSE(IdMgrIsValid(IGrIdGetTable(DDI_ID_FRUSTUM), id));
    EXPECT_DEATH(GrTransformGetFrustum(), "Assertion: IGrDeviceGetCount\\(\\)");
}

TEST(GrPlaneTest, PlaneFromPointsFacesByTheWinding) {
    struct Case {
        float p[3][3];
        float plane[4];
    };
    static const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1, 0}},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, -1, 0}},
        {{{0, 0, 5}, {3, 0, 5}, {0, 3, 5}}, {0, 0, 1, -5}},
        {{{2, 0, 0}, {2, 4, 0}, {2, 0, 4}}, {1, 0, 0, -2}},
    };
    for (const Case& c : cases) {
        float plane[4];
        EXPECT_EQ(plane, GrPlaneFromPoints(plane, c.p[0], c.p[1], c.p[2]));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.plane[i], plane[i], PLANE_TOLERANCE * std::max(1.0f, std::fabs(c.plane[i])))
                << c.p[0][0] << " " << i;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// On the real driver
// ---------------------------------------------------------------------------
namespace {

constexpr uint32_t DRAW_EDGE = 64;
constexpr uint32_t BACKGROUND = 0xFF000040u;

class GrFrustumDrawTest : public CTestGlDeviceTest {
protected:
    GrFrustumDrawTest() : CTestGlDeviceTest(DRAW_EDGE) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    // A red triangle up on the left and a green quad down on the right, at
    // depth 5 before the eye at the origin, both sides drawn: the mirror
    // turns their winding round, which face culling would take for the back.
    HGrModel Scene() {
        struct Vertex {
            float x, y, z;
            uint32_t argb;
        };
        const HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0));
        constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u;
        const Vertex vertices[] = {
            {-2.31f, 2.13f, 5, RED},   {-0.37f, 1.71f, 5, RED},   {-1.83f, 0.29f, 5, RED},
            {0.41f, -0.33f, 5, GREEN}, {2.27f, -0.61f, 5, GREEN}, {2.09f, -2.37f, 5, GREEN},
            {0.41f, -0.33f, 5, GREEN}, {2.09f, -2.37f, 5, GREEN}, {0.23f, -2.19f, 5, GREEN},
        };
        void* const out = GrDynasetLockVertices(dynaset, 9);
        memcpy(out, vertices, sizeof(vertices));
        const float min[3] = {-2.31f, -2.37f, 5}, max[3] = {2.27f, 2.13f, 5};
        GrDynasetUnlockVertices(dynaset, min, max);
        const uint32_t white = 0xFFFFFFFFu;
        const HGrTexture texture = Keep(GrBuildColorTexture(&white));
        const uint32_t op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
        const HGrMaterial material = Keep(
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 1));
        const HHandle geometry = (HHandle)dynaset;
        const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        return model;
    }

    // The scene through a 60-degree square view, far plane at 50, mirrored
    // left to right by the view, the projection or neither.
    TestGoldenImage Draw(HGrModel model, bool mirrorView, bool mirrorProjection, const float* clipPlane) {
        const float h = 50.0f * 0.57735027f;
        const float rect[4] = {-h, -h, h, h};
        const float mirrored[4] = {h, -h, -h, h};
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, mirrorProjection ? mirrored : rect, 50.0f);
        const float row0[4] = {mirrorView ? -1.0f : 1.0f, 0, 0, 0};
        const float row1[4] = {0, 1, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrMatrix view;
        GrMatrixFromRows(&view, row0, row1, row2);
        GrTransformLoadMatrix(GR_TRANSFORM_VIEW, &view);

        GrModelAttachFrustum(model);
        GrDeviceSetClipPlanes(m_device, clipPlane ? 1 : 0, clipPlane);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    }
};

uint32_t CountColor(const TestGoldenImage& image, uint32_t argb) {
    return (uint32_t)std::count(image.pixels.begin(), image.pixels.end(), argb);
}

} // namespace

// A mirrored view (a reflection) or a mirrored projection with a clip plane
// draws the mirror image of what the same camera draws unmirrored: the
// frustum keeps the scene, and the clip plane, given in world space, cuts
// the same part of it away.
TEST_F(GrFrustumDrawTest, MirroredCameraWithAClipPlaneDrawsTheMirrorImage) {
    const HGrModel model = Scene();
    // Keeps what lies where x + y / 2 <= 1.37: the green quad loses its right.
    const float clipPlane[4] = {-1, -0.5f, 0, 1.37f};
    const TestGoldenImage whole = Draw(model, false, false, nullptr);
    const TestGoldenImage plain = Draw(model, false, false, clipPlane);
    ASSERT_EQ(DRAW_EDGE * DRAW_EDGE, plain.pixels.size());
    EXPECT_EQ(CountColor(whole, 0xFFFF0000u), CountColor(plain, 0xFFFF0000u));
    EXPECT_GT(CountColor(plain, 0xFFFF0000u), 100u);
    EXPECT_GT(CountColor(plain, 0xFF00FF00u), 100u);
    EXPECT_LT(CountColor(plain, 0xFF00FF00u) + 20, CountColor(whole, 0xFF00FF00u));

    struct Case {
        const char* name;
        bool mirrorView;
        bool mirrorProjection;
    };
    static const Case cases[] = {{"mirrored view", true, false}, {"mirrored projection", false, true}};
    for (const Case& c : cases) {
        const TestGoldenImage mirror = Draw(model, c.mirrorView, c.mirrorProjection, clipPlane);
        // The driver keeps the pixel centres on whole coordinates, as the
        // interface it implements has them: the frame's centre line runs
        // through column 32, and the mirror takes column x to 64 - x. The
        // scene stays clear of column 0, whose image lies off the frame.
        uint32_t differing = 0;
        for (uint32_t y = 0; y < DRAW_EDGE; ++y) {
            differing += mirror.pixels[y * DRAW_EDGE] != BACKGROUND;
            for (uint32_t x = 1; x < DRAW_EDGE; ++x)
                differing += mirror.pixels[y * DRAW_EDGE + x] != plain.pixels[y * DRAW_EDGE + DRAW_EDGE - x];
        }
        EXPECT_EQ(0u, differing) << c.name;
    }
    GrDeviceSetClipPlanes(m_device, 0, nullptr);
}
