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
#include "engine/frame/frclass.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

namespace {

// Runs two frame classes that show a graphics-layer model. CDragModel adds its model to the
// frame's content when the model's layer is rebuilt; CViewClass draws its own through a camera
// when its cached drawing is replayed. The setters at the end only wrap their arguments in
// messages; the handlers store them, and Draw reads the stored state later. A model passed in by a
// caller is duplicated, while one from a load message is taken over, and the destructors close
// what is held.
constexpr uint32_t MODEL_LAYER = 2;
// About 46 degrees from top to bottom; the width follows from the viewport's aspect.
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr float MIN_FAR = 100;

// The controls' messages as they are sent and answered.
using DragModelSetModelMsg = TFrameMsgDesc<CTL_DRAGMODEL_MSG_SET_MODEL, TFrameValue<HGrModel>>;
using ModelSetCameraPosMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_CAMERA_POS, TFramePtr<float>>;
using ModelSetTargetMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_TARGET, TFramePtr<float>>;
using ModelSetLightMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_LIGHT, TFramePtr<Ctl3dModelLight>>;
using ModelSetModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_MODEL, TFramePtr<char16_t>>;
using ModelPlayAnimationMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_PLAY_ANIMATION, TFramePtr<Ctl3dModelAnimation>>;
using ModelSetGrModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_GR_MODEL, TFrameValue<HGrModel>>;
using ModelLoadModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_LOAD_MODEL, Ctl3dModelLoad>;
using ModelGetAnimationMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_GET_ANIMATION, void, Ctl3dModelAnimation>;
using ModelSetOverlayMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_OVERLAY, TFrameValue<HGrModel>>;

// Null gives null; otherwise the result is a separate reference that its holder must close.
HGrModel Duplicate(HGrModel model) {
    return model ? (HGrModel)HandleDuplicate((HHandle)model) : nullptr;
}

void ReplaceModel(HGrModel* held, HGrModel model) {
    // The new reference is taken before the old one is closed. If the caller passes the model
    // already held, closing first could drop its last reference before it is duplicated.
    const HGrModel next = Duplicate(model);
    HandleCloseSafe((HHandle)*held);
    *held = next;
}

// ---------------------------------------------------------------------------
// The drag-model control.

struct CDragModel {
    CDragModel() = default;
    // A copy would hold the same handle without a reference of its own, and both destructors would
    // close it.
    CDragModel(const CDragModel&) = delete;
    CDragModel& operator=(const CDragModel&) = delete;
    ~CDragModel() { HandleCloseSafe((HHandle)model); }

