// Models: creation, cloning, the setters, binding, transforms, the ray test,
// the render queues and the gather of draw items, and the driver callbacks
// that read a model's transforms back.

#include "engine/gr/grmodelint.h"

#include "engine/gr/grdynasetint.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmaterialint.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Models are reference-counted records that callers reach through handles and the driver callbacks
// reach by numeric id. Each holds an array of submodels, pairing geometry with a material, and a
// combiner that turns the model's world transforms into submodel matrices and bounds. Setters
// change that state; queueing brings the combiner up to date, culls the submodels and adds
// pointers to the survivors to the sort groups, and the driver then reads matrices back by id.
// Materials, geometry and bindings must stay put while a model is queued: their setters assert
// this through CheckNotQueued, until IGrModelReleaseRenderQueue lowers the render count.
constexpr uint32_t MODEL_KEY = HandleMakeKey("grmd");
// Geosets and dynamic geometry.
constexpr uint32_t GEOMETRY_KEY = HandleMakeKey("grgm");

// Material shader flags the models read.
constexpr uint32_t SHADER_TEX_PROJECTION = 0x4000; // draws with the texture-projection matrices
constexpr uint32_t SHADER_NO_RAY = 0x4000000;      // left out of ray tests on request

// The sort order the device gathers in a pass of its own.
constexpr int32_t SORT_ORDER_SEPARATE = 16;

// Matrices this far out come from placement gone wrong, not from a world.
constexpr float TRANSLATION_LIMIT = 1000000.0f;
constexpr uint32_t BAD_TRANSFORM_REPORTS = 8;
// One count for all models together, so a single misplaced model can use up the whole allowance
// until IGrModelResetBadTransformReports clears it.
uint32_t s_badTransformReports;

// One row of held models per device driver id.
TArray<TArray<CIGrModel*>> s_renderQueues{4};

// The callbacks' scratch arrays, each valid until its callback runs again.
TArray<float> s_eyePlanes{16};
TArray<float> s_transformFloats{48};
TArray<float> s_matrixFloats{64};
TArray<float> s_texTransformFloats{16};
TArray<float> s_texMatrixFloats{64};

// Callers get a borrowed pointer: no reference is taken here. The type is checked as well as the
// key, and the log line comes before the assertion so that both type numbers are on record if it
// fires.
CIGrModel* IGet(HGrModel model) {
    CIGrModel* const ptr = static_cast<CIGrModel*>(HandleGet((HHandle)model, MODEL_KEY));
    ASSERT(ptr);
    if (ptr->GetType() != DDI_ID_MODEL)
        LogPrintA(2, "Unexpected type on id object.  Expected %u, got %u.\n", DDI_ID_MODEL, ptr->GetType());
    ASSERTMSG(ptr->GetType() == DDI_ID_MODEL, "ptr->m_type == type");
    return ptr;
}

CIGrModel* IGetById(uint32_t modelId) {
    return static_cast<CIGrModel*>(IGrIdGetObject(DDI_ID_MODEL, modelId));
}

// The creation paths drop the reference from IGrModelCreateUnregistered only after this call;
// dropped earlier, the count could reach zero before the handle holds the model. GrModelClone
// takes no reference of its own and so drops none.
HGrModel Register(CIGrModel* model) {
    return (HGrModel)HandleCreate(model, "HGrModel", MODEL_KEY, nullptr, nullptr);
}

GrSubmodel& Submodel(CIGrModel* model, uint32_t submodel) {
    const TArray<GrSubmodel>& m_submodel = model->m_submodel;
    ASSERT(submodel < m_submodel.Count());
    return model->m_submodel[submodel];
}

// The gather puts raw submodel pointers into the sort groups, and those submodels borrow the
// model's light zone. Anything that could move or free what they point at must pass this check
// first. Plain values such as color and visibility are written without it.
void CheckNotQueued(const CIGrModel* model) {
    const int32_t m_renderRefCount = model->m_renderRefCount;
    ASSERT(m_renderRefCount == 0);
}

// Grows to count entries, the new ones zero.
void GrowMatrices(TArray<GrMatrix>* matrices, uint32_t count) {
    // The arrays only grow, so a transform already stored survives a change to a material that
    // uses fewer. New entries are all zero, not identity: with 3 entries and a count of 6, entries
    // 3 to 5 are cleared and stay so until a setter fills them.
    const uint32_t old = matrices->Count();
    if (count <= old)
        return;
    matrices->SetCount(count);
    matrices->Zero(old, count - old);
}

// ---------------------------------------------------------------------------
// Submodel contents

void StoreGeometry(GrSubmodel* s, CIGrIdObject* geometry) {
    // A geoset ends up with two references, one for drawing and one for rayGeoset, while dynamic
    // geometry gets one and no ray geometry. Exactly one of dynaset and geoset is set afterwards,
    // with -1 as the id of the other. The old pointers are overwritten without a release, so a
    // submodel already in use must go through ReleaseGeometry first.
    ASSERT(geometry);
    geometry->IncRef();
    if (geometry->GetType() == DDI_ID_GEOSET) {
        CIGrGeoset* const geoset = static_cast<CIGrGeoset*>(geometry);
        s->dynaset = nullptr;
        s->dynasetId = -1;
        s->geoset = geoset;
        s->geosetId = (int32_t)geoset->GetId();
        // The ray test keeps its own reference.
        geoset->IncRef();
        s->rayGeoset = geoset;
        return;
    }
    s->dynaset = static_cast<CIGrDynamicGeometry*>(geometry);
    s->dynasetId = (int32_t)geometry->GetId();
    s->geoset = nullptr;
    s->geosetId = -1;
    s->rayGeoset = nullptr;
}

// Drops one reference for each pointer held, which matches what StoreGeometry and CopySubmodel
// take: two for a geoset, one for dynamic geometry. The pointers are cleared so that a second call
// releases nothing.
void ReleaseGeometry(GrSubmodel* s) {
    if (s->dynaset)
        IGrIdObjectRelease(s->dynaset);
    if (s->geoset)
        IGrIdObjectRelease(s->geoset);
    if (s->rayGeoset)
        IGrIdObjectRelease(s->rayGeoset);
    s->dynaset = nullptr;
    s->geoset = nullptr;
    s->rayGeoset = nullptr;
}

