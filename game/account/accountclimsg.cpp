// The account client's side of the game channel: the descriptors of its 15
// server messages, their registration and their handlers.
//
// Server values. A message naming what the client cannot hold (a feature,
// promotion, unlock or skill beyond its table, an unlock listed twice in one
// list, an unlocked bit without its record) is refused before anything
// changes: one log line, and the connection closes. Messages that merely
// find nothing to do (a promotion without a record, an unlock that is not
// unlocked) are handled and change nothing.
#include "game/account/accountclimsg.h"
#include "game/account/accountcliint.h"

#include "game/const/constitem.h"
#include "game/const/conststore.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"

namespace {

// Only the pointer is passed on, so each receiver must know from the message id how many words to
// read. The list is a temporary that dies when the call returns: a receiver that needs the words
// later must copy them.
template <size_t N>
void IBroadcastWords(uint32_t msgId, const uint32_t (&words)[N]) {
    FrameBroadcast(msgId, words, nullptr);
}

// Times wrap: a moment is before another by the sign of their difference.
bool IIsBefore(uint32_t a, uint32_t b) {
    // Worked across the wrap: a = 0xFFFFFFF0 and b = 0x10 give 0xFFFFFFE0, which is -32, so a is
    // before b. This holds while the two moments are less than 2^31 seconds apart.
    return (int32_t)(a - b) < 0;
}

// The seconds from now to then, 0 once then has passed.
uint32_t ISecondsUntil(uint32_t then, uint32_t now) {
    // Without the test, a moment 1 second past would come out as 0xFFFFFFFF seconds.
    return IIsBefore(now, then) ? then - now : 0;
}

void IBitClear(CBitArray* bits, uint32_t bit) {
    if (bits->BitTest(bit))
        bits->SetBits(bit, 1, 0);
}

void IBitsReplace(CBitArray* bits, uint32_t count, const uint32_t words[]) {
    // The old bits go first, since only words that are not zero are written below: a bit the new
    // list lacks would otherwise stay set. Word i starts at bit 32 * i, so {0, 5} makes one write,
    // at bit 32.
    bits->Clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (words[i])
            bits->SetBits(32 * i, 32, words[i]);
    }
}

// Features ------------------------------------------------------------------

bool IOnFeature(const void* message, void*) {
    const AccountMsgFeature& r = MsgRecord<AccountMsgFeature>(message, ACCOUNT_MSG_FEATURE);
    if (r.feature >= ACCOUNT_FEATURES)
        MSG_HANDLER_REFUSE(message, "feature beyond ACCOUNT_FEATURES");
    TArray<AccountCliFeature>& features = IAccountCliGetContext()->m_features;
    uint32_t at = 0;
    // The array is kept in rising order of feature, with one record for each. With 2, 5 and 9
    // stored, feature 7 stops at position 2 and goes in before the 9, while feature 5 stops at its
    // own record, which is reused.
    while (at < features.Count() && features[at].feature < r.feature)
        ++at;
    if (at == features.Count() || features[at].feature != r.feature)
        features.Insert({r.feature, 0, 0}, at);
    features[at].total = r.total;
    features[at].used = r.used;
    IBroadcastWords(UI_MSG_ACCOUNT_UNLOCK_CHANGED, {r.feature, r.total, r.used});
    return true;
}

// Flags and skills -----------------------------------------------------------

bool IOnFlagClear(const void* message, void*) {
    const AccountMsgValue& r = MsgRecord<AccountMsgValue>(message, ACCOUNT_MSG_FLAG_CLEAR);
    // No range check: the flag is sent as one byte (kFlagClear), so it is at most 255, and
    // ACCOUNT_FLAG_WORDS_MAX words hold 8 * 32 = 256 bits.
    IBitClear(&IAccountCliGetContext()->m_unlockFlags, r.value);
    IBroadcastWords(UI_MSG_ACCOUNT_FLAG_CLEARED, {r.value});
    return true;
}

