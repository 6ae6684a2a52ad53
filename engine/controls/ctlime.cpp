// The input method's candidate list and reading window, opened by the edit
// field as its popups. Their blocks come from the input method through the
// event system: every read stays inside the block's stated sizes.

#include "engine/controls/ctledit.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns blocks of candidate strings and reading characters into two popup frames that measure,
// place and draw themselves. Each block is copied into the frame's own state when the frame is
// created or a set message arrives, and measuring, layout and drawing then read that copy. The
// candidate list builds its child frames only once the part procedures have been asked for; where
// a part has no procedure, the list draws the text itself or uses a plain button. A click on a
// page button changes nothing here: it sends a command to the device, and the new page comes back
// as another block. Heights count upward, so the first candidate of a vertical list has the
// largest y.
constexpr float PAD = 4;
constexpr float GAP = 6;
constexpr uint32_t COLOR_PANEL = 0xFF20242Au;
constexpr uint32_t COLOR_PANEL_BORDER = 0xFF6A7380u;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_NUMBER = 0xFF9AA4B0u;
constexpr uint32_t COLOR_CHOSEN = 0xFF3A5F9Au;
// Stands for unlimited room: text measured or drawn in a box this wide is not held to the client
// width.
constexpr float EXTENT = 1e6f;

// Strings kept as one terminated run each in a pool.
struct StringList {
    TArray<char16_t> pool;
    // Offsets into pool rather than pointers, so earlier entries stay right if the pool moves its
    // storage as it grows.
    TArray<uint32_t> starts;

    uint32_t Count() const { return starts.Count(); }
    const char16_t* At(uint32_t i) const { return pool.Data() + starts[i]; }
    void Clear() {
        pool.Clear();
        starts.Clear();
    }
    // The offset has to be taken before the text goes in. Adding "ab" and then "c" gives starts 0
    // and 3, with a terminator at 2 and at 4. An empty text still takes an entry, of one
    // terminator.
    void Add(const char16_t text[], uint32_t count) {
        starts.Add(pool.Count());
        pool.AddRange(text, count);
        pool.Add(0);
    }
};

char16_t UnitAt(const void* bytes, uint32_t index) {
    char16_t unit = 0;
    // Copied bytewise because the block is untyped memory that need not be aligned for char16_t.
    memcpy(&unit, static_cast<const uint8_t*>(bytes) + (size_t)index * sizeof(char16_t), sizeof(unit));
    return unit;
}

// The NUL-terminated strings of the candidate block, at most count of them,
// within its bytes; a string the bytes cut short ends there.
void ReadCandidates(const FrameMsgImeCandidates& block, StringList* out) {
    out->Clear();
    if (!block.strings)
        return;
    // Rounds down, so an odd last byte is never read as half a unit.
    const uint32_t units = block.stringBytes / (uint32_t)sizeof(char16_t);
    TArray<char16_t> one;
    uint32_t i = 0;
    // Both limits are needed: the stated count may promise more strings than the bytes hold, and
    // the bytes may run on past the last string. With the units A, NUL, B and a count of 3 the
    // result is "A" and "B". Two NULs in a row give an empty candidate, which keeps the later ones
    // at their right index.
    while (out->Count() < block.stringCount && i < units) {
        one.Clear();
        while (i < units && UnitAt(block.strings, i))
            one.Add(UnitAt(block.strings, i++));
        // After a string cut short this steps one past units, which the outer condition still
        // takes as the end.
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

// The four edges are strips one unit thick laid inside r, so nothing is painted outside the given
// rectangle.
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
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnCreated(const FrameCall& call);
    int OnSetCandidates(const FrameCall& call, const FrameMsgImeCandidates* block);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& m);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnContent(const FrameCall& call, const FrameMsgContent& content);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &ImeCand::OnCreate>, FrameOnMsg<FRAME_MSG_CREATED, &ImeCand::OnCreated>,
        FrameOn<CtlImeSetCandidatesMsg, &ImeCand::OnSetCandidates>,
        FrameOnMsg<FRAME_MSG_MEASURE, &ImeCand::OnMeasure>, FrameOnMsg<FRAME_MSG_LAYOUT, &ImeCand::OnLayout>,
        FrameOnMsg<FRAME_MSG_CONTENT, &ImeCand::OnContent>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &ImeCand::OnBuild>,
        FrameOnMsg<FRAME_MSG_NOTIFY, &ImeCand::OnNotify>>;

    FrameId id = 0;
    StringList strings;
    // Runs parallel to strings: entry i is the label of candidate i.
    StringList numbers;
    // 0xFFFFFFFF means none chosen on this page; it matches no index when the candidates are
    // drawn.
    uint32_t selection = 0xFFFFFFFF; // on the page
    // Where the page lies among all the candidates, as the input method says.
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
    uint32_t totalCount = 0;
    bool vertical = true;
    // A null member means the look has no procedure for that part, and the built-in text or button
    // is used.
    CtlImePartProcs parts = {};
};

