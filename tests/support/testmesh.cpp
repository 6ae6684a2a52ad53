/*
 * Builds indexed triangle meshes in code, with all vertices and triangles going through a few
 * append helpers. The height field computes heights and hands them to the grid; the figure places
 * transformed copies of the seamed sphere side by side in one mesh. Random values come from a
 * generator seeded by the caller, so the order of draws is part of the result: adding or moving
 * one changes the meshes that existing seeds give.
 */
#include "tests/support/testmesh.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;

// m_hasUv must be set before the first vertex, since it fixes the stride; without it u and v are
// dropped.
void AddVertex(TestMesh* mesh, float x, float y, float z, float u, float v) {
    mesh->m_vertices.insert(mesh->m_vertices.end(), {x, y, z});
    if (mesh->m_hasUv)
        mesh->m_vertices.insert(mesh->m_vertices.end(), {u, v});
}

// Indices are stored in 16 bits, so a mesh can address at most 65536 vertices.
void AddTriangle(TestMesh* mesh, uint32_t a, uint32_t b, uint32_t c) {
    mesh->m_indices.insert(mesh->m_indices.end(), {(uint16_t)a, (uint16_t)b, (uint16_t)c});
}

// Appends part to mesh, its vertices moved by transform.
template <class Transform>
void Append(TestMesh* mesh, const TestMesh& part, Transform&& transform) {
    // Taken before any vertex is added: the part's index 0 becomes this number in the joined mesh.
    // The part must carry u and v, as p[3] and p[4] are read below.
    const uint32_t base = mesh->VertexCount();
    for (uint32_t vertex = 0; vertex < part.VertexCount(); ++vertex) {
        const float* p = part.Position(vertex);
        float position[3] = {p[0], p[1], p[2]};
        transform(position);
        AddVertex(mesh, position[0], position[1], position[2], p[3], p[4]);
    }
    for (const uint16_t index : part.m_indices)
        mesh->m_indices.push_back((uint16_t)(base + index));
}

} // namespace

uint32_t TestMeshRandom::Next() {
    // The multiplication is meant to wrap modulo 2^64. The output below is drawn from the new
    // state, its top five bits choosing a rotation of 0 to 31.
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t xorshifted = (uint32_t)(((m_state >> 18) ^ m_state) >> 27);
    const uint32_t rotation = (uint32_t)(m_state >> 59);
    // The mask keeps the left shift in range: for rotation 0 it turns 32, which is undefined for a
    // 32-bit value, into 0.
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

TestMesh TestMeshGrid(uint32_t columns, uint32_t rows, float spacing, const std::vector<float>& heights) {
    TestMesh mesh;
    mesh.m_hasUv = true;
    for (uint32_t y = 0; y <= rows; ++y) {
        for (uint32_t x = 0; x <= columns; ++x) {
            const float z = heights.empty() ? 0.0f : heights[y * (columns + 1) + x];
            AddVertex(&mesh, x * spacing, y * spacing, z, (float)x / columns, (float)y / rows);
        }
    }
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            // A row holds columns + 1 vertices. With 2 columns, the quad at x = 1, y = 0 has a =
            // 1, b = 2, c = 4 and d = 5, and is split along a to d.
            const uint32_t a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            AddTriangle(&mesh, a, b, d);
            AddTriangle(&mesh, a, d, c);
        }
    }
    return mesh;
}

TestMesh TestMeshHeightField(uint32_t columns, uint32_t rows, uint64_t seed) {
    TestMeshRandom random(seed);
    std::vector<float> heights;
    for (uint32_t y = 0; y <= rows; ++y) {
        for (uint32_t x = 0; x <= columns; ++x) {
            const float fx = (float)x / columns, fy = (float)y / rows;
            heights.push_back(3.0f * std::sin(fx * 2.0f * PI) * std::cos(fy * 3.0f * PI) +
                              1.5f * std::sin((fx + fy) * 7.0f * PI) + random.Between(-0.1f, 0.1f));
        }
    }
    return TestMeshGrid(columns, rows, 1.0f, heights);
}

