// The spatial partition: cells, moves, queries and clipping.

#include <gtest/gtest.h>

#include "engine/gr/grpartition.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <vector>

namespace {

struct Item {
    int id;
    PartitionEntry entry;
};

constexpr float CELL = 16 * PARTITION_TILE_UNITS; // 1536
// Bounds of 4 x 4 cells whose bottom-left corner is away from the origin.
constexpr float LEFT = 1000;
constexpr float BOTTOM = 2000;
constexpr PartitionWorldRect BOUNDS{LEFT, BOTTOM, LEFT + 4 * CELL, BOTTOM + 4 * CELL};

// A world rectangle given relative to the bounds' bottom-left corner.
PartitionWorldRect At(float x0, float y0, float x1, float y1) {
    return PartitionWorldRect{LEFT + x0, BOTTOM + y0, LEFT + x1, BOTTOM + y1};
}

std::vector<uint32_t> RectWords(const PartitionRect& rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

std::vector<uint32_t> EntryWords(const Item& item) {
    const uint8_t* const r = item.entry.m_rect;
    return {r[0], r[1], r[2], r[3]};
}

class GrPartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PartitionInit(&m_partition);
        m_partition.m_entryOffset = offsetof(Item, entry);
        PartitionCreate(&m_partition, BOUNDS, 16);
    }
    void TearDown() override { PartitionDestroy(&m_partition); }

    // Cell (x, y) -> the ids in its list, in order.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<int>> Cells() {
        std::map<std::pair<uint32_t, uint32_t>, std::vector<int>> out;
        const TArray<PartitionCell*>& cells = PartitionQueryRect(&m_partition, m_partition.m_clip);
        for (uint32_t i = 0; i < cells.Count(); ++i) {
            for (const IPartition::Tag* tag = cells[i]->m_tags.Head(); tag; tag = cells[i]->m_tags.Next(tag))
                out[{tag->x, tag->y}].push_back(static_cast<Item*>(tag->item)->id);
        }
        return out;
    }
    // The ids a world rectangle finds, each once.
    std::vector<int> Find(const PartitionWorldRect& rect) {
        std::vector<int> ids;
        const TArray<PartitionCell*>& cells =
            PartitionQueryRect(&m_partition, PartitionClipRect(m_partition, rect));
        for (uint32_t i = 0; i < cells.Count(); ++i) {
            for (const IPartition::Tag* tag = cells[i]->m_tags.Head(); tag;
                 tag = cells[i]->m_tags.Next(tag)) {
                Item* const item = static_cast<Item*>(tag->item);
                if (PartitionEntryVisit(m_partition, &item->entry))
                    ids.push_back(item->id);
            }
        }
        return ids;
    }
    std::set<const IPartition::Tag*> Tags(const Item& item) {
        std::set<const IPartition::Tag*> tags;
        for (const IPartition::Tag* tag = item.entry.m_tags.Head(); tag; tag = item.entry.m_tags.Next(tag))
            tags.insert(tag);
        return tags;
    }

    CPartition m_partition;
};

using CellMap = std::map<std::pair<uint32_t, uint32_t>, std::vector<int>>;

TEST_F(GrPartitionTest, GridCoversTheRectangleFromTheTop) {
    EXPECT_EQ(4u, m_partition.m_dims.x);
    EXPECT_EQ(4u, m_partition.m_dims.y);
    EXPECT_EQ(RectWords({0, 0, 4, 4}), RectWords(m_partition.m_clip));
    ASSERT_EQ(16u, m_partition.m_cells.Count());
    // Row 0 is the top row; cell (1, 0) is the second cell of it.
    const PartitionWorldRect& cell = m_partition.m_cells[1].m_rect;
    EXPECT_EQ(LEFT + CELL, cell.x0);
    EXPECT_EQ(BOTTOM + 3 * CELL, cell.y0);
    EXPECT_EQ(LEFT + 2 * CELL, cell.x1);
    EXPECT_EQ(BOTTOM + 4 * CELL, cell.y1);

    // The item {0, 0, 1600, 100} from the bottom-left lies in the bottom row.
    Item item{1, {}};
    PartitionInsertRect(&m_partition, &item, At(0, 0, 1600, 100));
    EXPECT_EQ(RectWords({0, 3, 2, 4}), EntryWords(item));
    EXPECT_EQ((CellMap{{{0, 3}, {1}}, {{1, 3}, {1}}}), Cells());
}

