// The demo models. Units are the game's: a model stands on its origin, z up,
// sizes in world units (a person's cylinder has radius 36 and height 72).
// Times are model time, 100,000 to the second.

#include "tools/modelgen/modeldemo.h"

#include "tools/postproc/amatwrite.h"

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeltexture.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t SECOND = 100000;

// Sequence ids, ascending in the order each skeleton lists them.
constexpr uint32_t SEQUENCE_STAND = 0x0C7A1D01;
constexpr uint32_t SEQUENCE_IDLE = 0x2A3B0001;
constexpr uint32_t SEQUENCE_WALK = 0x2A3B0002;

// The action point key that footprints are placed on.
constexpr uint32_t KEY_FOOTPRINT = 0x64B0B3FA;
constexpr uint32_t KEY_HEAD = 0x64B0AA01;

// The signatures that the figure and the models taking its sequences share.
constexpr uint32_t FIGURE_MODEL_SIGNATURE = 0x46494731;
constexpr uint32_t FIGURE_VIS_SIGNATURE = 0x46495331;

// The sound file the figure's steps play: the game's own "thud".
constexpr FileId SOUND_THUD = 0x760011;

// The Euler value of a zero angle (value x 2 pi / 65535 - pi).
constexpr uint16_t EULER_ZERO = 32767;

// The demo textures, in file id order.
enum : uint32_t {
    TEX_BOX,
    TEX_FIGURE,
    TEX_WOOD,
    TEX_BANNER,
    TEX_FLAME,
    TEX_SPARK,
    TEX_METAL,
    TEX_CRATE,
    TEX_STONE,
    TEX_PORTRAIT,
    TEX_PORTRAIT_SMALL,
    TEX_TRAIL,
    TEX_GRASS,
    TEX_LEAVES,
};

std::u16string TexturePath(uint32_t texture) {
    return ModelGenDemoFilePath(MODELGEN_DEMO_TEXTURE_FIRST + texture);
}

ModelGenLayeredMtl TexturedMtl(uint8_t texture) {
    ModelGenLayeredMtl mtl;
    ModelGenLayeredStage stage;
    stage.texture = texture;
    mtl.stages.push_back(stage);
    return mtl;
}

// A flame's, spark's or trail's material: its texture added to what lies
// behind it. The blend is the stage's operation (file operation 1, the
// graphics layer's adding one); the transparent texels of the DXT1 image
// are black and add nothing. The blend flags only have particles and
// triangles drawn farthest first.
ModelGenLayeredMtl GlowMtl(uint8_t texture) {
    constexpr uint8_t OPERATION_ADD = 1;
    constexpr uint8_t BLEND_DEPTH_SORT = 0x02;
    ModelGenLayeredMtl mtl = TexturedMtl(texture);
    mtl.blendFlags = BLEND_DEPTH_SORT;
    mtl.stages[0].operation = OPERATION_ADD;
    return mtl;
}

// An axis-aligned box of 24 vertices (four a face, so that each face has its
// own normal and texture corners) added to the geoset as one more group on
// bone, or into its last group when bone is negative.
void AddBox(ModelGenGeoset* geoset, const ModelGenVec3& centre, const ModelGenVec3& half, int bone) {
    struct Face {
        ModelGenVec3 normal, right, up;
    };
    static const Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    static const std::array<ModelGenVec2, 4> corners = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    if (geoset->uvSets.empty())
        geoset->uvSets.resize(1);
    const auto scaled = [&half](const ModelGenVec3& v, float s) {
        return ModelGenVec3{v.x * half.x * s, v.y * half.y * s, v.z * half.z * s};
    };
    for (const Face& face : faces) {
        const uint16_t first = uint16_t(geoset->positions.size());
        for (const ModelGenVec2& corner : corners) {
            const ModelGenVec3 n = scaled(face.normal, 1), r = scaled(face.right, corner.u * 2 - 1),
                               u = scaled(face.up, 1 - corner.v * 2);
            geoset->positions.push_back(
                {centre.x + n.x + r.x + u.x, centre.y + n.y + r.y + u.y, centre.z + n.z + r.z + u.z});
            geoset->normals.push_back(face.normal);
            geoset->uvSets[0].push_back(corner);
        }
        for (const uint16_t corner : {0, 1, 2, 0, 2, 3})
            geoset->indices.push_back(uint16_t(first + corner));
    }
    if (bone >= 0)
        geoset->groups.push_back({24, {uint32_t(bone)}});
    else
        geoset->groups.back().vertexRun += 24;
}

ModelGenGeoset Box(uint16_t material, const ModelGenVec3& centre, const ModelGenVec3& half) {
    ModelGenGeoset geoset;
    geoset.material = material;
    AddBox(&geoset, centre, half, 0);
    return geoset;
}

// A still skeleton of one bone, its one sequence a second long, its extent
// the cylinder that holds the model.
ModelGenSkeleton StillSkeleton(float radius, float top) {
    ModelGenSkeleton skeleton;
    skeleton.extents.push_back({0, {radius, top, 0}});
    skeleton.bones.push_back({});
    ModelGenSequence stand;
    stand.id = SEQUENCE_STAND;
    stand.end = SECOND;
    skeleton.sequences.push_back(stand);
    return skeleton;
}

