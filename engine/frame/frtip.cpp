// Tool tips: one tip frame at a time, made from the tip of the frame under
// the mouse and placed beside it.
//
// The mouse part names the frame under the mouse at every update; its tip
// becomes the active one. The tip frame is a popup under the root with child
// code FRAME_CHILD_CODE_TIP that takes no mouse input: the mouse passes
// through it to the frames below, and only frames inside the tip that take
// the mouse can keep it while the mouse is over them.

#include "engine/frame/frint.h"

#include "base/os/core/mem.h"

#include <cstring>

// A frame's tip: how the tip frame is made and where it goes. The create
// parameters that the frame keeps a copy of live in the record's own tail.
struct FrameTip {
    uint32_t styles;
    FrameProc proc; // null: the frame has no tip (the options may be set)
    const void* createParam;
    uint32_t createBytes;
    uint32_t capacity; // bytes of the tail
    uint32_t anchorFlags;
    uint32_t alignFlags;
    FramePoint offset;

    uint8_t* Tail() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

// The copied parameters may be read as a structure of the caller's.
static_assert(sizeof(FrameTip) % 8 == 0, "the tail starts aligned");

// The frame whose tip is active, with or without a tip to show.
FrameRecord* s_active;

FrameTip* NewTip(uint32_t capacity, const FrameTip* old) {
    FrameTip* const tip = static_cast<FrameTip*>(MEM_ALLOC_ZERO(sizeof(FrameTip) + capacity));
    tip->capacity = capacity;
    tip->anchorFlags = old ? old->anchorFlags : FRAME_TIP_ANCHOR_DEFAULT;
    tip->alignFlags = old ? old->alignFlags : FRAME_TIP_ALIGN_DEFAULT;
    tip->offset = old ? old->offset : FramePoint{0, 0};
    return tip;
}

FrameRecord* FindTipFrame() {
    FrameRecord* const root = IFrameFindRoot();
    if (!root)
        return nullptr;
    const FrameId id = FrameGetChild(root->msg.m_id, FRAME_CHILD_CODE_TIP);
    return id ? IFrameFind(id) : nullptr;
}

void CloseTipFrame() {
    if (FrameRecord* const tipFrame = FindTipFrame())
        FrameDestroy(tipFrame->msg.m_id);
}

// The point of the rectangle that the flags name, on one axis.
float PointOf(float lo, float hi, uint32_t flags, uint32_t loFlag, uint32_t hiFlag) {
    if (flags & loFlag)
        return lo;
    if (flags & hiFlag)
        return hi;
    return (lo + hi) / 2;
}

// The tip's bottom-left corner (frame units, y up).
FramePoint TipOrigin(const FrameTip& tip, const FrameRect& owner, const FrameSize& size) {
    const float ax = PointOf(owner.x0, owner.x1, tip.anchorFlags, FRAME_TIP_LEFT, FRAME_TIP_RIGHT);
    const float ay = PointOf(owner.y0, owner.y1, tip.anchorFlags, FRAME_TIP_BOTTOM, FRAME_TIP_TOP);
    // Which point of the tip lies at the anchor: its own corner or middle.
    const float x = ax - PointOf(0, size.width, tip.alignFlags, FRAME_TIP_LEFT, FRAME_TIP_RIGHT);
    const float y = ay - PointOf(0, size.height, tip.alignFlags, FRAME_TIP_BOTTOM, FRAME_TIP_TOP);
    return {x + tip.offset.x, y + tip.offset.y};
}

// Makes the active frame's tip frame, when the frame has a tip.
void Show(FrameRecord* owner) {
    ASSERT(owner == s_active);
    if (!owner->tip || !owner->tip->proc)
        return;
    const FrameId ownerId = owner->msg.m_id;
    const FrameTip& tip = *owner->tip;
    const FrameId tipId = FrameCreate(0, tip.styles | FRAME_STYLE_POPUP, FRAME_CHILD_CODE_TIP, tip.proc,
                                      reinterpret_cast<uintptr_t>(tip.createParam), nullptr);
    ASSERTMSG(tipId, "frame");
    // The tip never takes the mouse.
    if (FrameExists(tipId))
        FrameSetMouseFlags(tipId, 0, 0xFFFFFFFF);
    // The tip frame's handlers may have changed the active tip or destroyed
    // its owner; the tip frame is then gone or about to go.
    owner = IFrameFind(ownerId);
    if (!owner || owner != s_active || !owner->tip)
        return;
    FrameRecord* const tipFrame = FindTipFrame();
    if (!tipFrame)
        return;
    FrameSize size;
    FrameMeasureUnbounded(&size, tipFrame->msg.m_id);
    if (!(owner = IFrameFind(ownerId)) || !owner->tip || !IFrameFind(tipId))
        return;
    const FramePoint origin = TipOrigin(*owner->tip, owner->rect.outerRect, size);
    // Positions are taken from the root's client origin.
    const FrameRect& root = IFrameGetRoot()->rect.clientRect;
    FrameSetRectAnchored(tipId, {origin.x - root.x0, origin.y - root.y0}, size,
                         FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

// The active frame's tip is made again: its record or options changed.
void Reshow(FrameRecord* owner) {
    if (owner != s_active)
        return;
    const FrameId ownerId = owner->msg.m_id;
    CloseTipFrame();
    owner = IFrameFind(ownerId);
    if (owner && owner == s_active)
        Show(owner);
}

FrameTip* GetOrAddTip(FrameRecord* frame) {
    if (!frame->tip)
        frame->tip = NewTip(0, nullptr);
    return frame->tip;
}

// A frame on its way out shows no tip.
void Teardown(FrameRecord* frame) {
    if (frame != s_active)
        return;
    s_active = nullptr;
    // A tip frame that encloses the frame is already on its way out.
    FrameRecord* const tipFrame = FindTipFrame();
    if (tipFrame && !IFrameIsInside(tipFrame, frame))
        FrameDestroy(tipFrame->msg.m_id);
}

// The record goes with the frame, also one set while the frame was going.
void Destruct(FrameRecord* frame) {
    ASSERT(frame != s_active);
    MemFree(frame->tip);
    frame->tip = nullptr;
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.teardown = Teardown;
    hooks.destruct = Destruct;
    hooks.tipSetActive = FrameTipSetActive;
    return hooks;
}();

struct CRegistration {
    CRegistration() { IFramePartSetHooks(FRAME_PART_TIP, &s_hooks); }
} s_registration;

} // namespace

void FrameTipSetActive(FrameRecord* frame) {
    if (frame == s_active)
        return;
    const FrameId id = frame ? frame->msg.m_id : 0;
    // The tip stays while the mouse is over it.
    FrameRecord* const tipFrame = FindTipFrame();
    if (tipFrame && frame && IFrameIsInside(tipFrame, frame))
        return;
    CloseTipFrame();
    // The tip frame's handlers may have destroyed the new frame.
    frame = frame ? IFrameFind(id) : nullptr;
    s_active = frame;
    if (frame)
        Show(frame);
}

bool FrameTipIsTipFrame(const FrameRecord* frame) {
    const FrameRecord* const parent = IFrameGetParent(frame);
    return parent && !IFrameGetParent(parent) && frame->msg.m_childCode == FRAME_CHILD_CODE_TIP;
}

FrameRecord* IFrameTipGetActive() {
    return s_active;
}

// ---------------------------------------------------------------------------
// Public operations.

void FrameSetTip(FrameId frameId, uint32_t styles, FrameProc tipFrameProc, const void* createParam,
                 uint32_t createBytes) {
    ASSERT(frameId);
    ASSERTMSG(tipFrameProc, "frameProc");
    ASSERT(!createBytes || createParam);
    FrameRecord* const frame = IFrameGet(frameId);
    FrameTip* tip = frame->tip;
    if (!tip || tip->capacity < createBytes) {
        FrameTip* const grown = NewTip(createBytes, tip);
        // The parameters may lie in the old record's tail: copied before it goes.
        if (createBytes)
            memcpy(grown->Tail(), createParam, createBytes);
        MemFree(tip);
        frame->tip = tip = grown;
    } else if (createBytes) {
        memmove(tip->Tail(), createParam, createBytes);
    }
    tip->styles = styles;
    tip->proc = tipFrameProc;
    tip->createBytes = createBytes;
    tip->createParam = createBytes ? tip->Tail() : createParam;
    Reshow(frame);
}

void FrameSetTipOptions(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags,
                        const FramePoint& offset) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    FrameTip* const tip = GetOrAddTip(frame);
    tip->anchorFlags = anchorFlags;
    tip->alignFlags = alignFlags;
    tip->offset = offset;
    Reshow(frame);
}

bool FrameHasTip(FrameId frameId) {
    ASSERT(frameId);
    const FrameRecord* const frame = IFrameGet(frameId);
    return frame->tip && frame->tip->proc;
}

void FrameResetTip(FrameId frameId) {
    ASSERT(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    if (FrameTip* const tip = frame->tip) {
        tip->styles = 0;
        tip->proc = nullptr;
        tip->createParam = nullptr;
        tip->createBytes = 0;
    }
    if (frame == s_active)
        CloseTipFrame();
}
