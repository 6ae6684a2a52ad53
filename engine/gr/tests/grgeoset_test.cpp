// Geosets: creation and groups, index replacement, the driver's read-back,
// the combiner's steps and the ray, cone and cylinder queries.

#include <gtest/gtest.h>

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"

#include "base/os/core/mem.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using grtest::GetDriver;

constexpr uint32_t P = GR_FVF_POSITION;
// Adds one group word, so such a vertex is four 32-bit words, or 16 bytes, against 12 for P.
constexpr uint32_t PG = GR_FVF_POSITION | GR_FVF_GROUP;
// Lies beyond every mesh used with it, so a query that hits nothing leaves exactly this value
// behind.
constexpr float FAR = 100.0f;

// Three floats with no padding, the same bytes as a vertex of format P; vectors of Vec are handed
// to the geoset calls as vertex data and copied by size.
struct Vec {
    float x, y, z;
};

// A quad of two triangles facing the origin side along +z: at z = 5, and
// sloped as z = 5 + y. Both span x and y from -2 to 2.
const std::vector<Vec> WALL = {{-2, -2, 5}, {-2, 2, 5}, {2, 2, 5}, {2, -2, 5}};
// The height follows y, 3 at y = -2 and 7 at y = 2, so the distance of a hit tells which part of
// the surface was met.
const std::vector<Vec> SLOPE = {{-2, -2, 3}, {-2, 2, 7}, {2, 2, 7}, {2, -2, 3}};
// Both triangles share the diagonal from vertex 0 to vertex 2. The first covers the half where y
// is above x, the second the half below. Their winding makes them face -z, towards a ray
// travelling along +z; reversing the order would turn them into back faces.
const std::vector<uint16_t> QUAD = {0, 1, 2, 0, 2, 3};
// One triangle in the plane x = y, seen edge-on along z.
const std::vector<Vec> EDGE_ON = {{-1, -1, 2}, {1, 1, 2}, {0, 0, 6}};
const std::vector<uint16_t> TRIANGLE = {0, 1, 2};
// A triangle without area: a segment across the axis at z = 5.
const std::vector<Vec> SEGMENT = {{-2, 0, 5}, {2, 0, 5}, {0, 0, 5}};

// Flags 0 hands over neither block, so callers may pass temporaries. The caller closes the handle.
HGrGeoset Make(const std::vector<Vec>& vertices, const std::vector<uint16_t>& indices) {
    return GrGeosetCreate((uint32_t)vertices.size(), P, vertices.data(), (uint32_t)indices.size(),
                          indices.data(), 0);
}

// Positions with group words, group g holding counts[g] consecutive vertices
// on the line x = vertex number.
std::vector<uint32_t> GroupedVertices(const std::vector<uint32_t>& counts) {
    // Counts {2, 3} give five vertices with x from 0 to 4 and group words 0, 0, 1, 1, 1. The
    // vertex number runs on across groups, which lets a test recognise a vertex by its x.
    std::vector<uint32_t> words;
    uint32_t vertex = 0;
    for (uint32_t group = 0; group < counts.size(); ++group) {
        for (uint32_t i = 0; i < counts[group]; ++i, ++vertex) {
            const float position[3] = {(float)vertex, 0, 0};
            uint32_t bits[3];
            // Carries the floats over as raw bits, because positions and integer group words share
            // one array of 32-bit words.
            memcpy(bits, position, sizeof(bits));
            words.insert(words.end(), {bits[0], bits[1], bits[2], group});
        }
    }
    return words;
}

HGrGeoset MakeGrouped(const std::vector<uint32_t>& counts) {
    // The words live until this function returns, so the geoset has to hold its own copy; flags 0
    // leaves the block with the caller.
    const std::vector<uint32_t> words = GroupedVertices(counts);
    return GrGeosetCreateGrouped((uint32_t)words.size() / 4, PG, words.data(), 0, nullptr,
                                 (uint32_t)counts.size(), nullptr, 0, nullptr, 0);
}

const CIGrGeoset* Object(HGrGeoset geoset) {
    // The static_cast is sound because the lookup is asked for a geoset and stops on an object of
    // another type. The tests use the pointer while the handle is open and do not release it.
    return static_cast<const CIGrGeoset*>(IGrGeometryFromHandle((HHandle)geoset, DDI_ID_GEOSET));
}

// Flags 0 fits a matrix whose 3x3 part is the identity: nothing but the last column has an effect.
GrMatrix Translation(float x, float y, float z) {
    return GrMatrix{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}, 0};
}

class GrGeosetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_deviceId = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // Drops whatever the driver recorded while the device was set up, so each test starts with
        // an empty record.
        GetDriver().Clear();
    }
    void TearDown() override { HandleCloseSafe((HHandle)m_device); }

    // The geoset ids whose release reached the driver at the next flush.
    std::vector<uint32_t> FlushReleases() {
        // Clearing first limits the result to releases that this flush sends; records from earlier
        // flushes would otherwise be counted again.
        GetDriver().Clear();
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> ids;
        for (const grtest::Record& r : GetDriver().OfType(DDI_CMD_RELEASE)) {
            EXPECT_EQ(DDI_ID_GEOSET, r.Payload<DdiCmdRelease>().type);
            ids.push_back(r.Payload<DdiCmdRelease>().id);
        }
        return ids;
    }

    HGrDevice m_device = nullptr;
    uint32_t m_deviceId = 0;
};