ModelGenModel StillModel(float radius, float top) {
    ModelGenModel model;
    model.skeleton = StillSkeleton(radius, top);
    return model;
}

uint16_t EulerOf(float radians) {
    return uint16_t(std::lround((double(radians) + std::numbers::pi) * 65535.0 / (2 * std::numbers::pi)));
}

std::array<uint16_t, 3> Turn(float x, float y, float z) {
    return {EulerOf(x), EulerOf(y), EulerOf(z)};
}

// A second bone on the still root that swings about the y axis to angle
// either way and back over the stand sequence, carrying the geosets' groups
// and the next `points` action points: the root keeps what must not swing
// with it (a trail's space, a cloud's particles).
void AddSwingingBone(ModelGenModel* model, float angle, uint32_t points) {
    ModelGenBone swing;
    swing.flags = points << 8; // the action points that follow the bone
    swing.rotations = {
        {0, Turn(0, -angle, 0)}, {SECOND / 2, Turn(0, angle, 0)}, {SECOND, Turn(0, -angle, 0)}};
    model->skeleton.bones.push_back(swing);
    for (ModelGenGeoset& geoset : model->geometry.geosets) {
        for (ModelGenGroup& group : geoset.groups)
            group.bones = {1};
    }
}

// A grid sphere of rings x segments quads whose seam column repeats the
// first, so that its texture wraps once around.
void AddSphere(ModelGenGeoset* geoset, const ModelGenVec3& centre, float radius, uint32_t rings,
               uint32_t segments) {
    geoset->uvSets.resize(1);
    for (uint32_t ring = 0; ring <= rings; ++ring) {
        const double polar = std::numbers::pi * ring / rings;
        for (uint32_t segment = 0; segment <= segments; ++segment) {
            const double azimuth = 2 * std::numbers::pi * segment / segments;
            const ModelGenVec3 normal = {float(std::sin(polar) * std::cos(azimuth)),
                                         float(std::sin(polar) * std::sin(azimuth)), float(std::cos(polar))};
            geoset->positions.push_back(
                {centre.x + normal.x * radius, centre.y + normal.y * radius, centre.z + normal.z * radius});
            geoset->normals.push_back(normal);
            geoset->uvSets[0].push_back({float(segment) / float(segments), float(ring) / float(rings)});
        }
    }
    geoset->groups.push_back({uint32_t(geoset->positions.size()), {0}});
}

// The triangles of the sphere's grid taking every step-th ring and segment:
// a coarser sphere over the same vertices.
std::vector<uint16_t> SphereIndices(uint32_t rings, uint32_t segments, uint32_t step) {
    std::vector<uint16_t> indices;
    const auto vertex = [segments](uint32_t ring, uint32_t segment) {
        return uint16_t(ring * (segments + 1) + segment);
    };
    for (uint32_t ring = 0; ring < rings; ring += step) {
        for (uint32_t segment = 0; segment < segments; segment += step) {
            const uint16_t a = vertex(ring, segment), b = vertex(ring, segment + step),
                           c = vertex(ring + step, segment + step), d = vertex(ring + step, segment);
            // The poles' quads fold to one triangle.
            if (ring != 0)
                indices.insert(indices.end(), {a, b, d});
            if (ring + step != rings)
                indices.insert(indices.end(), {b, c, d});
        }
    }
    return indices;
}

} // namespace

std::u16string ModelGenDemoFilePath(FileId fileId) {
    char16_t path[8];
    FileMakeIdPath(path, 8, fileId);
    return path;
}

ModelGenModel ModelGenDemoBox() {
    ModelGenModel model = StillModel(27, 36);
    model.geometry.layeredMtls.push_back(TexturedMtl(0));
    model.geometry.geosets.push_back(Box(0, {0, 0, 18}, {18, 18, 18}));
    model.textures.push_back(TexturePath(TEX_BOX));
    // What the world collides with: the box's eight corners, and its six
    // faces as planes {normal, distance}.
    ModelGenCollisionMesh hull;
    for (int corner = 0; corner < 8; ++corner)
        hull.positions.push_back(
            {corner & 1 ? 18.0f : -18.0f, corner & 2 ? 18.0f : -18.0f, corner & 4 ? 36.0f : 0.0f});
    hull.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    model.geometry.collisionMeshes.push_back(hull);
    model.collisionPlanes.push_back(
        {0, {{1, 0, 0, 18}, {-1, 0, 0, 18}, {0, 1, 0, 18}, {0, -1, 0, 18}, {0, 0, 1, 36}, {0, 0, -1, 0}}});
    return model;
}

// The figure's body: legs, body and head, each moved by its own bone, and
// the header words its skeleton shares with those taking its sequences.
ModelGenModel FigureBody() {
    ModelGenModel model;
    ModelGenGeometry& geometry = model.geometry;
    geometry.modelSignature = FIGURE_MODEL_SIGNATURE;
    geometry.visSignature = FIGURE_VIS_SIGNATURE;
    geometry.layeredMtls.push_back(TexturedMtl(0));
    ModelGenGeoset figure;
    AddBox(&figure, {0, 0, 12}, {6, 4, 12}, 0);
    // Each part lies in its bone's space: a bone moves its part from the
    // bone's pivot, which is counted from the bone above it.
    AddBox(&figure, {0, 0, 10}, {8, 5, 10}, 1);
    AddBox(&figure, {0, 0, 6}, {5, 5, 6}, 2);
    geometry.geosets.push_back(figure);
    model.textures.push_back(TexturePath(TEX_FIGURE));
    model.soundNames.push_back(ModelGenDemoFilePath(SOUND_THUD));
    ModelGenSkeleton& skeleton = model.skeleton;
    skeleton.modelSignature = FIGURE_MODEL_SIGNATURE;
    skeleton.visSignature = FIGURE_VIS_SIGNATURE;
    skeleton.extents.push_back({0, {12, 56, 0}});
    skeleton.actionPoints = {{KEY_FOOTPRINT, {0, 0, 0}, 0, 0}, {KEY_HEAD, {0, 0, 12}, 2, 0}};
    return model;
}

