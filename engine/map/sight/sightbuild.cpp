// Building the line-of-sight tables from the props and the ground cover.
//
// Each distinct model file is read once; its solids give corner points
// (every triple of planes that meets inside the solid), which, placed, give
// a placement's 2D bounds. Placements go into a tree over the map rectangle
// whose leaves split once a sixth small placement arrives; a placement
// bigger than a quarter of a node stays at that node. The tables are written
// in one depth-first order, so a model, a placement and a node come before
// anything written after them that refers to them, and a node before its
// children.
//
// The builder works in doubles and writes single precision.

#include "engine/map/sight/sightint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mapchunk.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Triples of planes closer to parallel than this meet nowhere useful.
constexpr double CORNER_MIN_DETERMINANT = 0.01;
// How far outside a plane a corner may lie and still belong to the solid.
constexpr double CORNER_SLACK = 0.01;
// Transforms closer to singular than this are written as they are.
constexpr double INVERSE_MIN_DETERMINANT = 1e-8;
// Marks a model or placement not yet written. 0 can't serve, since the first model is written at
// offset 0 and the first placement gets index 0.
constexpr uint32_t NONE = 0xFFFFFFFF;

// One per distinct file name, shared by all placements of it. Whether it can be used is judged by
// corners, not solids: solids may stay filled after corners was cleared.
struct BuildModel {
    TArray<StSolid> solids;
    TArray<double> corners; // x, y, z per corner; empty: the model is unusable
    uint32_t tableOffset;
};

// A model's entry in the table of names.
struct ModelName {
    // Borrowed from the source that first named the model, so the callers' strings must outlive
    // the builder.
    const char16_t* name;
    BuildModel* model;
    THashLink link;
};

// A source with a usable shape. rows maps model to world and is inverted when written; bounds is
// the world rectangle of the placed corners, without z.
struct BuildPlacement {
    BuildModel* model;
    float rows[3][4];
    float bounds[4]; // x0, y0, x1, y1
    uint32_t id;
    // Index in the written table. It differs from the position in Builder::placements, because
    // records are written in tree order.
    uint32_t tableIndex;
};

// Has either both children or none, so testing child[0] is enough. A node with children may still
// list placements too big to pass down.
struct BuildNode {
    float rect[4];
    uint32_t axis; // 0 x, 1 y
    float split;
    BuildNode* child[2]; // lower, upper
    TArray<uint32_t> list = TArray<uint32_t>(8);
    uint32_t tableOffset;
};

// Owns the models, names and nodes through raw pointers until FreeBuilder. They are allocated
// singly, so the pointers between them hold while the arrays grow.
struct Builder {
    TArray<BuildModel*> models;
    TArray<ModelName*> names;
    THash<ModelName> modelNames{offsetof(ModelName, link)};
    TArray<BuildPlacement> placements;
    TArray<BuildNode*> nodes;
};

// ---------------------------------------------------------------------------
// Models

void AddCorner(const StSolid& solid, uint32_t planeCount, const double p[3], TArray<double>* corners) {
    const float* const planes = solid.planes.Data();
    for (uint32_t i = 0; i < planeCount; ++i) {
        const float* const n = planes + 4 * i;
        // The three planes that gave the point are tested too; rounding can leave it slightly
        // outside them, which the slack absorbs.
        if ((double)n[0] * p[0] + (double)n[1] * p[1] + (double)n[2] * p[2] + (double)n[3] > CORNER_SLACK)
            return;
    }
    // Where more than three planes meet, the same corner is added several times. That doesn't
    // matter to the bounds, which take a minimum and maximum.
    corners->AddRange(p, 3);
}

