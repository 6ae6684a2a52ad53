// The trade client's side of the game channel: its descriptors and tables
// and the handlers of the server's ten messages.
//
// Server values. The partner's entries are the one list the server grows:
// beyond TRADE_PARTNER_ENTRIES_MAX the message is refused. A result while no
// trade is open answers nothing the client still waits for: it is logged and
// the waiting request is dropped, so that the next request is not refused
// until the next map change. A status code message 2 does not define is
// logged and ignored.
#include "game/trade/tradecliint.h"

#include "engine/frame/frtree.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

namespace {

void IBroadcast(uint32_t msgId) {
    FrameBroadcast(msgId, nullptr, nullptr);
}

void IBroadcastItem(uint32_t msgId, ItemId itemId) {
    const TradeCliItemMsg payload = {itemId};
    FrameBroadcast(msgId, &payload, nullptr);
}

// The open flag is set before the broadcast, so a window that reacts by sending a request already
// finds the trade open. Neither offer is cleared here; that happens when a trade ends.
void IOpen(PlayerId partner, uint32_t askedByPartner) {
    ITradeCliGetContext()->flags |= TRADE_FLAG_OPEN;
    const TradeCliOpenedMsg payload = {askedByPartner, partner};
    FrameBroadcast(UI_MSG_TRADE_OPENED, &payload, nullptr);
}

// The trade is over, completed or not: the window takes every own item
// back, then hears how it ended.
void IEnd(uint32_t msgId) {
    TradeCliContext* const context = ITradeCliGetContext();
    // The own offer has to be intact during this loop, because its entries name the items to hand
    // back. Two stacks of one item give two broadcasts with the same item id.
    for (const TradeCliEntry& entry : context->own.entries)
        IBroadcastItem(UI_MSG_TRADE_ITEM_REMOVED, entry.itemId);
    IBroadcast(msgId);
    // Clearing follows the broadcasts, so a listener that reads the offers while handling them
    // still sees their last state. Zeroing the flags also drops the open flag, which makes
    // IOnResult treat a late result as one without a trade. The partner's name is left alone.
    context->flags = 0;
    context->pending = TRADE_PENDING_NONE;
    ITradeCliOfferClear(&context->own);
    ITradeCliOfferClear(&context->partner);
}

void IClearOperands(TradeCliContext* context) {
    context->operand1 = 0;
    context->operand2 = 0;
}

// Finds the stack by the item and quantity saved in the operands and removes the first match only.
// With stacks (7, 5) and (7, 3) and operands 7 and 3, the first fails on quantity and the second
// goes; an identical further stack would stay.
void IRemoveOwnEntry(TradeCliContext* context) {
    TArray<TradeCliEntry>& entries = context->own.entries;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        if (entries[i].itemId == context->operand1 && entries[i].quantity == context->operand2) {
            // The id is copied out first, since after RemoveAt this index no longer holds the
            // removed stack.
            const ItemId itemId = entries[i].itemId;
            entries.RemoveAt(i);
            IBroadcastItem(UI_MSG_TRADE_ITEM_REMOVED, itemId);
            return;
        }
    }
}

// Applies the waiting request to the local record now that the server has agreed. Item and gold
// changes are held in the operands until this point, so the own offer shows confirmed amounts
// only. A cancel or submit needs no change here beyond ending the wait.
void IOnRequestDone(TradeCliContext* context) {
    switch (context->pending) {
    case TRADE_PENDING_ADD_ITEM: {
        const ItemId itemId = context->operand1;
        context->own.entries.Add({itemId, context->operand2});
        IBroadcastItem(UI_MSG_TRADE_ITEM_ADDED, itemId);
        IClearOperands(context);
        break;
    }
    // Accepting uses up the submission but leaves the trade open: the offers stay until message 9
    // or status 2 reaches IEnd.
    case TRADE_PENDING_ACCEPT:
        context->flags &= ~(TRADE_FLAG_GOLD | TRADE_FLAG_SUBMITTED);
        context->operand1 = 0;
        break;
    case TRADE_PENDING_REMOVE_ITEM:
        // A pair that no longer matches leaves the offer as it is.
        IRemoveOwnEntry(context);
        IClearOperands(context);
        break;
    case TRADE_PENDING_REMOVE_GOLD:
        // The offer's gold keeps its last amount for the window.
        context->flags &= ~TRADE_FLAG_GOLD;
        context->operand1 = 0;
        break;
    case TRADE_PENDING_OFFER_GOLD:
        context->own.gold = context->operand1;
        context->operand1 = 0;
        break;
    default:
        break;
    }
    // The wait ends before the last broadcast, so the window may send its next request from inside
    // that handler. During the item broadcasts above, the request still counts as waiting.
    context->pending = TRADE_PENDING_NONE;
    IBroadcast(UI_MSG_TRADE_REQUEST_DONE);
}

