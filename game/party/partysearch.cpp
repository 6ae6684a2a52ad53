// The party search's table, its queries and requests, and the handlers of
// the server's search messages.
//
// Server values. A request message (474, 475) naming an absent entry may
// come after the entry was removed, so it is ignored; but removing an entry
// that is not there (478), or changing one outside the table (479, 480),
// contradicts what the server said before: refused, and nothing changes. So
// is an entry id the table will not grow to.
#include "game/party/partycliint.h"
#include "game/party/partysearch.h"

#include "engine/frame/frtree.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

PartySearch* ISearch() {
    return &IPartyCliGetContext()->m_search;
}

// Gives null both for an id past the end and for an empty slot. Handlers that must tell the two
// apart test the bound themselves.
PartyCliSearchEntry* IEntry(const PartySearch* search, uint32_t searchId) {
    return searchId < search->entries.Count() ? search->entries[searchId] : nullptr;
}

void IBroadcastWord(uint32_t msgId, uint32_t value) {
    const uint32_t words[] = {value};
    FrameBroadcast(msgId, words, nullptr);
}

// The payload points at the entry in the table itself, so listeners read its new values; the mask
// tells them which ones to look at.
void IBroadcastChanged(const PartyCliSearchEntry* entry, uint32_t mask) {
    const PartyCliSearchChangedMsg payload = {entry, mask};
    FrameBroadcast(UI_MSG_PARTY_SEARCH_CHANGED, &payload, nullptr);
}

// Writes only when the bit is set, so clearing a request that was never recorded changes nothing.
void IClearBit(CBitArray* bits, uint32_t bit) {
    if (bits->BitTest(bit))
        bits->SetBits(bit, 1, 0);
}

template <class T>
void ISend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

bool IIsLeader() {
    return IPartyCliGetState()->m_flags & PARTY_FLAG_LEADER;
}

} // namespace

// The table owns its entries, so they are freed before the count drops, and pointers handed out by
// the queries are dead afterwards. The own id and the request bits are left as they were.
void IPartySearchClearEntries(PartySearch* search) {
    for (PartyCliSearchEntry* entry : search->entries)
        MemFree(entry);
    search->entries.SetCountExact(0);
}

uint32_t PartyCliSearchGetOwnId() {
    return ISearch()->ownSearchId;
}

const PartyCliSearchEntry* PartyCliSearchGetEntry(uint32_t searchId) {
    return IEntry(ISearch(), searchId);
}

// Start with a cursor of 0 and call until null. With slots null, A, null, B, the first call
// returns A and leaves the cursor at 2, the second returns B and leaves 4, the third returns null.
// As the cursor is an index, an entry removed between calls does not upset the walk.
const PartyCliSearchEntry* PartyCliSearchFind(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<PartyCliSearchEntry*>& entries = ISearch()->entries;
    for (uint32_t i = *cursor; i < entries.Count(); ++i) {
        if (entries[i]) {
            *cursor = i + 1;
            return entries[i];
        }
    }
    *cursor = entries.Count();
    return nullptr;
}

// Reads the bits that the server's messages set; sending a request does not touch them.
bool PartyCliSearchHasRequestFrom(uint32_t searchId) {
    return ISearch()->requestsIn.BitTest(searchId);
}

bool PartyCliSearchHasRequestTo(uint32_t searchId) {
    return ISearch()->requestsOut.BitTest(searchId);
}

void PartyCliSearchAdvertise(uint32_t type, const char16_t description[], uint32_t searchId) {
    if (!IIsLeader())
        return;
    // A missing description goes out as an empty one. The zeroed record keeps the rest of the text
    // field clear after a short description.
    PartyMsgSearchAdvertise record = {PARTY_MSG_SEARCH_ADVERTISE, type, {}, 0};
    StrCopy(record.description, description ? description : u"", PARTY_SEARCH_DESCRIPTION_CHARS);
    // An entry that is gone is no entry to advertise from.
    record.searchId = IEntry(ISearch(), searchId) ? searchId : 0;
    ISend(record);
}

void PartyCliSearchStop() {
    if (IIsLeader())
        ISend(PartyMsgEmpty{PARTY_MSG_SEARCH_STOP});
}

