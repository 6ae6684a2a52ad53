// The trade client's record and its requests: each checks that no other
// request waits, remembers what it asked for and sends one game message.
#include "game/trade/tradecliint.h"
#include "game/trade/tradecliseam.h"

#include "game/mission/missioncli.h"

#include "net/gamelib/gcapi.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <new>

namespace {

// The prop slot deals in untyped pointers; this and ISlotDestroy adapt the typed create and
// destroy functions to it.
void* ISlotCreate() {
    return TradeCliContextCreate();
}

void ISlotDestroy(void* value) {
    TradeCliContextDestroy(static_cast<TradeCliContext*>(value));
}

// The initializer runs once at program start for its side effects, and the value itself is not
// read. It ties the record's lifetime to the prop slot and its clearing to the mission reset.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_TRADE, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_TRADE, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_TRADE, TradeCliContextReset);
    return true;
}();

// The size comes from the record's type, so T must be the message's own record struct, with the
// message id as its first member.
template <class T>
void ISend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

void ISendEmpty(uint32_t id) {
    ISend(TradeMsgEmpty{id});
}

// Starts the request: false while another waits.
bool IBegin(TradeCliContext* context, uint32_t pending) {
    if (context->pending != TRADE_PENDING_NONE)
        return false;
    context->pending = pending;
    return true;
}

// Returns the first match in offer order, or null. The same item may stand in several entries.
const TradeCliEntry* IFindEntry(const TradeCliOffer& offer, ItemId itemId) {
    for (const TradeCliEntry& entry : offer.entries) {
        if (entry.itemId == itemId)
            return &entry;
    }
    return nullptr;
}

// Hands out a pointer to the offer's own array, not a copy, so callers must not keep it across a
// change of the offer.
void IGetOffer(const TradeCliOffer& offer, uint32_t* gold, uint32_t* count, const TradeCliEntry** entries) {
    ASSERT(gold && count && entries);
    *gold = offer.gold;
    *count = offer.entries.Count();
    *entries = offer.entries.Data();
}

// The count goes in ahead of the entries, so that an entry in the own offer and the same entry in
// the partner's give different digests.
void IDigestOffer(uint64_t* digest, const TradeCliOffer& offer) {
    HashDigestWord(digest, offer.gold);
    HashDigestWord(digest, offer.entries.Count());
    HashDigest(digest, offer.entries.Data(), offer.entries.Bytes());
}

} // namespace

TradeCliContext* TradeCliContextCreate() {
    return new TradeCliContext();
}

void TradeCliContextDestroy(TradeCliContext* context) {
    if (!context)
        return;
    // The name is a raw string owned by the record, so deleting the record would not free it.
    MemFree(context->partnerName);
    delete context;
}

// Drops the trade locally and sends nothing. The partner's name is kept.
void TradeCliContextReset() {
    TradeCliContext* const context = ITradeCliGetContext();
    ITradeCliOfferClear(&context->own);
    ITradeCliOfferClear(&context->partner);
    context->flags = 0;
    context->pending = TRADE_PENDING_NONE;
    context->operand1 = 0;
}

TradeCliContext* ITradeCliGetContext() {
    TradeCliContext* const context = static_cast<TradeCliContext*>(PropGet(PROP_SLOT_TRADE));
    // The slot is empty outside a prop context, so every function that uses the record needs a
    // current one.
    ASSERT(context);
    return context;
}

void ITradeCliOfferClear(TradeCliOffer* offer) {
    offer->gold = 0;
    offer->entries.SetCountExact(0);
}

bool TradeCliCancel() {
    TradeCliContext* const context = ITradeCliGetContext();
    if (!(context->flags & TRADE_FLAG_OPEN))
        return true;
    // The open flag stays set here; the trade is not over until the server says so.
    if (!IBegin(context, TRADE_PENDING_CANCEL))
        return false;
    ISendEmpty(TRADE_MSG_CANCEL);
    return true;
}

bool TradeCliSubmitOffer() {
    TradeCliContext* const context = ITradeCliGetContext();
    if (!IBegin(context, TRADE_PENDING_SUBMIT))
        return false;
    ISendEmpty(TRADE_MSG_SUBMIT);
    // Set before the server answers. An accept still cannot overtake the submission, because the
    // waiting request blocks it, and a refusal clears the flag.
    context->flags |= TRADE_FLAG_SUBMITTED;
    return true;
}

