// The friend table and what only the module uses.
#pragma once

#include "game/friend/friend.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

struct EventHdr;

// An entry with its links in the three indexes.
struct FriendRec {
    FriendEntry entry;
    THashLink characterLink;
    THashLink friendLink;
    THashLink guidLink; // linked only while the guid is not zero
};

struct FriendTable {
    // Indexed by friend id; slot 0 stays null so that ids start at 1, and a
    // removed id leaves null until it is reused.
    TArray<FriendRec*> m_array;
    TArray<uint32_t> m_freeId; // reused last freed first
    uint32_t m_categoryCount[FRIEND_CATEGORIES] = {};
    HASH_DECLARE(FriendRec, characterLink) m_characterTable;
    HASH_DECLARE(FriendRec, friendLink) m_friendTable;
    HASH_DECLARE(FriendRec, guidLink) m_friendUserGuidTable;
    uint32_t m_ownStatus = FRIEND_STATUS_UNKNOWN;

    FriendTable();
    // Removes every entry and checks the bookkeeping.
    ~FriendTable();
    // Asserts that nothing is left: no entry, no index node, no count.
    void CheckEmpty() const;
    // The entry of an id in use; any other id is fatal.
    FriendRec* Get(uint32_t friendId) const;
};

FriendTable& IFriendGetTable();
// A new entry from the fields (names cut to 19 characters; an empty
// character name takes the friend name), replacing any of the same friend
// name; null when the table is full.
FriendRec* IFriendAddEntry(uint32_t category, uint32_t status, const uint8_t guid[FRIEND_GUID_BYTES],
                           const char16_t friendName[], const char16_t characterName[]);
void IFriendRemoveEntry(FriendRec* rec);
// Re-index under a new key. An empty character name leaves the old one; a
// zero guid is fatal.
void IFriendSetFriendName(FriendRec* rec, const char16_t name[]);
void IFriendSetCharacterName(FriendRec* rec, const char16_t name[]);
void IFriendSetGuid(FriendRec* rec, const uint8_t guid[FRIEND_GUID_BYTES]);
void IFriendSetCategory(FriendRec* rec, uint32_t category);
FriendRec* IFriendFindByFriendName(const char16_t name[]);
FriendRec* IFriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]);
// Copies at most FRIEND_NAME_CHARS - 1 characters of a name that may lack
// its terminator within FRIEND_NAME_CHARS, and terminates.
void IFriendCopyName(char16_t dst[FRIEND_NAME_CHARS], const char16_t src[]);
bool IFriendIsZeroGuid(const uint8_t guid[FRIEND_GUID_BYTES]);
