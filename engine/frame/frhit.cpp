// The hit index: the draw list's frames binned by the screen area where each
// can be hit, so that finding the frame under the mouse asks the few frames
// whose area holds the pointer instead of walking every drawn frame.
//
// A frame's area is its outer rectangle cut to its hit clip (the whole hit
// clip for a frame with FRAME_MOUSE_BEYOND_RECT). The bins form a pyramid of
// grids over the screen, each level's cells twice the size of the level
// below; a frame sits at the finest level where its area spans at most two
// cells each way, so it is in at most four cells, and a point looks at one
// cell per level. Points and areas beyond the screen fall into the border
// cells, so every point of an area lies in one of the area's cells.
//
// The index is rebuilt when the draw list changes (frames come, go, show,
// hide or change order) or the whole geometry does (screen, pixel size,
// layout reset); frames that the layout pass moved are re-binned one by one.
// A rebuild waits for the third query after the change: the first ones scan
// the draw list, which costs a fraction of a build.

#include "engine/frame/frint.h"

#include <cmath>

namespace {

// The finest cells, in frame units; coarser on big screens so that the
// finest grid keeps at most MAX_FINE_CELLS cells.
constexpr float FINE_CELL = 16.0f;
constexpr uint32_t MAX_FINE_CELLS = 4096;
constexpr uint32_t MAX_LEVELS = 24;
// A build costs a few scans of the draw list: the first queries after a
// change scan, so that a list that changes between every two queries is
// never built, and one that stays is built soon.
constexpr uint32_t SCANS_BEFORE_BUILD = 2;
constexpr uint8_t NOT_BINNED = 0xFF;

struct HitLevel {
    float cellSize;
    uint32_t columns;
    uint32_t rows;
    uint32_t firstCell; // in s_cells
};

// A drawn frame as binned: the rectangles its area was made of, and its cells.
struct HitEntry {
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
TArray<TArray<uint32_t>> s_cells; // draw-list indices, ascending
// The cells that held indices since the last build, each listed once.
TArray<uint32_t> s_usedCells;
TArray<bool> s_cellUsed; // by cell
FrameSize s_levelScreen = {-1, -1};
TArray<HitEntry> s_entries; // by draw-list index
TArray<uint32_t> s_modal;   // draw-list indices of modal frames, ascending

// The index matches the draw list of s_serial unless s_full is set; the
// frames in s_moved (listed in round s_round) wait to be re-binned.
bool s_full = true;
uint32_t s_serial;
// Queries answered by a scan since the draw list of s_scanSerial, or the
// geometry, last changed.
uint32_t s_scans;
uint32_t s_scanSerial;
uint32_t s_round = 1;
TArray<FrameRecord*> s_moved;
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

// The place of a draw-list index in a cell: where it is, or where it goes.
uint32_t Find(const TArray<uint32_t>& cell, uint32_t drawIndex) {
    uint32_t lo = 0;
    uint32_t hi = cell.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (cell[mid] < drawIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Adds the index to the entry's cells (append: the full build goes in draw
// order) or removes it.
enum class BinOp { APPEND, INSERT, REMOVE };

void Bin(const HitEntry& entry, uint32_t drawIndex, BinOp op) {
    if (entry.level == NOT_BINNED)
        return;
    const HitLevel& level = s_levels[entry.level];
    for (uint32_t row = entry.row0; row <= entry.row1; ++row) {
        for (uint32_t column = entry.column0; column <= entry.column1; ++column) {
            const uint32_t cellIndex = CellIndex(level, column, row);
            TArray<uint32_t>& cell = s_cells[cellIndex];
            if (op != BinOp::REMOVE && !s_cellUsed[cellIndex]) {
                s_cellUsed[cellIndex] = true;
                s_usedCells.Add(cellIndex);
            }
            if (op == BinOp::APPEND) {
                cell.Add(drawIndex);
                continue;
            }
            const uint32_t at = Find(cell, drawIndex);
            if (op == BinOp::INSERT) {
                cell.Insert(drawIndex, at);
            } else {
                ASSERT(at < cell.Count() && cell[at] == drawIndex);
                cell.RemoveAt(at);
            }
        }
    }
}

HitEntry EntryOf(FrameRecord* frame) {
    HitEntry entry;
    entry.outer = frame->rect.outerRect;
    entry.clip = IFrameRectGetHitClip(frame);
    entry.beyond = (frame->mouse.m_flags & FRAME_MOUSE_BEYOND_RECT) != 0;
    Place(&entry);
    return entry;
}

void StartRound() {
    s_moved.Clear();
    if (!++s_round)
        ++s_round;
}

void Build(const TArray<FrameRecord*>& drawList) {
    ResetCells();
    s_entries.SetCount(drawList.Count());
    s_modal.Clear();
    for (uint32_t index = 0; index < drawList.Count(); ++index) {
        FrameRecord* const frame = drawList[index];
        frame->mouse.m_hitIndex = index;
        s_entries[index] = EntryOf(frame);
        Bin(s_entries[index], index, BinOp::APPEND);
        if (frame->styles & FRAME_STYLE_MODAL)
            s_modal.Add(index);
    }
    s_full = false;
    s_serial = IFrameCacheGetDrawListSerial();
    StartRound();
}

// Re-bins the frames the layout moved; frames left out of the drawing are
// not in the index.
void Refresh(const TArray<FrameRecord*>& drawList) {
    for (FrameRecord* const frame : s_moved) {
        const uint32_t index = frame->mouse.m_hitIndex;
        if (index >= drawList.Count() || drawList[index] != frame)
            continue;
        HitEntry& entry = s_entries[index];
        const HitEntry fresh = EntryOf(frame);
        const bool sameCells = fresh.level == entry.level && fresh.column0 == entry.column0 &&
                               fresh.column1 == entry.column1 && fresh.row0 == entry.row0 &&
                               fresh.row1 == entry.row1;
        if (!sameCells) {
            Bin(entry, index, BinOp::REMOVE);
            Bin(fresh, index, BinOp::INSERT);
        }
        entry = fresh;
    }
    StartRound();
}

// Frames drawn below a modal frame never get the mouse; one being destroyed
// no longer counts.
uint32_t ModalFloor(const TArray<FrameRecord*>& drawList) {
    for (uint32_t at = s_modal.Count(); at--;) {
        if (!drawList[s_modal[at]]->m_tearingDown)
            return s_modal[at];
    }
    return 0;
}

bool IsStale() {
    return s_full || s_serial != IFrameCacheGetDrawListSerial();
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
    // A frame can only be listed against the draw list the index was built
    // from: after a change of the list, or with a build pending, the next
    // build reads every frame anyway. That also keeps frames destroyed since
    // out of the list: a destruction changes the draw list.
    if (IsStale())
        return;
    if (frame->mouse.m_hitRound == s_round)
        return;
    frame->mouse.m_hitRound = s_round;
    s_moved.Add(frame);
}

void IFrameHitInvalidateAll() {
    ++s_changes;
    s_full = true;
    s_scans = 0;
    s_moved.Clear();
}

uint32_t IFrameHitGetChangeCount() {
    return s_changes;
}

void IFrameHitCollect(const FramePoint& point, TArray<uint32_t>* indices) {
    const TArray<FrameRecord*>& drawList = IFrameCacheGetDrawList();
    indices->Clear();
    if (IsStale()) {
        const uint32_t serial = IFrameCacheGetDrawListSerial();
        if (serial != s_scanSerial) {
            s_scanSerial = serial;
            s_scans = 0;
        }
        if (s_scans < SCANS_BEFORE_BUILD) {
            ++s_scans;
            Scan(drawList, point, indices);
            return;
        }
        Build(drawList);
    } else if (s_moved.Count()) {
        Refresh(drawList);
    }
    const uint32_t floor = ModalFloor(drawList);
    for (const HitLevel& level : s_levels) {
        const TArray<uint32_t>& cell =
            s_cells[CellIndex(level, CellOf(point.x, level.cellSize, level.columns),
                              CellOf(point.y, level.cellSize, level.rows))];
        for (uint32_t at = cell.Count(); at--;) {
            const uint32_t index = cell[at];
            if (index < floor)
                break;
            const HitEntry& entry = s_entries[index];
            if (Contains(entry.clip, point) && (entry.beyond || Contains(entry.outer, point)))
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
