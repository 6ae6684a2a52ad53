// ks_uiart: draws the interface's art sheets into the game's archive.
//
//   ks_uiart <table> <archive>
//       Every row of the table as a DDS file (ARGB 8888, one level) at its
//       file id of the archive (made when missing). Each file is read back
//       before the tool reports success.
//
// The table (data/ui/art.txt) holds one sheet a line:
//
//   <file id> <width> <height> <look> <tone> [<option>]
//
// The sides are powers of two from 4 to 512 (the frame system's art
// textures); the tone is the face colour as eight hexadecimal digits ARGB.
// '#' starts a comment. Every sheet shares one flat bevelled look: a dark
// outline, a lit upper-left and a shaded lower-right edge around a plain
// face, so that the pieces of one control read as one object whatever size
// the nine-slice stretches them to. The borders that the frame system cuts
// from a sheet are a third of each side: every edge detail stays inside
// that third so that stretching only ever repeats plain face.
//
// Looks:
//   raised     a bevelled panel standing out (buttons, panels, bands)
//   sunken     a bevelled panel pressed in (pressed buttons, tracks, fields)
//   tab        a raised panel open at its lower edge, upper corners cut
//   frame      a dialog's border: a bevelled rim around a darker body;
//              option grip-x, grip-y or grip-xy marks the lower right corner
//              for resizing, pale makes the body light and half transparent
//              so that a tint colour multiplies through it
//   glow       a light, mostly transparent wash with a brighter edge (the
//              mouse-over highlight laid over controls)
//   fill       a bar's fill source: the tone up to the fill's end, a lit
//              cap, then a dark empty rest; sheets 64 wide or more put the
//              cap at texels 180/256 to 186/256 of the width (the action
//              bar's skins), narrower ones end the fill at texel 5 (the
//              stat bars' sources)
//   marker     a fill's end: transparent but for a lit column where a fill
//              source of the same width ends its fill, so that a bar laying
//              it over its fill and repeating its end columns adds nothing
//              elsewhere
//   ring       a soft rounded outline in the tone with a faint face (the
//              selection highlights around list rows and texts); option
//              hollow leaves the face clear, for a border over a tinted fill
//   groove     a thin sunken groove across the middle (a slider's track)
//   knob       a raised grip with transparent surroundings (a slider's thumb)
//   field      a sunken field with an arrow button at its right (drop lists)
//   check      six 21 x 21 check boxes in a row: unchecked, pressed,
//              checked, checked and pressed, checked disabled, disabled
//   close      four 16 x 16 close buttons: normal, mouse over, pressed,
//              disabled
//   arrows     four 16 x 16 arrow buttons: down, up, down pressed, up
//              pressed; option horizontal turns them right and left
//   expand     four 16 x 16 expand buttons, two a row: plus, plus under the
//              mouse, minus, minus under the mouse
//   bullet     two 13 x 13 bullets in a row: set (a filled disc) and clear
//              (its ring alone)
//   overlays   the skill icons' five 56 x 56 overlays, four a row: the
//              frame, the empty slot, the elite border and two corner
//              markers (lower left, lower right)
//   skill      a skill's picture: a bevelled face in the tone behind a
//              lit diamond, inside the 4-texel rim the icon's frame covers
//   unknown    the picture of a skill the player does not know: a dark face
//              with a question mark in the tone
//   mask       a tabard's outline: opaque white inside a banner with a
//              pointed end at row 0 (capes are drawn upside down), clear
//              outside, stretched over the cape
#include "tools/common/toolarchive.h"

#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char TOOL[] = "ks_uiart";
// Separator lines are sheets only a few pixels high.
constexpr uint32_t MIN_SIDE = 4;
constexpr uint32_t MAX_SIDE = 512;
constexpr uint32_t CLEAR = 0x00000000;

struct Row {
    FileId fileId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string look;
    uint32_t tone = 0;
    std::string option;
    unsigned line = 0;
};

// ---------------------------------------------------------------------------
// Colours.

uint32_t Channel(uint32_t colour, unsigned shift) {
    return (colour >> shift) & 0xff;
}

