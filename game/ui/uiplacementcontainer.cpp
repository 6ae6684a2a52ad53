// The placement container. It answers only its own messages and hands
// nothing on: it draws nothing, takes no mouse and measures as all the room
// it is offered.
#include "game/ui/uiplacementcontainer.h"

#include "game/ui/ui.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"

#include "base/os/core/err.h"

namespace {

// The placement bits are kept in the instance word itself: the container
// needs no record of its own.
uint32_t GetFlags(const FrameMsgHdr& hdr) {
    // The word is a number here, not an address, and must never be dereferenced.
    return (uint32_t) reinterpret_cast<uintptr_t>(FrameMsgInstance(hdr));
}

void SetFlags(const FrameMsgHdr& hdr, uint32_t flags) {
    FrameMsgInstance(hdr) = reinterpret_cast<void*>((uintptr_t)flags);
}

void OnRectChanged(const FrameMsgHdr& hdr, const FrameMsgRectChanged& rect) {
    // Example along x: a container 200 wide at 790 in a parent 1000 wide is 790 from the left
    // edge, 10 from the right and 390 off the middle, so it gets UI_PLACE_RIGHT.
    const uint32_t flags = UiComputePopupPlacement({rect.x, rect.y}, {rect.width, rect.height},
                                                   {rect.parentWidth, rect.parentHeight}, false);
    // Children are placed relative to the container, so a move that keeps the same bits does not
    // change where they belong.
    if (flags == GetFlags(hdr))
        return;
    // Stored before the layout is invalidated, because OnLayout reads the bits back from the
    // instance word.
    SetFlags(hdr, flags);
    FrameInvalidateLayout(hdr.frameId);
}

// One axis: the near edge, the far edge, or the middle.
float Place(uint32_t flags, uint32_t nearBit, uint32_t farBit, float room, float extent) {
    // In a room of 300 an extent of 100 goes to 0, 200 or 100 (near, far, middle). An extent of
    // 400 at the far edge goes to -100 and overhangs the near side.
    if (flags & nearBit)
        return 0;
    if (flags & farBit)
        return room - extent;
    return room / 2 - extent / 2;
}

void OnLayout(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    const uint32_t flags = GetFlags(hdr);
    const FrameSize room = {layout.clientWidth, layout.clientHeight};
    // Each child is measured against the whole room and placed without regard to its siblings,
    // which is why they may overlap.
    for (FrameId child = FrameGetRelative(hdr.frameId, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(hdr.frameId, FRAME_RELATION_NEXT_CHILD, child)) {
        FrameSize size = {};
        FrameMeasure(&size, child, room);
        const FramePoint pos = {Place(flags, UI_PLACE_LEFT, UI_PLACE_RIGHT, room.width, size.width),
                                Place(flags, UI_PLACE_LOWER, UI_PLACE_UPPER, room.height, size.height)};
        FrameSetRect(child, pos, size);
    }
}

FrameId CreateItem(FrameId container, const UiPlacementContainerItem& item) {
    return FrameCreate(container, item.styles | UI_PLACEMENT_CONTAINER_ITEM_STYLES, item.childCode, item.proc,
                       item.createParam, nullptr);
}

} // namespace

// Returns 1 for the measure request and for the container's own three messages, and 0 for
// everything else.
int UiPlacementContainerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr.frameId, 0, ~0u);
        return 0;
    case FRAME_MSG_DESTROY:
        // The word holds bits and owns no memory, so clearing it is all the cleanup there is.
        SetFlags(hdr, 0);
        return 0;
    case FRAME_MSG_RECT_CHANGED:
        OnRectChanged(hdr, *static_cast<const FrameMsgRectChanged*>(msg));
        return 0;
    case FRAME_MSG_LAYOUT:
        OnLayout(hdr, *static_cast<const FrameMsgLayout*>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        *measure.result = {measure.width, measure.height};
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM: {
        ASSERTMSG(msg, "msg");
        const FrameId item = CreateItem(hdr.frameId, *static_cast<const UiPlacementContainerItem*>(msg));
        // The new frame's id is optional for the sender here, while GET_ITEM insists on a reply to
        // write to.
        if (reply)
            *static_cast<FrameId*>(reply) = item;
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM: {
        // The message carries the child code given at creation, not a frame id.
        const FrameId itemFrame = FrameGetChild(hdr.frameId, (uint32_t)FrameMsgGetValue(msg));
        ASSERT(itemFrame);
        FrameDestroy(itemFrame);
        return 1;
    }
    case UI_PLACEMENT_CONTAINER_MSG_GET_ITEM: {
        FrameId* const itemFrame = static_cast<FrameId*>(reply);
        ASSERT(itemFrame);
        *itemFrame = FrameGetChild(hdr.frameId, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    }
    default:
        return 0;
    }
}

// Works by message, so container must be a frame whose class is UiPlacementContainerProc.
FrameId UiPlacementContainerCreateItem(FrameId container, const UiPlacementContainerItem& item) {
    return FrameAskMsg<UiPlacementContainerCreateItemMsg>(container, item);
}

FrameId UiPlacementContainerGetItem(FrameId container, uint32_t childCode) {
    return FrameAskMsg<UiPlacementContainerGetItemMsg>(container, childCode);
}
