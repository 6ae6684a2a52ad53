// Frame lists: items are child frames kept in an array in list order; the
// array, not the frames' sibling order, is what placement, sorting and the
// related-item queries walk.

#include "engine/controls/ctlflist.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/math.h"

#include <algorithm>

namespace {

// Item frames re-place the list when their size changes.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE;

// The selected item's background, under the item's own content.
constexpr uint32_t SELECTION_COLOR = 0xFF3A5A80u;

// Ties a caller's code to the child frame made for it. The same code is given to the frame as its
// child code, so a notification's childCode names the item directly.
struct FrameListItem {
    uint32_t code;
    FrameId frameId;
};

// The plain list without selection. The frame tree owns the item frames and this array only refers
// to them: an entry goes in after its frame exists and comes out when the frame announces its
// destruction. Changes to the order, the set of items or the layout settings end in Relayout.
struct CFrameList {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnClear(const FrameCall& call);
    int OnAddItem(const FrameCall& call, const CtlFrameListItemMsg& add, FrameId* item);
    int OnRemoveItem(const FrameCall& call, uint32_t code);
    int OnGetRelated(const FrameCall& call, const CtlFrameListRelatedMsg& ask, uint32_t* code);
    int OnGetRelatedShown(const FrameCall& call, const CtlFrameListRelatedMsg& ask, uint32_t* code);
    int OnGetItemFrame(const FrameCall& call, uint32_t code, FrameId* item);
    int OnGetItemRect(const FrameCall& call, uint32_t code, FrameRect* rect);
    int OnIsEmpty(const FrameCall& call, bool* empty);
    int OnIsItemShown(const FrameCall& call, uint32_t code, bool* shown);
    int OnMoveItem(const FrameCall& call, const CtlFrameListMoveMsg& move);
    int OnResort(const FrameCall& call);
    int OnResortItem(const FrameCall& call, uint32_t code);
    int OnSetPlaceProc(const FrameCall& call, CtlFrameListPlaceProc proc);
    int OnSetMeasureProc(const FrameCall& call, CtlFrameListMeasureProc proc);
    int OnSetSpacing(const FrameCall& call, const float& value);
    int OnSetSortProc(const FrameCall& call, CtlFrameListCompareProc proc);
    int OnShowItem(const FrameCall& call, const CtlFrameListShowMsg& show);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CFrameList::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_LAYOUT, &CFrameList::OnLayout>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CFrameList::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CFrameList::OnNotify>,
                                    FrameOn<CtlFrameListClearMsg, &CFrameList::OnClear>,
                                    FrameOn<CtlFrameListAddItemMsg, &CFrameList::OnAddItem>,
                                    FrameOn<CtlFrameListRemoveItemMsg, &CFrameList::OnRemoveItem>,
                                    FrameOn<CtlFrameListGetRelatedMsg, &CFrameList::OnGetRelated>,
                                    FrameOn<CtlFrameListGetRelatedShownMsg, &CFrameList::OnGetRelatedShown>,
                                    FrameOn<CtlFrameListGetItemFrameMsg, &CFrameList::OnGetItemFrame>,
                                    FrameOn<CtlFrameListGetItemRectMsg, &CFrameList::OnGetItemRect>,
                                    FrameOn<CtlFrameListIsEmptyMsg, &CFrameList::OnIsEmpty>,
                                    FrameOn<CtlFrameListIsItemShownMsg, &CFrameList::OnIsItemShown>,
                                    FrameOn<CtlFrameListMoveItemMsg, &CFrameList::OnMoveItem>,
                                    FrameOn<CtlFrameListResortMsg, &CFrameList::OnResort>,
                                    FrameOn<CtlFrameListResortItemMsg, &CFrameList::OnResortItem>,
                                    FrameOn<CtlFrameListSetPlaceProcMsg, &CFrameList::OnSetPlaceProc>,
                                    FrameOn<CtlFrameListSetMeasureProcMsg, &CFrameList::OnSetMeasureProc>,
                                    FrameOn<CtlFrameListSetSpacingMsg, &CFrameList::OnSetSpacing>,
                                    FrameOn<CtlFrameListSetSortProcMsg, &CFrameList::OnSetSortProc>,
                                    FrameOn<CtlFrameListShowItemMsg, &CFrameList::OnShowItem>>;