void LoadCandidates(ImeCand& c, const FrameMsgImeCandidates* block) {
    // Everything but the direction is reset before the block is looked at, so a null block leaves
    // an empty list without pages or a selection.
    c.strings.Clear();
    c.numbers.Clear();
    c.selection = 0xFFFFFFFF;
    c.pageStart = 0;
    c.pageSize = 0;
    c.totalCount = 0;
    if (!block)
        return;
    ReadCandidates(*block, &c.strings);
    c.vertical = block->vertical != 0;
    c.pageStart = block->pageStart;
    c.pageSize = block->pageSize;
    c.totalCount = block->totalCount;
    // The block counts its selection over all the candidates, the list over the page: selection 12
    // with pageStart 9 becomes 3. The first test keeps the unsigned difference from wrapping, and
    // the second drops a selection beyond the strings that were really read.
    if (block->selection >= block->pageStart && block->selection - block->pageStart < c.strings.Count())
        c.selection = block->selection - block->pageStart;
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        char16_t number[12];
        // The labels run 1 to 9 and then 0: index 0 gives "1", index 9 gives "0", index 10 gives
        // "1" again.
        StrPrintf(number, 12, u"%u", (i + 1) % 10);
        c.numbers.Add(number, StrLen(number));
    }
}

float LineHeight(FrameId id) {
    return FrameGetFontHeight(id) + 2;
}

// One width serves the whole page because each label is a single digit; this keeps the texts of a
// vertical list in one column.
float NumberWidth(const ImeCand& c) {
    return c.strings.Count() ? Width(c.id, u"0") + GAP : 0;
}

// Pages before and after this one. The words are the input method's: the
// sums are taken wide.
bool HasPrevPage(const ImeCand& c) {
    return c.pageStart > 0 && c.strings.Count() > 0;
}

bool HasNextPage(const ImeCand& c) {
    // In 32 bits a pageStart near the top of the range would wrap to a small sum and promise a
    // page that is not there. With pageStart 18, 2 strings and a total of 20 the sum equals the
    // total, so there is no next page.
    return (uint64_t)c.pageStart + c.strings.Count() < c.totalCount && c.strings.Count() > 0;
}

// Decides both whether buttons are made and whether room is kept for them, so the measured size
// and the children agree.
bool IsPaged(const ImeCand& c) {
    return HasPrevPage(c) || HasNextPage(c);
}

// The page buttons' size: the larger of the two as they measure, at least a
// line square; nothing when the list has one page.
FrameSize PageButtonSize(const ImeCand& c) {
    if (!IsPaged(c))
        return {0, 0};
    const float h = LineHeight(c.id);
    // The starting minimum, which also holds while the buttons do not exist yet.
    FrameSize size = {h, h};
    for (const uint32_t code : {CTL_IME_CHILD_PREV_PAGE, CTL_IME_CHILD_NEXT_PAGE}) {
        if (const FrameId button = FrameGetChild(c.id, code)) {
            FrameSize measured = {0, 0};
            FrameMeasureUnbounded(&measured, button);
            size.width = std::max(size.width, measured.width);
            size.height = std::max(size.height, measured.height);
        }
    }
    return size;
}

// The width of candidate i: its entry frame's, margins and all, when the
// look made one, else its text's.
float EntryWidth(const ImeCand& c, uint32_t i) {
    if (const FrameId entry = c.parts.entry ? FrameGetChild(c.id, i) : 0) {
        FrameSize size = {0, 0};
        FrameMeasureUnbounded(&size, entry);
        return size.width;
    }
    return Width(c.id, c.strings.At(i));
}

