// The friend list: the authentication server keeps it, the client mirrors
// it. Entries have a category (friend, ignored and others), the friend's own
// chosen name, the name of the character the friend plays, the account's
// 16-byte guid, an online status and the map the friend is on. Categories 3
// and 4 exist only on the client. The player's own online status is set
// here too.
//
// Requests to the authentication server change nothing here: the answer
// comes back as a net event (EVENT_POSTED notices 38, 39, 40 and 44 of
// game/net/cli), and the list changes and broadcasts then. Client-only
// entries change at once.
//
// One table for the process, filled while the player is in the game
// (FriendInitialize) and emptied at logout (FriendShutdown). Everything runs
// on the interactive context's thread.
#pragma once

#include <cstdint>

constexpr uint32_t FRIEND_CATEGORIES = 5;
enum : uint32_t {
    FRIEND_CATEGORY_NONE = 0,
    FRIEND_CATEGORY_FRIEND = 1,
    FRIEND_CATEGORY_IGNORED = 2,
    FRIEND_CATEGORY_CLIENT_FIRST = 3, // 3 and 4 are kept on the client only
};

// Online statuses 0-3 (0 offline, the status of a player who left the
// game); FRIEND_STATUSES stands for "not known".
constexpr uint32_t FRIEND_STATUSES = 4;
constexpr uint32_t FRIEND_STATUS_OFFLINE = 0;
constexpr uint32_t FRIEND_STATUS_ONLINE = 1;
constexpr uint32_t FRIEND_STATUS_UNKNOWN = FRIEND_STATUSES;

constexpr uint32_t FRIEND_GUID_BYTES = 16;
// Names are cut to 19 characters and terminated.
constexpr uint32_t FRIEND_NAME_CHARS = 20;
// The entries the table holds; a net event that would add one more is
// logged and dropped.
constexpr uint32_t FRIEND_ENTRIES_MAX = 1024;

struct FriendEntry {
    uint32_t category;
    uint32_t status;                 // FRIEND_STATUS_UNKNOWN when not known
    uint8_t guid[FRIEND_GUID_BYTES]; // all zero for client-only entries
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS]; // the friend name when none is known
    uint32_t friendId;                         // from 1; ids of removed entries are reused
    uint32_t map;                              // 0: none
};

// Requests. Categories 0-2 go to the server, and any above 4 as category 3;
// 3 and 4 are added here at once, or the entry with that friend name is
// returned as it is. Null when the entry is the server's to make.
const FriendEntry* FriendAdd(const char16_t characterName[], const char16_t friendName[], uint32_t category);
void FriendRemove(uint32_t friendId);
// Only friends and ignored players are renamed; returns the entry's category.
uint32_t FriendRename(uint32_t friendId, const char16_t newName[]);
void FriendSetCategory(uint32_t friendId, uint32_t category);
// The player's own status, sent to the server.
void FriendSetStatus(uint32_t status);

// Queries.
const FriendEntry* FriendGet(uint32_t friendId);
// The next entry at or after *cursor, moving the cursor past it; null at the
// end. Start with 0.
const FriendEntry* FriendEnum(uint32_t* cursor);
const FriendEntry* FriendFindByCharacterName(const char16_t name[]);
const FriendEntry* FriendFindByFriendName(const char16_t name[]);
const FriendEntry* FriendFindByUserGuid(const uint8_t guid[FRIEND_GUID_BYTES]);
bool FriendIsIgnored(const char16_t characterName[]);
uint32_t FriendGetCategoryCount(uint32_t category);
uint32_t FriendGetStatus();

// Life cycle: at game entry, empty and listening to the net events; at
// logout, offline, deaf and empty again.
void FriendInitialize();
void FriendShutdown();
void FriendTableClear();
// The EVENT_POSTED handler that FriendInitialize registers: it acts on the
// notices 38, 39, 40 and 44 and ignores every other posted event.
struct EventHdr;
void FriendOnNetEvent(const EventHdr& hdr, const void* data);

// UI broadcasts for the friends window.
enum : uint32_t {
    UI_MSG_FRIEND_ADDED = 0x10000085,         // FriendEntryMsg
    UI_MSG_FRIEND_FAILED = 0x10000086,        // no data: a refused add or category change
    UI_MSG_FRIEND_REMOVED = 0x10000087,       // FriendIdMsg
    UI_MSG_FRIEND_RENAME_RESULT = 0x10000088, // FriendRenameResultMsg
    UI_MSG_FRIEND_CHANGED = 0x10000089,       // FriendChangedMsg
};
struct FriendEntryMsg {
    const FriendEntry* entry;
};
struct FriendIdMsg {
    uint32_t friendId;
};
struct FriendRenameResultMsg {
    const char16_t* newName;
    uint32_t result;
};
// The category and status as they were before the event, so that the
// window can tell what changed.
struct FriendChangedMsg {
    const FriendEntry* entry;
    uint32_t categoryBefore;
    uint32_t statusBefore;
};

// The chat channel of the refusals' texts: never logged.
constexpr uint32_t FRIEND_CHAT_CHANNEL = 7;