// The corners of one solid; false when it has none.
bool SolidCorners(const StSolid& solid, TArray<double>* corners) {
    // Four floats make a plane. With fewer than three planes there is no triple, so the solid has
    // no corners and the result is false.
    const uint32_t planeCount = solid.planes.Count() / 4;
    const float* const planes = solid.planes.Data();
    const uint32_t before = corners->Count();
    // i < j < k takes each triple once: 12 planes give 220 triples, and each point found is tested
    // against all 12 planes.
    for (uint32_t i = 0; i < planeCount; ++i) {
        for (uint32_t j = i + 1; j < planeCount; ++j) {
            for (uint32_t k = j + 1; k < planeCount; ++k) {
                const float* const a = planes + 4 * i;
                const float* const b = planes + 4 * j;
                const float* const c = planes + 4 * k;
                const double bc[3] = {(double)b[1] * c[2] - (double)b[2] * c[1],
                                      (double)b[2] * c[0] - (double)b[0] * c[2],
                                      (double)b[0] * c[1] - (double)b[1] * c[0]};
                const double ca[3] = {(double)c[1] * a[2] - (double)c[2] * a[1],
                                      (double)c[2] * a[0] - (double)c[0] * a[2],
                                      (double)c[0] * a[1] - (double)c[1] * a[0]};
                const double ab[3] = {(double)a[1] * b[2] - (double)a[2] * b[1],
                                      (double)a[2] * b[0] - (double)a[0] * b[2],
                                      (double)a[0] * b[1] - (double)a[1] * b[0]};
                // The triple product a . (b x c) is 0 when the three normals lie in one plane, and
                // then the planes share no single point. Skipping small values also keeps the
                // division below from blowing up.
                const double det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
                if (std::fabs(det) <= CORNER_MIN_DETERMINANT)
                    continue;
                // Cramer's rule for n . p + d = 0 on three planes. For (1,0,0,-2), (0,1,0,-3) and
                // (0,0,1,-4) the cross products are the axes and det is 1, so p = (2, 3, 4).
                double p[3];
                for (uint32_t axis = 0; axis < 3; ++axis)
                    p[axis] =
                        -((double)a[3] * bc[axis] + (double)b[3] * ca[axis] + (double)c[3] * ab[axis]) / det;
                AddCorner(solid, planeCount, p, corners);
            }
        }
    }
    // The array is shared by all solids of a model, so growth, not the count itself, tells whether
    // this solid gave a corner.
    return corners->Count() > before;
}

// Looks a model up by name without regard to case, reading it on first use. A failed read is kept
// as well, with empty corners, so later placements of that name don't try the file again.
BuildModel* FindModel(Builder* builder, const char16_t name[], StSolidsProc solidsOf) {
    const uint32_t hash = StrHashI(name);
    const ModelName* const found =
        builder->modelNames.Find(hash, [name](const ModelName& m) { return StrCmpI(m.name, name) == 0; });
    if (found)
        return found->model;
    BuildModel* const model = new BuildModel;
    model->tableOffset = NONE;
    builder->models.Add(model);
    ModelName* const entry = new ModelName;
    entry->name = name;
    entry->model = model;
    builder->names.Add(entry);
    builder->modelNames.Insert(entry, hash);
    // A reader may fail after adding some solids. Clearing them leaves the loop below nothing to
    // do, and corners stays empty.
    if (!solidsOf(name, &model->solids))
        model->solids.Clear();
    for (const StSolid& solid : model->solids) {
        if (!SolidCorners(solid, &model->corners)) {
            // One solid without corners is a shape the tables cannot bound.
            model->corners.Clear();
            break;
        }
    }
    return model;
}

// ---------------------------------------------------------------------------
// Placements

bool PlacementBounds(const BuildModel& model, const float rows[3][4], float bounds[4]) {
    // Starting from an inverted, infinite rectangle lets the first corner set both ends. If no
    // corner gives a number, the infinities remain and the finite test refuses the placement.
    double lo[2] = {INFINITY, INFINITY};
    double hi[2] = {-INFINITY, -INFINITY};
    for (uint32_t at = 0; at < model.corners.Count(); at += 3) {
        const double* const p = model.corners.Data() + at;
        for (uint32_t axis = 0; axis < 2; ++axis) {
            const float* const row = rows[axis];
            // Just the x and y rows are applied, because the tree is flat and needs no height.
            const double v = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
            lo[axis] = std::fmin(lo[axis], v);
            hi[axis] = std::fmax(hi[axis], v);
        }
    }
    bounds[0] = (float)lo[0];
    bounds[1] = (float)lo[1];
    bounds[2] = (float)hi[0];
    bounds[3] = (float)hi[1];
    // Tested after narrowing, since a finite double can still be too large for a float.
    for (uint32_t k = 0; k < 4; ++k) {
        if (!std::isfinite(bounds[k]))
            return false;
    }
    return bounds[0] <= bounds[2] && bounds[1] <= bounds[3];
}

