// Mesh reduction: the adjacency record and the quadric edge-collapse reducer.
//
// Determinism. Records are numbered and walked in the order they were made
// (weld nodes, a vertex's corners, a face's triangles); the hash tables only
// find records, they are never walked; nothing is told apart by address; the
// queue breaks equal costs by the edge's sequence number, given in the order
// edges are made. The arithmetic is plain IEEE single precision without
// contraction, so GCC and Clang give the same bits.
//
// Record counts. A live edge is used by at least one side of a live
// triangle and a live face by at least one live triangle; an old record is
// freed before its replacement is made. The pools therefore never need more
// records than the mesh has indices (edges) or triangles (faces), and are
// sized once: records that sit in a table or the queue never move.
#include "engine/services/meshreduce.h"

#include "base/os/core/err.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prique.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr float INFINITE_COST = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------
// Reading the caller's arrays

Coord3f ReadPosition(const void* vertices, uint32_t vertexSize, uint32_t vertex) {
    Coord3f position;
    memcpy(&position, (const uint8_t*)vertices + (size_t)vertex * vertexSize, sizeof(position));
    return position;
}

void CheckIndices(uint32_t vertexCount, uint32_t indexCount, const uint16_t* index) {
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT(index[i] < vertexCount);
}

Coord3f Sub(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Coord3f Cross(const Coord3f& a, const Coord3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Coord3f& a, const Coord3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const Coord3f& a) {
    return std::sqrt(Dot(a, a));
}

// ---------------------------------------------------------------------------
// Adjacency

// A weld node: the position of the vertex that founded it and its members,
// linked from the most recently joined.
struct WeldNode {
    Coord3f m_position;
    uint32_t m_firstMember;
    uint32_t m_memberCount;
    uint32_t m_nextInCell;
};

struct WeldCell {
    int64_t m_key;
    uint32_t m_firstNode;
    uint32_t m_lastNode;
};

struct DirectedEdge {
    uint64_t m_key;
    int32_t m_triangle;
};

// A hash table of record numbers: slot heads and a chain link per record,
// all in two arrays sized once. The records live in the caller's pool and
// are told apart by number; the table is never walked, so its order cannot
// reach the output.
class CIndexTable {
public:
    // Empties the table and makes room for records 0 to capacity - 1,
    // about one slot per record.
    void Reset(uint32_t capacity) {
        uint32_t slots = 8;
        while (slots < capacity && slots < (1u << 20))
            slots <<= 1;
        m_mask = slots - 1;
        m_heads.SetCountExact(slots);
        for (uint32_t& head : m_heads)
            head = NONE;
        m_next.SetCountExact(capacity ? capacity : 1);
    }

    void Insert(uint32_t record, uint32_t hash) {
        uint32_t& head = m_heads[hash & m_mask];
        m_next[record] = head;
        head = record;
    }

    // The record under hash for which equals(record) holds, or NONE.
    template <class Equals>
    uint32_t Find(uint32_t hash, Equals&& equals) const {
        for (uint32_t record = m_heads[hash & m_mask]; record != NONE; record = m_next[record])
            if (equals(record))
                return record;
        return NONE;
    }

    void Remove(uint32_t record, uint32_t hash) {
        uint32_t* link = &m_heads[hash & m_mask];
        while (*link != record) {
            ASSERT(*link != NONE);
            link = &m_next[*link];
        }
        *link = m_next[record];
    }

private:
    TFixedArray<uint32_t> m_heads;
    TFixedArray<uint32_t> m_next;
    uint32_t m_mask = 0;
};

// trunc((x + y + z) / (10 tolerance)), held inside a range where the cells
// either side still have keys; positions that are not numbers share cell 0.
int64_t WeldCellKey(const Coord3f& position, float tolerance) {
    const float cell = (position.x + position.y + position.z) / (10.0f * tolerance);
    constexpr float LIMIT = 4.0e18f;
    if (!(cell > -LIMIT && cell < LIMIT))
        return cell >= LIMIT ? (int64_t)LIMIT : cell <= -LIMIT ? -(int64_t)LIMIT : 0;
    return (int64_t)cell;
}

class CWelder {
public:
    CWelder(uint32_t vertexCount, float tolerance) : m_tolerance(tolerance) {
        m_cellTable.Reset(vertexCount);
        m_cells.SetCountExact(vertexCount);
        m_nodes.Reserve(vertexCount);
        m_nodeOf.SetCountExact(vertexCount);
        m_nextMember.SetCountExact(vertexCount);
    }

    // Files the vertex with the first node within the tolerance in its cell
    // or the cells either side, else with a node of its own.
    void Add(uint32_t vertex, const Coord3f& position) {
        const int64_t key = WeldCellKey(position, m_tolerance);
        uint32_t node = NONE;
        for (int64_t near = key - 1; near <= key + 1 && node == NONE; ++near)
            node = FindNear(near, position);
        if (node == NONE)
            node = MakeNode(key, position);
        WeldNode& joined = m_nodes[node];
        m_nextMember[vertex] = joined.m_firstMember;
        joined.m_firstMember = vertex;
        ++joined.m_memberCount;
        m_nodeOf[vertex] = node;
    }

    uint32_t NodeOf(uint32_t vertex) const { return m_nodeOf[vertex]; }

    void WriteGroups(TArray<uint16_t>* groups) const {
        for (const WeldNode& node : m_nodes) {
            if (node.m_memberCount < 2)
                continue;
            groups->Add((uint16_t)node.m_memberCount);
            for (uint32_t member = node.m_firstMember; member != NONE; member = m_nextMember[member])
                groups->Add((uint16_t)member);
        }
    }

private:
    // The cell's number, NONE when it has none yet.
    uint32_t FindCell(int64_t key) const {
        return m_cellTable.Find(HashQword((uint64_t)key),
                                [this, key](uint32_t c) { return m_cells[c].m_key == key; });
    }

    uint32_t FindNear(int64_t key, const Coord3f& position) const {
        const uint32_t cell = FindCell(key);
        if (cell == NONE)
            return NONE;
        const float limit = m_tolerance * m_tolerance;
        for (uint32_t node = m_cells[cell].m_firstNode; node != NONE; node = m_nodes[node].m_nextInCell) {
            const Coord3f delta = Sub(position, m_nodes[node].m_position);
            // A group's count is written in 16 bits.
            if (Dot(delta, delta) <= limit && m_nodes[node].m_memberCount < 0xFFFF)
                return node;
        }
        return NONE;
    }

    uint32_t MakeNode(int64_t key, const Coord3f& position) {
        const uint32_t node = m_nodes.Add({position, NONE, 0, NONE});
        uint32_t found = FindCell(key);
        if (found == NONE) {
            found = m_cellCount++;
            m_cells[found] = {key, NONE, NONE};
            m_cellTable.Insert(found, HashQword((uint64_t)key));
        }
        WeldCell& cell = m_cells[found];
        if (cell.m_lastNode == NONE)
            cell.m_firstNode = node;
        else
            m_nodes[cell.m_lastNode].m_nextInCell = node;
        cell.m_lastNode = node;
        return node;
    }

    float m_tolerance;
    TFixedArray<WeldCell> m_cells;
    uint32_t m_cellCount = 0;
    TArray<WeldNode> m_nodes;
    TFixedArray<uint32_t> m_nodeOf;
    TFixedArray<uint32_t> m_nextMember;
    CIndexTable m_cellTable;
};

// The first triangle of each directed edge, keyed by its two vertices.
class CDirectedEdges {
public:
    explicit CDirectedEdges(uint32_t capacity) {
        m_table.Reset(capacity);
        m_records.SetCountExact(capacity);
    }

    // False when the edge was there already; its first triangle stays.
    bool Add(uint32_t from, uint32_t to, int32_t triangle) {
        const uint64_t key = (uint64_t)from << 32 | to;
        if (Find(key))
            return false;
        m_records[m_count] = {key, triangle};
        m_table.Insert(m_count++, HashQword(key));
        return true;
    }

    int32_t TriangleOf(uint32_t from, uint32_t to) const {
        const DirectedEdge* record = Find((uint64_t)from << 32 | to);
        return record ? record->m_triangle : -1;
    }

private:
    const DirectedEdge* Find(uint64_t key) const {
        const uint32_t record =
            m_table.Find(HashQword(key), [this, key](uint32_t r) { return m_records[r].m_key == key; });
        return record == NONE ? nullptr : &m_records[record];
    }

    TFixedArray<DirectedEdge> m_records;
    uint32_t m_count = 0;
    CIndexTable m_table;
};

// ---------------------------------------------------------------------------
// Quadrics

// {a^2, ab, ac, ad, b^2, bc, bd, c^2, cd, d^2} of a plane times a weight, and
// the weight.
struct Quadric {
    float m_q[10];
    float m_weight;
};

Quadric QuadricFromPlane(const Coord3f& normal, float d, float weight) {
    const float a = normal.x, b = normal.y, c = normal.z;
    Quadric quadric = {{a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d}, weight};
    for (float& q : quadric.m_q)
        q *= weight;
    return quadric;
}

void QuadricAdd(Quadric* sum, const Quadric& quadric) {
    for (int i = 0; i < 10; ++i)
        sum->m_q[i] += quadric.m_q[i];
    sum->m_weight += quadric.m_weight;
}

void QuadricScale(Quadric* quadric, float scale) {
    for (float& q : quadric->m_q)
        q *= scale;
}

// sqrt(|p^T Q p| / weight); 0 for a quadric with no weight.
float QuadricError(const Quadric& quadric, const Coord3f& p) {
    if (!(quadric.m_weight > 0.0f))
        return 0.0f;
    const float* q = quadric.m_q;
    const float value = p.x * p.x * q[0] + 2.0f * p.x * p.y * q[1] + 2.0f * p.x * p.z * q[2] +
                        2.0f * p.x * q[3] + p.y * p.y * q[4] + 2.0f * p.y * p.z * q[5] + 2.0f * p.y * q[6] +
                        p.z * p.z * q[7] + 2.0f * p.z * q[8] + q[9];
    return std::sqrt(std::fabs(value) / quadric.m_weight);
}

// ---------------------------------------------------------------------------
// The reducer

constexpr uint8_t EDGE_BORDER = 0x2;
constexpr uint8_t EDGE_SEAM = 0x4;

// A collapse that folds a face over or shrinks the texture area is priced
// this many times higher.
constexpr float CHECK_PENALTY = 4.0f;
constexpr float CHECK_MIN_NORMAL = 0.001f;
constexpr float CHECK_MIN_DOT = 0.001f;
constexpr float CHECK_MIN_TEXTURE_AREA = 0.6f;
// sqrt(2) / (2 pi)
constexpr float TEXTURE_RMS_SCALE = 0.22507907903927651f;

struct Vertex {
    // {w, w u, w v, w (u^2 + v^2)}, w the area of the vertex's faces.
    float m_texture[4] = {};
    Quadric m_quadric = {};
    Coord3f m_position = {};
    float m_uv[2] = {};
    // The index of the vertex's weld group, NONE when it welded with none.
    uint32_t m_group = NONE;
    // The corners (3 t + k) that use the vertex, oldest first.
    uint32_t m_firstCorner = NONE;
    uint32_t m_lastCorner = NONE;
    // Set for the copies that the collapse under way moves.
    uint32_t m_moveStamp = 0;
    uint32_t m_moveTarget = NONE;
    bool m_locked = false;
    bool m_dead = false;
};

struct Triangle {
    uint32_t m_vertex[3];
    // Side k runs from vertex k to vertex k + 1; NONE where both are one vertex.
    uint32_t m_edge[3];
    uint32_t m_face;
    // The face's triangles.
    uint32_t m_prevInFace;
    uint32_t m_nextInFace;
    uint32_t m_stamp;
    bool m_alive;
};

struct Edge {
    uint32_t m_vertex[2] = {}; // smaller, larger
    uint32_t m_uses = 0;
    uint32_t m_remove = NONE;
    uint32_t m_stamp = 0;
    uint32_t m_nextFree = NONE;
    float m_cost = 0.0f;
    uint8_t m_flags = 0;
    CPrioritySeq m_priority;
};

// One vertex set, whatever the winding; the triangles with that set.
struct Face {
    uint32_t m_vertex[3] = {}; // ascending
    uint32_t m_firstTriangle = NONE;
    uint32_t m_lastTriangle = NONE;
    uint32_t m_nextFree = NONE;
};

uint32_t EdgeKey(uint32_t a, uint32_t b) {
    return a < b ? a << 16 | b : b << 16 | a;
}

void SortThree(const uint32_t in[3], uint32_t out[3]) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2];
    if (out[0] > out[1])
        std::swap(out[0], out[1]);
    if (out[1] > out[2])
        std::swap(out[1], out[2]);
    if (out[0] > out[1])
        std::swap(out[0], out[1]);
}

