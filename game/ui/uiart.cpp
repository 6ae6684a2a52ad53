/*
 * Adds one highlight border to a frame's content, with the selected sheet winning when the
 * rectangle is both selected and hovered.
 */
#include "game/ui/uiart.h"

#include "engine/frame/frdraw.h"

#include "base/rtl/file.h"

namespace {

constexpr uint32_t HIGHLIGHT_BLEND = 7;
constexpr uint32_t HIGHLIGHT_SIDE = 32;

} // namespace

void UiArtDrawHighlight(FrameId frameId, const FrameRect& rect, uint32_t layer, bool selected, bool hovered,
                        HGrModel* outModel) {
    // Cleared before the early return, so the caller reads null rather than an old handle.
    if (outModel)
        *outModel = nullptr;
    if (!selected && !hovered)
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, selected ? UI_ART_HIGHLIGHT_SELECTED : UI_ART_HIGHLIGHT_HOVER);
    FrameContentAddArtBorder(frameId, rect, path, {HIGHLIGHT_SIDE, HIGHLIGHT_SIDE}, HIGHLIGHT_BLEND, 0, layer,
                             outModel);
}
