// What the tests of other modules use to plant rows the game data lacks.
#pragma once

#include "game/const/constitem.h"

#include <cstdint>

// `ConstItemPvpGet` answers `record` for `index` until the next call; a null
// record gives the table's own row back.
void IConstItemSetPvpItem(uint32_t index, const ItemPvpItem* record);
