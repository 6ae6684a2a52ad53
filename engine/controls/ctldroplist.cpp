// Drop lists: the items live in the drop list's instance; the open list (a
// popup child) reads them from there and reports choices back, so the two
// frames never hold copies of each other's state.

#include "engine/controls/ctldroplist.h"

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

// Between the drop list and its open list only: the reply cell gets the
// drop list's instance.
constexpr uint32_t CTL_DROPLIST_MSG_GET_INSTANCE = CTL_DROPLIST_MSG_RESERVED;
struct CDropList;
using CtlDropListGetInstanceMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_GET_INSTANCE, void, CDropList*>;

// The child code the open list is created under. No flag records whether the list is open: it is
// open exactly while a child with this code exists.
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
// Rows scrolled by one wheel message, whatever the size of its delta.
constexpr int WHEEL_ROWS = 3;

struct DropItem {
    TArray<char16_t> coded; // with its terminator
    TArray<char16_t> text;  // decoded, with its terminator; empty until decoded
    uintptr_t data = 0;
    // Sorted items form the first rows in the order of the compare procedure; the others follow
    // them in the order of adding.
    bool sorted = false;
};

// Two kinds of number are in use and must not be mixed. An item index, as in selection and in all
// messages, counts in the order of adding; a row, as in highlight and firstRow, counts in the
// order shown. The array order turns a row into an item index, and RowOfItem goes the other way.
// Copying is forbidden because the instance owns the items behind its raw pointers.
struct CDropList {
    CDropList() = default;
    CDropList(const CDropList&) = delete;
    CDropList& operator=(const CDropList&) = delete;
    ~CDropList();

    int OnCreate(const FrameCall& call, const FrameMsgCreate&);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnContent(const FrameCall& call, const FrameMsgContent& part);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnRedraw(const FrameCall& call, uint32_t);
    int OnEnable(const FrameCall& call, uint32_t enabled);
    int OnAddItem(const FrameCall& call, const CtlDropListItemMsg& add, uint32_t* index);
    int OnAppendItem(const FrameCall& call, const CtlDropListItemMsg& add, uint32_t* index);
    int OnClear(const FrameCall& call);
    int OnClose(const FrameCall& call);
    int OnGetCount(const FrameCall& call, uint32_t* count);
    int OnGetListLook(const FrameCall& call, CtlDropListLook* look);
    int OnGetSelection(const FrameCall& call, int32_t* index);
    int OnGetItemText(const FrameCall& call, const CtlDropListTextMsg& get);
    int OnGetItemData(const FrameCall& call, const CtlDropListIndexMsg& get, uintptr_t* data);
    int OnOpen(const FrameCall& call);
    int OnSetListHeight(const FrameCall& call, uint32_t height);
    int OnSelect(const FrameCall& call, int32_t index);
    int OnSetSortProc(const FrameCall& call, CtlDropListCompareProc proc);
    int OnDrawItemText(const FrameCall& call, const FrameMsgText& text);
    int OnGetInstance(const FrameCall& call, CDropList** instance);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CDropList::OnCreate>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CDropList::OnBuild>,
        FrameOnMsg<FRAME_MSG_CONTENT, &CDropList::OnContent>,
        FrameOnMsg<FRAME_MSG_LAYOUT, &CDropList::OnLayout>, FrameOnMsg<FRAME_MSG_TEXT, &CDropList::OnText>,
        FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CDropList::OnMouseDown>,
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CDropList::OnKeyDown>,
        FrameOnMsg<FRAME_MSG_NOTIFY, &CDropList::OnNotify>, FrameOnMsg<FRAME_MSG_FOCUS, &CDropList::OnRedraw>,
        FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CDropList::OnRedraw>,
        FrameOnMsg<FRAME_MSG_ENABLE, &CDropList::OnEnable>,
        FrameOn<CtlDropListAddItemMsg, &CDropList::OnAddItem>,
        FrameOn<CtlDropListAppendItemMsg, &CDropList::OnAppendItem>,
        FrameOn<CtlDropListClearMsg, &CDropList::OnClear>, FrameOn<CtlDropListCloseMsg, &CDropList::OnClose>,
        FrameOn<CtlDropListGetCountMsg, &CDropList::OnGetCount>,
        FrameOn<CtlDropListGetListLookMsg, &CDropList::OnGetListLook>,
        FrameOn<CtlDropListGetSelectionMsg, &CDropList::OnGetSelection>,
        FrameOn<CtlDropListGetItemTextMsg, &CDropList::OnGetItemText>,
        FrameOn<CtlDropListGetItemDataMsg, &CDropList::OnGetItemData>,
        FrameOn<CtlDropListOpenMsg, &CDropList::OnOpen>,
        FrameOn<CtlDropListSetListHeightMsg, &CDropList::OnSetListHeight>,
        FrameOn<CtlDropListSelectMsg, &CDropList::OnSelect>,
        FrameOn<CtlDropListSetSortProcMsg, &CDropList::OnSetSortProc>,
        FrameOn<CtlDropListDrawItemTextMsg, &CDropList::OnDrawItemText>,
        FrameOn<CtlDropListGetInstanceMsg, &CDropList::OnGetInstance>>;

