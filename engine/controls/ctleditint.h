// The edit field's drawing as a plan: what the field draws for a client
// size, in order, before it goes to the content layers. The field builds
// its layers from it; its tests read it.
#pragma once

#include "engine/controls/ctledit.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// An item's part: a CTL_EDIT_PART_* rectangle asked of the chain, or a run of text.
constexpr uint32_t ICTL_EDIT_DRAW_TEXT = 0xFFFF;

struct ICtlEditDraw {
    uint32_t part;
    FrameRect rect; // client units; a run's layout rectangle
    uint32_t layer;
    uint32_t color;       // a run's colour
    const char16_t* text; // a run's characters (in the plan or the field), or null
    uint32_t count;
};

struct ICtlEditPlan {
    TArray<char16_t> shown; // the text as shown: composition put in, '*' for a password
    uint32_t style = FRAME_TEXT_STYLE_DEFAULT;
    float scroll = 0;
    TArray<ICtlEditDraw> items;
};

// The plan for a client area of that size; scrolls the field as drawing would.
void ICtlEditGetPlan(FrameId edit, float clientWidth, float clientHeight, ICtlEditPlan* plan);
