// Cube textures: six square faces of one size and format, for environment
// maps. They share the texture objects, the driver ids and the driver's
// texture queries with 2D textures, but are read only: made once from bits
// or from an image file (a DDS cube map, by name or archive file-id path),
// never edited.
//
// Loading a file shares its image between every user of the same name (in
// any letter case) and mip setting. Files decode in the background, a little
// every frame; until then, and for good when the file is missing or holds
// no usable cube map (logged), every face shows the missing-texture
// placeholder (a white 4 x 4 DXT1 image).
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrTextureCube);

// A cube texture of format (< GR_FORMATS, not paletted) with levels levels
// of each face: bits[face][level], dims a face's, at least 4 x 4 and powers
// of two. Flags as for 2D textures, without GR_TEXTURE_ENABLE_MODIFICATION.
// With GR_TEXTURE_TRANSFER_OWNERSHIP the texture takes over bits, which must
// then be cube memory of the image library (a block laid out otherwise is
// copied and freed); without it the faces are copied.
HGrTextureCube GrTextureCubeCreate(void** const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                                   uint32_t flags);
// A cube texture of an image file or of a file-id path of the default
// archive; flags as above, without GR_TEXTURE_CURSOR and
// GR_TEXTURE_TRANSFER_OWNERSHIP.
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t filename[], uint32_t flags);

// Driver callback (slot 33): copies level of face (0 to 5) into the
// driver's memory of a format and pitch. A texture without bits gives the
// placeholder block, at most 4 x 4.
void DdiTextureCubeBlt(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level);
