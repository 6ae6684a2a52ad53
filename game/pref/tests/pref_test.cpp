// Preferences: setters and their broadcasts, saving and reading back both
// stores, damaged stores, window records and frame positions, the chat
// filter, the key table and the per-character block.

#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <gtest/gtest.h>

#include "game/const/constkey.h"
#include "game/pref/pref.h"
#include "game/pref/prefint.h"

#include "base/os/osinput.h"
#include "base/os/osreg.h"
#include "base/rtl/file.h"
#include "tests/support/testframe.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using frametest::FrameTest;

// A broadcast as a line: "flag 22=1", "window 3 flags=0x5", "filter 2".
std::vector<std::string> s_seen;

// This list serves twice in SetUp: it is what the watcher subscribes to and what the hook lets
// into s_seen. A new message needs an entry here and a case in Describe, or its line reads "?".
constexpr uint32_t WATCHED[] = {UI_MSG_PREF_CHANGED,        UI_MSG_PREF_VALUE_CHANGED,
                                UI_MSG_PREF_ENUM_CHANGED,   UI_MSG_PREF_STRING_CHANGED,
                                UI_MSG_PREF_WINDOW_CHANGED, UI_MSG_CHAT_FILTER_CHANGED};

// The message number decides which struct msg is taken for. The cast to PrefMsgChanged is made up
// front, but changed is read just in the flag, value, enum and string cases; the window and filter
// cases cast again to their own types.
std::string Describe(uint32_t msgId, const void* msg) {
    const auto* changed = static_cast<const PrefMsgChanged*>(msg);
    switch (msgId) {
    case UI_MSG_PREF_CHANGED:
        return "flag " + std::to_string(changed->pref) + "=" + std::to_string(changed->value);
    case UI_MSG_PREF_VALUE_CHANGED:
        return "value " + std::to_string(changed->pref) + "=" + std::to_string(changed->value);
    case UI_MSG_PREF_ENUM_CHANGED:
        return "enum " + std::to_string(changed->pref) + "=" + std::to_string(changed->value);
    case UI_MSG_PREF_STRING_CHANGED:
        // Only the number is given for a string, so a test that cares about the text must ask
        // PrefGetString.
        return "string " + std::to_string(changed->pref);
    // The record's floats are left out of the line, so a list compared with TakeSeen proves the
    // flags of a window broadcast but not its coordinates.
    case UI_MSG_PREF_WINDOW_CHANGED: {
        const auto* window = static_cast<const PrefMsgWindowChanged*>(msg);
        char flags[16];
        snprintf(flags, sizeof(flags), "0x%x", window->record.flags);
        return "window " + std::to_string(window->pref) + " flags=" + flags;
    }
    case UI_MSG_CHAT_FILTER_CHANGED:
        return "filter " + std::to_string(static_cast<const PrefMsgChatFilter*>(msg)->level);
    default:
        return "?";
    }
}

// Swapping empties s_seen, so each call returns the lines since the call before. Tests also call
// it and drop the result, to forget the broadcasts of their own preparation.
std::vector<std::string> TakeSeen() {
    std::vector<std::string> seen;
    seen.swap(s_seen);
    return seen;
}

