// The bloated path block's reader.
//
// Our own bloat wrote the block, but it reaches the reader from the archive
// like any outside data: every count is held to the bytes that remain
// before anything is allocated from it, every node reference, trapezoid
// index, vertex index, portal index and portal run is checked against its
// array, a portal takes at most one partner, and each plane's locator graph
// must end in sinks (a cycle would hang the locators). Any fault refuses the
// whole block with a log line; the map then bloats again.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "engine/map/mapdata.h"

#include <new>

namespace {

// Each tag is the first byte of a chunk header. The numbers do not give the reading order: within
// a plane the seeds (11) follow the counts (0) and come before the vertices (1).
enum : uint8_t {
    TAG_COUNTS = 0,
    TAG_VERTICES = 1,
    TAG_TRAPEZOIDS = 2,
    TAG_ROOT = 3,
    TAG_X_NODES = 4,
    TAG_Y_NODES = 5,
    TAG_SINK_NODES = 6,
    TAG_PLANES = 8,
    TAG_PORTALS = 9,
    TAG_REFERENCES = 10,
    TAG_SEEDS = 11,
    TAG_PROP_PLANES = 12,
    TAG_OBSTACLES = 13,
    TAG_SYNC = 14,
    TAG_END = 255,
};

// These are the sizes of the packed records in the block, not of the structs in memory. They must
// match what the readers below consume, since the counts are held against the remaining bytes
// through them.
constexpr uint32_t HEADER_BYTES = 12;
// One tag byte and a 32-bit length.
constexpr uint32_t CHUNK_HEADER_BYTES = 5;
constexpr uint32_t POINT_BYTES = 8;
// Four 32-bit links, two 16-bit portal indices and six floats: 16 + 4 + 24.
constexpr uint32_t TRAPEZOID_BYTES = 44;
constexpr uint32_t X_NODE_BYTES = 16;
constexpr uint32_t Y_NODE_BYTES = 12;
constexpr uint32_t INDEX_BYTES = 4;
// Four 16-bit fields and a flags byte.
constexpr uint32_t PORTAL_BYTES = 9;
// The least a plane takes in the block: ten chunk headers, the counts and
// the root type.
constexpr uint32_t PLANE_MIN_BYTES = 10 * CHUNK_HEADER_BYTES + 32 + 1;

// The eight counts in the order the block holds them. All but the vertex count end up in the
// plane; the vertices are needed only while its nodes are read.
struct PathCounts {
    uint32_t seeds, vertices, trapezoids, xNodes, yNodes, sinkNodes, portals, references;
};

// One portal waiting for its partner, keyed by plane << 16 | pair id.
struct PathPairEntry {
    // The table links entries through this member, so an entry has to leave the table before its
    // memory is freed.
    THashLink link;
    PathPortal* portal;
};

// What the plane readers share across planes.
struct PathImport {
    CByteReader* block;
    PathStaticData* data;
    // The last locator node number given out. It runs on from plane to plane, so the first node of
    // the block gets 1 and no number repeats.
    uint32_t nodeCounter;
    // The id of the next trapezoid, from 0 and also running across planes; its final value is the
    // total.
    uint32_t trapezoidCounter;
    // The current plane's vertices. The nodes copy the coordinates they need, so the array is
    // emptied and reused for the next plane.
    TArray<Coord2f> vertices;
    // Owns the entries; the table below only finds them. FreePairs walks this array to release
    // them.
    TArray<PathPairEntry*> pairEntries;
    HASH_DECLARE(PathPairEntry, link) pairs;
};

// Returns false so that a reader can log and fail in one expression, as in "return ok ||
// Refuse(...)".
bool Refuse(const char16_t* what) {
    LogPrint(2, u"PathDataBloat: %s", what);
    return false;
}

// A chunk header with the tag expected and a length the block holds.
bool ReadChunkHeader(CByteReader* block, uint8_t tag, uint32_t* length) {
    const uint8_t found = block->ReadU8();
    *length = block->ReadLe32();
    // Comes before the tag test, so that a block that ends here is reported as short and not as
    // holding a wrong chunk.
    if (block->Failed())
        return Refuse(u"data end inside a chunk header");
    if (found != tag) {
        LogPrint(2, u"PathDataBloat: chunk %u found where %u belongs", (uint32_t)found, (uint32_t)tag);
        return false;
    }
    if (*length > block->Remaining())
        return Refuse(u"a chunk runs past the block");
    return true;
}

// The product is taken in 64 bits, so a huge 32-bit count cannot wrap round to a small size.
bool Fits(const CByteReader* block, uint64_t count, uint32_t recordBytes) {
    return count * recordBytes <= block->Remaining();
}

bool ReadHeader(CByteReader* block) {
    // With all twelve bytes known to be present, the three reads below need no failure check of
    // their own.
    if (block->Remaining() < HEADER_BYTES)
        return Refuse(u"block shorter than its header");
    const uint32_t magic = block->ReadLe32();
    const uint32_t version = block->ReadLe32();
    const uint32_t sequence = block->ReadLe32();
    if (magic != PATH_MAGIC) {
        LogPrint(2, u"PathDataBloat: Invalid signature (expected %x, found %x)", PATH_MAGIC, magic);
        return false;
    }
    if (version != PATH_VERSION) {
        LogPrint(2, u"PathDataBloat: Invalid version (found %u, expected %u)", version, PATH_VERSION);
        return false;
    }
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return Refuse(u"a fast save's block is not path data");
    return true;
}

// The start points are stepped over by their stored length and not kept. The tag byte is consumed
// without being compared.
bool SkipStartPoints(CByteReader* block) {
    block->ReadU8();
    const uint32_t length = block->ReadLe32();
    if (block->Failed() || !block->Skip(length))
        return Refuse(u"data end inside the start points");
    return true;
}

// ---------------------------------------------------------------------------
// Decoding of references

bool DecodeTrapezoid(const PathMap& plane, uint32_t index, PathTrapezoid** out) {
    if (index == PATH_NONE) {
        *out = nullptr;
        return true;
    }
    if (index >= plane.trapezoidCount)
        return Refuse(u"a trapezoid index past the trapezoids");
    *out = &plane.trapezoids[index];
    return true;
}

// The reference's range tells the kind of node: 0x40000002 is Y node 2, valid from three Y nodes
// up, and 0x80000005 is sink node 5. As with trapezoids, the node named may still be unread.
bool DecodeNode(const PathMap& plane, uint32_t reference, PathLocatorNode** out) {
    *out = nullptr;
    // Must come before the range tests: PATH_NONE is larger than FIRST_SINK_NODE_INDEX and would
    // be taken for a sink node.
    if (reference == PATH_NONE)
        return true;
    if (reference >= FIRST_SINK_NODE_INDEX) {
        const uint32_t index = reference - FIRST_SINK_NODE_INDEX;
        if (index < plane.sinkNodeCount)
            *out = &plane.sinkNodes[index];
    } else if (reference >= FIRST_Y_NODE_INDEX) {
        const uint32_t index = reference - FIRST_Y_NODE_INDEX;
        if (index < plane.yNodeCount)
            *out = &plane.yNodes[index];
    } else if (reference - FIRST_X_NODE_INDEX < plane.xNodeCount) {
        *out = &plane.xNodes[reference - FIRST_X_NODE_INDEX];
    }
    // Still null here means that the index was not below the count of its kind.
    if (!*out)
        return Refuse(u"a node reference past its nodes");
    return true;
}

bool Vertex(const PathImport& import, uint32_t index, Coord2f* out) {
    if (index >= import.vertices.Count())
        return Refuse(u"a vertex index past the vertices");
    *out = import.vertices[index];
    return true;
}

// ---------------------------------------------------------------------------
// The plane readers

bool ReadCounts(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_COUNTS, &length))
        return false;
    CByteReader* const block = import->block;
    PathCounts c;
    c.seeds = block->ReadLe32();
    c.vertices = block->ReadLe32();
    c.trapezoids = block->ReadLe32();
    c.xNodes = block->ReadLe32();
    c.yNodes = block->ReadLe32();
    c.sinkNodes = block->ReadLe32();
    c.portals = block->ReadLe32();
    c.references = block->ReadLe32();
    if (block->Failed())
        return Refuse(u"data end inside the counts");
    // Every record is in the block: counts it cannot hold allocate nothing.
    const uint64_t recordBytes = (uint64_t)c.seeds * POINT_BYTES + (uint64_t)c.vertices * POINT_BYTES +
                                 (uint64_t)c.trapezoids * TRAPEZOID_BYTES +
                                 (uint64_t)c.xNodes * X_NODE_BYTES + (uint64_t)c.yNodes * Y_NODE_BYTES +
                                 (uint64_t)c.sinkNodes * INDEX_BYTES + (uint64_t)c.references * INDEX_BYTES +
                                 (uint64_t)c.portals * PORTAL_BYTES;
    if (recordBytes > block->Remaining())
        return Refuse(u"counts larger than the block");
    // Portal indices are 16 bits wide, with 0xFFFF for none.
    if (c.portals > PATH_NO_PORTAL)
        return Refuse(u"more portals than a trapezoid can name");

    // The size in memory is larger than in the block, as indices become pointers, but the check
    // above keeps it within a fixed multiple of the bytes that remain.
    const uint64_t bytes =
        (uint64_t)c.seeds * sizeof(Coord2f) + (uint64_t)c.trapezoids * sizeof(PathTrapezoid) +
        ((uint64_t)c.xNodes + c.yNodes + c.sinkNodes) * sizeof(PathLocatorNode) +
        (uint64_t)c.references * sizeof(PathTrapezoid*) + (uint64_t)c.portals * sizeof(PathPortal);
    // The zeroed memory matters: portals start without a partner, sink nodes without children, and
    // Y nodes keep dx and dy at 0. A plane whose counts are all zero still asks for one byte.
    uint8_t* cursor = (uint8_t*)MEM_ALLOC_ZERO(bytes ? (size_t)bytes : 1);
    // Stored at once, so that when a later reader fails the allocation can be reached from the
    // static data that PathDataBloat releases.
    plane->block = cursor;
    // Hands out the next piece of the allocation. There is no padding between the arrays, so each
    // element size has to leave the cursor aligned for the array that follows, and the pieces must
    // add up to the sum above.
    auto take = [&cursor](uint64_t size) {
        uint8_t* const start = cursor;
        cursor += size;
        return start;
    };
    plane->seedCount = c.seeds;
    plane->seeds = (Coord2f*)take((uint64_t)c.seeds * sizeof(Coord2f));
    plane->trapezoidCount = c.trapezoids;
    plane->trapezoids = (PathTrapezoid*)take((uint64_t)c.trapezoids * sizeof(PathTrapezoid));
    plane->xNodeCount = c.xNodes;
    plane->xNodes = (PathLocatorNode*)take((uint64_t)c.xNodes * sizeof(PathLocatorNode));
    plane->yNodeCount = c.yNodes;
    plane->yNodes = (PathLocatorNode*)take((uint64_t)c.yNodes * sizeof(PathLocatorNode));
    plane->sinkNodeCount = c.sinkNodes;
    plane->sinkNodes = (PathLocatorNode*)take((uint64_t)c.sinkNodes * sizeof(PathLocatorNode));
    plane->referenceCount = c.references;
    plane->references = (PathTrapezoid**)take((uint64_t)c.references * sizeof(PathTrapezoid*));
    plane->portalCount = c.portals;
    plane->portals = (PathPortal*)take((uint64_t)c.portals * sizeof(PathPortal));
    import->vertices.SetCount(c.vertices);
    return true;
}

