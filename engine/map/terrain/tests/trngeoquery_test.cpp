// The geometry and normal queries against brute-force answers over the same
// ground: every displayed or full-resolution triangle tested against the
// disc or clipped against the quad, and the normals summed in doubles.

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/tests/trntestkit.h"

#include "base/os/core/mem.h"
#include "engine/gr/grgeoset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

// The grid's west and north edges: columns count east from X0 and rows count south from Y1, 96
// units a cell. The 64 cells each way give 6144 units, so the ground ends at x 3144 and y -5000.
constexpr float X0 = -3000.0f;
constexpr float Y1 = 1144.0f;

using Corner = std::array<float, 3>;
using Tri = std::array<Corner, 3>;

// 2 x 2 chunks over {-3000, -5000, 3144, 1144}, every chunk active.
CTerrain* MakeTerrain() {
    // The caller owns the terrain and hands it to TrnDestroy.
    CTerrain* const terrain = TrnCreate({X0, -5000.0f, 3144.0f, Y1}, 0);
    // 64 cells have 65 vertices a side, so both loops include 64. The mixed terms make
    // neighbouring heights differ, which lets a wrong vertex show up as a wrong triangle.
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) =
                (float)((x * 37 + y * 91) % 300) - 4.0f * (float)(x * y % 17);
    // First chunk column and row, then the column and row one past the last. The tests shrink this
    // rect by hand to take chunks out of the queries.
    const uint32_t all[4] = {0, 0, 2, 2};
    std::copy(all, all + 4, terrain->update.m_activeRect);
    return terrain;
}

// The position is in whole units that a float holds exactly, so triangles built here can be
// compared with the query's by equality, without a tolerance.
Corner Vertex(const CTerrain* terrain, uint32_t column, uint32_t row) {
    return {X0 + 96.0f * (float)column, Y1 - 96.0f * (float)row,
            *TrnTileMapCell(terrain->mapMgr.heights, column, row)};
}

// The displayed triangles of a chunk with a record.
std::vector<Tri> DisplayedTriangles(const CTerrain* terrain, const CChunk* chunk) {
    // This is a snapshot of the heights and of the chunk's selection at the time of the call. It
    // does not follow later changes to either.
    std::vector<Tri> out;
    for (const TrnTestGridTri& grid : TrnTestDisplayedGridTris(chunk)) {
        Tri tri;
        for (uint32_t k = 0; k < 3; ++k)
            tri[k] = Vertex(terrain, grid.column[k], grid.row[k]);
        out.push_back(tri);
    }
    return out;
}

// Indices count over the whole terrain, 0 to 63 each way, not within a chunk.
struct Cell {
    uint32_t column, row;
};

// The cells of the chunks without a record.
std::vector<Cell> FullCells(const CTerrain* terrain) {
    // Call this after the test has added its chunk: a cell is left out when its chunk, found by
    // dividing by 32, has a record by then. Cell (40, 10) belongs to chunk (1, 0).
    std::vector<Cell> cells;
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 64; ++column)
            if (!ChunkMgrGet(&terrain->chunkMgr, {column / 32, row / 32}))
                cells.push_back({column, row});
    return cells;
}

// The corners a, b, c, d are top left, top right, bottom left and bottom right, and the cut runs
// from b to c. The order of corners inside each triangle matters, because Tri compares corner by
// corner and the query's order has to match. The two triangles wind in opposite directions.
std::pair<Tri, Tri> CellTriangles(const CTerrain* terrain, const Cell& cell) {
    const Corner a = Vertex(terrain, cell.column, cell.row);
    const Corner b = Vertex(terrain, cell.column + 1, cell.row);
    const Corner c = Vertex(terrain, cell.column, cell.row + 1);
    const Corner d = Vertex(terrain, cell.column + 1, cell.row + 1);
    return {{a, b, c}, {d, b, c}};
}

// Collects the result of the latest query, which TrnQueryGeometryGetVertices hands out without
// naming a terrain, so call it before the next query. A multiset ignores the order of the
// triangles but still notices one that is given twice.
std::multiset<Tri> Answer() {
    uint32_t count = 0;
    const Coord3f* const vertices = TrnQueryGeometryGetVertices(&count);
    EXPECT_EQ(0u, count % 3);
    std::multiset<Tri> out;
    // The bound keeps the reads inside the array even if the count is not a multiple of three,
    // since the expectation above does not stop the test.
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        Tri tri;
        for (uint32_t k = 0; k < 3; ++k)
            tri[k] = {vertices[i + k].x, vertices[i + k].y, vertices[i + k].z};
        out.insert(tri);
    }
    return out;
}