// The rectangle of candidate i in the client area of a list of that size.
FrameRect EntryRect(const ImeCand& c, uint32_t i, float clientHeight) {
    // A vertical row runs to EXTENT on the right, and whoever draws it has to clip it. A
    // horizontal entry starts after the full widths of those before it: with a number width of 14
    // and entries 20 and 30 wide, the first spans 4 to 38 and the second 44 to 88.
    const float h = LineHeight(c.id);
    if (c.vertical) {
        const float top = clientHeight - PAD - h * (float)i;
        return {PAD, top - h, EXTENT, top};
    }
    float x = PAD;
    for (uint32_t k = 0; k < i; ++k)
        x += NumberWidth(c) + EntryWidth(c, k) + GAP;
    return {x, clientHeight - PAD - h, x + NumberWidth(c) + EntryWidth(c, i), clientHeight - PAD};
}

// The candidates' extent without the page buttons.
FrameSize EntriesSize(const ImeCand& c) {
    const float h = LineHeight(c.id);
    const uint32_t n = c.strings.Count();
    float widest = 0;
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float w = NumberWidth(c) + EntryWidth(c, i);
        widest = std::max(widest, w);
        sum += w + (i ? GAP : 0);
    }
    if (c.vertical)
        return {widest, h * (float)n};
    return {sum, h};
}

// A vertical list keeps its page buttons in a row below the candidates, a
// horizontal one after them.
FrameSize CandSize(const ImeCand& c) {
    const FrameSize entries = EntriesSize(c);
    const FrameSize button = PageButtonSize(c);
    if (!IsPaged(c))
        return {entries.width + 2 * PAD, entries.height + 2 * PAD};
    if (c.vertical)
        return {std::max(entries.width, 2 * button.width + GAP) + 2 * PAD,
                entries.height + GAP + button.height + 2 * PAD};
    return {entries.width + GAP + 2 * button.width + GAP + 2 * PAD,
            std::max(entries.height, button.height) + 2 * PAD};
}

// A look's procedure replaces CtlBtnProc entirely; to turn pages it has to notify
// CTL_BTN_NOTIFY_CLICKED, the only notification OnNotify acts on.
void MakePageButton(const ImeCand& c, uint32_t code, FrameProc proc, const char16_t label[], bool enabled) {
    const FrameId button = FrameCreate(c.id, 0, code, proc ? proc : CtlBtnProc, 0, nullptr);
    if (!FrameExists(button))
        return;
    // The look's buttons label themselves.
    if (!proc)
        CtlBtnSetText(button, label);
    FrameEnable(button, enabled);
}

// The page buttons of a list of more than one page: the one toward a page
// that is not there is disabled.
void MakePageButtons(const ImeCand& c) {
    if (!IsPaged(c))
        return;
    MakePageButton(c, CTL_IME_CHILD_PREV_PAGE, c.parts.prevPage, u"<", HasPrevPage(c));
    // Making the first button can run handlers that destroy the list, so it is checked again
    // before a second child is created.
    if (FrameExists(c.id))
        MakePageButton(c, CTL_IME_CHILD_NEXT_PAGE, c.parts.nextPage, u">", HasNextPage(c));
}

void PlacePageButtons(const ImeCand& c, float clientWidth, float clientHeight) {
    const FrameId prev = FrameGetChild(c.id, CTL_IME_CHILD_PREV_PAGE);
    const FrameId next = FrameGetChild(c.id, CTL_IME_CHILD_NEXT_PAGE);
    // The buttons are placed as a pair or not at all; a list of one page has neither.
    if (!prev || !next)
        return;
    const FrameSize size = PageButtonSize(c);
    if (c.vertical) {
        // PAD as y is the bottom edge, which puts the row under the last candidate.
        FrameSetRect(prev, {PAD, PAD}, size);
        FrameSetRect(next, {clientWidth - PAD - size.width, PAD}, size);
        return;
    }
    const float x = PAD + EntriesSize(c).width + GAP;
    const float y = (clientHeight - size.height) / 2;
    FrameSetRect(prev, {x, y}, size);
    FrameSetRect(next, {x + size.width + GAP, y}, size);
}

// Asks the input method for the page before or after this one; it answers
// with a new block. Without a device there is no input method to ask.
void TurnPage(const ImeCand& c, bool next) {
    // The page is checked here too, so a click that arrives when there is no such page sends no
    // command.
    if (next ? !HasNextPage(c) : !HasPrevPage(c))
        return;
    // The larger of the two, because the last page may be short. With pageStart 18, a page size of
    // 9 and 2 strings, going back asks for 9; by the string count alone it would ask for 16. A
    // stated page size of 0 falls back to the string count.
    const uint32_t page = std::max(c.pageSize, c.strings.Count());
    // Going back stops at 0: pageStart 5 with a page of 9 gives 0 instead of wrapping. The forward
    // sum cannot wrap, since HasNextPage has found it below a 32-bit total.
    const uint32_t first = next ? c.pageStart + c.strings.Count() : c.pageStart - std::min(c.pageStart, page);
    if (GrDeviceExists())
        GrDeviceImeCommand(nullptr, DDI_IME_SELECT_PAGE, 0, first);
}

