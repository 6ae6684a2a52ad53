// The open small streams of a read-only archive: their content by unique
// stream id, in stripes of open addressing, each under a spin lock.

#include "base/os/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/exe/exefileint.h"

#include <cstdio>
#include <utility>

namespace {

constexpr uint32_t SLOTS_MIN = 16;
// Fibonacci hashing: stream ids that follow one another land far apart.
constexpr uint32_t HASH_FACTOR = 0x9E3779B1u;

uint32_t IHome(uint32_t streamId, uint32_t mask) {
    const uint32_t hash = streamId * HASH_FACTOR;
    return (hash ^ (hash >> 16)) & mask;
}

// Whether slot at lies on the probe path from home to end (end excluded),
// going round the table.
bool IIsBetween(uint32_t home, uint32_t at, uint32_t end) {
    return home <= end ? home <= at && at < end : home <= at || at < end;
}

} // namespace

CExeOpenTable::~CExeOpenTable() {
    ASSERT(IsEmpty());
}

CExeOpenTable::Stripe* CExeOpenTable::StripeOf(CExeOpenTable* table, uint32_t streamId) {
    return &table->m_stripes[streamId % STRIPES];
}

// The slot of the stream, or the slot count when it is absent.
uint32_t CExeOpenTable::Find(const Stripe& stripe, uint32_t streamId) {
    const uint32_t slotCount = stripe.slots.Count();
    if (!slotCount)
        return 0;
    const uint32_t mask = slotCount - 1;
    for (uint32_t at = IHome(streamId, mask);; at = (at + 1) & mask) {
        if (stripe.slots[at].streamId == streamId)
            return at;
        if (!stripe.slots[at].streamId)
            return slotCount;
    }
}

void CExeOpenTable::Insert(Stripe* stripe, uint32_t streamId, CExeFileBuffer* content) {
    ASSERT(streamId);
    if (2 * (stripe->count + 1) > stripe->slots.Count()) {
        // Doubles the slots and enters again what the old ones held.
        TFixedArray<Slot> old(std::move(stripe->slots));
        const uint32_t slotCount = old.Count() ? 2 * old.Count() : SLOTS_MIN;
        stripe->slots.SetCountExact(slotCount);
        stripe->slots.Zero(0, slotCount);
        stripe->count = 0;
        for (const Slot& slot : old) {
            if (slot.streamId)
                Insert(stripe, slot.streamId, slot.content);
        }
    }
    const uint32_t mask = stripe->slots.Count() - 1;
    uint32_t at = IHome(streamId, mask);
    while (stripe->slots[at].streamId)
        at = (at + 1) & mask;
    stripe->slots[at] = Slot{streamId, content};
    ++stripe->count;
}

// Empties the slot and moves up the slots after it whose probe path ran
// through it, so that every lookup still meets its stream before an empty
// slot.
void CExeOpenTable::Remove(Stripe* stripe, uint32_t index) {
    const uint32_t mask = stripe->slots.Count() - 1;
    uint32_t hole = index;
    for (uint32_t at = (hole + 1) & mask; stripe->slots[at].streamId; at = (at + 1) & mask) {
        const uint32_t home = IHome(stripe->slots[at].streamId, mask);
        if (IIsBetween(home, hole, at)) {
            stripe->slots[hole] = stripe->slots[at];
            hole = at;
        }
    }
    stripe->slots[hole] = Slot{0, nullptr};
    --stripe->count;
}

CExeFileBuffer* CExeOpenTable::Share(uint32_t streamId) {
    Stripe* const stripe = StripeOf(this, streamId);
    CSpinLockHold hold(stripe->lock);
    const uint32_t at = Find(*stripe, streamId);
    if (at == stripe->slots.Count())
        return nullptr;
    CExeFileBuffer* const content = stripe->slots[at].content;
    ++content->m_openCount;
    content->IncRef();
    return content;
}

// The first stream of a stripe takes the stripe's reference on the archive,
// under the stripe's lock: the opener's own reference on the archive keeps
// it alive meanwhile.
void CExeOpenTable::Enter(Stripe* stripe, uint32_t streamId, CExeFileBuffer* content) {
    if (!stripe->count)
        ExeFileRetainArchive(m_owner);
    content->m_streamId = streamId;
    content->m_openCount = 1;
    Insert(stripe, streamId, content);
}

CExeFileBuffer* CExeOpenTable::EnterOrShare(uint32_t streamId, CExeFileBuffer* content) {
    ASSERT(!content->m_openCount);
    Stripe* const stripe = StripeOf(this, streamId);
    CExeFileBuffer* shared = nullptr;
    {
        CSpinLockHold hold(stripe->lock);
        const uint32_t at = Find(*stripe, streamId);
        if (at == stripe->slots.Count()) {
            Enter(stripe, streamId, content);
            return content;
        }
        shared = stripe->slots[at].content;
        ++shared->m_openCount;
        shared->IncRef();
    }
    IExeFileBufferRelease(content);
    return shared;
}

void CExeOpenTable::Close(CExeFileBuffer* content) {
    ASSERT(content->m_streamId);
    Stripe* const stripe = StripeOf(this, content->m_streamId);
    bool emptied = false;
    {
        CSpinLockHold hold(stripe->lock);
        ASSERT(content->m_openCount);
        if (!--content->m_openCount) {
            const uint32_t at = Find(*stripe, content->m_streamId);
            ASSERT(at < stripe->slots.Count() && stripe->slots[at].content == content);
            Remove(stripe, at);
            emptied = !stripe->count;
        }
    }
    IExeFileBufferRelease(content);
    // The stripe's reference goes last: it may be the archive's last, and
    // the table goes with the archive.
    if (emptied)
        ExeFileReleaseArchive(m_owner);
}

bool CExeOpenTable::IsEmpty() {
    for (Stripe& stripe : m_stripes) {
        CSpinLockHold hold(stripe.lock);
        if (stripe.count)
            return false;
    }
    return true;
}

void CExeOpenTable::Describe(char text[], size_t bytes, size_t* used) {
    for (Stripe& stripe : m_stripes) {
        CSpinLockHold hold(stripe.lock);
        for (const Slot& slot : stripe.slots) {
            if (!slot.streamId || *used + 32 >= bytes)
                continue;
            const int wrote = snprintf(text + *used, bytes - *used, "File 0x%x:0x%x\r\n",
                                       slot.content->m_fileId, slot.content->m_stream);
            if (wrote > 0)
                *used += (size_t)wrote;
        }
    }
}
