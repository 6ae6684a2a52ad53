// The edit line's memory: the fragments, the sent lines with their cursor,
// the whisper partners and the name set.
//
// The history cursor is a place between two sent lines, kept as the line
// just before it (the one recalled). Sending leaves the cursor where it was
// and only moves the anchor, where the next browse starts, to the newest
// line; the chat window resets the cursor after each send.
#include "game/chat/chatedit.h"

#include "game/friend/friend.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/netcli.h"
#include "game/party/partycli.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <utility>

namespace {

// A sent line; the line is a heap copy with its terminator.
struct HistoryEntry {
    TLink link;
    char16_t* line;
};

// A whisper partner; the name is a heap copy with its terminator.
struct Partner {
    TLink link;
    char16_t* name;
};

// The lists own their entries' heap copies, which go before the allocator's
// leak report.
struct EditLists {
    LIST_DECLARE(HistoryEntry, link) history; // oldest first
    uint32_t historyCount = 0;
    LIST_DECLARE(Partner, link) partners; // most recent first
    uint32_t partnerCount = 0;

    ~EditLists() { Clear(); }
    void Clear();
};

// Each holds its terminator between ChatEditReset and ChatEditShutdown: one
// zero when empty.
TArray<char16_t> s_fragmentMessage;
uint32_t s_fragmentMessageHadFocus;
TArray<char16_t> s_fragmentWhisperName;
uint32_t s_fragmentWhisperNameHadFocus;

EditLists s_lists;
// While linked, the cursor stands just after s_cursorAfter, or in front of
// every line when that is null.
bool s_cursorLinked;
HistoryEntry* s_cursorAfter;
HistoryEntry* s_anchor;

uint32_t s_enabled;
TArray<char16_t> s_packedEncodedTextSet;
// One name's coded string, kept for its storage.
TArray<char16_t> s_nameScratch;

ChatEditAccountNameFn s_accountNames;

void EditLists::Clear() {
    while (Partner* const partner = partners.Head()) {
        partners.Unlink(partner);
        MemFree(partner->name);
        delete partner;
    }
    partnerCount = 0;
    while (HistoryEntry* const entry = history.Head()) {
        history.Unlink(entry);
        MemFree(entry->line);
        delete entry;
    }
    historyCount = 0;
}

void IEmpty() {
    s_cursorLinked = false;
    s_cursorAfter = nullptr;
    s_anchor = nullptr;
    s_lists.Clear();
    s_fragmentMessage.Clear();
    s_fragmentWhisperName.Clear();
}

// The name set follows the rebuild while the edit line is enabled, so that
// it always equals what the chat window last heard; disabled, nobody holds
// it and it is emptied with the rest.
void IRebuildOrForget() {
    ChatEditRefresh();
    if (!s_enabled)
        s_packedEncodedTextSet.Clear();
}

void ISetText(TArray<char16_t>* fragment, const char16_t text[]) {
    fragment->Clear();
    fragment->AddRange(text, StrLen(text) + 1);
}

void ICopyText(TArray<char16_t>* dest, const TArray<char16_t>& source) {
    dest->SetCount(source.Count());
    if (source.Count())
        memcpy(dest->Data(), source.Data(), source.Count() * sizeof(char16_t));
}

// The line recalled: the one just before a linked cursor.
HistoryEntry* ICurrent() {
    return s_cursorLinked ? s_cursorAfter : nullptr;
}

// A cursor that browsing finds unlinked starts after the anchor, or after
// the newest line.
void ILinkCursor() {
    s_cursorLinked = true;
    s_cursorAfter = s_anchor ? s_anchor : s_lists.history.Tail();
}

void IDeleteOldest() {
    HistoryEntry* const oldest = s_lists.history.Head();
    ASSERT(oldest);
    // The cursor itself stays, now in front of every line.
    if (s_cursorAfter == oldest)
        s_cursorAfter = nullptr;
    if (s_anchor == oldest)
        s_anchor = nullptr;
    s_lists.history.Unlink(oldest);
    MemFree(oldest->line);
    delete oldest;
}

void IAppendName(TArray<char16_t>* nameSet, const char16_t name[]) {
    TextBufferSetParams(&s_nameScratch, TEXT_ID_STRING, TEXT_PARAM_LITERAL1, name, 0);
    nameSet->AddRange(s_nameScratch.Data(), s_nameScratch.Count());
}

void IAppendPartners(TArray<char16_t>* nameSet, const char16_t own[]) {
    for (const Partner* partner = s_lists.partners.Head(); partner;
         partner = s_lists.partners.Next(partner)) {
        if (StrCmp(partner->name, own))
            IAppendName(nameSet, partner->name);
    }
}

// The players of the player's own party with flag bit 0, the player left
// out. A player the character client cannot name yet adds nothing.
void IAppendParty(TArray<char16_t>* nameSet) {
    const PlayerId local = MissionCliGetPlayerId();
    const uint32_t count = PartyCliGetPlayerCount(PARTY_OWN);
    for (uint32_t index = 0; index < count; ++index) {
        const PartyCliPlayer* const member = PartyCliGetPlayer(PARTY_OWN, index);
        ASSERT(member);
        if (!(member->flags & 1) || member->playerId == local)
            continue;
        const char16_t* const accountName = s_accountNames ? s_accountNames(member->playerId) : nullptr;
        if (!accountName)
            continue;
        char16_t name[CHAT_EDIT_NAME_CHARS];
        ChatExtractName(name, accountName, CHAT_EDIT_NAME_CHARS);
        IAppendName(nameSet, name);
    }
}

void IAppendFriends(TArray<char16_t>* nameSet, const char16_t own[]) {
    uint32_t cursor = 0;
    while (const FriendEntry* const entry = FriendEnum(&cursor)) {
        if (entry->status != FRIEND_STATUS_OFFLINE && StrCmp(entry->characterName, own))
            IAppendName(nameSet, entry->characterName);
    }
}

void IAppendGuild(TArray<char16_t>* nameSet, const char16_t own[]) {
    uint32_t cursor = 0;
    while (const GuildCliMember* const member = GuildCliEnumMembers(&cursor)) {
        if (member->status && StrCmp(member->displayName, own))
            IAppendName(nameSet, member->displayName);
    }
}

bool IIsSame(const TArray<char16_t>& a, const TArray<char16_t>& b) {
    return a.Count() == b.Count() &&
           (!a.Count() || !memcmp(a.Data(), b.Data(), a.Count() * sizeof(char16_t)));
}

bool IIsBlank(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// The list hears the notices through the calling thread's event context;
// on a thread without one it stays deaf.
bool IHasEventContext() {
    return PropContextGet() && EventContextGetActive();
}

} // namespace

void ChatEditReset() {
    IEmpty();
    IRebuildOrForget();
    if (IHasEventContext()) {
        // Entering the game again must not hear every notice twice. Below
        // the friend list's priority: the name set reads the list after the
        // notice changed it.
        EventUnregister(EVENT_POSTED, ChatEditOnNetEvent);
        EventRegister(EVENT_POSTED, ChatEditOnNetEvent, -1);
    }
    ISetText(&s_fragmentMessage, u"");
    ISetText(&s_fragmentWhisperName, u"");
    s_fragmentMessageHadFocus = 0;
    s_fragmentWhisperNameHadFocus = 0;
}

void ChatEditShutdown() {
    IEmpty();
    IRebuildOrForget();
    if (IHasEventContext())
        EventUnregister(EVENT_POSTED, ChatEditOnNetEvent);
}

void ChatEditEnable() {
    s_enabled = 1;
    ChatEditRefresh();
}

void ChatEditDisable() {
    s_enabled = 0;
}

void ChatEditSetMessageFragment(const char16_t text[], uint32_t hadFocus) {
    ASSERT(text);
    ISetText(&s_fragmentMessage, text);
    s_fragmentMessageHadFocus = hadFocus;
}

void ChatEditSetWhisperFragment(const char16_t text[], uint32_t hadFocus) {
    ASSERT(text);
    ISetText(&s_fragmentWhisperName, text);
    s_fragmentWhisperNameHadFocus = hadFocus;
}

void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus) {
    ASSERT(text);
    ASSERT(hadFocus);
    ASSERT(s_fragmentMessage.Count());
    ICopyText(text, s_fragmentMessage);
    *hadFocus = s_fragmentMessageHadFocus;
}