// Failure is tested once after the loop: the loop is bounded by a count already held to the block,
// and a list that ran short is refused with the whole block.
bool ReadPoints(CByteReader* block, uint32_t count, Coord2f points[]) {
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x = block->ReadLeF32();
        points[i].y = block->ReadLeF32();
    }
    return !block->Failed() || Refuse(u"data end inside a point list");
}

bool ReadSeeds(PathImport* import, PathMap* plane) {
    uint32_t length;
    return ReadChunkHeader(import->block, TAG_SEEDS, &length) &&
           ReadPoints(import->block, plane->seedCount, plane->seeds);
}

// Fills the shared scratch array, which ReadCounts sized for this plane. It has to run before the
// X and Y nodes, which look their points up in it.
bool ReadVertices(PathImport* import, PathMap*) {
    uint32_t length;
    return ReadChunkHeader(import->block, TAG_VERTICES, &length) &&
           ReadPoints(import->block, import->vertices.Count(), import->vertices.Data());
}

// Works before any portal is read, because ReadCounts has already set the portal count.
bool PortalIndexValid(const PathMap& plane, uint16_t index) {
    return index == PATH_NO_PORTAL || index < plane.portalCount;
}

bool ReadTrapezoids(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_TRAPEZOIDS, &length))
        return false;
    CByteReader* const block = import->block;
    for (uint32_t i = 0; i < plane->trapezoidCount; ++i) {
        PathTrapezoid& t = plane->trapezoids[i];
        // Ids continue from the plane before: after a plane of 10 trapezoids the next plane starts
        // at 10.
        t.id = import->trapezoidCounter++;
        // The links are held back until the whole record is read, so that a short block is
        // reported as such and not as a bad index.
        uint32_t links[4];
        for (uint32_t& link : links)
            link = block->ReadLe32();
        // The reads from here on follow the block's order, which differs from the struct's: both Y
        // values come before the four X values.
        t.portalLeft = block->ReadLe16();
        t.portalRight = block->ReadLe16();
        t.topY = block->ReadLeF32();
        t.bottomY = block->ReadLeF32();
        t.topLeftX = block->ReadLeF32();
        t.topRightX = block->ReadLeF32();
        t.bottomLeftX = block->ReadLeF32();
        t.bottomRightX = block->ReadLeF32();
        if (block->Failed())
            return Refuse(u"data end inside the trapezoids");
        if (!DecodeTrapezoid(*plane, links[0], &t.above[0]) ||
            !DecodeTrapezoid(*plane, links[1], &t.above[1]) ||
            !DecodeTrapezoid(*plane, links[2], &t.below[0]) ||
            !DecodeTrapezoid(*plane, links[3], &t.below[1]))
            return false;
        if (!PortalIndexValid(*plane, t.portalLeft) || !PortalIndexValid(*plane, t.portalRight))
            return Refuse(u"a trapezoid names a portal past the portals");
    }
    return true;
}

