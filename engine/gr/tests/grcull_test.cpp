// Line-grid culling over a real device on the recording driver: the view's
// outline, the row spans of chosen cameras, a few hundred random cameras
// against a brute-force footprint, and outlines that rounding could bend,
// which must be logged and survived.

#include <gtest/gtest.h>

#include "engine/gr/grcull.h"
#include "engine/gr/grcullint.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_SQRT2 = 0.70710678f;

struct Vec2 {
    double x, y;
};

double Cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The footprint the slow way: the convex hull of the corners seen from
// above, counter-clockwise. An orthographic box adds its near corners.
std::vector<Vec2> Footprint(const GrCullOutline& outline) {
    std::vector<Vec2> points;
    for (const float* p : outline.points)
        points.push_back({p[0], p[1]});
    if (outline.parallel) {
        Vec2 farCentre{0, 0};
        for (int i = 1; i < 5; ++i) {
            farCentre.x += points[i].x / 4;
            farCentre.y += points[i].y / 4;
        }
        for (int i = 1; i < 5; ++i)
            points.push_back(
                {points[i].x + points[0].x - farCentre.x, points[i].y + points[0].y - farCentre.y});
    }
    std::sort(points.begin(), points.end(),
              [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// Inside by more than margin world units from every edge.
bool DeepInside(const std::vector<Vec2>& hull, const Vec2& p, double margin) {
    if (hull.size() < 3)
        return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Vec2& a = hull[i];
        const Vec2& b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (Cross(a, b, p) <= margin * length)
            return false;
    }
    return true;
}

class GrCullTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
    }
    void TearDown() override {
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPop(t, 1);
        HandleCloseSafe((HHandle)m_device);
    }

    static void Look(const float eye[3], const float target[3], const float up[3]) {
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    }
    static GrCullOutline Outline() {
        GrCullOutline outline;
        GrFrustumGetOutline(GrTransformGetFrustum(), outline.points, outline.planes);
        outline.parallel =
            (GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->flags & GR_MATRIX_ORTHOGRAPHIC) != 0;
        return outline;
    }
    static GrCullBounds Bounds(const Coord2f& step) {
        GrCullBounds bounds = {};
        GrCullBuildLineGrid(step, GrCullRowRange{0, 0}, nullptr, &bounds);
        return bounds;
    }

    HGrDevice m_device = nullptr;
};

TEST_F(GrCullTest, OutlineCopiesThePointsAndPlanes) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {5, -3, 2}, target[3] = {6, -2, 1}, up[3] = {0, 0, 1};
    Look(eye, target, up);
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanes(GrTransformGetFrustum(), &planes, &points);
    const GrCullOutline outline = Outline();
    EXPECT_EQ(0, memcmp(points, outline.points, sizeof(outline.points)));
    EXPECT_EQ(0, memcmp(planes, outline.planes, sizeof(outline.planes)));
}

TEST_F(GrCullTest, StraightDownCoversWholeBoxRows) {
    // 90 degrees square from 100 up, far plane 100 deep: the far rectangle
    // is the square of side 200 around (15, 25) on the ground. Its
    // edges parallel to x add no line; the box rows limit it in y.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {15, 25, 100}, target[3] = {15, 25, 0}, up[3] = {0, 1, 0};
    Look(eye, target, up);
    const Coord2f step{30, 40};
    const GrCullBounds box = Bounds(step);
    EXPECT_EQ(-3, box.x0); // floor(-85 / 30)
    EXPECT_EQ(-2, box.y0); // floor(-75 / 40)
    EXPECT_EQ(4, box.x1);  // ceil(115 / 30)
    EXPECT_EQ(4, box.y1);  // ceil(125 / 40)

    // Rows -4 .. 4: the first at index 0, those outside the box {0, 0}.
    GrCullRowSpan rows[9];
    memset(rows, 0x5A, sizeof(rows));
    GrCullBounds bounds = {};
    GrCullBuildLineGrid(step, GrCullRowRange{-4, 5}, rows, &bounds);
    EXPECT_EQ(0, memcmp(&box, &bounds, sizeof(box)));
    for (int32_t row = -4; row < 5; ++row) {
        const GrCullRowSpan& span = rows[row + 4];
        const bool inBox = row >= box.y0 && row < box.y1;
        EXPECT_EQ(inBox ? box.x0 : 0, span.first) << "row " << row;
        EXPECT_EQ(inBox ? box.x1 : 0, span.end) << "row " << row;
    }

    // Turned by 45 degrees the footprint is a diamond: the middle rows
    // reach the box's sides, the outer ones come in.
    const float diagonal[3] = {HALF_SQRT2, HALF_SQRT2, 0};
    Look(eye, target, diagonal);
    const GrCullBounds diamond = Bounds(step);
    std::vector<GrCullRowSpan> spans(diamond.y1 - diamond.y0);
    GrCullBuildLineGrid(step, GrCullRowRange{diamond.y0, diamond.y1}, spans.data(), nullptr);
    // Row 0 holds the eye's y of 25, where the diamond is widest.
    const GrCullRowSpan& middle = spans[0 - diamond.y0];
    EXPECT_EQ(diamond.x0, middle.first);
    EXPECT_EQ(diamond.x1, middle.end);
    EXPECT_GT(spans.front().first, diamond.x0);
    EXPECT_LT(spans.front().end, diamond.x1);
    EXPECT_GT(spans.back().first, diamond.x0);
    EXPECT_LT(spans.back().end, diamond.x1);
}