bool IOnFlagSet(const void* message, void*) {
    const AccountMsgFlagSet& r = MsgRecord<AccountMsgFlagSet>(message, ACCOUNT_MSG_FLAG_SET);
    IAccountCliGetContext()->m_unlockFlags.SetBit(r.flag);
    if (!r.quiet)
        IBroadcastWords(UI_MSG_ACCOUNT_FLAG_SET, {r.flag, r.value1, r.value2, r.value3});
    return true;
}

bool IOnFlagsLoad(const void* message, void*) {
    const AccountMsgFlags& r = MsgRecord<AccountMsgFlags>(message, ACCOUNT_MSG_FLAGS_LOAD);
    IBitsReplace(&IAccountCliGetContext()->m_unlockFlags, r.count, r.words);
    FrameBroadcast(UI_MSG_ACCOUNT_FLAGS_LOADED, nullptr, nullptr);
    return true;
}

bool IOnSkillLock(const void* message, void*) {
    const AccountMsgValue& r = MsgRecord<AccountMsgValue>(message, ACCOUNT_MSG_SKILL_LOCK);
    // The id arrives in 16 bits, so it can name a skill beyond the table and has to be checked
    // before it is used as a bit position.
    if (r.value >= ACCOUNT_SKILL_UNLOCK_BITS)
        MSG_HANDLER_REFUSE(message, "skill beyond ACCOUNT_SKILL_UNLOCK_BITS");
    IBitClear(&IAccountCliGetContext()->m_skillsUnlocked, r.value);
    IBroadcastWords(UI_MSG_SKILL_LOCKED, {r.value});
    return true;
}

bool IOnSkillUnlock(const void* message, void*) {
    const AccountMsgSkillUnlock& r = MsgRecord<AccountMsgSkillUnlock>(message, ACCOUNT_MSG_SKILL_UNLOCK);
    if (r.skill >= ACCOUNT_SKILL_UNLOCK_BITS)
        MSG_HANDLER_REFUSE(message, "skill beyond ACCOUNT_SKILL_UNLOCK_BITS");
    IAccountCliGetContext()->m_skillsUnlocked.SetBit(r.skill);
    if (!r.quiet)
        IBroadcastWords(UI_MSG_SKILL_UNLOCKED, {r.skill, 0});
    return true;
}

bool IOnSkillsLoad(const void* message, void*) {
    const AccountMsgSkills& r = MsgRecord<AccountMsgSkills>(message, ACCOUNT_MSG_SKILLS_LOAD);
    IBitsReplace(&IAccountCliGetContext()->m_skillsUnlocked, r.count, r.words);
    FrameBroadcast(UI_MSG_SKILL_UNLOCKS_LOADED, nullptr, nullptr);
    return true;
}

bool IOnNotice(const void* message, void*) {
    const AccountMsgNotice& r = MsgRecord<AccountMsgNotice>(message, ACCOUNT_MSG_NOTICE);
    // Listeners get a pointer to the record's own text, so one that shows it for longer than the
    // call has to copy it.
    FrameBroadcast(UI_MSG_ACCOUNT_NOTICE, r.notice, nullptr);
    return true;
}

// Promotions -----------------------------------------------------------------

AccountCliPromotion* IFindPromotion(uint32_t promotion, uint32_t* position) {
    // Writes position only when the promotion is found. The pointer returned leads into the array,
    // so it must not be used once a record is added or removed.
    TArray<AccountCliPromotion>& promotions = IAccountCliGetContext()->m_promotions;
    for (uint32_t i = 0; i < promotions.Count(); ++i) {
        if (promotions[i].promotion == promotion) {
            *position = i;
            return &promotions[i];
        }
    }
    return nullptr;
}