// Projects the point on the line through a and b and clamps the foot to the segment. For (0, 0) to
// (96, 0) and the point (100, 3), t is 100 / 96, clamped to 1, and the distance is that to b: 5.
// The ends must differ in x or y, or the division is 0 / 0; the grid's edges do.
double DistanceToSegment(double px, double py, const Corner& a, const Corner& b) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    double t = ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

// The point is inside when it is on the same side of all three edges. Both signs are accepted
// because the two triangles of a cell wind in opposite directions. A point on an edge counts as
// inside.
bool InsideTri(double px, double py, const Tri& t) {
    double s[3];
    for (int k = 0; k < 3; ++k) {
        const Corner& a = t[k];
        const Corner& b = t[(k + 1) % 3];
        s[k] = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
    }
    return (s[0] <= 0 && s[1] <= 0 && s[2] <= 0) || (s[0] >= 0 && s[1] >= 0 && s[2] >= 0);
}

// Works in plan only and ignores heights. The inside test is needed for a small disc in the middle
// of a triangle, which comes near no edge. A disc that is only tangent to an edge does not touch,
// as the comparison is strict.
bool DiscTouches(const MathCircle& c, const Tri& t) {
    if (InsideTri(c.x, c.y, t))
        return true;
    for (int k = 0; k < 3; ++k)
        if (DistanceToSegment(c.x, c.y, t[k], t[(k + 1) % 3]) < c.radius)
            return true;
    return false;
}

using Poly = std::vector<std::array<double, 2>>;

// The part of the polygon on the right of the directed line a -> b.
Poly ClipRight(const Poly& poly, const Coord2f& a, const Coord2f& b) {
    Poly out;
    // Twice the signed area of a, b and p: negative on the right of the line, zero on it.
    auto side = [&](const std::array<double, 2>& p) {
        return (b.x - a.x) * (p[1] - a.y) - (b.y - a.y) * (p[0] - a.x);
    };
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        const double sp = side(p);
        const double sq = side(q);
        if (sp <= 0)
            out.push_back(p);
        // The edge crosses the line, so the crossing point joins the output. With sp = -2 and sq =
        // 6, t is -2 / -8 = 0.25, a quarter of the way from p to q. A corner lying on the line can
        // be put out twice, which adds no area.
        if ((sp < 0) != (sq < 0) && sp != sq) {
            const double t = sp / (sp - sq);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return out;
}

// Cuts the polygon by each side of the quad in turn, then takes the area of what is left. The quad
// must be convex and clockwise, since the part on the right of each side is kept. A polygon that
// is cut away altogether has area 0.
double ClippedArea(Poly poly, const Coord2f quad[4]) {
    for (int i = 0; i < 4 && !poly.empty(); ++i)
        poly = ClipRight(poly, quad[i], quad[(i + 1) % 4]);
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        area += p[0] * q[1] - q[0] * p[1];
    }
    // The sum is negative for a clockwise polygon, and the triangles come in both windings.
    return std::fabs(area) / 2;
}

// Each test gets its own terrain. The geoset, hash and flag stay in the fixture between queries,
// because a query compares its new answer with the geoset and hash it is handed and replaces them
// when they differ.
class TrnGeometryQuery : public testing::Test {
protected:
    void SetUp() override { terrain = MakeTerrain(); }
    void TearDown() override {
        // A query that finds nothing leaves the handle null, so there may be none to close.
        if (geoset)
            HandleClose((HHandle)geoset);
        TrnDestroy(terrain);
    }

    void Circle(const MathCircle& circle) {
        TrnQueryGeometryCircle(terrain, circle, &geoset, &hash, &changed);
    }

    CTerrain* terrain = nullptr;
    // Owned by the fixture between queries. A query closes or replaces it through the pointer it
    // is given.
    HGrGeoset geoset = nullptr;
    // Goes with geoset: 0 when there is none.
    uint32_t hash = 0;
    bool changed = false;
};

