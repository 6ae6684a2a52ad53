// Ground-cover clusters: what the map needs of a small model to scatter many
// copies of it in batches of its own, taken out of model files.
//
// A cluster model is one geoset drawn with one material and one texture. Its
// model file must hold exactly that: one geoset, one material without blit
// bytes and, for a layered material, no material flag but
// GR_MATERIAL_DISABLE_CULLING and a first stage that only blends by alpha
// (operation 7, no stage flag but the opaque one). Files that hold anything
// else are logged and give no geoset; the map draws its own in their place.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrGeoset);  // grgeoset.h
HANDLE_DECLARE(HGrTexture); // grtexture.h

// clusterFlags bits.
enum : uint32_t {
    CLUSTER_FLAG_CLASS_1000 = 0x1,    // the geometry's class flags have 0x1000
    CLUSTER_FLAG_MULTITEXTURED = 0x2, // the vertices carry texture coordinates
};

// For each of the fileNameCount model files (UTF-16 paths or archive file-id
// paths): geosets[i] a new handle on the level-0 geoset of its only geoset
// (null for a file that gives no cluster model), textureIndices[i] the
// index of its texture in textures (0 for none) and clusterFlags[i] (left
// as it was for none). textures receives each distinct texture once, as a
// blit source, *textureCount of them; the entries after them, up to
// fileNameCount, are null. The caller closes every handle it receives.
// Every argument must be given and fileNameCount be above 0.
void ModelClusterCreate(uint32_t fileNameCount, const char16_t* const fileNames[], HGrGeoset geosets[],
                        uint32_t* textureCount, uint32_t textureIndices[], HGrTexture textures[],
                        uint32_t clusterFlags[]);
