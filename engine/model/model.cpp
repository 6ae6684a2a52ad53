// Model handles: the instance behind an HModel, the queries other subsystems
// make of it and the settings they change on it.
//
// Getters read the shared geometry and skeleton as the file gave them; the
// skeleton's records were checked by its parse, so only what the parse
// leaves raw (the sound-event table) is bounded here. Setters that need a
// built model do nothing before the build, so that a model whose file
// failed to load takes every call and draws its placeholder.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelmtlset.h"
#include "engine/model/modelpreload.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t SOUND_EVENT_BYTES = 12;
constexpr uint32_t COLLISION_CIRCLE_FOOTPRINT = 2;

// Scratch of the footprint query, kept for the program's life.
TArray<Coord3f>& IFootprintScratch() {
    static TArray<Coord3f> s_positions;
    return s_positions;
}

void IAppendLinkPoints(const CModel* model, uint32_t key, TArray<Coord3f>* positions,
                       TArray<Coord3f>* directions) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const bool computed = (model->m_flags & MODEL_FLAG_ACTION_POINTS) != 0;
    for (uint32_t i = 0; i < skel.m_actionPointCount; ++i) {
        if (skel.m_actionPoints[i].key != key)
            continue;
        const float* position = model->m_position;
        const float* direction = model->m_forward;
        if (computed) {
            ASSERT(i < model->m_actionPointCount);
            position = model->m_actionPoints[i].position;
            direction = model->m_actionPoints[i].direction;
        }
        positions->Add({position[0], position[1], position[2]});
        if (directions)
            directions->Add({direction[0], direction[1], direction[2]});
    }
}

} // namespace

CModel* IModelGet(HModel model) {
    CRefObject* object = HandleGet((HHandle)model, MODEL_HANDLE_KEY);
    ASSERTMSG(object, "iModel");
    return static_cast<CModel*>(object);
}

CModel* IModelGetLink(HModel linkModel) {
    CRefObject* object = HandleGet((HHandle)linkModel, MODEL_HANDLE_KEY);
    ASSERTMSG(object, "iLink");
    return static_cast<CModel*>(object);
}

void IModelGetWorldMatrix(const CModel* model, GrMatrix* m) {
    // The transform the model is drawn with, so that collisions meet what
    // the player sees.
    const Coord3f position = {model->m_position[0], model->m_position[1], model->m_position[2]};
    const Coord3f forward = {model->m_forward[0], model->m_forward[1], model->m_forward[2]};
    const Coord3f up = {model->m_up[0], model->m_up[1], model->m_up[2]};
    float row0[4], row1[4], row2[4];
    ModelCalcTransform(&position, &forward, &up, model->m_scale, row0, row1, row2);
    GrMatrixFromRows(m, row0, row1, row2);
}

int ModelIsBuilt(HModel model) {
    return (IModelGet(model)->m_flags & MODEL_FLAG_BUILT) ? 1 : 0;
}

int ModelHasLinkPoints(HModel model) {
    return (IModelGet(model)->m_flags & MODEL_FLAG_ACTION_POINTS) ? 1 : 0;
}

void ModelGetFileName(HModel model, uint32_t maxChars, char16_t buffer[]) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(buffer, "filename");
    StrCopy(buffer, instance->m_skel->m_fileName, maxChars);
}

uint32_t ModelGetGeometryFlags(HModel model) {
    return IModelGet(model)->m_geom->m_geom.m_classFlags;
}

uint32_t ModelGetSkeletonFlags(HModel model) {
    return IModelGet(model)->m_skel->m_skel.m_flagsWord;
}

int32_t ModelGetSkeletonValue(HModel model) {
    return (int32_t)IModelGet(model)->m_skel->m_skel.m_skeletonValue;
}

float ModelGetSkeletonFactor(HModel model) {
    const float factor = IModelGet(model)->m_skel->m_skel.m_skeletonFactor;
    return factor == 0.0f ? 1.0f : factor;
}

void ModelGetSkeletonExtent(HModel model, uint32_t index, float* x, float* y, float* z) {
    const CModel* instance = IModelGet(model);
    ASSERT(index < 3);
    const ModelExtent& extent = instance->m_skel->m_skel.m_extents[index];
    if (x)
        *x = extent.radius;
    if (y)
        *y = extent.top;
    if (z)
        *z = extent.bottom;
}

void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys) {
    const CModelSkeleton& skel = IModelGet(model)->m_skel->m_skel;
    ASSERT(keys);
    keys->Reserve(skel.m_actionPointCount);
    for (uint32_t i = 0; i < skel.m_actionPointCount; ++i)
        keys->Add(skel.m_actionPoints[i].key);
}

void ModelGetLinkPoints(HModel model, uint32_t key, TArray<Coord3f>* positions, TArray<Coord3f>* directions) {
    const CModel* instance = IModelGet(model);
    ASSERT(positions);
    if (!(instance->m_flags & MODEL_FLAG_BUILT))
        return;
    IAppendLinkPoints(instance, key, positions, directions);
}