bool TradeCliAddItem(ItemId itemId, uint32_t quantity) {
    // The wire carries one byte: a larger stack would go out as another.
    ASSERT(quantity <= TRADE_QUANTITY_MAX);
    TradeCliContext* const context = ITradeCliGetContext();
    if (!IBegin(context, TRADE_PENDING_ADD_ITEM))
        return false;
    // The result brings only a status, so the item and quantity are kept here until success adds
    // them to the offer.
    context->operand1 = itemId;
    context->operand2 = quantity;
    ISend(TradeMsgItem{TRADE_MSG_ADD_ITEM, itemId, quantity});
    return true;
}

bool TradeCliAccept() {
    TradeCliContext* const context = ITradeCliGetContext();
    // The flag is tested first: IBegin marks the request as waiting, and a call that then sent
    // nothing would block later requests.
    if (!(context->flags & TRADE_FLAG_SUBMITTED) || !IBegin(context, TRADE_PENDING_ACCEPT))
        return false;
    ISendEmpty(TRADE_MSG_ACCEPT);
    return true;
}

bool TradeCliRemoveItem(ItemId itemId) {
    TradeCliContext* const context = ITradeCliGetContext();
    // Checked before the search, since IBegin may only run once the entry is found. Its result
    // needs no test below, as nothing can be waiting by then.
    if (context->pending != TRADE_PENDING_NONE)
        return false;
    const TradeCliEntry* const entry = IFindEntry(context->own, itemId);
    if (!entry)
        return false;
    IBegin(context, TRADE_PENDING_REMOVE_ITEM);
    context->operand1 = itemId;
    // The quantity is remembered with the id so that the result removes this very entry: with 10
    // offered as 3 and again as 5, the pair is (10, 3).
    context->operand2 = entry->quantity;
    ISend(TradeMsgItem{TRADE_MSG_REMOVE_ITEM, itemId, entry->quantity});
    return true;
}

bool TradeCliRemoveGold() {
    TradeCliContext* const context = ITradeCliGetContext();
    if (!(context->flags & TRADE_FLAG_GOLD) || !IBegin(context, TRADE_PENDING_REMOVE_GOLD))
        return false;
    ISendEmpty(TRADE_MSG_REMOVE_GOLD);
    return true;
}

bool TradeCliOfferGold(uint32_t amount) {
    TradeCliContext* const context = ITradeCliGetContext();
    if ((context->flags & TRADE_FLAG_GOLD) || !IBegin(context, TRADE_PENDING_OFFER_GOLD))
        return false;
    // Marks the gold as offered at once, while the amount waits in operand1 and reaches the offer
    // only on success.
    context->flags |= TRADE_FLAG_GOLD;
    context->operand1 = amount;
    ISend(TradeMsgValue{TRADE_MSG_OFFER_GOLD, amount});
    return true;
}

bool TradeCliIsPending() {
    return ITradeCliGetContext()->pending != TRADE_PENDING_NONE;
}

void TradeCliGetOffer(uint32_t* gold, uint32_t* count, const TradeCliEntry** entries) {
    IGetOffer(ITradeCliGetContext()->own, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeCliEntry** entries) {
    IGetOffer(ITradeCliGetContext()->partner, gold, count, entries);
}

void TradeCliSetPartnerName(const char16_t name[]) {
    TradeCliContext* const context = ITradeCliGetContext();
    MemFree(context->partnerName);
    // The record keeps its own copy; null leaves it without a name.
    context->partnerName = name ? StrDup(name) : nullptr;
}

bool TradeCliIsPartner(const char16_t name[]) {
    const TradeCliContext* const context = ITradeCliGetContext();
    // Without a stored name or a given one the answer is false, so two missing names do not match.
    return context->partnerName && name && !StrCmp(context->partnerName, name);
}

uint64_t ITradeCliGetStateDigest() {
    const TradeCliContext* const context = ITradeCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    HashDigestWord(&digest, context->flags);
    HashDigestWord(&digest, context->pending);
    HashDigestWord(&digest, context->operand1);
    HashDigestWord(&digest, context->operand2);
    IDigestOffer(&digest, context->own);
    IDigestOffer(&digest, context->partner);
    HashDigestWord(&digest, context->partnerName ? StrLen(context->partnerName) : 0xFFFFFFFF);
    if (context->partnerName)
        HashDigest(&digest, context->partnerName, StrLen(context->partnerName) * sizeof(char16_t));
    return digest;
}
