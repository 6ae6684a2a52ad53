// Frame fonts and text styles (frfont) and the text layout (frtext): what
// the two modules share, and what the start, the stop and the tests reach.
#pragma once

#include "engine/frame/frint.h"

#include "engine/gr/fnt/grfont.h"

#include <cstdint>

// The built-in font's line height in pixels when no font is registered.
constexpr uint32_t FRAME_FONT_DEFAULT_HEIGHT = 14;

// A font of the cache: a duplicate handle that the caller closes, the line
// height in frame units and the font's text flags.
struct IFrameFont {
    HGrFont font;
    float height;
    uint32_t flags;
};

// The font of a font index for the current font set and UI scale step.
IFrameFont IFrameFontGet(uint32_t fontIndex);
// The style's entry: the nearest defined one at or below it, or the default
// {font 0, no flags, opaque white} while none is defined.
struct IFrameTextStyle {
    uint32_t fontIndex;
    uint32_t flags;
    uint32_t color;
};
IFrameTextStyle IFrameTextStyleGet(uint32_t style);

// A new font set or UI scale step: the font cache is emptied.
void IFrameFontSetFontSet(uint32_t fontSet);
void IFrameFontSetScaleStep(int step);
uint32_t IFrameFontGetFontSet();
// Closes every cached font (also at the frame system's stop).
void IFrameFontCacheEmpty();
// Cached font handles held, for the tests.
uint32_t IFrameFontCacheCount();
// The text part's scale of frame space (FrameGetFontScale).
float IFrameFontScale();
// Forgets every registered font and text style and the current font set:
// the tests' fresh start. The program registers once and never calls it.
void IFrameFontReset();

// Measuring as the layout does it: GrFontMeasureText, or what a test puts
// in its place (null puts it back).
using IFrameTextMeasureFn = void (*)(HGrFont font, const char16_t text[], uint32_t length, float maxWidth,
                                     float height, uint32_t flags, uint32_t* chars, float* width);
void IFrameTextSetMeasure(IFrameTextMeasureFn measure);

// The pending decodes of frames, for the tests.
uint32_t IFrameTextPendingDecodes();
