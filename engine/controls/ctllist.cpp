// Lists: the items are kept in row order in the list's instance; the row
// drawing goes up the class chain so that the game's look can replace it.

#include "engine/controls/ctllist.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/err.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

constexpr uint32_t COLOR_SELECTED = 0xFF3A5A80u;
constexpr uint32_t COLOR_HOVER = 0xFF2C3644u;
constexpr uint32_t COLOR_TEXT_SELECTED = 0xFFFFEAB8u;
constexpr uint32_t ROW_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;
constexpr float ROW_PADDING = 4;
constexpr float BOX_INSET = 2; // the border and a gap

struct ListItem {
    TArray<char16_t> coded; // with its terminator; empty for a plain text
    TArray<char16_t> text;  // decoded, with its terminator
    uintptr_t data = 0;
    uintptr_t param = 0;
    uint32_t flags = 0;
    uint32_t id = 0; // the decoding request's code
};

struct CList {
    FrameId frameId = 0;
    TArray<ListItem*> items; // in row order
    ListItem* selected = nullptr;
    CtlListCompareProc compare = nullptr;
    uint32_t nextId = 0;
    int top = 0;       // the first row shown
    int hoverRow = -1; // under the mouse at its last move
    FrameSize client = {0, 0};
    CtlListItemLook look = {};
    bool lookAsked = false;
};

CList* ListOf(const FrameMsgHdr& hdr) {
    return static_cast<CList*>(FrameMsgInstance(hdr));
}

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

bool IsEnabledRow(const CList& list, int row) {
    return row >= 0 && row < (int)list.items.Count() &&
           !(list.items[(uint32_t)row]->flags & CTL_LIST_ITEM_DISABLED);
}

// ---------------------------------------------------------------------------
// Geometry.

const CtlListItemLook& LookOf(CList* list) {
    if (!list->lookAsked) {
        list->lookAsked = true;
        CtlListItemLook look = {
            0, 4, 4, 0, FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 3};
        FrameSendMessage(list->frameId, CTL_LIST_MSG_GET_ITEM_LOOK, nullptr, &look);
        list->look = look;
    }
    return list->look;
}

float RowHeight(CList* list) {
    const CtlListItemLook& look = LookOf(list);
    return look.rowHeight > 0 ? look.rowHeight : FrameGetFontHeight(list->frameId) + ROW_PADDING;
}

float RowPitch(CList* list) {
    return Max(RowHeight(list) + LookOf(list).spacing, 1.0f);
}

// As the last layout gave it.
FrameSize ClientSize(const CList* list) {
    return list->client;
}

// Whole rows that fit the box, at least one.
int VisibleRows(CList* list) {
    const float height = ClientSize(list).height - 2 * BOX_INSET + LookOf(list).spacing;
    return Max((int)(height / RowPitch(list)), 1);
}

void ClampTop(CList* list) {
    list->top = Max(Min(list->top, (int)list->items.Count() - VisibleRows(list)), 0);
}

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
    const FrameSize client = ClientSize(list);
    const float top = client.height - BOX_INSET - RowPitch(list) * (float)(row - list->top);
    return {BOX_INSET, top - RowHeight(list), Max(client.width - BOX_INSET, BOX_INSET), top};
}

int RowAt(CList* list, float y) {
    const float fromTop = ClientSize(list).height - BOX_INSET - y;
    if (fromTop < 0)
        return -1;
    const int offset = (int)(fromTop / RowPitch(list));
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
    std::stable_sort(list->items.begin(), list->items.end(), [after](const ListItem* a, const ListItem* b) {
        return after(TextOf(*b), b->data, TextOf(*a), a->data);
    });
}

