// Model textures: the texture files a model's materials draw with, named
// relative to the model file, the white texture that stands in for a
// texture that cannot be had, the mip display's recoloured copies, and the
// switch that lets a render-to-texture pass draw models before their
// textures have loaded.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrTexture); // grtexture.h

// The texture of a name that the model file modelFileName gives (a cube
// texture with cube non-zero), loading in the background, with the texture
// layer's flags. A name that the model may not use (a disk file named by an
// archive model, or a path leaving a loose model's folder) is logged and
// gives the white texture.
HGrTexture ModelLoadTexture(const char16_t modelFileName[], const char16_t textureName[], uint32_t cube,
                            uint32_t flags);

// The mip display's copy of a texture: its top level as it is and its
// finer levels tinted red, green, then blue, so that a view shows which
// level each surface samples. White for a file that cannot be loaded or
// is not a compressed power-of-two image. Never null.
HGrTexture MdlTex(const char16_t modelFileName[], const char16_t textureName[]);

// A white 4 x 4 compressed texture of three levels.
HGrTexture ModelCreateDefaultTexture(uint32_t flags);

// Non-zero enable counts one more render-to-texture pass in, zero one out.
// While any is in, every model counts as ready to draw and new materials do
// not wait for their textures.
void ModelSetImmediateTextures(uint32_t enable);
