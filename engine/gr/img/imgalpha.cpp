// The alpha tables and their start-up check.

#include "engine/gr/img/imgalphaint.h"

#include "base/os/core/err.h"

namespace {

// The lower half rounds v x a / 15; the upper half is the complement of the
// lower, which is what keeps row a + row (15 - a) = v exact. Rounding the
// upper rows on their own would differ from the complement in 136 entries.
constexpr ImgAlphaBlendTable BuildBlendTable() {
    ImgAlphaBlendTable table{};
    for (uint32_t alpha = 0; alpha < IMG_ALPHA_LEVELS / 2; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            table.m_rows[alpha][value] = (value * alpha + 8) / 15;
            table.m_rows[15 - alpha][value] = value - table.m_rows[alpha][value];
        }
    }
    return table;
}

} // namespace

constinit const ImgAlphaBlendTable g_alphaBlendTable = BuildBlendTable();

constinit const uint32_t g_alphaExpandTable[IMG_ALPHA_LEVELS] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xAA000000, 0xBB000000, 0xCC000000, 0xDD000000, 0xEE000000, 0xFF000000,
};

void IImgAlphaCheckTables(const ImgAlphaBlendTable& blendTable,
                          const uint32_t expandTable[IMG_ALPHA_LEVELS]) {
    for (uint32_t alpha = 0; alpha < IMG_ALPHA_LEVELS / 2; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERTMSG(blendTable[alpha][value] == (value * alpha + 0x8) / 0xf,
                      "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
            ASSERTMSG(blendTable[0xf - alpha][value] == value - blendTable[alpha][value],
                      "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
        }
    }
    for (uint32_t alpha = 0; alpha < IMG_ALPHA_LEVELS; ++alpha)
        ASSERTMSG(expandTable[alpha] == 0x11000000 * alpha,
                  "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

void ImgAlphaValidateTables() {
    IImgAlphaCheckTables(g_alphaBlendTable, g_alphaExpandTable);
}

namespace {

struct CAlphaTableCheck {
    CAlphaTableCheck() { ImgAlphaValidateTables(); }
};
CAlphaTableCheck s_alphaTableCheck;

} // namespace
