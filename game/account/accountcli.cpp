// The account client's record: made with each property context, partly
// cleared when the game connection ends, freed with the context; and what the
// screens read of it.
#include "game/account/accountcliint.h"

#include "game/const/constitem.h"
#include "game/const/conststore.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include "base/os/core/err.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prop.h"

#include <cstddef>

namespace {

// The record is handed to the property context as an untyped pointer; IAccountCliGetContext casts
// it back, so the slot must never hold another type.
void* ISlotCreate() {
    return AccountCliContextCreate();
}

void ISlotDestroy(void* value) {
    AccountCliContextDestroy(static_cast<AccountCliContext*>(value));
}

// The lambda runs during static initialisation, so both slot functions and the reset step are
// registered without a call from elsewhere. The bool only gives the initialiser something to set,
// hence maybe_unused.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_ACCOUNT, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_ACCOUNT, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_ACCOUNT, AccountCliContextReset);
    return true;
}();

// Finds the first record not below feature by halving the range [lo, hi), which relies on
// m_features being sorted. With features 3, 7, 9 and 7 wanted, mid 1 sets hi to 1, mid 0 sets lo
// to 1, and index 1 is the match. The pointer leads into the array, so use it before the array
// changes.
const AccountCliFeature* IFindFeature(uint32_t feature) {
    const TArray<AccountCliFeature>& features = IAccountCliGetContext()->m_features;
    uint32_t lo = 0;
    uint32_t hi = features.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (features[mid].feature < feature)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The end test comes first: lo equals the count when the array is empty or every feature is
    // smaller, and indexing there would read past the end.
    if (lo == features.Count() || features[lo].feature != feature)
        return nullptr;
    return &features[lo];
}

// Hashes raw element bytes, so T must hold plain values without padding or pointers.
template <class T>
void IDigestArray(uint64_t* digest, const TArray<T>& array) {
    const uint32_t count = array.Count();
    // The count goes in first to mark where each array ends; otherwise {1,2} followed by {} would
    // digest like {1} followed by {2}.
    HashDigest(digest, &count, sizeof(count));
    HashDigest(digest, array.Data(), array.Bytes());
}

void IDigestBits(uint64_t* digest, const CBitArray& bits) {
    const uint32_t count = bits.WordCount();
    HashDigest(digest, &count, sizeof(count));
    HashDigest(digest, bits.Words(), bits.Bytes());
}

// Returns null or the text of the first broken rule. Equal counts, a set bit for each record and
// strictly rising unlocks together prove that records and bits match one to one.
const char* ICheckUnlocks(const TArray<AccountCliPvpUnlock>& index, const TArray<uint32_t>& values,
                          const CBitArray& unlocked, bool sorted) {
    uint32_t bits = 0;
    for (uint32_t word = 0; word < unlocked.WordCount(); ++word) {
        // v &= v - 1 drops the lowest set bit, so the loop runs once per set bit: 1100 becomes
        // 1000, then 0, counting two.
        for (uint32_t v = unlocked.Words()[word]; v; v &= v - 1)
            ++bits;
    }
    if (bits != index.Count())
        return "one record for each unlocked bit";
    for (uint32_t i = 0; i < index.Count(); ++i) {
        const AccountCliPvpUnlock& record = index[i];
        if (!unlocked.BitTest(record.unlock))
            return "a record's bit is set";
        // The sum is widened to 64 bits because start 0xFFFFFFFF plus count 2 would wrap to 1 and
        // pass.
        if ((uint64_t)record.start + record.count > values.Count())
            return "a record's values lie inside the values";
        // Using >= refuses duplicates as well as wrong order; i is tested first because record 0
        // has no predecessor.
        if (sorted && i && index[i - 1].unlock >= record.unlock)
            return "the index is sorted by unlock";
    }
    return nullptr;
}

} // namespace

AccountCliContext* AccountCliContextCreate() {
    // The parentheses matter: they zero m_unlockState, which has no initialiser of its own, so a
    // new record reports no complete unlock list.
    return new AccountCliContext();
}

