/*
 * Checks the registry calls against the text files that back them, one registry.txt in a folder
 * for each root. The fixture points both roots at folders of the test's own and empties them.
 * Tests then go in through key handles and look at the file, or write the file by hand and look
 * through the handles, so that both the format and the calls are pinned down. Later tests cover
 * what must not harm a store: damaged or oversized files, two processes writing at once, and
 * pipes, folders or links lying in the way of the file.
 */
#include <gtest/gtest.h>

#include "base/os/osreg.h"
#include "tests/support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char16_t kInstallKey[] = u"Software\\Quillbex\\Kestrune";

// Both roots live in the test's own folder.
class OsRegTest : public testing::Test {
protected:
    // XDG_CONFIG_HOME has to be set before any of these tests runs, since a std::string cannot be
    // built from the null that getenv returns for a missing variable.
    void SetUp() override {
        m_machineDir = TestGetTempDir() + "/machine";
        // Set again for each test, which also undoes the unusable folder that
        // UnwritableRootRefusesChanges leaves in the variable.
        setenv("KS_REG_LOCAL_MACHINE_DIR", m_machineDir.c_str(), 1);
        m_userDir = std::string(getenv("XDG_CONFIG_HOME")) + "/Kestrune";
        // Tests of one process share the folders: each starts from empty stores.
        std::filesystem::remove_all(m_machineDir);
        std::filesystem::remove_all(m_userDir);
    }

    std::string UserFile() const { return m_userDir + "/registry.txt"; }

    // Goes round the registry calls, so a test can supply content that they would not write
    // themselves.
    void WriteUserFile(const std::string& text) { TestWriteFile(UserFile(), text); }

    // Returns just the text, so a missing value and a stored empty one look alike; tests that care
    // check the result of OsRegQueryString. The marker in the first place shows up if the call
    // leaves the buffer alone. chars must not exceed the 260 units of the buffer.
    static std::u16string QueryString(HOsRegKey key, const char16_t value[], unsigned chars = 260) {
        char16_t buffer[260];
        buffer[0] = u'?';
        OsRegQueryString(key, value, chars, buffer);
        return buffer;
    }

    std::string m_machineDir;
    std::string m_userDir;
};

} // namespace

TEST_F(OsRegTest, CreateSetAndQuery) {
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(OsRegSetString(key, u"Path", u"/home/player/Kestrune"));
    EXPECT_TRUE(OsRegSetDword(key, u"Territory", 2));
    EXPECT_TRUE(OsRegSetString(key, u"Chapter 3", u"1"));
    // A value keeps its place and takes the new type and data.
    EXPECT_TRUE(OsRegSetString(key, u"TERRITORY", u"two"));
    EXPECT_TRUE(OsRegSetDword(key, u"territory", 3));
    OsRegCloseKey(key);

    // Names and paths compare without regard to case; separators are forgiving.
    const HOsRegKey again =
        OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"\\software\\QUILLBEX\\\\kestrune\\", OS_REG_ACCESS_READ);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(u"/home/player/Kestrune", QueryString(again, u"path"));
    uint32_t territory = 0;
    EXPECT_TRUE(OsRegQueryDword(again, u"Territory", &territory));
    EXPECT_EQ(3u, territory);
    OsRegCloseKey(again);

    // The ancestors exist as keys; other roots and paths do not.
    const HOsRegKey parent =
        OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Quillbex", OS_REG_ACCESS_READ);
    EXPECT_NE(nullptr, parent);
    OsRegCloseKey(parent);
    EXPECT_EQ(nullptr, OsRegOpenKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey, OS_REG_ACCESS_READ));
    // Quill is the beginning of Quillbex but no key of its own: path parts match whole or not at
    // all.
    EXPECT_EQ(nullptr, OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Quill", OS_REG_ACCESS_READ));

    // Each parent has a section of its own ahead of its child's. Territory was set as 2, then as
    // text, then as 3, under three spellings, yet it stays one line in second place with its first
    // spelling, and the number is written as eight hex digits.
    EXPECT_EQ("; Kestrune registry store: [key path], then name=type:value per value.\n"
              "\n[Software]\n"
              "\n[Software\\Quillbex]\n"
              "\n[Software\\Quillbex\\Kestrune]\n"
              "Path=sz:/home/player/Kestrune\n"
              "Territory=dword:00000003\n"
              "Chapter 3=sz:1\n",
              TestReadFile(UserFile()));
}