// The face key of the vertex set: (largest << 16 | smallest) xor (middle <<
// 8). Different sets can share it, so it only picks the chain; the lookup
// compares the vertices.
uint32_t FaceKey(const uint32_t sorted[3]) {
    return (sorted[2] << 16 | sorted[0]) ^ (sorted[1] << 8);
}

// Costs order as the bits of non-negative floats, infinity last; a cost that
// is not a number counts as infinite, so it never comes before a real one.
uint32_t CostPriority(float cost) {
    uint32_t bits;
    memcpy(&bits, &cost, sizeof(bits));
    return bits;
}

float SaneCost(float cost) {
    if (cost != cost)
        return INFINITE_COST;
    return cost > 0.0f ? cost : 0.0f;
}

class CReducer {
public:
    CReducer(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
             const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
             const MeshReduceAdjacency& adjacency, float borderWeight, float seamWeight);
    CReducer(const CReducer&) = delete;
    CReducer& operator=(const CReducer&) = delete;

    // Runs the reduction: collapses while the cheapest edge costs less than
    // maxError and fewer than maxCollapses were made.
    void Reduce(float maxError, uint32_t maxCollapses);
    void WriteResult(TArray<uint16_t>* resultIndices) const;

private:
    // Building
    void ReadVertices(uint32_t vertexFormat, const void* vertices);
    void AttachGroups(const MeshReduceAdjacency& adjacency);
    void AddTriangle(uint32_t triangle, const uint16_t corner[3], const MeshReduceAdjacency& adjacency);
    void AddConstraints(float borderWeight, float seamWeight);
    void ShareGroupSums();

