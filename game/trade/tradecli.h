// The trade client: the state of one player-to-player trade. Whether a trade
// is open, the player's own offer (gold and item stacks), the partner's
// offer, the partner's name and the one request that waits for the server's
// answer. The trade window drives the whole exchange through the broadcasts.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_TRADE, made and freed with the context; every function and
// handler fetches it afresh. Only one request may wait at a time: a request
// made while another waits is refused and nothing is sent; the window tries
// again after the result's broadcast. Requests need a game connection.
//
// A trade: it opens (message 0 or 5); the player adds and removes items and
// gold, each answered by message 1; the player submits; the partner's
// entries arrive (message 4) followed by its gold (message 3); the player
// accepts, which only a submitted offer may; the trade ends with message 9
// or with status 2. Message 7 withdraws the partner's offer and the player's
// submission, message 8 only the partner's offer.
#pragma once

#include <cstdint>

using ItemId = uint32_t;
using PlayerId = uint32_t;

struct TradeCliContext;

// One stack of an offer.
struct TradeCliEntry {
    ItemId itemId;
    uint32_t quantity;
};

// A quantity travels as one byte.
constexpr uint32_t TRADE_QUANTITY_MAX = 0xFF;
// The partner's entries the client keeps; one more is refused.
constexpr uint32_t TRADE_PARTNER_ENTRIES_MAX = 64;

// The registered create and destroy functions of the slot; destroy takes null.
TradeCliContext* TradeCliContextCreate();
void TradeCliContextDestroy(TradeCliContext* context);
// On a map change or a lost connection: no trade, no waiting request, both
// offers empty. The partner's name stays for the window that set it.
void TradeCliContextReset();

// Requests: true when sent (cancel also when no trade is open), false when
// refused here.
bool TradeCliCancel();
bool TradeCliSubmitOffer();
bool TradeCliAddItem(ItemId itemId, uint32_t quantity);
// Only while the player's own offer is submitted.
bool TradeCliAccept();
// Removes the first entry of the item, with that entry's quantity.
bool TradeCliRemoveItem(ItemId itemId);
bool TradeCliRemoveGold();
bool TradeCliOfferGold(uint32_t amount);
bool TradeCliIsPending();

// The offers: gold, the number of entries and the entries, valid until the
// offer changes. The own gold keeps its last amount after a removal.
void TradeCliGetOffer(uint32_t* gold, uint32_t* count, const TradeCliEntry** entries);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeCliEntry** entries);

// The partner's name, set by the trade window when the player enters the
// trade and cleared (null) when it closes. IsPartner compares exactly.
void TradeCliSetPartnerName(const char16_t name[]);
bool TradeCliIsPartner(const char16_t name[]);

// Game messages.
enum : uint32_t {
    // Client -> server.
    TRADE_MSG_ACCEPT_OPEN = 0, // TradeMsgPartner
    TRADE_MSG_CANCEL = 1,      // TradeMsgEmpty
    TRADE_MSG_ADD_ITEM = 2,    // TradeMsgItem
    TRADE_MSG_OFFER_GOLD = 3,  // TradeMsgValue
    TRADE_MSG_ACCEPT = 4,      // TradeMsgEmpty
    TRADE_MSG_REMOVE_ITEM = 5, // TradeMsgItem
    TRADE_MSG_REMOVE_GOLD = 6, // TradeMsgEmpty
    TRADE_MSG_SUBMIT = 7,      // TradeMsgEmpty
};
enum : uint32_t {
    // Server -> client.
    TRADE_MSG_ASKED = 0,                 // TradeMsgPartner: the partner asks to trade
    TRADE_MSG_RESULT = 1,                // TradeMsgValue: the status of the waiting request
    TRADE_MSG_STATUS = 2,                // TradeMsgStatus
    TRADE_MSG_PARTNER_GOLD = 3,          // TradeMsgValue: the partner's offer is complete
    TRADE_MSG_PARTNER_ITEM = 4,          // TradeMsgItem
    TRADE_MSG_OPENED = 5,                // TradeMsgPartner: the trade the player asked for is open
    TRADE_MSG_PARTNER_NOTICE = 6,        // TradeMsgEmpty
    TRADE_MSG_PARTNER_WITHDRAWN = 7,     // TradeMsgEmpty: the partner's offer and the submission
    TRADE_MSG_PARTNER_OFFER_CLEARED = 8, // TradeMsgEmpty
    TRADE_MSG_COMPLETED = 9,             // TradeMsgEmpty
    TRADE_MSG_RECV_IDS = 10,
};
struct TradeMsgEmpty {
    uint32_t id;
};
struct TradeMsgPartner {
    uint32_t id;
    PlayerId partner;
};
struct TradeMsgValue {
    uint32_t id;
    uint32_t value;
};
struct TradeMsgItem {
    uint32_t id;
    ItemId itemId;
    uint32_t quantity;
};
struct TradeMsgStatus {
    uint32_t id;
    uint32_t code;
    uint32_t value;
};

// The statuses of message 1.
enum : uint32_t {
    TRADE_RESULT_DONE = 0,
    TRADE_RESULT_REFUSED = 1,
    TRADE_RESULT_CLOSED = 2,
    TRADE_RESULT_HELD = 3,
};
// The one status code message 2 defines.
constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;

// UI broadcasts for the trade window.
enum : uint32_t {
    UI_MSG_TRADE_ITEM_ADDED = 0x10000102,            // TradeCliItemMsg
    UI_MSG_TRADE_ITEM_REMOVED = 0x10000103,          // TradeCliItemMsg
    UI_MSG_TRADE_CLOSED = 0x1000015d,                // no data
    UI_MSG_TRADE_PARTNER_OFFER = 0x1000015e,         // no data
    UI_MSG_TRADE_COMPLETED = 0x1000015f,             // no data
    UI_MSG_TRADE_OPENED = 0x10000160,                // TradeCliOpenedMsg
    UI_MSG_TRADE_PARTNER_NOTICE = 0x10000161,        // no data: the window posts text 1103
    UI_MSG_TRADE_PARTNER_OFFER_CLEARED = 0x10000162, // no data
    UI_MSG_TRADE_REQUEST_HELD = 0x10000163,          // no data: status 3
    UI_MSG_TRADE_OFFER_COUNT = 0x10000164,           // TradeCliCountMsg
    UI_MSG_TRADE_REQUEST_REFUSED = 0x10000165,       // no data
    UI_MSG_TRADE_REQUEST_DONE = 0x10000166,          // no data
};
struct TradeCliItemMsg {
    ItemId itemId;
};
struct TradeCliOpenedMsg {
    uint32_t askedByPartner; // 1: message 0, 0: message 5
    PlayerId partner;
};
struct TradeCliCountMsg {
    uint32_t value;
};
