// Statistics with their commit, faction values, the visible stats mask, the
// team token, titles and tiers, the per-character preferences, map bits D,
// the map effect and the server's request for a report.
//
// A statistic's gain shows on the character at once, but the interface
// hears of it only once the agent view has played the actions it had
// queued: the first gain hands the view the commit, and the gains until it
// runs only add up.
#include "game/char/charclichar.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliint.h"

#include "game/agentview/agentview.h"
#include "game/agentview/agentviewchar.h"
#include "game/comm/commcli.h"
#include "game/pref/pref.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// The chat channel of the character's own notices, and the statistic whose
// change it tells with the text.
constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;
// Compared against the index into context->stat, so it must stay below CHAR_STATS or
// CharCliStatCommit would never post the notice.
constexpr uint32_t STAT_NOTICED = 9;
constexpr uint32_t TEXT_STAT_NOTICE = 84410;
// The sealed deck: its size and the character preferences it sets.
constexpr int32_t SEALED_DECK_SIZE = 20;
// Both ends belong to the range: IOnSealedDeck loops with <=, so 73 to 77 sets five flags.
constexpr uint32_t SEALED_DECK_FLAG_FIRST = 73;
constexpr uint32_t SEALED_DECK_FLAG_LAST = 77;

// StrLen counts characters without the terminator, so one is added before scaling to bytes: a text
// of 3 characters copies (3 + 1) * 2 = 8 bytes. The copy belongs to the caller, who releases it
// with MemFree.
char16_t* IDupText(const char16_t text[]) {
    const size_t bytes = (StrLen(text) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text, bytes, 0, __FILE__, __LINE__));
}

// The old text is freed before the new one is read, so the new text must not point into the old
// one. A record that was just zeroed holds null here, which is what MemFree then receives.
void IReplaceText(char16_t** owned, const char16_t text[]) {
    MemFree(*owned);
    *owned = IDupText(text);
}

// The payload is a local array, so the pointer handed out is good only until this call returns; a
// listener that needs the word later has to copy it.
void IBroadcastWord(uint32_t msgId, uint32_t value) {
    const uint32_t payload[] = {value};
    FrameBroadcast(msgId, payload, nullptr);
}

// The step of the notice's scale for the statistic's value.
uint32_t INoticeStep(int32_t value) {
    // The comparison is signed, so a negative value also lands on the lowest step. 10 gives 5, 11
    // and 15 give 10, and 16 gives 15.
    if (value < 11)
        return 5;
    return value <= 15 ? 10 : 15;
}

} // namespace

// Brings the announced values level with the reported ones and tells the interface about each
// statistic that differed. It works in two passes: the first settles the values and notes their
// indices, the second broadcasts. A second call with no gain in between finds nothing to do.
void CharCliStatCommit() {
    CharCliContext* const context = ICharCliGetContext();
    // One slot per statistic is enough, since the loop below adds each index at most once.
    uint32_t changed[CHAR_STATS];
    uint32_t count = 0;
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        if (context->stat[stat].reported == context->stat[stat].announced)
            continue;
        // With announced at 100 and reported at 150, this makes both 150, and CharCliStatGet
        // returns 150 from here on.
        context->stat[stat].announced = context->stat[stat].reported;
        changed[count++] = stat;
    }
    // Broadcasting waits until every value is settled. A listener that reads a second statistic
    // while handling the first change then gets its new value, not a mix of old and new.
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t stat = changed[k];
        IBroadcastWord(UI_MSG_CHAR_STAT_CHANGED, stat);
        if (stat != STAT_NOTICED)
            continue;
        const int32_t value = (int32_t)context->stat[stat].announced;
        // The notice carries the new total and its step, not the amount gained: a total of 12 goes
        // out as 12 and 10.
        CommCliPostCoded(CHAT_CHANNEL_NOTICE, TextEncodeParams(TEXT_STAT_NOTICE, TEXT_PARAM_NUMBER1, value,
                                                               TEXT_PARAM_NUMBER2, INoticeStep(value), 0));
    }
}

