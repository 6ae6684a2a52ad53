// Material sets: the graphics materials an instance draws its geometry with,
// one per material of the geometry (layered first, then binary), built for a
// key and the instance's six blit textures.
//
// Sets live on the geometry resource (m_lMtls), shared by every instance
// that asks with the same key, blit textures and creation flags, and counted
// by their users. A set whose last user lets go waits on the global unused
// list, where a matching request revives it, until the sweep clock has run
// on for more than MODEL_MTL_SET_EXPIRY units (about ten seconds of model
// time), a material mode change or ModelFlushTextures; the geometry's
// destruction takes every set it still has, none of which may be in use.
//
// A set compares blit textures by value and holds no reference on them: an
// instance that brings a texture of its own keeps it while it draws with
// the set, and a texture closed and another made at the same handle value
// would match a stale set only while no instance holds the old one.
//
// Everything here runs on the thread that owns the models; nothing is
// locked.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/list.h"
#include "engine/model/model.h"
#include "engine/model/modelmtlset.h"

#include <cstdint>

class CModelGeometryResource;
class CModel;
struct ModelEffectTable;

HANDLE_DECLARE(HGrMaterial);        // grmaterial.h
HANDLE_DECLARE(HGrMaterialProgram); // grmaterial.h
HANDLE_DECLARE(HGrTexture);         // grtexture.h

// Keys: a packed set of texture effect ids (one a byte from the low byte
// up, largest first) for a normal set, or one of the special sets. The fade
// key is also the set holding effect 1 alone, which draws as the fade set;
// the effect-2 key the set holding effect 2 alone.
enum : uint32_t {
    MODEL_MTL_SET_NORMAL = 0,
    MODEL_MTL_SET_FADE = 1,
    MODEL_MTL_SET_EFFECT2 = 2,
    MODEL_MTL_SET_PART_COUNT = 0xFFFFFFFE, // shade mode 2
    MODEL_MTL_SET_MIP = 0xFFFFFFFF,        // shade mode 1
};

// Creation flags, from the instance flags at every request: part of the
// cache key and added to the material flags of what the set builds.
enum : uint32_t {
    MODEL_MTL_CREATE_WAIT_TEXTURES = 0x2, // MODEL_FLAG_OPT20 clear, immediate textures off
    MODEL_MTL_CREATE_MTL_MODE = 0x100,    // MODEL_FLAG_MTL_MODE
    MODEL_MTL_CREATE_OPT800 = 0x800,      // instance flag 0x100
    MODEL_MTL_CREATE_IMPOSTOR = 0x1000,   // MODEL_FLAG_IMPOSTOR_OPT
};

// Result flags a set adds to the flags word of whoever asked for it.
constexpr uint32_t MODEL_MTL_RESULT_FADE = 0x20000000;

// Sweep clock units (1/100,000 s of model time) an unused set survives.
constexpr int32_t MODEL_MTL_SET_EXPIRY = 999999;

// Growth of a set's constant index list.
constexpr uint32_t MODEL_MTL_CONST_GROWTH = 64;

class CModelMaterialSet {
public:
    TLink m_geomLink;
    TLink m_unusedLink;
    uint32_t m_key;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS]; // compared by value, not held
    uint32_t m_createFlags;
    uint32_t m_resultFlags;
    uint32_t m_count; // the geometry's layered and binary materials
    // One zero-filled block for the four per-material arrays: a material
    // that sets no range has [0, 0) and no effect entry.
    HGrMaterial* m_mtls;                   // one owned material each
    uint32_t* m_constStart;                // per material: its range of m_constIndices
    uint32_t* m_constEnd;                  // (exclusive)
    const uint8_t** m_effectEntries;       // per material: a binary one's entry of the effects table, or null
    const ModelEffectTable* m_effectTable; // the table chosen for the geometry; null when empty
    // Indices into the binary materials' constants whose values the
    // animation sets.
    TArray<uint32_t> m_constIndices{MODEL_MTL_CONST_GROWTH};
    uint32_t m_refCount;
    int32_t m_releaseTime; // the sweep clock when m_refCount last fell to 0
};

// The set's material of the index: "mtls[mtlIndex]" when it has none.
HGrMaterial IModelMaterialSetGet(const CModelMaterialSet* set, uint32_t mtlIndex);

// The texture-transform index that effect stages read for an instance: the
// skeleton's texture transforms, then the geometry's reserved identity.
uint32_t IModelTexTransformBase(const CModel* model);

// Steps of the instance's life (the build, the destruction, the effects):
// its normal set for key with its own flags, its fade set with a scratch
// flags word, and the release of both.
void IModelGetNormalMaterials(CModel* model, uint32_t key);
// The instance's packed effect set.
uint32_t IModelEffectKey(const CModel* model);
// The normal set's key for the instance's shade mode: its packed effect
// set, the mip display's or the part-count display's.
uint32_t IModelShadeKey(const CModel* model);
void IModelGetFadeMaterials(CModel* model);
void IModelReleaseMaterials(CModel* model);

// Destroys every set of the geometry, none of which may be in use
// ("!refCount"); the geometry's destruction calls it.
void IModelDestroyMaterialSets(CModelGeometryResource* geometry);

// The sweep clock and the unused sets, for tests.
int32_t IModelMaterialSweepClock();
uint32_t IModelUnusedMaterialSetCount();

// ModelFlushTextures but for the effects tables, which the shell loads once
// for the program's life: the last instance to go while unused resources
// are not retained calls it, and a table emptied there would leave every
// later model without its effects.
void IModelFlushBuiltins();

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
    MODEL_BUILTIN_MTL_RED = 0,
    MODEL_BUILTIN_MTL_GREEN = 1,
    MODEL_BUILTIN_MTL_WHITE = 2,
    MODEL_BUILTIN_MTL_ERROR = 4,      // an effect or an effect entry that is missing
    MODEL_BUILTIN_MTL_PART_COUNT = 8, // every material of the part-count display
    MODEL_BUILTIN_MATERIALS = 9,
};

// The built-in texture of the index; the module keeps the handle.
HGrTexture IModelBuiltinTexture(uint32_t index);
// A duplicate handle of the built-in material of the index, which the
// caller closes.
HGrMaterial IModelBuiltinMaterial(uint32_t index);
// The built-in pixel program of the layered materials; null when the
// graphics layer refused it.
HGrMaterialProgram IModelBuiltinProgram();
