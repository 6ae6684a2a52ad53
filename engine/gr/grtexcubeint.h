// The cube texture store's entry points for the rest of the graphics layer.
#pragma once

#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexobjint.h"

// Cube memory faces (imgmem.h) and what the loader does per frame.
constexpr uint32_t GR_TEXTURE_CUBE_FACES = 6;
constexpr uint32_t GR_TEXTURE_CUBE_LOAD_POLL_FRAMES = 10;
constexpr uint32_t GR_TEXTURE_CUBE_LOAD_BYTES_PER_FRAME = 0x10000;

// The texture object of a cube handle; a null handle asserts.
CIGrTexture* IGrTextureCubeFromHandle(HGrTextureCube texture);
// The end-of-frame work: pending files are tried, each at most once every
// GR_TEXTURE_CUBE_LOAD_POLL_FRAMES frames, until the frame has decoded
// GR_TEXTURE_CUBE_LOAD_BYTES_PER_FRAME bytes of files.
void IGrTextureCubeProcessFrame();
// The live cube texture data.
uint32_t IGrTextureCubeGetLiveCount();
// The file records still waiting for their file to be decoded.
uint32_t IGrTextureCubeGetPendingCount();