    FrameId frameId = 0;
    TArray<FrameListItem> items;
    // Returns true when its second frame belongs before its first. Null leaves items in the order
    // they were added or moved to.
    CtlFrameListCompareProc compare = nullptr;
    // Null here, or in measure, means the default procedure.
    CtlFrameListPlaceProc place = nullptr;
    CtlFrameListMeasureProc measure = nullptr;
    // The gap between neighbouring shown items, handed to whichever place or measure procedure is
    // in use.
    float spacing = 0;
};

// Adds a selection of at most one item to CFrameList, its base. It has no access to the base's
// array and reaches items through messages to its own frame.
struct CFrameListSelect {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnAddItem(const FrameCall& call, const CtlFrameListItemMsg& add, FrameId* item);
    int OnClear(const FrameCall& call);
    int OnClearSelection(const FrameCall& call);
    int OnGetSelection(const FrameCall& call, uint32_t* code);
    int OnSelect(const FrameCall& call, uint32_t code);

    static FrameProc BaseProc() { return CtlFrameListProc; }
    using Handlers =
        TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CFrameListSelect::OnCreate>,
                       FrameOnMsg<FRAME_MSG_NOTIFY, &CFrameListSelect::OnNotify>,
                       FrameOnMsg<FRAME_MSG_KEY_DOWN, &CFrameListSelect::OnKeyDown>,
                       FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CFrameListSelect::OnBuild>,
                       FrameOnMsg<FRAME_MSG_LAYOUT, &CFrameListSelect::OnLayout>,
                       FrameOn<CtlFrameListAddItemMsg, &CFrameListSelect::OnAddItem>,
                       FrameOn<CtlFrameListClearMsg, &CFrameListSelect::OnClear>,
                       FrameOn<CtlFrameListClearSelectionMsg, &CFrameListSelect::OnClearSelection>,
                       FrameOn<CtlFrameListGetSelectionMsg, &CFrameListSelect::OnGetSelection>,
                       FrameOn<CtlFrameListSelectMsg, &CFrameListSelect::OnSelect>>;