// Gives each test a registry folder and an archive under fresh names, with a frame listening for
// the broadcasts. Both stores start out missing, so a test sees defaults until it sets something,
// and Restart can stand for a new run over the same two stores.
class PrefTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_regDir = TestTempPath(TestUniqueName("reg", ""));
        // Must come before PrefInitialize, which reads the local store at start and would
        // otherwise look in the folder left in the environment by an earlier test.
        setenv("KS_REG_CURRENT_USER_DIR", m_regDir.c_str(), 1);
        m_archivePath = TestTempPath(TestUniqueName("prefs", ".dat"));
        s_seen.clear();
        // The lambda captures nothing and so records into the namespace-level s_seen. It ignores
        // its first argument, so lines from different receivers could not be told apart; the
        // fixture subscribes a single frame.
        frametest::GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
            for (const uint32_t msgId : WATCHED) {
                if (hdr.msgId == msgId)
                    s_seen.push_back(Describe(msgId, msg));
            }
            return false;
        };
        const FrameId watcher = Create("watcher", m_root, frametest::SoloProc);
        for (const uint32_t msgId : WATCHED)
            FrameSubscribe(watcher, msgId);
        OpenArchive();
        PrefInitialize();
        // A new archive holds no account store yet, and that counts as success: a missing store is
        // not a damaged one.
        ASSERT_TRUE(PrefLoad(m_archive));
    }

    // Undoes SetUp in reverse: preferences first, while the archive they were loaded from is still
    // open, then the archive. The hook goes before the base class takes the frames down, so
    // messages sent by that are not recorded.
    void TearDown() override {
        PrefShutdown();
        CloseArchive();
        frametest::GetHook() = nullptr;
        FrameTest::TearDown();
    }

    void OpenArchive() {
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(m_archivePath).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    &error, nullptr);
        ASSERT_NE(m_archive, nullptr) << error;
    }

    void CloseArchive() {
        // The handle may be null when opening failed, and it is nulled after closing, so that
        // TearDown can follow any state a test leaves behind.
        if (m_archive)
            FileCloseArchive(m_archive);
        m_archive = nullptr;
    }

    // As the program does it from one run to the next.
    void Restart() {
        // The flush has to come first, since the steps after it throw away what is in memory. Only
        // PrefInitialize is run at the end: a test that wants the account store back must call
        // PrefLoad itself, which lets it look at the state in between.
        ASSERT_TRUE(PrefFlush());
        PrefShutdown();
        CloseArchive();
        OpenArchive();
        PrefInitialize();
    }

    void WriteAccountStore(const std::string& bytes) {
        // Puts raw bytes in place of the account store, past the preference code, so a test can
        // plant content that a flush would not write. Waiting for the commit makes the bytes part
        // of the archive before a test loads them.
        const HFile file = FileOpenStream(m_archive, PREF_ACCOUNT_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
        ASSERT_TRUE(FileWaitCommitted(m_archive));
    }

    // The account store as saved: UTF-16 profile text narrowed.
    std::string ReadAccountStore() {
        std::string text;
        const HFile file = FileOpenStream(m_archive, PREF_ACCOUNT_FILE_ID, 0, FILE_OPEN_READ, nullptr);
        // A store that was never written gives empty text, in which a search for any key finds
        // nothing.
        if (!file)
            return text;
        uint32_t bytes = 0;
        const char16_t* const units = FileLockText(file, &bytes);
        // The first unit is the byte-order mark and is skipped. With 30 bytes there are 15 units,
        // so 30 / 2 - 1 = 14 characters are taken from units + 1. The text is copied here because
        // units is given back on the next line.
        text = TestNarrow(std::u16string(units + 1, bytes / 2 - 1));
        FileUnlock(file, units);
        FileClose(file);
        return text;
    }

    std::string m_regDir;
    std::string m_archivePath;
    HArchive m_archive = nullptr;
};

// Setters -------------------------------------------------------------------

TEST_F(PrefTest, SettersStoreAndBroadcastOnlyChanges) {
    // Twelve setter calls follow and seven broadcasts are expected. The five silent ones are the
    // second call for flag 22, the field of view set to 100 again, the enum value that is no
    // option, the enum set to what it already holds, and the repeated string.
    PrefSetFlag(PREF_FLAG_MOUSE_INVERT_Y, 1);
    PrefSetFlag(PREF_FLAG_MOUSE_INVERT_Y, 7); // any non-zero value is 1: no change
    // Flag 23 is expected to announce this 0, so the test also relies on the flag being on by
    // default.
    PrefSetFlag(PREF_FLAG_MOUSE_WALK, 0);
    PrefSetValue(PREF_VALUE_CHAT_STATE, 12345); // no range: as given
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 400);   // held to 50 .. 100
    // Below the range the lower bound is stored and announced: -3 becomes 25.
    PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, -3);
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 100); // unchanged after the clamp
    EXPECT_TRUE(PrefSetEnumValue(PREF_ENUM_UI_SCALE, -1));
    EXPECT_FALSE(PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, 9)); // no option
    // The result tells whether the value is an option, not whether anything changed: setting the
    // current value returns true and sends nothing.
    EXPECT_TRUE(PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, PrefGetEnumValue(PREF_ENUM_FPS_LIMIT)));
    PrefSetString(PREF_STRING_EMAIL, u"someone@example.com");
    PrefSetString(PREF_STRING_EMAIL, u"someone@example.com");

    // The whole list is compared, so an extra broadcast or a different order fails as surely as a
    // missing one. Clamped values appear as stored, 100 and not 400.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"flag 22=1", "flag 23=0", "value 1=12345", "value 36=100",
                                                    "value 37=25", "enum 6=-1", "string 0"}));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_MOUSE_INVERT_Y), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CHAT_STATE), 12345);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 100);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED), 25);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_UI_SCALE), -1);
    EXPECT_EQ(TestNarrow(PrefGetString(PREF_STRING_EMAIL)), "someone@example.com");
}

TEST_F(PrefTest, LongStringsAreCut) {
    // PREF_STRING_CHARS counts the terminator, so a text 40 characters too long keeps
    // PREF_STRING_CHARS - 1 of them.
    const std::u16string text(PREF_STRING_CHARS + 40, u'x');
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, text.c_str());
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)).size(),
              PREF_STRING_CHARS - 1);
}

