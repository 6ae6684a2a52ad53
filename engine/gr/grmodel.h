// Models: the unit the graphics layer draws.
//
// A model is a list of submodels, each one piece of geometry (a geoset or a
// dynamic vertex set, both named by their handle) drawn with one material,
// plus the model's world transforms (one per bone of skinned geometry),
// texture transforms, colour, visibility, layer, light zone and the frustum
// it is drawn with. Clients build models, place them through the world
// transform stack, bind them to the current frustum and hand them to
// GrDeviceRenderModels.
//
// A model handed to a render call is frozen until the device's next flush:
// its geometry, materials, frustum and lights may not change meanwhile.
// Models run on the drawing thread.
#pragma once

#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

struct GrMatrix;

HANDLE_DECLARE(HGrModel);

// GrModelIntersectRay flags.
enum : uint32_t {
    // Submodels whose material leaves them out of ray tests are skipped.
    GR_MODEL_RAY_SKIP_EXCLUDED = 0x1,
};

// One submodel per geometry (HGrGeoset or HGrDynaset handles) with the
// material of the same index. visible (default 1) and colors (ARGB, default
// 0xFFFFFFFF) may be null.
HGrModel GrModelCreate(uint32_t count, const HHandle geometries[], const HGrMaterial materials[],
                       const int visible[], const uint32_t colors[]);
// One submodel drawing the geosets (at most one vertex group each) merged
// into one new geoset: geoset k placed by the world rows xWorld[k],
// yWorld[k], zWorld[k], its texture set 0 moved by the 2D map of the rows
// xTexture[k], yTexture[k] ({a, b, translation}). texChannels holds a 4-bit
// code per texture set (set c in bits 4c..4c+3): 1 writes the geoset's
// world translation (x, y) into set c of its vertices, 2 writes (0, 0).
HGrModel GrModelCreateTransformed(uint32_t count, const HGrGeoset geosets[], HGrMaterial material,
                                  const float xWorld[][4], const float yWorld[][4], const float zWorld[][4],
                                  const float xTexture[][3], const float yTexture[][3], uint32_t texChannels);
// A new model sharing the geometry and materials, with its own transforms,
// colours, constants and a copy of the extra light list; tag and layer 0.
HGrModel GrModelClone(HGrModel model);

void GrModelSetColor(HGrModel model, const uint32_t* argb);
void GrModelSetSubmodelColor(HGrModel model, uint32_t submodel, const uint32_t* argb);
uint32_t GrModelGetSubmodelColor(HGrModel model, uint32_t submodel);
// The top byte of every submodel's colour.
void GrModelSetAlpha(HGrModel model, uint8_t alpha);
void GrModelSetVisible(HGrModel model, int visible);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t submodel, int visible);
// The caller's tag (a four-character code or any number) names the model in
// messages.
void GrModelSetTag(HGrModel model, uint32_t tag);
// 0 to 31: a render call draws the model when bit layer of its mask is set.
void GrModelSetLayer(HGrModel model, int layer);

// Geometry and materials; refused while the model is queued for render.
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
void GrModelSetSubmodelMaterial(HGrModel model, uint32_t submodel, HGrMaterial material);
void GrModelSetSubmodelGeoset(HGrModel model, uint32_t submodel, HHandle geometry);
// The geometry of the first count submodels.
void GrModelSetGeosets(HGrModel model, uint32_t count, const HHandle geometries[]);
// A named shader constant of one submodel (index from GrMaterialConstGetIndex).
void GrModelSetSubmodelConstant(HGrModel model, uint32_t submodel, int32_t constIndex, const float value[4]);

// Binding; refused while queued for render. A null zone binds none.
void GrModelsSetLightZone(uint32_t count, const HGrModel models[], HGrLightZone zone);
// The light zone that is current now.
void GrModelsAttachCurrentLights(uint32_t count, const HGrModel models[]);
// The frustum of the current projection and view.
void GrModelsAttachFrustum(uint32_t count, const HGrModel models[]);
void GrModelAttachFrustum(HGrModel model);

// The current world matrix as world transform index. A matrix with an
// infinite row or a translation of 1,000,000 or more is reported (the first
// eight times in a run) and stored as identity.
void GrModelSetTransform(HGrModel model, uint32_t index);
// World transform index into the world stack.
void GrModelLoadWorldTransform(HGrModel model, uint32_t index);
// The current texture / texture-projection matrix as entry index; the
// entries grow to index + 1, what they gain zero-filled.
void GrModelSetTexTransform(HGrModel model, uint32_t index);
void GrModelSetTexProjection(HGrModel model, uint32_t index);

// A submodel's transforms, for code that places things on it (emitters,
// mirrored overlays). world receives the one it is drawn with: its first
// vertex group's, the identity for geometry without groups. local receives
// the same relative to world transform 0 as last stored, the model's own
// placement: it carries the submodel's vertices into the model's space.
// Either may be null.
void GrModelGetSubmodelTransform(HGrModel model, uint32_t submodel, GrMatrix* world, GrMatrix* local);
// A new handle, which the caller closes, on the geometry the submodel
// draws: its geoset or its dynamic geometry.
HHandle GrModelGetSubmodelGeometry(HGrModel model, uint32_t index);

// The vertical cylinder around the axis through point {x, y} that holds the
// bounding sphere of every submodel of the models: its radius and its
// height range {min, max}. Submodels with an empty bound (radius 0) add
// nothing; with none left the radius is 0 and the range {+inf, -inf}.
void GrBoundCalcBox(uint32_t modelCount, const HGrModel models[], const float point[2], float* radius,
                    float zRange[2]);

// Caches holding models count themselves in and out; a cached model may not
// be closed.
void GrModelsCache(uint32_t count, const HGrModel models[]);
void GrModelsUncache(uint32_t count, const HGrModel models[]);

// Whether a visible submodel is hit by the ray (slope 0) or by the cone of
// that slope around it. dir must be of unit length. *hitDist is the limit
// on entry and the nearest contact on exit. flags: GR_MODEL_RAY_*.
bool GrModelIntersectRay(HGrModel model, const float origin[3], const float dir[3], float slope,
                         float* hitDist, uint32_t flags);

// Driver callbacks (slots 19 and 39 to 43). The arrays handed out stay
// valid until the same callback runs again (39: for the frame).
uint32_t DdiModelGetTag(uint32_t modelId);
void DdiModelGetEyePositions(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                             const float (**planes)[4]);
void DdiModelGetTransforms(uint32_t modelId, uint32_t submodel, const GrMatrix** transforms);
void DdiModelGetMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices);
void DdiModelGetTexTransforms(uint32_t modelId, uint32_t count, const int32_t layerIndex[], float** out);
void DdiModelGetTexMatrices(uint32_t modelId, uint32_t count, const int32_t layerIndex[],
                            const int32_t projective[], float** out);