TEST_F(GrPartitionTest, ClipRectTable) {
    struct Case {
        PartitionWorldRect rect;
        PartitionRect cells;
    };
    const Case cases[] = {
        {At(-500, -500, 100, 100), {0, 3, 1, 4}},           // clipped to the bounds
        {At(-9000, 0, -100, 100), {0, 0, 0, 0}},            // wholly outside
        {At(100, 100, 100, 200), {0, 0, 0, 0}},             // no width
        {At(0, 0, CELL, CELL), {0, 3, 1, 4}},               // ends on cell borders
        {At(CELL, CELL, CELL + 1, CELL + 1), {1, 2, 2, 3}}, // starts on cell borders
        {At(CELL - 1, 0, CELL + 1, 1), {0, 3, 2, 4}},       // straddles a border
        {At(-1, -1, 99999, 99999), {0, 0, 4, 4}},           // covers everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rect.x0 << ", " << c.rect.y0 << ", " << c.rect.x1 << ", " << c.rect.y1);
        EXPECT_EQ(RectWords(c.cells), RectWords(PartitionClipRect(m_partition, c.rect)));
    }
}

TEST_F(GrPartitionTest, PartialCellsBelongToTheLastCell) {
    // 1.4 cells across round to one cell, 1.6 cells down to two: nothing
    // reaches an index past the grid, and the strip beyond the last whole
    // cell still finds its items.
    PartitionCreate(&m_partition, PartitionWorldRect{0, 0, 1.4f * CELL, 1.6f * CELL}, 16);
    ASSERT_EQ(1u, m_partition.m_dims.x);
    ASSERT_EQ(2u, m_partition.m_dims.y);
    const PartitionWorldRect strip{1.2f * CELL, 0, 1.3f * CELL, 10};
    EXPECT_EQ(RectWords({0, 1, 1, 2}), RectWords(PartitionClipRect(m_partition, strip)));
    Item item{7, {}};
    PartitionInsertRect(&m_partition, &item, strip);
    EXPECT_EQ(RectWords({0, 1, 1, 2}), EntryWords(item));
    EXPECT_EQ(std::vector<int>{7}, Find(PartitionWorldRect{0, 0, 1.4f * CELL, 1.6f * CELL}));
    PartitionRemove(&m_partition, &item);
}

TEST_F(GrPartitionTest, MovesTouchOnlyTheCellsEnteredOrLeft) {
    Item item{1, {}};
    const Coord2f center{LEFT + CELL - 100, BOTTOM + 100};
    PartitionInsertCircle(&m_partition, &item, center, 50);
    EXPECT_EQ((CellMap{{{0, 3}, {1}}}), Cells());
    const std::set<const IPartition::Tag*> first = Tags(item);

    // A small move inside the cell changes nothing.
    PartitionInsertCircle(&m_partition, &item, Coord2f{center.x + 10, center.y}, 50);
    EXPECT_EQ(first, Tags(item));

    // Across the border: one column is added, the kept cell keeps its tag.
    PartitionInsertCircle(&m_partition, &item, Coord2f{center.x + 80, center.y}, 50);
    EXPECT_EQ((CellMap{{{0, 3}, {1}}, {{1, 3}, {1}}}), Cells());
    std::set<const IPartition::Tag*> now = Tags(item);
    EXPECT_EQ(2u, now.size());
    EXPECT_TRUE(now.count(*first.begin()));

    // Further on: the first column is left.
    PartitionInsertCircle(&m_partition, &item, Coord2f{center.x + 200, center.y}, 50);
    EXPECT_EQ((CellMap{{{1, 3}, {1}}}), Cells());
    EXPECT_EQ(RectWords({1, 3, 2, 4}), EntryWords(item));

    // A jump to a far cell replaces everything.
    PartitionInsertCircle(&m_partition, &item, Coord2f{LEFT + 3.5f * CELL, BOTTOM + 3.5f * CELL}, 50);
    EXPECT_EQ((CellMap{{{3, 0}, {1}}}), Cells());

    // A circle that misses the bounds takes the item out.
    item.entry.m_ownerWord = 5;
    PartitionInsertCircle(&m_partition, &item, Coord2f{LEFT - 100, BOTTOM}, 50);
    EXPECT_EQ(CellMap{}, Cells());
    EXPECT_EQ(RectWords({0, 0, 0, 0}), EntryWords(item));
    EXPECT_EQ(PARTITION_ENTRY_NONE, item.entry.m_ownerWord);
    EXPECT_EQ(PARTITION_ENTRY_NONE, item.entry.m_visitStamp);
}

