// Drop lists: the items live in the drop list's instance; the open list (a
// popup child) reads them from there and reports choices back, so the two
// frames never hold copies of each other's state.

#include "engine/controls/ctldroplist.h"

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

// Between the drop list and its open list only: the reply cell gets the
// drop list's instance.
constexpr uint32_t CTL_DROPLIST_MSG_GET_INSTANCE = CTL_DROPLIST_MSG_RESERVED;

constexpr uint32_t LIST_CHILD_CODE = 0;

// The box and the open list: a plain look of rectangles.
constexpr uint32_t COLOR_BORDER = 0xFF7A8494u;
constexpr uint32_t COLOR_BORDER_FOCUS = 0xFFB8CCE8u;
constexpr uint32_t COLOR_FACE = 0xFF262B33u;
constexpr uint32_t COLOR_FACE_OPEN = 0xFF343C48u; // also under the mouse
constexpr uint32_t COLOR_FACE_DISABLED = 0xFF1E2024u;
constexpr uint32_t COLOR_ARROW = 0xFFC8D0DCu;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_TEXT_DISABLED = 0xFFA0A0A0u;
constexpr uint32_t COLOR_LIST = 0xFF1C2028u;
constexpr uint32_t COLOR_HIGHLIGHT = 0xFF3A5A80u;
constexpr uint32_t COLOR_SELECTED_MARK = 0xFF70A0D8u;

constexpr float TEXT_INSET = 6;
constexpr float ARROW_WIDTH = 16;
constexpr float ROW_PADDING = 4;
constexpr float MIN_FONT_HEIGHT = 12;
constexpr int WHEEL_ROWS = 3;

struct DropItem {
    TArray<char16_t> coded; // with its terminator
    TArray<char16_t> text;  // decoded, with its terminator; empty until decoded
    uintptr_t data = 0;
    bool sorted = false;
};

struct CDropList {
    FrameId frameId = 0;
    TArray<DropItem*> items; // in the order of adding
    TArray<uint32_t> order;  // the open list's rows: item indices
    int selection = -1;      // item index
    uint32_t listHeight = 0; // 0: no limit
    CtlDropListCompareProc compare = nullptr;
    int highlight = -1; // row
    int firstRow = 0;   // the open list's scroll
    int visibleRows = 0;
    CtlDropListLook look = {};
};

CDropList* DropOf(const FrameMsgHdr& hdr) {
    return static_cast<CDropList*>(FrameMsgInstance(hdr));
}

CDropList* DropOfFrame(FrameId frameId) {
    return CtlAsk<CDropList*>(frameId, CTL_DROPLIST_MSG_GET_INSTANCE);
}

const char16_t* TextOf(const DropItem& item) {
    return item.text.Count() ? item.text.Data() : u"";
}

FrameId ListFrame(const CDropList& drop) {
    return FrameGetChild(drop.frameId, LIST_CHILD_CODE);
}

float RowHeight(FrameId frameId) {
    return Max(FrameGetFontHeight(frameId), MIN_FONT_HEIGHT) + ROW_PADDING;
}

// ---------------------------------------------------------------------------
// Items and their order.

bool DefaultAfter(const char16_t a[], uintptr_t, const char16_t b[], uintptr_t) {
    return StrCmpI(a, b) > 0;
}

void BuildOrder(CDropList* drop) {
    const CtlDropListCompareProc after = drop->compare ? drop->compare : DefaultAfter;
    drop->order.Clear();
    for (uint32_t i = 0; i < drop->items.Count(); ++i)
        if (drop->items[i]->sorted)
            drop->order.Add(i);
    const TArray<DropItem*>& items = drop->items;
    std::stable_sort(drop->order.begin(), drop->order.end(), [&](uint32_t a, uint32_t b) {
        return after(TextOf(*items[b]), items[b]->data, TextOf(*items[a]), items[a]->data);
    });
    for (uint32_t i = 0; i < drop->items.Count(); ++i)
        if (!drop->items[i]->sorted)
            drop->order.Add(i);
}

int RowOfItem(const CDropList& drop, int index) {
    for (uint32_t row = 0; row < drop.order.Count(); ++row)
        if ((int)drop.order[row] == index)
            return (int)row;
    return -1;
}

void Redraw(const CDropList& drop) {
    FrameInvalidateContent(drop.frameId);
    if (const FrameId list = ListFrame(drop))
        FrameInvalidateContent(list);
}