// Drops the waiting request without touching the own entries or gold, as neither was changed when
// it was sent. With 100 stored and an offer of 250 refused, the stored gold stays 100.
void IOnRequestRefused(TradeCliContext* context) {
    switch (context->pending) {
    // The submitted flag is taken back here, while IOnRequestDone leaves it as it is; without this
    // the player could accept an offer the server had refused.
    case TRADE_PENDING_SUBMIT:
        context->flags &= ~TRADE_FLAG_SUBMITTED;
        break;
    case TRADE_PENDING_ADD_ITEM:
    case TRADE_PENDING_REMOVE_ITEM:
        IClearOperands(context);
        break;
    case TRADE_PENDING_OFFER_GOLD:
        context->flags &= ~TRADE_FLAG_GOLD;
        context->operand1 = 0;
        break;
    default:
        break;
    }
    context->pending = TRADE_PENDING_NONE;
    IBroadcast(UI_MSG_TRADE_REQUEST_REFUSED);
}

bool IOnAsked(const void* message, void*) {
    const TradeMsgPartner& record = MsgRecord<TradeMsgPartner>(message, TRADE_MSG_ASKED);
    // The client agrees at once; the window lets the player cancel.
    const TradeMsgPartner answer = {TRADE_MSG_ACCEPT_OPEN, record.partner};
    // The answer goes out before the window hears of the trade, so it precedes any request the
    // window sends in response to the broadcast.
    MsgConnSend(GcGetGameConn(), sizeof(answer), &answer);
    IOpen(record.partner, 1);
    return true;
}

bool IOnOpened(const void* message, void*) {
    IOpen(MsgRecord<TradeMsgPartner>(message, TRADE_MSG_OPENED).partner, 0);
    return true;
}

bool IOnResult(const void* message, void*) {
    const TradeMsgValue& record = MsgRecord<TradeMsgValue>(message, TRADE_MSG_RESULT);
    TradeCliContext* const context = ITradeCliGetContext();
    if (!(context->flags & TRADE_FLAG_OPEN)) {
        LogPrintA(2, "TradeCli: result %u without an open trade; request %u dropped", record.value,
                  context->pending);
        context->pending = TRADE_PENDING_NONE;
        return true;
    }
    switch (record.value) {
    case TRADE_RESULT_DONE:
        IOnRequestDone(context);
        break;
    case TRADE_RESULT_REFUSED:
        IOnRequestRefused(context);
        break;
    case TRADE_RESULT_CLOSED:
        IEnd(UI_MSG_TRADE_CLOSED);
        break;
    // Held is not a final answer: the pending request and its operands stay, so a later status 0
    // or 1 still completes or refuses the same request.
    case TRADE_RESULT_HELD:
        IBroadcast(UI_MSG_TRADE_REQUEST_HELD);
        break;
    default:
        break;
    }
    return true;
}

bool IOnStatus(const void* message, void*) {
    const TradeMsgStatus& record = MsgRecord<TradeMsgStatus>(message, TRADE_MSG_STATUS);
    if (record.code != TRADE_STATUS_OFFER_COUNT) {
        LogPrintA(2, "TradeCli: status code %u is not defined; ignored", record.code);
        return true;
    }
    const TradeCliCountMsg payload = {record.value};
    FrameBroadcast(UI_MSG_TRADE_OFFER_COUNT, &payload, nullptr);
    return true;
}

bool IOnPartnerGold(const void* message, void*) {
    // The gold is stored before the broadcast because this message is the window's cue to read the
    // whole partner offer; the entries before it arrived without one.
    ITradeCliGetContext()->partner.gold = MsgRecord<TradeMsgValue>(message, TRADE_MSG_PARTNER_GOLD).value;
    IBroadcast(UI_MSG_TRADE_PARTNER_OFFER);
    return true;
}

bool IOnPartnerItem(const void* message, void*) {
    const TradeMsgItem& record = MsgRecord<TradeMsgItem>(message, TRADE_MSG_PARTNER_ITEM);
    TArray<TradeCliEntry>& entries = ITradeCliGetContext()->partner.entries;
    // The test comes before the add, so counts 0 to 63 take another entry and the 65th message is
    // refused with the list still at 64.
    if (entries.Count() >= TRADE_PARTNER_ENTRIES_MAX)
        MSG_HANDLER_REFUSE(message, "partner entries < TRADE_PARTNER_ENTRIES_MAX");
    // Stacks are appended as received: a repeated item becomes a separate entry, not a larger
    // quantity.
    entries.Add({record.itemId, record.quantity});
    return true;
}

bool IOnPartnerNotice(const void* message, void*) {
    MsgRecord<TradeMsgEmpty>(message, TRADE_MSG_PARTNER_NOTICE);
    IBroadcast(UI_MSG_TRADE_PARTNER_NOTICE);
    return true;
}

