// Material sets of a model instance: the normal set it draws with and the
// fade set it draws with while it fades in or out.
//
// Materials stand in here until model materials exist: a set holds one
// plain grey material per material of the geometry (layered first, then
// binary), opaque in the normal set and blended by its alpha in the fade
// set, so that a submodel colour's alpha can fade it. Each instance holds
// sets of its own.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

class CModelGeometry;
class CModel;

HANDLE_DECLARE(HGrMaterial); // grmaterial.h

// Keys: a packed set of texture effect ids (one a byte from the low byte
// up, largest first) for a normal set, or the fade set's. The fade key is
// also the set holding effect 1 alone, which draws as the fade set.
enum : uint32_t {
    MODEL_MTL_SET_NORMAL = 0,
    MODEL_MTL_SET_FADE = 1,
};

class CModelMaterialSet {
public:
    uint32_t m_key;
    uint32_t m_count;    // the geometry's layered and binary materials
    HGrMaterial* m_mtls; // one owned material each
};

// A set of the geometry for the key, which the caller releases.
CModelMaterialSet* IModelMaterialSetCreate(const CModelGeometry& geom, uint32_t key);
// Closes the set's materials and frees it; null is allowed.
void IModelMaterialSetRelease(CModelMaterialSet* set);
// The set's material of the index: "mtls[mtlIndex]" when it has none.
HGrMaterial IModelMaterialSetGet(const CModelMaterialSet* set, uint32_t mtlIndex);
