// Frame queues: placement containers whose children are messages that must
// be seen one at a time (dialogue lines of NPCs, hints, notices, unlock
// announcements). Children are created hidden and queued; among all the
// frame queues of the program exactly one queued child is shown at a time,
// the oldest child of the highest-priority queue that has one. When the
// shown child is done, the next one is shown.
//
// A child's queue state is its caller value (FrameGetUserData):
// UI_FRAME_QUEUE_NOT_QUEUED, or the sequence number it got when it was
// queued. A child that sets that value itself while it is created stays out
// of the queue. Sequence numbers count up across all queues and skip
// UI_FRAME_QUEUE_NOT_QUEUED; older means a lower number.
//
// The child protocol. The queue sends the child:
//   UI_FRAME_QUEUE_CHILD_MSG_SHOWN   it is the shown child now
//   UI_FRAME_QUEUE_CHILD_MSG_CLOSE   the queue closes it: the reply word,
//                                    preset to 1, cleared keeps it shown
//   UI_FRAME_QUEUE_CHILD_MSG_BEHIND  a new child was queued behind it
// and the child tells its queue what it wants with FrameNotifyParent
// (UI_FRAME_QUEUE_NOTIFY_*, a question's answer word at the data's address).
//
// Every change of what is shown is broadcast as UI_MSG_FRAME_QUEUE_SHOWN
// with the address of a word: 1 a queued child was shown, 0 one was hidden.
//
// The registry of queues, the shown child and the sequence counter belong
// to the whole program and start afresh when a queue registers while no
// other exists. Everything runs on the interactive context's thread.
#pragma once

#include "game/ui/uiplacementcontainer.h"

#include "engine/frame/frclass.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// The create parameter (required).
struct UiFrameQueueCreate {
    uint32_t priority; // higher first
};

// With this style the queue destroys itself when its last child goes.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_TRANSIENT = 0x1000;

constexpr uint32_t UI_FRAME_QUEUE_NOT_QUEUED = 0xFFFFFFFF;

// The queue's messages; 70 to 72 are the placement container's.
enum : uint32_t {
    UI_FRAME_QUEUE_MSG_CLEAR = 73,      // destroys every child
    UI_FRAME_QUEUE_MSG_CLOSE_ITEM = 74, // child code
    UI_FRAME_QUEUE_MSG_ADD_ITEM = 75,   // UiPlacementContainerItem -> the queued child
    UI_FRAME_QUEUE_MSG_GET_ITEM = 77,   // child code -> frame id, 0 if none
};
using UiFrameQueueClearMsg = TFrameMsgDesc<UI_FRAME_QUEUE_MSG_CLEAR>;
using UiFrameQueueCloseItemMsg = TFrameMsgDesc<UI_FRAME_QUEUE_MSG_CLOSE_ITEM, TFrameValue<uint32_t>>;
using UiFrameQueueAddItemMsg = TFrameMsgDesc<UI_FRAME_QUEUE_MSG_ADD_ITEM, UiPlacementContainerItem, FrameId>;
using UiFrameQueueGetItemMsg = TFrameMsgDesc<UI_FRAME_QUEUE_MSG_GET_ITEM, TFrameValue<uint32_t>, FrameId>;

// What the queue sends its children.
enum : uint32_t {
    UI_FRAME_QUEUE_CHILD_MSG_SHOWN = 70,
    UI_FRAME_QUEUE_CHILD_MSG_CLOSE = 71, // reply: uint32_t, preset to 1
    UI_FRAME_QUEUE_CHILD_MSG_BEHIND = 72,
};
using UiFrameQueueChildShownMsg = TFrameMsgDesc<UI_FRAME_QUEUE_CHILD_MSG_SHOWN>;
using UiFrameQueueChildCloseMsg = TFrameMsgDesc<UI_FRAME_QUEUE_CHILD_MSG_CLOSE, void, uint32_t>;
using UiFrameQueueChildBehindMsg = TFrameMsgDesc<UI_FRAME_QUEUE_CHILD_MSG_BEHIND>;

// What a child tells its queue (FrameNotifyParent); besides these the frame
// system's FRAME_NOTIFY_DESTROYING takes a child out.
enum : uint32_t {
    UI_FRAME_QUEUE_NOTIFY_DONE = 6,               // leave the queue and hide
    UI_FRAME_QUEUE_NOTIFY_LEAVE = 7,              // leave the queue but stay visible
    UI_FRAME_QUEUE_NOTIFY_HIDE = 8,               // hide, and stay the shown child
    UI_FRAME_QUEUE_NOTIFY_REQUEUE = 9,            // queue me again
    UI_FRAME_QUEUE_NOTIFY_IS_SHOWN = 10,          // data: uint32_t*, 1 for the shown child
    UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED = 11, // data: uint32_t*, 1 when a later sibling is queued
};

// The queues of the game view: child code, name and priority.
enum : uint32_t {
    UI_FRAME_QUEUE_CODE_NPC_DIALOGUE1 = 92, // "NpcDialogue1", 3
    UI_FRAME_QUEUE_CODE_NPC_DIALOGUE2 = 93, // "NpcDialogue2", 3
    UI_FRAME_QUEUE_CODE_BLURB = 94,         // "Blurb", 0
    UI_FRAME_QUEUE_CODE_HINT = 95,          // "Hint", 2
    UI_FRAME_QUEUE_CODE_NOTIFY_TEXT = 96,   // "NotifyText", 0
    UI_FRAME_QUEUE_CODE_UNLOCK_BLURB = 97,  // "UnlockBlurb", 1, transient, made on demand
};
enum : uint32_t {
    UI_FRAME_QUEUE_PRIORITY_NPC_DIALOGUE = 3,
    UI_FRAME_QUEUE_PRIORITY_HINT = 2,
    UI_FRAME_QUEUE_PRIORITY_UNLOCK_BLURB = 1,
    UI_FRAME_QUEUE_PRIORITY_BLURB = 0,
    UI_FRAME_QUEUE_PRIORITY_NOTIFY_TEXT = 0,
};

int UiFrameQueueProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

FrameId UiFrameQueueAddItem(FrameId queue, const UiPlacementContainerItem& item);
void UiFrameQueueCloseItem(FrameId queue, uint32_t childCode);
FrameId UiFrameQueueGetItem(FrameId queue, uint32_t childCode);
void UiFrameQueueClear(FrameId queue);

// The child shown now, 0 when none.
FrameId UiFrameQueueGetActive();
