// 2D textures: made from bits, empty for later edits, as render targets, or
// loaded from image files by name or archive file-id path.
//
// Loading a file shares its image between every user of the same name (in
// any letter case) and mip setting; all unmodifiable users of a file share
// one texture object. Files decode in the background, a little every frame;
// a file that is missing or holds no usable image shows the missing-texture
// placeholder (a white 4 x 4 DXT1 image) and is logged.
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

// A texture of format (< GR_FORMATS, not paletted) with levels levels of
// bits (dims at least 4 x 4 and powers of two). With
// GR_TEXTURE_TRANSFER_OWNERSHIP the texture takes the bits over (a block
// that is not image memory of exactly that image is copied and freed).
HGrTexture GrTextureCreate(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                           uint32_t flags);
// A modifiable texture without bits yet; a level count needs
// GR_TEXTURE_FORCE_MIP_LEVELS.
HGrTexture GrTextureCreateEmpty(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t flags);
// A render target of one level, ARGB 8888 with alpha, else XRGB 8888.
HGrTexture GrTextureCreateRenderTarget(const Coord2u& dims, bool withAlpha);
// The same of any format; option sets the driver's flag 0x200.
HGrTexture GrTextureCreateRenderTargetFormat(const Coord2u& dims, uint32_t format, bool option);
// A texture of an image file or of a file-id path of the default archive.
HGrTexture GrTextureCreateFromFile(const char16_t filename[], uint32_t flags);
// The image files still loading (an archive file that has not arrived
// included): while it is not 0, models waiting for their textures may still
// appear.
uint32_t GrTextureGetPendingLoadCount();
// A render target takes new dims and format; the driver builds it anew.
void GrTextureResizeRenderTarget(HGrTexture texture, const Coord2u& dims, uint32_t format);

// Driver callbacks (slots 31 and 32). DdiTextureBlt copies one level into
// the driver's memory; a texture without bits gives the placeholder block.
void DdiTextureBlt(uint32_t textureId, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level);
// Copies sourceRect {left, top, right, bottom} of levels levels to destPos
// {x, y} of the driver's levels of destDims {width, height}; a dead id
// copies nothing.
void DdiTextureBltLevels(uint32_t textureId, void* const destBits[], uint32_t destFormat,
                         const uint32_t destPos[2], const uint32_t destDims[2], const uint32_t destPitches[],
                         const uint32_t sourceRect[4], uint32_t levels);

// Edits of textures made with GR_TEXTURE_ENABLE_MODIFICATION. An edit runs
// at once when the texture is loaded, has nothing queued and the frame's
// edit budget is not spent; otherwise it waits in the texture's queue and
// runs at the end of a later frame, in the order of queuing. Editing one of
// several handles of shared data first gives it a copy of its own.
constexpr uint32_t GR_TEXTURE_MODIFY_BUDGET = 60;

// Copies sourceRect {left, top, right, bottom} of source's level levelOffset
// to destPos of dest (cut at both edges); bit 0 of bltFlags makes the blit
// count against the budget.
void GrTextureBltRect(HGrTexture dest, const Coord2u& destPos, HGrTexture source,
                      const uint32_t sourceRect[4], uint32_t levelOffset, uint32_t bltFlags);
// The whole source at destPos.
void GrTextureBlt(HGrTexture dest, const Coord2u& destPos, HGrTexture source, uint32_t bltFlags);
// A colour adjustment of every level; 0, 1, 0, 1, 1 changes nothing.
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                     float value);
// Gives the texture count more mip levels below its smallest (as far as
// its chain goes), each filtered from the one above: a texture drawn into
// at one size then shows it smaller as well.
void GrTextureAddLevel(HGrTexture texture, uint32_t count);
// Drops the largest level; with reupload the driver rebuilds its copy.
void GrTextureRemoveLevel(HGrTexture texture, bool reupload);
// The image library's unpack of the texture's format (selector 0 or 1) over
// every level.
void GrTextureUnpack(HGrTexture texture, uint32_t selector);
// The alpha (0 to 255) of a DXT5 texture at uv (0 to 1) on level (the last
// level when beyond it); finishes the texture's load and edits first.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const Coord2f& uv, uint32_t level);
// GR_TEXTURE_MODIFY_BUDGET units of edits per frame when enabled, else no limit.
void GrTextureSetModifyBudget(bool enable);