    FrameId frameId = 0;
    // Owned. Items are only added at the end or removed all together, so an index stays good until
    // the list is cleared.
    TArray<DropItem*> items; // in the order of adding
    TArray<uint32_t> order;  // the open list's rows: item indices
    int selection = -1;      // item index
    // Limits the whole height of the open list, margins included; PlaceList still grants one row
    // when the limit is smaller.
    uint32_t listHeight = 0; // 0: no limit
    CtlDropListCompareProc compare = nullptr;
    // -1 when no row is highlighted. It has a meaning only while the list is open, and Open sets
    // it afresh.
    int highlight = -1; // row
    int firstRow = 0;   // the open list's scroll
    // Set when the list is placed. It is 0 between Open and the first layout, which is why its
    // users take at least 1.
    int visibleRows = 0;
    // Asked for at each opening and kept for PlaceList, which needs the offsets again at every
    // later layout.
    CtlDropListLook look = {};
};

CDropList* DropOfFrame(FrameId frameId) {
    return FrameAskMsg<CtlDropListGetInstanceMsg>(frameId, nullptr);
}

// Gives a valid pointer even before the text is decoded, so compare procedures and drawing need no
// null test.
const char16_t* TextOf(const DropItem& item) {
    return item.text.Count() ? item.text.Data() : u"";
}

FrameId ListFrame(const CDropList& drop) {
    return FrameGetChild(drop.frameId, LIST_CHILD_CODE);
}

// Drawing, placing and hit testing must all use this with the open list's frame id, or the row
// under the mouse would differ from the row drawn there. A font height of 10 gives 12 + 4 = 16,
// one of 14 gives 18.
float RowHeight(FrameId frameId) {
    return Max(FrameGetFontHeight(frameId), MIN_FONT_HEIGHT) + ROW_PADDING;
}

// ---------------------------------------------------------------------------
// Items and their order.

bool DefaultAfter(const char16_t a[], uintptr_t, const char16_t b[], uintptr_t) {
    // Answers whether a belongs after b, ignoring case. Equal texts answer false, which leaves
    // their order to the stable sort.
    return StrCmpI(a, b) > 0;
}