// Takes a snapshot of the material's properties into the submodel, where the gather and the ray
// test read them. It has to run again whenever the material pointer changes, or sorting and ray
// exclusion would follow the old material.
void StoreMaterialInfo(GrSubmodel* s) {
    uint32_t shaderId, shaderFlags, textureSetId, flags, sortOrder;
    IGrMaterialGetInfo(s->material, &shaderId, &shaderFlags, &textureSetId, &flags, &sortOrder);
    s->materialId = (int32_t)shaderId;
    s->materialFlags = shaderFlags;
    s->textureSetId = (int32_t)textureSetId;
    s->drawFlags = flags;
    s->sortOrder = (int32_t)sortOrder;
}

// Room for every texture transform the material uses.
void GrowTexArrays(CIGrModel* model, CIGrMaterial* material) {
    const uint32_t count = IGrMaterialGetTexTransformRange(material);
    GrowMatrices(&model->m_texTransform, count);
    GrowMatrices(&model->m_texProjection, count);
}

// The new reference is taken before the old one is dropped, so setting the material a submodel
// already has cannot free it in between. The snapshot and the texture arrays follow, since both
// depend on the new material. Callers tell the driver afterwards through IGrIdRelease, once for
// the whole model.
void ReplaceMaterial(CIGrModel* model, GrSubmodel* s, CIGrMaterial* material) {
    material->IncRef();
    IGrMaterialRelease(s->material);
    s->material = material;
    StoreMaterialInfo(s);
    GrowTexArrays(model, material);
}

// The combiner is rebuilt for new geometry, keeping the world transforms
// that still exist, and the driver drops what it built for the model.
void RebuildCombiner(CIGrModel* model) {
    // The world transforms are copied out first because the build replaces the combiner's
    // contents, and they can go back only once the new layout exists. Call this after all geometry
    // is in place: GrModelSetGeosets swaps every submodel it was given and then rebuilds once.
    TArray<GrMatrix> saved;
    GrCombinerSaveWorld(model->m_combiner, &saved);
    GrCombinerBuild(&model->m_combiner, model);
    GrCombinerRestoreWorld(&model->m_combiner, saved.Count(), saved.Data());
    IGrIdRelease(DDI_ID_MODEL, model->GetId());
}

// Leaves the combiner describing the old geometry, so the caller must finish with RebuildCombiner.
// The new geometry is looked up and checked before the old is released.
void ReplaceGeometry(CIGrModel* model, uint32_t submodel, HHandle geometry) {
    CIGrIdObject* const geometryPtr = IGrGeometryGet(geometry);
    ASSERT(geometryPtr);
    GrSubmodel* const s = &Submodel(model, submodel);
    ReleaseGeometry(s);
    StoreGeometry(s, geometryPtr);
}

// Copies the pointers as they stand and then takes one reference for each geometry pointer that is
// set, rayGeoset included, so the clone's destructor can release them independently of the source.
// The material is referenced without a null test because a created submodel has one. Only modelId
// differs from the source: it must name the clone.
void CopySubmodel(GrSubmodel* out, const GrSubmodel& in, uint32_t modelId) {
    out->modelId = (int32_t)modelId;
    out->index = in.index;
    out->dynasetId = in.dynasetId;
    out->geosetId = in.geosetId;
    out->sortOrder = in.sortOrder;
    out->depth = in.depth;
    out->materialId = in.materialId;
    out->materialFlags = in.materialFlags;
    out->textureSetId = in.textureSetId;
    out->drawFlags = in.drawFlags;
    out->frustumId = in.frustumId;
    out->color = in.color;
    out->lightZone = in.lightZone;
    out->lightList = in.lightList;
    out->bound = in.bound;
    out->lightMask = in.lightMask;
    out->constants.Assign(in.constants.Data(), in.constants.Count());
    out->dynaset = in.dynaset;
    out->geoset = in.geoset;
    out->rayGeoset = in.rayGeoset;
    out->material = in.material;
    out->visible = in.visible;
    if (out->dynaset)
        out->dynaset->IncRef();
    if (out->geoset)
        out->geoset->IncRef();
    if (out->rayGeoset)
        out->rayGeoset->IncRef();
    out->material->IncRef();
}

// ---------------------------------------------------------------------------
// Binding

void BindFrustum(CIGrModel* model, GrFrustum* frustum) {
    // Taking the new reference before dropping the old keeps the frustum alive when the same one
    // is bound again. Null clears the binding, but a model whose layer is drawn must have a
    // frustum by the time it is queued.
    CheckNotQueued(model);
    if (frustum)
        GrFrustumAddRef(frustum);
    if (model->m_frustum)
        GrFrustumRelease(model->m_frustum);
    model->m_frustum = frustum;
}

// Queued submodels carry this zone as a bare pointer without a reference, so replacing it before
// the queue is released could leave them pointing at a freed zone. The order of add and release
// covers binding the same zone twice.
void BindLightZone(CIGrModel* model, CIGrLightZone* zone) {
    CheckNotQueued(model);
    if (zone)
        IGrLightZoneAddRef(zone);
    if (model->m_lightZone)
        IGrLightZoneRelease(model->m_lightZone);
    model->m_lightZone = zone;
}

// ---------------------------------------------------------------------------
// Transforms

// An infinite (or undefined) row or a translation out of any world.
bool IsBadTransform(const GrMatrix& m, float lengthSq[3]) {
    // Both comparisons are negated so that NaN, which fails every comparison, counts as bad.
    // Finite input can fail too: an entry of 1e20 squares to 1e40, beyond the float range, and
    // gives an infinite length. A translation of exactly 1000000 is already out. All three lengths
    // are filled in even after a failure, because the report prints them.
    bool bad = false;
    for (uint32_t r = 0; r < 3; ++r) {
        const float* const row = m.m[r];
        lengthSq[r] = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
        if (!(lengthSq[r] < INFINITY) || !(std::fabs(row[3]) < TRANSLATION_LIMIT))
            bad = true;
    }
    return bad;
}