    // Records
    Edge* FindEdge(uint32_t a, uint32_t b);
    uint32_t UseEdge(uint32_t a, uint32_t b, uint8_t flags);
    void ReleaseEdge(uint32_t edge);
    uint32_t FindOrMakeFace(const uint32_t vertex[3]);
    void LinkToFace(uint32_t triangle);
    void UnlinkFromFace(uint32_t triangle);
    void AppendCorner(uint32_t vertex, uint32_t corner);
    void UnlinkCorner(uint32_t vertex, uint32_t corner);

    // Groups
    uint32_t GroupSize(uint32_t vertex) const;
    uint32_t GroupMember(uint32_t vertex, uint32_t i) const;
    bool SameGroup(uint32_t a, uint32_t b) const;
    bool GroupLocked(uint32_t vertex) const;
    uint32_t MergeTarget(uint32_t member, uint32_t kept) const;

    // Prices
    float RemovalCost(uint32_t removed, uint32_t kept) const;
    bool CheckMove(uint32_t moved, uint32_t target, uint32_t kept, uint32_t stamp);
    void Price(Edge* edge);
    void Queue(Edge* edge);
    void RepriceAround(uint32_t vertex);

    // Collapsing
    uint32_t NextStamp() { return ++m_stamp; }
    void GatherTriangles(uint32_t vertex, uint32_t stamp);
    void GatherParallelEdges(uint32_t removed, uint32_t kept);
    bool Collapse(Edge* edge);
    bool Collapses(const Triangle& triangle, uint32_t moveStamp) const;
    bool KeepsAFace(uint32_t vertex, uint32_t faceStamp) const;
    void RemoveFace(uint32_t face);
    void RemoveTriangle(uint32_t triangle);
    void Merge(uint32_t from, uint32_t into);

    bool m_hasTexture = false;
    TFixedArray<Vertex> m_vertices;
    TFixedArray<Triangle> m_triangles;
    TFixedArray<uint32_t> m_cornerNext;
    TFixedArray<uint32_t> m_cornerPrev;
    // Weld groups: where each starts in m_groupMembers and its size.
    TArray<uint32_t> m_groupFirst;
    TArray<uint32_t> m_groupSize;
    TArray<uint32_t> m_groupMembers;
    // Pools, then the tables and the queue over them, which must go first.
    TFixedArray<Edge> m_edges;
    uint32_t m_edgeCount = 0;
    uint32_t m_freeEdge = NONE;
    uint32_t m_edgeSequence = 0;
    TFixedArray<Face> m_faces;
    uint32_t m_faceCount = 0;
    uint32_t m_freeFace = NONE;
    CIndexTable m_edgeTable;
    CIndexTable m_faceTable;
    PRIQUE_DECLARE(Edge, m_priority) m_queue;
    // Scratch lists of one collapse.
    TArray<uint32_t> m_gathered;
    TArray<Edge*> m_parallel;
    TArray<uint32_t> m_moves;
    TArray<uint32_t> m_gatheredEdges;
    uint32_t m_stamp = 0;
};

CReducer::CReducer(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                   const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
                   const MeshReduceAdjacency& adjacency, float borderWeight, float seamWeight) {
    ASSERT(GrFvfGetStride(vertexFormat) >= sizeof(Coord3f));
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertices);
    ASSERT(indexCount && indices);
    ASSERT(vertexCount <= MESH_REDUCE_MAX_VERTICES);
    ASSERT(!lockedCount || lockedVertices);
    ASSERT(adjacency.m_exact.Count() == indexCount && adjacency.m_welded.Count() == indexCount);
    CheckIndices(vertexCount, indexCount, indices);

    m_vertices.SetCountExact(vertexCount);
    ReadVertices(vertexFormat, vertices);
    AttachGroups(adjacency);

    const uint32_t triangleCount = indexCount / 3;
    m_triangles.SetCountExact(triangleCount);
    m_cornerNext.SetCountExact(indexCount);
    m_cornerPrev.SetCountExact(indexCount);
    m_edges.SetCountExact(indexCount);
    m_faces.SetCountExact(triangleCount);
    m_edgeTable.Reset(indexCount);
    m_faceTable.Reset(triangleCount);
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle)
        AddTriangle(triangle, indices + 3 * triangle, adjacency);

    if (m_hasTexture) {
        for (Vertex& vertex : m_vertices) {
            const float w = vertex.m_quadric.m_weight;
            const float u = vertex.m_uv[0], v = vertex.m_uv[1];
            vertex.m_texture[0] = w;
            vertex.m_texture[1] = w * u;
            vertex.m_texture[2] = w * v;
            vertex.m_texture[3] = w * (u * u + v * v);
        }
    }
    AddConstraints(borderWeight, seamWeight);
    ShareGroupSums();
    for (uint32_t i = 0; i < lockedCount; ++i) {
        ASSERT(lockedVertices[i] < vertexCount);
        m_vertices[lockedVertices[i]].m_locked = true;
    }
}

