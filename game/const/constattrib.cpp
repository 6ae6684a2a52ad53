// The attribute table and its index by profession.

#include "game/const/constint.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

constexpr ConstAttribData s_attrib[] = {
#include "game/const/constdata_attrib.inc"
};
static_assert(arrsize(s_attrib) == CHAR_ATTRIBS);

constexpr bool CheckAttribIds() {
    for (uint32_t index = 0; index < CHAR_ATTRIBS; ++index) {
        if (s_attrib[index].attribute != index)
            return false;
    }
    return true;
}
static_assert(CheckAttribIds(), "every attribute record holds its own id");

int CompareProfession(const ConstAttribData* a, const ConstAttribData* b) {
    return (int)a->profession - (int)b->profession;
}

struct AttribIndex {
    const ConstAttribData* sorted[CHAR_ATTRIBS];
};

AttribIndex BuildAttribIndex() {
    AttribIndex index;
    IConstAttribIndexBuild(index.sorted);
    return index;
}

// Built from the constant records alone, on first use; the reference below
// makes that use happen before the program starts, and a static initialiser
// elsewhere that enumerates earlier still finds the index built.
const AttribIndex& GetAttribIndex() {
    static const AttribIndex index = BuildAttribIndex();
    return index;
}

const AttribIndex& s_attribIndex = GetAttribIndex();

// The first position whose profession is not below the one asked for.
uint32_t FindFirst(uint32_t profession) {
    uint32_t lo = 0;
    uint32_t hi = CHAR_ATTRIBS;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (GetAttribIndex().sorted[mid]->profession < profession)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

void IConstAttribIndexBuild(const ConstAttribData* index[]) {
    for (uint32_t attribute = 0; attribute < CHAR_ATTRIBS; ++attribute)
        index[attribute] = &s_attrib[attribute];
    IConstQuickSort(index, CHAR_ATTRIBS, CompareProfession);
}

uint32_t ConstAttribEnumByProfession(uint32_t profession, uint32_t* cursor) {
    ASSERT(cursor);
    // The first profession's list starts at position 0, so a cursor of 0
    // always means a new enumeration.
    if (*cursor == 0)
        *cursor = FindFirst(profession);
    const AttribIndex& index = GetAttribIndex();
    if (*cursor >= CHAR_ATTRIBS || index.sorted[*cursor]->profession != profession)
        return CHAR_ATTRIBS;
    return index.sorted[(*cursor)++]->attribute;
}

uint32_t ConstAttribGetName(uint32_t index) {
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].nameText;
}

uint32_t ConstAttribGetDescription(uint32_t index) {
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].descriptionText;
}

bool ConstAttribIsPrimary(uint32_t index) {
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].primary != 0;
}

uint32_t ConstAttribGetProfession(uint32_t index) {
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].profession;
}

void IConstAttribListBytes(ConstTableByteList* list) {
    IConstTableBytesAdd(list, "s_attrib", sizeof(s_attrib), CHAR_ATTRIBS * sizeof(ConstAttribData));
    // The index is built at start-up in writable memory: a pointer per record.
    IConstTableBytesAdd(list, "s_attribIndex", sizeof(AttribIndex), CHAR_ATTRIBS * sizeof(void*));
}
