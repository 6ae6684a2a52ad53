// The exit prompt of the real program: on a display of the test's own, with
// a "Capture" folder in its working folder, the key bound to the exit
// prompt in the default key map opens the prompt in the game's look, and the
// recorded frame is held to its reference image.

#include <gtest/gtest.h>

#include "game/main/rootview.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testdisplay.h"
#include "tests/support/testgolden.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int EXIT_SECONDS = 60;
constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;
// A 24-bit BMP: its two headers, then rows padded to four bytes (640 * 3
// needs none).
constexpr size_t BMP_HEADER_BYTES = 54;
// The steps the prompt is given to open and load its art and texts before
// its frame is taken.
constexpr uint32_t SETTLE_FRAMES = 60;

std::string FramePath(const std::string& folder, uint32_t number) {
    char name[16];
    snprintf(name, sizeof(name), "%08u.bmp", number);
    return folder + "/" + name;
}

// The highest frame number written whole so far; -1 when there is none.
// Whether the BMP is written whole: the size its header names.
bool IsWhole(const std::string& bmp) {
    return bmp.size() > BMP_HEADER_BYTES &&
           ByteLoadLe32(reinterpret_cast<const uint8_t*>(bmp.data()) + 2) == bmp.size();
}

// The highest frame number written so far; -1 when there is none.
int64_t LastFrame(const std::string& folder) {
    int64_t last = -1;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".bmp")
            last = std::max<int64_t>(last, std::stoll(entry.path().stem().string()));
    }
    return last;
}

// The captured frame as the golden kit takes it: rows from the top, with
// the build tag's band (its number changes with every build) blanked.
bool ReadFrame(const std::string& path, TestGoldenImage* image) {
    const std::string bmp = TestReadFile(path);
    if (!IsWhole(bmp))
        return false;
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(bmp.data());
    const uint32_t offset = ByteLoadLe32(bytes + 10);
    if (offset + (size_t)WIDTH * HEIGHT * 3 > bmp.size() || ByteLoadLe32(bytes + 18) != WIDTH ||
        ByteLoadLe32(bytes + 22) != HEIGHT)
        return false;
    // The frames are laid out for the window's 1024 x 768 and scaled to the
    // capture's size.
    const float scale = (float)WIDTH / 1024.0f;
    const uint32_t tagRight = (uint32_t)((ROOT_VIEW_TAG_X + ROOT_VIEW_TAG_WIDTH) * scale) + 2;
    const uint32_t tagBottom = (uint32_t)((ROOT_VIEW_TAG_Y + ROOT_VIEW_TAG_HEIGHT) * scale) + 2;
    image->width = WIDTH;
    image->height = HEIGHT;
    image->pixels.assign((size_t)WIDTH * HEIGHT, 0);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        // BMP rows run bottom up; the tag sits in the bottom-left corner.
        const uint8_t* const row = bytes + offset + (size_t)(HEIGHT - 1 - y) * WIDTH * 3;
        const bool tagRow = HEIGHT - 1 - y <= tagBottom;
        for (uint32_t x = 0; x < WIDTH; ++x) {
            if (tagRow && x <= tagRight)
                continue;
            const uint8_t* const pixel = row + x * 3;
            image->pixels[(size_t)y * WIDTH + x] =
                0xFF000000u | (uint32_t)pixel[2] << 16 | (uint32_t)pixel[1] << 8 | pixel[0];
        }
    }
    return true;
}

// Key command 135, the exit prompt, is bound to the D key in the default
// key map.
TEST(ProgramExitPrompt, TheExitPromptKeyOpensThePromptInTheGameLook) {
    CTestDisplay display;
    ASSERT_TRUE(display.Start()) << "no virtual X server (xvfb)";
    const std::string folder = TestTempPath("run");
    const std::string capture = folder + "/Capture";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(capture);
    // The game's data archive holds the fonts and the dialogs' art (a copy:
    // it is opened for writing).
    const std::string dat = TestTempPath("exit-data.dat");
    ASSERT_TRUE(TestWriteFile(dat, TestReadFile(KS_DATA_ARCHIVE)));
    CTestProgram program;
    program.SetEnv("DISPLAY", display.Name().c_str());
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    program.SetEnv("SDL_VIDEODRIVER", nullptr);
    program.SetWorkingDir(folder);
    ASSERT_TRUE(program.Start({"-dat", dat}));
    // The start screen is drawn and its texts are read before the key.
    const bool started = TestWaitUntil(
        [&] { return display.HasWindow("Kestrune") && LastFrame(capture) >= (int64_t)SETTLE_FRAMES; }, 60);
    ASSERT_TRUE(started) << "window " << display.HasWindow("Kestrune") << ", last frame "
                         << LastFrame(capture) << "\n"
                         << program.ReadStderr() << TestReadLog();
    ASSERT_TRUE(display.PressKey("Kestrune", "d"));
    const uint32_t pressed = (uint32_t)LastFrame(capture);
    const std::string shown = FramePath(capture, pressed + SETTLE_FRAMES);
    const bool captured = TestWaitUntil([&] { return IsWhole(TestReadFile(shown)); }, 60);
    program.Terminate();
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    ASSERT_TRUE(captured) << program.ReadStderr();

    TestGoldenImage image;
    ASSERT_TRUE(ReadFrame(shown, &image));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "exit_prompt", image, {40, 8}));
}

} // namespace