// Where an item goes in a sorted list: after every row it does not go
// before, so that equal items keep their order of arrival.
uint32_t SortedRow(const CList& list, const ListItem& item) {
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

void RowsChanged(CList* list) {
    ClampTop(list);
    FrameInvalidateContent(list->frameId);
    FrameInvalidateLayout(list->frameId);
}

uint32_t Insert(CList* list, uint32_t row, const CtlListItemMsg& add) {
    ListItem* const item = new ListItem;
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
    list->items.Insert(item, list->compare ? SortedRow(*list, *item) : Min(row, list->items.Count()));
    RowsChanged(list);
    // A built-in text arrives inside the call; the item is in place for it.
    const FrameId frameId = list->frameId;
    const uint32_t id = item->id;
    if (coded)
        FrameDecodeText(frameId, item->coded.Data(), id);
    for (uint32_t i = 0; FrameExists(frameId) && i < list->items.Count(); ++i)
        if (list->items[i]->id == id)
            return i;
    return 0;
}

void OnTextDecoded(CList* list, const FrameMsgTextDecoded& decoded) {
    // An answer for a removed item is dropped.
    for (uint32_t index = 0; index < list->items.Count(); ++index) {
        ListItem* const item = list->items[index];
        if (item->id != decoded.code || !item->coded.Count())
            continue;
        item->text.Assign(decoded.text, StrLen(decoded.text) + 1);
        if (list->compare) {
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
    if (list->selected == item)
        list->selected = nullptr;
    list->items.RemoveAt(index);
    delete item;
    RowsChanged(list);
}

void DeleteItems(CList* list) {
    for (ListItem* const item : list->items)
        delete item;
    list->items.Clear();
    list->selected = nullptr;
    list->top = 0;
}

// ---------------------------------------------------------------------------
// Selection.

void SetSelection(CList* list, int row) {
    list->selected = row >= 0 && row < (int)list->items.Count() ? list->items[(uint32_t)row] : nullptr;
    if (row >= 0)
        ScrollTo(list, row);
    FrameInvalidateContent(list->frameId);
}

// The player's choice: notifies when the selection changed.
void Choose(CList* list, int row) {
    if (!IsEnabledRow(*list, row))
        return;
    const bool changed = row != Selection(*list);
    SetSelection(list, row);
    if (changed)
        FrameNotifyParent(list->frameId, CTL_LIST_NOTIFY_SELECTED, (uintptr_t)row, 0);
}

// The enabled row nearest to want, looking from want toward step (then
// back the other way), or -1.
int EnabledRowNear(const CList& list, int want, int step) {
    const int rows = (int)list.items.Count();
    want = Max(Min(want, rows - 1), 0);
    for (int row = want; row >= 0 && row < rows; row += step)
        if (IsEnabledRow(list, row))
            return row;
    for (int row = want - step; row >= 0 && row < rows; row -= step)
        if (IsEnabledRow(list, row))
            return row;
    return -1;
}

bool OnKey(CList* list, uint32_t key) {
    const int rows = (int)list->items.Count();
    const int current = Selection(*list);
    const int page = Max(VisibleRows(list) - 1, 1);
    int want = 0;
    int step = 1;
    switch (key) {
    case OS_KEY_UP:
        want = current < 0 ? 0 : current - 1;
        step = current < 0 ? 1 : -1;
        break;
    case OS_KEY_DOWN:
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
    if (!rows)
        return true;
    // Past an end, the search runs back toward the selection.
    if (want < 0 || want >= rows)
        step = -step;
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
    const bool disabled = (item.flags & CTL_LIST_ITEM_DISABLED) || !FrameIsEnabledInTree(frameId);
    const bool selected = list->selected == &item;
    uint32_t state =
        (selected ? (uint32_t)CTL_LIST_ROW_SELECTED : 0u) | (disabled ? (uint32_t)CTL_LIST_ROW_DISABLED : 0u);
    if (row == list->hoverRow && FrameIsMouseOver(frameId))
        state |= CTL_LIST_ROW_HOVER;
    FrameRequestContent(frameId, CTL_LIST_PART_ROW, state, rect, ROW_LAYER, nullptr);
    if (!FrameExists(frameId))
        return;
    const CtlListItemLook& look = LookOf(list);
    const FrameRect textRect = {rect.x0 + look.indentLeft, rect.y0,
                                Max(rect.x1 - look.indentRight, rect.x0 + look.indentLeft), rect.y1};
    const uint32_t msgId = selected   ? CTL_LIST_MSG_DRAW_TEXT_SELECTED
                           : disabled ? CTL_LIST_MSG_DRAW_TEXT_DISABLED
                                      : CTL_LIST_MSG_DRAW_TEXT;
    FrameSendTextMessage(frameId, msgId, TextOf(item), 0xFFFFFFFFu, textRect, look.textFlags, 0, state,
                         (uintptr_t)row, nullptr);
}

void Draw(CList* list, const FrameMsgBuildContent& build) {
    const FrameId frameId = list->frameId;
    list->client = {build.clientWidth, build.clientHeight};
    FrameRequestContent(frameId, CTL_LIST_PART_BOX,
                        FrameHasFocus(frameId) ? (uint32_t)CTL_LIST_BOX_FOCUS : 0u, build.outer, 0, nullptr);
    if (!FrameExists(frameId))
        return;
    ClampTop(list);
    const int end = Min(list->top + VisibleRows(list), (int)list->items.Count());
    for (int row = list->top; row < end && FrameExists(frameId); ++row)
        DrawRow(list, row, RowRect(list, row));
}

void DrawPart(const FrameMsgHdr& hdr, const FrameMsgContent& part) {
    if (part.kind == CTL_LIST_PART_BOX) {
        CtlDrawBox(hdr.frameId, part.rect, CTL_COLOR_WELL,
                   (part.value & CTL_LIST_BOX_FOCUS) ? CTL_COLOR_BORDER_FOCUS : CTL_COLOR_BORDER, part.layer);
        return;
    }
    const uint32_t color = (part.value & CTL_LIST_ROW_SELECTED) ? COLOR_SELECTED
                           : (part.value & CTL_LIST_ROW_HOVER)  ? COLOR_HOVER
                                                                : 0u;
    if (color)
        FrameContentAddRect(hdr.frameId, part.rect, color, 0, part.layer, nullptr);
}

void DrawText(const FrameMsgHdr& hdr, CList* list, const FrameMsgText& text) {
    const uint32_t color = hdr.msgId == CTL_LIST_MSG_DRAW_TEXT_SELECTED   ? COLOR_TEXT_SELECTED
                           : hdr.msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? CTL_COLOR_TEXT_DISABLED
                                                                          : CTL_COLOR_TEXT;
    FrameContentAddText(hdr.frameId, text.text, text.maxChars, text.rect, text.words[0],
                        LookOf(list).textStyle, text.words[1], color, nullptr,
                        static_cast<TArray<HGrModel>*>(text.outModels), TEXT_LAYER);
}

// ---------------------------------------------------------------------------
// Messages.

template <typename T>
void Put(void* reply, T value) {
    if (reply)
        *static_cast<T*>(reply) = value;
}

int OnQuery(CList* list, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_LIST_MSG_GET_COUNT:
        Put<uint32_t>(reply, list->items.Count());
        return 1;
    case CTL_LIST_MSG_GET_SELECTION:
        Put<int32_t>(reply, Selection(*list));
        return 1;
    case CTL_LIST_MSG_GET_ITEM: {
        const CtlListGetItemMsg& get = *static_cast<const CtlListGetItemMsg*>(msg);
        if (get.row >= list->items.Count() || !get.out)
            return 0;
        const ListItem& item = *list->items[get.row];
        *get.out = {item.data, item.param, item.flags};
        return 1;
    }
    case CTL_LIST_MSG_GET_ITEM_TEXT: {
        const CtlListTextMsg& get = *static_cast<const CtlListTextMsg*>(msg);
        if (!get.out || !get.maxChars)
            return 0;
        const char16_t* const text = get.row < list->items.Count() ? TextOf(*list->items[get.row]) : u"";
        return (int)StrCopyLen(get.out, text, get.maxChars);
    }
    case CTL_LIST_MSG_FIND_DATA: {
        const uintptr_t data = FrameMsgGetValue(msg);
        int found = -1;
        for (uint32_t row = 0; row < list->items.Count() && found < 0; ++row)
            if (list->items[row]->data == data)
                found = (int)row;
        Put<int32_t>(reply, found);
        return 1;
    }
    case CTL_LIST_MSG_GET_TOP:
        ClampTop(list);
        Put<int32_t>(reply, list->top);
        return 1;
    default:
        return -1;
    }
}

int OnControlMessage(CList* list, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_LIST_MSG_CLEAR:
        DeleteItems(list);
        RowsChanged(list);
        return 1;
    case CTL_LIST_MSG_ADD_ITEM:
    case CTL_LIST_MSG_INSERT_ITEM: {
        const bool add = hdr.msgId == CTL_LIST_MSG_ADD_ITEM;
        const CtlListInsertMsg* const insert = static_cast<const CtlListInsertMsg*>(msg);
        const uint32_t row = Insert(list, add ? 0xFFFFFFFFu : insert->row,
                                    add ? *static_cast<const CtlListItemMsg*>(msg) : insert->item);
        Put<uint32_t>(reply, row);
        return 1;
    }
    case CTL_LIST_MSG_REMOVE_ITEM:
        Remove(list, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    case CTL_LIST_MSG_SELECT:
        SetSelection(list, (int)(intptr_t)FrameMsgGetValue(msg));
        return 1;
    case CTL_DEF_MSG_CAN_FOCUS: {
        bool* const canFocus = static_cast<bool*>(reply);
        ASSERT(canFocus);
        *canFocus = true;
        return 1;
    }
    case CTL_LIST_MSG_GET_ITEM_LOOK:
        // The caller's record holds this class's look already.
        return 1;
    case CTL_LIST_MSG_SET_SORT_PROC:
        list->compare = reinterpret_cast<CtlListCompareProc>(FrameMsgGetValue(msg));
        Resort(list);
        RowsChanged(list);
        return 1;
    case CTL_LIST_MSG_SET_TOP:
        list->top = (int)(intptr_t)FrameMsgGetValue(msg);
        ClampTop(list);
        FrameInvalidateContent(list->frameId);
        return 1;
    case CTL_LIST_MSG_ENABLE_ITEM: {
        const CtlListEnableMsg& enable = *static_cast<const CtlListEnableMsg*>(msg);
        if (enable.row >= list->items.Count())
            return 0;
        ListItem& item = *list->items[enable.row];
        item.flags = enable.enable ? item.flags & ~(uint32_t)CTL_LIST_ITEM_DISABLED
                                   : item.flags | CTL_LIST_ITEM_DISABLED;
        FrameInvalidateContent(list->frameId);
        return 1;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED:
        DrawText(hdr, list, *static_cast<const FrameMsgText*>(msg));
        return 1;
    default:
        return OnQuery(list, hdr, msg, reply);
    }
}

int OnMouseDown(CList* list, const FrameMsgHdr& hdr, const FrameMsgMouse& mouse) {
    if (mouse.button != OS_BUTTON_LEFT || !FrameIsEnabledInTree(hdr.frameId))
        return 0;
    const FrameId frameId = hdr.frameId;
    FrameSetFocus(frameId);
    if (!FrameExists(frameId) || !(list = ListOf(hdr)))
        return 1;
    const int row = RowAt(list, mouse.y);
    if (!IsEnabledRow(*list, row))
        return 1;
    Choose(list, row);
    if (mouse.doubleClick && FrameExists(frameId))
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, (uintptr_t)row, 0);
    return 1;
}

int OnMessage(CList* list, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        if (static_cast<const FrameMsgBuildContent*>(msg)->invalidLayers & 1)
            Draw(list, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        if (part.kind != CTL_LIST_PART_BOX && part.kind != CTL_LIST_PART_ROW)
            break;
        DrawPart(hdr, part);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        FrameMargins margins = {0, 0, 0, 0};
        FrameGetMargins(&margins, hdr.frameId);
        const float rows = (float)list->items.Count();
        measure.result->width = measure.width;
        measure.result->height = rows * RowPitch(list) - (rows > 0 ? LookOf(list).spacing : 0) +
                                 2 * BOX_INSET + margins.bottom + margins.top;
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *static_cast<const FrameMsgLayout*>(msg);
        list->client = {layout.clientWidth, layout.clientHeight};
        ClampTop(list);
        FrameInvalidateContent(hdr.frameId);
        break;
    }
    case FRAME_MSG_TEXT:
        OnTextDecoded(list, *static_cast<const FrameMsgTextDecoded*>(msg));
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        if (OnMouseDown(list, hdr, *static_cast<const FrameMsgMouse*>(msg)))
            return 1;
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const int row = RowAt(list, static_cast<const FrameMsgMouse*>(msg)->y);
        if (row != list->hoverRow) {
            list->hoverRow = row;
            FrameInvalidateContent(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const int delta = (int32_t) static_cast<const FrameMsgMouse*>(msg)->button;
        const int rows = (int)LookOf(list).wheelRows;
        list->top += delta > 0 ? -rows : delta < 0 ? rows : 0;
        ClampTop(list);
        FrameInvalidateContent(hdr.frameId);
        return 1;
    }
    case FRAME_MSG_KEY_DOWN:
        if (OnKey(list, static_cast<const FrameMsgKey*>(msg)->key))
            return 1;
        break;
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_ENABLE:
        FrameInvalidateContent(hdr.frameId);
        break;
    default:
        if (hdr.msgId >= FRAME_MSG_EX) {
            const int result = OnControlMessage(list, hdr, msg, reply);
            if (result >= 0)
                return result;
        }
        break;
    }
    return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
}

} // namespace

int CtlListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CList* const list = new CList;
        list->frameId = hdr.frameId;
        FrameMsgInstance(hdr) = list;
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_WHEEL, 0);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        if (CList* const list = ListOf(hdr)) {
            DeleteItems(list);
            delete list;
        }
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CList* const list = ListOf(hdr);
    if (!list)
        return FrameDefProc(hdr, msg, reply);
    return OnMessage(list, hdr, msg, reply);
}

