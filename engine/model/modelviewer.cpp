// The model viewer: the controls' model view with the model system behind
// its load message.
//
// The view keeps the graphics model it was handed and the viewer keeps the
// instance that graphics model belongs to: each holds its own reference, so
// either may let go first.
//
// No screen of the game shows models yet, so the viewer stands in for the
// game's frame step as well: at every frame update it advances the model
// clock and then its model, for the view of its own camera, which it pushes
// on the model view stack for that update alone. The model plays its first
// sequence in a loop; Space plays the sequence of the next id, crossfading.
// O shows the model's next debug overlay kind (none, then 1 to 10 and round
// again), which the view draws with the model.

#include "engine/model/modelviewer.h"

#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlmsg.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frinput.h"
#include "engine/model/modelint.h"
#include "engine/model/modeloverlayint.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstring>

namespace {

using ViewerSetCameraPosMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_CAMERA_POS, TFramePtr<float>>;
using ViewerSetTargetMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_TARGET, TFramePtr<float>>;
using ViewerSetModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_MODEL, TFramePtr<char16_t>>;
using ViewerPlayAnimationMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_PLAY_ANIMATION, TFramePtr<Ctl3dModelAnimation>>;
using ViewerSetGrModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_GR_MODEL, TFrameValue<HGrModel>>;
using ViewerLoadModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_LOAD_MODEL, Ctl3dModelLoad>;
// The viewer's own message, above the numbers its base class gives meaning:
// the instance it shows.
constexpr uint32_t MODEL_VIEWER_MSG_GET_MODEL = FRAME_MSG_EX + 0x100;
using ViewerGetModelMsg = TFrameMsgDesc<MODEL_VIEWER_MSG_GET_MODEL, void, HModel>;

constexpr uint32_t VIEWER_KEY_OVERLAY = OS_KEY_A + ('O' - 'A');

struct CModelViewer {
    CModelViewer() = default;
    CModelViewer(const CModelViewer&) = delete;
    CModelViewer& operator=(const CModelViewer&) = delete;
    ~CModelViewer() { Drop(); }

    void Drop() {
        HandleCloseSafe((HHandle)m_model);
        m_model = nullptr;
    }

    void Play(uint32_t seqId, uint32_t playFlags) {
        m_seqId = seqId;
        ModelPlaySequence(m_model, seqId, playFlags);
    }

