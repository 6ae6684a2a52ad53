// Impostor pictures: the camera a set's pictures are rendered with, the
// quad that shows them, and the rendering of one picture into its
// rectangle of a sheet.
//
// A picture is a temporary instance of the set's model, posed by a fixed
// sequence, rendered from the picture's eye into the rectangle with fog off
// and the debug views off, then shown through the built-in picture
// material. Everything the rendering changes on the device (render target,
// viewport, fog, debug mode, projection and view) is put back before it
// returns, so that it may run in the middle of the frame's model updates.

#include "engine/model/modelimpint.h"

#include "engine/model/mdlskeleton.h"
#include "engine/model/modelres.h"
#include "engine/model/modelupdateint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The pose the pictures show.
constexpr uint32_t IMP_PICTURE_SEQUENCE = 0x8985FC36;
// Creation flags of the temporary instance: no impostor, no sounds, full
// detail, textures checked once; with the render flag as the model has it.
constexpr uint32_t IMP_PICTURE_FLAGS = 0x36;
constexpr uint32_t IMP_PICTURE_FLAGS_RENDER = 0x76;
static_assert(IMP_PICTURE_FLAGS ==
              (MODEL_FLAG_NO_IMPOSTOR | MODEL_FLAG_NO_SOUNDS | MODEL_FLAG_INHERIT | MODEL_FLAG_OPT20));
static_assert(IMP_PICTURE_FLAGS_RENDER == (IMP_PICTURE_FLAGS | MODEL_FLAG_IMPOSTOR_OPT));
// The texture effect of the picture's effect pass.
constexpr uint32_t IMP_PICTURE_EFFECT = 2;
constexpr uint32_t IMP_DEBUG_OVERLAY = 1;
// The pictures' far plane lies this far beyond the farthest corner of the
// extent box: the window is given on the near plane, the projection wants
// it on the far one.
constexpr float IMP_FAR_MARGIN = 2.0f;

constexpr Coord3f IMP_DEFAULT_UP = {0.0f, 0.0f, -1.0f};

void INormalise3(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (uint32_t axis = 0; axis < 3; ++axis)
        v[axis] /= length;
}

// The look-at of every set's camera: from the reach and height of the eye
// toward the model's middle, in the model's frame.
void ICameraView(float distance, GrMatrix* view) {
    const float eye[3] = {distance * MODEL_IMPOSTOR_EYE_REACH, 0.0f, -MODEL_IMPOSTOR_EYE_HEIGHT};
    float forward[3] = {-eye[0], 0.0f, -MODEL_IMPOSTOR_TARGET_HEIGHT - eye[2]};
    INormalise3(forward);
    const float up[3] = {IMP_DEFAULT_UP.x, IMP_DEFAULT_UP.y, IMP_DEFAULT_UP.z};
    GrMatrixLookAt(view, eye, forward, up);
}

// The eight corners of the extent box.
void IExtentCorners(const ModelExtent& extent, float corners[8][3]) {
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i][0] = (i & 1) ? extent.radius : -extent.radius;
        corners[i][1] = (i & 2) ? extent.radius : -extent.radius;
        corners[i][2] = (i & 4) ? -extent.bottom : -extent.top;
    }
}

float IDepthOf(const GrMatrix& view, const float point[3]) {
    return view.m[2][0] * point[0] + view.m[2][1] * point[1] + view.m[2][2] * point[2] + view.m[2][3];
}

// The farthest depth of the extent box from the set's camera.
float IFarDepth(const ModelExtent& extent, float distance) {
    GrMatrix view;
    ICameraView(distance, &view);
    float corners[8][3];
    IExtentCorners(extent, corners);
    float farthest = 0.0f;
    for (const float* corner : corners)
        farthest = std::max(farthest, IDepthOf(view, corner));
    return farthest;
}