ModelGenModel ModelGenDemoFigure() {
    ModelGenModel model = FigureBody();
    ModelGenSkeleton& skeleton = model.skeleton;
    ModelGenBone legs, body, head;
    body.pivot = {0, 0, 24};
    head.pivot = {0, 0, 20};
    // Walking: the legs bob with each step, the body sways from side to side
    // and the head nods; at rest the body breathes.
    const uint32_t walk = 3 * SECOND;
    legs.positions = {{walk, {0, 0, 0}},
                      {walk + SECOND / 4, {0, 0, 2}},
                      {walk + SECOND / 2, {0, 0, 0}},
                      {walk + 3 * SECOND / 4, {0, 0, 2}},
                      {walk + SECOND, {0, 0, 0}}};
    body.rotations = {{0, {EULER_ZERO, EULER_ZERO, EULER_ZERO}},
                      {SECOND, Turn(0.05f, 0, 0)},
                      {2 * SECOND, {EULER_ZERO, EULER_ZERO, EULER_ZERO}},
                      {walk, Turn(0, 0, -0.15f)},
                      {walk + SECOND / 2, Turn(0, 0, 0.15f)},
                      {walk + SECOND, Turn(0, 0, -0.15f)}};
    body.scales = {{0, {1, 1, 1}}, {SECOND, {1.02f, 1.02f, 1}}, {2 * SECOND, {1, 1, 1}}};
    head.rotations = {
        {walk, Turn(0, 0.1f, 0)}, {walk + SECOND / 2, Turn(0, -0.1f, 0)}, {walk + SECOND, Turn(0, 0.1f, 0)}};
    skeleton.bones = {legs, body, head};
    // A footstep event and a thud on each step of the walk.
    skeleton.events = {{walk + SECOND / 4, 1}, {walk + 3 * SECOND / 4, 1}};
    ModelGenSequence idle, walking;
    idle.id = SEQUENCE_IDLE;
    idle.end = 2 * SECOND;
    walking.id = SEQUENCE_WALK;
    walking.start = walk;
    walking.end = walk + SECOND;
    walking.endEvent = 2;
    walking.fvalue = 60.0f; // the ground covered in a second
    skeleton.sequences = {idle, walking};
    skeleton.sounds = {{SECOND / 4, SEQUENCE_WALK, 0, 0, 400.0f, {0, 0, 0}},
                       {3 * SECOND / 4, SEQUENCE_WALK, 0, 0, 400.0f, {0, 0, 0}}};
    return model;
}

ModelGenModel ModelGenDemoMimic() {
    ModelGenModel model = FigureBody();
    model.animationSources.push_back(ModelGenDemoFilePath(MODELGEN_DEMO_FIRST + 1));
    ModelGenSkeleton& skeleton = model.skeleton;
    // Its own idle turns the head to and fro; it walks as the figure does.
    ModelGenBone legs, body, head;
    body.pivot = {0, 0, 24};
    head.pivot = {0, 0, 20};
    head.rotations = {{0, Turn(0, 0, -0.4f)}, {SECOND, Turn(0, 0, 0.4f)}, {2 * SECOND, Turn(0, 0, -0.4f)}};
    skeleton.bones = {legs, body, head};
    const ModelGenModel figure = ModelGenDemoFigure();
    skeleton.events = figure.skeleton.events;
    ModelGenSequence idle;
    idle.id = SEQUENCE_IDLE;
    idle.end = 2 * SECOND;
    ModelGenSequence walk = figure.skeleton.sequences[1];
    walk.source = 1;
    skeleton.sequences = {idle, walk};
    skeleton.sounds = figure.skeleton.sounds;
    // Halfway through its idle it drops a box.
    skeleton.eventModels = {{SECOND, 1, 0}};
    model.skeletonNames.push_back(ModelGenDemoFilePath(MODELGEN_DEMO_FIRST));
    return model;
}

// The figure's skeleton file with a geometry of its own instead of the
// figure's: the pieces a composited figure is dressed in.
ModelGenModel FigurePiece() {
    ModelGenModel model = ModelGenDemoFigure();
    model.geometry = {};
    model.geometry.modelSignature = FIGURE_MODEL_SIGNATURE;
    model.geometry.visSignature = FIGURE_VIS_SIGNATURE;
    model.geometry.forceGroups = true;
    model.textures.clear();
    return model;
}

// The shoulders' seam: key a names it, key b the corner, counted round from
// (-8, -5) to (8, -5), (8, 5) and (-8, 5) in the body bone's space.
constexpr uint32_t KEY_SHOULDERS = 0x53484F31;

