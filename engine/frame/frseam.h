// The frame system's seams: what the tests of the frame system and of every
// module built on frames (controls, dialogs, screens) reach beyond frapi.h
// to run frames without the rest of the program: a root frame without the
// frame system's start, the input, step, post and client-size handlers called as
// the event system calls them, the fonts' reset, the layout's reset after a
// new screen size, the step's hover update, and views of a frame's record.
// The program never calls these.
#pragma once

#include "engine/frame/frapi.h"

#include "engine/event/evtapi.h"

#include <cstdint>

// The root frame: the first frame, id 1 when the table is fresh.
FrameId IFrameCreateRoot();

// The key, character, input-method or mouse handler of an event id, null
// for the events the input part does not take. The frame system's start
// registers these in its own order beside its own handlers (step, cursor,
// input-method state, posts, client size).
EventHandler IFrameInputHandler(uint32_t eventId);

// The step and client-size handlers, called as the event system calls
// them: how the golden tests of controls and screens lay out and draw a
// step on a device of their own without the event system's scheduler.
void IFrameOnStepBegin(const EventHdr& hdr, const void* data);
void IFrameOnStepEnd(const EventHdr& hdr, const void* data);
void IFrameOnClientSize(const EventHdr& hdr, const void* data);
// The handler of another module's posted result (EVENT_POSTED): what the
// subscribers of FRAME_MSG_ASYNC_RESULT hear.
void IFrameOnPosted(const EventHdr& hdr, const void* data);

// Forgets every registered font and text style, and the glyph pages of the
// fonts in use: a drawing test's fresh start and clean end.
void IFrameFontReset();

// Unplaces the whole tree and queues it, root first: what a new screen size
// asks of the frame system.
void IFrameRectResetAll();

// Called at every drawn step after the layout pass: the hover follows frames
// that appeared, vanished or moved under a still mouse.
void FrameMouseUpdateIfDirty();

// The classes of a frame's chain; 0 for an id that is not live.
uint32_t IFrameGetClassCount(FrameId frameId);
// The UI messages a frame subscribed to, in the order it subscribed: at
// most maxIds of them written to msgIds; the answer is the count of all of
// them, 0 for an id that is not live.
uint32_t IFrameGetSubscriptions(FrameId frameId, uint32_t msgIds[], uint32_t maxIds);
// A frame's outer and client rectangles as the last layout pass left them.
FrameRect IFrameGetOuterRect(FrameId frameId);
FrameRect IFrameGetClientRect(FrameId frameId);

// Whether the counted show and hide of the hardware cursor (FrameShowSysCursor)
// leave it shown.
bool IFrameIsSysCursorShown();

// Closes every font the frame system holds open (the registrations stay):
// a test that drew text on a device of its own closes them before the
// device, which would otherwise keep their glyph pages.
void IFrameFontCacheEmpty();