// Leaves out a source whose model has no corners, silently, and one whose bounds fail, with a log
// line. What gets through has ordered, finite bounds, which Area asserts later.
void AddPlacement(Builder* builder, const StSource& source, StSolidsProc solidsOf) {
    BuildModel* const model = FindModel(builder, source.fileName, solidsOf);
    if (!model->corners.Count())
        return;
    BuildPlacement placement;
    placement.model = model;
    ModelCalcTransform(&source.position, &source.forward, &source.up, source.scale, placement.rows[0],
                       placement.rows[1], placement.rows[2]);
    if (!PlacementBounds(*model, placement.rows, placement.bounds)) {
        LogPrint(2, u"Sight: placement of '%s' at (%g, %g) left out: its bounds are no rectangle",
                 source.fileName, (double)source.position.x, (double)source.position.y);
        return;
    }
    placement.id = source.id;
    placement.tableIndex = NONE;
    // From here on the placement is known by its index in this array, which the node lists hold.
    builder->placements.Add(placement);
}

// ---------------------------------------------------------------------------
// The tree

BuildNode* NewNode(Builder* builder, float x0, float y0, float x1, float y1, uint32_t axis) {
    BuildNode* const node = new BuildNode;
    node->rect[0] = x0;
    node->rect[1] = y0;
    node->rect[2] = x1;
    node->rect[3] = y1;
    node->axis = axis;
    // The middle of the rectangle on the node's axis: x from -4096 to 4096 splits at 0.
    node->split = axis == 0 ? (x0 + x1) * 0.5f : (y0 + y1) * 0.5f;
    node->child[0] = nullptr;
    node->child[1] = nullptr;
    node->tableOffset = 0;
    builder->nodes.Add(node);
    return node;
}

// A rectangle of no width is allowed and has area 0. A NaN edge fails the assert, as its
// comparisons are false.
float Area(const float rect[4]) {
    ASSERTMSG(rect[0] <= rect[2] && rect[1] <= rect[3], "MathRectIsValid(rect)");
    return (rect[2] - rect[0]) * (rect[3] - rect[1]);
}

// Declared ahead because Insert, Split and PassDown call each other.
void Insert(Builder* builder, uint32_t placement, BuildNode* node, uint32_t depth);

// Needs a node that has children. A placement across the split goes to both sides, so its index
// can be listed by several nodes; WriteTables still writes it once.
void PassDown(Builder* builder, uint32_t placement, BuildNode* node, uint32_t depth) {
    const float* const bounds = builder->placements[placement].bounds;
    // bounds is x0, y0, x1, y1, so axis picks the low edge and axis + 2 the high edge.
    const float lo = bounds[node->axis];
    const float hi = bounds[node->axis + 2];
    // Touching the split doesn't count as crossing it. With split 0, bounds 0 to 5 go to the upper
    // child, -5 to 0 to the lower, and -5 to 5 to both.
    if (node->split <= lo) {
        Insert(builder, placement, node->child[1], depth + 1);
    } else if (node->split >= hi) {
        Insert(builder, placement, node->child[0], depth + 1);
    } else {
        Insert(builder, placement, node->child[0], depth + 1);
        Insert(builder, placement, node->child[1], depth + 1);
    }
}

void Split(Builder* builder, BuildNode* node, uint32_t depth) {
    const float* const r = node->rect;
    const float s = node->split;
    // The children split on the other axis, so x and y alternate level by level, as the stored
    // format requires: it holds no axis.
    if (node->axis == 0) {
        node->child[0] = NewNode(builder, r[0], r[1], s, r[3], 1);
        node->child[1] = NewNode(builder, s, r[1], r[2], r[3], 1);
    } else {
        node->child[0] = NewNode(builder, r[0], r[1], r[2], s, 0);
        node->child[1] = NewNode(builder, r[0], s, r[2], r[3], 0);
    }
    // Takes the list out before handing it on, so the node starts empty again. All that was listed
    // moves one level down whatever its size; the size test in Insert holds for the placement
    // arriving.
    TArray<uint32_t> listed = std::move(node->list);
    node->list = TArray<uint32_t>(8);
    for (uint32_t placement : listed)
        PassDown(builder, placement, node, depth);
}

