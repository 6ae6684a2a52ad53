// Mesh reduction: the adjacency record of small meshes written out, the
// reducer's edge cases (welding, borders, locks, flat collapses, folded
// faces, targets past the triangle count, faces whose keys collide) and
// properties of reductions of random meshes, with the exact output of a few
// fixed meshes, which GCC and Clang builds must both reproduce.

#include <gtest/gtest.h>

#include "engine/gr/grddi.h"
#include "engine/services/meshreduce.h"
#include "tests/support/testmesh.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr float WELD_TOLERANCE = 0.1f;
constexpr float WEIGHT = 100.0f;
constexpr uint32_t FVF_POSITION = GR_FVF_POSITION;
constexpr uint32_t FVF_POSITION_UV = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

template <class T>
std::vector<T> ToVector(const TArray<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

uint32_t FvfOf(const TestMesh& mesh) {
    return mesh.m_hasUv ? FVF_POSITION_UV : FVF_POSITION;
}

MeshReduceAdjacency Adjacency(const TestMesh& mesh, bool* nonManifold = nullptr) {
    MeshReduceAdjacency adjacency;
    const bool result = MeshReduceBuildAdjacency(mesh.FloatsPerVertex() * sizeof(float), mesh.VertexCount(),
                                                 mesh.m_vertices.data(), (uint32_t)mesh.m_indices.size(),
                                                 mesh.m_indices.data(), WELD_TOLERANCE, &adjacency);
    if (nonManifold)
        *nonManifold = result;
    return adjacency;
}

std::vector<uint16_t> ToCount(const TestMesh& mesh, uint32_t target, const std::vector<uint16_t>& locked = {},
                              float borderWeight = WEIGHT) {
    const MeshReduceAdjacency adjacency = Adjacency(mesh);
    TArray<uint16_t> result;
    MeshReduceToCount(FvfOf(mesh), mesh.VertexCount(), mesh.m_vertices.data(),
                      (uint32_t)mesh.m_indices.size(), mesh.m_indices.data(), (uint32_t)locked.size(),
                      locked.data(), adjacency, target, borderWeight, WEIGHT, &result);
    return ToVector(result);
}

std::vector<uint16_t> ToError(const TestMesh& mesh, float maxError, const std::vector<uint16_t>& locked = {},
                              float borderWeight = WEIGHT) {
    const MeshReduceAdjacency adjacency = Adjacency(mesh);
    TArray<uint16_t> result;
    MeshReduceToError(FvfOf(mesh), mesh.VertexCount(), mesh.m_vertices.data(),
                      (uint32_t)mesh.m_indices.size(), mesh.m_indices.data(), (uint32_t)locked.size(),
                      locked.data(), adjacency, maxError, borderWeight, WEIGHT, &result);
    return ToVector(result);
}

TestMesh MeshOf(std::vector<float> positions, std::vector<uint16_t> indices) {
    TestMesh mesh;
    mesh.m_vertices = std::move(positions);
    mesh.m_indices = std::move(indices);
    return mesh;
}

std::set<uint16_t> UsedVertices(const std::vector<uint16_t>& indices) {
    return std::set<uint16_t>(indices.begin(), indices.end());
}

// ---------------------------------------------------------------------------
// Adjacency

TEST(MeshReduceAdjacencyTest, WeldsVerticesWithinTheTolerance) {
    struct Case {
        const char* title;
        std::vector<float> positions;
        std::vector<uint16_t> groups;
    };
    const Case cases[] = {
        {"0.05 apart weld", {0, 0, 0, 0.05f, 0, 0, 5, 5, 5}, {2, 1, 0}},
        {"0.2 apart do not", {0, 0, 0, 0.2f, 0, 0, 5, 5, 5}, {}},
        {"exactly the tolerance welds", {0, 0, 0, 0, 0.1f, 0, 5, 5, 5}, {2, 1, 0}},
        {"three copies: the latest first, the founder last",
         {1, 1, 1, 5, 5, 5, 1, 1, 1, 1, 1, 1.01f},
         {3, 3, 2, 0}},
        {"a neighbouring cell is searched", {0.29f, 0, 0, 0.31f, 0, 0, 5, 5, 5}, {2, 1, 0}},
        {"groups in the order they were founded", {7, 7, 7, 1, 1, 1, 7, 7, 7, 1, 1, 1}, {2, 2, 0, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const TestMesh mesh = MeshOf(c.positions, {0, 1, 2});
        EXPECT_EQ(ToVector(Adjacency(mesh).m_weldGroups), c.groups);
    }
}

// A square cut into two triangles whose shared corner 2 is split into two
// copies (4 lies on 2: a texture seam), and a third triangle on the edge 1-2.
TEST(MeshReduceAdjacencyTest, HandMadeMeshArraysWrittenOut) {
    const TestMesh mesh = MeshOf({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 2, 0.5f, 0},
                                 {0, 1, 2, /**/ 0, 4, 3, /**/ 2, 1, 5});
    bool nonManifold = true;
    const MeshReduceAdjacency adjacency = Adjacency(mesh, &nonManifold);
    // Sides: (0,1) (1,2) (2,0) | (0,4) (4,3) (3,0) | (2,1) (1,5) (5,2).
    EXPECT_EQ(ToVector(adjacency.m_exact), (std::vector<int32_t>{-1, 2, -1, -1, -1, -1, 0, -1, -1}));
    EXPECT_EQ(ToVector(adjacency.m_welded), (std::vector<int32_t>{-1, 2, 1, 0, -1, -1, 0, -1, -1}));
    EXPECT_EQ(ToVector(adjacency.m_weldGroups), (std::vector<uint16_t>{2, 4, 2}));
    EXPECT_FALSE(nonManifold);
}

TEST(MeshReduceAdjacencyTest, ReportsADirectedEdgeInTwoTriangles) {
    // The first triangle twice; the later one finds the first as neighbour.
    bool nonManifold = false;
    const MeshReduceAdjacency twice =
        Adjacency(MeshOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2}), &nonManifold);
    EXPECT_TRUE(nonManifold);
    EXPECT_EQ(ToVector(twice.m_exact), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    // The same triangle over welded copies: only the welded edges repeat.
    Adjacency(MeshOf({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 2, 3, 1, 2}), &nonManifold);
    EXPECT_TRUE(nonManifold);
    // A closed surface is clean, and every side finds its neighbour.
    const TestMesh sphere = TestMeshSphere(6, 8, 1.0f, false);
    const MeshReduceAdjacency closed = Adjacency(sphere, &nonManifold);
    EXPECT_FALSE(nonManifold);
    for (uint32_t side = 0; side < closed.m_exact.Count(); ++side) {
        EXPECT_NE(closed.m_exact[side], -1);
        EXPECT_EQ(closed.m_exact[side], closed.m_welded[side]);
    }
}

TEST(MeshReduceAdjacencyTest, RebuildingEmptiesTheGroupList) {
    MeshReduceAdjacency adjacency;
    const float positions[] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    const uint16_t indices[] = {0, 1, 2};
    MeshReduceBuildAdjacency(12, 3, positions, 3, indices, WELD_TOLERANCE, &adjacency);
    MeshReduceBuildAdjacency(12, 3, positions, 3, indices, WELD_TOLERANCE, &adjacency);
    EXPECT_EQ(ToVector(adjacency.m_weldGroups), (std::vector<uint16_t>{2, 1, 0}));
}

// ---------------------------------------------------------------------------
// The reducer's edge cases

TEST(MeshReduceTest, SingleTriangleHasThreeBorderEdgesAndIsKept) {
    const TestMesh mesh = MeshOf({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    EXPECT_EQ(ToVector(Adjacency(mesh).m_welded), (std::vector<int32_t>{-1, -1, -1}));
    for (const uint32_t target : {1u, 0u})
        EXPECT_EQ(ToCount(mesh, target), mesh.m_indices) << target;
}

// (triangles - target) / 2 in unsigned arithmetic wraps for a target above
// the count and would collapse nearly everything.
TEST(MeshReduceTest, TargetAtOrAboveTheCountCollapsesNothing) {
    const TestMesh mesh = TestMeshHeightField(6, 6, 3);
    for (const uint32_t target : {72u, 73u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(ToCount(mesh, target), mesh.m_indices) << target;
    // One collapse takes one triangle at the border, two inside.
    const size_t oneCollapse = ToCount(mesh, 70).size();
    EXPECT_TRUE(oneCollapse == mesh.m_indices.size() - 3 || oneCollapse == mesh.m_indices.size() - 6)
        << oneCollapse;
}

TEST(MeshReduceTest, LockedVerticesAreNeverRemoved) {
    const TestMesh mesh = TestMeshHeightField(8, 8, 5);
    std::vector<uint16_t> locked;
    for (uint16_t vertex = 0; vertex < mesh.VertexCount(); vertex += 3)
        locked.push_back(vertex);
    const std::vector<uint16_t> result = ToCount(mesh, 10, locked);
    const std::set<uint16_t> used = UsedVertices(result);
    for (const uint16_t vertex : locked)
        EXPECT_TRUE(used.count(vertex)) << vertex;
    EXPECT_LT(result.size(), mesh.m_indices.size());
}

TEST(MeshReduceTest, AllLockedStopsWithTheMeshAsItWas) {
    const TestMesh mesh = TestMeshSphere(5, 6, 1.0f, true);
    std::vector<uint16_t> all;
    for (uint16_t vertex = 0; vertex < mesh.VertexCount(); ++vertex)
        all.push_back(vertex);
    EXPECT_EQ(ToCount(mesh, 1, all), mesh.m_indices);
    EXPECT_EQ(ToError(mesh, 1e30f, all), mesh.m_indices);
}

// Without texture coordinates a flat interior collapse costs nothing: with
// any error above zero the flat part goes, a raised vertex stays.
TEST(MeshReduceTest, FlatInteriorCollapsesFirstAtNoCost) {
    std::vector<float> heights(49, 0.0f);
    heights[2 * 7 + 2] = 0.5f;
    TestMesh mesh = TestMeshGrid(6, 6, 1.0f, heights);
    TestMesh plain = MeshOf({}, mesh.m_indices);
    for (uint32_t vertex = 0; vertex < mesh.VertexCount(); ++vertex)
        plain.m_vertices.insert(plain.m_vertices.end(), mesh.Position(vertex), mesh.Position(vertex) + 3);
    const std::vector<uint16_t> result = ToError(plain, 1e-6f);
    EXPECT_LT(result.size(), plain.m_indices.size() / 2);
    EXPECT_TRUE(UsedVertices(result).count(2 * 7 + 2));
    // Nothing that costs more than nothing went: the raised vertex's ring.
    for (const uint16_t neighbour : {1 * 7 + 1, 1 * 7 + 2, 2 * 7 + 1, 2 * 7 + 3, 3 * 7 + 2, 3 * 7 + 3})
        EXPECT_TRUE(UsedVertices(result).count((uint16_t)neighbour)) << neighbour;
    // Counted collapses take the free ones first as well.
    const std::vector<uint16_t> few = ToCount(plain, 60);
    EXPECT_TRUE(UsedVertices(few).count(2 * 7 + 2));
}

// Vertex 0 is raised over a ring of locked vertices and may go to any of
// them; 1 (right) is the cheapest, 3 (left) a little dearer. An upright
// sliver beside it folds over when 0 moves right, a second one when it
// moves left.
TEST(MeshReduceTest, FoldedFaceIsPricedFourTimesNotRefused) {
    const std::vector<float> ring = {0, 0, 0.05f, 1, 0, 0, 0, 3, 0, -1.05f, 0, 0, 0, -3, 0};
    const std::vector<uint16_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    const std::vector<float> slivers = {0.5f, 0, 1, 0.5f, 0, -1, -0.5f, 0, 1, -0.5f, 0, -1};
    const std::vector<uint16_t> locked = {1, 2, 3, 4, 5, 6, 7, 8};
    // Compared as sets of triangles, each rotated to start at its smallest index.
    auto canon = [](std::vector<uint16_t> list) {
        std::multiset<std::vector<uint16_t>> set;
        for (size_t i = 0; i < list.size(); i += 3) {
            std::vector<uint16_t> t(list.begin() + i, list.begin() + i + 3);
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            set.insert(t);
        }
        return set;
    };
    struct Case {
        const char* title;
        uint32_t sliverCount;
        // The fan's triangles left: the two away from where vertex 0 went.
        std::vector<uint16_t> fanLeft;
    };
    const Case cases[] = {
        {"no sliver: the cheapest", 0, {1, 2, 3, 1, 3, 4}},
        {"moving right folds a sliver: left is cheaper now", 1, {3, 1, 2, 3, 4, 1}},
        {"both fold: the cheapest still goes", 2, {1, 2, 3, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<float> positions = ring;
        positions.insert(positions.end(), slivers.begin(), slivers.end());
        std::vector<uint16_t> indices = fan;
        if (c.sliverCount >= 1)
            indices.insert(indices.end(), {0, 5, 6});
        if (c.sliverCount >= 2)
            indices.insert(indices.end(), {0, 8, 7});
        const TestMesh mesh = MeshOf(positions, indices);
        const std::vector<uint16_t> result = ToCount(mesh, (uint32_t)indices.size() / 3 - 2, locked, 0.0f);
        ASSERT_EQ(result.size(), indices.size() - 6);
        EXPECT_FALSE(UsedVertices(result).count(0));
        EXPECT_EQ(canon(std::vector<uint16_t>(result.begin(), result.begin() + 6)), canon(c.fanLeft));
    }
}

// Face records are found by a key that two vertex sets can share; a lookup
// by key alone would file both triangles under one face and remove them
// together.
TEST(MeshReduceTest, FacesWhoseKeysCollideStayApart) {
    auto key = [](uint32_t a, uint32_t b, uint32_t c) {
        uint32_t v[3] = {a, b, c};
        std::sort(v, v + 3);
        return (v[2] << 16 | v[0]) ^ (v[1] << 8);
    };
    // A flat square of two triangles over 0x10, 0x200, 0x400 and 0x600.
    // Flipping bit 8 of the smallest, bits 0 and 8 of the middle and bit 0 of
    // the largest index keeps the key: each triangle has a twin far away,
    // locked, whose vertex set has its key.
    const uint16_t square[] = {0x10, 0x200, 0x400, 0x400, 0x200, 0x600};
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    TestMesh mesh;
    for (uint32_t vertex = 0; vertex < 0x602; ++vertex)
        mesh.m_vertices.insert(mesh.m_vertices.end(), {1000.0f + vertex, 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i) {
        const uint16_t vertex = (uint16_t)(i == 0 ? 0x10 : 0x200 * i);
        mesh.m_vertices[3 * vertex] = corners[i][0];
        mesh.m_vertices[3 * vertex + 1] = corners[i][1];
    }
    mesh.m_indices.assign(square, square + 6);
    std::vector<uint16_t> locked;
    for (int t = 0; t < 2; ++t) {
        uint16_t v[3] = {square[3 * t], square[3 * t + 1], square[3 * t + 2]};
        std::sort(v, v + 3);
        const uint16_t twin[3] = {(uint16_t)(v[0] ^ 0x100), (uint16_t)(v[1] ^ 0x101), (uint16_t)(v[2] ^ 1)};
        ASSERT_EQ(key(twin[0], twin[1], twin[2]), key(v[0], v[1], v[2]));
        for (int k = 0; k < 3; ++k) {
            mesh.m_vertices[3 * twin[k]] = 50.0f * (float)(t + 1) + (float)k;
            mesh.m_vertices[3 * twin[k] + 1] = (float)(k == 2);
            locked.push_back(twin[k]);
        }
        mesh.m_indices.insert(mesh.m_indices.end(), twin, twin + 3);
    }
    const std::vector<uint16_t> result = ToCount(mesh, 1, locked);
    ASSERT_GE(result.size(), 6u);
    ASSERT_LT(result.size(), 12u); // the collapse took one or both of the square's
    const std::vector<uint16_t> tail(result.end() - 6, result.end());
    EXPECT_EQ(tail, std::vector<uint16_t>(mesh.m_indices.end() - 6, mesh.m_indices.end()));
}

// Copies that share a position move together, across a texture seam.
TEST(MeshReduceTest, WeldedCopiesMoveTogether) {
    const TestMesh mesh = TestMeshSphere(8, 12, 1.0f, true);
    const MeshReduceAdjacency adjacency = Adjacency(mesh);
    const std::vector<uint16_t> result = ToCount(mesh, mesh.TriangleCount() / 2);
    const std::set<uint16_t> used = UsedVertices(result);
    const TArray<uint16_t>& groups = adjacency.m_weldGroups;
    for (uint32_t at = 0; at < groups.Count(); at += groups[at] + 1) {
        // A group is either still used or gone; where one copy went, all did.
        uint32_t usedCount = 0;
        for (uint32_t i = 1; i <= groups[at]; ++i)
            usedCount += used.count(groups[at + i]);
        const bool pole = groups[at] > 2;
        if (!pole) {
            EXPECT_TRUE(usedCount == 0 || usedCount == groups[at]) << "group at " << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Random meshes

struct Reduction {
    TestMesh mesh;
    std::vector<uint16_t> locked;
    std::vector<uint16_t> result;
};

// Each output triangle is an input triangle, in input order, with its locked
// corners unchanged.
bool KeepsOrder(const Reduction& r) {
    std::vector<bool> locked(r.mesh.VertexCount(), false);
    for (const uint16_t vertex : r.locked)
        locked[vertex] = true;
    size_t input = 0;
    for (size_t output = 0; output < r.result.size(); output += 3) {
        bool matched = false;
        for (; input < r.mesh.m_indices.size() && !matched; input += 3) {
            matched = true;
            for (int k = 0; k < 3; ++k) {
                const uint16_t was = r.mesh.m_indices[input + k];
                if (locked[was] && r.result[output + k] != was)
                    matched = false;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

TEST(MeshReduceTest, RandomMeshesKeepTheirPromises) {
    TestMeshRandom random(77);
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Reduction r;
        // One draw per statement: the order of a call's arguments varies by compiler.
        const uint32_t first = random.Below(60), second = random.Below(120);
        switch (round % 4) {
        case 0:
            r.mesh = TestMeshSoup(round, 20 + first, 10 + second, 4);
            break;
        case 1:
            r.mesh = TestMeshHeightField(3 + first % 8, 3 + second % 8, round);
            break;
        case 2:
            r.mesh = TestMeshSphere(3 + first % 6, 3 + second % 8, 1.0f, round % 8 < 4);
            break;
        default:
            r.mesh = TestMeshCharacter(3 + first % 3);
            break;
        }
        for (uint16_t vertex = 0; vertex < r.mesh.VertexCount(); ++vertex)
            if (random.Below(4) == 0)
                r.locked.push_back(vertex);
        const uint32_t triangles = r.mesh.TriangleCount();
        const uint32_t target = random.Below(triangles + 1);
        if (round % 2)
            r.result = ToCount(r.mesh, target, r.locked);
        else
            r.result = ToError(r.mesh, random.Between(0.0f, 0.5f), r.locked);
        ASSERT_EQ(r.result.size() % 3, 0u);
        EXPECT_LE(r.result.size(), r.mesh.m_indices.size());
        for (const uint16_t vertex : r.result)
            EXPECT_LT(vertex, r.mesh.VertexCount());
        const std::set<uint16_t> usedBefore = UsedVertices(r.mesh.m_indices);
        const std::set<uint16_t> usedAfter = UsedVertices(r.result);
        for (const uint16_t vertex : r.locked)
            EXPECT_EQ(usedAfter.count(vertex), usedBefore.count(vertex)) << vertex;
        for (const uint16_t vertex : usedAfter)
            EXPECT_TRUE(usedBefore.count(vertex)) << vertex;
        EXPECT_TRUE(KeepsOrder(r));
        // The same call gives the same answer.
        if (round % 2)
            EXPECT_EQ(ToCount(r.mesh, target, r.locked), r.result);
        else
            EXPECT_EQ(ToError(r.mesh, 0.25f, r.locked), ToError(r.mesh, 0.25f, r.locked));
    }
}

// On a closed surface every collapse takes two triangles: unless the locks
// stop it first, the count asked for is met.
TEST(MeshReduceTest, ClosedSurfacesReachTheCountAsked) {
    for (const uint32_t rings : {6u, 9u, 14u}) {
        const TestMesh sphere = TestMeshSphere(rings, 2 * rings, 1.0f, false);
        const uint32_t triangles = sphere.TriangleCount();
        for (const uint32_t percent : {50u, 25u, 10u}) {
            const uint32_t target = triangles * percent / 100 / 2 * 2;
            EXPECT_EQ(ToCount(sphere, target).size() / 3, target) << rings << " rings, " << percent << "%";
        }
        // An odd difference leaves one more.
        EXPECT_EQ(ToCount(sphere, triangles - 3).size() / 3, triangles - 2);
    }
}

// The output goes into the archive: both compilers' builds must give these.
TEST(MeshReduceTest, FixedMeshesGiveFixedResults) {
    auto digest = [](const std::vector<uint16_t>& indices) {
        uint32_t hash = 2166136261u;
        for (const uint16_t index : indices)
            hash = (hash ^ index) * 16777619u;
        return hash;
    };
    const TestMesh field = TestMeshGrid(10, 10, 1.0f, [] {
        std::vector<float> heights;
        TestMeshRandom random(9);
        for (int i = 0; i < 121; ++i)
            heights.push_back((float)random.Below(1000) / 1000.0f);
        return heights;
    }());
    const TestMesh soup = TestMeshSoup(4, 60, 150, 5);
    const std::vector<uint16_t> a = ToCount(field, 50);
    const std::vector<uint16_t> b = ToError(field, 0.2f);
    const std::vector<uint16_t> c = ToCount(soup, 40, {1, 2, 3});
    EXPECT_EQ(a.size() / 3, 68u);
    EXPECT_LT(b.size(), field.m_indices.size());
    EXPECT_LT(c.size(), soup.m_indices.size());
    EXPECT_EQ(digest(a), 2586903280u);
    EXPECT_EQ(digest(b), 1320290394u);
    EXPECT_EQ(digest(c), 1023177010u);
}

// ---------------------------------------------------------------------------
// Preconditions

TEST(MeshReduceDeathTest, PreconditionsAreAsserted) {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 0};
    const uint16_t outside[] = {0, 1, 3};
    MeshReduceAdjacency adjacency;
    EXPECT_DEATH(MeshReduceBuildAdjacency(8, 3, positions, 3, indices, 0.1f, &adjacency),
                 "Assertion: vertexSize >= sizeof\\(Coord3f\\)");
    EXPECT_DEATH(MeshReduceBuildAdjacency(12, 3, positions, 4, indices, 0.1f, &adjacency),
                 "Assertion: indexCount % 3 == 0");
    EXPECT_DEATH(MeshReduceBuildAdjacency(12, 0, positions, 3, indices, 0.1f, &adjacency),
                 "Assertion: vertexCount && vertex");
    EXPECT_DEATH(MeshReduceBuildAdjacency(12, 3, positions, 3, nullptr, 0.1f, &adjacency),
                 "Assertion: indexCount && index");
    EXPECT_DEATH(MeshReduceBuildAdjacency(12, 3, positions, 3, indices, 0.1f, nullptr), "Assertion: result");
    EXPECT_DEATH(MeshReduceBuildAdjacency(12, 3, positions, 3, outside, 0.1f, &adjacency),
                 "Assertion: index\\[i\\] < vertexCount");

    ASSERT_FALSE(MeshReduceBuildAdjacency(12, 3, positions, 3, indices, 0.1f, &adjacency));
    TArray<uint16_t> result;
    const uint16_t lockedOutside[] = {3};
    EXPECT_DEATH(MeshReduceToCount(GR_FVF_POSITION, 3, positions, 3, indices, 1, lockedOutside, adjacency, 1,
                                   WEIGHT, WEIGHT, &result),
                 "Assertion: lockedVertices\\[i\\] < vertexCount");
    EXPECT_DEATH(MeshReduceToCount(GR_FVF_POSITION, 3, positions, 3, outside, 0, nullptr, adjacency, 1,
                                   WEIGHT, WEIGHT, &result),
                 "Assertion: index\\[i\\] < vertexCount");
    // A vertex listed in two weld groups.
    const uint16_t groups[] = {2, 0, 1, 2, 1, 2};
    adjacency.m_weldGroups.Assign(groups, 6);
    EXPECT_DEATH(MeshReduceToError(GR_FVF_POSITION, 3, positions, 3, indices, 0, nullptr, adjacency, 1.0f,
                                   WEIGHT, WEIGHT, &result),
                 "Assertion: v0->shared == NULL");
}

} // namespace
