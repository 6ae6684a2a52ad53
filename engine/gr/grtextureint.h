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