TEST_F(OsRegTest, TextOfAnyKindSurvives) {
    // The name, the value and the key path below hold the characters the file uses for its own
    // structure: brackets, equals sign, semicolon, percent sign and line ends. Written raw they
    // would break the line or the section apart.
    static const char16_t kName[] = u"na=me[;]%\n\u00e9";
    // The %41 must come back as these three characters. If the percent sign were not escaped on
    // writing, reading would turn it into the letter A.
    static const char16_t kValue[] = u"line\r\nnext %41 \u4e00\U0001F600 [x]=y;";
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"A]b\\[c%", OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(OsRegSetString(key, kName, kValue));
    // An empty name is a valid value name, distinct from a missing one.
    EXPECT_TRUE(OsRegSetString(key, u"", u"default"));
    EXPECT_TRUE(OsRegSetString(key, u"empty", u""));
    OsRegCloseKey(key);

    const HOsRegKey again = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"a]B\\[C%", OS_REG_ACCESS_READ);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(kValue, QueryString(again, kName));
    EXPECT_EQ(u"default", QueryString(again, u""));
    EXPECT_EQ(u"", QueryString(again, u"empty"));
    char16_t empty[4] = {u'?'};
    // The true result is what tells a stored empty text from a missing value.
    EXPECT_TRUE(OsRegQueryString(again, u"empty", 4, empty));
    EXPECT_EQ(0, empty[0]);
    OsRegCloseKey(again);
}

TEST_F(OsRegTest, QueryEdgeCases) {
    // Written by hand with CRLF line ends, which must not become part of the values, and with
    // types that the calls here never write.
    WriteUserFile("[Software\\Quillbex\\Kestrune]\r\n"
                  "Number=dword:0000002A\r\n"
                  "Expand=expand_sz:%25HOME%25/x\r\n"
                  "Blob=hex:00ff\r\n"
                  "Long=sz:abcdefgh\r\n"
                  "Wide=sz:a\xF0\x9F\x98\x80z\r\n");
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_READ);
    ASSERT_NE(nullptr, key);

    // chars is the buffer size with the terminator counted in. found stays true when the text had
    // to be cut.
    struct Case {
        const char16_t* value;
        unsigned chars;
        const char16_t* text;
        bool found;
    };
    // Wide is four units: a, a surrogate pair, z. With chars 3 there is room for two units, but
    // the second would be half of the pair, so only the a is kept. With 4 the pair fits whole, and
    // with 5 the z does too.
    static const Case kCases[] = {
        {u"Number", 260, u"", false}, // a number is no text
        {u"Expand", 260, u"", false}, // nor is expandable text
        {u"Blob", 260, u"", false},
        {u"Missing", 260, u"", false},
        {u"Long", 260, u"abcdefgh", true},
        {u"Long", 4, u"abc", true}, // cut to chars - 1
        {u"Long", 1, u"", true},
        {u"Wide", 3, u"a", true}, // a pair is never split
        {u"Wide", 4, u"a\U0001F600", true},
        {u"Wide", 5, u"a\U0001F600z", true},
    };
    for (const Case& c : kCases) {
        char16_t buffer[260];
        // The marker proves that a failed query also writes an empty string, rather than leaving
        // old content for the caller.
        buffer[0] = u'?';
        EXPECT_EQ(c.found, OsRegQueryString(key, c.value, c.chars, buffer)) << (int)c.chars;
        EXPECT_EQ(std::u16string(c.text), buffer) << (int)c.chars;
    }

    uint32_t number = 7;
    EXPECT_TRUE(OsRegQueryDword(key, u"number", &number));
    EXPECT_EQ(42u, number);
    // Preset to a value that is not 0, to show that a failed query clears the result.
    number = 7;
    EXPECT_FALSE(OsRegQueryDword(key, u"Long", &number));
    EXPECT_EQ(0u, number);
    OsRegCloseKey(key);

    // A null key reads as empty and takes no change.
    EXPECT_EQ(u"", QueryString(nullptr, u"Long"));
    number = 7;
    EXPECT_FALSE(OsRegQueryDword(nullptr, u"Number", &number));
    EXPECT_EQ(0u, number);
    EXPECT_FALSE(OsRegSetString(nullptr, u"a", u"b"));
    EXPECT_FALSE(OsRegSetDword(nullptr, u"a", 1));
    EXPECT_FALSE(OsRegDeleteValue(nullptr, u"a"));
    OsRegCloseKey(nullptr);
}

