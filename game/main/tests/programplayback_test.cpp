// The program driven by recorded input files, as a player's runs would be
// replayed (-playback). The first record opens the options dialog at the
// login screen by its key, turns to the audio page and moves the music
// slider down by keys; the run ends with its record and the settings store
// keeps the new volume. The second start applies it, and its record finds
// the music slider where the first run left it.
//
// A key table in the account store, which the archive holds, binds F9 to
// the options as well: two starts in a row open the dialog by F9 alone, and
// the first run's save at its quit keeps the binding for the second.

#include <gtest/gtest.h>

#include "game/const/constkey.h"

#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testreplay.h"
#include "tests/support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t KEY_PRINT_SCREEN = 16;
// The options command, and the archive file of the account's preferences.
constexpr uint32_t KEY_CMD_OPTIONS = 141;
constexpr FileId ACCOUNT_PREFS_FILE_ID = 3;
// Entries of the key table, one per input key.
constexpr uint32_t KEY_TABLE_ENTRIES = 117;

// Where the 1024 x 768 window shows the dialog's parts, in pixels from its
// upper left corner: the audio tab, and the music slider's thumb at 80 and
// at 59 (its track runs from x 215 for 0 over 567 pixels to 100).
constexpr float AUDIO_TAB[2] = {460, 130};
constexpr float MUSIC_80[2] = {669, 268};
constexpr float MUSIC_59[2] = {550, 268};
// The general page's box "Windows do not close on Escape", whose flag the
// account store keeps.
constexpr float NO_CLOSE_ON_ESCAPE[2] = {223, 523};

// The login screen, then a key that opens the options.
CEvtRecWriter OptionsRun(uint32_t optionsKey) {
    CEvtRecWriter record = TestReplayLoginRun();
    TestReplayPress(&record, optionsKey);
    return record;
}

// The options key of the default key map, and a click on the audio tab.
CEvtRecWriter AudioPageRun() {
    CEvtRecWriter record = OptionsRun(EVTREC_KEY_F);
    TestReplayClick(&record, AUDIO_TAB);
    return record;
}

uint32_t StoredMusicVolume() {
    return TestReplayStoredPref(u"VolMusic", 0);
}

// The default key table with F9 bound to the options as well, as the
// account's profile text (UTF-16 with its byte order mark).
std::string AccountStoreWithOptionsOnF9() {
    std::string text = "[Prefs]\r\nKeys=";
    const uint32_t* const keys = ConstKeyGetDefaultMap();
    for (uint32_t key = 0; key < KEY_TABLE_ENTRIES; ++key)
        text += (key ? "," : "") + std::to_string(key == EVTREC_KEY_F9 ? KEY_CMD_OPTIONS : keys[key]);
    text += "\r\n";
    std::string bytes = "\xff\xfe";
    for (const char ch : text) {
        bytes += ch;
        bytes += '\0';
    }
    return bytes;
}