// The block stores only the kind of the root. Kind Y_NODE, for example, makes yNodes[0] the root.
// A plane without nodes is refused here, so CheckAcyclic can count on a root.
bool ReadRoot(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_ROOT, &length))
        return false;
    const uint8_t rootType = import->block->ReadU8();
    if (import->block->Failed())
        return Refuse(u"data end inside the root type");
    // The root is the first node of its kind; the nodes come later, so
    // only the count is checked here.
    switch (rootType) {
    case X_NODE:
        plane->root = plane->xNodeCount ? &plane->xNodes[0] : nullptr;
        break;
    case Y_NODE:
        plane->root = plane->yNodeCount ? &plane->yNodes[0] : nullptr;
        break;
    case SINK_NODE:
        plane->root = plane->sinkNodeCount ? &plane->sinkNodes[0] : nullptr;
        break;
    default:
        LogPrint(2, u"PathDataBloat: unknown root type %u", (uint32_t)rootType);
        return false;
    }
    return plane->root || Refuse(u"a root of a kind without nodes");
}

// An X node is stored as two vertex indices and kept as a start point with a direction.
bool ReadXNodes(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_X_NODES, &length))
        return false;
    CByteReader* const block = import->block;
    for (uint32_t i = 0; i < plane->xNodeCount; ++i) {
        PathLocatorNode& node = plane->xNodes[i];
        const uint32_t p0 = block->ReadLe32();
        const uint32_t p1 = block->ReadLe32();
        const uint32_t child0 = block->ReadLe32();
        const uint32_t child1 = block->ReadLe32();
        if (block->Failed())
            return Refuse(u"data end inside the X nodes");
        Coord2f a, b;
        if (!Vertex(*import, p0, &a) || !Vertex(*import, p1, &b))
            return false;
        node.type = X_NODE;
        // The numbers must be given in array order, X nodes first, then Y nodes, then sink nodes:
        // CheckAcyclic uses them as indices.
        node.number = ++import->nodeCounter;
        node.x = a.x;
        node.y = a.y;
        // The step from the first vertex to the second: from (2, 3) to (10, 7) gives dx 8 and dy
        // 4.
        node.dx = b.x - a.x;
        node.dy = b.y - a.y;
        if (!DecodeNode(*plane, child0, &node.child[0]) || !DecodeNode(*plane, child1, &node.child[1]))
            return false;
    }
    return true;
}