    bool selected = false;
    // Meaningful only while selected is true. After clearing it keeps the old code, so a code of 0
    // does not mean that nothing is selected.
    uint32_t code = 0;
    // Set from the style and dropped after one use, so a list that is emptied and filled again
    // does not select by itself a second time.
    bool selectFirst = false;
};

// The index of the item with the code, or -1.
int IndexOf(const CFrameList& list, uint32_t code) {
    for (uint32_t i = 0; i < list.items.Count(); ++i)
        if (list.items[i].code == code)
            return (int)i;
    return -1;
}

// Looks up by frame because the destroying notification may come from a frame that never got into
// the array; the result is then -1.
int IndexOfFrame(const CFrameList& list, FrameId frameId) {
    for (uint32_t i = 0; i < list.items.Count(); ++i)
        if (list.items[i].frameId == frameId)
            return (int)i;
    return -1;
}

FrameId FrameOf(const CFrameList& list, uint32_t code) {
    const int index = IndexOf(list, code);
    return index < 0 ? 0 : list.items[(uint32_t)index].frameId;
}

bool Shown(const FrameListItem& item) {
    return FrameIsShown(item.frameId);
}

// Where an item belongs by the compare procedure: after every item it does
// not belong before (items that compare equal keep their order).
uint32_t SortedIndex(const CFrameList& list, FrameId frameId, uint32_t count) {
    uint32_t low = 0;
    uint32_t high = count;
    // A binary search, so the first count items have to be sorted already. With values 1, 3, 3, 5
    // and a compare that means "first is greater", a new 3 tests index 2 (false, low becomes 3),
    // then index 3 (true, high becomes 3) and lands at 3, behind its equals.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (list.compare(list.items[mid].frameId, frameId))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The size change reaches the parent, which may destroy the list; the
// layout request is then dropped.
void Relayout(const CFrameList& list) {
    // Both requests are needed: a sort or a move can leave the total size as it was and still
    // require every item to be placed anew.
    FrameInvalidateSize(list.frameId);
    FrameInvalidateLayout(list.frameId);
}

void Sort(CFrameList* list) {
    if (!list->compare)
        return;
    const CtlFrameListCompareProc compare = list->compare;
    // The arguments are swapped because compare answers whether its second frame goes first, while
    // the sort asks whether a goes before b. Stability keeps equal items in their present order,
    // in line with SortedIndex.
    std::stable_sort(
        list->items.begin(), list->items.end(),
        [compare](const FrameListItem& a, const FrameListItem& b) { return compare(b.frameId, a.frameId); });
    Relayout(*list);
}

// Creates the frame first and enters it in the array afterwards, since the compare procedure needs
// an existing frame to look at. The code must not be in use yet. Returns 0 when no item came of
// it.
FrameId AddItem(CFrameList* list, const CtlFrameListItemMsg& add) {
    {
        const FrameId itemFrameId = FrameOf(*list, add.code);
        ASSERT(!itemFrameId);
    }
    const FrameId listId = list->frameId;
    const FrameId itemFrameId =
        FrameCreate(listId, add.styles | ITEM_STYLES, add.code, add.proc, add.createParam, nullptr);
    // The item's creation may have cleared the list or destroyed the item
    // (a list that goes takes its items with it).
    if (!itemFrameId || !FrameExists(itemFrameId))
        return 0;
    // Read after the creation, whose handlers may have added or removed other items.
    const uint32_t count = list->items.Count();
    const uint32_t at = list->compare ? SortedIndex(*list, itemFrameId, count) : count;
    list->items.Insert(FrameListItem{add.code, itemFrameId}, at);
    // The parent may destroy the list here, so nothing after this touches it; the returned id is a
    // local.
    Relayout(*list);
    return itemFrameId;
}

// The code has to belong to an item. This differs from moving, resorting and showing, where an
// unknown code is ignored.
void RemoveItem(CFrameList* list, uint32_t code) {
    const FrameId itemFrameId = FrameOf(*list, code);
    ASSERT(itemFrameId);
    // The destroying notification takes the item out of the array.
    FrameDestroy(itemFrameId);
}

// The neighbour by relation, counting shown items only when asked.
int Related(const CFrameList& list, const CtlFrameListRelatedMsg& ask, bool shownOnly) {
    const int count = (int)list.items.Count();
    int from = 0;
    int step = 1;
    switch (ask.relation) {
    case CTL_FLIST_RELATION_FIRST:
        from = 0;
        break;
    case CTL_FLIST_RELATION_LAST:
        from = count - 1;
        step = -1;
        break;
    case CTL_FLIST_RELATION_AFTER:
    case CTL_FLIST_RELATION_BEFORE: {
        const int sibling = IndexOf(list, ask.siblingCode);
        if (sibling < 0)
            return -1;
        step = ask.relation == CTL_FLIST_RELATION_AFTER ? 1 : -1;
        // For codes 10, 20, 30, AFTER 20 starts at index 2 and finds 30, while AFTER 30 starts at
        // 3 and the loop ends at once with -1. An empty list gives the same result for LAST, which
        // starts at -1.
        from = sibling + step;
        break;
    }
    default:
        return -1;
    }
    // Hidden items are stepped over in the direction of the search. The sibling itself may be
    // hidden and still serve as the starting point.
    for (int i = from; i >= 0 && i < count; i += step)
        if (!shownOnly || Shown(list.items[(uint32_t)i]))
            return i;
    return -1;
}

void MoveItem(CFrameList* list, const CtlFrameListMoveMsg& move) {
    const int index = IndexOf(*list, move.code);
    if (index < 0)
        return;
    const FrameListItem item = list->items[(uint32_t)index];
    // Checked before the item is taken out, so that a missing sibling, or an item named as its own
    // sibling, leaves the order as it was.
    if ((move.relation == CTL_FLIST_RELATION_AFTER || move.relation == CTL_FLIST_RELATION_BEFORE) &&
        (move.siblingCode == move.code || IndexOf(*list, move.siblingCode) < 0))
        return;
    list->items.RemoveAt((uint32_t)index);
    uint32_t at = 0;
    switch (move.relation) {
    case CTL_FLIST_RELATION_FIRST:
        at = 0;
        break;
    case CTL_FLIST_RELATION_LAST:
        at = list->items.Count();
        break;
    default: {
        // Searched again after the removal, which shifts the items behind it. Moving A after C in
        // A, B, C, D leaves B, C, D with C at 1, so A goes in at 2: B, C, A, D.
        const uint32_t sibling = (uint32_t)IndexOf(*list, move.siblingCode);
        at = move.relation == CTL_FLIST_RELATION_AFTER ? sibling + 1 : sibling;
        break;
    }
    }
    list->items.Insert(item, at);
    Relayout(*list);
}

void ResortItem(CFrameList* list, uint32_t code) {
    const int index = IndexOf(*list, code);
    if (index < 0 || !list->compare)
        return;
    // The item is taken out before the search, because its changed key would break the order the
    // search depends on; the others have to be in order still. It goes in behind items equal to
    // it, so it can move even when its own key did not change.
    const FrameListItem item = list->items[(uint32_t)index];
    list->items.RemoveAt((uint32_t)index);
    list->items.Insert(item, SortedIndex(*list, item.frameId, list->items.Count()));
    Relayout(*list);
}

void ShowItem(CFrameList* list, const CtlFrameListShowMsg& show) {
    const FrameId itemFrameId = FrameOf(*list, show.code);
    if (!itemFrameId)
        return;
    // The item hears of it first and may end the list.
    FrameShow(itemFrameId, show.show != 0);
    // The default procedures walk shown items alone, so hiding one closes its gap and changes the
    // list's size.
    Relayout(*list);
}

// Builds the rectangle from the frame's position and size, and leaves outRect untouched when there
// is no such item.
bool GetItemRect(const CFrameList& list, uint32_t code, FrameRect* outRect) {
    const FrameId itemFrameId = FrameOf(list, code);
    if (!itemFrameId)
        return false;
    FramePoint pos;
    FrameSize size;
    FrameGetPlacement(itemFrameId, &pos, &size, nullptr, nullptr);
    *outRect = {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    return true;
}

// An item's height for a width: what it measures, else its default size.
FrameSize ItemSize(FrameId itemFrameId, float width) {
    FrameSize measured = {0, 0};
    FrameMeasure(&measured, itemFrameId, FrameSize{width, 0});
    FrameSize def = {0, 0};
    FrameGetDefaultSize(&def, itemFrameId);
    // The larger value is taken for width and height separately: measured 100 by 0 with a default
    // of 80 by 20 gives 100 by 20.
    return {Max(measured.width, def.width), Max(measured.height, def.height)};
}

// Items are passed on as a copy: the parent may keep the block while the
// item goes on with its own.
void ForwardItemNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    // The parent receives the address of this local, so the block can be read only while the
    // notification is being handled.
    const FrameMsgNotify copy = notify;
    FrameNotifyParent(hdr.frameId, CTL_FLIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
}

void OnItemGone(CFrameList* list, FrameId itemFrameId) {
    const int index = IndexOfFrame(*list, itemFrameId);
    // Not being found is normal: OnClear has emptied the array beforehand, or the item was
    // destroyed during its own creation.
    if (index < 0)
        return;
    list->items.RemoveAt((uint32_t)index);
    Relayout(*list);
}

int CFrameList::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    frameId = call.Id();
    return call.Default();
}

// Items leave the array here, whether RemoveItem or someone else destroyed the frame.
// Notifications from FRAME_NOTIFY_EX upwards go to the list's parent wrapped in
// CTL_FLIST_NOTIFY_ITEM, so the parent can tell an item's message from the list's own.
int CFrameList::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    // Every child is an item, also one still being created.
    if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
        OnItemGone(this, notify.childId);
    else if (notify.notifyId >= FRAME_NOTIFY_EX)
        ForwardItemNotify(call.hdr, notify);
    return call.Default();
}

int CFrameList::OnClear(const FrameCall& call) {
    // Emptied first: the items' destroying notifications find nothing to take out.
    items.Clear();
    FrameDestroyChildren(call.Id());
    // Asked for once for the whole list, since OnItemGone returns before its own request for items
    // no longer in the array.
    Relayout(*this);
    return 1;
}

// The message counts as handled even when no item was made; the caller learns of that from a reply
// of 0.
int CFrameList::OnAddItem(const FrameCall&, const CtlFrameListItemMsg& add, FrameId* reply) {
    const FrameId item = AddItem(this, add);
    if (reply)
        *reply = item;
    return 1;
}

int CFrameList::OnRemoveItem(const FrameCall&, uint32_t code) {
    RemoveItem(this, code);
    return 1;
}

int CFrameList::OnGetRelated(const FrameCall&, const CtlFrameListRelatedMsg& ask, uint32_t* reply) {
    const int index = Related(*this, ask, false);
    // A return of 0 means there is no such neighbour and leaves the reply alone. Callers that walk
    // the list end their loop on it.
    if (index < 0)
        return 0;
    if (reply)
        *reply = items[(uint32_t)index].code;
    return 1;
}

int CFrameList::OnGetRelatedShown(const FrameCall&, const CtlFrameListRelatedMsg& ask, uint32_t* reply) {
    const int index = Related(*this, ask, true);
    if (index < 0)
        return 0;
    if (reply)
        *reply = items[(uint32_t)index].code;
    return 1;
}

// An unknown code is answered with frame 0, still as a handled message.
int CFrameList::OnGetItemFrame(const FrameCall&, uint32_t code, FrameId* reply) {
    if (reply)
        *reply = FrameOf(*this, code);
    return 1;
}

int CFrameList::OnGetItemRect(const FrameCall&, uint32_t code, FrameRect* reply) {
    return reply && GetItemRect(*this, code, reply) ? 1 : 0;
}

int CFrameList::OnIsEmpty(const FrameCall&, bool* reply) {
    if (reply)
        *reply = items.Count() == 0;
    return 1;
}

// An unknown code is reported as not shown.
int CFrameList::OnIsItemShown(const FrameCall&, uint32_t code, bool* reply) {
    const FrameId item = FrameOf(*this, code);
    if (reply)
        *reply = item && FrameIsShown(item);
    return 1;
}

int CFrameList::OnMoveItem(const FrameCall&, const CtlFrameListMoveMsg& move) {
    MoveItem(this, move);
    return 1;
}

int CFrameList::OnResort(const FrameCall&) {
    Sort(this);
    return 1;
}

int CFrameList::OnResortItem(const FrameCall&, uint32_t code) {
    ResortItem(this, code);
    return 1;
}

// A null procedure brings the default placement back.
int CFrameList::OnSetPlaceProc(const FrameCall&, CtlFrameListPlaceProc proc) {
    place = proc;
    Relayout(*this);
    return 1;
}

int CFrameList::OnSetMeasureProc(const FrameCall&, CtlFrameListMeasureProc proc) {
    measure = proc;
    Relayout(*this);
    return 1;
}

int CFrameList::OnSetSpacing(const FrameCall&, const float& value) {
    spacing = value;
    Relayout(*this);
    return 1;
}

// Existing items are sorted at once. A null procedure leaves them where they are, and later
// additions go to the end.
int CFrameList::OnSetSortProc(const FrameCall&, CtlFrameListCompareProc proc) {
    compare = proc;
    Sort(this);
    return 1;
}

int CFrameList::OnShowItem(const FrameCall&, const CtlFrameListShowMsg& show) {
    ShowItem(this, show);
    return 1;
}

} // namespace