TEST_F(GrPartitionTest, AWideItemCrossingOneBorderTradesOneColumn) {
    // Two cells wide and two high, then one cell to the right: the column
    // it leaves loses its tags, the column it enters gains new ones, and the
    // tags of the column it keeps are the same records.
    Item item{4, {}};
    PartitionInsertRect(&m_partition, &item, At(100, 100, CELL + 100, CELL + 100));
    EXPECT_EQ(RectWords({0, 2, 2, 4}), EntryWords(item));
    std::map<std::pair<uint32_t, uint32_t>, const IPartition::Tag*> before;
    for (const IPartition::Tag* tag : Tags(item))
        before[{tag->x, tag->y}] = tag;
    ASSERT_EQ(4u, before.size());

    PartitionInsertRect(&m_partition, &item, At(CELL + 100, 100, 2 * CELL + 100, CELL + 100));
    EXPECT_EQ(RectWords({1, 2, 3, 4}), EntryWords(item));
    std::map<std::pair<uint32_t, uint32_t>, const IPartition::Tag*> after;
    for (const IPartition::Tag* tag : Tags(item))
        after[{tag->x, tag->y}] = tag;
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(before[std::make_pair(1u, 2u)], after[std::make_pair(1u, 2u)]);
    EXPECT_EQ(before[std::make_pair(1u, 3u)], after[std::make_pair(1u, 3u)]);
    EXPECT_EQ(0u, after.count({0, 2}) + after.count({0, 3}));
    EXPECT_EQ((CellMap{{{1, 2}, {4}}, {{2, 2}, {4}}, {{1, 3}, {4}}, {{2, 3}, {4}}}), Cells());
}

TEST_F(GrPartitionTest, CirclesAtCellBorders) {
    struct Case {
        float x, y, radius;
        CellMap cells;
    };
    // Centres relative to the bottom-left corner.
    const Case cases[] = {
        {CELL, 100, 1, {{{0, 3}, {9}}, {{1, 3}, {9}}}}, // on a border
        {CELL - 50, 100, 50, {{{0, 3}, {9}}}},          // touches it from the left
        {CELL + 50, 100, 50, {{{1, 3}, {9}}}},          // touches it from the right
        {CELL, CELL, 10, {{{0, 3}, {9}}, {{1, 3}, {9}}, {{0, 2}, {9}}, {{1, 2}, {9}}}}, // on a corner
        {0, 0, 10, {{{0, 3}, {9}}}}, // on the bounds' corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.radius);
        Item item{9, {}};
        PartitionInsertCircle(&m_partition, &item, Coord2f{LEFT + c.x, BOTTOM + c.y}, c.radius);
        EXPECT_EQ(c.cells, Cells());
        PartitionRemove(&m_partition, &item);
    }
}

TEST_F(GrPartitionTest, QueriesReportEachItemOnce) {
    Item items[3] = {{1, {}}, {2, {}}, {3, {}}};
    PartitionInsertRect(&m_partition, &items[0], At(100, 100, 2 * CELL + 100, 2 * CELL + 100)); // 3 x 3 cells
    PartitionInsertRect(&m_partition, &items[1], At(CELL + 10, CELL + 10, CELL + 20, CELL + 20));
    PartitionInsertRect(&m_partition, &items[2],
                        At(3 * CELL + 10, 3 * CELL + 10, 3 * CELL + 20, 3 * CELL + 20));

    EXPECT_EQ((std::vector<int>{1, 2}), Find(At(0, 0, 2 * CELL, 2 * CELL)));
    // The next query finds them again: the stamp moved on.
    EXPECT_EQ((std::vector<int>{1, 2}), Find(At(0, 0, 2 * CELL, 2 * CELL)));
    EXPECT_EQ((std::vector<int>{3, 1, 2}), Find(At(0, 0, 4 * CELL, 4 * CELL)));
    EXPECT_EQ(std::vector<int>{}, Find(At(-100, -100, -10, -10)));
    // A cell rectangle outside the grid is clamped to nothing.
    EXPECT_EQ(0u, PartitionQueryRect(&m_partition, PartitionRect{4, 0, 9, 9}).Count());

    PartitionRemove(&m_partition, &items[0]);
    EXPECT_EQ(PARTITION_ENTRY_NONE, items[0].entry.m_visitStamp);
    EXPECT_TRUE(items[0].entry.m_tags.Head() == nullptr);
    EXPECT_EQ((std::vector<int>{3, 2}), Find(BOUNDS));
    // Removing an item that is in no cell does nothing.
    PartitionRemove(&m_partition, &items[0]);
    EXPECT_EQ((std::vector<int>{3, 2}), Find(BOUNDS));

    // Creating the grid again drops every item.
    PartitionCreate(&m_partition, BOUNDS, 32);
    EXPECT_EQ(2u, m_partition.m_dims.x);
    EXPECT_EQ(std::vector<int>{}, Find(BOUNDS));
    EXPECT_EQ(RectWords({0, 0, 0, 0}), EntryWords(items[1]));
}