void Insert(Builder* builder, uint32_t placement, BuildNode* node, uint32_t depth) {
    // Sizes are compared by area: a node of 8192 by 8192 passes on a placement of up to 4096 by
    // 4096, exactly a quarter, and keeps a larger one.
    const float nodeArea = Area(node->rect);
    const float placementArea = Area(builder->placements[placement].bounds);
    const bool hasChildren = node->child[0] != nullptr;
    // Past the deepest level many placements of one place stay together
    // instead of splitting for ever.
    if ((hasChildren || node->list.Count() >= ST_LEAF_PLACEMENTS) && placementArea <= nodeArea / 4 &&
        depth < ST_MAX_DEPTH) {
        // Splitting comes first because PassDown needs the children. The new placement isn't in
        // the list yet, so it is passed down separately afterwards.
        if (!hasChildren)
            Split(builder, node, depth);
        PassDown(builder, placement, node, depth);
        return;
    }
    node->list.Add(placement);
}

// ---------------------------------------------------------------------------
// Writing

void Put32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    out->AddRange(bytes, 4);
}

void PutF32(TArray<uint8_t>* out, float value) {
    uint8_t bytes[4];
    ByteStoreLeF32(bytes, value);
    out->AddRange(bytes, 4);
}

// Overwrites four bytes already written. It takes an offset rather than a pointer, because
// appending may move the array's storage.
void Patch32(TArray<uint8_t>* out, uint32_t at, uint32_t value) {
    ByteStoreLe32(out->Data() + at, value);
}

void WriteModel(BuildModel* model, TArray<uint8_t>* out) {
    // Holds because AddPlacement admits just models with corners, and those come from solids that
    // have planes.
    ASSERTMSG(model->solids.Count(), "model.solids.Count()");
    // Setting the offset also marks the model as written, so WriteTables doesn't write it again.
    model->tableOffset = out->Count();
    Put32(out, model->solids.Count());
    // The solids' offsets aren't known yet, so zeros hold their places until each solid is
    // reached. For two solids of a model at offset 0 the slots are at 4 and 8 and the first solid
    // at 12; with six planes it takes 8 + 96 bytes, so the second is at 116.
    const uint32_t offsets = out->Count();
    for (uint32_t s = 0; s < model->solids.Count(); ++s)
        Put32(out, 0);
    for (uint32_t s = 0; s < model->solids.Count(); ++s) {
        const StSolid& solid = model->solids[s];
        ASSERTMSG(solid.planes.Count(), "solid.planes.Count()");
        Patch32(out, offsets + 4 * s, out->Count());
        Put32(out, solid.flags);
        Put32(out, solid.planes.Count() / 4);
        for (float v : solid.planes)
            PutF32(out, v);
    }
}

// The world-to-local rows of a model-to-world transform.
void InvertRows(const float rows[3][4], float inverse[3][4]) {
    double m[3][3];
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c)
            m[r][c] = rows[r][c];
    }
    // The signs of the cofactors are already in the order of the terms, so no separate alternation
    // of signs is needed.
    const double cof[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
         m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    // A pure scale of 0.002 has determinant 8e-9 and lands here; one of 0.01 has 1e-6 and is
    // inverted. Dividing by 0 would put infinities into the table.
    if (std::fabs(det) <= INVERSE_MIN_DETERMINANT) {
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t c = 0; c < 4; ++c)
                inverse[r][c] = rows[r][c];
        }
        return;
    }
    for (uint32_t r = 0; r < 3; ++r) {
        // The inverse is the transposed cofactors over the determinant.
        double t = 0.0;
        // t gathers minus the inverse row times the translation, using v before it is narrowed.
        // With scale 2 and x offset 10, v is 0.5 and t is -5, so world x 12 becomes local 1.
        for (uint32_t c = 0; c < 3; ++c) {
            const double v = cof[c][r] / det;
            inverse[r][c] = (float)v;
            t -= v * rows[c][3];
        }
        inverse[r][3] = (float)t;
    }
}

void WritePlacement(const BuildPlacement& placement, TArray<uint8_t>* out) {
    // The model must be written first, or this would store NONE as its offset.
    Put32(out, placement.model->tableOffset);
    float inverse[3][4];
    InvertRows(placement.rows, inverse);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            PutF32(out, inverse[r][c]);
    }
    Put32(out, placement.id);
}