TestMesh TestMeshSphere(uint32_t rings, uint32_t segments, float radius, bool seam) {
    TestMesh mesh;
    mesh.m_hasUv = seam;
    auto point = [&](uint32_t ring, uint32_t segment, float out[3]) {
        const float theta = PI * ring / rings, phi = 2.0f * PI * segment / segments;
        out[0] = radius * std::sin(theta) * std::cos(phi);
        out[1] = radius * std::sin(theta) * std::sin(phi);
        out[2] = radius * std::cos(theta);
    };
    float p[3];
    if (seam) {
        // Every ring has segments + 1 vertices, the poles included.
        for (uint32_t ring = 0; ring <= rings; ++ring) {
            for (uint32_t segment = 0; segment <= segments; ++segment) {
                // The remainder gives the last column the angle of the first, so both copies get
                // identical positions; the sine of a rounded full turn would be slightly off zero
                // and keep them from matching exactly.
                point(ring, segment % segments, p);
                // The sine of the rounded PI is not quite zero, so the poles are put on the axis
                // by hand to make their copies coincide.
                if (ring == 0 || ring == rings)
                    p[0] = p[1] = 0.0f;
                AddVertex(&mesh, p[0], p[1], p[2], (float)segment / segments, (float)ring / rings);
            }
        }
        for (uint32_t ring = 0; ring < rings; ++ring) {
            for (uint32_t segment = 0; segment < segments; ++segment) {
                const uint32_t a = ring * (segments + 1) + segment, b = a + 1;
                const uint32_t c = a + segments + 1, d = c + 1;
                // In the first row a and b both lie on the north pole, and in the last row c and d
                // both lie on the south pole; the triangle using both would have no area, so it is
                // left out.
                if (ring != 0)
                    AddTriangle(&mesh, a, b, d);
                if (ring != rings - 1)
                    AddTriangle(&mesh, a, d, c);
            }
        }
        return mesh;
    }
    AddVertex(&mesh, 0.0f, 0.0f, radius, 0.0f, 0.0f);
    for (uint32_t ring = 1; ring < rings; ++ring) {
        for (uint32_t segment = 0; segment < segments; ++segment) {
            point(ring, segment, p);
            AddVertex(&mesh, p[0], p[1], p[2], 0.0f, 0.0f);
        }
    }
    AddVertex(&mesh, 0.0f, 0.0f, -radius, 0.0f, 0.0f);
    const uint32_t south = mesh.VertexCount() - 1;
    // Vertex 0 is the north pole, so ring 1 starts at 1. The remainder closes the ring: with 8
    // segments, at(2, 8) and at(2, 0) are both 9.
    auto at = [segments](uint32_t ring, uint32_t segment) {
        return 1 + (ring - 1) * segments + segment % segments;
    };
    // The fan runs from segment + 1 back to segment, so the edge it shares with the band below is
    // walked in opposite directions by the two triangles. The south fan runs the other way for the
    // same reason.
    for (uint32_t segment = 0; segment < segments; ++segment)
        AddTriangle(&mesh, 0, at(1, segment + 1), at(1, segment));
    // With 2 rings there is no band, and the two fans meet at the single ring between the poles.
    for (uint32_t ring = 1; ring + 1 < rings; ++ring) {
        for (uint32_t segment = 0; segment < segments; ++segment) {
            const uint32_t a = at(ring, segment), b = at(ring, segment + 1);
            const uint32_t c = at(ring + 1, segment), d = at(ring + 1, segment + 1);
            AddTriangle(&mesh, a, b, d);
            AddTriangle(&mesh, a, d, c);
        }
    }
    for (uint32_t segment = 0; segment < segments; ++segment)
        AddTriangle(&mesh, south, at(rings - 1, segment), at(rings - 1, segment + 1));
    return mesh;
}

TestMesh TestMeshCharacter(uint32_t detail) {
    struct Part {
        float centre[3];
        float scale[3];
        float bend; // sideways shift per unit of height squared
    };
    static const Part PARTS[] = {
        {{0.0f, 0.0f, 1.65f}, {0.12f, 0.14f, 0.15f}, 0.0f},  // head
        {{0.0f, 0.0f, 1.15f}, {0.25f, 0.15f, 0.35f}, 0.1f},  // torso
        {{-0.4f, 0.0f, 1.1f}, {0.07f, 0.07f, 0.32f}, 0.4f},  // left arm
        {{0.4f, 0.0f, 1.1f}, {0.07f, 0.07f, 0.32f}, -0.4f},  // right arm
        {{-0.13f, 0.0f, 0.45f}, {0.09f, 0.1f, 0.45f}, 0.2f}, // left leg
        {{0.13f, 0.0f, 0.45f}, {0.09f, 0.1f, 0.45f}, -0.2f}, // right leg
    };
    TestMesh mesh;
    mesh.m_hasUv = true;
    for (const Part& part : PARTS) {
        const TestMesh sphere = TestMeshSphere(detail, 2 * detail, 1.0f, true);
        // The new position depends on the old position alone, so seam and pole copies that
        // coincide on the sphere still coincide in the figure.
        Append(&mesh, sphere, [&part](float p[3]) {
            const float z = p[2];
            // z runs from -1 to 1 on the unit sphere, so both ends shift alike and the middle
            // stays. For the left arm an end moves by 0.4 * 1 * 0.32 = 0.128, from x = -0.4 to
            // -0.272.
            p[0] = part.centre[0] + part.scale[0] * p[0] + part.bend * z * z * part.scale[2];
            p[1] = part.centre[1] + part.scale[1] * p[1] * (1.0f + 0.3f * z);
            p[2] = part.centre[2] + part.scale[2] * z;
        });
    }
    return mesh;
}

TestMesh TestMeshSoup(uint64_t seed, uint32_t vertexCount, uint32_t triangleCount, uint32_t latticeSteps) {
    TestMeshRandom random(seed);
    TestMesh mesh;
    mesh.m_hasUv = true;
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        float p[5];
        // Texture coordinates snap to the lattice too. With 4 steps the values are 0, 0.25, 0.5,
        // 0.75 and 1; latticeSteps must be at least 1, as it divides.
        for (float& value : p)
            value = (float)random.Below(latticeSteps + 1) / latticeSteps;
        AddVertex(&mesh, p[0], p[1], p[2], p[3], p[4]);
    }
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle) {
        // One draw per statement: the order of a call's arguments varies by compiler.
        const uint32_t a = random.Below(vertexCount);
        const uint32_t b = random.Below(vertexCount);
        AddTriangle(&mesh, a, b, random.Below(vertexCount));
    }
    return mesh;
}
