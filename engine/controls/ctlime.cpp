// The input method's candidate list and reading window, opened by the edit
// field as its popups. Their blocks come from the input method through the
// event system: every read stays inside the block's stated sizes.

#include "engine/controls/ctledit.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"

#include "base/rtl/array.h"
#include "base/rtl/str.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float PAD = 4;
constexpr float GAP = 6;
constexpr uint32_t COLOR_PANEL = 0xFF20242Au;
constexpr uint32_t COLOR_PANEL_BORDER = 0xFF6A7380u;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_NUMBER = 0xFF9AA4B0u;
constexpr uint32_t COLOR_CHOSEN = 0xFF3A5F9Au;
constexpr float EXTENT = 1e6f;

// Strings kept as one terminated run each in a pool.
struct StringList {
    TArray<char16_t> pool;
    TArray<uint32_t> starts;

    uint32_t Count() const { return starts.Count(); }
    const char16_t* At(uint32_t i) const { return pool.Data() + starts[i]; }
    void Clear() {
        pool.Clear();
        starts.Clear();
    }
    void Add(const char16_t text[], uint32_t count) {
        starts.Add(pool.Count());
        pool.AddRange(text, count);
        pool.Add(0);
    }
};

char16_t UnitAt(const void* bytes, uint32_t index) {
    char16_t unit = 0;
    memcpy(&unit, static_cast<const uint8_t*>(bytes) + (size_t)index * sizeof(char16_t), sizeof(unit));
    return unit;
}

// The NUL-terminated strings of the candidate block, at most count of them,
// within its bytes; a string the bytes cut short ends there.
void ReadCandidates(const FrameMsgImeCandidates& block, StringList* out) {
    out->Clear();
    if (!block.strings)
        return;
    const uint32_t units = block.stringBytes / (uint32_t)sizeof(char16_t);
    TArray<char16_t> one;
    uint32_t i = 0;
    while (out->Count() < block.stringCount && i < units) {
        one.Clear();
        while (i < units && UnitAt(block.strings, i))
            one.Add(UnitAt(block.strings, i++));
        ++i; // the terminator
        out->Add(one.Data(), one.Count());
    }
}

