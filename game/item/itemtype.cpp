/*
 * Answers questions about an item type from one constant table indexed by the type number: a row
 * gives the slot, the name text and a bit mask. Mask bits 0 to 5 decide which upgrade classes fit,
 * and bits 6 to 9 enter the rules for putting a component on a base. No state is kept, so the
 * calls need no order.
 */
#include "game/item/itemtype.h"

#include "game/item/itemcli.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;

struct ItemTypeRow {
    uint32_t equipSlot;
    uint32_t nameText;
    uint32_t combineMask;
};

// Types 3, 14, 23 and 33 take no slot, have no name and accept nothing.
constexpr ItemTypeRow s_itemType[ITEM_TYPES] = {
    {2, 37284, 0},         {0, TEXT_NONE, 0x400}, {0, 37285, 0x1e9}, {9, TEXT_NONE, 0}, {5, 37287, 0x182},
    {0, 37288, 0x1e9},     {0, TEXT_NONE, 0x400}, {2, 37289, 0x182}, {9, 37290, 0},     {9, 37291, 0},
    {9, 37292, 0},         {9, 37293, 0},         {1, 37294, 0x351}, {6, 37295, 0x182}, {9, TEXT_NONE, 0},
    {0, 37297, 0x1e9},     {4, 37308, 0x182},     {9, 37309, 0},     {9, 37310, 0},     {3, 37311, 0x182},
    {9, 37312, 0},         {9, 37313, 0},         {0, 37314, 0x365}, {9, TEXT_NONE, 0}, {1, 37316, 0x351},
    {2, TEXT_NONE, 0x400}, {0, 37317, 0x1e5},     {0, 37318, 0x1e9}, {0, 37319, 0x400}, {9, 37320, 0},
    {9, 37322, 0},         {9, 37379, 0},         {0, 37380, 0x1e9}, {9, TEXT_NONE, 0}, {9, 37381, 0},
    {0, 37382, 0x1e9},     {0, 37383, 0x1e9},     {9, 37395, 0x400}, {9, 37384, 0x400}, {9, 37403, 0x400},
    {9, 37397, 0x400},     {9, 56061, 0x400},     {0, 57908, 0x400}, {9, 69414, 0},     {7, 89031, 0x2},
    {8, 89032, 0x2},
};

// A type outside the table gets mask 0, so its bit tests fail without a range check in the
// callers.
uint32_t ICombineMask(uint32_t type) {
    return type < ITEM_TYPES ? s_itemType[type].combineMask : 0;
}

bool IMaskBit(uint32_t type, uint32_t bit) {
    return (ICombineMask(type) >> bit) & 1;
}

} // namespace

uint32_t ItemTypeGetEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemType[type].equipSlot : ITEM_EQUIP_SLOTS;
}

uint32_t ItemTypeGetEquipSlotMask(uint32_t type) {
    const uint32_t slot = ItemTypeGetEquipSlot(type);
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

uint32_t ItemTypeGetNameText(uint32_t type) {
    ASSERT(type < ITEM_TYPES);
    return s_itemType[type].nameText;
}

// Equality is settled before the mask is asked. Type 2 has mask 0x1e9, bits 0, 3, 5, 6, 7 and 8:
// it takes 40, 38 and 37, but not 0, 39 or 41.
bool ItemTypeAcceptsUpgrade(uint32_t value, uint32_t type) {
    if (value == type)
        return true;
    switch (value) {
    case 0:
        return IMaskBit(type, 1);
    case 37:
        return IMaskBit(type, 5);
    case 38:
        return IMaskBit(type, 3);
    case 39:
        return IMaskBit(type, 4);
    case 40:
        return IMaskBit(type, 0);
    case 41:
        return IMaskBit(type, 2);
    default:
        return false;
    }
}

bool ItemCombineFlagsAllow(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict) {
    // Exactly one kind bit must be set; with none or several the component is refused.
    const uint32_t kinds = componentFlags & (0x10000 | 0x100000 | 0x4000000);
    if (kinds != 0x10000 && kinds != 0x100000 && kinds != 0x4000000)
        return false;
    if (kinds == 0x4000000)
        return (baseFlags & 0x8000000) && IMaskBit(baseType, 6);
    if (kinds == 0x10000) {
        // Strict refuses a base that has both 0x40 and 0x2 but lacks 0x400; 0x4000 refuses it
        // either way.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
            return false;
        return IMaskBit(baseType, 7);
    }
    // Types 12, 22 and 24 have mask bit 9 and under strict need 0x400 in the base flags.
    if ((strict && IMaskBit(baseType, 9) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
        return false;
    return IMaskBit(baseType, 8);
}