// ---------------------------------------------------------------------------
// Queries

enum EMesh { MESH_WALL, MESH_SLOPE, MESH_EDGE_ON, MESH_SEGMENT };
// Rays and cones go through the same function with size as the slope, a ray being a cone of slope
// 0. The cylinder has its own function and takes size as its radius.
enum EKind { KIND_RAY, KIND_CONE, KIND_CYLINDER };

struct QueryCase {
    const char* title;
    EMesh mesh;
    EKind kind;
    float size; // slope or radius
    Vec origin;
    Vec dir;
    // Goes in as *dist. A hit has to be nearer than this to count, and after a miss *dist still
    // holds it.
    float limit;
    bool lowered;
    float dist; // *dist afterwards
};

// A cone's radius is its slope times the distance: from x = 3 the wall's edge is 1 away, and at
// distance 5 slope 0.3 gives 1.5, which reaches it, while 0.15 gives 0.75. On the slope the first
// contact lies below the axis: radius 1 meets z = 5 + y at y = -1, so at 4, and slope 0.1 solves z
// = 5 - 0.1 z, which gives 5 / 1.1.
const QueryCase QUERY_CASES[] = {
    {"ray hits the wall", MESH_WALL, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, FAR, true, 5},
    {"ray along the shared edge", MESH_WALL, KIND_RAY, 0, {1, 1, 0}, {0, 0, 1}, FAR, true, 5},
    {"slanted ray", MESH_WALL, KIND_RAY, 0, {0, 0, 0}, {0.28f, 0, 0.96f}, FAR, true, 5 / 0.96f},
    {"ray beside the wall", MESH_WALL, KIND_RAY, 0, {3, 0, 0}, {0, 0, 1}, FAR, false, FAR},
    {"ray pointing away", MESH_WALL, KIND_RAY, 0, {0, 0, 0}, {0, 0, -1}, FAR, false, FAR},
    {"ray from behind meets the back faces", MESH_WALL, KIND_RAY, 0, {0, 0, 10}, {0, 0, -1}, FAR, false, FAR},
    {"every vertex beyond the limit", MESH_WALL, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, 4, false, 4},
    {"a hit at the limit does not lower it", MESH_WALL, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, 5, false, 5},
    {"a hit beyond the limit never replaces it", MESH_SLOPE, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, 4, false, 4},
    {"ray hits the slope", MESH_SLOPE, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, FAR, true, 5},
    {"ray grazing an edge-on triangle: its lowest z",
     MESH_EDGE_ON,
     KIND_RAY,
     0,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     2},
    {"narrow cone through the wall", MESH_WALL, KIND_CONE, 0.1f, {0, 0, 0}, {0, 0, 1}, FAR, true, 5},
    {"cone touching the wall's edge", MESH_WALL, KIND_CONE, 0.3f, {3, 0, 0}, {0, 0, 1}, FAR, true, 5},
    {"cone short of the wall's edge", MESH_WALL, KIND_CONE, 0.15f, {3, 0, 0}, {0, 0, 1}, FAR, false, FAR},
    {"cone meets the slope below its axis",
     MESH_SLOPE,
     KIND_CONE,
     0.1f,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     5 / 1.1f},
    {"cone from behind", MESH_WALL, KIND_CONE, 0.5f, {0, 0, 10}, {0, 0, -1}, FAR, false, FAR},
    {"wide cone holds a whole triangle: its lowest vertex",
     MESH_SLOPE,
     KIND_CONE,
     2,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     3},
    {"cylinder grazing the wall's edge", MESH_WALL, KIND_CYLINDER, 1, {3, 0, 0}, {0, 0, 1}, FAR, true, 5},
    {"cylinder just short of the edge",
     MESH_WALL,
     KIND_CYLINDER,
     0.99f,
     {3, 0, 0},
     {0, 0, 1},
     FAR,
     false,
     FAR},
    {"cylinder meets the slope below its axis",
     MESH_SLOPE,
     KIND_CYLINDER,
     1,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     4},
    {"cylinder holds a whole triangle: its lowest vertex",
     MESH_SLOPE,
     KIND_CYLINDER,
     10,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     3},
    {"cylinder across a triangle without area",
     MESH_SEGMENT,
     KIND_CYLINDER,
     1,
     {0, 0, 0},
     {0, 0, 1},
     FAR,
     true,
     5},
    {"ray through a triangle without area", MESH_SEGMENT, KIND_RAY, 0, {0, 0, 0}, {0, 0, 1}, FAR, false, FAR},
    {"cylinder from behind", MESH_SLOPE, KIND_CYLINDER, 10, {0, 0, 10}, {0, 0, -1}, FAR, false, FAR},
};