bool CtlListCompareText(const char16_t textA[], uintptr_t, const char16_t textB[], uintptr_t) {
    return StrCmpI(textA, textB) > 0;
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlListCreate(FrameId parentId, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parentId, styles, childCode, CtlListProc, 0, nullptr);
}

uint32_t CtlListAddItem(FrameId frameId, const CtlListItemMsg& item) {
    return CtlAsk<uint32_t>(frameId, CTL_LIST_MSG_ADD_ITEM, &item, 0);
}

uint32_t CtlListAddText(FrameId frameId, const char16_t text[], uintptr_t data) {
    return CtlListAddItem(frameId, {nullptr, text, data, 0, 0});
}

uint32_t CtlListAddCodedText(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    return CtlListAddItem(frameId, {codedText, nullptr, data, 0, 0});
}

void CtlListInsertItem(FrameId frameId, uint32_t row, const CtlListItemMsg& item) {
    const CtlListInsertMsg insert = {row, item};
    FrameSendMessage(frameId, CTL_LIST_MSG_INSERT_ITEM, &insert, nullptr);
}

void CtlListRemoveItem(FrameId frameId, uint32_t row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_REMOVE_ITEM, FrameMsgValue(row), nullptr);
}

void CtlListClear(FrameId frameId) {
    FrameSendMessage(frameId, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
}

uint32_t CtlListGetCount(FrameId frameId) {
    return CtlAsk<uint32_t>(frameId, CTL_LIST_MSG_GET_COUNT, nullptr, 0);
}

int CtlListGetSelection(FrameId frameId) {
    return CtlAsk<int32_t>(frameId, CTL_LIST_MSG_GET_SELECTION, nullptr, -1);
}

void CtlListSelect(FrameId frameId, int row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SELECT, FrameMsgValue((uintptr_t)(intptr_t)row), nullptr);
}