TEST_F(PrefTest, NumbersOutOfRangeAreFatal) {
    // Each count is itself the first number out of range, which makes these the tightest cases.
    // The chat filter's limit is inclusive instead, so 3 is the first level refused. A death test
    // runs its statement in a child process, so the fixture's own state is untouched.
    EXPECT_DEATH(PrefGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    EXPECT_DEATH(PrefSetValue(PREF_VALUES, 0), "pref < PREF_VALUES");
    EXPECT_DEATH(PrefGetEnumValue(PREF_ENUMS), "pref < PREF_ENUMS");
    EXPECT_DEATH(PrefSetWindowVisible(PREF_WINDOWS, true), "pref < PREF_WINDOWS");
    EXPECT_DEATH(PrefSetChatFilter(3), "level <= CHAT_FILTER_MAX");
}

// Saving and reading back ------------------------------------------------------

TEST_F(PrefTest, EveryKindSurvivesARestartInItsOwnStore) {
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 1);               // local
    PrefSetFlag(PREF_FLAG_CHAT_TIMESTAMPS, 1);            // account
    PrefSetValue(PREF_VALUE_CHAT_TAB, -7);                // local, no range
    PrefSetValue(PREF_VALUE_VOTE, 99);                    // account, no range
    PrefSetEnumValue(PREF_ENUM_CHAR_SORT_ORDER, 2);       // local
    PrefSetString(PREF_STRING_EMAIL, u"a%b\r\n\"c\", d"); // characters no store line may hold
    // Small control codes, with 13 and 10 among them, which are the line-ending characters; the
    // closing 0 ends the string after five units.
    const char16_t slots[] = {3, 1, 13, 2, 10, 0};
    PrefSetString(PREF_STRING_SLOT_ORDER, slots);
    // The floats are ones that a decimal text form could easily spoil: a negative zero, a very
    // small number and a large one.
    const PrefWindow window = {PREF_WINDOW_VISIBLE | PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP,
                               {10.5f, -0.0f, 1e-30f, 3.25e7f}};
    PrefSetWindow(70, window);
    uint32_t keys[PREF_KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[OS_KEY_A] = 200;
    PrefSetKeys(keys, PREF_KEYS);
    // Drops the broadcasts of the setters above, so that the check for silence further down covers
    // just the restart and the load.
    TakeSeen();

    Restart();
    // The local store is read at start; the account store waits for the
    // archive.
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI), 1u);
    // Still the default, although 1 was saved: this flag lives in the account store, which
    // PrefInitialize does not read.
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_TIMESTAMPS), 0u);
    ASSERT_TRUE(PrefLoad(m_archive));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_TIMESTAMPS), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CHAT_TAB), -7);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 99);
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_CHAR_SORT_ORDER), 2);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"a%b\r\n\"c\", d");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), std::u16string(slots));
    PrefWindow read;
    PrefGetWindow(70, &read);
    EXPECT_TRUE(PrefWindowEqual(read, window));
    // PrefWindowEqual compares with !=, and -0.0f equals 0.0f there, so a lost sign would pass it.
    // Comparing the bytes catches that.
    EXPECT_EQ(memcmp(&read, &window, sizeof(read)), 0); // the bits, -0 included
    EXPECT_EQ(PrefGetKeys()[OS_KEY_A], 200u);
    // Loading announces nothing: no screen exists yet.
    EXPECT_TRUE(TakeSeen().empty());

    // The two stores are now looked at directly, since reading the values back would not show a
    // preference that was saved in the wrong one.
    const std::string account = ReadAccountStore();
    EXPECT_NE(account.find("[Prefs]"), std::string::npos);
    EXPECT_NE(account.find("ChatTimestamps=1"), std::string::npos);
    EXPECT_EQ(account.find("AutoHideUi"), std::string::npos);
    EXPECT_NE(TestReadFile(m_regDir + "/registry.txt").find("AutoHideUi"), std::string::npos);
}

TEST_F(PrefTest, FlushWritesOnlyWhatChanged) {
    // With nothing set since the load, a flush succeeds without creating either store.
    ASSERT_TRUE(PrefFlush());
    EXPECT_FALSE(TestFileExists(m_regDir + "/registry.txt"));
    EXPECT_FALSE(FileExistsId(m_archive, PREF_ACCOUNT_FILE_ID, 0));
    // An account preference, so the flush after it may create the account store but must leave the
    // registry file absent: each store is written for its own changes.
    PrefSetFlag(PREF_FLAG_COMPASS_LOCK, 1);
    ASSERT_TRUE(PrefFlush());
    EXPECT_FALSE(TestFileExists(m_regDir + "/registry.txt"));
    EXPECT_TRUE(FileExistsId(m_archive, PREF_ACCOUNT_FILE_ID, 0));
}