// The agent view's call once its queued actions have played. A map change
// in between ended the pending commit (and a later gain may have handed over
// and run another): then there is nothing left to commit.
void CharCliStatCommitCallback() {
    CharCliContext* const context = ICharCliGetContext();
    if (!context->pendingStat)
        return;
    // The flag drops before the commit runs, so a gain that arrives during its broadcasts
    // registers a callback of its own instead of counting on one that has already fired.
    context->pendingStat = 0;
    CharCliStatCommit();
}

namespace {

// How the character shows a gain of the statistic.
void IShowGain(AgentId agent, uint32_t stat, uint32_t delta) {
    // Five statistics have an effect and the others show nothing. The second argument of
    // AvCharEffect05 does not follow the order of the statistics: 1, 3, 11 and 5 map to 0, 1, 2
    // and 3.
    switch (stat) {
    case 0:
        AvCharEffect04(agent, delta);
        break;
    case 1:
        AvCharEffect05(agent, 0, delta);
        break;
    case 3:
        AvCharEffect05(agent, 1, delta);
        break;
    case 5:
        AvCharEffect05(agent, 3, delta);
        break;
    case 11:
        AvCharEffect05(agent, 2, delta);
        break;
    default:
        break;
    }
}

// Takes a full set of absolute values, where IOnStatGain takes one difference. Both copies of each
// statistic are overwritten, so a commit still waiting in the agent view finds them equal and
// announces nothing twice. The chat notice for STAT_NOTICED is not posted from here.
bool IOnStats(const void* message, void*) {
    const CharMsgStats& r = MsgRecord<CharMsgStats>(message, CHAR_MSG_STATS);
    CharCliContext* const context = ICharCliGetContext();
    // A statistic the interface was never told (0 after the map change)
    // takes its value silently.
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        CharCliStat& record = context->stat[stat];
        // Must be worked out before announced is overwritten below. An old value of 100 against a
        // new 120 broadcasts; 0 against 120 does not.
        const bool changed = record.announced && record.announced != r.values[stat];
        record.reported = r.values[stat];
        record.announced = r.values[stat];
        if (changed)
            IBroadcastWord(UI_MSG_CHAR_STAT_CHANGED, stat);
    }
    return true;
}

// Adds to reported alone, so CharCliStatGet keeps returning the old total until the commit.
// Starting from 100, gains of 20 and 30 leave reported at 150 and announced at 100, and the one
// commit then broadcasts a single change.
bool IOnStatGain(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_STAT_GAIN);
    const uint32_t stat = r.value[0];
    const uint32_t delta = r.value[1];
    // The index comes off the wire and is used on a fixed array, so it is checked before the first
    // access.
    if (stat >= CHAR_STATS)
        MSG_HANDLER_REFUSE(message, "stat < CHAR_STATS");
    CharCliContext* const context = ICharCliGetContext();
    // The sum is unsigned, and a loss arrives as a negative number in two's complement: adding -5
    // to 100 wraps round to 95.
    context->stat[stat].reported += delta;
    // A loss shows no effect, and neither does a gain while no character is controlled; the sum
    // above is kept in both cases.
    if (context->playerControlledChar && (int32_t)delta >= 0)
        IShowGain(context->playerControlledChar->m_agent, stat, delta);
    // pendingStat means a callback is already registered. Later gains skip this and are picked up
    // by the same commit, because it reads reported when it runs.
    if (!context->pendingStat) {
        context->pendingStat = 1;
        AvSetActionCallback(CharCliStatCommitCallback);
    }
    return true;
}

// Each faction value has a message of its own, and so a handler of its own.
bool IApplyFaction(const void* message, uint32_t faction) {
    // Relies on the four faction message ids being consecutive and in the order A to D: faction 2
    // has to yield CHAR_MSG_FACTION_C. The broadcast ids below are offset in the same way.
    const uint32_t id = CHAR_MSG_FACTION_A + faction;
    ICharCliGetContext()->factionValue[faction] = MsgRecord<CharMsgValue>(message, id).value;
    // Carries no payload, so listeners fetch the number through the CharCliFactionGetValue
    // functions; this is why the value is stored first.
    FrameBroadcast(UI_MSG_FACTION0_MAX_CHANGED + faction, nullptr, nullptr);
    return true;
}