void CReducer::ReadVertices(uint32_t vertexFormat, const void* vertices) {
    const uint32_t stride = GrFvfGetStride(vertexFormat);
    m_hasTexture = (vertexFormat & GR_FVF_TEXCOORD0) != 0;
    const uint32_t uvOffset = GrFvfGetStride(vertexFormat & 0xFF);
    if (m_hasTexture)
        ASSERT(uvOffset + 2 * sizeof(float) <= stride);
    for (uint32_t i = 0; i < m_vertices.Count(); ++i) {
        Vertex& vertex = m_vertices[i];
        vertex.m_position = ReadPosition(vertices, stride, i);
        if (m_hasTexture)
            memcpy(vertex.m_uv, (const uint8_t*)vertices + (size_t)i * stride + uvOffset,
                   sizeof(vertex.m_uv));
    }
}

void CReducer::AttachGroups(const MeshReduceAdjacency& adjacency) {
    const TArray<uint16_t>& list = adjacency.m_weldGroups;
    for (uint32_t at = 0; at < list.Count();) {
        const uint32_t count = list[at++];
        ASSERT(count >= 2 && count <= list.Count() - at);
        const uint32_t group = m_groupFirst.Add(m_groupMembers.Count());
        m_groupSize.Add(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t member = list[at++];
            ASSERT(member < m_vertices.Count());
            ASSERTMSG(m_vertices[member].m_group == NONE, "v0->shared == NULL");
            m_vertices[member].m_group = group;
            m_groupMembers.Add(member);
        }
    }
}

void CReducer::AddTriangle(uint32_t triangle, const uint16_t corner[3],
                           const MeshReduceAdjacency& adjacency) {
    Triangle& record = m_triangles[triangle];
    record.m_alive = true;
    record.m_stamp = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        record.m_vertex[k] = corner[k];
        AppendCorner(corner[k], 3 * triangle + k);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t side = 3 * triangle + k;
        uint8_t flags = 0;
        if (adjacency.m_welded[side] == -1)
            flags |= EDGE_BORDER;
        if (adjacency.m_exact[side] != adjacency.m_welded[side])
            flags |= EDGE_SEAM;
        record.m_edge[k] = UseEdge(corner[k], corner[(k + 1) % 3], flags);
    }
    record.m_face = FindOrMakeFace(record.m_vertex);
    LinkToFace(triangle);

    const Coord3f p0 = m_vertices[corner[0]].m_position;
    const Coord3f normal =
        Cross(Sub(m_vertices[corner[1]].m_position, p0), Sub(m_vertices[corner[2]].m_position, p0));
    const float length = Length(normal);
    if (!(length > 0.0f))
        return; // no area, no plane: it adds nothing
    const Coord3f unit = {normal.x / length, normal.y / length, normal.z / length};
    const Quadric quadric = QuadricFromPlane(unit, -Dot(unit, p0), 0.5f * length);
    for (uint32_t k = 0; k < 3; ++k)
        QuadricAdd(&m_vertices[corner[k]].m_quadric, quadric);
}

// Border and seam edges keep their place through a plane that holds the
// edge and stands upright on each face that uses it.
void CReducer::AddConstraints(float borderWeight, float seamWeight) {
    for (const Triangle& triangle : m_triangles) {
        const Coord3f p0 = m_vertices[triangle.m_vertex[0]].m_position;
        const Coord3f normal = Cross(Sub(m_vertices[triangle.m_vertex[1]].m_position, p0),
                                     Sub(m_vertices[triangle.m_vertex[2]].m_position, p0));
        const float length = Length(normal);
        if (!(length > 0.0f))
            continue;
        const Coord3f faceNormal = {normal.x / length, normal.y / length, normal.z / length};
        for (uint32_t k = 0; k < 3; ++k) {
            if (triangle.m_edge[k] == NONE)
                continue;
            const uint8_t flags = m_edges[triangle.m_edge[k]].m_flags;
            if (!(flags & (EDGE_BORDER | EDGE_SEAM)))
                continue;
            const uint32_t a = triangle.m_vertex[k], b = triangle.m_vertex[(k + 1) % 3];
            const Coord3f& pa = m_vertices[a].m_position;
            const Coord3f side = Cross(faceNormal, Sub(m_vertices[b].m_position, pa));
            const float sideLength = Length(side);
            if (!(sideLength > 0.0f))
                continue;
            const Coord3f unit = {side.x / sideLength, side.y / sideLength, side.z / sideLength};
            Quadric quadric = QuadricFromPlane(unit, -Dot(unit, pa), 0.5f * length);
            QuadricScale(&quadric, ((flags & EDGE_BORDER) ? borderWeight : 0.0f) +
                                       ((flags & EDGE_SEAM) ? seamWeight : 0.0f));
            QuadricAdd(&m_vertices[a].m_quadric, quadric);
            QuadricAdd(&m_vertices[b].m_quadric, quadric);
        }
    }
}

// Welded copies move together, so each prices with the sum of all.
void CReducer::ShareGroupSums() {
    for (uint32_t group = 0; group < m_groupFirst.Count(); ++group) {
        const uint32_t* members = m_groupMembers.Data() + m_groupFirst[group];
        Quadric quadric = {};
        float texture[4] = {};
        for (uint32_t i = 0; i < m_groupSize[group]; ++i) {
            const Vertex& member = m_vertices[members[i]];
            QuadricAdd(&quadric, member.m_quadric);
            for (int j = 0; j < 4; ++j)
                texture[j] += member.m_texture[j];
        }
        for (uint32_t i = 0; i < m_groupSize[group]; ++i) {
            Vertex& member = m_vertices[members[i]];
            member.m_quadric = quadric;
            memcpy(member.m_texture, texture, sizeof(texture));
        }
    }
}

// ---------------------------------------------------------------------------
// Records

Edge* CReducer::FindEdge(uint32_t a, uint32_t b) {
    const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    const uint32_t edge = m_edgeTable.Find(HashDword(EdgeKey(a, b)), [this, lo, hi](uint32_t e) {
        return m_edges[e].m_vertex[0] == lo && m_edges[e].m_vertex[1] == hi;
    });
    return edge == NONE ? nullptr : &m_edges[edge];
}

