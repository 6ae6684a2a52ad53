// The material test kit: what the driver learns of a material, for tests
// that draw materials through a driver.
#pragma once

#include "engine/gr/grmaterialint.h"
#include "engine/gr/grtexobjint.h"

#include <vector>

#include <cstdint>

namespace grtest {

struct CTestMaterialInfo {
    uint32_t shaderId = 0;
    uint32_t shaderFlags = 0;
    uint32_t textureSetId = 0;
    uint32_t flags = 0;
    uint32_t sortOrder = 0;
};

// The ids and flags a model hands the driver with the material.
inline CTestMaterialInfo InfoOf(HGrMaterial material) {
    CTestMaterialInfo info;
    IGrMaterialGetInfo(IGrMaterialFromHandle(material), &info.shaderId, &info.shaderFlags, &info.textureSetId,
                       &info.flags, &info.sortOrder);
    return info;
}

// Whether two handles name one material: equal definitions made twice
// share their object.
inline bool SameMaterial(HGrMaterial a, HGrMaterial b) {
    return a && b && IGrMaterialFromHandle(a) == IGrMaterialFromHandle(b);
}

// Material files are made anew each time: two are alike when they read the
// same file data with the same textures, transforms and flags.
inline bool SameFileMaterial(HGrMaterial a, HGrMaterial b) {
    if (!a || !b)
        return false;
    const CTestMaterialInfo infoA = InfoOf(a), infoB = InfoOf(b);
    if (infoA.textureSetId != infoB.textureSetId || infoA.flags != infoB.flags ||
        infoA.sortOrder != infoB.sortOrder)
        return false;
    uint32_t flagsA = 0, flagsB = 0, countA = 0, countB = 0, bytesA = 0, bytesB = 0;
    const uint32_t *transformsA = nullptr, *transformsB = nullptr;
    const uint8_t* const chunkA = DdiMaterialGetBinaryShader(infoA.shaderId, AMAT_CHUNK_EFFECT, &flagsA,
                                                             &countA, &transformsA, &bytesA);
    const std::vector<uint32_t> listA(transformsA, transformsA + countA);
    const uint8_t* const chunkB = DdiMaterialGetBinaryShader(infoB.shaderId, AMAT_CHUNK_EFFECT, &flagsB,
                                                             &countB, &transformsB, &bytesB);
    const std::vector<uint32_t> listB(transformsB, transformsB + countB);
    return chunkA && chunkA == chunkB && flagsA == flagsB && listA == listB;
}

// The driver id of a texture's data.
inline uint32_t TextureIdOf(HGrTexture texture) {
    return IGrTextureGetId(IGrTextureFromHandle(texture));
}

} // namespace grtest
