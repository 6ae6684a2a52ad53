// Friends and chat: the friend requests, the server's pushes that keep the
// friend list and carry chat, and the registration of the client's entries
// for these messages in the authentication channel.
#include "net/gamelib/gcacctint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

// Keeps the friend list in memory, one entry per GUID, and changes it from two sides: answers to
// the client's own requests and pushes from the server. Request functions check their input, fill
// a record and pass a request object to IGcRequestStart; its OnSuccess then updates the list. Push
// handlers update the list first and then post a notice, which is queued for later delivery. A
// static object registers the message tables at start-up and routes each server message to its
// push handler or to the reply dispatcher.
constexpr uint32_t FRIEND_CATEGORY_MAX = 3;
constexpr uint32_t FRIEND_STATUS_MAX = 4;

TArray<GcFriendInfo> s_friends;
// Holds the last state pushed, so that OnFilterFile can tell the end of a transfer from a repeated
// message.
bool s_filterFileUpdating;

// Add and update: the answer names the entry as the server keeps it.
class CGcFriendRequest final : public CGcRequest {
public:
    // The answer does not repeat the operation, so it is kept here for OnSuccess. Only zero or
    // non-zero matters there; the category to store comes from the answer.
    CGcFriendRequest(uint32_t bytes, const void* record, uint32_t operation)
        : CGcRequest(GC_KIND_FRIEND, GC_NET_EVENT_FRIEND, GC_AUTH_SMSG_FRIEND_REPLY, bytes, record),
          m_operation(operation) {}

private:
    // Only fills m_notice, which OnSuccess and Payload read; the friend list is not touched here.
    bool Parse(const void* reply, uint32_t* code) override {
        const GcAuthMsgFriendReply* const answer = static_cast<const GcAuthMsgFriendReply*>(reply);
        *code = answer->code;
        m_notice.result = answer->code;
        m_notice.category = answer->category;
        memcpy(m_notice.guid, answer->guid, sizeof(m_notice.guid));
        memcpy(m_notice.characterName, answer->characterName, sizeof(m_notice.characterName));
        memcpy(m_notice.friendName, answer->friendName, sizeof(m_notice.friendName));
        return true;
    }
    void OnSuccess() override {
        if (!m_operation) {
            IGcFriendRemove(m_notice.guid);
            return;
        }
        GcFriendInfo info = {};
        // Starts from the known entry because the answer carries no online status: a friend with
        // status 2 who is moved to another category keeps status 2. A new friend starts with
        // zeros.
        if (const GcFriendInfo* const known = IGcFriendFind(m_notice.guid))
            info = *known;
        memcpy(info.guid, m_notice.guid, sizeof(info.guid));
        memcpy(info.friendName, m_notice.friendName, sizeof(info.friendName));
        memcpy(info.characterName, m_notice.characterName, sizeof(info.characterName));
        info.category = m_notice.category;
        IGcFriendStore(info);
    }
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        // Everything after the result field is the payload, so result must stay the first member
        // of GcFriendNotice.
        const uint32_t bytes = sizeof(m_notice) - sizeof(m_notice.result);
        ASSERT(bytes <= capacity);
        memcpy(out, reinterpret_cast<const uint8_t*>(&m_notice) + sizeof(m_notice.result), bytes);
        return bytes;
    }

    uint32_t m_operation; // 0 removes
    GcFriendNotice m_notice = {};
};

// The RESULT answer has only a code and a value, so the GUID and the new name are saved from the
// request record for use on success.
class CGcFriendRenameRequest final : public CGcRequest {
public:
    explicit CGcFriendRenameRequest(const GcAuthMsgFriendUpdate& record)
        : CGcRequest(GC_KIND_FRIEND, GC_NET_EVENT_FRIEND_RENAME, GC_AUTH_SMSG_RESULT, sizeof(record),
                     &record) {
        memcpy(m_notice.guid, record.guid, sizeof(m_notice.guid));
        memcpy(m_notice.newName, record.friendName, sizeof(m_notice.newName));
    }

private:
    void OnSuccess() override {
        // A removal push may have taken the entry out while the request was under way; then there
        // is nothing to rename.
        if (GcFriendInfo* const info = IGcFriendFind(m_notice.guid))
            memcpy(info->friendName, m_notice.newName, sizeof(info->friendName));
    }
    uint32_t Payload(uint8_t out[], uint32_t capacity) const override {
        // As with the friend notice, result must stay the first member, since the copy starts
        // right behind it.
        const uint32_t bytes = sizeof(m_notice) - sizeof(m_notice.result);
        ASSERT(bytes <= capacity);
        memcpy(out, reinterpret_cast<const uint8_t*>(&m_notice) + sizeof(m_notice.result), bytes);
        return bytes;
    }

