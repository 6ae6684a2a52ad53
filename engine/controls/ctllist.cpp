// Lists: the items are kept in row order in the list's instance; the row
// drawing goes up the class chain so that the game's look can replace it.

#include "engine/controls/ctllist.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <algorithm>

namespace {

constexpr uint32_t COLOR_SELECTED = 0xFF3A5A80u;
constexpr uint32_t COLOR_HOVER = 0xFF2C3644u;
constexpr uint32_t COLOR_TEXT_SELECTED = 0xFFFFEAB8u;
constexpr uint32_t ROW_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;
constexpr float ROW_PADDING = 4;
// Applied on all four sides in the row geometry, and twice in the measured height.
constexpr float BOX_INSET = 2; // the border and a gap

// An item with coded text has an empty text until its decoding answer arrives, and until then it
// draws and sorts as an empty string.
struct ListItem {
    TArray<char16_t> coded; // with its terminator; empty for a plain text
    TArray<char16_t> text;  // decoded, with its terminator
    uintptr_t data = 0;
    uintptr_t param = 0;
    uint32_t flags = 0;
    // Taken from the list's running counter, which clearing does not reset, so a late answer for a
    // removed item does not land on a newer one.
    uint32_t id = 0; // the decoding request's code
};

struct CList {
    CList() = default;
    // The list owns its items through raw pointers, so a copy would release them twice.
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList();

