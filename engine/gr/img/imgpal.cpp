// Palette inverse tables.
//
// Each of the 65,536 colours compares itself only with the palette entries
// near it: a coarse grid of 15 cells per channel holds, per cell, a list of
// the entries around it. An entry joins the one or two cells per channel
// that overlap its value, so a colour finds its nearest entry in its own
// cell; a cell that no entry reaches gets the entry nearest to its centre.
// Squared differences come from a table, not from multiplications.

#include "engine/gr/img/imgpal.h"

#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <cstring>

namespace {

constexpr uint32_t GRID_SIDE = 15;
constexpr uint32_t GRID_CELLS = GRID_SIDE * GRID_SIDE * GRID_SIDE;
// Every entry joins at most 8 cells, every empty cell gets one fallback.
constexpr uint32_t POOL_NODES = IMG_PALETTE_ENTRIES * 8 + GRID_CELLS;
constexpr uint16_t LIST_END = 0xFFFF;
// Entries below this alpha are no candidates for a colour.
constexpr uint32_t OPAQUE_ALPHA = 128;
constexpr uint32_t RGB565_COLORS = 65536;

struct PalNode {
    uint8_t entry;
    uint16_t next;
};

// The working memory of one build.
struct PalBuild {
    const uint32_t* palette;
    PalNode* pool;
    uint32_t poolUsed;
    uint16_t heads[GRID_CELLS];
    uint32_t* squares; // squares[x << 8 | y] = (x - y)^2
};

uint32_t IBlue(uint32_t color) {
    return color & 0xFF;
}
uint32_t IGreen(uint32_t color) {
    return (color >> 8) & 0xFF;
}
uint32_t IRed(uint32_t color) {
    return (color >> 16) & 0xFF;
}
uint32_t IAlpha(uint32_t color) {
    return color >> 24;
}

uint32_t ICellIndex(uint32_t red, uint32_t green, uint32_t blue) {
    return (red * GRID_SIDE + green) * GRID_SIDE + blue;
}

// The cell a colour looks in, 0 to 14, per channel.
uint32_t ILookupCell(uint32_t value) {
    return ((value + 8) >> 4) - (value > 247 ? 1 : 0) - (value > 7 ? 1 : 0);
}

// The cells an entry joins, per channel: one at either end of the range,
// two neighbours in between.
uint32_t IFirstCell(uint32_t value) {
    return value / 16 - (value > 15 ? 1 : 0);
}
uint32_t ILastCell(uint32_t value) {
    return value / 16 - (value >= 240 ? 1 : 0);
}

uint32_t IDistance(const PalBuild& build, uint32_t red, uint32_t green, uint32_t blue, uint32_t entry) {
    const uint32_t color = build.palette[entry];
    return build.squares[red << 8 | IRed(color)] + build.squares[green << 8 | IGreen(color)] +
           build.squares[blue << 8 | IBlue(color)];
}

void IPushFront(PalBuild* build, uint32_t cell, uint32_t entry) {
    ASSERT(build->poolUsed < POOL_NODES);
    PalNode& node = build->pool[build->poolUsed];
    node.entry = (uint8_t)entry;
    node.next = build->heads[cell];
    build->heads[cell] = (uint16_t)build->poolUsed++;
}

// Returns whether any entry is a candidate at all.
bool IPlaceEntries(PalBuild* build) {
    bool any = false;
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry) {
        const uint32_t color = build->palette[entry];
        if (IAlpha(color) < OPAQUE_ALPHA)
            continue;
        any = true;
        for (uint32_t red = IFirstCell(IRed(color)); red <= ILastCell(IRed(color)); ++red) {
            for (uint32_t green = IFirstCell(IGreen(color)); green <= ILastCell(IGreen(color)); ++green) {
                for (uint32_t blue = IFirstCell(IBlue(color)); blue <= ILastCell(IBlue(color)); ++blue)
                    IPushFront(build, ICellIndex(red, green, blue), entry);
            }
        }
    }
    return any;
}