// Prints the squared row lengths and then the three rows. Once eight reports are out it returns
// silently, so a model placed badly on every frame cannot flood the log; the transform is still
// replaced by the caller.
void ReportBadTransform(const CIGrModel* model, uint32_t index, const GrMatrix& m, const float lengthSq[3]) {
    if (s_badTransformReports >= BAD_TRANSFORM_REPORTS)
        return;
    ++s_badTransformReports;
    LogPrintA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (int)index, model->m_tag,
              (double)lengthSq[0], (double)lengthSq[1], (double)lengthSq[2]);
    for (const float* const row : m.m)
        LogPrintA(2, "(%f, %f, %f, %f)", (double)row[0], (double)row[1], (double)row[2], (double)row[3]);
}

// Copies the current matrix of the given transform kind, so later changes to that transform do not
// reach the model. An index beyond the array extends it: storing at 4 in an array of 2 gives 5
// entries, with 2 and 3 left zero.
void StoreTexMatrix(TArray<GrMatrix>* matrices, uint32_t index, uint32_t transform) {
    GrowMatrices(matrices, index + 1);
    (*matrices)[index] = *GrTransformGetMatrix(transform);
}

// ---------------------------------------------------------------------------
// Gather

// Triangles the submodel draws; 0 leaves it out.
uint32_t CountTriangles(const GrSubmodel& s, uint32_t* vertices) {
    // Dynamic geometry without indices is drawn straight from its vertices, so the vertex count
    // stands in. For example, 36 indices give 12 triangles, and 9 vertices without indices give 3.
    // The division rounds down, so fewer than three leaves the submodel out. The vertex count is
    // written in either case.
    if (s.geoset) {
        const uint32_t vertexCount = IGrGeosetGetVertexCount(s.geoset);
        ASSERT(vertexCount);
        *vertices = vertexCount;
        return IGrGeosetGetIndexCount(s.geoset) / 3;
    }
    ASSERT(s.dynaset);
    *vertices = s.dynaset->GetVertexCount();
    const uint32_t indexCount = s.dynaset->GetIndexCount();
    return (indexCount ? indexCount : *vertices) / 3;
}

const float* TexMatrixOut(TArray<float>* scratch, uint32_t floatsEach, uint32_t count) {
    // Entries the caller skips keep what they held; new room starts zero.
    const uint32_t old = scratch->Count();
    // The array grows when a call needs more room and does not shrink, so a smaller request reuses
    // the front of it. For 3 entries of 16 floats it must hold 48.
    const uint32_t want = floatsEach * count;
    if (want > old) {
        scratch->SetCount(want);
        scratch->Zero(old, want - old);
    }
    return scratch->Data();
}

} // namespace

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------
CIGrModel::CIGrModel() : CIGrIdObject(DDI_ID_MODEL) {}

CIGrModel::~CIGrModel() {
    // Closing a model that is still queued or cached is fatal, because the render queue row holds
    // a bare pointer to it and would be left dangling. The tag is logged first so that the model
    // can be identified.
    if (m_renderRefCount) {
        LogPrintA(2, "Model 0x%x closed while queued for render.\n", m_tag);
        FATAL("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogPrintA(2, "Model 0x%x closed while cached.\n", m_tag);
        FATAL("Model closed while cached");
    }
    // Counting down with the test before the decrement is safe for an unsigned index: a model with
    // no submodels skips the loop, and index 0 is still visited.
    for (uint32_t s = m_submodel.Count(); s-- > 0;) {
        GrSubmodel* const submodel = &m_submodel[s];
        IGrMaterialRelease(submodel->material);
        ReleaseGeometry(submodel);
    }
    if (m_frustum)
        GrFrustumRelease(m_frustum);
    if (m_lightZone)
        IGrLightZoneRelease(m_lightZone);
    if (m_lightList)
        IGrLightZoneRelease(m_lightList);
}

CIGrIdObject* CIGrModel::GetGeometry(uint32_t submodel) const {
    const GrSubmodel& s = m_submodel[submodel];
    if (s.dynaset)
        return s.dynaset;
    return s.geoset;
}

void CIGrModel::UpdateCombiner() {
    // Entries in m_dynasetToBound force an update on every call, even when no transform has
    // changed, so bounds that depend on dynamic geometry are refreshed before culling or a ray
    // test reads them. IGrModelGetSubmodelMatrices needs only the matrices and tests the dirty
    // flag alone.
    if (m_combiner.m_combinedDirty || m_combiner.m_dynasetToBound.Count())
        GrCombinerUpdate(&m_combiner, this, m_tag);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------
CIGrModel* IGrModelCreateUnregistered(uint32_t count, CIGrIdObject* const geometries[],
                                      CIGrMaterial* const materials[], const int visible[],
                                      const uint32_t colors[]) {
    // Returns a model holding one reference that belongs to the caller, who ends it with
    // IGrModelRelease or passes it to IGrModelCreateHandle. The geometry and material arrays must
    // be non-null with no null entries. The other two are optional: without them each submodel is
    // visible and opaque white. References are added here, so the caller keeps its own.
    ASSERTMSG(geometries, "geoset");
    ASSERTMSG(materials, "material");
    CIGrModel* const model = new CIGrModel;
    model->IncRef();
    const uint32_t modelId = model->GetId();
    model->m_submodel.SetCount(count);
    uint32_t texTransforms = 0, texProjections = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERTMSG(geometries[i] && materials[i], "result");
        GrSubmodel* const s = &model->m_submodel[i];
        s->modelId = (int32_t)modelId;
        s->index = i;
        s->depth = 0.0f;
        s->frustumId = -1;
        s->color = colors ? colors[i] : 0xFFFFFFFFu;
        s->lightZone = nullptr;
        s->lightList = nullptr;
        GrBoundClear(&s->bound);
        s->lightMask = 0;
        s->visible = visible ? visible[i] : 1;
        StoreGeometry(s, geometries[i]);
        materials[i]->IncRef();
        s->material = materials[i];
        StoreMaterialInfo(s);

        // The arrays are shared by all submodels, so they are sized for the largest range. With
        // ranges 2 and 5, where only the first material draws with projection, there are 5 texture
        // transforms and 2 projections.
        const uint32_t range = IGrMaterialGetTexTransformRange(s->material);
        texTransforms = Max(texTransforms, range);
        if (s->materialFlags & SHADER_TEX_PROJECTION)
            texProjections = Max(texProjections, range);
    }
    GrowMatrices(&model->m_texTransform, texTransforms);
    GrowMatrices(&model->m_texProjection, texProjections);
    // The combiner is built from the submodels, so this has to wait until each has its geometry.
    GrCombinerBuild(&model->m_combiner, model);
    return model;
}

void IGrModelRelease(CIGrModel* model) {
    IGrIdObjectRelease(model);
}

HGrModel IGrModelCreateHandle(CIGrModel* model) {
    // Hands the caller's reference over to the handle. The pointer must not be released again
    // afterwards, and stays valid only as long as the handle or another reference holds the model.
    ASSERT(PropIsInteractive());
    const HGrModel handle = Register(model);
    model->DecRef();
    return handle;
}

CIGrModel* IGrModelFromHandle(HGrModel model) {
    return IGet(model);
}

HGrModel GrModelCreate(uint32_t count, const HHandle geometries[], const HGrMaterial materials[],
                       const int visible[], const uint32_t colors[]) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(geometries, "geoset");
    ASSERTMSG(materials, "material");
    // Room for at least one entry is requested even for an empty model, while SetCount keeps the
    // real count. Handles are resolved into these arrays first, so a bad one is caught before any
    // model exists.
    TArray<CIGrIdObject*> geometryPtrs(count ? count : 1);
    TArray<CIGrMaterial*> materialPtrs(count ? count : 1);
    geometryPtrs.SetCount(count);
    materialPtrs.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        CIGrIdObject* const result = IGrGeometryGet(geometries[i]);
        ASSERT(result);
        geometryPtrs[i] = result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ASSERTMSG(materials[i], "result");
        materialPtrs[i] = IGrMaterialFromHandle(materials[i]);
    }
    CIGrModel* const model =
        IGrModelCreateUnregistered(count, geometryPtrs.Data(), materialPtrs.Data(), visible, colors);
    const HGrModel handle = Register(model);
    // The handle holds the model now.
    model->DecRef();
    return handle;
}

