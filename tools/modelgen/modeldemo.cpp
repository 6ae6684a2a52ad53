// The demo models. Units are the game's: the model stands on its origin,
// z up, sizes in world units (36 to the radius of a person's cylinder).

#include "tools/modelgen/modeldemo.h"

#include <array>

namespace {

constexpr float BOX_HALF = 18.0f;
constexpr float BOX_HEIGHT = 36.0f;

// A sequence id of the demo models' only sequence of a still model.
constexpr uint32_t SEQUENCE_STAND = 0x0C7A1D01;

ModelGenLayeredMtl TexturedMtl(uint8_t texture) {
    ModelGenLayeredMtl mtl;
    ModelGenLayeredStage stage;
    stage.texture = texture;
    mtl.stages.push_back(stage);
    return mtl;
}

// A still skeleton of one bone, its one sequence a second long, extents
// giving the cylinder that holds the model.
ModelGenSkeleton StillSkeleton(float radius, float top) {
    ModelGenSkeleton skeleton;
    skeleton.extents.push_back({0, {radius, top, 0}});
    skeleton.bones.push_back({});
    ModelGenSequence stand;
    stand.id = SEQUENCE_STAND;
    stand.end = 100000;
    skeleton.sequences.push_back(stand);
    return skeleton;
}

} // namespace

std::u16string ModelGenDemoTexturePath(FileId fileId) {
    char16_t path[8];
    FileMakeIdPath(path, 8, fileId);
    return path;
}

ModelGenModel ModelGenDemoBox() {
    ModelGenModel model;
    ModelGenGeometry& geometry = model.geometry;
    geometry.layeredMtls.push_back(TexturedMtl(0));
    ModelGenGeoset box;
    box.uvSets.resize(1);
    // Each face: its normal and two edge directions that span it.
    struct Face {
        ModelGenVec3 normal, right, up;
    };
    static const Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    static const std::array<ModelGenVec2, 4> corners = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    for (const Face& face : faces) {
        const uint16_t first = uint16_t(box.positions.size());
        for (const ModelGenVec2& corner : corners) {
            const float a = (corner.u * 2 - 1) * BOX_HALF, b = (1 - corner.v * 2) * BOX_HALF;
            box.positions.push_back({face.normal.x * BOX_HALF + face.right.x * a + face.up.x * b,
                                     face.normal.y * BOX_HALF + face.right.y * a + face.up.y * b,
                                     BOX_HALF + face.normal.z * BOX_HALF + face.right.z * a + face.up.z * b});
            box.normals.push_back(face.normal);
            box.uvSets[0].push_back(corner);
        }
        for (const uint16_t corner : {0, 1, 2, 0, 2, 3})
            box.indices.push_back(uint16_t(first + corner));
    }
    box.groups.push_back({uint32_t(box.positions.size()), {0}});
    geometry.geosets.push_back(box);
    model.textures.push_back(ModelGenDemoTexturePath(MODELGEN_DEMO_TEXTURE_FIRST));
    model.skeleton = StillSkeleton(BOX_HALF * 1.5f, BOX_HEIGHT);
    return model;
}

const std::vector<ModelGenDemo>& ModelGenDemos() {
    static const std::vector<ModelGenDemo> demos = {
        {"box", MODELGEN_DEMO_FIRST, ModelGenDemoBox},
    };
    return demos;
}
