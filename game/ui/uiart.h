// The interface's highlight art: the outline that marks a selected row or
// text, or one under the mouse, drawn from the art sheets of the data
// archive (tools/uiart, data/ui/art.txt).
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

// The sheets of the two highlights.
constexpr uint32_t UI_ART_HIGHLIGHT_SELECTED = 0x7B0000;
constexpr uint32_t UI_ART_HIGHLIGHT_HOVER = 0x7B0001;

// Adds the highlight around rect (client units) to content layer `layer`
// of the frame, which must be building its content: the selected outline
// when selected, else the mouse's when hovered, else nothing. outModel (or
// null) receives the borrowed model, null when nothing was drawn.
void UiArtDrawHighlight(FrameId frameId, const FrameRect& rect, uint32_t layer, bool selected, bool hovered,
                        HGrModel* outModel);