// A Y node needs one point only, so its record is one index shorter than an X node's.
bool ReadYNodes(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_Y_NODES, &length))
        return false;
    CByteReader* const block = import->block;
    for (uint32_t i = 0; i < plane->yNodeCount; ++i) {
        PathLocatorNode& node = plane->yNodes[i];
        const uint32_t vertex = block->ReadLe32();
        const uint32_t child0 = block->ReadLe32();
        const uint32_t child1 = block->ReadLe32();
        if (block->Failed())
            return Refuse(u"data end inside the Y nodes");
        Coord2f point;
        if (!Vertex(*import, vertex, &point))
            return false;
        node.type = Y_NODE;
        node.number = ++import->nodeCounter;
        node.x = point.x;
        node.y = point.y;
        if (!DecodeNode(*plane, child0, &node.child[0]) || !DecodeNode(*plane, child1, &node.child[1]))
            return false;
    }
    return true;
}

bool ReadSinkNodes(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_SINK_NODES, &length))
        return false;
    CByteReader* const block = import->block;
    for (uint32_t i = 0; i < plane->sinkNodeCount; ++i) {
        PathLocatorNode& node = plane->sinkNodes[i];
        const uint32_t trapezoid = block->ReadLe32();
        if (block->Failed())
            return Refuse(u"data end inside the sink nodes");
        node.type = SINK_NODE;
        node.number = ++import->nodeCounter;
        // PATH_NONE is accepted and leaves the node's trapezoid null, the mark of a place that is
        // not walkable.
        if (!DecodeTrapezoid(*plane, trapezoid, &node.trapezoid))
            return false;
    }
    return true;
}