HGrModel GrModelCreateTransformed(uint32_t count, const HGrGeoset geosets[], HGrMaterial material,
                                  const float xWorld[][4], const float yWorld[][4], const float zWorld[][4],
                                  const float xTexture[][3], const float yTexture[][3],
                                  uint32_t texChannels) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(geosets, "geoset");
    ASSERTMSG(xWorld, "xWorldTransform");
    ASSERTMSG(yWorld, "yWorldTransform");
    ASSERTMSG(zWorld, "zWorldTransform");
    ASSERTMSG(xTexture, "xTextureTransform");
    ASSERTMSG(yTexture, "yTextureTransform");
    ASSERTMSG(material, "material");
    CIGrMaterial* const materialPtr = IGrMaterialFromHandle(material);

    TArray<CIGrGeoset*> geosetPtrs(count ? count : 1);
    TArray<GrMatrix> world(count ? count : 1), texture(count ? count : 1);
    geosetPtrs.SetCount(count);
    world.SetCount(count);
    texture.SetCount(count);
    for (uint32_t k = 0; k < count; ++k) {
        CIGrIdObject* const result = IGrGeometryFromHandle((HHandle)geosets[k], DDI_ID_GEOSET);
        ASSERT(result);
        geosetPtrs[k] = static_cast<CIGrGeoset*>(result);
        GrMatrixFromRows(&world[k], xWorld[k], yWorld[k], zWorld[k]);
        // Widens the 2D map to three rows with z passed through and the offset moved to the fourth
        // column. An x row of {2, 0, 0.5} becomes {2, 0, 0, 0.5}, which takes u = 1 to 2.5.
        const float row0[4] = {xTexture[k][0], xTexture[k][1], 0.0f, xTexture[k][2]};
        const float row1[4] = {yTexture[k][0], yTexture[k][1], 0.0f, yTexture[k][2]};
        const float row2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        GrMatrixFromRows(&texture[k], row0, row1, row2);
    }
    // Bakes each geoset's world and texture transform into one combined geoset, so the result is a
    // model with a single submodel. The merge returns a reference that is dropped below, once the
    // model has taken its own.
    CIGrIdObject* const merged =
        IGrCombinerMergeGeosets(count, geosetPtrs.Data(), world.Data(), texture.Data(),
                                IGrMaterialGetTexArrayRange(materialPtr), texChannels);
    CIGrModel* const model = IGrModelCreateUnregistered(1, &merged, &materialPtr, nullptr, nullptr);
    // The model holds the merged geoset now.
    IGrIdObjectRelease(merged);
    const HGrModel handle = Register(model);
    model->DecRef();
    return handle;
}

HGrModel GrModelClone(HGrModel model) {
    // The clone shares geometry, materials, frustum and light zone by reference, but gets its own
    // light list, combiner, texture matrices and constants, so moving or relighting one does not
    // affect the other. Render and cache counts are not copied: a clone of a queued model starts
    // out unqueued.
    const CIGrModel* const source = IGet(model);
    CIGrModel* const clone = new CIGrModel;
    const uint32_t cloneId = clone->GetId();
    if (source->m_frustum) {
        GrFrustumAddRef(source->m_frustum);
        clone->m_frustum = source->m_frustum;
    }
    if (source->m_lightZone) {
        IGrLightZoneAddRef(source->m_lightZone);
        clone->m_lightZone = source->m_lightZone;
    }
    if (source->m_lightList)
        clone->m_lightList = IGrLightZoneClone(source->m_lightList);
    // The combiner names dynamic geometry bounds by slot, so the copied
    // pairs already refer to the clone's own bounds.
    IGrCombinerCopy(&clone->m_combiner, source->m_combiner);
    clone->m_texProjection.Assign(source->m_texProjection.Data(), source->m_texProjection.Count());
    clone->m_texTransform.Assign(source->m_texTransform.Data(), source->m_texTransform.Count());
    const uint32_t count = source->m_submodel.Count();
    clone->m_submodel.SetCount(count);
    for (uint32_t s = 0; s < count; ++s)
        CopySubmodel(&clone->m_submodel[s], source->m_submodel[s], cloneId);
    return Register(clone);
}

// ---------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------
void GrModelSetColor(HGrModel model, const uint32_t* argb) {
    ASSERT(argb);
    for (GrSubmodel& s : IGet(model)->m_submodel)
        s.color = *argb;
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t submodel, const uint32_t* argb) {
    ASSERT(argb);
    Submodel(IGet(model), submodel).color = *argb;
}

