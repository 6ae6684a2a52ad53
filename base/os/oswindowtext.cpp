// Plain windows: text lines, their measure and their breaks.

#include "base/os/oswindow.h"
#include "base/os/oswindowint.h"

#include "base/os/core/err.h"
#include "base/os/osfontint.h"

#include <cstring>

namespace {

IOsWindowAdvanceProc s_advanceProc;

// The code point at text (before end) and the position after it. A byte that
// starts no valid sequence (a stray continuation, an overlong form, a
// surrogate, a cut sequence) is one U+FFFD, so every byte is used once.
const char* IUtf8Next(const char* text, const char* end, uint32_t* codepoint) {
    const uint8_t lead = (uint8_t)*text;
    *codepoint = 0xFFFD;
    if (lead < 0x80) {
        *codepoint = lead;
        return text + 1;
    }
    unsigned tail = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        tail = 1;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        tail = 2;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        tail = 3;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return text + 1;
    }
    if (end - text <= (ptrdiff_t)tail)
        return text + 1;
    for (unsigned i = 1; i <= tail; ++i) {
        const uint8_t next = (uint8_t)text[i];
        if ((next & 0xC0) != 0x80)
            return text + 1;
        value = value << 6 | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return text + 1;
    *codepoint = value;
    return text + 1 + tail;
}

// Scripts written without spaces between words, where a line may break
// between any two characters: the CJK ideographs, kana, Hangul and their
// punctuation and full-width forms.
bool IIsCjk(uint32_t codepoint) {
    return (codepoint >= 0x1100 && codepoint <= 0x11FF) || // Hangul jamo
           (codepoint >= 0x2E80 && codepoint <= 0x9FFF) || // radicals, punctuation, kana, ideographs
           (codepoint >= 0xA960 && codepoint <= 0xA97F) || // Hangul jamo extended
           (codepoint >= 0xAC00 && codepoint <= 0xD7FF) || // Hangul syllables
           (codepoint >= 0xF900 && codepoint <= 0xFAFF) || // compatibility ideographs
           (codepoint >= 0xFE30 && codepoint <= 0xFE4F) || // compatibility forms
           (codepoint >= 0xFF00 && codepoint <= 0xFFEF) || // full-width and half-width forms
           (codepoint >= 0x20000 && codepoint <= 0x3FFFF); // supplementary ideographs
}

bool ICanBreakBetween(uint32_t before, uint32_t after) {
    return IIsCjk(before) || IIsCjk(after);
}

int IAdvance(OsFontRec* font, uint32_t codepoint) {
    return s_advanceProc ? s_advanceProc(codepoint) : IOsFontGetAdvance(font, codepoint);
}

int IMeasure(OsFontRec* font, const char* text, const char* end) {
    int width = 0;
    while (text < end) {
        uint32_t codepoint = 0;
        text = IUtf8Next(text, end, &codepoint);
        width += IAdvance(font, codepoint);
    }
    return width;
}

// Where a wrapped line ends: after the characters that fit the width, moved
// back to the last break before them unless the line may break right there.
// A break follows a space that is not the line's first character, and lies
// between two characters where either is CJK; without one the word is
// broken. The line always keeps its first character, even when that alone is
// too wide, so that drawing line after line always comes to the end.
const char* IWrapCut(OsFontRec* font, const char* text, const char* lineEnd, int maxWidth) {
    int width = 0;
    const char* lastBreak = nullptr;
    uint32_t previous = 0;
    unsigned index = 0;
    for (const char* position = text; position < lineEnd; ++index) {
        uint32_t codepoint = 0;
        const char* const after = IUtf8Next(position, lineEnd, &codepoint);
        if (index && ((previous == ' ' && index >= 2) || ICanBreakBetween(previous, codepoint)))
            lastBreak = position;
        width += IAdvance(font, codepoint);
        if (width > maxWidth) {
            if (!index)
                return after;
            if (codepoint == ' ' || ICanBreakBetween(previous, codepoint))
                return position;
            return lastBreak ? lastBreak : position;
        }
        previous = codepoint;
        position = after;
    }
    return lineEnd;
}

// The drawing in progress and the font to draw with; null when the window
// is not being painted or the font is unknown or could not be made.
OsFontRec* IPaintFont(uint32_t index, unsigned font, OsWindowDc** dc) {
    OsWindowData& data = IOsWindowGetData(index);
    if (!data.memDc || font >= data.fonts.Count())
        return nullptr;
    *dc = data.memDc;
    return data.fonts[font].font;
}

int32_t IAlignLeft(const OsWindowRect& rect, uint32_t flags, int width) {
    if (flags & OS_TEXT_RIGHT)
        return rect.right - width;
    if (flags & OS_TEXT_CENTER)
        return rect.left + (rect.right - rect.left - width) / 2;
    return rect.left;
}

int32_t IAlignTop(const OsWindowRect& rect, uint32_t flags, int lineHeight) {
    if (flags & OS_TEXT_BOTTOM)
        return rect.bottom - lineHeight;
    const int32_t free = rect.bottom - rect.top - lineHeight;
    if ((flags & OS_TEXT_VCENTER) && free > 0)
        return rect.top + free / 2;
    return rect.top;
}

} // namespace

void IOsWindowSetAdvanceProc(IOsWindowAdvanceProc proc) {
    s_advanceProc = proc;
}

void COsWindow::DrawTextLine(unsigned font, OsWindowColor color, const OsWindowRect& rect, uint32_t flags,
                             const char text[], const char** next) {
    ASSERT(text);
    if (next)
        *next = text;
    OsWindowDc* dc = nullptr;
    OsFontRec* const face = IPaintFont(IOsWindowGetIndex(*this), font, &dc);
    if (!face)
        return;

    const char* const textEnd = text + strlen(text);
    const char* const newline = strchr(text, '\n');
    const char* const lineEnd = newline ? newline : textEnd;
    const char* const cut =
        (flags & OS_TEXT_WRAP) ? IWrapCut(face, text, lineEnd, rect.right - rect.left) : lineEnd;

    const int width = IMeasure(face, text, cut);
    const int32_t left = IAlignLeft(rect, flags, width);
    const int32_t top = IAlignTop(rect, flags, IOsFontGetLineHeight(face));
    const int baseline = top + IOsFontGetAscent(face);
    IOsFontTarget target = {dc->pixels, dc->width, dc->height, rect};
    // Wrapped text is laid out to fit, and drawn whole.
    if (flags & OS_TEXT_WRAP)
        target.clip = OsWindowRect{0, 0, (int32_t)dc->width, (int32_t)dc->height};

    int x = left;
    for (const char* position = text; position < cut;) {
        uint32_t codepoint = 0;
        position = IUtf8Next(position, cut, &codepoint);
        IOsFontDrawGlyph(face, codepoint, target, x, baseline, color);
        x += IAdvance(face, codepoint);
    }
    IOsFontDrawUnderline(face, target, left, x, baseline, color);

    if (!next)
        return;
    const char* rest = cut;
    while (*rest == ' ')
        ++rest;
    if (*rest == '\n')
        ++rest;
    *next = rest;
}

int COsWindow::GetTextWidth(unsigned font, const char text[]) const {
    ASSERT(text);
    OsWindowDc* dc = nullptr;
    OsFontRec* const face = IPaintFont(IOsWindowGetIndex(*this), font, &dc);
    if (!face)
        return 0;
    return IMeasure(face, text, text + strlen(text));
}