// Builds the flat table of trapezoid pointers of which each portal takes a run.
bool ReadReferences(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_REFERENCES, &length))
        return false;
    CByteReader* const block = import->block;
    for (uint32_t i = 0; i < plane->referenceCount; ++i) {
        const uint32_t trapezoid = block->ReadLe32();
        if (block->Failed())
            return Refuse(u"data end inside the trapezoid references");
        if (!DecodeTrapezoid(*plane, trapezoid, &plane->references[i]))
            return false;
    }
    return true;
}

// Links a portal with the one on its target plane that carries the same
// pair id, or leaves it for a later plane's portal to find.
bool PairPortal(PathImport* import, PathPortal* portal, uint32_t pairId) {
    const uint32_t key = (uint32_t)portal->targetPlane << 16 | pairId;
    PathPairEntry* const found = import->pairs.Find(key);
    if (found) {
        // A partner that is already linked means a further portal claims the same pair; linking it
        // would leave one of the three pointing at a portal that does not point back.
        if (found->portal->pair)
            return Refuse(u"a portal paired twice");
        found->portal->pair = portal;
        portal->pair = found->portal;
    }
    // Filed even when the partner was just found, so that a later portal looking for this key
    // meets a taken one and is refused.
    PathPairEntry* const entry = new (MEM_ALLOC_ZERO(sizeof(PathPairEntry))) PathPairEntry();
    entry->portal = portal;
    import->pairEntries.Add(entry);
    import->pairs.Insert(entry, (uint32_t)portal->plane << 16 | pairId);
    return true;
}