bool IOnFactionA(const void* message, void*) {
    return IApplyFaction(message, 0);
}

bool IOnFactionB(const void* message, void*) {
    return IApplyFaction(message, 1);
}

bool IOnFactionC(const void* message, void*) {
    return IApplyFaction(message, 2);
}

bool IOnFactionD(const void* message, void*) {
    return IApplyFaction(message, 3);
}

bool IOnStatVisibility(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_STAT_VISIBILITY);
    const uint32_t set = r.value[0];
    const uint32_t mask = r.value[1];
    CharCliContext* const context = ICharCliGetContext();
    // Bits under mask are replaced and the rest are kept. With 0110 visible, mask 0011 and set
    // 0001, the old bits shrink to 0100 and the result is 0101. A bit in set that lies outside
    // mask is switched on as well.
    context->statVisibleMask = set | (context->statVisibleMask & ~mask);
    // Listeners get the bits that were addressed and then the complete resulting mask, not the set
    // word of the message.
    const uint32_t payload[] = {mask, context->statVisibleMask};
    FrameBroadcast(UI_MSG_STAT_VISIBILITY_CHANGED, payload, nullptr);
    return true;
}

bool IOnTeamToken(const void* message, void*) {
    // Stored without a broadcast, unlike most values here; a reader has to look it up when it
    // needs it.
    ICharCliGetContext()->playerTeamToken = MsgRecord<CharMsgValue>(message, CHAR_MSG_TEAM_TOKEN).value;
    return true;
}

bool IOnTitleTier(const void* message, void*) {
    const CharMsgTitleTier& r = MsgRecord<CharMsgTitleTier>(message, CHAR_MSG_TITLE_TIER);
    // The limit also caps how far one message can grow the array, and it keeps tier + 1 from
    // overflowing.
    if (r.tier >= CHAR_TITLE_TIER_LIMIT)
        MSG_HANDLER_REFUSE(message, "tier < CHAR_TITLE_TIER_LIMIT");
    TArray<CharCliTitleTier>& tiers = ICharCliGetContext()->titleTiers;
    if (r.tier >= tiers.Count()) {
        const uint32_t first = tiers.Count();
        // Grows just far enough to hold the index. With 3 tiers and an incoming tier 5, the count
        // becomes 6 and records 3, 4 and 5 are zeroed. The zeroing matters because IReplaceText
        // frees whatever pointer name holds.
        tiers.SetCount(r.tier + 1);
        tiers.Zero(first, r.tier + 1 - first);
    }
    // The reference is taken after the growth, since resizing an array can move its elements.
    CharCliTitleTier& tier = tiers[r.tier];
    tier.flags = r.flags;
    tier.rank = r.rank;
    // The decoder leaves the text terminated inside its declared characters.
    IReplaceText(&tier.name, r.name);
    return true;
}

// Stores a title's words and both of its names, growing the array as IOnTitleTier does. Indices
// skipped by the growth stay zeroed, and their null name marks them as not described yet.
bool IOnTitle(const void* message, void*) {
    const CharMsgTitle& r = MsgRecord<CharMsgTitle>(message, CHAR_MSG_TITLE);
    if (r.title >= CHAR_TITLE_LIMIT)
        MSG_HANDLER_REFUSE(message, "title < CHAR_TITLE_LIMIT");
    TArray<CharCliTitle>& titles = ICharCliGetContext()->titles;
    if (r.title >= titles.Count()) {
        const uint32_t first = titles.Count();
        titles.SetCount(r.title + 1);
        titles.Zero(first, r.title + 1 - first);
    }
    CharCliTitle& title = titles[r.title];
    // Copies the word at CHAR_TITLE_VALUE_WORD too, so a description also sets the value that
    // IOnTitleValue later changes by itself.
    memcpy(title.words, r.words, sizeof(title.words));
    IReplaceText(&title.name, r.name);
    IReplaceText(&title.name2, r.name2);
    IBroadcastWord(UI_MSG_TITLE_CHANGED, r.title);
    return true;
}

