// Linking models at action points, and the opacity that linked models
// follow.
//
// A parent holds one reference on every model linked at one of its action
// points, so that a linked model whose creator closed its handle lives on,
// drawn with its parent, until it is unlinked or the parent dies. A model is
// linked to one parent at a time. A link that cannot be made (no action
// point with the key, a model already linked, a model that would hang under
// itself, an unbuilt model asked to be valid) changes nothing: the data that
// reaches it comes from the archive.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grmodel.h"
#include "engine/model/modelmtlsetint.h"

namespace {

constexpr int LINK_LOG_SEVERITY = 2;

// Emitters of this shape take their particles from the parent's surface.
constexpr uint32_t EMITTER_SHAPE_MODEL = 2;
constexpr uint32_t EMITTER_SHAPE_WORD = 5;

// Where a cloth's head keeps its material index.
constexpr uint32_t CLOTH_HEAD_MTL = 8;

// Flags a model loses when it is unlinked; the inherited options stay.
constexpr uint32_t LINK_CLEAR_MASK = ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_VALID | MODEL_FLAG_LINK_OPT8 |
                                       MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);
static_assert(LINK_CLEAR_MASK == 0xFF771FFF);

// The first slot of the parent whose action point has the key, or null.
ModelActionSlot* IModelFindSlot(const CModel* parent, uint32_t key) {
    const CModelSkeleton& skel = parent->m_skel->m_skel;
    for (uint32_t i = 0; i < skel.m_actionPointCount && i < parent->m_actionPointCount; ++i) {
        if (skel.m_actionPoints[i].key == key)
            return &parent->m_actionPoints[i];
    }
    return nullptr;
}

// Whether model hangs anywhere under root, or is root. The links form a
// forest, which every link keeps so, so the walk ends.
bool IModelIsInTree(const CModel* root, const CModel* model) {
    if (root == model)
        return true;
    for (uint32_t i = 0; i < root->m_actionPointCount; ++i) {
        const TArray<CModel*>* const links = root->m_actionPoints[i].links;
        if (!links)
            continue;
        for (const CModel* const child : *links) {
            if (IModelIsInTree(child, model))
                return true;
        }
    }
    return false;
}

void IModelLogUnbuiltLink(const CModel* linkModel) {
    const char16_t* name = linkModel->m_skel->m_fileName;
    if (const FileId fileId = ExtractArchiveFileId(name, nullptr))
        LogPrintA(LINK_LOG_SEVERITY, "Model %#08x: invalid model file cannot be linked", fileId);
    else
        LogPrintA(LINK_LOG_SEVERITY, "Model %S: invalid model file cannot be linked", name);
}

// Submodel numbers 0 .. count - 1, kept for the program's life.
const uint32_t* IModelSubmodelList(uint32_t count) {
    static TArray<uint32_t> s_submodels;
    for (uint32_t i = s_submodels.Count(); i < count; ++i)
        s_submodels.Add(i);
    return s_submodels.Data();
}

} // namespace

void CModel::AttachLinkedClouds(CModel* linkModel, int attach) {
    const CModelGeometry& geom = m_geom->m_geom;
    const CModelGeometry& linkGeom = linkModel->m_geom->m_geom;
    if (!geom.m_geoCount)
        return;
    const uint32_t* submodels = IModelSubmodelList(geom.m_geoCount);
    for (uint32_t i = 0; i < linkGeom.m_emitterCount; ++i) {
        const uint8_t* emitter = linkGeom.m_emitters + (size_t)i * MDL_EMITTER_BYTES;
        if (ByteLoadLe32(emitter + 4 * EMITTER_SHAPE_WORD) != EMITTER_SHAPE_MODEL)
            continue;
        // An unbuilt model made no clouds: its emitters have nothing to move.
        // A cloud the build left out has nothing to move either.
        const uint32_t cloud = linkGeom.m_emitterClouds[i];
        if (cloud >= linkModel->m_cloudCount || !linkModel->m_clouds[cloud].cloud)
            continue;
        GrCloudAttachModel(linkModel->m_clouds[cloud].cloud, linkGeom.m_emitterOrdinals[i],
                           attach ? m_grModel : nullptr, geom.m_geoCount, submodels);
    }
}