// A change of the rows while the list is open places it again.
void RowsChanged(CDropList* drop) {
    BuildOrder(drop);
    if (ListFrame(*drop))
        FrameInvalidateLayout(drop->frameId);
    Redraw(*drop);
}

uint32_t AddItem(CDropList* drop, const CtlDropListItemMsg& add, bool sorted) {
    DropItem* const item = new DropItem;
    const char16_t* const coded = add.codedText ? add.codedText : u"";
    item->coded.Assign(coded, StrLen(coded) + 1);
    item->data = add.data;
    item->sorted = sorted;
    const uint32_t index = drop->items.Add(item);
    RowsChanged(drop);
    // A built-in text arrives inside the call; the item is in place for it.
    if (*coded)
        FrameDecodeText(drop->frameId, item->coded.Data(), index);
    return index;
}

void OnTextDecoded(CDropList* drop, const FrameMsgTextDecoded& decoded) {
    // An answer for an item of a cleared list: a new item of that index asked again.
    if (decoded.code >= drop->items.Count())
        return;
    DropItem& item = *drop->items[decoded.code];
    item.text.Assign(decoded.text, StrLen(decoded.text) + 1);
    if (item.sorted)
        RowsChanged(drop);
    else
        Redraw(*drop);
}

void DeleteItems(CDropList* drop) {
    for (DropItem* const item : drop->items)
        delete item;
    drop->items.Clear();
    drop->order.Clear();
}

// ---------------------------------------------------------------------------
// Opening, placing and choosing.

void Close(CDropList* drop) {
    if (const FrameId list = ListFrame(*drop))
        FrameDestroy(list);
}

void ScrollToHighlight(CDropList* drop) {
    const int rows = (int)drop->order.Count();
    const int visible = Max(drop->visibleRows, 1);
    if (drop->highlight >= 0) {
        if (drop->highlight < drop->firstRow)
            drop->firstRow = drop->highlight;
        else if (drop->highlight >= drop->firstRow + visible)
            drop->firstRow = drop->highlight - visible + 1;
    }
    drop->firstRow = Max(Min(drop->firstRow, rows - visible), 0);
}

void Open(CDropList* drop) {
    const FrameId frameId = drop->frameId;
    if (ListFrame(*drop) || !FrameIsEnabledInTree(frameId))
        return;
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENING, 0, 0);
    if (!FrameExists(frameId) || !(drop = DropOfFrame(frameId)) || ListFrame(*drop))
        return;
    CtlDropListLook look = {CtlDropListPopupProc, {0, 0, 0, 0}};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_LIST_LOOK, nullptr, &look);
    if (!FrameExists(frameId) || !(drop = DropOfFrame(frameId)))
        return;
    drop->look = look;
    drop->highlight = RowOfItem(*drop, drop->selection);
    drop->firstRow = 0;
    drop->visibleRows = 0;
    FrameCreate(frameId, FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL, LIST_CHILD_CODE,
                look.listProc ? look.listProc : CtlDropListPopupProc, 0, nullptr);
    if (FrameExists(frameId)) {
        FrameInvalidateLayout(frameId);
        FrameInvalidateContent(frameId);
    }
}

// Below the box, or above it when the rows do not fit below and there is
// more room above; never taller than the room on its side of the box.
void PlaceList(CDropList* drop, const FrameMsgLayout& layout) {
    const FrameId list = ListFrame(*drop);
    if (!list)
        return;
    FrameSize screen = {0, 0};
    FrameGetScreenSize(&screen);
    FramePoint origin = {0, 0};
    FrameMapPoint(&origin, drop->frameId, {0, 0}, 0);
    const float* const off = drop->look.offsets;
    const FrameRect& box = layout.outer;
    const float belowTop = box.y0 + off[2];
    const float aboveBottom = box.y1 + off[3];
    const float roomBelow = Max(origin.y + belowTop, 0.0f);
    const float roomAbove = Max(screen.height - (origin.y + aboveBottom), 0.0f);

    FrameMargins margins = {0, 0, 0, 0};
    FrameGetMargins(&margins, list);
    const float rowHeight = RowHeight(list);
    const float frameHeight = margins.bottom + margins.top;
    float wanted = frameHeight + rowHeight * (float)Max(drop->order.Count(), 1u);
    if (drop->listHeight)
        wanted = Min(wanted, Max((float)drop->listHeight, frameHeight + rowHeight));
    const bool above = wanted > roomBelow && roomAbove > roomBelow;
    const float room = above ? roomAbove : roomBelow;
    // Whole rows only: a list cut by the screen shows fewer and scrolls.
    const int rows = Max((int)((Min(wanted, room) - frameHeight) / rowHeight), 1);
    const float height = Min(frameHeight + rowHeight * (float)rows, Max(room, rowHeight));
    drop->visibleRows = rows;
    ScrollToHighlight(drop);

    const float x0 = box.x0 + off[0];
    const float width = Max(box.x1 + off[1] - x0, 1.0f);
    const float y0 = above ? aboveBottom : belowTop - height;
    FrameSetRect(list, {x0, y0}, {width, height});
    FrameInvalidateContent(list);
}

