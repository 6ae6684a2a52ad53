#include "base/services/charclass.h"

namespace {

// Made by tools/gen_charclass.py from the national character sets.
const uint8_t s_cjkCharFlags[STR_CJK_LAST - STR_CJK_FIRST + 1] = {
#include "base/services/charclassdata.inc"
};

} // namespace

uint8_t StrCjkCharFlags(char16_t ch) {
    if (ch < STR_CJK_FIRST || ch > STR_CJK_LAST)
        return 0;
    return s_cjkCharFlags[ch - STR_CJK_FIRST];
}