uint32_t GrModelGetSubmodelColor(HGrModel model, uint32_t submodel) {
    return Submodel(IGet(model), submodel).color;
}

void GrModelSetAlpha(HGrModel model, uint8_t alpha) {
    // Only the top byte is replaced: alpha 0x80 on color 0xFF336699 gives 0x80336699. The cast
    // comes before the shift because a promoted int shifted by 24 would run into the sign bit.
    for (GrSubmodel& s : IGet(model)->m_submodel)
        s.color = (s.color & 0x00FFFFFFu) | (uint32_t)alpha << 24;
}

void GrModelSetVisible(HGrModel model, int visible) {
    for (GrSubmodel& s : IGet(model)->m_submodel)
        s.visible = visible;
}

void GrModelSetSubmodelVisible(HGrModel model, uint32_t submodel, int visible) {
    Submodel(IGet(model), submodel).visible = visible;
}

void GrModelSetTag(HGrModel model, uint32_t tag) {
    IGet(model)->m_tag = tag;
}

void GrModelSetLayer(HGrModel model, int layer) {
    IGrModelSetLayer(IGet(model), layer);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    CIGrModel* const ptr = IGet(model);
    CheckNotQueued(ptr);
    CIGrMaterial* const materialPtr = material ? IGrMaterialFromHandle(material) : nullptr;
    ASSERT(materialPtr);
    // One material goes to every submodel, each taking its own reference. The driver is told once
    // after the loop rather than for each submodel.
    for (uint32_t s = ptr->m_submodel.Count(); s-- > 0;)
        ReplaceMaterial(ptr, &ptr->m_submodel[s], materialPtr);
    IGrIdRelease(DDI_ID_MODEL, ptr->GetId());
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t submodel, HGrMaterial material) {
    CIGrModel* const ptr = IGet(model);
    CheckNotQueued(ptr);
    CIGrMaterial* const materialPtr = material ? IGrMaterialFromHandle(material) : nullptr;
    ASSERT(materialPtr);
    ReplaceMaterial(ptr, &Submodel(ptr, submodel), materialPtr);
    IGrIdRelease(DDI_ID_MODEL, ptr->GetId());
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t submodel, HHandle geometry) {
    CIGrModel* const ptr = IGet(model);
    CheckNotQueued(ptr);
    ReplaceGeometry(ptr, submodel, geometry);
    RebuildCombiner(ptr);
}

void GrModelSetGeosets(HGrModel model, uint32_t count, const HHandle geometries[]) {
    CIGrModel* const ptr = IGet(model);
    // Replaces the first count submodels and leaves the rest as they are. The submodel count
    // itself is fixed at creation, so a longer list fails the assertion.
    ASSERT(count);
    ASSERTMSG(geometries, "geoset");
    const TArray<GrSubmodel>& m_submodel = ptr->m_submodel;
    ASSERT(count <= m_submodel.Count());
    CheckNotQueued(ptr);
    for (uint32_t s = 0; s < count; ++s)
        ReplaceGeometry(ptr, s, geometries[s]);
    RebuildCombiner(ptr);
}

void GrModelSetSubmodelConstant(HGrModel model, uint32_t submodel, int32_t constIndex, const float value[4]) {
    ASSERT(value);
    CIGrModel* const ptr = IGet(model);
    TArray<GrSubmodelConstant>& constants = Submodel(ptr, submodel).constants;
    // Lower bound: the first entry not below constIndex.
    uint32_t lo = 0, hi = constants.Count();
    // The array is kept sorted by constIndex without duplicates. With indices 2, 5 and 9, a search
    // for 7 looks at 5 and moves lo to 2, then looks at 9 and moves hi to 2, so a new entry goes
    // in at 2. A search for 5 ends at 1, where the match is found. An empty array gives 0.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (constants[mid].constIndex < constIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < constants.Count() && constants[lo].constIndex == constIndex) {
        // Overwriting in place moves nothing, so an existing constant may be changed while the
        // model is queued, and draw entries that point at it see the new value.
        memcpy(constants[lo].value, value, sizeof(constants[lo].value));
        return;
    }
    // Queued draw entries point into the array, which a new entry may move.
    CheckNotQueued(ptr);
    GrSubmodelConstant entry;
    entry.constIndex = constIndex;
    memcpy(entry.value, value, sizeof(entry.value));
    constants.Insert(entry, lo);
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------
void GrModelsSetLightZone(uint32_t count, const HGrModel models[], HGrLightZone zone) {
    ASSERT(!count || models);
    // A null zone handle is valid and unbinds whatever zone each model had.
    CIGrLightZone* const zonePtr = zone ? IGrLightZoneGet(zone) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
        BindLightZone(IGet(models[i]), zonePtr);
}

void GrModelsAttachCurrentLights(uint32_t count, const HGrModel models[]) {
    ASSERT(!count || models);
    CIGrLightZone* const zone = IGrLightZoneGetCurrent();
    for (uint32_t i = 0; i < count; ++i)
        BindLightZone(IGet(models[i]), zone);
}

void GrModelsAttachFrustum(uint32_t count, const HGrModel models[]) {
    ASSERT(!count || models);
    GrFrustum* const frustum = GrTransformGetFrustum();
    for (uint32_t i = 0; i < count; ++i)
        BindFrustum(IGet(models[i]), frustum);
}

void GrModelAttachFrustum(HGrModel model) {
    BindFrustum(IGet(model), GrTransformGetFrustum());
}

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------
void GrModelSetTransform(HGrModel model, uint32_t index) {
    CIGrModel* const ptr = IGet(model);
    // Works on a copy so that a bad matrix can be replaced by the identity without touching the
    // current world transform. The model then appears at the origin instead of passing infinities
    // or NaN into the combined matrices and bounds.
    GrMatrix m = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    ASSERT(!(m.flags & GR_MATRIX_SHEAR));
    float lengthSq[3];
    if (IsBadTransform(m, lengthSq)) {
        ReportBadTransform(ptr, index, m, lengthSq);
        GrMatrixIdentity(&m);
    }
    const TArray<int32_t>& m_worldToCombined = ptr->m_combiner.m_worldToCombined;
    ASSERT(index < m_worldToCombined.Count());
    IGrCombinerSetWorld(&ptr->m_combiner, index, m);
}

