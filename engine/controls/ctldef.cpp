#include "engine/controls/ctldef.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <algorithm>

namespace {

struct CtlDefInstance {
    bool focusable = false;
};

CtlDefInstance* Instance(const FrameMsgHdr& hdr) {
    return static_cast<CtlDefInstance*>(FrameMsgInstance(hdr));
}

// A disabled or hidden control keeps no focus, nor does anything inside it.
void DropFocusWithin(FrameId frameId) {
    const FrameId focus = FrameGetFocus();
    if (focus && FrameIsAncestor(frameId, focus))
        FrameSetFocus(0);
}

// A key no class of the control took goes on to the parent, so that the
// dialog the control sits in sees Enter, Escape and Tab. The frame system
// delivers keys to one frame only; this is how they climb.
// A class that hands control messages on to another frame (a view to its
// page) could send a key back down to where it came from: the frames a key
// is on its way up from are kept, and one that comes round again stops.
TArray<FrameId> s_passing;

int PassKeyUp(FrameId frameId, const void* msg) {
    const FrameId parent = FrameGetParent(frameId);
    if (!parent)
        return 0;
    for (uint32_t index = 0; index < s_passing.Count(); ++index) {
        if (s_passing[index] == frameId)
            return 0;
    }
    s_passing.Add(frameId);
    const int result = FrameSendMessage(parent, CTL_DEF_MSG_KEY_DOWN, msg, nullptr);
    s_passing.SetCount(s_passing.Count() - 1);
    return result;
}

void AddFocusable(FrameId parent, TArray<FrameId>* out) {
    for (FrameId child = FrameGetRelative(parent, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, child)) {
        if (CtlIsFocusable(child))
            out->Add(child);
        if (FrameIsShown(child) && FrameIsEnabled(child))
            AddFocusable(child, out);
    }
}

} // namespace

bool CtlClassMessage(const FrameMsgHdr& hdr, const void* msg, void* reply, FrameProc baseProc, int* result) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = baseProc;
    else if (hdr.frameId)
        return false;
    *result = FrameDefProc(hdr, msg, reply);
    return true;
}

int CtlDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new CtlDefInstance;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_SHOW:
        if (!FrameMsgGetValue(msg))
            DropFocusWithin(hdr.frameId);
        FrameInvalidateContent(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_KEY_DOWN:
    case CTL_DEF_MSG_KEY_DOWN:
        return PassKeyUp(hdr.frameId, msg);
    case CTL_DEF_MSG_CAN_FOCUS: {
        bool* const canFocus = static_cast<bool*>(reply);
        ASSERT(canFocus);
        *canFocus = Instance(hdr)->focusable;
        return 1;
    }
    case CTL_DEF_MSG_SET_FOCUSABLE:
        Instance(hdr)->focusable = FrameMsgGetValue(msg) != 0;
        if (!Instance(hdr)->focusable && FrameHasFocus(hdr.frameId))
            FrameSetFocus(0);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

bool CtlIsFocusable(FrameId frameId) {
    if (!FrameIsVisible(frameId) || !FrameIsEnabledInTree(frameId))
        return false;
    bool canFocus = false;
    FrameSendMessage(frameId, CTL_DEF_MSG_CAN_FOCUS, nullptr, &canFocus);
    return canFocus;
}

void CtlSetFocusable(FrameId frameId, bool focusable) {
    FrameSendMessage(frameId, CTL_DEF_MSG_SET_FOCUSABLE, FrameMsgValue(focusable ? 1 : 0), nullptr);
}

FrameId CtlFindNextFocus(FrameId container, FrameId from, bool backward) {
    TArray<FrameId> order;
    AddFocusable(container, &order);
    const uint32_t count = order.Count();
    if (!count)
        return 0;
    uint32_t at = count;
    for (uint32_t index = 0; index < count; ++index) {
        if (order[index] == from)
            at = index;
    }
    if (at == count)
        return backward ? order[count - 1] : order[0];
    return order[backward ? (at + count - 1) % count : (at + 1) % count];
}

FrameId CtlMoveFocus(FrameId container, bool backward) {
    const FrameId focus = FrameGetFocus();
    const FrameId from = focus && FrameIsAncestor(container, focus) ? focus : 0;
    const FrameId next = CtlFindNextFocus(container, from, backward);
    if (next)
        FrameSetFocus(next);
    return next;
}

bool CtlIsHovered(FrameId frameId) {
    return FrameIsMouseOver(frameId);
}

bool CtlIsDisabled(FrameId frameId) {
    return !FrameIsEnabledInTree(frameId);
}

float CtlGetLineWidth() {
    return std::max(FrameGetPixelSize(), 1.0f);
}

// The models of one layer draw in no set order: the fill stays inside the
// border so that neither covers the other.
void CtlDrawBox(FrameId frameId, const FrameRect& rect, uint32_t fill, uint32_t border, uint32_t layer) {
    if (!(border >> 24)) {
        FrameContentAddRect(frameId, rect, fill, 0, layer, nullptr);
        return;
    }
    const float line = CtlGetLineWidth();
    CtlDrawOutline(frameId, rect, line, border, layer);
    if (rect.x1 - rect.x0 > 2 * line && rect.y1 - rect.y0 > 2 * line)
        FrameContentAddRect(frameId, {rect.x0 + line, rect.y0 + line, rect.x1 - line, rect.y1 - line}, fill,
                            0, layer, nullptr);
}

void CtlDrawOutline(FrameId frameId, const FrameRect& rect, float width, uint32_t color, uint32_t layer) {
    if (rect.x1 - rect.x0 < 2 * width || rect.y1 - rect.y0 < 2 * width) {
        FrameContentAddRect(frameId, rect, color, 0, layer, nullptr);
        return;
    }
    FrameContentAddRect(frameId, {rect.x0, rect.y0, rect.x1, rect.y0 + width}, color, 0, layer, nullptr);
    FrameContentAddRect(frameId, {rect.x0, rect.y1 - width, rect.x1, rect.y1}, color, 0, layer, nullptr);
    FrameContentAddRect(frameId, {rect.x0, rect.y0 + width, rect.x0 + width, rect.y1 - width}, color, 0,
                        layer, nullptr);
    FrameContentAddRect(frameId, {rect.x1 - width, rect.y0 + width, rect.x1, rect.y1 - width}, color, 0,
                        layer, nullptr);
}
