// A skeleton's first extent and impostor distance as a file may give them
// (any floats): a camera the model takes for pictures has a finite window
// of some size in front of the eye, and the quad made from it has finite
// corners; a camera it refuses leaves the model without an impostor. The
// rectangle size is always one of the three sizes.

#include "engine/model/modelimpint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16)
        return 0;
    const ModelExtent extent = {ByteLoadLeF32(data), ByteLoadLeF32(data + 4), ByteLoadLeF32(data + 8)};
    const float distance = ByteLoadLeF32(data + 12);
    uint32_t width = 0;
    uint32_t height = 0;
    IModelImpostorPictureSize(extent, &width, &height);
    ASSERT(width == MODEL_IMPOSTOR_PICTURE_EDGE || width == MODEL_IMPOSTOR_PICTURE_EDGE / 2);
    ASSERT(height == MODEL_IMPOSTOR_PICTURE_EDGE || height == MODEL_IMPOSTOR_PICTURE_EDGE / 2);
    ASSERT(width == MODEL_IMPOSTOR_PICTURE_EDGE || height == MODEL_IMPOSTOR_PICTURE_EDGE);
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return 0;
    const ModelImpostorCamera camera = IModelImpostorCameraOf(extent, distance);
    if (!IModelImpostorCameraUsable(camera, extent, distance))
        return 0;
    ASSERT(camera.nearDistance > 0.0f);
    ASSERT(camera.window[2] > camera.window[0] && camera.window[3] > camera.window[1]);
    float vertices[4][5];
    IModelImpostorQuadVertices(camera, extent, distance, vertices);
    for (const auto& vertex : vertices) {
        for (const float value : vertex)
            ASSERT(std::isfinite(value));
    }
    return 0;
}
