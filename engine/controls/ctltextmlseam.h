// The mark-up text control's seam: what its tests read beyond its messages.
// The program never calls these.
#pragma once

#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// One laid-out piece: a line's part of a run of one look, or an image.
struct CtlTextMlSeamPiece {
    FrameRect rect; // client space
    uint32_t start; // characters of the display text
    uint32_t chars; // 0 for an image
    uint32_t color; // ARGB as drawn now (hover included); alpha 0 the text style's colour
    uint32_t renderFlags;
    uint32_t style;
    uint32_t line; // from 0 at the top
    bool link;
    uint32_t key; // a link's key
    bool image;
    uint32_t imageId;
};

struct CtlTextMlSeamLayout {
    TArray<char16_t> text; // the display text with its terminator; empty without one
    TArray<CtlTextMlSeamPiece> pieces;
    FrameSize extent; // of the laid-out text
};

// The control's text and its layout for its client rectangle now.
void ICtlTextMlGetLayout(FrameId frameId, CtlTextMlSeamLayout* out);
