// The authentication server's chat notices: whispers, server notices,
// friend information and the waiting count become chat lines.
//
// Server values. Every payload must be exactly its record; names and texts
// come in fixed arrays that need not be terminated and are read to their
// terminator or their array's end. What the server typed reaches the lines
// as literal parameters only, never as coded text.
#include "game/chat/chatlogint.h"

#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/net/cli/netcli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

namespace {

constexpr uint32_t TEXT_FRIEND_INFO = 1891;
constexpr uint32_t TEXT_WAITING = 1892;
constexpr uint32_t TEXT_WAITING_LONG = 1926;
constexpr uint32_t TEXT_WHISPER_SENT = 1917;
// From this many players waiting the long-wait line follows.
constexpr uint32_t WAITING_LONG_COUNT = 30;

// Notice codes with more to them than their line.
enum : uint32_t {
    NOTICE_WHISPER_PARTNER = 2,
    NOTICE_WHISPER_SENT = 118,
    NOTICE_LOG_IN_AGAIN = 123,
    NOTICE_PROMOTION = 231,
};
// The account's promotion warning, as the account client broadcasts it.
constexpr uint32_t UI_MSG_PROMOTION_WARNING = 0x10000146;

constexpr uint32_t NOTICE_TEXT_CHARS = sizeof(GcServerTextNotice::text1) / sizeof(char16_t);

void IPost(const char16_t coded[]) {
    CommCliPostCoded(CHAT_CHANNEL_NOTICE, coded);
}

void IOnServerText(const GcServerTextNotice& notice) {
    const uint32_t textId = CommCliGetResultTextId(notice.code);
    if (!textId)
        return;
    // 1 KB each: kept off the stack with the notice itself.
    static char16_t s_text1[NOTICE_TEXT_CHARS];
    static char16_t s_text2[NOTICE_TEXT_CHARS];
    IChatCopyBounded(s_text1, NOTICE_TEXT_CHARS, notice.text1, NOTICE_TEXT_CHARS);
    IChatCopyBounded(s_text2, NOTICE_TEXT_CHARS, notice.text2, NOTICE_TEXT_CHARS);
    switch (notice.code) {
    case NOTICE_WHISPER_PARTNER:
        ChatEditAddWhisperPartner(s_text1);
        break;
    case NOTICE_WHISPER_SENT:
        IPost(TextEncodeParams(TEXT_WHISPER_SENT, TEXT_PARAM_LITERAL1, s_text1, 0));
        ChatEditAddWhisperPartner(s_text1);
        break;
    case NOTICE_LOG_IN_AGAIN:
        GcPortalLogin(nullptr, nullptr, nullptr);
        return;
    case NOTICE_PROMOTION: {
        const uint32_t words[3] = {0, 0, 1};
        FrameBroadcast(UI_MSG_PROMOTION_WARNING, words, nullptr);
        break;
    }
    default:
        break;
    }
    IPost(TextEncodeParams(textId, TEXT_PARAM_NUMBER1, notice.number, TEXT_PARAM_LITERAL1, s_text1,
                           TEXT_PARAM_LITERAL2, s_text2, 0));
}

void IOnFriendInfo(const GcGuidNotice& notice) {
    GcFriendInfo info;
    if (!GcFindFriendInfo(notice.guid, &info))
        return;
    char16_t name[GC_NAME_CHARS];
    IChatCopyBounded(name, GC_NAME_CHARS, info.friendName, GC_NAME_CHARS);
    IPost(TextEncodeParams(TEXT_FRIEND_INFO, TEXT_PARAM_LITERAL1, name, 0));
}

void IOnWaiting(const GcCountNotice& notice) {
    IPost(TextEncodeParams(TEXT_WAITING, TEXT_PARAM_NUMBER1, notice.count, 0));
    if (notice.count >= WAITING_LONG_COUNT)
        IPost(TextEncode(TEXT_WAITING_LONG));
}

// The payload as its record, when it is exactly one.
template <class T>
bool IRead(const NetCliNotice& notice, T* record) {
    if (NetCliGetRecord(notice, record, sizeof(T)))
        return true;
    LogPrintA(2, "Chat: notice %u of %u bytes ignored", notice.netEvent, notice.bytes);
    return false;
}

} // namespace

void ChatOnNetEvent(const EventHdr& hdr, const void* data) {
    ASSERTMSG(IChatLogExists(), "s_log");
    NetCliNotice notice;
    if (!NetCliReadNotice(hdr, data, &notice))
        return;
    switch (notice.netEvent) {
    case GC_NET_EVENT_WHISPER: {
        GcWhisperNotice record;
        if (IRead(notice, &record))
            IChatLogOnWhisper(record);
        break;
    }
    case GC_NET_EVENT_SERVER_TEXT: {
        // 2 KB: kept off the stack.
        static GcServerTextNotice s_record;
        if (IRead(notice, &s_record))
            IOnServerText(s_record);
        break;
    }
    case GC_NET_EVENT_FRIEND_REMOVED: {
        GcGuidNotice record;
        if (IRead(notice, &record))
            IOnFriendInfo(record);
        break;
    }
    case GC_NET_EVENT_SERVER_COUNT: {
        GcCountNotice record;
        if (IRead(notice, &record))
            IOnWaiting(record);
        break;
    }
    default:
        break;
    }
}