// Stacks the shown items downwards from the top edge at full client width. With a client height of
// 100, a spacing of 5 and heights of 20 and 30, the lower edges are 80 and 45. It reads the list
// through messages, so it needs nothing but the list's id.
void CtlFrameListPlaceDefault(FrameId listId, const FrameMsgLayout& layout, float spacing) {
    FrameId item = 0;
    float top = layout.clientHeight;
    bool first = true;
    for (uint32_t code = 0;;) {
        const CtlFrameListRelatedMsg ask = {first ? CTL_FLIST_RELATION_FIRST : CTL_FLIST_RELATION_AFTER,
                                            code};
        // The code is both the sibling asked about and the place for the answer, so each round
        // goes on from the item just found.
        if (!FrameSendMsg<CtlFrameListGetRelatedShownMsg>(listId, ask, &code))
            break;
        FrameSendMsg<CtlFrameListGetItemFrameMsg>(listId, code, &item);
        // The gap comes before every item except the first, so none is left over under the last
        // one.
        if (!first)
            top -= spacing;
        first = false;
        const FrameSize size = ItemSize(item, layout.clientWidth);
        top -= size.height;
        FrameSetRect(item, {0, top}, {layout.clientWidth, size.height});
    }
}

// Uses the same walk and item sizes as the default placement, so the two agree for the same width.
// The width is that of the widest item and the height the sum with gaps: 20 and 30 with a spacing
// of 5 make 55. A list without shown items measures 0 by 0.
void CtlFrameListMeasureDefault(FrameId listId, const FrameMsgMeasure& measure, float spacing) {
    FrameId item = 0;
    FrameSize total = {0, 0};
    bool first = true;
    for (uint32_t code = 0;;) {
        const CtlFrameListRelatedMsg ask = {first ? CTL_FLIST_RELATION_FIRST : CTL_FLIST_RELATION_AFTER,
                                            code};
        if (!FrameSendMsg<CtlFrameListGetRelatedShownMsg>(listId, ask, &code))
            break;
        FrameSendMsg<CtlFrameListGetItemFrameMsg>(listId, code, &item);
        if (!first)
            total.height += spacing;
        first = false;
        const FrameSize size = ItemSize(item, measure.width);
        total.width = Max(total.width, size.width);
        total.height += size.height;
    }
    if (measure.result)
        *measure.result = total;
}