// A level-3 mask (cells of 16 tiles): 50 rows of 2 words.
std::vector<uint32_t> Level3Mask(std::initializer_list<std::pair<uint32_t, uint32_t>> bits) {
    std::vector<uint32_t> mask(50 * 2);
    for (const auto& [x, y] : bits)
        mask[y * 2 + x / 32] |= 1u << (x % 32);
    return mask;
}

// Cell (x, y) -> the flags a query gave it, in the order given.
std::vector<std::vector<uint32_t>> Seen(CPartition* partition, const Coord2f& point, uint32_t radius,
                                        const uint32_t* a, const uint32_t* b) {
    TArray<PartitionVisCell> cells;
    cells.Add({nullptr, 7}); // emptied first
    PartitionQuery(partition, point, radius, a, b, &cells);
    std::vector<std::vector<uint32_t>> out;
    for (const PartitionVisCell& seen : cells) {
        const uint32_t index = (uint32_t)(seen.cell - partition->m_cells.Data());
        out.push_back({index % partition->m_dims.x, index / partition->m_dims.x, seen.flags});
    }
    return out;
}

// On a map of less than a chunk the window's first cell lies 12 chunks (24
// cells of 16 tiles) left of and above the grid's first.
TEST_F(GrPartitionTest, VisQueryReadsTheMasksAroundTheViewersChunk) {
    EXPECT_EQ(3u, PartitionGetVisLevel(m_partition));
    Item items[4] = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
    PartitionInsertCircle(&m_partition, &items[0], {LEFT + 100, BOTTOM + 4 * CELL - 100}, 10); // cell (0, 0)
    PartitionInsertCircle(&m_partition, &items[1], {LEFT + CELL + 100, BOTTOM + 4 * CELL - 100},
                          10);                                                                 // (1, 0)
    PartitionInsertCircle(&m_partition, &items[2], {LEFT + 3 * CELL + 100, BOTTOM + 100}, 10); // (3, 3)
    PartitionInsertCircle(&m_partition, &items[3], {LEFT + 2 * CELL + 100, BOTTOM + 3 * CELL - 100},
                          10); // (2, 1)
    // Bit (26, 26) sees the empty cell (2, 2); nothing sees (2, 1).
    const std::vector<uint32_t> ground = Level3Mask({{24, 24}, {27, 27}, {26, 26}});
    const std::vector<uint32_t> water = Level3Mask({{25, 24}, {27, 27}});
    const Coord2f eye = {LEFT + 10, BOTTOM + 4 * CELL - 10};
    using Cells = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ((Cells{{0, 0, 1}, {1, 0, 2}, {3, 3, 3}}),
              Seen(&m_partition, eye, 4, ground.data(), water.data()));
    EXPECT_EQ((Cells{{0, 0, 1}, {1, 0, 2}}), Seen(&m_partition, eye, 1, ground.data(), water.data()));
    EXPECT_EQ((Cells{{0, 0, 1}, {3, 3, 1}}), Seen(&m_partition, eye, 4, ground.data(), nullptr));
    EXPECT_EQ((Cells{{0, 0, 1}}), Seen(&m_partition, eye, 0, ground.data(), water.data()));
    // An eye off the grid, or no number, is held to its edge: here the
    // bottom edge, 64 tiles down in the third chunk from the top, and the
    // left edge in the first.
    const std::vector<uint32_t> fromBelow = Level3Mask({{24, 20}, {27, 23}});
    EXPECT_EQ((Cells{{0, 0, 1}, {3, 3, 1}}),
              Seen(&m_partition, {-1e9f, std::nanf("")}, 9, fromBelow.data(), nullptr));
}