// Entry frames of the look's procedures, made again for every new page;
// none under a list that a handler destroyed meanwhile.
void MakeEntries(ImeCand& c) {
    FrameDestroyChildren(c.id);
    if (!FrameExists(c.id))
        return;
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        // Entries take their index as code and number labels 0x100 plus the index; EntryWidth and
        // PlaceEntries look them up by the same codes. The create parameter points into the list's
        // own string pool, which the next block refills.
        if (c.parts.entry)
            FrameCreate(c.id, 0, i, c.parts.entry, reinterpret_cast<uintptr_t>(c.strings.At(i)), nullptr);
        if (c.parts.numberLabel && FrameExists(c.id))
            FrameCreate(c.id, 0, 0x100 + i, c.parts.numberLabel, reinterpret_cast<uintptr_t>(c.numbers.At(i)),
                        nullptr);
        if (!FrameExists(c.id))
            return;
    }
    MakePageButtons(c);
    if (FrameExists(c.id))
        FrameInvalidateLayout(c.id);
}

// A label or entry the look did not supply is simply not found and is skipped; DrawCandidates
// paints it as text in the same rectangle.
void PlaceEntries(const ImeCand& c, float clientHeight) {
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        const FrameRect r = EntryRect(c, i, clientHeight);
        const float nw = NumberWidth(c);
        const float w = EntryWidth(c, i);
        if (const FrameId label = FrameGetChild(c.id, 0x100 + i))
            FrameSetRect(label, {r.x0, r.y0}, {nw, r.y1 - r.y0});
        if (const FrameId entry = FrameGetChild(c.id, i))
            FrameSetRect(entry, {r.x0 + nw, r.y0}, {w, r.y1 - r.y0});
    }
}

void DrawCandidates(const ImeCand& c, const FrameMsgBuildContent& b) {
    for (uint32_t i = 0; i < c.strings.Count(); ++i) {
        const FrameRect r = EntryRect(c, i, b.clientHeight);
        // The highlight is painted by the list even when entry frames show the text. It reaches 2
        // to the left of the row and is clipped on the right, where a vertical row would run to
        // EXTENT.
        if (i == c.selection)
            FrameContentAddRect(c.id, {r.x0 - 2, r.y0, std::min(r.x1, b.clientWidth - 2), r.y1}, COLOR_CHOSEN,
                                0, 2, nullptr);
        if (!c.parts.numberLabel)
            AddLine(c.id, c.numbers.At(i), r.x0, r.y0, r.y1 - r.y0, COLOR_NUMBER);
        if (!c.parts.entry)
            AddLine(c.id, c.strings.At(i), r.x0 + NumberWidth(c), r.y0, r.y1 - r.y0, COLOR_TEXT);
    }
}

int ImeCand::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    id = call.Id();
    // The creation data is the first block, in the same form as the set message's; null gives an
    // empty list.
    LoadCandidates(*this, reinterpret_cast<const FrameMsgImeCandidates*>(create.data));
    return call.Default();
}

int ImeCand::OnCreated(const FrameCall& call) {
    // Has to come before MakeEntries, which picks each child's procedure from parts. The list asks
    // its own frame and has no handler for this message itself; members left unanswered stay null.
    FrameSendMsg<CtlImeGetPartProcsMsg>(id, &parts);
    MakeEntries(*this);
    return call.Default();
}

int ImeCand::OnSetCandidates(const FrameCall&, const FrameMsgImeCandidates* block) {
    LoadCandidates(*this, block);
    MakeEntries(*this);
    // A new page may have other widths and another number of rows, so the size has to be measured
    // again as well as the content redrawn.
    FrameInvalidateSize(id);
    FrameInvalidateContent(id);
    return 1;
}

int ImeCand::OnMeasure(const FrameCall&, const FrameMsgMeasure& m) {
    if (m.result)
        *m.result = CandSize(*this);
    return 1;
}

int ImeCand::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    // Uses the client height just as OnBuild does, so child frames and painted text land in the
    // same rows.
    PlaceEntries(*this, layout.clientHeight);
    PlacePageButtons(*this, layout.clientWidth, layout.clientHeight);
    return call.Default();
}

