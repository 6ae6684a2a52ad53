// Frame lists: items are child frames kept in an array in list order; the
// array, not the frames' sibling order, is what placement, sorting and the
// related-item queries walk.

#include "engine/controls/ctlflist.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "base/os/err.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <algorithm>

namespace {

// Item frames re-place the list when their size changes.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE;

// The selected item's background, under the item's own content.
constexpr uint32_t SELECTION_COLOR = 0xFF3A5A80u;

struct FrameListItem {
    uint32_t code;
    FrameId frameId;
};

struct CFrameList {
    FrameId frameId = 0;
    TArray<FrameListItem> items;
    CtlFrameListCompareProc compare = nullptr;
    CtlFrameListPlaceProc place = nullptr;
    CtlFrameListMeasureProc measure = nullptr;
    float spacing = 0;
};

struct CFrameListSelect {
    bool selected = false;
    uint32_t code = 0;
    bool selectFirst = false;
};

CFrameList* ListOf(const FrameMsgHdr& hdr) {
    return static_cast<CFrameList*>(FrameMsgInstance(hdr));
}

// The index of the item with the code, or -1.
int IndexOf(const CFrameList& list, uint32_t code) {
    for (uint32_t i = 0; i < list.items.Count(); ++i)
        if (list.items[i].code == code)
            return (int)i;
    return -1;
}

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
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (list.compare(list.items[mid].frameId, frameId))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The size change reaches the parent, which may destroy the list: callers
// touch the instance no more after this.
void Relayout(const CFrameList& list) {
    const FrameId listId = list.frameId;
    FrameInvalidateSize(listId);
    if (FrameExists(listId))
        FrameInvalidateLayout(listId);
}

void Sort(CFrameList* list) {
    if (!list->compare)
        return;
    const CtlFrameListCompareProc compare = list->compare;
    std::stable_sort(
        list->items.begin(), list->items.end(),
        [compare](const FrameListItem& a, const FrameListItem& b) { return compare(b.frameId, a.frameId); });
    Relayout(*list);
}

FrameId AddItem(CFrameList* list, const CtlFrameListItemMsg& add) {
    {
        const FrameId itemFrameId = FrameOf(*list, add.code);
        ASSERT(!itemFrameId);
    }
    const FrameId listId = list->frameId;
    const FrameId itemFrameId =
        FrameCreate(listId, add.styles | ITEM_STYLES, add.code, add.proc, add.createParam, nullptr);
    // The item's creation may have cleared the list or destroyed the item.
    if (!itemFrameId || !FrameExists(itemFrameId) || !FrameExists(listId))
        return 0;
    const uint32_t count = list->items.Count();
    const uint32_t at = list->compare ? SortedIndex(*list, itemFrameId, count) : count;
    list->items.Insert(FrameListItem{add.code, itemFrameId}, at);
    Relayout(*list);
    return itemFrameId;
}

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
        from = sibling + step;
        break;
    }
    default:
        return -1;
    }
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
    const FrameListItem item = list->items[(uint32_t)index];
    list->items.RemoveAt((uint32_t)index);
    list->items.Insert(item, SortedIndex(*list, item.frameId, list->items.Count()));
    Relayout(*list);
}

void ShowItem(CFrameList* list, const CtlFrameListShowMsg& show) {
    const FrameId itemFrameId = FrameOf(*list, show.code);
    if (!itemFrameId)
        return;
    const FrameId listId = list->frameId;
    // The item hears of it first and may end the list.
    FrameShow(itemFrameId, show.show != 0);
    if (FrameExists(listId))
        Relayout(*list);
}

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
    return {Max(measured.width, def.width), Max(measured.height, def.height)};
}

// Items are passed on as a copy: the parent may keep the block while the
// item goes on with its own.
void ForwardItemNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    const FrameMsgNotify copy = notify;
    FrameNotifyParent(hdr.frameId, CTL_FLIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
}

void OnItemGone(CFrameList* list, FrameId itemFrameId) {
    const int index = IndexOfFrame(*list, itemFrameId);
    if (index < 0)
        return;
    list->items.RemoveAt((uint32_t)index);
    Relayout(*list);
}