// Cells of 32 tiles read level 4, one bit a cell; a 40-cell row is wider
// than the 25-cell window, and cells outside the window are seen by none.
TEST(GrPartitionVisTest, CellsOutsideTheWindowAreNotSeen) {
    CPartition partition;
    PartitionInit(&partition);
    partition.m_entryOffset = offsetof(Item, entry);
    const float cell = 32 * PARTITION_TILE_UNITS;
    PartitionCreate(&partition, PartitionWorldRect{0, 0, 40 * cell, cell}, 32);
    EXPECT_EQ(4u, PartitionGetVisLevel(partition));
    Item items[4] = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
    const uint32_t columns[4] = {0, 12, 13, 30};
    for (uint32_t i = 0; i < 4; ++i)
        PartitionInsertCircle(&partition, &items[i], {(float)columns[i] * cell + 100, 100}, 10);
    const std::vector<uint32_t> all(25, 0x1FFFFFFu);
    using Cells = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ((Cells{{0, 0, 2}, {12, 0, 2}}), Seen(&partition, {10, 10}, 255, nullptr, all.data()));
    const Coord2f eye = {20 * cell + 10, 10};
    EXPECT_EQ((Cells{{12, 0, 1}, {13, 0, 1}, {30, 0, 1}}), Seen(&partition, eye, 255, all.data(), nullptr));
    EXPECT_EQ((Cells{{12, 0, 1}, {13, 0, 1}}), Seen(&partition, eye, 9, all.data(), nullptr));
    // The window starts at cell 8 here: bit 5 of row 12 is cell 13.
    std::vector<uint32_t> one(25, 0);
    one[12] = 1u << 5;
    EXPECT_EQ((Cells{{13, 0, 1}}), Seen(&partition, eye, 255, one.data(), nullptr));
    PartitionDestroy(&partition);
}

TEST(GrPartitionWindowTest, RectToWindowTable) {
    struct Case {
        PartitionRect rect;
        int32_t ox, oy;
        uint32_t level;
        PartitionRect out;
    };
    const Case cases[] = {
        // Level 4: cells unscaled, the origin at window cell 12.
        {{10, 20, 12, 25}, 10, 18, 4, {12, 14, 14, 19}},
        // Level 0: 16 cells per window cell, remainders kept.
        {{35, 3, 40, 5}, 2, 0, 0, {(2 - 2 + 12) * 16 + 3, 12 * 16 + 3, (2 - 2 + 12) * 16 + 8, 12 * 16 + 5}},
        // Far left of the window: negative starts become 0.
        {{0, 0, 3, 3}, 20, 20, 4, {0, 0, 3, 3}},
    };
    for (const Case& c : cases) {
        PartitionRect out;
        PartitionRectToWindow(c.rect, c.ox, c.oy, c.level, &out);
        EXPECT_EQ(RectWords(c.out), RectWords(out));
    }
}

TEST(GrPartitionDeathTest, Preconditions) {
    CPartition partition;
    PartitionInit(&partition);
    EXPECT_DEATH(PartitionQueryRect(&partition, PartitionRect{0, 0, 1, 1}), "Assertion: m_created");
    TArray<PartitionVisCell> seen;
    EXPECT_DEATH(PartitionQuery(&partition, {0, 0}, 1, nullptr, nullptr, &seen), "this->IsCreated\\(\\)");
    const PartitionWorldRect rect{0, 0, 1000, 1000};
    EXPECT_DEATH(PartitionCreate(&partition, rect, 3), "Assertion: MathIsPow2\\(chunkTilesXy\\)");
    EXPECT_DEATH(PartitionCreate(&partition, rect, 1), "Assertion: chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    EXPECT_DEATH(
        PartitionCreate(&partition, rect, 64),
        "Assertion: chunkTilesXy < \\(1 << \\(MAP_VIS_TILES_PER_BIT_XY_LOG2 \\+ MAP_VIS_MIP_LEVELS\\)\\)");
    EXPECT_DEATH(PartitionCreate(&partition, PartitionWorldRect{0, 0, 256 * 192.0f, 192}, 2),
                 "Assertion: m_dims.x < 256");
    EXPECT_DEATH(PartitionCreate(&partition, PartitionWorldRect{0, 0, 192, 256 * 192.0f}, 2),
                 "Assertion: m_dims.y < 256");
}

} // namespace
