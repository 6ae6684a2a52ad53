// The item timer and the reservations of ground items.
#include "game/item/itemtimer.h"

#include "game/agentview/agentview.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>
#include <new>

using ItemClient::CItem;

// Item timer ---------------------------------------------------------------------------------

CItemTimer::~CItemTimer() {
    ASSERT(!m_list.Head());
}

void CItemTimer::OnEntryCancelled(void*, uint32_t) {}

uint32_t CItemTimer::EntryCount() const {
    uint32_t count = 0;
    for (const Entry* entry = m_list.Head(); entry; entry = m_list.Next(entry))
        ++count;
    return count;
}

// Armed for the first entry, or out of the queue without one.
void CItemTimer::IRearm() {
    if (const Entry* const first = m_list.Head())
        AgentTimerReschedule(this, first->due);
    else if (IsLinked())
        AgentListRemoveAt(m_queue, m_queueIndex);
}

void CItemTimer::IUnlinkEntry(Entry* entry) {
    const bool wasFirst = entry == m_list.Head();
    m_list.Unlink(entry);
    if (wasFirst)
        IRearm();
}

void CItemTimer::AddEntry(void* object, uint32_t delay, uint32_t value) {
    if (!delay) {
        OnEntryDue(object, value);
        return;
    }
    Entry* const entry = new Entry{AgentGetTime() + delay, object, value, {}};
    // Due times compare across the clock's wrap.
    Entry* next = m_list.Head();
    while (next && (int32_t)(next->due - entry->due) < 0)
        next = m_list.Next(next);
    m_list.Link(entry, LIST_LINK_BEFORE, next);
    if (entry == m_list.Head())
        AgentTimerReschedule(this, entry->due);
}

void CItemTimer::OnTimer() {
    Entry* const node = m_list.Head();
    ASSERT(node);
    IUnlinkEntry(node);
    void* const object = node->object;
    const uint32_t value = node->value;
    // The entry goes before the call, which may destroy this timer.
    delete node;
    OnEntryDue(object, value);
}

void CItemTimer::Cancel(void* object) {
    Entry* entry = m_list.Head();
    while (entry && entry->object != object)
        entry = m_list.Next(entry);
    if (!entry)
        return;
    IUnlinkEntry(entry);
    const uint32_t value = entry->value;
    delete entry;
    OnEntryCancelled(object, value);
}

void CItemTimer::Destroy() {
    while (Entry* const entry = m_list.Head()) {
        m_list.Unlink(entry);
        void* const object = entry->object;
        const uint32_t value = entry->value;
        delete entry;
        OnEntryCancelled(object, value);
    }
    delete this;
}

// Reservations -------------------------------------------------------------------------------

CItemAssignment::CItemAssignment(ItemId itemId) {
    m_node.itemId = itemId;
    m_node.owner = this;
    IItemCliGetContext()->assignTable.Insert(&m_node, HashDword(itemId));
}

// The node's link takes it out of the table as it goes.
CItemAssignment::~CItemAssignment() = default;

CItemAssignment* IItemCliAssignmentFind(ItemId itemId) {
    ItemCliAssignNode* const node = IItemCliGetContext()->assignTable.Find(
        HashDword(itemId), [&](const ItemCliAssignNode& candidate) { return candidate.itemId == itemId; });
    return node ? node->owner : nullptr;
}

void CItemAssignment::OnEntryDue(void* object, uint32_t) {
    CItem* const item = IItemCliFind(m_node.itemId);
    ASSERT(item);
    ASSERT(item->IsAssigned());
    if (item->agentId)
        AvItemSetOwner(item->agentId, 0);
    item->detailFlags &= ~ItemClient::ITEM_DETAIL_ASSIGNED;
    Cancel(object);
    Destroy();
}

void ItemCliAssign(uint32_t milliseconds, uint32_t owner, ItemId itemId) {
    CItemAssignment* assignment = IItemCliAssignmentFind(itemId);
    if (!assignment)
        assignment = new CItemAssignment(itemId);
    // An entry due at once ends the reservation inside AddEntry, record and
    // all: the owner is stored first and the record not touched after.
    assignment->m_owner = owner;
    assignment->AddEntry(nullptr, milliseconds, 0);
}

void ItemCliUnassign(ItemId itemId) {
    CItem* const item = IItemCliFind(itemId);
    ASSERT(item);
    if (!item->IsAssigned())
        return;
    if (CItemAssignment* const assignment = IItemCliAssignmentFind(itemId))
        assignment->Destroy();
    if (item->agentId)
        AvItemSetOwner(item->agentId, 0);
    item->detailFlags &= ~ItemClient::ITEM_DETAIL_ASSIGNED;
}

