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

HANDLE_DECLARE(HGrMaterial);        // grmaterial.h
HANDLE_DECLARE(HGrMaterialProgram); // grmaterial.h
HANDLE_DECLARE(HGrTexture);         // grtexture.h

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

// Built-in textures: 4 x 4 textures of one colour each, made with the
// built-in materials and program on the first request for any of them.
enum : uint32_t {
    MODEL_BUILTIN_TEX_CLEAR = 0,    // the extra stage of the effect-2 materials
    MODEL_BUILTIN_TEX_DARK_RED = 3, // a stage whose texture the geometry does not name
    MODEL_BUILTIN_TEX_RED = 4,
    MODEL_BUILTIN_TEX_GREEN = 6,
    MODEL_BUILTIN_TEX_WHITE = 7, // a texture that failed to load
    MODEL_BUILTIN_TEXTURES = 12,
};

// Built-in materials, one stage each.
enum : uint32_t {
    MODEL_BUILTIN_MTL_ERROR = 4,      // an effect or an effect entry that is missing
    MODEL_BUILTIN_MTL_PART_COUNT = 8, // every material of the part-count display
    MODEL_BUILTIN_MATERIALS = 9,
};

// The built-in texture of the index; the module keeps the handle.
HGrTexture IModelBuiltinTexture(uint32_t index);
// The built-in pixel program of the layered materials; null until it exists.
HGrMaterialProgram IModelBuiltinProgram();
