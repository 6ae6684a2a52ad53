// The render cache's draw list: every drawn frame numbered by depth. The
// list is the order in which frames are drawn, and the order in which the
// mouse and the keys look for the frame on top.

#include "engine/frame/frhitint.h"
#include "engine/frame/frint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <algorithm>

namespace {

TArray<FrameRecord*> s_drawList;
// The modal frames of the draw list: few, and every hit test looks for the
// topmost of them.
TArray<FrameRecord*> s_modalFrames;
bool s_drawListValid;
uint32_t s_drawListSerial;
uint64_t s_nextSerial;
uint32_t s_cacheCount;
int32_t s_interfaceShowCount;

// The command list: replayed every drawn step, built again only when
// something it was made of changed.
enum COMMAND : uint32_t {
    COMMAND_RENDER_MODELS = 0, // a: first model, b: model count
    COMMAND_DRAW_MESSAGE = 1,  // a: frame index
    COMMAND_CLIENT_VIEWPORT = 2,
    COMMAND_FRAME_VIEWPORT = 3,
};

using Command = FrameCacheCommand;

TArray<Command> s_commands;
TArray<HGrModel> s_commandModels;
TArray<FrameRecord*> s_commandFrames;
bool s_commandsValid;
uint32_t s_commandSerial;
uint32_t s_commandBuilds;
// The model lists of one depth, reused between builds.
TArray<TArray<HGrModel>*> s_scratch;

// The passes: which layers each draws and in which viewport.
struct Pass {
    uint32_t firstLayer;
    uint32_t lastLayer;
    COMMAND viewport;
};
constexpr Pass PASSES[] = {
    {0, 3, COMMAND_FRAME_VIEWPORT},
    {4, 8, COMMAND_CLIENT_VIEWPORT},
    {9, 9, COMMAND_FRAME_VIEWPORT},
};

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
    if (frame->styles & FRAME_STYLE_MODAL)
        s_modalFrames.Add(frame);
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

// A drawn frame's creation serial beside it, so that ordering a depth's
// frames compares keys in one array instead of reading every frame's
// record at each comparison.
struct DrawKey {
    uint64_t serial;
    FrameRecord* frame;
};
TArray<DrawKey> s_drawKeys;
TArray<uint32_t> s_depthEnds;

bool SerialBefore(const DrawKey& a, const DrawKey& b) {
    return a.serial < b.serial;
}

// By depth, and equal depths by creation order, so that the order does not
// depend on the walk: the frame created later is drawn later, on top. The
// walk gives no depth more than one past the deepest so far, so depths are
// counted into place; a depth's frames mostly come in creation order
// already.
void SortByDepth() {
    const uint32_t count = s_drawList.Count();
    int32_t deepest = -1;
    for (const FrameRecord* const frame : s_drawList) {
        ASSERT(frame->cache.depth >= 0);
        deepest = std::max(deepest, frame->cache.depth);
    }
    s_depthEnds.SetCount((uint32_t)(deepest + 1));
    std::fill(s_depthEnds.begin(), s_depthEnds.end(), 0u);
    for (const FrameRecord* const frame : s_drawList)
        ++s_depthEnds[(uint32_t)frame->cache.depth];
    uint32_t start = 0;
    for (uint32_t& end : s_depthEnds) {
        const uint32_t frames = end;
        end = start;
        start += frames;
    }
    s_drawKeys.SetCount(count);
    for (FrameRecord* const frame : s_drawList)
        s_drawKeys[s_depthEnds[(uint32_t)frame->cache.depth]++] = {frame->cache.m_serial, frame};
    uint32_t begin = 0;
    for (const uint32_t end : s_depthEnds) {
        DrawKey* const first = s_drawKeys.Data() + begin;
        DrawKey* const last = s_drawKeys.Data() + end;
        if (!std::is_sorted(first, last, SerialBefore))
            std::sort(first, last, SerialBefore);
        begin = end;
    }
    for (uint32_t i = 0; i < count; ++i)
        s_drawList[i] = s_drawKeys[i].frame;
}

// The root's tree, then each visible popup above everything so far, then
// the visible overlays by layer.
void Build() {
    s_drawList.Clear();
    s_modalFrames.Clear();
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
    SortByDepth();
    IFrameCacheInvalidateCommands();
}

// ---------------------------------------------------------------------------
// The command list.

bool RectEqual(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

FrameRect ScreenRect() {
    FrameSize screen;
    FrameGetScreenSize(&screen);
    return {0, 0, screen.width, screen.height};
}

bool IsOnScreen(const FrameRect& rect) {
    const FrameRect screen = ScreenRect();
    return Max(rect.x0, screen.x0) < Min(rect.x1, screen.x1) &&
           Max(rect.y0, screen.y0) < Min(rect.y1, screen.y1);
}

FrameRect ViewportRect(FrameRecord* frame, COMMAND kind) {
    if (kind == COMMAND_CLIENT_VIEWPORT)
        return IFrameRectSnapOutward(frame->rect.clipRect);
    return IFrameRectGetHitClip(frame);
}

// The scratch lists in order become one render command each: the first
// non-empty layers of every frame of the depth are drawn together, then the
// second ones, and so on.
void Flush() {
    for (TArray<HGrModel>* const list : s_scratch) {
        if (!list->Count())
            continue;
        const uint32_t first = s_commandModels.AddRange(list->Data(), list->Count());
        s_commands.Add({COMMAND_RENDER_MODELS, first, list->Count()});
        GrModelsCache(list->Count(), list->Data());
        list->Clear();
    }
}

TArray<HGrModel>& Scratch(uint32_t slot) {
    while (s_scratch.Count() <= slot)
        s_scratch.Add(new TArray<HGrModel>(64));
    return *s_scratch[slot];
}

// The frame's layers of one pass into the scratch lists from slot on. False
// when the frame has no layers from here on.
bool CollectPass(FrameRecord* frame, const Pass& pass, uint32_t* slot, bool* drawMessageOwed) {
    const uint32_t layerCount = IFrameContentGetLayerCount(frame);
    for (uint32_t layer = pass.firstLayer; layer <= pass.lastLayer; ++layer) {
        TArray<HGrModel>& list = Scratch(*slot);
        const uint32_t before = list.Count();
        if (layer == FRAME_CONTENT_LAYER_BACKGROUND) {
            if (const HGrModel veil = IFrameContentGetVeilModel(frame))
                list.Add(veil);
        }
        if (layer >= layerCount) {
            if (list.Count() != before)
                ++*slot;
            // A viewport frame without content still gets its draw message.
            return *drawMessageOwed && pass.viewport == COMMAND_FRAME_VIEWPORT;
        }
        const TArray<HGrModel>& models = *IFrameContentGetLayer(frame, layer);
        list.AddRange(models.Data(), models.Count());
        if (list.Count() != before)
            ++*slot;
    }
    return true;
}

void BuildCommands() {
    ++s_commandBuilds;
    s_commandsValid = true;
    FrameRect lastRect = {0, 0, 0, 0};
    bool shown = false;
    int32_t curDepth = 0;
    for (FrameRecord* const frame : IFrameCacheGetDrawList()) {
        if (frame->cache.depth != curDepth) {
            Flush();
            curDepth = frame->cache.depth;
        }
        bool drawMessageOwed = (frame->styles & FRAME_STYLE_MOUSE_NORMALIZED) != 0;
        const uint32_t frameIndex = s_commandFrames.Add(frame);
        uint32_t slot = 0;
        for (const Pass& pass : PASSES) {
            const FrameRect rect = ViewportRect(frame, pass.viewport);
            if (!RectEqual(rect, lastRect)) {
                lastRect = rect;
                shown = IsOnScreen(rect);
                if (shown) {
                    Flush();
                    s_commands.Add({(uint32_t)pass.viewport, frameIndex, 0});
                }
            }
            if (!shown)
                continue;
            if (pass.viewport == COMMAND_CLIENT_VIEWPORT && drawMessageOwed) {
                drawMessageOwed = false;
                s_commands.Add({COMMAND_DRAW_MESSAGE, frameIndex, 0});
            }
            if (!CollectPass(frame, pass, &slot, &drawMessageOwed))
                break;
        }
    }
    if (shown)
        Flush();
}

// The rectangle as a share of the screen, or false (logged) when it is not
// a valid viewport.
bool ToViewport(const FrameRect& rect, COMMAND kind, GrViewport* viewport) {
    const FrameRect screen = ScreenRect();
    viewport->x0 = Max(rect.x0 / screen.x1, 0.0f);
    viewport->y0 = Max(rect.y0 / screen.y1, 0.0f);
    viewport->x1 = Min(rect.x1 / screen.x1, 1.0f);
    viewport->y1 = Min(rect.y1 / screen.y1, 1.0f);
    if (viewport->x1 >= viewport->x0 && viewport->y1 >= viewport->y0)
        return true;
    LogPrint(1,
             kind == COMMAND_CLIENT_VIEWPORT
                 ? u"FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                 : u"FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
             (double)viewport->x0, (double)viewport->y0, (double)viewport->x1, (double)viewport->y1);
    return false;
}

// Plays the list back; stops when a draw message changed what it was made of.
void Replay(float seconds) {
    const uint32_t serial = s_commandSerial;
    FrameRect reported = {0, 0, 0, 0};
    for (uint32_t i = 0; i < s_commands.Count() && serial == s_commandSerial; ++i) {
        const Command command = s_commands[i];
        const uint32_t kind = command.kind;
        switch (kind) {
        case COMMAND_RENDER_MODELS:
            GrDeviceRenderModels(nullptr, command.b, &s_commandModels[command.a], GR_RENDER_KEEP_DEPTHS);
            break;
        case COMMAND_DRAW_MESSAGE: {
            FrameRecord* const frame = s_commandFrames[command.a];
            if (frame->state.Test(FRAME_STATE_NO_DRAW_MSG))
                break;
            const FrameMsgCacheInvalid draw = {seconds, reported};
            IFrameSend(frame, FRAME_MSG_CACHE_INVALID, &draw, nullptr);
            break;
        }
        case COMMAND_CLIENT_VIEWPORT:
        case COMMAND_FRAME_VIEWPORT: {
            reported = ViewportRect(s_commandFrames[command.a], (COMMAND)command.kind);
            GrViewport viewport;
            if (ToViewport(reported, (COMMAND)command.kind, &viewport))
                GrDeviceSetViewport(nullptr, &viewport);
            break;
        }
        default:
            ASSERT_SWITCH_DEFAULT(kind);
        }
    }
    const GrViewport whole = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, &whole);
}

void FreeCommandLists() {
    IFrameCacheInvalidateCommands();
    for (TArray<HGrModel>* const list : s_scratch)
        delete list;
    s_scratch = TArray<TArray<HGrModel>*>();
    s_commands = TArray<Command>();
    s_commandModels = TArray<HGrModel>();
    s_commandFrames = TArray<FrameRecord*>();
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
    if (!--s_cacheCount) {
        s_drawList = TArray<FrameRecord*>();
        s_modalFrames = TArray<FrameRecord*>();
        FreeCommandLists();
    }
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

void IFrameCacheInvalidateCommands() {
    if (s_commandModels.Count())
        GrModelsUncache(s_commandModels.Count(), s_commandModels.Data());
    s_commands.Clear();
    s_commandModels.Clear();
    s_commandFrames.Clear();
    s_commandsValid = false;
    ++s_commandSerial;
}

uint32_t IFrameCacheGetCommandBuildCount() {
    return s_commandBuilds;
}

const TArray<FrameCacheCommand>& IFrameCacheGetCommands() {
    return s_commands;
}

const TArray<HGrModel>& IFrameCacheGetCommandModels() {
    return s_commandModels;
}

void IFrameCacheRender(float seconds) {
    IFrameCacheGetDrawList();
    if (!s_commandsValid)
        BuildCommands();
    Replay(seconds);
}

void IFrameCacheInvalidateDrawList() {
    // The command list holds frames that may be about to go.
    IFrameCacheInvalidateCommands();
    s_drawList.Clear();
    s_modalFrames.Clear();
    s_drawListValid = false;
    ++s_drawListSerial;
    FrameMouseSetDirty();
}

const TArray<FrameRecord*>& IFrameCacheGetModalFrames() {
    IFrameCacheGetDrawList();
    return s_modalFrames;
}

uint32_t IFrameCacheGetDrawListSerial() {
    return s_drawListSerial;
}

int32_t IFrameCacheGetDepth(FrameRecord* frame) {
    IFrameCacheGetDrawList();
    return frame->cache.depth;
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