// Restores on destruction what the rendering changes on the device.
class CPictureState {
public:
    CPictureState() : m_debugMode(GrDeviceGetDebugMode(nullptr)) {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
    }
    ~CPictureState() {
        if (m_target) {
            GrDeviceSetRenderTarget(nullptr, nullptr, true);
            const GrViewport whole = {0.0f, 0.0f, 1.0f, 1.0f};
            GrDeviceSetViewport(nullptr, &whole);
            GrDevicePopFog(nullptr);
            if (m_debugMode != IMP_DEBUG_OVERLAY && m_debugMode)
                GrDeviceSetDebugMode(nullptr, m_debugMode);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    CPictureState(const CPictureState&) = delete;
    CPictureState& operator=(const CPictureState&) = delete;

    // Draws into the picture's rectangle from here on, cleared, with fog
    // and the debug views off.
    void Target(const ModelImpostorTarget& target) {
        // A target is set outside a sub-frame: what the frame queued so far
        // is drawn first.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target.renderTarget, true);
        m_target = true;
        GrDevicePushFog(nullptr);
        const uint32_t black = 0;
        GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
        GrDeviceSetFogHeight(nullptr, 0.0f, 0.0f);
        if (m_debugMode != IMP_DEBUG_OVERLAY && m_debugMode)
            GrDeviceSetDebugMode(nullptr, 0);
        const GrViewport rectangle = {target.uMin, target.vMin, target.uMax, target.vMax};
        GrDeviceSetViewport(nullptr, &rectangle);
        const uint32_t clear = 0;
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    }

private:
    const uint32_t m_debugMode;
    bool m_target = false;
};

// The temporary instance's graphics models, bound to the picture's camera.
void IGather(HModel model, TArray<HGrModel>* grModels) {
    grModels->Clear();
    ModelUpdate(model, 0.0f, grModels, 0);
    if (grModels->Count())
        GrModelsAttachFrustum(grModels->Count(), grModels->Data());
}

} // namespace

ModelImpostorCamera IModelImpostorCameraOf(const ModelExtent& extent, float distance) {
    GrMatrix view;
    ICameraView(distance, &view);
    float corners[8][3];
    IExtentCorners(extent, corners);
    float depth[8];
    float nearDepth = INFINITY;
    for (uint32_t i = 0; i < 8; ++i) {
        depth[i] = IDepthOf(view, corners[i]);
        nearDepth = std::min(nearDepth, depth[i]);
    }
    ModelImpostorCamera camera = {{INFINITY, INFINITY, -INFINITY, -INFINITY}, nearDepth};
    for (uint32_t i = 0; i < 8; ++i) {
        const float* const p = corners[i];
        const float x = view.m[0][0] * p[0] + view.m[0][1] * p[1] + view.m[0][2] * p[2] + view.m[0][3];
        const float y = view.m[1][0] * p[0] + view.m[1][1] * p[1] + view.m[1][2] * p[2] + view.m[1][3];
        const float px = x * nearDepth / depth[i];
        const float py = y * nearDepth / depth[i];
        camera.window[0] = std::min(camera.window[0], px);
        camera.window[1] = std::min(camera.window[1], py);
        camera.window[2] = std::max(camera.window[2], px);
        camera.window[3] = std::max(camera.window[3], py);
    }
    return camera;
}

bool IModelImpostorCameraUsable(const ModelImpostorCamera& camera, const ModelExtent& extent,
                                float distance) {
    for (const float value : camera.window) {
        if (!std::isfinite(value))
            return false;
    }
    const float width = camera.window[2] - camera.window[0];
    const float height = camera.window[3] - camera.window[1];
    if (!std::isfinite(camera.nearDistance) || !(camera.nearDistance > 0.0f) || !(width > 0.0f) ||
        !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    // The quad's corners and the pictures' projection must come out finite
    // too: far extents scale them past the float range.
    float vertices[4][5];
    IModelImpostorQuadVertices(camera, extent, distance, vertices);
    for (const auto& vertex : vertices) {
        for (const float value : vertex) {
            if (!std::isfinite(value))
                return false;
        }
    }
    const float far = IMP_FAR_MARGIN * IFarDepth(extent, distance);
    const float reach = far / camera.nearDistance;
    return std::isfinite(far) && std::isfinite(reach) && std::isfinite(reach * width) &&
           std::isfinite(reach * height) && std::isfinite(reach * camera.window[0]) &&
           std::isfinite(reach * camera.window[1]) && std::isfinite(reach * camera.window[2]) &&
           std::isfinite(reach * camera.window[3]);
}

void IModelImpostorQuadVertices(const ModelImpostorCamera& camera, const ModelExtent& extent, float distance,
                                float vertices[4][5]) {
    const float k = distance * MODEL_IMPOSTOR_EYE_REACH / camera.nearDistance;
    const float c = -(extent.top + extent.bottom) / 2.0f;
    const float h = k * (camera.window[3] - camera.window[1]) / 2.0f;
    const float xMin = k * camera.window[0];
    const float xMax = k * camera.window[2];
    const float rows[4][5] = {
        {xMin, 0.0f, c - h, 1.0f, 1.0f},
        {xMax, 0.0f, c - h, 0.0f, 1.0f},
        {xMin, 0.0f, c + h, 1.0f, 0.0f},
        {xMax, 0.0f, c + h, 0.0f, 0.0f},
    };
    for (uint32_t vertex = 0; vertex < 4; ++vertex) {
        for (uint32_t field = 0; field < 5; ++field)
            vertices[vertex][field] = rows[vertex][field];
    }
}

bool IModelImpostorRenderPicture(uint32_t targetId, uint32_t angle) {
    const ModelImpostorTargetSet* const set = IModelImpostorSet(targetId);
    ASSERTMSG(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    ModelImpostorTarget& target = IModelImpostorSet(targetId)->targets[angle];
    ASSERTMSG(target.status != IMP_STATUS_NOT_AVAILABLE,
              "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    ASSERTMSG(!target.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");

    const Coord3f position = {set->position[0], set->position[1], set->position[2]};
    const Coord3f forward = {set->forward[0], set->forward[1], 0.0f};
    const uint32_t flags = set->renderFlag ? IMP_PICTURE_FLAGS_RENDER : IMP_PICTURE_FLAGS;
    const HModel model = IModelCreateInstance(set->skel, set->geom, flags, &position, nullptr);
    // The creation flags take the textures as checked; a picture is kept
    // until its rectangle is given up, so it waits for the textures rather
    // than show the model without them.
    IModelGet(model)->m_updateFlags &= ~MODEL_STATE_TEXTURES_READY;
    ModelSetPosition(model, &position, &forward, &IMP_DEFAULT_UP);
    ModelPlaySequence(model, IMP_PICTURE_SEQUENCE, MODEL_PLAY_NO_BLEND);
    const bool effectPass =
        ((uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MODEL_IMPOSTOR_CAPS_PIXEL_PROGRAMS) != 0;
    if (effectPass && set->orderFlag)
        ModelAddEffect(model, IMP_PICTURE_EFFECT);

    bool drawn = false;
    {
        CPictureState state;
        const float distance = set->skel->m_skel.m_cullDistance;
        const float far = IMP_FAR_MARGIN * IFarDepth(set->skel->m_skel.m_extents[0], distance);
        const float reach = far / set->camera.nearDistance;
        const float window[4] = {set->camera.window[0] * reach, set->camera.window[1] * reach,
                                 set->camera.window[2] * reach, set->camera.window[3] * reach};
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, window, far);
        const float target3[3] = {position.x, position.y, position.z - MODEL_IMPOSTOR_TARGET_HEIGHT};
        const float up[3] = {IMP_DEFAULT_UP.x, IMP_DEFAULT_UP.y, IMP_DEFAULT_UP.z};
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, target.eye, target3, up);

        TArray<HGrModel> grModels;
        IGather(model, &grModels);
        // A model whose textures are still loading draws nothing: there is
        // no picture of it yet, and it is drawn as a model meanwhile.
        if (grModels.Count()) {
            state.Target(target);
            GrDeviceRenderModels(nullptr, grModels.Count(), grModels.Data(), 0);
            // The first pass's models are frozen until it is drawn: the
            // effect changes their materials.
            GrDeviceFlush(nullptr);
            if (effectPass && !set->orderFlag && ModelAddEffect(model, IMP_PICTURE_EFFECT)) {
                IGather(model, &grModels);
                if (grModels.Count())
                    GrDeviceRenderModels(nullptr, grModels.Count(), grModels.Data(), 0);
            }
            drawn = true;
        }
    }
    HandleClose((HHandle)model);
    if (!drawn) {
        LogPrintA(3, "ModelImpostor: set %u angle %u has nothing to draw yet", targetId, angle);
        return false;
    }
    uint32_t bytes = 0;
    const uint8_t* const data = IModelImpostorPictureMaterial(&bytes);
    const uint32_t transform = 0;
    target.mtl = GrMaterialCreateFromData(bytes, data, 1, &target.renderTarget, 1, &transform,
                                          GR_MATERIAL_DISABLE_CULLING);
    return true;
}