void AccountCliContextDestroy(AccountCliContext* context) {
    if (!context)
        return;
    // The template store announces each template as it goes and finds the
    // record through the slot, which the property context emptied already.
    void* const current = PropGet(PROP_SLOT_ACCOUNT);
    // The dying record goes into the slot for the length of the delete only; afterwards the slot
    // gets back whatever it held before, so no pointer to freed memory stays there.
    PropSet(PROP_SLOT_ACCOUNT, context);
    delete context;
    PropSet(PROP_SLOT_ACCOUNT, current);
}

// m_unlockState and m_unlockFlags also survive, so AccountCliGetUnlockFlag keeps its answer across
// a reset.
void AccountCliContextReset() {
    AccountCliContext* const context = IAccountCliGetContext();
    context->m_features.Clear();
    // The three pending members are cleared together, since ICheckUnlocks compares them with each
    // other.
    context->m_pendingValues.Clear();
    context->m_pendingIndex.Clear();
    context->m_pendingUnlocked.Clear();
    context->m_promotions.Clear();
}

void AccountCliUpdate() {}

AccountCliContext* IAccountCliGetContext() {
    AccountCliContext* const context = static_cast<AccountCliContext*>(PropGet(PROP_SLOT_ACCOUNT));
    ASSERT(context);
    return context;
}

// Same search as IFindFeature, over an index that must be sorted by unlock: m_pvpIndex is, while
// the pending index is not held to that order. Callers may edit the record found, but changing its
// unlock could break the order.
AccountCliPvpUnlock* IAccountCliFindUnlock(TArray<AccountCliPvpUnlock>* index, uint32_t unlock) {
    uint32_t lo = 0;
    uint32_t hi = index->Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if ((*index)[mid].unlock < unlock)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == index->Count() || (*index)[lo].unlock != unlock)
        return nullptr;
    return &(*index)[lo];
}

uint32_t AccountCliFeatureGetTotal(uint32_t feature) {
    const AccountCliFeature* const record = IFindFeature(feature);
    return record ? record->total : 0;
}

uint32_t AccountCliFeatureGetAvailable(uint32_t feature) {
    const AccountCliFeature* const record = IFindFeature(feature);
    // Comparing before subtracting keeps the unsigned result from wrapping: total 5 and used 2
    // give 3, while total 2 and used 3 give 0.
    return record && record->used < record->total ? record->total - record->used : 0;
}

uint32_t AccountCliGetPromotionValue() {
    const TArray<AccountCliPromotion>& promotions = IAccountCliGetContext()->m_promotions;
    return promotions.Count() ? promotions[0].promotion : ACCOUNT_PROMOTIONS;
}

// Hands out a pointer to the record's own bits, not a copy, so later changes show through it and
// it must not outlive the context.
void AccountCliGetUnlockedPvpItems(const CBitArray** unlocked) {
    ASSERT(unlocked);
    *unlocked = &IAccountCliGetContext()->m_pvpUnlocked;
}

void AccountCliGetUnlockedSkills(const CBitArray** unlocked) {
    ASSERT(unlocked);
    *unlocked = &IAccountCliGetContext()->m_skillsUnlocked;
}

bool AccountCliGetUnlockFlag() {
    return (IAccountCliGetContext()->m_unlockState & 1) != 0;
}