float Width(FrameId id, const char16_t text[]) {
    FrameSize size = {0, 0};
    FrameMeasureText(&size, id, text, StrLen(text), {0, 0, EXTENT, EXTENT}, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    return size.width;
}

void AddLine(FrameId id, const char16_t text[], float x, float y, float h, uint32_t color) {
    FrameContentAddText(id, text, StrLen(text), {x, y, EXTENT, y + h},
                        FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0, color,
                        nullptr, nullptr, 6);
}

void AddPanel(FrameId id, const FrameRect& r, uint32_t layer) {
    FrameContentAddRect(id, r, COLOR_PANEL, 0, layer, nullptr);
    FrameContentAddRect(id, {r.x0, r.y0, r.x1, r.y0 + 1}, COLOR_PANEL_BORDER, 0, layer, nullptr);
    FrameContentAddRect(id, {r.x0, r.y1 - 1, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, layer, nullptr);
    FrameContentAddRect(id, {r.x0, r.y0, r.x0 + 1, r.y1}, COLOR_PANEL_BORDER, 0, layer, nullptr);
    FrameContentAddRect(id, {r.x1 - 1, r.y0, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, layer, nullptr);
}

// ---------------------------------------------------------------------------
// The candidate list.

struct ImeCand {
    FrameId id = 0;
    StringList strings;
    StringList numbers;
    uint32_t selection = 0xFFFFFFFF; // on the page
    bool vertical = true;
    CtlImePartProcs parts = {};
};

void LoadCandidates(ImeCand& c, const FrameMsgImeCandidates* block) {
    c.strings.Clear();
    c.numbers.Clear();
    c.selection = 0xFFFFFFFF;
    if (!block)
        return;
    ReadCandidates(*block, &c.strings);
    c.vertical = block->vertical != 0;
    if (block->selection >= block->pageStart && block->selection - block->pageStart < c.strings.Count())
        c.selection = block->selection - block->pageStart;
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        char16_t number[12];
        StrPrintf(number, 12, u"%u", (i + 1) % 10);
        c.numbers.Add(number, StrLen(number));
    }
}

float LineHeight(FrameId id) {
    return FrameGetFontHeight(id) + 2;
}

float NumberWidth(const ImeCand& c) {
    return c.strings.Count() ? Width(c.id, u"0") + GAP : 0;
}

// The rectangle of candidate i in the client area of a list of that size.
FrameRect EntryRect(const ImeCand& c, uint32_t i, float clientHeight) {
    const float h = LineHeight(c.id);
    if (c.vertical) {
        const float top = clientHeight - PAD - h * (float)i;
        return {PAD, top - h, EXTENT, top};
    }
    float x = PAD;
    for (uint32_t k = 0; k < i; ++k)
        x += NumberWidth(c) + Width(c.id, c.strings.At(k)) + GAP;
    return {x, clientHeight - PAD - h, x + NumberWidth(c) + Width(c.id, c.strings.At(i)), clientHeight - PAD};
}

FrameSize CandSize(const ImeCand& c) {
    const float h = LineHeight(c.id);
    const uint32_t n = c.strings.Count();
    float widest = 0;
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float w = NumberWidth(c) + Width(c.id, c.strings.At(i));
        widest = std::max(widest, w);
        sum += w + (i ? GAP : 0);
    }
    if (c.vertical)
        return {widest + 2 * PAD, h * (float)n + 2 * PAD};
    return {sum + 2 * PAD, h + 2 * PAD};
}

// Entry frames of the look's procedures, made again for every new page.
void MakeEntries(ImeCand& c) {
    FrameDestroyChildren(c.id);
    if (!FrameExists(c.id))
        return;
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        if (c.parts.entry)
            FrameCreate(c.id, 0, i, c.parts.entry, reinterpret_cast<uintptr_t>(c.strings.At(i)), nullptr);
        if (c.parts.numberLabel && FrameExists(c.id))
            FrameCreate(c.id, 0, 0x100 + i, c.parts.numberLabel, reinterpret_cast<uintptr_t>(c.numbers.At(i)),
                        nullptr);
        if (!FrameExists(c.id))
            return;
    }
    FrameInvalidateLayout(c.id);
}

void PlaceEntries(const ImeCand& c, float clientHeight) {
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        const FrameRect r = EntryRect(c, i, clientHeight);
        const float nw = NumberWidth(c);
        const float w = Width(c.id, c.strings.At(i));
        if (const FrameId label = FrameGetChild(c.id, 0x100 + i))
            FrameSetRect(label, {r.x0, r.y0}, {nw, r.y1 - r.y0});
        if (const FrameId entry = FrameGetChild(c.id, i))
            FrameSetRect(entry, {r.x0 + nw, r.y0}, {w, r.y1 - r.y0});
    }
}

void DrawCandidates(const ImeCand& c, const FrameMsgBuildContent& b) {
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        const FrameRect r = EntryRect(c, i, b.clientHeight);
        if (i == c.selection)
            FrameContentAddRect(c.id, {r.x0 - 2, r.y0, std::min(r.x1, b.clientWidth - 2), r.y1}, COLOR_CHOSEN,
                                0, 2, nullptr);
        if (!c.parts.numberLabel)
            AddLine(c.id, c.numbers.At(i), r.x0, r.y0, r.y1 - r.y0, COLOR_NUMBER);
        if (!c.parts.entry)
            AddLine(c.id, c.strings.At(i), r.x0 + NumberWidth(c), r.y0, r.y1 - r.y0, COLOR_TEXT);
    }
}