int ImeCand::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    const bool prev = notify.childCode == CTL_IME_CHILD_PREV_PAGE;
    // Entry frames are children too; their notifications, and those from the page buttons other
    // than a click, go on to the default handling.
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || (!prev && notify.childCode != CTL_IME_CHILD_NEXT_PAGE))
        return call.Default();
    TurnPage(*this, !prev);
    return 1;
}

int ImeCand::OnContent(const FrameCall& call, const FrameMsgContent& content) {
    // Only content kind 0 gets the panel; other kinds are left to the base procedure.
    if (content.kind != 0)
        return call.Default();
    AddPanel(id, content.rect, content.layer);
    return 1;
}

int ImeCand::OnBuild(const FrameCall&, const FrameMsgBuildContent& build) {
    DrawCandidates(*this, build);
    return 1;
}

// ---------------------------------------------------------------------------
// The reading window.

struct ImeReading {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnSetReading(const FrameCall& call, const FrameMsgImeReading* block);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& m);
    int OnContent(const FrameCall& call, const FrameMsgContent& content);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &ImeReading::OnCreate>,
                                    FrameOn<CtlImeSetReadingMsg, &ImeReading::OnSetReading>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &ImeReading::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_CONTENT, &ImeReading::OnContent>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &ImeReading::OnBuild>>;

    FrameId id = 0;
    // Holds at least the terminator once OnCreate has run; OnBuild relies on this when it
    // subtracts 1 from the count.
    TArray<char16_t> text; // terminated
    // An index into text taken from the block as it is; 0xFFFFFFFF when there is no block. OnBuild
    // checks its range before using it.
    uint32_t caret = 0xFFFFFFFF;
};

// One cell per character, {character, NUL}, within the cell bytes.
void LoadReading(ImeReading& r, const FrameMsgImeReading* block) {
    r.text.Clear();
    r.caret = 0xFFFFFFFF;
    if (block && block->cells) {
        constexpr uint32_t CELL = 2 * sizeof(char16_t);
        // The smaller of the stated characters and the whole cells present: 3 characters in 10
        // bytes give 2, as a cell takes 4 bytes.
        const uint32_t count = std::min(block->charCount, block->cellBytes / CELL);
        for (uint32_t i = 0; i < count; ++i)
            r.text.Add(UnitAt(block->cells, 2 * i));
        r.caret = block->caret;
    }
    // Added on each path, so a null block leaves an empty string and not an empty array.
    r.text.Add(0);
}

int ImeReading::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    id = call.Id();
    // The creation data is a reading block, or null for an empty window.
    LoadReading(*this, reinterpret_cast<const FrameMsgImeReading*>(create.data));
    return call.Default();
}

int ImeReading::OnSetReading(const FrameCall&, const FrameMsgImeReading* block) {
    LoadReading(*this, block);
    FrameInvalidateSize(id);
    FrameInvalidateContent(id);
    return 1;
}

int ImeReading::OnMeasure(const FrameCall&, const FrameMsgMeasure& m) {
    // The text starts at PAD from the left and the bottom in OnBuild, so the padding is counted
    // twice each way here.
    if (m.result)
        *m.result = {Width(id, text.Data()) + 2 * PAD, FrameGetFontHeight(id) + 2 * PAD};
    return 1;
}

int ImeReading::OnContent(const FrameCall& call, const FrameMsgContent& content) {
    if (content.kind != 0)
        return call.Default();
    AddPanel(id, content.rect, content.layer);
    return 1;
}

int ImeReading::OnBuild(const FrameCall&, const FrameMsgBuildContent& b) {
    AddLine(id, text.Data(), PAD, PAD, b.clientHeight - 2 * PAD, COLOR_TEXT);
    // The input method's error point: the characters from it on are underlined.
    if (caret < text.Count() - 1) {
        FrameSize before = {0, 0};
        FrameMeasureText(&before, id, text.Data(), caret, {0, 0, EXTENT, EXTENT}, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        // The line begins where the first caret characters end and lies across the bottom edge of
        // the text, from PAD - 1 to PAD + 1.
        FrameContentAddRect(id, {PAD + before.width, PAD - 1, b.clientWidth - PAD, PAD + 1}, COLOR_NUMBER, 0,
                            5, nullptr);
    }
    return 1;
}

} // namespace

// The frame procedure to create the list with; TFrameClass passes messages on through the Handlers
// table of ImeCand.
int CtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<ImeCand>::Proc(hdr, msg, reply);
}

int CtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<ImeReading>::Proc(hdr, msg, reply);
}