// A box's vertices: the face of the top (+z) starts at 16, the bottom (-z)
// at 20; corners go round as AddBox lays them.
constexpr uint32_t BOX_TOP_FACE = 16;
constexpr uint32_t BOX_BOTTOM_FACE = 20;

ModelGenModel ModelGenDemoFigureBody() {
    ModelGenModel model = FigurePiece();
    model.geometry.layeredMtls.push_back(TexturedMtl(0));
    ModelGenGeoset geoset;
    AddBox(&geoset, {0, 0, 12}, {6, 4, 12}, 0);
    AddBox(&geoset, {0, 0, 10}, {8, 5, 10}, 1);
    // The body's top corners (its second box) go round from (-8, -5).
    for (uint32_t corner = 0; corner < 4; ++corner)
        geoset.seams.push_back({24 + BOX_TOP_FACE + corner, KEY_SHOULDERS, corner});
    model.geometry.geosets.push_back(geoset);
    model.textures.push_back(TexturePath(TEX_FIGURE));
    return model;
}

ModelGenModel ModelGenDemoFigureHead() {
    ModelGenModel model = FigurePiece();
    model.geometry.layeredMtls.push_back(TexturedMtl(0));
    ModelGenGeoset geoset;
    // A collar on the body's bone, a little narrower than the shoulders: the
    // seam pulls its bottom corners out onto them. Its bottom face goes
    // round from (-x, +y), the shoulders' corner 3, backwards.
    AddBox(&geoset, {0, 0, 21}, {7.5f, 4.5f, 1}, 1);
    for (uint32_t corner = 0; corner < 4; ++corner)
        geoset.seams.push_back({BOX_BOTTOM_FACE + corner, KEY_SHOULDERS, 3 - corner});
    AddBox(&geoset, {0, 0, 6}, {5, 5, 6}, 2);
    model.geometry.geosets.push_back(geoset);
    model.textures.push_back(TexturePath(TEX_FIGURE));
    return model;
}

