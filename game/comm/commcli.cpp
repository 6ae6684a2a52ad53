// The comm client's ring of sent texts, its two game messages and the chat
// lines it posts.
//
// Forwarding works by counting: message 98 carries no sequence number, so a
// text's place in the ring is the number of texts sent since the last reset,
// modulo the ring's size. The ring therefore takes the texts in exactly the
// order they went out and never skips a place.
#include "game/comm/commcli.h"

#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

struct SentRing {
    char16_t* texts[COMM_SENT_TEXTS];
    uint32_t next;

    // The texts are heap blocks: they go before the allocator's leak report.
    ~SentRing() { Clear(); }
    void Clear() {
        for (char16_t*& text : texts) {
            MemFree(text);
            text = nullptr;
        }
    }
};

SentRing s_ring;
CommCliPlayerNameFn s_playerNames;

struct ResultText {
    uint32_t code;
    uint32_t textId;
};
const ResultText s_resultTexts[] = {
    {2, 1646},  {23, 501},   {28, 715},   {31, 1275},  {36, 499},    {37, 500},
    {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},   {65, 1924},
    {91, 502},  {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
};

bool IOnForwardText(const void* message, void*) {
    const CommMsgForwardText& record = *static_cast<const CommMsgForwardText*>(message);
    ASSERT(record.id == COMM_MSG_FORWARD_TEXT);
    CommCliForwardText(record.index);
    return true;
}

const char16_t* IResolvePlayer(void*, uint32_t playerId) {
    return s_playerNames ? s_playerNames(playerId) : nullptr;
}

const MsgField kChat[] = {COMM_MSG_CHAT, MSG_FIELD_U32, MsgFieldWstr(COMM_MSG_CHAT_CHARS)};
const MsgField kForwardText[] = {COMM_MSG_FORWARD_TEXT, MSG_FIELD_INT32};

const MsgSendEntry kSend[] = {{kChat, (uint32_t)arrsize(kChat)}};
const MsgRecvEntry kRecv[] = {{kForwardText, (uint32_t)arrsize(kForwardText), IOnForwardText}};

[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    // Each game connection counts the texts anew.
    MissionCliRegisterResetStep(MISSION_RESET_COMM, CommCliReset);
    return true;
}();

} // namespace

void CommCliSendChat(const char16_t text[], AgentId target) {
    ASSERT(text);
    char16_t*& slot = s_ring.texts[s_ring.next];
    MemFree(slot);
    slot = StrDup(text);
    s_ring.next = (s_ring.next + 1) % COMM_SENT_TEXTS;

    CommMsgChat record = {COMM_MSG_CHAT, target, {}};
    StrCopy(record.text, text, COMM_MSG_CHAT_CHARS);
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

void CommCliForwardText(uint32_t index) {
    if (index >= COMM_SENT_TEXTS || !s_ring.texts[index])
        return;
    GcSendChannelText(s_ring.texts[index]);
}

void CommCliReset() {
    s_ring.Clear();
    s_ring.next = 0;
}

void CommCliClearHistory() {
    s_ring.Clear();
}

void CommCliPostCoded(uint32_t channel, const char16_t codedText[]) {
    ASSERT(TextValidateCoded(codedText));
    const TextSubstitute substitute = {codedText, TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER3, IResolvePlayer,
                                       nullptr};
    const CommChatMessage message = {channel, TextSubstituteParams(substitute)};
    FrameBroadcast(UI_MSG_CHAT_MESSAGE, &message, nullptr);
}

void CommCliRegisterPlayerNames(CommCliPlayerNameFn fn) {
    s_playerNames = fn;
}

uint32_t CommCliGetResultTextId(uint32_t resultCode) {
    for (const ResultText& entry : s_resultTexts) {
        if (entry.code == resultCode)
            return entry.textId;
    }
    return 0;
}