TEST_F(TrnGeometryQuery, SameCircleKeepsItsGeosetAndRadiusZeroClosesIt) {
    Circle({100.0f, -1000.0f, 150.0f});
    ASSERT_TRUE(changed);
    ASSERT_NE(nullptr, geoset);
    EXPECT_NE(0u, hash);
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    GrGeosetGetCounts(geoset, &vertexCount, &indexCount);
    uint32_t found = 0;
    TrnQueryGeometryGetVertices(&found);
    EXPECT_EQ(found, vertexCount);
    // Equal counts mean that every index has its own vertex: triangles do not share corners in the
    // geoset.
    EXPECT_EQ(found, indexCount);
    const HGrGeoset first = geoset;
    const uint32_t firstHash = hash;
    Circle({100.0f, -1000.0f, 150.0f});
    EXPECT_FALSE(changed);
    EXPECT_EQ(first, geoset);
    EXPECT_EQ(firstHash, hash);
    // The ground under it changes: a new geoset.
    *TrnTileMapCell(terrain->mapMgr.heights, 32, 22) -= 10.0f;
    // The lowered vertex is at (72, -968), about 43 units from the centre and so well inside the
    // radius of 150. The circle is the same as before, so the new hash can only come from the
    // height.
    Circle({100.0f, -1000.0f, 150.0f});
    EXPECT_TRUE(changed);
    EXPECT_NE(firstHash, hash);
    Circle({100.0f, -1000.0f, 0.0f});
    EXPECT_TRUE(changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
}

TEST_F(TrnGeometryQuery, NothingOutsideTheActiveChunksOrTheTerrain) {
    // This circle lies in chunk column 0, which runs from x -3000 to 72. It first has to find
    // ground, so that the null handle below is due to the active rect alone.
    Circle({-2000.0f, 0.0f, 100.0f});
    ASSERT_NE(nullptr, geoset);
    const uint32_t westOff[4] = {1, 0, 2, 2};
    std::copy(westOff, westOff + 4, terrain->update.m_activeRect);
    Circle({-2000.0f, 0.0f, 100.0f});
    EXPECT_TRUE(changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
    // Off the terrain, and no number at all.
    Circle({9000.0f, 0.0f, 100.0f});
    EXPECT_EQ(nullptr, geoset);
    // Every ordered comparison with NaN is false, so a range check that only looks for values
    // outside the terrain would let this centre pass.
    Circle({NAN, 0.0f, 100.0f});
    EXPECT_EQ(nullptr, geoset);
    // A clockwise diamond beyond the terrain's east and north edges.
    const Coord2f quad[4] = {{5000, 5000}, {5100, 4900}, {5000, 4800}, {4900, 4900}};
    TrnQueryGeometryRect(terrain, quad, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(nullptr, geoset);
}

// A radius that covers the whole map needs far more than 16-bit indices:
// no geometry, no end of the program.
TEST_F(TrnGeometryQuery, AHugeCircleGivesNoGeometry) {
    // Starts with a geoset in hand, so the query below has one to give up.
    Circle({100.0f, -1000.0f, 150.0f});
    ASSERT_NE(nullptr, geoset);
    Circle({0.0f, -2000.0f, 100000.0f});
    EXPECT_TRUE(changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
}

// Random circles over both kinds of chunk: the displayed triangles that
// meet the disc and, without a record, both triangles of every cell whose
// square meets the circle's bounding square, in world coordinates.
TEST_F(TrnGeometryQuery, CirclesMatchABruteForceAnswer) {
    // The chunk must exist before the two lists are made: it supplies the displayed triangles, and
    // FullCells leaves its cells out.
    CChunk* const chunk = TrnTestAddDisplayedChunk(terrain);
    const std::vector<Tri> displayed = DisplayedTriangles(terrain, chunk);
    const std::vector<Cell> cells = FullCells(terrain);
    // The fixed seed repeats the same circles on each run. The centres reach past every border, so
    // some circles lie partly or wholly off the ground.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> px(-3200.0f, 3300.0f);
    std::uniform_real_distribution<float> py(-5200.0f, 1300.0f);
    std::uniform_real_distribution<float> pr(1.0f, 700.0f);
    uint32_t nonEmpty = 0;
    for (int i = 0; i < 60; ++i) {
        // A braced list is evaluated from left to right, so the three draws happen in a fixed
        // order.
        const MathCircle circle = {px(random), py(random), pr(random)};
        Circle(circle);
        std::multiset<Tri> expected;
        for (const Tri& t : displayed)
            if (DiscTouches(circle, t))
                expected.insert(t);
        for (const Cell& cell : cells) {
            const float left = X0 + 96.0f * (float)cell.column;
            const float top = Y1 - 96.0f * (float)cell.row;
            // This takes in more than the disc does. For the centre (100, -1000) and radius 150 it
            // accepts columns 30 to 33 and rows 20 to 23. The nearest corner of cell (30, 20) is
            // (-24, -872), 178 units away, yet both its triangles are expected. A cell that only
            // shares an edge with the square is left out.
            if (left < circle.x + circle.radius && left + 96.0f > circle.x - circle.radius &&
                top - 96.0f < circle.y + circle.radius && top > circle.y - circle.radius) {
                const auto pair = CellTriangles(terrain, cell);
                expected.insert(pair.first);
                expected.insert(pair.second);
            }
        }
        EXPECT_EQ(expected, Answer()) << i << ": " << circle.x << ", " << circle.y << ", " << circle.radius;
        // The handle is null exactly when the answer is empty.
        EXPECT_EQ(expected.empty(), geoset == nullptr) << i;
        nonEmpty += !expected.empty();
    }
    // Keeps the test from passing on empty answers alone: more than half of the 60 circles must
    // find ground.
    EXPECT_GT(nonEmpty, 30u);
}

// Random convex quads, clockwise: the displayed triangles and the
// full-resolution cells that share area with the quad.
TEST_F(TrnGeometryQuery, QuadsMatchABruteForceClip) {
    CChunk* const chunk = TrnTestAddDisplayedChunk(terrain);
    const std::vector<Tri> displayed = DisplayedTriangles(terrain, chunk);
    const std::vector<Cell> cells = FullCells(terrain);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> px(-3200.0f, 3300.0f);
    std::uniform_real_distribution<float> py(-5200.0f, 1300.0f);
    std::uniform_real_distribution<float> extent(5.0f, 600.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    for (int i = 0; i < 60; ++i) {
        const float cx = px(random);
        const float cy = py(random);
        const float a = extent(random);
        // Every fifth quad is a strip 40 units wide, narrower than a cell, which can cross cells
        // without holding any of their vertices.
        const float b = i % 5 == 0 ? 20.0f : extent(random);
        const float turn = angle(random);
        // The quad's own axes: u has length 1 and v is u turned a quarter counterclockwise.
        const float u[2] = {std::cos(turn), std::sin(turn)};
        const float v[2] = {-u[1], u[0]};
        // Corners at +-a along u and +-b along v, running clockwise.
        const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        // With no turn, a = 100, b = 20 and the centre at the origin, the corners are (-100, 20),
        // (100, 20), (100, -20) and (-100, -20). ClipRight needs this clockwise order to keep the
        // inside.
        Coord2f quad[4];
        for (int k = 0; k < 4; ++k)
            quad[k] = {cx + signs[k][0] * a * u[0] + signs[k][1] * b * v[0],
                       cy + signs[k][0] * a * u[1] + signs[k][1] * b * v[1]};
        TrnQueryGeometryRect(terrain, quad, &geoset, &hash, &changed);
        std::multiset<Tri> expected;
        // The small area limit leaves out triangles that only touch the quad along an edge or at a
        // corner, where rounding could leave a sliver.
        for (const Tri& t : displayed)
            if (ClippedArea({{t[0][0], t[0][1]}, {t[1][0], t[1][1]}, {t[2][0], t[2][1]}}, quad) > 1e-3)
                expected.insert(t);
        for (const Cell& cell : cells) {
            const double left = X0 + 96.0 * cell.column;
            const double top = Y1 - 96.0 * cell.row;
            // The whole square is tested, and both triangles follow even if the quad meets only
            // one. Displayed triangles above are tested one by one.
            if (ClippedArea({{left, top}, {left + 96, top}, {left + 96, top - 96}, {left, top - 96}}, quad) >
                1e-3) {
                const auto pair = CellTriangles(terrain, cell);
                expected.insert(pair.first);
                expected.insert(pair.second);
            }
        }
        EXPECT_EQ(expected, Answer()) << i;
    }
    // A quad wholly inside the second triangle of a cell of the displayed
    // chunk's full selection still finds it.
    ChunkBoxesSetFull(chunk->m_curBoxes);
    const float left = X0 + 96.0f * 40;
    const float top = Y1 - 96.0f * 10;
    // The cell's cut runs where the offsets east and south add up to 96. The nearest corner of
    // this square has 70 + 60 = 130, so all of it is past the cut, in the triangle d, b, c.
    const Coord2f inner[4] = {
        {left + 70, top - 60}, {left + 80, top - 60}, {left + 80, top - 70}, {left + 70, top - 70}};
    TrnQueryGeometryRect(terrain, inner, &geoset, &hash, &changed);
    const std::multiset<Tri> answer = Answer();
    // Stops here on an empty answer, because the loop below reads the first triangle.
    ASSERT_EQ(1u, answer.size());
    for (const Corner& corner : *answer.begin()) {
        EXPECT_GE(corner[0], left);
        EXPECT_LE(corner[1], top);
    }
}

// The normal of the triangle under a point, chosen by fy < fx.
TEST(TrnSurfaceQuery, CellNormalComparesFyWithFx) {
    CTerrain* const terrain = MakeTerrain();
    const uint32_t column = 40;
    const uint32_t row = 10;
    const float hA = *TrnTileMapCell(terrain->mapMgr.heights, column, row);
    const float hB = *TrnTileMapCell(terrain->mapMgr.heights, column + 1, row);
    const float hC = *TrnTileMapCell(terrain->mapMgr.heights, column, row + 1);
    const float hD = *TrnTileMapCell(terrain->mapMgr.heights, column + 1, row + 1);
    auto unit = [](double x, double y, double z) {
        const double length = std::sqrt(x * x + y * y + z * z);
        return std::array<double, 3>{x / length, y / length, z / length};
    };
    // Height differences east and north over one cell, with -96 for z, give a normal that points
    // up, since up is -z. The first triangle takes its slopes from the edges at a, the second from
    // those at d.
    const auto abc = unit(hB - hA, hA - hC, -96);
    const auto bdc = unit(hD - hC, hB - hD, -96);
    struct Case {
        float fx, fy;
        bool second;
    };
    // (10, 5) lies in the top-left triangle, yet fy < fx picks the other.
    const Case kCases[] = {{10, 5, true}, {5, 10, false}, {80, 30, true}, {30, 80, false}, {50, 50, false}};
    // fx and fy are offsets east and south of the cell's top left corner. Equal offsets, as in
    // (50, 50), pick the first triangle because the comparison is strict.
    for (const Case& c : kCases) {
        float normal[3];
        TrnQueryCellNormal(terrain, {X0 + 96.0f * column + c.fx, Y1 - 96.0f * row - c.fy}, normal);
        const auto& want = c.second ? bdc : abc;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(want[k], normal[k], 1e-6) << c.fx << ", " << c.fy;
        // Below 96 the surface query is the cell normal.
        float surface[3];
        TrnQuerySurface(terrain, {X0 + 96.0f * column + c.fx, Y1 - 96.0f * row - c.fy, 95.0f}, surface);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(normal[k], surface[k]);
    }
    TrnDestroy(terrain);
}

// From 96 up the weighted average of the vertex normals within the circle.
TEST(TrnSurfaceQuery, WideCirclesAverageVertexNormals) {
    CTerrain* const terrain = MakeTerrain();
    auto h = [&](uint32_t x, uint32_t y) { return (double)*TrnTileMapCell(terrain->mapMgr.heights, x, y); };
    const MathCircle kCircles[] = {
        {100.0f, -1000.0f, 96.0f}, {-2950.0f, 1100.0f, 300.0f}, {1234.5f, -4321.0f, 777.0f}};
    for (const MathCircle& c : kCircles) {
        double sum[3] = {0, 0, 0};
        // Vertices 1 to 62 alone count. Row 63, at y -4904, is within the third circle's radius
        // and still adds nothing.
        for (uint32_t row = 1; row < 63; ++row)
            for (uint32_t column = 1; column < 63; ++column) {
                const double dx = X0 + 96.0 * column - c.x;
                const double dy = Y1 - 96.0 * row - c.y;
                // The weight falls from 1 at the centre to 0 at the rim; at half the radius it is
                // 0.75.
                const double w = 1 - (dx * dx + dy * dy) / ((double)c.radius * c.radius);
                if (w < 0)
                    continue;
                // The slopes span two cells, from one neighbour to the other, hence -192 where a
                // cell normal has -96. Row numbers grow southward, so row - 1 is the northern
                // neighbour.
                const double n[3] = {h(column + 1, row) - h(column - 1, row),
                                     h(column, row - 1) - h(column, row + 1), -192};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; ++k)
                    sum[k] += w * n[k] / length;
            }
        const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        float normal[3];
        TrnQuerySurface(terrain, c, normal);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k] / length, normal[k], 0.006) << c.x << ", " << c.y << ", " << c.radius;
    }
    float cell[3];
    float wide[3];
    TrnQueryCellNormal(terrain, {100.0f, -1000.0f}, cell);
    TrnQuerySurface(terrain, {100.0f, -1000.0f, 96.0f}, wide);
    // A radius of exactly 96 already averages; one unit less gave the cell's own normal in the
    // test above.
    EXPECT_NE(cell[0], wide[0]);
    TrnDestroy(terrain);
}

// Points from agents and servers may lie anywhere: off the terrain, on a
// circle that only grazes the border vertices, the ground counts as level.
TEST(TrnSurfaceQuery, OffTheTerrainIsLevel) {
    CTerrain* const terrain = MakeTerrain();
    // The first circle is narrow enough for the cell normal and the others take the average. The
    // last one reaches the corner vertex (-3000, 1144), about 68 units away, but that is a border
    // vertex; the nearest one that counts, (-2904, 1048), is about 204 away.
    const MathCircle kCircles[] = {
        {-5000.0f, 0.0f, 10.0f}, {-5000.0f, 0.0f, 500.0f}, {NAN, 0.0f, 500.0f}, {-3050.0f, 1190.0f, 100.0f}};
    for (const MathCircle& c : kCircles) {
        // Filled with ones so that a query which writes nothing fails.
        float normal[3] = {1, 1, 1};
        TrnQuerySurface(terrain, c, normal);
        EXPECT_EQ(0.0f, normal[0]) << c.x;
        EXPECT_EQ(0.0f, normal[1]) << c.x;
        EXPECT_EQ(-1.0f, normal[2]) << c.x;
    }
    // The far corner belongs to the last cell.
    float normal[3];
    // The offset of 6144 divided by 96 gives 64, one past the last cell index of 63.
    TrnQueryCellNormal(terrain, {3144.0f, -5000.0f}, normal);
    EXPECT_LT(normal[2], 0.0f);
    TrnDestroy(terrain);
}

// A map's rect need not lie at whole units: a point the chunk division
// rounds into the next chunk, a hair short of its origin, is on that
// chunk's first cell.
TEST(TrnSurfaceQuery, APointRoundedIntoTheNextChunkIsOnItsFirstCell) {
    struct Case {
        TrnRect rect;
        Coord2f point;
    };
    // In the first case the point is 9215.99963 units east of x0, and the nearest float is 9216,
    // exactly three chunks of 3072. Measured from the fourth chunk's origin, though, the point is
    // about 0.0004 short, a negative offset. The second case does the same southward from y1:
    // 12287.99976 rounds to 12288, four chunks.
    const float x0 = -11228.8251953125f;
    const float y1 = 10883.541015625f;
    const Case kCases[] = {
        {{x0, -5000.0f, x0 + 4.0f * 3072.0f, 1144.0f}, {-2012.8255615234375f, 0.0f}},
        {{0.0f, y1 - 5.0f * 3072.0f, 3072.0f, y1}, {1000.0f, -1404.458740234375f}},
    };
    for (const Case& c : kCases) {
        CTerrain* const terrain = TrnCreate(c.rect, 0);
        float normal[3];
        TrnQueryCellNormal(terrain, c.point, normal);
        EXPECT_EQ(0.0f, normal[0]) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(0.0f, normal[1]) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(-1.0f, normal[2]) << c.point.x << ", " << c.point.y;
        TrnDestroy(terrain);
    }
}

TEST(TrnGeometryQueryDeathTest, Preconditions) {
    CTerrain* const terrain = MakeTerrain();
    HGrGeoset geoset = nullptr;
    uint32_t hash = 0;
    bool changed = false;
    float normal[3];
    // The dying call runs in a child process, so the terrain here survives and is still destroyed
    // below. The text is matched against the failed condition's message.
    EXPECT_DEATH(TrnQueryGeometryCircle(nullptr, {0, 0, 1}, &geoset, &hash, &changed), "terrainPtr");
    EXPECT_DEATH(TrnQuerySurface(terrain, {0, 0, -1}, normal), "circle.radius >= 0");
    TrnDestroy(terrain);
}

} // namespace
