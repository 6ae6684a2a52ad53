// The account's name data, the texts and values the server only relays to
// the screens, and the coded lines it sends in pieces.
//
// Coded lines. A line too long for one message comes as pieces (92, or 127
// for the second buffer) followed by the message that shows it; that message
// always empties the buffer, whatever it did with the line. The line is the
// server's: it is shown only when TextValidateCoded accepts it, and an empty
// buffer counts as a line that is not valid. The pieces of one line stay
// below CHAR_TEXT_BUFFER_CHARS characters: a piece beyond is refused, as a
// server that never ends its line would otherwise grow the buffer without
// end.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/chardata.h"

#include "game/comm/commcli.h"
#include "game/friend/friend.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Adds the terminator to the length before turning it into bytes, so an empty text still copies
// one character. The copy is owned by whoever stores it and goes back through MemFree.
char16_t* IDupText(const char16_t text[]) {
    const size_t bytes = (StrLen(text) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text, bytes, 0, __FILE__, __LINE__));
}

// Account name data ---------------------------------------------------------------------------------

bool IOnAcctNameData(const void* message, void*) {
    const CharMsgAcctNameData& r = MsgRecord<CharMsgAcctNameData>(message, CHAR_MSG_ACCT_NAME_DATA);
    CharCliContext* const context = ICharCliGetContext();
    // The record is created once. Refusing a second one keeps the first from being overwritten and
    // its memory lost; later changes come through IOnAcctName and IOnAcctNameValues, which need
    // the record to exist.
    if (context->acctNameData)
        MSG_HANDLER_REFUSE(message, "!context->acctNameData");
    CharCliAcctNameData* const data = new CharCliAcctNameData();
    data->name = IDupText(r.name);
    memcpy(data->values, r.values, sizeof(data->values));
    // Stored before the broadcast, so a listener that calls CharCliGetAccountNameData already
    // finds it.
    context->acctNameData = data;
    FrameBroadcast(UI_MSG_ACCT_NAME_DATA_ADDED, data, nullptr);
    return true;
}

bool IOnAcctName(const void* message, void*) {
    const CharMsgAcctName& r = MsgRecord<CharMsgAcctName>(message, CHAR_MSG_ACCT_NAME);
    CharCliAcctNameData* const data = ICharCliGetContext()->acctNameData;
    if (!data)
        MSG_HANDLER_REFUSE(message, "context->acctNameData");
    // Only the text is exchanged; the record stays at its address. A pointer to the record remains
    // good, but a name pointer taken from it earlier is dead after this line.
    MemFree(data->name);
    data->name = IDupText(r.name);
    FrameBroadcast(UI_MSG_ACCT_NAME_CHANGED, data, nullptr);
    return true;
}

bool IOnAcctNameValues(const void* message, void*) {
    const CharMsgAcctNameValues& r = MsgRecord<CharMsgAcctNameValues>(message, CHAR_MSG_ACCT_NAME_VALUES);
    CharCliAcctNameData* const data = ICharCliGetContext()->acctNameData;
    if (!data)
        MSG_HANDLER_REFUSE(message, "context->acctNameData");
    // Overwrites the values in place and leaves the name alone, the counterpart of IOnAcctName.
    memcpy(data->values, r.values, sizeof(data->values));
    FrameBroadcast(UI_MSG_ACCT_NAME_VALUES_CHANGED, data, nullptr);
    return true;
}

// Relayed texts and values ----------------------------------------------------------------------------

bool IOnRelayedText(const void* message, void*) {
    const CharMsgRelayedText& r = MsgRecord<CharMsgRelayedText>(message, CHAR_MSG_RELAYED_TEXT);
    FrameBroadcast(UI_MSG_RELAYED_TEXT, r.text, nullptr);
    return true;
}

bool IOnScreenNotice(const void* message, void*) {
    const CharMsgScreenNotice& r = MsgRecord<CharMsgScreenNotice>(message, CHAR_MSG_SCREEN_NOTICE);
    // An empty title or text is passed as null, so the receiver can tell a missing part by the
    // pointer. The others point into the message and last only while it is handled.
    const CharCliScreenNotice notice = {r.title[0] ? r.title : nullptr, r.text[0] ? r.text : nullptr, r.value,
                                        -1.0f, r.color};
    FrameBroadcast(UI_MSG_SCREEN_NOTICE, &notice, nullptr);
    return true;
}

bool IOnRelayedPair(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_RELAYED_PAIR);
    // Hands on the record's own array unchanged, so the order of the fields in kRelayedPair is the
    // order listeners see.
    FrameBroadcast(UI_MSG_RELAYED_PAIR, r.value, nullptr);
    return true;
}

