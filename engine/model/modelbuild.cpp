// The instance: its construction on the shared resources, its build into one
// graphics model with its own lights and sounds, and its destruction.
//
// The build is all or nothing about validity: a model whose data cannot make
// a sound graphics model (no drawable part, no sequence, or geosets that
// name bones its skeleton lacks) draws as the white placeholder cylinder and
// reports that it is not built; nothing else fails.
//
// The graphics model's submodels are the geometry's geosets, shared by every
// instance, then the instance's own clouds, cloths, lightning and streaks
// (modelbuildfx.cpp), in that order; an effect left out takes no number.
//
// Materials stand in until their own part arrives: a plain grey material
// per geometry material, no texture.
#include "engine/model/modelint.h"
#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelbuildint.h"
#include "engine/model/modelimpint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelresint.h"
#include "engine/sound/snd.h"

#include <cmath>
#include <cstring>

namespace {

// The placeholder of a model that cannot be built: a white cylinder standing
// on the model's origin (up is minus z).
constexpr uint32_t PLACEHOLDER_COLOR = 0xFFFFFFFF;
constexpr float PLACEHOLDER_RADIUS = 36.0f;
constexpr float PLACEHOLDER_HEIGHT = 72.0f;
constexpr int32_t PLACEHOLDER_SIDES = 4;

// Sounds that belong to the whole model rather than to a sequence event.
constexpr uint32_t MODEL_SOUND_FLAGS = 0x811;

// Update flags the build sets: the graphics model is new; and the option
// that the creation flag 0x20 carries into the update.
constexpr uint32_t UPDATE_FLAG_NEW = 0x1;
constexpr uint32_t UPDATE_FLAG_OPT20 = 0x20;

// The graphics model's tag: the skeleton's file id, marked by whether the
// geometry has a name of its own (a combined one has none).
constexpr uint32_t TAG_NAMED_GEOMETRY = 0xF0000000;
constexpr uint32_t TAG_UNNAMED_GEOMETRY = 0xE0000000;

// Light record: u8 type, three colour bytes, f32 intensity, near, far.
// A file's light type 1 is the layer's directional light; every other type
// is an omni light.
constexpr uint32_t LIGHT_RECORD_BYTES = 28;
constexpr uint32_t LIGHT_FILE_TYPE_DIRECTIONAL = 1;

// Streak system record: word 1 its material, word 2 its bone. Streak
// record: word 0 flags (low 3 bits the layer's), word 1 its system, words
// 17 to 19 life time, period and texture scale, word 20 the key of its
// colour track (the rest is the update's: modelstreak.cpp).
constexpr uint32_t STREAK_SYSTEM_MTL = 4;
constexpr uint32_t STREAK_SYSTEM_BONE = 8;
constexpr uint32_t STREAK_FLAGS_MASK = 0x7;

constexpr float MODEL_PARAM3_DEFAULT[4] = {0.4f, 0.4f, 0.5f, 1.0f};

float LoadFloat(const uint8_t* p) {
    float value;
    memcpy(&value, p, sizeof(value));
    return value;
}

// Whether the data can make a graphics model: something to draw and a
// sequence to animate it.
bool IsBuildable(const CModelGeometry& geom, const CModelSkeleton& skel) {
    const bool drawable = geom.m_geoCount || geom.m_sCloudCount || geom.m_clothCount ||
                          geom.m_lightningSystemCount || geom.m_streakSystemCount;
    return drawable && skel.IsValid();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------
CModel::CModel(CModelSkeletonResource* skeleton, CModelGeometryResource* geometry, uint32_t flags,
               const Coord3f* position) {
    ASSERT(skeleton && geometry && position);
    m_position[0] = position->x;
    m_position[1] = position->y;
    m_position[2] = position->z;
    m_forward[1] = 1.0f;
    m_up[2] = -1.0f;
    m_scale = 1.0f;
    m_visBits = 0xFFFFFFFF;
    m_opacity = MODEL_ALPHA_OPAQUE;
    m_fade = MODEL_ALPHA_OPAQUE;
    m_flags = flags | MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;

    ASSERTMSG(!m_geom, "!m_geom");
    IModelLiveCountAdd();
    CModelResource::AddInstance(geometry);
    CModelResource::AddInstance(skeleton);
    m_geom = geometry;
    m_skel = skeleton;

    const CModelSkeleton& skel = skeleton->m_skel;
    if (skel.m_actionPointCount) {
        m_actionPointCount = skel.m_actionPointCount;
        m_actionPoints = (ModelActionSlot*)MEM_ALLOC_ZERO(sizeof(ModelActionSlot) * m_actionPointCount);
        for (uint32_t slot = 0; slot < m_actionPointCount; ++slot) {
            for (float& coordinate : m_actionPoints[slot].position)
                coordinate = INFINITY;
            m_actionPoints[slot].valid = 1;
        }
    }
    if (skel.m_seqCount) {
        m_curSeq = &skel.m_sequences[0];
        m_curSeqStart = m_curSeq->start;
        m_anim.primary = {0, m_curSeq->start, m_curSeq};
    }

    m_cullDistance = INFINITY;
    if (!(flags & MODEL_FLAG_NO_IMPOSTOR) && (skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        CreateImpostor();
    memcpy(m_params[3], MODEL_PARAM3_DEFAULT, sizeof(m_params[3]));
}

// ---------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------
CModel::~CModel() {
    ASSERTMSG(!RefCount(), "!m_refCount");
    IModelReleaseMaterials(this);
    for (uint32_t light = 0; light < m_lightCount; ++light)
        HandleCloseSafe((HHandle)m_lights[light]);
    MemFree(m_lights);
    for (HGrTexture& texture : m_blitTextures)
        HandleCloseSafe((HHandle)texture);
    for (const ModelSoundEntry& entry : m_eventSounds)
        HandleCloseSafe((HHandle)entry.sound);
    for (const ModelSoundEntry& entry : m_sounds)
        HandleCloseSafe((HHandle)entry.sound);

    // Last to first, as the links were made first to last.
    for (uint32_t slot = m_actionPointCount; slot-- > 0;) {
        TArray<CModel*>* const links = m_actionPoints[slot].links;
        if (!links)
            continue;
        for (CModel* const child : *links) {
            child->m_flags &= ~MODEL_FLAG_LINKED;
            if (child->DecRef() == 1) {
                child->~CModel();
                MemFree(child);
            }
        }
        delete links;
    }
    MemFree(m_actionPoints);

    for (uint32_t cloth = 0; cloth < m_clothCount; ++cloth)
        HandleCloseSafe((HHandle)m_iCloths[cloth]);
    MemFree(m_iCloths);
    for (uint32_t cloud = 0; cloud < m_cloudCount; ++cloud)
        HandleCloseSafe((HHandle)m_clouds[cloud].cloud);
    MemFree(m_clouds);
    for (uint32_t lightning = 0; lightning < m_lightningCount; ++lightning)
        HandleCloseSafe((HHandle)m_lightnings[lightning]);
    MemFree(m_lightnings);
    for (uint32_t streak = 0; streak < m_streakCount; ++streak)
        HandleCloseSafe((HHandle)m_streaks[streak]);
    MemFree(m_streaks);
    HandleCloseSafe((HHandle)m_grModel);
    HandleCloseSafe((HHandle)m_grEffectModel);
    IModelImpostorDestroy(m_impostor);

    m_geom->Release(false);
    m_skel->Release(false);
    // The last instance took the resources with it: the built-in textures
    // and materials go too.
    if (IModelLiveCountRemove())
        IModelFlushBuiltins();
}

// ---------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------
namespace {

void BuildPlaceholder(CModel* model) {
    model->m_flags &= ~MODEL_FLAG_BUILT;
    const HGrMaterial material = GrBuildColorMaterial(&PLACEHOLDER_COLOR);
    const float heights[2] = {-PLACEHOLDER_HEIGHT, 0.0f};
    model->m_grModel =
        GrBuildCylinderModel(Coord2f{0, 0}, PLACEHOLDER_RADIUS, heights, PLACEHOLDER_SIDES, material);
    HandleCloseSafe((HHandle)material);
    model->RebuildEffectModel();
}

void SetAnimatedFlags(CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    if ((skel.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) ||
        (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_ANIMATED) || geom.m_lightCount || geom.m_clothCount ||
        geom.m_streakCount || geom.m_lightAnimCount || skel.m_texAnimCount)
        model->m_flags |= MODEL_FLAG_ANIMATED;
    if (skel.m_kindA.count)
        model->m_flags |= MODEL_FLAG_SKEL_ANIM | MODEL_FLAG_ANIMATED;
    if (geom.m_binaryMtls.mtlCount)
        model->m_flags |= MODEL_FLAG_BINARY_MTLS | MODEL_FLAG_ANIMATED;
}

void StoreTexTransforms(CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    uint32_t index = model->m_skel->m_skel.m_texAnimCount;
    if (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTexTransform(model->m_grModel, index++);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    if (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) {
        // Clip space to texture space: x and y from [-1, 1] to [0, 1], y down.
        const float half[3] = {0.5f, 0.5f, 0.0f};
        const float scale[3] = {0.5f, -0.5f, 1.0f};
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTexTransform(model->m_grModel, index);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

// One streak per system, appended to the components with its material. A
// trail the graphics layer refuses (its own log line says why) is left out.
void CreateStreaks(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t systems = geom.m_streakSystemCount;
    if (!systems)
        return;
    ASSERTMSG(!model->m_streaks, "iStreaks&&!*iStreaks");
    const size_t handleBytes = sizeof(HGrStreak) * systems;
    const size_t entryBytes = sizeof(ModelStreakEntry) * geom.m_streakCount;
    void* const block = MEM_ALLOC_ZERO(handleBytes + entryBytes + sizeof(uint32_t) * geom.m_streakCount);
    model->m_streaks = (HGrStreak*)block;
    model->m_streakEmitters = (ModelStreakEntry*)((uint8_t*)block + handleBytes);
    model->m_streakEmitterNumbers = (uint32_t*)((uint8_t*)block + handleBytes + entryBytes);
    model->m_streakCount = systems;
    for (uint32_t system = 0; system < systems; ++system) {
        const uint8_t* const record = geom.m_streakSystems + (size_t)system * MDL_STREAK_SYSTEM_BYTES;
        const uint32_t bone = ByteLoadLe32(record + STREAK_SYSTEM_BONE);
        // Unattached effects ride on the root, the first transform.
        model->m_streaks[system] = GrStreakCreate(bone == MDL_BONE_UNATTACHED ? 0 : bone);
        ASSERTMSG(model->m_streaks[system], "grStreaks[i]");
        components->Add((HHandle)model->m_streaks[system]);
        mtlIndices->Add(ByteLoadLe32(record + STREAK_SYSTEM_MTL));
    }
    const CModelSkeleton& skel = model->m_skel->m_skel;
    for (uint32_t emitter = 0; emitter < geom.m_streakCount; ++emitter) {
        const uint8_t* const record = geom.m_streaks + (size_t)emitter * MDL_STREAK_BYTES;
        const uint32_t system = ByteLoadLe32(record + 4);
        const uint32_t added = GrStreakAddEmitter(model->m_streaks[system], LoadFloat(record + 17 * 4),
                                                  LoadFloat(record + 18 * 4), LoadFloat(record + 19 * 4),
                                                  ByteLoadLe32(record) & STREAK_FLAGS_MASK);
        // The update feeds an emitter by its number in its streak.
        model->m_streakEmitterNumbers[emitter] = added;
        if (added == MODEL_NO_STREAK_EMITTER)
            continue;
        model->m_streakEmitters[emitter].colorTrack = IModelKindANumber(skel, ByteLoadLe32(record + 20 * 4));
    }
}

void CreateLights(CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    if (!geom.m_lightCount)
        return;
    model->m_lights = (HGrLight*)MEM_ALLOC_ZERO(sizeof(HGrLight) * geom.m_lightCount);
    model->m_lightCount = geom.m_lightCount;
    for (uint32_t light = 0; light < geom.m_lightCount; ++light) {
        const uint8_t* const record = geom.m_lights + (size_t)light * LIGHT_RECORD_BYTES;
        const uint32_t kind = record[0] == LIGHT_FILE_TYPE_DIRECTIONAL ? GR_LIGHT_DIRECTIONAL : GR_LIGHT_OMNI;
        const HGrLight handle = GrLightCreateGlobal(kind, record + 1, LoadFloat(record + 4));
        model->m_lights[light] = handle;
        const float farDist = LoadFloat(record + 12);
        if (farDist != 0 && IModelLightHasRange(geom, light))
            GrLightSetRange(handle, LoadFloat(record + 8), farDist);
    }
}

void StartSounds(CModel* model) {
    if (model->m_flags & MODEL_FLAG_NO_SOUNDS)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    // The model's own sounds name no sequence and close the list.
    uint32_t first = skel.m_soundCount;
    while (first && skel.m_soundSequences[first - 1] >= skel.m_seqCount)
        --first;
    for (uint32_t index = first; index < skel.m_soundCount; ++index) {
        const ModelSound& sound = skel.m_sounds[index];
        char16_t path[OS_MAX_PATH];
        if (!IModelSoundPath(*model->m_skel, skel.m_soundNames[sound.fileIndex], path, OS_MAX_PATH)) {
            LogPrintA(2, "Model: sound path too long in '%S'\n", model->m_skel->m_fileName);
            continue;
        }
        ModelSoundEntry entry = {};
        for (uint32_t axis = 0; axis < 3; ++axis)
            entry.offset[axis] = (float)sound.offset[axis];
        entry.sound =
            SndPlay3d(path, MODEL_SOUND_FLAGS, IModelPlaceWithoutScale(*model, entry.offset), sound.radius);
        if (!entry.sound)
            continue;
        for (const ModelSoundValue& value : model->m_soundValues)
            SndSetScriptValue(entry.sound, value.key, (int32_t)value.value);
        model->m_sounds.Add(entry);
        model->m_flags |= MODEL_FLAG_SOUNDS_MADE;
    }
}

} // namespace

void CModel::Build() {
    ASSERTMSG(!m_grModel, "!m_grModel");
    CModelGeometry& geom = m_geom->m_geom;
    const CModelSkeleton& skel = m_skel->m_skel;
    if (!IsBuildable(geom, skel)) {
        BuildPlaceholder(this);
        return;
    }
    // A geometry and a skeleton from different files may disagree: parts
    // moved by bones the skeleton lacks would read past its transforms.
    if (geom.m_requiredBones > skel.m_geoAnimCount) {
        LogPrintA(2, "Model: '%S' names %u bones, its skeleton '%S' has %u\n", m_geom->m_fileName,
                  geom.m_requiredBones, m_skel->m_fileName, skel.m_geoAnimCount);
        BuildPlaceholder(this);
        return;
    }

    m_flags |= MODEL_FLAG_BUILT;
    SetAnimatedFlags(this);
    m_geom->BuildGeosets();

    ASSERT(!m_iOpaqueMtls && !m_fadeMtls);
    IModelLoadTextures(m_geom, m_flags & MODEL_FLAG_MTL_MODE, m_blitTextures, m_flags);
    IModelGetNormalMaterials(this, IModelEffectKey(this));
    IModelGetFadeMaterials(this);
    const uint32_t mtlCount = m_iOpaqueMtls->m_count;

    TArray<HHandle> components(64);
    TArray<uint32_t> mtlIndices(64);
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[index], &record);
        components.Add((HHandle)m_geom->Geoset(0, index));
        mtlIndices.Add(record.mtlIndex);
    }
    IModelBuildClouds(this, &components, &mtlIndices);
    IModelBuildCloths(this, &components, &mtlIndices);
    IModelBuildLightnings(this, &components, &mtlIndices);
    CreateStreaks(this, &components, &mtlIndices);
    // A geometry of effects alone may have had every one left out: with
    // nothing to draw it is no model, as if it had named none.
    if (!components.Count()) {
        LogPrintA(2, "Model: '%S' has nothing left to draw\n", m_geom->m_fileName);
        IModelReleaseMaterials(this);
        BuildPlaceholder(this);
        return;
    }
    TArray<HGrMaterial> materials(64);
    for (const uint32_t mtlIndex : mtlIndices) {
        ASSERTMSG(mtlIndex < mtlCount, "mtlIndex < mtlCount");
        materials.Add(IModelMaterialSetGet(m_iOpaqueMtls, mtlIndex));
    }
    ASSERTMSG(materials.Count() == components.Count(), "grCompMtls.Count() == components.Count()");

    const uint32_t color = (uint32_t)(m_fade & 0xFF) << 24 | (uint32_t)(255 * m_params[3][0]) << 16 |
                           (uint32_t)(255 * m_params[3][1]) << 8 | (uint32_t)(255 * m_params[3][2]);
    TArray<uint32_t> colors;
    for (uint32_t index = 0; index < components.Count(); ++index)
        colors.Add(color);
    m_grModel =
        GrModelCreate(components.Count(), components.Data(), materials.Data(), nullptr, colors.Data());
    if (m_fade < MODEL_ALPHA_OPAQUE)
        ApplyFadeMaterials();
    m_updateFlags |= UPDATE_FLAG_NEW;
    if (m_flags & MODEL_FLAG_OPT20)
        m_updateFlags |= UPDATE_FLAG_OPT20;

    const uint32_t fileId = ExtractArchiveFileId(m_skel->m_fileName, nullptr);
    GrModelSetTag(m_grModel, fileId | (m_geom->m_fileName[0] ? TAG_NAMED_GEOMETRY : TAG_UNNAMED_GEOMETRY));
    StoreTexTransforms(this);
    if (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_UNATTACHED) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    CreateLights(this);
    StartSounds(this);
    IModelCreatePermanentEventModel(this);
    RebuildEffectModel();
}

bool IModelLightHasRange(const CModelGeometry& geom, uint32_t light) {
    ASSERT(light < geom.m_lightCount);
    // A directional light shines everywhere: the layer has no range for it.
    return geom.m_lights[(size_t)light * LIGHT_RECORD_BYTES] != LIGHT_FILE_TYPE_DIRECTIONAL;
}

uint32_t IModelGetSubmodelCount(const CModel* model) {
    ASSERT(model && (model->m_flags & MODEL_FLAG_BUILT));
    uint32_t count = model->m_geom->m_geom.m_geoCount;
    for (uint32_t k = 0; k < model->m_cloudCount; ++k)
        count += model->m_clouds[k].cloud ? 1 : 0;
    for (uint32_t k = 0; k < model->m_clothCount; ++k)
        count += model->m_iCloths[k] ? 1 : 0;
    for (uint32_t k = 0; k < model->m_lightningCount; ++k)
        count += model->m_lightnings[k] ? 1 : 0;
    return count + model->m_streakCount;
}

uint32_t IModelGetPartSubmodel(const CModel* model, uint32_t part, uint32_t index) {
    ASSERT(model && part < MODEL_PARTS);
    if (!(model->m_flags & MODEL_FLAG_BUILT))
        return MODEL_NO_SUBMODEL;
    const uint32_t geosets = model->m_geom->m_geom.m_geoCount;
    if (part == MODEL_PART_GEOSET)
        return index < geosets ? index : MODEL_NO_SUBMODEL;
    // Numbers count the effects made before this one; a left-out effect
    // holds a null handle and takes none.
    const HHandle* const lists[] = {
        nullptr,
        nullptr,
        (const HHandle*)model->m_iCloths,
        (const HHandle*)model->m_lightnings,
        (const HHandle*)model->m_streaks,
    };
    const uint32_t counts[] = {0, model->m_cloudCount, model->m_clothCount, model->m_lightningCount,
                               model->m_streakCount};
    uint32_t submodel = geosets;
    for (uint32_t kind = MODEL_PART_CLOUD; kind <= part; ++kind) {
        const uint32_t end = kind == part ? index : counts[kind];
        if (kind == part && index >= counts[kind])
            return MODEL_NO_SUBMODEL;
        for (uint32_t k = 0; k < end; ++k) {
            const HHandle handle =
                kind == MODEL_PART_CLOUD ? (HHandle)model->m_clouds[k].cloud : lists[kind][k];
            submodel += handle ? 1 : 0;
        }
    }
    const HHandle own = part == MODEL_PART_CLOUD ? (HHandle)model->m_clouds[index].cloud : lists[part][index];
    return own ? submodel : MODEL_NO_SUBMODEL;
}