ModelGenModel ModelGenDemoFigureCloak() {
    ModelGenModel model = FigurePiece();
    model.geometry.layeredMtls.push_back(TexturedMtl(0));
    model.textures.push_back(TexturePath(TEX_BANNER));
    // A cloak of 5 x 4 vertices behind the body, row by row from the top,
    // whose top row is held at the shoulders; wider than the body and down
    // to its knees.
    constexpr uint16_t COLUMNS = 5, ROWS = 4;
    ModelGenCloth cloth;
    cloth.arrayA = {1};
    cloth.arrayB = {1}; // the body's bone
    cloth.value8 = 0;
    cloth.value13 = ModelGenFloatWord(1.0f); // its weight
    cloth.flags = 0x1;                       // double sided: seen from either side
    cloth.rigidness = 8;
    cloth.bend = 1;
    cloth.lockCount = COLUMNS;
    cloth.vertexValues.assign(COLUMNS, 0);
    cloth.uvSets.resize(1);
    for (uint16_t row = 0; row < ROWS; ++row) {
        for (uint16_t column = 0; column < COLUMNS; ++column) {
            cloth.positions.push_back({-11.0f + 5.5f * column, 7.0f, 19.0f - 10.0f * row});
            cloth.uvSets[0].push_back({float(column) / (COLUMNS - 1), float(row) / (ROWS - 1)});
        }
    }
    for (uint16_t row = 0; row + 1 < ROWS; ++row) {
        for (uint16_t column = 0; column + 1 < COLUMNS; ++column) {
            const uint16_t a = uint16_t(row * COLUMNS + column), b = uint16_t(a + COLUMNS);
            cloth.indices.insert(cloth.indices.end(),
                                 {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    }
    cloth.capsules.push_back({1, 0, {0, 0, 0}, {0, 0, 20}, 6.0f});
    for (uint16_t column = 0; column < COLUMNS; ++column)
        cloth.softLocks.push_back({uint16_t(COLUMNS + column), 128});
    cloth.constraints = ModelGenClothConstraints(cloth.positions, cloth.indices, cloth.lockCount, true);
    model.geometry.cloths.push_back(cloth);
    return model;
}

ModelGenModel ModelGenDemoFlag() {
    ModelGenModel model = StillModel(30, 64);
    ModelGenGeometry& geometry = model.geometry;
    geometry.layeredMtls = {TexturedMtl(0), TexturedMtl(1)};
    // It stands towards the world's up, minus z, as the cloth's gravity
    // pulls along plus z.
    geometry.geosets.push_back(Box(0, {0, 0, -32}, {1, 1, 32}));
    model.textures = {TexturePath(TEX_WOOD), TexturePath(TEX_BANNER)};

    // A banner of 5 x 4 vertices hanging from the pole: the column at the
    // pole comes first and is locked, the next column is held lightly.
    constexpr uint16_t COLUMNS = 5, ROWS = 4;
    ModelGenCloth cloth;
    // One vertex group, moved by one transform: the pole's bone, which
    // sways.
    cloth.arrayA = {1};
    cloth.arrayB = {1};
    cloth.value8 = 1;
    cloth.rigidness = 8;
    cloth.value13 = ModelGenFloatWord(1.0f); // the gravity factor: earth's
    cloth.bend = 1;
    cloth.lockCount = ROWS;
    cloth.vertexValues.assign(ROWS, 0);
    cloth.uvSets.resize(1);
    for (uint16_t column = 0; column < COLUMNS; ++column) {
        for (uint16_t row = 0; row < ROWS; ++row) {
            cloth.positions.push_back({1.0f + 6.0f * column, 0, -62.0f + 5.0f * row});
            cloth.uvSets[0].push_back({float(column) / (COLUMNS - 1), float(row) / (ROWS - 1)});
        }
    }
    for (uint16_t column = 0; column + 1 < COLUMNS; ++column) {
        for (uint16_t row = 0; row + 1 < ROWS; ++row) {
            const uint16_t a = uint16_t(column * ROWS + row), b = uint16_t(a + ROWS);
            cloth.indices.insert(cloth.indices.end(),
                                 {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
        }
    }
    cloth.capsules.push_back({0, 0, {0, 0, 0}, {0, 0, -64}, 1.5f});
    for (uint16_t row = 0; row < ROWS; ++row)
        cloth.softLocks.push_back({uint16_t(ROWS + row), 128});
    cloth.constraints = ModelGenClothConstraints(cloth.positions, cloth.indices, cloth.lockCount, true);
    geometry.cloths.push_back(cloth);
    geometry.visibility = {{{0, 0}, {4, 0}}};
    AddSwingingBone(&model, 0.15f, 0);
    return model;
}

ModelGenModel ModelGenDemoTorch() {
    ModelGenModel model = StillModel(6, 40);
    ModelGenGeometry& geometry = model.geometry;
    geometry.layeredMtls = {TexturedMtl(0), GlowMtl(1)};
    geometry.geosets.push_back(Box(0, {0, 0, 14}, {1.5f, 1.5f, 14}));
    model.textures = {TexturePath(TEX_WOOD), TexturePath(TEX_FLAME)};

    // The handle sways; the flame rises from its top, where its action
    // point carries the emitter, and the particles stay in the root's
    // space once they are out.
    model.skeleton.actionPoints = {{0x70C40001, {0, 0, 30}, 1, 0}};
    AddSwingingBone(&model, 0.3f, 1);

    ModelGenCloud flame;
    flame.words[1] = 0;                         // on the root
    flame.words[2] = 1;                         // the flame's material
    flame.words[4] = ModelGenFloatWord(4.0f);   // particle scale
    flame.words[6] = ModelGenFloatWord(0.5f);   // drag
    flame.words[12] = ModelGenFloatWord(30.0f); // rising
    flame.words[13] = ModelGenFloatWord(0.4f);  // lifetime
    flame.words[14] = ModelGenFloatWord(0.8f);
    ModelGenEmitter emitter{};
    emitter[4] = 0;                        // on the handle's top
    emitter[6] = ModelGenFloatWord(0.03f); // a particle every 30 ms
    emitter[7] = ModelGenFloatWord(0.5f);
    emitter[8] = ModelGenFloatWord(1.5f);
    emitter[11] = ModelGenFloatWord(8.0f);
    emitter[16] = ModelGenFloatWord(1.0f);
    emitter[17] = ModelGenFloatWord(3.0f);
    emitter[18] = ModelGenFloatWord(1.0f);
    emitter[19] = ModelGenFloatWord(1.0f);
    flame.emitters.push_back(emitter);
    geometry.clouds.push_back(flame);
    geometry.cloudRecords.assign(4, {});

    // A warm point light that flickers.
    geometry.lights.push_back({0x40A0FF00, ModelGenFloatWord(1.5f), ModelGenFloatWord(10.0f),
                               ModelGenFloatWord(200.0f), 0, 0, ModelGenFloatWord(30.0f)});
    ModelGenLightTrack flicker;
    flicker.intensity = {{0.0f, 1.5f}, {0.1f, 1.2f}, {0.25f, 1.6f}, {0.4f, 1.5f}};
    geometry.lightTracks.push_back(flicker);
    return model;
}

ModelGenModel ModelGenDemoRod() {
    ModelGenModel model = StillModel(12, 48);
    ModelGenGeometry& geometry = model.geometry;
    geometry.layeredMtls = {TexturedMtl(0), GlowMtl(1)};
    geometry.geosets.push_back(Box(0, {0, 0, 20}, {1, 1, 20}));
    model.textures = {TexturePath(TEX_METAL), TexturePath(TEX_SPARK)};
    // The rod swings and its arcs follow the points it carries.
    model.skeleton.actionPoints = {
        {0x0B0D0001, {0, 0, 40}, 1}, {0x0B0D0002, {10, 0, 44}, 1}, {0x0B0D0003, {-10, 0, 44}, 1}};
    AddSwingingBone(&model, 0.25f, 3);
    // Arcs from the rod's tip to two points beside it, each endpoint at an
    // action point. The system: its flags, material, bolt lifetime {min,
    // max}, reshapings a second, interior points, texture scroll rate,
    // texture length, half width and jaggedness. A source: its action
    // point, shape (0 ring, 2 sphere), period, spread {min, max} and target
    // mask; a target: its action point, shape and spread.
    ModelGenLightning arcs;
    arcs.words = {0,
                  1,
                  ModelGenFloatWord(0.1f),
                  ModelGenFloatWord(0.3f),
                  ModelGenFloatWord(10.0f),
                  6,
                  ModelGenFloatWord(2.0f),
                  ModelGenFloatWord(16.0f),
                  ModelGenFloatWord(1.5f),
                  ModelGenFloatWord(0.2f)};
    arcs.sources.push_back({0, 0, ModelGenFloatWord(0.05f), 0, ModelGenFloatWord(2.0f), 0x3});
    arcs.targets.push_back({1, 2, 0, ModelGenFloatWord(4.0f)});
    arcs.targets.push_back({2, 2, 0, ModelGenFloatWord(4.0f)});
    geometry.lightning.push_back(arcs);
    return model;
}

ModelGenModel ModelGenDemoBlade() {
    ModelGenModel model = StillModel(6, 56);
    ModelGenGeometry& geometry = model.geometry;
    // The trail's texture fades from the edge's newest place (u = 1) to
    // nothing at its oldest; clamped, so that u = 1 does not wrap round
    // onto the faded end.
    constexpr uint16_t STAGE_CLAMP_U = 0x80;
    ModelGenLayeredMtl trail = GlowMtl(1);
    trail.stages[0].flags = STAGE_CLAMP_U;
    geometry.layeredMtls = {TexturedMtl(0), trail};
    ModelGenGeoset blade = Box(0, {0, 0, 4}, {1.5f, 4, 4});
    AddBox(&blade, {0, 0, 30}, {0.3f, 2.5f, 22}, -1);
    geometry.geosets.push_back(blade);
    model.textures = {TexturePath(TEX_METAL), TexturePath(TEX_TRAIL)};
    // The blade swings from its hilt; its edge, from an action point above
    // the guard to one at the tip, leaves a trail in the root's still space
    // that drifts slowly up.
    model.skeleton.actionPoints = {{0x0B1A0001, {0, 0, 10}, 1, 0}, {0x0B1A0002, {0, 0, 52}, 1, 0}};
    AddSwingingBone(&model, 1.0f, 2);
    // One streak system on the root, with one emitter: its flags, its
    // system, its anchors, the drift at each end, life time, period and
    // texture scale.
    geometry.streakSystems.push_back({0, 1, 0, 0});
    ModelGenStreak streak{};
    streak[0] = 1;
    streak[1] = 0;
    streak[2] = 0;
    streak[3] = 1;
    streak[6] = ModelGenFloatWord(4.0f);
    streak[9] = ModelGenFloatWord(4.0f);
    streak[17] = ModelGenFloatWord(0.3f);
    streak[18] = ModelGenFloatWord(0.02f);
    streak[19] = ModelGenFloatWord(1.0f);
    geometry.streaks.push_back(streak);
    return model;
}

ModelGenModel ModelGenDemoCrate() {
    ModelGenModel model = StillModel(22, 30);
    model.geometry.layeredMtls.push_back(TexturedMtl(0));
    model.geometry.geosets.push_back(Box(0, {0, 0, 15}, {15, 15, 15}));
    model.textures.push_back(TexturePath(TEX_CRATE));
    // Shown by its impostor in the interface.
    model.skeleton.fileFlags = 2;
    model.uiImpostor = ModelGenDemoTextureDds(TEX_PORTRAIT);
    model.uiImpostor2 = ModelGenDemoTextureDds(TEX_PORTRAIT_SMALL);
    return model;
}

ModelGenModel ModelGenDemoBoulder() {
    ModelGenModel model = StillModel(24, 40);
    ModelGenGeometry& geometry = model.geometry;
    geometry.lodError1 = 0.5f;
    geometry.lodError2 = 2.0f;
    geometry.layeredMtls = {TexturedMtl(0), TexturedMtl(1)};
    // The rock: coarser spheres over the same vertices at the lower levels.
    constexpr uint32_t RINGS = 8, SEGMENTS = 16;
    ModelGenGeoset rock;
    AddSphere(&rock, {0, 0, 20}, 20, RINGS, SEGMENTS);
    rock.indices = SphereIndices(RINGS, SEGMENTS, 1);
    rock.indices1 = SphereIndices(RINGS, SEGMENTS, 2);
    rock.indices2 = SphereIndices(RINGS, SEGMENTS, 4);
    geometry.geosets.push_back(rock);
    // A marker on top that loses a face at level 1, keeps that for level 2
    // and is not drawn at the coarsest level.
    ModelGenGeoset marker = Box(1, {0, 0, 42}, {2, 2, 2});
    marker.indices1.assign(marker.indices.begin(), marker.indices.end() - 6);
    marker.hiddenAtCoarsest = true;
    geometry.geosets.push_back(marker);
    model.textures = {TexturePath(TEX_STONE), TexturePath(TEX_CRATE)};
    return model;
}

namespace {

// An upright card of the blades texture from its foot at the origin to
// height towards -z, the map's up, across from -across to +across: the
// texture's bottom edge, where its blades stand, at the foot.
void AddCard(ModelGenGeoset* geoset, const ModelGenVec3& across, float height) {
    if (geoset->uvSets.empty())
        geoset->uvSets.resize(1);
    const uint16_t first = uint16_t(geoset->positions.size());
    const float length = std::sqrt(across.x * across.x + across.y * across.y);
    const ModelGenVec3 normal = {-across.y / length, across.x / length, 0};
    const ModelGenVec3 corners[4] = {{-across.x, -across.y, 0},
                                     {across.x, across.y, 0},
                                     {across.x, across.y, -height},
                                     {-across.x, -across.y, -height}};
    static const ModelGenVec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        geoset->positions.push_back(corners[corner]);
        geoset->normals.push_back(normal);
        geoset->uvSets[0].push_back(uvs[corner]);
    }
    for (const uint16_t corner : {0, 1, 2, 0, 2, 3})
        geoset->indices.push_back(uint16_t(first + corner));
    if (geoset->groups.empty())
        geoset->groups.push_back({0, {0}});
    geoset->groups.back().vertexRun += 4;
}

// A tuft of grass for the map's ground-cover clusters: two crossed cards of
// the blades texture in one geoset, drawn from both sides (culling off), the
// blades' transparent ground keeping the cards from showing. Its one
// material is what the clusters take: one stage blending by alpha.
ModelGenModel Grass(float half, float height) {
    constexpr uint8_t BLEND_CULLING_OFF = 0x1;
    constexpr uint16_t STAGE_OPAQUE = 0x20;
    constexpr uint8_t OPERATION_ALPHA_BLEND = 4;
    ModelGenModel model = StillModel(half, height);
    ModelGenLayeredMtl mtl = TexturedMtl(0);
    mtl.blendFlags = BLEND_CULLING_OFF;
    mtl.stages[0].flags = STAGE_OPAQUE;
    mtl.stages[0].operation = OPERATION_ALPHA_BLEND;
    model.geometry.layeredMtls = {mtl};
    ModelGenGeoset tuft;
    AddCard(&tuft, {half, 0, 0}, height);
    AddCard(&tuft, {0, half, 0}, height);
    model.geometry.geosets = {tuft};
    model.textures = {TexturePath(TEX_GRASS)};
    return model;
}

// A bush of the meadow: a ball of leaves resting on the ground, towards -z
// as the map places its cover unturned.
ModelGenModel Bush(float radius) {
    ModelGenModel model = StillModel(radius, 2 * radius);
    model.geometry.layeredMtls = {TexturedMtl(0)};
    ModelGenGeoset leaves;
    constexpr uint32_t RINGS = 6, SEGMENTS = 10;
    AddSphere(&leaves, {0, 0, -radius}, radius, RINGS, SEGMENTS);
    leaves.indices = SphereIndices(RINGS, SEGMENTS, 1);
    model.geometry.geosets = {leaves};
    model.textures = {TexturePath(TEX_LEAVES)};
    return model;
}

// A tree of the meadow: a trunk under a crown of leaves, towards -z as the
// bush.
ModelGenModel Tree(float trunk, float crown) {
    ModelGenModel model = StillModel(crown, trunk + 2 * crown);
    model.geometry.layeredMtls = {TexturedMtl(0), TexturedMtl(1)};
    ModelGenGeoset stem = Box(0, {0, 0, -trunk / 2}, {trunk / 10, trunk / 10, trunk / 2});
    ModelGenGeoset leaves;
    leaves.material = 1;
    constexpr uint32_t RINGS = 8, SEGMENTS = 12;
    AddSphere(&leaves, {0, 0, -trunk - crown * 0.8f}, crown, RINGS, SEGMENTS);
    leaves.indices = SphereIndices(RINGS, SEGMENTS, 1);
    model.geometry.geosets = {stem, leaves};
    model.textures = {TexturePath(TEX_WOOD), TexturePath(TEX_LEAVES)};
    return model;
}

} // namespace

ModelGenModel ModelGenDemoBush() {
    return Bush(22);
}

ModelGenModel ModelGenDemoTree() {
    return Tree(60, 40);
}

ModelGenModel ModelGenDemoGrass() {
    return Grass(10, 16);
}

ModelGenModel ModelGenDemoGrassTall() {
    return Grass(14, 26);
}

ModelGenModel ModelGenDemoShrine() {
    ModelGenModel model = StillModel(20, 28);
    // One binary material, the material file of the archive, over the
    // stone and the metal: no layered material before it.
    ModelGenBinaryMtl mtl;
    ModelGenBinaryStage stone, metal;
    stone.texture = 0;
    metal.texture = 1;
    mtl.stages = {stone, metal};
    model.geometry.binaryMtls.push_back(mtl);
    model.geometry.geosets.push_back(Box(0, {0, 0, 14}, {14, 14, 14}));
    model.textures = {TexturePath(TEX_STONE), TexturePath(TEX_METAL)};
    model.geometryNames = {ModelGenDemoFilePath(MODELGEN_DEMO_MATERIAL)};
    // Its walls block walking and its top is a walkable layer, stepped on
    // over its north edge: a closed outline at the ground whose north edge
    // is a portal to layer 1, and the top's outline whose north edge leads
    // back down. An outline is closed by coming back to its first corner.
    const float corners[5][2] = {{-14, -14}, {14, -14}, {14, 14}, {-14, 14}, {-14, -14}};
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t closes = i == 4 ? 0x2 : 0;
            // The edge from the third corner to the fourth faces north.
            const uint32_t portal = i == 2 ? 1 : 0;
            const uint32_t farLayer = i == 2 ? 1 - layer : 0;
            model.collisionBoxes.push_back(
                {layer | closes << 8 | portal << 16 | farLayer << 24, std::bit_cast<uint32_t>(corners[i][0]),
                 std::bit_cast<uint32_t>(corners[i][1]), std::bit_cast<uint32_t>(layer ? 28.0f : 0.0f)});
        }
    }
    // A lone point in the middle of the top tells the path build which side
    // of its outline is walkable.
    model.collisionBoxes.push_back({1 | 0x1 << 8, 0, 0, std::bit_cast<uint32_t>(28.0f)});
    return model;
}

ModelGenBytes ModelGenDemoMaterial() {
    // The first texture lit by the vertex colour where the second is dark,
    // the second shining through unlit where it is bright.
    static const char PROGRAM[] = "ps_1_1\n"
                                  "tex t0\n"
                                  "tex t1\n"
                                  "mul r0.rgb, t0, v0\n"
                                  "+mov r0.a, t0.a\n"
                                  "lrp r0.rgb, t1, t1, r0\n";
    AmatProgram program;
    if (!AmatAssembleProgram("shrine material", PROGRAM, &program))
        return {};
    AmatPassDesc pass = {};
    pass.textureCount = 2;
    pass.samplerCount = 2;
    pass.sortCode = 1; // opaque
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    pass.texCoords = {0, 0};
    pass.stateBits = 1; // the vertex colour
    const std::vector<uint8_t> bytes = AmatBuildMaterial(pass, nullptr, program);
    return ModelGenBytes(bytes.begin(), bytes.end());
}

const std::vector<ModelGenTexture>& ModelGenDemoTextures() {
    static const std::vector<ModelGenTexture> textures = {
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_BOX, "box", 0xFFB08850, 0xFF704818, 4, ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_FIGURE, "figure", 0xFF5070C0, 0xFF9098A8, 2,
         ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_WOOD, "wood", 0xFF805830, 0xFF684520, 8, ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_BANNER, "banner", 0xFFC02020, 0xFFE0C040, 2,
         ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_FLAME, "flame", 0xFFFFD060, 0x00FF4000, 1, ModelGenPattern::ROUND},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_SPARK, "spark", 0xFFFFFFFF, 0x004080FF, 1, ModelGenPattern::ROUND},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_METAL, "metal", 0xFFB0B8C0, 0xFF808890, 16,
         ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_CRATE, "crate", 0xFFA07040, 0xFF503010, 2,
         ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_STONE, "stone", 0xFF888880, 0xFF606058, 8,
         ModelGenPattern::CHECKER},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_PORTRAIT, "portrait", 0xFFA07040, 0xFF202830, 1,
         ModelGenPattern::ROUND},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_PORTRAIT_SMALL, "portrait small", 0xFFA07040, 0xFF202830, 1,
         ModelGenPattern::ROUND},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_TRAIL, "trail", 0xFFC0E0FF, 0xFF000000, 1, ModelGenPattern::RAMP},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_GRASS, "grass", 0xFF2F6F1B, 0x00305020, 5,
         ModelGenPattern::BLADES},
        {MODELGEN_DEMO_TEXTURE_FIRST + TEX_LEAVES, "leaves", 0xFF2E7A22, 0xFF1C5516, 4,
         ModelGenPattern::CHECKER},
    };
    return textures;
}