// Moves each colour channel toward target by amount (0 .. 256), alpha kept.
uint32_t Toward(uint32_t colour, uint32_t target, uint32_t amount) {
    uint32_t result = colour & 0xff000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t from = Channel(colour, shift);
        const uint32_t to = Channel(target, shift);
        const uint32_t mixed = (from * (256 - amount) + to * amount) >> 8;
        result |= mixed << shift;
    }
    return result;
}

uint32_t Lit(uint32_t tone) {
    return Toward(tone, 0xffffffff, 110);
}

uint32_t Shade(uint32_t tone) {
    return Toward(tone, 0xff000000, 110);
}

uint32_t Outline(uint32_t tone) {
    return Toward(tone, 0xff080a0c, 200) | 0xff000000;
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) {
    return (colour & 0x00ffffff) | (alpha << 24);
}

// ---------------------------------------------------------------------------
// A sheet being drawn: ARGB words, row 0 at the top.

class CSheet {
public:
    CSheet(uint32_t width, uint32_t height)
        : m_width(width), m_height(height), m_pixels(width * height, CLEAR) {}

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

    void Put(int x, int y, uint32_t colour) {
        if (x < 0 || y < 0 || x >= int(m_width) || y >= int(m_height))
            return;
        m_pixels[size_t(y) * m_width + size_t(x)] = colour;
    }

    // The rectangle x0 <= x < x1, y0 <= y < y1.
    void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Put(x, y, colour);
    }

    // A bevel of the given width inside the rectangle: lit upper and left
    // edges, shaded lower and right ones.
    void Bevel(int x0, int y0, int x1, int y1, int width, uint32_t upper, uint32_t lower) {
        for (int i = 0; i < width; ++i) {
            Fill(x0 + i, y0 + i, x1 - i, y0 + i + 1, upper);
            Fill(x0 + i, y0 + i, x0 + i + 1, y1 - i, upper);
            Fill(x0 + i, y1 - i - 1, x1 - i, y1 - i, lower);
            Fill(x1 - i - 1, y0 + i + 1, x1 - i, y1 - i, lower);
        }
    }

    void Frame(int x0, int y0, int x1, int y1, uint32_t colour) { Bevel(x0, y0, x1, y1, 1, colour, colour); }

    // A bevelled panel: outline, bevel of bevelWidth, face.
    void Panel(int x0, int y0, int x1, int y1, uint32_t face, bool raised, int bevelWidth) {
        Fill(x0, y0, x1, y1, face);
        Frame(x0, y0, x1, y1, Outline(face));
        const uint32_t upper = raised ? Lit(face) : Shade(face);
        const uint32_t lower = raised ? Shade(face) : Lit(face);
        Bevel(x0 + 1, y0 + 1, x1 - 1, y1 - 1, bevelWidth, upper, lower);
    }

    // A line of single pixels from (x0, y0) to (x1, y1), both drawn.
    void Line(int x0, int y0, int x1, int y1, uint32_t colour) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
            const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
            Put(x, y, colour);
        }
    }

    // A line two pixels thick (the glyphs of small buttons).
    void ThickLine(int x0, int y0, int x1, int y1, uint32_t colour) {
        Line(x0, y0, x1, y1, colour);
        Line(x0 + 1, y0, x1 + 1, y1, colour);
    }

    // A filled triangle pointing along (dx, dy), one of the four axes, with
    // its tip at (tipX, tipY) and its base size pixels behind the tip.
    void Arrow(int tipX, int tipY, int dx, int dy, int size, uint32_t colour) {
        for (int i = 0; i < size; ++i) {
            const int cx = tipX - dx * i;
            const int cy = tipY - dy * i;
            Line(cx - dy * i, cy - dx * i, cx + dy * i, cy + dx * i, colour);
        }
    }

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_pixels;
};

// ---------------------------------------------------------------------------
// The looks.

void DrawRaised(CSheet* sheet, uint32_t tone, bool raised) {
    sheet->Panel(0, 0, int(sheet->Width()), int(sheet->Height()), tone, raised, 2);
}

void DrawTab(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    // The lower edge joins the page below it: the panel runs past the sheet.
    sheet->Panel(0, 0, w, h + 3, tone, true, 2);
    for (int i = 0; i < 3; ++i) {
        sheet->Line(0, 2 - i, 2 - i, 0, CLEAR);
        sheet->Line(w - 3 + i, 0, w - 1, 2 - i, CLEAR);
    }
}