void IItemCliAssignTableClear(ItemCliContext* context) {
    while (ItemCliAssignNode* const node = context->assignTable.Head())
        node->owner->Destroy();
}

namespace {

// Milliseconds of a reservation: a duration below zero or no number is
// over at once, one longer than the agent timers reach is held to them.
uint32_t IReservationMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!std::isfinite(ms) || ms < 0.0f)
        return 0;
    if (ms >= (float)ITEM_ASSIGN_MS_MAX)
        return ITEM_ASSIGN_MS_MAX;
    return MathRoundUnsigned(ms);
}

} // namespace

void ItemCliItemReserve(ItemId itemId, uint32_t owner, float seconds) {
    CItem* const item = IItemCliFind(itemId);
    ASSERT(item);
    ASSERT(item->IsDetailHigh());
    if (item->IsAssigned())
        ItemCliUnassign(itemId);
    item->detailFlags |= ItemClient::ITEM_DETAIL_ASSIGNED;
    ItemCliAssign(IReservationMs(seconds), owner, itemId);
    // A ground item already in the world shows its owner now; one whose
    // agent comes later shows it at its creation.
    if (item->IsAssigned() && item->agentId)
        AvItemSetOwner(item->agentId, owner);
}

void ItemCliItemPickUp(ItemId itemId, AgentId agent) {
    CItem* const item = IItemCliFind(itemId);
    ASSERT(item);
    ItemCliUnassign(itemId);
    item->data.flags &= ~ITEM_FLAG_ON_GROUND;
    if (item->agentId)
        AvItemUpdate(item->agentId, agent);
}

const char* ItemCliApplyReserve(ItemId itemId, uint32_t owner, float seconds) {
    const CItem* const item = IItemCliFind(itemId);
    if (!item)
        return "item";
    if (!item->IsDetailHigh())
        return "item->IsDetailHigh()";
    ItemCliItemReserve(itemId, owner, seconds);
    return nullptr;
}

const char* ItemCliApplyPickUp(ItemId itemId, AgentId agent) {
    if (!IItemCliFind(itemId))
        return "item";
    ItemCliItemPickUp(itemId, agent);
    return nullptr;
}

// Item agents --------------------------------------------------------------------------------

namespace {

struct ItemCliAgentRec {
    AgentId agentId;
    ItemId itemId;
};

void INotifyNothing(const AgentNotify&) {}

void IAgentEvent(const AgentNotify& notify) {
    ItemCliAgentRec* const record = static_cast<ItemCliAgentRec*>(notify.targetObject);
    ASSERT(record);
    CItem* const item = IItemCliFind(record->itemId);
    switch (notify.code) {
    case AgentNotify::NOTIFY_CREATE:
        record->agentId = notify.targetAgent;
        // The item may have gone since the factory ran: outside any handler
        // nothing can be refused, so the step is skipped.
        if (!item) {
            LogPrintA(2, "Item agent %u: item %u is not known", notify.targetAgent, record->itemId);
            return;
        }
        item->agentId = notify.targetAgent;
        AvCreateItem(notify.targetAgent, record->itemId);
        if (item->IsAssigned()) {
            const CItemAssignment* const ptr = IItemCliAssignmentFind(record->itemId);
            ASSERT(ptr);
            AvItemSetOwner(notify.targetAgent, ptr->m_owner);
        }
        break;
    case AgentNotify::NOTIFY_REMOVE:
        if (item && item->agentId == record->agentId)
            item->agentId = 0;
        AvDestroyItem(notify.targetAgent);
        delete record;
        break;
    default:
        break;
    }
}

} // namespace

void ItemCliAgentCreate(AgentId agent, uint32_t itemId, uint32_t serverData, AgentNotifyProc* notify,
                        void** object) {
    ASSERT(notify);
    ASSERT(object);
    // The agent system names the item; a word from the server or an item
    // never described is a contradiction no handler can refuse here.
    if (serverData || !IItemCliFind(itemId)) {
        LogPrintA(2, "Item agent %u: !serverData && item fails (item %u, data %u)", agent, itemId,
                  serverData);
        *object = nullptr;
        *notify = INotifyNothing;
        return;
    }
    *object = new ItemCliAgentRec{0, itemId};
    *notify = IAgentEvent;
}
