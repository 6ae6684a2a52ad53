// The item code's two lookups, which every modifier query goes through.
#include "game/item/itemcli.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t ITEM_CODE_MODIFIER_SHIFT = 20;
constexpr uint32_t ITEM_CODE_MODIFIER_MASK = 0x3FF;
constexpr uint32_t ITEM_CODE_VALUE_MASK = 0x3FFFF;
constexpr uint32_t ITEM_CODE_ARG_SHIFT = 8;

// The first modifier word with the id; null when none. A code always ends
// with the terminator; words above it carry no modifier.
const uint32_t* IFind(const uint32_t code[], uint32_t modifier) {
    ASSERT(code);
    for (const uint32_t* word = code; *word != ITEM_CODE_TERMINATOR; ++word) {
        if (*word > ITEM_CODE_TERMINATOR)
            continue;
        if (((*word >> ITEM_CODE_MODIFIER_SHIFT) & ITEM_CODE_MODIFIER_MASK) == modifier)
            return word;
    }
    return nullptr;
}

} // namespace

uint32_t ItemCodeFindArg(const uint32_t code[], uint32_t modifier, uint32_t defaultValue) {
    const uint32_t* const word = IFind(code, modifier);
    return word ? (*word & ITEM_CODE_VALUE_MASK) >> ITEM_CODE_ARG_SHIFT : defaultValue;
}

uint32_t ItemCodeFindValue(const uint32_t code[], uint32_t modifier, uint32_t defaultValue) {
    const uint32_t* const word = IFind(code, modifier);
    return word ? *word & ITEM_CODE_VALUE_MASK : defaultValue;
}
