// Cloth: what creation refuses, when a step runs, what a step does to the
// control points, and what the driver is handed.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grclothint.h"
#include "engine/gr/grcombinerint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexop.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The tests here build small cloths from generated grids, put them on a model, advance them with
// GrClothUpdate and then read the cloth's own arrays or a drawn copy of its vertices. MakeGrid
// supplies vertices, triangles and constraints; the fixture's Make turns them into a cloth and
// Carry into a model, in that order, because the model is created from the cloth's handle. World
// matrices are set after Carry, which resets them to identity. Many checks compare floats exactly,
// so the expected values repeat the simulation's arithmetic term by term. Where timing matters, a
// test writes m_timeLeft directly before it draws.
constexpr Coord3f NO_FORCE = {0, 0, 0};
constexpr Coord3f GRAVITY = {0, -9.8f, 0};

// A grid of columns x rows vertices in the xy plane, spacing apart, the top
// row (y = 0) first so that it can be the locked one, rows going down.
struct Grid {
    uint32_t columns = 0;
    uint32_t rows = 0;
    float spacing = 1;
    std::vector<float> records; // position and one (u, v) pair
    std::vector<uint16_t> indices;
    // Two vertex numbers for each constraint: entries 2n and 2n + 1 belong to lengths[n].
    std::vector<uint16_t> pairs;
    std::vector<float> lengths;

    uint32_t VertexCount() const { return columns * rows; }
    // Vertices are numbered row by row, so in a 3 x 3 grid column 1 of row 2 is 2 * 3 + 1 = 7. The
    // first row therefore holds the lowest numbers, which is what lets a test lock it by passing
    // the column count as the number of locked vertices.
    uint16_t At(uint32_t column, uint32_t row) const { return (uint16_t)(row * columns + column); }
};

// Needs at least two columns and two rows, since the texture coordinates divide by columns - 1 and
// rows - 1. A 2 x 2 grid gives 2 horizontal, 2 vertical and 2 diagonal constraints, 6 together; a
// 3 x 3 grid gives 6 + 6 + 8 = 20, and 4 cells of 6 indices, 24. Several tests rely on these
// counts.
Grid MakeGrid(uint32_t columns, uint32_t rows, float spacing) {
    Grid g;
    g.columns = columns;
    g.rows = rows;
    g.spacing = spacing;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            const float record[5] = {column * spacing, -(float)row * spacing, 0, column / (columns - 1.0f),
                                     row / (rows - 1.0f)};
            g.records.insert(g.records.end(), record, record + 5);
        }
    }
    const float diagonal = spacing * std::sqrt(2.0f);
    // Keeps pairs and lengths in step: two vertex numbers and one rest length are added together.
    // The lengths match the distances in the flat grid, so an undisturbed cloth starts with its
    // constraints satisfied.
    auto join = [&](uint16_t a, uint16_t b, float length) {
        g.pairs.push_back(a);
        g.pairs.push_back(b);
        g.lengths.push_back(length);
    };
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            if (column + 1 < columns)
                join(g.At(column, row), g.At(column + 1, row), spacing);
            if (row + 1 < rows)
                join(g.At(column, row), g.At(column, row + 1), spacing);
            // The last column and the last row start no cell. Both diagonals are joined, so a cell
            // resists being sheared in either direction and not just being stretched along its
            // sides.
            if (column + 1 < columns && row + 1 < rows) {
                join(g.At(column, row), g.At(column + 1, row + 1), diagonal);
                join(g.At(column + 1, row), g.At(column, row + 1), diagonal);
                // Facing +z seen from the front.
                const uint16_t quad[6] = {g.At(column, row),     g.At(column, row + 1),
                                          g.At(column + 1, row), g.At(column + 1, row),
                                          g.At(column, row + 1), g.At(column + 1, row + 1)};
                g.indices.insert(g.indices.end(), quad, quad + 6);
            }
        }
    }
    return g;
}

// The translation goes in the fourth column, as matrices here act on column vectors: x' = m[0][0]
// * x + m[0][1] * y + m[0][2] * z + m[0][3].
GrMatrix Translated(float x, float y, float z) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

