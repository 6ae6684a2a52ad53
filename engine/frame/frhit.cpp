// The hit index: frames binned by the screen area where each can be hit, so
// that finding the frame under the mouse asks the few frames whose area
// holds the pointer instead of walking every drawn frame.
//
// A frame's area is its outer rectangle cut to its hit clip (the whole hit
// clip for a frame with FRAME_MOUSE_BEYOND_RECT). The bins form a pyramid of
// grids over the screen, each level's cells twice the size of the level
// below; a frame sits at the finest level where its area spans at most two
// cells each way, so it is in at most four cells, and a point looks at one
// cell per level. Points and areas beyond the screen fall into the border
// cells, so every point of an area lies in one of the area's cells.
//
// The index holds frames, drawn or not, by the geometry it was told of: a
// frame joins when its area is first reported (before that it is empty) and
// leaves when it is destroyed. Which frames are drawn, and in which order,
// is read from the draw list at each query: the list is sorted by depth and
// creation serial, so a frame whose area holds the point finds its place in
// it by bisection, and a frame that is not drawn finds another frame there.
// A change of the draw order therefore costs the index nothing; moved
// frames are re-binned one by one, and only a change of the whole geometry
// (screen, pixel size, layout reset) builds it again, from every frame.
// That build waits for the third query after the change: the first ones scan
// the draw list, which costs a fraction of a build.

#include "engine/frame/frhitint.h"
#include "engine/frame/frint.h"

#include <cmath>