// The player's choice: closes the list, then notifies a new selection.
void Choose(CDropList* drop, int index) {
    const FrameId frameId = drop->frameId;
    Close(drop);
    if (!FrameExists(frameId) || !(drop = DropOfFrame(frameId)))
        return;
    if (index < 0 || index >= (int)drop->items.Count() || index == drop->selection)
        return;
    drop->selection = index;
    FrameInvalidateContent(frameId);
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
}

void MoveHighlight(CDropList* drop, int row) {
    const int rows = (int)drop->order.Count();
    if (!rows)
        return;
    drop->highlight = Max(Min(row, rows - 1), 0);
    ScrollToHighlight(drop);
    if (const FrameId list = ListFrame(*drop))
        FrameInvalidateContent(list);
}

bool OnKeyOpen(CDropList* drop, uint32_t key) {
    const int page = Max(drop->visibleRows - 1, 1);
    switch (key) {
    case OS_KEY_UP:
        MoveHighlight(drop, drop->highlight < 0 ? 0 : drop->highlight - 1);
        return true;
    case OS_KEY_DOWN:
        MoveHighlight(drop, drop->highlight + 1);
        return true;
    case OS_KEY_HOME:
        MoveHighlight(drop, 0);
        return true;
    case OS_KEY_END:
        MoveHighlight(drop, (int)drop->order.Count() - 1);
        return true;
    case OS_KEY_PAGE_UP:
        MoveHighlight(drop, drop->highlight - page);
        return true;
    case OS_KEY_PAGE_DOWN:
        MoveHighlight(drop, drop->highlight + page);
        return true;
    case OS_KEY_RETURN:
    case OS_KEY_SPACE:
        if (drop->highlight >= 0 && drop->highlight < (int)drop->order.Count())
            Choose(drop, (int)drop->order[(uint32_t)drop->highlight]);
        else
            Close(drop);
        return true;
    case OS_KEY_ESCAPE:
    case OS_KEY_F4:
        Close(drop);
        return true;
    default:
        return false;
    }
}