int ModelGetCollisionCircle(HModel model, uint32_t kind, Coord3f* centre, float* radius) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(radius, "radius");
    ASSERT(centre);
    if (kind != COLLISION_CIRCLE_FOOTPRINT)
        return 0;
    TArray<Coord3f>& positions = IFootprintScratch();
    positions.Clear();
    IAppendLinkPoints(instance, MODEL_KEY_FOOTPRINT, &positions, nullptr);
    // Two footprints would name two circles: neither is the model's.
    if (positions.Count() != 1)
        return 0;
    *centre = positions[0];
    *radius = instance->m_skel->m_skel.m_extents[2].radius;
    return 1;
}

void ModelGetSoundFiles(HModel model, uint32_t eventKey, TArray<const char16_t*>* files) {
    const CModelSkeleton& skel = IModelGet(model)->m_skel->m_skel;
    ASSERTMSG(files, "files");
    const uint8_t* events = skel.m_soundEvents;
    // The table is sorted by key: the first record not below the key starts
    // the run of the key's sounds.
    uint32_t low = 0, high = skel.m_soundEventCount;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (ByteLoadLe32(events + (size_t)mid * SOUND_EVENT_BYTES + 8) < eventKey)
            low = mid + 1;
        else
            high = mid;
    }
    for (uint32_t i = low; i < skel.m_soundEventCount; ++i) {
        const uint8_t* record = events + (size_t)i * SOUND_EVENT_BYTES;
        if (ByteLoadLe32(record + 8) != eventKey)
            break;
        // The parse keeps these records raw: a sound the skeleton lacks is
        // passed over.
        const uint32_t sound = ByteLoadLe32(record);
        if (sound < skel.m_soundCount)
            files->Add(skel.m_soundNames[skel.m_sounds[sound].fileIndex]);
    }
}

HGrTexture ModelGetTexture(HModel model, uint32_t blitTexId, HGrTexture* texture,
                           HGrTexture* geometryTexture) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture result = nullptr;
    if (texture) {
        const HGrTexture own = instance->m_blitTextures[blitTexId];
        *texture = own ? (HGrTexture)HandleDuplicate((HHandle)own) : nullptr;
        result = *texture;
    }
    if (geometryTexture) {
        const HGrTexture second = IModelGetBlitTexture(instance->m_geom, blitTexId, true);
        *geometryTexture = second ? (HGrTexture)HandleDuplicate((HHandle)second) : nullptr;
        result = *geometryTexture;
    }
    return result;
}

void ModelSetTexture(HModel model, uint32_t blitTexId, HGrTexture texture) {
    IModelGet(model)->SetTexture(blitTexId, texture);
}

void ModelResetTexture(HModel model, uint32_t blitTexId) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    const HGrTexture own = instance->m_blitTextures[blitTexId];
    const HGrTexture original = IModelGetBlitTexture(instance->m_geom, blitTexId, false);
    // The instance's handle edits a copy of its own: the geometry's keeps
    // the image as loaded.
    if (own && original)
        GrTextureBlt(own, Coord2u{0, 0}, original, 0);
}

void ModelSetOpacity(HModel model, uint32_t opacity) {
    CModel* instance = IModelGet(model);
    if (!(instance->m_flags & MODEL_FLAG_BUILT))
        return;
    instance->SetAlpha(opacity & 0xFF, 1);
}

void ModelSetShadeMode(HModel model, uint32_t mode) {
    IModelGet(model)->SetShadeMode(mode);
}

void ModelSetParam(HModel model, uint32_t index, const float value[4]) {
    IModelGet(model)->SetParam(index, value);
}

void ModelSetRenderClass(HModel model, uint32_t layer) {
    const CModel* instance = IModelGet(model);
    if (instance->m_grModel)
        GrModelSetLayer(instance->m_grModel, (int)layer);
    if (instance->m_grEffectModel)
        GrModelSetLayer(instance->m_grEffectModel, (int)layer);
}

void ModelSetCullDistance(HModel model, float distance) {
    CModel* instance = IModelGet(model);
    const CModelSkeleton& skel = instance->m_skel->m_skel;
    if (!(skel.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !(instance->m_flags & MODEL_FLAG_BUILT))
        return;
    if (distance == 0.0f)
        distance = skel.m_cullDistance;
    // Squared with its sign, so that the update compares squared distances
    // and a negative distance still culls nothing.
    instance->m_cullDistance = distance * std::fabs(distance);
    if (distance == std::numeric_limits<float>::infinity()) {
        instance->m_flags &= ~MODEL_FLAG_CULL;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    } else if (instance->m_impostor) {
        instance->m_flags |= MODEL_FLAG_CULL;
    }
}

void ModelSetRetainUnused(int flag) {
    IModelSetRetainUnused(flag != 0);
}

void ModelFlushCache() {
    // The preloaded instances go first: they hold resources that then join
    // the unused ones.
    ModelPreloadFlush();
    IModelDestroyUnused();
    // Last: the resources just destroyed held sets made of the built-ins.
    ModelFlushTextures();
}