void CModel::Link(uint32_t key, CModel* linkModel, uint32_t linkFlags) {
    ASSERT(linkModel);
    if (linkModel->m_flags & MODEL_FLAG_LINKED) {
        LogPrintA(LINK_LOG_SEVERITY, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    // A model linked under itself would be updated, drawn and released
    // through itself for ever.
    if (IModelIsInTree(linkModel, this)) {
        LogPrintA(LINK_LOG_SEVERITY, "ModelLink(): Trying to link model into its own chain");
        return;
    }
    ModelActionSlot* slot = IModelFindSlot(this, key);
    if (!slot)
        return;
    // A model whose file failed to load cannot stand where a valid one is
    // required; it is left unlinked, as for a missing key, and the caller
    // keeps its handle.
    if ((linkFlags & MODEL_LINK_VALID) && !(linkModel->m_flags & MODEL_FLAG_BUILT)) {
        IModelLogUnbuiltLink(linkModel);
        return;
    }
    if (!slot->links)
        slot->links = new TArray<CModel*>(MODEL_LINK_LIST_GROWTH);
    slot->links->Add(linkModel);
    linkModel->m_flags |= MODEL_FLAG_LINKED;
    if (linkFlags & MODEL_LINK_VALID)
        linkModel->m_flags |= MODEL_FLAG_LINK_VALID;
    ++m_linkedCount;
    linkModel->IncRef();
    if (linkFlags & MODEL_LINK_OPT4)
        linkModel->m_flags |= MODEL_FLAG_LINK_OPT4;
    if (!(linkFlags & MODEL_LINK_NO_OPACITY)) {
        linkModel->m_flags |= MODEL_FLAG_FOLLOW_OPACITY;
        linkModel->SetAlpha(m_opacity, 1);
    }
    if (!(linkFlags & MODEL_LINK_NO_SEQUENCE)) {
        linkModel->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
        // The linked model joins the parent's sequence at once, cut in; one
        // that must be built plays it once.
        if (m_anim.primary.sequence) {
            uint32_t playFlags = MODEL_PLAY_NO_BLEND;
            if (linkFlags & MODEL_LINK_VALID)
                playFlags |= MODEL_PLAY_ONCE;
            IModelSequencePlayId(linkModel, m_anim.primary.sequence->id, playFlags);
        }
    }
    if (linkFlags & MODEL_LINK_OPT8)
        linkModel->m_flags |= MODEL_FLAG_LINK_OPT8;
    AttachLinkedClouds(linkModel, 1);
    m_flags |= MODEL_FLAG_DIRTY;
    if (m_flags & MODEL_FLAG_INHERIT)
        linkModel->m_flags |= MODEL_FLAG_INHERIT;
}

void CModel::Unlink(uint32_t key, CModel* linkModel) {
    ASSERT(linkModel);
    if (!(linkModel->m_flags & MODEL_FLAG_LINKED))
        return;
    ModelActionSlot* slot = IModelFindSlot(this, key);
    if (!slot || !slot->links)
        return;
    TArray<CModel*>& links = *slot->links;
    uint32_t index = 0;
    while (index < links.Count() && links[index] != linkModel)
        ++index;
    if (index == links.Count())
        return;
    AttachLinkedClouds(linkModel, 0);
    links.RemoveAt(index);
    linkModel->m_flags = (linkModel->m_flags & LINK_CLEAR_MASK) | MODEL_FLAG_DIRTY;
    ASSERTMSG(m_linkedCount, "m_linkedCount");
    --m_linkedCount;
    ASSERTMSG(linkModel->RefCount(), "prevCount");
    HandleRelease(linkModel);
}

void CModel::ApplyFadeMaterials() {
    if (!(m_flags & MODEL_FLAG_BUILT))
        return;
    // A model that takes its colour from its colour parameter keeps its
    // normal set while it fades.
    const bool fading = !(m_flags & MODEL_FLAG_NO_FADE_MTLS) && m_fade < MODEL_ALPHA_OPAQUE;
    const CModelMaterialSet* const set = fading ? m_fadeMtls : m_iOpaqueMtls;
    ASSERT(set && m_grModel);
    const CModelGeometry& geom = m_geom->m_geom;
    for (uint32_t geoset = 0; geoset < geom.m_geoCount; ++geoset) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[geoset], &record);
        GrModelSetSubmodelMaterial(m_grModel, geoset, IModelMaterialSetGet(set, record.mtlIndex));
    }
    for (uint32_t cloth = 0; cloth < m_clothCount; ++cloth) {
        // A cloth the graphics layer refused draws nothing to give a material.
        const uint32_t submodel = IModelGetPartSubmodel(this, MODEL_PART_CLOTH, cloth);
        if (submodel == MODEL_NO_SUBMODEL)
            continue;
        ASSERT(cloth < geom.m_clothCount);
        const uint32_t mtlIndex = ByteLoadLe32(geom.m_clothHdrs[cloth] + CLOTH_HEAD_MTL);
        GrModelSetSubmodelMaterial(m_grModel, submodel, IModelMaterialSetGet(set, mtlIndex));
    }
}

void CModel::SetAlpha(uint32_t value, int isOpacity) {
    if (!(m_flags & MODEL_FLAG_BUILT))
        return;
    ASSERT(value <= MODEL_ALPHA_OPAQUE);
    if (isOpacity) {
        if (m_opacity == value)
            return;
        m_opacity = value;
    } else {
        const uint32_t old = m_fade;
        m_fade = value;
        // A fade that starts or ends changes the set the model draws with.
        if (old == MODEL_ALPHA_OPAQUE || value == MODEL_ALPHA_OPAQUE)
            ApplyFadeMaterials();
    }
    m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_MTLS_DIRTY;
    for (uint32_t i = 0; i < m_actionPointCount; ++i) {
        const TArray<CModel*>* links = m_actionPoints[i].links;
        if (!links)
            continue;
        for (CModel* linked : *links) {
            if (linked->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                linked->SetAlpha(value, isOpacity);
        }
    }
}

void ModelLink(HModel model, uint32_t key, HModel linkModel, uint32_t linkFlags) {
    CModel* parent = IModelGet(model);
    parent->Link(key, IModelGetLink(linkModel), linkFlags);
}

void ModelUnlink(HModel model, uint32_t key, HModel linkModel) {
    CModel* parent = IModelGet(model);
    parent->Unlink(key, IModelGetLink(linkModel));
}