bool IOnRelayedTriple(const void* message, void*) {
    const CharMsgValues3& r = MsgRecord<CharMsgValues3>(message, CHAR_MSG_RELAYED_TRIPLE);
    FrameBroadcast(UI_MSG_RELAYED_TRIPLE, r.value, nullptr);
    return true;
}

bool IOnRelayedPoint(const void* message, void*) {
    const CharMsgRelayedPoint& r = MsgRecord<CharMsgRelayedPoint>(message, CHAR_MSG_RELAYED_POINT);
    // The member order is the layout the listeners read, so it cannot be rearranged here alone.
    // The last word has no source in the message and is sent as 0.
    struct {
        uint32_t a;
        uint32_t b;
        float x;
        float y;
        uint32_t plane;
        uint32_t word;
    } const payload = {r.a, r.b, r.x, r.y, r.plane, 0};
    FrameBroadcast(UI_MSG_RELAYED_POINT, &payload, nullptr);
    return true;
}

// Coded lines --------------------------------------------------------------------------------------

bool IOnPiece(const void* message, TArray<char16_t>* buffer) {
    // Serves two message ids and therefore casts directly; the two callers name their id to
    // MsgRecord first.
    const CharMsgTextPiece& r = *static_cast<const CharMsgTextPiece*>(message);
    const uint32_t length = StrLen(r.piece);
    // A buffer that is not empty counts its terminator, which is left out here. The test for empty
    // keeps 0 - 1 from wrapping to a huge length.
    const uint32_t used = buffer->Count() ? buffer->Count() - 1 : 0;
    // Checked before the buffer changes, so a refused piece leaves the earlier ones as they were.
    // With >= the text stays below the limit, and text plus terminator just fits it.
    if (used + length >= CHAR_TEXT_BUFFER_CHARS)
        MSG_HANDLER_REFUSE(message, "coded text below CHAR_TEXT_BUFFER_CHARS");
    // The piece takes the place of the old terminator and brings its own.
    buffer->SetCount(used);
    // For a buffer holding "abc" (count 4) and the piece "de", used is 3, SetCount drops the
    // terminator, and three characters are added, giving "abcde" with a count of 6.
    buffer->AddRange(r.piece, length + 1);
    return true;
}

bool IOnTextPiece(const void* message, void*) {
    MsgRecord<CharMsgTextPiece>(message, CHAR_MSG_TEXT_PIECE);
    return IOnPiece(message, &ICharCliGetContext()->textBuffer);
}

// Fills a buffer separate from that of IOnTextPiece, so the pieces of a facing text and those of a
// chat line can arrive mixed without running together.
bool IOnTextPiece2(const void* message, void*) {
    MsgRecord<CharMsgTextPiece>(message, CHAR_MSG_TEXT_PIECE_2);
    return IOnPiece(message, &ICharCliGetContext()->textBuffer2);
}

// The buffer's line, or null (logged) when it is empty or not valid.
const char16_t* ILine(const TArray<char16_t>& buffer) {
    // The count is tested first, because an empty buffer has no terminated text to validate.
    if (!buffer.Count() || !TextValidateCoded(buffer.Data())) {
        LogPrintA(2, "Invalid coded string received from server");
        return nullptr;
    }
    // Points into the buffer itself, so the line must be used before the buffer is cleared or
    // takes another piece.
    return buffer.Data();
}

// Player parameters with class bits name no player: they stay numbers.
const char16_t* IResolvePlayer(void*, uint32_t playerId) {
    return (playerId & CHAR_CLASS_BASE_MASK) ? nullptr : CharCliPlayerGetCharName(playerId);
}

// Replaces the player parameters from PLAYER1 to PLAYER3 by names found through IResolvePlayer.
// Callers pass text that ILine has already validated. The last member is null because the resolver
// ignores its first argument.
const char16_t* ISubstituteNames(const char16_t coded[]) {
    const TextSubstitute substitute = {coded, TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER3, IResolvePlayer,
                                       nullptr};
    return TextSubstituteParams(substitute);
}

bool IIsIgnored(const char16_t name[]) {
    // A player without a known name is treated as not ignored, so the line is shown.
    return name && FriendIsIgnored(name);
}

// A player's line: null when it is not to be shown (not valid, or from a
// player the user ignores); false when the player id is refused.
bool IPlayerLineText(const void* message, const CharMsgPlayerLine& r, const char16_t** text) {
    *text = ILine(ICharCliGetContext()->textBuffer);
    // Player 0 means the server named no speaker. Such a line is kept as it is, with no one to
    // test against the ignore list.
    if (!*text || !r.player)
        return true;
    if (r.player & CHAR_CLASS_BASE_MASK)
        MSG_HANDLER_REFUSE(message, "!(playerId & CHAR_CLASS_BASE_MASK)");
    // The ignore test goes by the account name, whereas IResolvePlayer puts character names into
    // the text.
    if (IIsIgnored(CharCliPlayerGetAccountName(r.player)))
        *text = nullptr;
    return true;
}