// One more side uses the edge between a and b; made when new.
uint32_t CReducer::UseEdge(uint32_t a, uint32_t b, uint8_t flags) {
    if (a == b)
        return NONE;
    Edge* edge = FindEdge(a, b);
    if (!edge) {
        uint32_t index;
        if (m_freeEdge != NONE) {
            index = m_freeEdge;
            m_freeEdge = m_edges[index].m_nextFree;
        } else {
            ASSERT(m_edgeCount < m_edges.Count());
            index = m_edgeCount++;
        }
        edge = &m_edges[index];
        edge->m_vertex[0] = a < b ? a : b;
        edge->m_vertex[1] = a < b ? b : a;
        edge->m_uses = 0;
        edge->m_flags = 0;
        edge->m_remove = NONE;
        edge->m_cost = 0.0f;
        edge->m_stamp = 0;
        edge->m_priority.SetSequence(m_edgeSequence++);
        m_edgeTable.Insert(index, HashDword(EdgeKey(a, b)));
    }
    edge->m_flags |= flags;
    ++edge->m_uses;
    return (uint32_t)(edge - m_edges.Data());
}

void CReducer::ReleaseEdge(uint32_t index) {
    if (index == NONE)
        return;
    Edge& edge = m_edges[index];
    ASSERT(edge.m_uses);
    if (--edge.m_uses)
        return;
    if (edge.m_priority.IsLinked())
        m_queue.Remove(&edge);
    m_edgeTable.Remove(index, HashDword(EdgeKey(edge.m_vertex[0], edge.m_vertex[1])));
    edge.m_nextFree = m_freeEdge;
    m_freeEdge = index;
}

uint32_t CReducer::FindOrMakeFace(const uint32_t vertex[3]) {
    uint32_t sorted[3];
    SortThree(vertex, sorted);
    const uint32_t hash = HashDword(FaceKey(sorted));
    const uint32_t found = m_faceTable.Find(hash, [this, &sorted](uint32_t f) {
        const uint32_t* v = m_faces[f].m_vertex;
        return v[0] == sorted[0] && v[1] == sorted[1] && v[2] == sorted[2];
    });
    if (found != NONE)
        return found;
    uint32_t index;
    if (m_freeFace != NONE) {
        index = m_freeFace;
        m_freeFace = m_faces[index].m_nextFree;
    } else {
        ASSERT(m_faceCount < m_faces.Count());
        index = m_faceCount++;
    }
    Face* face = &m_faces[index];
    memcpy(face->m_vertex, sorted, sizeof(sorted));
    face->m_firstTriangle = NONE;
    face->m_lastTriangle = NONE;
    m_faceTable.Insert(index, hash);
    return index;
}

void CReducer::LinkToFace(uint32_t triangle) {
    Triangle& record = m_triangles[triangle];
    Face& face = m_faces[record.m_face];
    record.m_nextInFace = NONE;
    record.m_prevInFace = face.m_lastTriangle;
    if (face.m_lastTriangle == NONE)
        face.m_firstTriangle = triangle;
    else
        m_triangles[face.m_lastTriangle].m_nextInFace = triangle;
    face.m_lastTriangle = triangle;
}

// Takes the triangle off its face; a face left without triangles is freed.
void CReducer::UnlinkFromFace(uint32_t triangle) {
    Triangle& record = m_triangles[triangle];
    Face& face = m_faces[record.m_face];
    if (record.m_prevInFace == NONE)
        face.m_firstTriangle = record.m_nextInFace;
    else
        m_triangles[record.m_prevInFace].m_nextInFace = record.m_nextInFace;
    if (record.m_nextInFace == NONE)
        face.m_lastTriangle = record.m_prevInFace;
    else
        m_triangles[record.m_nextInFace].m_prevInFace = record.m_prevInFace;
    if (face.m_firstTriangle == NONE) {
        m_faceTable.Remove(record.m_face, HashDword(FaceKey(face.m_vertex)));
        face.m_nextFree = m_freeFace;
        m_freeFace = record.m_face;
    }
    record.m_face = NONE;
}

void CReducer::AppendCorner(uint32_t vertex, uint32_t corner) {
    Vertex& record = m_vertices[vertex];
    m_cornerNext[corner] = NONE;
    m_cornerPrev[corner] = record.m_lastCorner;
    if (record.m_lastCorner == NONE)
        record.m_firstCorner = corner;
    else
        m_cornerNext[record.m_lastCorner] = corner;
    record.m_lastCorner = corner;
}

void CReducer::UnlinkCorner(uint32_t vertex, uint32_t corner) {
    Vertex& record = m_vertices[vertex];
    if (m_cornerPrev[corner] == NONE)
        record.m_firstCorner = m_cornerNext[corner];
    else
        m_cornerNext[m_cornerPrev[corner]] = m_cornerNext[corner];
    if (m_cornerNext[corner] == NONE)
        record.m_lastCorner = m_cornerPrev[corner];
    else
        m_cornerPrev[m_cornerNext[corner]] = m_cornerPrev[corner];
}

// ---------------------------------------------------------------------------
// Groups: a vertex without one is a group of itself. Removed members stay
// listed and are skipped.

uint32_t CReducer::GroupSize(uint32_t vertex) const {
    const uint32_t group = m_vertices[vertex].m_group;
    return group == NONE ? 1 : m_groupSize[group];
}

uint32_t CReducer::GroupMember(uint32_t vertex, uint32_t i) const {
    const uint32_t group = m_vertices[vertex].m_group;
    return group == NONE ? vertex : m_groupMembers[m_groupFirst[group] + i];
}

bool CReducer::SameGroup(uint32_t a, uint32_t b) const {
    return a == b || (m_vertices[a].m_group != NONE && m_vertices[a].m_group == m_vertices[b].m_group);
}

// Removing a vertex removes its welded copies with it, so a lock on any of
// them holds the whole group.
bool CReducer::GroupLocked(uint32_t vertex) const {
    for (uint32_t i = 0; i < GroupSize(vertex); ++i) {
        const Vertex& member = m_vertices[GroupMember(vertex, i)];
        if (member.m_locked && !member.m_dead)
            return true;
    }
    return false;
}

