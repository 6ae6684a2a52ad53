// The interface scale in the real program, driven by recorded input off
// screen: the first run opens the options at the login screen, turns to the
// graphics page and picks the step above normal from its scale list; the
// frames after it are drawn at that scale, and the settings store keeps it.
// The second start, on the same user folders, opens the dialog at the kept
// scale, whose list names the step. Each run's frame is the one it ended on
// (-capture in a replay), a few steps after its last input.

#include <gtest/gtest.h>

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testgolden.h"
#include "tests/support/testreplay.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = TEST_REPLAY_WIDTH;
constexpr uint32_t HEIGHT = TEST_REPLAY_HEIGHT;
constexpr uint32_t BAND_HEIGHT = 320;

// Where the 1024 x 768 window shows the options at the normal scale, in
// pixels from its upper left corner: the graphics tab, the interface scale
// list and, once open, its item "Large".
constexpr float GRAPHICS_TAB[2] = {362, 130};
constexpr float SCALE_LIST[2] = {360, 246};
constexpr float SCALE_LARGE[2] = {260, 303};
// The graphics tab of the dialog opened at the larger scale.
constexpr float GRAPHICS_TAB_LARGE[2] = {322, 68};

// The interface scale step the settings store keeps; -100 when it holds none.
int32_t StoredUiScale() {
    return (int32_t)TestReplayStoredPref(u"UiScale", (uint32_t)-100);
}

// Replays the record, capturing its last frame to frame; the log.
std::string Replay(const CEvtRecWriter& record, const std::string& name, const std::string& frame) {
    std::remove(frame.c_str());
    return TestReplay(record, name, {"-capture", frame});
}

// A captured frame as the golden kit takes it; false when it does not
// decode to the window's size.
bool ReadFrame(const std::string& path, TestGoldenImage* image) {
    const std::string bmp = TestReadFile(path);
    void** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    if (!GrImageDecode(bmp.size(), bmp.data(), &bits, nullptr, &format, &dims, nullptr))
        return false;
    image->width = WIDTH;
    image->height = HEIGHT;
    image->pixels.assign((size_t)WIDTH * HEIGHT, 0);
    void* const dest[] = {image->pixels.data(), nullptr};
    const bool converted = dims.x == WIDTH && dims.y == HEIGHT &&
                           GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, format, dims, 1, 0);
    GrImageFree(bits);
    return converted;
}

// The band of the frame that shows the dialog's tabs and the scale list:
// their size is the scale's, and the list names the step. The build's
// number (the root's tag, the dialog's last line) stays outside it.
TestGoldenImage TopBand(const TestGoldenImage& image) {
    return TestGoldenCrop(image, 0, 0, WIDTH, BAND_HEIGHT);
}

} // namespace

TEST(ProgramScale, TheScaleChosenOnTheGraphicsPageAppliesAtOnceAndAfterARestart) {
    std::filesystem::remove_all(TestBaseFolder());
    const std::string frame = TestTempPath("scale.bmp");
    TestGoldenImage image;

    // The list opens below itself; its third item is the step above normal.
    CEvtRecWriter first = TestReplayLoginRun();
    TestReplayPress(&first, EVTREC_KEY_F);
    TestReplayClick(&first, GRAPHICS_TAB);
    TestReplayClick(&first, SCALE_LIST);
    TestReplayClick(&first, SCALE_LARGE);
    first.Steps(20, TEST_REPLAY_STEP_MS);
    std::string log = Replay(first, "scale-first.rec", frame);
    EXPECT_EQ(1u, TestCountOf(log, "Quit: preferences saved")) << log;
    EXPECT_EQ(1, StoredUiScale());
    ASSERT_TRUE(ReadFrame(frame, &image)) << log;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "scale_chosen", TopBand(image), {40, 8}));

    // The next start opens the dialog at the larger scale, on its first
    // page: its graphics tab shows the step chosen.
    CEvtRecWriter second = TestReplayLoginRun();
    TestReplayPress(&second, EVTREC_KEY_F);
    TestReplayClick(&second, GRAPHICS_TAB_LARGE);
    second.Steps(20, TEST_REPLAY_STEP_MS);
    log = Replay(second, "scale-second.rec", frame);
    EXPECT_EQ(1, StoredUiScale());
    ASSERT_TRUE(ReadFrame(frame, &image)) << log;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "scale_kept", TopBand(image), {40, 8}));
}