bool ReadPortals(PathImport* import, PathMap* plane) {
    uint32_t length;
    if (!ReadChunkHeader(import->block, TAG_PORTALS, &length))
        return false;
    CByteReader* const block = import->block;
    // Derived from the plane's place in the map array, which ReadPlanes sizes once, before the
    // first plane is read.
    const uint32_t planeIndex = (uint32_t)(plane - import->data->map.Data());
    for (uint32_t i = 0; i < plane->portalCount; ++i) {
        PathPortal& portal = plane->portals[i];
        const uint16_t count = block->ReadLe16();
        const uint16_t first = block->ReadLe16();
        const uint16_t target = block->ReadLe16();
        const uint16_t pairId = block->ReadLe16();
        const uint8_t flags = block->ReadU8();
        if (block->Failed())
            return Refuse(u"data end inside the portals");
        // Added in 32 bits, since two 16-bit values can sum past 65535. A run of 3 from entry 10
        // needs at least 13 references.
        if ((uint32_t)first + count > plane->referenceCount)
            return Refuse(u"a portal's run past the trapezoid references");
        // The map already has its full count, so a portal may lead to a plane that is read later.
        if (target >= import->data->map.Count())
            return Refuse(u"a portal to a plane past the planes");
        // Plane and target must be set before PairPortal, which builds both of its keys from them.
        portal.plane = (uint16_t)planeIndex;
        portal.targetPlane = target;
        portal.flags = flags;
        portal.trapezoidCount = count;
        // Points into the plane's reference table and owns nothing.
        portal.trapezoids = plane->references + first;
        if (!PairPortal(import, &portal, pairId))
            return false;
    }
    return true;
}

// Depth first over the plane's locator graph from its root: a node met again
// while it is still on the path down is a cycle. Nodes may be shared, so a
// finished node is not walked twice.
bool CheckAcyclic(const PathMap& plane) {
    enum : uint8_t { UNSEEN = 0, ON_PATH = 1, DONE = 2 };
    // The plane's numbers are consecutive: X nodes, Y nodes, sink nodes.
    uint32_t lowest;
    // The first number this plane was given, which turns node numbers into indices into the state
    // array. If earlier planes used 1 to 5, this one starts at 6 and its first node has state 0.
    // With no X or Y nodes there must be a sink node, as ReadRoot demanded a root.
    if (plane.xNodeCount)
        lowest = plane.xNodes[0].number;
    else if (plane.yNodeCount)
        lowest = plane.yNodes[0].number;
    else
        lowest = plane.sinkNodes[0].number;
    TArray<uint8_t> state;
    state.SetCount(plane.xNodeCount + plane.yNodeCount + plane.sinkNodeCount);
    for (uint8_t& s : state)
        s = UNSEEN;
    // The walk keeps its own stack instead of recursing, so a very deep graph does not use up the
    // thread's call stack. The second member is the next child to visit, 0 or 1, or 2 when both
    // are done.
    struct Frame {
        const PathLocatorNode* node;
        uint32_t next;
    };
    TArray<Frame> stack(64);
    stack.Add({plane.root, 0});
    state[plane.root->number - lowest] = ON_PATH;
    while (stack.Count()) {
        // This reference is good only until the stack grows; the Add below may move the frames, so
        // nothing may use it after that.
        Frame& top = stack.Last();
        const PathLocatorNode* const node = top.node;
        // A sink node has no children, and any other node is finished once both have been visited.
        // Only then does it leave the path.
        if (node->type == SINK_NODE || top.next == 2) {
            state[node->number - lowest] = DONE;
            stack.Pop();
            continue;
        }
        // The position moves on before the child is pushed, so that the walk resumes with the
        // other child when it returns to this frame.
        const PathLocatorNode* const child = node->child[top.next++];
        if (!child)
            continue;
        uint8_t& mark = state[child->number - lowest];
        if (mark == ON_PATH)
            return Refuse(u"a locator graph with a cycle");
        // A node that is done falls through and is not pushed again. Each node is thus pushed at
        // most once, and the work stays in proportion to the nodes even when many parents share a
        // child.
        if (mark == UNSEEN) {
            mark = ON_PATH;
            stack.Add({child, 0});
        }
    }
    return true;
}