bool IOnPromotionRemove(const void* message, void*) {
    const AccountMsgValue& r = MsgRecord<AccountMsgValue>(message, ACCOUNT_MSG_PROMOTION_REMOVE);
    if (r.value >= ACCOUNT_PROMOTIONS)
        MSG_HANDLER_REFUSE(message, "promotion beyond ACCOUNT_PROMOTIONS");
    uint32_t position = 0;
    if (!IFindPromotion(r.value, &position))
        return true;
    TArray<AccountCliPromotion>& promotions = IAccountCliGetContext()->m_promotions;
    promotions.RemoveAt(position);
    IBroadcastWords(UI_MSG_PROMOTION_REMOVED, {r.value});
    if (!promotions.Count())
        return true;
    // The next promotion's countdown starts now.
    const uint32_t now = TimeGetSeconds();
    AccountCliPromotion& first = promotions[0];
    first.expireA = now + first.duration;
    IBroadcastWords(UI_MSG_PROMOTION_CHANGED,
                    {first.promotion, first.duration, ISecondsUntil(first.expireB, now), first.expireB});
    return true;
}

bool IOnPromotionAdd(const void* message, void*) {
    const AccountMsgPromotionAdd& r = MsgRecord<AccountMsgPromotionAdd>(message, ACCOUNT_MSG_PROMOTION_ADD);
    if (r.promotion >= ACCOUNT_PROMOTIONS)
        MSG_HANDLER_REFUSE(message, "promotion beyond ACCOUNT_PROMOTIONS");
    TArray<AccountCliPromotion>& promotions = IAccountCliGetContext()->m_promotions;
    uint32_t position = 0;
    // A promotion already listed keeps its position and is overwritten; a new one queues at the
    // end. The reference below is taken only after Add, which may move the array.
    if (!IFindPromotion(r.promotion, &position))
        position = promotions.Add({});
    const uint32_t now = TimeGetSeconds();
    AccountCliPromotion& record = promotions[position];
    // expireA is the end of the promotion's own duration, expireB the end set by endsIn. Warnings
    // start from zero, so a promotion sent again can warn again.
    record = {r.promotion, r.duration, now + r.duration, now + r.endsIn, 0};
    // A duration of 3600 seconds in a promotion that ends in 600 leaves 600. The loop below stops
    // at the first threshold not yet passed, which is right only while the table runs from the
    // longest to the shortest.
    const uint32_t remaining = r.duration < r.endsIn ? r.duration : r.endsIn;
    // Warnings already passed are never announced.
    for (uint32_t j = 0; j < ACCOUNT_PROMOTION_WARNINGS && remaining < ACCOUNT_PROMOTION_WARNING_SECONDS[j];
         ++j)
        record.warned |= 1u << j;
    if (position == 0)
        IBroadcastWords(UI_MSG_PROMOTION_CHANGED, {r.promotion, remaining, r.endsIn, record.expireB});
    return true;
}

bool IOnPromotionShorten(const void* message, void*) {
    const AccountMsgPromotionShorten& r =
        MsgRecord<AccountMsgPromotionShorten>(message, ACCOUNT_MSG_PROMOTION_SHORTEN);
    if (r.promotion >= ACCOUNT_PROMOTIONS)
        MSG_HANDLER_REFUSE(message, "promotion beyond ACCOUNT_PROMOTIONS");
    uint32_t position = 0;
    AccountCliPromotion* const record = IFindPromotion(r.promotion, &position);
    if (!record)
        return true;
    const uint32_t now = TimeGetSeconds();
    // Takes only an earlier end. With 100 seconds left to expireA, a duration of 40 brings it
    // forward by 60 seconds, while 150 changes nothing; the warnings below are looked at either
    // way.
    if (IIsBefore(now + r.duration, record->expireA)) {
        record->duration = r.duration;
        record->expireA = now + r.duration;
    }
    uint32_t remaining;
    if (position == 0) {
        const uint32_t end = IIsBefore(record->expireA, record->expireB) ? record->expireA : record->expireB;
        remaining = ISecondsUntil(end, now);
    } else {
        // One that waits behind another has not begun to use up its duration: it can last that
        // long at most, and less when expireB comes sooner. With a duration of 600 and 200 seconds
        // to expireB, 200 remain.
        remaining = ISecondsUntil(record->expireB, now);
        remaining = remaining < record->duration ? remaining : record->duration;
    }
    // Each threshold has one bit in warned, so it is announced once. A large cut can pass several
    // at a time: with thresholds of, say, 300 and 60, a drop to 40 seconds sends two messages,
    // both with 40.
    for (uint32_t j = 0; j < ACCOUNT_PROMOTION_WARNINGS; ++j) {
        if (record->warned & (1u << j))
            continue;
        if (remaining >= ACCOUNT_PROMOTION_WARNING_SECONDS[j])
            break;
        record->warned |= 1u << j;
        IBroadcastWords(UI_MSG_PROMOTION_WARNING, {r.promotion, remaining, 0});
    }
    return true;
}

