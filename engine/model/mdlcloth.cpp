// Cloth expansion and validation.
//
// The stored records come from file servers. Each is read through one
// bounded cursor over its block and checked whole (every count against the
// bytes there, every index against the vertices, every weight's vertex)
// before anything is derived from it, with sizes in 64 bits. A record that
// fails fails the block: the geometry expansion then leaves the chunk out.
//
// What the expansion derives is stored in the archive, so it must come out
// the same on every machine: edges are kept in the order they are first
// met, ties go to the first candidate, and the mesh reduction is itself
// deterministic.

#include "engine/model/mdlcloth.h"

#include "engine/gr/grddi.h"
#include "engine/services/meshreduce.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The most texture-coordinate sets a vertex format holds.
constexpr uint32_t ICLOTH_TEX_SETS_MAX = 8;
constexpr uint32_t ICLOTH_CAPSULE_BYTES = 36;
constexpr uint32_t ICLOTH_SOFT_LOCK_BYTES = 3;
// Vertices closer than this are one for the adjacency.
constexpr float ICLOTH_WELD_TOLERANCE = 0.1f;
// How strongly the reduction holds borders and texture seams in place.
constexpr float ICLOTH_REDUCE_WEIGHT = 100.0f;
// The shortest constraint: two vertices closer than this would divide the
// solver's correction by almost nothing.
constexpr float ICLOTH_CONSTRAINT_MIN = 0.001f;
constexpr uint32_t ICLOTH_U16_LIMIT = 0x10000;

// One stored record, checked, with its arrays decoded where the expansion
// computes with them and left in place where it only copies them.
struct IClothStored {
    const uint8_t* head;
    uint32_t a;
    uint32_t b;
    uint8_t flags;
    uint8_t bend;
    uint32_t texSets;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t lockCount;
    uint32_t capsuleCount;
    uint32_t softLockCount;
    const uint8_t* words; // A, B
    uint32_t valueCount;
    const uint8_t* values;
    const uint8_t* vertices;
    const uint8_t* capsules;
    const uint8_t* softLocks;
    TArray<uint16_t> indices;
    TArray<float> floats; // the vertices as floats, floatsPerVertex each

    uint32_t FloatsPerVertex() const { return 3 + 2 * texSets; }
    uint32_t Stride() const { return 4 * FloatsPerVertex(); }
};

// Reads and checks one stored record; false when it runs past the block or
// holds what no cloth can. why names the fault for the log line.
bool IClothReadStored(CByteReader* reader, IClothStored* cloth, const char** why) {
    *why = "it runs past its block";
    const uint8_t* head = reader->ReadSpan(MDL_CLOTH_STORED_HEAD_BYTES);
    if (!head)
        return false;
    cloth->head = head;
    cloth->a = ByteLoadLe32(head);
    cloth->b = ByteLoadLe32(head + 4);
    cloth->flags = head[12];
    cloth->bend = head[18];
    cloth->texSets = head[19];
    cloth->vertexCount = ByteLoadLe16(head + 20);
    cloth->indexCount = ByteLoadLe32(head + 22);
    cloth->lockCount = ByteLoadLe16(head + 26);
    cloth->capsuleCount = head[28];
    cloth->softLockCount = ByteLoadLe16(head + 29);
    if (cloth->texSets > ICLOTH_TEX_SETS_MAX) {
        *why = "it has more than 8 texture-coordinate sets";
        return false;
    }
    if (!cloth->indexCount || cloth->indexCount % 3) {
        *why = "its indices make no whole triangles";
        return false;
    }
    if (cloth->lockCount > cloth->vertexCount) {
        *why = "it locks more vertices than it has";
        return false;
    }
    cloth->valueCount = (cloth->flags & MDL_CLOTH_FLAG_ALL_VALUES) ? cloth->vertexCount : cloth->lockCount;
    cloth->words = reader->ReadSpan(((uint64_t)cloth->a + cloth->b) * 4);
    cloth->values = reader->ReadSpan((uint64_t)cloth->valueCount * 4);
    cloth->vertices = reader->ReadSpan((uint64_t)cloth->vertexCount * cloth->Stride());
    const uint8_t* indices = reader->ReadSpan((uint64_t)cloth->indexCount * 2);
    cloth->capsules = reader->ReadSpan((uint64_t)cloth->capsuleCount * ICLOTH_CAPSULE_BYTES);
    cloth->softLocks = reader->ReadSpan((uint64_t)cloth->softLockCount * ICLOTH_SOFT_LOCK_BYTES);
    if (reader->Failed())
        return false;
    cloth->indices.SetCount(cloth->indexCount);
    for (uint32_t index = 0; index < cloth->indexCount; ++index) {
        cloth->indices[index] = ByteLoadLe16(indices + (size_t)index * 2);
        if (cloth->indices[index] >= cloth->vertexCount) {
            *why = "an index is past its vertices";
            return false;
        }
    }
    for (uint32_t record = 0; record < cloth->softLockCount; ++record) {
        if (ByteLoadLe16(cloth->softLocks + (size_t)record * ICLOTH_SOFT_LOCK_BYTES) >= cloth->vertexCount) {
            *why = "a soft-lock weight is for a vertex it lacks";
            return false;
        }
    }
    const uint32_t floatCount = cloth->vertexCount * cloth->FloatsPerVertex();
    cloth->floats.SetCount(floatCount);
    for (uint32_t value = 0; value < floatCount; ++value)
        cloth->floats[value] = ByteLoadLeF32(cloth->vertices + (size_t)value * 4);
    return true;
}

