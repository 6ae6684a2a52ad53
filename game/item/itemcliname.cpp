// The item client's names and descriptions: what each item keeps, composed
// once its details come and again when its quantity or offered price
// changes, and the queries that compose others on demand.
#include "game/item/itemcliint.h"
#include "game/item/itemname.h"

#include "game/const/constitem.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

using ItemClient::CItem;

namespace {

// The item flag that adds a note to the description.
constexpr uint32_t ITEM_FLAG_NOTE = 0x40000000;
// Modifier numbers as ItemCliGetPvpItemValue finds them in bits 20 to 29 of a code word: this one
// ends its search, the next is only remembered.
constexpr uint32_t ITEM_MOD_REQUIREMENT = 633;
constexpr uint32_t ITEM_MOD_ATTRIBUTE = 1;
// The flags whose texts the item keeps: a query asking for no more than
// these reads them.
constexpr uint32_t ITEM_NAME_CACHED_TEXTS = 0xFD;
// ItemCliGetDescription returns the kept description only when all of these bits are set; bits
// 0x08 and 0x10 of the mask above are not needed for it.
constexpr uint32_t ITEM_DESCRIPTION_CACHED = 0xE5;

// Looks the item up for a query and asserts that its details have come, since IItemCliComposeNames
// keeps no texts before that.
CItem* IDetailed(ItemId itemId) {
    CItem* const item = IItemCliGet(itemId);
    ASSERT(item->IsDetailHigh());
    return item;
}

// The words of the item's code without its terminator.
uint32_t ICodeCount(const CItem* item) {
    // codeCount includes the terminator, so 5 words give 4. The test keeps an item without code at
    // 0 instead of wrapping around.
    return item->codeCount ? item->codeCount - 1 : 0;
}

// Hands the item's fields to the context's shared name builder. Quantity and rank are parameters
// so that a query can ask for others than the kept texts have; callers pass null for a text they
// do not want.
const char16_t* IBuild(const CItem* item, uint32_t flags, uint32_t quantity, uint32_t attributeRank,
                       const char16_t** outName, const char16_t** outSingular,
                       const char16_t** outDescription) {
    return IItemCliGetContext()->nameBuilder.Build(
        item->baseName, quantity, item->data.type, attributeRank, flags, item->data.flags, item->data.value,
        item->offeredPrice, ICodeCount(item), item->code, outName, outSingular, outDescription);
}

// The old text is freed before the new one is copied, so value must not point into *text. A null
// value leaves the field null.
void IReplace(char16_t** text, const char16_t* value) {
    MemFree(*text);
    *text = value ? StrDup(value) : nullptr;
}

// Without a description the addition stands alone, with no space before it.
const char16_t* IJoin(const char16_t* description, const char16_t* addition) {
    return description ? TextConcatCoded(TextConcat(description, TEXT_ID_SPACE), addition) : addition;
}

// The inscription and the note, where the flags ask for them.
const char16_t* IAdditions(const CItem* item, uint32_t flags, const char16_t* description) {
    // Neither addition is part of the kept description. Both are joined on at each query, so a
    // changed inscription needs no new composing.
    if ((flags & ITEM_NAME_INSCRIPTION) && item->inscription)
        description = IJoin(
            description, TextEncodeParams(2503, TEXT_PARAM_LITERAL1, (const char16_t*)item->inscription, 0));
    if ((flags & ITEM_NAME_NOTE) && (item->data.flags & ITEM_FLAG_NOTE))
        description = IJoin(description, TextEncode(77462));
    return description;
}

// The name with the quantity (flag 2) or the singular name.
const char16_t* IComposeName(const CItem* item, uint32_t flags, uint32_t quantity, uint32_t attributeRank,
                             const char16_t** outDescription) {
    const char16_t* name = nullptr;
    // A quantity of 0 means the item's own: with 20 in the item, 0 composes for 20 and 5 composes
    // for 5.
    const uint32_t n = quantity ? quantity : item->quantity;
    // Besides going to the builder, the flag picks which of its two name results is asked for; the
    // other is passed as null.
    if (flags & ITEM_NAME_QUANTITY)
        IBuild(item, flags, n, attributeRank, &name, nullptr, outDescription);
    else
        IBuild(item, flags, n, attributeRank, nullptr, &name, outDescription);
    return name;
}

} // namespace

// Refreshes the texts the item owns, and does nothing before its details have come. Pointers to
// the old texts that queries handed out are dead after this. With singularToo false, singularName
// stays as it was.
void IItemCliComposeNames(CItem* item, bool singularToo) {
    if (!item->IsDetailHigh())
        return;
    const char16_t* name = nullptr;
    const char16_t* singular = nullptr;
    const char16_t* description = nullptr;
    // The kept texts are composed for attribute rank 0, so ItemCliGetDescription has to build anew
    // for another rank.
    IBuild(item, ITEM_NAME_CACHE_FLAGS, item->quantity, 0, &name, singularToo ? &singular : nullptr,
           &description);
    IReplace(&item->name, name);
    if (singularToo)
        IReplace(&item->singularName, singular);
    IReplace(&item->description, description);
}