TEST_F(OsRegTest, AccessAndDeletedKeys) {
    HOsRegKey writer = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Test", OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(OsRegSetDword(writer, u"v", 1));
    // Three handles to one key, each with its own access rights: what a handle may do depends on
    // how it was opened, not on the key.
    const HOsRegKey reader = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Test", OS_REG_ACCESS_READ);
    EXPECT_FALSE(OsRegSetDword(reader, u"v", 2));
    EXPECT_FALSE(OsRegDeleteValue(reader, u"v"));
    const HOsRegKey writeOnly =
        OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Test", OS_REG_ACCESS_WRITE);
    uint32_t v = 0;
    EXPECT_FALSE(OsRegQueryDword(writeOnly, u"v", &v));
    EXPECT_TRUE(OsRegQueryDword(reader, u"v", &v));
    // Still 1, so the refused set and delete through the reader changed nothing.
    EXPECT_EQ(1u, v);

    EXPECT_TRUE(OsRegDeleteValue(writer, u"V"));
    EXPECT_FALSE(OsRegDeleteValue(writer, u"V"));
    // The reader was opened before the deletion and sees it without being reopened.
    EXPECT_FALSE(OsRegQueryDword(reader, u"v", &v));

    // A key deleted behind an open handle takes no more values.
    EXPECT_TRUE(OsRegDeleteKey(OS_REG_ROOT_CURRENT_USER, u"software\\test"));
    // Setting a value must fail here and not bring the deleted key back, as the open below
    // confirms.
    EXPECT_FALSE(OsRegSetDword(writer, u"v", 3));
    EXPECT_EQ(nullptr, OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"Software\\Test", OS_REG_ACCESS_READ));
    OsRegCloseKey(writer);
    OsRegCloseKey(reader);
    OsRegCloseKey(writeOnly);
}

TEST_F(OsRegTest, DeleteKeyIsSingleLevel) {
    OsRegCloseKey(
        OsRegCreateKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\Quillbex\\Kestrune", OS_REG_ACCESS_ALL));
    // Creating a key is enough to write the file, even with no value set.
    EXPECT_TRUE(std::filesystem::exists(m_machineDir + "/registry.txt"));

    // A key with subkeys stays, and so do its subkeys.
    EXPECT_FALSE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\Quillbex"));
    const HOsRegKey kept = OsRegOpenKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey, OS_REG_ACCESS_READ);
    EXPECT_NE(nullptr, kept);
    OsRegCloseKey(kept);

    // Keys have to be removed from the leaf upwards. The second attempt fails because the key is
    // already gone, and only then is its parent free of subkeys.
    EXPECT_TRUE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey));
    EXPECT_FALSE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey));
    EXPECT_TRUE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\Quillbex"));
    // A sibling whose name starts alike is no subkey; the root never goes.
    OsRegCloseKey(OsRegCreateKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\QuillbexOther", OS_REG_ACCESS_ALL));
    EXPECT_FALSE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software"));
    EXPECT_TRUE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\QuillbexOther"));
    EXPECT_TRUE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software"));
    EXPECT_FALSE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, u""));
    // The empty path names the root, which opens even after all its keys were deleted.
    const HOsRegKey root = OsRegOpenKey(OS_REG_ROOT_LOCAL_MACHINE, u"", OS_REG_ACCESS_READ);
    EXPECT_NE(nullptr, root);
    OsRegCloseKey(root);
}

