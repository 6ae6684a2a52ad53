// Generated triangle meshes for the mesh tests, fuzz targets and benchmarks:
// grids and height fields, UV spheres with or without their texture seam, a
// closed character-like figure made of bent spheres, and random triangle
// soups. Every generator is a pure function of its arguments.
#pragma once

#include <cstdint>
#include <vector>

// Vertices are x, y, z, then u, v when m_hasUv.
struct TestMesh {
    bool m_hasUv = false;
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;

    uint32_t FloatsPerVertex() const { return m_hasUv ? 5 : 3; }
    uint32_t VertexCount() const { return (uint32_t)(m_vertices.size() / FloatsPerVertex()); }
    uint32_t TriangleCount() const { return (uint32_t)(m_indices.size() / 3); }
    const float* Position(uint32_t vertex) const { return m_vertices.data() + vertex * FloatsPerVertex(); }
};

// A small generator whose sequence is the same on every machine.
class TestMeshRandom {
public:
    explicit TestMeshRandom(uint64_t seed) : m_state(seed * 2862933555777941757ull + 3037000493ull) {}
    uint32_t Next();
    // Uniform in [0, limit).
    uint32_t Below(uint32_t limit) { return (uint32_t)(((uint64_t)Next() * limit) >> 32); }
    // Uniform in [low, high).
    float Between(float low, float high) {
        return low + (high - low) * (float)(Next() >> 8) * (1.0f / 16777216.0f);
    }

private:
    uint64_t m_state;
};

// columns x rows quads on the plane z = 0 with the given spacing, each split
// along the same diagonal; u, v run from 0 to 1. heights (columns + 1) x
// (rows + 1), row by row, lift the vertices when given.
TestMesh TestMeshGrid(uint32_t columns, uint32_t rows, float spacing, const std::vector<float>& heights = {});

// A rolling height field: the grid lifted by a few summed waves and noise.
TestMesh TestMeshHeightField(uint32_t columns, uint32_t rows, uint64_t seed);

// A sphere of the given radius. With a seam, the u = 0 and u = 1 columns and
// each pole are separate copies at one position (an open mesh that welds
// closed); without, it is a closed two-manifold with one vertex per pole
// and no texture coordinates.
TestMesh TestMeshSphere(uint32_t rings, uint32_t segments, float radius, bool seam);

// A closed figure of head, torso, arms and legs, each a stretched and bent
// seamed sphere: welded it is closed; its texture seams run down every part.
TestMesh TestMeshCharacter(uint32_t detail);

// triangleCount random triangles over vertexCount random vertices, whose
// positions snap to a lattice of latticeSteps steps per axis so that
// coincident vertices, degenerate and repeated triangles all occur.
TestMesh TestMeshSoup(uint64_t seed, uint32_t vertexCount, uint32_t triangleCount, uint32_t latticeSteps);