// Shows a line in the chat with the speaker's sex added. The line is validated and filtered first,
// then names are substituted, the sex is appended, and the result is broadcast before the buffer
// is emptied.
bool IOnPlayerLine(const void* message, void*) {
    const CharMsgPlayerLine& r = MsgRecord<CharMsgPlayerLine>(message, CHAR_MSG_PLAYER_LINE);
    CharCliContext* const context = ICharCliGetContext();
    const char16_t* text = nullptr;
    if (!IPlayerLineText(message, r, &text))
        return false;
    if (text) {
        text = ISubstituteNames(text);
        // The line speaks of its speaker, the local player when the server
        // names none, in the speaker's grammatical sex.
        const PlayerId speaker = r.player ? r.player : context->localPlayerId;
        // The speaker can still be 0 when there is no local player, or lie past the end of the
        // player array. The line then goes out without the sex text and no player record is read.
        if (speaker && speaker < context->players.Count()) {
            const uint32_t sex =
                CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, context->players[speaker].data.appearance);
            text = TextConcat(text, sex ? CHAR_TEXT_SPEAKER_SEX1 : CHAR_TEXT_SPEAKER_SEX0);
        }
        const CommChatMessage line = {r.channel, text};
        FrameBroadcast(UI_MSG_CHAT_MESSAGE, &line, nullptr);
    }
    // Comes after the broadcast because the text was built from this buffer. It also runs when
    // nothing was shown; otherwise the next line would be appended to the dropped one.
    context->textBuffer.Clear();
    return true;
}

bool IOnPlayerLinePlain(const void* message, void*) {
    const CharMsgPlayerLine& r = MsgRecord<CharMsgPlayerLine>(message, CHAR_MSG_PLAYER_LINE_PLAIN);
    const char16_t* text = nullptr;
    if (!IPlayerLineText(message, r, &text))
        return false;
    if (text) {
        // Sends the channel, the text and the player id separately, and adds no sex text as
        // IOnPlayerLine does. The id is 0 when the server named no player.
        const CharCliPlayerLine line = {r.channel, ISubstituteNames(text), r.player};
        FrameBroadcast(UI_MSG_PLAYER_CHAT_MESSAGE, &line, nullptr);
    }
    ICharCliGetContext()->textBuffer.Clear();
    return true;
}

// The speaker is an agent, not a player, so the ignore list is not asked.
bool IOnAgentLine(const void* message, void*) {
    const CharMsgAgentLine& r = MsgRecord<CharMsgAgentLine>(message, CHAR_MSG_AGENT_LINE);
    CharCliContext* const context = ICharCliGetContext();
    if (const char16_t* const text = ILine(context->textBuffer)) {
        // The tag is a pointer into the message, so it ends with the message, as the record itself
        // ends with this block.
        const CharCliAgentLine line = {r.channel, ISubstituteNames(text), r.tag, r.agent, 0};
        FrameBroadcast(UI_MSG_AGENT_CHAT_MESSAGE, &line, nullptr);
    }
    context->textBuffer.Clear();
    return true;
}

bool IOnNamedLine(const void* message, void*) {
    const CharMsgNamedLine& r = MsgRecord<CharMsgNamedLine>(message, CHAR_MSG_NAMED_LINE);
    CharCliContext* const context = ICharCliGetContext();
    const char16_t* const text = ILine(context->textBuffer);
    // No player id comes with this line, so the ignore test uses the name in the message itself.
    // ILine has run by then, so a bad line is logged even when its sender is ignored.
    if (text && !IIsIgnored(r.name)) {
        const CharCliNamedLine line = {r.channel, ISubstituteNames(text), r.name, r.tag};
        FrameBroadcast(UI_MSG_NAMED_CHAT_MESSAGE, &line, nullptr);
    }
    context->textBuffer.Clear();
    return true;
}

bool IOnFacingText(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_FACING_TEXT);
    CharCliContext* const context = ICharCliGetContext();
    // The turn comes first and does not depend on the text: the character faces the agent even
    // when the line turns out empty or not valid.
    if (context->playerControlledChar)
        CharCliTurnToFace(context->playerControlledChar, r.value);
    if (const char16_t* const text = ILine(context->textBuffer2)) {
        // The line goes out as the server wrote it, without the name substitution the chat lines
        // get.
        const CharCliFacingText payload = {1, r.value, text};
        FrameBroadcast(UI_MSG_FACING_TEXT, &payload, nullptr);
    }
    // Empties the second buffer only; a chat line being gathered in textBuffer is left alone.
    context->textBuffer2.Clear();
    return true;
}

constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
// The six numbers after the name fill the record's values array, and kAcctNameValues below has to
// carry the same six.
const MsgField kAcctNameData[] = {
    CHAR_MSG_ACCT_NAME_DATA, MsgFieldWstr(CHAR_NAME_WIRE_CHARS), I32, I32, I32, I32, I32, I32};
const MsgField kAcctName[] = {CHAR_MSG_ACCT_NAME, MsgFieldWstr(CHAR_NAME_WIRE_CHARS)};
const MsgField kAcctNameValues[] = {CHAR_MSG_ACCT_NAME_VALUES, I32, I32, I32, I32, I32, I32};
const MsgField kRelayedText[] = {CHAR_MSG_RELAYED_TEXT, MsgFieldWstr(CHAR_RELAYED_TEXT_CHARS)};
const MsgField kScreenNotice[] = {CHAR_MSG_SCREEN_NOTICE, MsgFieldWstr(CHAR_NOTICE_TITLE_CHARS),
                                  MsgFieldWstr(CHAR_NOTICE_TEXT_CHARS), I8, I32};
const MsgField kRelayedPair[] = {CHAR_MSG_RELAYED_PAIR, I32, I32};
const MsgField kRelayedTriple[] = {CHAR_MSG_RELAYED_TRIPLE, I32, I32, U32};
// MSG_FIELD_POINT supplies both x and y, so these four fields fill five members of the record.
const MsgField kRelayedPoint[] = {CHAR_MSG_RELAYED_POINT, I32, I32, MSG_FIELD_POINT, I16};
const MsgField kTextPiece[] = {CHAR_MSG_TEXT_PIECE, MsgFieldWstr(CHAR_TEXT_PIECE_CHARS)};
// Has the same layout as kPlayerLinePlain, which is why both handlers can read CharMsgPlayerLine
// and share IPlayerLineText. Change the two together.
const MsgField kPlayerLine[] = {CHAR_MSG_PLAYER_LINE, I16, I8};
const MsgField kAgentLine[] = {CHAR_MSG_AGENT_LINE, U32, I8, MsgFieldWstr(CHAR_LINE_TAG_CHARS)};
const MsgField kNamedLine[] = {CHAR_MSG_NAMED_LINE, I8, MsgFieldWstr(CHAR_NAME_WIRE_CHARS),
                               MsgFieldWstr(CHAR_NAMED_LINE_TAG_CHARS)};
const MsgField kPlayerLinePlain[] = {CHAR_MSG_PLAYER_LINE_PLAIN, I16, I8};
// Must keep the layout of kTextPiece, since IOnPiece reads both through CharMsgTextPiece.
const MsgField kTextPiece2[] = {CHAR_MSG_TEXT_PIECE_2, MsgFieldWstr(CHAR_TEXT_PIECE_CHARS)};
const MsgField kFacingText[] = {CHAR_MSG_FACING_TEXT, U32};

// Pairs each list with the handler that reads its record. A wrong pairing would make a handler
// read fields of another layout.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kAcctNameData, IOnAcctNameData),
    MsgRecv(kAcctName, IOnAcctName),
    MsgRecv(kAcctNameValues, IOnAcctNameValues),
    MsgRecv(kRelayedText, IOnRelayedText),
    MsgRecv(kScreenNotice, IOnScreenNotice),
    MsgRecv(kRelayedPair, IOnRelayedPair),
    MsgRecv(kRelayedTriple, IOnRelayedTriple),
    MsgRecv(kRelayedPoint, IOnRelayedPoint),
    MsgRecv(kTextPiece, IOnTextPiece),
    MsgRecv(kPlayerLine, IOnPlayerLine),
    MsgRecv(kAgentLine, IOnAgentLine),
    MsgRecv(kNamedLine, IOnNamedLine),
    MsgRecv(kPlayerLinePlain, IOnPlayerLinePlain),
    MsgRecv(kTextPiece2, IOnTextPiece2),
    MsgRecv(kFacingText, IOnFacingText),
};

// The character client's messages come in several tables on one channel.
[[maybe_unused]] const bool s_tableRegistered = [] {
    // Runs during static initialization, after kRecv above it is ready, and passes the table by
    // pointer together with its length.
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

// Null until IOnAcctNameData has run. The record is live: later messages replace its name and
// values in place, so copy what has to last.
const CharCliAcctNameData* CharCliGetAccountNameData() {
    return ICharCliGetContext()->acctNameData;
}