TEST_F(PrefTest, FailedSaveIsReportedAndKeptForTheNextFlush) {
    // A folder under a plain file cannot be made, whoever runs the test.
    const std::string blocker = TestTempPath(TestUniqueName("blocker", ""));
    ASSERT_TRUE(TestWriteFile(blocker, "x"));
    // The local store now points below a plain file, so the write fails for the sake of the path
    // and not of permissions.
    setenv("KS_REG_CURRENT_USER_DIR", (blocker + "/reg").c_str(), 1);
    PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, 0);
    CTestLogCapture log;
    EXPECT_FALSE(PrefFlush());
    EXPECT_EQ(log.CountLines("cannot be written"), 1u) << log.Text();

    // The good folder has to be back before Restart, whose own flush must succeed. Nothing is set
    // again in between, so the 0 read after the restart proves that the failed flush kept the
    // change pending.
    setenv("KS_REG_CURRENT_USER_DIR", m_regDir.c_str(), 1);
    Restart();
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 0u);
}

TEST_F(PrefTest, CharacterPreferencesStayOutOfTheStores) {
    PrefSetFlag(PREF_FLAG_EQUIP_SET_FIRST, 1);
    PrefSetValue(PREF_VALUE_SEALED_DECK_SEED, 77);
    // Restart flushes successfully, and yet both values are back at 0 after the load: character
    // preferences live in memory and travel in the character block instead.
    Restart();
    ASSERT_TRUE(PrefLoad(m_archive));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_EQUIP_SET_FIRST), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SEALED_DECK_SEED), 0);
    EXPECT_EQ(ReadAccountStore().find("EquipSet0"), std::string::npos);
}

// Damaged stores -----------------------------------------------------------------

std::string Utf16(const std::string& text) {
    // Starts with the little-endian byte-order mark, then gives each character its own byte and a
    // zero byte: "[P" becomes ff fe 5b 00 50 00. This is right for ASCII text only.
    std::string bytes = "\xff\xfe";
    for (const char ch : text) {
        bytes += ch;
        bytes += '\0';
    }
    return bytes;
}

// A key table of identities whose key 5 holds entry.
std::string KeysText(uint32_t entry) {
    std::string text;
    // A comma goes before each entry but the first. KeysText(0) begins 0,1,2,3,4,0,6 and has
    // exactly PREF_KEYS entries, so a test can spoil either one entry or the length.
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        text += (key ? "," : "") + std::to_string(key == 5 ? entry : key);
    return text;
}

TEST_F(PrefTest, DamagedAccountStoreGivesDefaultsAndOneLine) {
    struct Case {
        const char* name;
        std::string content;
    };
    // A valid line stands in front of the damage in most cases. If loading kept what it had read
    // before the bad line, the flag would come out as 1.
    const std::string good = "[Prefs]\r\nChatTimestamps=1\r\n";
    // Each entry is spoiled in one way. A window line is the flags and then four floats as
    // hexadecimal bits, and 0x7fc00000 is the pattern of a NaN; 49 is one below the lowest field
    // of view. The binary case gives its length, 11, because the literal starts with a zero byte
    // and would otherwise end there.
    const Case cases[] = {
        {"no section", Utf16("[Other]\r\nChatTimestamps=1\r\n")},
        {"flag not 0/1", Utf16(good + "CompassLock=2\r\n")},
        {"not a number", Utf16(good + "Vote=12abc\r\n")},
        {"too large", Utf16(good + "Vote=99999999999\r\n")},
        {"value out of range", Utf16(good + "CameraFov=49\r\n")},
        {"string escape", Utf16(good + "SlotOrder=%00zz\r\n")},
        {"window not finite", Utf16(good + "Window4=0x1,0x0,0x7fc00000,0x0,0x0\r\n")},
        {"window short", Utf16(good + "Window4=0x1,0x0,0x0\r\n")},
        {"window flag bits", Utf16(good + "Window4=0x40,0x0,0x0,0x0,0x0\r\n")},
        {"keys short", Utf16(good + "Keys=0,1,2\r\n")},
        {"key entry", Utf16(good + "Keys=" + KeysText(300) + "\r\n")},
        {"keys long", Utf16(good + "Keys=" + KeysText(0) + ",1\r\n")},
        {"binary", std::string("\x00\x01\x02\x03garbage", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAccountStore(c.content);
        // With the flag at 0 in memory and 1 in the text, a 1 after the load could only come from
        // the damaged store.
        PrefSetFlag(PREF_FLAG_CHAT_TIMESTAMPS, 0);
        CTestLogCapture log;
        EXPECT_FALSE(PrefLoad(m_archive));
        EXPECT_EQ(log.CountLines("damaged"), 1u) << log.Text();
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_TIMESTAMPS), 0u);
        // Vote and window 4 are among the entries the cases spoil, so these two checks show that
        // no part of a bad entry was taken either.
        EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 0);
        EXPECT_TRUE(PrefIsWindowDefault(4));
    }
    // A good store reads whole; the damaged one is written again at the
    // next flush, so that its damage is reported once.
    WriteAccountStore(Utf16(good));
    // One capture spans the good load, the damaged one, the restart and the last load, so the
    // count of 1 at the end covers them all. Restart's flush is what replaces the damaged text,
    // which is why the last load succeeds.
    CTestLogCapture log;
    EXPECT_TRUE(PrefLoad(m_archive));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_CHAT_TIMESTAMPS), 1u);
    WriteAccountStore(Utf16("[Prefs]\r\nVote=x\r\n"));
    EXPECT_FALSE(PrefLoad(m_archive));
    Restart();
    EXPECT_TRUE(PrefLoad(m_archive));
    EXPECT_EQ(log.CountLines("damaged"), 1u) << log.Text();
}

