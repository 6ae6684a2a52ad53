// The mark-up text control. A text goes through three stages: the decoded
// display text is read into runs (one look each: colour, bold, style,
// anchor) when it arrives; the runs are laid out into pieces (a line's part
// of a run) for a width when the control is drawn or measured; the pieces
// are placed in the client rectangle (alignment) and drawn one model each,
// which keeps the hover colour a redraw of the text layer without a new
// layout.

#include "engine/controls/ctltextml.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctltextmlseam.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

namespace {

// Serves as the layer number in the draw calls and, as the bit 1 << 6 (0x40), in the invalidation
// masks. The two must agree, or a redraw request would not reach BuildContent's test of that bit.
constexpr uint32_t LAYER_TEXT = 6;
// Marks a missing anchor or an unknown style. It has to be tested for before the value is used as
// an index.
constexpr uint32_t NONE = 0xFFFFFFFF;
// Deeper than any text: the frame system's layout then gives every run its
// full count of lines.
constexpr float LAYOUT_DEPTH = 1e7f;
// The width of a single line, and of a measure without a width.
constexpr float UNBOUNDED_WIDTH = 1e6f;
// Text style tag names longer than this find no style.
constexpr uint32_t STYLE_NAME_MAX = 64;

// Decode codes count up from here: classes above that decode for the same
// frame with small codes of their own are not mistaken for ours.
constexpr uint32_t DECODE_CODE_FIRST = 0x544D0000;
// The range holds 65536 codes. NextGeneration wraps back to the first one, so a code never leaves
// the range that IsOwnCode tests.
constexpr uint32_t DECODE_CODE_LAST = 0x544DFFFF;

// Tests the whole range rather than the current code, so that OnText also recognises the late
// answer to an abandoned decode and can swallow it.
bool IsOwnCode(uint32_t code) {
    return code >= DECODE_CODE_FIRST && code <= DECODE_CODE_LAST;
}

// Text and images produce pieces. Breaks and paragraphs only move the pen, so they leave no trace
// in the piece list beyond the line numbers and positions of what follows.
enum RUN_KIND : uint32_t {
    RUN_TEXT = 0,
    RUN_IMAGE,
    RUN_BREAK,
    RUN_PARAGRAPH,
};

// One stretch of the display text with a single look. It points into the text by index, so the
// runs are valid only for the text they were parsed from: whoever changes the text must call Parse
// again.
struct Run {
    uint32_t kind;
    uint32_t start; // characters of the display text
    uint32_t chars;
    uint32_t color; // ARGB, when ownColor
    bool ownColor;
    uint32_t renderFlags;
    // Decides the line height as well as the look, which is why breaks and images carry it too.
    uint32_t style;
    uint32_t anchor; // index in anchors, or NONE
    // The index in the image list; it has a meaning for RUN_IMAGE only and is checked against the
    // image count when drawing.
    uint32_t image;
};

// One link of the text. Several anchors may have the same key; hovering, clicking and the text
// queries compare keys, not indices, so such anchors act as one link.
struct Anchor {
    uint32_t key;
    uint32_t color; // when ownColor
    bool ownColor;
    // The link's visible characters form one unbroken range of anchorText even when tags split
    // them into several runs.
    uint32_t textStart; // characters of anchorText
    uint32_t textChars;
};

// The part of one run that stands on one line. Pieces are stored in layout order, so their line
// numbers never decrease; Place depends on that.
struct Piece {
    uint32_t run;
    uint32_t start;
    // 0 for an image.
    uint32_t chars;
    uint32_t line;
    // y grows upwards, so laid-out text lies at negative y: an image 16 high on the first line
    // spans -16 to 0.
    FrameRect laid;   // layout space: the top of the text at y 0
    FrameRect placed; // client space
};

// The state of one control. Each stage refers to the one before by index: pieces to runs, runs to
// text and anchors, anchors to anchorText. A change in one stage therefore invalidates what
// follows, which Parse, Layout and the laidOut and placed flags take care of.
struct TextMl {
    FrameId id = 0;
    TArray<char16_t> coded; // with its zero word; empty without a text
    TArray<char16_t> text;  // the display text, terminated; empty without one
    TArray<Run> runs;
    TArray<Anchor> anchors;
    TArray<char16_t> anchorText;
    TArray<Piece> pieces;
    // Changes whenever a text is dropped or a decode is started. Besides picking the right decode
    // it tells, after a notification, whether the parent replaced the text meanwhile.
    uint32_t generation = DECODE_CODE_FIRST; // the code of the decode that counts
    uint32_t linkColor = CTL_TEXTML_LINK_COLOR;
    uint32_t hoverColor = CTL_TEXTML_HOVER_COLOR;
    // Used for text outside links that has no colour tag around it.
    uint32_t textColor = 0;
    uint32_t option = CTL_TEXTML_OPTION_NONE;
    uint32_t style = 0;
    float indent = 0;
    HFrameImageList images = nullptr;
    // Kept at 0 while there is no image list.
    uint32_t imageCount = 0;
    bool laidOut = false;
    // The width that was asked for, not the one used after the single-line rule, so that
    // EnsureLayout can compare requests.
    float laidWidth = 0;
    FrameSize extent = {0, 0};
    bool placed = false;
    FrameSize placedSize = {0, 0};
    // Says whether hoverKey counts; a key of 0 alone does not mean that nothing is hovered.
    bool hovering = false;
    uint32_t hoverKey = 0;
    bool pressed = false;
    // A press is remembered by key because a new parse in between may give the anchors other
    // indices.
    uint32_t pressKey = 0;
    uint32_t pressButton = 0;
    uint32_t pressFlags = 0;
};

// The seam's message: reply CtlTextMlSeamLayout*.
constexpr uint32_t SEAM_MSG_GET_LAYOUT = 0x7E000001;
using SeamGetLayoutMsg = TFrameMsgDesc<SEAM_MSG_GET_LAYOUT, void, CtlTextMlSeamLayout>;

// ---------------------------------------------------------------------------
// Runs.

struct ParseState {
    // Colours and styles are stacks, so an end tag brings back the enclosing value. Bold has no
    // value to restore and is only counted, and a single anchor is enough because links do not
    // nest.
    TArray<uint32_t> colors;
    TArray<uint32_t> styles;
    uint32_t bold = 0;
    uint32_t anchor = NONE;
};

// The name lies inside the display text without a terminator, so it is copied to a buffer to get
// one. With 64 places the longest name looked up has 63 characters; an empty or longer one gives
// NONE.
uint32_t FindStyle(const char16_t name[], uint32_t length) {
    if (!length || length >= STYLE_NAME_MAX)
        return NONE;
    char16_t buffer[STYLE_NAME_MAX];
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = name[i];
    buffer[length] = 0;
    const int style = FrameTextStyleFind(buffer);
    return style < 0 ? NONE : (uint32_t)style;
}

// Freezes the current parse state into a run: the innermost colour and style win, and bold holds
// while at least one bold tag is open.
void AddTextRun(TextMl* inst, const ParseState& state, const CtlMarkupToken& token) {
    Run run = {RUN_TEXT, token.start, token.length, 0, false, 0, FRAME_TEXT_STYLE_DEFAULT, state.anchor, 0};
    if (state.colors.Count()) {
        run.color = state.colors.Last();
        run.ownColor = true;
    }
    if (state.bold)
        run.renderFlags |= GR_FONT_TEXT_BOLD;
    if (state.styles.Count())
        run.style = state.styles.Last();
    inst->runs.Add(run);
    if (state.anchor == NONE)
        return;
    // Inside a link the characters are also appended to anchorText. Since one anchor is open at a
    // time, its range stays unbroken: a link with "ab" plain and "cd" bold makes two runs but one
    // range of 4 characters.
    inst->anchorText.AddRange(inst->text.Data() + token.start, token.length);
    inst->anchors[state.anchor].textChars += token.length;
}

// Adds a run without characters. It still takes the style, which gives the line height or image
// size, and the anchor, so that an image inside a link can be hovered and clicked.
void AddMarkRun(TextMl* inst, const ParseState& state, uint32_t kind, const CtlMarkupToken& token) {
    const uint32_t style = state.styles.Count() ? state.styles.Last() : FRAME_TEXT_STYLE_DEFAULT;
    inst->runs.Add({kind, token.start, 0, 0, false, 0, style, state.anchor, token.value});
}

// An end tag without a start tag finds the stack empty and is ignored.
void Pop(TArray<uint32_t>* stack) {
    if (stack->Count())
        stack->Shrink(stack->Count() - 1);
}

void ParseToken(TextMl* inst, ParseState* state, const CtlMarkupToken& token) {
    switch (token.kind) {
    case CTL_MARKUP_TOKEN_TEXT:
        AddTextRun(inst, *state, token);
        break;
    case CTL_MARKUP_TOKEN_BREAK:
        AddMarkRun(inst, *state, RUN_BREAK, token);
        break;
    case CTL_MARKUP_TOKEN_PARAGRAPH:
        AddMarkRun(inst, *state, RUN_PARAGRAPH, token);
        break;
    case CTL_MARKUP_TOKEN_IMAGE:
        AddMarkRun(inst, *state, RUN_IMAGE, token);
        break;
    case CTL_MARKUP_TOKEN_COLOR:
        state->colors.Add(token.value);
        break;
    case CTL_MARKUP_TOKEN_COLOR_END:
        Pop(&state->colors);
        break;
    case CTL_MARKUP_TOKEN_BOLD:
        ++state->bold;
        break;
    case CTL_MARKUP_TOKEN_BOLD_END:
        // Stays at 0 for a surplus end tag. The counter is unsigned, so going below 0 would wrap
        // and turn the rest of the text bold.
        state->bold -= state->bold ? 1 : 0;
        break;
    case CTL_MARKUP_TOKEN_LINK:
        // Anchors do not nest: a new one ends the one before.
        state->anchor =
            inst->anchors.Add({token.value, token.color, (token.flags & CTL_MARKUP_FLAG_COLOR) != 0,
                               inst->anchorText.Count(), 0});
        break;
    case CTL_MARKUP_TOKEN_LINK_END:
        state->anchor = NONE;
        break;
    case CTL_MARKUP_TOKEN_STYLE: {
        // An unknown style keeps the one before, so that its end tag still pairs.
        const uint32_t style = FindStyle(inst->text.Data() + token.nameStart, token.nameLength);
        const uint32_t current = state->styles.Count() ? state->styles.Last() : FRAME_TEXT_STYLE_DEFAULT;
        // Something is pushed in either case, because the end tag pops without knowing whether the
        // name was found.
        state->styles.Add(style == NONE ? current : style);
        break;
    }
    case CTL_MARKUP_TOKEN_STYLE_END:
        Pop(&state->styles);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(token.kind);
    }
}

uint32_t TextLength(const TextMl& inst) {
    // The count includes the terminator, and an empty array has no character to read, so the
    // length is taken with StrLen only when there is something in it.
    const uint32_t count = inst.text.Count();
    return count ? StrLen(inst.text.Data()) : 0;
}

// Rebuilds runs and anchors from the display text. It must follow each change of the text; with an
// empty one it just clears them. The pieces go too, as they index the old runs. Nothing is redrawn
// here: callers follow up with Relayout.
void Parse(TextMl* inst) {
    inst->runs.Clear();
    inst->anchors.Clear();
    inst->anchorText.Clear();
    inst->pieces.Clear();
    inst->laidOut = false;
    inst->placed = false;
    ParseState state;
    CtlMarkupReader reader;
    CtlMarkupBegin(&reader, inst->text.Data(), TextLength(*inst));
    CtlMarkupToken token;
    while (CtlMarkupNext(&reader, &token))
        ParseToken(inst, &state, token);
}

// ---------------------------------------------------------------------------
// Layout.

struct Layouter {
    TextMl* inst;
    FrameId frameId;
    // Lines run from x0, the indent, to x1. Its height is only there to be deep enough; the text
    // hangs down from y 0.
    FrameRect rect;
    // x counts from rect.x0 and y from the top of the text, so x 0 is the start of an indented
    // line and a negative x lies left of the indent.
    FramePoint pen;
    // Counts up through the whole layout and is never reset between runs, so pieces of different
    // runs on one line share the number.
    uint32_t line;
    float pixel;
    bool singleLine;
};

// The default style takes its height from the frame, since it has no fixed style to ask.
float LineHeightOf(const Layouter& lay, uint32_t style) {
    return style == FRAME_TEXT_STYLE_DEFAULT ? FrameGetFontHeight(lay.frameId)
                                             : FrameGetTextStyleHeight(style);
}

// Moves to the start of the next line and leaves two pixels between lines. With a height of 16 and
// a pixel size of 1 the pen goes from y 0 to -18.
void NewLine(Layouter* lay, float lineHeight) {
    lay->pen.x = 0;
    lay->pen.y -= lineHeight + 2 * lay->pixel;
    ++lay->line;
}

// Lets the frame system break the run into lines from the pen onwards and records a piece for
// each. The pen is passed by pointer so that the next run can go on where this one stopped. If
// characters remain, the loop starts a new line and lays out the rest.
void LayoutTextRun(Layouter* lay, uint32_t runIndex) {
    TextMl* const inst = lay->inst;
    const Run run = inst->runs[runIndex];
    const char16_t* const base = inst->text.Data();
    uint32_t start = run.start;
    uint32_t remaining = run.chars;
    const uint32_t flags = lay->singleLine ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
    while (remaining) {
        TArray<FrameTextLine> lines;
        uint32_t consumed = 0;
        FrameTextParams params = {FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_PEN,
                                  nullptr, &consumed, &lines, &lay->pen};
        // The colour passed here has no effect on the result: pieces hold no colour, and DrawPiece
        // works it out anew when drawing.
        FrameLayoutText(lay->frameId, base + start, remaining, lay->rect, flags, run.style, run.renderFlags,
                        0xFF000000u, &params, nullptr);
        for (uint32_t i = 0; i < lines.Count(); ++i) {
            const FrameTextLine& line = lines[i];
            if (i)
                ++lay->line;
            // An empty line counts in the numbering but gets no piece. The line's text pointer is
            // turned into an index from the start of the display text, as runs and pieces use.
            if (line.charsDrawn)
                inst->pieces.Add(
                    {runIndex, (uint32_t)(line.text - base), line.charsDrawn, lay->line, line.rect, {}});
        }
        start += consumed;
        remaining -= consumed;
        // Nothing fits even a fresh line (a frame narrower than one character): the rest is not shown.
        if (!remaining || lay->singleLine || (!consumed && lay->pen.x <= 0))
            break;
        // The run's lines ran out: it goes on at the start of the next line.
        NewLine(lay, LineHeightOf(*lay, run.style));
    }
}

// An image is a square as high as a line of its style, whatever the picture's own size, so
// changing the image list needs no new layout.
void LayoutImage(Layouter* lay, uint32_t runIndex) {
    const Run& run = lay->inst->runs[runIndex];
    const float size = LineHeightOf(*lay, run.style);
    // Wraps only when something already stands on the line; at its start a new line would offer no
    // more room. With x0 0, x1 100, the pen at 90 and a size of 16, the right edge would be 106,
    // so the image moves down.
    if (!lay->singleLine && lay->pen.x > 0 && lay->rect.x0 + lay->pen.x + size > lay->rect.x1)
        NewLine(lay, size);
    const float x = lay->rect.x0 + lay->pen.x;
    const FrameRect rect = {x, lay->pen.y - size, x + size, lay->pen.y};
    lay->inst->pieces.Add({runIndex, run.start, 0, lay->line, rect, {}});
    lay->pen.x += size;
}

void LayoutRun(Layouter* lay, uint32_t runIndex) {
    const Run& run = lay->inst->runs[runIndex];
    switch (run.kind) {
    case RUN_TEXT:
        LayoutTextRun(lay, runIndex);
        break;
    case RUN_IMAGE:
        LayoutImage(lay, runIndex);
        break;
    case RUN_BREAK:
        // A single-line control ignores breaks, and the text after one follows directly on the
        // same line.
        if (!lay->singleLine)
            NewLine(lay, LineHeightOf(*lay, run.style));
        break;
    case RUN_PARAGRAPH:
        if (!lay->singleLine) {
            const float lineHeight = LineHeightOf(*lay, run.style);
            NewLine(lay, lineHeight);
            // Adds half a line to the line break. With a height of 16 and a pixel size of 1 that
            // is 18 + 8 = 26 down in total.
            lay->pen.y -= FrameSnapToPixel(lineHeight / 2);
        }
        break;
    default:
        ASSERT_SWITCH_DEFAULT(run.kind);
    }
}

// The width is the rightmost edge and the height the distance from y 0 down to the lowest piece: a
// lowest y0 of -34 gives 34. Breaks at the end of the text have no pieces and so add no height.
FrameSize ExtentOf(const TArray<Piece>& pieces) {
    if (!pieces.Count())
        return {0, 0};
    float right = 0;
    float bottom = 0;
    for (const Piece& piece : pieces) {
        right = Max(right, piece.laid.x1);
        bottom = Min(bottom, piece.laid.y0);
    }
    return {right, -bottom};
}

// Lays the runs out for a client width (0 or less: unbounded).
void Layout(TextMl* inst, float width) {
    inst->pieces.Clear();
    // The new pieces have empty placed rectangles, so the old placement must not be taken for
    // theirs.
    inst->placed = false;
    const bool singleLine = (inst->style & CTL_TEXTML_STYLE_SINGLE_LINE) != 0;
    const float avail = (singleLine || width <= 0) ? UNBOUNDED_WIDTH : width;
    // The indent takes at most half of the width, so that the lines after the first keep room for
    // text: an indent of 80 in a width of 100 becomes 50.
    const float indent = (inst->style & CTL_TEXTML_STYLE_HANG_INDENT) ? Min(inst->indent, avail / 2) : 0;
    // Lines after the first start at the indent; the first takes it back through the pen.
    Layouter lay = {
        inst, inst->id, {indent, -LAYOUT_DEPTH, avail, 0}, {-indent, 0}, 0, FrameGetPixelSize(), singleLine};
    // The pen and the line number carry over from run to run, so the runs have to be laid out in
    // text order.
    for (uint32_t i = 0; i < inst->runs.Count(); ++i)
        LayoutRun(&lay, i);
    inst->extent = ExtentOf(inst->pieces);
    inst->laidOut = true;
    inst->laidWidth = width;
}

// Keeps one layout, for the last width asked for. A measure at one width followed by a draw at
// another lays the text out twice.
void EnsureLayout(TextMl* inst, float width) {
    if (!inst->laidOut || inst->laidWidth != width)
        Layout(inst, width);
}

// Gives the client y of the text's top, with y counted from the bottom edge. For a height of 100
// and text 40 high: centred 70 (text from 30 to 70), bottom 40, otherwise 100. Vertical centring
// wins when both flags are set.
float VerticalOffset(const TextMl& inst, float height) {
    if (inst.style & CTL_TEXTML_STYLE_VCENTER)
        return FrameSnapToPixel(height / 2 + inst.extent.height / 2);
    if (inst.style & CTL_TEXTML_STYLE_BOTTOM)
        return inst.extent.height;
    return height;
}

// Whole pixels, rounded down so that a line never reaches past the right edge.
float SnapDown(float value) {
    const float pixel = FrameGetPixelSize();
    return MathFloor(value / pixel) * pixel;
}

// How far a line moves to the right. In a width of 100 a line ending at 71 moves by 29 when
// right-aligned, and by 14.5, rounded down to 14 at a pixel size of 1, when centred. Right
// alignment wins over centring.
float LineShift(const TextMl& inst, float width, float lineRight) {
    if (inst.style & CTL_TEXTML_STYLE_RIGHT)
        return SnapDown(width - lineRight);
    if (inst.style & CTL_TEXTML_STYLE_CENTER)
        return SnapDown((width - lineRight) / 2);
    return 0;
}

// Places the laid-out pieces in a client rectangle of that size.
void Place(TextMl* inst, const FrameSize& size) {
    const float dy = VerticalOffset(*inst, size.height);
    TArray<Piece>& pieces = inst->pieces;
    // Goes through the pieces line by line, since horizontal alignment needs the right end of the
    // whole line before any of its pieces can be placed. This relies on the pieces of a line
    // standing next to each other.
    for (uint32_t first = 0; first < pieces.Count();) {
        uint32_t end = first;
        float lineRight = 0;
        for (; end < pieces.Count() && pieces[end].line == pieces[first].line; ++end)
            lineRight = Max(lineRight, pieces[end].laid.x1);
        const float dx = LineShift(*inst, size.width, lineRight);
        // Computed from the laid rectangle, never from the earlier placed one, so placing again
        // for another size does not add up the shifts.
        for (uint32_t i = first; i < end; ++i) {
            const FrameRect& r = pieces[i].laid;
            pieces[i].placed = {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
        }
        first = end;
    }
    inst->placed = true;
    inst->placedSize = size;
}

FrameSize ClientSize(FrameId id) {
    FrameSize outer = {0, 0};
    FrameGetPlacement(id, nullptr, &outer, nullptr, nullptr);
    FrameMargins margins = {};
    FrameGetMargins(&margins, id);
    // Margins larger than the frame give 0 rather than a negative size.
    return {Max(outer.width - margins.left - margins.right, 0.0f),
            Max(outer.height - margins.bottom - margins.top, 0.0f)};
}

// The pieces in the client rectangle as it is now: the mouse and the seam
// need them whether or not the text was drawn since.
void EnsurePlaced(TextMl* inst) {
    const FrameSize size = ClientSize(inst->id);
    // Comes before the test below because a new layout clears the placed flag.
    EnsureLayout(inst, size.width);
    if (!inst->placed || inst->placedSize.width != size.width || inst->placedSize.height != size.height)
        Place(inst, size);
}

// ---------------------------------------------------------------------------
// Drawing.

uint32_t ColorOf(const TextMl& inst, const Run& run) {
    // The order is a ranking: the hover colour, then the link's own colour, then the general link
    // colour. A colour tag inside a link therefore has no effect on it.
    if (run.anchor != NONE) {
        const Anchor& anchor = inst.anchors[run.anchor];
        if (inst.hovering && anchor.key == inst.hoverKey)
            return inst.hoverColor;
        return anchor.ownColor ? anchor.color : inst.linkColor;
    }
    return run.ownColor ? run.color : inst.textColor;
}

// Compares keys, so each part of a link broken over several lines is underlined together with the
// part under the mouse.
bool IsHovered(const TextMl& inst, const Run& run) {
    return run.anchor != NONE && inst.hovering && inst.anchors[run.anchor].key == inst.hoverKey;
}

// Draws one piece with the look of its run and the present hover state, which is why hovering
// needs a redraw but no layout.
void DrawPiece(const TextMl& inst, const Piece& piece) {
    const Run& run = inst.runs[piece.run];
    if (run.kind == RUN_IMAGE) {
        // Without a list, or with an index outside it, nothing is drawn, but the image keeps its
        // space on the line.
        if (inst.images && run.image < inst.imageCount)
            FrameContentAddImage(inst.id, piece.placed, inst.images, run.image, LAYER_TEXT, nullptr);
        return;
    }
    const uint32_t renderFlags =
        run.renderFlags | (IsHovered(inst, run) ? (uint32_t)GR_FONT_TEXT_UNDERLINE : 0u);
    // The piece's own width holds its characters; the slack keeps a rounding from dropping the last.
    const FrameRect& r = piece.placed;
    // The slack is the piece's height: a piece 50 wide and 16 high is drawn in a rectangle 66
    // wide.
    const FrameRect rect = {r.x0, r.y0, r.x1 + (r.y1 - r.y0), r.y1};
    FrameContentAddText(inst.id, inst.text.Data() + piece.start, piece.chars, rect, FRAME_TEXT_SINGLE_LINE,
                        run.style, renderFlags, ColorOf(inst, run), nullptr, nullptr, LAYER_TEXT);
}

// Lays out and places for the size the frame system reports, then adds the pieces to the text
// layer. If that layer is still valid, nothing is added.
void BuildContent(TextMl* inst, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << LAYER_TEXT)))
        return;
    EnsureLayout(inst, build.clientWidth);
    Place(inst, {build.clientWidth, build.clientHeight});
    for (const Piece& piece : inst->pieces)
        DrawPiece(*inst, piece);
}

