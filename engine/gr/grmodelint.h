// Models inside the graphics layer: the submodel record that the device
// sorts into draw batches, and the gather of one model for a render call.
#pragma once

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmath.h"

#include "base/rtl/array.h"

#include <cstdint>

class CIGrDynamicGeometry;
class CIGrGeoset;
class CIGrLightZone;
class CIGrMaterial;
class CIGrModel;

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
};

// The draw items of one render call, by sort order.
using GrSortGroups = TArray<GrSubmodel*>[GR_SORTS];

// Render-call flags.
enum : uint32_t {
    GR_RENDER_KEEP_DEPTHS = 0x1,   // order by the nearest depths of the last call that computed them
    GR_RENDER_SORT_ORDER_16 = 0x2, // gather only sort order 16 (else everything else)
};

// Holds the model for the device until IGrModelReleaseRenderQueue, and
// appends its drawable submodels (visible, ready, not culled, with
// triangles, of the sort orders flags select, on a layer of layerMask) to
// their sort groups, stamping depth, frustum and lights.
void IGrModelQueueRender(uint32_t deviceIndex, CIGrModel* model, uint32_t layerMask, uint32_t flags,
                         GrSortGroups& sortGroups);
// After each flush of the device: the models it held are free again.
void IGrModelReleaseRenderQueue(uint32_t deviceIndex);