namespace {

// The procedure takes over the whole layout: the message does not go on to the base class.
int CFrameList::OnLayout(const FrameCall& call, const FrameMsgLayout& layout) {
    (place ? place : CtlFrameListPlaceDefault)(call.Id(), layout, spacing);
    return 1;
}

int CFrameList::OnMeasure(const FrameCall& call, const FrameMsgMeasure& ask) {
    (measure ? measure : CtlFrameListMeasureDefault)(call.Id(), ask, spacing);
    return 1;
}

} // namespace

int CtlFrameListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CFrameList>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The selecting list.

namespace {

// Asks by message because the array belongs to the base class. Gives 0 for a code that has no
// item.
FrameId ItemFrame(FrameId listId, uint32_t code) {
    return FrameAskMsg<CtlFrameListGetItemFrameMsg>(listId, code);
}

// An item or the parent may destroy the list at any message: what is sent
// to it then is dropped, and a gone list has no items.
void ClearSelection(FrameId listId, CFrameListSelect* select, bool itemDying) {
    if (!select->selected)
        return;
    const uint32_t old = select->code;
    // Cleared before anyone is told, so a handler that asks sees no selection, and one that clears
    // again returns at once without a second notification.
    select->selected = false;
    FrameInvalidateContent(listId);
    const FrameId item = ItemFrame(listId, old);
    // A dying item gets no message, but the parent is still told below that the selection is gone.
    if (item && !itemDying)
        FrameSendMsg<CtlFrameListItemDeselectedMsg>(item);
    FrameNotifyParent(listId, CTL_FLIST_NOTIFY_SELECTION_CLEARED, old, 0);
}

void Select(FrameId listId, CFrameListSelect* select, uint32_t code) {
    // Selecting the selected item again does nothing and sends no notification.
    if (select->selected && select->code == code)
        return;
    // Tested before clearing, so an unknown code leaves the present selection in place.
    if (!ItemFrame(listId, code))
        return;
    // The order for a change is fixed: old item deselected, parent told of the clearing, new item
    // selected, parent told of the new code. If a handler selects something else in between, that
    // choice stands and this one is given up.
    ClearSelection(listId, select, false);
    // The old item or the parent may have removed the new item (or the list) meanwhile.
    if (select->selected)
        return;
    const FrameId item = ItemFrame(listId, code);
    if (!item)
        return;
    // Stored before the messages below, so the item and the parent find the new selection if they
    // ask for it.
    select->selected = true;
    select->code = code;
    FrameInvalidateContent(listId);
    FrameSendMsg<CtlFrameListItemSelectedMsg>(item);
    FrameNotifyParent(listId, CTL_FLIST_NOTIFY_SELECTED, code, 0);
}

bool RelatedShown(FrameId listId, uint32_t relation, uint32_t sibling, uint32_t* outCode) {
    return FrameSendMsg<CtlFrameListGetRelatedShownMsg>(listId, {relation, sibling}, outCode) != 0;
}

bool OnKey(FrameId listId, CFrameListSelect* selectPtr, const FrameMsgKey& key) {
    const CFrameListSelect& select = *selectPtr;
    uint32_t relation = 0;
    switch (key.key) {
    case OS_KEY_UP:
        // Without a selection, up starts at the last shown item and down at the first. The sibling
        // code passed on below is then stale, but FIRST and LAST do not look at it.
        relation = select.selected ? CTL_FLIST_RELATION_BEFORE : CTL_FLIST_RELATION_LAST;
        break;
    case OS_KEY_DOWN:
        relation = select.selected ? CTL_FLIST_RELATION_AFTER : CTL_FLIST_RELATION_FIRST;
        break;
    case OS_KEY_HOME:
        relation = CTL_FLIST_RELATION_FIRST;
        break;
    case OS_KEY_END:
        relation = CTL_FLIST_RELATION_LAST;
        break;
    default:
        return false;
    }
    uint32_t code = 0;
    if (RelatedShown(listId, relation, select.code, &code))
        Select(listId, selectPtr, code);
    // The key counts as used even when there is no further item, so the selection stops at the
    // ends without wrapping and the key does not go on to the base class.
    return true;
}

void DrawSelection(FrameId listId, const CFrameListSelect& select) {
    FrameRect rect;
    // Nothing is drawn for a hidden item, though it stays selected; its frame still has a
    // rectangle, so that has to be asked separately.
    if (!select.selected || !FrameSendMsg<CtlFrameListGetItemRectMsg>(listId, select.code, &rect) ||
        !CtlFrameListIsItemShown(listId, select.code))
        return;
    FrameContentAddRect(listId, rect, SELECTION_COLOR, 0, 0, nullptr);
}

int CFrameListSelect::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    selectFirst = (call.Styles() & CTL_FLIST_STYLE_SELECT_FIRST) != 0;
    return call.Default();
}