namespace {

// The finest cells, in frame units; coarser on big screens so that the
// finest grid keeps at most MAX_FINE_CELLS cells.
constexpr float FINE_CELL = 16.0f;
constexpr uint32_t MAX_FINE_CELLS = 4096;
constexpr uint32_t MAX_LEVELS = 24;
// A build costs a few scans of the draw list: the first queries after a
// change of the whole geometry scan, so that geometry that changes between
// every two queries is never built, and geometry that stays is built soon.
constexpr uint32_t SCANS_BEFORE_BUILD = 2;
constexpr uint8_t NOT_BINNED = 0xFF;
constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

struct HitLevel {
    float cellSize;
    uint32_t columns;
    uint32_t rows;
    uint32_t firstCell; // in s_cells
};

// A frame as binned: the rectangles its area was made of, and its cells.
struct HitEntry {
    FrameRecord* frame; // null: the slot is free
    FrameRect outer;
    FrameRect clip;
    bool beyond;
    uint8_t level; // NOT_BINNED: the area is empty
    uint16_t column0;
    uint16_t row0;
    uint16_t column1;
    uint16_t row1;
};

TArray<HitLevel> s_levels;
TArray<TArray<uint32_t>> s_cells; // entry slots, in no order
// The cells that held slots since the last build, each listed once.
TArray<uint32_t> s_usedCells;
TArray<bool> s_cellUsed; // by cell
FrameSize s_levelScreen = {-1, -1};
TArray<HitEntry> s_entries; // by slot
TArray<uint32_t> s_freeSlots;

// With s_full set the index waits for a build; the entries in s_moved
// (whose frames were listed in round s_round) wait to be read again.
bool s_full = true;
TArray<uint32_t> s_moved;
uint32_t s_round = 1;
// Queries answered by a scan since the geometry last changed whole.
uint32_t s_scans;
uint32_t s_changes;

bool Contains(const FrameRect& rect, const FramePoint& point) {
    return rect.x0 <= point.x && point.x < rect.x1 && rect.y0 <= point.y && point.y < rect.y1;
}

// The cell of a coordinate, clamped into the grid. Monotonic in v, so a
// point between two coordinates lies in a cell between theirs.
uint32_t CellOf(float v, float cellSize, uint32_t count) {
    const float at = v / cellSize;
    if (!(at >= 0))
        return 0;
    if (at >= (float)count)
        return count - 1;
    return (uint32_t)at;
}

// Cells to cover an extent; past MAX_FINE_CELLS the finest level coarsens anyway.
uint32_t CellCount(float extent, float cellSize) {
    const float count = std::ceil(extent / cellSize);
    if (!(count >= 1))
        return 1;
    return count < (float)MAX_FINE_CELLS ? (uint32_t)count : MAX_FINE_CELLS;
}

// Empties the cells for a build; the levels are laid out again for a new
// screen, finest first, up to one of at most 2 x 2 cells.
void ResetCells() {
    // Emptied, not freed: the cells keep their storage for the next build.
    for (const uint32_t cell : s_usedCells) {
        s_cells[cell].Clear();
        s_cellUsed[cell] = false;
    }
    s_usedCells.Clear();
    FrameSize screen;
    FrameGetScreenSize(&screen);
    if (screen.width == s_levelScreen.width && screen.height == s_levelScreen.height)
        return;
    s_levelScreen = screen;
    float cellSize = FINE_CELL;
    while ((uint64_t)CellCount(screen.width, cellSize) * CellCount(screen.height, cellSize) > MAX_FINE_CELLS)
        cellSize *= 2;
    s_levels.Clear();
    uint32_t cells = 0;
    for (;;) {
        const HitLevel level = {cellSize, CellCount(screen.width, cellSize),
                                CellCount(screen.height, cellSize), cells};
        s_levels.Add(level);
        cells += level.columns * level.rows;
        if ((level.columns <= 2 && level.rows <= 2) || s_levels.Count() == MAX_LEVELS)
            break;
        cellSize *= 2;
    }
    if (s_cells.Count() > cells)
        s_cells.Shrink(cells);
    while (s_cells.Count() < cells)
        s_cells.Add(TArray<uint32_t>());
    s_cellUsed.SetCount(cells);
    s_cellUsed.Zero(0, cells);
}

FrameRect Area(const HitEntry& entry) {
    if (entry.beyond)
        return entry.clip;
    const FrameRect& a = entry.outer;
    const FrameRect& b = entry.clip;
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

// Chooses the entry's level and cells from its area.
void Place(HitEntry* entry) {
    const FrameRect area = Area(*entry);
    entry->level = NOT_BINNED;
    // No point lies in an empty area.
    if (!(area.x0 < area.x1 && area.y0 < area.y1))
        return;
    for (uint32_t index = 0; index < s_levels.Count(); ++index) {
        const HitLevel& level = s_levels[index];
        const uint32_t column0 = CellOf(area.x0, level.cellSize, level.columns);
        const uint32_t column1 = CellOf(area.x1, level.cellSize, level.columns);
        const uint32_t row0 = CellOf(area.y0, level.cellSize, level.rows);
        const uint32_t row1 = CellOf(area.y1, level.cellSize, level.rows);
        // The last level (at most two cells each way) takes every area.
        if ((column1 - column0 <= 1 && row1 - row0 <= 1) || index + 1 == s_levels.Count()) {
            entry->level = (uint8_t)index;
            entry->column0 = (uint16_t)column0;
            entry->column1 = (uint16_t)column1;
            entry->row0 = (uint16_t)row0;
            entry->row1 = (uint16_t)row1;
            return;
        }
    }
}

uint32_t CellIndex(const HitLevel& level, uint32_t column, uint32_t row) {
    return level.firstCell + row * level.columns + column;
}

bool SameCells(const HitEntry& a, const HitEntry& b) {
    return a.level == b.level &&
           (a.level == NOT_BINNED ||
            (a.column0 == b.column0 && a.column1 == b.column1 && a.row0 == b.row0 && a.row1 == b.row1));
}

// Adds the slot to the entry's cells, or takes it out of them.
void Bin(const HitEntry& entry, uint32_t slot, bool add) {
    if (entry.level == NOT_BINNED)
        return;
    const HitLevel& level = s_levels[entry.level];
    for (uint32_t row = entry.row0; row <= entry.row1; ++row) {
        for (uint32_t column = entry.column0; column <= entry.column1; ++column) {
            const uint32_t cellIndex = CellIndex(level, column, row);
            TArray<uint32_t>& cell = s_cells[cellIndex];
            if (add) {
                if (!s_cellUsed[cellIndex]) {
                    s_cellUsed[cellIndex] = true;
                    s_usedCells.Add(cellIndex);
                }
                cell.Add(slot);
                continue;
            }
            uint32_t at = 0;
            while (at < cell.Count() && cell[at] != slot)
                ++at;
            ASSERT(at < cell.Count());
            // Cells keep no order: the last slot fills the gap.
            cell[at] = cell.Last();
            cell.Pop();
        }
    }
}

// The entry's geometry, read from its frame.
void Read(HitEntry* entry) {
    FrameRecord* const frame = entry->frame;
    entry->outer = frame->rect.outerRect;
    entry->clip = IFrameRectGetHitClip(frame);
    entry->beyond = (frame->mouse.m_flags & FRAME_MOUSE_BEYOND_RECT) != 0;
    Place(entry);
}

// The frame's entry, or NO_SLOT when the index holds none. The frame keeps
// the slot in m_hitIndex, which a slot given to another frame since leaves
// pointing at an entry that names that frame.
uint32_t SlotOf(const FrameRecord* frame) {
    const uint32_t slot = frame->mouse.m_hitIndex;
    if (slot < s_entries.Count() && s_entries[slot].frame == frame)
        return slot;
    return NO_SLOT;
}

uint32_t NewSlot(FrameRecord* frame) {
    HitEntry entry = {};
    entry.frame = frame;
    entry.level = NOT_BINNED;
    uint32_t slot;
    if (s_freeSlots.Count()) {
        slot = s_freeSlots.Pop();
        s_entries[slot] = entry;
    } else {
        slot = s_entries.Add(entry);
    }
    frame->mouse.m_hitIndex = slot;
    return slot;
}

void StartRound() {
    s_moved.Clear();
    if (!++s_round)
        ++s_round;
}

// Every frame of the tree, drawn or not, is read; hidden ones may be shown
// without any word to the index.
void Build() {
    ResetCells();
    s_entries.Clear();
    s_freeSlots.Clear();
    StartRound();
    FrameRecord* const root = IFrameFindRoot();
    TArray<FrameRecord*> stack;
    if (root)
        stack.Add(root);
    while (stack.Count()) {
        FrameRecord* const frame = stack.Last();
        stack.Pop();
        const uint32_t slot = NewSlot(frame);
        Read(&s_entries[slot]);
        Bin(s_entries[slot], slot, true);
        for (FrameRecord* child = IFrameFirstChild(frame); child; child = IFrameNextChild(child))
            stack.Add(child);
    }
    s_full = false;
}

// Re-bins the frames whose geometry changed since the last query.
void Refresh() {
    for (const uint32_t slot : s_moved) {
        HitEntry& entry = s_entries[slot];
        // Gone since it was listed; the slot may serve another frame now,
        // which is read again harmlessly.
        if (!entry.frame)
            continue;
        HitEntry fresh = entry;
        Read(&fresh);
        if (!SameCells(fresh, entry)) {
            Bin(entry, slot, false);
            Bin(fresh, slot, true);
        }
        entry = fresh;
    }
    StartRound();
}

// Draw-list order: depth, then creation serial.
bool DrawnBefore(const FrameRecord* a, const FrameRecord* b) {
    if (a->cache.depth != b->cache.depth)
        return a->cache.depth < b->cache.depth;
    return a->cache.m_serial < b->cache.m_serial;
}

// The frame's index in the draw list, or NO_SLOT when it is not drawn. A
// frame left out keeps the depth it last had, so bisection ends at another
// frame or at the end.
uint32_t DrawIndexOf(const TArray<FrameRecord*>& drawList, const FrameRecord* frame) {
    uint32_t lo = 0;
    uint32_t hi = drawList.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (DrawnBefore(drawList[mid], frame))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < drawList.Count() && drawList[lo] == frame ? lo : NO_SLOT;
}

// Frames drawn below a modal frame never get the mouse; one being destroyed
// no longer counts.
uint32_t ModalFloor(const TArray<FrameRecord*>& drawList) {
    uint32_t floor = 0;
    for (const FrameRecord* const modal : IFrameCacheGetModalFrames()) {
        if (modal->m_tearingDown)
            continue;
        const uint32_t index = DrawIndexOf(drawList, modal);
        if (index != NO_SLOT && index > floor)
            floor = index;
    }
    return floor;
}

// The frames whose area holds the point, read from the frames themselves,
// topmost first, down to the topmost modal frame.
void Scan(const TArray<FrameRecord*>& drawList, const FramePoint& point, TArray<uint32_t>* indices) {
    for (uint32_t index = drawList.Count(); index--;) {
        FrameRecord* const frame = drawList[index];
        if (frame->m_tearingDown)
            continue;
        const bool beyond = (frame->mouse.m_flags & FRAME_MOUSE_BEYOND_RECT) != 0;
        if (Contains(IFrameRectGetHitClip(frame), point) &&
            (beyond || Contains(frame->rect.outerRect, point)))
            indices->Add(index);
        if (frame->styles & FRAME_STYLE_MODAL)
            return;
    }
}

} // namespace

void IFrameHitFrameMoved(FrameRecord* frame) {
    ++s_changes;
    // A build pending reads every frame anyway.
    if (s_full)
        return;
    uint32_t slot = SlotOf(frame);
    if (slot == NO_SLOT)
        slot = NewSlot(frame);
    else if (frame->mouse.m_hitRound == s_round)
        return;
    frame->mouse.m_hitRound = s_round;
    s_moved.Add(slot);
}

void IFrameHitFrameGone(FrameRecord* frame) {
    const uint32_t slot = SlotOf(frame);
    if (slot == NO_SLOT)
        return;
    HitEntry& entry = s_entries[slot];
    if (!s_full)
        Bin(entry, slot, false);
    entry.frame = nullptr;
    s_freeSlots.Add(slot);
}

void IFrameHitInvalidateAll() {
    ++s_changes;
    s_full = true;
    s_scans = 0;
    StartRound();
}

uint32_t IFrameHitGetChangeCount() {
    return s_changes;
}

void IFrameHitCollect(const FramePoint& point, TArray<uint32_t>* indices) {
    const TArray<FrameRecord*>& drawList = IFrameCacheGetDrawList();
    indices->Clear();
    if (s_full) {
        if (s_scans < SCANS_BEFORE_BUILD) {
            ++s_scans;
            Scan(drawList, point, indices);
            return;
        }
        Build();
    } else if (s_moved.Count()) {
        Refresh();
    }
    const uint32_t floor = ModalFloor(drawList);
    for (const HitLevel& level : s_levels) {
        const TArray<uint32_t>& cell =
            s_cells[CellIndex(level, CellOf(point.x, level.cellSize, level.columns),
                              CellOf(point.y, level.cellSize, level.rows))];
        for (const uint32_t slot : cell) {
            const HitEntry& entry = s_entries[slot];
            if (!Contains(entry.clip, point) || !(entry.beyond || Contains(entry.outer, point)))
                continue;
            const uint32_t index = DrawIndexOf(drawList, entry.frame);
            if (index != NO_SLOT && index >= floor && !entry.frame->m_tearingDown)
                indices->Add(index);
        }
    }
    // A handful of frames from a few levels: topmost first by insertion.
    for (uint32_t at = 1; at < indices->Count(); ++at) {
        const uint32_t index = (*indices)[at];
        uint32_t to = at;
        for (; to && (*indices)[to - 1] < index; --to)
            (*indices)[to] = (*indices)[to - 1];
        (*indices)[to] = index;
    }
}
