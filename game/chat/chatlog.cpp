// The chat log: a ring of the last lines, the channels' filter preferences,
// and the whispers from their arrival to the chat line that shows them.
//
// The ring's head is the slot the next line goes to; once every slot is
// used it is also the oldest line's, so reading starts there. Whispers that
// arrive while the game view is not ready wait in the log's queue, in
// arrival order; the queue is the log's, so a logout drops them unshown.
#include "game/chat/chatlogint.h"

#include "game/chat/chatedit.h"
#include "game/chat/chatfilter.h"
#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/trade/tradecli.h"

#include "engine/event/evtapi.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

#include <cstddef>
#include <utility>

namespace {

static_assert((CHAT_LOG_LINES & (CHAT_LOG_LINES - 1)) == 0, "the ring's index wraps by a mask");
constexpr uint32_t LINE_INDEX_MASK = CHAT_LOG_LINES - 1;
constexpr uint32_t TEXT_WHISPER = 1645;
constexpr uint32_t WHISPERER_SLOTS = 8;

// One logged line, its coded text inline after the header.
struct ChatLogLine {
    uint32_t channel;
    uint64_t time; // FILETIME
    char16_t text[1];
};

// A sender who whispered within the last CHAT_WHISPER_ALERT_MS; the links
// leave both containers with the record.
struct ChatWhisperer {
    char16_t* name;
    THashLink hashLink;
    TLink listLink;
    uint32_t lastMs;

    explicit ChatWhisperer(const char16_t sender[]) : name(StrDup(sender)), lastMs(0) {}
    ~ChatWhisperer() { MemFree(name); }
};

// A whisper waiting to be shown.
struct ChatWhisper {
    uint32_t value;
    char16_t senderName[GC_NAME_CHARS];
    char16_t text[GC_CHAT_TEXT_CHARS];
};

struct CChatLog {
    uint32_t head = 0;
    uint32_t deliver = 0; // 0: whispers wait in the queue
    ChatLogLine* lines[CHAT_LOG_LINES] = {};
    HASH_DECLARE(ChatWhisperer, hashLink) whisperers;
    LIST_DECLARE(ChatWhisperer, listLink) whisperersByTime; // the longest silent first
    TArray<ChatWhisper*> pending;

    CChatLog() { whisperers.SetSlotCount(WHISPERER_SLOTS); }
    ~CChatLog();
};

CChatLog* s_log;
ChatPlayerFindFn s_findPlayer;

CChatLog::~CChatLog() {
    for (ChatWhisper* whisper : pending)
        delete whisper;
    for (ChatLogLine*& line : lines) {
        MemFree(line);
        line = nullptr;
    }
    while (ChatWhisperer* const whisperer = whisperersByTime.Head())
        delete whisperer;
}

// The log hears the notices through the calling thread's event context; on
// a thread without one (tests of the screens) it stays deaf.
bool IHasEventContext() {
    return PropContextGet() && EventContextGetActive();
}

// With preference 85 only the party, friends and the trade partner may
// whisper; a friend of category 4 only while the trade lasts.
bool IMayWhisper(const char16_t sender[]) {
    const PlayerId player = s_findPlayer ? s_findPlayer(sender) : 0;
    if (player && PartyCliFindPlayer(PARTY_OWN, player, nullptr))
        return true;
    const FriendEntry* const entry = FriendFindByCharacterName(sender);
    if (!entry)
        return false;
    switch (entry->category) {
    case FRIEND_CATEGORY_FRIEND:
    case FRIEND_CATEGORY_CLIENT_FIRST:
        return true;
    case FRIEND_CATEGORY_CLIENT_FIRST + 1:
        return TradeCliIsPartner(sender);
    default:
        return false;
    }
}

void IPlayWhisperAlert() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, CHAT_WHISPER_SOUND_FILE);
    SndPlay(path, SND_FLAG_NO_HANDLE);
}

// The alert sounds for a sender's first whisper and again after three
// minutes of silence from that sender.
void INoteWhisperer(CChatLog* log, const char16_t sender[]) {
    const uint32_t now = TimeGetMs();
    while (ChatWhisperer* const oldest = log->whisperersByTime.Head()) {
        if (now - oldest->lastMs < CHAT_WHISPER_ALERT_MS)
            break;
        delete oldest;
    }
    ChatWhisperer* whisperer = log->whisperers.Find(
        StrHash(sender), [sender](const ChatWhisperer& known) { return !StrCmp(known.name, sender); });
    if (!whisperer) {
        whisperer = new ChatWhisperer(sender);
        log->whisperers.Insert(whisperer, StrHash(sender));
        IPlayWhisperAlert();
    }
    whisperer->lastMs = now;
    log->whisperersByTime.Link(whisperer);
}

void ChatDeliverWhisper(const ChatWhisper& whisper) {
    if (PrefGetFlag(PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS) && !IMayWhisper(whisper.senderName))
        return;
    if (s_log)
        INoteWhisperer(s_log, whisper.senderName);
    ChatEditAddWhisperPartner(whisper.senderName);
    CommCliPostCoded(CHAT_CHANNEL_WHISPER,
                     TextEncodeParams(TEXT_WHISPER, TEXT_PARAM_LITERAL1, whisper.senderName,
                                      TEXT_PARAM_LITERAL2, whisper.text, 0));
}

