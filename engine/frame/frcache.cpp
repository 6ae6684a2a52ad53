// The render cache's draw list: every drawn frame numbered by depth. The
// list is the order in which frames are drawn, and the order in which the
// mouse and the keys look for the frame on top.

#include "engine/frame/frint.h"

#include <algorithm>

namespace {

TArray<FrameRecord*> s_drawList;
bool s_drawListValid;
uint32_t s_drawListSerial;
uint64_t s_nextSerial;
uint32_t s_cacheCount;
int32_t s_interfaceShowCount;

// One frame of the depth-first walk, with where its children stand.
struct VisitEntry {
    FrameRecord* frame;
    FrameRelation* next; // the next child in depth order to look at
    int32_t depth;
    int32_t maxDepth;  // the largest depth given so far in this subtree
    int32_t prevDepth; // the depth given to the child looked at last
    int prevLayer;
    bool first;
};

// Popups and overlays are drawn on their own, above the root's tree.
bool IsDetached(const FrameRecord* frame) {
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

FrameRelation* NextChild(const FrameRecord* parent, FrameRelation* node) {
    const CFrameRelationList& list = parent->relation.m_depthList;
    while (node && (node->IsMarker() || IsDetached(node->m_frame)))
        node = list.Next(node);
    return node;
}

// The frame keeps its depth even while it is left out of the drawing, so
// that the keys can still rank it.
void Give(FrameRecord* frame, int32_t depth) {
    frame->cache.depth = depth;
    if (s_interfaceShowCount < 0 && frame->state.Test(FRAME_STATE_INTERFACE))
        return;
    s_drawList.Add(frame);
}

// Numbers the subtree from depth on: the first child goes one deeper than
// its parent, a sibling of the same layer shares its predecessor's depth,
// and a sibling of another layer goes above everything of the subtree so
// far. Invisible subtrees are left out. Returns the largest depth given, or
// -1 for none. Iterative: trees may be deep.
int32_t Visit(FrameRecord* start, int32_t depth) {
    if (start->state.Test(FRAME_STATE_INVISIBLE_MASK))
        return -1;
    TArray<VisitEntry> stack;
    Give(start, depth);
    stack.Add({start, NextChild(start, start->relation.m_depthList.Head()), depth, depth, depth, 0, true});
    int32_t result = depth;
    while (stack.Count()) {
        VisitEntry& top = stack.Last();
        FrameRelation* const child = top.next;
        if (!child) {
            const int32_t maxDepth = top.maxDepth;
            stack.Pop();
            if (stack.Count())
                stack.Last().maxDepth = std::max(stack.Last().maxDepth, maxDepth);
            else
                result = maxDepth;
            continue;
        }
        top.next = NextChild(top.frame, top.frame->relation.m_depthList.Next(child));
        int32_t childDepth = top.prevDepth;
        if (top.first)
            childDepth = top.depth + 1;
        else if (child->m_layer != top.prevLayer)
            childDepth = top.maxDepth + 1;
        top.first = false;
        top.prevLayer = child->m_layer;
        top.prevDepth = childDepth;

        FrameRecord* const frame = child->m_frame;
        if (frame->state.Test(FRAME_STATE_INVISIBLE_MASK))
            continue;
        Give(frame, childDepth);
        top.maxDepth = std::max(top.maxDepth, childDepth);
        FrameRelation* const first = NextChild(frame, frame->relation.m_depthList.Head());
        stack.Add({frame, first, childDepth, childDepth, childDepth, 0, true});
    }
    return result;
}

// The root's tree, then each visible popup above everything so far, then
// the visible overlays by layer.
void Build() {
    s_drawList.Clear();
    s_drawListValid = true;
    FrameRecord* const root = IFrameFindRoot();
    if (!root)
        return;
    int32_t maxDepth = Visit(root, 0);
    for (FrameRecord* popup = IFramePopupFirst(); popup; popup = IFramePopupNext(popup)) {
        if (IFrameIsVisible(popup))
            maxDepth = std::max(maxDepth, Visit(popup, maxDepth + 1));
    }
    TArray<FrameRecord*> overlays;
    for (FrameRecord* overlay = IFrameOverlayFirst(); overlay; overlay = IFrameOverlayNext(overlay))
        overlays.Add(overlay);
    // Overlays of one layer keep their creation order.
    std::stable_sort(overlays.begin(), overlays.end(), [](const FrameRecord* a, const FrameRecord* b) {
        return a->relation.m_layer < b->relation.m_layer;
    });
    for (FrameRecord* const overlay : overlays) {
        if (IFrameIsVisible(overlay))
            maxDepth = std::max(maxDepth, Visit(overlay, maxDepth + 1));
    }
    // Equal depths keep creation order, so that the order does not depend on
    // the walk: the frame created later is drawn later, on top.
    std::sort(s_drawList.begin(), s_drawList.end(), [](const FrameRecord* a, const FrameRecord* b) {
        if (a->cache.depth != b->cache.depth)
            return a->cache.depth < b->cache.depth;
        return a->cache.m_serial < b->cache.m_serial;
    });
}

bool IsHidden(uint32_t state) {
    return (state & FRAME_STATE_INVISIBLE_MASK) != 0;
}

// ---------------------------------------------------------------------------
// The cache part.

void Construct(FrameRecord* frame) {
    frame->cache.m_serial = ++s_nextSerial;
    ++s_cacheCount;
    IFrameCacheInvalidateDrawList();
}

void StateChanged(FrameRecord*, uint32_t state, uint32_t changed) {
    const uint32_t old = state ^ changed;
    const bool visibility = IsHidden(old) != IsHidden(state);
    const bool interface = (changed & FRAME_STATE_INTERFACE) && s_interfaceShowCount < 0;
    if (visibility || interface)
        IFrameCacheInvalidateDrawList();
}

void Destruct(FrameRecord*) {
    ASSERT(s_cacheCount);
    IFrameCacheInvalidateDrawList();
    if (!--s_cacheCount)
        s_drawList = TArray<FrameRecord*>();
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.stateChanged = StateChanged;
    hooks.destruct = Destruct;
    hooks.drawOrderChanged = IFrameCacheInvalidateDrawList;
    return hooks;
}();

struct CRegistration {
    CRegistration() { IFramePartSetHooks(FRAME_PART_CACHE, &s_hooks); }
} s_registration;

} // namespace

const TArray<FrameRecord*>& IFrameCacheGetDrawList() {
    if (!s_drawListValid)
        Build();
    return s_drawList;
}

void IFrameCacheInvalidateDrawList() {
    s_drawList.Clear();
    s_drawListValid = false;
    ++s_drawListSerial;
    FrameMouseSetDirty();
}

uint32_t IFrameCacheGetDrawListSerial() {
    return s_drawListSerial;
}

int32_t IFrameCacheGetDepth(FrameRecord* frame) {
    IFrameCacheGetDrawList();
    return frame->cache.depth;
}

bool IFrameIsInterfaceHidden() {
    return s_interfaceShowCount < 0;
}

void FrameShowInterface(bool show) {
    const bool wasShown = s_interfaceShowCount >= 0;
    s_interfaceShowCount += show ? 1 : -1;
    if (wasShown != (s_interfaceShowCount >= 0))
        IFrameCacheInvalidateDrawList();
}

bool FrameIsInterfaceShown() {
    return s_interfaceShowCount >= 0;
}