// For changes of colour, images or hovering, which leave the geometry alone. The cached layout
// stays; changes that move or resize text go through Relayout.
void Redraw(const TextMl& inst) {
    FrameInvalidateContentFlags(inst.id, 1u << LAYER_TEXT);
}

// The text changed its size: lay out again and let the parents measure again.
void Relayout(TextMl* inst) {
    inst->laidOut = false;
    inst->placed = false;
    FrameInvalidateContentFlags(inst->id, 1u << LAYER_TEXT);
    FrameInvalidateSize(inst->id);
}

void Measure(TextMl* inst, const FrameMsgMeasure& measure) {
    // A width of 0 or less, or of UNBOUNDED_WIDTH and more, counts as no limit and is passed on to
    // the layout as 0.
    const bool bounded = measure.width > 0 && measure.width < UNBOUNDED_WIDTH;
    EnsureLayout(inst, bounded ? measure.width : 0);
    if (!measure.result)
        return;
    // For a width of 200 and text 120 wide the answer is 200, or 120 with the fit style. Without a
    // limit it is the text's width in either case.
    const bool fit = !bounded || (inst->style & CTL_TEXTML_STYLE_FIT);
    measure.result->width = fit ? inst->extent.width : measure.width;
    measure.result->height = inst->extent.height;
}