// PvP unlocks ----------------------------------------------------------------

// Values that no record points at any more go once they are more than half
// of the array: a changing count would otherwise grow it without end.
void ICompactValues(AccountCliContext* context) {
    uint32_t used = 0;
    for (const AccountCliPvpUnlock& record : context->m_pvpIndex)
        used += record.count;
    // With 100 values stored, 50 in use leave the array alone and 49 rebuild it. The sum is
    // doubled in 64 bits so that the doubling cannot wrap, and an empty array returns here because
    // 0 >= 0.
    if (2 * (uint64_t)used >= context->m_pvpValues.Count())
        return;
    TArray<uint32_t> values;
    values.Reserve(used);
    for (AccountCliPvpUnlock& record : context->m_pvpIndex) {
        // Taken before the values are added, so it is the place they land at. record.start is
        // changed only after the copy, which still needs the old one.
        const uint32_t start = values.Count();
        if (record.count)
            values.AddRange(&context->m_pvpValues[record.start], record.count);
        record.start = start;
    }
    // The old array dies here, so a pointer into the values from before the call is no longer
    // good.
    context->m_pvpValues = std::move(values);
}

bool IOnPvpUnlockRemove(const void* message, void*) {
    const AccountMsgValue& r = MsgRecord<AccountMsgValue>(message, ACCOUNT_MSG_PVP_UNLOCK_REMOVE);
    if (r.value >= ITEM_PVP_UNLOCK_COUNT)
        MSG_HANDLER_REFUSE(message, "unlock beyond ITEM_PVP_UNLOCK_COUNT");
    AccountCliContext* const context = IAccountCliGetContext();
    if (!context->m_pvpUnlocked.BitTest(r.value))
        return true;
    // Looked up before the bit is cleared, so that a refusal leaves both as they were.
    AccountCliPvpUnlock* const deleted = IAccountCliFindUnlock(&context->m_pvpIndex, r.value);
    if (!deleted)
        MSG_HANDLER_REFUSE(message, "deleted");
    IBitClear(&context->m_pvpUnlocked, r.value);
    // The search gives a pointer and RemoveAt wants a position: the distance from the start of the
    // array. deleted must not be read after this, and the compaction has to follow, or these
    // values would still count as used.
    context->m_pvpIndex.RemoveAt((uint32_t)(deleted - context->m_pvpIndex.Data()));
    ICompactValues(context);
    IBroadcastWords(UI_MSG_PVP_UNLOCK_REMOVED, {r.value});
    return true;
}

bool IOnPvpUnlockAdd(const void* message, void*) {
    const AccountMsgPvpUnlockAdd& r = MsgRecord<AccountMsgPvpUnlockAdd>(message, ACCOUNT_MSG_PVP_UNLOCK_ADD);
    if (r.unlock >= ITEM_PVP_UNLOCK_COUNT)
        MSG_HANDLER_REFUSE(message, "unlock beyond ITEM_PVP_UNLOCK_COUNT");
    ASSERT(r.count <= arrsize(r.values));
    AccountCliContext* const context = IAccountCliGetContext();
    context->m_pvpUnlocked.SetBit(r.unlock);
    AccountCliPvpUnlock* const record = IAccountCliFindUnlock(&context->m_pvpIndex, r.unlock);
    if (record && record->count == r.count) {
        for (uint32_t i = 0; i < r.count; ++i)
            context->m_pvpValues[record->start + i] = r.values[i];
    } else if (record) {
        // Another count does not fit in place, so the values go to the end: with 10 stored, start
        // becomes 10. It has to be read before AddRange moves the end. The old values stay behind
        // for ICompactValues.
        record->start = context->m_pvpValues.Count();
        record->count = r.count;
        context->m_pvpValues.AddRange(r.values, r.count);
    } else {
        uint32_t at = 0;
        while (at < context->m_pvpIndex.Count() && context->m_pvpIndex[at].unlock < r.unlock)
            ++at;
        context->m_pvpIndex.Insert({r.unlock, context->m_pvpValues.Count(), r.count}, at);
        context->m_pvpValues.AddRange(r.values, r.count);
    }
    ICompactValues(context);
    if (r.quiet)
        return true;
    AccountCliUnlockAdded added = {r.unlock, nullptr, nullptr, 0};
    AccountCliUnlockDescribe(r.unlock, 1, &added.name, &added.description);
    const ItemPvpUnlock* const defaults = ConstItemPvpGetUnlock(r.unlock);
    // The value announced is the first code of the unlock's constant record, or 0 when it has
    // none; the values received are not passed on.
    added.value = defaults->codeCount ? defaults->code[0] : 0;
    FrameBroadcast(UI_MSG_PVP_UNLOCK_ADDED, &added, nullptr);
    return true;
}