TEST_F(OsRegTest, RegGetStringPrefersTheLocalMachine) {
    char16_t dest[64];
    // The program name is looked up as a key below Software. With no such key under either root,
    // the result is an empty string.
    RegGetString(u"DirectSong", u"MusicPath", dest, 64);
    EXPECT_EQ(u"", std::u16string(dest));

    HOsRegKey user = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"Software\\DirectSong", OS_REG_ACCESS_ALL);
    OsRegSetString(user, u"MusicPath", u"/user/music");
    OsRegCloseKey(user);
    RegGetString(u"DirectSong", u"MusicPath", dest, 64);
    EXPECT_EQ(u"/user/music", std::u16string(dest));

    // The machine's key exists without the value: no look under the user.
    HOsRegKey machine = OsRegCreateKey(OS_REG_ROOT_LOCAL_MACHINE, u"Software\\DirectSong", OS_REG_ACCESS_ALL);
    // What decides is whether the machine's key exists, not whether it has the value, so the
    // user's path found a moment ago is now hidden.
    RegGetString(u"DirectSong", u"MusicPath", dest, 64);
    EXPECT_EQ(u"", std::u16string(dest));
    OsRegSetString(machine, u"MusicPath", u"/machine/music");
    OsRegCloseKey(machine);
    // Eight units hold seven characters and the terminator, so /machine/music is cut to /machin.
    RegGetString(u"directsong", u"musicpath", dest, 8);
    EXPECT_EQ(u"/machin", std::u16string(dest));
}

TEST_F(OsRegTest, UnwritableRootRefusesChanges) {
    // A folder that cannot be made: a file stands where it would go.
    const std::string blocker = TestGetTempDir() + "/blocker";
    // No folder can be made below a regular file, whoever runs the test. Permission bits would not
    // stop root.
    TestWriteFile(blocker, "x");
    setenv("KS_REG_LOCAL_MACHINE_DIR", (blocker + "/machine").c_str(), 1);
    EXPECT_EQ(nullptr, OsRegCreateKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey, OS_REG_ACCESS_ALL));
    EXPECT_EQ(nullptr, OsRegOpenKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey, OS_REG_ACCESS_READ));
    EXPECT_FALSE(OsRegDeleteKey(OS_REG_ROOT_LOCAL_MACHINE, kInstallKey));
}

TEST_F(OsRegTest, DamagedFilesReadDefensively) {
    // The second header differs from the first only in case, so it continues the same key and its
    // good replaces the earlier Good. Lost follows a broken header and must not fall into the key
    // before it. %G1 is no hex escape, %00 would end the text early, and dword:1 has too few
    // digits.
    WriteUserFile(std::string("garbage before any key=sz:x\n"
                              "[Software\\Quillbex\\Kestrune]\n"
                              "Good=sz:yes\n"
                              "NoType=yes\n"
                              "BadType=float:1\n"
                              "BadEscape=sz:%G1\n"
                              "Nul=sz:a%00b\n"
                              "Short=dword:1\n"
                              "[unclosed\n"
                              "Lost=sz:x\n"
                              "[software\\quillbex\\KESTRUNE]\n"
                              "good=sz:later\n"
                              "Tail=sz:no newline"));
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(u"later", QueryString(key, u"Good"));
    // The last line counts although no line end follows it.
    EXPECT_EQ(u"no newline", QueryString(key, u"Tail"));
    for (const char16_t* name : {u"NoType", u"BadType", u"BadEscape", u"Nul", u"Short", u"Lost"})
        EXPECT_EQ(u"", QueryString(key, name));
    uint32_t number;
    EXPECT_FALSE(OsRegQueryDword(key, u"Short", &number));

    // A rewrite keeps what was readable.
    EXPECT_TRUE(OsRegSetDword(key, u"Added", 5));
    EXPECT_EQ(u"later", QueryString(key, u"Good"));
    EXPECT_EQ(u"no newline", QueryString(key, u"Tail"));
    OsRegCloseKey(key);
}