// Needs a present entry but not the leader's role. Nothing is marked here: the outgoing bit
// appears when the server's request-add message arrives.
void PartyCliSearchSendRequest(uint32_t searchId) {
    if (IEntry(ISearch(), searchId))
        ISend(PartyMsgValue{PARTY_MSG_SEARCH_REQUEST, searchId});
}

// The outgoing bit stays set until the server confirms with its remove message, so a query right
// after this call still reports the request.
void PartyCliSearchCancelRequest(uint32_t searchId) {
    if (IEntry(ISearch(), searchId))
        ISend(PartyMsgValue{PARTY_MSG_SEARCH_REQUEST_CANCEL, searchId});
}

void PartyCliSearchSetType(uint32_t type) {
    // An own id of 0 means that the player's party has no entry whose type could change, so
    // nothing is sent.
    if (ISearch()->ownSearchId)
        ISend(PartyMsgValue{PARTY_MSG_SEARCH_TYPE, type});
}

namespace {

// The own entry's side of a request between two present entries: the bit
// set that holds it and the other entry's id; null when neither is the own
// entry or either is absent.
CBitArray* IRequestSide(PartySearch* search, const PartyMsgPair& record, uint32_t* other) {
    if (!IEntry(search, record.first) || !IEntry(search, record.second))
        return nullptr;
    // The first id is the asking entry, the second the one asked. With own id 7, the pair 7, 3
    // gives requestsOut and other 3; the pair 3, 7 gives requestsIn and other 3; the pair 3, 5
    // concerns others and gives null. The other id is written only along with a set.
    if (record.first == search->ownSearchId) {
        *other = record.second;
        return &search->requestsOut;
    }
    if (record.second == search->ownSearchId) {
        *other = record.first;
        return &search->requestsIn;
    }
    return nullptr;
}

bool IOnRequestAdd(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_SEARCH_REQUEST_ADD);
    PartySearch* const search = ISearch();
    uint32_t other = 0;
    CBitArray* const bits = IRequestSide(search, record, &other);
    if (!bits)
        return true;
    // The bit is indexed by the other entry's id, since the own id is the same for the whole set.
    // A repeated message leaves the bit set and is broadcast again.
    bits->SetBit(other);
    // Comparing the returned address tells the direction without looking at the ids again.
    IBroadcastWord(bits == &search->requestsOut ? UI_MSG_PARTY_SEARCH_REQUEST_OUT
                                                : UI_MSG_PARTY_SEARCH_REQUEST_IN,
                   other);
    return true;
}

bool IOnRequestRemove(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_SEARCH_REQUEST_REMOVE);
    uint32_t other = 0;
    CBitArray* const bits = IRequestSide(ISearch(), record, &other);
    if (!bits)
        return true;
    // The broadcast below follows even when the bit was already clear, and it is the same for both
    // directions, so listeners must not infer the direction from it.
    IClearBit(bits, other);
    IBroadcastWord(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, other);
    return true;
}