using PlaneReader = bool (*)(PathImport* import, PathMap* plane);

// The order is that of the chunks in the block and also one of need: the counts allocate what the
// rest fill, the vertices precede the nodes that copy them, and X, Y and sink nodes run in the
// order of their numbers.
constexpr PlaneReader s_planeReaders[] = {
    ReadCounts, ReadSeeds,  ReadVertices,  ReadTrapezoids, ReadRoot,
    ReadXNodes, ReadYNodes, ReadSinkNodes, ReadReferences, ReadPortals,
};

bool ReadPlanes(PathImport* import) {
    CByteReader* const block = import->block;
    uint32_t length;
    if (!ReadChunkHeader(block, TAG_PLANES, &length))
        return false;
    const uint32_t planeCount = block->ReadLe32();
    if (block->Failed())
        return Refuse(u"data end inside the plane count");
    // Stops a huge count before the map array is sized from it. A plane takes at least 83 bytes,
    // so 1000 remaining bytes allow 12 planes.
    if (!Fits(block, planeCount, PLANE_MIN_BYTES))
        return Refuse(u"more planes than the block holds");
    PathStaticData* const data = import->data;
    data->map.SetCount(planeCount);
    // All planes are cleared before the first is read, so that after a failure those not reached
    // hold null pointers and zero counts.
    for (PathMap& plane : data->map)
        plane = {};
    for (PathMap& plane : data->map) {
        for (PlaneReader reader : s_planeReaders) {
            if (!reader(import, &plane))
                return false;
        }
        import->vertices.SetCountExact(0);
        // Has to wait until all node readers are done: children are linked by address while the
        // nodes they name may still be empty.
        if (!CheckAcyclic(plane))
            return false;
    }
    data->totalTrapezoids = import->trapezoidCounter;
    return true;
}

// Gives planes 1 and up their prop index and layer and enters them in the hash by both.
// Neighbouring planes with the same index are layers of one prop: the indices 7, 7, 9 get the
// layers 0, 1, 0 and the keys 0x70000, 0x70001 and 0x90000.
bool ReadPropPlanes(CByteReader* block, PathStaticData* data) {
    uint32_t length;
    if (!ReadChunkHeader(block, TAG_PROP_PLANES, &length))
        return false;
    const uint16_t propCount = block->ReadLe16();
    if (block->Failed())
        return Refuse(u"data end inside the prop planes");
    // The loop below writes to the map by plane number, so this bound keeps it inside the array.
    if (propCount > data->map.Count())
        return Refuse(u"more prop planes than planes");
    // Covers every 16-bit entry, so the reads in the loop need no failure check.
    if (!Fits(block, propCount, 2))
        return Refuse(u"data end inside the prop planes");
    if (data->map.Count()) {
        data->map[0].propIndex = PATH_NONE;
        data->map[0].propLayer = PATH_NONE;
    }
    // Entry 0 stands for the terrain and is not used.
    if (propCount)
        block->ReadLe16();
    // Without the test for zero the subtraction would wrap to a huge count.
    const uint32_t entries = propCount ? propCount - 1u : 0u;
    data->propPlanes = (PathPropPlane*)MEM_ALLOC_ZERO(sizeof(PathPropPlane) * (entries ? entries : 1));
    // Each entry carries a hash link, which is constructed before the entry is inserted. The array
    // must not move afterwards, as the hash refers to its entries in place.
    for (uint32_t i = 0; i < entries; ++i)
        new (&data->propPlanes[i]) PathPropPlane();
    data->propPlaneCount = entries;
    for (uint32_t plane = 1; plane < propCount; ++plane) {
        PathMap& map = data->map[plane];
        map.propIndex = block->ReadLe16();
        const PathMap& previous = data->map[plane - 1];
        // For plane 1 the test is skipped: the plane before it is the terrain, not a prop, so its
        // layer is always 0.
        map.propLayer = (plane > 1 && previous.propIndex == map.propIndex) ? previous.propLayer + 1 : 0;
        PathPropPlane& node = data->propPlanes[plane - 1];
        node.plane = plane;
        data->propPlaneHash.Insert(&node, map.propIndex << 16 | map.propLayer);
    }
    return true;
}