// Rebuilds all rows from the items. With item 0 "pear" sorted, item 1 "none" appended and item 2
// "apple" sorted, the order becomes 2, 0, 1.
void BuildOrder(CDropList* drop) {
    const CtlDropListCompareProc after = drop->compare ? drop->compare : DefaultAfter;
    drop->order.Clear();
    for (uint32_t i = 0; i < drop->items.Count(); ++i)
        if (drop->items[i]->sorted)
            drop->order.Add(i);
    const TArray<DropItem*>& items = drop->items;
    // The sort asks whether a comes before b, while the procedure tells whether its first item
    // comes after its second, so the two are passed swapped. A procedure must answer false for
    // equal items, as std::stable_sort needs a strict order; ties then keep the order of adding.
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

// Both frames show the selection, the box as its text and the open list as a mark, so both are
// rebuilt.
void Redraw(const CDropList& drop) {
    FrameInvalidateContent(drop.frameId);
    if (const FrameId list = ListFrame(drop))
        FrameInvalidateContent(list);
}

// A change of the rows while the list is open places it again.
void RowsChanged(CDropList* drop) {
    // The order comes first, because layout and drawing read the rows from it.
    BuildOrder(drop);
    if (ListFrame(*drop))
        FrameInvalidateLayout(drop->frameId);
    Redraw(*drop);
}

uint32_t AddItem(CDropList* drop, const CtlDropListItemMsg& add, bool sorted) {
    DropItem* const item = new DropItem;
    const char16_t* const coded = add.codedText ? add.codedText : u"";
    // One more than the length, to store the terminator with the text.
    item->coded.Assign(coded, StrLen(coded) + 1);
    item->data = add.data;
    item->sorted = sorted;
    const uint32_t index = drop->items.Add(item);
    // The row exists from here on, before its text is known. The item's index goes along with the
    // decoding request as its code, and OnTextDecoded finds the item by it.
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
    // The new text may move a sorted item to another row, so the order is built again. An appended
    // item keeps its place whatever its text, and a redraw is enough.
    item.text.Assign(decoded.text, StrLen(decoded.text) + 1);
    if (item.sorted)
        RowsChanged(drop);
    else
        Redraw(*drop);
}

// Hands the items to the frame system for deletion instead of deleting them on the spot, and
// empties both arrays at once so that no index leads to a retired item. The selection is left as
// it was: a caller that goes on using the drop list must reset it, as OnClear does.
void DeleteItems(CDropList* drop) {
    // An item being drawn or decoded may be the one a handler clears away.
    for (DropItem* const item : drop->items)
        FrameRetireInstance(item, [](void* gone) { delete static_cast<DropItem*>(gone); });
    drop->items.Clear();
    drop->order.Clear();
}

// ---------------------------------------------------------------------------
// Opening, placing and choosing.

void Close(CDropList* drop) {
    // Destroying the child is all that closing takes. The box hears of it in OnNotify and redraws
    // itself; with no list open nothing happens.
    if (const FrameId list = ListFrame(*drop))
        FrameDestroy(list);
}

// Scrolls as little as needed to bring the highlighted row into view. With 5 visible rows,
// firstRow 0 and highlight 7, firstRow becomes 7 - 5 + 1 = 3 and rows 3 to 7 show.
void ScrollToHighlight(CDropList* drop) {
    const int rows = (int)drop->order.Count();
    const int visible = Max(drop->visibleRows, 1);
    if (drop->highlight >= 0) {
        if (drop->highlight < drop->firstRow)
            drop->firstRow = drop->highlight;
        else if (drop->highlight >= drop->firstRow + visible)
            drop->firstRow = drop->highlight - visible + 1;
    }
    // Keeps the last page full and never starts below row 0: 3 rows in a list of 5 visible give
    // -2, which is raised to 0.
    drop->firstRow = Max(Min(drop->firstRow, rows - visible), 0);
}

// Opens in steps with outside handlers in between: the parent is notified, then the look is asked
// for, and only then is the child created. The id is held in a local so that the frame can be
// tested for existence after each of these calls without reading the instance.
void Open(CDropList* drop) {
    const FrameId frameId = drop->frameId;
    if (ListFrame(*drop) || !FrameIsEnabledInTree(frameId))
        return;
    // The parent may destroy the drop list, or open it itself; the open list
    // goes under a live drop list only.
    // The parent may also disable it, to fill it before it opens.
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENING, 0, 0);
    if (!FrameExists(frameId) || ListFrame(*drop) || !FrameIsEnabledInTree(frameId))
        return;
    // Asked as a message to the frame itself, so a class above can supply another list procedure
    // or offsets. The record starts with the plain list and zero offsets, which stand when nobody
    // changes them.
    const CtlDropListLook look =
        FrameAskMsg<CtlDropListGetListLookMsg>(frameId, {CtlDropListPopupProc, {0, 0, 0, 0}});
    if (!FrameExists(frameId))
        return;
    drop->look = look;
    // Starts at the selected item's row, or -1 without a selection. The selection is read only now
    // because the parent may have filled the list or changed the selection while it was notified.
    drop->highlight = RowOfItem(*drop, drop->selection);
    drop->firstRow = 0;
    drop->visibleRows = 0;
    FrameCreate(frameId, FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL, LIST_CHILD_CODE,
                look.listProc ? look.listProc : CtlDropListPopupProc, 0, nullptr);
    // The new child has no rectangle yet: the layout of the drop list places it through OnLayout
    // and PlaceList, and also scrolls to the highlight. The box is redrawn to show its open face.
    FrameInvalidateLayout(frameId);
    FrameInvalidateContent(frameId);
}

