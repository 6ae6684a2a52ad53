// The program driven by recorded input files, as a player's runs would be
// replayed (-playback). The first record opens the options dialog at the
// login screen by its key, turns to the audio page and moves the music
// slider down by keys; the run ends with its record and the settings store
// keeps the new volume. The second start applies it, and its record finds
// the music slider where the first run left it.

#include <gtest/gtest.h>

#include "base/os/osreg.h"
#include "base/rtl/core/product.h"
#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"
#include "tools/evtrec/evtrecwrite.h"

#include <filesystem>
#include <string>

namespace {

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;
constexpr uint32_t STEP_MS = 20;
// Some system time, as a FILETIME: 2020-01-01.
constexpr uint64_t START_TIME = 0x01D5C03669FB8000ull;
constexpr char16_t PREFS_KEY[] = u"Software\\Kestrune\\Prefs";
constexpr uint32_t KEY_PRINT_SCREEN = 16;

// Where the 1024 x 768 window shows the dialog's parts, in pixels from its
// upper left corner: the audio tab, and the music slider's thumb at 80 and
// at 59 (its track runs from x 215 for 0 over 567 pixels to 100).
constexpr float AUDIO_TAB[2] = {460, 130};
constexpr float MUSIC_80[2] = {669, 268};
constexpr float MUSIC_59[2] = {550, 268};

// A left click, then a few quiet steps.
void Click(CEvtRecWriter* record, const float at[2]) {
    const float u = at[0] / 1024.0f;
    const float v = 1.0f - at[1] / 768.0f;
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
// device first, then a few seconds; then the options key (F in the default
// key map) and a click on the audio tab.
CEvtRecWriter AudioPageRun() {
    CEvtRecWriter record(ProductGetBuild());
    record.Start(START_TIME, 1000);
    record.ClientSize(1024, 768);
    record.DeviceResetDone();
    record.Step(0);
    record.Steps(300, STEP_MS);
    Press(&record, EVTREC_KEY_F);
    Click(&record, AUDIO_TAB);
    return record;
}

uint32_t StoredMusicVolume() {
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, PREFS_KEY, OS_REG_ACCESS_READ);
    if (!key)
        return 0;
    uint32_t music = 0;
    if (!OsRegQueryDword(key, u"VolMusic", &music))
        music = 0;
    OsRegCloseKey(key);
    return music;
}

// Replays the record to its end; the log afterwards.
std::string Replay(const CEvtRecWriter& record, const std::string& name) {
    const std::string path = TestTempPath(name);
    EXPECT_TRUE(record.Save(path));
    CTestProgram program;
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(program.Start({"-mute", "-playback", path}));
    // The run ends by itself when its records run out.
    EXPECT_EQ(0, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    return TestReadLog();
}

} // namespace

TEST(ProgramPlayback, TheMusicVolumeSetInARecordedRunHoldsAtTheNextStart) {
    std::filesystem::remove_all(TestBaseFolder());

    // The thumb takes the focus; two pages and one step down: 80 becomes 59.
    CEvtRecWriter first = AudioPageRun();
    Click(&first, MUSIC_80);
    Press(&first, EVTREC_KEY_PAGE_DOWN);
    Press(&first, EVTREC_KEY_PAGE_DOWN);
    Press(&first, EVTREC_KEY_LEFT);
    first.Steps(20, STEP_MS);
    std::string log = Replay(first, "music-down.rec");
    EXPECT_EQ(1u, TestCountOf(log, "replaying")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Init: sound volumes: master 100, music 80,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Quit: preferences saved")) << log;
    EXPECT_EQ(59u, StoredMusicVolume());

    // The next start plays music at 59. Its thumb stands at 59: a press
    // there takes it without moving it, and one step up gives 60. The frame
    // is captured for a person to look at.
    CEvtRecWriter second = AudioPageRun();
    Press(&second, KEY_PRINT_SCREEN);
    Click(&second, MUSIC_59);
    Press(&second, EVTREC_KEY_RIGHT);
    second.Steps(20, STEP_MS);
    log = Replay(second, "music-up.rec");
    EXPECT_EQ(1u, TestCountOf(log, "Init: sound volumes: master 100, music 59,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Ui: screenshot of 1024 x 768 pixels written")) << log;
    EXPECT_EQ(60u, StoredMusicVolume());
}
