// The language list: a fixed order with the user's language moved to the
// front, built once when the program starts.
#include "game/lang/lang.h"
#include "game/lang/langint.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/ossysteminfo.h"
#include "base/rtl/core/memprim.h"

namespace {

constexpr uint32_t LANG_ENGLISH = 0;
constexpr uint32_t LANG_CHINESE_SIMPLIFIED = 7;

struct LangRow {
    uint32_t language;
    uint32_t nameTextId;
    uint32_t nativeNameTextId;
};

// In display order before the user's language is moved to the front.
constexpr LangRow s_langRows[] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

uint32_t s_langEnumLUT[arrsize(s_langRows)];

const LangRow* IFindRow(uint32_t language) {
    for (const LangRow& row : s_langRows) {
        if (row.language == language)
            return &row;
    }
    return nullptr;
}

[[maybe_unused]] const bool s_orderBuilt = [] {
    ILangBuildOrder();
    return true;
}();

} // namespace

void ILangBuildOrder() {
    const uint32_t user = OsGetUserLanguage();
    // A language we do not list leaves the fixed order as it is.
    const bool listed = IFindRow(user) != nullptr;
    uint32_t count = 0;
    if (listed)
        s_langEnumLUT[count++] = user;
    for (const LangRow& row : s_langRows) {
        if (!listed || row.language != user)
            s_langEnumLUT[count++] = row.language;
    }
    ASSERT(count == arrsize(s_langEnumLUT));
}

uint32_t LangGetCount() {
    return arrsize(s_langEnumLUT);
}

uint32_t LangGetCode(uint32_t index) {
    ASSERT(index < arrsize(s_langEnumLUT));
    return s_langEnumLUT[index];
}

bool LangIsValid(uint32_t language) {
    return language <= 5 || language == LANG_CHINESE_SIMPLIFIED;
}

uint32_t LangGetValid(uint32_t language) {
    if (LangIsValid(language))
        return language;
    const uint32_t user = OsGetUserLanguage();
    return LangIsValid(user) ? user : LANG_ENGLISH;
}

uint32_t LangGetNameTextId(uint32_t language) {
    const LangRow* const row = IFindRow(language);
    return row ? row->nameTextId : TEXTSTRS;
}

uint32_t LangGetNativeNameTextId(uint32_t language) {
    const LangRow* const row = IFindRow(language);
    return row ? row->nativeNameTextId : TEXTSTRS;
}