void GrModelLoadWorldTransform(HGrModel model, uint32_t index) {
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, IGrModelGetWorldMatrix(IGet(model), index));
}

void GrModelSetTexTransform(HGrModel model, uint32_t index) {
    StoreTexMatrix(&IGet(model)->m_texTransform, index, GR_TRANSFORM_TEXTURE);
}

void GrModelSetTexProjection(HGrModel model, uint32_t index) {
    StoreTexMatrix(&IGet(model)->m_texProjection, index, GR_TRANSFORM_TEXTURE_PROJECTION);
}

// ---------------------------------------------------------------------------
// Caches
// ---------------------------------------------------------------------------
void GrModelsCache(uint32_t count, const HGrModel models[]) {
    ASSERT(!count || models);
    for (uint32_t i = 0; i < count; ++i)
        ++IGet(models[i])->m_cachedCount;
}

void GrModelsUncache(uint32_t count, const HGrModel models[]) {
    ASSERT(!count || models);
    for (uint32_t i = 0; i < count; ++i) {
        // Each call must match an earlier GrModelsCache, since the count is what stops the
        // destructor. A model listed twice is lowered twice, just as caching it twice raised it
        // twice.
        CIGrModel* const ptr = IGet(models[i]);
        const int32_t m_cachedCount = ptr->m_cachedCount;
        ASSERT(m_cachedCount);
        --ptr->m_cachedCount;
    }
}

// ---------------------------------------------------------------------------
// Submodel queries
// ---------------------------------------------------------------------------
void GrModelGetSubmodelTransform(HGrModel model, uint32_t submodel, GrMatrix* world, GrMatrix* local) {
    CIGrModel* const ptr = IGet(model);
    // Called only for its range check; the result is not needed.
    Submodel(ptr, submodel);
    // World transform 0 is read before the replay below, which may reuse
    // its slot for a group's mean.
    GrMatrix root;
    GrMatrixIdentity(&root);
    if (ptr->m_combiner.m_worldToCombined.Count())
        root = *IGrModelGetWorldMatrix(ptr, 0);
    uint32_t count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetSubmodelMatrices(ptr, submodel, &count, &matrices);
    GrMatrix drawn;
    if (count)
        drawn = matrices[0];
    else
        GrMatrixIdentity(&drawn);
    if (world)
        *world = drawn;
    if (local) {
        // The local matrix is the drawn one seen from world transform 0. With the root at x = 10
        // and the submodel drawn at x = 12, local gets a translation of 2. A model without world
        // transforms uses the identity as root, so local equals the drawn matrix. A root too flat
        // to invert becomes all zero, and local collapses with it.
        GrMatrixInvert(&root);
        GrMatrixMultiply(local, root, drawn);
    }
}

