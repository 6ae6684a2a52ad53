// Token tables: open addressing with linear probing in two slot arrays of
// the same power-of-two size, one by word hash and one by id.

#include "base/services/token.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

// Works in two passes, because the hash of a word depends on the length of the shortest one, which
// is known only after all have been measured.
void CTokenTable::Init(uint32_t count, const TokenDef tokens[]) {
    ASSERT(count);
    ASSERT(tokens);
    m_hashLength = 0xFFFFFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(tokens[i].text);
        const uint32_t length = StrLen(tokens[i].text);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    // An empty word would bring the length to 0, which the lookups take as the sign of a table
    // without Init.
    ASSERT(m_hashLength);

    // Twice the words, rounded up to a power of two: a probe always meets
    // a free slot.
    uint64_t slots = 1;
    // Three words need 6 slots and get 8, with mask 7. The 64-bit product cannot overflow for any
    // count.
    while (slots < 2ull * count)
        slots <<= 1;
    // The next power of two would become 0 when cast to 32 bits.
    ASSERT(slots <= 0x80000000ull);
    m_slotMask = (uint32_t)slots - 1;
    m_wordSlots.SetCountExact((uint32_t)slots);
    m_idSlots.SetCountExact((uint32_t)slots);
    for (uint32_t i = 0; i < (uint32_t)slots; ++i) {
        // A null text marks a free slot and ends a probe.
        m_wordSlots[i] = WordSlot{nullptr, -1, 0, 0};
        m_idSlots[i] = IdSlot{nullptr, -1};
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hash = StrHashI(tokens[i].text, m_hashLength);
        uint32_t slot = hash & m_slotMask;
        // Duplicates are not rejected: the later one lands further along the run, so lookups
        // return the earlier.
        while (m_wordSlots[slot].text)
            slot = (slot + 1) & m_slotMask;
        m_wordSlots[slot] = WordSlot{tokens[i].text, tokens[i].id, hash, StrLen(tokens[i].text)};

        // The cast gives negative ids a valid slot too: -1 starts at the last one.
        slot = (uint32_t)tokens[i].id & m_slotMask;
        while (m_idSlots[slot].text)
            slot = (slot + 1) & m_slotMask;
        m_idSlots[slot] = IdSlot{tokens[i].text, tokens[i].id};
    }
}

const CTokenTable::WordSlot* CTokenTable::Probe(const char16_t text[], bool whole) const {
    ASSERT(m_hashLength);
    ASSERT(text);
    const uint32_t hash = StrHashI(text, m_hashLength);
    for (uint32_t slot = hash & m_slotMask; m_wordSlots[slot].text; slot = (slot + 1) & m_slotMask) {
        const WordSlot& word = m_wordSlots[slot];
        // Slots are shared by different hashes, and equal hashes by words that differ after
        // m_hashLength units, so the text is compared as well.
        if (word.hash != hash)
            continue;
        // A text shorter than the word differs at its terminator.
        if (whole ? !StrCmpI(word.text, text) : !StrCmpI(word.text, text, word.length))
            return &word;
    }
    return nullptr;
}

bool CTokenTable::Find(const char16_t text[], int32_t* id) const {
    ASSERT(id);
    const WordSlot* const word = Probe(text, true);
    *id = word ? word->id : -1;
    return word != nullptr;
}

bool CTokenTable::FindPrefix(const char16_t** text, int32_t* id) const {
    ASSERT(text);
    ASSERT(id);
    // Probe gets a copy of the pointer, so *text moves only on a match.
    const WordSlot* const word = Probe(*text, false);
    *id = word ? word->id : -1;
    if (!word)
        return false;
    *text += word->length;
    return true;
}

const char16_t* CTokenTable::FindText(int32_t id) const {
    ASSERT(m_hashLength);
    for (uint32_t slot = (uint32_t)id & m_slotMask; m_idSlots[slot].text; slot = (slot + 1) & m_slotMask) {
        if (m_idSlots[slot].id == id)
            return m_idSlots[slot].text;
    }
    return nullptr;
}
