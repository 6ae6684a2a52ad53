// Frame text: lays strings out in lines inside a rectangle (word wrap that
// keeps East Asian punctuation off the wrong end of a line) and turns each
// line into a text model; the frames' text styles; coded strings decoded for
// frames and delivered as FRAME_MSG_TEXT.

#include "engine/frame/frfontint.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

namespace {

// ---------------------------------------------------------------------------
// Line breaking.

constexpr char16_t CHAR_LINE_FEED = 0x0A;
// Characters at or below this are blanks: a break before one is the usual
// one, and blanks at a line's end are not drawn.
constexpr char16_t CHAR_BLANK_MAX = 0x20;

// Characters that may not begin a line (sorted).
constexpr char16_t NO_BEGIN[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// Characters that may not end a line (sorted).
constexpr char16_t NO_END[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};

template <size_t N>
constexpr bool IsSorted(const char16_t (&table)[N]) {
    for (size_t i = 1; i < N; ++i) {
        if (table[i - 1] >= table[i])
            return false;
    }
    return true;
}
static_assert(IsSorted(NO_BEGIN) && sizeof(NO_BEGIN) / sizeof(NO_BEGIN[0]) == 71);
static_assert(IsSorted(NO_END) && sizeof(NO_END) / sizeof(NO_END[0]) == 23);

template <size_t N>
bool InTable(const char16_t (&table)[N], char16_t ch) {
    size_t lo = 0;
    size_t hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (table[mid] == ch)
            return true;
        if (table[mid] < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// Ideographs, kana, hangul and full-width forms: a line may break between
// any two of them.
bool IsWide(char16_t ch) {
    return (ch >= 0x3000 && ch < 0x9FB0) || (ch >= 0xAC00 && ch < 0xD7A4) || (ch >= 0xF900 && ch < 0xFB00) ||
           (ch >= 0xFF00 && ch <= 0xFFDC);
}

// Whether a line that starts at start may break before at.
bool MayBreakBefore(const char16_t* start, const char16_t* at) {
    const char16_t ch = *at;
    if (at == start)
        return ch <= CHAR_BLANK_MAX;
    const char16_t before = at[-1];
    if (ch > CHAR_BLANK_MAX && !IsWide(ch) && !IsWide(before))
        return false;
    return !InTable(NO_BEGIN, ch) && !InTable(NO_END, before);
}

IFrameTextMeasureFn s_measure;

void Measure(HGrFont font, const char16_t text[], uint32_t length, float maxWidth, float height,
             uint32_t flags, uint32_t* chars, float* width) {
    (s_measure ? s_measure : GrFontMeasureText)(font, text, length, maxWidth, height, flags, chars, width);
}

// No limit: a line's own width, measured again after a break.
constexpr float WIDTH_UNLIMITED = 1e30f;

struct LineFit {
    uint32_t drawn;
    uint32_t consumed; // drawn, the blanks before the break and the blank or line feed at it
    float width;
};

// One line from text (of at most remaining characters) within width, the
// first indent of it taken already by the text before.
LineFit FitLine(const char16_t text[], uint32_t remaining, float width, float indent, uint32_t flags,
                HGrFont font, float height, uint32_t renderFlags) {
    uint32_t fits = 0;
    float fitWidth = 0;
    Measure(font, text, remaining, width - indent, height, renderFlags, &fits, &fitWidth);
    if (flags & FRAME_TEXT_SINGLE_LINE)
        return {fits, fits, fitWidth};

    uint32_t end = fits;
    for (uint32_t i = 0; i < fits; ++i) {
        if (text[i] == CHAR_LINE_FEED) {
            end = i;
            break;
        }
    }
    uint32_t drawn = end;
    uint32_t next = end;
    // The count is checked first: text need not be terminated after remaining.
    if (end < remaining && text[end]) {
        uint32_t q = end;
        while (!MayBreakBefore(text, text + q) && q)
            --q;
        if (MayBreakBefore(text, text + q)) {
            next = q + (text[q] <= CHAR_BLANK_MAX ? 1 : 0);
            drawn = q;
            while (drawn && text[drawn - 1] <= CHAR_BLANK_MAX)
                --drawn;
        } else if (indent > 0) {
            // A continued run: the word goes whole to the next line.
            drawn = 0;
            next = 0;
        }
    }
    if (drawn != fits) {
        fitWidth = 0;
        if (drawn)
            Measure(font, text, drawn, WIDTH_UNLIMITED, height, renderFlags, nullptr, &fitWidth);
    }
    return {drawn, next, fitWidth};
}

// Of the effects bold, glow, wide glow and shadow one survives, in that order.
uint32_t OneEffect(uint32_t flags) {
    constexpr uint32_t ORDER[] = {GR_FONT_TEXT_BOLD, GR_FONT_TEXT_GLOW, GR_FONT_TEXT_WIDE_GLOW,
                                  GR_FONT_TEXT_SHADOW};
    uint32_t all = 0;
    for (const uint32_t bit : ORDER)
        all |= bit;
    for (const uint32_t bit : ORDER) {
        if (flags & bit)
            return (flags & ~all) | bit;
    }
    return flags;
}

uint32_t AlphaOf(uint32_t color) {
    return color >> 24;
}

// A tall rectangle holds at most this many lines.
constexpr float TALL_HEIGHT = 4194303;
constexpr uint32_t TALL_LINES = 1000;

uint32_t MaxLines(uint32_t flags, float height, float lineHeight) {
    if (flags & FRAME_TEXT_SINGLE_LINE)
        return 1;
    if (height > TALL_HEIGHT)
        return TALL_LINES;
    const int lines = MathRoundInt((height + 2) / (lineHeight + 2));
    return lines < 1 ? 1 : (uint32_t)lines;
}

struct Line {
    const char16_t* text;
    uint32_t drawn;
    uint32_t consumed;
    float width;
};

// The first line's bottom edge.
float FirstLineY(uint32_t flags, const FrameRect& rect, uint32_t lines, float lineHeight) {
    float y;
    if (flags & FRAME_TEXT_BOTTOM)
        y = rect.y0 + (lineHeight + 2) * (float)(lines - 1);
    else if (flags & FRAME_TEXT_VCENTER)
        y = (rect.y0 + rect.y1) / 2 + ((float)lines * (lineHeight + 2) - 2) / 2 - lineHeight;
    else
        y = rect.y1 - lineHeight;
    return Min(y, rect.y1);
}

float LineX(uint32_t flags, const FrameRect& rect, float width) {
    if (flags & FRAME_TEXT_RIGHT)
        return rect.x1 - width;
    if (flags & FRAME_TEXT_CENTER)
        return (rect.x0 + rect.x1) / 2 - width / 2;
    return rect.x0;
}

void Merge(FrameRect* bounds, const FrameRect& rect) {
    bounds->x0 = Min(bounds->x0, rect.x0);
    bounds->y0 = Min(bounds->y0, rect.y0);
    bounds->x1 = Max(bounds->x1, rect.x1);
    bounds->y1 = Max(bounds->y1, rect.y1);
}

float SnapToPixel(float value, float pixel) {
    return MathRound(value / pixel) * pixel;
}

// The layout every text operation runs. models (or null) receives the
// line models, owned by the caller.
void Layout(const FrameRecord* frame, const char16_t text[], uint32_t maxChars, FrameRect rect,
            uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color, FrameTextParams* params,
            TArray<HGrModel>* models) {
    ASSERTMSG(text, "text");
    ASSERTMSG(params || models, "params || models");
    if (style == FRAME_TEXT_STYLE_DEFAULT)
        style = frame->text.style;
    const FrameTextParams none = {};
    const FrameTextParams& out = params ? *params : none;
    const uint32_t asked = out.flags;
    FramePoint* const pen = (asked & FRAME_TEXT_PARAM_PEN) ? out.pen : nullptr;
    FrameRect* const bounds = (asked & FRAME_TEXT_PARAM_BOUNDS) ? out.bounds : nullptr;

    const IFrameTextStyle textStyle = IFrameTextStyleGet(style);
    const IFrameFont font = IFrameFontGet(textStyle.fontIndex);
    const float lineHeight = font.height;
    ASSERTMSG(lineHeight != 0, "fontHeight");
    renderFlags = OneEffect(renderFlags | textStyle.flags | font.flags);
    if (!AlphaOf(color))
        color = textStyle.color;
    ASSERTMSG(AlphaOf(color), "color.a");

    if (pen)
        rect.y1 = Max(rect.y0, rect.y1 + pen->y);
    const bool empty = rect.x1 < rect.x0 || rect.y1 < rect.y0;
    const float availWidth = empty ? 0 : rect.x1 - rect.x0;
    const float availHeight = empty ? 0 : rect.y1 - rect.y0;
    const uint32_t maxLines = MaxLines(flags, availHeight, lineHeight);

    TArray<Line> lines;
    const char16_t* cur = text;
    uint32_t remaining = maxChars;
    uint32_t consumed = 0;
    while (lines.Count() < maxLines && remaining && *cur) {
        const float indent = (pen && !lines.Count()) ? pen->x : 0;
        const LineFit fit =
            FitLine(cur, remaining, availWidth, indent, flags, font.font, lineHeight, renderFlags);
        // Not one character fits the width, and every further line would be
        // just as empty: taking them all would report the whole rectangle as
        // the text's extent (a text measured at a narrow width with no limit
        // on the height came out tens of thousands of lines high) for text
        // that draws nothing. Only the indented first line of a continued
        // run may stay empty, its word going to the next line.
        if (!fit.consumed && !(indent > 0))
            break;
        lines.Add({cur, fit.drawn, fit.consumed, fit.width});
        cur += fit.consumed;
        remaining -= fit.consumed;
        consumed += fit.consumed;
    }

    if ((asked & FRAME_TEXT_PARAM_CHARS) && out.chars)
        *out.chars = consumed;
    TArray<FrameTextLine>* const lineData = (asked & FRAME_TEXT_PARAM_LINES) ? out.lines : nullptr;
    if (lineData)
        lineData->Reserve(lineData->Count() + lines.Count());
    if (bounds)
        *bounds = {rect.x1, rect.y1, rect.x0, rect.y0};

    const float pixel = FrameGetPixelSize();
    float y = FirstLineY(flags, rect, lines.Count(), lineHeight);
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        const Line& line = lines[i];
        float x = LineX(flags, rect, line.width);
        if (pen) {
            if (!i) {
                if (bounds)
                    bounds->x0 = x;
                x += (flags & FRAME_TEXT_CENTER) ? pen->x / 2 : pen->x;
            } else {
                pen->y -= lineHeight + 2 * pixel;
            }
            pen->x = x + line.width - rect.x0;
        }
        x = SnapToPixel(x, pixel);
        y = SnapToPixel(y, pixel);
        const FrameRect lineRect = {x, y, x + line.width, y + lineHeight};
        if (bounds)
            Merge(bounds, lineRect);
        if (lineData)
            lineData->Add({line.text, line.drawn, line.consumed, lineRect});
        if (models && line.drawn) {
            const float origin[2] = {x, y};
            const float clip[4] = {lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1};
            if (const HGrModel model = GrFontCreateModel(font.font, line.text, line.drawn, lineHeight, origin,
                                                         clip, &color, renderFlags))
                models->Add(model);
        }
        y -= lineHeight + 2 * pixel;
    }
    HandleClose((HHandle)font.font);
}

// ---------------------------------------------------------------------------
// Decoding for frames.

struct DecodeRecord {
    FrameId frameId;
    uint32_t code;
    THashLink m_hashLink;
};

// Kept to the program's end: a request may still be pending at exit.
THash<DecodeRecord>& Decodes() {
    static THash<DecodeRecord>* const s_decodes = new THash<DecodeRecord>(offsetof(DecodeRecord, m_hashLink));
    return *s_decodes;
}

uint32_t DecodeHash(FrameId frameId, uint32_t code) {
    return (frameId * 0x9E3779B1u) ^ (code * 0x85EBCA77u);
}

DecodeRecord* FindDecode(FrameId frameId, uint32_t code) {
    return Decodes().Find(DecodeHash(frameId, code), [frameId, code](const DecodeRecord& record) {
        return record.frameId == frameId && record.code == code;
    });
}

void OnDecoded(void* param, const char16_t text[]) {
    DecodeRecord* const record = static_cast<DecodeRecord*>(param);
    const FrameId frameId = record->frameId;
    const FrameMsgTextDecoded msg = {record->code, text};
    Decodes().Remove(record);
    delete record;
    // A frame's decodes are cancelled when it dies: the frame is still here.
    if (FrameRecord* const frame = IFrameFind(frameId))
        IFrameSend(frame, FRAME_MSG_TEXT, &msg, nullptr);
}

void CancelDecode(DecodeRecord* record) {
    TextDecodeCancel(OnDecoded, record);
    Decodes().Remove(record);
    delete record;
}

// ---------------------------------------------------------------------------
// The text part.

void Construct(FrameRecord* frame) {
    const FrameRecord* const parent = IFrameGetParent(frame);
    frame->text.style = parent ? parent->text.style : 0;
}

void Teardown(FrameRecord* frame) {
    const FrameId frameId = frame->msg.m_id;
    for (DecodeRecord* record = Decodes().Head(); record;) {
        DecodeRecord* const next = Decodes().Next(record);
        if (record->frameId == frameId)
            CancelDecode(record);
        record = next;
    }
}

[[maybe_unused]] const bool s_hooksInstalled = [] {
    IFramePartHooks hooks = {};
    hooks.construct = Construct;
    hooks.teardown = Teardown;
    hooks.fontScale = IFrameFontScale;
    hooks.textStyleHeight = FrameGetTextStyleHeight;
    IFramePartSetHooks(FRAME_PART_TEXT, &hooks);
    return true;
}();

FrameRecord* TextFrame(FrameId frameId, const char16_t text[]) {
    IFrameCheckId(frameId);
    ASSERTMSG(text, "text");
    return IFrameGet(frameId);
}

// Lays out into a content layer being built; outModels gets borrowed handles.
void AddText(FrameRecord* frame, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
             uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color, FrameTextParams* params,
             TArray<HGrModel>* outModels, uint32_t layer) {
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    TArray<HGrModel> models;
    Layout(frame, text, maxChars, rect, flags, style, renderFlags, color, params, &models);
    if (outModels)
        outModels->AddRange(models.Data(), models.Count());
    // An empty text, or one whose lines draw nothing, adds no model.
    if (models.Count())
        IFrameContentAddModels(frame, models.Count(), models.Data(), layer, true);
}

} // namespace

void IFrameTextSetMeasure(IFrameTextMeasureFn measure) {
    s_measure = measure;
}

uint32_t IFrameTextPendingDecodes() {
    uint32_t count = 0;
    for (const DecodeRecord* record = Decodes().Head(); record; record = Decodes().Next(record))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Text styles of frames.

void FrameSetTextStyle(FrameId frameId, uint32_t style) {
    IFrameCheckId(frameId);
    FrameRecord* const frame = IFrameGet(frameId);
    frame->text.style = style;
    IFrameSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

uint32_t FrameGetTextStyle(FrameId frameId) {
    IFrameCheckId(frameId);
    return IFrameGet(frameId)->text.style;
}

float FrameGetFontHeight(FrameId frameId) {
    IFrameCheckId(frameId);
    const IFrameFont font = IFrameFontGet(IFrameTextStyleGet(IFrameGet(frameId)->text.style).fontIndex);
    HandleClose((HHandle)font.font);
    return font.height;
}

// ---------------------------------------------------------------------------
// Layout.

void FrameLayoutText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                     uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* outModels) {
    Layout(TextFrame(frameId, text), text, maxChars, rect, flags, style, renderFlags, color, params,
           outModels);
}

FrameSize* FrameMeasureText(FrameSize* outSize, FrameId frameId, const char16_t text[], uint32_t maxChars,
                            const FrameRect& rect, uint32_t flags, uint32_t style, uint32_t renderFlags,
                            FrameTextParams* params) {
    const FrameRecord* const frame = TextFrame(frameId, text);
    FrameTextParams block = params ? *params : FrameTextParams{};
    FrameRect extent;
    if (!(block.flags & FRAME_TEXT_PARAM_BOUNDS) || !block.bounds)
        block.bounds = &extent;
    block.flags |= FRAME_TEXT_PARAM_BOUNDS;
    Layout(frame, text, maxChars, rect, flags, style, renderFlags, 0, &block, nullptr);
    const FrameRect& drawn = *block.bounds;
    *outSize = MathRectIsValid(drawn) ? FrameSize{drawn.x1 - drawn.x0, drawn.y1 - drawn.y0} : FrameSize{0, 0};
    return outSize;
}

void FrameContentAddText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                         uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                         FrameTextParams* params, TArray<HGrModel>* outModels, uint32_t layer) {
    AddText(TextFrame(frameId, text), text, maxChars, rect, flags, style, renderFlags, color, params,
            outModels, layer);
}

void FrameContentAddTextParams(FrameId frameId, const FrameTextArgs& args) {
    AddText(TextFrame(frameId, args.text), args.text, args.maxChars, args.rect, args.flags, args.style,
            args.renderFlags, args.color, args.params, args.outModels, FRAME_CONTENT_LAYER_TEXT);
}

// ---------------------------------------------------------------------------
// Decoding.

void FrameDecodeText(FrameId frameId, const char16_t codedString[], uint32_t code) {
    ASSERTMSG(codedString, "string");
    IFrameCheckId(frameId);
    IFrameGet(frameId);
    if (DecodeRecord* const pending = FindDecode(frameId, code))
        CancelDecode(pending);
    // Coded strings also come from the server: a damaged one is dropped.
    if (!TextValidateCoded(codedString)) {
        LogPrint(2, u"Frame: frame %u was given a damaged coded string (code %u)", frameId, code);
        return;
    }
    DecodeRecord* const record = new DecodeRecord{frameId, code, {}};
    Decodes().Insert(record, DecodeHash(frameId, code));
    // The result may come at once, from inside this call.
    TextDecode(codedString, OnDecoded, record);
}
