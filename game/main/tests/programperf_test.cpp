// "kestrune -perf" shows the driver's performance overlay over the game's
// frames: off screen, with a "Capture" folder, a frame captured after the
// first frame-time samples holds the overlay's grid lines and legend box
// where its layout puts them for the 640 x 480 frame; without the option
// they are not there.

#include <gtest/gtest.h>

#include "base/rtl/core/bytes.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;
// The overlay's layout for 640 x 480: the chart from y = 96 to 384 and from
// x = 4 to 452, its middle grid line at y = 240; the legend box of the
// frame-time graph's two series from x = 516 to 636, y = 96 to 128.
constexpr uint32_t GRID_Y = 240;
constexpr uint32_t GRID_LEFT = 8;
constexpr uint32_t GRID_RIGHT = 448;
constexpr uint32_t LEGEND_TOP = 96;
constexpr uint32_t LEGEND_LEFT = 518;
constexpr uint32_t LEGEND_RIGHT = 634;

struct Seen {
    uint32_t grid = 0;   // columns of the grid line in the overlay's grey
    uint32_t legend = 0; // columns of the legend's top edge in white
    std::string log;
};

// The pixel (x, y) from the top of a 24-bit BMP, as 0xRRGGBB.
uint32_t Pixel(const std::string& bmp, uint32_t x, uint32_t y) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(bmp.data());
    const int32_t height = (int32_t)ByteLoadLe32(bytes + 22);
    const uint32_t row = height > 0 ? HEIGHT - 1 - y : y;
    const size_t at = ByteLoadLe32(bytes + 10) + ((size_t)row * WIDTH + x) * 3;
    if (at + 2 >= bmp.size())
        return 0;
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16;
}

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if ((uint32_t)(d < 0 ? -d : d) > tolerance)
            return false;
    }
    return true;
}

// Columns from left to right (exclusive) where one of the three rows
// around y holds the colour: a line may fall on either side of its row.
uint32_t Columns(const std::string& bmp, uint32_t y, uint32_t left, uint32_t right, uint32_t color) {
    uint32_t count = 0;
    for (uint32_t x = left; x < right; ++x) {
        for (uint32_t row = y - 1; row <= y + 1; ++row) {
            if (Near(Pixel(bmp, x, row), color, 6)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

Seen RunProgram(const std::string& name, bool perf) {
    Seen seen;
    const std::string folder = TestTempPath(name);
    std::filesystem::create_directories(folder + "/Capture");
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetWorkingDir(folder);
    const std::string dat = TestTempPath(name + "-data.dat");
    if (!TestWriteFile(dat, TestReadFile(KS_DATA_ARCHIVE)))
        return seen;
    std::vector<std::string> args = {"-dat", dat};
    if (perf)
        args.push_back("-perf");
    if (!program.Start(args))
        return seen;
    // Frames from the tenth on carry samples: the overlay's graph is made
    // at the first one after the overlay is shown.
    const std::string frame = folder + "/Capture/00000010.bmp";
    const bool captured = TestWaitUntil([&] { return TestReadFile(frame).size() > 54; }, 60);
    program.Terminate();
    program.WaitExit();
    seen.log = program.ReadStderr();
    if (!captured)
        return seen;
    const std::string bmp = TestReadFile(frame);
    seen.grid = Columns(bmp, GRID_Y, GRID_LEFT, GRID_RIGHT, 0x7F7F7F);
    seen.legend = Columns(bmp, LEGEND_TOP, LEGEND_LEFT, LEGEND_RIGHT, 0xFFFFFF);
    return seen;
}

TEST(ProgramPerf, ThePerfOptionShowsTheOverlayOverTheFrames) {
    const Seen perf = RunProgram("perf", true);
    EXPECT_LE(GRID_RIGHT - GRID_LEFT - 20, perf.grid) << perf.log;
    EXPECT_EQ(LEGEND_RIGHT - LEGEND_LEFT, perf.legend) << perf.log;
    const Seen plain = RunProgram("plain", false);
    EXPECT_GT(40u, plain.grid) << plain.log;
    EXPECT_GT(40u, plain.legend) << plain.log;
}

} // namespace
