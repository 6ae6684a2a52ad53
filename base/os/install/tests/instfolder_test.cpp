// The install texts, the install folder's test and check, and the proposal.

#include <gtest/gtest.h>

#include "base/os/install/instfolder.h"
#include "base/os/install/instfolderint.h"
#include "base/os/install/instrint.h"
#include "base/os/install/tests/insttest.h"
#include "base/os/osreg.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace insttest;

namespace {

const char16_t kInstallKey[] = u"Software\\Quillbex\\Kestrune";

class InstallFolder : public InstallTest {};

void Record(uint32_t root, const char16_t path[]) {
    const HOsRegKey key = OsRegCreateKey(root, kInstallKey, OS_REG_ACCESS_ALL);
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(OsRegSetString(key, u"Path", path));
    OsRegCloseKey(key);
}

void SetTextsAgain() {
    const uint8_t id[INSTALL_INSTANCE_ID_BYTES] = {};
    InstallSetRegistryFolder(kTexts, id);
}

std::u16string Proposal(const char16_t program[]) {
    char16_t folder[OS_MAX_PATH];
    IInstallGetDefaultFolderFor(program, OS_MAX_PATH, folder);
    return folder;
}

} // namespace

TEST_F(InstallFolder, TextsAreKeptAndTheProductNameWidened) {
    EXPECT_STREQ("Install to:", InstallGetString(INSTALL_TEXT_FOLDER_LABEL));
    EXPECT_STREQ("", InstallGetString(8));
    char16_t wide[8];
    InstallGetString(INSTALL_TEXT_CANCEL, wide, 4);
    EXPECT_EQ(std::u16string(u"Can"), wide);
    EXPECT_EQ(std::u16string(u"Kestrune Test"), IInStrGetLocalizedGameName());
    EXPECT_DEATH(InstallGetString(15), "Assertion: index < arrsize\\(s_installStrings\\)");
    EXPECT_DEATH(SetTextsAgain(), "Assertion: !s_registryFolder\\[0\\]");
}

TEST_F(InstallFolder, TheRecordedPathIsReadUnderTheUserFirst) {
    char16_t path[OS_MAX_PATH];
    InstallGetPath(OS_MAX_PATH, path);
    EXPECT_EQ(std::u16string(), path);
    Record(OS_REG_ROOT_LOCAL_MACHINE, u"/machine/Kestrune/Kestrune");
    InstallGetPath(OS_MAX_PATH, path);
    EXPECT_EQ(std::u16string(u"\\machine\\Kestrune\\Kestrune"), path);
    Record(OS_REG_ROOT_CURRENT_USER, u"/user/../player/Kestrune");
    InstallGetPath(OS_MAX_PATH, path);
    EXPECT_EQ(std::u16string(u"\\player\\Kestrune"), path);
}

TEST_F(InstallFolder, TheTestMakesTheFolderAndItsRemovalLeavesNothing) {
    char16_t path[OS_MAX_PATH] = u"";
    char16_t created[OS_MAX_PATH] = u"?";
    EXPECT_EQ(ENOENT, InstallTestFolder(OS_MAX_PATH, path, created));
    EXPECT_EQ(std::u16string(), created);
    StrCopy(path, u"C:\\Games", OS_MAX_PATH);
    EXPECT_NE(0, InstallTestFolder(OS_MAX_PATH, path, created));

    // A new chain: the full path back, the topmost new folder, no test file.
    const std::u16string target = TestWidePath(m_root + "/a/b/c");
    StrCopy(path, (TestWidePath(m_root) + u"\\a\\.\\b/c\\").c_str(), OS_MAX_PATH);
    ASSERT_EQ(0, InstallTestFolder(OS_MAX_PATH, path, created));
    EXPECT_EQ(target, path);
    EXPECT_EQ(TestWidePath(m_root + "/a"), created);
    EXPECT_EQ((std::vector<std::string>{"a", "a/b", "a/b/c"}), Listing(m_root));
    InstallRemoveTestFolder(path, created);
    EXPECT_TRUE(Listing(m_root).empty());

    // An existing folder was made by nobody: it stays.
    std::filesystem::create_directories(m_root + "/keep");
    StrCopy(path, TestWidePath(m_root + "/keep").c_str(), OS_MAX_PATH);
    ASSERT_EQ(0, InstallTestFolder(OS_MAX_PATH, path, created));
    EXPECT_EQ(std::u16string(), created);
    InstallRemoveTestFolder(path, created);
    EXPECT_EQ((std::vector<std::string>{"keep"}), Listing(m_root));

    // Someone's file of the test file's name is neither truncated nor deleted.
    ASSERT_TRUE(TestWriteFile(m_root + "/keep/_temp$.dat", "mine"));
    EXPECT_EQ(EEXIST, InstallTestFolder(OS_MAX_PATH, path, created));
    EXPECT_EQ("mine", TestReadFile(m_root + "/keep/_temp$.dat"));

    // A file in the way: the error, and nothing removed.
    ASSERT_TRUE(TestWriteFile(m_root + "/file", ""));
    StrCopy(path, TestWidePath(m_root + "/file/sub").c_str(), OS_MAX_PATH);
    EXPECT_EQ(ENOTDIR, InstallTestFolder(OS_MAX_PATH, path, created));
    InstallRemoveTestFolder(path, created);
    EXPECT_EQ((std::vector<std::string>{"file", "keep", "keep/_temp$.dat"}), Listing(m_root));
}