void IQueueWhisper(CChatLog* log, ChatWhisper* whisper) {
    if (log->pending.Count() >= CHAT_WHISPERS_QUEUED_MAX) {
        LogPrint(2, u"Chat: %u whispers wait; the oldest, of %s, is dropped", log->pending.Count(),
                 log->pending[0]->senderName);
        delete log->pending[0];
        log->pending.RemoveAt(0);
    }
    log->pending.Add(whisper);
}

} // namespace

void IChatCopyBounded(char16_t dst[], unsigned dstChars, const char16_t src[], unsigned srcChars) {
    ASSERT(dst && dstChars);
    unsigned count = 0;
    while (count + 1 < dstChars && count < srcChars && src[count]) {
        dst[count] = src[count];
        ++count;
    }
    dst[count] = 0;
}

bool IChatLogExists() {
    return s_log != nullptr;
}

void IChatLogOnWhisper(const GcWhisperNotice& notice) {
    ChatWhisper* const whisper = new ChatWhisper;
    whisper->value = notice.value;
    IChatCopyBounded(whisper->senderName, GC_NAME_CHARS, notice.senderName, GC_NAME_CHARS);
    IChatCopyBounded(whisper->text, GC_CHAT_TEXT_CHARS, notice.text, GC_CHAT_TEXT_CHARS);
    // A suppressed name or text drops the whisper; the name is only tested,
    // and shows as the sender has it.
    char16_t name[GC_NAME_CHARS];
    StrCopy(name, whisper->senderName, GC_NAME_CHARS);
    const uint32_t level = PrefGetChatFilter();
    ChatFilterText(name, level);
    ChatFilterText(whisper->text, level);
    if (!name[0] || !whisper->text[0]) {
        delete whisper;
        return;
    }
    if (!s_log->deliver) {
        IQueueWhisper(s_log, whisper);
        return;
    }
    ChatDeliverWhisper(*whisper);
    delete whisper;
}

void ChatInitialize() {
    ChatLogCreate();
    ChatEditReset();
}

void ChatShutdown() {
    ChatLogDestroy();
    ChatEditShutdown();
}

void ChatLogCreate() {
    if (s_log)
        return;
    s_log = new CChatLog;
    if (!IHasEventContext())
        return;
    EventUnregister(EVENT_POSTED, ChatOnNetEvent);
    EventRegister(EVENT_POSTED, ChatOnNetEvent, 0);
}

void ChatLogDestroy() {
    if (!s_log)
        return;
    if (IHasEventContext())
        EventUnregister(EVENT_POSTED, ChatOnNetEvent);
    CChatLog* const log = s_log;
    s_log = nullptr;
    delete log;
}

void ChatLogAdd(const char16_t text[], uint32_t channel) {
    if (!s_log)
        return;
    ASSERTMSG(text, "text");
    // A channel past the table's is no line anybody could show or filter.
    if (channel >= COMM_TYPES) {
        LogPrint(2, u"Chat: a line of channel %u is dropped", channel);
        return;
    }
    if (!ChatIsLoggedChannel(channel))
        return;
    const unsigned words = StrLen(text) + 1;
    ChatLogLine* const line =
        static_cast<ChatLogLine*>(MEM_ALLOC(offsetof(ChatLogLine, text) + words * sizeof(char16_t)));
    line->channel = channel;
    line->time = TimeGetFileTime();
    MemCopy(line->text, text, words * sizeof(char16_t));
    ChatLogLine*& slot = s_log->lines[s_log->head];
    MemFree(slot);
    slot = line;
    s_log->head = (s_log->head + 1) & LINE_INDEX_MASK;
}

const char16_t* ChatLogGetLine(uint32_t* position, uint32_t* channel, uint64_t* time) {
    ASSERT(position && channel && time);
    if (!s_log)
        return nullptr;
    for (; *position < CHAT_LOG_LINES; ++*position) {
        const ChatLogLine* const line = s_log->lines[(s_log->head + *position) & LINE_INDEX_MASK];
        if (!line)
            continue;
        ++*position;
        *channel = line->channel;
        *time = line->time;
        return line->text;
    }
    *channel = COMM_TYPES;
    *time = 0;
    return nullptr;
}

bool ChatIsLoggedChannel(uint32_t channel) {
    return channel != CHAT_CHANNEL_FRIEND;
}

uint32_t ChatGetChannelPref(uint32_t channel) {
    ASSERTMSG(channel < COMM_TYPES, "commType < COMM_TYPES");
    switch (channel) {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return PREF_FLAGS;
    }
}

uint32_t ChatIsChannelFiltered(uint32_t channel) {
    const uint32_t pref = ChatGetChannelPref(channel);
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}

void ChatLogResumeWhispers() {
    ASSERTMSG(s_log, "s_log");
    ChatLogSetWhisperDelivery(1);
}

void ChatLogPauseWhispers() {
    if (s_log)
        s_log->deliver = 0;
}

void ChatLogSetWhisperDelivery(uint32_t flag) {
    if (!s_log)
        return;
    s_log->deliver = flag;
    if (!flag)
        return;
    // Taken out first: a receiver of a whisper's line may end the game,
    // and with it the log, and the whispers still waiting then go unshown.
    const TArray<ChatWhisper*> pending = std::move(s_log->pending);
    s_log->pending.Clear();
    for (ChatWhisper* const whisper : pending) {
        if (s_log)
            ChatDeliverWhisper(*whisper);
        delete whisper;
    }
}

void ChatRegisterPlayerFind(ChatPlayerFindFn fn) {
    s_findPlayer = fn;
}