TEST_F(OsRegTest, AStoreBeyondItsLimitsIsNotRewritten) {
    std::string text;
    // More keys than a store may hold. One of them can still be opened, but creating a key and
    // setting a value both fail.
    for (int i = 0; i < 5000; ++i)
        text += "[k" + std::to_string(i) + "]\n";
    WriteUserFile(text);
    EXPECT_EQ(nullptr, OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"new", OS_REG_ACCESS_ALL));
    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"k1", OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_FALSE(OsRegSetDword(key, u"v", 1));
    OsRegCloseKey(key);
    // Compared byte for byte, so even a rewrite with the same meaning would be noticed.
    EXPECT_EQ(text, TestReadFile(UserFile()));

    // Nor is one too large to read.
    WriteUserFile(std::string(2 << 20, ';'));
    EXPECT_EQ(nullptr, OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"new", OS_REG_ACCESS_ALL));
    // Unlike the store with too many keys, a file of this size (2 MiB) does not even open for
    // reading.
    EXPECT_EQ(nullptr, OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, u"k1", OS_REG_ACCESS_READ));
    EXPECT_EQ(size_t(2 << 20), TestReadFile(UserFile()).size());
}

// Two processes change the same store at once; each change rereads the file
// under the lock, so neither loses the other's values.
TEST_F(OsRegTest, ConcurrentWritersLoseNothing) {
    constexpr int kValues = 120;
    // Created before the fork, so both children find the key and just have to open it.
    OsRegCloseKey(OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_ALL));
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = fork();
        ASSERT_GE(children[writer], 0);
        // The parent goes on to start the next child. A child runs the code below and ends in
        // _exit, so it never forks children of its own.
        if (children[writer])
            continue;
        // The child: its own handle, its own names.
        const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_ALL);
        bool ok = key != nullptr;
        for (int i = 0; ok && i < kValues; ++i) {
            // Digit and letter together make each name unique: writer 1 with i = 57 sets B7f to
            // 1057. The check after the wait builds the names the same way, so the two must change
            // together.
            const std::u16string name = (writer ? u"B" : u"A") +
                                        std::u16string(1, (char16_t)(u'0' + i % 10)) +
                                        std::u16string(1, (char16_t)(u'a' + i / 10));
            ok = OsRegSetDword(key, name.c_str(), (uint32_t)(writer * 1000 + i));
        }
        // The child reports through its exit code, as a failed expectation would be recorded only
        // in its own copy of the test state. _exit also skips flushing output buffers copied from
        // the parent.
        _exit(ok ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both children must have ended before the store is checked. WEXITSTATUS has a meaning
        // only when WIFEXITED is true, so a child killed by a signal fails as well.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_READ);
    ASSERT_NE(nullptr, key);
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kValues; ++i) {
            const std::u16string name = (writer ? u"B" : u"A") +
                                        std::u16string(1, (char16_t)(u'0' + i % 10)) +
                                        std::u16string(1, (char16_t)(u'a' + i / 10));
            uint32_t value = 0;
            EXPECT_TRUE(OsRegQueryDword(key, name.c_str(), &value)) << writer << " " << i;
            EXPECT_EQ((uint32_t)(writer * 1000 + i), value);
        }
    }
    OsRegCloseKey(key);
    // Each save goes through a replacement file; none may be left beside the store.
    EXPECT_TRUE(TestFindReplacements(UserFile()).empty());
}