float Distance(const Coord3f& a, const Coord3f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct Output {
    std::vector<float> vertices; // 8 floats each: position, normal, (u, v)
    std::vector<uint16_t> indices;
    Coord3f Position(uint32_t k) const { return {vertices[8 * k], vertices[8 * k + 1], vertices[8 * k + 2]}; }
    Coord3f Normal(uint32_t k) const {
        return {vertices[8 * k + 3], vertices[8 * k + 4], vertices[8 * k + 5]};
    }
};

// Owns the handles its helpers create and closes them after each test. A test that creates a cloth
// without Make has to add it to m_cloths or close it itself.
class GrClothTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The switch belongs to no single cloth, so it is turned back on here; left off, it would
        // carry over into the tests that follow.
        GrClothEnable(1);
        // Users are closed before what they were made from: models before cloths and the material,
        // the material before its texture.
        for (HGrModel model : m_models)
            HandleClose((HHandle)model);
        for (HGrCloth cloth : m_cloths)
            HandleClose((HHandle)cloth);
        if (m_material)
            HandleClose((HHandle)m_material);
        if (m_texture)
            HandleClose((HHandle)m_texture);
    }

    // The grid as a cloth of two groups on world transforms 0 and 1, the
    // first locked vertices in group 0.
    HGrCloth Make(const Grid& g, uint32_t locked, uint32_t flags = 0, const int32_t* groups = nullptr) {
        static const uint32_t s_transforms[2] = {0, 1};
        const HGrCloth cloth =
            GrClothCreate(1, g.VertexCount(), g.records.data(), (uint32_t)g.indices.size(), g.indices.data(),
                          locked, groups, 2, nullptr, 2, s_transforms, flags);
        // A check that returns from the function cannot be used here, because Make returns a
        // value. The failure is recorded, and the null handle stays out of m_cloths so that
        // TearDown does not close it.
        EXPECT_TRUE(cloth);
        if (!cloth)
            return nullptr;
        m_cloths.push_back(cloth);
        // Constraints are set for level 0, after creation, and replace what that level held.
        GrClothSetConstraints(cloth, 0, (uint32_t)g.lengths.size(), g.pairs.data(), g.lengths.data());
        return cloth;
    }
    // A model carrying the cloth, its world transforms identity.
    HGrModel Carry(HGrCloth cloth) {
        // The texture and the material are made on the first call and shared by the later models
        // of the same test, such as the two in the double-sided comparison.
        if (!m_material) {
            const uint32_t white = 0xFFFFFFFFu;
            m_texture = GrBuildColorTexture(&white);
            const uint32_t op = GR_TEXOP_LOAD;
            m_material = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, 1);
        }
        const HHandle geometry = (HHandle)cloth;
        const HGrModel model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        m_models.push_back(model);
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        CIGrModel* const ptr = IGrModelFromHandle(model);
        // The number of world matrices is taken from the model's combiner rather than assumed, so
        // each of them has a defined value before the first step reads it.
        for (uint32_t k = 0; k < ptr->m_combiner.m_worldToCombined.Count(); ++k)
            SetWorld(model, k, identity);
        return model;
    }
    void SetWorld(HGrModel model, uint32_t index, const GrMatrix& m) {
        IGrCombinerSetWorld(&IGrModelFromHandle(model)->m_combiner, index, m);
    }
    // Draws without stepping: it reads the cloth as the last update, or the test's own change of
    // m_timeLeft, left it. The output arrays are sized from the cloth's own counts, so a
    // double-sided cloth gets room for both sides.
    Output Draw(HGrCloth cloth, HGrModel model) {
        CIGrCloth* const c = IGrClothFromHandle(cloth);
        Output out;
        // Eight floats a vertex fit a cloth with one texture set: 3 for the position, 3 for the
        // normal and 2 for (u, v). A cloth with more sets would need a wider record here and in
        // Output.
        out.vertices.resize(8 * c->GetVertexCount());
        out.indices.resize(c->GetIndexCount());
        uint32_t count;
        const GrMatrix* transforms;
        IGrModelGetSubmodelMatrices(IGrModelFromHandle(model), 0, &count, &transforms);
        // With an identity view the positions come out in world space and can be compared directly
        // with the simulated ones.
        GrMatrix view;
        GrMatrixIdentity(&view);
        uint32_t groupFlag = 0;
        c->OutputVertices(c->GetVertexCount(), out.vertices.data(), c->GetFvf(), (uint32_t)out.indices.size(),
                          out.indices.data(), transforms, view, &groupFlag, 0);
        EXPECT_EQ(1u, groupFlag);
        return out;
    }

    std::vector<HGrCloth> m_cloths;
    std::vector<HGrModel> m_models;
    HGrTexture m_texture = nullptr;
    HGrMaterial m_material = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// What model data cannot make
// ---------------------------------------------------------------------------
TEST_F(GrClothTest, CreationRefusesClothsAStepOrADrawCouldNotHandle) {
    const Grid g = MakeGrid(3, 3, 1);
    // Nine vertices are numbered 0 to 8, so 9 is the first index out of range.
    const std::vector<uint16_t> past = {0, 1, 9};
    const std::vector<uint16_t> partial = {0, 1};
    // Two groups are numbered 0 and 1, so 2 is the first value past them. The bad entry is the
    // second one, which shows that the check goes beyond the first locked vertex.
    const int32_t groupPast[3] = {0, 2, 0};
    const int32_t groupNegative[3] = {-1, 0, 0};
    std::vector<float> nan = g.records;
    // Five floats a record, so this is the y of vertex 4, the number the log line has to name.
    nan[5 * 4 + 1] = NAN;
    struct Case {
        const char* title;
        uint32_t texCoordCount;
        uint32_t vertexCount;
        const std::vector<float>* records;
        const std::vector<uint16_t>* indices;
        uint32_t locked;
        const int32_t* groups;
        uint32_t flags;
        const char* logged;
    };
    const Case cases[] = {
        {"no vertex group", 1, 9, &g.records, &g.indices, 0, nullptr, 0, "no vertex group"},
        {"soft lock of no vertices", 1, 0, &g.records, &partial, 0, nullptr, GR_CLOTH_SOFT_LOCK,
         "no vertex group"},
        {"an index past the vertices", 1, 9, &g.records, &past, 1, nullptr, 0, "index 9 is past its 9"},
        {"a partial triangle", 1, 9, &g.records, &partial, 1, nullptr, 0, "no whole triangles"},
        {"no texture set", 0, 9, &g.records, &g.indices, 1, nullptr, 0, "0 texture sets"},
        {"five texture sets", 5, 9, &g.records, &g.indices, 1, nullptr, 0, "5 texture sets"},
        {"more locked than vertices", 1, 9, &g.records, &g.indices, 10, nullptr, 0, "10 locked of 9"},
        {"a group past the groups", 1, 9, &g.records, &g.indices, 3, groupPast, 0, "vertex group 2 of 2"},
        {"a negative group", 1, 9, &g.records, &g.indices, 3, groupNegative, 0, "vertex group -1 of 2"},
        {"a point of no number", 1, 9, &nan, &g.indices, 3, nullptr, 0, "vertex 4 is not a finite point"},
    };
    const uint32_t transforms[2] = {0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        // The case without vertices also passes no indices. With the two of its partial list it
        // would be an invalid triangle list as well, and the refusal could have either cause.
        const uint32_t indexCount = c.vertexCount ? (uint32_t)c.indices->size() : 0;
        EXPECT_FALSE(GrClothCreate(c.texCoordCount, c.vertexCount, c.records->data(), indexCount,
                                   c.indices->data(), c.locked, c.groups, 2, nullptr, 2, transforms,
                                   c.flags));
        const auto lines = log.TakeLines();
        // Exactly one line for each refusal. This must stop the test when it fails, because the
        // next checks read lines[0].
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(2, lines[0].first);
        EXPECT_NE(std::string::npos, lines[0].second.find(c.logged)) << lines[0].second;
    }
}