// Below the box, or above it when the rows do not fit below and there is
// more room above; never taller than the room on its side of the box.
void PlaceList(CDropList* drop, const FrameMsgLayout& layout) {
    const FrameId list = ListFrame(*drop);
    if (!list)
        return;
    FrameSize screen = {0, 0};
    FrameGetScreenSize(&screen);
    // Brings the box's position to screen coordinates, since the room on each side is measured
    // against the screen. The y axis points up: below the box means a smaller y.
    FramePoint origin = {0, 0};
    FrameMapPoint(&origin, drop->frameId, {0, 0}, 0);
    // The offsets shift, in order, the list's left edge, its right edge, its top when it lies
    // below the box, and its bottom when it lies above.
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
    // An empty list still gets the height of one row.
    float wanted = frameHeight + rowHeight * (float)Max(drop->order.Count(), 1u);
    if (drop->listHeight)
        wanted = Min(wanted, Max((float)drop->listHeight, frameHeight + rowHeight));
    // Goes above only when the list doesn't fit below and there is strictly more room above. With
    // rows of 20, margins of 2 and 10 rows, 202 is wanted: 150 below and 400 above puts it above
    // in full, while 150 below and 100 above keeps it below.
    const bool above = wanted > roomBelow && roomAbove > roomBelow;
    const float room = above ? roomAbove : roomBelow;
    // Whole rows only: a list cut by the screen shows fewer and scrolls.
    const int rows = Max((int)((Min(wanted, room) - frameHeight) / rowHeight), 1);
    // At least one row is shown even without room for it. In the case of 150 below, (150 - 2) / 20
    // gives 7 whole rows and a height of 142.
    const float height = Min(frameHeight + rowHeight * (float)rows, Max(room, rowHeight));
    // Must be set before ScrollToHighlight, which measures the page by it.
    drop->visibleRows = rows;
    ScrollToHighlight(drop);

    const float x0 = box.x0 + off[0];
    const float width = Max(box.x1 + off[1] - x0, 1.0f);
    // The rectangle is placed by its lower edge, so a list below the box starts its own height
    // under belowTop.
    const float y0 = above ? aboveBottom : belowTop - height;
    FrameSetRect(list, {x0, y0}, {width, height});
    FrameInvalidateContent(list);
}

// The player's choice: closes the list, then notifies a new selection.
void Choose(CDropList* drop, int index) {
    const FrameId frameId = drop->frameId;
    // Closing may reach handlers that destroy the drop list: its
    // notification is then dropped.
    Close(drop);
    // The index is an item index, not a row. Choosing the item already selected closes the list
    // without notifying the parent.
    if (index < 0 || index >= (int)drop->items.Count() || index == drop->selection)
        return;
    // Stored before the notification, so a parent that asks for the selection in its handler gets
    // the new one.
    drop->selection = index;
    FrameInvalidateContent(frameId);
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
}

void MoveHighlight(CDropList* drop, int row) {
    const int rows = (int)drop->order.Count();
    if (!rows)
        return;
    // Clamping here lets the key handlers pass a row before the first or past the last: with 5
    // rows, -1 becomes 0 and 9 becomes 4.
    drop->highlight = Max(Min(row, rows - 1), 0);
    ScrollToHighlight(drop);
    if (const FrameId list = ListFrame(*drop))
        FrameInvalidateContent(list);
}