void DrawGrip(CSheet* sheet, uint32_t tone, const std::string& option) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    const uint32_t lit = Lit(Lit(tone));
    const uint32_t shade = Outline(tone);
    for (int i = 0; i < 3; ++i) {
        const int offset = 5 + i * 4;
        if (option == "grip-xy") {
            sheet->Line(w - offset, h - 3, w - 3, h - offset, lit);
            sheet->Line(w - offset + 1, h - 3, w - 3, h - offset + 1, shade);
        } else if (option == "grip-x") {
            sheet->Line(w - offset, h - 14, w - offset, h - 4, lit);
            sheet->Line(w - offset + 1, h - 14, w - offset + 1, h - 4, shade);
        } else {
            sheet->Line(w - 14, h - offset, w - 4, h - offset, lit);
            sheet->Line(w - 14, h - offset + 1, w - 4, h - offset + 1, shade);
        }
    }
}

void DrawFrame(CSheet* sheet, uint32_t tone, const std::string& option) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    sheet->Panel(0, 0, w, h, tone, true, 3);
    const uint32_t body = option == "pale" ? 0xa0e8e8e8 : Toward(Shade(tone), 0xff000000, 60);
    sheet->Fill(9, 9, w - 9, h - 9, body);
    sheet->Bevel(8, 8, w - 8, h - 8, 1, Shade(tone), Lit(tone));
    if (option.compare(0, 4, "grip") == 0)
        DrawGrip(sheet, tone, option);
}

void DrawGlow(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    sheet->Fill(0, 0, w, h, WithAlpha(tone, 0x30));
    sheet->Frame(1, 1, w - 1, h - 1, WithAlpha(tone, 0x60));
    sheet->Frame(0, 0, w, h, WithAlpha(tone, 0xa0));
}

// The cap of a fill source: texels 180/256 to 186/256 of a wide sheet,
// texel 5 of a narrow one.
int CapStart(int w) {
    return w >= 64 ? w * 180 / 256 : 5;
}

int CapEnd(int w) {
    return w >= 64 ? w * 186 / 256 : 5;
}

void DrawMarker(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    const int x0 = CapStart(w);
    const int x1 = std::max(CapEnd(w), x0 + 2);
    sheet->Fill(x0, 0, x1, h, WithAlpha(tone, 0xc0));
}

void DrawFill(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    const int capStart = CapStart(w);
    const int capEnd = CapEnd(w);
    // No edge at the ends: a bar repeats the first and the last column.
    sheet->Fill(0, 0, w, h, Toward(tone, 0xff101418, 200));
    sheet->Fill(0, 0, capStart, h, tone);
    sheet->Fill(0, 0, capStart, 1, Lit(tone));
    sheet->Fill(0, h - 1, capStart, h, Shade(tone));
    if (capEnd > capStart)
        sheet->Fill(capStart, 0, capEnd, h, Lit(Lit(tone)));
}

void DrawRing(CSheet* sheet, uint32_t tone, bool hollow) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    if (!hollow)
        sheet->Fill(2, 2, w - 2, h - 2, WithAlpha(tone, 0x38));
    sheet->Frame(1, 1, w - 1, h - 1, WithAlpha(tone, 0xe0));
    sheet->Frame(2, 2, w - 2, h - 2, WithAlpha(tone, 0x70));
    // Round the corners: the outer ring leaves its corner pixels out.
    for (const int x : {1, w - 2})
        for (const int y : {1, h - 2})
            sheet->Put(x, y, WithAlpha(tone, 0x70));
}

void DrawGroove(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int mid = int(sheet->Height()) / 2;
    sheet->Panel(0, mid - 3, w, mid + 3, Shade(tone), false, 1);
}

void DrawKnob(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    const int x0 = w / 2 - 6;
    const int x1 = w / 2 + 6;
    sheet->Panel(x0, 2, x1, h - 2, tone, true, 2);
    for (int y = h / 2 - 4; y <= h / 2 + 4; y += 4) {
        sheet->Line(x0 + 3, y, x1 - 4, y, Shade(tone));
        sheet->Line(x0 + 3, y + 1, x1 - 4, y + 1, Lit(tone));
    }
}

