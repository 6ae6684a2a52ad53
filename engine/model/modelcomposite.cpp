// Composited models: one skeleton dressed in the geometries of several model
// files made for it, as the character screens and the agents dress a body.
//
// The instance gets a private copy of the file's skeleton, because combining
// rewrites the bones, action points and texture animations it keeps, and a
// geometry of its own outside the cache, into which the named files'
// geometries are combined. The copy starts as its parent's data block and
// shares every array with it; it frees only what is its own (an array whose
// pointer differs from the parent's), and holds an instance of its parent
// and of its lineage's copies until it goes.
//
// The named files are loaded, combined into the private geometry (which
// rewrites the skeleton copy too) and released; the instance is then built
// on the result as on any loaded model.

#include "engine/model/model.h"
#include "engine/model/modelcombine.h"
#include "engine/model/modelint.h"
#include "engine/model/modelload.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/gr/grmodel.h"

#include <cmath>

namespace {

// The update's detail level goes back to 1; bits 28 to 30 are the combine's.
constexpr uint32_t UPDATE_DETAIL_LEVEL_1 = 0x1;
constexpr uint32_t UPDATE_CLEAR_ON_REBUILD = 0x2 | 0x4 | 0x10000000 | 0x20000000 | 0x40000000;
constexpr uint32_t UPDATE_FADE_IN_PENDING = 0x10;

// The layer a rebuilt composite draws in.
constexpr int32_t COMPOSITE_LAYER = 1;

// Flags a model loses when its parent lets it go; the inherited options stay.
constexpr uint32_t LINK_CLEAR_MASK = ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_VALID | MODEL_FLAG_LINK_OPT8 |
                                       MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);

// Nulls the pointer of a copy that is its parent's too.
template <class T>
void Unshare(T*& own, T* const parent) {
    if (own == parent)
        own = nullptr;
}

// Fills the copy's data block from its parent's: the same arrays, and the
// mark of a composited skeleton.
void ShareParentData(CModelSkeletonResource* copy) {
    const CModelSkeletonResource* const parent = copy->m_parent;
    ASSERT(parent);
    CModelSkeleton& skel = copy->m_skel;
    static_cast<ModelSkeletonData&>(skel) = parent->m_skel;
    skel.m_soundNameCount = parent->m_skel.m_soundNameCount;
    skel.m_soundNames = parent->m_skel.m_soundNames;
    skel.m_lineageCount = parent->m_skel.m_lineageCount;
    skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    copy->m_extraNameCount = parent->m_extraNameCount;
    copy->m_extraNames = parent->m_extraNames;
}

// A copy of parent, holding an instance of it, outside the cache.
CModelSkeletonResource* CopySkeleton(CModelSkeletonResource* parent) {
    CModelSkeletonResource* const copy = ModelCreateSkeleton(parent->m_fileName);
    copy->m_parent = parent;
    CModelResource::AddInstance(parent);
    ShareParentData(copy);
    return copy;
}

// The copy's data again as its parent has it, whatever combining wrote.
void RestoreFromParent(CModelSkeletonResource* copy) {
    IModelSkeletonUnshare(copy);
    copy->m_skel.Clear();
    MemFree(copy->m_extraNames);
    ShareParentData(copy);
}

// Lets go of the models linked at the slots of an old skeleton that the new
// one gave no place.
void ReleaseSlotLinks(CModel* parent, ModelActionSlot* slot) {
    TArray<CModel*>* const links = slot->links;
    if (!links)
        return;
    for (CModel* const child : *links) {
        parent->AttachLinkedClouds(child, 0);
        child->m_flags = (child->m_flags & LINK_CLEAR_MASK) | MODEL_FLAG_DIRTY;
        ASSERTMSG(parent->m_linkedCount, "m_linkedCount");
        --parent->m_linkedCount;
        ASSERTMSG(child->RefCount(), "prevCount");
        HandleRelease(child);
    }
    delete links;
    slot->links = nullptr;
}

