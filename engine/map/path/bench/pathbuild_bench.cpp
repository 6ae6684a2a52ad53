// Building a plane from 10,000 to 100,000 walls, and locating points in
// it: the walls of a maze of the map writer (every cell reaches every
// other; inner walls one cell edge each, some outer ones overlapping),
// segments built per second, then locator queries per second at random
// points. Where CGAL is installed (libcgal-dev), its arrangement of the
// same segments with trapezoidal point location runs beside: the
// arrangement built with the point-location structure, and the same
// points located. The program never links CGAL.

#include "engine/map/path/pathint.h"

#include "tests/support/testpathbuild.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef KS_BENCH_CGAL
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#endif

namespace {

constexpr uint32_t QUERIES = 100000;

struct Maze {
    MapGenPathLayout layout;
    TestPathPlane plane;
    std::vector<std::array<float, 2>> points;
};

// About one wall a cell: a square maze of segments / 1 cells.
const Maze& MazeOf(uint32_t segments) {
    static std::vector<std::pair<uint32_t, Maze*>> made;
    for (const auto& entry : made) {
        if (entry.first == segments)
            return *entry.second;
    }
    Maze* const maze = new Maze;
    const uint32_t side = (uint32_t)std::sqrt((double)segments);
    maze->layout = MapGenPathMaze(side, side, 100, side, segments);
    maze->plane.AddWalls(maze->layout.walls);
    maze->plane.AddSeed(maze->layout.seed[0], maze->layout.seed[1]);
    std::mt19937 random(segments);
    std::uniform_real_distribution<float> coordinate(1.0f, side * 100.0f - 1.0f);
    for (uint32_t i = 0; i < QUERIES; ++i)
        maze->points.push_back({coordinate(random), coordinate(random)});
    made.push_back({segments, maze});
    return *maze;
}

void BM_PathBuild(benchmark::State& state) {
    const Maze& maze = MazeOf((uint32_t)state.range(0));
    for (auto _ : state) {
        const TestPathBuilt built = TestPathBuild(maze.plane);
        if (!built.ok)
            state.SkipWithError("the maze did not build");
        benchmark::DoNotOptimize(built.bytes.data());
    }
    state.counters["segments"] = (double)maze.plane.segments.size();
    state.SetItemsProcessed(state.iterations() * (int64_t)maze.plane.segments.size());
}

void BM_PathLocate(benchmark::State& state) {
    const Maze& maze = MazeOf((uint32_t)state.range(0));
    PathState* const path = TestPathBuildAndImport({maze.plane});
    if (!path) {
        state.SkipWithError("the maze did not build");
        return;
    }
    size_t i = 0;
    uint32_t found = 0;
    for (auto _ : state) {
        const auto& p = maze.points[i++ % maze.points.size()];
        found += IPathFindTrapezoid(path, {p[0], p[1], 0, 0}) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    PathMapDestroy(path);
}

BENCHMARK(BM_PathBuild)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathLocate)->Arg(10000)->Arg(30000)->Arg(100000);

#ifdef KS_BENCH_CGAL
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Locator = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

std::vector<Traits::X_monotone_curve_2> CgalSegments(const Maze& maze) {
    std::vector<Traits::X_monotone_curve_2> segments;
    for (const auto& w : maze.layout.walls)
        segments.push_back({Kernel::Point_2(w[0], w[1]), Kernel::Point_2(w[2], w[3])});
    return segments;
}

void BM_CgalBuild(benchmark::State& state) {
    const Maze& maze = MazeOf((uint32_t)state.range(0));
    const auto segments = CgalSegments(maze);
    for (auto _ : state) {
        Arrangement arrangement;
        Locator locator(arrangement);
        CGAL::insert(arrangement, segments.begin(), segments.end());
        benchmark::DoNotOptimize(arrangement.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)segments.size());
}

void BM_CgalLocate(benchmark::State& state) {
    const Maze& maze = MazeOf((uint32_t)state.range(0));
    const auto segments = CgalSegments(maze);
    Arrangement arrangement;
    Locator locator(arrangement);
    CGAL::insert(arrangement, segments.begin(), segments.end());
    std::vector<Kernel::Point_2> points;
    for (const auto& p : maze.points)
        points.push_back({p[0], p[1]});
    size_t i = 0;
    size_t faces = 0;
    for (auto _ : state) {
        const auto found = locator.locate(points[i++ % points.size()]);
        faces += found.which();
    }
    benchmark::DoNotOptimize(faces);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CgalBuild)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalLocate)->Arg(10000)->Arg(30000)->Arg(100000);
#endif

} // namespace