// The candidate nearest to a cell's representative colour; on equal
// distances the later entry.
uint32_t INearestCandidate(const PalBuild& build, uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry) {
        if (IAlpha(build.palette[entry]) < OPAQUE_ALPHA)
            continue;
        const uint32_t distance = IDistance(build, red, green, blue, entry);
        if (distance <= bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}

void IFillEmptyCells(PalBuild* build) {
    for (uint32_t cell = GRID_CELLS; cell-- > 0;) {
        if (build->heads[cell] != LIST_END)
            continue;
        const uint32_t blue = cell % GRID_SIDE;
        const uint32_t green = cell / GRID_SIDE % GRID_SIDE;
        const uint32_t red = cell / (GRID_SIDE * GRID_SIDE);
        IPushFront(build, cell, INearestCandidate(*build, 16 * red + 16, 16 * green + 16, 16 * blue + 16));
    }
}

// The nearest entry of the colour's cell; on equal distances the one further
// down the list, which is the lower palette index.
uint8_t IMatchColor(const PalBuild& build, uint32_t rgb565) {
    const uint32_t red = g_imgPrecTable[IMG_PREC_UP_8_5 + (rgb565 >> 11)];
    const uint32_t green = g_imgPrecTable[IMG_PREC_UP_8_6 + ((rgb565 >> 5) & 0x3F)];
    const uint32_t blue = g_imgPrecTable[IMG_PREC_UP_8_5 + (rgb565 & 0x1F)];
    const uint32_t cell = ICellIndex(ILookupCell(red), ILookupCell(green), ILookupCell(blue));
    uint8_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint16_t node = build.heads[cell]; node != LIST_END; node = build.pool[node].next) {
        const uint32_t distance = IDistance(build, red, green, blue, build.pool[node].entry);
        if (distance <= bestDistance) {
            best = build.pool[node].entry;
            bestDistance = distance;
        }
    }
    return best;
}

uint8_t IMostTransparent(const uint32_t palette[]) {
    uint32_t best = 0;
    for (uint32_t entry = 1; entry < IMG_PALETTE_ENTRIES; ++entry) {
        if (IAlpha(palette[entry]) < IAlpha(palette[best]))
            best = entry;
    }
    return (uint8_t)best;
}

} // namespace

uint8_t* ImgPalBuildInverse(const uint32_t palette[]) {
    ASSERT(palette);
    uint8_t* const table = static_cast<uint8_t*>(MEM_ALLOC(IMG_PAL_INVERSE_BYTES));
    const uint8_t transparent = IMostTransparent(palette);
    table[IMG_PAL_INVERSE_TRANSPARENT] = transparent;

    PalBuild* const build = static_cast<PalBuild*>(MEM_ALLOC(sizeof(PalBuild)));
    build->palette = palette;
    build->pool = static_cast<PalNode*>(MEM_ALLOC(POOL_NODES * sizeof(PalNode)));
    build->poolUsed = 0;
    for (uint16_t& head : build->heads)
        head = LIST_END;
    if (IPlaceEntries(build)) {
        build->squares = static_cast<uint32_t*>(MEM_ALLOC(256 * 256 * sizeof(uint32_t)));
        for (int32_t x = 0; x < 256; ++x) {
            for (int32_t y = 0; y < 256; ++y)
                build->squares[x << 8 | y] = (uint32_t)((x - y) * (x - y));
        }
        IFillEmptyCells(build);
        for (uint32_t color = 0; color < RGB565_COLORS; ++color)
            table[color] = IMatchColor(*build, color);
        MemFree(build->squares);
    } else {
        // No entry is opaque enough to stand for a colour.
        memset(table, transparent, RGB565_COLORS);
    }
    MemFree(build->pool);
    MemFree(build);
    return table;
}

void ImgPalFreeInverse(uint8_t* table) {
    ASSERT(table);
    MemFree(table);
}

bool ImgPalHasAlpha(const uint32_t palette[]) {
    ASSERT(palette);
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry) {
        if (IAlpha(palette[entry]) != 255)
            return true;
    }
    return false;
}
