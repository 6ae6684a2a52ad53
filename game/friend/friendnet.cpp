// The friend list's requests, the player's own status, and the net events
// that answer the requests and carry the server's changes.
//
// Server values. The notices' names come as 20 characters that need not be
// terminated: each is read to its terminator or its 19th character. A
// category that has no count here, a map beyond the map table and a status
// outside 0-3 (stored as "not known") never reach the table as they are.
#include "game/friend/friendint.h"

#include "game/comm/commcli.h"
#include "game/const/constmission.h"
#include "game/net/cli/netcli.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"

#include <cstring>

namespace {

// Names and guids are copied and compared here with this module's sizes, so a different size on
// the network side would read past the notices' arrays or lose part of them.
static_assert(FRIEND_GUID_BYTES == GC_GUID_BYTES && FRIEND_NAME_CHARS == GC_NAME_CHARS,
              "the list keeps the server's guids and names as they come");

// True for 3 and 4 alone. A category from 5 up counts as the server's, so FriendAdd with 9 becomes
// a request and not a local entry.
bool IIsClientOnly(uint32_t category) {
    return category >= FRIEND_CATEGORY_CLIENT_FIRST && category < FRIEND_CATEGORIES;
}

// The server knows categories 0-3; the client's own travel as 3.
uint32_t IWireCategory(uint32_t category) {
    // 0, 1 and 2 pass as they are; 3, 4 and 9 all become 3.
    return category <= FRIEND_CATEGORY_IGNORED ? category : FRIEND_CATEGORY_CLIENT_FIRST;
}

// An id that is not in use is fatal inside Get, so the callers use the result without a null test.
FriendRec* IGetRec(uint32_t friendId) {
    return IFriendGetTable().Get(friendId);
}

// The payload is a local holding a pointer to the table's own entry, not a copy; a listener that
// needs the values later must take them during the broadcast.
void IBroadcastAdded(const FriendRec* rec) {
    const FriendEntryMsg payload = {&rec->entry};
    FrameBroadcast(UI_MSG_FRIEND_ADDED, &payload, nullptr);
}

void IBroadcastRemoved(uint32_t friendId) {
    const FriendIdMsg payload = {friendId};
    FrameBroadcast(UI_MSG_FRIEND_REMOVED, &payload, nullptr);
}

void IBroadcastChanged(const FriendRec* rec, uint32_t categoryBefore, uint32_t statusBefore) {
    const FriendChangedMsg payload = {&rec->entry, categoryBefore, statusBefore};
    FrameBroadcast(UI_MSG_FRIEND_CHANGED, &payload, nullptr);
}

void IRemoveAndBroadcast(FriendRec* rec) {
    // The id is read first because rec must not be used once the entry is removed. The broadcast
    // comes last, so a listener that looks the id or name up no longer finds the entry.
    const uint32_t friendId = rec->entry.friendId;
    IFriendRemoveEntry(rec);
    IBroadcastRemoved(friendId);
}

bool IDiffers(const char16_t a[FRIEND_NAME_CHARS], const char16_t b[FRIEND_NAME_CHARS]) {
    return memcmp(a, b, FRIEND_NAME_CHARS * sizeof(char16_t)) != 0;
}

// The answer to an add or a category change, and the server's own changes.
void IOnFriend(const GcFriendNotice& notice) {
    char16_t friendName[FRIEND_NAME_CHARS];
    IFriendCopyName(friendName, notice.friendName);
    char16_t characterName[FRIEND_NAME_CHARS];
    IFriendCopyName(characterName, notice.characterName);
    // A refusal is settled before the category is looked at. Its category may be 0, which further
    // down would remove an entry of the same name.
    if (notice.result) {
        const char16_t* const line =
            TextEncodeParams(CommCliGetResultTextId(notice.result), TEXT_PARAM_LITERAL1, friendName, 0);
        CommCliPostCoded(FRIEND_CHAT_CHANNEL, line);
        FrameBroadcast(UI_MSG_FRIEND_FAILED, nullptr, nullptr);
        return;
    }
    // A category that is neither removed nor set, such as 3, still updates the name and guid of an
    // entry the list holds, but leaves its category: an entry in 1 that hears 3 stays in 1.
    const bool remove = notice.category == FRIEND_CATEGORY_NONE;
    const bool set = notice.category == FRIEND_CATEGORY_FRIEND || notice.category == FRIEND_CATEGORY_IGNORED;
    if (FriendRec* const rec = IFriendFindByFriendName(friendName)) {
        // Both values are read before the setters below overwrite them; the window compares them
        // with the entry to see what changed.
        const uint32_t categoryBefore = rec->entry.category;
        const uint32_t statusBefore = rec->entry.status;
        IFriendSetCharacterName(rec, characterName);
        // IFriendSetGuid must not be given a zero guid, and an equal one needs no re-indexing.
        if (!IFriendIsZeroGuid(notice.guid) && memcmp(rec->entry.guid, notice.guid, FRIEND_GUID_BYTES))
            IFriendSetGuid(rec, notice.guid);
        if (remove) {
            IRemoveAndBroadcast(rec);
            return;
        }
        if (set)
            IFriendSetCategory(rec, notice.category);
        IBroadcastChanged(rec, categoryBefore, statusBefore);
        return;
    }
    // This has to come before the add: category 0 passes the range check below and would be stored
    // as a new entry.
    if (remove)
        return;
    // The category indexes the table's five counters, so 5 and above must not get through. 3 and 4
    // do, and are added as they come.
    if (notice.category >= FRIEND_CATEGORIES) {
        LogPrint(2, u"Friend: %s comes with category %u; dropped", friendName, notice.category);
        return;
    }
    // The notice carries no status, so the entry starts as not known until a status notice names
    // it. A full table gives null and no broadcast.
    if (const FriendRec* const rec =
            IFriendAddEntry(notice.category, FRIEND_STATUS_UNKNOWN, notice.guid, friendName, characterName))
        IBroadcastAdded(rec);
}

void IOnRename(const GcFriendRenameNotice& notice) {
    char16_t newName[FRIEND_NAME_CHARS];
    IFriendCopyName(newName, notice.newName);
    // The entry is looked up by guid because the friend name is the very thing that changes. A
    // refusal skips the look-up, which leaves the table alone.
    FriendRec* const rec = notice.result ? nullptr : IFriendFindByGuid(notice.guid);
    if (rec) {
        IFriendSetFriendName(rec, newName);
        IBroadcastChanged(rec, rec->entry.category, rec->entry.status);
    }
    // Sent for success, refusal and an unknown guid alike. The name points into this function's
    // buffer and ends with the call.
    const FriendRenameResultMsg payload = {newName, notice.result};
    FrameBroadcast(UI_MSG_FRIEND_RENAME_RESULT, &payload, nullptr);
}

void IOnMap(const GcFriendMapNotice& notice) {
    char16_t friendName[FRIEND_NAME_CHARS];
    IFriendCopyName(friendName, notice.friendName);
    FriendRec* const rec = IFriendFindByFriendName(friendName);
    if (!rec)
        return;
    // The entry keeps its last good map when the new one is out of range. Unknown names have
    // already returned, so they are not logged.
    if (notice.mapId >= MISSIONS) {
        LogPrint(2, u"Friend: map %u of %s is beyond the maps; ignored", notice.mapId, friendName);
        return;
    }
    // No index or count depends on the map, so it is stored directly, unlike names, guid and
    // category, which have setters.
    rec->entry.map = notice.mapId;
    IBroadcastChanged(rec, rec->entry.category, rec->entry.status);
}

void IOnStatus(const GcFriendStatusNotice& notice) {
    char16_t friendName[FRIEND_NAME_CHARS];
    IFriendCopyName(friendName, notice.friendName);
    FriendRec* const rec = IFriendFindByFriendName(friendName);
    if (!rec)
        return;
    const uint32_t categoryBefore = rec->entry.category;
    const uint32_t statusBefore = rec->entry.status;
    // 2 is stored as 2, while 7 becomes 4, FRIEND_STATUS_UNKNOWN.
    rec->entry.status = notice.status < FRIEND_STATUSES ? notice.status : FRIEND_STATUS_UNKNOWN;
    char16_t characterName[FRIEND_NAME_CHARS];
    IFriendCopyName(characterName, notice.characterName);
    // A status notice may come without a character name; the known one then stays.
    if (characterName[0] && IDiffers(characterName, rec->entry.characterName))
        IFriendSetCharacterName(rec, characterName);
    if (!IFriendIsZeroGuid(notice.guid) && memcmp(rec->entry.guid, notice.guid, FRIEND_GUID_BYTES))
        IFriendSetGuid(rec, notice.guid);
    IBroadcastChanged(rec, categoryBefore, statusBefore);
}

// The list hears the notices through the calling thread's event context;
// on a thread without one (the screens' tests) it stays deaf.
bool IHasEventContext() {
    return PropContextGet() && EventContextGetActive();
}

// The payload as its record, when it is exactly one.
template <class T>
bool IRead(const NetCliNotice& notice, T* record) {
    // A shorter payload would leave the end of the record unset, and a longer one is not this
    // record.
    if (notice.bytes != sizeof(T)) {
        LogPrintA(2, "Friend: notice %u of %u bytes ignored", notice.netEvent, notice.bytes);
        return false;
    }
    memcpy(record, notice.data, sizeof(T));
    return true;
}

} // namespace

