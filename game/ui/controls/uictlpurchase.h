// The purchase panel of the character selection: one product of the store
// advertised with a picture, a headline, a second line and a button. The
// product is chosen once, when the panel is made, from the account's
// features and access (the login reply); the offer word the server sends
// later (control message UI_PURCHASE_MSG_SET_OFFER) may choose another
// presentation. A left press on the panel or a click of its button tells
// the parent UI_PURCHASE_NOTIFY_CLICKED, for it to open the store page.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

enum : uint32_t {
    UI_PURCHASE_CHILD_BUTTON = 0,
    UI_PURCHASE_CHILD_HEADLINE = 1,
    UI_PURCHASE_CHILD_SECOND = 2,
};
// Control message: the offer word, as the message's value.
constexpr uint32_t UI_PURCHASE_MSG_SET_OFFER = 70;
constexpr uint32_t UI_PURCHASE_NOTIFY_CLICKED = 6;

// The store entry advertised when the account matches no rule.
constexpr uint32_t UI_PURCHASE_STORE_NONE = 100;
// The offer word before the server sent one: no picture, no arrangement.
constexpr uint32_t UI_PURCHASE_OFFER_UNSET = 0xFFFFFFFF;

int UiCharPurchaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The store entry the account's masks and feature counts choose.
uint32_t UiPurchaseChooseStoreIndex(uint64_t features, uint64_t access, uint32_t (*featureCount)(uint32_t));

// What a panel shows for its store index and offer word: the picture, the
// part of it drawn (texture origin and size in the art's pixels), the
// arrangement (0 .. 4 for A .. E) and the measured size. A content build
// for offer bit 0x800, 0x1000 or 0x2000 moves the store index, given back
// in storeIndex.
struct UiPurchaseLook {
    uint32_t storeIndex;
    uint32_t pictureFileId;
    uint32_t artSide;
    float texX;
    float texWidth;
    float texHeight;
    uint32_t arrangement;
    float width;
    float height;
};
enum : uint32_t {
    UI_PURCHASE_ARRANGE_A = 0,
    UI_PURCHASE_ARRANGE_B = 1,
    UI_PURCHASE_ARRANGE_C = 2,
    UI_PURCHASE_ARRANGE_D = 3,
    UI_PURCHASE_ARRANGE_E = 4,
};
UiPurchaseLook UiPurchaseGetLook(uint32_t storeIndex, uint32_t offer, uint64_t access);
