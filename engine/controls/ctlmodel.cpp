// The drag-model control and the model view.
//
// The model view draws while the frame system replays its drawing, inside
// the view's viewport: it sets its own projection, view and world matrices
// for its model and restores the frame system's afterwards. Its light lives
// in a light zone of its own that excludes the world's lights, so a scene
// behind the interface neither lights the model nor is lit by it.

#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlmodelint.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtransform.h"

#include "base/os/err.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t MODEL_LAYER = 2;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr float MIN_FAR = 100;

HGrModel Duplicate(HGrModel model) {
    return model ? (HGrModel)HandleDuplicate((HHandle)model) : nullptr;
}

void ReplaceModel(HGrModel* held, HGrModel model) {
    const HGrModel next = Duplicate(model);
    HandleCloseSafe((HHandle)*held);
    *held = next;
}

// ---------------------------------------------------------------------------
// The drag-model control.

struct CDragModel {
    HGrModel model = nullptr;
};

CDragModel* DragOf(const FrameMsgHdr& hdr) {
    CDragModel* const drag = static_cast<CDragModel*>(FrameMsgInstance(hdr));
    ASSERT(drag);
    return drag;
}

// ---------------------------------------------------------------------------
// The model view.

using CModelView = CCtl3dModelView;

CModelView* ViewOf(const FrameMsgHdr& hdr) {
    CModelView* const view = static_cast<CModelView*>(FrameMsgInstance(hdr));
    ASSERT(view);
    return view;
}

void Rgb(uint32_t color, uint8_t rgb[3]) {
    rgb[0] = (uint8_t)(color >> 16);
    rgb[1] = (uint8_t)(color >> 8);
    rgb[2] = (uint8_t)color;
}

bool IsFinite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void Copy3(float dst[3], const float src[3]) {
    ASSERT(src && IsFinite3(src));
    memcpy(dst, src, 3 * sizeof(float));
}

// The light is made on the first drawing: a view that is never drawn
// touches no light state.
void UpdateLight(CModelView* view) {
    if (!view->zone)
        view->zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    uint8_t rgb[3];
    Rgb(view->light.color, rgb);
    if (!view->sun)
        view->sun = GrLightCreate(view->zone, GR_LIGHT_DIRECTIONAL, rgb, view->light.factor);
    GrLightSetColor(view->sun, rgb, view->light.factor);
    Rgb(view->light.backColor, rgb);
    GrLightSetBackColor(view->sun, rgb, view->light.backFactor);
    GrLightSetDirection(view->sun, view->light.direction, false);
    view->lightDirty = false;
}

