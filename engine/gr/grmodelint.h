// Models inside the graphics layer: the submodel record that the device
// sorts into draw batches, and the gather of one model for a render call.
#pragma once

#include "engine/gr/grcombinerint.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grmodel.h"

#include "base/rtl/core/array.h"

#include <cstdint>

class CIGrDynamicGeometry;
class CIGrGeoset;
class CIGrLightZone;
class CIGrMaterial;
class CIGrModel;
struct GrFrustum;

// A named shader constant of one submodel (the index from
// GrMaterialConstGetIndex).
struct GrSubmodelConstant {
    int32_t constIndex;
    float value[4];
};

// One piece of geometry with its material: the draw item. The fields from
// modelId to lightList and lightMask are what the device copies into its
// draw entries.
struct GrSubmodel {
    int32_t modelId;
    uint32_t index;     // position in the model
    int32_t dynasetId;  // -1 when a geoset is drawn
    int32_t geosetId;   // -1 when a dynamic vertex set is drawn
    int32_t sortOrder;  // 1 .. GR_SORTS - 1, from the material
    float depth;        // sort depth of the last gather, 0 to 1
    int32_t materialId; // driver id of the material's shader object
    uint32_t materialFlags;
    int32_t textureSetId;
    uint32_t drawFlags;
    int32_t frustumId;        // the frustum of the last gather, -1 before
    uint32_t color;           // ARGB
    CIGrLightZone* lightZone; // stamped at gather
    CIGrLightZone* lightList; // stamped at gather
    GrBound bound;            // world space, kept by the combiner
    uint32_t lightMask;       // driver light slots reaching it, written while batching; 0 unlit
    TArray<GrSubmodelConstant> constants{12}; // sorted by constIndex
    CIGrDynamicGeometry* dynaset;             // one reference, or null
    CIGrGeoset* geoset;                       // one reference, or null
    CIGrGeoset* rayGeoset;                    // one reference, or null
    CIGrMaterial* material;                   // one reference
    int32_t visible;
    uint32_t gatherIndex; // position among the items of the last render call, in the order given
};

// The draw items of one render call, by sort order.
using GrSortGroups = TArray<GrSubmodel*>[GR_SORTS];

// The render-call flags GR_RENDER_* are the device's (grdevice.h).

// Holds the model for the device until IGrModelReleaseRenderQueue, and
// appends its drawable submodels (visible, ready, not culled, with
// triangles, of the sort orders flags select, on a layer of layerMask) to
// their sort groups, stamping depth, frustum and lights. deviceIndex is the
// device's driver id.
void IGrModelQueueRender(uint32_t deviceIndex, CIGrModel* model, uint32_t layerMask, uint32_t flags,
                         GrSortGroups& sortGroups);
// After each flush of the device: the models it held are free again.
void IGrModelReleaseRenderQueue(uint32_t deviceIndex);

// ---------------------------------------------------------------------------
// The model record
// ---------------------------------------------------------------------------
// Id type DDI_ID_MODEL. The submodels hand their geometry and bounds to the
// embedded combiner, which keeps the world transforms and derives the
// transforms the driver draws each vertex group with.
class CIGrModel : public CIGrIdObject, public CIGrCombinerSubmodels {
public:
    CIGrModel();
    ~CIGrModel() override;

    uint32_t GetCount() const override { return m_submodel.Count(); }
    CIGrIdObject* GetGeometry(uint32_t submodel) const override;
    GrBound* GetBound(uint32_t submodel) override { return &m_submodel[submodel].bound; }

    // Brings the combined transforms and the bounds up to date when a world
    // transform changed or dynamic geometry (which moves every frame) is
    // drawn.
    void UpdateCombiner();

    int32_t m_cachedCount = 0;
    CIGrCombiner m_combiner;
    uint32_t m_tag = 0;
    GrFrustum* m_frustum = nullptr;
    CIGrLightZone* m_lightZone = nullptr;
    // An extra zone whose lights the model receives besides its zone's.
    CIGrLightZone* m_lightList = nullptr;
    int32_t m_layer = 0;
    TArray<GrMatrix> m_texProjection{4};
    int32_t m_renderRefCount = 0; // render queues holding the model
    TArray<GrSubmodel> m_submodel{4};
    TArray<GrMatrix> m_texTransform{4};
};

// The model of a handle; asserts "ptr" when there is none.
CIGrModel* IGrModelFromHandle(HGrModel model);
// The submodel's transforms as 12 floats (three rows) each, for a driver
// that reads them without the callback table.
void IGrModelGetSubmodelTransforms(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** out);
// GrModelCreate on resolved objects, for models the layer builds itself
// (text models): one reference for the caller and no handle
// (IGrModelRelease drops it).
CIGrModel* IGrModelCreateUnregistered(uint32_t count, CIGrIdObject* const geometries[],
                                      CIGrMaterial* const materials[], const int visible[],
                                      const uint32_t colors[]);
void IGrModelRelease(CIGrModel* model);
// A handle on a model of IGrModelCreateUnregistered that takes over the
// caller's reference: the handle then holds the only one.
HGrModel IGrModelCreateHandle(CIGrModel* model);

// The dynamic geometry, else the geoset, else the ray geoset.
CIGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t submodel);
// Where world transform index is kept.
GrMatrix* IGrModelGetWorldMatrix(CIGrModel* model, uint32_t index);
// World transform index = identity.
void IGrModelResetWorldTransform(CIGrModel* model, uint32_t index);
// The submodel's combined transforms, brought up to date first.
void IGrModelGetSubmodelMatrices(CIGrModel* model, uint32_t submodel, uint32_t* count,
                                 const GrMatrix** matrices);
// The vertex groups' spheres {x, y, z, r} through their combined transforms.
void IGrModelGetSpheres(CIGrModel* model, uint32_t* count, const float (**spheres)[4]);
uint32_t IGrModelGetTag(const CIGrModel* model);
void IGrModelSetLayer(CIGrModel* model, int layer);
// How many models the device's render queue holds (tests).
uint32_t IGrModelGetQueuedCount(uint32_t deviceIndex);
// Bad world matrices are reported the first eight times in a run; tests
// start the count again.
void IGrModelResetBadTransformReports();
