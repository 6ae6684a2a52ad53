#include <gtest/gtest.h>

#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"

#include "base/crypt/cptapi.h"
#include "base/os/osseam.h"
#include "base/os/osupdate.h"
#include "base/os/osupdateint.h"
#include "base/os/spawn.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <csignal>
#include <sys/resource.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Digest(const std::string& data) {
    std::vector<uint8_t> digest(OS_PATCH_DIGEST_BYTES);
    CryptHash(CRYPT_ALGORITHM_SHA256, digest.data(), data.size(), data.data());
    return digest;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// This process's arguments after its own name, as the kernel keeps them.
std::vector<std::string> OwnArguments() {
    const std::vector<std::string> all = Split(TestReadFile("/proc/self/cmdline"), '\0');
    return std::vector<std::string>(all.begin() + 1, all.end() - 1);
}

// What the launch procedure was asked to start.
struct Launch {
    std::string path;
    std::vector<std::string> argv;
};
std::vector<Launch> s_launches;
bool s_launchResult = true;

bool RecordLaunch(const char path[], const char* const argv[]) {
    Launch launch{path, {}};
    for (; *argv; ++argv)
        launch.argv.push_back(*argv);
    s_launches.push_back(launch);
    return s_launchResult;
}

class OsPatchTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = TestGetTempDir() + "/patch folder";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_program = m_folder + "/ks";
        TestWriteFile(m_program, "old program");
        s_launches.clear();
        s_launchResult = true;
        m_previous = IOsPatchSetLaunchProc(RecordLaunch);
    }
    void TearDown() override {
        IOsPatchSetLaunchProc(m_previous);
        // A launch that returned leaves the lock held; later tests start
        // programs that take it.
        IOsPatchUnlock();
    }

    std::string m_folder;
    std::string m_program;
    OsPatchLaunchProc m_previous = nullptr;
};

} // namespace

// The Media Center shell that an exit may open elsewhere does not exist
// here: the request is refused and said so.
TEST(OsMediaCenter, TheShellIsNotStartedHere) {
    CTestLogCapture log;
    EXPECT_FALSE(OsStartMediaCenterShell());
    EXPECT_EQ(std::vector<std::string>{"The Media Center shell is not available on this system"},
              log.TakeTexts());
}

TEST_F(OsPatchTest, WritesWholeFilesByReplacing) {
    const std::string path = m_folder + "/file";
    TestWriteFile(path, "earlier, longer content");
    chmod(path.c_str(), 0444);
    std::string data(65537, 'x');
    data[65536] = 'y';
    ASSERT_TRUE(OsPatch(TestWiden(path).c_str(), data.data(), data.size()));
    EXPECT_EQ(data, TestReadFile(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777);

    ASSERT_TRUE(OsPatch(TestWiden(path).c_str(), nullptr, 0));
    EXPECT_EQ("", TestReadFile(path));
    EXPECT_FALSE(OsPatch(TestWiden(m_folder + "/missing/file").c_str(), "x", 1));
    EXPECT_EQ((std::set<std::string>{"file", "ks"}), TestListFolder(m_folder));
}

TEST_F(OsPatchTest, ApplyWritesTheCheckedImageAsACopyAndStartsIt) {
    const std::string image = "new program image";
    ASSERT_TRUE(
        OsPatchApply(image.data(), image.size(), TestWiden(m_program).c_str(), Digest(image).data(), true));
    EXPECT_EQ(image, TestReadFile(m_program + ".tmp"));
    EXPECT_EQ("old program", TestReadFile(m_program));
    ASSERT_EQ(1u, s_launches.size());
    EXPECT_EQ(m_program + ".tmp", s_launches[0].path);
    std::vector<std::string> expected = OwnArguments();
    expected.insert(expected.begin(), m_program + ".tmp");
    expected.push_back("-image");
    EXPECT_EQ(expected, s_launches[0].argv);
}

TEST_F(OsPatchTest, ApplyRefusesAnImageThatDoesNotMatchItsDigest) {
    const std::string image = "new program image";
    std::vector<uint8_t> digest = Digest(image);
    digest[31] ^= 1;
    EXPECT_FALSE(OsPatchApply(image.data(), image.size(), TestWiden(m_program).c_str(), digest.data(), true));
    EXPECT_TRUE(s_launches.empty());
    EXPECT_EQ(std::set<std::string>{"ks"}, TestListFolder(m_folder));
    EXPECT_EQ("old program", TestReadFile(m_program));
}

TEST_F(OsPatchTest, ApplyWithoutImageStartsTheTargetOrTheProgram) {
    ASSERT_TRUE(OsPatchApply(nullptr, 0, TestWiden(m_program).c_str(), nullptr, false));
    ASSERT_TRUE(OsPatchApply(nullptr, 0, TestWiden(m_folder + "/missing").c_str(), nullptr, false));
    ASSERT_EQ(2u, s_launches.size());
    EXPECT_EQ(m_program, s_launches[0].path);
    EXPECT_EQ(OwnArguments().size() + 1, s_launches[0].argv.size());
    EXPECT_EQ(fs::read_symlink("/proc/self/exe").string(), s_launches[1].path);
    EXPECT_EQ(std::set<std::string>{"ks"}, TestListFolder(m_folder));
}

TEST_F(OsPatchTest, ApplyTakesANumberedNameWhenTheCopysNameIsTaken) {
    // A folder cannot be replaced by a file: the next name is used.
    fs::create_directories(m_program + ".tmp/inside");
    const std::string image = "image";
    ASSERT_TRUE(
        OsPatchApply(image.data(), image.size(), TestWiden(m_program).c_str(), Digest(image).data(), true));
    EXPECT_EQ(image, TestReadFile(m_program + ".000"));
    ASSERT_EQ(1u, s_launches.size());
    EXPECT_EQ(m_program + ".000", s_launches[0].path);
}

// Writes fail past the first 256 KiB of a file, as on a full disk. (The
// death test's report goes to a file too.)
void ApplyWithFilesLimited(const std::string& program, const std::string& image) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    OsPatchApply(image.data(), image.size(), TestWiden(program).c_str(), Digest(image).data(), true);
}