// What the build made for the instance alone goes, so that the build can
// make it again: the material sets, the graphics model, the effects, the
// lights and the persistent sounds.
void ReleaseBuilt(CModel* model) {
    IModelReleaseMaterials(model);
    HandleCloseSafe((HHandle)model->m_grModel);
    model->m_grModel = nullptr;
    for (uint32_t i = 0; i < model->m_clothCount; ++i)
        HandleCloseSafe((HHandle)model->m_iCloths[i]);
    MemFree(model->m_iCloths);
    model->m_iCloths = nullptr;
    model->m_clothCount = 0;
    for (uint32_t i = 0; i < model->m_cloudCount; ++i)
        HandleCloseSafe((HHandle)model->m_clouds[i].cloud);
    MemFree(model->m_clouds);
    model->m_clouds = nullptr;
    model->m_cloudCount = 0;
    for (uint32_t i = 0; i < model->m_lightningCount; ++i)
        HandleCloseSafe((HHandle)model->m_lightnings[i]);
    MemFree(model->m_lightnings);
    model->m_lightnings = nullptr;
    model->m_lightningCount = 0;
    for (uint32_t i = 0; i < model->m_streakCount; ++i)
        HandleCloseSafe((HHandle)model->m_streaks[i]);
    // The emitters' entries share the streaks' block.
    MemFree(model->m_streaks);
    model->m_streaks = nullptr;
    model->m_streakEmitters = nullptr;
    model->m_streakEmitterNumbers = nullptr;
    model->m_streakCount = 0;
    for (uint32_t i = 0; i < model->m_lightCount; ++i)
        HandleCloseSafe((HHandle)model->m_lights[i]);
    MemFree(model->m_lights);
    model->m_lights = nullptr;
    model->m_lightCount = 0;
    for (const ModelSoundEntry& entry : model->m_sounds)
        HandleCloseSafe((HHandle)entry.sound);
    model->m_sounds.Clear();
    model->m_flags &= ~MODEL_FLAG_SOUNDS_MADE;
}

// The skeleton whose deformer table lists the bones of a sequence: the
// skeleton's own, or its lineage member's; null when the member is missing.
const CModelSkeleton* DeformerSkeleton(const CModelSkeletonResource* skeleton,
                                       const ModelSequence* sequence) {
    if (!sequence->lineage)
        return &skeleton->m_skel;
    const uint32_t member = sequence->lineage - 1;
    if (member >= skeleton->m_lineageSlots || !skeleton->m_lineage[member])
        return nullptr;
    return &skeleton->m_lineage[member]->m_skel;
}

// A deformer as it was asked for: one per sequence, whatever bones it moves.
struct SDeformerRequest {
    uint32_t seqId;
    float weight;
    uint32_t flags;
};

void TakeDeformers(ModelAnimState* anim, TArray<SDeformerRequest>* requests) {
    const ModelSequence* last = nullptr;
    for (const ModelSeqDeformer& deformer : anim->deformers) {
        const ModelSequence* const sequence = deformer.state.sequence;
        bool known = sequence == last;
        for (uint32_t i = 0; !known && i < requests->Count(); ++i)
            known = (*requests)[i].seqId == sequence->id;
        last = sequence;
        if (!known)
            requests->Add({sequence->id, deformer.weight, deformer.state.flags});
    }
    anim->deformers.Clear();
}