void AccountCliUnlockDescribe(uint32_t unlockIndex, uint32_t form, const char16_t** name,
                              const char16_t** description) {
    ASSERT(name);
    ASSERT(description);
    *name = nullptr;
    *description = nullptr;
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    AccountCliContext* const context = IAccountCliGetContext();
    // Stands in when an unlock has no values, so the name call gets a readable pointer even with
    // count 0; being static, it outlives this call.
    static const uint32_t s_noValue = 0;
    uint32_t count;
    const uint32_t* values;
    if (context->m_pvpUnlocked.BitTest(unlockIndex)) {
        const AccountCliPvpUnlock* const unlock = IAccountCliFindUnlock(&context->m_pvpIndex, unlockIndex);
        ASSERT(unlock);
        count = unlock->count;
        // The element is addressed only when count is not 0, because an empty record's start may
        // equal the size of the values array.
        values = count ? &context->m_pvpValues[unlock->start] : &s_noValue;
    } else {
        const ItemPvpUnlock* const record = ConstItemPvpGetUnlock(unlockIndex);
        count = record->codeCount;
        values = count ? record->code : &s_noValue;
    }
    ItemCliGetPvpUnlockName(unlockIndex, form, count, values, name, description);
}

// Members are hashed in a fixed order, so digests compare only between runs of this same sequence.
// The template store is left out.
uint64_t IAccountCliGetStateDigest() {
    const AccountCliContext* const context = IAccountCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    IDigestArray(&digest, context->m_features);
    IDigestArray(&digest, context->m_promotions);
    IDigestBits(&digest, context->m_unlockFlags);
    IDigestArray(&digest, context->m_pvpValues);
    IDigestArray(&digest, context->m_pvpIndex);
    IDigestBits(&digest, context->m_pvpUnlocked);
    IDigestArray(&digest, context->m_pendingValues);
    IDigestArray(&digest, context->m_pendingIndex);
    IDigestBits(&digest, context->m_pendingUnlocked);
    IDigestBits(&digest, context->m_skillsUnlocked);
    HashDigest(&digest, &context->m_unlockState, sizeof(context->m_unlockState));
    return digest;
}

const char* IAccountCliCheckInvariants() {
    const AccountCliContext* const context = IAccountCliGetContext();
    for (uint32_t i = 1; i < context->m_features.Count(); ++i) {
        if (context->m_features[i - 1].feature >= context->m_features[i].feature)
            return "the features are sorted, one record each";
    }
    if (const char* const broken =
            ICheckUnlocks(context->m_pvpIndex, context->m_pvpValues, context->m_pvpUnlocked, true))
        return broken;
    // Passes false for sorted: the pending list must agree with its bits and values, but its order
    // is not checked.
    if (const char* const broken = ICheckUnlocks(context->m_pendingIndex, context->m_pendingValues,
                                                 context->m_pendingUnlocked, false))
        return broken;
    // Values no record uses may make up at most half of the array, and the
    // last message's own values beside.
    uint32_t used = 0;
    for (const AccountCliPvpUnlock& record : context->m_pvpIndex)
        used += record.count;
    // With 10 values in use the array may hold up to 84, and with none in use up to 64.
    if (context->m_pvpValues.Count() > 2 * used + ACCOUNT_PVP_VALUES_MAX)
        return "unused values are compacted";
    return nullptr;
}

// The codes ------------------------------------------------------------------

void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code) {
    AccountTemplateSkillToCode(data, code);
}

void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code) {
    AccountTemplateEquipToCode(data, code);
}

// The result and the error come straight from the code reader; no account record is fetched here.
bool AccountCliTemplateSkillFromCode(const char16_t code[], AccountTemplateDataSkill* data, uint32_t* error) {
    return AccountTemplateSkillFromCode(code, data, error);
}

bool AccountCliTemplateEquipFromCode(const char16_t code[], AccountTemplateDataEquip* data, uint32_t* error) {
    return AccountTemplateEquipFromCode(code, data, error);
}

void AccountCliTemplateSkillValidate(AccountTemplateDataSkill* data) {
    AccountTemplateSkillValidate(data);
}

bool AccountCliTemplateSkillNeedsProfession(const AccountTemplateDataSkill& data) {
    return AccountTemplateSkillNeedsProfession(data);
}

// Asserts on a null code itself, before the text reaches the parser.
uint32_t AccountCliTemplateParseCode(const char16_t code[]) {
    ASSERT(code);
    return AccountTemplateParseCodeText(code);
}