// A copy that cannot be written ends the program; a new image that cannot
// be started is marked bad for its digest, and this program runs on: the
// next start sees the mark and does not try that image again, while another
// image is tried.
TEST_F(OsPatchTest, ACopyThatCannotBeWrittenEndsAndOneThatCannotStartIsMarkedBad) {
    const std::string image(1 << 20, 'i');
    EXPECT_DEATH(ApplyWithFilesLimited(m_program, image),
                 "Assertion: Unable to write patch file '.*/patch folder/ks\\.tmp'");
    EXPECT_EQ(std::set<std::string>{"ks"}, TestListFolder(m_folder));
    s_launchResult = false;
    const std::u16string program = TestWiden(m_program);
    EXPECT_FALSE(OsPatchIsMarkedBad(program.c_str(), Digest(image).data()));
    {
        CTestLogCapture log;
        EXPECT_FALSE(OsPatchApply(image.data(), image.size(), program.c_str(), Digest(image).data(), true));
        EXPECT_EQ(1u, log.CountLines("cannot be started; its image is marked bad, this one runs on"))
            << log.Text();
    }
    EXPECT_TRUE(OsPatchIsMarkedBad(program.c_str(), Digest(image).data()));
    const std::string other(1000, 'o');
    EXPECT_FALSE(OsPatchIsMarkedBad(program.c_str(), Digest(other).data()));
    // The lock was given back: the next update may take it.
    EXPECT_FALSE(OsPatchApply(other.data(), other.size(), program.c_str(), Digest(other).data(), true));
    EXPECT_TRUE(OsPatchIsMarkedBad(program.c_str(), Digest(other).data()));
}

TEST_F(OsPatchTest, RemovesOnlyTheLeftoversOfUpdates) {
    static const char* const kLeftovers[] = {
        "ks.tmp", "ks.000", "ks.999", "ks.part-a1B2c3", "ks.tmp.part-xxxxxx", "ks.042.part-zzzzzz",
    };
    static const char* const kKept[] = {
        "ks.dat", "ks.tmpx", "ks.00", "ks.0000", "ks.part-abc", "ks.tmp.tmp", "kst.tmp", "ks.TMP", "ks.1x3",
    };
    for (const char* name : kLeftovers)
        TestWriteFile(m_folder + "/" + name, "x");
    for (const char* name : kKept)
        TestWriteFile(m_folder + "/" + name, "x");
    fs::create_directories(m_folder + "/ks.001");
    OsPatchRemoveLeftovers(TestWiden(m_program).c_str());
    std::set<std::string> expected(std::begin(kKept), std::end(kKept));
    expected.insert({"ks", "ks.001"});
    EXPECT_EQ(expected, TestListFolder(m_folder));
}

