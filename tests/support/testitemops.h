// The item client's server-side operations (ItemCliApply*) driven by a
// stream of bytes: each step picks an operation and its ids from small
// ranges, so that random and fuzzed streams meet the same items, bags and
// inventories again and again (a bag freed in place, an item freed in its
// bag, a bag cut smaller, reservations and offers among them).
#pragma once

#include "game/item/itemcli.h"

#include "tests/support/testfuzzinput.h"

#include <cstdint>

// Ids the steps choose from: items 1-24, bags 1-8, inventories 1-3, slots
// 0-11, sizes 0-11 (a few larger).
inline const char* TestItemApplyStep(CTestFuzzInput& in) {
    // The remainders let 0 through as well, so steps also pass the id 0 for items, bags and
    // inventories, besides the ids that earlier steps may have set up.
    const auto item = [&] { return (ItemId)(in.Byte() % 25); };
    const auto bag = [&] { return (uint32_t)(in.Byte() % 9); };
    const auto inventory = [&] { return (uint32_t)(in.Byte() % 4); };
    const auto slot = [&] { return (uint32_t)(in.Byte() % 12); };
    const auto size = [&] {
        const uint8_t value = in.Byte();
        // The six highest byte values become sizes 260 to 265, far beyond the usual 0 to 11; all
        // others are folded into that small range.
        return value >= 250 ? (uint32_t)value + 10 : (uint32_t)(value % 12);
    };
    static const uint16_t kCode[] = {587, 592, 603, 647, 648, 630};
    // The remainder is 0 to 26. Describing an item, adding a bag and putting an item into a bag
    // own two values each, so they come up about twice as often as the other operations.
    switch (in.Byte() % 27) {
    case 0:
    case 1: {
        // Every value is drawn in a statement of its own, which fixes the order in which the
        // stream is read.
        const ItemId id = item();
        const uint8_t type = in.Byte() % 47;
        // One bit of the stream decides between no flags and this single one, so no other flag
        // combination is tried.
        const uint32_t flags = in.Byte() & 1 ? 0x200000 : 0;
        const uint32_t fileId = 0x1000 + in.Byte();
        const bool replace = in.Byte() & 1;
        return ItemCliApplyDescribe(id, fileId, type, 1, 0, 0, 0, flags, 5, replace);
    }
    case 2: {
        const ItemId id = item();
        uint32_t code[3];
        // At most 3, the size of the array. Only the first count entries are filled, and count
        // goes along with the array in the call.
        const uint32_t count = in.Byte() % 4;
        for (uint32_t i = 0; i < count; ++i)
            code[i] = ((uint32_t)kCode[in.Byte() % 6] << 20) | (in.Word() & 0x3FFFF);
        const uint32_t definition = in.Byte();
        const uint32_t quantity = in.Byte();
        return ItemCliApplyDetails(id, definition, quantity, u"Stick", count, code);
    }
    case 3:
        return ItemCliApplyItemFree(item());
    case 4:
        return ItemCliApplyInventoryCreate(inventory(), in.Byte() & 1);
    case 5:
        return ItemCliApplyInventoryDestroy(inventory());
    case 6:
    case 7: {
        const uint32_t inv = inventory();
        // Types start at 1 here, unlike the ids, so 0 is never passed; the slot runs from 0 to 22.
        const uint32_t type = 1 + in.Byte() % 6;
        const uint32_t bagSlot = in.Byte() % 23;
        const uint32_t id = bag();
        const uint32_t bagSize = size();
        return ItemCliApplyBagAdd(inv, type, bagSlot, id, bagSize, item());
    }
    case 8: {
        // The inventory is drawn before the call because C++ leaves the order of evaluating
        // arguments open. With one draw left in the call, the same bytes mean the same step under
        // every compiler, and a saved stream can be replayed. Other cases below keep their earlier
        // draws in locals for the same reason.
        const uint32_t inv = inventory();
        return ItemCliApplyBagRemove(inv, bag());
    }
    case 9: {
        const uint32_t inv = inventory();
        // The same 0 to 6 that the slot swap below draws from, so swaps often meet slots that were
        // filled here.
        const uint32_t bagSlot = in.Byte() % 7;
        const uint32_t id = bag();
        const uint32_t bagSize = size();
        return ItemCliApplyBagEquip(inv, bagSlot, id, bagSize, item());
    }
    case 10: {
        const uint32_t inv = inventory();
        const ItemId bagItem = item();
        const uint32_t id = bag();
        return ItemCliApplyBagUnequip(inv, bagItem, id, slot());
    }
    case 11: {
        const uint32_t inv = inventory();
        const uint32_t id = bag();
        // The new size is drawn without regard to the bag's present one, so a step may shrink it,
        // enlarge it or leave it alone.
        return ItemCliApplyBagResize(inv, id, size());
    }
    case 12: {
        const uint32_t inv = inventory();
        return ItemCliApplyBagCompact(inv, bag());
    }
    case 13: {
        const uint32_t inv = inventory();
        const uint32_t slot1 = in.Byte() % 7;
        return ItemCliApplyBagSlotsSwap(inv, slot1, in.Byte() % 7);
    }
    case 14:
    case 15: {
        const uint32_t inv = inventory();
        const ItemId id = item();
        const uint32_t bagId = bag();
        return ItemCliApplyItemPut(inv, id, bagId, slot());
    }
    case 16: {
        const uint32_t inv = inventory();
        const ItemId id = item();
        const uint32_t bagId = bag();
        return ItemCliApplyItemMove(inv, id, bagId, slot());
    }
    case 17: {
        const uint32_t inv = inventory();
        return ItemCliApplyItemRemove(inv, item());
    }
    case 18: {
        const uint32_t inv = inventory();
        const ItemId first = item();
        // Both items come from the same range, so an item may be swapped with itself.
        return ItemCliApplyItemSwap(inv, first, item());
    }
    case 19: {
        const uint32_t inv = inventory();
        return ItemCliApplyHeldItem(inv, item());
    }
    case 20: {
        const uint32_t inv = inventory();
        // Sets 0 to 4, the range the activation below uses too, so it can pick a set filled here.
        const uint32_t set = in.Byte() % 5;
        const ItemId main = item();
        return ItemCliApplyEquipSet(inv, set, main, item());
    }
    case 21: {
        const uint32_t inv = inventory();
        return ItemCliApplyEquipSetActivate(inv, in.Byte() % 5);
    }
    case 22: {
        const uint32_t inv = inventory();
        // The amount is the word as drawn, cast to signed and not folded into a small range as the
        // ids are.
        return ItemCliApplyGold(inv, (int32_t)in.Word());
    }
    case 23: {
        const ItemId id = item();
        const uint32_t owner = in.Byte();
        // The float is passed as drawn, with no range applied in this step.
        return ItemCliApplyReserve(id, owner, in.Float());
    }
    case 24: {
        const ItemId id = item();
        return ItemCliApplyPickUp(id, in.Byte());
    }
    case 25: {
        const ItemId id = item();
        const uint32_t value1 = in.Byte();
        const uint32_t value2 = in.Byte();
        return ItemCliApplyOfferAdd(id, value1, value2, in.Byte());
    }
    // Only the remainder 26 gets here, as the cases above cover 0 to 25.
    default: {
        const uint32_t list = in.Byte() % 7;
        return ItemCliApplyOfferCommit(list, in.Byte());
    }
    }
}