// The nodes in the order the tables are written: each before its children,
// the lower subtree before the upper.
void Order(BuildNode* root, TArray<BuildNode*>* order) {
    TArray<BuildNode*> stack;
    stack.Add(root);
    while (stack.Count()) {
        BuildNode* const node = stack.Pop();
        order->Add(node);
        // The upper child is pushed first so that the lower one is popped first. Parents leading
        // their children matters beyond layout: the import refuses a child whose offset isn't
        // greater than its parent's.
        if (node->child[1])
            stack.Add(node->child[1]);
        if (node->child[0])
            stack.Add(node->child[0]);
    }
}

void WriteTables(Builder* builder, BuildNode* root, StTables* tables) {
    TArray<BuildNode*> order;
    Order(root, &order);
    // Models go first, since a placement record holds its model's offset.
    for (BuildNode* node : order) {
        for (uint32_t placement : node->list) {
            BuildModel* const model = builder->placements[placement].model;
            if (model->tableOffset == NONE)
                WriteModel(model, &tables->models);
        }
    }
    // Placements are numbered as the walk first meets them, which keeps those of one node close
    // together. The check on tableIndex gives a placement listed by several nodes a single record.
    uint32_t nextIndex = 0;
    for (BuildNode* node : order) {
        for (uint32_t placement : node->list) {
            BuildPlacement& record = builder->placements[placement];
            if (record.tableIndex != NONE)
                continue;
            record.tableIndex = nextIndex++;
            WritePlacement(record, &tables->placements);
        }
    }
    // All node offsets are settled before any node is written, because a parent precedes its
    // children yet stores their offsets. A root listing two placements takes 16 + 8 bytes, so its
    // lower child is at 24.
    uint32_t offset = 0;
    for (BuildNode* node : order) {
        node->tableOffset = offset;
        offset += ST_NODE_BYTES + 4 * node->list.Count();
    }
    for (BuildNode* node : order) {
        // 0 can mean "no child" because the root sits at offset 0 and is nobody's child.
        Put32(&tables->tree, node->child[0] ? node->child[0]->tableOffset : 0);
        Put32(&tables->tree, node->child[1] ? node->child[1]->tableOffset : 0);
        PutF32(&tables->tree, node->split);
        Put32(&tables->tree, node->list.Count());
        for (uint32_t placement : node->list)
            Put32(&tables->tree, builder->placements[placement].tableIndex);
    }
}

void FreeBuilder(Builder* builder) {
    // The entries carry the hash's links inside them, so they are unlinked before being deleted.
    while (ModelName* const entry = builder->modelNames.Head())
        builder->modelNames.Remove(entry);
    for (ModelName* entry : builder->names)
        delete entry;
    for (BuildModel* model : builder->models)
        delete model;
    for (BuildNode* node : builder->nodes)
        delete node;
}

// ---------------------------------------------------------------------------
// The map's placements

void GatherSources(const StBloatInput& input, TArray<PropsPlacement>* props, TArray<ZonePlacementInfo>* zones,
                   TArray<StSource>* sources) {
    PropsGetPlacements(input.props, props);
    for (const PropsPlacement& prop : *props) {
        if (prop.flags & ST_PROP_NO_SIGHT)
            continue;
        sources->Add({prop.fileName, prop.position, prop.forward, prop.up, prop.scale, (uint32_t)prop.id});
    }
    // A map without zones is built from its props alone.
    if (!input.zones)
        return;
    ZoneGetPlacements(input.zones, 1, true, zones);
    // Ground cover has a fixed forward along y and takes its up vector from row3. Without an id it
    // gets no entry in the import's id table, so StSetPropMode can't reach it.
    for (const ZonePlacementInfo& cover : *zones)
        sources->Add({cover.fileName, cover.position, {0.0f, 1.0f, 0.0f}, cover.row3, cover.scale, ST_NO_ID});
}

} // namespace