int CFrameListSelect::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    switch (notify.notifyId) {
    case CTL_FLIST_ITEM_NOTIFY_SELECT:
        Select(call.Id(), this, notify.childCode);
        // Ends here, so the base class does not forward an item's request to be selected; the
        // parent hears of the selection itself instead.
        return 1;
    case FRAME_NOTIFY_CLICK:
        // A press on the item itself (not on a frame inside it) selects it
        // and gives the list the keys.
        FrameSetFocus(call.Id());
        Select(call.Id(), this, notify.childCode);
        return call.Default();
    case FRAME_NOTIFY_DESTROYING:
        // Runs before the base class takes the item out of the array. Only the selected item
        // matters, and it is marked as dying so that it is sent nothing.
        if (selected && code == notify.childCode)
            ClearSelection(call.Id(), this, true);
        return call.Default();
    default:
        return call.Default();
    }
}

int CFrameListSelect::OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
    return OnKey(call.Id(), this, key) ? 1 : call.Default();
}

int CFrameListSelect::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    // Bit 0 stands for layer 0, the one DrawSelection adds to, so the rectangle is added only when
    // that layer is being rebuilt.
    if (build.invalidLayers & 1)
        DrawSelection(call.Id(), *this);
    return call.Default();
}

int CFrameListSelect::OnLayout(const FrameCall& call, const FrameMsgLayout&) {
    // The selection's background follows its item.
    const int result = call.Default();
    if (selected)
        FrameInvalidateContent(call.Id());
    return result;
}