// What is no regular file in the store's place (a named pipe that no one
// writes, a folder) reads as a damaged store: at once, never waiting for a
// writer. The child's alarm turns a hang into a failure.
TEST_F(OsRegTest, SpecialFileInTheStoresPlaceFailsAtOnce) {
    std::filesystem::create_directories(m_userDir);
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        // Clears the pipe of the first round so that the folder can take its name.
        std::filesystem::remove_all(UserFile());
        ASSERT_TRUE(fifo ? TestMakeFifo(UserFile()) : std::filesystem::create_directory(UserFile()));
        // Runs in a child process of its own. Opening a pipe for reading normally blocks until
        // someone opens it for writing, and neither call may do that.
        EXPECT_EXIT(
            {
                alarm(5);
                const HOsRegKey key = OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_READ);
                const HOsRegKey made = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, u"new", OS_REG_ACCESS_ALL);
                _exit(!key && !made ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    std::filesystem::remove_all(UserFile());
}

// A link laid in the store's folder at the name its replacement once always
// took is never written through: the file it names keeps its content.
TEST_F(OsRegTest, SavingNeverFollowsALinkBesideTheStore) {
    std::filesystem::create_directories(m_userDir);
    const std::string victim = TestGetTempDir() + "/victim.txt";
    ASSERT_TRUE(TestWriteFile(victim, "keep"));
    ASSERT_TRUE(TestMakeLink(victim, m_userDir + "/registry.tmp"));
    const HOsRegKey key = OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, kInstallKey, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(OsRegSetDword(key, u"Chapter", 3));
    OsRegCloseKey(key);
    EXPECT_EQ("keep", TestReadFile(victim));
    // Proves that the save really took place; otherwise the untouched victim would show nothing.
    EXPECT_NE(std::string::npos, TestReadFile(UserFile()).find("Chapter=dword:00000003"));
    EXPECT_TRUE(TestFindReplacements(UserFile()).empty());
}

// A null key alone is tolerated, as QueryEdgeCases shows, but a null name, text or result pointer
// and a size of zero stop the program. Most calls here pass a null key as well, so these checks
// must come before the key is found to be null.
TEST(OsRegDeathTest, NullArguments) {
    char16_t dest[8];
    uint32_t number;
    EXPECT_DEATH(OsRegOpenKey(OS_REG_ROOT_CURRENT_USER, nullptr, OS_REG_ACCESS_READ), "Assertion: keyName");
    EXPECT_DEATH(OsRegCreateKey(OS_REG_ROOT_CURRENT_USER, nullptr, OS_REG_ACCESS_ALL), "Assertion: keyName");
    EXPECT_DEATH(OsRegDeleteKey(OS_REG_ROOT_CURRENT_USER, nullptr), "Assertion: keyName");
    EXPECT_DEATH(OsRegDeleteValue(nullptr, nullptr), "Assertion: value");
    EXPECT_DEATH(OsRegQueryString(nullptr, u"v", 0, dest), "Assertion: chars");
    EXPECT_DEATH(OsRegQueryString(nullptr, u"v", 8, nullptr), "Assertion: string");
    EXPECT_DEATH(OsRegQueryDword(nullptr, u"v", nullptr), "Assertion: result");
    EXPECT_DEATH(OsRegSetString(nullptr, u"v", nullptr), "Assertion: string");
    EXPECT_DEATH(OsRegSetDword(nullptr, nullptr, 1), "Assertion: value");
    EXPECT_DEATH(RegGetString(nullptr, u"v", dest, 8), "Assertion: programName");
    EXPECT_DEATH(RegGetString(u"p", nullptr, dest, 8), "Assertion: valueName");
    EXPECT_DEATH(RegGetString(u"p", u"v", nullptr, 8), "Assertion: dest");
    EXPECT_DEATH(RegGetString(u"p", u"v", dest, 0), "Assertion: chars");
    (void)number;
}