void ChatEditGetWhisperFragment(TArray<char16_t>* text, uint32_t* hadFocus) {
    ASSERT(text);
    ASSERT(hadFocus);
    ASSERT(s_fragmentWhisperName.Count());
    ICopyText(text, s_fragmentWhisperName);
    *hadFocus = s_fragmentWhisperNameHadFocus;
}

void ChatEditHistoryAdd(const char16_t line[]) {
    ASSERT(line);
    s_anchor = ICurrent();
    if (s_anchor && !StrCmp(s_anchor->line, line))
        return;
    const unsigned length = StrLen(line);
    ASSERT(length);
    HistoryEntry* const entry = new HistoryEntry();
    entry->line = StrDup(line);
    s_lists.history.Link(entry, LIST_LINK_BEFORE);
    if (s_lists.historyCount < CHAT_EDIT_HISTORY_MAX)
        ++s_lists.historyCount;
    else
        IDeleteOldest();
    s_anchor = entry;
}

const char16_t* ChatEditHistoryOlder() {
    if (!s_cursorLinked) {
        ILinkCursor();
    } else if (s_cursorAfter) {
        if (HistoryEntry* const older = s_lists.history.Prev(s_cursorAfter))
            s_cursorAfter = older;
    }
    return s_cursorAfter ? s_cursorAfter->line : nullptr;
}