void FriendOnNetEvent(const EventHdr& hdr, const void* data) {
    NetCliNotice notice;
    if (!NetCliReadNotice(hdr, data, &notice))
        return;
    switch (notice.netEvent) {
    case GC_NET_EVENT_FRIEND: {
        GcFriendNotice record;
        if (IRead(notice, &record))
            IOnFriend(record);
        break;
    }
    case GC_NET_EVENT_FRIEND_RENAME: {
        GcFriendRenameNotice record;
        if (IRead(notice, &record))
            IOnRename(record);
        break;
    }
    case GC_NET_EVENT_FRIEND_MAP: {
        GcFriendMapNotice record;
        if (IRead(notice, &record))
            IOnMap(record);
        break;
    }
    case GC_NET_EVENT_FRIEND_STATUS: {
        GcFriendStatusNotice record;
        if (IRead(notice, &record))
            IOnStatus(record);
        break;
    }
    // Other net events arrive through the same posted event and are not an error here.
    default:
        break;
    }
}

const FriendEntry* FriendAdd(const char16_t characterName[], const char16_t friendName[], uint32_t category) {
    ASSERT(characterName && *characterName);
    ASSERT(friendName && *friendName);
    if (!IIsClientOnly(category)) {
        // Null here means that the request is on its way; the entry appears when IOnFriend gets a
        // notice without a refusal.
        GcFriendAdd(characterName, friendName, IWireCategory(category));
        return nullptr;
    }
    // The name is cut before the look-up, so that it is compared in the form the table stores: one
    // of 25 characters is sought by its first 19.
    char16_t name[FRIEND_NAME_CHARS];
    IFriendCopyName(name, friendName);
    // IFriendAddEntry replaces an entry of the same friend name, so this return is what keeps the
    // first one.
    if (const FriendRec* const same = IFriendFindByFriendName(name))
        return &same->entry;
    static const uint8_t s_zeroGuid[FRIEND_GUID_BYTES] = {};
    const FriendRec* const rec =
        IFriendAddEntry(category, FRIEND_STATUS_ONLINE, s_zeroGuid, name, characterName);
    if (!rec)
        return nullptr;
    IBroadcastAdded(rec);
    return &rec->entry;
}