// ---------------------------------------------------------------------------
// The mouse.

// The anchor under a client point, or NONE.
uint32_t AnchorAt(TextMl* inst, float x, float y) {
    // A text without links needs no layout for the mouse, so moving over it costs nothing.
    if (!inst->anchors.Count())
        return NONE;
    EnsurePlaced(inst);
    for (const Piece& piece : inst->pieces) {
        const FrameRect& r = piece.placed;
        const uint32_t anchor = inst->runs[piece.run].anchor;
        // The right and upper edges are excluded, so a point on the border of two touching pieces
        // belongs to one of them.
        if (anchor != NONE && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            return anchor;
    }
    return NONE;
}

// Must be called while the anchor index still fits the anchors, as it looks up the key.
void SetHover(TextMl* inst, uint32_t anchor) {
    const bool hovering = anchor != NONE;
    const uint32_t key = hovering ? inst->anchors[anchor].key : 0;
    // Moving within a link, or to another anchor with the same key, changes nothing and causes no
    // redraw.
    if (hovering == inst->hovering && key == inst->hoverKey)
        return;
    inst->hovering = hovering;
    inst->hoverKey = key;
    Redraw(*inst);
}

bool IsLinkButton(uint32_t button) {
    return button == OS_BUTTON_LEFT || button == OS_BUTTON_RIGHT;
}

void MouseDown(TextMl* inst, const FrameMsgMouse& mouse) {
    const uint32_t anchor = AnchorAt(inst, mouse.x, mouse.y);
    // A press beside the links or with another button also cancels a press still waiting for its
    // release.
    inst->pressed = anchor != NONE && IsLinkButton(mouse.button);
    if (!inst->pressed)
        return;
    inst->pressKey = inst->anchors[anchor].key;
    inst->pressButton = mouse.button;
    // The flags are taken at the press and sent with the click, so a double click is reported by
    // the release that ends it.
    inst->pressFlags = (mouse.button == OS_BUTTON_RIGHT ? (uint32_t)CTL_TEXTML_CLICK_RIGHT : 0u) |
                       (mouse.doubleClick ? (uint32_t)CTL_TEXTML_CLICK_DOUBLE : 0u);
}

// A release over an anchor of the pressed key clicks it.
void MouseUp(TextMl* inst, const FrameMsgMouse& mouse) {
    // The release of a different button leaves the press waiting for its own.
    if (!inst->pressed || mouse.button != inst->pressButton)
        return;
    // Cleared before the parent is notified, and also when the release is off the link, so one
    // press gives at most one click.
    inst->pressed = false;
    const uint32_t anchor = AnchorAt(inst, mouse.x, mouse.y);
    // The same key is enough: pressing one line of a link and releasing over another still clicks
    // it.
    if (anchor == NONE || inst->anchors[anchor].key != inst->pressKey)
        return;
    FrameNotifyParent(inst->id, CTL_TEXTML_NOTIFY_ANCHOR_CLICKED, inst->pressKey, inst->pressFlags);
}

// ---------------------------------------------------------------------------
// Text and decoding.

// Whether, after a notification, the frame still lives and nothing replaced
// the text the notification was about. The instance itself outlives its
// frame until the outermost handler returns.
bool StillShowing(const TextMl& inst, FrameId id, uint32_t generation) {
    // The frame is asked by its id, and the generation is compared with the one noted before the
    // notification: dropping a text or starting a decode in between changes it.
    return !FrameIsDestroying(id) && inst.generation == generation;
}

void NotifyLinks(TextMl* inst) {
    if (!inst->anchors.Count())
        return;
    // Copies: the parent may change the control's text while it reads them.
    TArray<char16_t> chars;
    chars.Assign(inst->anchorText.Data(), inst->anchorText.Count());
    TArray<CtlTextMlLink> links;
    // The links point into the copied characters, which are not changed after this. The texts are
    // not terminated, so each goes with its length, and the pointers last only as long as this
    // function runs.
    links.Reserve(inst->anchors.Count());
    for (const Anchor& anchor : inst->anchors)
        links.Add({anchor.key, chars.Data() + anchor.textStart, anchor.textChars});
    FrameNotifyParent(inst->id, CTL_TEXTML_NOTIFY_LINKS, links.Count(),
                      reinterpret_cast<uintptr_t>(links.Data()));
}

// The parent may have rewritten the text without a zero word at its end; an emptied text becomes a
// lone terminator.
void Terminate(TArray<char16_t>* text) {
    if (!text->Count() || text->Last() != 0)
        text->Add(0);
}

// Turns a decoded text into the shown one. The order matters: the parent may edit the text before
// it is parsed, and the links are reported after parsing and Relayout, so a parent that asks back
// sees the new state. After each notification but the last, StillShowing decides whether to go on.
void ShowDecoded(TextMl* inst, const char16_t text[]) {
    const FrameId id = inst->id;
    const uint32_t generation = inst->generation;
    inst->text.Assign(text, StrLen(text) + 1);
    if (inst->option & CTL_TEXTML_OPTION_KEEP) {
        // Hands the parent the control's own array, not a copy, so what the parent changes in it
        // is what gets parsed and shown.
        FrameNotifyParent(id, CTL_TEXTML_NOTIFY_DECODED, reinterpret_cast<uintptr_t>(&inst->text), 0);
        if (!StillShowing(*inst, id, generation))
            return;
        Terminate(&inst->text);
    }
    Parse(inst);
    // The hover belonged to an anchor of the old text. The next mouse move finds the link under
    // the mouse again.
    SetHover(inst, NONE);
    Relayout(inst);
    NotifyLinks(inst);
    if (!StillShowing(*inst, id, generation))
        return;
    FrameNotifyParent(id, CTL_TEXTML_NOTIFY_SHOWN, 0, 0);
}

// A decode still on its way is for a text that is gone.
void NextGeneration(TextMl* inst) {
    inst->generation = inst->generation == DECODE_CODE_LAST ? DECODE_CODE_FIRST : inst->generation + 1;
}

// Empties the display but leaves the coded text alone; callers that want it gone clear it
// themselves. The hover and press state go as well, since the anchors they referred to no longer
// exist.
void DropText(TextMl* inst) {
    NextGeneration(inst);
    inst->text.Clear();
    Parse(inst);
    inst->hovering = false;
    inst->pressed = false;
    Relayout(inst);
}

// The text on display stays until the answer arrives in OnText. Without a coded text no decode is
// requested, but an earlier one is still disowned.
void StartDecode(TextMl* inst) {
    NextGeneration(inst);
    if (inst->coded.Count())
        FrameDecodeText(inst->id, inst->coded.Data(), inst->generation);
}

void SetCodedText(TextMl* inst, const char16_t coded[]) {
    // Done first, so that a null or damaged string leaves the control empty instead of showing the
    // previous text.
    DropText(inst);
    inst->coded.Clear();
    if (!coded)
        return;
    // Texts also come from the server: a damaged one shows nothing.
    if (!TextValidateCoded(coded)) {
        LogPrint(2, u"CtlTextMl: frame %u was given a damaged coded string", inst->id);
        return;
    }
    // The copy includes the zero word; CopyCoded subtracts it again for the length.
    inst->coded.Assign(coded, StrLen(coded) + 1);
    StartDecode(inst);
}

// ---------------------------------------------------------------------------
// Control messages.

uint32_t AnchorTextTo(const TextMl& inst, uint32_t key, uint32_t maxChars, char16_t out[]) {
    // Joins the texts of the anchors with that key, cuts them to the buffer and returns the
    // characters written without the terminator. With maxChars 0 the buffer is not touched and may
    // be null.
    if (!maxChars)
        return 0;
    ASSERTMSG(out, "out");
    uint32_t written = 0;
    for (const Anchor& anchor : inst.anchors) {
        if (anchor.key != key)
            continue;
        // One place is kept for the terminator. With maxChars 5 and the texts "abc" and "def", the
        // first gives 3 characters and the second 5 - 1 - 3 = 1: "abcd", and the reply is 4.
        const uint32_t take = Min(anchor.textChars, maxChars - 1 - written);
        for (uint32_t i = 0; i < take; ++i)
            out[written + i] = inst.anchorText[anchor.textStart + i];
        written += take;
    }
    out[written] = 0;
    return written;
}

// Adds to what the array already holds and writes no terminator.
void AnchorTextAppend(const TextMl& inst, uint32_t key, TArray<char16_t>* out) {
    ASSERTMSG(out, "out");
    for (const Anchor& anchor : inst.anchors) {
        if (anchor.key == key)
            out->AddRange(inst.anchorText.Data() + anchor.textStart, anchor.textChars);
    }
}

// Allocates a copy that the caller owns and gives back with CtlTextMlFreeCodedText. The length
// leaves out the zero word, though the copy has it. Without a coded text the result is a null
// pointer and false.
bool CopyCoded(const TextMl& inst, CtlTextMlCodedText* out) {
    ASSERTMSG(out, "buffer");
    *out = {nullptr, 0};
    if (!inst.coded.Count())
        return false;
    out->length = inst.coded.Count() - 1;
    out->text = new char16_t[inst.coded.Count()];
    for (uint32_t i = 0; i < inst.coded.Count(); ++i)
        out->text[i] = inst.coded[i];
    return true;
}

uint32_t ColorArg(const uint32_t* color) {
    ASSERTMSG(color, "color");
    return *color;
}

void SetImageList(TextMl* inst, const CtlTextMlImageListMsg& msg) {
    HandleCloseSafe((HHandle)inst->images);
    // The control holds its own duplicate of the handle, closed here on replacement or in
    // OnDestroy; the caller's handle remains the caller's.
    inst->images = msg.images ? (HFrameImageList)HandleDuplicate((HHandle)msg.images) : nullptr;
    inst->imageCount = msg.images ? msg.count : 0;
    Redraw(*inst);
}

// Reports the pieces with the same colour and underline rules that DrawPiece uses, placed for the
// present client size even if nothing has been drawn yet.
void SeamLayout(TextMl* inst, CtlTextMlSeamLayout* out) {
    ASSERT(out);
    out->text.Assign(inst->text.Data(), inst->text.Count());
    EnsurePlaced(inst);
    out->pieces.Clear();
    for (const Piece& piece : inst->pieces) {
        const Run& run = inst->runs[piece.run];
        const bool link = run.anchor != NONE;
        const uint32_t renderFlags =
            run.renderFlags | (IsHovered(*inst, run) ? (uint32_t)GR_FONT_TEXT_UNDERLINE : 0u);
        out->pieces.Add({piece.placed, piece.start, piece.chars, ColorOf(*inst, run), renderFlags, run.style,
                         piece.line, link, link ? inst->anchors[run.anchor].key : 0, run.kind == RUN_IMAGE,
                         run.image});
    }
    out->extent = inst->extent;
}

// ---------------------------------------------------------------------------
// The class.

class CTextMl {
public:
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
        m.id = call.Id();
        // Lets the right button through as well, which IsLinkButton accepts and the click reports
        // with its own flag.
        FrameSetMouseFlags(call.Id(), FRAME_MOUSE_RIGHT, 0);
        // Another font set or UI scale measures every character anew.
        FrameSubscribe(call.Id(), FRAME_MSG_FONT_SET_CHANGED);
        FrameSubscribe(call.Id(), FRAME_MSG_SCREEN_SIZE);
        const char16_t* const coded = reinterpret_cast<const char16_t*>(create.data);
        // A damaged string does not stop the creation: the control is made without a text and can
        // be given one later.
        if (!coded || !TextValidateCoded(coded)) {
            if (coded)
                LogPrint(2, u"CtlTextMl: frame %u was created with a damaged coded string", call.Id());
            return 0;
        }
        // Decoded once the frame is made, so that the parent hears of it from a whole child.
        m.coded.Assign(coded, StrLen(coded) + 1);
        return 0;
    }
    int OnDestroy(const FrameCall&) {
        HandleCloseSafe((HHandle)m.images);
        m.images = nullptr;
        return 0;
    }
    int OnCreated(const FrameCall& call) {
        if (m.coded.Count())
            StartDecode(&m);
        return call.Default();
    }
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        // Answers with codes outside our range belong to other classes on the same frame and are
        // passed on.
        if (!IsOwnCode(decoded.code))
            return call.Default();
        // An outdated or empty answer is dropped, but still counts as handled, because its code is
        // ours.
        if (decoded.code == m.generation && decoded.text)
            ShowDecoded(&m, decoded.text);
        return 1;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        BuildContent(&m, build);
        return call.Default();
    }
    int OnMeasure(const FrameCall&, const FrameMsgMeasure& measure) {
        Measure(&m, measure);
        return 1;
    }
    int OnTextStyle(const FrameCall& call) { return OnRelayout(call); }
    int OnFontSet(const FrameCall& call, const FrameMsgFontSetChanged&) { return OnRelayout(call); }
    int OnScreenSize(const FrameCall& call) { return OnRelayout(call); }
    // With the links-only style, a point that would hit the frame but lies on no link is turned
    // into a miss. The result is changed before the default handling sees it.
    int OnHitTest(const FrameCall& call, const FrameMsgHitTest& hit) {
        if ((call.Styles() & CTL_TEXTML_FRAME_LINKS_ONLY) && hit.result && *hit.result == 1 &&
            AnchorAt(&m, hit.x, hit.y) == NONE)
            *hit.result = 0;
        return call.Default();
    }
    int OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse) {
        SetHover(&m, AnchorAt(&m, mouse.x, mouse.y));
        return call.Default();
    }
    int OnMouseOver(const FrameCall& call, uint32_t over) {
        if (!over) {
            SetHover(&m, NONE);
            // Leaving the control gives up the press, so coming back and releasing over the link
            // does not click it.
            m.pressed = false;
        }
        return call.Default();
    }
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
        MouseDown(&m, mouse);
        return call.Default();
    }
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
        MouseUp(&m, mouse);
        return call.Default();
    }

    int OnClear(const FrameCall&) {
        // Clears the coded text too; otherwise a later redecode would bring the text back.
        m.coded.Clear();
        DropText(&m);
        return 1;
    }
    int OnGetAnchorText(const FrameCall&, const CtlTextMlAnchorTextMsg& block, uint32_t* reply) {
        const uint32_t written = AnchorTextTo(m, block.key, block.maxChars, block.out);
        if (reply)
            *reply = written;
        return 1;
    }
    int OnGetAnchorTextEx(const FrameCall&, const CtlTextMlAnchorTextExMsg& block) {
        AnchorTextAppend(m, block.key, block.out);
        return 1;
    }
    int OnGetCodedText(const FrameCall&, CtlTextMlCodedText* out) { return CopyCoded(m, out) ? 1 : 0; }
    int OnSetLinkColor(const FrameCall&, const uint32_t* color) {
        m.linkColor = ColorArg(color);
        Redraw(m);
        return 1;
    }
    int OnSetIndent(const FrameCall&, uint32_t indent) {
        // Has an effect only together with the hanging indent style, but lays out again in either
        // case.
        m.indent = (float)indent;
        Relayout(&m);
        return 1;
    }
    int OnSetHoverColor(const FrameCall&, const uint32_t* color) {
        m.hoverColor = ColorArg(color);
        Redraw(m);
        return 1;
    }
    int OnSetColorSlot(const FrameCall&, const uint32_t* color) {
        m.textColor = ColorArg(color);
        Redraw(m);
        return 1;
    }
    // Takes effect with the next decoded text; what is on display stays as it is.
    int OnSetOption(const FrameCall&, uint32_t option) {
        m.option = option;
        return 1;
    }
    int OnSetStyle(const FrameCall&, uint32_t style) {
        // Replaces the whole set of flags. Alignment, single line and indent all influence the
        // layout, hence the Relayout.
        m.style = style;
        Relayout(&m);
        return 1;
    }
    int OnRedecode(const FrameCall&) {
        StartDecode(&m);
        return 1;
    }
    int OnSetCodedText(const FrameCall&, const char16_t* coded) {
        SetCodedText(&m, coded);
        return 1;
    }
    int OnSetImageList(const FrameCall&, const CtlTextMlImageListMsg& images) {
        SetImageList(&m, images);
        return 1;
    }
    int OnSeamLayout(const FrameCall&, CtlTextMlSeamLayout* out) {
        SeamLayout(&m, out);
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CTextMl::OnCreate>, FrameOnMsg<FRAME_MSG_DESTROY, &CTextMl::OnDestroy>,
        FrameOnMsg<FRAME_MSG_CREATED, &CTextMl::OnCreated>, FrameOnMsg<FRAME_MSG_TEXT, &CTextMl::OnText>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CTextMl::OnBuild>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CTextMl::OnMeasure>,
        FrameOnMsg<FRAME_MSG_TEXT_STYLE, &CTextMl::OnTextStyle>,
        FrameOnMsg<FRAME_MSG_FONT_SET_CHANGED, &CTextMl::OnFontSet>,
        FrameOnMsg<FRAME_MSG_SCREEN_SIZE, &CTextMl::OnScreenSize>,
        FrameOnMsg<FRAME_MSG_HITTEST, &CTextMl::OnHitTest>,
        FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CTextMl::OnMouseMove>,
        FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CTextMl::OnMouseOver>,
        FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CTextMl::OnMouseDown>,
        FrameOnMsg<FRAME_MSG_MOUSE_UP, &CTextMl::OnMouseUp>, FrameOn<CtlTextMlClearMsg, &CTextMl::OnClear>,
        FrameOn<CtlTextMlGetAnchorTextMsg, &CTextMl::OnGetAnchorText>,
        FrameOn<CtlTextMlGetAnchorTextExMsg, &CTextMl::OnGetAnchorTextEx>,
        FrameOn<CtlTextMlGetCodedTextMsg, &CTextMl::OnGetCodedText>,
        FrameOn<CtlTextMlSetLinkColorMsg, &CTextMl::OnSetLinkColor>,
        FrameOn<CtlTextMlSetIndentMsg, &CTextMl::OnSetIndent>,
        FrameOn<CtlTextMlSetHoverColorMsg, &CTextMl::OnSetHoverColor>,
        FrameOn<CtlTextMlSetColorSlotMsg, &CTextMl::OnSetColorSlot>,
        FrameOn<CtlTextMlSetOptionMsg, &CTextMl::OnSetOption>,
        FrameOn<CtlTextMlSetStyleMsg, &CTextMl::OnSetStyle>,
        FrameOn<CtlTextMlRedecodeMsg, &CTextMl::OnRedecode>,
        FrameOn<CtlTextMlSetCodedTextMsg, &CTextMl::OnSetCodedText>,
        FrameOn<CtlTextMlSetImageListMsg, &CTextMl::OnSetImageList>,
        FrameOn<SeamGetLayoutMsg, &CTextMl::OnSeamLayout>>;

private:
    // Shared by the messages that change how wide or high characters are. The default handling
    // still gets the message.
    int OnRelayout(const FrameCall& call) {
        Relayout(&m);
        return call.Default();
    }

    TextMl m;
};

} // namespace

int CtlTextMlProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CTextMl>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlTextMlCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t coded[]) {
    // The string travels as the create parameter; OnCreate copies it, so it need not outlive this
    // call.
    return FrameCreate(parentId, styles, childCode, CtlTextMlProc, reinterpret_cast<uintptr_t>(coded),
                       nullptr);
}

void CtlTextMlClear(FrameId frameId) {
    FrameSendMsg<CtlTextMlClearMsg>(frameId);
}

void CtlTextMlRedecode(FrameId frameId) {
    FrameSendMsg<CtlTextMlRedecodeMsg>(frameId);
}

void CtlTextMlSetCodedText(FrameId frameId, const char16_t coded[]) {
    FrameSendMsg<CtlTextMlSetCodedTextMsg>(frameId, coded);
}

bool CtlTextMlGetCodedText(FrameId frameId, CtlTextMlCodedText* out) {
    ASSERTMSG(out, "buffer");
    *out = {nullptr, 0};
    FrameSendMsg<CtlTextMlGetCodedTextMsg>(frameId, out);
    return out->text != nullptr;
}

// Also takes an empty buffer, as deleting null does nothing, and resets the buffer so that freeing
// it twice is harmless.
void CtlTextMlFreeCodedText(CtlTextMlCodedText* buffer) {
    ASSERT(buffer);
    delete[] buffer->text;
    *buffer = {nullptr, 0};
}

