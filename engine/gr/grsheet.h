// Texture sheets: one large texture shared by many small images.
//
// A caller asks a sheet for a rectangle of some size and gets the sheet's
// texture with the rectangle it may draw into; closing what it got gives the
// rectangle back. Fonts keep their glyph pages in sheets, model impostors
// their rendered images. A request that does not fit is refused quietly.
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrTextureSheet);

// A render-target sheet of dims in ARGB 8888.
HGrTextureSheet GrTextureSheetCreate(const Coord2u& dims);
// Whether a rectangle of dims would be placed now.
bool GrTextureSheetCanAlloc(HGrTextureSheet sheet, const Coord2u& dims);
// True when the rectangles in use cover every texel.
bool GrTextureSheetIsFull(HGrTextureSheet sheet);
// A handle on the sheet's whole texture.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
// Places a rectangle of dims, written out as {left, top, right, bottom}: the
// handle shows the sheet's texture and keeps the rectangle until it is
// closed. Null when the rectangle does not fit now.
HGrTexture GrTextureSheetAllocTexture(HGrTextureSheet sheet, const Coord2u& dims, uint32_t rect[4]);