const char16_t* ChatEditHistoryNewer() {
    if (!s_cursorLinked)
        ILinkCursor();
    HistoryEntry* const newer = s_cursorAfter ? s_lists.history.Next(s_cursorAfter) : s_lists.history.Head();
    if (!newer)
        return nullptr;
    s_cursorAfter = newer;
    return newer->line;
}

void ChatEditHistoryResetCursor() {
    s_cursorLinked = false;
    s_cursorAfter = nullptr;
}

void ChatEditAddWhisperPartner(const char16_t name[]) {
    ASSERT(name);
    if (!s_enabled)
        return;
    TList<Partner>& partners = s_lists.partners;
    for (Partner* partner = partners.Head(); partner; partner = partners.Next(partner)) {
        if (!StrCmp(partner->name, name, CHAT_EDIT_PARTNER_COMPARE_CHARS)) {
            partners.Link(partner, LIST_LINK_AFTER);
            return;
        }
    }
    Partner* partner;
    if (s_lists.partnerCount == CHAT_EDIT_PARTNERS_MAX) {
        partner = partners.Tail();
        MemFree(partner->name);
    } else {
        partner = new Partner();
        ++s_lists.partnerCount;
    }
    partner->name = StrDup(name);
    // At the front before the rebuild, so that the new partner is offered at
    // once.
    partners.Link(partner, LIST_LINK_AFTER);
    ChatEditRefresh();
}

const char16_t* ChatEditGetLastWhisper() {
    const Partner* const partner = s_lists.partners.Head();
    return partner ? partner->name : nullptr;
}

void ChatEditGetEncodedTextSet(TArray<char16_t>* packedEncodedTextSet) {
    ASSERT(packedEncodedTextSet);
    ICopyText(packedEncodedTextSet, s_packedEncodedTextSet);
}

void ChatEditRefresh() {
    if (!s_enabled)
        return;
    const char16_t* own = GuildCliGetCharacterName();
    if (!own)
        own = u"";
    TArray<char16_t> nameSet;
    IAppendPartners(&nameSet, own);
    IAppendParty(&nameSet);
    IAppendFriends(&nameSet, own);
    IAppendGuild(&nameSet, own);
    if (IIsSame(nameSet, s_packedEncodedTextSet))
        return;
    s_packedEncodedTextSet = std::move(nameSet);
    const ChatEditNameSetMsg payload = {&s_packedEncodedTextSet};
    FrameBroadcast(UI_MSG_CHAT_NAME_SET_CHANGED, &payload, nullptr);
}

void ChatEditOnNetEvent(const EventHdr& hdr, const void* data) {
    NetCliNotice notice;
    if (!NetCliReadNotice(hdr, data, &notice))
        return;
    if (notice.netEvent == GC_NET_EVENT_FRIEND || notice.netEvent == GC_NET_EVENT_FRIEND_STATUS)
        ChatEditRefresh();
}

void ChatExtractName(char16_t dest[], const char16_t source[], uint32_t destCharCount) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destCharCount);
    // end: where the copy stops, the blanks in front of a stopping word left
    // out; blanks in front of the first word are kept.
    const unsigned length = StrLen(source);
    unsigned end = length;
    unsigned pos = 0;
    while (pos < length) {
        unsigned word = pos;
        while (word < length && IIsBlank(source[word]))
            ++word;
        if (word == length)
            break;
        if (source[word] == u'(' || source[word] == u'[') {
            end = pos;
            break;
        }
        pos = word;
        while (pos < length && !IIsBlank(source[pos]))
            ++pos;
    }
    const unsigned count = end < destCharCount - 1 ? end : destCharCount - 1;
    memcpy(dest, source, count * sizeof(char16_t));
    dest[count] = 0;
}

void ChatEditRegisterAccountNames(ChatEditAccountNameFn fn) {
    s_accountNames = fn;
}