void DrawField(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    sheet->Panel(0, 0, w, h, tone, false, 2);
    // The arrow button sits inside the right third, which the frame system
    // draws unstretched at its art size.
    const int bx0 = w - 30;
    sheet->Panel(bx0, 3, w - 3, h - 3, Lit(tone), true, 1);
    sheet->Arrow(bx0 + 13, h / 2 + 3, 0, 1, 6, Outline(tone));
}

// The check box of one cell at (x, y) of side 21: the box of 15 pixels in
// its middle, with a tick when checked.
void DrawCheckCell(CSheet* sheet, int x, int y, uint32_t tone, bool checked, bool pressed, bool disabled) {
    uint32_t face = Lit(tone);
    if (pressed)
        face = tone;
    if (disabled)
        face = Toward(tone, 0xff808080, 160);
    sheet->Panel(x + 3, y + 3, x + 18, y + 18, face, false, 1);
    if (!checked)
        return;
    const uint32_t tick = disabled ? 0xff707070 : 0xff181c20;
    const int offset = pressed ? 1 : 0;
    sheet->ThickLine(x + 6 + offset, y + 10 + offset, x + 9 + offset, y + 13 + offset, tick);
    sheet->ThickLine(x + 9 + offset, y + 13 + offset, x + 14 + offset, y + 6 + offset, tick);
}

void DrawCheck(CSheet* sheet, uint32_t tone) {
    struct Cell {
        bool checked;
        bool pressed;
        bool disabled;
    };
    static const Cell s_cells[] = {
        {false, false, false}, {false, true, false}, {true, false, false},
        {true, true, false},   {true, false, true},  {false, false, true},
    };
    for (size_t i = 0; i < std::size(s_cells); ++i)
        DrawCheckCell(sheet, int(i) * 21, 0, tone, s_cells[i].checked, s_cells[i].pressed,
                      s_cells[i].disabled);
}

// As many 16-pixel cells as the sheet holds, of normal, lit, pressed and
// disabled: the hint popups' strips stop after the lit one.
void DrawClose(CSheet* sheet, uint32_t tone) {
    static const uint32_t s_lift[] = {0, 60, 0, 0};
    const int cells = std::min(4, int(sheet->Width()) / 16);
    for (int i = 0; i < cells; ++i) {
        const int x = i * 16;
        const bool pressed = i == 2;
        const bool disabled = i == 3;
        uint32_t face = Toward(tone, 0xffffffff, s_lift[i]);
        if (disabled)
            face = Toward(tone, 0xff808080, 160);
        sheet->Panel(x + 1, 1, x + 15, 15, face, !pressed, 1);
        const uint32_t cross = disabled ? 0xffa0a0a0 : 0xfff4f4f4;
        const int offset = pressed ? 1 : 0;
        sheet->ThickLine(x + 4 + offset, 4 + offset, x + 10 + offset, 10 + offset, cross);
        sheet->ThickLine(x + 10 + offset, 4 + offset, x + 4 + offset, 10 + offset, cross);
    }
}

void DrawArrows(CSheet* sheet, uint32_t tone, bool horizontal) {
    for (int i = 0; i < 4; ++i) {
        const int x = i * 16;
        const bool pressed = i >= 2;
        const bool back = i % 2 == 1;
        sheet->Panel(x, 0, x + 16, 16, tone, !pressed, 1);
        const int offset = pressed ? 1 : 0;
        const int dir = back ? -1 : 1;
        const uint32_t glyph = 0xffe8e8e8;
        if (horizontal)
            sheet->Arrow(x + 8 + dir * 3 + offset, 8 + offset, dir, 0, 4, glyph);
        else
            sheet->Arrow(x + 8 + offset, 8 + dir * 3 + offset, 0, dir, 4, glyph);
    }
}

void DrawExpand(CSheet* sheet, uint32_t tone) {
    for (int i = 0; i < 4; ++i) {
        const int x = (i % 2) * 16;
        const int y = (i / 2) * 16;
        const bool hover = i % 2 == 1;
        const bool expanded = i >= 2;
        const uint32_t face = hover ? Lit(tone) : tone;
        sheet->Panel(x + 2, y + 2, x + 14, y + 14, face, true, 1);
        const uint32_t glyph = 0xfff4f4f4;
        sheet->Fill(x + 5, y + 7, x + 11, y + 9, glyph);
        if (!expanded)
            sheet->Fill(x + 7, y + 5, x + 9, y + 11, glyph);
    }
}