bool OnKeyOpen(CDropList* drop, uint32_t key) {
    // A page is one row less than what is visible, so one row of the old page stays in view: 8
    // visible rows move the highlight by 7.
    const int page = Max(drop->visibleRows - 1, 1);
    switch (key) {
    case OS_KEY_UP:
        MoveHighlight(drop, drop->highlight < 0 ? 0 : drop->highlight - 1);
        return true;
    case OS_KEY_DOWN:
        // Without a highlight this is -1 + 1, the first row, so Up and Down both start there.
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
        // With no row highlighted the key only closes the list and leaves the selection alone.
        if (drop->highlight >= 0 && drop->highlight < (int)drop->order.Count())
            Choose(drop, (int)drop->order[(uint32_t)drop->highlight]);
        else
            Close(drop);
        return true;
    // Taken here while the list is open, so it closes the list and doesn't reach the dialog around
    // it. With the list closed, OnKeyClosed leaves Escape to the base, which passes it up.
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
        // Alt with an arrow opens the list; a plain arrow changes the selection with the list
        // still closed.
        if (alt) {
            Open(drop);
            return true;
        }
        const int rows = (int)drop->order.Count();
        if (!rows)
            return true;
        // Steps by row, so the arrows follow the order shown and not that of adding. With 3 rows
        // and the last one selected, Down gives Min(3, 2) = 2, the same row, and nothing is chosen
        // or notified. Without a selection either arrow picks row 0.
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

// The box's plain look: a framed face with the arrow, a small bar on the
// right pointing the way the list opens.
void DrawBoxPart(FrameId frameId, const FrameRect& outer, uint32_t state) {
    const uint32_t border = (state & CTL_DROPLIST_BOX_FOCUS) ? COLOR_BORDER_FOCUS : COLOR_BORDER;
    // Disabled wins over open and hover: a disabled box under the mouse keeps its disabled face.
    const uint32_t face = (state & CTL_DROPLIST_BOX_DISABLED)                          ? COLOR_FACE_DISABLED
                          : (state & (CTL_DROPLIST_BOX_OPEN | CTL_DROPLIST_BOX_HOVER)) ? COLOR_FACE_OPEN
                                                                                       : COLOR_FACE;
    FrameContentAddRect(frameId, outer, border, 0, 0, nullptr);
    FrameContentAddRect(frameId, {outer.x0 + 1, outer.y0 + 1, outer.x1 - 1, outer.y1 - 1}, face, 0, 0,
                        nullptr);
    const float cx = outer.x1 - ARROW_WIDTH / 2;
    const float cy = (outer.y0 + outer.y1) / 2;
    FrameContentAddRect(frameId, {cx - 4, cy - 1, cx + 4, cy + 1}, COLOR_ARROW, 0, 0, nullptr);
    FrameContentAddRect(frameId, {cx - 2, cy - 3, cx + 2, cy - 1}, COLOR_ARROW, 0, 0, nullptr);
}

// The open list's plain box.
void DrawListPart(FrameId listId, const FrameRect& outer) {
    FrameContentAddRect(listId, outer, COLOR_BORDER, 0, 0, nullptr);
    const FrameRect& o = outer;
    FrameContentAddRect(listId, {o.x0 + 1, o.y0 + 1, o.x1 - 1, o.y1 - 1}, COLOR_LIST, 0, 0, nullptr);
}

// The state bits of the box's look.
uint32_t BoxState(const CDropList& drop) {
    const FrameId frameId = drop.frameId;
    // Asks for the whole tree, so a box inside a disabled parent looks disabled too.
    uint32_t state = FrameIsEnabledInTree(frameId) ? 0u : (uint32_t)CTL_DROPLIST_BOX_DISABLED;
    if (ListFrame(drop))
        state |= CTL_DROPLIST_BOX_OPEN;
    if (FrameIsMouseOver(frameId))
        state |= CTL_DROPLIST_BOX_HOVER;
    if (FrameHasFocus(frameId))
        state |= CTL_DROPLIST_BOX_FOCUS;
    return state;
}

// The box itself is the frame's background part (CTL_DROPLIST_PART_BOX),
// which a class above may draw in its own look; here the selected item's
// text.
void DrawBox(CDropList* drop, const FrameMsgBuildContent& build) {
    const FrameId frameId = drop->frameId;
    const bool enabled = FrameIsEnabledInTree(frameId);
    const bool open = ListFrame(*drop) != 0;
    // Without a selection there is no text to draw; the face is drawn on its own in OnContent.
    if (drop->selection < 0)
        return;
    // Not checked against the item count: this relies on the selection being -1 or a valid index,
    // which Choose, OnSelect and OnClear keep up.
    const DropItem& item = *drop->items[(uint32_t)drop->selection];
    // Leaves room for the arrow at the right, and Max keeps the rectangle from turning inside out.
    // A client area from 0 to 100 gives text from 6 to 84, one from 0 to 15 gives 6 to 6, which is
    // empty.
    const FrameRect rect = {build.client.x0 + TEXT_INSET, build.client.y0,
                            Max(build.client.x1 - ARROW_WIDTH, build.client.x0 + TEXT_INSET),
                            build.client.y1};
    const uint32_t state = (enabled ? 0u : (uint32_t)CTL_DROPLIST_TEXT_DISABLED) |
                           (open ? (uint32_t)CTL_DROPLIST_TEXT_OPEN : 0u);
    // Sent as a message instead of drawn directly, so that a class above can draw the text its own
    // way. Unanswered there, it comes back to OnDrawItemText.
    FrameSendTextMessage(frameId, CTL_DROPLIST_MSG_DRAW_ITEM_TEXT, TextOf(item), 0xFFFFFFFFu, rect,
                         FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, state, 0, nullptr);
}

void DrawItemText(FrameId frameId, const FrameMsgText& text) {
    // The words hold what DrawBox sent after the rectangle: the text flags first, then a zero,
    // then the state bits tested here.
    const uint32_t color = (text.words[2] & CTL_DROPLIST_TEXT_DISABLED) ? COLOR_TEXT_DISABLED : COLOR_TEXT;
    FrameContentAddText(frameId, text.text, text.maxChars, text.rect, text.words[0], FRAME_TEXT_STYLE_DEFAULT,
                        text.words[1], color, nullptr, static_cast<TArray<HGrModel>*>(text.outModels), 6);
}

void DrawList(FrameId listId, const CDropList& drop, const FrameMsgBuildContent& build) {
    const float rowHeight = RowHeight(listId);
    const int rows = (int)drop.order.Count();
    for (int row = drop.firstRow; row < rows; ++row) {
        // Rows are stacked from the top of the client area down, with firstRow at the top.
        const float top = build.clientHeight - rowHeight * (float)(row - drop.firstRow);
        // Stops at the first row that would reach below the client area; half a unit is allowed
        // for rounding. At a height of 60 and rows of 20, the fourth row would end at -20 and
        // isn't drawn.
        if (top - rowHeight < -0.5f)
            break;
        const FrameRect rect = {0, top - rowHeight, build.clientWidth, top};
        const uint32_t index = drop.order[(uint32_t)row];
        if (row == drop.highlight)
            FrameContentAddRect(listId, rect, COLOR_HIGHLIGHT, 0, 1, nullptr);
        // The mark follows the item while the highlight follows the row, so the two can be on
        // different rows as the player moves through the list.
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
    // Tested before the division, because the cast rounds towards zero: a point slightly above the
    // client area would otherwise count as the first row.
    if (fromTop < 0)
        return -1;
    // Reverses DrawList's stacking. With a client height of 100, y at 65, rows of 20 and firstRow
    // 3, the point lies 35 from the top, which is 1 row down, so row 4.
    const int row = drop.firstRow + (int)(fromTop / RowHeight(listId));
    return row < (int)drop.order.Count() ? row : -1;
}

// The index must be that of an existing item; unlike OnGetItemText, this has no answer for one out
// of range.
uintptr_t ItemData(const CDropList* prop, const CtlDropListIndexMsg* msg) {
    ASSERT(msg);
    ASSERT(msg->index < prop->items.Count());
    return prop->items[msg->index]->data;
}

CDropList::~CDropList() {
    DeleteItems(this);
}

int CDropList::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    // Stored before the classes below see the message, since the helpers work from the instance
    // and find their frame through this field.
    frameId = call.Id();
    return call.Default();
}

int CDropList::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    if (build.invalidLayers & 1)
        DrawBox(this, build);
    return call.Default();
}

int CDropList::OnContent(const FrameCall& call, const FrameMsgContent& part) {
    if (part.kind != CTL_DROPLIST_PART_BOX)
        return call.Default();
    // Returning 1 ends the matter for the box part; parts of other kinds go to the base.
    DrawBoxPart(call.Id(), part.rect, BoxState(*this));
    return 1;
}

int CDropList::OnLayout(const FrameCall&, const FrameMsgLayout& layout) {
    PlaceList(this, layout);
    return 1;
}

int CDropList::OnText(const FrameCall&, const FrameMsgTextDecoded& decoded) {
    OnTextDecoded(this, decoded);
    return 1;
}

int CDropList::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    if (mouse.button != OS_BUTTON_LEFT)
        return call.Default();
    FrameSetFocus(call.Id());
    // Whether it is open is a question about its children: a drop list that
    // the focus change destroyed has none.
    if (!FrameExists(call.Id()))
        return 1;
    // A press on the box toggles: it closes an open list and opens a closed one.
    if (ListFrame(*this))
        Close(this);
    else
        Open(this);
    return 1;
}

