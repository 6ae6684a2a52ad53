// The friend table: the entries by id, the free ids, the counts per
// category and the three indexes (character name, friend name, guid), kept
// in step by the few functions that add, remove and re-key an entry.
#include "game/friend/friendint.h"
#include "game/friend/friendseam.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Built on first use, whichever static initialiser or call comes first, and
// destroyed at exit before the allocator's leak report.
struct TableHolder {
    TableHolder() { IFriendGetTable(); }
};
TableHolder s_tableHolder;

uint32_t INameHash(const char16_t name[]) {
    return StrHash(name);
}

uint32_t IGuidHash(const uint8_t guid[FRIEND_GUID_BYTES]) {
    return HashBytes(guid, FRIEND_GUID_BYTES);
}

// The key is hashed from the name as it stands now, so the name has to be written into the entry
// before this call; both a new entry and a renamed one come through here.
void ILinkCharacter(FriendTable& table, FriendRec* rec) {
    table.m_characterTable.Insert(rec, INameHash(rec->entry.characterName));
}

void ILinkFriend(FriendTable& table, FriendRec* rec) {
    table.m_friendTable.Insert(rec, INameHash(rec->entry.friendName));
}

// An entry with an all-zero guid stays out of this index, so entries whose guid is not known are
// not filed together under one key and a search for the zero guid finds none of them.
void ILinkGuid(FriendTable& table, FriendRec* rec) {
    if (!IFriendIsZeroGuid(rec->entry.guid))
        table.m_friendUserGuidTable.Insert(rec, IGuidHash(rec->entry.guid));
}

// The id freed last is used first; the array grows only when no id is free. With ids 1 to 3 in use
// and 2 freed, the next two calls give 2 and then 4. The slot stays null until the caller stores
// its record there.
uint32_t ITakeId(FriendTable& table) {
    if (table.m_freeId.Count())
        return table.m_freeId.Pop();
    return table.m_array.Add(nullptr);
}

uint32_t IEntryCount(const FriendTable& table) {
    // Slot 0 and the free ids are slots without an entry: 6 slots with 2 free ids make 6 - 1 - 2 =
    // 3 entries.
    return table.m_array.Count() - 1 - table.m_freeId.Count();
}

} // namespace

FriendTable::FriendTable() {
    // Slot 0 stays null for good, so 0 is never the id of an entry; the loops over the table start
    // at 1 for this reason.
    m_array.Add(nullptr);
}

FriendTable::~FriendTable() {
    for (uint32_t id = 1; id < m_array.Count(); ++id) {
        // The removal reaches this same object through IFriendGetTable, which works because the
        // members are destroyed only after this body ends. It empties the slot without shrinking
        // the array, so the loop bound holds.
        if (m_array[id])
            IFriendRemoveEntry(m_array[id]);
    }
    CheckEmpty();
}

void FriendTable::CheckEmpty() const {
    ASSERT(m_array.Count() == (1 + m_freeId.Count()));
    ASSERT(!m_characterTable.Head());
    ASSERT(!m_friendTable.Head());
    ASSERT(!m_friendUserGuidTable.Head());
    for (uint32_t index = 0; index < FRIEND_CATEGORIES; ++index)
        ASSERT(!m_categoryCount[index]);
}

FriendTable& IFriendGetTable() {
    static FriendTable s_table;
    return s_table;
}

bool IFriendIsZeroGuid(const uint8_t guid[FRIEND_GUID_BYTES]) {
    for (uint32_t i = 0; i < FRIEND_GUID_BYTES; ++i) {
        if (guid[i])
            return false;
    }
    return true;
}

void IFriendCopyName(char16_t dst[FRIEND_NAME_CHARS], const char16_t src[]) {
    uint32_t length = 0;
    // The length test comes first, so at most FRIEND_NAME_CHARS - 1 characters are read and a
    // longer name is cut there, leaving room for the terminator.
    while (length < FRIEND_NAME_CHARS - 1 && src[length])
        ++length;
    memcpy(dst, src, length * sizeof(char16_t));
    dst[length] = 0;
}