HHandle GrModelGetSubmodelGeometry(HGrModel model, uint32_t index) {
    CIGrModel* const ptr = IGet(model);
    const TArray<GrSubmodel>& m_submodel = ptr->m_submodel;
    ASSERTMSG(index < m_submodel.Count(), "index < m_submodel.Count()");
    // Every call creates another handle to the same geometry, so each one returned has to be
    // closed separately.
    CIGrIdObject* const geometry = IGrModelGetSubmodelGeometry(ptr, index);
    ASSERT(geometry);
    // Geosets and dynamic geometry share the handle tag; the type name only
    // tells them apart in listings.
    const char* const typeName = geometry->GetType() == DDI_ID_GEOSET ? "HGrGeoset" : "HGrDynaset";
    return HandleCreate(geometry, typeName, GEOMETRY_KEY, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Ray test
// ---------------------------------------------------------------------------
bool GrModelIntersectRay(HGrModel model, const float origin[3], const float dir[3], float slope,
                         float* hitDist, uint32_t flags) {
    CIGrModel* const ptr = IGet(model);
    ASSERT(origin);
    ASSERT(dir);
    ASSERT(hitDist);
    // The direction must be of unit length to within 0.02 on the square, roughly 0.99 to 1.01 in
    // length. So (0.6, 0.8, 0) passes, while (1, 0.2, 0), with a square of 1.04, is fatal. The
    // negated test makes NaN fail as well.
    const float lengthSq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    if (!(std::fabs(lengthSq - 1.0f) <= 0.02f)) {
        LogPrintA(2, "(%g, %g, %g) magnitude %g", (double)dir[0], (double)dir[1], (double)dir[2],
                  std::sqrt((double)lengthSq));
        FATAL("Invalid unit vector");
    }
    ptr->UpdateCombiner();

    bool hit = false;
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;) {
        const GrSubmodel& s = ptr->m_submodel[i];
        if (!s.visible || !s.rayGeoset)
            continue;
        if ((flags & GR_MODEL_RAY_SKIP_EXCLUDED) && (s.materialFlags & SHADER_NO_RAY))
            continue;
        // The sphere is a cheap rejection before the triangles are tested. Its bounds come from
        // the combiner, which is why the update above has to run first.
        const float sphere[4] = {s.bound.m_center[0], s.bound.m_center[1], s.bound.m_center[2],
                                 s.bound.m_sphereRadius};
        // A zero slope is a plain ray, and a sphere no nearer than hitDist is skipped. The caller
        // must therefore set hitDist to the longest distance of interest before the call, as it is
        // read before anything has been hit. Any other slope tests a cone, whose sphere check
        // takes no account of distance.
        if (slope == 0.0f) {
            if (!(GrSphereRayDistance(sphere, origin, dir) < *hitDist))
                continue;
        } else if (!GrBoundInCone(sphere, origin, dir, slope)) {
            continue;
        }
        uint32_t count, first;
        GrCombinerGetSubmodelTransforms(ptr->m_combiner, i, &count, &first);
        if (IGrGeosetIntersectRay(s.rayGeoset, ptr->m_combiner.m_combinedTransform.Data() + first, origin,
                                  dir, slope, hitDist))
            hit = true;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Render queues and the gather
// ---------------------------------------------------------------------------
void IGrModelQueueRender(uint32_t deviceIndex, CIGrModel* model, uint32_t layerMask, uint32_t flags,
                         GrSortGroups& sortGroups) {
    ASSERT(model);
    // Counted and added to the row before any culling, so every call leaves exactly one entry for
    // IGrModelReleaseRenderQueue to undo, even if the layer test rejects the model or nothing is
    // drawn. A model queued twice has two entries and a count of 2.
    ++model->m_renderRefCount;
    if (deviceIndex >= s_renderQueues.Count())
        s_renderQueues.SetCount(deviceIndex + 1);
    s_renderQueues[deviceIndex].Add(model);

    // Layers wrap at 32, which keeps the shift in range: layer 33 answers to bit 1. A model on a
    // masked layer returns before the frustum is needed and adds nothing to the counters.
    if (!(layerMask & (1u << ((uint32_t)model->m_layer & 31))))
        return;
    model->UpdateCombiner();
    const GrFrustum* const m_frustum = model->m_frustum;
    ASSERT(m_frustum);
    uint32_t frustumId, occluderPlaneCount;
    const float(*planes)[4];
    const float(*occluderPlanes)[4];
    float farDistance;
    IGrFrustumGetCullData(m_frustum, &frustumId, &planes, &farDistance, &occluderPlaneCount, &occluderPlanes);

    const bool separatePass = (flags & GR_RENDER_SORT_ORDER_16) != 0;
    const uint32_t shaderLevel = IGrDeviceGetShaderLevel(deviceIndex);
    for (GrSubmodel& s : model->m_submodel) {
        GrSubmodel* const submodel = &s;
        if (!s.visible || !IGrMaterialIsReady(s.material))
            continue;
        float depth;
        if (!GrBoundTestFrustum(s.bound, planes, farDistance, occluderPlaneCount, occluderPlanes, &depth))
            continue;
        // Negative and undefined depths sort first.
        if (!(depth >= 0.0f))
            depth = 0.0f;
        s.depth = depth;
        // Each submodel belongs to one of two passes. With the flag set only sort order 16 goes
        // on, and without it everything except 16 does. A submodel left out here has still had its
        // depth updated.
        if (separatePass != (s.sortOrder == SORT_ORDER_SEPARATE))
            continue;
        uint32_t vertices;
        const uint32_t triangles = CountTriangles(s, &vertices);
        if (!triangles)
            continue;
        s.frustumId = (int32_t)frustumId;
        // Borrowed pointers: the submodel takes no reference and relies on the model keeping both
        // until the queue is released.
        s.lightZone = model->m_lightZone;
        s.lightList = model->m_lightList;
        ASSERTMSG((uint32_t)submodel->sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        // The group stores the submodel's address, so the model's submodel array must not be
        // resized while the model is queued. The sort order is used directly as the index, hence
        // the range assertion before it.
        sortGroups[s.sortOrder].Add(submodel);
        IGrMaterialReferenceTextures(s.material, deviceIndex, shaderLevel, depth);
        IGrPerfAdd(GR_COUNTER_SUBMODELS_DRAWN, 1);
        IGrPerfAdd(GR_COUNTER_TRIANGLES, triangles);
        IGrPerfAdd(GR_COUNTER_VERTICES, vertices);
    }
    // These two count the whole model, including hidden and culled submodels, whereas the counters
    // in the loop cover only what was added to a sort group.
    IGrPerfAdd(GR_COUNTER_SUBMODELS, model->m_submodel.Count());
    IGrPerfAdd(GR_COUNTER_TRANSFORMS, model->m_combiner.m_worldToCombined.Count());
}

void IGrModelReleaseRenderQueue(uint32_t deviceIndex) {
    if (deviceIndex >= s_renderQueues.Count())
        return;
    TArray<CIGrModel*>& row = s_renderQueues[deviceIndex];
    // Lowers the count once per entry, which balances models queued more than once. When the count
    // reaches zero the setters and the destructor accept the model again, so this must wait until
    // nothing reads the gathered submodel pointers any more.
    for (CIGrModel* const model : row) {
        const int32_t m_renderRefCount = model->m_renderRefCount;
        ASSERT(m_renderRefCount);
        --model->m_renderRefCount;
    }
    // The row keeps its storage: a steady scene queues without allocating.
    row.Clear();
}

uint32_t IGrModelGetQueuedCount(uint32_t deviceIndex) {
    return deviceIndex < s_renderQueues.Count() ? s_renderQueues[deviceIndex].Count() : 0;
}

// ---------------------------------------------------------------------------
// Internal accessors
// ---------------------------------------------------------------------------
CIGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t submodel) {
    // Gives the geometry that is drawn when there is any, and falls back to the geoset kept for
    // ray tests.
    const GrSubmodel& s = Submodel(model, submodel);
    if (s.dynaset)
        return s.dynaset;
    if (s.geoset)
        return s.geoset;
    return s.rayGeoset;
}

GrMatrix* IGrModelGetWorldMatrix(CIGrModel* model, uint32_t index) {
    return IGrCombinerGetWorld(&model->m_combiner, index);
}

void IGrModelResetWorldTransform(CIGrModel* model, uint32_t index) {
    // Goes through the combiner's setter like GrModelSetTransform, but needs no check for a bad
    // matrix.
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    IGrCombinerSetWorld(&model->m_combiner, index, identity);
}

void IGrModelGetSubmodelMatrices(CIGrModel* model, uint32_t submodel, uint32_t* count,
                                 const GrMatrix** matrices) {
    const TArray<GrSubmodel>& m_submodel = model->m_submodel;
    ASSERT(submodel < m_submodel.Count());
    // The matrices returned point into the combiner's own array, so they hold only until the
    // model's combiner is next updated or rebuilt. Copy them to keep them longer.
    if (model->m_combiner.m_combinedDirty)
        GrCombinerUpdate(&model->m_combiner, model, model->m_tag);
    uint32_t first;
    GrCombinerGetSubmodelTransforms(model->m_combiner, submodel, count, &first);
    *matrices = model->m_combiner.m_combinedTransform.Data() + first;
}

void IGrModelGetSpheres(CIGrModel* model, uint32_t* count, const float (**spheres)[4]) {
    model->UpdateCombiner();
    // The records are handed out as rows of four floats, so IGrCombinerSphere must stay exactly
    // four floats with no padding or extra members. The pointer refers to the combiner's own
    // storage.
    const TArray<IGrCombinerSphere>& bounds = model->m_combiner.m_combinedTransformedBound;
    *count = bounds.Count();
    *spheres = reinterpret_cast<const float(*)[4]>(bounds.Data());
}

uint32_t IGrModelGetTag(const CIGrModel* model) {
    return model->m_tag;
}

void IGrModelSetLayer(CIGrModel* model, int layer) {
    model->m_layer = layer;
}

void IGrModelResetBadTransformReports() {
    s_badTransformReports = 0;
}

// ---------------------------------------------------------------------------
// Driver callbacks
// ---------------------------------------------------------------------------
uint32_t DdiModelGetTag(uint32_t modelId) {
    return IGetById(modelId)->m_tag;
}

void DdiModelGetTransforms(uint32_t modelId, uint32_t submodel, const GrMatrix** transforms) {
    uint32_t count;
    // A submodel without matrices yields null here, since the caller is given no count and could
    // not otherwise tell.
    IGrModelGetSubmodelMatrices(IGetById(modelId), submodel, &count, transforms);
    if (!count)
        *transforms = nullptr;
}

void IGrModelGetSubmodelTransforms(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** out) {
    const GrMatrix* matrices;
    IGrModelGetSubmodelMatrices(IGetById(modelId), submodel, count, &matrices);
    // Packs each matrix as 12 floats, row after row with the translation last in each, so matrix k
    // starts at float 12 * k. The flags that sit beside each matrix are left behind.
    s_transformFloats.SetCount(*count * 12);
    for (uint32_t k = 0; k < *count; ++k)
        memcpy(&s_transformFloats[12 * k], matrices[k].m, sizeof(matrices[k].m));
    *out = s_transformFloats.Data();
}

void DdiModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices) {
    const GrMatrix* transforms;
    IGrModelGetSubmodelMatrices(IGetById(modelId), submodel, count, &transforms);
    // Each matrix becomes 16 floats, transposed by GrMatrixGetDriverMatrix so that the translation
    // lands in the fourth row.
    s_matrixFloats.SetCount(*count * 16);
    for (uint32_t k = 0; k < *count; ++k)
        GrMatrixGetDriverMatrix(transforms[k], reinterpret_cast<float(*)[4]>(&s_matrixFloats[16 * k]));
    *matrices = s_matrixFloats.Data();
}

void DdiModelGetEyePositions(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                             const float (**planes)[4]) {
    // Computes, for each matrix of the submodel, the plane that gives view W directly from an
    // untransformed point. The frustum's W plane is multiplied by the 3 x 4 matrix, whose implied
    // fourth row is 0, 0, 0, 1; that row is why w[3] is added to the last term alone. With w = (0,
    // 0, 1, -5) and a translation of 2 along z, the result is (0, 0, 1, -3): a local z of 3 lies
    // at W = 0.
    float w[4];
    IGrFrustumGetWorldW(frustumId, w);
    uint32_t count;
    const GrMatrix* transforms;
    IGrModelGetSubmodelMatrices(IGetById(modelId), submodel, &count, &transforms);
    s_eyePlanes.SetCount(count * 4);
    for (uint32_t k = 0; k < count; ++k) {
        const float(*const m)[4] = transforms[k].m;
        float* const out = &s_eyePlanes[4 * k];
        for (uint32_t j = 0; j < 4; ++j)
            out[j] = w[0] * m[0][j] + w[1] * m[1][j] + w[2] * m[2][j];
        out[3] += w[3];
    }
    *planes = reinterpret_cast<const float(*)[4]>(s_eyePlanes.Data());
}

void DdiModelGetTexTransforms(uint32_t modelId, uint32_t count, const int32_t layerIndex[], float** out) {
    const CIGrModel* const model = IGetById(modelId);
    const uint32_t transformCount = model->m_texProjection.Count();
    TexMatrixOut(&s_texTransformFloats, 4, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (layerIndex[i] == -1)
            continue;
        // The index is the low byte of the layer value, so 0x0102 selects entry 2. The test for -1
        // must come before the mask, which would turn it into 255.
        const uint32_t index = (uint32_t)layerIndex[i] & 0xFF;
        ASSERT(index < transformCount);
        const float(*const m)[4] = model->m_texProjection[index].m;
        float* const dst = &s_texTransformFloats[4 * i];
        // Only the 2 x 2 part is passed on, column by column; the translation is left out. This
        // callback reads the projection array, while DdiModelGetTexMatrices reads the texture
        // transforms.
        dst[0] = m[0][0];
        dst[1] = m[1][0];
        dst[2] = m[0][1];
        dst[3] = m[1][1];
    }
    *out = s_texTransformFloats.Data();
}

void DdiModelGetTexMatrices(uint32_t modelId, uint32_t count, const int32_t layerIndex[],
                            const int32_t projective[], float** out) {
    const CIGrModel* const model = IGetById(modelId);
    const uint32_t transformCount = model->m_texTransform.Count();
    TexMatrixOut(&s_texMatrixFloats, 16, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (layerIndex[i] == -1)
            continue;
        const uint32_t index = (uint32_t)layerIndex[i] & 0xFF;
        ASSERT(index < transformCount);
        const float(*const m)[4] = model->m_texTransform[index].m;
        float(*const dst)[4] = reinterpret_cast<float(*)[4]>(&s_texMatrixFloats[16 * i]);
        // A projective layer needs the full matrix, transposed for row vectors with the
        // translation in the fourth row.
        if (projective[i]) {
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t c = 0; c < 3; ++c)
                    dst[r][c] = m[c][r];
                dst[r][3] = r == 3 ? 1.0f : 0.0f;
            }
            continue;
        }
        // A flat layer has only u and v, so the offset moves to the third row, where a coordinate
        // of (u, v, 1) picks it up: u becomes u * m[0][0] + v * m[0][1] + m[0][3]. With a scale of
        // 2 and an offset of 0.5, u = 1 gives 2.5. The matrix's z column and z row are ignored.
        const float flat[4][4] = {
            {m[0][0], m[1][0], 0.0f, 0.0f},
            {m[0][1], m[1][1], 0.0f, 0.0f},
            {m[0][3], m[1][3], 1.0f, 0.0f},
            {0.0f, 0.0f, 0.0f, 1.0f},
        };
        memcpy(dst, flat, sizeof(flat));
    }
    *out = s_texMatrixFloats.Data();
}