bool LineageIsValid(const CModelSkeletonResource* skeleton) {
    for (uint32_t i = 0; i < skeleton->m_lineageSlots; ++i) {
        if (!skeleton->m_lineage[i] || !skeleton->m_lineage[i]->m_skel.IsValid())
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The skeleton copy
// ---------------------------------------------------------------------------
CModelSkeletonResource* IModelSkeletonCopy(CModelSkeletonResource* skeleton) {
    ASSERT(skeleton);
    ASSERTMSG(!skeleton->m_parent, "!m_parent");
    CModelSkeletonResource* const copy = CopySkeleton(skeleton);
    if (skeleton->m_lineageSlots) {
        copy->m_lineageSlots = skeleton->m_lineageSlots;
        copy->m_lineage =
            (CModelSkeletonResource**)MEM_ALLOC_ZERO(sizeof(CModelSkeletonResource*) * copy->m_lineageSlots);
        for (uint32_t i = 0; i < copy->m_lineageSlots; ++i) {
            CModelSkeletonResource* const member = skeleton->m_lineage[i];
            ASSERTMSG(member, "m_lineage[i]");
            ASSERTMSG(!member->m_parent, "!m_lineage[i]->m_parent");
            CModelSkeletonResource* const memberCopy = CopySkeleton(member);
            CModelResource::AddInstance(memberCopy);
            copy->m_lineage[i] = memberCopy;
        }
    }
    return copy;
}

void IModelSkeletonUnshare(CModelSkeletonResource* copy) {
    ASSERT(copy && copy->m_parent);
    const CModelSkeletonResource& parent = *copy->m_parent;
    const CModelSkeleton& from = parent.m_skel;
    CModelSkeleton& skel = copy->m_skel;
    // Every array of the data block: a member added there must be added here.
    static_assert(sizeof(ModelSkeletonData) == 344, "a skeleton array is shared with the copy's parent");
    Unshare(skel.m_sequences, from.m_sequences);
    Unshare(skel.m_events, from.m_events);
    Unshare(skel.m_actionPoints, from.m_actionPoints);
    Unshare(skel.m_bones, from.m_bones);
    Unshare(skel.m_texAnims, from.m_texAnims);
    Unshare(skel.m_boneKeys, from.m_boneKeys);
    Unshare(skel.m_texAnimKeys, from.m_texAnimKeys);
    Unshare(skel.m_visTracks, from.m_visTracks);
    Unshare(skel.m_visToggles, from.m_visToggles);
    Unshare(skel.m_soundSequences, from.m_soundSequences);
    Unshare(skel.m_sounds, from.m_sounds);
    Unshare(skel.m_soundEvents, from.m_soundEvents);
    Unshare(skel.m_eventModelTimes, from.m_eventModelTimes);
    Unshare(skel.m_eventModels, from.m_eventModels);
    Unshare(skel.m_deformers.records, from.m_deformers.records);
    Unshare(skel.m_kindA.records, from.m_kindA.records);
    Unshare(skel.m_kindB.records, from.m_kindB.records);
    Unshare(skel.m_kindC.records, from.m_kindC.records);
    Unshare(skel.m_byteEntries.records, from.m_byteEntries.records);
    Unshare(skel.m_wideEntries.records, from.m_wideEntries.records);
    Unshare(skel.m_soundNames, from.m_soundNames);
    Unshare(copy->m_extraNames, parent.m_extraNames);
}

// ---------------------------------------------------------------------------
// The rebuild
// ---------------------------------------------------------------------------
void CModel::SetGeometries(uint32_t geomCount, const char16_t* const geomFileNames[], uint32_t results[]) {
    ASSERTMSG(geomCount, "geomCount");
    ASSERTMSG(geomFileNames, "geomFileNames");
    ASSERTMSG((m_skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m_skel->m_skel.IsValid(),
              "(m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) || !m_skel->IsValid()");
    ASSERTMSG(m_skel->m_parent, "m_parent");
    ReleaseBuilt(this);

    // The old slots stay while the model is rebuilt, so that the models
    // linked there find its new graphics model; their keys decide where
    // they go afterwards.
    const uint32_t oldSlotCount = m_actionPointCount;
    ModelActionSlot* const oldSlots = m_actionPoints;
    TArray<uint32_t> oldKeys;
    for (uint32_t i = 0; i < oldSlotCount; ++i)
        oldKeys.Add(i < m_skel->m_skel.m_actionPointCount ? m_skel->m_skel.m_actionPoints[i].key : 0);
    TArray<SDeformerRequest> deformers;
    TakeDeformers(&m_anim, &deformers);

    for (uint32_t i = 0; i < m_skel->m_lineageSlots; ++i) {
        ASSERTMSG(m_skel->m_lineage[i], "m_lineage[i]");
        ASSERTMSG(m_skel->m_lineage[i]->m_parent, "m_lineage[i]->m_parent");
        RestoreFromParent(m_skel->m_lineage[i]);
    }
    RestoreFromParent(m_skel);
    m_geom->Clear();
    if (m_updateFlags & UPDATE_FADE_IN_PENDING)
        m_flags &= ~MODEL_FLAG_OPT20;
    m_updateFlags = (m_updateFlags & ~UPDATE_CLEAR_ON_REBUILD) | UPDATE_DETAIL_LEVEL_1;
    if (m_flags & MODEL_FLAG_COMBINE_FILTER)
        m_geom->m_geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_COMBINE_FILTER;

    TArray<uint32_t> scratch;
    if (!results) {
        scratch.SetCount(geomCount);
        results = scratch.Data();
    }
    for (uint32_t i = 0; i < geomCount; ++i)
        results[i] = 0;
    TArray<CModelGeometryResource*> sources;
    bool combinable = m_skel->m_skel.IsValid() && LineageIsValid(m_skel);
    for (uint32_t i = 0; i < geomCount; ++i) {
        CModelGeometryResource* source = nullptr;
        ModelLoadFile(geomFileNames[i], &source, nullptr, nullptr);
        CModelResource::AddInstance(source);
        sources.Add(source);
        const CModelGeometry& geom = source->m_geom;
        combinable = combinable && (geom.m_geoCount || geom.m_sCloudCount || geom.m_clothCount ||
                                    geom.m_lightningSystemCount || geom.m_streakSystemCount);
    }
    if (combinable)
        MdlCombine(m_geom, geomCount, sources.Data(), m_skel, m_blitTextures, results);
    for (CModelGeometryResource* const source : sources)
        source->Release(false);

    Build();
    GrModelSetLayer(m_grModel, COMPOSITE_LAYER);
    if (m_grEffectModel)
        GrModelSetLayer(m_grEffectModel, COMPOSITE_LAYER);

    // New slots for the skeleton as it is now; an old slot whose key it
    // still has moves, with its linked models, to the first slot of that key.
    const CModelSkeleton& skel = m_skel->m_skel;
    m_actionPointCount = skel.m_actionPointCount;
    m_actionPoints = nullptr;
    if (m_actionPointCount) {
        m_actionPoints = (ModelActionSlot*)MEM_ALLOC_ZERO(sizeof(ModelActionSlot) * m_actionPointCount);
        for (uint32_t slot = 0; slot < m_actionPointCount; ++slot) {
            for (float& coordinate : m_actionPoints[slot].position)
                coordinate = INFINITY;
            m_actionPoints[slot].valid = 1;
        }
    }
    for (uint32_t old = 0; old < oldSlotCount; ++old) {
        uint32_t slot = 0;
        while (slot < m_actionPointCount &&
               (skel.m_actionPoints[slot].key != oldKeys[old] || m_actionPoints[slot].links))
            ++slot;
        if (slot == m_actionPointCount || !oldSlots[old].links)
            continue;
        m_actionPoints[slot] = oldSlots[old];
        m_actionPoints[slot].valid = 1;
        oldSlots[old].links = nullptr;
    }
    for (uint32_t old = oldSlotCount; old-- > 0;)
        ReleaseSlotLinks(this, &oldSlots[old]);
    MemFree(oldSlots);
    for (uint32_t slot = 0; slot < m_actionPointCount; ++slot) {
        if (const TArray<CModel*>* const links = m_actionPoints[slot].links) {
            for (CModel* const child : *links)
                AttachLinkedClouds(child, 1);
        }
    }

    for (const SDeformerRequest& request : deformers) {
        const ModelSequence* const sequence = IModelSequenceFindId(&skel, request.seqId);
        const CModelSkeleton* const deformerSkel = sequence ? DeformerSkeleton(m_skel, sequence) : nullptr;
        IModelDeformerAdd(&m_anim, &skel, deformerSkel, m_skel->m_fileName,
                          ExtractArchiveFileId(m_skel->m_fileName, nullptr), request.seqId, request.weight,
                          request.flags, &m_flags);
    }

    m_visBits = 0xFFFFFFFF;
    m_flags |= MODEL_FLAG_DIRTY;
    if (m_fade < MODEL_ALPHA_OPAQUE)
        m_flags |= MODEL_FLAG_MTLS_DIRTY;
}

// ---------------------------------------------------------------------------
// Handle calls
// ---------------------------------------------------------------------------
HModel ModelCreateComposite(const char16_t skelFileName[], const Coord3f* position, uint32_t flags,
                            const HGrTexture blitTextures[]) {
    ASSERTMSG(skelFileName, "skelFileName");
    ASSERT(position);
    CModelSkeletonResource* loaded = nullptr;
    HFile file = nullptr;
    ModelLoadFile(skelFileName, nullptr, &loaded, &file);
    CModelSkeletonResource* const skeleton = IModelSkeletonCopy(loaded);
    // Combined geometry belongs to its instance alone: it never enters the
    // cache, where its empty name would find it for another.
    CModelGeometryResource* const geometry = ModelCreateGeometry(u"");
    const HModel model =
        IModelCreateInstance(skeleton, geometry, flags | MODEL_FLAG_NO_IMPOSTOR, position, blitTextures);
    if (file)
        FileClose(file);
    return model;
}

void ModelSetGeometries(HModel model, uint32_t geomCount, const char16_t* const geomFileNames[],
                        uint32_t results[]) {
    IModelGet(model)->SetGeometries(geomCount, geomFileNames, results);
}

void ModelSetGeometriesById(HModel model, uint32_t geomCount, const uint32_t fileIds[], uint32_t results[]) {
    CModel* const instance = IModelGet(model);
    ASSERTMSG(geomCount, "geomCount");
    ASSERTMSG(fileIds, "fileIds");
    TArray<char16_t> paths;
    paths.SetCount(geomCount * FILE_ID_PATH_CHARS);
    TArray<const char16_t*> names;
    for (uint32_t i = 0; i < geomCount; ++i) {
        char16_t* const path = &paths[i * FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileIds[i]);
        names.Add(path);
    }
    instance->SetGeometries(geomCount, names.Data(), results);
}
