// The 2D texture store's entry points for the rest of the graphics layer.
#pragma once

#include "engine/gr/grtexobjint.h"
#include "engine/gr/grtexture.h"

// GrTextureCreate returning the texture object with one reference.
CIGrTexture* IGrTextureCreate(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                              uint32_t flags);
// Starts a frame's edit budget.
void IGrTextureResetBudget();
// The end-of-frame work: background loads a little at a time.
void IGrTextureProcessFrame();
// Sends every dirty rectangle gathered since the last flush to the devices.
void IGrTextureFlushDirty();
// The live 2D texture data.
uint32_t IGrTextureGetLiveCount();

// Edits the layer makes of its own modifiable textures. Like the public
// edits they run at once when nothing holds them back, else queue behind the
// texture's other edits; the colour edits count one unit against the frame's
// budget, level changes and flips none.
enum : uint32_t {
    GR_TEXTURE_FLIP_HORIZONTAL = 0x1, // left and right exchanged
    GR_TEXTURE_FLIP_VERTICAL = 0x2,   // top and bottom exchanged
};
// A new largest level: bits hold one level of format (the texture's) and
// dims, which halve to the texture's dims. The bits are copied; the driver
// rebuilds its copy.
void IGrTextureAddLevel(CIGrTexture* texture, uint32_t format, const Coord2u& dims, const void* bits);
// Brightness per colour channel and one contrast over every level: a channel
// becomes contrast x (old - 128) + 128 + 256 x brightness; 0, 0, 0, 1
// changes nothing.
void IGrTextureAdjustRgb(CIGrTexture* texture, float red, float green, float blue, float contrast);
// Mirrors every level by GR_TEXTURE_FLIP_* flags.
void IGrTextureFlip(CIGrTexture* texture, uint32_t flags);
// Multiplies the colour channels of every level.
void IGrTextureScaleRgb(CIGrTexture* texture, float red, float green, float blue);
