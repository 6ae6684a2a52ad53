// The cursor part (frcursor): what the frame system's step calls, the
// default arrow's image, and a view of the cursor's state for its tests.
#pragma once

#include "engine/frame/frint.h"

#include "engine/gr/grtexobj.h"

#include <cstdint>

// The default arrow: 32 x 32 pixels of DXT1, 64 blocks of 8 bytes.
constexpr uint32_t IFRAME_CURSOR_IMAGE_BYTES = 512;
void IFrameCursorDefaultImage(uint8_t out[IFRAME_CURSOR_IMAGE_BYTES]);

// The step's points: the counted show and hide, the active art sent to a
// hardware cursor before drawing, the software cursor drawn after
// everything else, and the software cursor rebuilt for a new pixel size.
void IFrameCursorShow(bool show);
void IFrameCursorUpdate();
void IFrameCursorDraw(float seconds);
void IFrameCursorClientSize();

struct IFrameCursorState {
    bool visible;
    bool software; // a software model stands in for the hardware cursor
    uint32_t sysCursor;
    FrameId activeFrame;      // whose own cursor is shown; 0 for the system cursor
    HGrTexture activeTexture; // the art shown (a handle of the cursor part)
    int32_t hotSpot[2];
    uint32_t artCacheCount;
};
void IFrameCursorGetState(IFrameCursorState* state);