bool CtlListGetItem(FrameId frameId, uint32_t row, CtlListItemInfo* out) {
    const CtlListGetItemMsg get = {row, out};
    return FrameSendMessage(frameId, CTL_LIST_MSG_GET_ITEM, &get, nullptr) == 1;
}

uintptr_t CtlListGetItemData(FrameId frameId, uint32_t row) {
    CtlListItemInfo info = {0, 0, 0};
    return CtlListGetItem(frameId, row, &info) ? info.data : 0;
}

uint32_t CtlListGetItemText(FrameId frameId, uint32_t row, uint32_t maxChars, char16_t out[]) {
    const CtlListTextMsg get = {row, maxChars, out};
    return (uint32_t)FrameSendMessage(frameId, CTL_LIST_MSG_GET_ITEM_TEXT, &get, nullptr);
}

int CtlListFindData(FrameId frameId, uintptr_t data) {
    return CtlAsk<int32_t>(frameId, CTL_LIST_MSG_FIND_DATA, FrameMsgValue(data), -1);
}

void CtlListSetSortProc(FrameId frameId, CtlListCompareProc proc) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_SORT_PROC, reinterpret_cast<const void*>(proc), nullptr);
}

int CtlListGetTop(FrameId frameId) {
    return CtlAsk<int32_t>(frameId, CTL_LIST_MSG_GET_TOP, nullptr, 0);
}

void CtlListSetTop(FrameId frameId, int row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_TOP, FrameMsgValue((uintptr_t)(intptr_t)row), nullptr);
}

void CtlListEnableItem(FrameId frameId, uint32_t row, bool enable) {
    const CtlListEnableMsg msg = {row, enable};
    FrameSendMessage(frameId, CTL_LIST_MSG_ENABLE_ITEM, &msg, nullptr);
}
