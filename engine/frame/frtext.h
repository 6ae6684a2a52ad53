// Frames: text. Text styles and fonts, laid-out text, titles and hot-key
// texts, and the decoding of coded strings for a frame.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Messages of text.

// The block of FrameSendTextMessage: how controls ask one another to lay out text.
struct FrameMsgText {
    const char16_t* text;
    uint32_t maxChars;
    FrameRect rect;
    uint32_t words[3];
    uintptr_t data;
    void* outModels;
};

// FRAME_MSG_FONT_SET_CHANGED.
struct FrameMsgFontSetChanged {
    uint32_t fontSet;
    uint32_t flag; // 1 when FrameSetFontSet was given FRAME_FONT_SET_BROADCAST_FLAG
};

enum FRAME_FONT_SET : uint32_t {
    FRAME_FONT_SET_KEEP = 0x1,           // keep the current font set: titles and the broadcast only
    FRAME_FONT_SET_BROADCAST_FLAG = 0x2, // passed on in FrameMsgFontSetChanged::flag
};

void FrameSetFontSet(uint32_t fontSet, uint32_t flags);

// ---------------------------------------------------------------------------
// Titles and hot-key texts: coded strings (engine/text/text.h) that the text
// system decodes in the background; the frame's content is rebuilt when the
// decoded text arrives. A new font set decodes every title again, not the
// hot-key texts.

void FrameSetTitle(FrameId frameId, const char16_t encodedTitle[]);
void FrameSetHotkey(FrameId frameId, const char16_t encodedHotkey[]);
// The decoded text, or an empty string while there is none (no text set, or
// its decoding has not finished). Valid until the frame's texts change (set,
// decoded, decoded again) or the frame goes. Asking for the title of a frame
// that has only a hot-key text is fatal.
const char16_t* FrameGetTitleText(FrameId frameId);
const char16_t* FrameGetHotkeyText(FrameId frameId);

// ---------------------------------------------------------------------------
// Text and fonts.
//
// A text style names a font index, text flags (GR_FONT_TEXT_*) and a colour.
// The font index resolves, for the current font set and UI scale step, to a
// font registered at start; a missing index borrows the nearest registered
// one below it, and with no font at all the built-in font is used. Text is
// laid out in lines inside a rectangle (frame units, y up) with word wrap
// that keeps East Asian punctuation off the wrong end of a line.

// Stands for the frame's own text style wherever a style is passed.
constexpr uint32_t FRAME_TEXT_STYLE_DEFAULT = 0xFFFFFFFF;

// Layout flags.
enum FRAME_TEXT : uint32_t {
    FRAME_TEXT_CENTER = 0x1,       // each line centred horizontally
    FRAME_TEXT_RIGHT = 0x2,        // each line right-aligned
    FRAME_TEXT_VCENTER = 0x4,      // the block centred vertically
    FRAME_TEXT_BOTTOM = 0x8,       // the block bottom-aligned
    FRAME_TEXT_SINGLE_LINE = 0x10, // one line, no wrapping, line feeds drawn as glyphs
};

// One laid-out line.
struct FrameTextLine {
    const char16_t* text; // the line's first character
    uint32_t charsDrawn;
    uint32_t charsConsumed; // drawn, and the space or line feed taken at the break
    FrameRect rect;
};

// FrameTextParams::flags: which outputs the block asks for.
enum FRAME_TEXT_PARAM : uint32_t {
    FRAME_TEXT_PARAM_BOUNDS = 0x1, // *bounds: the union of the drawn line rectangles
    FRAME_TEXT_PARAM_CHARS = 0x2,  // *chars: the characters consumed
    FRAME_TEXT_PARAM_LINES = 0x4,  // *lines grows by one record per line
    FRAME_TEXT_PARAM_PEN = 0x8,    // *pen carries the position from one run of text to the next
};