bool WriteAccountStore(const std::string& dat, const std::string& bytes) {
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(TestWiden(dat).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    const HFile file = FileOpenStream(archive, ACCOUNT_PREFS_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    if (file) {
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }
    const bool committed = file && FileWaitCommitted(archive);
    FileCloseArchive(archive);
    return committed;
}

// The account's profile text as the archive holds it, narrowed.
std::string StoredAccountText(const std::string& dat) {
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(TestWiden(dat).c_str(), FILE_OPEN_READ, &error, nullptr);
    if (!archive)
        return "";
    const std::string stored = TestReadArchiveId(archive, ACCOUNT_PREFS_FILE_ID);
    FileCloseArchive(archive);
    std::string text;
    for (size_t at = 2; at + 1 < stored.size(); at += 2)
        text += stored[at];
    return text;
}

// The entry of a key in the key table of a profile text; -1 when it
// cannot be read.
int64_t KeyEntryOf(const std::string& text, uint32_t key) {
    const size_t start = text.find("\nKeys=");
    if (start == std::string::npos)
        return -1;
    size_t at = start + 6;
    for (uint32_t skipped = 0; skipped < key; ++skipped) {
        at = text.find(',', at);
        if (at == std::string::npos)
            return -1;
        ++at;
    }
    return std::strtoll(text.c_str() + at, nullptr, 10);
}

// Replays the record, on the archive dat when one is given; the log.
std::string Replay(const CEvtRecWriter& record, const std::string& name, const std::string& dat = "") {
    return TestReplay(record, name,
                      dat.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-dat", dat});
}

} // namespace

TEST(ProgramPlayback, TheMusicVolumeSetInARecordedRunHoldsAtTheNextStart) {
    std::filesystem::remove_all(TestBaseFolder());

    // The thumb takes the focus; two pages and one step down: 80 becomes 59.
    CEvtRecWriter first = AudioPageRun();
    TestReplayClick(&first, MUSIC_80);
    TestReplayPress(&first, EVTREC_KEY_PAGE_DOWN);
    TestReplayPress(&first, EVTREC_KEY_PAGE_DOWN);
    TestReplayPress(&first, EVTREC_KEY_LEFT);
    first.Steps(20, TEST_REPLAY_STEP_MS);
    std::string log = Replay(first, "music-down.rec");
    EXPECT_EQ(1u, TestCountOf(log, "replaying")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Init: sound volumes: master 100, music 80,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Quit: preferences saved")) << log;
    EXPECT_EQ(59u, StoredMusicVolume()) << log;

    // The next start plays music at 59. Its thumb stands at 59: a press
    // there takes it without moving it, and one step up gives 60. The frame
    // is then captured for a person to look at: the capture comes last, since
    // its encoding makes a long frame, and a recorded run does not wait for
    // the frames it replays.
    CEvtRecWriter second = AudioPageRun();
    TestReplayClick(&second, MUSIC_59);
    TestReplayPress(&second, EVTREC_KEY_RIGHT);
    TestReplayPress(&second, KEY_PRINT_SCREEN);
    second.Steps(20, TEST_REPLAY_STEP_MS);
    log = Replay(second, "music-up.rec");
    EXPECT_EQ(1u, TestCountOf(log, "Init: sound volumes: master 100, music 59,")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Ui: screenshot of 1024 x 768 pixels written")) << log;
    EXPECT_EQ(60u, StoredMusicVolume()) << log;
}

// The first run changes an account preference too, so that its quit
// writes the account store anew and the second start reads the program's
// own save.
TEST(ProgramPlayback, AKeyBoundInTheAccountStoreStaysBoundAfterARestart) {
    std::filesystem::remove_all(TestBaseFolder());
    const std::string dat = TestTempPath("keys-bound.dat");
    ASSERT_TRUE(TestWriteFile(dat, TestReadFile(KS_DATA_ARCHIVE)));
    ASSERT_TRUE(WriteAccountStore(dat, AccountStoreWithOptionsOnF9()));
    ASSERT_EQ(std::string::npos, StoredAccountText(dat).find("WindowDisableClose="));

    // F9 alone opens the dialog: the box is checked on its general page and
    // the music slider of its audio page moved.
    CEvtRecWriter first = OptionsRun(EVTREC_KEY_F9);
    TestReplayClick(&first, NO_CLOSE_ON_ESCAPE);
    TestReplayClick(&first, AUDIO_TAB);
    TestReplayClick(&first, MUSIC_80);
    TestReplayPress(&first, EVTREC_KEY_PAGE_DOWN);
    TestReplayPress(&first, EVTREC_KEY_PAGE_DOWN);
    TestReplayPress(&first, EVTREC_KEY_LEFT);
    first.Steps(20, TEST_REPLAY_STEP_MS);
    std::remove(TestLogPath().c_str());
    std::string log = Replay(first, "keys-first.rec", dat);
    EXPECT_EQ(0u, TestCountOf(log, "the account's are the defaults")) << log;
    EXPECT_EQ(1u, TestCountOf(log, "Quit: preferences saved")) << log;
    EXPECT_EQ(59u, StoredMusicVolume()) << log;
    const std::string saved = StoredAccountText(dat);
    EXPECT_NE(std::string::npos, saved.find("\nWindowDisableClose=1\r")) << saved;
    EXPECT_EQ(KEY_CMD_OPTIONS, KeyEntryOf(saved, EVTREC_KEY_F9)) << saved;

    // After the restart F9 still opens it.
    CEvtRecWriter second = OptionsRun(EVTREC_KEY_F9);
    TestReplayClick(&second, AUDIO_TAB);
    TestReplayClick(&second, MUSIC_59);
    TestReplayPress(&second, EVTREC_KEY_RIGHT);
    second.Steps(20, TEST_REPLAY_STEP_MS);
    std::remove(TestLogPath().c_str());
    log = Replay(second, "keys-second.rec", dat);
    EXPECT_EQ(0u, TestCountOf(log, "the account's are the defaults")) << log;
    EXPECT_EQ(60u, StoredMusicVolume()) << log;
}