bool IOnEntry(const void* message, void*) {
    const PartyMsgSearchEntry& record = MsgRecord<PartyMsgSearchEntry>(message, PARTY_MSG_SEARCH_ENTRY);
    // Must come before the table grows: the id sets its new size, and this bound is what limits
    // the memory one message can claim.
    if (record.searchId >= PARTY_SEARCH_IDS_MAX)
        MSG_HANDLER_REFUSE(message, "searchId < PARTY_SEARCH_IDS_MAX");
    TArray<PartyCliSearchEntry*>& entries = ISearch()->entries;
    // The old count is kept because SetCount replaces it, and the new slots need an explicit null,
    // the mark of an absent entry. With 3 slots and id 6, the table grows to 7 and slots 3 to 6
    // are cleared; slot 6 is then filled below.
    const uint32_t oldCount = entries.Count();
    if (record.searchId >= oldCount) {
        entries.SetCount(record.searchId + 1);
        for (uint32_t i = oldCount; i < entries.Count(); ++i)
            entries[i] = nullptr;
    }
    // An entry the server describes again keeps its place, so that the
    // screens' pointers to it stay good.
    PartyCliSearchEntry* entry = entries[record.searchId];
    // Noted before the allocation, since afterwards the pointer is set in both cases and could not
    // tell a new entry from an updated one.
    const bool added = !entry;
    if (added) {
        entry = static_cast<PartyCliSearchEntry*>(MEM_ALLOC(sizeof(PartyCliSearchEntry)));
        entries[record.searchId] = entry;
    }
    // Clears fresh memory, and for an entry described again also the old texts, so that no tail of
    // a longer name remains behind a shorter one.
    memset(entry, 0, sizeof(*entry));
    entry->searchId = record.searchId;
    entry->type = record.type;
    entry->flags = record.flags;
    entry->district = record.district;
    entry->region = record.region;
    entry->memberCount = record.memberCount;
    entry->count2 = record.count2;
    // Both copies are bounded by the constants that size the text fields in kEntry and must change
    // with them.
    StrCopy(entry->description, record.description, PARTY_SEARCH_DESCRIPTION_CHARS);
    StrCopy(entry->name, record.name, PARTY_SEARCH_NAME_CHARS);
    entry->value1 = record.value1;
    entry->value2 = record.value2;
    entry->value3 = record.value3;
    entry->sortKey = record.sortKey;
    // Announced last, when the entry is complete, because listeners receive the pointer itself. An
    // update is reported as changed in full, without comparing old and new values.
    if (added) {
        const PartyCliSearchAddedMsg payload = {entry};
        FrameBroadcast(UI_MSG_PARTY_SEARCH_ADDED, &payload, nullptr);
    } else {
        IBroadcastChanged(entry, PARTY_SEARCH_CHANGED_ALL);
    }
    return true;
}

bool IOnOwnId(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_SEARCH_OWN_ID);
    PartySearch* const search = ISearch();
    // The request bits are relative to the own entry, so under a new id they would describe
    // requests of the old one. Both sets are emptied before the broadcast, and a listener that
    // queries them sees none.
    search->ownSearchId = record.value;
    search->requestsOut.Clear();
    search->requestsIn.Clear();
    IBroadcastWord(UI_MSG_PARTY_SEARCH_OWN_ID, record.value);
    return true;
}

bool IOnEntryRemove(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_SEARCH_ENTRY_REMOVE);
    PartySearch* const search = ISearch();
    PartyCliSearchEntry* const entry = IEntry(search, record.value);
    if (!entry)
        MSG_HANDLER_REFUSE(message, "party");
    // The end of a request is announced while the entry still exists, so listeners can still look
    // it up. A bit left set would pass to whatever entry takes this id later. One broadcast serves
    // even if both directions were set.
    if (search->requestsOut.BitTest(record.value) || search->requestsIn.BitTest(record.value)) {
        IClearBit(&search->requestsOut, record.value);
        IClearBit(&search->requestsIn, record.value);
        IBroadcastWord(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, record.value);
    }
    MemFree(entry);
    // The slot is emptied but the table does not shrink, since ids are indexes and the other
    // entries must keep theirs. It happens before the last broadcast, so a lookup from there finds
    // null and not freed memory.
    search->entries[record.value] = nullptr;
    IBroadcastWord(UI_MSG_PARTY_SEARCH_REMOVED, record.value);
    return true;
}

bool IOnCounts(const void* message, void*) {
    const PartyMsgTriple& record = MsgRecord<PartyMsgTriple>(message, PARTY_MSG_SEARCH_COUNTS);
    const PartySearch* const search = ISearch();
    // Past the end is refused, an empty slot is ignored. With 5 slots, id 5 is refused, while id 4
    // with a null slot returns true and changes nothing.
    if (record.first >= search->entries.Count())
        MSG_HANDLER_REFUSE(message, "index < m_count");
    PartyCliSearchEntry* const entry = search->entries[record.first];
    if (!entry)
        return true;
    entry->memberCount = record.second;
    entry->count2 = record.third;
    // Sent even if both counts are what they were, unlike the type and flags message, which
    // compares first.
    IBroadcastChanged(entry, PARTY_SEARCH_CHANGED_COUNTS);
    return true;
}