TEST_F(InstallFolder, TheCheckWantsRoomAndSaysWhy) {
    struct Case {
        const char* leaf; // below the test's folder; null for an empty path
        uint64_t freeBytes;
        const char* message; // empty when the folder is accepted
    };
    const Case cases[] = {
        {"new/Kestrune", 3'600'000'000ull, ""},
        {"new/Kestrune", 3'599'999'999ull, "Needs 3600 MB, has 3599 MB."},
        {"new/Kestrune", 0, "Needs 3600 MB, has 0 MB."},
        {"", 5'000'000'000ull, ""},
        {nullptr, 5'000'000'000ull, "Install folder No such file or directory (2)"},
    };
    for (const Case& test : cases) {
        Boxes().clear();
        s_freeBytes = test.freeBytes;
        const std::string folder = test.leaf ? m_root + (test.leaf[0] ? "/" : "") + test.leaf : "";
        char16_t path[OS_MAX_PATH];
        StrCopy(path, TestWidePath(folder).c_str(), OS_MAX_PATH);
        const bool accepted = InstallCheckFolder(0, OS_MAX_PATH, path);
        EXPECT_EQ(!test.message[0], accepted) << folder;
        if (accepted) {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(TestWidePath(folder), path);
        } else {
            ASSERT_EQ(1u, Boxes().size());
            EXPECT_EQ(test.message, Boxes()[0].text);
            EXPECT_EQ("Install folder", Boxes()[0].caption);
        }
        // What the check made is gone again.
        EXPECT_TRUE(Listing(m_root).empty()) << folder;
    }
}

TEST_F(InstallFolder, AFolderTheUserCannotWriteIsRefused) {
    std::string folder;
    if (geteuid()) {
        std::filesystem::create_directories(m_root + "/locked");
        ASSERT_EQ(0, chmod((m_root + "/locked").c_str(), 0555));
        folder = m_root + "/locked";
    } else {
        // Permissions do not stop the superuser; sysfs refuses new files.
        if (!std::filesystem::is_directory("/sys/kernel"))
            GTEST_SKIP() << "no folder refuses the superuser here";
        folder = "/sys/kernel";
    }
    char16_t path[OS_MAX_PATH];
    StrCopy(path, TestWidePath(folder).c_str(), OS_MAX_PATH);
    EXPECT_FALSE(InstallCheckFolder(0, OS_MAX_PATH, path));
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ("Cannot use the folder: Permission denied (13)", Boxes()[0].text);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    if (geteuid())
        chmod((m_root + "/locked").c_str(), 0755);
}

TEST_F(InstallFolder, FoldersThatExistedStayWhenTheCheckCleansUp) {
    // The user's own empty folders above the new one are not the check's.
    std::filesystem::create_directories(m_root + "/empty");
    s_freeBytes = 1;
    char16_t path[OS_MAX_PATH];
    StrCopy(path, TestWidePath(m_root + "/empty/new/Kestrune").c_str(), OS_MAX_PATH);
    EXPECT_FALSE(InstallCheckFolder(0, OS_MAX_PATH, path));
    EXPECT_EQ((std::vector<std::string>{"empty"}), Listing(m_root));
}

TEST_F(InstallFolder, TheProposalFollowsTheRecordTheProgramAndTheXdgFolders) {
    const std::string data = m_root + "/data";
    const std::string docs = m_root + "/docs";
    const std::string home = m_root + "/home";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(home);
    ASSERT_TRUE(TestWriteFile(m_root + "/blocker", ""));
    SetEnv("HOME", home);
    SetEnv("XDG_DATA_HOME", data);
    SetEnv("XDG_DOCUMENTS_DIR", docs);
    const char16_t setup[] = u"/media/disc/KsSetup";

    // The programs folder first; the trial leaves nothing behind.
    EXPECT_EQ(TestWidePath(data + "/games/Kestrune Test"), Proposal(setup));
    EXPECT_EQ((std::vector<std::string>{"blocker", "data", "home"}), Listing(m_root));
    EXPECT_EQ(TestWidePath(data + "/games/Kestrune Test"), Proposal(u"/media/disc/KsSetupFull"));

    // The documents folder when the programs folder cannot be made.
    ASSERT_TRUE(TestWriteFile(data + "/games", ""));
    EXPECT_EQ(TestWidePath(docs + "/Kestrune Test"), Proposal(setup));
    EXPECT_FALSE(std::filesystem::exists(docs));

    // Then the data folder itself.
    SetEnv("XDG_DOCUMENTS_DIR", m_root + "/blocker/docs");
    EXPECT_EQ(TestWidePath(data + "/Kestrune Test"), Proposal(setup));

    // The home folder when nothing else can be made.
    SetEnv("XDG_DATA_HOME", m_root + "/blocker");
    EXPECT_EQ(TestWidePath(home + "/Kestrune Test"), Proposal(setup));
    EXPECT_EQ((std::vector<std::string>{"blocker", "data", "data/games", "home"}), Listing(m_root));

    // Without XDG variables the folders under the home folder.
    UnsetEnv("XDG_DATA_HOME");
    UnsetEnv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(TestWidePath(home + "/.local/share/games/Kestrune Test"), Proposal(setup));

    // A program that is not the setup program proposes its own folder.
    EXPECT_EQ(std::u16string(u"\\opt\\kestrune"), Proposal(u"/opt/kestrune/kestrune"));
    EXPECT_EQ(std::u16string(u"\\opt\\kestrune"), Proposal(u"/opt/kestrune/KsSetup.bin"));

    // A recorded install wins, even when its folder is gone.
    Record(OS_REG_ROOT_CURRENT_USER, u"/gone/games/Kestrune/kestrune");
    EXPECT_EQ(std::u16string(u"\\gone\\games\\Kestrune"), Proposal(setup));
}

TEST(InstallFolderWithoutTexts, TheProposalNeedsTheProductName) {
    EXPECT_DEATH(Proposal(u"/x/KsSetup"), "Assertion: \\*IInStrGetLocalizedGameName\\(\\)");
}
