#include "engine/controls/ctldef.h"

int CtlDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}