FriendRec* IFriendAddEntry(uint32_t category, uint32_t status, const uint8_t guid[FRIEND_GUID_BYTES],
                           const char16_t friendName[], const char16_t characterName[]) {
    ASSERT(category < FRIEND_CATEGORIES);
    FriendTable& table = IFriendGetTable();
    char16_t name[FRIEND_NAME_CHARS];
    // The search below needs the name in its stored, cut form; two long names that differ only
    // past the cut count as the same friend.
    IFriendCopyName(name, friendName);
    // An entry of the same friend name is replaced, not updated. Removing it before the limit
    // check lets a replacement succeed in a full list, and the new entry takes over the id just
    // freed. Pointers to the old entry are dead from here on.
    if (FriendRec* const same = IFriendFindByFriendName(name))
        IFriendRemoveEntry(same);
    if (IEntryCount(table) >= FRIEND_ENTRIES_MAX) {
        LogPrint(2, u"Friend: the list is full; %s is not added", name);
        return nullptr;
    }
    FriendRec* const rec = new FriendRec();
    FriendEntry& entry = rec->entry;
    entry.category = category;
    entry.status = status;
    memcpy(entry.guid, guid, FRIEND_GUID_BYTES);
    memcpy(entry.friendName, name, sizeof(name));
    IFriendCopyName(entry.characterName, characterName);
    // Without a character name the entry is filed under its friend name, so a search by character
    // name can still find it.
    if (!entry.characterName[0])
        memcpy(entry.characterName, name, sizeof(name));
    entry.friendId = ITakeId(table);
    table.m_array[entry.friendId] = rec;
    ++table.m_categoryCount[category];
    // The links come last because each hashes a field filled in above.
    ILinkFriend(table, rec);
    ILinkCharacter(table, rec);
    ILinkGuid(table, rec);
    return rec;
}

void IFriendRemoveEntry(FriendRec* rec) {
    FriendTable& table = IFriendGetTable();
    const uint32_t friendId = rec->entry.friendId;
    // The slot must still point back at this record, otherwise the id would be freed on behalf of
    // another entry.
    ASSERT(friendId < table.m_array.Count() && table.m_array[friendId] == rec);
    table.m_freeId.Add(friendId);
    table.m_array[friendId] = nullptr;
    ASSERT(table.m_categoryCount[rec->entry.category]);
    --table.m_categoryCount[rec->entry.category];
    table.m_characterTable.Remove(rec);
    table.m_friendTable.Remove(rec);
    table.m_friendUserGuidTable.Remove(rec);
    // The record goes last, since the indexes and the count above still read it. Entry pointers
    // handed out earlier for it end here, and its id may soon name another friend.
    delete rec;
}

// The entry is changed in place, so its id and pointers to it outlive the rename.
void IFriendSetFriendName(FriendRec* rec, const char16_t name[]) {
    IFriendCopyName(rec->entry.friendName, name);
    ILinkFriend(IFriendGetTable(), rec);
}

void IFriendSetCharacterName(FriendRec* rec, const char16_t name[]) {
    // An empty name leaves the present one, and its place in the index, untouched.
    if (!name[0])
        return;
    IFriendCopyName(rec->entry.characterName, name);
    ILinkCharacter(IFriendGetTable(), rec);
}

void IFriendSetGuid(FriendRec* rec, const uint8_t guid[FRIEND_GUID_BYTES]) {
    ASSERT(!IFriendIsZeroGuid(guid));
    FriendTable& table = IFriendGetTable();
    // The entry leaves the index while it still holds the old guid, so it is never filed under a
    // key that its bytes no longer match.
    table.m_friendUserGuidTable.Remove(rec);
    memcpy(rec->entry.guid, guid, FRIEND_GUID_BYTES);
    ILinkGuid(table, rec);
}

void IFriendSetCategory(FriendRec* rec, uint32_t category) {
    ASSERT(category < FRIEND_CATEGORIES);
    FriendTable& table = IFriendGetTable();
    // Setting the category it already has takes one off and puts it back, so the counts come out
    // unchanged.
    --table.m_categoryCount[rec->entry.category];
    rec->entry.category = category;
    ++table.m_categoryCount[category];
}

FriendRec* IFriendFindByFriendName(const char16_t name[]) {
    // The hash only narrows the search; the comparison decides, as different names can share a
    // hash. A name longer than the stored form matches nothing, so callers with raw input have to
    // cut it first, as IFriendAddEntry does.
    return IFriendGetTable().m_friendTable.Find(
        INameHash(name), [&](const FriendRec& rec) { return !StrCmp(rec.entry.friendName, name); });
}

FriendRec* IFriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]) {
    return IFriendGetTable().m_friendUserGuidTable.Find(IGuidHash(guid), [&](const FriendRec& rec) {
        return !memcmp(rec.entry.guid, guid, FRIEND_GUID_BYTES);
    });
}

