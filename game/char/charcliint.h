// The character client's record and what only the module uses.
#pragma once

#include "game/char/charcli.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// The members in the order of their reset. Owned texts are null or blocks of
// the heap, terminated.
struct CharCliContext {
    CBitArray questDoneBits; // kept across maps
    uint32_t activeQuest;
    uint32_t clientFlags;
    uint32_t reportedValueA;
    char16_t* controlledName;
    uint32_t reportedValueB;
};

CharCliContext* ICharCliGetContext();
