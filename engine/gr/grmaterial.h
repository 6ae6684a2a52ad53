// Materials: how a submodel is shaded. Callers make them from texture
// handles and plain arrays (layers, explicit passes, shader programs) or from
// a material file by name, archive file-id path or bytes in memory, and get
// an HGrMaterial. Identical definitions share their objects, so creating the
// same material twice yields the same material and the driver builds each
// shader once. Closed with HandleClose.
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrMaterialProgram);

// Sort orders (the sort group a material is drawn in): 0 lets the material
// choose one from its flags and translucency.
enum : uint32_t {
    GR_SORT_DEFAULT = 0,
    GR_SORTS = 17,
};

// Material flags (the flags argument of the creators), as far as callers
// choose them by name.
enum : uint32_t {
    GR_MATERIAL_WAIT_TEXTURES = 0x2,       // GrMaterialIsReady waits for the textures
    GR_MATERIAL_DISABLE_CULLING = 0x80,    // drawn without face culling
    GR_MATERIAL_CULL_CLOCKWISE = 0x200000, // (without 0x80) the other winding is culled
};

// Program kinds of GrMaterialProgramCreate.
enum : uint32_t {
    GR_PROGRAM_PIXEL = 0,
    GR_PROGRAM_VERTEX = 1, // any value but 0
};

// Texture layers combined one after another by texOp[] (GR_TEXOP_...). A
// layer of texOp GR_TEXOP_LOAD above the first one replaces everything
// below it, so those layers are dropped. texFlags, texArray and texTransform
// may be null (zero, texture set 0, no transform).
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture textures[], const uint32_t texOp[],
                             const uint32_t texFlags[], const int32_t texArray[],
                             const int32_t texTransform[], uint32_t flags, uint32_t sortOrder);
// Explicit passes: stageCount[p] stages each, then the pass blends with the
// frame by bufferOp[p]. textures[] may hold null entries (stages without
// texture).
HGrMaterial GrMaterialCreateMultiPass(uint32_t passCount, const uint32_t bufferOp[],
                                      const uint32_t stageCount[], uint32_t stageTotalCount,
                                      const uint32_t argFlags[], const HGrTexture textures[],
                                      const uint32_t texColorOp[], const uint32_t texAlphaOp[],
                                      const uint32_t texFlags[], const int32_t texArray[],
                                      const int32_t texTransform[], uint32_t flags, uint32_t sortOrder);
// Passes that run shader programs: textureCount[p] textures each (textures[]
// holds them all in pass order), blended with the frame by frameBlend[p].
// vertexProgram may be null, and so may its entries.
HGrMaterial GrMaterialCreateProgram(uint32_t passCount, const HGrMaterialProgram pixelProgram[],
                                    const HGrMaterialProgram vertexProgram[], const uint32_t textureCount[],
                                    const HGrTexture textures[], const uint32_t texFlags[],
                                    const int32_t texArray[], const int32_t texTransform[],
                                    const uint32_t frameBlend[], uint32_t flags, uint32_t sortOrder);
// A precompiled material of a material file (a path or an archive file-id
// path). The file loads in the background; a file that is not there yet in
// the archive is waited for.
HGrMaterial GrMaterialCreateFromFile(const char16_t filename[], uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags);
// The same from the bytes of a material file in memory (copied at once).
HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* data, uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags);
// Whether a layer's texture flags (GR_TEXFLAG_...) are a combination the
// creators take: they assert on any other, so flags from outside data are
// checked first.
bool GrMaterialCheckTexFlags(uint32_t flags);
// Valid, and with GR_MATERIAL_WAIT_TEXTURES every texture loaded.
bool GrMaterialIsReady(HGrMaterial material);

// A shader program: a Direct3D 9 token stream of bytes bytes and the names
// of its constants. Equal programs (kind and bytes) share one object, which
// keeps the names it was first made with.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t bytes, const void* data,
                                           uint32_t constantCount, const char* const constants[]);

// A file's name as messages show it: "%#08x" of the file id for an archive
// file-id path, else a copy of the path. The caller frees it (MemFree).
char16_t* GrNameFromFile(const char16_t filename[]);

// Driver callbacks (slots 0, 23, 26, 27, 28, 29).
void DdiTextureSetGet(uint32_t textureSetId, uint32_t* count, const uint32_t** textureIds);
bool DdiMaterialGetPassState(uint32_t shaderId, uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                             uint32_t* shaderFlags, bool* isLastPass);
const uint8_t* DdiMaterialGetBinaryShader(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                          uint32_t* texTransformCount, const uint32_t** texTransforms,
                                          uint32_t* chunkBytes);
void DdiPixelProgramGetData(uint32_t programId, uint32_t* bytes, const void** data, uint32_t* constantCount,
                            const char* const** constantNames);
void DdiVertexProgramGetData(uint32_t programId, uint32_t* bytes, const void** data, uint32_t* constantCount,
                             const char* const** constantNames);
bool DdiMaterialIsBinary(uint32_t shaderId);