// The back side's indices are vertexCount + k in 16 bits.
TEST_F(GrClothTest, DoubleSidedClothsStopWhereTheirBackSideStillFitsSixteenBits) {
    const uint32_t transforms[1] = {0};
    // Back side vertices are numbered from vertexCount on. With 32768 vertices the highest is
    // 32768 + 32767 = 65535, the largest 16-bit value; with 32769 it would be 32769 + 32768 =
    // 65537, which no longer fits.
    for (const uint32_t vertices : {32768u, 32769u}) {
        std::vector<float> records(vertices * 5, 0.0f);
        CTestLogCapture log;
        const HGrCloth cloth = GrClothCreate(1, vertices, records.data(), 0, nullptr, 1, nullptr, 1, nullptr,
                                             1, transforms, GR_CLOTH_DOUBLE_SIDED);
        EXPECT_EQ(vertices == 32768u, cloth != nullptr) << vertices;
        EXPECT_EQ(vertices == 32768u ? 0u : 1u, log.CountLines("at most 32768"));
        // The cloth of the first pass exists and that of the second is null, so the closing call
        // has to be the one that accepts both.
        HandleCloseSafe((HHandle)cloth);
    }
}

TEST_F(GrClothTest, ConstraintsOfNoLengthOrPastTheVerticesAreRefusedWhole) {
    const Grid g = MakeGrid(2, 2, 1);
    const HGrCloth cloth = Make(g, 2);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    const uint32_t before = c->m_cps[0].m_constraints.Count();
    ASSERT_EQ(6u, before);
    const uint16_t pairs[4] = {0, 1, 2, 3};
    const uint16_t past[4] = {0, 1, 2, 4};
    const float good[2] = {1, 1};
    // The bad length is the second of two. If the valid first one were stored before the check,
    // the count would no longer be 6, so an unchanged count shows that the whole set is looked at
    // before the old one is given up.
    for (const float bad : {0.0f, -1.0f, INFINITY, NAN}) {
        CTestLogCapture log;
        const float lengths[2] = {1, bad};
        GrClothSetConstraints(cloth, 0, 2, pairs, lengths);
        EXPECT_EQ(before, c->m_cps[0].m_constraints.Count()) << bad;
        EXPECT_EQ(1u, log.CountLines("Cloth constraints left out")) << bad;
    }
    CTestLogCapture log;
    // The second pair is (2, 4), and a cloth of 4 vertices ends at 3. The lengths are valid here,
    // so the refusal can only come from the pair.
    GrClothSetConstraints(cloth, 0, 2, past, good);
    EXPECT_EQ(before, c->m_cps[0].m_constraints.Count());
    EXPECT_EQ(1u, log.CountLines("joins 2 and 4 of 4"));

    // Kept in order of their first and second vertex.
    const uint16_t unsorted[6] = {2, 3, 0, 3, 0, 1};
    const float three[3] = {1, 2, 3};
    GrClothSetConstraints(cloth, 0, 3, unsorted, three);
    const auto& kept = c->m_cps[0].m_constraints;
    // Three, not 6 + 3 = 9: an accepted set replaces the level's constraints instead of adding to
    // them.
    ASSERT_EQ(3u, kept.Count());
    EXPECT_EQ(3.0f, kept[0].restLength);
    EXPECT_EQ(2.0f, kept[1].restLength);
    EXPECT_EQ(1.0f, kept[2].restLength);
}

TEST_F(GrClothTest, CollidersOfUnknownTypesOrTransformsAreRefused) {
    const HGrCloth cloth = Make(MakeGrid(2, 2, 1), 2);
    const Coord3f point = {0, 0, 0};
    const Coord3f up = {0, 1, 0};
    const Coord3f nowhere = {NAN, 0, 0};
    CTestLogCapture log;
    // Each of the five calls has one thing wrong: a type too high, a type below zero, a negative
    // transform, a point that is no number and an infinite radius. One log line for each means
    // that none is dropped silently.
    GrClothAddCollider(cloth, 3, 0, &point, &up, 1);
    GrClothAddCollider(cloth, -1, 0, &point, &up, 1);
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, -1, &point, &up, 1);
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 0, &nowhere, &up, 1);
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 0, &point, &up, INFINITY);
    EXPECT_EQ(0u, IGrClothFromHandle(cloth)->m_colliders.Count());
    EXPECT_EQ(5u, log.CountLines("Cloth collider left out"));
    // A plane is accepted with radius 0 and on a transform other than the root's.
    GrClothAddCollider(cloth, GR_CLOTH_PLANE, 1, &point, &up, 0);
    EXPECT_EQ(1u, IGrClothFromHandle(cloth)->m_colliders.Count());
}

// A collider on a transform the model lacks skips the step, reported once.
TEST_F(GrClothTest, AStepNamingATransformTheModelLacksIsSkippedWithOneLogLine) {
    const HGrCloth cloth = Make(MakeGrid(2, 2, 1), 2);
    const Coord3f point = {0, 0, 0};
    const Coord3f up = {0, 1, 0};
    // Index 7 is accepted when the collider is added, since no model is known yet; only
    // GrClothUpdate receives the model and can compare the index with its transforms.
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 7, &point, &up, 1);
    const HGrModel model = Carry(cloth);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    CTestLogCapture log;
    for (uint32_t i = 0; i < 5; ++i)
        GrClothUpdate(cloth, 0.1f, 4, model, 0, &GRAVITY, 1);
    // m_reset still being 1 shows that not even the first step, the one that places the cloth, has
    // run. With 0.1 s a call a step was due each time, so five were skipped for one log line.
    EXPECT_EQ(1, c->m_reset);
    EXPECT_EQ(1u, log.CountLines("Cloth not stepped"));
}

