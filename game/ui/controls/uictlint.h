// The game controls' internal interface: their art sheets by archive file
// id, drawn with the frame system's content calls.
#pragma once

#include "engine/frame/frdraw.h"

#include "base/rtl/file.h"

#include <cstdint>

// The texture operation of the sheets' nine-slice borders and quads.
constexpr uint32_t UI_ART_BLEND = 7;
// The mouse-over highlight laid over controls.
constexpr FileId UI_ART_HOVER = 134700;
constexpr uint32_t UI_ART_HOVER_BLEND = 14;

// The file-id path of a sheet.
struct IUiArtName {
    explicit IUiArtName(FileId fileId) { FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId); }
    char16_t path[FILE_ID_PATH_CHARS];
};

// What the controls drew, for the tests of their looks: a sheet as a
// border or a quad (image UI_ART_WHOLE), or one image of a sheet's image
// list.
constexpr uint32_t UI_ART_WHOLE = 0xFFFFFFFFu;
struct IUiArtDraw {
    FrameId frameId;
    FileId fileId;
    uint32_t image;
    FrameRect rect;
    uint32_t layer;
};
using IUiArtSpy = void (*)(const IUiArtDraw& draw);
// Every draw below is also handed to spy (null: none).
void IUiArtSetSpy(IUiArtSpy spy);

// The sheet of artDims as a nine-slice border over rect.
void IUiArtBorder(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                  uint32_t texOp, uint32_t layer, HGrModel* outModel);
// The same border turned upside down over rect: what the spy hears is rect
// with its two y coordinates exchanged.
void IUiArtBorderFlipped(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                         uint32_t texOp, uint32_t layer, HGrModel* outModel);
// The sheet of artDims as a nine-slice border of the given border sizes.
void IUiArtBorderRect(FrameId frameId, const FrameRect& rect, const FrameMargins& borders, FileId fileId,
                      const Coord2u& artDims, uint32_t texOp, uint32_t layer, HGrModel* outModel);
// The whole sheet of artDims as one quad over rect.
void IUiArtQuad(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims, uint32_t texOp,
                uint32_t layer, HGrModel* outModel);
// The part texRect (the art's pixels) of the sheet of artDims as one quad
// over rect, with the texture flags given.
void IUiArtPart(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                const FrameRect& texRect, uint32_t texOp, uint32_t texFlags, uint32_t layer,
                HGrModel* outModel);
// Image index of the list made from sheet fileId, over rect.
void IUiArtImage(FrameId frameId, const FrameRect& rect, HFrameImageList list, FileId fileId, uint32_t index,
                 uint32_t layer, HGrModel* outModel);