    int OnCreate(const FrameCall& call, const FrameMsgCreate&);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnContent(const FrameCall& call, const FrameMsgContent& part);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnWheel(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnRedraw(const FrameCall& call, uint32_t);
    int OnClear(const FrameCall& call);
    int OnAddItem(const FrameCall& call, const CtlListItemMsg& add, uint32_t* row);
    int OnInsertItem(const FrameCall& call, const CtlListInsertMsg& insert, uint32_t* row);
    int OnRemoveItem(const FrameCall& call, uint32_t row);
    int OnSelect(const FrameCall& call, int32_t row);
    int OnCanFocus(const FrameCall& call, bool* canFocus);
    int OnGetItemLook(const FrameCall& call, CtlListItemLook* look);
    int OnSetSortProc(const FrameCall& call, CtlListCompareProc proc);
    int OnSetTop(const FrameCall& call, int32_t row);
    int OnEnableItem(const FrameCall& call, const CtlListEnableMsg& enable);
    int OnDrawText(const FrameCall& call, const FrameMsgText& text);
    int OnDrawTextDisabled(const FrameCall& call, const FrameMsgText& text);
    int OnDrawTextSelected(const FrameCall& call, const FrameMsgText& text);
    int OnGetCount(const FrameCall& call, uint32_t* count);
    int OnGetSelection(const FrameCall& call, int32_t* row);
    int OnGetItem(const FrameCall& call, const CtlListGetItemMsg& get);
    int OnGetItemText(const FrameCall& call, const CtlListTextMsg& get);
    int OnFindData(const FrameCall& call, uintptr_t data, int32_t* row);
    int OnGetTop(const FrameCall& call, int32_t* row);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CList::OnCreate>, FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CList::OnBuild>,
        FrameOnMsg<FRAME_MSG_CONTENT, &CList::OnContent>, FrameOnMsg<FRAME_MSG_MEASURE, &CList::OnMeasure>,
        FrameOnMsg<FRAME_MSG_LAYOUT, &CList::OnLayout>, FrameOnMsg<FRAME_MSG_TEXT, &CList::OnText>,
        FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CList::OnMouseDown>,
        FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CList::OnMouseMove>,
        FrameOnMsg<FRAME_MSG_MOUSE_WHEEL, &CList::OnWheel>, FrameOnMsg<FRAME_MSG_KEY_DOWN, &CList::OnKeyDown>,
        FrameOnMsg<FRAME_MSG_FOCUS, &CList::OnRedraw>, FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CList::OnRedraw>,
        FrameOnMsg<FRAME_MSG_ENABLE, &CList::OnRedraw>, FrameOn<CtlListClearMsg, &CList::OnClear>,
        FrameOn<CtlListAddItemMsg, &CList::OnAddItem>, FrameOn<CtlListInsertItemMsg, &CList::OnInsertItem>,
        FrameOn<CtlListRemoveItemMsg, &CList::OnRemoveItem>, FrameOn<CtlListSelectMsg, &CList::OnSelect>,
        FrameOn<CtlDefCanFocusMsg, &CList::OnCanFocus>, FrameOn<CtlListGetItemLookMsg, &CList::OnGetItemLook>,
        FrameOn<CtlListSetSortProcMsg, &CList::OnSetSortProc>, FrameOn<CtlListSetTopMsg, &CList::OnSetTop>,
        FrameOn<CtlListEnableItemMsg, &CList::OnEnableItem>, FrameOn<CtlListDrawTextMsg, &CList::OnDrawText>,
        FrameOn<CtlListDrawTextDisabledMsg, &CList::OnDrawTextDisabled>,
        FrameOn<CtlListDrawTextSelectedMsg, &CList::OnDrawTextSelected>,
        FrameOn<CtlListGetCountMsg, &CList::OnGetCount>,
        FrameOn<CtlListGetSelectionMsg, &CList::OnGetSelection>,
        FrameOn<CtlListGetItemMsgDesc, &CList::OnGetItem>,
        FrameOn<CtlListGetItemTextMsg, &CList::OnGetItemText>,
        FrameOn<CtlListFindDataMsg, &CList::OnFindData>, FrameOn<CtlListGetTopMsg, &CList::OnGetTop>>;

    FrameId frameId = 0;
    // Pointers, not values: an item keeps its address while rows are inserted, removed or sorted
    // around it.
    TArray<ListItem*> items; // in row order
    // One of the items, or null. Held as a pointer so that the selection follows its item when the
    // rows move; the row number is looked up when needed.
    ListItem* selected = nullptr;
    // Returns true when the first item belongs after the second. Null means the rows stay where
    // the callers put them.
    CtlListCompareProc compare = nullptr;
    uint32_t nextId = 0;
    int top = 0;       // the first row shown
    int hoverRow = -1; // under the mouse at its last move
    // Set by the layout and again by each build. All row geometry is worked out from it.
    FrameSize client = {0, 0};
    CtlListItemLook look = {};
    // The look is asked for once, at its first use, and then kept for the life of the list.
    bool lookAsked = false;
};

// Never null, so drawing and comparing need no test for an item still waiting for its text.
const char16_t* TextOf(const ListItem& item) {
    return item.text.Count() ? item.text.Data() : u"";
}

int RowOf(const CList& list, const ListItem* item) {
    for (uint32_t row = 0; row < list.items.Count(); ++row)
        if (list.items[row] == item)
            return (int)row;
    return -1;
}

int Selection(const CList& list) {
    return list.selected ? RowOf(list, list.selected) : -1;
}

// Takes any number: -1 and rows past the end count as not enabled, so callers need no range check
// of their own.
bool IsEnabledRow(const CList& list, int row) {
    return row >= 0 && row < (int)list.items.Count() &&
           !(list.items[(uint32_t)row]->flags & CTL_LIST_ITEM_DISABLED);
}

// ---------------------------------------------------------------------------
// Geometry.

const CtlListItemLook& LookOf(CList* list) {
    if (!list->lookAsked) {
        // Set before the message goes out, so a handler that calls back into the list's geometry
        // does not send it again without end. Such a call sees the look as it stood before the
        // answer.
        list->lookAsked = true;
        // The record starts with this class's values and is sent by pointer, so a class above can
        // change single fields and leave the rest.
        CtlListItemLook look = {
            0, 4, 4, 0, FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 3};
        FrameSendMsg<CtlListGetItemLookMsg>(list->frameId, &look);
        list->look = look;
    }
    return list->look;
}

float RowHeight(CList* list) {
    const CtlListItemLook& look = LookOf(list);
    // A row height of 0 or less means that the font decides.
    return look.rowHeight > 0 ? look.rowHeight : FrameGetFontHeight(list->frameId) + ROW_PADDING;
}

float RowPitch(CList* list) {
    // The distance from the top of one row to the top of the next. It is kept at 1 or more because
    // VisibleRows and RowAt divide by it.
    return Max(RowHeight(list) + LookOf(list).spacing, 1.0f);
}

// As the last layout gave it.
FrameSize ClientSize(const CList* list) {
    return list->client;
}

// Whole rows that fit the box, at least one.
int VisibleRows(CList* list) {
    // The last row needs no spacing below it, so one spacing is added before dividing. With a
    // client height of 102, rows of 18 and a spacing of 2, five rows take 98 and (102 - 4 + 2) /
    // 20 gives 5; without the addition the result would be 4.
    const float height = ClientSize(list).height - 2 * BOX_INSET + LookOf(list).spacing;
    return Max((int)(height / RowPitch(list)), 1);
}

void ClampTop(CList* list) {
    // The lower bound is applied last: with 3 items and room for 5 the highest top would be -2,
    // which becomes 0.
    list->top = Max(Min(list->top, (int)list->items.Count() - VisibleRows(list)), 0);
}

// Moves the view no further than needed. With top 4 and 5 rows visible, row 12 makes top 8, so
// that row 12 is the last one shown; row 6 moves nothing. A negative row only clamps.
void ScrollTo(CList* list, int row) {
    const int visible = VisibleRows(list);
    if (row >= 0) {
        if (row < list->top)
            list->top = row;
        else if (row >= list->top + visible)
            list->top = row - visible + 1;
    }
    ClampTop(list);
}

// The rectangle of a row in the client area (y grows upward: row 0 at the top).
FrameRect RowRect(CList* list, int row) {
    // With a client height of 102, a pitch of 20, rows of 18 and top 3, row 4 spans y from 62 to
    // 80. Rows outside the view get rectangles too, so the caller has to limit the range.
    const FrameSize client = ClientSize(list);
    const float top = client.height - BOX_INSET - RowPitch(list) * (float)(row - list->top);
    // The Max keeps the right edge from falling left of the left edge in a very narrow client.
    return {BOX_INSET, top - RowHeight(list), Max(client.width - BOX_INSET, BOX_INSET), top};
}

// The inverse of RowRect, for y only. Gives -1 above the first row, in the spacing between rows,
// below the last visible row and where there is no item.
int RowAt(CList* list, float y) {
    const float fromTop = ClientSize(list).height - BOX_INSET - y;
    if (fromTop < 0)
        return -1;
    const int offset = (int)(fromTop / RowPitch(list));
    // With a client height of 102, a pitch of 20 and rows of 18, y = 61 is 39 from the top: offset
    // 1 with 19 left over, which is more than 18 and so lies in the spacing.
    if (offset >= VisibleRows(list) || fromTop - (float)offset * RowPitch(list) > RowHeight(list))
        return -1;
    const int row = list->top + offset;
    return row < (int)list->items.Count() ? row : -1;
}

// ---------------------------------------------------------------------------
// Items.

void Resort(CList* list) {
    if (!list->compare)
        return;
    const CtlListCompareProc after = list->compare;
    // The arguments are swapped because the sort asks whether a comes before b, while the
    // procedure tells whether its first item goes after its second. The procedure must therefore
    // return false for equal items, or the sort has no valid order to work with.
    std::stable_sort(list->items.begin(), list->items.end(), [after](const ListItem* a, const ListItem* b) {
        return after(TextOf(*b), b->data, TextOf(*a), a->data);
    });
}

// Where an item goes in a sorted list: after every row it does not go
// before, so that equal items keep their order of arrival.
uint32_t SortedRow(const CList& list, const ListItem& item) {
    // A binary search, so the rows must already be sorted by the same procedure. Among the texts
    // a, c, c, e a new c goes to row 3, after both equal ones.
    const CtlListCompareProc after = list.compare;
    uint32_t low = 0;
    uint32_t high = list.items.Count();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const ListItem& row = *list.items[mid];
        if (after(TextOf(row), row.data, TextOf(item), item.data))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// To be called after any change to the set or order of the rows. The top is clamped because there
// may be fewer rows now, and the layout is invalidated because the measured height depends on
// their number.
void RowsChanged(CList* list) {
    ClampTop(list);
    FrameInvalidateContent(list->frameId);
    FrameInvalidateLayout(list->frameId);
}

uint32_t Insert(CList* list, uint32_t row, const CtlListItemMsg& add) {
    ListItem* const item = new ListItem;
    // A coded text that is not empty wins over a plain one, and a null plain text is stored as an
    // empty string.
    const char16_t* const coded = add.codedText && *add.codedText ? add.codedText : nullptr;
    const char16_t* const text = add.text ? add.text : u"";
    if (coded)
        item->coded.Assign(coded, StrLen(coded) + 1);
    else
        item->text.Assign(text, StrLen(text) + 1);
    item->data = add.data;
    item->param = add.param;
    item->flags = add.flags;
    item->id = list->nextId++;
    // In a sorted list the requested row is ignored. Otherwise it is cut to the count, so any
    // larger number appends. The item's text must be set before this point, because SortedRow
    // compares it.
    list->items.Insert(item, list->compare ? SortedRow(*list, *item) : Min(row, list->items.Count()));
    RowsChanged(list);
    // A built-in text arrives inside the call; the item is in place for it.
    // Its sorting may move the item, and a handler may remove it: the row is
    // looked up again.
    const uint32_t id = item->id;
    // The id travels as the request's code, and OnTextDecoded finds the item by it. The item
    // pointer must not be used after this call.
    if (coded)
        FrameDecodeText(list->frameId, item->coded.Data(), id);
    // Gives 0 if the item was removed during the decoding.
    for (uint32_t i = 0; i < list->items.Count(); ++i)
        if (list->items[i]->id == id)
            return i;
    return 0;
}

void OnTextDecoded(CList* list, const FrameMsgTextDecoded& decoded) {
    // An answer for a removed item is dropped.
    for (uint32_t index = 0; index < list->items.Count(); ++index) {
        ListItem* const item = list->items[index];
        // Items with plain text have no coded text and never take an answer. The coded text is
        // kept after decoding, so another answer with the same code replaces the text again.
        if (item->id != decoded.code || !item->coded.Count())
            continue;
        item->text.Assign(decoded.text, StrLen(decoded.text) + 1);
        if (list->compare) {
            // The item comes out before the search: its text has changed, and SortedRow needs the
            // remaining rows to be in order. Its address stays the same, so the selection still
            // holds.
            list->items.RemoveAt(index);
            list->items.Insert(item, SortedRow(*list, *item));
        }
        RowsChanged(list);
        return;
    }
}

void Remove(CList* list, uint32_t index) {
    ASSERT(index < list->items.Count());
    ListItem* const item = list->items[index];
    // Must happen before the item is released, or the selection would point at a dead item. The
    // parent is not notified.
    if (list->selected == item)
        list->selected = nullptr;
    list->items.RemoveAt(index);
    // The row being drawn may be the one a class above removes.
    FrameRetireInstance(item, [](void* gone) { delete static_cast<ListItem*>(gone); });
    RowsChanged(list);
}

// Does not invalidate anything, since the destructor uses it too; OnClear adds that step. The
// items are retired, not deleted at once, for the same reason as in Remove.
void DeleteItems(CList* list) {
    for (ListItem* const item : list->items)
        FrameRetireInstance(item, [](void* gone) { delete static_cast<ListItem*>(gone); });
    list->items.Clear();
    list->selected = nullptr;
    list->top = 0;
}

// ---------------------------------------------------------------------------
// Selection.

void SetSelection(CList* list, int row) {
    // The program's way to select: it sends no notification and accepts disabled rows. A row
    // outside the list, such as -1, clears the selection.
    list->selected = row >= 0 && row < (int)list->items.Count() ? list->items[(uint32_t)row] : nullptr;
    if (row >= 0)
        ScrollTo(list, row);
    FrameInvalidateContent(list->frameId);
}

// The player's choice: notifies when the selection changed.
void Choose(CList* list, int row) {
    // Covers -1 as well as disabled rows, so a choice by mouse or keyboard cannot clear the
    // selection.
    if (!IsEnabledRow(*list, row))
        return;
    // Has to be worked out before SetSelection replaces the old selection.
    const bool changed = row != Selection(*list);
    SetSelection(list, row);
    // Comes last because the parent may destroy the list in answer; the list is not touched after
    // it.
    if (changed)
        FrameNotifyParent(list->frameId, CTL_LIST_NOTIFY_SELECTED, (uintptr_t)row, 0);
}

// The enabled row nearest to want, looking from want toward step (then
// back the other way), or -1.
int EnabledRowNear(const CList& list, int want, int step) {
    const int rows = (int)list.items.Count();
    // With rows 0 to 5, rows 3 and 4 disabled, want 3 and step 1, the result is 5. If 5 were
    // disabled too, the second loop would start at 2 and go down. In an empty list want becomes 0,
    // neither loop runs and the result is -1.
    want = Max(Min(want, rows - 1), 0);
    for (int row = want; row >= 0 && row < rows; row += step)
        if (IsEnabledRow(list, row))
            return row;
    for (int row = want - step; row >= 0 && row < rows; row -= step)
        if (IsEnabledRow(list, row))
            return row;
    return -1;
}

// Tells whether the key belongs to the list, not whether the selection moved. Keys it does not
// know go on to the default handling.
bool OnKey(CList* list, uint32_t key) {
    const int rows = (int)list->items.Count();
    const int current = Selection(*list);
    // One less than a full view, so that a row stays in sight as a landmark, but at least 1 so
    // that paging moves even when only one row fits.
    const int page = Max(VisibleRows(list) - 1, 1);
    int want = 0;
    int step = 1;
    switch (key) {
    case OS_KEY_UP:
        // Without a selection, Up starts at the first row and searches downward, as there is
        // nothing above it.
        want = current < 0 ? 0 : current - 1;
        step = current < 0 ? 1 : -1;
        break;
    case OS_KEY_DOWN:
        // Without a selection current is -1, so this gives row 0.
        want = current + 1;
        break;
    case OS_KEY_HOME:
        want = 0;
        break;
    case OS_KEY_END:
        want = rows - 1;
        step = -1;
        break;
    case OS_KEY_PAGE_UP:
        want = current - page;
        step = -1;
        break;
    case OS_KEY_PAGE_DOWN:
        want = current + page;
        break;
    default:
        return false;
    }
    // The key still counts as handled when there are no rows.
    if (!rows)
        return true;
    // Past an end, the search runs back toward the selection.
    if (want < 0 || want >= rows)
        step = -step;
    // Down on row 9 of 10 wants row 10: the step turns to -1, want is clamped to 9 and the search
    // finds the selected row again, so Choose sends no notification.
    const int row = EnabledRowNear(*list, want, step);
    if (row >= 0)
        Choose(list, row);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing.

void DrawRow(CList* list, int row, const FrameRect& rect) {
    const FrameId frameId = list->frameId;
    const ListItem& item = *list->items[(uint32_t)row];
    // A disabled frame, or one inside a disabled parent, shows every row as disabled.
    const bool disabled = (item.flags & CTL_LIST_ITEM_DISABLED) || !FrameIsEnabledInTree(frameId);
    const bool selected = list->selected == &item;
    uint32_t state =
        (selected ? (uint32_t)CTL_LIST_ROW_SELECTED : 0u) | (disabled ? (uint32_t)CTL_LIST_ROW_DISABLED : 0u);
    // hoverRow keeps its last value when the mouse leaves, so the frame must also be under the
    // mouse for the row to light up.
    if (row == list->hoverRow && FrameIsMouseOver(frameId))
        state |= CTL_LIST_ROW_HOVER;
    // A class above that draws the row may destroy the list or remove the
    // row: the item lives on until the message returns, and the text
    // message to a gone list is dropped.
    FrameRequestContent(frameId, CTL_LIST_PART_ROW, state, rect, ROW_LAYER, nullptr);
    const CtlListItemLook& look = LookOf(list);
    // The Max keeps the text rectangle from turning inside out when the indents are wider than the
    // row.
    const FrameRect textRect = {rect.x0 + look.indentLeft, rect.y0,
                                Max(rect.x1 - look.indentRight, rect.x0 + look.indentLeft), rect.y1};
    // A row that is both selected and disabled uses the selected text message; the state still
    // carries both flags.
    const uint32_t msgId = selected   ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                           : disabled ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                      : CTL_LIST_MSG_DRAW_TEXT;
    FrameSendTextMessage(frameId, msgId, TextOf(item), 0xFFFFFFFFu, textRect, look.textFlags, 0, state,
                         (uintptr_t)row, nullptr);
}

void Draw(CList* list, const FrameMsgBuildContent& build) {
    // Kept in a local so that the frame can be tested after the messages below without reading a
    // list that may be gone.
    const FrameId frameId = list->frameId;
    // Taken from the build, so that the rows are worked out for the size now being drawn.
    list->client = {build.clientWidth, build.clientHeight};
    FrameRequestContent(frameId, CTL_LIST_PART_BOX,
                        FrameHasFocus(frameId) ? (uint32_t)CTL_LIST_BOX_FOCUS : 0u, build.outer, 0, nullptr);
    // The rows' geometry needs the frame's font: a list that the box's class
    // destroyed draws no rows.
    if (!FrameExists(frameId))
        return;
    // The number of rows or the size may have changed since top was last set.
    ClampTop(list);
    const int end = Min(list->top + VisibleRows(list), (int)list->items.Count());
    // The frame is tested before every row, since drawing the previous one may have destroyed the
    // list.
    for (int row = list->top; row < end && FrameExists(frameId); ++row)
        DrawRow(list, row, RowRect(list, row));
}

void DrawPart(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    if (part.kind == CTL_LIST_PART_BOX) {
        CtlDrawBox(hdr.frameId, part.rect, CTL_COLOR_WELL,
                   (part.value & CTL_LIST_BOX_FOCUS) ? CTL_COLOR_BORDER_FOCUS : CTL_COLOR_BORDER, part.layer);
        return;
    }
    // Selection hides hover. A row with neither state gets no rectangle, so the box shows through.
    const uint32_t color = (part.value & CTL_LIST_ROW_SELECTED) ? COLOR_SELECTED
                           : (part.value & CTL_LIST_ROW_HOVER)  ? COLOR_HOVER
                                                                : 0u;
    if (color)
        FrameContentAddRect(hdr.frameId, part.rect, color, 0, part.layer, nullptr);
}

void DrawText(FrameId frameId, CList* list, const FrameMsgText& text, uint32_t color) {
    // The colour comes from the handler that was called, while the style comes from the list's
    // look. outModels travels as an untyped pointer and has to be null or point to a
    // TArray<HGrModel>.
    FrameContentAddText(frameId, text.text, text.maxChars, text.rect, text.words[0], LookOf(list).textStyle,
                        text.words[1], color, nullptr, static_cast<TArray<HGrModel>*>(text.outModels),
                        TEXT_LAYER);
}

// ---------------------------------------------------------------------------
// Messages.

template <typename T>
void Put(T* reply, T value) {
    // The reply may be null: CtlListInsertItem sends its message without asking for the row.
    if (reply)
        *reply = value;
}

CList::~CList() {
    DeleteItems(this);
}

int CList::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    // Everything else in the list works through this id, so it is stored before any other step.
    frameId = call.Id();
    FrameSetMouseFlags(call.Id(), FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_WHEEL, 0);
    return call.Default();
}

int CList::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    // Bit 0 decides for the whole list: box, rows and texts are drawn together or not at all.
    if (build.invalidLayers & 1)
        Draw(this, build);
    return call.Default();
}

int CList::OnContent(const FrameCall& call, const FrameMsgContent& part) {
    // Part kinds the list does not request itself are left to the base class.
    if (part.kind != CTL_LIST_PART_BOX && part.kind != CTL_LIST_PART_ROW)
        return call.Default();
    DrawPart(call.hdr, part);
    return 1;
}

int CList::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    FrameMargins margins = {0, 0, 0, 0};
    FrameGetMargins(&margins, call.Id());
    const float rows = (float)items.Count();
    measure.result->width = measure.width;
    // The height that shows every row without scrolling. Ten rows of 18 with a spacing of 2 need
    // 10 * 20 - 2 + 4 = 202 plus the margins, and VisibleRows gives 10 for a client of 202. The
    // width is simply what was offered.
    measure.result->height = rows * RowPitch(this) - (rows > 0 ? LookOf(this).spacing : 0) + 2 * BOX_INSET +
                             margins.bottom + margins.top;
    return 1;
}

int CList::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    client = {layout.clientWidth, layout.clientHeight};
    // A taller client shows more rows, so a list scrolled to its end has to move back to leave no
    // empty space below.
    ClampTop(this);
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CList::OnText(const FrameCall&, const FrameMsgTextDecoded& decoded) {
    OnTextDecoded(this, decoded);
    return 1;
}

int CList::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    if (mouse.button != OS_BUTTON_LEFT || !FrameIsEnabledInTree(call.Id()))
        return call.Default();
    FrameSetFocus(call.Id());
    // The row under the mouse needs the frame's font: a list that the focus
    // change destroyed takes the press no further.
    if (!FrameExists(call.Id()))
        return 1;
    const int row = RowAt(this, mouse.y);
    // A press beside the rows or on a disabled one still counts as handled: it has given the list
    // the focus and keeps the selection.
    if (!IsEnabledRow(*this, row))
        return 1;
    Choose(this, row);
    // A parent that destroys the list on the choice hears of no double click.
    if (mouse.doubleClick)
        FrameNotifyParent(call.Id(), CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)row, 0);
    return 1;
}

