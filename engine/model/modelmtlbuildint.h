// Material construction inside the model system: one material of a model
// geometry made into one graphics-layer material for a key of a material
// set, and the built-in pixel program the sets create.
//
// A binary material names a material file whose textures and transforms the
// geometry gives, or, under a texture effect, the replacement file of the
// effects table. Everything here runs on the models' thread.
#pragma once

#include "engine/model/amet/amet.h"
#include "engine/model/modelmtlbuild.h"

#include "base/rtl/core/handle.h"

#include <cstddef>
#include <cstdint>

class CModelGeometryResource;

// The built-in material files, each of one pass running a pixel program
// over the material's textures in order (t0, t1, t2) with the vertex
// colour v0; the blended ones scale their alpha by the model colour's.
enum : uint32_t {
    MODEL_MTL_FILE_OPAQUE0 = 0, // t0 v0 + t1 sat(2 t0.a - 1), alpha 1
    MODEL_MTL_FILE_OPAQUE1,     // 2 t0 v0 + t1 sat(2 t0.a - 1), alpha 1
    MODEL_MTL_FILE_BLENDED0,    // as opaque 0, alpha sat(2 t0.a) grModelColor.a
    MODEL_MTL_FILE_BLENDED1,    // as opaque 1, alpha sat(2 t0.a) grModelColor.a
    MODEL_MTL_FILE_TRIPLE1,     // 2 t2 (blended 1's colour), its alpha
    MODEL_MTL_FILES,
};
const void* IModelBuiltinMaterialFile(uint32_t file, uint32_t* bytes);

// The built-in pixel program's ps 1.1 token stream and its constant names in
// register order, for GrMaterialProgramCreate.
const void* IModelBuiltinProgramCode(size_t* bytes);
const char* const* IModelBuiltinProgramConstants(uint32_t* count);

// What a set's construction shares between its materials.
struct ModelMtlBuildContext {
    CModelGeometryResource* geometry;
    const HGrTexture* blitTexs;    // MODEL_NUM_TEX_BLITIDS entries, each may be null
    uint32_t texTransformBase;     // the transform index of effect stages
    uint32_t createFlags;          // the set's creation flags, added to the material flags
    const ModelEffectTable* table; // the geometry's effects table; null when it is empty
    // What a material draws with when it cannot be made (a missing effect
    // or effect entry, a name refused): the set's error material, handed
    // out as a duplicate.
    HGrMaterial errorMaterial;
};

// Layered material mtlIndex of the geometry, whose stages start at
// firstStage: for a normal set's key (0 or a packed effect set), the fade
// set's (key 1), the effect-2 set's (key 2) and the mip display's (-1).
// Result flags of the effect are ORed into resultFlags.
HGrMaterial IModelBuildLayeredMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                       uint32_t firstStage, uint32_t key, uint32_t* resultFlags);
HGrMaterial IModelBuildFadeMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                    uint32_t firstStage, uint32_t* resultFlags);
HGrMaterial IModelBuildEffect2Material(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                       uint32_t firstStage);
HGrMaterial IModelBuildMipMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                   uint32_t firstStage);

// Binary material mtlIndex, its stages and bindings starting at firstStage
// and firstBinding, for key; effectEntry receives the effect table's entry
// the material was replaced by (its entry null when none).
HGrMaterial IModelBuildBinaryMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                      uint32_t firstStage, uint32_t firstBinding, uint32_t key,
                                      AmetMaterialEntry* effectEntry);
HGrMaterial IModelBuildMipBinaryMaterial(const ModelMtlBuildContext& context, uint32_t mtlIndex,
                                         uint32_t firstStage, uint32_t firstBinding);
