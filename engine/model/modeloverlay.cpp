// The debug overlay of an instance: one extra graphics model, drawn with the
// instance, that shows one kind of what the model file holds out of sight.
//
// The overlay is made again whenever the instance is built or its kind
// changes, and goes with the instance. Kinds 5 and 6 draw on a clone of the
// instance's graphics model, whose geoset submodels take the geometry's
// line or colour geosets: the clone has the instance's submodels in the
// same order, so the animation's per-submodel transforms and visibility
// carry over to it one for one (MODEL_FLAG_EFFECT_MODEL). The other kinds
// are solids of their own, placed with the instance.

#include "engine/model/modelint.h"
#include "engine/model/modeloverlayint.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/modelmtlsetint.h"

#include <algorithm>

namespace {

// The built-in materials of each piece of the collision overlays.
constexpr uint32_t MTL_LAYER = 8;
constexpr uint32_t MTL_COLLISION_MESH = 7;
constexpr uint32_t MTL_PATHS[2] = {5, 6};
constexpr uint32_t MTL_FLAT_PATHS[3] = {0, 1, 2};
constexpr uint32_t MTL_NORMALS = 3;
constexpr uint32_t MTL_GROUPS = 4;

constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFF;
constexpr int32_t ROUND_SEGMENTS = 30;

// Extent cylinders.
constexpr uint32_t EXTENT_COLOR = 0x80808080;
// The light marker: a tall pole through the model.
constexpr uint32_t LIGHT_COLOR = 0xA8FFFF00;
constexpr uint32_t LIGHT_MATERIAL_FLAGS = 0x100;
constexpr float LIGHT_RADIUS = 100.0f;
constexpr float LIGHT_HALF_HEIGHT = 5000.0f;
// Sound sources: a small box at the source and a flat disc of its range
// hanging below it.
constexpr uint32_t SOUND_BOX_COLOR = 0xA80000FF;
constexpr uint32_t SOUND_BOX_MATERIAL_FLAGS = 0x180;
constexpr float SOUND_BOX_HALF_SIDE = 5.0f;
constexpr uint32_t SOUND_RANGE_COLOR = 0x7F00FF00;
constexpr uint32_t SOUND_RANGE_MATERIAL_FLAGS = 0x140;
constexpr float SOUND_DEFAULT_RADIUS = 1080.0f;
constexpr float SOUND_RANGE_DEPTH = 50.0f;

// The submodels of an overlay being made: each holds its own reference on
// its geometry and material until the model is made.
class COverlayParts {
public:
    COverlayParts() = default;
    ~COverlayParts() {
        for (const HHandle geometry : m_geometries)
            HandleCloseSafe(geometry);
        for (const HGrMaterial material : m_materials)
            HandleCloseSafe((HHandle)material);
    }
    COverlayParts(const COverlayParts&) = delete;
    COverlayParts& operator=(const COverlayParts&) = delete;

    // Takes the references given; a null geometry adds nothing.
    void Take(HHandle geometry, HGrMaterial material, uint32_t color) {
        if (!geometry) {
            HandleCloseSafe((HHandle)material);
            return;
        }
        ASSERT(material);
        m_geometries.Add(geometry);
        m_materials.Add(material);
        m_colors.Add(color);
    }
    // Shares the geometry and the built-in material.
    void AddShared(HGrGeoset geoset, uint32_t builtin, uint32_t color) {
        if (geoset)
            Take(HandleDuplicate((HHandle)geoset), IModelOverlayMaterial(builtin), color);
    }