// The live copy of kept, used by a face, whose texture coordinates lie
// nearest member's; the first such in the group's order on a tie.
uint32_t CReducer::MergeTarget(uint32_t member, uint32_t kept) const {
    if (!m_hasTexture || m_vertices[kept].m_group == NONE || SameGroup(member, kept))
        return kept;
    const float* uv = m_vertices[member].m_uv;
    uint32_t best = kept;
    float bestDistance = INFINITE_COST;
    for (uint32_t i = 0; i < GroupSize(kept); ++i) {
        const uint32_t candidate = GroupMember(kept, i);
        // A copy that no face uses has nothing to hand on.
        if (m_vertices[candidate].m_dead || m_vertices[candidate].m_firstCorner == NONE)
            continue;
        const float du = m_vertices[candidate].m_uv[0] - uv[0], dv = m_vertices[candidate].m_uv[1] - uv[1];
        const float distance = du * du + dv * dv;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Prices

float CReducer::RemovalCost(uint32_t removed, uint32_t kept) const {
    if (GroupLocked(removed))
        return INFINITE_COST;
    const Vertex& q = m_vertices[removed];
    const Vertex& r = m_vertices[kept];
    Quadric quadric = q.m_quadric;
    QuadricAdd(&quadric, r.m_quadric);
    const float geometric = QuadricError(quadric, r.m_position) * quadric.m_weight;
    float texture = 0.0f;
    float textureWeight = 0.0f;
    if (m_hasTexture) {
        float t[4];
        for (int j = 0; j < 4; ++j)
            t[j] = q.m_texture[j] + r.m_texture[j];
        textureWeight = t[0];
        if (t[0] > 0.0f) {
            const float u = r.m_uv[0], v = r.m_uv[1];
            const float meanSquare = (t[0] * (u * u + v * v) - 2.0f * (u * t[1] + v * t[2]) + t[3]) / t[0];
            const float rms = std::sqrt(meanSquare > 0.0f ? meanSquare : 0.0f);
            texture = std::sqrt(t[0] * rms * TEXTURE_RMS_SCALE) * t[0];
        }
    }
    const float weight = textureWeight + quadric.m_weight;
    return SaneCost(weight > 0.0f ? (texture + geometric) / weight : 0.0f);
}

// Whether moving vertex moved onto target keeps its faces the right way up
// and their texture area; faces that hold a copy of kept vanish.
bool CReducer::CheckMove(uint32_t moved, uint32_t target, uint32_t kept, uint32_t stamp) {
    const Vertex& to = m_vertices[target];
    float oldNormals = 0.0f;
    float oldArea = 0.0f, newArea = 0.0f;
    for (uint32_t corner = m_vertices[moved].m_firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        Triangle& triangle = m_triangles[corner / 3];
        if (triangle.m_stamp == stamp)
            continue; // the vertex twice in one triangle
        triangle.m_stamp = stamp;
        Coord3f before[3], after[3];
        float uvBefore[3][2], uvAfter[3][2];
        bool vanishes = false;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = triangle.m_vertex[k];
            const Vertex& source = v == moved ? to : m_vertices[v];
            before[k] = m_vertices[v].m_position;
            after[k] = source.m_position;
            memcpy(uvBefore[k], m_vertices[v].m_uv, sizeof(uvBefore[k]));
            memcpy(uvAfter[k], source.m_uv, sizeof(uvAfter[k]));
            if (v != moved && SameGroup(v, kept))
                vanishes = true;
        }
        const Coord3f oldNormal = Cross(Sub(before[1], before[0]), Sub(before[2], before[0]));
        const float oldLength = Length(oldNormal);
        oldNormals += oldLength;
        if (m_hasTexture)
            oldArea += std::fabs((uvBefore[1][0] - uvBefore[0][0]) * (uvBefore[2][1] - uvBefore[0][1]) -
                                 (uvBefore[2][0] - uvBefore[0][0]) * (uvBefore[1][1] - uvBefore[0][1]));
        if (vanishes)
            continue;
        const Coord3f newNormal = Cross(Sub(after[1], after[0]), Sub(after[2], after[0]));
        const float newLength = Length(newNormal);
        if (newLength < CHECK_MIN_NORMAL && oldNormals >= CHECK_MIN_NORMAL)
            return false;
        if (oldLength > 0.0f && newLength > 0.0f &&
            Dot(oldNormal, newNormal) < CHECK_MIN_DOT * oldLength * newLength)
            return false;
        if (m_hasTexture)
            newArea += std::fabs((uvAfter[1][0] - uvAfter[0][0]) * (uvAfter[2][1] - uvAfter[0][1]) -
                                 (uvAfter[2][0] - uvAfter[0][0]) * (uvAfter[1][1] - uvAfter[0][1]));
    }
    return !m_hasTexture || !(newArea < CHECK_MIN_TEXTURE_AREA * oldArea);
}

void CReducer::Price(Edge* edge) {
    const uint32_t q = edge->m_vertex[0], r = edge->m_vertex[1];
    const float removeQ = RemovalCost(q, r);
    const float removeR = RemovalCost(r, q);
    // On a tie the larger-numbered vertex goes.
    const uint32_t removed = removeQ < removeR ? q : r;
    const uint32_t kept = removed == q ? r : q;
    float cost = removeQ < removeR ? removeQ : removeR;
    if (cost < INFINITE_COST) {
        bool passes = CheckMove(removed, kept, kept, NextStamp());
        for (uint32_t i = 0; i < GroupSize(removed) && passes; ++i) {
            const uint32_t member = GroupMember(removed, i);
            if (member != removed && !m_vertices[member].m_dead && !SameGroup(member, kept))
                passes = CheckMove(member, MergeTarget(member, kept), kept, NextStamp());
        }
        if (!passes)
            cost *= CHECK_PENALTY;
    }
    edge->m_remove = removed;
    edge->m_cost = cost;
}

void CReducer::Queue(Edge* edge) {
    if (edge->m_priority.IsLinked())
        m_queue.Remove(edge);
    edge->m_priority.SetPriority(CostPriority(edge->m_cost));
    m_queue.Insert(edge);
}

void CReducer::RepriceAround(uint32_t vertex) {
    const uint32_t stamp = NextStamp();
    m_gatheredEdges.Clear();
    for (uint32_t corner = m_vertices[vertex].m_firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        const Triangle& triangle = m_triangles[corner / 3];
        const uint32_t k = corner % 3;
        for (const uint32_t edge : {triangle.m_edge[k], triangle.m_edge[(k + 2) % 3]}) {
            if (edge == NONE || m_edges[edge].m_stamp == stamp)
                continue;
            m_edges[edge].m_stamp = stamp;
            m_gatheredEdges.Add(edge);
        }
    }
    for (const uint32_t edge : m_gatheredEdges) {
        Price(&m_edges[edge]);
        Queue(&m_edges[edge]);
    }
}

// ---------------------------------------------------------------------------
// Collapsing

void CReducer::Reduce(float maxError, uint32_t maxCollapses) {
    for (uint32_t i = 0; i < m_edgeCount; ++i) {
        Edge& edge = m_edges[i];
        if (!edge.m_uses)
            continue;
        Price(&edge);
        Queue(&edge);
    }
    uint32_t collapses = 0;
    while (collapses < maxCollapses) {
        Edge* edge = m_queue.Top();
        if (!edge || !(edge->m_cost < INFINITE_COST) || !(edge->m_cost < maxError))
            break;
        m_queue.Pop();
        if (Collapse(edge))
            ++collapses;
    }
}

void CReducer::WriteResult(TArray<uint16_t>* resultIndices) const {
    for (const Triangle& triangle : m_triangles) {
        if (!triangle.m_alive)
            continue;
        for (const uint32_t vertex : triangle.m_vertex)
            resultIndices->Add((uint16_t)vertex);
    }
}

// The vertex's live triangles into m_gathered, each once.
void CReducer::GatherTriangles(uint32_t vertex, uint32_t stamp) {
    for (uint32_t corner = m_vertices[vertex].m_firstCorner; corner != NONE; corner = m_cornerNext[corner]) {
        Triangle& triangle = m_triangles[corner / 3];
        if (triangle.m_stamp == stamp)
            continue;
        triangle.m_stamp = stamp;
        m_gathered.Add(corner / 3);
    }
}

// The edges between any live copy of removed and any live copy of kept.
void CReducer::GatherParallelEdges(uint32_t removed, uint32_t kept) {
    m_parallel.Clear();
    if (SameGroup(removed, kept)) {
        m_parallel.Add(FindEdge(removed, kept));
        return;
    }
    for (uint32_t i = 0; i < GroupSize(removed); ++i) {
        const uint32_t a = GroupMember(removed, i);
        if (m_vertices[a].m_dead)
            continue;
        for (uint32_t j = 0; j < GroupSize(kept); ++j) {
            const uint32_t b = GroupMember(kept, j);
            if (m_vertices[b].m_dead)
                continue;
            if (Edge* edge = FindEdge(a, b))
                m_parallel.Add(edge);
        }
    }
}

// False when the edge went back into the queue instead.
bool CReducer::Collapse(Edge* edge) {
    const uint32_t removed = edge->m_remove;
    const uint32_t kept = edge->m_vertex[0] == removed ? edge->m_vertex[1] : edge->m_vertex[0];
    ASSERTMSG(removed == edge->m_vertex[0] || removed == edge->m_vertex[1],
              "(edge->collapseVertex == edge->euPtr->vuPtr[0]->vPtr) || "
              "(edge->collapseVertex == edge->euPtr->vuPtr[1]->vPtr)");

    // Copies collapse together, at the price of the dearest.
    GatherParallelEdges(removed, kept);
    float dearest = edge->m_cost;
    for (const Edge* parallel : m_parallel)
        dearest = parallel->m_cost > dearest ? parallel->m_cost : dearest;
    if (dearest > edge->m_cost) {
        edge->m_cost = dearest;
        Queue(edge);
        return false;
    }

    // Where each live copy of the removed vertex goes.
    const bool oneGroup = SameGroup(removed, kept);
    const uint32_t moveStamp = NextStamp();
    m_moves.Clear();
    for (uint32_t i = 0; i < (oneGroup ? 1 : GroupSize(removed)); ++i) {
        const uint32_t member = oneGroup ? removed : GroupMember(removed, i);
        if (m_vertices[member].m_dead)
            continue;
        m_vertices[member].m_moveStamp = moveStamp;
        m_vertices[member].m_moveTarget = oneGroup ? kept : MergeTarget(member, kept);
        m_moves.Add(member);
    }

    // The faces whose corners the moves bring together go: those of the
    // parallel edges, and any that held two copies of the removed vertex.
    const uint32_t faceStamp = NextStamp();
    m_gathered.Clear();
    for (const uint32_t member : m_moves) {
        for (uint32_t corner = m_vertices[member].m_firstCorner; corner != NONE;
             corner = m_cornerNext[corner]) {
            const Triangle& triangle = m_triangles[corner / 3];
            if (triangle.m_stamp == faceStamp || !Collapses(triangle, moveStamp))
                continue;
            for (uint32_t t = m_faces[triangle.m_face].m_firstTriangle; t != NONE;
                 t = m_triangles[t].m_nextInFace) {
                if (m_triangles[t].m_stamp != faceStamp) {
                    m_triangles[t].m_stamp = faceStamp;
                    m_gathered.Add(t);
                }
            }
        }
    }
    // A locked vertex must stay in use: a collapse that would take its last
    // faces waits, priced as infinite, until a later merge prices its edge
    // again.
    for (const uint32_t triangle : m_gathered) {
        for (const uint32_t vertex : m_triangles[triangle].m_vertex) {
            if (m_vertices[vertex].m_locked && !KeepsAFace(vertex, faceStamp)) {
                edge->m_cost = INFINITE_COST;
                Queue(edge);
                return false;
            }
        }
    }
    for (const uint32_t triangle : m_gathered)
        RemoveTriangle(triangle);

    // Every live copy of the removed vertex merges into the nearest copy of
    // the kept one; the kept copies then share the sum of both quadrics.
    Quadric quadric = m_vertices[kept].m_quadric;
    float texture[4];
    memcpy(texture, m_vertices[kept].m_texture, sizeof(texture));
    if (!oneGroup) {
        QuadricAdd(&quadric, m_vertices[removed].m_quadric);
        for (int j = 0; j < 4; ++j)
            texture[j] += m_vertices[removed].m_texture[j];
    }
    for (const uint32_t member : m_moves)
        Merge(member, m_vertices[member].m_moveTarget);
    for (uint32_t i = 0; i < GroupSize(kept); ++i) {
        Vertex& member = m_vertices[GroupMember(kept, i)];
        if (member.m_dead)
            continue;
        member.m_quadric = quadric;
        memcpy(member.m_texture, texture, sizeof(texture));
    }
    for (uint32_t i = 0; i < GroupSize(kept); ++i) {
        const uint32_t member = GroupMember(kept, i);
        if (!m_vertices[member].m_dead)
            RepriceAround(member);
    }
    return true;
}

// Whether two of the triangle's corners meet once the moves are made.
bool CReducer::Collapses(const Triangle& triangle, uint32_t moveStamp) const {
    uint32_t after[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const Vertex& vertex = m_vertices[triangle.m_vertex[k]];
        after[k] = vertex.m_moveStamp == moveStamp ? vertex.m_moveTarget : triangle.m_vertex[k];
    }
    return after[0] == after[1] || after[1] == after[2] || after[2] == after[0];
}

// Whether the vertex still has a face once the gathered ones are gone:
// its own, or one that a copy moving onto it brings.
bool CReducer::KeepsAFace(uint32_t vertex, uint32_t faceStamp) const {
    auto hasFaceLeft = [this, faceStamp](uint32_t v) {
        for (uint32_t corner = m_vertices[v].m_firstCorner; corner != NONE; corner = m_cornerNext[corner])
            if (m_triangles[corner / 3].m_stamp != faceStamp)
                return true;
        return false;
    };
    if (hasFaceLeft(vertex))
        return true;
    for (const uint32_t member : m_moves)
        if (m_vertices[member].m_moveTarget == vertex && hasFaceLeft(member))
            return true;
    return false;
}

void CReducer::RemoveTriangle(uint32_t index) {
    Triangle& triangle = m_triangles[index];
    ASSERT(triangle.m_alive);
    for (uint32_t k = 0; k < 3; ++k) {
        ReleaseEdge(triangle.m_edge[k]);
        triangle.m_edge[k] = NONE;
        UnlinkCorner(triangle.m_vertex[k], 3 * index + k);
    }
    UnlinkFromFace(index);
    triangle.m_alive = false;
}

// Moves from's corners to into, giving its edges and faces the new keys.
void CReducer::Merge(uint32_t from, uint32_t into) {
    ASSERTMSG(!m_vertices[from].m_locked, "!v0->locked");
    ASSERT(from != into);
    m_gathered.Clear();
    GatherTriangles(from, NextStamp());
    for (const uint32_t index : m_gathered) {
        Triangle& triangle = m_triangles[index];
        if (!triangle.m_alive)
            continue;
        uint32_t* v = triangle.m_vertex;
        if (v[0] == into || v[1] == into || v[2] == into) {
            // Left with two corners on one vertex: it has no area any more.
            RemoveTriangle(index);
            continue;
        }
        UnlinkFromFace(index);
        uint8_t flags[3] = {};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t next = (k + 1) % 3;
            if (v[k] != from && v[next] != from)
                continue;
            if (triangle.m_edge[k] != NONE)
                flags[k] = m_edges[triangle.m_edge[k]].m_flags;
            ReleaseEdge(triangle.m_edge[k]);
            triangle.m_edge[k] = NONE;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            if (v[k] == from) {
                UnlinkCorner(from, 3 * index + k);
                v[k] = into;
                AppendCorner(into, 3 * index + k);
            }
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t next = (k + 1) % 3;
            if (v[k] == into || v[next] == into)
                triangle.m_edge[k] = UseEdge(v[k], v[next], flags[k]);
        }
        triangle.m_face = FindOrMakeFace(v);
        LinkToFace(index);
    }
    m_vertices[from].m_dead = true;
}