bool OnKeyClosed(CDropList* drop, const FrameMsgKey& key) {
    const bool alt = (key.modifiers & EVENT_MODIFIER_ALT) != 0;
    switch (key.key) {
    case OS_KEY_RETURN:
    case OS_KEY_SPACE:
    case OS_KEY_F4:
        Open(drop);
        return true;
    case OS_KEY_DOWN:
    case OS_KEY_UP: {
        if (alt) {
            Open(drop);
            return true;
        }
        const int rows = (int)drop->order.Count();
        if (!rows)
            return true;
        const int row = RowOfItem(*drop, drop->selection);
        const int next = row < 0 ? 0 : Max(Min(row + (key.key == OS_KEY_DOWN ? 1 : -1), rows - 1), 0);
        if (next != row)
            Choose(drop, (int)drop->order[(uint32_t)next]);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Drawing.

void DrawBox(CDropList* drop, const FrameMsgBuildContent& build) {
    const FrameId frameId = drop->frameId;
    const bool enabled = FrameIsEnabledInTree(frameId);
    const bool open = ListFrame(*drop) != 0;
    const FrameRect& outer = build.outer;
    const uint32_t border = FrameHasFocus(frameId) ? COLOR_BORDER_FOCUS : COLOR_BORDER;
    const uint32_t face = !enabled                            ? COLOR_FACE_DISABLED
                          : open || FrameIsMouseOver(frameId) ? COLOR_FACE_OPEN
                                                              : COLOR_FACE;
    FrameContentAddRect(frameId, outer, border, 0, 0, nullptr);
    FrameContentAddRect(frameId, {outer.x0 + 1, outer.y0 + 1, outer.x1 - 1, outer.y1 - 1}, face, 0, 0,
                        nullptr);
    // The arrow: a small bar on the right, pointing the way the list opens.
    const float cx = outer.x1 - ARROW_WIDTH / 2;
    const float cy = (outer.y0 + outer.y1) / 2;
    FrameContentAddRect(frameId, {cx - 4, cy - 1, cx + 4, cy + 1}, COLOR_ARROW, 0, 0, nullptr);
    FrameContentAddRect(frameId, {cx - 2, cy - 3, cx + 2, cy - 1}, COLOR_ARROW, 0, 0, nullptr);

    if (drop->selection < 0)
        return;
    const DropItem& item = *drop->items[(uint32_t)drop->selection];
    const FrameRect rect = {build.client.x0 + TEXT_INSET, build.client.y0,
                            Max(build.client.x1 - ARROW_WIDTH, build.client.x0 + TEXT_INSET),
                            build.client.y1};
    const uint32_t state = (enabled ? 0u : (uint32_t)CTL_DROPLIST_TEXT_DISABLED) |
                           (open ? (uint32_t)CTL_DROPLIST_TEXT_OPEN : 0u);
    FrameSendTextMessage(frameId, CTL_DROPLIST_MSG_DRAW_ITEM_TEXT, TextOf(item), 0xFFFFFFFFu, rect,
                         FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, state, 0, nullptr);
}

void DrawItemText(FrameId frameId, const FrameMsgText& text) {
    const uint32_t color = (text.words[2] & CTL_DROPLIST_TEXT_DISABLED) ? COLOR_TEXT_DISABLED : COLOR_TEXT;
    FrameContentAddText(frameId, text.text, text.maxChars, text.rect, text.words[0], FRAME_TEXT_STYLE_DEFAULT,
                        text.words[1], color, nullptr, static_cast<TArray<HGrModel>*>(text.outModels), 6);
}

void DrawList(FrameId listId, const CDropList& drop, const FrameMsgBuildContent& build) {
    FrameContentAddRect(listId, build.outer, COLOR_BORDER, 0, 0, nullptr);
    const FrameRect& o = build.outer;
    FrameContentAddRect(listId, {o.x0 + 1, o.y0 + 1, o.x1 - 1, o.y1 - 1}, COLOR_LIST, 0, 0, nullptr);
    const float rowHeight = RowHeight(listId);
    const int rows = (int)drop.order.Count();
    for (int row = drop.firstRow; row < rows; ++row) {
        const float top = build.clientHeight - rowHeight * (float)(row - drop.firstRow);
        if (top - rowHeight < -0.5f)
            break;
        const FrameRect rect = {0, top - rowHeight, build.clientWidth, top};
        const uint32_t index = drop.order[(uint32_t)row];
        if (row == drop.highlight)
            FrameContentAddRect(listId, rect, COLOR_HIGHLIGHT, 0, 1, nullptr);
        if ((int)index == drop.selection)
            FrameContentAddRect(listId, {rect.x0, rect.y0, rect.x0 + 2, rect.y1}, COLOR_SELECTED_MARK, 0, 1,
                                nullptr);
        const FrameRect textRect = {rect.x0 + TEXT_INSET, rect.y0,
                                    Max(rect.x1 - TEXT_INSET, rect.x0 + TEXT_INSET), rect.y1};
        FrameContentAddText(listId, TextOf(*drop.items[index]), 0xFFFFFFFFu, textRect,
                            FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                            COLOR_TEXT, nullptr, nullptr, 6);
    }
}

// The row under a point of the open list's client area, or -1.
int RowAt(FrameId listId, const CDropList& drop, float y) {
    FrameSize size = {0, 0};
    FrameMargins margins = {0, 0, 0, 0};
    FrameGetPlacement(listId, nullptr, &size, nullptr, nullptr);
    FrameGetMargins(&margins, listId);
    const float clientHeight = size.height - margins.bottom - margins.top;
    const float fromTop = clientHeight - y;
    if (fromTop < 0)
        return -1;
    const int row = drop.firstRow + (int)(fromTop / RowHeight(listId));
    return row < (int)drop.order.Count() ? row : -1;
}

uintptr_t ItemData(const CDropList* prop, const CtlDropListIndexMsg* msg) {
    ASSERT(msg);
    ASSERT(msg->index < prop->items.Count());
    return prop->items[msg->index]->data;
}

int OnControlMessage(CDropList* drop, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_APPEND_ITEM: {
        const uint32_t index = AddItem(drop, *static_cast<const CtlDropListItemMsg*>(msg),
                                       hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM);
        if (reply)
            *static_cast<uint32_t*>(reply) = index;
        return 1;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        DeleteItems(drop);
        drop->selection = -1;
        drop->highlight = -1;
        drop->firstRow = 0;
        RowsChanged(drop);
        return 1;
    case CTL_DROPLIST_MSG_CLOSE:
        Close(drop);
        return 1;
    case CTL_DROPLIST_MSG_GET_COUNT:
        if (reply)
            *static_cast<uint32_t*>(reply) = drop->items.Count();
        return 1;
    case CTL_DROPLIST_MSG_GET_LIST_LOOK:
        // The caller's record holds this class's look already.
        return 1;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        if (reply)
            *static_cast<int32_t*>(reply) = drop->selection;
        return 1;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
        const CtlDropListTextMsg& get = *static_cast<const CtlDropListTextMsg*>(msg);
        if (!get.out || !get.maxChars)
            return 0;
        const char16_t* const text = get.index < drop->items.Count() ? TextOf(*drop->items[get.index]) : u"";
        return (int)StrCopyLen(get.out, text, get.maxChars);
    }
    case CTL_DROPLIST_MSG_GET_ITEM_DATA: {
        const uintptr_t data = ItemData(drop, static_cast<const CtlDropListIndexMsg*>(msg));
        if (reply)
            *static_cast<uintptr_t*>(reply) = data;
        return 1;
    }
    case CTL_DROPLIST_MSG_OPEN:
        Open(drop);
        return 1;
    case CTL_DROPLIST_MSG_SET_LIST_HEIGHT:
        drop->listHeight = (uint32_t)FrameMsgGetValue(msg);
        if (ListFrame(*drop))
            FrameInvalidateLayout(drop->frameId);
        return 1;
    case CTL_DROPLIST_MSG_SELECT: {
        const int index = (int)(intptr_t)FrameMsgGetValue(msg);
        if (index < -1 || index >= (int)drop->items.Count())
            return 0;
        drop->selection = index;
        Redraw(*drop);
        return 1;
    }
    case CTL_DROPLIST_MSG_SET_SORT_PROC:
        drop->compare = reinterpret_cast<CtlDropListCompareProc>(FrameMsgGetValue(msg));
        RowsChanged(drop);
        return 1;
    case CTL_DROPLIST_MSG_DRAW_ITEM_TEXT:
        DrawItemText(hdr.frameId, *static_cast<const FrameMsgText*>(msg));
        return 1;
    case CTL_DROPLIST_MSG_GET_INSTANCE:
        if (reply)
            *static_cast<CDropList**>(reply) = drop;
        return 1;
    default:
        return -1;
    }
}

int OnMessage(CDropList* drop, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        if (build.invalidLayers & 1)
            DrawBox(drop, build);
        break;
    }
    case FRAME_MSG_LAYOUT:
        PlaceList(drop, *static_cast<const FrameMsgLayout*>(msg));
        return 1;
    case FRAME_MSG_TEXT:
        OnTextDecoded(drop, *static_cast<const FrameMsgTextDecoded*>(msg));
        return 1;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse& mouse = *static_cast<const FrameMsgMouse*>(msg);
        if (mouse.button != OS_BUTTON_LEFT)
            break;
        const FrameId frameId = hdr.frameId;
        FrameSetFocus(frameId);
        if (!FrameExists(frameId) || !(drop = DropOfFrame(frameId)))
            return 1;
        if (ListFrame(*drop))
            Close(drop);
        else
            Open(drop);
        return 1;
    }
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey& key = *static_cast<const FrameMsgKey*>(msg);
        if (ListFrame(*drop) ? OnKeyOpen(drop, key.key) : OnKeyClosed(drop, key))
            return 1;
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        if (notify.childCode == LIST_CHILD_CODE && notify.notifyId == FRAME_NOTIFY_DESTROYING)
            FrameInvalidateContent(hdr.frameId);
        break;
    }
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_ENABLE:
        FrameInvalidateContent(hdr.frameId);
        if (hdr.msgId == FRAME_MSG_ENABLE && !FrameIsEnabled(hdr.frameId))
            Close(drop);
        break;
    default:
        if (hdr.msgId >= FRAME_MSG_EX) {
            const int result = OnControlMessage(drop, hdr, msg, reply);
            if (result >= 0)
                return result;
        }
        break;
    }
    return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
}