// ---------------------------------------------------------------------------
// When a step runs
// ---------------------------------------------------------------------------
TEST_F(GrClothTest, StepsRunAtMostOnceACallThirtyTimesASecond) {
    struct Case {
        const char* title;
        float elapsed;
        const char* steps; // one letter a call: s stepped, - did not
    };
    // The first call steps whatever time it is given. At 1/60 s the second call steps too, and
    // from then on every other one, as two calls make up 1/30 s. At 1/20 s a call there is still
    // one step a call and the surplus is dropped: ten calls cover 0.5 s, but the cloth advances by
    // 10/30, about 0.33 s.
    const Case cases[] = {
        {"1/60 steps every second call once running", 1.0f / 60, "ss-s-s-s-s"},
        {"1/20 steps every call, 1/30 s each", 1.0f / 20, "ssssssssss"},
        {"0 steps only the first time", 0.0f, "s---------"},
        {"backwards counts as 0", -1.0f, "s---------"},
        {"no number counts as 0", NAN, "s---------"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        const HGrCloth cloth = Make(MakeGrid(2, 2, 1), 2);
        const HGrModel model = Carry(cloth);
        CIGrCloth* const c = IGrClothFromHandle(cloth);
        std::string seen;
        for (uint32_t call = 0; call < 10; ++call) {
            // Vertex 3 is a corner of the free bottom row, as Make locks vertices 0 and 1. The
            // position is copied because the update overwrites it.
            const Coord3f before = c->m_cps[0].m_positions[3];
            GrClothUpdate(cloth, k.elapsed, 1, model, 0, &GRAVITY, 1);
            // Gravity moves a free vertex on every step but the first.
            const bool stepped = call == 0 ? !c->m_reset : c->m_cps[0].m_positions[3].y != before.y;
            seen += stepped ? 's' : '-';
        }
        EXPECT_EQ(k.steps, seen);
    }
}

// Locked vertices are held and colliders applied in the iterations, not in the integration. With
// an iteration count of 0 the locked row falls with the others, and a sphere of radius 5 that
// contains the whole grid pushes nothing.
TEST_F(GrClothTest, WithoutIterationsAStepOnlyIntegratesEveryPointLockedOnesToo) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3);
    const Coord3f point = {1, -1, 0};
    const Coord3f up = {0, 1, 0};
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 0, &point, &up, 5);
    const HGrModel model = Carry(cloth);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    GrClothUpdate(cloth, 0.05f, 0, model, 0, &GRAVITY, 1);
    for (uint32_t step = 0; step < 3; ++step) {
        // Both arrays are copied before the step, since it replaces the current and the previous
        // positions that the expected values need.
        const std::vector<Coord3f> now(c->m_cps[0].m_positions.begin(), c->m_cps[0].m_positions.end());
        const std::vector<Coord3f> prev(c->m_cps[0].m_positionsPrev.begin(),
                                        c->m_cps[0].m_positionsPrev.end());
        GrClothUpdate(cloth, 0.05f, 0, model, 0, &GRAVITY, 1);
        for (uint32_t i = 0; i < g.VertexCount(); ++i) {
            // Position integration without a stored velocity: new = 2 * now - previous +
            // acceleration * step². The step is fixed at 1/30 s although 0.05 s is passed, hence
            // the factor 0.0011111113, which makes gravity add about -0.0109 in y each time. The
            // comparison is exact, so a change in the order of the arithmetic can fail it.
            EXPECT_EQ(2.0f * now[i].x - prev[i].x, c->m_cps[0].m_positions[i].x) << i;
            EXPECT_EQ(2.0f * now[i].y - prev[i].y + GRAVITY.y * 0.0011111113f, c->m_cps[0].m_positions[i].y)
                << i;
            EXPECT_EQ(now[i].y, c->m_cps[0].m_positionsPrev[i].y) << i;
        }
    }
}

// A root that jumps carries the cloth along unchanged; a root that moves
// blows air through it, against its motion (no iterations: the step is
// the integration alone).
TEST_F(GrClothTest, ARootJumpingFartherThanFortyUnitsCarriesTheClothWithoutAirFlow) {
    // One value on each side of the limit of 40 units.
    for (const float move : {50.0f, 5.0f}) {
        SCOPED_TRACE(move);
        const Grid g = MakeGrid(3, 3, 1);
        const HGrCloth cloth = Make(g, 3);
        const HGrModel model = Carry(cloth);
        CIGrCloth* const c = IGrClothFromHandle(cloth);
        GrClothUpdate(cloth, 0.05f, 0, model, 0, &NO_FORCE, 1);
        const std::vector<Coord3f> before(c->m_cps[0].m_positions.begin(), c->m_cps[0].m_positions.end());
        SetWorld(model, 0, Translated(move, 0, 0));
        // The last argument is 2 here and 1 in the first update: it divides the force, so the
        // air's push is halved.
        GrClothUpdate(cloth, 0.05f, 0, model, 0, &NO_FORCE, 2);
        for (uint32_t i = 0; i < g.VertexCount(); ++i) {
            const Coord3f& p = c->m_cps[0].m_positions[i];
            if (move > 40) {
                EXPECT_EQ(before[i].x + move, p.x) << i;
                EXPECT_EQ(before[i].y, p.y) << i;
                // Previous and current positions are moved by the same amount. If only the current
                // ones moved, the next integration would read the jump of 50 units as speed and
                // throw the cloth further.
                EXPECT_EQ(p.x, c->m_cps[0].m_positionsPrev[i].x) << i;
            } else {
                // The root's 150 units a second, against it, over a mass of 2.
                EXPECT_NEAR(before[i].x - 75.0f * 0.0011111113f, p.x, 1e-4f) << i;
                EXPECT_EQ(before[i].y, p.y) << i;
            }
        }
    }
}

