// The six offer lists: pending offers gather until a commit hands them to a
// list whole.
#include "game/item/itemcliint.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"

#include <utility>

namespace {

// Tells the UI which list changed; the payload is the index alone, so callers change the list
// first.
void IAnnounce(uint32_t listIndex) {
    const uint32_t payload[] = {listIndex};
    FrameBroadcast(UI_MSG_OFFER_LIST_CHANGED, payload, nullptr);
}

} // namespace

void ItemCliOfferAdd(ItemId itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds) {
    // The age becomes a point in time: an offer 30 seconds old, added at second 1000, is stored
    // with 970.
    IItemCliGetContext()->pendingOffers.Add({itemId, value1, value2, TimeGetSeconds() - ageSeconds});
}

void ItemCliOfferCommit(uint32_t listIndex, uint32_t value) {
    ASSERT(listIndex < ITEM_OFFER_LISTS);
    ItemCliContext* const context = IItemCliGetContext();
    ItemCliOfferList*& list = context->offerList[listIndex];
    // A list exists only from its first commit on, so the other functions must expect null
    // entries.
    if (!list)
        list = new ItemCliOfferList();
    // The old offers go even when nothing is pending, so a commit without offers empties the list
    // and still announces it.
    list->offers.Shrink(0);
    list->value = 0;
    if (context->pendingOffers.Count()) {
        // The list takes the pending storage over as it is.
        list->offers = std::move(context->pendingOffers);
        ASSERT(list->offers.AllocCount() >= list->offers.Count());
        // Gives the context a fresh array after the move, so that the next offers gather apart
        // from the committed ones.
        context->pendingOffers = TArray<ItemCliOffer>(16);
    }
    list->value = value;
    IAnnounce(listIndex);
}

void ItemCliOfferRemoveItem(ItemId itemId) {
    ItemCliContext* const context = IItemCliGetContext();
    for (uint32_t listIndex = 0; listIndex < ITEM_OFFER_LISTS; ++listIndex) {
        ItemCliOfferList* const list = context->offerList[listIndex];
        if (!list)
            continue;
        TArray<ItemCliOffer>& offers = list->offers;
        for (uint32_t i = 0; i < offers.Count(); ++i) {
            if (offers[i].itemId != itemId)
                continue;
            // The last offer fills the gap, so order is not kept: removing B from A, B, C, D
            // leaves A, D, C.
            offers[i] = offers.Last();
            offers.Shrink(offers.Count() - 1);
            IAnnounce(listIndex);
            // At most one offer leaves each list, and a list without the item is not announced.
            break;
        }
    }
}

void ItemCliOffersClear() {
    ItemCliContext* const context = IItemCliGetContext();
    for (uint32_t listIndex = 0; listIndex < ITEM_OFFER_LISTS; ++listIndex) {
        if (!context->offerList[listIndex])
            continue;
        delete context->offerList[listIndex];
        // Cleared before the announcement, so that a receiver looking at the list cannot meet the
        // freed one.
        context->offerList[listIndex] = nullptr;
        IAnnounce(listIndex);
    }
    context->pendingOffers.SetCountExact(0);
}

// Frees the lists of the given context without announcing anything, unlike ItemCliOffersClear.
void IItemCliOffersFree(ItemCliContext* context) {
    for (ItemCliOfferList*& list : context->offerList) {
        delete list;
        list = nullptr;
    }
    context->pendingOffers.SetCountExact(0);
}

// Returns null on success, or the text of the condition that failed, in which case nothing was
// added.
const char* ItemCliApplyOfferAdd(ItemId itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds) {
    if (IItemCliGetContext()->pendingOffers.Count() >= ITEM_OFFERS_MAX)
        return "pending offers < ITEM_OFFERS_MAX";
    ItemCliOfferAdd(itemId, value1, value2, ageSeconds);
    return nullptr;
}

// Checks the index before ItemCliOfferCommit would assert on it.
const char* ItemCliApplyOfferCommit(uint32_t listIndex, uint32_t value) {
    if (listIndex >= ITEM_OFFER_LISTS)
        return "listIndex < ITEM_OFFER_LISTS";
    ItemCliOfferCommit(listIndex, value);
    return nullptr;
}
