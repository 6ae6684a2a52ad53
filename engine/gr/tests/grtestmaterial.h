// The material test kit: what the driver learns of a material, for tests
// that draw materials through a driver.
#pragma once

#include "engine/gr/grmaterialint.h"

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

} // namespace grtest