TEST_F(GrClothTest, CollidersPushFreePointsOutAndACylinderIgnoresPointsBehindItsStart) {
    struct Case {
        const char* title;
        int32_t type;
        Coord3f start; // a free point's place before the step
        bool moved;
        // Read only for the cases that move; an untouched point is compared with its start
        // instead.
        float distance; // from the axis, centre or plane afterwards
    };
    // The cylinder runs from the origin along +x with radius 1. The point at x = 0.5 is 0.2 from
    // the axis and has to end at 1; the point at x = -0.5 is just as close to the line but lies
    // before the start and stays. For the sphere, (0.5, 0.2) is about 0.54 from the centre and
    // inside, while (0.5, 2) is about 2.06 away and outside.
    const Case cases[] = {
        {"in front of the cylinder's start", GR_CLOTH_CYLINDER, {0.5f, 0.2f, 0}, true, 1},
        {"behind the cylinder's start", GR_CLOTH_CYLINDER, {-0.5f, 0.2f, 0}, false, 0},
        {"inside the sphere", GR_CLOTH_SPHERE, {0.5f, 0.2f, 0}, true, 1},
        {"outside the sphere", GR_CLOTH_SPHERE, {0.5f, 2, 0}, false, 0},
        {"below the plane", GR_CLOTH_PLANE, {3, -0.5f, 0}, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        // One locked vertex far away and one free one, no constraints.
        const float records[10] = {100, 100, 100, 0, 0, k.start.x, k.start.y, k.start.z, 0, 0};
        const uint32_t transforms[1] = {0};
        const HGrCloth cloth =
            GrClothCreate(1, 2, records, 0, nullptr, 1, nullptr, 1, nullptr, 1, transforms, 0);
        // Stops before the handle is stored, so a null one does not reach TearDown.
        ASSERT_TRUE(cloth);
        m_cloths.push_back(cloth);
        const Coord3f origin = {0, 0, 0};
        // The direction has length 2 for the cylinder and 3 for the plane, so the expected
        // distances must come out for directions that are not of unit length. For the sphere it is
        // zero.
        const Coord3f axis = {k.type == GR_CLOTH_CYLINDER ? 2.0f : 0.0f,
                              k.type == GR_CLOTH_PLANE ? 3.0f : 0.0f, 0};
        GrClothAddCollider(cloth, k.type, 0, &origin, &axis, 1);
        const HGrModel model = Carry(cloth);
        // Each pass pushes a point part of the way out, more the deeper it
        // is: twenty passes reach the surface.
        GrClothUpdate(cloth, 0.05f, 20, model, 0, &NO_FORCE, 1);
        const Coord3f p = IGrClothFromHandle(cloth)->m_cps[0].m_positions[1];
        if (!k.moved) {
            // Without a force or a constraint, integration leaves a point at rest exactly where it
            // was, so any difference would come from the collider.
            EXPECT_EQ(k.start.x, p.x);
            EXPECT_EQ(k.start.y, p.y);
            continue;
        }
        const float d = k.type == GR_CLOTH_CYLINDER ? std::hypot(p.y, p.z)
                        : k.type == GR_CLOTH_SPHERE ? Distance(p, origin)
                                                    : p.y;
        EXPECT_NEAR(k.distance, d, 0.02f);
    }
}

// Level 1 keeps every other row; going back places the dropped rows
// halfway between their neighbours and steps at once.
TEST_F(GrClothTest, GoingBackToLevelZeroPlacesTheDroppedVerticesByTheirWeights) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    // Level 1: rows 0 and 1 (6 vertices); row 2 from rows 0 and 1.
    const uint16_t indices[6] = {0, 3, 1, 1, 3, 4};
    // Three weights and three vertex numbers for each vertex that level 1 drops, here 6, 7 and 8.
    // Vertex 6 is -1 * vertex 0 + 2 * vertex 3 + 0 * vertex 3; with rest heights 0 and -1 that is
    // -2, its own rest height.
    const float weights[9] = {-1, 2, 0, -1, 2, 0, -1, 2, 0};
    const uint16_t weightIndices[9] = {0, 3, 3, 1, 4, 4, 2, 5, 5};
    GrClothAddLodLevel(cloth, 6, 6, indices, weights, weightIndices);
    ASSERT_EQ(2u, c->m_numLodLevels);
    const HGrModel model = Carry(cloth);
    // Level 5 does not exist; the request ends at the coarsest level there is, 1. The normals are
    // resized with the level, to 6 here and back to 9 later.
    GrClothSetLod(cloth, 5);
    EXPECT_EQ(1u, c->m_lodLevel);
    EXPECT_EQ(6u, c->m_normals.Count());
    for (uint32_t i = 0; i < 6; ++i)
        GrClothUpdate(cloth, 0.05f, 4, model, 0, &GRAVITY, 1);
    // A step not due yet...
    GrClothUpdate(cloth, 0.01f, 4, model, 0, &GRAVITY, 1);
    ASSERT_GT(c->m_timeLeft, 0.0f);
    GrClothSetLod(cloth, 0);
    // The remaining wait is cleared by the switch. Otherwise the finer level would be shown for a
    // while from positions that no step of its own had treated.
    EXPECT_EQ(0.0f, c->m_timeLeft);
    EXPECT_EQ(9u, c->m_normals.Count());
    // References, not copies, so level0[4] read after the next update shows the new place.
    const auto& level1 = c->m_cps[1].m_positions;
    const auto& level0 = c->m_cps[0].m_positions;
    for (uint32_t k = 0; k < 3; ++k) {
        const Coord3f& top = level1[k];
        const Coord3f& middle = level1[k + 3];
        // The sum is written with its zero term, as the weights give it, to match the computed
        // value exactly.
        EXPECT_EQ(-1.0f * top.y + 2.0f * middle.y + 0.0f * middle.y, level0[k + 6].y) << k;
        // Previous equals current, so a vertex that was just placed starts without speed.
        EXPECT_EQ(level0[k + 6].y, c->m_cps[0].m_positionsPrev[k + 6].y);
        EXPECT_EQ(middle.y, level0[k + 3].y);
    }
    // ...runs at once after the switch.
    const float before = level0[4].y;
    GrClothUpdate(cloth, 0.01f, 4, model, 0, &GRAVITY, 1);
    EXPECT_NE(before, level0[4].y);
}

TEST_F(GrClothTest, DoubleSidedNormalsComeFromTheFrontTrianglesOnly) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth one = Make(g, 3, GR_CLOTH_NORMALIZE);
    const HGrCloth two = Make(g, 3, GR_CLOTH_NORMALIZE | GR_CLOTH_DOUBLE_SIDED);
    const HGrModel modelOne = Carry(one);
    const HGrModel modelTwo = Carry(two);
    GrClothUpdate(one, 0.05f, 4, modelOne, 0, &NO_FORCE, 1);
    GrClothUpdate(two, 0.05f, 4, modelTwo, 0, &NO_FORCE, 1);
    const CIGrCloth* const a = IGrClothFromHandle(one);
    const CIGrCloth* const b = IGrClothFromHandle(two);
    EXPECT_EQ(2 * a->m_ib[0].Count(), b->m_ib[0].Count());
    for (uint32_t k = 0; k < 9; ++k) {
        // The back triangles are the front ones turned round. Added into the same nine normals
        // they would cancel the front's share, so both cloths must have identical normals although
        // one has twice the indices.
        EXPECT_EQ(a->m_normals[k].z, b->m_normals[k].z) << k;
        // Unit length within the one refinement's error, facing +z.
        EXPECT_NEAR(1.0f, b->m_normals[k].z, 0.01f) << k;
    }
}

