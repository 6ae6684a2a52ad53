// Material data as the layer reads it: the header checks, the chunk walk,
// "GRMT" and "GRSN", and the pass requests the driver makes of a precompiled
// material built from the bytes, with the room it offers taken from the
// data. Whatever the bytes, nothing is read outside them and nothing fails
// but as a result (the default pass).

#include "engine/gr/grmaterialint.h"

#include <cstddef>
#include <cstdint>

namespace {

// Touches every byte handed out, so that the sanitiser sees the range.
uint32_t Touch(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

void RequestPasses(uint32_t shaderId, uint32_t room) {
    uint32_t passStates[8] = {};
    DdiStageDef stageDefs[8] = {};
    for (uint32_t pass = 0; pass < 8; ++pass) {
        passStates[pass] = room;
        uint32_t shaderFlags = 0;
        bool isLastPass = false;
        if (!DdiMaterialGetPassState(shaderId, pass, passStates, stageDefs, &shaderFlags, &isLastPass))
            return;
        if (passStates[pass] > room || passStates[pass] < 1)
            __builtin_trap();
        if (isLastPass)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const uint32_t bytes = (uint32_t)size;
    IGrMaterialCheckFile(data, bytes);
    volatile uint32_t sink = 0;
    for (const uint32_t id : {AMAT_CHUNK_HEADER, AMAT_CHUNK_LAYERS, AMAT_CHUNK_EFFECT}) {
        uint32_t chunkBytes = 0;
        const uint8_t* const chunk = IGrMaterialFindChunk(data, bytes, id, &chunkBytes);
        if (chunk)
            sink = sink + Touch(chunk, chunkBytes);
    }
    IGrMaterialHeader header;
    IGrMaterialReadHeader(data, bytes, &header);
    IGrMaterialLayers layers;
    IGrMaterialReadLayers(data, bytes, &layers);
    if (!size)
        return 0;

    const uint32_t transforms[3] = {7, 8, 9};
    const HGrMaterial material = GrMaterialCreateFromData(bytes, data, 0, nullptr, 3, transforms, 0);
    uint32_t shaderId = 0, shaderFlags = 0, textureSetId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetInfo(IGrMaterialFromHandle(material), &shaderId, &shaderFlags, &textureSetId, &flags,
                       &sortOrder);
    RequestPasses(shaderId, 2 + data[size - 1] % 6);
    uint32_t transformCount = 0, chunkBytes = 0;
    const uint32_t* transformList = nullptr;
    const uint8_t* const effect = DdiMaterialGetBinaryShader(shaderId, AMAT_CHUNK_EFFECT, &shaderFlags,
                                                             &transformCount, &transformList, &chunkBytes);
    if (effect)
        sink = sink + Touch(effect, chunkBytes);
    HandleClose((HHandle)material);
    return 0;
}