int CList::OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse) {
    const int row = RowAt(this, mouse.y);
    // Redraws only when the mouse enters another row, not at every move.
    if (row != hoverRow) {
        hoverRow = row;
        FrameInvalidateContent(call.Id());
    }
    return call.Default();
}

int CList::OnWheel(const FrameCall& call, const FrameMsgMouse& mouse) {
    // For the wheel message the button field carries the signed wheel movement.
    const int delta = (int32_t)mouse.button;
    const int rows = (int)LookOf(this).wheelRows;
    // Only the sign of the movement counts. A positive one goes toward the first row by the look's
    // number of rows, and ClampTop stops it at either end.
    top += delta > 0 ? -rows : delta < 0 ? rows : 0;
    ClampTop(this);
    FrameInvalidateContent(call.Id());
    return 1;
}

int CList::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    return OnKey(this, key.key) ? 1 : call.Default();
}

int CList::OnRedraw(const FrameCall& call, uint32_t) {
    // Shared by the focus, mouse-over and enable messages. Each changes something drawn: the
    // border colour, the hovered row or the disabled rows.
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CList::OnClear(const FrameCall&) {
    DeleteItems(this);
    // DeleteItems leaves the display alone, so the redraw and the new layout are asked for here.
    RowsChanged(this);
    return 1;
}

int CList::OnAddItem(const FrameCall&, const CtlListItemMsg& add, uint32_t* row) {
    // The largest row number is past any count, so Insert appends the item, or sorts it in when
    // the list has a compare procedure.
    Put(row, Insert(this, 0xFFFFFFFFu, add));
    return 1;
}

int CList::OnInsertItem(const FrameCall&, const CtlListInsertMsg& insert, uint32_t* row) {
    Put(row, Insert(this, insert.row, insert.item));
    return 1;
}

int CList::OnRemoveItem(const FrameCall&, uint32_t row) {
    Remove(this, row);
    return 1;
}

int CList::OnSelect(const FrameCall&, int32_t row) {
    SetSelection(this, row);
    return 1;
}

int CList::OnCanFocus(const FrameCall&, bool* canFocus) {
    ASSERT(canFocus);
    *canFocus = true;
    return 1;
}

// The caller's record holds this class's look already.
int CList::OnGetItemLook(const FrameCall&, CtlListItemLook*) {
    return 1;
}

int CList::OnSetSortProc(const FrameCall&, CtlListCompareProc proc) {
    compare = proc;
    // With a null procedure this does nothing: the rows stay as they are, and later inserts go by
    // row number again.
    Resort(this);
    RowsChanged(this);
    return 1;
}

int CList::OnSetTop(const FrameCall&, int32_t row) {
    top = row;
    // Makes any row acceptable, including negative ones and rows past the end.
    ClampTop(this);
    FrameInvalidateContent(frameId);
    return 1;
}

int CList::OnEnableItem(const FrameCall&, const CtlListEnableMsg& enable) {
    if (enable.row >= items.Count())
        return 0;
    ListItem& item = *items[enable.row];
    // Disabling the selected row leaves it selected; only the player's later choices skip it.
    item.flags =
        enable.enable ? item.flags & ~(uint32_t)CTL_LIST_ITEM_DISABLED : item.flags | CTL_LIST_ITEM_DISABLED;
    FrameInvalidateContent(frameId);
    return 1;
}

int CList::OnDrawText(const FrameCall& call, const FrameMsgText& text) {
    DrawText(call.Id(), this, text, CTL_COLOR_TEXT);
    return 1;
}

int CList::OnDrawTextDisabled(const FrameCall& call, const FrameMsgText& text) {
    DrawText(call.Id(), this, text, CTL_COLOR_TEXT_DISABLED);
    return 1;
}

int CList::OnDrawTextSelected(const FrameCall& call, const FrameMsgText& text) {
    DrawText(call.Id(), this, text, COLOR_TEXT_SELECTED);
    return 1;
}

int CList::OnGetCount(const FrameCall&, uint32_t* count) {
    Put(count, items.Count());
    return 1;
}

int CList::OnGetSelection(const FrameCall&, int32_t* row) {
    Put<int32_t>(row, Selection(*this));
    return 1;
}

int CList::OnGetItem(const FrameCall&, const CtlListGetItemMsg& get) {
    // A result of 0 leaves the record untouched, and CtlListGetItem turns it into false.
    if (get.row >= items.Count() || !get.out)
        return 0;
    const ListItem& item = *items[get.row];
    *get.out = {item.data, item.param, item.flags};
    return 1;
}

int CList::OnGetItemText(const FrameCall&, const CtlListTextMsg& get) {
    if (!get.out || !get.maxChars)
        return 0;
    // A row past the end gives an empty string, so a buffer with room is written to in either
    // case.
    const char16_t* const text = get.row < items.Count() ? TextOf(*items[get.row]) : u"";
    return (int)StrCopyLen(get.out, text, get.maxChars);
}

int CList::OnFindData(const FrameCall&, uintptr_t data, int32_t* row) {
    int found = -1;
    // The lowest row wins when several items carry the same data; -1 means none does.
    for (uint32_t index = 0; index < items.Count() && found < 0; ++index)
        if (items[index]->data == data)
            found = (int)index;
    Put<int32_t>(row, found);
    return 1;
}

int CList::OnGetTop(const FrameCall&, int32_t* row) {
    // Clamped before answering, so the caller gets the row that would really be drawn first.
    ClampTop(this);
    Put<int32_t>(row, top);
    return 1;
}

} // namespace

int CtlListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CList>::Proc(hdr, msg, reply);
}

bool CtlListCompareText(const char16_t textA[], uintptr_t, const char16_t textB[], uintptr_t) {
    // Strictly greater, so texts that differ only in case count as equal and give false both ways
    // round. The sort needs that, and such items then keep their order of arrival.
    return StrCmpI(textA, textB) > 0;
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlListCreate(FrameId parentId, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parentId, styles, childCode, CtlListProc, 0, nullptr);
}

uint32_t CtlListAddItem(FrameId frameId, const CtlListItemMsg& item) {
    return FrameAskMsg<CtlListAddItemMsg>(frameId, item, 0);
}

uint32_t CtlListAddText(FrameId frameId, const char16_t text[], uintptr_t data) {
    // Param and flags are 0, so the item starts enabled.
    return CtlListAddItem(frameId, {nullptr, text, data, 0, 0});
}

uint32_t CtlListAddCodedText(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    return CtlListAddItem(frameId, {codedText, nullptr, data, 0, 0});
}

void CtlListInsertItem(FrameId frameId, uint32_t row, const CtlListItemMsg& item) {
    // Sent without a reply, so the caller does not learn the row, which in a sorted list may
    // differ from the one asked for.
    FrameSendMsg<CtlListInsertItemMsg>(frameId, {row, item});
}