// ---------------------------------------------------------------------------
// The physics
// ---------------------------------------------------------------------------
TEST_F(GrClothTest, ASquareLockedAlongOneEdgeSettlesWithItsConstraintsHeld) {
    const Grid g = MakeGrid(8, 8, 0.5f);
    const HGrCloth cloth = Make(g, 8);
    const HGrModel model = Carry(cloth);
    const Coord3f wind = {0, -9.8f, 2};
    // 300 steps of 1/30 s are ten seconds of simulated time, enough for the swinging to die down
    // to the limit checked below.
    for (uint32_t step = 0; step < 300; ++step)
        GrClothUpdate(cloth, 1.0f / 30, 10, model, 0, &wind, 1);
    const CIGrCloth* const c = IGrClothFromHandle(cloth);
    const auto& p = c->m_cps[0].m_positions;
    // Settled: nothing swings by more than a twentieth of a cell a step
    // (no damping but the relaxation's own stops it altogether).
    for (uint32_t i = 0; i < g.VertexCount(); ++i)
        EXPECT_LT(Distance(p[i], c->m_cps[0].m_positionsPrev[i]), 0.025f) << i;
    // Stretched by the weight below it, most at the top, but every
    // constraint within 5% of its rest length.
    for (const ClothConstraint& k : c->m_cps[0].m_constraints)
        EXPECT_NEAR(k.restLength, Distance(p[k.index[0]], p[k.index[1]]), 0.05f * k.restLength);
    // The locked row stays on the root's transform; the rest hangs below it,
    // blown toward +z.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(0.0f, p[i].y);
    // Vertex 60 is 7 * 8 + 4, in the middle of the lowest row, which starts at y = -3.5 and z = 0.
    EXPECT_GT(p[60].z, 0.2f);
    EXPECT_LT(p[60].y, -2.0f);
}

TEST_F(GrClothTest, AClothFallingOntoASphereKeepsEveryFreeVertexOutsideIt) {
    // A cloth lying in the xz plane, one corner locked far off to the side
    // on a long constraint-free tether, falling onto a sphere of radius 1.5
    // on world transform 1.
    Grid g = MakeGrid(10, 10, 0.4f);
    for (uint32_t i = 0; i < g.VertexCount(); ++i) {
        float* r = &g.records[5 * i];
        // z has to be taken from r[1] before r[1] is overwritten with the common height 3.
        r[2] = r[1] - 1.8f; // z from the grid's y, centred
        r[0] -= 1.8f;
        r[1] = 3;
    }
    g.records[0] = 40; // the locked vertex, out of the way
    const HGrCloth cloth = Make(g, 1);
    const Coord3f centre = {0, 0, 0};
    const Coord3f up = {0, 1, 0};
    GrClothAddCollider(cloth, GR_CLOTH_SPHERE, 1, &centre, &up, 1.5f);
    const HGrModel model = Carry(cloth);
    SetWorld(model, 1, Translated(0, 0, 0));
    const CIGrCloth* const c = IGrClothFromHandle(cloth);
    float lowest = 3;
    for (uint32_t step = 0; step < 120; ++step) {
        GrClothUpdate(cloth, 1.0f / 30, 10, model, 0, &GRAVITY, 1);
        // Starts at 1 because vertex 0 is locked and is not one that colliders have to keep out.
        for (uint32_t i = 1; i < g.VertexCount(); ++i) {
            const float d = Distance(c->m_cps[0].m_positions[i], centre);
            // Checked after each step, so a vertex that passes through the sphere and comes out
            // again is still caught. The 2% allowance, 1.47 instead of 1.5, is there because a
            // pass pushes a point only part of the way out.
            ASSERT_GE(d, 1.5f * 0.98f) << "vertex " << i << " step " << step;
            lowest = std::fmin(lowest, c->m_cps[0].m_positions[i].y);
        }
    }
    // It did fall onto the sphere and around it.
    EXPECT_LT(lowest, 0.0f);
}

// A root turned 45 degrees: a box of two corners brought back one by one
// would miss most of the cloth. A root stretched unevenly has no transpose
// for an inverse and must not stop the step.
TEST_F(GrClothTest, BoundsCoverTheClothWhenTheRootTurnsOrStretches) {
    const float s = std::sqrt(0.5f);
    const float turned[3][4] = {{s, -s, 0, 2}, {s, s, 0, 1}, {0, 0, 1, 0}};
    // The axes are scaled by 2, 1 and 0.5. Transposing leaves the 2 as it is, so a point would go
    // out and back scaled by 4; a true inverse scales by 0.5 and returns it.
    const float stretched[3][4] = {{2, 0, 0, 2}, {0, 1, 0, 1}, {0, 0, 0.5f, 0}};
    for (const auto* rows : {turned, stretched}) {
        const Grid g = MakeGrid(4, 4, 1);
        const HGrCloth cloth = Make(g, 4);
        const HGrModel model = Carry(cloth);
        GrMatrix root;
        GrMatrixFromRows(&root, rows[0], rows[1], rows[2]);
        SetWorld(model, 0, root);
        for (uint32_t step = 0; step < 10; ++step)
            GrClothUpdate(cloth, 1.0f / 30, 4, model, 0, &GRAVITY, 1);
        const CIGrCloth* const c = IGrClothFromHandle(cloth);
        const GrBound& b = c->m_bound;
        // m_bound is relative to the root, while the positions are in world space, so they are
        // brought back through the root's inverse before the comparison.
        GrMatrix inverse = root;
        GrMatrixInvert(&inverse);
        for (const Coord3f& p : c->m_cps[0].m_positions) {
            const float back[3] = {
                inverse.m[0][0] * p.x + inverse.m[0][1] * p.y + inverse.m[0][2] * p.z + inverse.m[0][3],
                inverse.m[1][0] * p.x + inverse.m[1][1] * p.y + inverse.m[1][2] * p.z + inverse.m[1][3],
                inverse.m[2][0] * p.x + inverse.m[2][1] * p.y + inverse.m[2][2] * p.z + inverse.m[2][3]};
            for (uint32_t axis = 0; axis < 3; ++axis)
                EXPECT_LE(std::fabs(back[axis] - b.m_center[axis]), b.m_boxExtent[axis] + 1e-3f) << axis;
        }
    }
}