void Reduce(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
            const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
            const MeshReduceAdjacency& adjacency, float maxError, uint32_t maxCollapses, float borderWeight,
            float seamWeight, TArray<uint16_t>* resultIndices) {
    ASSERT(resultIndices);
    CReducer reducer(vertexFormat, vertexCount, vertices, indexCount, indices, lockedCount, lockedVertices,
                     adjacency, borderWeight, seamWeight);
    reducer.Reduce(maxError, maxCollapses);
    reducer.WriteResult(resultIndices);
}

} // namespace

bool MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertex,
                              uint32_t indexCount, const uint16_t* index, float weldTolerance,
                              MeshReduceAdjacency* result) {
    ASSERT(vertexSize >= sizeof(Coord3f));
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertex);
    ASSERT(indexCount && index);
    ASSERT(result);
    ASSERT(vertexCount <= MESH_REDUCE_MAX_VERTICES);
    ASSERT(weldTolerance > 0.0f);
    CheckIndices(vertexCount, indexCount, index);

    CWelder welder(vertexCount, weldTolerance);
    for (uint32_t i = 0; i < vertexCount; ++i)
        welder.Add(i, ReadPosition(vertex, vertexSize, i));

    CDirectedEdges welded(indexCount);
    CDirectedEdges exact(indexCount);
    bool nonManifold = false;
    for (uint32_t side = 0; side < indexCount; ++side) {
        const uint32_t from = index[side], to = index[side - side % 3 + (side + 1) % 3];
        const int32_t triangle = (int32_t)(side / 3);
        if (!welded.Add(welder.NodeOf(from), welder.NodeOf(to), triangle))
            nonManifold = true;
        exact.Add(from, to, triangle);
    }

    result->m_exact.SetCount(indexCount);
    result->m_welded.SetCount(indexCount);
    result->m_weldGroups.Clear();
    for (uint32_t side = 0; side < indexCount; ++side) {
        const uint32_t from = index[side], to = index[side - side % 3 + (side + 1) % 3];
        result->m_welded[side] = welded.TriangleOf(welder.NodeOf(to), welder.NodeOf(from));
        result->m_exact[side] = exact.TriangleOf(to, from);
    }
    welder.WriteGroups(&result->m_weldGroups);
    return nonManifold;
}

void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
                       const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                       float seamWeight, TArray<uint16_t>* resultIndices) {
    Reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockedCount, lockedVertices, adjacency,
           maxError, NONE, borderWeight, seamWeight, resultIndices);
}

void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
                       const MeshReduceAdjacency& adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, TArray<uint16_t>* resultIndices) {
    // A target at or above the count asks for no collapse, not for 2^31.
    const uint32_t triangles = indexCount / 3;
    const uint32_t collapses = targetTriangles < triangles ? (triangles - targetTriangles) / 2 : 0;
    Reduce(vertexFormat, vertexCount, vertices, indexCount, indices, lockedCount, lockedVertices, adjacency,
           INFINITE_COST, collapses, borderWeight, seamWeight, resultIndices);
}