uint32_t CtlTextMlGetAnchorText(FrameId frameId, uint32_t key, uint32_t maxChars, char16_t out[]) {
    return FrameAskMsg<CtlTextMlGetAnchorTextMsg>(frameId, {key, maxChars, out});
}

void CtlTextMlGetAnchorTextEx(FrameId frameId, uint32_t key, TArray<char16_t>* out) {
    FrameSendMsg<CtlTextMlGetAnchorTextExMsg>(frameId, {key, out});
}

void CtlTextMlSetLinkColor(FrameId frameId, uint32_t argb) {
    // The message carries a pointer to the parameter; the handler copies the value and does not
    // keep the pointer. The other colour setters work the same way.
    FrameSendMsg<CtlTextMlSetLinkColorMsg>(frameId, &argb);
}

void CtlTextMlSetHoverColor(FrameId frameId, uint32_t argb) {
    FrameSendMsg<CtlTextMlSetHoverColorMsg>(frameId, &argb);
}

void CtlTextMlSetColorSlot(FrameId frameId, uint32_t argb) {
    FrameSendMsg<CtlTextMlSetColorSlotMsg>(frameId, &argb);
}

void CtlTextMlSetOption(FrameId frameId, uint32_t option) {
    FrameSendMsg<CtlTextMlSetOptionMsg>(frameId, option);
}

void CtlTextMlSetStyle(FrameId frameId, uint32_t flags) {
    FrameSendMsg<CtlTextMlSetStyleMsg>(frameId, flags);
}

void CtlTextMlSetIndent(FrameId frameId, uint32_t indent) {
    FrameSendMsg<CtlTextMlSetIndentMsg>(frameId, indent);
}

void CtlTextMlSetImageList(FrameId frameId, HFrameImageList images, uint32_t count) {
    FrameSendMsg<CtlTextMlSetImageListMsg>(frameId, {images, count});
}

void ICtlTextMlGetLayout(FrameId frameId, CtlTextMlSeamLayout* out) {
    FrameSendMsg<SeamGetLayoutMsg>(frameId, out);
}