int CFrameListSelect::OnAddItem(const FrameCall& call, const CtlFrameListItemMsg& add, FrameId* reply) {
    // Asked before the item is added, as the list is not empty afterwards.
    const bool wasEmpty = CtlFrameListIsEmpty(call.Id());
    FrameId item = 0;
    // The message goes to the base class with a local reply, so the new frame is known here even
    // when the caller passed no place for it.
    const int result = FrameDefProc(call.hdr, call.msg, &item);
    if (reply)
        *reply = item;
    // The first item is selected only if it was really made and nothing was selected while it was
    // being created.
    if (item && wasEmpty && selectFirst && !selected) {
        selectFirst = false;
        Select(call.Id(), this, add.code);
    }
    return result;
}

int CFrameListSelect::OnClear(const FrameCall& call) {
    // Done while the items still exist, so the selected one can be told it is deselected before
    // the base class destroys it.
    ClearSelection(call.Id(), this, false);
    return call.Default();
}

int CFrameListSelect::OnClearSelection(const FrameCall& call) {
    ClearSelection(call.Id(), this, false);
    return 1;
}

int CFrameListSelect::OnGetSelection(const FrameCall&, uint32_t* reply) {
    // The reply is written only when something is selected; the return value tells the two cases
    // apart.
    if (selected && reply)
        *reply = code;
    return selected ? 1 : 0;
}

int CFrameListSelect::OnSelect(const FrameCall& call, uint32_t value) {
    Select(call.Id(), this, value);
    return 1;
}

} // namespace

int CtlFrameListSelectProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CFrameListSelect>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