// Collects one unlock of a new list in the pending arrays. The live arrays keep the old list until
// IOnPvpUnlocksCommit moves these into place, so a list half received never shows.
bool IOnPvpUnlockPending(const void* message, void*) {
    const AccountMsgPvpUnlockPending& r =
        MsgRecord<AccountMsgPvpUnlockPending>(message, ACCOUNT_MSG_PVP_UNLOCK_PENDING);
    if (r.unlock >= ITEM_PVP_UNLOCK_COUNT)
        MSG_HANDLER_REFUSE(message, "unlock beyond ITEM_PVP_UNLOCK_COUNT");
    ASSERT(r.count <= arrsize(r.values));
    AccountCliContext* const context = IAccountCliGetContext();
    // One record per unlock: a second would outlive the first's removal.
    if (context->m_pendingUnlocked.BitTest(r.unlock))
        MSG_HANDLER_REFUSE(message, "unlock listed twice");
    context->m_pendingUnlocked.SetBit(r.unlock);
    context->m_pendingIndex.Add({r.unlock, context->m_pendingValues.Count(), r.count});
    context->m_pendingValues.AddRange(r.values, r.count);
    return true;
}

// The lookups search the index by unlock, whatever order the server listed
// the unlocks in; a list comes nearly sorted, which insertion sorts fast.
void ISortIndex(TArray<AccountCliPvpUnlock>* index) {
    // Everything before i is in order. For 3, 7, 5 the 5 is copied out, the 7 moves one place up
    // and the 5 lands at position 1. The values need not move along, since start is a position in
    // the other array.
    for (uint32_t i = 1; i < index->Count(); ++i) {
        const AccountCliPvpUnlock moving = (*index)[i];
        uint32_t at = i;
        while (at && (*index)[at - 1].unlock > moving.unlock) {
            (*index)[at] = (*index)[at - 1];
            --at;
        }
        (*index)[at] = moving;
    }
}

bool IOnPvpUnlocksCommit(const void* message, void*) {
    MsgRecord<AccountMsgEmpty>(message, ACCOUNT_MSG_PVP_UNLOCKS_COMMIT);
    AccountCliContext* const context = IAccountCliGetContext();
    // Replaces the live list as a whole: an unlock not listed is gone, and a commit with nothing
    // pending leaves an empty set.
    context->m_pvpValues = std::move(context->m_pendingValues);
    context->m_pvpIndex = std::move(context->m_pendingIndex);
    context->m_pvpUnlocked = std::move(context->m_pendingUnlocked);
    // A moved-from array need not be empty. The next list has to start from nothing, or unlocks
    // left over here would be refused as listed twice.
    context->m_pendingValues.Clear();
    context->m_pendingIndex.Clear();
    context->m_pendingUnlocked.Clear();
    // Before the broadcast, so that a listener can already look unlocks up.
    ISortIndex(&context->m_pvpIndex);
    context->m_unlockState |= 1;
    FrameBroadcast(UI_MSG_PVP_UNLOCKS_LOADED, nullptr, nullptr);
    return true;
}

