// The trade client's record and what only the module uses.
#pragma once

#include "game/trade/tradecli.h"

#include "base/rtl/core/array.h"

#include <cstdint>

enum : uint32_t {
    TRADE_FLAG_OPEN = 0x1,      // a trade is open
    TRADE_FLAG_GOLD = 0x2,      // a gold offer was made
    TRADE_FLAG_SUBMITTED = 0x4, // the player's offer is submitted
};

// The request that waits for its result.
enum : uint32_t {
    TRADE_PENDING_NONE = 0,
    TRADE_PENDING_CANCEL = 1,
    TRADE_PENDING_SUBMIT = 2,
    TRADE_PENDING_ADD_ITEM = 3,
    TRADE_PENDING_ACCEPT = 4,
    TRADE_PENDING_REMOVE_ITEM = 5,
    TRADE_PENDING_REMOVE_GOLD = 6,
    TRADE_PENDING_OFFER_GOLD = 7,
};

constexpr uint32_t TRADE_OFFER_CHUNK = 32;

struct TradeCliOffer {
    uint32_t gold = 0;
    TArray<TradeCliEntry> entries{TRADE_OFFER_CHUNK};
};

struct TradeCliContext {
    uint32_t flags = 0;
    uint32_t pending = TRADE_PENDING_NONE;
    uint32_t operand1 = 0; // the item id (3, 5) or the gold (7) of the waiting request
    uint32_t operand2 = 0; // the quantity (3, 5)
    TradeCliOffer own;
    TradeCliOffer partner;
    char16_t* partnerName = nullptr; // owned
};

TradeCliContext* ITradeCliGetContext();
// Gold 0 and no entries, their storage freed.
void ITradeCliOfferClear(TradeCliOffer* offer);