// Optional outputs of a layout. The pen's x is the horizontal position after
// the last line (the next run's first line starts there), its y the offset
// (0 or negative) of the current line from the rectangle's top.
struct FrameTextParams {
    uint32_t flags; // FRAME_TEXT_PARAM_*
    FrameRect* bounds;
    uint32_t* chars;
    TArray<FrameTextLine>* lines;
    FramePoint* pen;
};

// The arguments of FrameContentAddTextParams.
struct FrameTextArgs {
    const char16_t* text;
    uint32_t maxChars; // at most this many characters, or up to the terminator
    FrameRect rect;
    uint32_t flags;              // FRAME_TEXT_*
    uint32_t style;              // or FRAME_TEXT_STYLE_DEFAULT
    uint32_t renderFlags;        // GR_FONT_TEXT_*, added to the style's and the font's
    uint32_t color;              // ARGB; alpha 0 takes the style's colour
    FrameTextParams* params;     // or null
    TArray<HGrModel>* outModels; // or null: receives borrowed handles of the new models
};

// FRAME_MSG_TEXT: a coded text that FrameDecodeText was given has been decoded.
struct FrameMsgTextDecoded {
    uint32_t code;
    const char16_t* text; // valid during the message only
};

// The characters first to last (inclusive; the low 16 bits are used) that
// one glyph file draws.
struct FrameFontRange {
    uint32_t first;
    uint32_t last;
};

// Registers the font of (fontSet, scaleStep, fontIndex) once at start: its
// text flags, its cell size in pixels (extents.y the line height, not 0)
// and fileCount glyph files, each with the range it draws; an empty name
// leaves its range out. Without glyph files the built-in font is drawn at
// that line height.
void FrameFontRegister(uint32_t fontSet, uint32_t scaleStep, uint32_t fontIndex, uint32_t flags,
                       const Coord2u& extents, uint32_t fileCount, const char16_t* const filenames[],
                       const FrameFontRange charRanges[]);
// The ratio of the current font set and step's line height to that of set 0
// step 0; below step 0 each step takes a tenth off.
float FrameGetFontScale();

// Defines a text style (alpha 0 is refused); tagName (or null) is the
// mark-up tag that finds it.
void FrameTextStyleDefine(uint32_t style, uint32_t fontIndex, uint32_t flags, uint32_t color,
                          const char16_t tagName[]);
// The first style whose tag name equals tagName in any letter case, or -1.
int FrameTextStyleFind(const char16_t tagName[]);
// The frame's style (children start with their parent's); sends FRAME_MSG_TEXT_STYLE.
void FrameSetTextStyle(FrameId frameId, uint32_t style);
uint32_t FrameGetTextStyle(FrameId frameId);
// Line heights in frame units: of the frame's style, of a style.
float FrameGetFontHeight(FrameId frameId);
float FrameGetTextStyleHeight(uint32_t style);

// Lays out up to maxChars characters of text (or up to its terminator) in
// rect: params receives what it asks for, outModels (or null) the text
// models, which the caller owns.
void FrameLayoutText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                     uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* outModels);
// The size of the laid-out text's extent (0 x 0 when nothing is drawn);
// params (or null) receives what it asks for besides.
FrameSize* FrameMeasureText(FrameSize* outSize, FrameId frameId, const char16_t text[], uint32_t maxChars,
                            const FrameRect& rect, uint32_t flags, uint32_t style, uint32_t renderFlags,
                            FrameTextParams* params);
// Lays the text out into a content layer that is being built; outModels (or
// null) receives borrowed handles of the new models.
void FrameContentAddText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                         uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                         FrameTextParams* params, TArray<HGrModel>* outModels, uint32_t layer);
// The same into the text layer (6).
void FrameContentAddTextParams(FrameId frameId, const FrameTextArgs& args);

// Decodes a coded string for the frame: FRAME_MSG_TEXT brings {code, text}
// once. A newer request of the same frame and code replaces a pending one;
// a frame that dies first hears nothing.
void FrameDecodeText(FrameId frameId, const char16_t codedString[], uint32_t code);