const char16_t* ItemCliGetDisplayName(ItemId itemId, uint32_t flags, uint32_t quantity) {
    const CItem* const item = IDetailed(itemId);
    // This path returns the item's own string, valid only until the next composing frees it. An
    // explicit quantity goes through the builder instead.
    if ((flags & ITEM_NAME_COLOR) && (flags & ITEM_NAME_QUANTITY) && !quantity)
        return item->name;
    return IComposeName(item, flags, quantity, 0, nullptr);
}

void ItemCliGetNameTexts(ItemId itemId, uint32_t flags, uint32_t quantity, uint32_t attributeRank,
                         const char16_t** outName, const char16_t** outDescription) {
    const CItem* const item = IDetailed(itemId);
    ASSERT(outName);
    const char16_t* description = nullptr;
    // All bits of the mask must be set and the quantity left at 0; otherwise the name, and the
    // description if wanted, are built for this call.
    if ((flags & ITEM_NAME_CACHED_TEXTS) == ITEM_NAME_CACHED_TEXTS && !quantity) {
        *outName = (flags & ITEM_NAME_QUANTITY) ? item->name : item->singularName;
        description = item->description;
    } else {
        *outName =
            IComposeName(item, flags, quantity, attributeRank, outDescription ? &description : nullptr);
    }
    // Only the description is optional here; outName is asserted above.
    if (outDescription)
        *outDescription = IAdditions(item, flags, description);
}

void ItemCliGetNameTextsSimple(ItemId itemId, uint32_t flags, uint32_t quantity, const char16_t** outName,
                               const char16_t** outDescription) {
    ItemCliGetNameTexts(itemId, flags, quantity, 0, outName, outDescription);
}

const char16_t* ItemCliGetDescription(ItemId itemId, uint32_t flags, uint32_t attributeRank) {
    const CItem* const item = IDetailed(itemId);
    const char16_t* description = nullptr;
    if (!attributeRank && (flags & ITEM_DESCRIPTION_CACHED) == ITEM_DESCRIPTION_CACHED)
        description = item->description;
    else
        IBuild(item, flags, item->quantity, attributeRank, nullptr, nullptr, &description);
    return IAdditions(item, flags, description);
}

// There is no CItem behind a PvP item, so the constant record supplies the type, flags and code,
// with quantity 1 and rank, value and price 0. Bit 0 of the record's flags is cleared before the
// builder sees them.
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t flags, const char16_t** outName,
                           const char16_t** outDescription) {
    ASSERT(pvpItemIndex < ITEM_PVP_ITEM_COUNT);
    const ItemPvpItem* const record = ConstItemPvpGet(pvpItemIndex);
    IItemCliGetContext()->nameBuilder.Build(TextEncode(record->nameText), 1, record->itemType, 0, flags,
                                            record->itemFlags & ~1u, 0, 0, record->codeCount, record->code,
                                            outName, nullptr, outDescription);
}

// Works as ItemCliGetPvpItemName does, except that the caller supplies the code words and the type
// is fixed to a component.
void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t flags, uint32_t codeCount, const uint32_t code[],
                             const char16_t** outName, const char16_t** outDescription) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    const ItemPvpUnlock* const record = ConstItemPvpGetUnlock(unlockIndex);
    IItemCliGetContext()->nameBuilder.Build(TextEncode(record->nameText), 1, ITEM_TYPE_COMPONENT, 0, flags,
                                            record->itemFlags & ~1u, 0, 0, codeCount, code, outName, nullptr,
                                            outDescription);
}

// Returns 1 when the item's code holds a requirement, with its attribute and rank. Otherwise it
// returns 0, and the outputs hold the last attribute modifier found or the defaults 51 and 0.
uint32_t ItemCliGetPvpItemValue(uint32_t pvpItemIndex, uint32_t* outAttribute, uint32_t* outRank) {
    ASSERT(pvpItemIndex < ITEM_PVP_ITEM_COUNT);
    ASSERT(outAttribute);
    ASSERT(outRank);
    const ItemPvpItem* const record = ConstItemPvpGet(pvpItemIndex);
    *outAttribute = 51;
    *outRank = 0;
    for (uint32_t i = 0; i < record->codeCount; ++i) {
        const uint32_t word = record->code[i];
        // Such words are skipped rather than ending the loop, so words after them still count.
        if (word >= ITEM_CODE_TERMINATOR)
            continue;
        // For example, 0x27901409 splits into modifier 0x279 (633), attribute 0x14 (20) and rank
        // 9.
        const uint32_t modifier = (word >> 20) & 0x3FF;
        if (modifier == ITEM_MOD_REQUIREMENT) {
            *outAttribute = (word >> 8) & 0x3FF;
            *outRank = word & 0xFF;
            // A requirement wins over an attribute modifier wherever the two stand in the code, as
            // it overwrites the outputs and stops the search.
            return 1;
        }
        if (modifier == ITEM_MOD_ATTRIBUTE) {
            *outAttribute = (word >> 8) & 0x3FF;
            *outRank = word & 0xFF;
        }
    }
    return 0;
}

const char16_t* ItemCliFormatGold(uint32_t amount, uint32_t flag) {
    return ItemNameFormatGold(amount, flag);
}
