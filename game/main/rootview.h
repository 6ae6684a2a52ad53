// What the program shows on its root frame until the application shell's
// screens take it over: a black screen where the world will be drawn, and a
// build tag in the bottom-left corner, the build number in the body text
// style on a coloured band, so that every presented frame shows that the
// frame system draws its content and its text. The tag also logs every
// server result the frames are sent (FRAME_MSG_ASYNC_RESULT), by its
// numbers, until the screens take them, and hands a changed interface scale
// or font set preference to the frame system.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The tag's colour (ARGB) and its place on the screen in frame units, from
// the bottom-left corner of the root.
constexpr uint32_t ROOT_VIEW_TAG_COLOR = 0xFF2F6FB0u;
constexpr float ROOT_VIEW_TAG_X = 8;
constexpr float ROOT_VIEW_TAG_Y = 8;
constexpr float ROOT_VIEW_TAG_WIDTH = 160;
constexpr float ROOT_VIEW_TAG_HEIGHT = 24;

// The download bar's place: above the tag, as wide.
constexpr float ROOT_VIEW_BAR_GAP = 4;
constexpr float ROOT_VIEW_BAR_HEIGHT = 10;

// Creates the build tag and the download bar under the parent (the
// interface root); after FrameInitialize, on the interactive context's
// thread.
void RootViewCreate(FrameId parent);
// Once a step: the download bar follows the download service's progress.
// Nothing before RootViewCreate.
void RootViewUpdate();
