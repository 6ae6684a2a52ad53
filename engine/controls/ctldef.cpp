#include "engine/controls/ctldef.h"

#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <algorithm>

namespace {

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

int PassKeyUp(FrameId frameId, const FrameMsgKey& key) {
    const FrameId parent = FrameGetParent(frameId);
    if (!parent)
        return 0;
    for (uint32_t index = 0; index < s_passing.Count(); ++index) {
        if (s_passing[index] == frameId)
            return 0;
    }
    s_passing.Add(frameId);
    const int result = FrameSendMsg<CtlDefKeyDownMsg>(parent, key);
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

class CDef {
public:
    int OnFocus(const FrameCall& call, uint32_t) {
        FrameInvalidateContent(call.Id());
        return call.Default();
    }
    int OnMouseOver(const FrameCall& call, uint32_t) {
        FrameInvalidateContent(call.Id());
        return call.Default();
    }
    int OnEnable(const FrameCall& call, uint32_t enabled) { return OnShowState(call, enabled); }
    int OnShow(const FrameCall& call, uint32_t shown) { return OnShowState(call, shown); }
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) { return PassKeyUp(call.Id(), key); }
    int OnCanFocus(const FrameCall&, bool* canFocus) {
        ASSERT(canFocus);
        *canFocus = m_focusable;
        return 1;
    }
    int OnSetFocusable(const FrameCall& call, bool focusable) {
        m_focusable = focusable;
        if (!m_focusable && FrameHasFocus(call.Id()))
            FrameSetFocus(0);
        return 1;
    }

    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_FOCUS, &CDef::OnFocus>, FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CDef::OnMouseOver>,
        FrameOnMsg<FRAME_MSG_ENABLE, &CDef::OnEnable>, FrameOnMsg<FRAME_MSG_SHOW, &CDef::OnShow>,
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CDef::OnKeyDown>, FrameOn<CtlDefKeyDownMsg, &CDef::OnKeyDown>,
        FrameOn<CtlDefCanFocusMsg, &CDef::OnCanFocus>, FrameOn<CtlDefSetFocusableMsg, &CDef::OnSetFocusable>>;

private:
    static int OnShowState(const FrameCall& call, uint32_t on) {
        if (!on)
            DropFocusWithin(call.Id());
        FrameInvalidateContent(call.Id());
        return call.Default();
    }

    bool m_focusable = false;
};

} // namespace

int CtlDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDef>::Proc(hdr, msg, reply);
}

bool CtlIsFocusable(FrameId frameId) {
    if (!FrameIsVisible(frameId) || !FrameIsEnabledInTree(frameId))
        return false;
    return FrameAskMsg<CtlDefCanFocusMsg>(frameId);
}

void CtlSetFocusable(FrameId frameId, bool focusable) {
    FrameSendMsg<CtlDefSetFocusableMsg>(frameId, focusable);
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