TEST_F(GrCullTest, RangesOutsideTheBoxAndBoundsAlone) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 3, 500.0f, 1.5f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {0, 0, 200}, target[3] = {300, 100, 0}, up[3] = {0, 0, 1};
    Look(eye, target, up);
    const Coord2f step{64, 64};
    const GrCullBounds box = Bounds(step);

    // A range wholly above the box: every row {0, 0}, the bounds unchanged.
    GrCullRowSpan rows[3] = {{7, 7}, {7, 7}, {7, 7}};
    GrCullBounds bounds = {};
    GrCullBuildLineGrid(step, GrCullRowRange{box.y1 + 5, box.y1 + 8}, rows, &bounds);
    for (const GrCullRowSpan& span : rows) {
        EXPECT_EQ(0, span.first);
        EXPECT_EQ(0, span.end);
    }
    EXPECT_EQ(0, memcmp(&box, &bounds, sizeof(box)));

    // Without bounds the rows alone are written.
    rows[1] = GrCullRowSpan{7, 7};
    GrCullBuildLineGrid(step, GrCullRowRange{box.y0, box.y0 + 1}, rows, nullptr);
    EXPECT_LT(rows[0].first, rows[0].end);
    EXPECT_EQ(7, rows[1].first);
}

TEST_F(GrCullTest, Preconditions) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrCullRowSpan rows[1];
    GrCullBounds bounds;
    EXPECT_DEATH(GrCullBuildLineGrid(Coord2f{0, 1}, GrCullRowRange{0, 1}, rows, &bounds),
                 "Assertion: gridStep.x > 0");
    EXPECT_DEATH(GrCullBuildLineGrid(Coord2f{1, -1}, GrCullRowRange{0, 1}, rows, &bounds),
                 "Assertion: gridStep.y > 0");
    EXPECT_DEATH(GrCullBuildLineGrid(Coord2f{1, 1}, GrCullRowRange{0, 1}, nullptr, &bounds),
                 "Assertion: horzLineData \\|\\| \\(horzLineRange.min == horzLineRange.max\\)");
    EXPECT_DEATH(GrCullBuildLineGrid(Coord2f{1, 1}, GrCullRowRange{0, 0}, nullptr, nullptr),
                 "Assertion: horzLineData \\|\\| overallBounds");
}

// A random camera over a 6000 x 6000 area: looking anywhere from straight
// down to above the horizon, some of them exactly level or exactly down,
// one in ten orthographic.
void RandomCamera(std::mt19937& random, uint32_t index) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float yaw = 2 * PI * unit(random);
    float pitch = (-0.5f + 0.65f * unit(random)) * PI;
    if (index % 17 == 3)
        pitch = 0; // level: the side planes stand vertical
    const bool down = index % 13 == 5;
    const float eye[3] = {6000 * unit(random) - 3000, 6000 * unit(random) - 3000, 10 + 1500 * unit(random)};
    float target[3] = {eye[0] + std::cos(yaw) * std::cos(pitch), eye[1] + std::sin(yaw) * std::cos(pitch),
                       eye[2] + std::sin(pitch)};
    float up[3] = {0, 0, 1};
    if (down || pitch < -0.499f * PI) {
        target[0] = eye[0];
        target[1] = eye[1];
        target[2] = eye[2] - 1;
        up[0] = std::cos(yaw);
        up[1] = std::sin(yaw);
        up[2] = 0;
    }
    const float far = 200 + 4800 * unit(random);
    const float aspect = 1 + unit(random);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    if (index % 10 == 7) {
        const float half = 50 + 500 * unit(random);
        const float rect[4] = {-half * aspect, -half, half * aspect, half};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, far);
    } else {
        const float fov = (0.2f + 0.4f * unit(random)) * PI;
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, far, aspect, GR_PERSPECTIVE_VERTICAL);
    }
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
}

