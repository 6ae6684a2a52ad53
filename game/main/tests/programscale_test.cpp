// The interface scale in the real program, driven by recorded input off
// screen: the first run opens the options at the login screen, turns to the
// graphics page and picks the step above normal from its scale list; the
// frames after it are drawn at that scale, and the settings store keeps it.
// The second start, on the same user folders, opens the dialog at the kept
// scale, whose list names the step. Each run's frame is the one it ended on
// (-capture in a replay), a few steps after its last input.

#include <gtest/gtest.h>

#include "base/os/osreg.h"
#include "base/rtl/core/product.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testgolden.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"
#include "tools/evtrec/evtrecwrite.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;
constexpr uint32_t STEP_MS = 20;
// Some system time, as a FILETIME: 2020-01-01.
constexpr uint64_t START_TIME = 0x01D5C03669FB8000ull;
constexpr char16_t PREFS_KEY[] = u"Software\\Kestrune\\Prefs";
constexpr uint32_t WIDTH = 1024;
constexpr uint32_t HEIGHT = 768;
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
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, PREFS_KEY, OS_REG_ACCESS_READ);
    if (!key)
        return -100;
    uint32_t step = 0;
    if (!OsRegQueryDword(key, u"UiScale", &step))
        step = (uint32_t)-100;
    OsRegCloseKey(key);
    return (int32_t)step;
}

// A left click, then a few quiet steps.
void Click(CEvtRecWriter* record, float x, float y) {
    const float u = x / WIDTH;
    const float v = 1.0f - y / HEIGHT;
    record->MouseMove(u, v, 0);
    record->Step(STEP_MS);
    record->ButtonDown(0, u, v);
    record->Step(STEP_MS);
    record->ButtonUp(0, u, v);
    record->Step(STEP_MS);
    record->Steps(10, STEP_MS);
}

// A key pressed and let go, then a few quiet steps.
void Press(CEvtRecWriter* record, uint32_t key) {
    record->KeyPress(key, 0);
    record->Step(STEP_MS);
    record->Steps(10, STEP_MS);
}

// The login screen as the live run brings it up: the window's size and the
// device first, then a few seconds.
CEvtRecWriter LoginRun() {
    CEvtRecWriter record(ProductGetBuild());
    record.Start(START_TIME, 1000);
    record.ClientSize((int32_t)WIDTH, (int32_t)HEIGHT);
    record.DeviceResetDone();
    record.Step(0);
    record.Steps(300, STEP_MS);
    return record;
}

// Replays the record to its end, capturing its last frame to frame; the
// log afterwards.
std::string Replay(const CEvtRecWriter& record, const std::string& name, const std::string& frame) {
    const std::string path = TestTempPath(name);
    EXPECT_TRUE(record.Save(path));
    std::remove(frame.c_str());
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(program.Start({"-mute", "-playback", path, "-capture", frame}));
    // The run ends by itself when its records run out.
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    return TestReadLog();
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
    CEvtRecWriter first = LoginRun();
    Press(&first, EVTREC_KEY_F);
    Click(&first, GRAPHICS_TAB[0], GRAPHICS_TAB[1]);
    Click(&first, SCALE_LIST[0], SCALE_LIST[1]);
    Click(&first, SCALE_LARGE[0], SCALE_LARGE[1]);
    first.Steps(20, STEP_MS);
    std::string log = Replay(first, "scale-first.rec", frame);
    EXPECT_EQ(1u, TestCountOf(log, "Quit: preferences saved")) << log;
    EXPECT_EQ(1, StoredUiScale());
    ASSERT_TRUE(ReadFrame(frame, &image)) << log;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "scale_chosen", TopBand(image), {40, 8}));

    // The next start opens the dialog at the larger scale, on its first
    // page: its graphics tab shows the step chosen.
    CEvtRecWriter second = LoginRun();
    Press(&second, EVTREC_KEY_F);
    Click(&second, GRAPHICS_TAB_LARGE[0], GRAPHICS_TAB_LARGE[1]);
    second.Steps(20, STEP_MS);
    log = Replay(second, "scale-second.rec", frame);
    EXPECT_EQ(1, StoredUiScale());
    ASSERT_TRUE(ReadFrame(frame, &image)) << log;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "scale_kept", TopBand(image), {40, 8}));
}
