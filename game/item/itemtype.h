// The item type table: the equipment slot each item type takes, its name
// text and the mask of the upgrades it accepts, and the rules of applying a
// component to an item built on it.
#pragma once

#include <cstdint>

// The slot of the type; ITEM_EQUIP_SLOTS (9) for none and for types from
// ITEM_TYPES up.
uint32_t ItemTypeGetEquipSlot(uint32_t type);
// 1 << slot; 0 for none.
uint32_t ItemTypeGetEquipSlotMask(uint32_t type);
// The type's name text; the type must be below ITEM_TYPES.
uint32_t ItemTypeGetNameText(uint32_t type);
// Whether an upgrade made for the value (a type, or one of the classes 0
// and 37-41) fits the type.
bool ItemTypeAcceptsUpgrade(uint32_t value, uint32_t type);
// Whether a component with the flags may go on a base of the type and flags.
bool ItemCombineFlagsAllow(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict);