// An index without a description is dropped quietly and the message still counts as handled, so
// the order of titles and values on the wire cannot cause a refusal.
bool IOnTitleValue(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_TITLE_VALUE);
    const uint32_t index = r.value[0];
    TArray<CharCliTitle>& titles = ICharCliGetContext()->titles;
    // Only a title the server described (it named it) takes a value.
    if (index >= titles.Count() || !titles[index].name)
        return true;
    titles[index].words[CHAR_TITLE_VALUE_WORD] = r.value[1];
    IBroadcastWord(UI_MSG_TITLE_CHANGED, index);
    return true;
}

bool IOnPrefBlock(const void* message, void*) {
    const CharMsgPrefData& r = MsgRecord<CharMsgPrefData>(message, CHAR_MSG_PREF_BLOCK);
    ASSERT(r.bytes <= CHAR_PREF_BYTES); // the decoder holds the count to its maximum
    // The preferences refuse a block that does not decode, and say so.
    PrefLoadCharacterBlock(r.bytes, r.data);
    return true;
}

bool IOnSealedDeck(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_SEALED_DECK);
    const AgentId agent = r.value[0];
    const int32_t seed = (int32_t)r.value[1];
    // All preferences are written before either broadcast, so a listener that reads them sees the
    // seed, size and flags of the new deck together.
    PrefSetValue(PREF_VALUE_SEALED_DECK_SEED, seed);
    PrefSetValue(PREF_VALUE_SEALED_DECK_SIZE, SEALED_DECK_SIZE);
    for (uint32_t flag = SEALED_DECK_FLAG_FIRST; flag <= SEALED_DECK_FLAG_LAST; ++flag)
        PrefSetFlag(flag, 1);
    IBroadcastWord(UI_MSG_SEALED_DECK_DEALT, (uint32_t)seed);
    IBroadcastWord(UI_MSG_SKILL_BAR_CHANGED, agent);
    return true;
}

bool IOnMapBitsD(const void* message, void*) {
    const CharMsgMapBitsD& r = MsgRecord<CharMsgMapBitsD>(message, CHAR_MSG_MAP_BITS_D);
    ASSERT(r.count <= CHAR_MAP_BITS_D_WORDS_MAX); // the decoder holds the count to its maximum
    // The bit array drops the trailing zero words.
    ICharCliGetContext()->mapBitsD.SetData(r.words, r.count * sizeof(uint32_t));
    return true;
}

bool IOnMapFlag(const void* message, void*) {
    const CharMsgMapFlag& r = MsgRecord<CharMsgMapFlag>(message, CHAR_MSG_MAP_FLAG);
    // Adds one bit to the set that IOnMapBitsD loads as a block; the bit is in place before
    // listeners hear of it.
    ICharCliGetContext()->mapBitsD.SetBit(r.bit); // 16 bits on the wire
    const CharCliMapFlagReward reward = {4, r.a, 0, r.b};
    // The payload points at reward, and both are locals, so a listener that keeps the data must
    // copy the reward as well as the outer record.
    const CharCliMapFlagSet payload = {0, 1, &reward};
    FrameBroadcast(UI_MSG_CHAR_MAP_FLAG_SET, &payload, nullptr);
    return true;
}

bool IOnMapEffect(const void* message, void*) {
    const CharMsgValues2& r = MsgRecord<CharMsgValues2>(message, CHAR_MSG_MAP_EFFECT);
    CharCliContext* const context = ICharCliGetContext();
    context->mapEffectValue = r.value[0];
    context->mapEffectState = r.value[1];
    // Sends the message's own pair, value first and state second, after the context holds the same
    // two numbers for the getters.
    FrameBroadcast(UI_MSG_MAP_EFFECT_CHANGED, r.value, nullptr);
    return true;
}

bool IOnReportRequest(const void* message, void*) {
    const CharMsgVote& r = MsgRecord<CharMsgVote>(message, CHAR_MSG_REPORT_REQUEST);
    // The text is passed by pointer and not copied here, so it is good only while the message is
    // being handled.
    const CharCliReportPlayer payload = {r.vote, r.text};
    FrameBroadcast(UI_MSG_REPORT_PLAYER, &payload, nullptr);
    return true;
}

constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
// Each of these lists starts with the message id and then gives the fields in wire order, which
// must agree with the record its handler reads. The maximum given here is what the ASSERT in
// IOnPrefBlock depends on.
const MsgField kPrefBlock[] = {CHAR_MSG_PREF_BLOCK, MsgFieldCount16(CHAR_PREF_BYTES),
                               MsgFieldArray(0, CHAR_PREF_BYTES)};
const MsgField kSealedDeck[] = {CHAR_MSG_SEALED_DECK, U32, I32};
const MsgField kStats[] = {CHAR_MSG_STATS, MsgFieldArray(2, CHAR_STATS)};
const MsgField kFactionA[] = {CHAR_MSG_FACTION_A, I32};
const MsgField kFactionB[] = {CHAR_MSG_FACTION_B, I32};
const MsgField kFactionC[] = {CHAR_MSG_FACTION_C, I32};
const MsgField kFactionD[] = {CHAR_MSG_FACTION_D, I32};
// Both fields reach the handler as value[0] and value[1], so their order decides which is the
// statistic and which the gain.
const MsgField kStatGain[] = {CHAR_MSG_STAT_GAIN, I32, I32};
const MsgField kStatVisibility[] = {CHAR_MSG_STAT_VISIBILITY, I32, I32};
const MsgField kTeamToken[] = {CHAR_MSG_TEAM_TOKEN, I32};
const MsgField kTitleTier[] = {CHAR_MSG_TITLE_TIER, I32, I32, I32, MsgFieldWstr(CHAR_TITLE_NAME_CHARS)};
const MsgField kTitleValue[] = {CHAR_MSG_TITLE_VALUE, I32, I32};
const MsgField kTitle[] = {CHAR_MSG_TITLE, I32, MsgFieldArray(2, CHAR_TITLE_WORDS),
                           MsgFieldWstr(CHAR_TITLE_NAME_CHARS), MsgFieldWstr(CHAR_TITLE_NAME_CHARS)};
const MsgField kMapBitsD[] = {CHAR_MSG_MAP_BITS_D, MsgFieldCount16(CHAR_MAP_BITS_D_WORDS_MAX),
                              MsgFieldArray(2, CHAR_MAP_BITS_D_WORDS_MAX)};
const MsgField kMapFlag[] = {CHAR_MSG_MAP_FLAG, I16, I32, I32};
const MsgField kMapEffect[] = {CHAR_MSG_MAP_EFFECT, I32, I32};
// The text comes before the number on the wire, while the payload of IOnReportRequest lists the
// number first.
const MsgField kReportRequest[] = {CHAR_MSG_REPORT_REQUEST, MsgFieldWstr(CHAR_VOTE_TEXT_CHARS), I8};

// Joins each field list to its handler. A new message needs both a list above and an entry here to
// reach its handler.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kPrefBlock, IOnPrefBlock),
    MsgRecv(kSealedDeck, IOnSealedDeck),
    MsgRecv(kStats, IOnStats),
    MsgRecv(kFactionA, IOnFactionA),
    MsgRecv(kFactionB, IOnFactionB),
    MsgRecv(kFactionC, IOnFactionC),
    MsgRecv(kFactionD, IOnFactionD),
    MsgRecv(kStatGain, IOnStatGain),
    MsgRecv(kStatVisibility, IOnStatVisibility),
    MsgRecv(kTeamToken, IOnTeamToken),
    MsgRecv(kTitleTier, IOnTitleTier),
    MsgRecv(kTitleValue, IOnTitleValue),
    MsgRecv(kTitle, IOnTitle),
    MsgRecv(kMapBitsD, IOnMapBitsD),
    MsgRecv(kMapFlag, IOnMapFlag),
    MsgRecv(kMapEffect, IOnMapEffect),
    MsgRecv(kReportRequest, IOnReportRequest),
};

// Registers during static initialization, so it must not touch the character context. It stands
// below kRecv because objects in one source file are initialized in the order they are defined.
[[maybe_unused]] const bool s_registered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

// The records hold plain owning pointers, so both names are released before the array lets go of
// them.
void ITitlesClear(CharCliContext* context) {
    for (CharCliTitle& title : context->titles) {
        MemFree(title.name);
        MemFree(title.name2);
    }
    context->titles.Clear();
}

} // namespace