    // The smallest id above the one playing, else the first again; ids that
    // several sequences share are one id.
    void PlayNext() {
        TArray<uint32_t> ids;
        ModelGetSequenceIds(m_model, &ids);
        if (!ids.Count())
            return;
        uint32_t next = ids[0];
        bool found = false;
        for (const uint32_t id : ids) {
            if (id > m_seqId && (!found || id < next)) {
                next = id;
                found = true;
            }
        }
        if (!found) {
            for (const uint32_t id : ids)
                next = id < next ? id : next;
        }
        Play(next, 0);
    }

    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        FrameSubscribe(call.Id(), FRAME_MSG_UPDATE);
        return 0;
    }
    int OnUpdate(const FrameCall& call, const FrameMsgUpdate& update) {
        ModelFrameUpdate(update.seconds);
        if (m_model) {
            const Coord3f eye = {m_eye[0], m_eye[1], m_eye[2]};
            const Coord3f direction = {m_target[0] - m_eye[0], m_target[1] - m_eye[1],
                                       m_target[2] - m_eye[2]};
            ModelPushView();
            ModelSetView(eye, direction);
            // The view draws the model's own graphics model; the list is
            // what the update asks for to pose it, and holds no references.
            m_drawn.Clear();
            ModelUpdate(m_model, update.seconds, &m_drawn, 0);
            ModelPopView();
        }
        return call.Default();
    }
    // The overlay of the kind after the one shown; the view draws it.
    void ShowNextOverlay(FrameId frameId) {
        m_overlayKind = (m_overlayKind + 1) % MODEL_OVERLAY_KINDS;
        ModelSetEffectModel(m_model, m_overlayKind);
        Ctl3dModelSetOverlay(frameId, IModelGet(m_model)->m_grEffectModel);
    }

    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        if (!m_model)
            return call.Default();
        if (key.key == OS_KEY_SPACE) {
            PlayNext();
            return 1;
        }
        if (key.key == VIEWER_KEY_OVERLAY) {
            ShowNextOverlay(call.Id());
            return 1;
        }
        return call.Default();
    }
    int OnSetCameraPos(const FrameCall& call, const float* position) {
        ASSERT(position);
        memcpy(m_eye, position, sizeof(m_eye));
        return call.Default();
    }
    int OnSetTarget(const FrameCall& call, const float* target) {
        ASSERT(target);
        memcpy(m_target, target, sizeof(m_target));
        return call.Default();
    }
    // A new file, or none: the instance of the old one goes before the view
    // asks for the new one.
    int OnSetModel(const FrameCall& call, const char16_t*) {
        Drop();
        return call.Default();
    }
    int OnPlayAnimation(const FrameCall& call, const Ctl3dModelAnimation* animation) {
        ASSERT(animation);
        if (m_model)
            Play(animation->sequenceId, animation->flags);
        return call.Default();
    }
    // A graphics model of the caller's replaces whatever file was shown.
    int OnSetGrModel(const FrameCall& call, HGrModel) {
        Drop();
        return call.Default();
    }
    int OnLoadModel(const FrameCall&, const Ctl3dModelLoad& load) {
        ASSERT(load.filename && load.outModel);
        Drop();
        const Coord3f origin = {0, 0, 0};
        m_model = ModelCreate(load.filename, &origin, 0, nullptr);
        m_overlayKind = MODEL_OVERLAY_NONE;
        const HGrModel grModel = IModelGet(m_model)->m_grModel;
        ASSERT(grModel);
        *load.outModel = (HGrModel)HandleDuplicate((HHandle)grModel);
        // The first sequence, looping (a model without one plays nothing).
        TArray<uint32_t> ids;
        ModelGetSequenceIds(m_model, &ids);
        if (ids.Count())
            Play(ids[0], 0);
        return 1;
    }
    int OnGetModel(const FrameCall&, HModel* out) {
        ASSERT(out);
        *out = m_model;
        return 1;
    }

    static FrameProc BaseProc() { return Ctl3dModelProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CModelViewer::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_UPDATE, &CModelViewer::OnUpdate>,
                                    FrameOnMsg<FRAME_MSG_KEY_DOWN, &CModelViewer::OnKeyDown>,
                                    FrameOn<ViewerSetCameraPosMsg, &CModelViewer::OnSetCameraPos>,
                                    FrameOn<ViewerSetTargetMsg, &CModelViewer::OnSetTarget>,
                                    FrameOn<ViewerSetModelMsg, &CModelViewer::OnSetModel>,
                                    FrameOn<ViewerPlayAnimationMsg, &CModelViewer::OnPlayAnimation>,
                                    FrameOn<ViewerSetGrModelMsg, &CModelViewer::OnSetGrModel>,
                                    FrameOn<ViewerLoadModelMsg, &CModelViewer::OnLoadModel>,
                                    FrameOn<ViewerGetModelMsg, &CModelViewer::OnGetModel>>;

    HModel m_model = nullptr;
    uint32_t m_seqId = 0; // the id last played
    uint32_t m_overlayKind = MODEL_OVERLAY_NONE;
    TArray<HGrModel> m_drawn;
    // The view's camera as the view has it (its defaults until set).
    float m_eye[3] = {0, -4, 1};
    float m_target[3] = {0, 0, 1};
};

} // namespace

int ModelViewerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CModelViewer>::Proc(hdr, msg, reply);
}

FrameId ModelViewerCreate(FrameId parent, uint32_t childCode, uint32_t styles) {
    return FrameCreate(parent, styles, childCode, ModelViewerProc, 0, nullptr);
}

HModel ModelViewerGetModel(FrameId frameId) {
    HModel model = nullptr;
    FrameSendMsg<ViewerGetModelMsg>(frameId, &model);
    return model;
}