// ---------------------------------------------------------------------------
// What the driver is handed
// ---------------------------------------------------------------------------
// Drawn right after a step the output shows the step before; as the next
// step nears it approaches the last one. The root moves along too, and the
// blend undoes it so the draw's transform places the cloth.
TEST_F(GrClothTest, TheOutputBlendsTheLastTwoStepsByTheTimeSinceTheLast) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3);
    const HGrModel model = Carry(cloth);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    for (uint32_t step = 0; step < 4; ++step)
        GrClothUpdate(cloth, 1.0f / 30, 4, model, 0, &GRAVITY, 1);
    // Steps of exactly 1/30 s leave no time to the next; a draw right
    // after a step that came on time has a whole step ahead.
    ASSERT_EQ(0.0f, c->m_timeLeft);
    const auto& now = c->m_cps[0].m_positions;
    const auto& prev = c->m_cps[0].m_positionsPrev;
    // With no time left to the next step the blend has reached the last one, so the output equals
    // the current position.
    EXPECT_EQ(now[3].y, Draw(cloth, model).Position(3).y);
    // A full step still to wait is the other end of the blend: the output must equal the previous
    // positions exactly. Vertices 0 to 2 are locked and are checked separately at the end.
    c->m_timeLeft = GR_CLOTH_STEP;
    Output out = Draw(cloth, model);
    ASSERT_EQ(9u * 8, out.vertices.size());
    for (uint32_t k = 3; k < 9; ++k) {
        EXPECT_EQ(prev[k].y, out.Position(k).y) << k;
        EXPECT_EQ(prev[k].x, out.Position(k).x) << k;
    }
    struct Case {
        float elapsed;
        float t;
    };
    // The weight is 1 - m_timeLeft / step. After 0.01 s about 0.0233 s are left and the weight is
    // 0.3; after another 0.01 s it is 0.6. The last 0.0133 s bring the sum to 0.0333, just under
    // 1/30, so the weight is almost 1 and no step has run: now and prev still hold the same two
    // steps.
    for (const Case k : {Case{0.01f, 0.3f}, Case{0.01f, 0.6f}, Case{0.0133f, 1.0f}}) {
        GrClothUpdate(cloth, k.elapsed, 4, model, 0, &GRAVITY, 1);
        out = Draw(cloth, model);
        for (uint32_t i = 3; i < 9; ++i)
            EXPECT_NEAR(prev[i].y + k.t * (now[i].y - prev[i].y), out.Position(i).y, 2e-4f)
                << k.t << " " << i;
    }
    // Locked vertices sit on the draw's transforms, whatever the step did.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.records[5 * i], out.Position(i).x);
        EXPECT_EQ(g.records[5 * i + 1], out.Position(i).y);
    }
    EXPECT_EQ(g.indices, out.indices);
}

TEST_F(GrClothTest, DisabledClothsNeitherDrawNorStep) {
    const HGrCloth cloth = Make(MakeGrid(3, 3, 1), 3);
    const HGrModel model = Carry(cloth);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    GrClothEnable(0);
    EXPECT_EQ(0u, c->GetVertexCount());
    EXPECT_EQ(0u, c->GetIndexCount());
    GrClothUpdate(cloth, 0.1f, 4, model, 0, &GRAVITY, 1);
    // A disabled cloth keeps its state: the first step is still to come and no waiting time has
    // built up, so the update after enabling places the cloth as a new one.
    EXPECT_EQ(1, c->m_reset);
    EXPECT_EQ(0.0f, c->m_timeLeft);
    GrClothEnable(1);
    EXPECT_EQ(9u, c->GetVertexCount());
    // A 3 x 3 grid has 4 cells of two triangles each, 4 * 6 = 24 indices.
    EXPECT_EQ(24u, c->GetIndexCount());
    GrClothUpdate(cloth, 0.1f, 4, model, 0, &GRAVITY, 1);
    EXPECT_EQ(0, c->m_reset);
}

TEST_F(GrClothTest, ADoubleSidedClothWritesItsBackSideWithOppositeNormals) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3, GR_CLOTH_DOUBLE_SIDED);
    const HGrModel model = Carry(cloth);
    for (uint32_t step = 0; step < 3; ++step)
        GrClothUpdate(cloth, 1.0f / 30, 4, model, 0, &GRAVITY, 1);
    // Leaves the output between two steps, at a weight of 0.7, so the back side is compared for
    // blended values and not for one step's own.
    IGrClothFromHandle(cloth)->m_timeLeft = 0.01f;
    const Output out = Draw(cloth, model);
    ASSERT_EQ(18u * 8, out.vertices.size());
    ASSERT_EQ(48u, out.indices.size());
    for (uint32_t k = 0; k < 9; ++k) {
        // 12 bytes are the three floats of the position, and the 8 bytes from float 6 on are (u,
        // v). Both sides share them bit for bit; only the normals in between differ.
        EXPECT_EQ(0, memcmp(&out.vertices[8 * k], &out.vertices[8 * (k + 9)], 12)) << k;
        EXPECT_EQ(0, memcmp(&out.vertices[8 * k + 6], &out.vertices[8 * (k + 9) + 6], 8)) << k;
        EXPECT_EQ(-out.Normal(k).x, out.Normal(k + 9).x) << k;
        EXPECT_EQ(-out.Normal(k).z, out.Normal(k + 9).z) << k;
        EXPECT_GT(out.Normal(k).z, 0.0f) << k;
    }
    // Each back triangle is its front one in reverse order with 9 added to the indices, so that it
    // faces the other way: the first, (0, 3, 1), becomes (10, 12, 9).
    for (uint32_t i = 0; i < 24; i += 3) {
        EXPECT_EQ(out.indices[i + 2] + 9, out.indices[24 + i]);
        EXPECT_EQ(out.indices[i + 1] + 9, out.indices[24 + i + 1]);
        EXPECT_EQ(out.indices[i] + 9, out.indices[24 + i + 2]);
    }
}