TEST_F(GrGeosetTest, RayConeAndCylinderQueries) {
    // The order must follow EMesh, because each case uses its mesh value as an index into this
    // array.
    const HGrGeoset meshes[] = {Make(WALL, QUAD), Make(SLOPE, QUAD), Make(EDGE_ON, TRIANGLE),
                                Make(SEGMENT, TRIANGLE)};
    for (const QueryCase& c : QUERY_CASES) {
        SCOPED_TRACE(c.title);
        const HGrGeoset mesh = meshes[c.mesh];
        const float origin[3] = {c.origin.x, c.origin.y, c.origin.z};
        const float dir[3] = {c.dir.x, c.dir.y, c.dir.z};
        float dist = c.limit;
        // For a ray size is 0, so the one call serves both rays and cones.
        const bool lowered = c.kind == KIND_CYLINDER
                                 ? GrGeosetIntersectCylinder(mesh, origin, dir, c.size, &dist)
                                 : GrGeosetIntersectRay(mesh, origin, dir, c.size, &dist);
        EXPECT_EQ(c.lowered, lowered);
        // The tolerance covers quotients such as 5 / 0.96 and 5 / 1.1, which float arithmetic does
        // not reach exactly.
        EXPECT_NEAR(c.dist, dist, 1e-4f);
        if (!c.lowered) {
            EXPECT_EQ(c.limit, dist); // untouched, bit for bit
        }
    }
    for (const HGrGeoset mesh : meshes)
        HandleClose((HHandle)mesh);
}

TEST_F(GrGeosetTest, QueriesReadOnlyWholeTrianglesOfPlacedVertices) {
    // A trailing index pair, and indices past the vertices, name no triangle.
    const HGrGeoset geoset = Make(WALL, {0, 1, 9, 3, 2, 1, 0, 2});
    // The list splits into (0, 1, 9), (3, 2, 1) and a leftover pair. The first names a vertex that
    // does not exist. The second is whole but wound the other way, so this ray meets its back and
    // passes through.
    const float origin[3] = {0, 0, 0};
    const float dir[3] = {0, 0, 1};
    float dist = FAR;
    EXPECT_FALSE(GrGeosetIntersectRay(geoset, origin, dir, 0, &dist));

    // Only the used vertices are placed: a triangle using vertex 3 drops out.
    const std::vector<uint16_t> quad = QUAD;
    // The same six indices with three used vertices: (0, 1, 2) survives, while (0, 2, 3) needs
    // vertex 3, which is no longer placed.
    GrGeosetSetIndices(geoset, 6, quad.data(), 3, 0);
    // The point (1, -1) lies below the diagonal, inside the dropped triangle alone, and (-1, 1)
    // lies inside the remaining one. Both misses leave dist at FAR, so the same variable serves
    // the later hit.
    const float lowerRight[3] = {1, -1, 0};
    EXPECT_FALSE(GrGeosetIntersectRay(geoset, lowerRight, dir, 0, &dist));
    const float upperLeft[3] = {-1, 1, 0};
    EXPECT_TRUE(GrGeosetIntersectRay(geoset, upperLeft, dir, 0, &dist));
    EXPECT_EQ(5.0f, dist);
    HandleClose((HHandle)geoset);
}

TEST_F(GrGeosetTest, IntersectionTakesEachGroupThroughItsMatrix) {
    // Two groups of the same quad at z = 50; group 1 is drawn 45 nearer.
    std::vector<uint32_t> words = GroupedVertices({4, 4});
    // Overwrites the three position words and leaves the fourth, so each vertex keeps the group
    // word GroupedVertices gave it.
    for (uint32_t v = 0; v < 8; ++v)
        memcpy(&words[4 * v], &WALL[v % 4], sizeof(Vec));
    for (uint32_t v = 0; v < 8; ++v) {
        const float z = 50;
        memcpy(&words[4 * v + 2], &z, sizeof(z));
    }
    // The second half repeats the first with 4 added, which is the same quad drawn from group 1's
    // vertices.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // No counts are passed, so each group uses one entry of this list: group 0 takes matrix 0 and
    // group 1 takes matrix 1.
    const uint32_t transforms[2] = {0, 1};
    const HGrGeoset geoset =
        GrGeosetCreateGrouped(8, PG, words.data(), 12, indices.data(), 2, nullptr, 2, transforms, 0);
    const CIGrGeoset* const object = Object(geoset);
    EXPECT_EQ(2u, IGrGeosetGetMatrixCount(object));

    const float origin[3] = {0, 0, 0};
    const float dir[3] = {0, 0, 1};
    // One matrix for each entry that IGrGeosetGetMatrixCount reports. Group 0 stays at 50 and
    // group 1 moves to 50 - 45 = 5, and the nearer hit must win although its triangles come later.
    const GrMatrix placed[2] = {Translation(0, 0, 0), Translation(0, 0, -45)};
    float dist = FAR;
    EXPECT_TRUE(IGrGeosetIntersectRay(object, placed, origin, dir, 0, &dist));
    EXPECT_EQ(5.0f, dist);
    // The public query takes every group through the world transform.
    dist = FAR;
    // Here both groups get the same matrix, so both quads sit at 50 and the group split makes no
    // difference.
    EXPECT_TRUE(GrGeosetIntersectRay(geoset, origin, dir, 0, &dist));
    EXPECT_EQ(50.0f, dist);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Moves the quads to 50 - 30 = 20. The push before and the pop after keep this matrix from
    // reaching later queries.
    const GrMatrix nearer = Translation(0, 0, -30);
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &nearer);
    dist = FAR;
    EXPECT_TRUE(GrGeosetIntersectCylinder(geoset, origin, dir, 0.5f, &dist));
    EXPECT_EQ(20.0f, dist);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose((HHandle)geoset);
}

