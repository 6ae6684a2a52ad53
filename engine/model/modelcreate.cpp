// Creating model instances.
//
// Creation never fails: whatever the file holds, the instance is built (a
// placeholder when the file gave no valid model) and gets its handle, so
// that the callers need no path for a missing model.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelload.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/file.h"

#include <new>

HModel ModelCreate(const char16_t fileName[], const Coord3f* position, uint32_t flags,
                   const HGrTexture blitTextures[]) {
    ASSERTMSG(fileName, "fileName");
    ASSERT(position);
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    HFile file = nullptr;
    ModelLoadFile(fileName, &geometry, &skeleton, &file);
    const HModel model = IModelCreateInstance(skeleton, geometry, flags, position, blitTextures);
    if (file)
        FileClose(file);
    return model;
}

HModel IModelCreateInstance(CModelSkeletonResource* skeleton, CModelGeometryResource* geometry,
                            uint32_t flags, const Coord3f* position, const HGrTexture blitTextures[]) {
    // Instances live in zero-filled blocks: the record's members start at 0.
    CModel* model = new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(skeleton, geometry, flags, position);
    if (blitTextures) {
        for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
            if (blitTextures[i])
                model->m_blitTextures[i] = (HGrTexture)HandleDuplicate((HHandle)blitTextures[i]);
        }
    }
    model->Build();
    return (HModel)HandleCreate(model, MODEL_HANDLE_TYPE, MODEL_HANDLE_KEY, nullptr, nullptr);
}

HModel ModelCreateSimple(const char16_t fileName[], const Coord3f* position) {
    return ModelCreate(fileName, position, 0, nullptr);
}
