// The grid walk's cost per cell beside a plain DDA loop (the textbook walk
// that keeps the distance to the next vertical and horizontal border) over
// the same segments across a 256 x 256 grid of terrain cells.
#include <benchmark/benchmark.h>

#include "engine/services/gridwalk.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Both benchmarks replay one fixed list of 256 segments, add up column plus row over the cells
// visited and report steps per second. The library walk is set up once and restarted for each
// segment, while the plain loop works out its start cell and border distances anew. The start cell
// enters the sum but is not counted as a step.
constexpr uint32_t CELLS = 256;
constexpr float CELL_SIZE = 192; // two terrain tiles
constexpr GridWalkRect RECT{0, 0, CELLS* CELL_SIZE, CELLS* CELL_SIZE};

struct Segment {
    Coord2f from, to;
};

const std::vector<Segment>& Segments() {
    static const std::vector<Segment> s_segments = [] {
        std::mt19937 random(17);
        // Endpoints lie between 1 and 49151 on a grid 49152 wide, so the start cell is from 0 to
        // 255 on both axes.
        std::uniform_real_distribution<float> across(1.0f, CELLS * CELL_SIZE - 1.0f);
        std::vector<Segment> out;
        for (int i = 0; i < 256; ++i)
            out.push_back({{across(random), across(random)}, {across(random), across(random)}});
        return out;
    }();
    return s_segments;
}

void GridWalkSteps(benchmark::State& state) {
    GridWalk walk;
    GridWalkInit(&walk, RECT, Coord2u{CELLS, CELLS});
    uint64_t steps = 0;
    for (auto _ : state) {
        for (const Segment& s : Segments()) {
            if (!GridWalkBeginSegment(&walk, s.from, s.to))
                continue;
            uint32_t sum = walk.m_cell.x + walk.m_cell.y;
            while (GridWalkStep(&walk)) {
                sum += walk.m_cell.x + walk.m_cell.y;
                ++steps;
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    state.counters["steps/s"] = benchmark::Counter((double)steps, benchmark::Counter::kIsRate);
}
BENCHMARK(GridWalkSteps);

// Rows from the top, as the walk counts them.
void PlainDdaSteps(benchmark::State& state) {
    uint64_t steps = 0;
    for (auto _ : state) {
        for (const Segment& s : Segments()) {
            const float dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / length, uy = dy / length;
            int32_t col = (int32_t)((s.from.x - RECT.x0) / CELL_SIZE);
            // y grows upwards but rows count down from y1: y = 49000 gives 152 / 192, row 0. A
            // rising segment therefore steps its row by -1.
            int32_t row = (int32_t)((RECT.y1 - s.from.y) / CELL_SIZE);
            const int32_t stepCol = ux > 0 ? 1 : -1, stepRow = uy > 0 ? -1 : 1;
            const float deltaX = ux != 0 ? std::fabs(CELL_SIZE / ux) : INFINITY;
            const float deltaY = uy != 0 ? std::fabs(CELL_SIZE / uy) : INFINITY;
            const float cellX0 = RECT.x0 + col * CELL_SIZE, cellY1 = RECT.y1 - row * CELL_SIZE;
            // Distances run along the segment, to compare with length. From x = 500 the cell spans
            // 384 to 576: with ux = 0.6 the first border is 76 / 0.6, about 126.7, away.
            float nextX = ux > 0   ? (cellX0 + CELL_SIZE - s.from.x) / ux
                          : ux < 0 ? (cellX0 - s.from.x) / ux
                                   : INFINITY;
            float nextY = uy > 0   ? (cellY1 - s.from.y) / uy
                          : uy < 0 ? (cellY1 - CELL_SIZE - s.from.y) / uy
                                   : INFINITY;
            uint32_t sum = (uint32_t)(col + row);
            for (;;) {
                // On a tie the row moves first, so a segment through a corner steps twice, not
                // diagonally.
                if (nextY <= nextX) {
                    if (nextY > length)
                        break;
                    row += stepRow;
                    nextY += deltaY;
                } else {
                    if (nextX > length)
                        break;
                    col += stepCol;
                    nextX += deltaX;
                }
                // The cast turns -1 into 4294967295, so one comparison covers both ends.
                if ((uint32_t)col >= CELLS || (uint32_t)row >= CELLS)
                    break;
                sum += (uint32_t)(col + row);
                ++steps;
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    state.counters["steps/s"] = benchmark::Counter((double)steps, benchmark::Counter::kIsRate);
}
BENCHMARK(PlainDdaSteps);

} // namespace