// The view of the random camera mirrored left to right, as a reflection has
// it: the same volume, its corners and sides in the other winding.
void MirrorView() {
    GrMatrix view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    for (float& v : view.m[0])
        v = -v;
    GrTransformLoadMatrix(GR_TRANSFORM_VIEW, &view);
}

class GrCullRandomTest : public GrCullTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GrCullRandomTest, RandomCamerasCoverTheirWholeFootprint) {
    CTestLogCapture log;
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> stepSize(16.0f, 400.0f);
    uint32_t checkedCells = 0;
    for (uint32_t camera = 0; camera < 400; ++camera) {
        RandomCamera(random, camera);
        if (GetParam())
            MirrorView();
        const Coord2f step{stepSize(random), stepSize(random)};
        const GrCullOutline outline = Outline();
        const GrCullBounds box = Bounds(step);
        // Two rows either side of the box, which must come out empty.
        const GrCullRowRange range{box.y0 - 2, box.y1 + 2};
        std::vector<GrCullRowSpan> rows(range.max - range.min);
        GrCullBuildLineGrid(step, range, rows.data(), nullptr);

        const std::vector<Vec2> hull = Footprint(outline);
        for (int32_t row = range.min; row < range.max; ++row) {
            const GrCullRowSpan& span = rows[row - range.min];
            SCOPED_TRACE(testing::Message() << "camera " << camera << " row " << row);
            if (row < box.y0 || row >= box.y1) {
                EXPECT_EQ(0, span.first);
                EXPECT_EQ(0, span.end);
                continue;
            }
            for (int32_t column = box.x0 - 1; column <= box.x1; ++column) {
                const Vec2 centre{(column + 0.5) * step.x, (row + 0.5) * step.y};
                if (!DeepInside(hull, centre, 0.01))
                    continue;
                ++checkedCells;
                EXPECT_LE(span.first, column);
                EXPECT_GT(span.end, column);
            }
        }
    }
    // The cameras see the ground: the test looked at a good many cells.
    EXPECT_GT(checkedCells, 10000u);
    // No camera bends its outline far enough to lose a row or a line.
    EXPECT_EQ(0u, log.CountLines("Cull:")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Views, GrCullRandomTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Mirrored" : "Plain";
                         });

// The straight-down outline with its sides' normals turned inwards: every
// line then claims the footprint's outside, as rounding can do to a line
// along a nearly level edge.
GrCullOutline TurnedInside(GrCullOutline outline) {
    for (uint32_t side = 0; side < 4; ++side) {
        outline.planes[side][0] = -outline.planes[side][0];
        outline.planes[side][1] = -outline.planes[side][1];
    }
    return outline;
}

TEST_F(GrCullTest, BentOutlinesAreLoggedNotFatal) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {13, 7, 100}, target[3] = {13, 7, 0}, up[3] = {HALF_SQRT2, HALF_SQRT2, 0};
    Look(eye, target, up);
    const Coord2f step{25, 25};
    const GrCullBounds box = Bounds(step);
    std::vector<GrCullRowSpan> rows(box.y1 - box.y0);

    // Crossed lines leave nothing of a row: the row is empty and logged.
    CTestLogCapture log;
    IGrCullBuildLineGrid(TurnedInside(Outline()), step, GrCullRowRange{box.y0, box.y1}, rows.data(), nullptr);
    for (const GrCullRowSpan& span : rows) {
        EXPECT_EQ(0, span.first);
        EXPECT_EQ(0, span.end);
    }
    EXPECT_EQ(1u, log.CountLines("Cull: 12 footprint rows left empty from row -6")) << log.Text();

    // Sides that alternate up and down make six outline edges of five
    // points: the sixth line is skipped and logged, the rest still bound.
    GrCullOutline outline = Outline();
    outline.points[0][0] += 3; // no two eye edges on one line
    for (uint32_t side = 0; side < 4; ++side)
        outline.planes[side][2] = side % 2 ? -0.5f : 0.5f;
    outline.planes[4][2] = -1;
    IGrCullBuildLineGrid(outline, step, GrCullRowRange{box.y0, box.y1}, rows.data(), nullptr);
    EXPECT_EQ(1u, log.CountLines("Cull: footprint line skipped")) << log.Text();
}

} // namespace