// The open list's input: rows under the mouse are highlighted, a press
// chooses, the wheel scrolls.
int OnListInput(const FrameMsgHdr& hdr, CDropList* drop, const FrameMsgMouse& mouse) {
    const FrameId listId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_MOVE: {
        const int row = RowAt(listId, *drop, mouse.y);
        if (row >= 0 && row != drop->highlight) {
            drop->highlight = row;
            FrameInvalidateContent(listId);
        }
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        if (mouse.button != OS_BUTTON_LEFT)
            return 1;
        const int row = RowAt(listId, *drop, mouse.y);
        if (row >= 0)
            Choose(drop, (int)drop->order[(uint32_t)row]);
        return 1;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const int delta = (int32_t)mouse.button;
        const int rows = (int)drop->order.Count();
        drop->firstRow += delta > 0 ? -WHEEL_ROWS : delta < 0 ? WHEEL_ROWS : 0;
        drop->firstRow = Max(Min(drop->firstRow, rows - Max(drop->visibleRows, 1)), 0);
        FrameInvalidateContent(listId);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

int CtlDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CDropList* const drop = new CDropList;
        drop->frameId = hdr.frameId;
        FrameMsgInstance(hdr) = drop;
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        if (CDropList* const drop = DropOf(hdr)) {
            DeleteItems(drop);
            delete drop;
        }
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CDropList* const drop = DropOf(hdr);
    if (!drop)
        return FrameDefProc(hdr, msg, reply);
    return OnMessage(drop, hdr, msg, reply);
}

int CtlDropListPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_WHEEL, 0);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_DESTROY:
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    const FrameId owner = FrameGetParent(hdr.frameId);
    CDropList* const drop = owner ? DropOfFrame(owner) : nullptr;
    if (!drop)
        return FrameDefProc(hdr, msg, reply);
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        if (build.invalidLayers & 1)
            DrawList(hdr.frameId, *drop, build);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_WHEEL:
        return OnListInput(hdr, drop, *static_cast<const FrameMsgMouse*>(msg));
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