TEST_F(PrefTest, DamagedLocalStoreGivesDefaultsAndOneLine) {
    // Both values differ from their defaults, 2 and 0. Reading 3 back first proves that the local
    // store works, so the defaults seen later must come from the damage.
    PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, 3);
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 1);
    Restart();
    EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_FPS_LIMIT), 3);

    struct Case {
        const char* name;
        const char16_t* key;
        bool asText;
        uint32_t number;
        const char16_t* text;
    };
    // asText picks the registry type that is written: text is used when it is set, number
    // otherwise. The first two cases store the wrong type for the key, the others a value of the
    // right type that is not allowed.
    const Case cases[] = {
        {"text for a number", u"VerticalSync", true, 0, u"yes"},
        {"number for a text", u"Email", false, 5, nullptr},
        {"flag not 0/1", u"Windowed", false, 3, nullptr},
        {"enum not an option", u"UiScale", false, 7, nullptr},
        {"value out of range", u"VolMaster", false, 101, nullptr},
        {"bad escape", u"Email", true, 0, u"abc%12"},
        {"control character", u"Email", true, 0, u"a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes out whatever the case before left in memory, ahead of planting the next bad
        // entry.
        ASSERT_TRUE(PrefFlush());
        const HOsRegKey key =
            OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Kestrune\\Prefs", OS_REG_ACCESS_ALL);
        ASSERT_NE(key, nullptr);
        // Puts good, non-default values in the store beside the bad entry, and flushes them before
        // the entry is written so that the flush cannot write over it.
        PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, 3);
        PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 1);
        ASSERT_TRUE(PrefFlush());
        ASSERT_TRUE(c.asText ? OsRegSetString(key, c.key, c.text) : OsRegSetDword(key, c.key, c.number));
        OsRegCloseKey(key);
        PrefShutdown();
        // The capture must exist before PrefInitialize, since the local store is read and its
        // damage logged there; PrefLoad plays no part in this test.
        CTestLogCapture log;
        PrefInitialize();
        EXPECT_EQ(log.CountLines("damaged"), 1u) << log.Text();
        // The store holds 3 and 1 for these two, and neither is the spoiled entry: one bad entry
        // discards the whole local store.
        EXPECT_EQ(PrefGetEnumValue(PREF_ENUM_FPS_LIMIT), 2);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI), 0u);
    }
}

// Windows -------------------------------------------------------------------------

TEST_F(PrefTest, WindowDefaultsResetAndVisibility) {
    PrefWindow record;
    PrefGetWindow(0, &record); // an interface panel: shown by default
    EXPECT_EQ(record.flags, PREF_WINDOW_DEFAULT | PREF_WINDOW_VISIBLE);
    PrefGetWindow(66, &record); // a dialog: hidden by default
    EXPECT_EQ(record.flags, PREF_WINDOW_DEFAULT);
    for (const float coord : record.coords)
        EXPECT_EQ(coord, 0.0f);

    EXPECT_FALSE(PrefIsWindowVisible(66));
    PrefSetWindowVisible(66, true);
    PrefSetWindowVisible(66, true);
    EXPECT_TRUE(PrefIsWindowVisible(66));
    // The record still carries PREF_WINDOW_DEFAULT here, as 0x3 in the broadcast shows, so being
    // default means matching this window's own default, the visible bit included.
    EXPECT_FALSE(PrefIsWindowDefault(66));
    PrefResetWindow(66);
    PrefResetWindow(66);
    EXPECT_TRUE(PrefIsWindowDefault(66));
    // Four calls, two lines: showing a shown window and resetting a default one are not changes.
    // 0x3 is the default bit 0x2 with the visible bit 0x1.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"window 66 flags=0x3", "window 66 flags=0x2"}));
    EXPECT_EQ(UI_MSG_PREF_WINDOW_CHANGED, 0x10000141u);
}

