// What only the item client uses: the record's fetch, lookups and the
// helpers of the reset.
#pragma once

#include "game/item/itemclirec.h"

ItemCliContext* IItemCliGetContext();

// The item of the id, or null; never asserts.
ItemClient::CItem* IItemCliFind(ItemId itemId);
// The item, which must exist ("item").
ItemClient::CItem* IItemCliGet(ItemId itemId);

// The file table, emptied by the reset (which also drops the callback).
void IItemCliFileTableReset(ItemClient::CFileTable* table);

// Frees every book text and row.
void IItemCliBookTableClear(ItemCliContext* context);

// The bag and inventory side of freeing an item: every pointer at it goes,
// announced as the item leaving its bag, its sets and its hand.
void IItemCliInventoryForgetItem(ItemClient::CItem* item);
// Silently out of its container and its equip sets: container null, slot 0,
// no equip-set mask.
void IItemCliItemDetach(ItemClient::CItem* item);
// The item's equip-set mask from the sets that hold it.
void IItemCliRecomputeSetMask(ItemClient::CItem* item);
// Every inventory with its bags, then every bag of the table (the reset).
void IItemCliInventoriesClear();

void IItemCliBroadcastItem(uint32_t msgId, ItemId itemId);

void IItemCliAssignTableClear(ItemCliContext* context);
void IItemCliOffersFree(ItemCliContext* context);

class CItemAssignment;
CItemAssignment* IItemCliAssignmentFind(ItemId itemId);

// Composes and keeps the detailed item's name and description (and its
// singular name, when asked) as the item windows ask for them most; an item
// without details keeps none.
void IItemCliComposeNames(ItemClient::CItem* item, bool singularToo);
