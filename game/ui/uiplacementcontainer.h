// The placement container: an invisible frame that fills the space it is
// given and keeps each child at the side of itself that lies nearest the
// edge of its own parent, or in its middle, so that what is dragged to the
// right edge of the screen grows leftwards. Children overlap; they are not
// stacked. The container never takes the mouse.
//
// Its placement bits (UI_PLACE_* of game/ui/ui.h, no bit in a direction:
// centred) live in its class's instance word and change with its rectangle.
#pragma once

#include "engine/frame/frclass.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// A child to create: FrameCreate (container, styles with 0x300 added,
// childCode, proc, createParam, no name).
struct UiPlacementContainerItem {
    uint32_t styles;
    uint32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

enum : uint32_t {
    UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM = 70,  // UiPlacementContainerItem -> frame id
    UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM = 71, // child code; a missing child is fatal
    UI_PLACEMENT_CONTAINER_MSG_GET_ITEM = 72,     // child code -> frame id, 0 if none
};
using UiPlacementContainerCreateItemMsg =
    TFrameMsgDesc<UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM, UiPlacementContainerItem, FrameId>;
using UiPlacementContainerDestroyItemMsg =
    TFrameMsgDesc<UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, TFrameValue<uint32_t>>;
using UiPlacementContainerGetItemMsg =
    TFrameMsgDesc<UI_PLACEMENT_CONTAINER_MSG_GET_ITEM, TFrameValue<uint32_t>, FrameId>;

// The styles every created child gets besides its own: a change of its size
// lays the container out again.
constexpr uint32_t UI_PLACEMENT_CONTAINER_ITEM_STYLES =
    FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE;

int UiPlacementContainerProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

FrameId UiPlacementContainerCreateItem(FrameId container, const UiPlacementContainerItem& item);
FrameId UiPlacementContainerGetItem(FrameId container, uint32_t childCode);