// Returns the per-map state to empty. Zeroed statistics let the next IOnStats fill them without
// broadcasts, and clearing pendingStat turns a callback that is still queued into a no-op. Title
// tiers are not touched and keep their names.
void ICharCliStatsReset(CharCliContext* context) {
    memset(context->stat, 0, sizeof(context->stat));
    context->pendingStat = 0;
    // The fourth faction's maximum belongs to the account.
    for (uint32_t faction = 0; faction < CHAR_FACTIONS - 1; ++faction)
        context->factionValue[faction] = 0;
    context->statVisibleMask = 0;
    ITitlesClear(context);
    context->mapEffectValue = 0;
    context->mapEffectState = 0;
}

// Frees what the reset leaves behind: the titles as before, and also the tiers, whose names are
// owned in the same way.
void ICharCliStatsDestroy(CharCliContext* context) {
    ITitlesClear(context);
    for (CharCliTitleTier& tier : context->titleTiers)
        MemFree(tier.name);
    context->titleTiers.Clear();
}

// Returns the total the interface has been told, which trails the server's while a gain waits for
// its commit.
uint32_t CharCliStatGet(uint32_t stat) {
    ASSERTMSG(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    return ICharCliGetContext()->stat[stat].announced;
}

bool CharCliStatIsVisible(uint32_t bit) {
    ASSERTMSG(bit < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    // The shift binds tighter than the &, so this reads one bit: with a mask of 0101, bit 2 gives
    // true and bit 1 gives false.
    return ICharCliGetContext()->statVisibleMask >> bit & 1;
}

uint32_t CharCliFactionGetValueA() {
    return ICharCliGetContext()->factionValue[0];
}

uint32_t CharCliFactionGetValueB() {
    return ICharCliGetContext()->factionValue[1];
}

uint32_t CharCliFactionGetValueC() {
    return ICharCliGetContext()->factionValue[2];
}

// Unlike the other three, this value outlives ICharCliStatsReset.
uint32_t CharCliFactionGetValueD() {
    return ICharCliGetContext()->factionValue[3];
}

// Steps through the titles whose value is not zero; start with the cursor at 0. For values 0, 7,
// 0, 4 it returns 1 and leaves the cursor at 2, then 3 with the cursor at 4, then -1. The cursor
// does not move when nothing is found.
int32_t CharCliTitleEnum(uint32_t* cursor) {
    const TArray<CharCliTitle>& titles = ICharCliGetContext()->titles;
    for (uint32_t index = *cursor; index < titles.Count(); ++index) {
        if (titles[index].words[CHAR_TITLE_VALUE_WORD]) {
            *cursor = index + 1;
            return (int32_t)index;
        }
    }
    return -1;
}

uint32_t CharCliTitleGetValue(uint32_t title) {
    const TArray<CharCliTitle>& titles = ICharCliGetContext()->titles;
    // An index past the end reads as 0, the same answer as a title without a value.
    return title < titles.Count() ? titles[title].words[CHAR_TITLE_VALUE_WORD] : 0;
}

// Makes no range check of its own, unlike CharCliTitleGetValue, so pass an index known to exist,
// such as one from CharCliTitleEnum. Do not keep the pointer: a later title message can grow the
// array or replace the names, and the reset clears it.
const CharCliTitle* CharCliTitleGet(uint32_t title) {
    return &ICharCliGetContext()->titles[title];
}

// The same rule holds as for CharCliTitleGet: the tier must have been received, and the pointer
// must not be held across another tier message.
const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier) {
    return &ICharCliGetContext()->titleTiers[tier];
}

// Refers to the live set, so its contents change with the next IOnMapBitsD or IOnMapFlag.
const CBitArray& CharCliGetMapBitsD() {
    return ICharCliGetContext()->mapBitsD;
}

uint32_t CharCliGetMapEffectValue() {
    return ICharCliGetContext()->mapEffectValue;
}

uint32_t CharCliGetMapEffectState() {
    return ICharCliGetContext()->mapEffectState;
}