bool IStReadModelSolids(const char16_t fileName[], TArray<StSolid>* solids) {
    ASSERT(fileName && solids);
    const HFile file = ModelOpenCollisionFile(fileName, nullptr);
    if (!file)
        return false;
    // The planes of all solids come as one flat list, which planeCounts cuts up in order; first is
    // where the current solid's planes begin.
    TArray<uint32_t> flags;
    TArray<uint32_t> planeCounts;
    TArray<ModelPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &planeCounts, &planes);
    FileClose(file);
    ASSERTMSG(flags.Count() == planeCounts.Count(), "flags.Count() == planeCounts.Count()");
    uint32_t first = 0;
    for (uint32_t s = 0; s < flags.Count(); ++s) {
        const uint32_t count = planeCounts[s];
        // A solid without planes bounds nothing: the model has no usable shape.
        if (!count || first + count > planes.Count()) {
            // One bad solid gives up the whole model, including the solids already added.
            solids->Clear();
            return false;
        }
        StSolid& solid = (*solids)[solids->Add(StSolid())];
        // Drops all bits but the two mode and two category flags.
        solid.flags = flags[s] & ST_SOLID_FLAGS;
        for (uint32_t p = first; p < first + count; ++p)
            solid.planes.AddRange(planes[p].v, 4);
        first += count;
    }
    // A file that holds no solids counts as a failure too.
    return solids->Count() != 0;
}

void IStBuild(const float rect[4], const StSource sources[], uint32_t count, StSolidsProc solidsOf,
              StTables* tables) {
    ASSERT(rect && (sources || !count) && solidsOf && tables);
    Builder builder;
    // All placements are gathered before the tree is built, as Insert and PassDown look up their
    // bounds by index.
    for (uint32_t i = 0; i < count; ++i)
        AddPlacement(&builder, sources[i], solidsOf);
    // The root is made even without placements, so the tree table is never empty and a query on it
    // doesn't take the path for a record without tables.
    BuildNode* const root = NewNode(&builder, rect[0], rect[1], rect[2], rect[3], 0);
    // Nothing is clipped to the map: a placement beyond the right edge just keeps going to the
    // upper side of the x splits. The order of insertion shapes the lists, so the same sources in
    // the same order give the same tables.
    for (uint32_t placement = 0; placement < builder.placements.Count(); ++placement)
        Insert(&builder, placement, root, 0);
    WriteTables(&builder, root, tables);
    FreeBuilder(&builder);
}

bool StBloat(const StBloatInput& input, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    ASSERTMSG(data || !bytes, "stripData || !stripDataLength");
    ASSERTMSG(out, "buffer");
    if (!input.props) {
        LogPrint(2, u"Sight: the bloat needs the map's props");
        return false;
    }
    CByteReader cursor(data, bytes);
    const uint32_t magic = cursor.ReadLe32();
    const uint32_t version = cursor.ReadLe32();
    // The stored form has nothing but the header and the end tag, so there is no table to carry
    // over and all are built anew.
    if (cursor.Failed() || magic != ST_MAGIC || version != ST_VERSION ||
        !MapChunkRead(MAP_STAGE_STRIP, &cursor, MAP_CHUNK_TAG_END, nullptr)) {
        LogPrint(2, u"Sight: stored block damaged (magic 0x%08x, version %u)", magic, version);
        return false;
    }
    // The sources' names are borrowed and the builder keeps the pointers, so props and zones have
    // to live until IStBuild returns.
    TArray<PropsPlacement> props;
    TArray<ZonePlacementInfo> zones;
    TArray<StSource> sources;
    GatherSources(input, &props, &zones, &sources);
    StTables tables;
    IStBuild(input.rect, sources.Data(), sources.Count(), IStReadModelSolids, &tables);

    // Writing starts after the last refusal, so a failed call leaves out as it was. Whatever out
    // already held stays in front.
    Put32(out, ST_MAGIC);
    Put32(out, ST_VERSION);
    // The position in this array is the chunk's tag, and ReadBlock expects the chunks in this same
    // order.
    const TArray<uint8_t>* const chunks[] = {&tables.tree, &tables.placements, &tables.models};
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MapChunkWrite(MAP_STAGE_BLOAT, tag, chunks[tag]->Count(), nullptr, out);
        out->AddRange(chunks[tag]->Data(), chunks[tag]->Count());
    }
    MapChunkWrite(MAP_STAGE_BLOAT, MAP_CHUNK_TAG_END, 0, nullptr, out);
    return true;
}