// The check compares with digests made elsewhere (the file server's
// manifest): the standard's vectors and one from an outside tool.
TEST(OsPatch, ImagesAreCheckedAgainstTheirSha256) {
    struct Case {
        std::string image;
        const char* hex;
    };
    const Case kCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(65536, 'x') + "y", "8eb0d57cc018f433102fb7415b365a68955d379b046a1b462005e8a71730ce4a"},
    };
    for (const Case& test : kCases) {
        std::vector<uint8_t> digest(OS_PATCH_DIGEST_BYTES);
        for (unsigned i = 0; i < OS_PATCH_DIGEST_BYTES; ++i)
            digest[i] = (uint8_t)std::stoul(std::string(test.hex + 2 * i, 2), nullptr, 16);
        EXPECT_TRUE(OsPatchCheckImage(test.image.data(), test.image.size(), digest.data())) << test.hex;
        // Any other digest, or any other byte, is refused.
        for (const unsigned byte : {0u, 17u, 31u}) {
            std::vector<uint8_t> wrong = digest;
            wrong[byte] ^= 0x80;
            EXPECT_FALSE(OsPatchCheckImage(test.image.data(), test.image.size(), wrong.data())) << test.hex;
        }
        if (!test.image.empty()) {
            std::string changed = test.image;
            changed[changed.size() / 2] ^= 1;
            EXPECT_FALSE(OsPatchCheckImage(changed.data(), changed.size(), digest.data())) << test.hex;
        }
    }
}

TEST(OsPatch, NamesTheTemporaryCopies) {
    char16_t path[16];
    ASSERT_TRUE(OsPatchGetTempPath(u"\\a\\ks", OS_PATCH_TMP_NAME, path, 16));
    EXPECT_EQ(u"\\a\\ks.tmp", std::u16string(path));
    ASSERT_TRUE(OsPatchGetTempPath(u"\\a\\ks", 7, path, 16));
    EXPECT_EQ(u"\\a\\ks.007", std::u16string(path));
    EXPECT_FALSE(OsPatchGetTempPath(u"\\a\\ks", 999, path, 9));
}

// The whole hand-over, with a real program that updates itself: A (the old
// program) writes the new image beside itself and starts it, B (the copy)
// writes itself over the program and starts it, C (the new program) cleans
// up. One process throughout: each start replaces the one before.
class OsPatchHandOverTest : public testing::Test {
protected:
    void SetUp() override {
        m_helper = TestReadFile(KS_PATCH_HELPER);
        ASSERT_FALSE(m_helper.empty());
        m_folder = TestGetTempDir() + "/game folder";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_program = m_folder + "/ks game";
        TestWriteFile(m_program, Version("001"));
        chmod(m_program.c_str(), 0755);
        m_log = TestGetTempDir() + "/patch.log";
        fs::remove(m_log);
        setenv("KS_PATCH_LOG", m_log.c_str(), 1);
    }

    std::string Version(const char version[]) const { return m_helper + "KSVER" + version; }

    // Runs the program with an image to apply; its exit code.
    int Run(const std::string& image, const std::vector<uint8_t>& digest) {
        const std::string imagePath = TestGetTempDir() + "/image";
        TestWriteFile(imagePath, image);
        setenv("KS_PATCH_IMAGE", imagePath.c_str(), 1);
        setenv("KS_PATCH_DIGEST", TestHex(digest).c_str(), 1);
        const char* const argv[] = {m_program.c_str(), "two words", "", "quote\" $HOME `x` \\", nullptr};
        int pid = 0;
        EXPECT_TRUE(OsSpawn(argv, &pid));
        return OsSpawnWait(pid);
    }

    // The log's lines, each split into version, path and arguments.
    std::vector<std::vector<std::string>> LogLines() const {
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : Split(TestReadFile(m_log), '\n')) {
            if (!line.empty())
                lines.push_back(Split(line, '\x1f'));
        }
        return lines;
    }

    std::vector<std::string> Line(const char version[], const std::string& path, bool image) const {
        std::vector<std::string> line = {version, path, "two words", "", "quote\" $HOME `x` \\"};
        if (image)
            line.push_back("-image");
        return line;
    }

    std::string m_helper;
    std::string m_folder;
    std::string m_program;
    std::string m_log;
};

TEST_F(OsPatchHandOverTest, NewImageReplacesTheProgramAndNothingStays) {
    const std::string second = Version("002");
    ASSERT_EQ(0, Run(second, Digest(second)));
    EXPECT_TRUE(second == TestReadFile(m_program));
    EXPECT_EQ(std::set<std::string>{"ks game"}, TestListFolder(m_folder));
    const auto lines = LogLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(Line("001", m_program, false), lines[0]);
    EXPECT_EQ(Line("002", m_program + ".tmp", true), lines[1]);
    EXPECT_EQ(Line("002", m_program, true), lines[2]);
    struct stat info;
    ASSERT_EQ(0, stat(m_program.c_str(), &info));
    EXPECT_EQ(0755u, info.st_mode & 07777);

    // And again from the updated program.
    fs::remove(m_log);
    const std::string third = Version("003");
    ASSERT_EQ(0, Run(third, Digest(third)));
    EXPECT_TRUE(third == TestReadFile(m_program));
    EXPECT_EQ(std::set<std::string>{"ks game"}, TestListFolder(m_folder));
    ASSERT_EQ(3u, LogLines().size());
    EXPECT_EQ("002", LogLines()[0][0]);
    EXPECT_EQ("003", LogLines()[2][0]);
}

