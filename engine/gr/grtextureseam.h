// What the tests of the modules above the graphics layer see of the texture
// edits they ask for, when the textures they hand over are stand-ins. The
// program never calls this.
#pragma once

#include "engine/gr/grtexobj.h"

#include <cstdint>

// Receives every colour adjustment (brightness, contrast, hue, saturation,
// value) before it is queued; returning false keeps the edit from running.
using IGrTextureAdjustProc = bool (*)(void* param, HGrTexture texture, const float values[5]);
// Null, as in the program: edits run unobserved.
void IGrTextureSetAdjustProc(IGrTextureAdjustProc proc, void* param);