int CDropList::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    // The focus stays with the drop list while its list is open, so the keys for both states
    // arrive here. What neither takes goes to the base, which offers it to the parent frame.
    if (ListFrame(*this) ? OnKeyOpen(this, key.key) : OnKeyClosed(this, key))
        return 1;
    return call.Default();
}

int CDropList::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    // Catches the list going away by whatever cause, not just through Close, so that the box
    // doesn't keep its open face.
    if (notify.childCode == LIST_CHILD_CODE && notify.notifyId == FRAME_NOTIFY_DESTROYING)
        FrameInvalidateContent(call.Id());
    return call.Default();
}

int CDropList::OnRedraw(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int CDropList::OnEnable(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    // A list left open could still be chosen from, because neither OnListInput nor Choose tests
    // whether the drop list is enabled.
    if (!FrameIsEnabled(call.Id()))
        Close(this);
    return call.Default();
}

int CDropList::OnAddItem(const FrameCall&, const CtlDropListItemMsg& add, uint32_t* index) {
    // The number returned is the item index, not the row the item is sorted to.
    const uint32_t added = AddItem(this, add, true);
    if (index)
        *index = added;
    return 1;
}

int CDropList::OnAppendItem(const FrameCall&, const CtlDropListItemMsg& add, uint32_t* index) {
    const uint32_t added = AddItem(this, add, false);
    if (index)
        *index = added;
    return 1;
}

int CDropList::OnClear(const FrameCall&) {
    DeleteItems(this);
    // Reset before RowsChanged asks for a redraw: an old selection would make DrawBox index into
    // the emptied array. The parent isn't notified.
    selection = -1;
    highlight = -1;
    firstRow = 0;
    RowsChanged(this);
    return 1;
}

int CDropList::OnClose(const FrameCall&) {
    Close(this);
    return 1;
}

int CDropList::OnGetCount(const FrameCall&, uint32_t* count) {
    if (count)
        *count = items.Count();
    return 1;
}

// The caller's record holds this class's look already.
int CDropList::OnGetListLook(const FrameCall&, CtlDropListLook*) {
    return 1;
}

int CDropList::OnGetSelection(const FrameCall&, int32_t* index) {
    if (index)
        *index = selection;
    return 1;
}

int CDropList::OnGetItemText(const FrameCall&, const CtlDropListTextMsg& get) {
    if (!get.out || !get.maxChars)
        return 0;
    // An index out of range is answered with a fallback text instead of an assertion. Without a
    // buffer, or with no room in it, nothing is written and 0 is returned.
    const char16_t* const text = get.index < items.Count() ? TextOf(*items[get.index]) : u"";
    return (int)StrCopyLen(get.out, text, get.maxChars);
}

int CDropList::OnGetItemData(const FrameCall&, const CtlDropListIndexMsg& get, uintptr_t* data) {
    const uintptr_t value = ItemData(this, &get);
    if (data)
        *data = value;
    return 1;
}

int CDropList::OnOpen(const FrameCall&) {
    Open(this);
    return 1;
}

int CDropList::OnSetListHeight(const FrameCall&, uint32_t height) {
    listHeight = height;
    // An open list is placed again at once; a closed one takes the new limit at its next opening.
    if (ListFrame(*this))
        FrameInvalidateLayout(frameId);
    return 1;
}

int CDropList::OnSelect(const FrameCall&, int32_t index) {
    // -1 is allowed and clears the selection; any other index outside the items is refused and
    // changes nothing. Unlike Choose, this neither closes the list nor notifies the parent, so a
    // parent can call it from its own handler without being called back.
    if (index < -1 || index >= (int)items.Count())
        return 0;
    selection = index;
    Redraw(*this);
    return 1;
}

int CDropList::OnSetSortProc(const FrameCall&, CtlDropListCompareProc proc) {
    // A null procedure brings back DefaultAfter. The existing items are sorted anew right away.
    compare = proc;
    RowsChanged(this);
    return 1;
}

int CDropList::OnDrawItemText(const FrameCall& call, const FrameMsgText& text) {
    DrawItemText(call.Id(), text);
    return 1;
}

int CDropList::OnGetInstance(const FrameCall&, CDropList** instance) {
    // The pointer is good only while the drop list lives, so the open list asks for it on each
    // message and doesn't keep it.
    if (instance)
        *instance = this;
    return 1;
}

// The open list's input: rows under the mouse are highlighted, a press
// chooses, the wheel scrolls.
int OnListInput(const FrameMsgHdr& hdr, CDropList* drop, const FrameMsgMouse& mouse) {
    const FrameId listId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_MOVE: {
        const int row = RowAt(listId, *drop, mouse.y);
        // A point past the last row keeps the old highlight. The row is set without scrolling, as
        // a row under the mouse is already in view.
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
        // A press on the empty part leaves the list open. Choose destroys the very frame this
        // message was sent to, so nothing after it may use listId.
        if (row >= 0)
            Choose(drop, (int)drop->order[(uint32_t)row]);
        return 1;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // A wheel message carries its signed delta in the button field.
        const int delta = (int32_t)mouse.button;
        const int rows = (int)drop->order.Count();
        drop->firstRow += delta > 0 ? -WHEEL_ROWS : delta < 0 ? WHEEL_ROWS : 0;
        // The same limits as in ScrollToHighlight: with 10 rows and 4 visible, scrolling down from
        // 5 gives 8, cut to 6. The highlight isn't moved and may scroll out of view.
        drop->firstRow = Max(Min(drop->firstRow, rows - Max(drop->visibleRows, 1)), 0);
        FrameInvalidateContent(listId);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

namespace {

// The open list keeps no state of its own: it reads the drop list's.
struct CDropPopup {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        // Asks for the wheel messages that OnListInput scrolls by.
        FrameSetMouseFlags(call.Id(), FRAME_MOUSE_WHEEL, 0);
        return call.Default();
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        CDropList* const drop = Owner(call.Id());
        // Nothing is drawn when the parent doesn't answer with an instance, as when this class is
        // used under some other frame.
        if (drop && (build.invalidLayers & 1))
            DrawList(call.Id(), *drop, build);
        return call.Default();
    }
    int OnContent(const FrameCall& call, const FrameMsgContent& part) {
        if (part.kind != CTL_DROPLIST_PART_BOX)
            return call.Default();
        DrawListPart(call.Id(), part.rect);
        return 1;
    }
    int OnMouse(const FrameCall& call, const FrameMsgMouse& mouse) {
        CDropList* const drop = Owner(call.Id());
        return drop ? OnListInput(call.hdr, drop, mouse) : call.Default();
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CDropPopup::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CDropPopup::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_CONTENT, &CDropPopup::OnContent>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CDropPopup::OnMouse>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CDropPopup::OnMouse>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_WHEEL, &CDropPopup::OnMouse>>;

private:
    static CDropList* Owner(FrameId listId) {
        // The open list is a direct child of its drop list, so the parent is the frame to ask.
        const FrameId owner = FrameGetParent(listId);
        return owner ? DropOfFrame(owner) : nullptr;
    }
};

} // namespace

int CtlDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDropList>::Proc(hdr, msg, reply);
}

int CtlDropListPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDropPopup>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

uint32_t CtlDropListAddItem(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    return FrameAskMsg<CtlDropListAddItemMsg>(frameId, {codedText, data});
}

uint32_t CtlDropListAppendItem(FrameId frameId, const char16_t codedText[], uintptr_t data) {
    return FrameAskMsg<CtlDropListAppendItemMsg>(frameId, {codedText, data});
}

void CtlDropListClear(FrameId frameId) {
    FrameSendMsg<CtlDropListClearMsg>(frameId);
}

void CtlDropListOpen(FrameId frameId) {
    FrameSendMsg<CtlDropListOpenMsg>(frameId);
}

void CtlDropListClose(FrameId frameId) {
    FrameSendMsg<CtlDropListCloseMsg>(frameId);
}

bool CtlDropListIsOpen(FrameId frameId) {
    // Looks for the child directly, without a message to the drop list.
    return FrameGetChild(frameId, LIST_CHILD_CODE) != 0;
}

uint32_t CtlDropListGetCount(FrameId frameId) {
    return FrameAskMsg<CtlDropListGetCountMsg>(frameId);
}

int CtlDropListGetSelection(FrameId frameId) {
    // -1, no selection, is also the answer when the frame doesn't handle the message.
    return FrameAskMsg<CtlDropListGetSelectionMsg>(frameId, -1);
}

uint32_t CtlDropListGetItem(FrameId frameId, uint32_t index, uint32_t maxChars, char16_t out[]) {
    return (uint32_t)FrameSendMsg<CtlDropListGetItemTextMsg>(frameId, {index, maxChars, out});
}

uintptr_t CtlDropListGetItemData(FrameId frameId, uint32_t index) {
    return FrameAskMsg<CtlDropListGetItemDataMsg>(frameId, {index});
}

uintptr_t CtlDropListFindData(FrameId frameId, uint32_t index) {
    // The argument is an item index here as well, not a data value to search for, so both
    // functions give the same result.
    return CtlDropListGetItemData(frameId, index);
}

void CtlDropListSetListHeight(FrameId frameId, uint32_t height) {
    FrameSendMsg<CtlDropListSetListHeightMsg>(frameId, height);
}

void CtlDropListSelect(FrameId frameId, int index) {
    FrameSendMsg<CtlDropListSelectMsg>(frameId, index);
}

void CtlDropListSetSortProc(FrameId frameId, CtlDropListCompareProc proc) {
    FrameSendMsg<CtlDropListSetSortProcMsg>(frameId, proc);
}