int CandDispatch(ImeCand& c, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATED:
        FrameSendMessage(c.id, CTL_IME_MSG_GET_PART_PROCS, nullptr, &c.parts);
        if (FrameExists(c.id))
            MakeEntries(c);
        break;
    case CTL_IME_MSG_SET_CANDIDATES:
        LoadCandidates(c, static_cast<const FrameMsgImeCandidates*>(msg));
        MakeEntries(c);
        if (FrameExists(c.id)) {
            FrameInvalidateSize(c.id);
            FrameInvalidateContent(c.id);
        }
        return 1;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& m = *static_cast<const FrameMsgMeasure*>(msg);
        if (m.result)
            *m.result = CandSize(c);
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        PlaceEntries(c, static_cast<const FrameMsgLayout*>(msg)->clientHeight);
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *static_cast<const FrameMsgContent*>(msg);
        if (content.kind != 0)
            break;
        AddPanel(c.id, content.rect, content.layer);
        return 1;
    }
    case FRAME_MSG_BUILD_CONTENT:
        DrawCandidates(c, *static_cast<const FrameMsgBuildContent*>(msg));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The reading window.

struct ImeReading {
    FrameId id = 0;
    TArray<char16_t> text; // terminated
    uint32_t caret = 0xFFFFFFFF;
};

// One cell per character, {character, NUL}, within the cell bytes.
void LoadReading(ImeReading& r, const FrameMsgImeReading* block) {
    r.text.Clear();
    r.caret = 0xFFFFFFFF;
    if (block && block->cells) {
        constexpr uint32_t CELL = 2 * sizeof(char16_t);
        const uint32_t count = std::min(block->charCount, block->cellBytes / CELL);
        for (uint32_t i = 0; i < count; ++i)
            r.text.Add(UnitAt(block->cells, 2 * i));
        r.caret = block->caret;
    }
    r.text.Add(0);
}

int ReadingDispatch(ImeReading& r, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_IME_MSG_SET_READING:
        LoadReading(r, static_cast<const FrameMsgImeReading*>(msg));
        FrameInvalidateSize(r.id);
        FrameInvalidateContent(r.id);
        return 1;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& m = *static_cast<const FrameMsgMeasure*>(msg);
        if (m.result)
            *m.result = {Width(r.id, r.text.Data()) + 2 * PAD, FrameGetFontHeight(r.id) + 2 * PAD};
        return 1;
    }
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *static_cast<const FrameMsgContent*>(msg);
        if (content.kind != 0)
            break;
        AddPanel(r.id, content.rect, content.layer);
        return 1;
    }
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& b = *static_cast<const FrameMsgBuildContent*>(msg);
        AddLine(r.id, r.text.Data(), PAD, PAD, b.clientHeight - 2 * PAD, COLOR_TEXT);
        // The input method's error point: the characters from it on are underlined.
        if (r.caret < r.text.Count() - 1) {
            FrameSize before = {0, 0};
            FrameMeasureText(&before, r.id, r.text.Data(), r.caret, {0, 0, EXTENT, EXTENT},
                             FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            FrameContentAddRect(r.id, {PAD + before.width, PAD - 1, b.clientWidth - PAD, PAD + 1},
                                COLOR_NUMBER, 0, 5, nullptr);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Class-wide messages (4, 5, 6) come without a frame or an instance slot.
template <class T>
T* Instance(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<T*>(FrameMsgInstance(hdr)) : nullptr;
}

} // namespace

int CtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CREATE: {
        ImeCand* const c = new ImeCand;
        c->id = hdr.frameId;
        FrameMsgInstance(hdr) = c;
        const uintptr_t data = static_cast<const FrameMsgCreate*>(msg)->data;
        LoadCandidates(*c, reinterpret_cast<const FrameMsgImeCandidates*>(data));
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete Instance<ImeCand>(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    ImeCand* const c = Instance<ImeCand>(hdr);
    return c ? CandDispatch(*c, hdr, msg, reply) : FrameDefProc(hdr, msg, reply);
}

int CtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CREATE: {
        ImeReading* const r = new ImeReading;
        r->id = hdr.frameId;
        FrameMsgInstance(hdr) = r;
        const uintptr_t data = static_cast<const FrameMsgCreate*>(msg)->data;
        LoadReading(*r, reinterpret_cast<const FrameMsgImeReading*>(data));
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete Instance<ImeReading>(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    ImeReading* const r = Instance<ImeReading>(hdr);
    return r ? ReadingDispatch(*r, hdr, msg, reply) : FrameDefProc(hdr, msg, reply);
}
