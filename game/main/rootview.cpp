#include "game/main/rootview.h"

#include "engine/frame/frapi.h"

namespace {

int TagProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        if (build.invalidLayers & 1)
            FrameContentAddRect(hdr.frameId, build.client, ROOT_VIEW_TAG_COLOR, 0, 0, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

} // namespace

void RootViewCreate() {
    const FrameId tag = FrameCreate(0, 0, 0, TagProc, 0, u"BuildTag");
    FrameSetRect(tag, {ROOT_VIEW_TAG_X, ROOT_VIEW_TAG_Y}, {ROOT_VIEW_TAG_WIDTH, ROOT_VIEW_TAG_HEIGHT});
}
