// Bounds: construction, the plane, box, cone and ray tests, the view
// frustum test with occluder volumes and its depth key, and the cylinder
// around models.

#include <gtest/gtest.h>

#include "engine/gr/grdynaset.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/tests/grtestmodel.h"
#include "tests/support/grtestdriver.h"

#include <cmath>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The table square root is good to 0.4%.
constexpr float ROOT_TOLERANCE = 0.004f;

void ExpectBound(const GrBound& bound, const float center[3], float radius, const float extent[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(center[axis], bound.m_center[axis]) << "axis " << axis;
        EXPECT_FLOAT_EQ(extent[axis], bound.m_boxExtent[axis]) << "axis " << axis;
    }
    EXPECT_NEAR(radius, bound.m_sphereRadius, radius * ROOT_TOLERANCE);
}

bool IsEmpty(const GrBound& bound) {
    const float* const values = bound.m_center;
    for (int i = 0; i < 7; ++i) {
        if (values[i] != 0.0f)
            return false;
    }
    return true;
}

GrBound MakeBound(float x, float y, float z, float radius, float ex, float ey, float ez) {
    return GrBound{{x, y, z}, radius, {ex, ey, ez}};
}

TEST(GrBoundTest, BuildersGiveTheWorkedNumbers) {
    GrBound bound;
    const float origin[3] = {0, 0, 0};

    // One point: its own centre, nothing around it.
    const float one[3] = {3, -4, 5};
    GrBoundFromPoints(&bound, 1, one, 12);
    ExpectBound(bound, one, 0.0f, origin);
    EXPECT_EQ(0.0f, bound.m_sphereRadius);

    // Two points read through a stride that skips other vertex data.
    const float interleaved[2][5] = {{0, 0, 0, 99, 99}, {2, 4, 6, -99, -99}};
    const float center[3] = {1, 2, 3};
    GrBoundFromPoints(&bound, 2, interleaved, sizeof(interleaved[0]));
    ExpectBound(bound, center, std::sqrt(14.0f), center);

    // The box extent is measured from the centre, the sphere reaches the
    // furthest point, not the furthest box corner.
    const float triangle[3][3] = {{-2, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const float triCenter[3] = {0, 1, 0}, triExtent[3] = {2, 1, 0};
    GrBoundFromPoints(&bound, 3, triangle, 12);
    ExpectBound(bound, triCenter, std::sqrt(5.0f), triExtent);

    GrBound none = MakeBound(1, 2, 3, 4, 5, 6, 7);
    GrBoundFromPoints(&none, 0, nullptr, 12);
    EXPECT_TRUE(IsEmpty(none));

    const float sphere[1][4] = {{0, 0, 0, 2}};
    const float two[3] = {2, 2, 2};
    GrBoundFromSpheres(&bound, 1, sphere);
    ExpectBound(bound, origin, 2 * std::sqrt(3.0f), two);

    const float spheres[2][4] = {{-3, 0, 0, 1}, {3, 1, 0, 2}};
    const float pairCenter[3] = {0.5f, 1, 0}, pairExtent[3] = {4.5f, 2, 2};
    GrBoundFromSpheres(&bound, 2, spheres);
    ExpectBound(bound, pairCenter, std::sqrt(4.5f * 4.5f + 4.0f + 4.0f), pairExtent);

    const float min[3] = {-1, 0, 2}, max[3] = {3, 2, 2};
    const float boxCenter[3] = {1, 1, 2}, boxExtent[3] = {2, 1, 0};
    GrBoundFromBox(&bound, min, max);
    ExpectBound(bound, boxCenter, std::sqrt(5.0f), boxExtent);

    GrBoundClear(&bound);
    EXPECT_TRUE(IsEmpty(bound));
}

TEST(GrBoundTest, BrokenInputIsFatalForBoxesAndEmptyForSpheres) {
    GrBound bound;
    const float min[3] = {0, 0, 0}, max[3] = {NaN, NaN, NaN};
    EXPECT_DEATH(GrBoundFromBox(&bound, min, max),
                 "Assertion: \\(m_sphereRadius \\+ TOLERANCE >= m_boxExtent.x\\) \\|\\| "
                 "\\(m_sphereRadius \\+ TOLERANCE >= m_boxExtent.y\\)");
    const float sphere[1][4] = {{NaN, NaN, NaN, 1}};
    bound = MakeBound(1, 1, 1, 1, 1, 1, 1);
    GrBoundFromSpheres(&bound, 1, sphere);
    EXPECT_TRUE(IsEmpty(bound));
    EXPECT_DEATH(GrBoundFromSpheres(&bound, 0, sphere), "Assertion: count");
}

TEST(GrBoundTest, PlaneBoxConeAndRayQueries) {
    const GrBound bound = MakeBound(1, 2, 3, 2, 1, 1, 1); // box [0,2] x [1,3] x [2,4]
    const float plane[4] = {0, 0, 1, -10};
    EXPECT_FLOAT_EQ(-7.0f, GrBoundPlaneDistance(bound, plane));

    struct BoxCase {
        float min[3], max[3];
        bool overlaps;
    };
    static const BoxCase boxes[] = {
        {{1, 2, 3}, {1.5f, 2.5f, 3.5f}, true}, // inside
        {{-5, -5, -5}, {5, 5, 5}, true},       // around
        {{-1, 1, 2}, {0.5f, 3, 4}, true},      // crossing one face
        {{2, 1, 2}, {3, 3, 4}, false},         // touching a face only
        {{-1, 3, 2}, {2, 5, 4}, false},        // touching another face only
        {{0, 1, 5}, {2, 3, 6}, false},         // apart on z alone
    };
    for (const BoxCase& box : boxes)
        EXPECT_EQ(box.overlaps, GrBoundOverlapsBox(bound, box.min, box.max))
            << box.min[0] << " " << box.max[0];

    // A cone of slope 0.5 along +z from the origin.
    const float apex[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    struct ConeCase {
        float sphere[4];
        bool touches;
    };
    static const ConeCase cones[] = {
        {{0, 0, 8, 0.5f}, true},  // on the axis
        {{0, 2.8f, 4, 1}, true},  // reaching in where the cone is 2 wide
        {{0, 3.3f, 4, 1}, false}, // just beside it
        {{0, 1, 4, 0.1f}, true},  // wholly inside
        {{0, 0, -5, 1}, false},   // behind the apex
        {{0, 0, -0.5f, 1}, true}, // behind, but holding the apex
    };
    for (const ConeCase& cone : cones)
        EXPECT_EQ(cone.touches, GrBoundInCone(cone.sphere, apex, axis, 0.5f)) << cone.sphere[1];

    const float origin[3] = {0, 0, 0}, dir[3] = {0, 0, 1};
    struct RayCase {
        float sphere[4];
        float distance;
    };
    static const RayCase rays[] = {
        {{0, 0, 10, 2}, 8.0f},    // straight ahead
        {{0, 1.6f, 10, 2}, 8.8f}, // entered off centre: 10 - sqrt(4 - 2.56)
        {{0, 0, 1, 2}, 0.0f},     // from inside
        {{0, 0, -1, 2}, 0.0f},    // inside, centre behind
        {{0, 3, 10, 2}, INF},     // passes beside it
        {{0, 0, -10, 2}, INF},    // behind the origin
    };
    for (const RayCase& ray : rays) {
        const float distance = GrSphereRayDistance(ray.sphere, origin, dir);
        if (ray.distance == INF)
            EXPECT_EQ(INF, distance) << ray.sphere[1] << " " << ray.sphere[2];
        else
            EXPECT_NEAR(ray.distance, distance, 0.02f) << ray.sphere[1] << " " << ray.sphere[2];
    }
}

// A box-shaped test volume: |x| and |y| up to 10, far plane at z = 100, the
// near limit farDistance inside it.
constexpr float BOX_PLANES[5][4] = {
    {-1, 0, 0, -10}, {0, -1, 0, -10}, {1, 0, 0, -10}, {0, 1, 0, -10}, {0, 0, 1, -100},
};
constexpr float FAR_DISTANCE = 100.0f;

bool Visible(const GrBound& bound, const float planes[5][4] = BOX_PLANES, float farDistance = FAR_DISTANCE,
             uint32_t occluderCount = 0, const float occluders[][4] = nullptr, float* key = nullptr) {
    float depthKey = -1.0f;
    const bool visible = GrBoundTestFrustum(bound, planes, farDistance, occluderCount, occluders, &depthKey);
    if (!visible) {
        EXPECT_EQ(0.0f, depthKey);
    }
    if (key)
        *key = depthKey;
    return visible;
}

TEST(GrBoundTest, FrustumKeepsWhatReachesInsideAndDropsWhatLiesOutside) {
    // One ulp of the far-plane distance at 101 below the near limit.
    const float belowNear = -1.0f - 1.0f / 131072.0f;
    struct Case {
        const char* name;
        GrBound bound;
        bool visible;
    };
    const Case cases[] = {
        {"inside", MakeBound(0, 0, 50, 1, 0.5f, 0.5f, 0.5f), true},
        {"beyond the far plane", MakeBound(0, 0, 101.5f, 1, 0.5f, 0.5f, 0.5f), false},
        {"straddling the far plane", MakeBound(0, 0, 100.5f, 1, 0.5f, 0.5f, 0.5f), true},
        {"touching the near limit", MakeBound(0, 0, -1, 1, 0.5f, 0.5f, 0.5f), true},
        {"just short of the near limit", MakeBound(0, 0, belowNear, 1, 0.5f, 0.5f, 0.5f), false},
        {"outside the x0 side", MakeBound(-11.5f, 0, 50, 1, 0.5f, 0.5f, 0.5f), false},
        {"straddling the x0 side", MakeBound(-10.5f, 0, 50, 1, 0.5f, 0.5f, 0.5f), true},
        {"outside the x1 side", MakeBound(11.5f, 0, 50, 1, 0.5f, 0.5f, 0.5f), false},
        {"straddling the x1 side", MakeBound(10.5f, 0, 50, 1, 0.5f, 0.5f, 0.5f), true},
        {"outside the y0 side", MakeBound(0, -11.5f, 50, 1, 0.5f, 0.5f, 0.5f), false},
        {"outside the y1 side", MakeBound(0, 11.5f, 50, 1, 0.5f, 0.5f, 0.5f), false},
        {"around the whole volume", MakeBound(0, 0, 50, 200, 100, 100, 100), true},
        // The sphere reaches in, its flat box stays outside: the box test of
        // each straddled plane decides.
        {"flat box beside the x0 side", MakeBound(-11.5f, 0, 50, 2, 1.4f, 1.4f, 0.1f), false},
        {"flat box beside the y1 side", MakeBound(0, 11.5f, 50, 2, 1.4f, 1.4f, 0.1f), false},
        {"flat box beyond the far plane", MakeBound(0, 0, 101.5f, 2, 1.4f, 1.4f, 0.1f), false},
        {"flat box into the x0 side", MakeBound(-11.3f, 0, 50, 2, 1.4f, 1.4f, 0.1f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.visible, Visible(c.bound)) << c.name;
}

TEST(GrBoundTest, FrustumBoxTestCullsASphereCrossingATiltedSide) {
    // Side 0 at 45 degrees through the z axis; the others far away.
    const float s = std::sqrt(0.5f);
    const float planes[5][4] = {
        {-s, -s, 0, 0}, {0, -1, 0, -100}, {1, 0, 0, -100}, {0, 1, 0, -100}, {0, 0, 1, -100}};
    // A unit cube whose centre lies d0 outside plane 0: its sphere (radius
    // sqrt 3) crosses the plane for every d0 below 1.73, its box only while
    // d0 stays under the half diagonal sqrt 2.
    struct Case {
        float d0;
        bool visible;
    };
    static const Case cases[] = {{1.3f, true}, {1.6f, false}, {1.9f, false}, {0.5f, true}};
    for (const Case& c : cases) {
        const float t = c.d0 * s; // x = y = -t
        const GrBound bound = MakeBound(-t, -t, 0, std::sqrt(3.0f), 1, 1, 1);
        EXPECT_EQ(c.visible, Visible(bound, planes, 200.0f)) << c.d0;
    }
}

TEST(GrBoundTest, OccluderVolumesHideSpheresWhollyInsideOne) {
    // Volumes open towards -z: x in [-8, -2] and x in [2, 8], |y| <= 5, z <= 80.
    const float occluders[10][4] = {
        {-1, 0, 0, -8}, {1, 0, 0, 2},  {0, -1, 0, -5}, {0, 1, 0, -5}, {0, 0, 1, -80},
        {-1, 0, 0, 2},  {1, 0, 0, -8}, {0, -1, 0, -5}, {0, 1, 0, -5}, {0, 0, 1, -80},
    };
    struct Case {
        const char* name;
        float x, z;
        bool visible;
    };
    static const Case cases[] = {
        {"inside the first", -5, 50, false},   {"inside the second", 5, 50, false},
        {"crossing an edge", -2.5f, 50, true}, {"crossing the last plane", -5, 79.5f, true},
        {"between the two", 0, 50, true},      {"beside them", 9, 50, true},
    };
    for (const Case& c : cases) {
        const GrBound bound = MakeBound(c.x, 0, c.z, 1, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(c.visible, Visible(bound, BOX_PLANES, FAR_DISTANCE, 10, occluders)) << c.name;
        // Without the occluders the same sphere is in view.
        EXPECT_TRUE(Visible(bound, BOX_PLANES, FAR_DISTANCE, 0, occluders)) << c.name;
    }
}

TEST(GrBoundTest, DepthKeyMeasuresTheNearestPointFromTheNearLimit) {
    struct Case {
        float z, radius, farDistance, key;
    };
    static const Case cases[] = {
        {50, 1, FAR_DISTANCE, 0.490498046875f}, // 49 / 100 of the depth
        {1, 1, FAR_DISTANCE, 0.0009765625f},    // touching the near limit: the bias alone
        {100, 0, FAR_DISTANCE, 1.0f},           // on the far plane
        {-1, 1, FAR_DISTANCE, -0.01900390625f}, // nearer than the limit: the caller clamps
        {100, 0, 0.0f, 0.0009765625f},          // no depth: 0 / 0 is not a number
        {50, 1, INF, 0.0009765625f},            // endless depth: inf / inf
    };
    for (const Case& c : cases) {
        float key = -1.0f;
        ASSERT_TRUE(
            Visible(MakeBound(0, 0, c.z, c.radius, 0, 0, 0), BOX_PLANES, c.farDistance, 0, nullptr, &key))
            << c.z;
        EXPECT_FLOAT_EQ(c.key, key) << c.z << " " << c.farDistance;
    }
}

TEST(GrBoundTest, FrustumRefusesABoxWiderThanItsSphere) {
    float key;
    EXPECT_DEATH(
        GrBoundTestFrustum(MakeBound(0, 0, 50, 0.5f, 1, 1, 1), BOX_PLANES, FAR_DISTANCE, 0, nullptr, &key),
        "Assertion: minBoxDist <= m_sphereRadius");
}

// Two quads of side 2 (bound radius about 1.41), one at (10, 0, 5) and one
// at (0, -20, -3) beside an empty dynamic set, around the axis through the
// origin.
TEST(GrBoundCalcBoxTest, CylinderHoldsEverySubmodelSphere) {
    const HGrDevice device = grtest::CreateDevice();
    ASSERT_TRUE(GrDeviceValidate(device));
    {
        grtest::CTestModelScene scene;
        const HGrMaterial material = scene.Material(1);
        const HGrModel first = scene.Placed(material, 10, 0, 5);
        const HGrModel second = scene.Placed(material, 0, -20, -3);
        // An empty set far off: its bound has radius 0 and adds nothing.
        const HGrDynaset empty = GrDynasetCreate(GR_FVF_POSITION, 0);
        const HHandle geometry[2] = {(HHandle)scene.Quad(), (HHandle)empty};
        const HGrMaterial materials[2] = {material, material};
        const HGrModel third = GrModelCreate(2, geometry, materials, nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        const float far[3] = {500, 500, 500};
        GrTransformTranslate(GR_TRANSFORM_WORLD, far);
        GrModelSetTransform(third, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);

        const HGrModel models[3] = {first, second, third};
        const float origin[2] = {0, 0};
        float radius = -1, zRange[2] = {0, 0};
        GrBoundCalcBox(2, models, origin, &radius, zRange);
        const float r = IGrModelFromHandle(second)->m_submodel[0].bound.m_sphereRadius;
        EXPECT_NEAR(1.414f, r, 0.01f);
        EXPECT_EQ(20 + r, radius);
        EXPECT_EQ(-3 - r, zRange[0]);
        EXPECT_EQ(5 + r, zRange[1]);

        // The third model's quad (at 500, 500, 500) counts, its empty set
        // does not.
        IGrModelFromHandle(third)->UpdateCombiner();
        ASSERT_EQ(0.0f, IGrModelFromHandle(third)->m_submodel[1].bound.m_sphereRadius);
        GrBoundCalcBox(3, models, origin, &radius, zRange);
        EXPECT_FLOAT_EQ(std::sqrt(2.0f) * 500 + r, radius);
        EXPECT_EQ(500 + r, zRange[1]);

        // No models, or none with a bound: radius 0 and an empty range.
        GrBoundCalcBox(0, nullptr, origin, &radius, zRange);
        EXPECT_EQ(0.0f, radius);
        EXPECT_EQ(INF, zRange[0]);
        EXPECT_EQ(-INF, zRange[1]);
        HandleClose((HHandle)third);
        HandleClose((HHandle)empty);
    }
    HandleCloseSafe((HHandle)device);
}

} // namespace
