// The item name builder: an item's name, singular name and tooltip
// description composed from its base name and code as coded strings, so
// that each shows in the player's language. Every modifier word of the code
// becomes a line of the description (with its colour and its conditions), a
// prefix or a suffix of the name, or nothing.
//
// The code is the server's: every table index a word carries is checked. A
// word whose index lies outside its table adds nothing, and the build logs
// one line about it.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// Caller flags of the builder and of every name query.
enum : uint32_t {
    ITEM_NAME_COLOR = 0x1,         // colour mark-up
    ITEM_NAME_QUANTITY = 0x2,      // the name with the quantity (queries)
    ITEM_NAME_INSCRIPTION = 0x4,   // add the inscription (queries)
    ITEM_NAME_OFFERED_PRICE = 0x8, // the offered price line
    ITEM_NAME_NOTE = 0x10,         // the note of item flag 0x40000000 (queries)
    ITEM_NAME_TYPE_NOTES = 0x20,   // notes by item type
    ITEM_NAME_HEADER = 0x40,       // the header line of types 0, 8, 11, 17, 21
    ITEM_NAME_TOTAL_VALUE = 0x80,  // the value of the stack
    ITEM_NAME_NO_ATTRIBUTES = 0x100,
    ITEM_NAME_REQUIREMENT_COLOR = 0x200,
    ITEM_NAME_ALWAYS_QUANTITY = 0x400,
    // What the item client keeps for each item.
    ITEM_NAME_CACHE_FLAGS = 0xFF,
};

class CItemNameBuilder {
public:
    CItemNameBuilder();
    ~CItemNameBuilder();
    CItemNameBuilder(const CItemNameBuilder&) = delete;
    CItemNameBuilder& operator=(const CItemNameBuilder&) = delete;

    // Composes what the out pointers (each may be null) ask for; the last
    // text produced. The texts live in the builder until its next build.
    // codeCount words, without the terminator.
    const char16_t* Build(const char16_t baseName[], uint32_t quantity, uint32_t type, uint32_t attributeRank,
                          uint32_t callerFlags, uint32_t itemFlags, uint32_t unitValue, uint32_t offeredPrice,
                          uint32_t codeCount, const uint32_t code[], const char16_t** outName,
                          const char16_t** outSingular, const char16_t** outDescription);

private:
    struct State;
    State* m_state;
};

// The builder the item client keeps for the current property context.
CItemNameBuilder* ItemNameGetBuilder();

// Gold as platinum (thousands) and gold; flag 1 joins both one way, 0 the
// other.
const char16_t* ItemNameFormatGold(uint32_t amount, uint32_t flag);
// The text of a character kind as the names use it; TEXTSTRS for none.
uint32_t ItemNameGetKindText(uint32_t kind);