uint32_t CtlDropListAddItem(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    const CtlDropListItemMsg add = {codedText, data};
    return CtlAsk<uint32_t>(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &add);
}

uint32_t CtlDropListAppendItem(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    const CtlDropListItemMsg add = {codedText, data};
    return CtlAsk<uint32_t>(frameId, CTL_DROPLIST_MSG_APPEND_ITEM, &add);
}

void CtlDropListClear(FrameId frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
}

void CtlDropListOpen(FrameId frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

void CtlDropListClose(FrameId frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

bool CtlDropListIsOpen(FrameId frameId) {
    return FrameGetChild(frameId, LIST_CHILD_CODE) != 0;
}

uint32_t CtlDropListGetCount(FrameId frameId) {
    return CtlAsk<uint32_t>(frameId, CTL_DROPLIST_MSG_GET_COUNT);
}

int CtlDropListGetSelection(FrameId frameId) {
    return CtlAsk<int32_t>(frameId, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, -1);
}

uint32_t CtlDropListGetItem(FrameId frameId, uint32_t index, uint32_t maxChars, char16_t out[]) {
    const CtlDropListTextMsg get = {index, maxChars, out};
    return (uint32_t)FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &get, nullptr);
}

uintptr_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    const CtlDropListIndexMsg get = {index};
    return CtlAsk<uintptr_t>(frameId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &get);
}

uintptr_t CtlDropListFindData(FrameId frameId, uint32_t index) {
    return CtlDropListGetItemData(frameId, index);
}

void CtlDropListSetListHeight(FrameId frameId, uint32_t height) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, FrameMsgValue(height), nullptr);
}

void CtlDropListSelect(FrameId frameId, int index) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SELECT, FrameMsgValue((uintptr_t)(intptr_t)index), nullptr);
}

void CtlDropListSetSortProc(FrameId frameId, CtlDropListCompareProc proc) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SORT_PROC, reinterpret_cast<const void*>(proc), nullptr);
}