    int OnCreate(const FrameCall&, const FrameMsgCreate& create) {
        model = Duplicate((HGrModel)create.data);
        return 0;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        // The model is added only while its layer is being rebuilt, bit 2 of the mask (value 4).
        // OnSetModel invalidates just that bit so that a new model is picked up here.
        if (model && (build.invalidLayers & (1u << MODEL_LAYER)))
            FrameContentAddModels(call.Id(), 1, &model, MODEL_LAYER);
        return call.Default();
    }
    int OnSetModel(const FrameCall& call, HGrModel value) {
        ReplaceModel(&model, value);
        FrameInvalidateContentFlags(call.Id(), 1u << MODEL_LAYER);
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CDragModel::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CDragModel::OnBuild>,
                                    FrameOn<DragModelSetModelMsg, &CDragModel::OnSetModel>>;

    HGrModel model = nullptr;
};

// ---------------------------------------------------------------------------
// The model view.

using CModelView = CCtl3dModelView;

// The top byte is dropped: 0xFF8040C0 gives 128, 64, 192.
void Rgb(uint32_t color, uint8_t rgb[3]) {
    rgb[0] = (uint8_t)(color >> 16);
    rgb[1] = (uint8_t)(color >> 8);
    rgb[2] = (uint8_t)color;
}

bool IsFinite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void Copy3(float dst[3], const float src[3]) {
    // The check matters to Draw: a NaN coordinate makes the distance NaN, NaN <= 0 is false, and
    // the camera test there would let it through.
    ASSERT(src && IsFinite3(src));
    memcpy(dst, src, 3 * sizeof(float));
}

// The light is made on the first drawing: a view that is never drawn
// touches no light state.
void UpdateLight(CModelView* view) {
    // The zone comes first because the light is created in it. Both are made once and kept; later
    // calls only set new values on the same light.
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

// Returns before the first push when there is nothing to draw, so each push below is matched by
// its pop; a new return between them would leave the frame system's matrix stacks shifted. The
// zone used below is made by UpdateLight, so a new view has to start with lightDirty set.
void Draw(CModelView* view, const FrameRect& viewport) {
    const float width = viewport.x1 - viewport.x0;
    const float height = viewport.y1 - viewport.y0;
    // A camera on its target sees no direction.
    if (!view->model || width <= 0 || height <= 0 || Distance(view->eye, view->target) <= 0)
        return;
    if (view->lightDirty)
        UpdateLight(view);
    // The far plane follows the camera: at distance 10, 4 * 10 is below MIN_FAR and 100 is used;
    // at distance 50 it is 200.
    const float far = std::fmax(MIN_FAR, 4 * Distance(view->eye, view->target));
    // Looking straight up or down, z cannot be the view's up.
    static const float Z_UP[3] = {0, 0, 1};
    static const float Y_UP[3] = {0, 1, 0};
    // A view direction along z is parallel to Z_UP, and two parallel vectors give look-at no
    // sideways axis. From (0, 0, 10) to (0, 0, 0) x and y agree, so Y_UP is used.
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
    const HGrModel models[2] = {view->model, view->overlay};
    const uint32_t count = view->overlay ? 2 : 1;
    // The models are set up and rendered while the view's matrices are loaded; after the pops the
    // frame system's are current again.
    for (uint32_t k = 0; k < count; ++k) {
        GrModelSetTransform(models[k], 0);
        GrModelAttachFrustum(models[k]);
    }
    GrModelsSetLightZone(count, models, view->zone);
    GrDeviceRenderModels(nullptr, count, models, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// The view keeps its own terminated copy of the name: two characters give a count of 3. A null or
// empty name gives a count of 1, drops both models and asks for no load.
void SetModelFile(FrameId frameId, CModelView* view, const char16_t filename[]) {
    const uint32_t length = filename ? StrLen(filename) : 0;
    view->filename.SetCount(length + 1);
    if (length)
        memcpy(view->filename.Data(), filename, length * sizeof(char16_t));
    view->filename[length] = 0;
    HandleCloseSafe((HHandle)view->model);
    // Cleared before the message goes out: a handler may set a model during the send and would
    // otherwise close this handle a second time.
    view->model = nullptr;
    ReplaceModel(&view->overlay, nullptr);
    if (length) {
        // The result goes into a local, which stays valid whatever the handlers do to the view and
        // stays null if no class loads the file.
        HGrModel loaded = nullptr;
        FrameSendMsg<ModelLoadModelMsg>(frameId, {view->filename.Data(), &loaded});
        // The loading class may have set another model meanwhile, or
        // destroyed the view: the view's release closes what it holds.
        if (loaded) {
            // A model set during the load is closed. The loaded one is stored without Duplicate,
            // because the loader hands over its reference.
            HandleCloseSafe((HHandle)view->model);
            view->model = loaded;
        }
    }
    FrameInvalidateContent(frameId);
}

// The model view's class over the view's state.
struct CViewClass : CModelView {
    CViewClass() = default;
    CViewClass(const CViewClass&) = delete;
    CViewClass& operator=(const CViewClass&) = delete;
    ~CViewClass();

    int OnCreate(const FrameCall&, const FrameMsgCreate& create) {
        model = Duplicate((HGrModel)create.data);
        return 0;
    }
    int OnCacheInvalid(const FrameCall& call, const FrameMsgCacheInvalid& draw) {
        Draw(this, draw.viewport);
        return call.Default();
    }
    // Only stores the position; the next drawing reads it, as it does the target.
    int OnSetCameraPos(const FrameCall&, const float* position) {
        Copy3(eye, position);
        return 1;
    }
    int OnSetTarget(const FrameCall&, const float* position) {
        Copy3(target, position);
        return 1;
    }
    int OnSetLight(const FrameCall&, const Ctl3dModelLight* value) {
        ASSERT(value);
        ASSERT(IsFinite3(value->direction) && std::isfinite(value->factor) &&
               std::isfinite(value->backFactor));
        // The graphics calls wait for the next Draw, so several changes between two drawings cost
        // one update.
        light = *value;
        lightDirty = true;
        return 1;
    }
    int OnSetModel(const FrameCall& call, const char16_t* file) {
        SetModelFile(call.Id(), this, file);
        return 1;
    }
    int OnPlayAnimation(const FrameCall&, const Ctl3dModelAnimation* value) {
        ASSERT(value);
        animation = *value;
        return 1;
    }
    int OnSetGrModel(const FrameCall&, HGrModel value) {
        // The name no longer describes the model, and the overlay went with the former one. An
        // overlay therefore has to be set after its model, not before.
        filename.Clear();
        ReplaceModel(&model, value);
        ReplaceModel(&overlay, nullptr);
        return 1;
    }
    int OnSetOverlay(const FrameCall&, HGrModel value) {
        ReplaceModel(&overlay, value);
        return 1;
    }
    int OnLoadModel(const FrameCall&, const Ctl3dModelLoad& load) {
        // No class above reads this kind of file.
        LogPrint(1, u"Ctl3dModel: no loader for the model file \"%s\"", load.filename);
        // The message sent by SetModelFile ends here when no class has answered it. load.outModel
        // is left unwritten, so the view stays without a model.
        return 0;
    }
    int OnGetAnimation(const FrameCall&, Ctl3dModelAnimation* out) {
        ASSERT(out);
        *out = animation;
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    // The frame system then hands the view its viewport every drawn step.
    static void OnBaseClass(const FrameMsgGetBaseClass& base) {
        *base.styles |= FRAME_STYLE_MOUSE_NORMALIZED;
    }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CViewClass::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_CACHE_INVALID, &CViewClass::OnCacheInvalid>,
                                    FrameOn<ModelSetCameraPosMsg, &CViewClass::OnSetCameraPos>,
                                    FrameOn<ModelSetTargetMsg, &CViewClass::OnSetTarget>,
                                    FrameOn<ModelSetLightMsg, &CViewClass::OnSetLight>,
                                    FrameOn<ModelSetModelMsg, &CViewClass::OnSetModel>,
                                    FrameOn<ModelPlayAnimationMsg, &CViewClass::OnPlayAnimation>,
                                    FrameOn<ModelSetGrModelMsg, &CViewClass::OnSetGrModel>,
                                    FrameOn<ModelLoadModelMsg, &CViewClass::OnLoadModel>,
                                    FrameOn<ModelGetAnimationMsg, &CViewClass::OnGetAnimation>,
                                    FrameOn<ModelSetOverlayMsg, &CViewClass::OnSetOverlay>>;
};

} // namespace

void ICtl3dModelDraw(CCtl3dModelView* view, const FrameRect& viewport) {
    Draw(view, viewport);
}

// Closes the light before the zone it was created in. The handles are then set to null, so a
// second call, such as the destructor's after an explicit one, does not close them again. The view
// object itself is not freed.
void ICtl3dModelRelease(CCtl3dModelView* view) {
    HandleCloseSafe((HHandle)view->model);
    HandleCloseSafe((HHandle)view->overlay);
    view->overlay = nullptr;
    HandleCloseSafe((HHandle)view->sun);
    HandleCloseSafe((HHandle)view->zone);
    view->model = nullptr;
    view->sun = nullptr;
    view->zone = nullptr;
}

namespace {

CViewClass::~CViewClass() {
    ICtl3dModelRelease(this);
}

} // namespace

int CtlDragModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDragModel>::Proc(hdr, msg, reply);
}

// Messages reach the handlers listed in CViewClass::Handlers; a new message needs a descriptor at
// the top and an entry there.
int Ctl3dModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CViewClass>::Proc(hdr, msg, reply);
}

FrameId Ctl3dModelCreate(FrameId parent, uint32_t childCode, uint32_t styles, HGrModel model) {
    // The handle travels as the create parameter and OnCreate duplicates it, so the caller still
    // owns its own reference. FrameCreate takes styles before childCode, the reverse of this
    // function.
    return FrameCreate(parent, styles, childCode, Ctl3dModelProc, reinterpret_cast<uintptr_t>(model),
                       nullptr);
}

void CtlDragModelSetModel(FrameId frameId, HGrModel model) {
    FrameSendMsg<DragModelSetModelMsg>(frameId, model);
}

void Ctl3dModelSetCameraPos(FrameId frameId, const float position[3]) {
    // The message carries the pointer, not the three floats; Copy3 takes them during the send, so
    // the array need not outlive the call.
    FrameSendMsg<ModelSetCameraPosMsg>(frameId, position);
}

void Ctl3dModelSetTarget(FrameId frameId, const float target[3]) {
    FrameSendMsg<ModelSetTargetMsg>(frameId, target);
}

void Ctl3dModelSetLight(FrameId frameId, const float direction[3], uint32_t color, float factor,
                        uint32_t backColor, float backFactor) {
    ASSERTMSG(direction, "direction");
    const Ctl3dModelLight light = {
        {direction[0], direction[1], direction[2]}, color, factor, backColor, backFactor};
    // The address of a local is sent, which relies on FrameSendMsg returning only after OnSetLight
    // has copied the value.
    FrameSendMsg<ModelSetLightMsg>(frameId, &light);
}

void Ctl3dModelSetModel(FrameId frameId, const char16_t filename[]) {
    FrameSendMsg<ModelSetModelMsg>(frameId, filename);
}

void Ctl3dModelSetGrModel(FrameId frameId, HGrModel model) {
    FrameSendMsg<ModelSetGrModelMsg>(frameId, model);
}

void Ctl3dModelSetOverlay(FrameId frameId, HGrModel overlay) {
    FrameSendMsg<ModelSetOverlayMsg>(frameId, overlay);
}

void Ctl3dModelPlayAnimation(FrameId frameId, uint32_t sequenceId, uint32_t flags) {
    // Sent by address like the light; OnPlayAnimation copies it before this local goes away.
    const Ctl3dModelAnimation animation = {sequenceId, flags};
    FrameSendMsg<ModelPlayAnimationMsg>(frameId, &animation);
}