void CtlListRemoveItem(FrameId frameId, uint32_t row) {
    FrameSendMsg<CtlListRemoveItemMsg>(frameId, row);
}

void CtlListClear(FrameId frameId) {
    FrameSendMsg<CtlListClearMsg>(frameId);
}

uint32_t CtlListGetCount(FrameId frameId) {
    return FrameAskMsg<CtlListGetCountMsg>(frameId, 0);
}

int CtlListGetSelection(FrameId frameId) {
    return FrameAskMsg<CtlListGetSelectionMsg>(frameId, -1);
}

void CtlListSelect(FrameId frameId, int row) {
    FrameSendMsg<CtlListSelectMsg>(frameId, row);
}

bool CtlListGetItem(FrameId frameId, uint32_t row, CtlListItemInfo* out) {
    return FrameSendMsg<CtlListGetItemMsgDesc>(frameId, {row, out}) == 1;
}

uintptr_t CtlListGetItemData(FrameId frameId, uint32_t row) {
    CtlListItemInfo info = {0, 0, 0};
    // A missing row gives 0, the same as an item whose data is 0. CtlListGetItem tells the two
    // apart.
    return CtlListGetItem(frameId, row, &info) ? info.data : 0;
}

uint32_t CtlListGetItemText(FrameId frameId, uint32_t row, uint32_t maxChars, char16_t out[]) {
    return (uint32_t)FrameSendMsg<CtlListGetItemTextMsg>(frameId, {row, maxChars, out});
}

int CtlListFindData(FrameId frameId, uintptr_t data) {
    return FrameAskMsg<CtlListFindDataMsg>(frameId, data, -1);
}

void CtlListSetSortProc(FrameId frameId, CtlListCompareProc proc) {
    FrameSendMsg<CtlListSetSortProcMsg>(frameId, proc);
}

int CtlListGetTop(FrameId frameId) {
    return FrameAskMsg<CtlListGetTopMsg>(frameId, 0);
}

void CtlListSetTop(FrameId frameId, int row) {
    FrameSendMsg<CtlListSetTopMsg>(frameId, row);
}

void CtlListEnableItem(FrameId frameId, uint32_t row, bool enable) {
    FrameSendMsg<CtlListEnableItemMsg>(frameId, {row, enable});
}