// Recounts the entries slot by slot and holds the result against the counts kept along the way,
// then returns the number found.
uint32_t IFriendCheckTable() {
    const FriendTable& table = IFriendGetTable();
    uint32_t counts[FRIEND_CATEGORIES] = {};
    uint32_t entries = 0;
    for (uint32_t id = 1; id < table.m_array.Count(); ++id) {
        const FriendRec* const rec = table.m_array[id];
        if (!rec)
            continue;
        ASSERT(rec->entry.friendId == id);
        ++counts[rec->entry.category];
        ++entries;
    }
    ASSERT(table.m_array.Count() == (1 + entries + table.m_freeId.Count()));
    for (uint32_t index = 0; index < FRIEND_CATEGORIES; ++index)
        ASSERT(counts[index] == table.m_categoryCount[index]);
    if (!entries)
        table.CheckEmpty();
    return entries;
}

uint64_t IFriendGetStateDigest() {
    const FriendTable& table = IFriendGetTable();
    uint64_t digest = HASH_DIGEST_START;
    HashDigest(&digest, &table.m_ownStatus, sizeof(table.m_ownStatus));
    HashDigest(&digest, table.m_categoryCount, sizeof(table.m_categoryCount));
    // The order of the free ids is part of the state, because it decides which ids the next
    // entries get.
    HashDigest(&digest, table.m_freeId.Data(), table.m_freeId.Bytes());
    for (uint32_t id = 1; id < table.m_array.Count(); ++id) {
        const FriendRec* const rec = table.m_array[id];
        // Empty slots are hashed too, so the position of each entry counts: entries at ids 1 and 3
        // give the marks 1, 0, 1.
        const uint32_t present = rec != nullptr;
        HashDigest(&digest, &present, sizeof(present));
        if (rec)
            HashDigest(&digest, &rec->entry, sizeof(rec->entry));
    }
    return digest;
}

void FriendTableClear() {
    FriendTable& table = IFriendGetTable();
    for (uint32_t id = 1; id < table.m_array.Count(); ++id) {
        if (table.m_array[id])
            IFriendRemoveEntry(table.m_array[id]);
    }
    table.m_ownStatus = FRIEND_STATUS_UNKNOWN;
    table.CheckEmpty();
    // An empty table is a new one: the next session's ids start at 1 again
    // instead of taking the last session's freed ids in reverse.
    table.m_array.SetCount(1);
    // Both lists must be reset together. After three entries were removed there are 4 slots and 3
    // free ids; with 1 slot and the 3 ids left, IEntryCount would wrap below zero.
    table.m_freeId.Clear();
}

FriendRec* FriendTable::Get(uint32_t friendId) const {
    ASSERT(friendId < m_array.Count());
    FriendRec* const data = m_array[friendId];
    // Only the id of a present entry is accepted; 0 and freed ids fail here.
    ASSERT(data);
    return data;
}

const FriendEntry* FriendGet(uint32_t friendId) {
    return &IFriendGetTable().Get(friendId)->entry;
}

// The cursor holds the next id to look at, so a walk starts from 0. With ids 1 and 3 in use it
// goes 0, 2, 4 and then the call returns null. The entry just returned may be removed during the
// walk, as the cursor is already past it and the other ids do not move.
const FriendEntry* FriendEnum(uint32_t* cursor) {
    ASSERT(cursor);
    const FriendTable& table = IFriendGetTable();
    for (uint32_t id = *cursor; id < table.m_array.Count(); ++id) {
        if (const FriendRec* const rec = table.m_array[id]) {
            *cursor = id + 1;
            return &rec->entry;
        }
    }
    *cursor = table.m_array.Count();
    return nullptr;
}

const FriendEntry* FriendFindByCharacterName(const char16_t name[]) {
    ASSERT(name);
    const FriendRec* const rec = IFriendGetTable().m_characterTable.Find(
        INameHash(name), [&](const FriendRec& r) { return !StrCmp(r.entry.characterName, name); });
    return rec ? &rec->entry : nullptr;
}

const FriendEntry* FriendFindByFriendName(const char16_t name[]) {
    ASSERT(name);
    const FriendRec* const rec = IFriendFindByFriendName(name);
    return rec ? &rec->entry : nullptr;
}

const FriendEntry* FriendFindByUserGuid(const uint8_t guid[FRIEND_GUID_BYTES]) {
    ASSERT(guid);
    const FriendRec* const rec = IFriendFindByGuid(guid);
    return rec ? &rec->entry : nullptr;
}

bool FriendIsIgnored(const char16_t characterName[]) {
    const FriendEntry* const entry = FriendFindByCharacterName(characterName);
    // A name that is not in the table counts as not ignored.
    return entry && entry->category == FRIEND_CATEGORY_IGNORED;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT(category < FRIEND_CATEGORIES);
    return IFriendGetTable().m_categoryCount[category];
}

uint32_t FriendGetStatus() {
    return IFriendGetTable().m_ownStatus;
}