TEST_F(PrefTest, WindowRecordsTheStoreCouldNotReadAreRefused) {
    // Each record breaks one rule of IPrefIsWindowValid: a NaN, an infinity, and a flag bit
    // outside the visible and placement bits.
    const PrefWindow bad[] = {
        {PREF_WINDOW_ANCHOR_LEFT, {0, NAN, 0, 0}},
        {PREF_WINDOW_ANCHOR_LEFT, {INFINITY, 0, 0, 0}},
        {0x40, {}},
    };
    for (const PrefWindow& record : bad) {
        CTestLogCapture log;
        PrefSetWindow(7, record);
        EXPECT_EQ(log.CountLines("Prefs: window record 7"), 1u);
        EXPECT_TRUE(PrefIsWindowDefault(7));
    }
    EXPECT_TRUE(TakeSeen().empty());
    Restart();
    // One bad record would make the whole account store count as damaged, so a successful load
    // shows that none of the three reached it.
    EXPECT_TRUE(PrefLoad(m_archive));
}

TEST_F(PrefTest, WindowEqualComparesFlagsAndEveryFloat) {
    const PrefWindow base = {12, {1, 2, 3, 4}};
    EXPECT_TRUE(PrefWindowEqual(base, base));
    // Changes one float at a time, so a comparison that skipped a position would fail at the index
    // printed.
    for (uint32_t index = 0; index < 4; ++index) {
        PrefWindow other = base;
        other.coords[index] += 0.5f;
        EXPECT_FALSE(PrefWindowEqual(base, other)) << index;
    }
    PrefWindow other = base;
    other.flags |= PREF_WINDOW_VISIBLE;
    EXPECT_FALSE(PrefWindowEqual(base, other));
}

// The options dialog's worked case: a 300 x 200 dialog whose lower-left
// corner is at (100, 50) under a parent 768 high is stored as flags 12 and
// x, H - (y + h), x + w, H - y, and placed from there with anchors 18 and
// {x, H - y, x + w, H - y - h}.
TEST_F(PrefTest, WindowRecordToPositionTakesFirstFourthThirdSecond) {
    // In numbers the record is {100, 518, 400, 718}, as 768 - 250 = 518 and 768 - 50 = 718. Whole
    // numbers of this size are exact in a float, so plain equality is enough in the checks.
    const float x = 100, y = 50, w = 300, h = 200, H = 768;
    const PrefWindow record = {PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP,
                               {x, H - (y + h), x + w, H - y}};
    FramePosition position;
    PrefWindowToPosition(record, &position);
    EXPECT_EQ(position.anchorFlags, 18u);
    EXPECT_EQ(position.left, x);
    // bottom takes the record's fourth float, 718, and top its second, 518. Swapping the two would
    // still give a plausible rectangle, which is why each is checked by itself.
    EXPECT_EQ(position.bottom, H - y);
    EXPECT_EQ(position.right, x + w);
    EXPECT_EQ(position.top, H - y - h);

    // PrefWindowFromPosition starts from the stored record of the window it is given and replaces
    // just the placement bits. Window 69 is made visible first so that there is a bit to keep: the
    // default bit goes, and 1 | 12 = 13 remains.
    PrefSetWindowVisible(69, true);
    PrefWindow back;
    PrefWindowFromPosition(69, position, &back);
    EXPECT_EQ(back.flags, 12u | PREF_WINDOW_VISIBLE); // the shown bit stays as stored
    for (uint32_t index = 0; index < 4; ++index)
        EXPECT_EQ(back.coords[index], record.coords[index]) << index;
}

TEST_F(PrefTest, WindowAnchorBitsMapBothWays) {
    struct Case {
        uint32_t recordBit;
        uint32_t anchor;
    };
    // The anchors are written as plain numbers, so renumbering the frame system's constants would
    // fail here too.
    const Case cases[] = {
        {PREF_WINDOW_DEFAULT, 0x1},      {PREF_WINDOW_ANCHOR_LEFT, 0x2},   {PREF_WINDOW_ANCHOR_TOP, 0x10},
        {PREF_WINDOW_ANCHOR_RIGHT, 0x8}, {PREF_WINDOW_ANCHOR_BOTTOM, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordBit);
        FramePosition position;
        // The visible bit is added to show that it has no counterpart among the anchors and does
        // not leak into anchorFlags.
        PrefWindowToPosition({c.recordBit | PREF_WINDOW_VISIBLE, {}}, &position);
        EXPECT_EQ(position.anchorFlags, c.anchor);
        // The position's flags replace the stored placement bits.
        PrefSetWindow(40, {PREF_WINDOW_PLACEMENT_MASK, {}});
        PrefWindow record;
        PrefWindowFromPosition(40, position, &record);
        EXPECT_EQ(record.flags, c.recordBit);
    }
}

// Chat filter ---------------------------------------------------------------------