    GcFriendRenameNotice m_notice = {};
};

// Pushes. The decoder has bounded every string and count; what is left to
// check is what the fields mean.
bool OnWhisper(const void* message, void*) {
    const GcAuthMsgWhisper* const msg = static_cast<const GcAuthMsgWhisper*>(message);
    GcWhisperNotice notice = {};
    notice.value = msg->value;
    memcpy(notice.senderName, msg->senderName, sizeof(notice.senderName));
    memcpy(notice.text, msg->text, sizeof(notice.text));
    // The queue copies the bytes, so a local notice is enough.
    IGcPostNotice(GC_NET_EVENT_WHISPER, 0, 0, &notice, sizeof(notice));
    return true;
}

bool OnServerText(const void* message, void*) {
    const GcAuthMsgServerText* const msg = static_cast<const GcAuthMsgServerText*>(message);
    // Only a SERVER_NOTE with code 0 is a count. A note with code 5 goes on as text, and so does a
    // SERVER_TEXT with code 0.
    if (msg->id == GC_AUTH_SMSG_SERVER_NOTE && !msg->code) {
        const GcCountNotice notice = {msg->number};
        IGcPostNotice(GC_NET_EVENT_SERVER_COUNT, 0, 0, &notice, sizeof(notice));
        return true;
    }
    // One buffer can serve message after message because IGcPostNotice copies it before returning.
    static GcServerTextNotice s_notice; // 2 KB: kept off the stack
    s_notice.code = msg->code;
    s_notice.number = msg->number;
    memcpy(s_notice.text1, msg->text1, sizeof(s_notice.text1));
    memcpy(s_notice.text2, msg->text2, sizeof(s_notice.text2));
    IGcPostNotice(GC_NET_EVENT_SERVER_TEXT, 0, 0, &s_notice, sizeof(s_notice));
    return true;
}

bool OnFriendEntry(const void* message, void*) {
    const GcAuthMsgFriendEntry* const msg = static_cast<const GcAuthMsgFriendEntry*>(message);
    // Categories 0 to 3 are accepted; a 4 is logged and changes neither the list nor the notice
    // queue.
    if (msg->category > FRIEND_CATEGORY_MAX) {
        LogPrint(2, u"Auth: friend entry of unknown category %u dropped", msg->category);
        return true;
    }
    GcFriendInfo info = {};
    memcpy(info.guid, msg->guid, sizeof(info.guid));
    memcpy(info.friendName, msg->friendName, sizeof(info.friendName));
    memcpy(info.characterName, msg->characterName, sizeof(info.characterName));
    info.category = msg->category;
    info.status = msg->status;
    // Stored before the notice is posted, so a notice procedure that looks the friend up finds the
    // new data. An entry with a known GUID is replaced whole.
    IGcFriendStore(info);
    GcFriendNotice notice = {};
    notice.category = msg->category;
    memcpy(notice.guid, msg->guid, sizeof(notice.guid));
    memcpy(notice.characterName, msg->characterName, sizeof(notice.characterName));
    memcpy(notice.friendName, msg->friendName, sizeof(notice.friendName));
    IGcPostNotice(GC_NET_EVENT_FRIEND, 0, 0, &notice, sizeof(notice));
    return true;
}

bool OnFriendStatus(const void* message, void*) {
    const GcAuthMsgFriendStatusPush* const msg = static_cast<const GcAuthMsgFriendStatusPush*>(message);
    // Only the status and the current character change in the list; the friend name stays as
    // stored. A push for an unknown GUID adds no entry, but its notice is still posted.
    if (GcFriendInfo* const info = IGcFriendFind(msg->guid)) {
        info->status = msg->status;
        memcpy(info->characterName, msg->characterName, sizeof(info->characterName));
    }
    GcFriendStatusNotice notice = {};
    memcpy(notice.guid, msg->guid, sizeof(notice.guid));
    memcpy(notice.friendName, msg->friendName, sizeof(notice.friendName));
    memcpy(notice.characterName, msg->characterName, sizeof(notice.characterName));
    notice.status = msg->status;
    IGcPostNotice(GC_NET_EVENT_FRIEND_STATUS, 0, 0, &notice, sizeof(notice));
    return true;
}

bool OnFriendRemoved(const void* message, void*) {
    const GcAuthMsgFriendRemoved* const msg = static_cast<const GcAuthMsgFriendRemoved*>(message);
    // Does nothing if the GUID is not in the list; the notice is posted either way.
    IGcFriendRemove(msg->guid);
    GcGuidNotice notice = {};
    memcpy(notice.guid, msg->guid, sizeof(notice.guid));
    IGcPostNotice(GC_NET_EVENT_FRIEND_REMOVED, 0, 0, &notice, sizeof(notice));
    return true;
}