// A disc of radius 5 in each 13-pixel cell, lit at its upper left; the
// clear bullet keeps only its rim.
void DrawBullet(CSheet* sheet, uint32_t tone) {
    for (int i = 0; i < 2; ++i) {
        const int x0 = i * 13;
        const bool set = i == 0;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                const int dx = x - 6;
                const int dy = y - 6;
                const int d2 = dx * dx + dy * dy;
                if (d2 > 30)
                    continue;
                const bool rim = d2 > 16;
                if (!rim && !set)
                    continue;
                uint32_t colour = rim ? Outline(tone) : tone;
                if (!rim && dx + dy < -3)
                    colour = Lit(tone);
                sheet->Put(x0 + x, y, colour);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Skill icons and the tabard's mask.

constexpr int ICON_SIDE = 56;

void DrawIconFrame(CSheet* sheet, int x0, int y0, uint32_t tone) {
    sheet->Frame(x0, y0, x0 + ICON_SIDE, y0 + ICON_SIDE, Outline(tone));
    sheet->Bevel(x0 + 1, y0 + 1, x0 + ICON_SIDE - 1, y0 + ICON_SIDE - 1, 2, Lit(tone), Shade(tone));
}

// A right triangle of side size in one corner of the image at (x0, y0);
// right and bottom pick the corner.
void DrawCorner(CSheet* sheet, int x0, int y0, bool right, bool bottom, int size, uint32_t colour) {
    for (int i = 0; i < size; ++i) {
        const int y = bottom ? y0 + ICON_SIDE - 1 - i : y0 + i;
        const int length = size - i;
        const int x = right ? x0 + ICON_SIDE - length : x0;
        sheet->Fill(x, y, x + length, y + 1, colour);
    }
}

void DrawOverlays(CSheet* sheet, uint32_t tone) {
    // Image n sits at column n % 4, row n / 4.
    DrawIconFrame(sheet, 0, 0, tone);
    sheet->Panel(ICON_SIDE, 0, 2 * ICON_SIDE, ICON_SIDE, Toward(tone, 0xff000000, 180), false, 2);
    const uint32_t gold = 0xffd8b040;
    sheet->Frame(2 * ICON_SIDE, 0, 3 * ICON_SIDE, ICON_SIDE, Outline(gold));
    sheet->Bevel(2 * ICON_SIDE + 1, 1, 3 * ICON_SIDE - 1, ICON_SIDE - 1, 3, Lit(gold), gold);
    DrawCorner(sheet, 3 * ICON_SIDE, 0, false, true, 14, 0xffe04030);
    DrawCorner(sheet, 0, ICON_SIDE, true, true, 14, 0xff40a0e0);
}

void DrawSkill(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    sheet->Panel(0, 0, w, h, tone, true, 2);
    const int cx = w / 2;
    const int cy = h / 2;
    const int r = std::min(w, h) / 4;
    for (int i = 0; i <= r; ++i) {
        sheet->Line(cx - (r - i), cy - i, cx + (r - i), cy - i, Lit(Lit(tone)));
        sheet->Line(cx - (r - i), cy + i, cx + (r - i), cy + i, Lit(tone));
    }
}

void DrawUnknown(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    sheet->Panel(0, 0, w, h, Toward(tone, 0xff101010, 200), false, 2);
    // The question mark: an open hook over a stem and a dot.
    const int cx = w / 2;
    const int top = h / 4;
    const int r = w / 8;
    sheet->ThickLine(cx - r, top + r / 2, cx - r / 2, top, tone);
    sheet->ThickLine(cx - r / 2, top, cx + r / 2, top, tone);
    sheet->ThickLine(cx + r / 2, top, cx + r, top + r / 2, tone);
    sheet->ThickLine(cx + r, top + r / 2, cx, top + 2 * r, tone);
    sheet->ThickLine(cx, top + 2 * r, cx, top + 3 * r, tone);
    sheet->Fill(cx - 1, top + 4 * r - 2, cx + 3, top + 4 * r + 2, tone);
}

// Drawn as the composite draws capes, upside down: the point at row 0.
void DrawMask(CSheet* sheet, uint32_t tone) {
    const int w = int(sheet->Width());
    const int h = int(sheet->Height());
    const int margin = w / 16;
    const int pointEnd = h / 4;
    for (int y = margin; y < h - margin; ++y) {
        // Above pointEnd the sides close in towards the centre.
        int inset = margin;
        if (y < pointEnd)
            inset += (pointEnd - y) * (w / 2 - margin) / (pointEnd - margin);
        sheet->Fill(inset, y, w - inset, y + 1, tone);
    }
}

bool Draw(const Row& row, CSheet* sheet) {
    const std::string& look = row.look;
    if (look == "raised" || look == "sunken")
        DrawRaised(sheet, row.tone, look == "raised");
    else if (look == "tab")
        DrawTab(sheet, row.tone);
    else if (look == "frame")
        DrawFrame(sheet, row.tone, row.option);
    else if (look == "glow")
        DrawGlow(sheet, row.tone);
    else if (look == "ring")
        DrawRing(sheet, row.tone, row.option == "hollow");
    else if (look == "marker")
        DrawMarker(sheet, row.tone);
    else if (look == "fill")
        DrawFill(sheet, row.tone);
    else if (look == "groove")
        DrawGroove(sheet, row.tone);
    else if (look == "knob")
        DrawKnob(sheet, row.tone);
    else if (look == "field")
        DrawField(sheet, row.tone);
    else if (look == "check")
        DrawCheck(sheet, row.tone);
    else if (look == "close")
        DrawClose(sheet, row.tone);
    else if (look == "arrows")
        DrawArrows(sheet, row.tone, row.option == "horizontal");
    else if (look == "expand")
        DrawExpand(sheet, row.tone);
    else if (look == "bullet")
        DrawBullet(sheet, row.tone);
    else if (look == "overlays")
        DrawOverlays(sheet, row.tone);
    else if (look == "skill")
        DrawSkill(sheet, row.tone);
    else if (look == "unknown")
        DrawUnknown(sheet, row.tone);
    else if (look == "mask")
        DrawMask(sheet, row.tone);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// The table.

struct LookRule {
    const char* look;
    uint32_t minWidth; // the cells' extent
    uint32_t minHeight;
    const char* options[3];
};

// clang-format off
const LookRule s_lookRules[] = {
    {"raised", 0, 0, {}},
    {"sunken", 0, 0, {}},
    {"tab", 0, 0, {}},
    {"frame", 32, 32, {"grip-x", "grip-y", "grip-xy"}},
    {"glow", 0, 0, {}},
    {"ring", 0, 0, {"hollow"}},
    {"marker", 0, 0, {}},
    {"fill", 0, 0, {}},
    {"groove", 0, 0, {}},
    {"knob", 0, 0, {}},
    {"field", 64, 0, {}},
    {"check", 126, 21, {}},
    {"close", 32, 16, {}},
    {"arrows", 64, 16, {"horizontal"}},
    {"expand", 32, 32, {}},
    {"bullet", 26, 13, {}},
    {"overlays", 224, 112, {}},
    {"skill", 16, 16, {}},
    {"unknown", 32, 32, {}},
    {"mask", 16, 16, {}},
};
// clang-format on

const LookRule* FindLook(const std::string& look) {
    for (const LookRule& rule : s_lookRules)
        if (look == rule.look)
            return &rule;
    return nullptr;
}

bool OptionAllowed(const LookRule& rule, const std::string& option) {
    if (option.empty())
        return true;
    if (option == "pale" && std::strcmp(rule.look, "frame") == 0)
        return true;
    for (const char* allowed : rule.options)
        if (allowed && option == allowed)
            return true;
    return false;
}

bool IsSide(uint32_t side) {
    return side >= MIN_SIDE && side <= MAX_SIDE && !(side & (side - 1));
}

bool ParseNumber(const std::string& text, int base, unsigned long* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *out = std::strtoul(text.c_str(), &end, base);
    return !*end && text[0] != '-';
}

// Reports a fault of the table's line and answers false.
bool Fault(const char table[], unsigned line, const char what[]) {
    fprintf(stderr, "%s: %s:%u: %s\n", TOOL, table, line, what);
    return false;
}

bool ParseRow(const char table[], unsigned line, const std::string& text, Row* row) {
    std::istringstream fields(text);
    std::string id, width, height, tone, extra;
    fields >> id >> width >> height >> row->look >> tone >> row->option >> extra;
    row->line = line;
    if (tone.empty())
        return Fault(table, line, "a row needs a file id, width, height, look and tone");
    if (!extra.empty())
        return Fault(table, line, "too many fields");
    unsigned long value = 0;
    if (!ParseNumber(id, 0, &value) || !value || value > FILE_ID_PATH_MAX)
        return Fault(table, line, "bad file id");
    row->fileId = FileId(value);
    unsigned long w = 0, h = 0;
    if (!ParseNumber(width, 10, &w) || !ParseNumber(height, 10, &h) || !IsSide(uint32_t(w)) ||
        !IsSide(uint32_t(h)) || w > MAX_SIDE || h > MAX_SIDE || h > w)
        return Fault(table, line, "the sides must be powers of two from 4 to 512, the width the larger");
    row->width = uint32_t(w);
    row->height = uint32_t(h);
    unsigned long colour = 0;
    if (tone.size() != 8 || !ParseNumber(tone, 16, &colour))
        return Fault(table, line, "bad tone: eight hexadecimal digits ARGB");
    row->tone = uint32_t(colour);
    const LookRule* const rule = FindLook(row->look);
    if (!rule)
        return Fault(table, line, "unknown look");
    if (row->width < rule->minWidth || row->height < rule->minHeight)
        return Fault(table, line, "the sheet is too small for its look");
    if (!OptionAllowed(*rule, row->option))
        return Fault(table, line, "the look takes no such option");
    return true;
}

bool ReadTable(const char table[], std::vector<Row>* rows) {
    std::ifstream file(table);
    if (!file) {
        fprintf(stderr, "%s: cannot read %s\n", TOOL, table);
        return false;
    }
    bool good = true;
    std::string text;
    for (unsigned line = 1; std::getline(file, text); ++line) {
        const size_t comment = text.find('#');
        if (comment != std::string::npos)
            text.erase(comment);
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        Row row;
        if (!ParseRow(table, line, text, &row)) {
            good = false;
            continue;
        }
        for (const Row& earlier : *rows)
            if (earlier.fileId == row.fileId)
                good = Fault(table, line, "file id given twice");
        rows->push_back(row);
    }
    if (good && rows->empty())
        return Fault(table, 0, "no sheets");
    return good;
}

bool WriteSheet(const char archive[], const Row& row) {
    CSheet sheet(row.width, row.height);
    const bool drawn = Draw(row, &sheet);
    if (!drawn) {
        fprintf(stderr, "%s: no drawing for the look %s\n", TOOL, row.look.c_str());
        return false;
    }
    const void* const bits[] = {sheet.Pixels().data()};
    TArray<uint8_t> file;
    if (!ImgDdsEncode(bits, nullptr, GR_FORMAT_ARGB8888, {row.width, row.height}, 1, &file)) {
        fprintf(stderr, "%s: cannot encode sheet %u\n", TOOL, row.fileId);
        return false;
    }
    Coord2u dims = {};
    uint32_t format = 0;
    if (!ImgDdsDetect(file.begin(), file.Count(), &format, &dims, nullptr, nullptr) ||
        format != GR_FORMAT_ARGB8888 || dims.x != row.width || dims.y != row.height) {
        fprintf(stderr, "%s: sheet %u does not read as drawn\n", TOOL, row.fileId);
        return false;
    }
    return ToolArchiveWriteFile(TOOL, archive, row.fileId, file.begin(), file.Count());
}

int Usage() {
    fprintf(stderr, "usage: %s <table> <archive>\n", TOOL);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3)
        return Usage();
    std::vector<Row> rows;
    if (!ReadTable(argv[1], &rows))
        return 1;
    for (const Row& row : rows)
        if (!WriteSheet(argv[2], row))
            return 1;
    return 0;
}
