// The path BSP on its own: where a new segment meets the segments already
// inserted, which of its stretches lie on them, and what is left of it.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PathBuildSegment Segment(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, 0, PATH_NO_PORTAL};
}

struct Inserted {
    std::vector<PathBspSplit> splits;
    PathBuildSegment trimmed;
};

Inserted Insert(PathBsp* bsp, const PathBuildSegment& s) {
    TArray<PathBspSplit> splits;
    Inserted result;
    PathBspInsert(bsp, s, &result.trimmed, &splits);
    result.splits.assign(splits.begin(), splits.end());
    return result;
}

std::string Show(const std::vector<PathBspSplit>& splits) {
    std::string text;
    for (const PathBspSplit& split : splits)
        text += "{" + std::to_string(split.t) + ", " + std::to_string(split.makeVertex) + "} ";
    return text;
}

struct BspCase {
    const char* name;
    std::vector<PathBuildSegment> earlier;
    PathBuildSegment added;
    std::vector<PathBspSplit> splits;
    PathPoint2d trimmedStart, trimmedEnd;
};

} // namespace

TEST(PathBsp, SplitsOfANewSegment) {
    const PathBuildSegment vertical = Segment(0, 10, 0, 0);
    const BspCase cases[] = {
        {"the first segment", {}, vertical, {{0, 1}, {1, 1}}, {0, 10}, {0, 0}},
        {"starting at an earlier one's end",
         {vertical},
         Segment(0, 0, -5, -5),
         {{0, 0}, {1, 1}},
         {0, 0},
         {-5, -5}},
        {"ending at an earlier one's start",
         {vertical},
         Segment(5, 15, 0, 10),
         {{0, 1}, {1, 0}},
         {5, 15},
         {0, 10}},
        {"crossing at the middle",
         {vertical},
         Segment(5, 5, -5, 5),
         {{0, 1}, {0.5, 1}, {1, 1}},
         {5, 5},
         {-5, 5}},
        {"through an earlier one's end",
         {vertical},
         Segment(4, 2, -4, -2),
         {{0, 1}, {0.5, 0}, {1, 1}},
         {4, 2},
         {-4, -2}},
        {"missing the earlier one", {vertical}, Segment(5, 20, 1, 12), {{0, 1}, {1, 1}}, {5, 20}, {1, 12}},
        {"crossing its line beyond it",
         {vertical},
         Segment(5, 20, -5, 18),
         {{0, 1}, {1, 1}},
         {5, 20},
         {-5, 18}},
        {"overlapping at its middle",
         {Segment(0, 7.5, 0, 2.5)},
         vertical,
         {{0, 1}, {0.25, 0, 1}, {0.75, 0}, {1, 1}},
         {0, 10},
         {0, 0}},
        {"overlapping its upper end", {Segment(0, 15, 0, 5)}, vertical, {{0.5, 0}, {1, 1}}, {0, 5}, {0, 0}},
        {"overlapping both ends",
         {Segment(0, 15, 0, 8), Segment(0, 2, 0, -3)},
         vertical,
         {{0.2, 0}, {0.8, 0}},
         {0, 8},
         {0, 2}},
        {"wholly on one", {Segment(0, 20, 0, -20)}, vertical, {}, {0, 10}, {0, 0}},
        {"wholly on two that meet",
         {Segment(0, 20, 0, 5), Segment(0, 5, 0, -20)},
         vertical,
         {},
         {0, 10},
         {0, 0}},
        {"sharing one end only", {Segment(0, 20, 0, 10)}, vertical, {{0, 0}, {1, 1}}, {0, 10}, {0, 0}},
        {"horizontal, on a horizontal one",
         {Segment(10, 0, 4, 0)},
         Segment(8, 0, 0, 0),
         {{0.5, 0}, {1, 1}},
         {4, 0},
         {0, 0}},
        {"0.5 twice merges",
         {Segment(-5, 5, 5, 5), Segment(-4, 6, 0, 5)},
         vertical,
         {{0, 1}, {0.5, 0}, {1, 1}},
         {0, 10},
         {0, 0}},
    };
    for (const BspCase& c : cases) {
        PathBsp* const bsp = PathBspCreate(3);
        for (const PathBuildSegment& s : c.earlier)
            Insert(bsp, s);
        const Inserted result = Insert(bsp, c.added);
        ASSERT_EQ(c.splits.size(), result.splits.size()) << c.name << ": " << Show(result.splits);
        for (size_t i = 0; i < c.splits.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.splits[i].t, result.splits[i].t) << c.name << " " << i;
            EXPECT_EQ(c.splits[i].makeVertex, result.splits[i].makeVertex) << c.name << " " << i;
            EXPECT_EQ(c.splits[i].covered, result.splits[i].covered) << c.name << " " << i;
        }
        EXPECT_DOUBLE_EQ(c.trimmedStart.x, result.trimmed.start.x) << c.name;
        EXPECT_DOUBLE_EQ(c.trimmedStart.y, result.trimmed.start.y) << c.name;
        EXPECT_DOUBLE_EQ(c.trimmedEnd.x, result.trimmed.end.x) << c.name;
        EXPECT_DOUBLE_EQ(c.trimmedEnd.y, result.trimmed.end.y) << c.name;
        PathBspDestroy(bsp);
    }
}

// An earlier segment keeps no split of its own when a later one crosses it,
// and a segment found wholly on earlier ones is not stored: a third segment
// over both meets only the first.
TEST(PathBsp, CrossedAndCoveredSegmentsStayAsTheyWere) {
    PathBsp* const bsp = PathBspCreate(0);
    Insert(bsp, Segment(0, 10, 0, 0));
    EXPECT_EQ(3u, Insert(bsp, Segment(5, 5, -5, 5)).splits.size());
    EXPECT_TRUE(Insert(bsp, Segment(0, 8, 0, 2)).splits.empty());
    // Along the first segment's line from above: it gets a split where the
    // first segment begins and keeps its end, and the stretch between lies
    // on the first segment; the crossing at y = 5 lies inside that stretch
    // and is dropped.
    const Inserted along = Insert(bsp, Segment(0, 20, 0, 0));
    ASSERT_EQ(3u, along.splits.size()) << Show(along.splits);
    EXPECT_EQ(0.5, along.splits[1].t);
    EXPECT_EQ(0u, along.splits[1].makeVertex);
    EXPECT_EQ(1u, along.splits[1].covered) << "not inserted again";
    EXPECT_EQ(0u, along.splits[0].covered);
    EXPECT_EQ(1.0, along.splits[2].t);
    EXPECT_EQ(0u, along.splits[2].makeVertex) << "the first segment's end";
    PathBspDestroy(bsp);
    PathBspDestroy(nullptr);
}
