// Model textures inside the model system: the textures a geometry loads
// once for all its instances, and the calls the build, the material sets
// and the tests make of them.
#pragma once

#include "engine/model/model.h"
#include "engine/model/modeltex.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

class CModel;
class CModelGeometryResource;

// The textures a geometry holds, each null until a stage first needs it.
// The geometry's reset closes them.
struct ModelGeomTextures {
    uint32_t nameCount;                          // the geometry's texture names when the arrays were made
    HGrTexture* baseTexs;                        // per name: stages without an instance blit texture
    HGrTexture* mipTexs;                         // per name: the mip display's copies
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS];  // the geometry's own texture of each blit id
    HGrTexture blitTexs2[MODEL_NUM_TEX_BLITIDS]; // the second texture of a blit id
};

// Closes every texture and frees the arrays; the record is empty again.
void IModelGeomTexturesClear(ModelGeomTextures* textures);

// The file a texture name of the model file means, in resolved (chars
// units). A loose model's relative name joins its folder, as a full path in
// its own letter case, and must stay inside it; an archive model names textures by
// file id only; any other name is used as it stands. False, logged, for a
// name refused or too long.
bool IModelTexResolveName(const char16_t modelFileName[], const char16_t textureName[], char16_t resolved[],
                          unsigned chars);
// The same rule for any file a model names; kind ("texture", "material")
// names the file in the log line.
bool IModelResolveFileName(const char16_t modelFileName[], const char16_t name[], const char kind[],
                           char16_t resolved[], unsigned chars);

// Loads the textures the geometry's stages use: a base texture per name
// that a stage without a blit id uses, and, for a stage with blit id b
// whose instance slot blitTexs[b] is empty, the geometry's texture of that
// id (with its second one when the stage asks) and a new handle on it in
// the slot. mtlMode is the instance's MODEL_FLAG_MTL_MODE bit. With bit 0
// of instanceFlags the instance's creator supplies the blit textures: an
// empty slot then gets the white texture, logged.
void IModelLoadTextures(CModelGeometryResource* geometry, uint32_t mtlMode, HGrTexture blitTexs[],
                        uint32_t instanceFlags);

// The geometry's textures by name index and by blit id; null when not
// loaded.
HGrTexture IModelGetBaseTexture(const CModelGeometryResource* geometry, uint32_t nameIndex);
HGrTexture IModelGetBlitTexture(const CModelGeometryResource* geometry, uint32_t blitId, bool second);
// The mip display's copy of name nameIndex, made on first use.
HGrTexture IModelGetMipTexture(CModelGeometryResource* geometry, uint32_t nameIndex);

// Tints levels 1 to levels - 1 of a DXT1, DXT3 or DXT5 image (bits per
// level) of dims: red, green, then blue. Level 0 keeps its colours.
void IModelTexTintLevels(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels);

// Tints a decoded image for the mip display: the levels the texture keeps
// (those walked down to the narrower side, at most the levels the file
// filled), or 0, with bits untouched, for an image the display cannot use
// (logged when its dimensions are wrong). name is the file's, for the log.
uint32_t IModelTexPrepareMips(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                              const char16_t name[]);

// The immediate-texture counter.
int32_t IModelGetImmediateTextures();

// Hears every texture file a model loads (the resolved name, the cube word
// and the flags); for tools and tests. Null hears nothing.
using ModelTexLoadObserver = void (*)(void* context, const char16_t name[], uint32_t cube, uint32_t flags);
void IModelTexSetLoadObserver(ModelTexLoadObserver observer, void* context);
