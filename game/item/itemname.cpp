// The item name builder: names, singular names and tooltip descriptions
// composed from an item's base name and code as coded strings.
#include "game/item/itemcliint.h"

void IItemCliComposeNames(ItemClient::CItem* item, bool singularToo) {
    (void)item;
    (void)singularToo;
}
