// The item timer: a timed object of the agent system that keeps a list of
// due entries sorted by due time, earliest first, and arms its one agent
// timer for the first. The ground items' reservations are item timers.
#pragma once

#include "game/item/itemcliint.h"

#include "engine/agent/agent.h"

#include "base/rtl/core/list.h"

#include <cstdint>

class CItemTimer : public CAgentTimedObject {
public:
    CItemTimer() = default;
    // No entry may be left: Destroy cancels them first.
    ~CItemTimer() override;

    // Called when the armed time is reached: the first entry is due.
    void OnTimer() override;
    // The entry came due; the object may destroy itself here.
    virtual void OnEntryDue(void* object, uint32_t value) = 0;
    virtual void OnEntryCancelled(void* object, uint32_t value);

    // An entry due delay milliseconds from now on the agent clock, before
    // every entry due at the same time; a delay of 0 is due at once and
    // stores nothing.
    void AddEntry(void* object, uint32_t delay, uint32_t value);
    // Removes the first entry of the object, when there is one.
    void Cancel(void* object);
    // Cancels every entry in order, then deletes the object.
    void Destroy();

    uint32_t EntryCount() const;

private:
    struct Entry {
        uint32_t due;
        void* object;
        uint32_t value;
        TLink link;
    };
    void IRearm();
    void IUnlinkEntry(Entry* entry);

    LIST_DECLARE(Entry, link) m_list;
};

// A ground item reserved for an owner: one record per item in the context's
// assignment table, ending the reservation when its entry comes due.
class CItemAssignment final : public CItemTimer {
public:
    explicit CItemAssignment(ItemId itemId);
    ~CItemAssignment() override;
    void OnEntryDue(void* object, uint32_t value) override;

    ItemCliAssignNode m_node;
    uint32_t m_owner = 0;
};

// The item agents' factory: the class value is the item's id.
void ItemCliAgentCreate(AgentId agent, uint32_t itemId, uint32_t serverData, AgentNotifyProc* notify,
                        void** object);