// The table ------------------------------------------------------------------

constexpr MsgField U8 = MSG_FIELD_INT8;
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
constexpr MsgField VALUES = MsgFieldRepeat(ACCOUNT_PVP_VALUES_MAX);

// Each descriptor names the fields in the order of its record in accountclimsg.h, after the id: a
// field added or moved in one has to change in the other.
const MsgField kFeature[] = {ACCOUNT_MSG_FEATURE, U16, U16, U16};
const MsgField kFlagClear[] = {ACCOUNT_MSG_FLAG_CLEAR, U8};
const MsgField kPvpUnlockRemove[] = {ACCOUNT_MSG_PVP_UNLOCK_REMOVE, U16};
const MsgField kSkillLock[] = {ACCOUNT_MSG_SKILL_LOCK, U16};
const MsgField kPromotionRemove[] = {ACCOUNT_MSG_PROMOTION_REMOVE, U8};
const MsgField kPromotionAdd[] = {ACCOUNT_MSG_PROMOTION_ADD, U8, I32, I32};
const MsgField kPromotionShorten[] = {ACCOUNT_MSG_PROMOTION_SHORTEN, U8, I32};
const MsgField kNotice[] = {ACCOUNT_MSG_NOTICE, MsgFieldWstr(ACCOUNT_NOTICE_CHARS)};
const MsgField kFlagSet[] = {ACCOUNT_MSG_FLAG_SET, U8, U8, I32, I32, U8};
const MsgField kFlagsLoad[] = {ACCOUNT_MSG_FLAGS_LOAD, MsgFieldCount16(ACCOUNT_FLAG_WORDS_MAX),
                               MsgFieldArray(2, ACCOUNT_FLAG_WORDS_MAX)};
const MsgField kPvpUnlockAdd[] = {ACCOUNT_MSG_PVP_UNLOCK_ADD, U16, U8, VALUES, I32};
const MsgField kPvpUnlockPending[] = {ACCOUNT_MSG_PVP_UNLOCK_PENDING, U16, VALUES, I32};
const MsgField kPvpUnlocksCommit[] = {ACCOUNT_MSG_PVP_UNLOCKS_COMMIT};
const MsgField kSkillUnlock[] = {ACCOUNT_MSG_SKILL_UNLOCK, U16, U8};
const MsgField kSkillsLoad[] = {ACCOUNT_MSG_SKILLS_LOAD, MsgFieldCount16(ACCOUNT_SKILL_WORDS_MAX),
                                MsgFieldArray(2, ACCOUNT_SKILL_WORDS_MAX)};

const MsgRecvEntry kRecv[] = {
    MsgRecv(kFeature, IOnFeature),
    MsgRecv(kFlagClear, IOnFlagClear),
    MsgRecv(kPvpUnlockRemove, IOnPvpUnlockRemove),
    MsgRecv(kSkillLock, IOnSkillLock),
    MsgRecv(kPromotionRemove, IOnPromotionRemove),
    MsgRecv(kPromotionAdd, IOnPromotionAdd),
    MsgRecv(kPromotionShorten, IOnPromotionShorten),
    MsgRecv(kNotice, IOnNotice),
    MsgRecv(kFlagSet, IOnFlagSet),
    MsgRecv(kFlagsLoad, IOnFlagsLoad),
    MsgRecv(kPvpUnlockAdd, IOnPvpUnlockAdd),
    MsgRecv(kPvpUnlockPending, IOnPvpUnlockPending),
    MsgRecv(kPvpUnlocksCommit, IOnPvpUnlocksCommit),
    MsgRecv(kSkillUnlock, IOnSkillUnlock),
    MsgRecv(kSkillsLoad, IOnSkillsLoad),
};
// Compares only the number of entries: a handler listed twice in place of another would still
// pass.
static_assert(arrsize(kRecv) == ACCOUNT_MSG_RECV_IDS, "one handler for every server message");

// The variable exists only to run the registration while static objects are initialized; kRecv
// stands above it, so it is ready by then. The null pointers and the 0 fit a client that sends no
// messages.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