bool ReadObstacles(CByteReader* block, PathStaticData* data) {
    uint32_t length;
    // The payload's own checks and log lines are in IPathObstacleRead; a false from it refuses the
    // block like any other fault.
    return ReadChunkHeader(block, TAG_OBSTACLES, &length) && IPathObstacleRead(block, &data->obstacles);
}

bool ReadSync(CByteReader* block, PathStaticData* data) {
    uint32_t length;
    if (!ReadChunkHeader(block, TAG_SYNC, &length))
        return false;
    block->ReadLe32(); // the server's checksum: compared by the bloat
    const uint8_t outOfSync = block->ReadU8();
    if (block->Failed())
        return Refuse(u"data end inside the sync chunk");
    // Any non-zero byte is stored as 1.
    data->outOfSync = outOfSync ? 1 : 0;
    return true;
}

// Requires the closing chunk, so a block cut off cleanly between two chunks is still refused.
bool ReadEnd(CByteReader* block) {
    uint32_t length;
    return ReadChunkHeader(block, TAG_END, &length);
}

// Drops the table used for pairing; the links already set between the portals stay. Each entry
// leaves the table first, then is destroyed, then freed, because the table links through the entry
// itself.
void FreePairs(PathImport* import) {
    for (PathPairEntry* entry : import->pairEntries) {
        import->pairs.Remove(entry);
        entry->~PathPairEntry();
        MemFree(entry);
    }
    import->pairEntries.SetCountExact(0);
}

// Runs one reader inside its share of the map's progress.
template <class Reader>
bool Step(MapProgress* progress, float cost, Reader&& reader) {
    if (progress)
        MapProgressPush(progress, cost);
    // The result is held until the progress is popped, so that a failing reader leaves push and
    // pop balanced.
    const bool read = reader();
    if (progress)
        MapProgressPop(progress);
    return read;
}

// Runs the readers in the block's fixed order and stops at the first that fails. Nothing is undone
// here: whatever was read stays in the static data for the caller to release. The shares of
// progress add up to 1, with 0.9 for the planes.
bool ReadBlock(CByteReader* block, PathStaticData* data, MapProgress* progress) {
    PathImport import;
    import.block = block;
    import.data = data;
    import.nodeCounter = 0;
    import.trapezoidCounter = 0;
    if (!Step(progress, 0.0f, [&] { return ReadHeader(block); }) ||
        !Step(progress, 0.0f, [&] { return SkipStartPoints(block); }))
        return false;
    // Kept in a variable instead of joining the chain below, so that the pair entries are freed
    // whether the planes were read or not.
    const bool planes = Step(progress, 0.9f, [&] { return ReadPlanes(&import); });
    FreePairs(&import);
    return planes && Step(progress, 0.1f, [&] { return ReadPropPlanes(block, data); }) &&
           Step(progress, 0.0f, [&] { return ReadObstacles(block, data); }) &&
           Step(progress, 0.0f, [&] { return ReadSync(block, data); }) &&
           Step(progress, 0.0f, [&] { return ReadEnd(block); });
}

} // namespace

// Returns a path state built from the block, or null when there is no block or it is refused. A
// missing block is not logged, while a refused one is.
PathState* PathDataBloat(const uint32_t mapId[4], const void* bloatData, uint32_t bloatDataLength,
                         MapProgress* progress) {
    ASSERTMSG(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
    if (!bloatData)
        return nullptr;
    // Created before the block is looked at, because the readers fill it in place. On a fault it
    // is released with whatever it holds by then, so no half-read map reaches the caller.
    PathStaticData* const data = IPathStaticDataCreate(mapId);
    CByteReader block(bloatData, bloatDataLength);
    if (!ReadBlock(&block, data, progress)) {
        IPathStaticDataRelease(data);
        return nullptr;
    }
    return IPathStateCreate(data);
}