TEST_F(PrefTest, ChatFilterLevelsLiveInFlagsTwoAndThree) {
    struct Case {
        uint32_t level;
        uint32_t flag2, flag3;
    };
    // Flag 2 is on from level 1 and flag 3 at level 2. Going down from 2 makes each step change
    // something.
    const Case cases[] = {{2, 1, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        PrefSetChatFilter(c.level);
        EXPECT_EQ(PrefGetChatFilter(), c.level);
        EXPECT_EQ(PrefGetFlag(2), c.flag2);
        EXPECT_EQ(PrefGetFlag(3), c.flag3);
    }
    // The flags are announced before the level, and only those that change: from 2 to 1 flag 2
    // stays as it is, so just flag 3 is named.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"flag 2=1", "flag 3=1", "filter 2", "flag 3=0",
                                                    "filter 1", "flag 2=0", "filter 0"}));
    // Home regions 5 and 6 filter at level 3 whatever is stored.
    PrefSetHomeRegion(5);
    EXPECT_EQ(PrefGetChatFilter(), 3u);
    // Both flags are stored and announced, but no filter line follows, since the level in force
    // stays 3. "filter 2" comes when the region changes: that message follows the effective level
    // and not the stored one.
    PrefSetChatFilter(2);
    EXPECT_EQ(PrefGetChatFilter(), 3u);
    PrefSetHomeRegion(2);
    EXPECT_EQ(PrefGetChatFilter(), 2u);
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"filter 3", "flag 2=1", "flag 3=1", "filter 2"}));
}

// Keys ------------------------------------------------------------------------------