TEST_F(OsPatchHandOverTest, ImageWithTheWrongDigestLeavesTheProgramAlone) {
    const std::string second = Version("002");
    EXPECT_EQ(3, Run(second, Digest(Version("999"))));
    EXPECT_TRUE(Version("001") == TestReadFile(m_program));
    EXPECT_EQ(std::set<std::string>{"ks game"}, TestListFolder(m_folder));
    const auto lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(Line("001", m_program, false), lines[0]);
    EXPECT_EQ(std::vector<std::string>{"refused"}, lines[1]);
}

// A file merely named like the temporary copy is no update. Started by the
// user, with or without the updater's argument, or even with the update lock
// handed over but another image named in it or the argument missing, it
// replaces nothing and runs as the program would. Only the copy that the
// updater started with its checked image replaces the program.
TEST_F(OsPatchHandOverTest, OnlyTheCopyTheUpdaterStartedReplacesTheProgram) {
    const std::string copy = m_program + ".tmp";
    const std::string second = Version("002");
    struct Case {
        const char* name;
        bool handOver;   // started holding the update lock
        bool imageArg;   // "-image" last
        bool rightImage; // the lock names the copy's own image
        bool replaces;
    };
    const Case kCases[] = {
        {"started by the user", false, false, false, false},
        {"started by the user with the updater's argument", false, true, true, false},
        {"handed over with another image named", true, true, false, false},
        {"handed over without the updater's argument", true, false, true, false},
        {"the updater's own hand-over", true, true, true, true},
    };
    unsetenv("KS_PATCH_IMAGE");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestWriteFile(m_program, Version("001"));
        TestWriteFile(copy, second);
        chmod(copy.c_str(), 0755);
        fs::remove(m_log);
        if (c.handOver) {
            ASSERT_TRUE(OsPatchLock());
            ASSERT_TRUE(IOsPatchWriteRecord(Digest(c.rightImage ? second : Version("999")).data()));
            IOsPatchSetLockInherited(true);
        }
        std::vector<const char*> argv = {copy.c_str(), "two words"};
        if (c.imageArg)
            argv.push_back("-image");
        argv.push_back(nullptr);
        int pid = 0;
        ASSERT_TRUE(OsSpawn(argv.data(), &pid));
        EXPECT_EQ(0, OsSpawnWait(pid));
        if (c.handOver) {
            IOsPatchSetLockInherited(false);
            IOsPatchUnlock();
        }

        std::vector<std::string> args = {"two words"};
        if (c.imageArg)
            args.push_back("-image");
        std::vector<std::string> first = {"002", copy};
        first.insert(first.end(), args.begin(), args.end());
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(first, lines[0]);
        if (c.replaces) {
            EXPECT_TRUE(second == TestReadFile(m_program));
            EXPECT_EQ(std::set<std::string>{"ks game"}, TestListFolder(m_folder));
            ASSERT_EQ(2u, lines.size());
            EXPECT_EQ("002", lines[1][0]);
            EXPECT_EQ(m_program, lines[1][1]);
        } else {
            EXPECT_TRUE(Version("001") == TestReadFile(m_program));
            EXPECT_EQ((std::set<std::string>{"ks game", "ks game.tmp"}), TestListFolder(m_folder));
            EXPECT_EQ(1u, lines.size());
        }
    }
}

// Without a folder for the update lock nothing is updated and nothing ends:
// the update is refused, and a start runs on as it is.
TEST_F(OsPatchTest, WithoutTheUpdateLockNothingIsUpdated) {
    {
        const CTestSavedEnv runtime("XDG_RUNTIME_DIR");
        setenv("XDG_RUNTIME_DIR", (m_folder + "/no such folder").c_str(), 1);
        const std::string image = "new program image";
        EXPECT_FALSE(OsPatchApply(image.data(), image.size(), TestWiden(m_program).c_str(),
                                  Digest(image).data(), true));
        EXPECT_EQ(1, OsPatchRun());
    }
    EXPECT_TRUE(s_launches.empty());
    EXPECT_EQ(std::set<std::string>{"ks"}, TestListFolder(m_folder));
}
