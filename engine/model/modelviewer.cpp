// The model viewer: the controls' model view with the model system behind
// its load message.
//
// The view keeps the graphics model it was handed and the viewer keeps the
// instance that graphics model belongs to: each holds its own reference, so
// either may let go first.

#include "engine/model/modelviewer.h"

#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlmsg.h"
#include "engine/frame/frclass.h"
#include "engine/model/modelint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

namespace {

using ViewerSetModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_MODEL, TFramePtr<char16_t>>;
using ViewerSetGrModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_SET_GR_MODEL, TFrameValue<HGrModel>>;
using ViewerLoadModelMsg = TFrameMsgDesc<CTL_3DMODEL_MSG_LOAD_MODEL, Ctl3dModelLoad>;
// The viewer's own message, above the numbers its base class gives meaning:
// the instance it shows.
constexpr uint32_t MODEL_VIEWER_MSG_GET_MODEL = FRAME_MSG_EX + 0x100;
using ViewerGetModelMsg = TFrameMsgDesc<MODEL_VIEWER_MSG_GET_MODEL, void, HModel>;

struct CModelViewer {
    CModelViewer() = default;
    CModelViewer(const CModelViewer&) = delete;
    CModelViewer& operator=(const CModelViewer&) = delete;
    ~CModelViewer() { Drop(); }

    void Drop() {
        HandleCloseSafe((HHandle)m_model);
        m_model = nullptr;
    }

    // A new file, or none: the instance of the old one goes before the view
    // asks for the new one.
    int OnSetModel(const FrameCall& call, const char16_t*) {
        Drop();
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
        const HGrModel grModel = IModelGet(m_model)->m_grModel;
        ASSERT(grModel);
        *load.outModel = (HGrModel)HandleDuplicate((HHandle)grModel);
        return 1;
    }
    int OnGetModel(const FrameCall&, HModel* out) {
        ASSERT(out);
        *out = m_model;
        return 1;
    }

    static FrameProc BaseProc() { return Ctl3dModelProc; }
    using Handlers = TFrameHandlers<FrameOn<ViewerSetModelMsg, &CModelViewer::OnSetModel>,
                                    FrameOn<ViewerSetGrModelMsg, &CModelViewer::OnSetGrModel>,
                                    FrameOn<ViewerLoadModelMsg, &CModelViewer::OnLoadModel>,
                                    FrameOn<ViewerGetModelMsg, &CModelViewer::OnGetModel>>;

    HModel m_model = nullptr;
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