bool OnFilterFile(const void* message, void*) {
    const GcAuthMsgFilterFile* const msg = static_cast<const GcAuthMsgFilterFile*>(message);
    const bool wasUpdating = s_filterFileUpdating;
    s_filterFileUpdating = msg->updating != 0;
    // Posts only on the change from updating to done: the pushes 1, 1, 0 give one notice, and a 0
    // with no 1 before it gives none.
    if (wasUpdating && !s_filterFileUpdating)
        IGcPostNotice(GC_NET_EVENT_MOTD_STORED, 0, 0, nullptr, 0);
    return true;
}

bool OnFriendMap(const void* message, void*) {
    const GcAuthMsgFriendMap* const msg = static_cast<const GcAuthMsgFriendMap*>(message);
    // The map is not kept in the friend list; the notice alone carries it.
    GcFriendMapNotice notice = {};
    memcpy(notice.friendName, msg->friendName, sizeof(notice.friendName));
    notice.mapId = msg->mapId;
    memcpy(notice.values, msg->values, sizeof(notice.values));
    IGcPostNotice(GC_NET_EVENT_FRIEND_MAP, 0, 0, &notice, sizeof(notice));
    return true;
}

struct PushHandler {
    uint32_t id;
    MsgHandler handler;
};

// SERVER_TEXT and SERVER_NOTE share a handler, which tells them apart by the message id.
const PushHandler s_pushHandlers[] = {
    {GC_AUTH_SMSG_WHISPER, OnWhisper},
    {GC_AUTH_SMSG_SERVER_TEXT, OnServerText},
    {GC_AUTH_SMSG_SERVER_NOTE, OnServerText},
    {GC_AUTH_SMSG_FRIEND_ENTRY, OnFriendEntry},
    {GC_AUTH_SMSG_FRIEND_STATUS, OnFriendStatus},
    {GC_AUTH_SMSG_FRIEND_REMOVED, OnFriendRemoved},
    {GC_AUTH_SMSG_FILTER_FILE, OnFilterFile},
    {GC_AUTH_SMSG_FRIEND_MAP, OnFriendMap},
};

// Replies go to their transaction, pushes to their handler.
MsgHandler HandlerOf(uint32_t id) {
    for (const PushHandler& push : s_pushHandlers) {
        if (push.id == id)
            return push.handler;
    }
    // An id without a row in s_pushHandlers is taken for a reply, so a new push needs a row there.
    return IGcAuthDispatchReply;
}

// The static object declared with this type runs the constructor during static initialisation, so
// no other code has to call it.
struct CRegisterAcctMessages {
    CRegisterAcctMessages() {
        // Static so that the table outlives the constructor. Its 32 places are a fixed limit:
        // raise it if the server's table grows past that.
        static MsgRecvEntry s_recv[32];
        ASSERT(g_gcAcctServerMsgCount <= sizeof(s_recv) / sizeof(s_recv[0]));
        for (uint32_t i = 0; i < g_gcAcctServerMsgCount; ++i) {
            const MsgSendEntry& entry = g_gcAcctServerMsgs[i];
            // The first element of a descriptor is the message id, which selects the handler.
            s_recv[i] = {entry.desc, entry.count, HandlerOf(entry.desc[0])};
        }
        MsgChannelRegister(GC_AUTH_PROTOCOL, nullptr, g_gcAcctClientMsgs, g_gcAcctClientMsgCount, s_recv,
                           g_gcAcctServerMsgCount);
    }
} s_registerAcctMessages;

bool SameGuid(const uint8_t a[GC_GUID_BYTES], const uint8_t b[GC_GUID_BYTES]) {
    return !memcmp(a, b, GC_GUID_BYTES);
}

} // namespace

// Returns a pointer into the list itself, or null if the GUID is unknown. Use it at once: adding
// or removing an entry may move the others.
GcFriendInfo* IGcFriendFind(const uint8_t guid[GC_GUID_BYTES]) {
    for (GcFriendInfo& info : s_friends) {
        if (SameGuid(info.guid, guid))
            return &info;
    }
    return nullptr;
}

// Replaces or appends, which keeps GUIDs unique in the list. The whole entry is overwritten, so a
// caller that wants to keep old fields must start from a copy of the known entry.
void IGcFriendStore(const GcFriendInfo& info) {
    if (GcFriendInfo* const known = IGcFriendFind(info.guid)) {
        *known = info;
        return;
    }
    s_friends.Add(info);
}