    HGrModel Create() const {
        if (!m_geometries.Count())
            return nullptr;
        return GrModelCreate(m_geometries.Count(), m_geometries.Data(), m_materials.Data(), nullptr,
                             m_colors.Data());
    }

private:
    TArray<HHandle> m_geometries;
    TArray<HGrMaterial> m_materials;
    TArray<uint32_t> m_colors;
};

void AddCollisionSolids(CModelGeometryResource* geometry, COverlayParts* parts) {
    IModelOverlayReadLayers(geometry);
    const ModelOverlayGeosets& overlay = *geometry->m_overlay;
    for (uint32_t layer = 0; layer < overlay.layerCount; ++layer)
        parts->AddShared(overlay.layers[layer], MTL_LAYER, overlay.layerColors[layer]);
}

void AddCollisionMeshes(CModelGeometryResource* geometry, COverlayParts* parts) {
    const CModelGeometry& geom = geometry->m_geom;
    for (uint32_t mesh = 0; mesh < geom.m_collisionCount; ++mesh)
        parts->AddShared(geom.m_collisionLayers[mesh], MTL_COLLISION_MESH, OPAQUE_WHITE);
    IModelOverlayReadPaths(geometry);
    for (uint32_t k = 0; k < 2; ++k)
        parts->AddShared(geometry->m_overlay->paths[k], MTL_PATHS[k], OPAQUE_WHITE);
}

void AddFlatPaths(CModelGeometryResource* geometry, COverlayParts* parts) {
    IModelOverlayReadPaths(geometry);
    for (uint32_t k = 0; k < 3; ++k)
        parts->AddShared(geometry->m_overlay->flatPaths[k], MTL_FLAT_PATHS[k], OPAQUE_WHITE);
}

// The instance's graphics model again, its geosets swapped for the
// geometry's overlay geosets where there are any.
HGrModel BuildMirror(CModel* model, uint32_t kind) {
    if (!(model->m_flags & MODEL_FLAG_BUILT) || !model->m_grModel)
        return nullptr;
    CModelGeometryResource* const geometry = model->m_geom;
    IModelOverlayMakeGeosetLines(geometry, kind);
    const ModelOverlayGeosets& overlay = *IModelOverlayGeosetsGet(geometry);
    const HGrGeoset* const lines = kind == MODEL_OVERLAY_NORMALS ? overlay.normals : overlay.groups;
    const HGrModel mirror = GrModelClone(model->m_grModel);
    const uint32_t count = std::min(overlay.geosetCount, geometry->m_geom.m_geoCount);
    const HGrMaterial material =
        IModelOverlayMaterial(kind == MODEL_OVERLAY_NORMALS ? MTL_NORMALS : MTL_GROUPS);
    for (uint32_t index = 0; lines && index < count; ++index) {
        if (!lines[index])
            continue;
        GrModelSetSubmodelGeoset(mirror, index, (HHandle)lines[index]);
        GrModelSetSubmodelMaterial(mirror, index, material);
    }
    HandleClose((HHandle)material);
    return mirror;
}

HGrModel BuildExtent(const CModel* model, uint32_t slot) {
    const ModelExtent& bounds = model->m_skel->m_skel.m_extents[slot];
    float heights[2];
    if (bounds.top >= 0) {
        heights[0] = -bounds.top;
        heights[1] = -std::max(bounds.bottom, 0.0f);
    } else {
        heights[0] = 0;
        heights[1] = -bounds.top;
    }
    const HGrMaterial material = GrBuildColorMaterial(&EXTENT_COLOR);
    const HGrModel cylinder =
        GrBuildCylinderModel(Coord2f{0, 0}, bounds.radius, heights, ROUND_SEGMENTS, material);
    HandleCloseSafe((HHandle)material);
    ASSERTMSG(cylinder, "m_grEffectModel");
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cylinder, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return cylinder;
}

HGrModel BuildLightMarker(const CModel* model) {
    if (!model->m_geom->m_geom.m_lightCount)
        return nullptr;
    const HGrMaterial material = GrBuildColorMaterialEx(&LIGHT_COLOR, LIGHT_MATERIAL_FLAGS, 0);
    const float heights[2] = {-LIGHT_HALF_HEIGHT, LIGHT_HALF_HEIGHT};
    const HGrModel marker =
        GrBuildCylinderModel(Coord2f{0, 0}, LIGHT_RADIUS, heights, ROUND_SEGMENTS, material);
    HandleCloseSafe((HHandle)material);
    return marker;
}

HGrModel BuildSoundSources(const CModel* model) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    COverlayParts parts;
    for (uint32_t index = 0; index < skel.m_soundCount; ++index) {
        const ModelSound& sound = skel.m_sounds[index];
        const float x = sound.offset[0], y = sound.offset[1], z = sound.offset[2];
        const float r = SOUND_BOX_HALF_SIDE;
        parts.Take((HHandle)GrBuildBox({x - r, y - r, z - r}, {x + r, y + r, z + r}),
                   GrBuildColorMaterialEx(&SOUND_BOX_COLOR, SOUND_BOX_MATERIAL_FLAGS, 0), OPAQUE_WHITE);
        const float radius = sound.radius != 0 ? sound.radius : SOUND_DEFAULT_RADIUS;
        const float heights[2] = {z - SOUND_RANGE_DEPTH, z};
        parts.Take((HHandle)GrBuildCylinder(Coord2f{x, y}, radius, heights, ROUND_SEGMENTS),
                   GrBuildColorMaterialEx(&SOUND_RANGE_COLOR, SOUND_RANGE_MATERIAL_FLAGS, 0), OPAQUE_WHITE);
    }
    return parts.Create();
}

} // namespace