Coord3f IClothPosition(const float* positions, uint32_t floatsPerVertex, uint32_t vertex) {
    const float* p = positions + (size_t)vertex * floatsPerVertex;
    return {p[0], p[1], p[2]};
}

Coord3f ISub(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float IDot(const Coord3f& a, const Coord3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Half the length of the cross product of the edges from p to a and b.
float IArea(const Coord3f& p, const Coord3f& a, const Coord3f& b) {
    const Coord3f u = ISub(a, p);
    const Coord3f v = ISub(b, p);
    const Coord3f cross = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return 0.5f * std::sqrt(IDot(cross, cross));
}

// An undirected edge as one word, the lower vertex in the high half, and
// the order it was first met in.
struct IClothEdge {
    uint32_t key;
    uint32_t order;
};

uint32_t IEdgeKey(uint32_t v0, uint32_t v1) {
    return std::min(v0, v1) << 16 | std::max(v0, v1);
}

// The unique edges of candidates, in the order each was first met.
void IClothUniqueEdges(const TArray<uint32_t>& candidates, TArray<uint32_t>* edges) {
    TArray<IClothEdge> sorted;
    sorted.SetCount(candidates.Count());
    for (uint32_t index = 0; index < candidates.Count(); ++index)
        sorted[index] = {candidates[index], index};
    std::sort(sorted.begin(), sorted.end(), [](const IClothEdge& x, const IClothEdge& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    TArray<IClothEdge> firsts;
    for (uint32_t index = 0; index < sorted.Count(); ++index) {
        if (!index || sorted[index].key != sorted[index - 1].key)
            firsts.Add(sorted[index]);
    }
    std::sort(firsts.begin(), firsts.end(),
              [](const IClothEdge& x, const IClothEdge& y) { return x.order < y.order; });
    edges->SetCount(firsts.Count());
    for (uint32_t index = 0; index < firsts.Count(); ++index)
        (*edges)[index] = firsts[index].key;
}

// Each triangle's edges (v0, v1), (v1, v2), (v2, v0).
void IClothTriangleEdges(uint32_t indexCount, const uint16_t* indices, TArray<uint32_t>* candidates) {
    for (uint32_t triangle = 0; triangle < indexCount; triangle += 3) {
        for (uint32_t corner = 0; corner < 3; ++corner)
            candidates->Add(IEdgeKey(indices[triangle + corner], indices[triangle + (corner + 1) % 3]));
    }
}

} // namespace

bool MdlBuildClothConstraints(const float* positions, uint32_t floatsPerVertex, uint32_t vertexCount,
                              uint32_t indexCount, const uint16_t* indices, bool bend, uint32_t lockCount,
                              uint32_t clothIndex, TArray<MdlClothConstraint>* constraints) {
    ASSERT(positions && floatsPerVertex >= 3 && constraints);
    ASSERT(indexCount && indices && indexCount % 3 == 0);
    constraints->Clear();
    TArray<uint32_t> candidates;
    IClothTriangleEdges(indexCount, indices, &candidates);
    if (bend) {
        // The neighbour across an edge is the triangle that has it reversed.
        MeshReduceAdjacency adjacency;
        MeshReduceBuildAdjacency(floatsPerVertex * 4, vertexCount, positions, indexCount, indices,
                                 ICLOTH_WELD_TOLERANCE, &adjacency);
        for (uint32_t corner = 0; corner < indexCount; ++corner) {
            const int32_t neighbour = adjacency.m_exact[corner];
            if (neighbour < 0)
                continue;
            const uint32_t triangle = corner - corner % 3;
            const uint32_t a = indices[corner];
            const uint32_t b = indices[triangle + (corner + 1) % 3];
            const uint32_t opposite = indices[triangle + (corner + 2) % 3];
            for (uint32_t other = 0; other < 3; ++other) {
                const uint32_t vertex = indices[(uint32_t)neighbour * 3 + other];
                if (vertex != a && vertex != b && vertex != opposite)
                    candidates.Add(IEdgeKey(opposite, vertex));
            }
        }
    }
    TArray<uint32_t> edges;
    IClothUniqueEdges(candidates, &edges);
    for (uint32_t edge : edges) {
        const uint32_t v0 = edge >> 16;
        const uint32_t v1 = edge & 0xFFFF;
        if (v0 < lockCount && v1 < lockCount)
            continue;
        const Coord3f d = ISub(IClothPosition(positions, floatsPerVertex, v1),
                               IClothPosition(positions, floatsPerVertex, v0));
        const float length = std::sqrt(IDot(d, d));
        // Coincident vertices, or positions that are no numbers.
        if (!(length > ICLOTH_CONSTRAINT_MIN) || !std::isfinite(length)) {
            LogPrintA(2, "Cloth %u: constraint (%u, %u) of length %g dropped\n", clothIndex, v0, v1,
                      (double)length);
            continue;
        }
        if (constraints->Count() + 1 >= ICLOTH_U16_LIMIT)
            return false;
        constraints->Add({(uint16_t)v0, (uint16_t)v1, length});
    }
    return true;
}

bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                      uint32_t lockCount) {
    ASSERT(indexCount && indices);
    ASSERT(indexCount % 3 == 0);
    ASSERT(lockCount);
    TArray<uint32_t> uses;
    uses.SetCount(vertexCount + 1);
    uses.Zero(0, vertexCount + 1);
    for (uint32_t index = 0; index < indexCount; ++index) {
        ASSERT(indices[index] < vertexCount);
        ++uses[indices[index]];
    }
    for (uint32_t vertex = 0; vertex < lockCount; ++vertex) {
        if (vertex >= vertexCount || !uses[vertex])
            return false;
    }

    // The unique edges, and each vertex's edges in one table: vertex v's
    // edges are edgeOf[first[v]] to edgeOf[first[v + 1] - 1].
    TArray<uint32_t> candidates;
    IClothTriangleEdges(indexCount, indices, &candidates);
    TArray<uint32_t> edges;
    IClothUniqueEdges(candidates, &edges);
    TArray<uint32_t> first;
    first.SetCount(vertexCount + 1);
    first.Zero(0, vertexCount + 1);
    for (uint32_t edge : edges) {
        ++first[edge >> 16];
        ++first[edge & 0xFFFF];
    }
    uint32_t sum = 0;
    for (uint32_t vertex = 0; vertex <= vertexCount; ++vertex) {
        const uint32_t count = first[vertex];
        first[vertex] = sum;
        sum += count;
    }
    TArray<uint32_t> edgeOf;
    edgeOf.SetCount(sum);
    TArray<uint32_t> fill;
    fill.Assign(first.Data(), first.Count());
    for (uint32_t edge = 0; edge < edges.Count(); ++edge) {
        edgeOf[fill[edges[edge] >> 16]++] = edge;
        edgeOf[fill[edges[edge] & 0xFFFF]++] = edge;
    }

    // Depth first from every locked vertex, with a stack of our own: a long
    // strip would take the call stack as deep as it is long.
    TArray<uint8_t> visited;
    visited.SetCount(vertexCount);
    visited.Zero(0, vertexCount);
    TArray<uint8_t> marked;
    marked.SetCount(edges.Count());
    marked.Zero(0, edges.Count());
    TArray<uint32_t> stack;
    for (uint32_t locked = 0; locked < lockCount; ++locked) {
        stack.Add(locked);
        while (stack.Count()) {
            const uint32_t vertex = stack.Pop();
            if (visited[vertex])
                continue;
            visited[vertex] = 1;
            for (uint32_t at = first[vertex]; at < first[vertex + 1]; ++at) {
                const uint32_t edge = edgeOf[at];
                if (marked[edge])
                    continue;
                marked[edge] = 1;
                const uint32_t v0 = edges[edge] >> 16;
                stack.Add(v0 == vertex ? edges[edge] & 0xFFFF : v0);
            }
        }
    }
    for (uint32_t edge = 0; edge < edges.Count(); ++edge) {
        if (!marked[edge]) {
            LogPrintA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.\n", edges[edge] >> 16,
                      edges[edge] & 0xFFFF);
            return false;
        }
    }
    return true;
}

namespace {

// The transition of one cloth: its reduced indices and constraints and, for
// every vertex past its own, a triangle of it with the vertex's weights.
struct IClothTransition {
    bool present = false;
    uint32_t vertexCount = 0;
    TArray<uint16_t> indices;
    TArray<MdlClothConstraint> constraints;
    TArray<float> weights;      // 3 per mapped vertex
    TArray<uint16_t> triangles; // 3 per mapped vertex
};

// The new order of the vertices: the locked ones where they are, then in
// order of first use those the reduced list uses, then those the full list
// uses, then any no triangle uses (the stored form does not forbid them,
// and every vertex must keep a place). order[new] = old, place[old] = new.
void IClothReorder(const IClothStored& cloth, const TArray<uint16_t>& reduced, TArray<uint16_t>* order,
                   TArray<uint16_t>* place) {
    const uint32_t none = 0xFFFF;
    place->SetCount(cloth.vertexCount);
    for (uint32_t vertex = 0; vertex < cloth.vertexCount; ++vertex)
        (*place)[vertex] = vertex < cloth.lockCount ? (uint16_t)vertex : (uint16_t)none;
    order->Clear();
    for (uint32_t vertex = 0; vertex < cloth.lockCount; ++vertex)
        order->Add((uint16_t)vertex);
    auto take = [&](uint32_t vertex) {
        if ((*place)[vertex] != none)
            return;
        (*place)[vertex] = (uint16_t)order->Count();
        order->Add((uint16_t)vertex);
    };
    for (uint16_t vertex : reduced)
        take(vertex);
    for (uint16_t vertex : cloth.indices)
        take(vertex);
    for (uint32_t vertex = 0; vertex < cloth.vertexCount; ++vertex)
        take(vertex);
    ASSERT(order->Count() == cloth.vertexCount);
}

// For every vertex from the transition's vertex count on, the triangle of
// the reduced list whose area-weighted point lies nearest to it (the first
// on ties).
void IClothMapDropped(const float* positions, uint32_t floatsPerVertex, uint32_t vertexCount,
                      IClothTransition* transition) {
    const TArray<uint16_t>& indices = transition->indices;
    for (uint32_t vertex = transition->vertexCount; vertex < vertexCount; ++vertex) {
        const Coord3f p = IClothPosition(positions, floatsPerVertex, vertex);
        float best[3] = {1.0f, 0.0f, 0.0f};
        uint32_t bestTriangle = 0;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (uint32_t triangle = 0; triangle < indices.Count(); triangle += 3) {
            const Coord3f v[3] = {IClothPosition(positions, floatsPerVertex, indices[triangle]),
                                  IClothPosition(positions, floatsPerVertex, indices[triangle + 1]),
                                  IClothPosition(positions, floatsPerVertex, indices[triangle + 2])};
            float w[3] = {IArea(p, v[1], v[2]), IArea(p, v[2], v[0]), IArea(p, v[0], v[1])};
            const float sum = w[0] + w[1] + w[2];
            // A point on a degenerate triangle's line has no weights of its
            // own: it follows the first corner.
            if (sum > 0.0f && std::isfinite(sum)) {
                for (float& weight : w)
                    weight /= sum;
            } else {
                w[0] = 1.0f;
                w[1] = w[2] = 0.0f;
            }
            const Coord3f q = {w[0] * v[0].x + w[1] * v[1].x + w[2] * v[2].x,
                               w[0] * v[0].y + w[1] * v[1].y + w[2] * v[2].y,
                               w[0] * v[0].z + w[1] * v[1].z + w[2] * v[2].z};
            const Coord3f d = ISub(q, p);
            const float distance = IDot(d, d);
            if (distance < bestDistance || !triangle) {
                bestDistance = distance;
                bestTriangle = triangle;
                std::copy(w, w + 3, best);
            }
        }
        transition->weights.AddRange(best, 3);
        transition->triangles.AddRange(indices.Data() + bestTriangle, 3);
    }
}

// Writes the bloated record of one expanded cloth.
void IClothWrite(const IClothStored& cloth, const TArray<uint16_t>& order, const TArray<uint16_t>& indices,
                 const TArray<float>& softWeights, const TArray<MdlClothConstraint>& constraints,
                 const IClothTransition& transition, uint64_t bytes, TArray<uint8_t>* out) {
    const uint32_t at = out->Count();
    out->SetCount(at + (uint32_t)bytes);
    CByteWriter writer(out->Data() + at, (size_t)bytes);
    const uint8_t* head = cloth.head;
    writer.WriteLe32(cloth.a);
    writer.WriteLe32(cloth.b);
    writer.WriteBytes(head + 8, 4);
    writer.WriteU8((uint8_t)((cloth.flags & ~MDL_CLOTH_FLAG_NO_TRANSITION) |
                             (transition.present ? 0 : MDL_CLOTH_FLAG_NO_TRANSITION)));
    writer.WriteBytes(head + 13, 4);
    writer.WriteU8(head[17]);
    writer.WriteU8(cloth.bend);
    writer.WriteU8((uint8_t)cloth.texSets);
    writer.WriteLe16((uint16_t)cloth.vertexCount);
    writer.WriteLe32(cloth.indexCount);
    writer.WriteLe32(cloth.lockCount);
    writer.WriteLe32(cloth.capsuleCount);
    writer.WriteLe16((uint16_t)softWeights.Count());
    writer.WriteLe16((uint16_t)constraints.Count());
    writer.WriteLe16((uint16_t)transition.constraints.Count());
    writer.WriteLe16((uint16_t)(transition.present ? transition.vertexCount : 0));
    writer.WriteLe32(transition.indices.Count());
    ASSERT(writer.Offset() == MDL_CLOTH_BLOATED_HEAD_BYTES);

    writer.WriteBytes(cloth.words, ((uint64_t)cloth.a + cloth.b) * 4);
    // Values per vertex move with their vertices; values of the locked
    // vertices alone stay, as the locked vertices do.
    for (uint32_t value = 0; value < cloth.valueCount; ++value)
        writer.WriteBytes(cloth.values + (size_t)order[value] * 4, 4);
    const uint32_t stride = cloth.Stride();
    for (uint32_t vertex = 0; vertex < cloth.vertexCount; ++vertex)
        writer.WriteBytes(cloth.vertices + (size_t)order[vertex] * stride, stride);
    for (uint16_t index : indices)
        writer.WriteLe16(index);
    writer.WriteBytes(cloth.capsules, (uint64_t)cloth.capsuleCount * ICLOTH_CAPSULE_BYTES);
    for (float weight : softWeights)
        writer.WriteLeF32(weight);
    for (const TArray<MdlClothConstraint>* list : {&constraints, &transition.constraints}) {
        for (const MdlClothConstraint& constraint : *list) {
            writer.WriteLe16(constraint.v0);
            writer.WriteLe16(constraint.v1);
        }
        for (const MdlClothConstraint& constraint : *list)
            writer.WriteLeF32(constraint.restLength);
    }
    for (uint16_t index : transition.indices)
        writer.WriteLe16(index);
    for (float weight : transition.weights)
        writer.WriteLeF32(weight);
    for (uint16_t vertex : transition.triangles)
        writer.WriteLe16(vertex);
    ASSERT(!writer.Failed() && writer.Offset() == bytes);
}

// Expands one checked cloth and appends its bloated record; false when its
// constraints overflow their counts or the block would pass 2 GiB.
bool IClothExpand(const IClothStored& cloth, uint32_t clothIndex, TArray<uint8_t>* out) {
    const uint32_t floatsPerVertex = cloth.FloatsPerVertex();
    TArray<uint16_t> reduced;
    const bool allLocked = cloth.lockCount == cloth.vertexCount;
    if (!allLocked) {
        MeshReduceAdjacency adjacency;
        MeshReduceBuildAdjacency(cloth.Stride(), cloth.vertexCount, cloth.floats.Data(), cloth.indexCount,
                                 cloth.indices.Data(), ICLOTH_WELD_TOLERANCE, &adjacency);
        TArray<uint16_t> locked;
        for (uint32_t vertex = 0; vertex < cloth.lockCount; ++vertex)
            locked.Add((uint16_t)vertex);
        MeshReduceToCount(GR_FVF_POSITION | GR_FVF_TEXCOORDS(cloth.texSets), cloth.vertexCount,
                          cloth.floats.Data(), cloth.indexCount, cloth.indices.Data(), cloth.lockCount,
                          locked.Data(), adjacency, cloth.indexCount / 6, ICLOTH_REDUCE_WEIGHT,
                          ICLOTH_REDUCE_WEIGHT, &reduced);
    }

    TArray<uint16_t> order;
    TArray<uint16_t> place;
    IClothReorder(cloth, reduced, &order, &place);
    TArray<float> positions;
    positions.SetCount(cloth.floats.Count());
    for (uint32_t vertex = 0; vertex < cloth.vertexCount; ++vertex) {
        std::copy_n(cloth.floats.Data() + (size_t)order[vertex] * floatsPerVertex, floatsPerVertex,
                    positions.Data() + (size_t)vertex * floatsPerVertex);
    }
    TArray<uint16_t> indices;
    indices.SetCount(cloth.indexCount);
    for (uint32_t index = 0; index < cloth.indexCount; ++index)
        indices[index] = place[cloth.indices[index]];

    // Soft-lock weights of the free vertices; a weight for a locked vertex
    // has nothing to soften and is passed over.
    TArray<float> softWeights;
    if (cloth.softLockCount) {
        softWeights.SetCount(cloth.vertexCount - cloth.lockCount);
        softWeights.Zero(0, softWeights.Count());
        for (uint32_t record = 0; record < cloth.softLockCount; ++record) {
            const uint8_t* soft = cloth.softLocks + (size_t)record * ICLOTH_SOFT_LOCK_BYTES;
            const uint32_t vertex = place[ByteLoadLe16(soft)];
            if (vertex >= cloth.lockCount)
                softWeights[vertex - cloth.lockCount] = (float)soft[2] / 255.0f;
        }
    }

    TArray<MdlClothConstraint> constraints;
    if (!MdlBuildClothConstraints(positions.Data(), floatsPerVertex, cloth.vertexCount, cloth.indexCount,
                                  indices.Data(), cloth.bend != 0, cloth.lockCount, clothIndex,
                                  &constraints)) {
        LogPrintA(2, "Cloth %u: more constraints than a record counts\n", clothIndex);
        return false;
    }

    IClothTransition transition;
    if (reduced.Count()) {
        transition.indices.SetCount(reduced.Count());
        uint32_t highest = 0;
        for (uint32_t index = 0; index < reduced.Count(); ++index) {
            transition.indices[index] = place[reduced[index]];
            highest = std::max<uint32_t>(highest, transition.indices[index]);
        }
        transition.vertexCount = highest + 1;
        transition.present =
            MdlBuildClothConstraints(positions.Data(), floatsPerVertex, cloth.vertexCount,
                                     transition.indices.Count(), transition.indices.Data(), cloth.bend != 0,
                                     cloth.lockCount, clothIndex, &transition.constraints) &&
            MdlClothValidate(transition.vertexCount, transition.indices.Count(), transition.indices.Data(),
                             cloth.lockCount);
        if (transition.present)
            IClothMapDropped(positions.Data(), floatsPerVertex, cloth.vertexCount, &transition);
        else
            transition = IClothTransition();
    }

    const uint64_t mapped = transition.present ? cloth.vertexCount - transition.vertexCount : 0;
    const uint64_t bytes =
        MDL_CLOTH_BLOATED_HEAD_BYTES + ((uint64_t)cloth.a + cloth.b + cloth.valueCount) * 4 +
        (uint64_t)cloth.vertexCount * cloth.Stride() + (uint64_t)cloth.indexCount * 2 +
        (uint64_t)cloth.capsuleCount * ICLOTH_CAPSULE_BYTES + (uint64_t)softWeights.Count() * 4 +
        ((uint64_t)constraints.Count() + transition.constraints.Count()) * 8 +
        (uint64_t)transition.indices.Count() * 2 + mapped * (12 + 6);
    if (out->Count() + bytes >= MAX_ALLOC) {
        LogPrintA(2, "Cloth %u: the expanded cloth block would pass 2 GiB\n", clothIndex);
        return false;
    }
    IClothWrite(cloth, order, indices, softWeights, constraints, transition, bytes, out);
    return true;
}

} // namespace

bool MdlBloatCloth(MdlClothBlockHead* head, const uint8_t* records, TArray<uint8_t>* bloated) {
    ASSERT(head && bloated);
    ASSERT(records || !head->bytes);
    const uint32_t start = bloated->Count();
    CByteReader reader(records, head->bytes);
    uint32_t written = 0;
    for (uint32_t cloth = 0; cloth < head->count; ++cloth) {
        IClothStored stored;
        const char* why = nullptr;
        bool expanded = IClothReadStored(&reader, &stored, &why);
        if (!expanded)
            LogPrintA(2, "Cloth %u refused: %s\n", cloth, why);
        else if (!stored.lockCount) {
            // Nothing would hold it: the solver would let it fall for ever.
            LogPrintA(2, "Cloth %u left out: no vertex of it is locked\n", cloth);
            continue;
        } else
            expanded = IClothExpand(stored, cloth, bloated);
        if (!expanded) {
            bloated->Shrink(start);
            return false;
        }
        ++written;
    }
    if (!reader.AtEnd()) {
        LogPrintA(2, "Cloth block refused: %u bytes after its last cloth\n", (uint32_t)reader.Remaining());
        bloated->Shrink(start);
        return false;
    }
    head->bytes = bloated->Count() - start;
    head->count = written;
    return true;
}