void FriendRemove(uint32_t friendId) {
    FriendRec* const rec = IGetRec(friendId);
    if (IIsClientOnly(rec->entry.category)) {
        IRemoveAndBroadcast(rec);
        return;
    }
    // Operation 0 asks for removal. The entry stays in the table until a notice with category 0
    // arrives.
    GcFriendUpdate(rec->entry.guid, rec->entry.friendName, 0);
}

uint32_t FriendRename(uint32_t friendId, const char16_t newName[]) {
    const FriendRec* const rec = IGetRec(friendId);
    const uint32_t category = rec->entry.category;
    if (category == FRIEND_CATEGORY_FRIEND || category == FRIEND_CATEGORY_IGNORED)
        GcFriendRename(rec->entry.guid, newName);
    return category;
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendRec* const rec = IGetRec(friendId);
    // An ignored player's whereabouts are of no interest.
    if (category == FRIEND_CATEGORY_IGNORED)
        rec->entry.map = 0;
    // The entry's present category decides, not the new one: the server does not know a
    // client-only entry, so it is asked to add it and not to update it.
    if (IIsClientOnly(rec->entry.category)) {
        // The server makes the entry anew and announces it with its guid.
        GcFriendAdd(rec->entry.characterName, rec->entry.friendName, IWireCategory(category));
        // The request above reads the names out of rec, so the removal has to follow it.
        IRemoveAndBroadcast(rec);
        return;
    }
    GcFriendUpdate(rec->entry.guid, rec->entry.friendName, IWireCategory(category));
}

void FriendSetStatus(uint32_t status) {
    ASSERT(status < FRIEND_STATUSES);
    // Unlike the entries, the player's own status changes at once, without waiting for an answer.
    IFriendGetTable().m_ownStatus = status;
    GcSetFriendStatus(status);
}

void FriendInitialize() {
    FriendTableClear();
    if (!IHasEventContext())
        return;
    // Entering the game again must not hear every notice twice.
    EventUnregister(EVENT_POSTED, FriendOnNetEvent);
    // Registered after the table is cleared, so the list starts from the notices of this game
    // alone.
    EventRegister(EVENT_POSTED, FriendOnNetEvent, 0);
}

void FriendShutdown() {
    IFriendGetTable().m_ownStatus = FRIEND_STATUS_OFFLINE;
    GcSetFriendStatus(FRIEND_STATUS_OFFLINE);
    if (IHasEventContext())
        EventUnregister(EVENT_POSTED, FriendOnNetEvent);
    // Cleared after the handler is taken off, so that no notice can fill the table again.
    FriendTableClear();
}