float Distance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Draw(CModelView* view, const FrameRect& viewport) {
    const float width = viewport.x1 - viewport.x0;
    const float height = viewport.y1 - viewport.y0;
    // A camera on its target sees no direction.
    if (!view->model || width <= 0 || height <= 0 || Distance(view->eye, view->target) <= 0)
        return;
    if (view->lightDirty)
        UpdateLight(view);
    const float far = std::fmax(MIN_FAR, 4 * Distance(view->eye, view->target));
    // Looking straight up or down, z cannot be the view's up.
    static const float Z_UP[3] = {0, 0, 1};
    static const float Y_UP[3] = {0, 1, 0};
    const bool vertical = view->eye[0] == view->target[0] && view->eye[1] == view->target[1];
    const float* const up = vertical ? Y_UP : Z_UP;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Perspective and look-at multiply onto what the level holds: the frame
    // system's screen projection is still there. The aspect is the viewport's,
    // the clip rectangle snapped outward to whole pixels, which the device
    // draws into; FrameSetProjection takes the clip rectangle as it stands,
    // and would stretch the model by up to a pixel.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, far, width / height,
                           GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, view->eye, view->target, up);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(view->model, 0);
    GrModelAttachFrustum(view->model);
    GrModelsSetLightZone(1, &view->model, view->zone);
    GrDeviceRenderModels(nullptr, 1, &view->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void SetModelFile(const FrameMsgHdr& hdr, CModelView* view, const char16_t filename[]) {
    const uint32_t length = filename ? StrLen(filename) : 0;
    view->filename.SetCount(length + 1);
    if (length)
        memcpy(view->filename.Data(), filename, length * sizeof(char16_t));
    view->filename[length] = 0;
    HandleCloseSafe((HHandle)view->model);
    view->model = nullptr;
    if (length) {
        HGrModel loaded = nullptr;
        const Ctl3dModelLoad load = {view->filename.Data(), &loaded};
        FrameSendMessage(hdr.frameId, CTL_3DMODEL_MSG_LOAD_MODEL, &load, nullptr);
        // The loading class may have set another model meanwhile.
        if (FrameExists(hdr.frameId) && loaded) {
            HandleCloseSafe((HHandle)view->model);
            view->model = loaded;
        } else if (loaded) {
            HandleClose((HHandle)loaded);
        }
    }
    FrameInvalidateContent(hdr.frameId);
}

int OnViewMessage(const FrameMsgHdr& hdr, CModelView* view, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_3DMODEL_MSG_SET_CAMERA_POS:
        Copy3(view->eye, static_cast<const float*>(msg));
        return 1;
    case CTL_3DMODEL_MSG_SET_TARGET:
        Copy3(view->target, static_cast<const float*>(msg));
        return 1;
    case CTL_3DMODEL_MSG_SET_LIGHT: {
        ASSERT(msg);
        const Ctl3dModelLight& light = *static_cast<const Ctl3dModelLight*>(msg);
        ASSERT(IsFinite3(light.direction) && std::isfinite(light.factor) && std::isfinite(light.backFactor));
        view->light = light;
        view->lightDirty = true;
        return 1;
    }
    case CTL_3DMODEL_MSG_SET_MODEL:
        SetModelFile(hdr, view, static_cast<const char16_t*>(msg));
        return 1;
    case CTL_3DMODEL_MSG_PLAY_ANIMATION:
        ASSERT(msg);
        view->animation = *static_cast<const Ctl3dModelAnimation*>(msg);
        return 1;
    case CTL_3DMODEL_MSG_SET_GR_MODEL:
        view->filename.Clear();
        ReplaceModel(&view->model, (HGrModel)(msg));
        return 1;
    case CTL_3DMODEL_MSG_LOAD_MODEL:
        // No class above reads this kind of file.
        LogPrint(1, u"Ctl3dModel: no loader for the model file \"%s\"",
                 static_cast<const Ctl3dModelLoad*>(msg)->filename);
        return 0;
    case CTL_3DMODEL_MSG_GET_ANIMATION:
        ASSERT(reply);
        *static_cast<Ctl3dModelAnimation*>(reply) = view->animation;
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

void ICtl3dModelDraw(CCtl3dModelView* view, const FrameRect& viewport) {
    Draw(view, viewport);
}

void ICtl3dModelRelease(CCtl3dModelView* view) {
    HandleCloseSafe((HHandle)view->model);
    HandleCloseSafe((HHandle)view->sun);
    HandleCloseSafe((HHandle)view->zone);
    view->model = nullptr;
    view->sun = nullptr;
    view->zone = nullptr;
}

int CtlDragModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        CDragModel* const drag = new CDragModel;
        drag->model = Duplicate((HGrModel) static_cast<const FrameMsgCreate*>(msg)->data);
        FrameMsgInstance(hdr) = drag;
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        CDragModel* const drag = DragOf(hdr);
        HandleCloseSafe((HHandle)drag->model);
        delete drag;
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    }
    case FRAME_MSG_BUILD_CONTENT: {
        const CDragModel& drag = *DragOf(hdr);
        const auto& build = *static_cast<const FrameMsgBuildContent*>(msg);
        if (drag.model && (build.invalidLayers & (1u << MODEL_LAYER)))
            FrameContentAddModels(hdr.frameId, 1, &drag.model, MODEL_LAYER);
        return FrameDefProc(hdr, msg, reply);
    }
    case CTL_DRAGMODEL_MSG_SET_MODEL:
        ReplaceModel(&DragOf(hdr)->model, (HGrModel)(msg));
        FrameInvalidateContentFlags(hdr.frameId, 1u << MODEL_LAYER);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

int Ctl3dModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *base.baseProc = CtlDefProc;
        // The frame system then hands the view its viewport every drawn step.
        *base.styles |= FRAME_STYLE_MOUSE_NORMALIZED;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        CModelView* const view = new CModelView;
        view->model = Duplicate((HGrModel) static_cast<const FrameMsgCreate*>(msg)->data);
        FrameMsgInstance(hdr) = view;
        return 0;
    }
    case FRAME_MSG_DESTROY:
        ICtl3dModelRelease(ViewOf(hdr));
        delete ViewOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_CACHE_INVALID:
        Draw(ViewOf(hdr), static_cast<const FrameMsgCacheInvalid*>(msg)->viewport);
        return FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnViewMessage(hdr, ViewOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

FrameId Ctl3dModelCreate(FrameId parent, uint32_t childCode, uint32_t styles, HGrModel model) {
    return FrameCreate(parent, styles, childCode, Ctl3dModelProc, reinterpret_cast<uintptr_t>(model),
                       nullptr);
}

void CtlDragModelSetModel(FrameId frameId, HGrModel model) {
    FrameSendMessage(frameId, CTL_DRAGMODEL_MSG_SET_MODEL, model, nullptr);
}

void Ctl3dModelSetCameraPos(FrameId frameId, const float position[3]) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_CAMERA_POS, position, nullptr);
}

void Ctl3dModelSetTarget(FrameId frameId, const float target[3]) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_TARGET, target, nullptr);
}

void Ctl3dModelSetLight(FrameId frameId, const float direction[3], uint32_t color, float factor,
                        uint32_t backColor, float backFactor) {
    ASSERTMSG(direction, "direction");
    const Ctl3dModelLight light = {
        {direction[0], direction[1], direction[2]}, color, factor, backColor, backFactor};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &light, nullptr);
}

void Ctl3dModelSetModel(FrameId frameId, const char16_t filename[]) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_MODEL, filename, nullptr);
}

void Ctl3dModelSetGrModel(FrameId frameId, HGrModel model) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_GR_MODEL, model, nullptr);
}

void Ctl3dModelPlayAnimation(FrameId frameId, uint32_t sequenceId, uint32_t flags) {
    const Ctl3dModelAnimation animation = {sequenceId, flags};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_PLAY_ANIMATION, &animation, nullptr);
}