ModelGenBytes ModelGenDemoTextureDds(uint32_t texture) {
    const std::vector<ModelGenTexture>& textures = ModelGenDemoTextures();
    return ModelGenTextureDds(textures.at(texture), texture == TEX_PORTRAIT_SMALL ? 16 : 32);
}

const std::vector<ModelGenDemo>& ModelGenDemos() {
    static const std::vector<ModelGenDemo> demos = {
        {"box", MODELGEN_DEMO_FIRST, ModelGenDemoBox},
        {"figure", MODELGEN_DEMO_FIRST + 1, ModelGenDemoFigure},
        {"flag", MODELGEN_DEMO_FIRST + 2, ModelGenDemoFlag},
        {"torch", MODELGEN_DEMO_FIRST + 3, ModelGenDemoTorch},
        {"rod", MODELGEN_DEMO_FIRST + 4, ModelGenDemoRod},
        {"blade", MODELGEN_DEMO_FIRST + 5, ModelGenDemoBlade},
        {"crate", MODELGEN_DEMO_FIRST + 6, ModelGenDemoCrate},
        {"boulder", MODELGEN_DEMO_FIRST + 7, ModelGenDemoBoulder},
        {"mimic", MODELGEN_DEMO_FIRST + 8, ModelGenDemoMimic},
        {"shrine", MODELGEN_DEMO_FIRST + 9, ModelGenDemoShrine},
        {"grass", MODELGEN_DEMO_FIRST + 10, ModelGenDemoGrass},
        {"grasstall", MODELGEN_DEMO_FIRST + 11, ModelGenDemoGrassTall},
        {"bush", MODELGEN_DEMO_FIRST + 12, ModelGenDemoBush},
        {"tree", MODELGEN_DEMO_FIRST + 13, ModelGenDemoTree},
        {"figurebody", MODELGEN_DEMO_FIRST + 16, ModelGenDemoFigureBody},
        {"figurehead", MODELGEN_DEMO_FIRST + 17, ModelGenDemoFigureHead},
        {"figurecloak", MODELGEN_DEMO_FIRST + 18, ModelGenDemoFigureCloak},
    };
    return demos;
}