TEST_F(GrClothTest, LevelOneNormalsAreNotBlended) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3);
    const uint16_t indices[6] = {0, 3, 1, 1, 3, 4};
    const float weights[9] = {-1, 2, 0, -1, 2, 0, -1, 2, 0};
    const uint16_t weightIndices[9] = {0, 3, 3, 1, 4, 4, 2, 5, 5};
    GrClothAddLodLevel(cloth, 6, 6, indices, weights, weightIndices);
    const HGrModel model = Carry(cloth);
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    const Coord3f wind = {0, -9.8f, 5};
    for (const uint32_t lod : {0u, 1u}) {
        SCOPED_TRACE(lod);
        GrClothSetLod(cloth, lod);
        for (uint32_t step = 0; step < 5; ++step)
            GrClothUpdate(cloth, 1.0f / 30, 4, model, 0, &wind, 1);
        // Puts the whole weight on the earlier step, where a blended and an unblended normal
        // differ the most.
        c->m_timeLeft = GR_CLOTH_STEP;
        const Output out = Draw(cloth, model);
        // Right after a step: level 0 shows the step before, level 1 the last.
        const Coord3f expected = lod ? c->m_normals[4] : c->m_normalsPrev[4];
        // The check after this proves something only if the two steps have different normals; the
        // wind along z is there to make them differ. Vertex 4 is free and exists on both levels.
        EXPECT_NE(c->m_normals[4].z, c->m_normalsPrev[4].z);
        EXPECT_EQ(expected.z, out.Normal(4).z);
        EXPECT_EQ(expected.y, out.Normal(4).y);
    }
}

// Weight 1 draws a free vertex where its group's transform puts its rest
// place, weight 0 where the simulation left it.
TEST_F(GrClothTest, SoftLockWeightsPullFreeVerticesTowardTheirAnimatedPlaces) {
    const Grid g = MakeGrid(2, 2, 1);
    // One group for each vertex, not just for the two locked ones: the free vertices 2 and 3 need
    // a transform to be pulled toward.
    const int32_t groups[4] = {0, 0, 1, 1};
    const HGrCloth cloth = Make(g, 2, GR_CLOTH_SOFT_LOCK, groups);
    // One weight for each free vertex, in order: 1 is for vertex 2 and 0 for vertex 3.
    const float weights[2] = {1, 0};
    GrClothSetSoftLock(cloth, 2, weights);
    const HGrModel model = Carry(cloth);
    SetWorld(model, 1, Translated(0, 0, 3));
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    for (uint32_t step = 0; step < 4; ++step)
        GrClothUpdate(cloth, 1.0f / 30, 4, model, 0, &GRAVITY, 1);
    c->m_timeLeft = GR_CLOTH_STEP;
    const Output out = Draw(cloth, model);
    // Vertex 2 rests at (0, -1, 0), and group 1's transform adds 3 in z, so it is drawn at (0, -1,
    // 3) wherever the simulation has taken it.
    EXPECT_EQ(0.0f, out.Position(2).x);
    EXPECT_EQ(-1.0f, out.Position(2).y);
    EXPECT_EQ(3.0f, out.Position(2).z);
    EXPECT_EQ(c->m_cps[0].m_positionsPrev[3].y, out.Position(3).y);
    EXPECT_EQ(c->m_cps[0].m_positionsPrev[3].z, out.Position(3).z);
}

// The root is the first locked vertex's group, which need not be group 0:
// the output brings the simulated positions back through that group's
// transform, not through the first group's.
TEST_F(GrClothTest, TheOutputPlacesTheClothByItsRootGroup) {
    const Grid g = MakeGrid(2, 2, 1);
    // Both locked vertices are in group 1, so transform 1 is the root. Transform 0 is put 20 units
    // away in x to make any use of it visible.
    const int32_t groups[2] = {1, 1};
    const HGrCloth cloth = Make(g, 2, 0, groups);
    const HGrModel model = Carry(cloth);
    SetWorld(model, 0, Translated(20, 0, 0));
    SetWorld(model, 1, Translated(0, 0, 3));
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    GrClothUpdate(cloth, 1.0f / 30, 0, model, 0, &NO_FORCE, 1);
    // A free vertex has no group of its own here, so its z of 3 shows that the first step placed
    // the cloth by the root's transform.
    EXPECT_EQ(3.0f, c->m_cps[0].m_positions[3].z);
    const Output out = Draw(cloth, model);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g.records[5 * k], out.Position(k).x) << k;
        // The simulated z of 3 goes back to 0 through the root's inverse, and the draw's transform
        // adds 3 again. Undone through group 0 instead, x would be off by 20 units.
        EXPECT_EQ(3.0f, out.Position(k).z) << k;
    }
}

// Bad model data is refused with a log line, but a call that breaks one of these conditions ends
// the process. Each death check runs its statement in a child process, so the cloth here stays
// usable for the next one and for TearDown. The expected text is a regular expression, which is
// why its brackets are escaped.
TEST_F(GrClothTest, BrokenPreconditionsAreFatal) {
    const Grid g = MakeGrid(3, 3, 1);
    const HGrCloth cloth = Make(g, 3);
    const uint16_t indices[3] = {0, 1, 2};
    const float weights[1] = {1};
    // Nine vertices less 3 locked leave 6 free ones, so 5 weights are one too few. The array holds
    // a single value, so the count has to be checked before any weight is read.
    EXPECT_DEATH(GrClothSetSoftLock(cloth, 5, weights),
                 "count == m_cps\\[0\\].GetPositionCount\\(\\) - m_numLockedVerts");
    EXPECT_DEATH(GrClothAddLodLevel(cloth, 2, 3, indices, nullptr, nullptr),
                 "vertexCount >= m_numLockedVerts");
    EXPECT_DEATH(GrClothAddLodLevel(cloth, 10, 3, indices, nullptr, nullptr),
                 "vertexCount <= m_cps\\[0\\].GetPositionCount\\(\\)");
    const uint16_t pairs[2] = {0, 1};
    // The cloth has only level 0, so the number of levels is 1 and level 1 is the first one out of
    // range.
    EXPECT_DEATH(GrClothSetConstraints(cloth, 1, 1, pairs, weights), "lod < m_numLodLevels");
}