bool IOnTypeFlags(const void* message, void*) {
    const PartyMsgTriple& record = MsgRecord<PartyMsgTriple>(message, PARTY_MSG_SEARCH_TYPE_FLAGS);
    const PartySearch* const search = ISearch();
    if (record.first >= search->entries.Count())
        MSG_HANDLER_REFUSE(message, "index < m_count");
    PartyCliSearchEntry* const entry = search->entries[record.first];
    if (!entry)
        return true;
    // The mask must be built before the values are overwritten. Type going from 1 to 2 with the
    // same flags gives only PARTY_SEARCH_CHANGED_TYPE; a message repeating both values leaves 0,
    // and nothing is broadcast.
    uint32_t mask = 0;
    if (entry->type != record.second)
        mask |= PARTY_SEARCH_CHANGED_TYPE;
    if (entry->flags != record.third)
        mask |= PARTY_SEARCH_CHANGED_FLAGS;
    entry->type = record.second;
    entry->flags = record.third;
    if (mask)
        IBroadcastChanged(entry, mask);
    return true;
}

constexpr MsgField U8 = MSG_FIELD_INT8;
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField U32 = MSG_FIELD_U32;

const MsgField kAdvertise[] = {PARTY_MSG_SEARCH_ADVERTISE, U8, MsgFieldWstr(PARTY_SEARCH_DESCRIPTION_CHARS),
                               U16};
const MsgField kStop[] = {PARTY_MSG_SEARCH_STOP};
const MsgField kRequest[] = {PARTY_MSG_SEARCH_REQUEST, U16};
const MsgField kRequestCancel[] = {PARTY_MSG_SEARCH_REQUEST_CANCEL, U16};
const MsgField kType[] = {PARTY_MSG_SEARCH_TYPE, U8};

const MsgField kRequestAdd[] = {PARTY_MSG_SEARCH_REQUEST_ADD, U16, U16};
const MsgField kRequestRemove[] = {PARTY_MSG_SEARCH_REQUEST_REMOVE, U16, U16};
// The order and widths must follow PartyMsgSearchEntry, which IOnEntry reads the unpacked message
// through.
const MsgField kEntry[] = {PARTY_MSG_SEARCH_ENTRY,
                           U16,
                           U16,
                           U8,
                           U8,
                           U8,
                           U8,
                           U8,
                           MsgFieldWstr(PARTY_SEARCH_DESCRIPTION_CHARS),
                           MsgFieldWstr(PARTY_SEARCH_NAME_CHARS),
                           U8,
                           U8,
                           U8,
                           U32};
const MsgField kOwnId[] = {PARTY_MSG_SEARCH_OWN_ID, U16};
const MsgField kEntryRemove[] = {PARTY_MSG_SEARCH_ENTRY_REMOVE, U16};
// This message and the next have the same shape, an entry id and two small values, so both
// handlers read them as PartyMsgTriple, with the id in first.
const MsgField kCounts[] = {PARTY_MSG_SEARCH_COUNTS, U16, U8, U8};
const MsgField kTypeFlags[] = {PARTY_MSG_SEARCH_TYPE_FLAGS, U16, U8, U8};

const MsgSendEntry kSend[] = {
    MsgSend(kAdvertise), MsgSend(kStop), MsgSend(kRequest), MsgSend(kRequestCancel), MsgSend(kType),
};

// Pairs a field table with its handler. The id opening the table must be the one the handler
// passes to MsgRecord, so a handler moved to another table needs both changed.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kRequestAdd, IOnRequestAdd),
    MsgRecv(kRequestRemove, IOnRequestRemove),
    MsgRecv(kEntry, IOnEntry),
    MsgRecv(kOwnId, IOnOwnId),
    MsgRecv(kEntryRemove, IOnEntryRemove),
    MsgRecv(kCounts, IOnCounts),
    MsgRecv(kTypeFlags, IOnTypeFlags),
};

// Must stay below both tables, which have to be initialised before the lambda hands them over. The
// search registers its own sends and receives on the game protocol, apart from the party's
// requests.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
