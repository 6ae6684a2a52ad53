// Texture handles and the texture queries of the driver.
//
// An HGrTexture names a small texture object, not the pixels: several
// objects may show one texture data (the image and its driver id), and an
// object about to edit shared data takes a private copy first. Duplicating
// the handle of a modifiable texture therefore gives a second object, so
// that edits through one handle never show through the other.
//
// The driver asks about a texture by its driver id through the callbacks
// below (slots 30 and 34 to 37 of DdiCallbacks).
#pragma once

#include "engine/gr/grddi.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrTexture);

// Texture flags: one word given at creation.
enum : uint32_t {
    GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1,   // creation only: the caller hands its bits over
    GR_TEXTURE_BLIT_SOURCE = 0x2,          // keep the system copy: the texture is a blit source
    GR_TEXTURE_CURSOR = 0x4,               // a 32 x 32 cursor image of one level
    GR_TEXTURE_FULL_DETAIL = 0x10,         // the driver never lowers its level of detail
    GR_TEXTURE_NO_MIPMAPS = 0x20,          // one level only
    GR_TEXTURE_ENABLE_MODIFICATION = 0x40, // may be edited; edits copy shared data first
    GR_TEXTURE_FORCE_MIP_LEVELS = 0x100,   // keep the caller's level count
    // 0x8, 0x80 and 0x200 go to the driver unchanged; DDI_TEXTURE_RENDER_TARGET
    // and DDI_TEXTURE_TRANSFER_DEVICE (grddi.h) complete the word.
};

// A second handle on the texture. For a modifiable texture it names a new
// texture object on the same data; otherwise the same object.
HGrTexture GrTextureCreateHandle(HGrTexture texture);

// Driver callbacks; a dead id (except for DdiTextureIsValid) is fatal.
void DdiTextureReleaseBits(uint32_t textureId);
void DdiTextureGetDims(uint32_t textureId, DdiDims* dims, uint32_t* levels, uint32_t* flags);
bool DdiTextureGetFormat(uint32_t textureId, uint32_t request, uint32_t* format, uint32_t* bitsPerPixel);
uint32_t DdiTextureGetType(uint32_t textureId);
bool DdiTextureIsValid(uint32_t textureId);
