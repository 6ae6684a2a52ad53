// The open small streams of a read-only archive: their content in words of
// the engine's index, each its own lock, or by unique stream id in stripes
// of open addressing, each under a spin lock.

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/exe/exefileint.h"

#include <atomic>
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

constexpr uintptr_t WORD_LOCKED = 1;

// Takes the lock of a stream's word: its low bit, which no content's address
// has. The value is what the word holds, 0 or a content.
uintptr_t ILockWord(uintptr_t* word) {
    std::atomic_ref<uintptr_t> ref(*word);
    for (unsigned spin = 0;;) {
        uintptr_t value = ref.load(std::memory_order_relaxed);
        if (!(value & WORD_LOCKED) &&
            ref.compare_exchange_weak(value, value | WORD_LOCKED, std::memory_order_acquire,
                                      std::memory_order_relaxed))
            return value;
        SpinPause(&spin);
    }
}

void IUnlockWord(uintptr_t* word, uintptr_t value) {
    ASSERT(!(value & WORD_LOCKED));
    std::atomic_ref<uintptr_t>(*word).store(value, std::memory_order_release);
}

CExeFileBuffer* IContentIn(uintptr_t value) {
    static_assert(alignof(CExeFileBuffer) > WORD_LOCKED, "a content's address leaves the lock bit free");
    return reinterpret_cast<CExeFileBuffer*>(value);
}

// One more open of a content, under the lock of its word or stripe.
void IShareContent(CExeFileBuffer* content) {
    ++content->m_openCount;
    content->IncRef();
}

// "File 0x..:0x..\r\n" for content, when it fits.
void IDescribeContent(const CExeFileBuffer* content, char text[], size_t bytes, size_t* used) {
    if (*used + 32 >= bytes)
        return;
    const int wrote =
        snprintf(text + *used, bytes - *used, "File 0x%x:0x%x\r\n", content->m_fileId, content->m_stream);
    if (wrote > 0)
        *used += (size_t)wrote;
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

CExeFileBuffer* CExeOpenTable::Share(uint32_t streamId, uintptr_t* word) {
    if (word) {
        // Most opens find their stream closed: they read it without taking
        // the word's lock, and one that meanwhile entered is shared by
        // EnterOrShare all the same.
        if (!std::atomic_ref<uintptr_t>(*word).load(std::memory_order_relaxed))
            return nullptr;
        const uintptr_t value = ILockWord(word);
        CExeFileBuffer* const content = IContentIn(value);
        if (content)
            IShareContent(content);
        IUnlockWord(word, value);
        return content;
    }
    Stripe* const stripe = StripeOf(this, streamId);
    CSpinLockHold hold(stripe->lock);
    const uint32_t at = Find(*stripe, streamId);
    if (at == stripe->slots.Count())
        return nullptr;
    CExeFileBuffer* const content = stripe->slots[at].content;
    IShareContent(content);
    return content;
}

void CExeOpenTable::Hold(CExeFileBuffer* content, uint32_t streamId) {
    content->m_streamId = streamId;
    content->m_openCount = 1;
    const uint32_t holder = ThreadTurn() % HOLDERS;
    content->m_holder = holder;
    // Only the opener of the holder's first content can find it at 0: every
    // other content it counts is open until its own opener has returned.
    if (!m_holders[holder].contents.fetch_add(1, std::memory_order_acq_rel))
        ExeFileRetainArchive(m_owner);
}

void CExeOpenTable::Unhold(uint32_t holder) {
    CExeArchiveFile* const owner = m_owner;
    if (m_holders[holder].contents.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ExeFileReleaseArchive(owner);
}

// Enters content under the word's lock, or shares what another open entered
// first: the content the open holds, with its reference.
CExeFileBuffer* CExeOpenTable::EnterWord(uint32_t streamId, uintptr_t* word, CExeFileBuffer* content) {
    const uintptr_t value = ILockWord(word);
    if (CExeFileBuffer* const shared = IContentIn(value)) {
        IShareContent(shared);
        IUnlockWord(word, value);
        return shared;
    }
    Hold(content, streamId);
    content->m_openWord = word;
    IUnlockWord(word, (uintptr_t)content);
    return content;
}

CExeFileBuffer* CExeOpenTable::EnterStripe(uint32_t streamId, CExeFileBuffer* content) {
    Stripe* const stripe = StripeOf(this, streamId);
    CSpinLockHold hold(stripe->lock);
    const uint32_t at = Find(*stripe, streamId);
    if (at < stripe->slots.Count()) {
        CExeFileBuffer* const shared = stripe->slots[at].content;
        IShareContent(shared);
        return shared;
    }
    Hold(content, streamId);
    Insert(stripe, streamId, content);
    return content;
}

CExeFileBuffer* CExeOpenTable::EnterOrShare(uint32_t streamId, uintptr_t* word, CExeFileBuffer* content) {
    ASSERT(!content->m_openCount);
    CExeFileBuffer* const entered =
        word ? EnterWord(streamId, word, content) : EnterStripe(streamId, content);
    if (entered != content)
        IExeFileBufferRelease(content);
    return entered;
}

void CExeOpenTable::Close(CExeFileBuffer* content) {
    ASSERT(content->m_streamId);
    const uint32_t holder = content->m_holder;
    bool left = false;
    if (uintptr_t* const word = content->m_openWord) {
        const uintptr_t value = ILockWord(word);
        ASSERT(IContentIn(value) == content && content->m_openCount);
        left = !--content->m_openCount;
        IUnlockWord(word, left ? 0 : value);
    } else {
        Stripe* const stripe = StripeOf(this, content->m_streamId);
        CSpinLockHold hold(stripe->lock);
        ASSERT(content->m_openCount);
        if (!--content->m_openCount) {
            const uint32_t at = Find(*stripe, content->m_streamId);
            ASSERT(at < stripe->slots.Count() && stripe->slots[at].content == content);
            Remove(stripe, at);
            left = true;
        }
    }
    IExeFileBufferRelease(content);
    // The holder goes last: it may hold the archive's last reference, and
    // the table goes with the archive.
    if (left)
        Unhold(holder);
}

bool CExeOpenTable::IsEmpty() {
    for (const Holder& holder : m_holders) {
        if (holder.contents.load())
            return false;
    }
    for (Stripe& stripe : m_stripes) {
        CSpinLockHold hold(stripe.lock);
        if (stripe.count)
            return false;
    }
    return true;
}

void CExeOpenTable::Describe(char text[], size_t bytes, size_t* used) {
    CExeArchive* const engine = m_owner->m_archiveMgr;
    const uint32_t wordCount = engine ? ExeArchiveOpenWordCount(engine) : 0;
    for (uint32_t index = 0; index < wordCount; ++index) {
        uintptr_t* const word = ExeArchiveOpenWordAt(engine, index);
        if (!word)
            continue;
        const uintptr_t value = ILockWord(word);
        if (value)
            IDescribeContent(IContentIn(value), text, bytes, used);
        IUnlockWord(word, value);
    }
    for (Stripe& stripe : m_stripes) {
        CSpinLockHold hold(stripe.lock);
        for (const Slot& slot : stripe.slots) {
            if (slot.streamId)
                IDescribeContent(slot.content, text, bytes, used);
        }
    }
}