bool IOnPartnerWithdrawn(const void* message, void*) {
    MsgRecord<TradeMsgEmpty>(message, TRADE_MSG_PARTNER_WITHDRAWN);
    TradeCliContext* const context = ITradeCliGetContext();
    ITradeCliOfferClear(&context->partner);
    // The player has to submit again before accepting. The flag drops before the broadcast, so the
    // window already sees the new state; it is the one difference from IOnPartnerOfferCleared,
    // which sends the same broadcast.
    context->flags &= ~TRADE_FLAG_SUBMITTED;
    IBroadcast(UI_MSG_TRADE_PARTNER_OFFER_CLEARED);
    return true;
}

bool IOnPartnerOfferCleared(const void* message, void*) {
    MsgRecord<TradeMsgEmpty>(message, TRADE_MSG_PARTNER_OFFER_CLEARED);
    ITradeCliOfferClear(&ITradeCliGetContext()->partner);
    IBroadcast(UI_MSG_TRADE_PARTNER_OFFER_CLEARED);
    return true;
}

bool IOnCompleted(const void* message, void*) {
    MsgRecord<TradeMsgEmpty>(message, TRADE_MSG_COMPLETED);
    IEnd(UI_MSG_TRADE_COMPLETED);
    return true;
}

const MsgField kSendPartner[] = {TRADE_MSG_ACCEPT_OPEN, MSG_FIELD_U32};
const MsgField kSendCancel[] = {TRADE_MSG_CANCEL};
// Each table starts with the message id, then gives one wire field per remaining struct member, in
// member order. The quantity is 32 bits in the struct but one byte here, hence TRADE_QUANTITY_MAX.
const MsgField kSendAddItem[] = {TRADE_MSG_ADD_ITEM, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kSendGold[] = {TRADE_MSG_OFFER_GOLD, MSG_FIELD_U32};
const MsgField kSendAccept[] = {TRADE_MSG_ACCEPT};
const MsgField kSendRemoveItem[] = {TRADE_MSG_REMOVE_ITEM, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kSendRemoveGold[] = {TRADE_MSG_REMOVE_GOLD};
const MsgField kSendSubmit[] = {TRADE_MSG_SUBMIT};

const MsgField kAsked[] = {TRADE_MSG_ASKED, MSG_FIELD_U32};
const MsgField kResult[] = {TRADE_MSG_RESULT, MSG_FIELD_INT8};
const MsgField kStatus[] = {TRADE_MSG_STATUS, MSG_FIELD_INT8, MSG_FIELD_U32};
const MsgField kPartnerGold[] = {TRADE_MSG_PARTNER_GOLD, MSG_FIELD_U32};
const MsgField kPartnerItem[] = {TRADE_MSG_PARTNER_ITEM, MSG_FIELD_U32, MSG_FIELD_INT8};
const MsgField kOpened[] = {TRADE_MSG_OPENED, MSG_FIELD_U32};
const MsgField kPartnerNotice[] = {TRADE_MSG_PARTNER_NOTICE};
const MsgField kPartnerWithdrawn[] = {TRADE_MSG_PARTNER_WITHDRAWN};
const MsgField kPartnerOfferCleared[] = {TRADE_MSG_PARTNER_OFFER_CLEARED};
const MsgField kCompleted[] = {TRADE_MSG_COMPLETED};

const MsgSendEntry kSend[] = {
    MsgSend(kSendPartner), MsgSend(kSendCancel),     MsgSend(kSendAddItem),    MsgSend(kSendGold),
    MsgSend(kSendAccept),  MsgSend(kSendRemoveItem), MsgSend(kSendRemoveGold), MsgSend(kSendSubmit),
};
const MsgRecvEntry kRecv[] = {
    MsgRecv(kAsked, IOnAsked),
    MsgRecv(kResult, IOnResult),
    MsgRecv(kStatus, IOnStatus),
    MsgRecv(kPartnerGold, IOnPartnerGold),
    MsgRecv(kPartnerItem, IOnPartnerItem),
    MsgRecv(kOpened, IOnOpened),
    MsgRecv(kPartnerNotice, IOnPartnerNotice),
    MsgRecv(kPartnerWithdrawn, IOnPartnerWithdrawn),
    MsgRecv(kPartnerOfferCleared, IOnPartnerOfferCleared),
    MsgRecv(kCompleted, IOnCompleted),
};
// This checks the count alone: a message listed twice in place of another would still pass.
static_assert(arrsize(kRecv) == TRADE_MSG_RECV_IDS, "one handler for every server message");

// Registration runs as a side effect of initializing this constant. It must stay below the tables,
// since initialization within a source file follows definition order.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