int OnControlMessage(CFrameList* list, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_FLIST_MSG_CLEAR:
        // Emptied first: the items' destroying notifications find nothing to take out.
        list->items.Clear();
        FrameDestroyChildren(hdr.frameId);
        if (FrameExists(hdr.frameId))
            Relayout(*list);
        return 1;
    case CTL_FLIST_MSG_ADD_ITEM: {
        const FrameId item = AddItem(list, *static_cast<const CtlFrameListItemMsg*>(msg));
        if (reply)
            *static_cast<FrameId*>(reply) = item;
        return 1;
    }
    case CTL_FLIST_MSG_REMOVE_ITEM:
        RemoveItem(list, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    case CTL_FLIST_MSG_GET_RELATED:
    case CTL_FLIST_MSG_GET_RELATED_SHOWN: {
        const int index = Related(*list, *static_cast<const CtlFrameListRelatedMsg*>(msg),
                                  hdr.msgId == CTL_FLIST_MSG_GET_RELATED_SHOWN);
        if (index < 0)
            return 0;
        if (reply)
            *static_cast<uint32_t*>(reply) = list->items[(uint32_t)index].code;
        return 1;
    }
    case CTL_FLIST_MSG_GET_ITEM_FRAME:
        if (reply)
            *static_cast<FrameId*>(reply) = FrameOf(*list, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    case CTL_FLIST_MSG_GET_ITEM_RECT:
        return reply && GetItemRect(*list, (uint32_t)FrameMsgGetValue(msg), static_cast<FrameRect*>(reply))
                   ? 1
                   : 0;
    case CTL_FLIST_MSG_IS_EMPTY:
        if (reply)
            *static_cast<bool*>(reply) = list->items.Count() == 0;
        return 1;
    case CTL_FLIST_MSG_IS_ITEM_SHOWN: {
        const FrameId item = FrameOf(*list, (uint32_t)FrameMsgGetValue(msg));
        if (reply)
            *static_cast<bool*>(reply) = item && FrameIsShown(item);
        return 1;
    }
    case CTL_FLIST_MSG_MOVE_ITEM:
        MoveItem(list, *static_cast<const CtlFrameListMoveMsg*>(msg));
        return 1;
    case CTL_FLIST_MSG_RESORT:
        Sort(list);
        return 1;
    case CTL_FLIST_MSG_RESORT_ITEM:
        ResortItem(list, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    case CTL_FLIST_MSG_SET_PLACE_PROC:
        list->place = reinterpret_cast<CtlFrameListPlaceProc>(FrameMsgGetValue(msg));
        Relayout(*list);
        return 1;
    case CTL_FLIST_MSG_SET_MEASURE_PROC:
        list->measure = reinterpret_cast<CtlFrameListMeasureProc>(FrameMsgGetValue(msg));
        Relayout(*list);
        return 1;
    case CTL_FLIST_MSG_SET_SPACING:
        ASSERT(msg);
        list->spacing = *static_cast<const float*>(msg);
        Relayout(*list);
        return 1;
    case CTL_FLIST_MSG_SET_SORT_PROC:
        list->compare = reinterpret_cast<CtlFrameListCompareProc>(FrameMsgGetValue(msg));
        Sort(list);
        return 1;
    case CTL_FLIST_MSG_SHOW_ITEM:
        ShowItem(list, *static_cast<const CtlFrameListShowMsg*>(msg));
        return 1;
    default:
        return -1;
    }
}

} // namespace

void CtlFrameListPlaceDefault(FrameId listId, const FrameMsgLayout& layout, float spacing) {
    FrameId item = 0;
    float top = layout.clientHeight;
    bool first = true;
    for (uint32_t code = 0;;) {
        const CtlFrameListRelatedMsg ask = {first ? CTL_FLIST_RELATION_FIRST : CTL_FLIST_RELATION_AFTER,
                                            code};
        if (!FrameSendMessage(listId, CTL_FLIST_MSG_GET_RELATED_SHOWN, &ask, &code))
            break;
        FrameSendMessage(listId, CTL_FLIST_MSG_GET_ITEM_FRAME, FrameMsgValue(code), &item);
        if (!first)
            top -= spacing;
        first = false;
        const FrameSize size = ItemSize(item, layout.clientWidth);
        top -= size.height;
        FrameSetRect(item, {0, top}, {layout.clientWidth, size.height});
    }
}

void CtlFrameListMeasureDefault(FrameId listId, const FrameMsgMeasure& measure, float spacing) {
    FrameId item = 0;
    FrameSize total = {0, 0};
    bool first = true;
    for (uint32_t code = 0;;) {
        const CtlFrameListRelatedMsg ask = {first ? CTL_FLIST_RELATION_FIRST : CTL_FLIST_RELATION_AFTER,
                                            code};
        if (!FrameSendMessage(listId, CTL_FLIST_MSG_GET_RELATED_SHOWN, &ask, &code))
            break;
        FrameSendMessage(listId, CTL_FLIST_MSG_GET_ITEM_FRAME, FrameMsgValue(code), &item);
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

int CtlFrameListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CFrameList* const list = new CFrameList;
        list->frameId = hdr.frameId;
        FrameMsgInstance(hdr) = list;
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete ListOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CFrameList* const list = ListOf(hdr);
    if (!list)
        return FrameDefProc(hdr, msg, reply);
    switch (hdr.msgId) {
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout& layout = *static_cast<const FrameMsgLayout*>(msg);
        (list->place ? list->place : CtlFrameListPlaceDefault)(hdr.frameId, layout, list->spacing);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        (list->measure ? list->measure : CtlFrameListMeasureDefault)(hdr.frameId, measure, list->spacing);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        // Every child is an item, also one still being created.
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
            OnItemGone(list, notify.childId);
        else if (notify.notifyId >= FRAME_NOTIFY_EX)
            ForwardItemNotify(hdr, notify);
        return FrameDefProc(hdr, msg, reply);
    }
    default:
        break;
    }
    if (hdr.msgId >= FRAME_MSG_EX) {
        const int result = OnControlMessage(list, hdr, msg, reply);
        if (result >= 0)
            return result;
    }
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The selecting list.

namespace {

CFrameListSelect* SelectOf(const FrameMsgHdr& hdr) {
    return static_cast<CFrameListSelect*>(FrameMsgInstance(hdr));
}

FrameId ItemFrame(FrameId listId, uint32_t code) {
    FrameId item = 0;
    FrameSendMessage(listId, CTL_FLIST_MSG_GET_ITEM_FRAME, FrameMsgValue(code), &item);
    return item;
}

// Reads the state again after every message that may reach other code: an
// item or the parent may destroy the list.
void ClearSelection(FrameId listId, CFrameListSelect* select, bool itemDying) {
    if (!select->selected)
        return;
    const uint32_t old = select->code;
    select->selected = false;
    FrameInvalidateContent(listId);
    const FrameId item = ItemFrame(listId, old);
    if (item && !itemDying) {
        FrameSendMessage(item, CTL_FLIST_ITEM_MSG_DESELECTED, nullptr, nullptr);
        if (!FrameExists(listId))
            return;
    }
    FrameNotifyParent(listId, CTL_FLIST_NOTIFY_SELECTION_CLEARED, old, 0);
}

void Select(const FrameMsgHdr& hdr, uint32_t code) {
    const FrameId listId = hdr.frameId;
    CFrameListSelect* select = SelectOf(hdr);
    if (select->selected && select->code == code)
        return;
    if (!ItemFrame(listId, code))
        return;
    ClearSelection(listId, select, false);
    // The old item or the parent may have removed the new item meanwhile.
    if (!FrameExists(listId) || !(select = SelectOf(hdr)) || select->selected)
        return;
    const FrameId item = ItemFrame(listId, code);
    if (!item)
        return;
    select->selected = true;
    select->code = code;
    FrameInvalidateContent(listId);
    FrameSendMessage(item, CTL_FLIST_ITEM_MSG_SELECTED, nullptr, nullptr);
    if (FrameExists(listId))
        FrameNotifyParent(listId, CTL_FLIST_NOTIFY_SELECTED, code, 0);
}

bool RelatedShown(FrameId listId, uint32_t relation, uint32_t sibling, uint32_t* outCode) {
    const CtlFrameListRelatedMsg ask = {relation, sibling};
    return FrameSendMessage(listId, CTL_FLIST_MSG_GET_RELATED_SHOWN, &ask, outCode) != 0;
}

bool OnKey(const FrameMsgHdr& hdr, const FrameMsgKey& key) {
    const CFrameListSelect& select = *SelectOf(hdr);
    uint32_t relation = 0;
    switch (key.key) {
    case OS_KEY_UP:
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
    if (RelatedShown(hdr.frameId, relation, select.code, &code))
        Select(hdr, code);
    return true;
}

void DrawSelection(const FrameMsgHdr& hdr) {
    const CFrameListSelect& select = *SelectOf(hdr);
    FrameRect rect;
    if (!select.selected ||
        !FrameSendMessage(hdr.frameId, CTL_FLIST_MSG_GET_ITEM_RECT, FrameMsgValue(select.code), &rect) ||
        !CtlFrameListIsItemShown(hdr.frameId, select.code))
        return;
    FrameContentAddRect(hdr.frameId, rect, SELECTION_COLOR, 0, 0, nullptr);
}

int OnSelectNotify(const FrameMsgHdr& hdr, const FrameMsgNotify& notify, const void* msg, void* reply) {
    CFrameListSelect* const select = SelectOf(hdr);
    switch (notify.notifyId) {
    case CTL_FLIST_ITEM_NOTIFY_SELECT:
        Select(hdr, notify.childCode);
        return 1;
    case FRAME_NOTIFY_CLICK:
        // A press on the item itself (not on a frame inside it) selects it
        // and gives the list the keys.
        FrameSetFocus(hdr.frameId);
        if (FrameExists(notify.childId))
            Select(hdr, notify.childCode);
        return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
    case FRAME_NOTIFY_DESTROYING:
        if (select->selected && select->code == notify.childCode)
            ClearSelection(hdr.frameId, select, true);
        return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlFrameListSelectProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlFrameListProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CFrameListSelect* const select = new CFrameListSelect;
        select->selectFirst = (hdr.styles & CTL_FLIST_STYLE_SELECT_FIRST) != 0;
        FrameMsgInstance(hdr) = select;
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete SelectOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    CFrameListSelect* const select = SelectOf(hdr);
    if (!select)
        return FrameDefProc(hdr, msg, reply);
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY:
        return OnSelectNotify(hdr, *static_cast<const FrameMsgNotify*>(msg), msg, reply);
    case FRAME_MSG_KEY_DOWN:
        if (OnKey(hdr, *static_cast<const FrameMsgKey*>(msg)))
            return 1;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        if (build.invalidLayers & 1)
            DrawSelection(hdr);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_LAYOUT: {
        // The selection's background follows its item.
        const int result = FrameDefProc(hdr, msg, reply);
        if (FrameExists(hdr.frameId) && select->selected)
            FrameInvalidateContent(hdr.frameId);
        return result;
    }
    case CTL_FLIST_MSG_ADD_ITEM: {
        const bool wasEmpty = CtlFrameListIsEmpty(hdr.frameId);
        FrameId item = 0;
        const int result = FrameDefProc(hdr, msg, &item);
        if (reply)
            *static_cast<FrameId*>(reply) = item;
        if (item && wasEmpty && FrameExists(hdr.frameId) && select->selectFirst && !select->selected) {
            select->selectFirst = false;
            Select(hdr, static_cast<const CtlFrameListItemMsg*>(msg)->code);
        }
        return result;
    }
    case CTL_FLIST_MSG_CLEAR:
        ClearSelection(hdr.frameId, select, false);
        return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
    case CTL_FLIST_MSG_CLEAR_SELECTION:
        ClearSelection(hdr.frameId, select, false);
        return 1;
    case CTL_FLIST_MSG_GET_SELECTION:
        if (select->selected && reply)
            *static_cast<uint32_t*>(reply) = select->code;
        return select->selected ? 1 : 0;
    case CTL_FLIST_MSG_SELECT:
        Select(hdr, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

void CtlFrameListClear(FrameId listId) {
    FrameSendMessage(listId, CTL_FLIST_MSG_CLEAR, nullptr, nullptr);
}

FrameId CtlFrameListAddItem(const CtlFrameListAddItemParams& params) {
    const CtlFrameListItemMsg add = {params.styles, params.code, params.proc, params.createParam};
    FrameId item = 0;
    FrameSendMessage(params.listId, CTL_FLIST_MSG_ADD_ITEM, &add, &item);
    return item;
}

void CtlFrameListRemoveItem(FrameId listId, uint32_t code) {
    FrameSendMessage(listId, CTL_FLIST_MSG_REMOVE_ITEM, FrameMsgValue(code), nullptr);
}

bool CtlFrameListGetRelatedItem(const CtlFrameListRelatedParams& params) {
    const CtlFrameListRelatedMsg ask = {params.relation, params.siblingCode};
    return FrameSendMessage(params.listId, CTL_FLIST_MSG_GET_RELATED, &ask, params.outCode) != 0;
}

bool CtlFrameListGetRelatedItemEx(const CtlFrameListRelatedParams& params) {
    const CtlFrameListRelatedMsg ask = {params.relation, params.siblingCode};
    return FrameSendMessage(params.listId, CTL_FLIST_MSG_GET_RELATED_SHOWN, &ask, params.outCode) != 0;
}

FrameId CtlFrameListGetItemFrameId(FrameId listId, uint32_t code) {
    return ItemFrame(listId, code);
}

bool CtlFrameListGetItemRect(FrameId listId, uint32_t code, FrameRect* outRect) {
    return FrameSendMessage(listId, CTL_FLIST_MSG_GET_ITEM_RECT, FrameMsgValue(code), outRect) != 0;
}

bool CtlFrameListIsEmpty(FrameId listId) {
    bool empty = true;
    FrameSendMessage(listId, CTL_FLIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

bool CtlFrameListIsItemShown(FrameId listId, uint32_t code) {
    bool shown = false;
    FrameSendMessage(listId, CTL_FLIST_MSG_IS_ITEM_SHOWN, FrameMsgValue(code), &shown);
    return shown;
}

void CtlFrameListMoveItem(FrameId listId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    const CtlFrameListMoveMsg move = {code, relation, siblingCode};
    FrameSendMessage(listId, CTL_FLIST_MSG_MOVE_ITEM, &move, nullptr);
}

void CtlFrameListResort(FrameId listId) {
    FrameSendMessage(listId, CTL_FLIST_MSG_RESORT, nullptr, nullptr);
}

void CtlFrameListResortItem(FrameId listId, uint32_t code) {
    FrameSendMessage(listId, CTL_FLIST_MSG_RESORT_ITEM, FrameMsgValue(code), nullptr);
}

void CtlFrameListSetPlaceProc(FrameId listId, CtlFrameListPlaceProc proc) {
    FrameSendMessage(listId, CTL_FLIST_MSG_SET_PLACE_PROC, reinterpret_cast<const void*>(proc), nullptr);
}

void CtlFrameListSetMeasureProc(FrameId listId, CtlFrameListMeasureProc proc) {
    FrameSendMessage(listId, CTL_FLIST_MSG_SET_MEASURE_PROC, reinterpret_cast<const void*>(proc), nullptr);
}

void CtlFrameListSetSpacing(FrameId listId, float spacing) {
    FrameSendMessage(listId, CTL_FLIST_MSG_SET_SPACING, &spacing, nullptr);
}

void CtlFrameListSetSortProc(FrameId listId, CtlFrameListCompareProc proc) {
    FrameSendMessage(listId, CTL_FLIST_MSG_SET_SORT_PROC, reinterpret_cast<const void*>(proc), nullptr);
}

void CtlFrameListShowItem(FrameId listId, uint32_t code, bool show) {
    const CtlFrameListShowMsg msg = {code, show ? 1u : 0u};
    FrameSendMessage(listId, CTL_FLIST_MSG_SHOW_ITEM, &msg, nullptr);
}

void CtlFrameListClearSelection(FrameId listId) {
    FrameSendMessage(listId, CTL_FLIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
}

bool CtlFrameListGetSelection(FrameId listId, uint32_t* outCode) {
    uint32_t code = 0;
    const bool selected = FrameSendMessage(listId, CTL_FLIST_MSG_GET_SELECTION, nullptr, &code) != 0;
    if (outCode && selected)
        *outCode = code;
    return selected;
}

void CtlFrameListSelect(FrameId listId, uint32_t code) {
    FrameSendMessage(listId, CTL_FLIST_MSG_SELECT, FrameMsgValue(code), nullptr);
}