HGrMaterial IModelOverlayMaterial(uint32_t builtin) {
    ASSERT(builtin < MODEL_BUILTIN_MATERIALS);
    return IModelBuiltinMaterial(builtin);
}

uint32_t CModel::BuildEffectModel(uint32_t kind) {
    ASSERTMSG(!m_grEffectModel, "!m_grEffectModel");
    if (kind == MODEL_OVERLAY_NONE || kind >= MODEL_OVERLAY_KINDS)
        return 0;
    HGrModel overlay = nullptr;
    switch (kind) {
    case MODEL_OVERLAY_COLLISION_SOLIDS:
    case MODEL_OVERLAY_COLLISION_MESHES:
    case MODEL_OVERLAY_COLLISION_ALL:
    case MODEL_OVERLAY_FLAT_PATHS: {
        COverlayParts parts;
        if (kind == MODEL_OVERLAY_COLLISION_MESHES || kind == MODEL_OVERLAY_COLLISION_ALL)
            AddCollisionMeshes(m_geom, &parts);
        if (kind == MODEL_OVERLAY_COLLISION_SOLIDS || kind == MODEL_OVERLAY_COLLISION_ALL)
            AddCollisionSolids(m_geom, &parts);
        if (kind == MODEL_OVERLAY_FLAT_PATHS)
            AddFlatPaths(m_geom, &parts);
        overlay = parts.Create();
        break;
    }
    case MODEL_OVERLAY_NORMALS:
    case MODEL_OVERLAY_SKIN_GROUPS:
        overlay = BuildMirror(this, kind);
        if (overlay)
            m_flags |= MODEL_FLAG_EFFECT_MODEL;
        break;
    case MODEL_OVERLAY_EXTENT_1:
    case MODEL_OVERLAY_EXTENT_2:
        overlay = BuildExtent(this, kind - MODEL_OVERLAY_EXTENT_1 + 1);
        break;
    case MODEL_OVERLAY_LIGHTS:
        overlay = BuildLightMarker(this);
        break;
    case MODEL_OVERLAY_SOUNDS:
        overlay = BuildSoundSources(this);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'kind'");
    }
    m_grEffectModel = overlay;
    if (overlay) {
        m_flags |= MODEL_FLAG_DIRTY;
        GrModelSetTag(overlay, ExtractArchiveFileId(m_skel->m_fileName, nullptr) | MODEL_OVERLAY_TAG);
    }
    return 1;
}

void CModel::DropEffectModel() {
    HandleCloseSafe((HHandle)m_grEffectModel);
    m_grEffectModel = nullptr;
    m_flags &= ~MODEL_FLAG_EFFECT_MODEL;
}

uint32_t CModel::SetEffectModel(uint32_t kind) {
    if (m_effectModelIndex)
        DropEffectModel();
    m_effectModelIndex = kind;
    return BuildEffectModel(kind);
}

void CModel::RebuildEffectModel() {
    if (!m_effectModelIndex)
        return;
    DropEffectModel();
    BuildEffectModel(m_effectModelIndex);
}

uint32_t ModelSetEffectModel(HModel model, uint32_t index) {
    return IModelGet(model)->SetEffectModel(index);
}

float* Vec3Scale(float v[3], float out[3], float factor) {
    ASSERT(v && out);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        v[axis] *= factor;
        out[axis] = v[axis];
    }
    return out;
}