TEST_F(PrefTest, KeyTableGoesToTheFrameSystem) {
    uint32_t keys[PREF_KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    // The default is the constant tables' key map.
    EXPECT_EQ(memcmp(keys, ConstKeyGetDefaultMap(), sizeof(keys)), 0);
    EXPECT_EQ(keys[44], (uint32_t)OS_KEY_OTHER);
    keys[OS_KEY_D] = 140;
    PrefSetKeys(keys, PREF_KEYS);
    uint32_t frame[PREF_KEYS];
    // PrefSetKeys has already handed the table on; no call to PrefApplyInterface is needed for
    // that.
    FrameGetKeyRemapTable(PREF_KEYS, frame);
    EXPECT_EQ(memcmp(frame, keys, sizeof(keys)), 0);
    // The table has the right length but one entry out of range, so the content check is what
    // stops it. The patterns are regular expressions, hence the escaped brackets.
    keys[OS_KEY_D] = 298;
    EXPECT_DEATH(PrefSetKeys(keys, PREF_KEYS), "Assertion: IPrefIsKeyTableValid\\(keys\\)");
    EXPECT_DEATH(PrefSetKeys(keys, PREF_KEYS - 1), "Assertion: count == PREF_KEYS");
}

TEST_F(PrefTest, ApplyInterfaceHandsScaleFontSetAndKeys) {
    PrefSetEnumValue(PREF_ENUM_UI_SCALE, 1);
    uint32_t keys[PREF_KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[OS_KEY_L] = 150;
    PrefSetKeys(keys, PREF_KEYS);
    uint32_t identity[PREF_KEYS];
    for (uint32_t key = 0; key < PREF_KEYS; ++key)
        identity[key] = key;
    // PrefSetKeys passed the table on already, so the frame system's copy is overwritten with
    // identities. Finding 150 there afterwards can then only be the work of PrefApplyInterface.
    FrameSetKeyRemapTable(PREF_KEYS, identity);
    PrefApplyInterface();
    EXPECT_EQ(FrameGetUiScale(), 1);
    uint32_t frame[PREF_KEYS];
    FrameGetKeyRemapTable(PREF_KEYS, frame);
    EXPECT_EQ(frame[OS_KEY_L], 150u);
}

// Character block --------------------------------------------------------------------

std::string Block(std::initializer_list<int> bytes) {
    // Blocks contain zero bytes, so they are built byte by byte and their length is taken from the
    // string's size.
    std::string block;
    for (const int byte : bytes)
        block += (char)byte;
    return block;
}

TEST_F(PrefTest, CharacterBlockAppliesThroughTheSetters) {
    PrefSetFlag(16, 1); // the last character's choice, which the block leaves out
    TakeSeen();
    // Byte 1 is the version. Then come entries: kind 1 is a flag, with its number and one byte;
    // kind 2 is a value, with its number and four bytes, lowest first. So flag 13 = 1, value 34 =
    // 0x2a = 42 and flag 73 = 0, in 1 + 3 + 6 + 3 = 13 bytes.
    const std::string block = Block({1, 1, 13, 1, 2, 34, 0x2a, 0, 0, 0, 1, 73, 0});
    EXPECT_TRUE(PrefLoadCharacterBlock((uint32_t)block.size(), block.data()));
    EXPECT_EQ(PrefGetFlag(13), 1u);
    EXPECT_EQ(PrefGetFlag(16), 0u);
    EXPECT_EQ(PrefGetFlag(73), 0u);
    EXPECT_EQ(PrefGetValue(34), 42);
    // Character preferences that the block leaves out go back to their defaults first, which gives
    // the line for flag 16; the entries follow in block order.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"flag 16=0", "flag 13=1", "value 34=42", "flag 73=0"}));

    uint8_t built[PREF_CHARACTER_BLOCK_MAX_BYTES];
    const uint32_t bytes = PrefBuildCharacterBlock(built, sizeof(built));
    // More than the version byte must have been written, or the round trip below would prove
    // nothing.
    ASSERT_GT(bytes, 1u);
    // A buffer one byte short gives 0 and not a shortened block. The block built before is loaded
    // next, so it must still be intact in the same buffer.
    EXPECT_EQ(PrefBuildCharacterBlock(built, bytes - 1), 0u);
    PrefSetValue(34, 5);
    EXPECT_TRUE(PrefLoadCharacterBlock(bytes, built));
    EXPECT_EQ(PrefGetValue(34), 42);
}

TEST_F(PrefTest, MalformedCharacterBlocksChangeNothing) {
    struct Case {
        const char* name;
        std::string block;
    };
    // The cut cases lack the flag's byte and the value's fourth byte. Flag 22 and value 36 exist
    // but do not belong to a character, and 60 would be an allowed field of view, so the number
    // alone is refused. The last block is one byte over the maximum.
    const Case cases[] = {
        {"empty", ""},
        {"version", Block({2, 1, 13, 1})},
        {"unknown kind", Block({1, 3, 13, 1})},
        {"flag byte", Block({1, 1, 13, 2})},
        {"cut flag", Block({1, 1, 13})},
        {"cut value", Block({1, 2, 34, 1, 2, 3})},
        {"not a character flag", Block({1, 1, 22, 1})},
        {"not a character value", Block({1, 2, 36, 60, 0, 0, 0})},
        {"beyond the flags", Block({1, 1, 200, 1})},
        {"repeated", Block({1, 1, 13, 1, 1, 13, 0})},
        {"too long", Block({1}) + std::string(PREF_CHARACTER_BLOCK_MAX_BYTES, '\0')},
    };
    // A value that is neither the default nor in any block, so that a reset to defaults would show
    // up as well as an applied entry.
    PrefSetValue(34, 9);
    TakeSeen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestLogCapture log;
        EXPECT_FALSE(PrefLoadCharacterBlock((uint32_t)c.block.size(), c.block.data()));
        EXPECT_EQ(log.CountLines("does not decode"), 1u);
        EXPECT_EQ(PrefGetValue(34), 9);
        // In the repeated case the first entry is valid by itself, and still nothing is announced:
        // a block has to be checked to its end before the first setter is called.
        EXPECT_TRUE(TakeSeen().empty());
    }
}

// Hardware -------------------------------------------------------------------------------

TEST_F(PrefTest, HardwareDefaultsFollowVideoMemory) {
    struct Case {
        uint64_t memory;
        int32_t shadow, terrain, reflections, texture;
        uint32_t filtering, postProcess;
    };
    constexpr uint64_t MIB = 1024 * 1024;
    // Steps lie at 256, 512 and 1024 MiB, and each limit belongs to the step above it, as the pair
    // around 256 MiB shows. Texture runs the other way from the rest: 1 below the first step, 0
    // from there on.
    const Case cases[] = {
        {0, 1, 1, 0, 1, 0, 0},         {256 * MIB - 1, 1, 1, 0, 1, 0, 0}, {256 * MIB, 2, 2, 1, 0, 0, 0},
        {512 * MIB, 3, 3, 2, 0, 0, 1}, {1024 * MIB, 4, 3, 3, 0, 1, 1},    {UINT64_MAX, 4, 3, 3, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        PrefHardwareDefaults defaults = {};
        IPrefHardwareFromMemory(c.memory, &defaults);
        EXPECT_EQ(defaults.shadow, c.shadow);
        EXPECT_EQ(defaults.terrain, c.terrain);
        EXPECT_EQ(defaults.reflections, c.reflections);
        EXPECT_EQ(defaults.texture, c.texture);
        EXPECT_EQ(defaults.filtering, c.filtering);
        EXPECT_EQ(defaults.postProcess, c.postProcess);
    }
    // The settings are filled with 9, which no row above contains, so a field left alone would be
    // noticed. Without a device the shadow setting is that of the lowest step.
    PrefHardwareDefaults noDevice = {0, 9, 9, 9, 9, 9, 9};
    PrefGetHardwareDefaults(&noDevice);
    EXPECT_EQ(noDevice.shadow, 1);
}

} // namespace