void IGcFriendRemove(const uint8_t guid[GC_GUID_BYTES]) {
    for (uint32_t i = 0; i < s_friends.Count(); ++i) {
        if (SameGuid(s_friends[i].guid, guid)) {
            // Stopping at the first match is enough because IGcFriendStore keeps GUIDs unique, and
            // the shifted indices no longer matter.
            s_friends.RemoveAt(i);
            return;
        }
    }
}

// Clears the flag without a notice, so a later 0 push does not report a file whose transfer began
// before the reset.
void IGcFriendReset() {
    s_friends.Clear();
    s_filterFileUpdating = false;
}

void GcFriendAdd(const char16_t characterName[], const char16_t friendName[], uint32_t category) {
    GcAuthMsgFriendAdd record = {};
    record.id = GC_AUTH_CMSG_FRIEND_ADD;
    record.category = category;
    // The last argument of IGcCopyText says whether the text is required: the friend's name is,
    // the character's name is not.
    const bool ok = category <= FRIEND_CATEGORY_MAX &&
                    IGcCopyText(record.characterName, GC_NAME_CHARS, characterName, false) &&
                    IGcCopyText(record.friendName, GC_NAME_CHARS, friendName, true);
    if (!ok)
        LogPrint(2, u"Auth: friend request refused: bad name or category %u", category);
    // Bad input does not end the call early: the request object is still created and handed over
    // with a failure code, as this function has no return value to report it. The 1 marks an
    // operation that is not a removal.
    IGcRequestStart(new CGcFriendRequest(sizeof(record), &record, 1),
                    ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcFriendUpdate(const uint8_t guid[GC_GUID_BYTES], const char16_t friendName[], uint32_t operation) {
    ASSERT(guid);
    GcAuthMsgFriendUpdate record = {};
    record.id = GC_AUTH_CMSG_FRIEND_UPDATE;
    memcpy(record.guid, guid, sizeof(record.guid));
    record.operation = operation;
    // Operation 0 removes the friend and 1 to 3 name the new category, so the category limit
    // serves for both. The name may be left out.
    const bool ok =
        operation <= FRIEND_CATEGORY_MAX && IGcCopyText(record.friendName, GC_NAME_CHARS, friendName, false);
    if (!ok)
        LogPrint(2, u"Auth: friend update refused: bad name or operation %u", operation);
    IGcRequestStart(new CGcFriendRequest(sizeof(record), &record, operation),
                    ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcFriendRename(const uint8_t guid[GC_GUID_BYTES], const char16_t newName[]) {
    ASSERT(guid);
    // Shares the update's record. The operation stays 0, which does not mean removal here because
    // the message id differs.
    GcAuthMsgFriendUpdate record = {};
    record.id = GC_AUTH_CMSG_FRIEND_RENAME;
    memcpy(record.guid, guid, sizeof(record.guid));
    const bool ok = IGcCopyText(record.friendName, GC_NAME_CHARS, newName, true);
    if (!ok)
        LogPrint(2, u"Auth: friend rename refused: the name is missing or too long");
    IGcRequestStart(new CGcFriendRenameRequest(record), ok ? GC_RESULT_OK : GC_RESULT_LOGIN_UNAVAILABLE);
}

void GcSetFriendStatus(uint32_t status) {
    // No request object is made for this message, so a bad status is only logged and nothing is
    // sent.
    if (status > FRIEND_STATUS_MAX) {
        LogPrint(2, u"Auth: online status %u is not one of 0-4", status);
        return;
    }
    const GcAuthMsgFriendStatus record = {GC_AUTH_CMSG_FRIEND_STATUS, status};
    IGcAuthSend(sizeof(record), &record);
}

// Copies the entry out, so the caller holds no pointer into the list. For an unknown GUID the
// output is zeroed and the result is false.
bool GcFindFriendInfo(const uint8_t guid[GC_GUID_BYTES], GcFriendInfo* info) {
    ASSERT(guid && info);
    const GcFriendInfo* const known = IGcFriendFind(guid);
    if (!known) {
        memset(info, 0, sizeof(*info));
        return false;
    }
    *info = *known;
    return true;
}

void GcSendChannelText(const char16_t text[]) {
    GcAuthMsgChannelText record = {};
    record.id = GC_AUTH_CMSG_CHANNEL_TEXT;
    // The limit counts the terminator, hence the one less in the log text. A refused text is not
    // shortened, and the caller gets no notice of it.
    if (!IGcCopyText(record.text, GC_CHAT_TEXT_CHARS, text, true)) {
        LogPrint(2, u"Auth: channel text is empty or longer than %u characters", GC_CHAT_TEXT_CHARS - 1);
        return;
    }
    IGcAuthSend(sizeof(record), &record);
}

bool GcIsFilterFileUpdating() {
    return s_filterFileUpdating;
}