void CtlFrameListClear(FrameId listId) {
    FrameSendMsg<CtlFrameListClearMsg>(listId);
}

FrameId CtlFrameListAddItem(const CtlFrameListAddItemParams& params) {
    // Returns the new item's frame, or 0 when it was not created or did not survive its creation.
    return FrameAskMsg<CtlFrameListAddItemMsg>(params.listId,
                                               {params.styles, params.code, params.proc, params.createParam});
}

void CtlFrameListRemoveItem(FrameId listId, uint32_t code) {
    FrameSendMsg<CtlFrameListRemoveItemMsg>(listId, code);
}

// Counts hidden items as well. Returns false at the end of the list, for an unknown sibling and
// for an unknown relation.
bool CtlFrameListGetRelatedItem(const CtlFrameListRelatedParams& params) {
    return FrameSendMsg<CtlFrameListGetRelatedMsg>(params.listId, {params.relation, params.siblingCode},
                                                   params.outCode) != 0;
}

// The same question as CtlFrameListGetRelatedItem, but hidden items are stepped over.
bool CtlFrameListGetRelatedItemEx(const CtlFrameListRelatedParams& params) {
    return FrameSendMsg<CtlFrameListGetRelatedShownMsg>(params.listId, {params.relation, params.siblingCode},
                                                        params.outCode) != 0;
}

FrameId CtlFrameListGetItemFrameId(FrameId listId, uint32_t code) {
    return ItemFrame(listId, code);
}

bool CtlFrameListGetItemRect(FrameId listId, uint32_t code, FrameRect* outRect) {
    return FrameSendMsg<CtlFrameListGetItemRectMsg>(listId, code, outRect) != 0;
}

bool CtlFrameListIsEmpty(FrameId listId) {
    return FrameAskMsg<CtlFrameListIsEmptyMsg>(listId, true);
}

bool CtlFrameListIsItemShown(FrameId listId, uint32_t code) {
    return FrameAskMsg<CtlFrameListIsItemShownMsg>(listId, code);
}

// The sibling code matters for AFTER and BEFORE; FIRST and LAST ignore it.
void CtlFrameListMoveItem(FrameId listId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    FrameSendMsg<CtlFrameListMoveItemMsg>(listId, {code, relation, siblingCode});
}

void CtlFrameListResort(FrameId listId) {
    FrameSendMsg<CtlFrameListResortMsg>(listId);
}

// For use after one item's sort key has changed: it moves that item alone and relies on the others
// being in order. Without a compare procedure it does nothing.
void CtlFrameListResortItem(FrameId listId, uint32_t code) {
    FrameSendMsg<CtlFrameListResortItemMsg>(listId, code);
}

void CtlFrameListSetPlaceProc(FrameId listId, CtlFrameListPlaceProc proc) {
    FrameSendMsg<CtlFrameListSetPlaceProcMsg>(listId, proc);
}

void CtlFrameListSetMeasureProc(FrameId listId, CtlFrameListMeasureProc proc) {
    FrameSendMsg<CtlFrameListSetMeasureProcMsg>(listId, proc);
}

void CtlFrameListSetSpacing(FrameId listId, float spacing) {
    FrameSendMsg<CtlFrameListSetSpacingMsg>(listId, spacing);
}

void CtlFrameListSetSortProc(FrameId listId, CtlFrameListCompareProc proc) {
    FrameSendMsg<CtlFrameListSetSortProcMsg>(listId, proc);
}

void CtlFrameListShowItem(FrameId listId, uint32_t code, bool show) {
    FrameSendMsg<CtlFrameListShowItemMsg>(listId, {code, show ? 1u : 0u});
}

void CtlFrameListClearSelection(FrameId listId) {
    FrameSendMsg<CtlFrameListClearSelectionMsg>(listId);
}

// The code is received in a local, so outCode may be null when only the yes or no matters, and it
// keeps its value when nothing is selected.
bool CtlFrameListGetSelection(FrameId listId, uint32_t* outCode) {
    uint32_t code = 0;
    const bool selected = FrameSendMsg<CtlFrameListGetSelectionMsg>(listId, &code) != 0;
    if (outCode && selected)
        *outCode = code;
    return selected;
}

// A code without an item is ignored and the present selection stays.
void CtlFrameListSelect(FrameId listId, uint32_t code) {
    FrameSendMsg<CtlFrameListSelectMsg>(listId, code);
}