TEST_F(GrGeosetTest, CollectionAppendsStoredPositionsOfTouchedTriangles) {
    const HGrGeoset geoset = Make(WALL, QUAD);
    struct Case {
        Vec origin;
        float dirZ;
        float radius;
        std::vector<uint32_t> vertices; // expected, in index order
    };
    // The ray through (0, 0) lies on the shared diagonal and touches both triangles. With radius
    // 1, the axis at (0.5, -0.5) is 0.71 from the diagonal and also reaches both, while the one at
    // (1.5, -1.5) is 2.12 away and reaches just the lower one.
    const Case cases[] = {
        {{1, -1, 0}, 1, 0, {0, 2, 3}},
        {{-1, 1, 0}, 1, 0, {0, 1, 2}},
        {{0, 0, 0}, 1, 0, {0, 1, 2, 0, 2, 3}},
        {{0.5f, -0.5f, -20}, 1, 1, {0, 1, 2, 0, 2, 3}},
        {{1.5f, -1.5f, -20}, 1, 1, {0, 2, 3}},
        {{5, 5, 0}, 1, 1, {}},
        {{0, 0, 10}, -1, 1, {}}, // the back faces
    };
    // Positions come back as stored, whatever the world transform.
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The x and y shift runs along the diagonal, so the diagonal stays on x = y and the cases hold
    // as if the quad had not moved. The expected positions below are the unshifted ones from WALL.
    const GrMatrix shifted = Translation(0.25f, 0.25f, 1);
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &shifted);
    for (const Case& c : cases) {
        TArray<Coord3f> out;
        out.Add(Coord3f{7, 7, 7}); // kept: the collection appends
        const float origin[3] = {c.origin.x, c.origin.y, c.origin.z};
        const float dir[3] = {0, 0, c.dirZ};
        GrGeosetCollectTriangles(geoset, origin, dir, c.radius, &out);
        // Stops the test on a wrong count, since the loop below reads out up to that many entries.
        ASSERT_EQ(1 + c.vertices.size(), out.Count());
        EXPECT_EQ(7.0f, out[0].x);
        for (uint32_t i = 0; i < c.vertices.size(); ++i) {
            EXPECT_EQ(WALL[c.vertices[i]].x, out[1 + i].x);
            EXPECT_EQ(WALL[c.vertices[i]].y, out[1 + i].y);
            EXPECT_EQ(WALL[c.vertices[i]].z, out[1 + i].z);
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose((HHandle)geoset);
}

// The back-face ray hits exactly what the plain ray passes through from the
// other side, with the same distances and limits.
TEST_F(GrGeosetTest, BackFaceRayHitsOnlyTrianglesFacingAway) {
    // The mesh field of the cases below is a plain index into this pair: 0 is the wall and 1 the
    // slope.
    const HGrGeoset meshes[] = {Make(WALL, QUAD), Make(SLOPE, QUAD)};
    struct Case {
        const char* title;
        uint32_t mesh;
        Vec origin;
        float dirZ;
        float slope;
        float limit;
        bool front; // the plain ray's answer
        bool back;  // the back-face ray's answer
        float dist;
    };
    // From behind, the slope at y = 1 stands at z = 6, so a ray starting at 20 travels 14. The
    // cone at x = 3 has radius 0.5 * 5 = 2.5 when it reaches the wall, enough to cover the gap of
    // 1.
    const Case cases[] = {
        {"wall from the front", 0, {0, 0, 0}, 1, 0, FAR, true, false, 5},
        {"wall from behind", 0, {0, 0, 10}, -1, 0, FAR, false, true, 5},
        {"wall from behind, short of it", 0, {0, 0, 10}, -1, 0, 4, false, false, 4},
        {"slope from behind", 1, {0, 1, 20}, -1, 0, FAR, false, true, 14},
        {"cone from behind", 0, {3, 0, 10}, -1, 0.5f, FAR, false, true, 5},
        {"beside the wall", 0, {3, 0, 10}, -1, 0, FAR, false, false, FAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const float origin[3] = {c.origin.x, c.origin.y, c.origin.z};
        const float dir[3] = {0, 0, c.dirZ};
        // Each query gets its own distance, because a hit by the first would lower the limit for
        // the second.
        float front = c.limit;
        EXPECT_EQ(c.front, GrGeosetIntersectRay(meshes[c.mesh], origin, dir, c.slope, &front));
        float back = c.limit;
        EXPECT_EQ(c.back, GrGeosetIntersectRayBack(meshes[c.mesh], origin, dir, c.slope, &back));
        // Checks the distance of the query that hit; when neither does, the plain ray's value must
        // still be the limit.
        EXPECT_NEAR(c.dist, c.back ? back : front, 1e-4f);
    }
    for (const HGrGeoset mesh : meshes)
        HandleClose((HHandle)mesh);
}

// The triangles under a ray within a distance along it, 0 for any distance,
// measured through the world transform while positions come back stored.
TEST_F(GrGeosetTest, NearestPointCollectsTrianglesWithinTheDistance) {
    const HGrGeoset geoset = Make(WALL, QUAD);
    struct Case {
        float maxDist;
        float worldZ; // the world transform's shift along the ray
        uint32_t triangles;
    };
    // The wall is 5 away, and a distance of exactly 5 still counts, unlike the limit of the
    // intersection queries. With a shift of 1 it is 6 away, so 5 finds nothing and 6 finds both
    // triangles.
    const Case cases[] = {
        {0, 0, 2}, {4.9f, 0, 0}, {5, 0, 2}, {6, 0, 2}, {5, 1, 0}, {6, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxDist << " " << c.worldZ);
        GrTransformPush(GR_TRANSFORM_WORLD);
        const GrMatrix shifted = Translation(0, 0, c.worldZ);
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &shifted);
        TArray<Coord3f> out;
        const float origin[3] = {0, 0, 0};
        const float dir[3] = {0, 0, 1};
        GrGeosetNearestPoint(geoset, origin, dir, c.maxDist, &out);
        // Popped before the checks, so a failing ASSERT cannot leave the shifted world matrix on
        // the stack for later tests.
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        ASSERT_EQ(3 * c.triangles, out.Count());
        // The ray runs through the shared diagonal, so a hit brings two triangles, or six
        // positions. They keep z = 5 even in the case where the world transform puts the wall at
        // 6.
        for (uint32_t i = 0; i < out.Count(); ++i)
            EXPECT_EQ(5.0f, out[i].z);
    }
    HandleClose((HHandle)geoset);
}

TEST(GrGeosetMathTest, CrossProductMayWriteOverItsInput) {
    float a[3] = {1, 0, 0};
    const float b[3] = {0, 1, 0};
    // The output is also the first operand, so the components of a must be read before they are
    // overwritten; writing a[0] early would spoil the other two. The call returns its output
    // pointer.
    EXPECT_EQ(a, MathCross(a, a, b));
    EXPECT_EQ(0.0f, a[0]);
    EXPECT_EQ(0.0f, a[1]);
    EXPECT_EQ(1.0f, a[2]);
    const float c[3] = {2, 3, 4};
    const float d[3] = {5, 6, 7};
    float out[3];
    // Worked out: 3 * 7 - 4 * 6 = -3, 4 * 5 - 2 * 7 = 6 and 2 * 6 - 3 * 5 = -3.
    MathCross(out, c, d);
    EXPECT_EQ(-3.0f, out[0]);
    EXPECT_EQ(6.0f, out[1]);
    EXPECT_EQ(-3.0f, out[2]);
}

// ---------------------------------------------------------------------------
// Creation and groups

TEST_F(GrGeosetTest, GroupWordsCountTheGroupsAndTheTransformListCoversThemAll) {
    // Group words 0, 0, 1, 1, 1 give runs of 2 and 3 vertices.
    const std::vector<uint32_t> words = GroupedVertices({2, 3});
    // The counts add up to 2, which sets how long the transform list must be, even though just one
    // entry is passed with it.
    const uint32_t counts[2] = {1, 1};
    const uint32_t transforms[1] = {3}; // one entry given, the list still has two
    const HGrGeoset geoset =
        GrGeosetCreateGrouped(5, PG, words.data(), 0, nullptr, 2, counts, 1, transforms, 0);
    const CIGrGeoset* const object = Object(geoset);
    EXPECT_EQ(2u, IGrGeosetGetGroupCount(object));
    EXPECT_EQ(5u, IGrGeosetGetVertexCount(object));
    // The matrix count is the highest entry plus one, 3 + 1 = 4, not the number of groups or
    // entries.
    EXPECT_EQ(4u, IGrGeosetGetMatrixCount(object));
    const uint32_t* groupCounts;
    const uint32_t* list;
    IGrGeosetGetGroupTransforms(object, &groupCounts, &list);
    EXPECT_EQ(1u, groupCounts[1]);
    EXPECT_EQ(3u, list[0]);
    // The entry that was not given is filled with 0, so group 1 uses matrix 0.
    EXPECT_EQ(0u, list[1]);

    GrBound bounds[2];
    // The array needs room for one bound per group. The x values are the vertex numbers: 0 and 1
    // give centre 0.5 and half extent 0.5, and 2 to 4 give centre 3 and half extent 1.
    IGrGeosetGetGroupBounds(object, bounds);
    EXPECT_EQ(0.5f, bounds[0].m_center[0]); // vertices 0 and 1
    EXPECT_EQ(0.5f, bounds[0].m_boxExtent[0]);
    EXPECT_EQ(3.0f, bounds[1].m_center[0]); // vertices 2 to 4
    EXPECT_EQ(1.0f, bounds[1].m_boxExtent[0]);
    HandleClose((HHandle)geoset);

    // Without group words there is one group of every vertex, all defaults.
    const HGrGeoset plain = Make(WALL, QUAD);
    EXPECT_EQ(1u, IGrGeosetGetGroupCount(Object(plain)));
    EXPECT_EQ(1u, IGrGeosetGetMatrixCount(Object(plain)));
    EXPECT_EQ(6u, IGrGeosetGetIndexCount(Object(plain)));
    HandleClose((HHandle)plain);
}

TEST_F(GrGeosetTest, CreationPreconditionsAreFatal) {
    const std::vector<uint32_t> words = GroupedVertices({1, 1});
    // Gives group 1 no transforms at all; each group needs at least one.
    const uint32_t zero[2] = {1, 0};
    EXPECT_DEATH(GrGeosetCreateGrouped(4, P, WALL.data(), 0, nullptr, 2, nullptr, 0, nullptr, 0),
                 "Assertion: \\(groupCount <= 1\\) \\|\\| \\(vertexFvf & GR_FVF_GROUP\\)");
    EXPECT_DEATH(GrGeosetCreate(4, GR_FVF_NORMAL, WALL.data(), 0, nullptr, 0),
                 "Assertion: vertexFvf & GR_FVF_POSITION");
    // The vertices hold group words 0 and 1, but one group is declared, so word 1 is out of range.
    EXPECT_DEATH(GrGeosetCreateGrouped(2, PG, words.data(), 0, nullptr, 1, nullptr, 0, nullptr, 0),
                 "Assertion: group < groupCount");
    EXPECT_DEATH(GrGeosetCreateGrouped(2, PG, words.data(), 0, nullptr, 2, zero, 0, nullptr, 0),
                 "Assertion: geo->groupTransformCount\\[group\\]");
    // The groups' runs must lie within the transform list.
    const uint32_t tooMany[2] = {1, 2};
    // The runs need 1 + 2 = 3 entries and the list is said to have 2.
    EXPECT_DEATH(GrGeosetCreateGrouped(2, PG, words.data(), 0, nullptr, 2, tooMany, 2, nullptr, 0),
                 "Assertion: entriesUsed <= entries");
    // A handed-over block must hold what it is said to hold.
    void* const small = MEM_ALLOC(4);
    // Four bytes hold two 16-bit indices, far fewer than the 1000 claimed.
    EXPECT_DEATH(GrGeosetCreate(4, P, WALL.data(), 1000, (const uint16_t*)small, GR_GEOSET_TAKE_INDICES),
                 "Assertion: m_alloc >= m_count");
    // The handover happened in the death test's child process, so in this process the block still
    // belongs to the test and has to be freed here.
    MemFree(small);
    EXPECT_DEATH(GrGeosetSetIndices(nullptr, 0, nullptr, 0, 0), "Assertion: ptr");
    EXPECT_DEATH(GrGeosetCloneWithIndices(nullptr, 0, nullptr, 0), "Assertion: sourcePtr");
}

TEST_F(GrGeosetTest, SetIndicesKeepsTheGroupsThatHoldTheUsedVertices) {
    const HGrGeoset geoset = MakeGrouped({10, 10, 10});
    const CIGrGeoset* const object = Object(geoset);
    EXPECT_EQ(3u, IGrGeosetGetGroupCount(object));
    struct Case {
        uint32_t used;
        uint32_t groups;
    };
    // A used count that ends exactly on a group boundary still keeps the next group: 10 gives two
    // groups, while 9 gives one. With 30 there is no further group, so the result stays at three,
    // and 0 still leaves one.
    const Case cases[] = {{5, 1}, {10, 2}, {15, 2}, {25, 3}, {30, 3}, {0, 1}, {29, 3}, {9, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    for (const Case& c : cases) {
        // The counts go up as well as down from case to case, so a small used count must not
        // discard the vertices or groups behind it.
        GrGeosetSetIndices(geoset, 3, indices, c.used, 0);
        EXPECT_EQ(c.groups, IGrGeosetGetGroupCount(object)) << c.used;
        EXPECT_EQ(c.used, IGrGeosetGetVertexCount(object));
    }
    // The bound is the 30 vertices stored at creation, not the 9 used by the last case.
    EXPECT_DEATH(GrGeosetSetIndices(geoset, 3, indices, 31, 0),
                 "Assertion: usedVertexCount <= old.m_vertexCount");
    HandleClose((HHandle)geoset);
}

TEST_F(GrGeosetTest, CloneKeepsTheSourcesGroupsAndUsedVerticesWithItsOwnIndices) {
    const HGrGeoset source = MakeGrouped({10, 10, 10});
    const uint16_t first[3] = {0, 1, 2};
    // Cuts the source down to five used vertices, and so to one group, before it is cloned; the
    // clone must take over that state.
    GrGeosetSetIndices(source, 3, first, 5, 0);
    // Several of these indices lie past the five used vertices. The clone keeps all six as given
    // and does not widen its used count to fit them.
    const std::vector<uint16_t> all = {0, 10, 29, 1, 11, 28};
    const HGrGeoset clone = GrGeosetCloneWithIndices(source, (uint32_t)all.size(), all.data(), 0);
    const CIGrGeoset* const object = Object(clone);
    EXPECT_NE(IGrGeosetGetId(Object(source)), IGrGeosetGetId(object));
    EXPECT_EQ(1u, IGrGeosetGetGroupCount(object));
    EXPECT_EQ(5u, IGrGeosetGetVertexCount(object));
    EXPECT_EQ(6u, IGrGeosetGetIndexCount(object));
    EXPECT_EQ(3u, IGrGeosetGetIndexCount(Object(source)));
    // Closed before the clone's data is read, so a clone that merely pointed at the source's
    // vertices would be caught.
    HandleClose((HHandle)source);
    // The clone's data is its own.
    uint32_t count;
    const void* vertices;
    uint32_t fvf;
    // The driver sees all 30 stored vertices, not the five in use.
    GetDriver().callbacks.geosetGetVertices(IGrGeosetGetId(object), &count, &vertices, &fvf);
    EXPECT_EQ(30u, count);
    EXPECT_EQ(PG, fvf);
    float x;
    // Each vertex takes 16 bytes, so this is the x of the last one, which equals its vertex
    // number.
    memcpy(&x, (const uint8_t*)vertices + 29 * 16, sizeof(x));
    EXPECT_EQ(29.0f, x);
    HandleClose((HHandle)clone);
}

// ---------------------------------------------------------------------------
// The driver's side

TEST_F(GrGeosetTest, DriverReadsGeometryBackAndLearnsOfEveryReplacementAndDeath) {
    // Ownership of this block passes to the geoset through the flag below, so the test must not
    // free it.
    uint16_t* const indices = (uint16_t*)MEM_ALLOC(6 * sizeof(uint16_t));
    memcpy(indices, QUAD.data(), 6 * sizeof(uint16_t));
    const HGrGeoset geoset = GrGeosetCreate(4, P, WALL.data(), 6, indices, GR_GEOSET_TAKE_INDICES);
    const uint32_t id = IGrGeosetGetId(Object(geoset));
    const DdiCallbacks& cb = GetDriver().callbacks;

    uint32_t vertexCount = 0, fvf = 0, indexCount = 0, used = 0;
    const void* vertices = nullptr;
    const uint16_t* read = nullptr;
    cb.geosetGetVertices(id, &vertexCount, &vertices, &fvf);
    // The fourth argument receives the used vertex count, which is the full four until indices are
    // replaced with a smaller one.
    cb.geosetGetIndices(id, &indexCount, &read, &used);
    EXPECT_EQ(4u, vertexCount);
    EXPECT_EQ(P, fvf);
    EXPECT_EQ(0, memcmp(WALL.data(), vertices, 4 * sizeof(Vec)));
    EXPECT_NE((const void*)WALL.data(), vertices); // copied
    EXPECT_EQ(indices, read);                      // handed over
    EXPECT_EQ(6u, indexCount);
    EXPECT_EQ(4u, used);

    // Nothing is released while the driver holds nothing.
    const uint16_t two[3] = {2, 1, 0};
    // No reference has been registered for this id yet, so the flush that follows must report no
    // release.
    GrGeosetSetIndices(geoset, 3, two, 3, 0);
    EXPECT_EQ(std::vector<uint32_t>{}, FlushReleases());

    // Registers the geoset as held by the driver on this device; from here on a change to its data
    // has to be announced with a release.
    cb.idReference(m_deviceId, DDI_ID_GEOSET, id);
    const uint16_t three[3] = {0, 2, 1};
    GrGeosetSetIndices(geoset, 3, three, 3, 0);
    EXPECT_EQ(std::vector<uint32_t>{id}, FlushReleases());
    // Reads the indices again, because the pointer fetched earlier belongs to data that has been
    // replaced twice since.
    cb.geosetGetIndices(id, &indexCount, &read, &used);
    EXPECT_EQ(3u, indexCount);
    EXPECT_EQ(3u, used);
    EXPECT_EQ(0, memcmp(three, read, sizeof(three)));

    // The release above ended the driver's hold on the id, so it is registered again before the
    // close is checked.
    cb.idReference(m_deviceId, DDI_ID_GEOSET, id);
    HandleClose((HHandle)geoset);
    EXPECT_EQ(std::vector<uint32_t>{id}, FlushReleases());
    // Once the handle is closed the id names nothing, and asking for it stops the program instead
    // of returning empty data.
    EXPECT_DEATH(cb.geosetGetVertices(id, &vertexCount, &vertices, &fvf), "Assertion");

    // A handed-over vertex block is the one the driver reads.
    void* const block = MEM_ALLOC(4 * sizeof(Vec));
    memcpy(block, WALL.data(), 4 * sizeof(Vec));
    const HGrGeoset taken = GrGeosetCreate(4, P, block, 0, nullptr, GR_GEOSET_TAKE_VERTICES);
    cb.geosetGetVertices(IGrGeosetGetId(Object(taken)), &vertexCount, &vertices, &fvf);
    EXPECT_EQ(block, vertices);
    cb.geosetGetIndices(IGrGeosetGetId(Object(taken)), &indexCount, &read, &used);
    EXPECT_EQ(0u, indexCount);
    HandleClose((HHandle)taken);
}

TEST_F(GrGeosetTest, HandlesOfAnotherGeometryTypeAreRefused) {
    // The internal call returns the object itself with one reference and no handle, so the test
    // gives it up with IGrIdObjectRelease.
    CIGrGeoset* const internal = IGrGeosetCreate(4, P, WALL.data(), 6, QUAD.data(), 0);
    EXPECT_EQ(DDI_ID_GEOSET, internal->GetType());
    EXPECT_EQ(1u, internal->RefCount());
    const uint32_t id = internal->GetId();
    EXPECT_EQ(&internal->Data(), IGrGeosetFromId(id));
    IGrIdObjectRelease(internal);
    // That was the last reference, so the id no longer resolves.
    EXPECT_DEATH(IGrGeosetFromId(id), "Assertion");
    CIGrIdObject* const other = new CIGrIdObject(DDI_ID_DYNASET);
    // Wraps an object of another type in a handle that gets as far as the type comparison, the
    // check named in the expected message.
    const HHandle handle = HandleCreate(other, "HGrDynaset", HandleMakeKey("grgm"), nullptr, nullptr);
    EXPECT_DEATH(GrGeosetSetIndices((HGrGeoset)handle, 0, nullptr, 0, 0), "Assertion: ptr->m_type == type");
    HandleClose(handle);
}

// ---------------------------------------------------------------------------
// The combiner's steps

TEST_F(GrGeosetTest, AppendConvertsThroughTheWorldAndTextureMatricesAndRebasesIndices) {
    constexpr uint32_t PT = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    const float source[3][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    const uint16_t indices[3] = {0, 2, 1};
    CIGrGeoset* const geoset = IGrGeosetCreate(3, PT, source, 3, indices, 0);

    // Room for two untouched vertices and two appends of three, and for one untouched index and
    // two appends of three.
    float dest[8][5] = {};
    uint16_t destIndices[7] = {};
    // Both bases are read and then advanced by the call, from 2 to 5 and from 1 to 4, so the next
    // append continues where this one ended.
    uint32_t vertexBase = 2;
    uint32_t indexBase = 1;
    const GrMatrix world = Translation(10, 20, 30);
    const GrMatrix texture = {{{1, 0, 0, 0.5f}, {0, 1, 0, 0.25f}, {0, 0, 1, 0}}, 0};
    IGrGeosetAppendToBuffer(geoset, dest, PT, destIndices, &vertexBase, &indexBase, &world, &texture);
    EXPECT_EQ(5u, vertexBase);
    EXPECT_EQ(4u, indexBase);
    // The world matrix adds (10, 20, 30) to each position and the texture matrix adds (0.5, 0.25)
    // to each texture coordinate.
    const float expected[3][5] = {
        {10, 20, 30, 0.5f, 0.25f}, {11, 20, 30, 1.5f, 0.25f}, {10, 21, 30, 0.5f, 1.25f}};
    EXPECT_EQ(0, memcmp(expected, dest[2], sizeof(expected)));
    EXPECT_EQ(0.0f, dest[1][0]); // nothing before the base is touched
    // The indices 0, 2, 1 have the old vertex base 2 added and become 2, 4, 3, starting at slot 1.
    // The zeros on either side show that nothing else was written.
    const uint16_t rebased[5] = {0, 2, 4, 3, 0};
    EXPECT_EQ(0, memcmp(rebased, destIndices, sizeof(rebased)));

    // Without a world matrix the positions are copied.
    IGrGeosetAppendToBuffer(geoset, dest, PT, destIndices, &vertexBase, &indexBase, nullptr, &texture);
    EXPECT_EQ(8u, vertexBase);
    EXPECT_EQ(1.0f, dest[6][0]);
    EXPECT_EQ(1.5f, dest[6][3]);
    EXPECT_EQ(7u, destIndices[5]);
    IGrIdObjectRelease(geoset);
}

TEST_F(GrGeosetTest, FillAndClearWriteOnlySetsTheGeosetLacks) {
    constexpr uint32_t DEST = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    // Ten floats per vertex: position at 0, normal at 3, set 0 at 6 and set 1 at 8.
    constexpr uint32_t STRIDE = 40;
    CIGrGeoset* const plain = IGrGeosetCreate(2, P, WALL.data(), 0, nullptr, 0);
    const float withSet[2][5] = {{0, 0, 0, 9, 9}, {0, 0, 0, 9, 9}};
    CIGrGeoset* const textured = IGrGeosetCreate(2, P | GR_FVF_TEXCOORD0, withSet, 0, nullptr, 0);

    float dest[3][10];
    // Prefills everything with -1, a value neither call writes, so untouched floats can be told
    // apart from cleared ones.
    for (auto& row : dest)
        for (float& f : row)
            f = -1;
    const float uv[2] = {0.5f, 0.75f};
    // The geoset decides which sets it lacks and how many vertices are covered, two here; format
    // and stride describe the destination. This fills set 1, and the next call zeroes set 0.
    IGrGeosetFillTexCoords(plain, dest, DEST, STRIDE, uv, 1);
    IGrGeosetClearTexCoords(plain, dest, DEST, STRIDE, 0);
    for (uint32_t v = 0; v < 2; ++v) {
        EXPECT_EQ(0.0f, dest[v][6]);
        EXPECT_EQ(0.0f, dest[v][7]);
        EXPECT_EQ(0.5f, dest[v][8]);
        EXPECT_EQ(0.75f, dest[v][9]);
        EXPECT_EQ(-1.0f, dest[v][5]); // the normal is left alone
    }
    EXPECT_EQ(-1.0f, dest[2][8]); // only the geoset's vertices

    // The conversion already copied the textured geoset's own set 0.
    IGrGeosetClearTexCoords(textured, dest, DEST, STRIDE, 0);
    // dest + 1 moves on by one whole row. The geoset has set 0 itself, so the call must leave it
    // alone; a write would turn dest[1][6] from 0 into 0.5.
    IGrGeosetFillTexCoords(textured, dest + 1, DEST, STRIDE, uv, 0);
    EXPECT_EQ(0.0f, dest[0][6]);
    EXPECT_EQ(0.0f, dest[1][6]);
    // The destination has just set 0, so set 1 is out of range whatever the geoset contains.
    EXPECT_DEATH(IGrGeosetFillTexCoords(plain, dest, P | GR_FVF_TEXCOORD0, 20, uv, 1),
                 "Assertion: texCoord < texCount");
    IGrIdObjectRelease(plain);
    IGrIdObjectRelease(textured);
}

} // namespace
