/*
 * Runs installs, uninstalls and record queries against real files and registry stores, then
 * compares what is left on disk, in the keys, in the messages and in the launches. The fixture
 * steers the code through environment variables and puts recorders in place of the program launch
 * and the message box. Its SetUp calls InstallSetRegistryFolder, which asserts that it has not run
 * before, so two fixture tests cannot share a process. The tests after it need no install: they
 * run lists of tracing actions and compare desktop entries character by character.
 */
#include <gtest/gtest.h>

#include "base/crypt/cptapi.h"
#include "base/os/install/instactionint.h"
#include "base/os/install/install.h"
#include "base/os/install/instr.h"
#include "base/os/install/instrecordint.h"
#include "base/os/osseam.h"
#include "base/os/osreg.h"
#include "base/os/osupdate.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Spelled out instead of asked from the code under test, so that a change to the key's name makes
// these tests fail.
const char16_t kRecordKey[] = u"Software\\Quillbex\\Kestrune";

std::vector<uint8_t> Digest(const std::string& data) {
    std::vector<uint8_t> digest(OS_PATCH_DIGEST_BYTES);
    CryptHash(CRYPT_ALGORITHM_SHA256, digest.data(), data.size(), data.data());
    return digest;
}

std::u16string QueryString(uint32_t root, const char16_t key[], const char16_t value[]) {
    const HOsRegKey handle = OsRegOpenKey(root, key, OS_REG_ACCESS_READ);
    // Starts empty, so a query that writes nothing gives an empty string. Use KeyExists to tell
    // whether the key itself is there.
    char16_t text[512] = u"";
    OsRegQueryString(handle, value, 512, text);
    OsRegCloseKey(handle);
    return text;
}

bool KeyExists(uint32_t root, const char16_t key[]) {
    const HOsRegKey handle = OsRegOpenKey(root, key, OS_REG_ACCESS_READ);
    OsRegCloseKey(handle);
    // Only compares the handle with null; the key is already closed.
    return handle != nullptr;
}

void SetString(uint32_t root, const char16_t key[], const char16_t value[], const char16_t text[]) {
    const HOsRegKey handle = OsRegCreateKey(root, key, OS_REG_ACCESS_ALL);
    // A failed ASSERT_NE returns from this helper only, and the calling test runs on.
    ASSERT_NE(nullptr, handle);
    OsRegSetString(handle, value, text);
    OsRegCloseKey(handle);
}

// What desktop-file-validate says about a file: empty when it has no
// complaint, hint or warning.
std::string Validate(const std::string& path) {
    std::string output;
    // The single quotes keep a path with spaces, such as the one below "machine share", in one
    // word, so the path must not hold a single quote itself. Error output is merged in, and the
    // exit status follows as the last line.
    FILE* const pipe = popen(("desktop-file-validate '" + path + "' 2>&1; echo \"exit $?\"").c_str(), "r");
    if (!pipe)
        return "cannot run desktop-file-validate";
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    pclose(pipe);
    // Only the bare line "exit 0" counts as no complaint. A hint that leaves the status at 0 still
    // adds text and is returned.
    return output == "exit 0\n" ? "" : output;
}

// Global because the recorder is installed as a plain function. SetUp clears it for each test.
std::vector<std::string> s_messages;

unsigned RecordMessage(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    (void)owner;
    (void)flags;
    s_messages.push_back(std::string(caption) + ": " + text);
    // Answers at once, so no test waits for somebody to press a button.
    return OS_MSGBOX_ANSWER_OK;
}

std::vector<std::string> s_launches;

bool RecordLaunch(const char path[], const char* const argv[]) {
    (void)argv;
    s_launches.push_back(path);
    // Reports a successful launch without starting anything.
    return true;
}

// The position is the text's role: entry 5 is what IInstallCanWriteFolder shows and entry 14
// closes an uninstall. The support names and addresses hold quotes, a dollar sign, an ampersand
// and a percent sign, to put the escaping of the desktop entries to work.
const char* const kTexts[INSTALL_STRINGS] = {
    "Kestrune Online",
    "",
    "",
    "",
    "Install folder",
    "Please choose a folder that you own.",
    "OK",
    "Cancel",
    "",
    "Support & $help",
    "Forum \"Tavern\"",
    "https://example.com/support?a=1&b=%20",
    "https://forum.example.com/",
    "",
    "Kestrune has been removed.",
};
const uint8_t kInstanceId[INSTALL_INSTANCE_ID_BYTES] = {1, 2, 3};

// Installs into temporary folders: the user's data folder and desktop, the
// machine-wide data folder, and a registry store whose machine-wide root
// cannot be written unless a test allows it.
class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = TestGetTempDir() + "/install";
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_machineData = m_root + "/machine share";
        m_desktop = m_root + "/Desktop";
        // IMachineDataFolder takes the first absolute folder, so the install uses the temporary
        // one and does not touch /usr/share.
        setenv("XDG_DATA_DIRS", (m_machineData + ":/usr/share").c_str(), 1);
        setenv("XDG_DESKTOP_DIR", m_desktop.c_str(), 1);
        // XDG_DATA_HOME and XDG_CONFIG_HOME must be set before the tests start, as a null from
        // getenv may not be turned into a string.
        m_userApplications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
        m_machineApplications = m_machineData + "/applications";
        // These two folders hang on the XDG variables and not on m_root, so clearing m_root cannot
        // be relied on to empty them.
        fs::remove_all(m_userApplications);
        fs::remove_all(std::string(getenv("XDG_CONFIG_HOME")) + "/Kestrune");
        DenyMachineRoot();
        // The parent is the user's own; the install makes the game's folder.
        m_parent = m_root + "/my games $HOME `x` 100% \"q\" ~";
        // The folder's name holds characters that mean something to a shell or in an Exec line, so
        // each full install also tries the quoting of the program path.
        fs::create_directories(m_parent);
        m_folder = m_parent + "/Kestrune";
        m_program = m_folder + "/ks";
        InstallSetRegistryFolder(kTexts, kInstanceId);
        // The earlier procedure is kept so that TearDown can put it back.
        m_previousLaunch = IOsPatchSetLaunchProc(RecordLaunch);
        IOsMessageBoxSetProc(RecordMessage);
        s_launches.clear();
        s_messages.clear();
    }
    void TearDown() override {
        IOsPatchSetLaunchProc(m_previousLaunch);
        IOsMessageBoxSetProc(nullptr);
    }

    // A file stands where the machine-wide store's folder would go.
    void DenyMachineRoot() {
        // No folder can be made below a regular file, not even by root, whom mere permission bits
        // would not stop.
        const std::string blocker = m_root + "/blocker";
        TestWriteFile(blocker, "x");
        setenv("KS_REG_LOCAL_MACHINE_DIR", (blocker + "/machine").c_str(), 1);
    }
    // Replaces the refusal from SetUp, so a test calls it before it installs or writes a machine
    // record.
    void AllowMachineRoot() { setenv("KS_REG_LOCAL_MACHINE_DIR", (m_root + "/machine registry").c_str(), 1); }

    bool Install(const std::string& image) {
        // The widened path and the digest are temporaries. They live until the whole call has
        // returned, so the pointers into them stay valid throughout InstallRun.
        return InstallRun(image.data(), image.size(), TestWiden(m_program).c_str(), Digest(image).data(),
                          true);
    }

    std::string m_root;
    std::string m_machineData;
    std::string m_desktop;
    std::string m_userApplications;
    std::string m_machineApplications;
    std::string m_parent;
    std::string m_folder;
    std::string m_program;
    OsPatchLaunchProc m_previousLaunch = nullptr;
};

// The game's own entry and one for each of the two support texts in kTexts.
const std::set<std::string> kMenuEntries = {"quillbex-kestrune.desktop",
                                            "quillbex-kestrune-support-1.desktop",
                                            "quillbex-kestrune-support-2.desktop"};

} // namespace

TEST_F(InstallTest, PerUserInstallMakesValidEntriesAndUninstallLeavesNothing) {
    const std::string image = "program image";
    ASSERT_TRUE(Install(image));
    EXPECT_EQ(image, TestReadFile(m_program));
    EXPECT_EQ(0755u, TestFileMode(m_program));
    // The installed program is started through the updater's copy.
    ASSERT_EQ(std::vector<std::string>{m_program + ".tmp"}, s_launches);

    // The record, per user only.
    char16_t path[512];
    InstallGetPath(512, path);
    EXPECT_EQ(TestWidePath(m_program), std::u16string(path));
    EXPECT_EQ(TestWidePath(m_program), QueryString(OS_REG_ROOT_CURRENT_USER, kRecordKey, u"Path"));
    // "Src" records the program that did the installing, which here is the test program itself.
    EXPECT_EQ(TestWidePath(fs::read_symlink("/proc/self/exe").string()),
              QueryString(OS_REG_ROOT_CURRENT_USER, kRecordKey, u"Src"));
    // The blocked machine root sent the install to the user's variant, and the failed attempt must
    // leave no key behind.
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey));

    // The entries, per user only; every one valid.
    EXPECT_EQ(kMenuEntries, TestListFolder(m_userApplications));
    EXPECT_EQ(std::set<std::string>{"quillbex-kestrune.desktop"}, TestListFolder(m_desktop));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_machineApplications));
    for (const std::string& name : kMenuEntries) {
        EXPECT_EQ("", Validate(m_userApplications + "/" + name)) << name;
        EXPECT_EQ(0644u, TestFileMode(m_userApplications + "/" + name));
    }
    EXPECT_EQ("", Validate(m_desktop + "/quillbex-kestrune.desktop"));
    // The desktop's copy is executable, unlike the entries in the menu, which have mode 0644.
    EXPECT_EQ(0755u, TestFileMode(m_desktop + "/quillbex-kestrune.desktop"));
    const std::string entry = TestReadFile(m_userApplications + "/quillbex-kestrune.desktop");
    EXPECT_NE(std::string::npos, entry.find("Actions=Uninstall;")) << entry;
    // The closing quote before the option shows that -uninstall is an argument of its own and not
    // part of the quoted program path.
    EXPECT_NE(std::string::npos, entry.find("\" -uninstall\n")) << entry;

    InstallUninstall();
    EXPECT_EQ(std::vector<std::string>{"Kestrune Online: Kestrune has been removed."}, s_messages);
    // An empty parent means that the game's folder went too, not just the program in it.
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_parent));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_userApplications));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_desktop));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, kRecordKey));
    // InstallUninstall names only the game's key when it deletes, yet the parent key left empty is
    // expected to be gone as well.
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, u"Software\\Quillbex"));
}

TEST_F(InstallTest, MachineWideInstallWhenTheMachineRootCanBeWritten) {
    AllowMachineRoot();
    ASSERT_TRUE(Install("image"));
    EXPECT_EQ(TestWidePath(m_program), QueryString(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, u"Path"));
    // One variant takes the install: once the machine's steps succeed, the user's are skipped, so
    // there is no user record and no desktop entry.
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, kRecordKey));
    EXPECT_EQ(kMenuEntries, TestListFolder(m_machineApplications));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_userApplications));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_desktop));
    for (const std::string& name : kMenuEntries)
        EXPECT_EQ("", Validate(m_machineApplications + "/" + name)) << name;

    // There is no user record to find first, so the search goes on to the machine's and undoes
    // that variant.
    InstallUninstall();
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_parent));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_machineApplications));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey));
}

TEST_F(InstallTest, UninstallingAPerUserInstallLeavesTheMachineRecordAlone) {
    AllowMachineRoot();
    SetString(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, u"Path", u"\\opt\\other\\ks");
    // With both records present the user's is read first, so the uninstall runs for the user's
    // variant. No files were installed, so the undo must also cope with finding nothing to remove.
    SetString(OS_REG_ROOT_CURRENT_USER, kRecordKey, u"Path", TestWidePath(m_program).c_str());
    InstallUninstall();
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, kRecordKey));
    EXPECT_EQ(u"\\opt\\other\\ks", QueryString(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, u"Path"));
}

TEST_F(InstallTest, FailedProgramWriteUndoesTheInstall) {
    // Writes past the first KiB of a file fail, as on a full disk.
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again afterwards.
    const rlimit low = {1024, limit.rlim_max};
    // Passing the limit raises SIGXFSZ, which would end the test program. With the signal ignored,
    // the write fails with an error that the install can handle.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &low);
    // The image of 4096 bytes passes the limit of 1024 partway through, so the program file is
    // begun but cannot be finished.
    const bool installed = Install(std::string(4096, 'i'));
    // Restored before the checks, so that the limit holds for nothing but the install.
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(installed);
    EXPECT_TRUE(s_launches.empty());
    // Neither the half-written program nor the folder made for it may remain.
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_parent));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_userApplications));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, u"Software\\Quillbex"));
}

TEST_F(InstallTest, ImageThatDoesNotMatchItsDigestInstallsNothing) {
    const std::string image = "image";
    std::vector<uint8_t> digest = Digest(image);
    // Flipping one bit is enough to make the digest differ from the image's. InstallRun then
    // returns before it builds any action.
    digest[0] ^= 0x80;
    EXPECT_FALSE(InstallRun(image.data(), image.size(), TestWiden(m_program).c_str(), digest.data(), true));
    EXPECT_EQ(std::set<std::string>{}, TestListFolder(m_parent));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_CURRENT_USER, kRecordKey));
}

TEST_F(InstallTest, ReinstallThatFailsPutsTheEarlierProgramBack) {
    // The earlier program and record stay when a later step fails: here the
    // per-user record's value, refused once the store's folder turns into a
    // file after the program was written.
    fs::create_directories(m_folder);
    TestWriteFile(m_program, "earlier program");
    CInstallActionList list;
    const std::string image = "new program";
    // Builds the list by hand instead of calling InstallRun, so that the step after the program
    // write can be made to fail. The list takes over the actions, which are not deleted here.
    list.Add(new CInstallProgram(TestWiden(m_program).c_str(), image.data(), image.size(), 0));
    list.Add(new CInstallRegString(OS_REG_ROOT_CURRENT_USER, kRecordKey, u"Path", u"x", 0));
    const std::string store = std::string(getenv("XDG_CONFIG_HOME")) + "/Kestrune";
    fs::remove_all(store);
    // In place before the list runs. The program step does not need the store and succeeds; the
    // record step needs it and fails, which sets off the undo.
    TestWriteFile(store, "not a folder");
    uint32_t done;
    EXPECT_FALSE(IInstallActionsApply(&list, &done));
    EXPECT_EQ("earlier program", TestReadFile(m_program));
    // The program is the only file left, so whatever held the earlier version in the meantime has
    // been cleared away.
    EXPECT_EQ(std::set<std::string>{"ks"}, TestListFolder(m_folder));
}

TEST_F(InstallTest, RecordValuesAcrossTheVariants) {
    AllowMachineRoot();
    // Neither root has the key yet, which is told apart from a key without the value.
    EXPECT_EQ(-1, InstallGetTerritory());
    SetString(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, u"CD", u"\\media\\cd");
    // The key now exists because of "CD", but it holds no "Territory".
    EXPECT_EQ(0, InstallGetTerritory());
    char16_t cd[64];
    InstallGetCdPath(cd, 64);
    EXPECT_EQ(u"\\media\\cd", std::u16string(cd));

    // Nothing is written where no install is recorded.
    InstallSetTerritory(5);
    InstallSetChapter(3);
    // Would be 5 if InstallSetTerritory wrote to a key that lacks "Path".
    EXPECT_EQ(0, InstallGetTerritory());

    SetString(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, u"Path", u"\\opt\\ks");
    InstallSetTerritory(5);
    EXPECT_EQ(5, InstallGetTerritory());
    SetString(OS_REG_ROOT_CURRENT_USER, kRecordKey, u"Path", u"\\home\\ks");
    EXPECT_EQ(5, InstallGetTerritory()); // the user's key lacks the value
    // Both roots now hold "Path", so both receive the 7 and the chapter.
    InstallSetTerritory(7);
    InstallSetChapter(3);
    EXPECT_EQ(7, InstallGetTerritory());
    for (const uint32_t root : {OS_REG_ROOT_LOCAL_MACHINE, OS_REG_ROOT_CURRENT_USER})
        EXPECT_EQ(u"1", QueryString(root, kRecordKey, u"Chapter 3")) << root;
    // The user's value hides the machine's.
    const HOsRegKey machine = OsRegOpenKey(OS_REG_ROOT_LOCAL_MACHINE, kRecordKey, OS_REG_ACCESS_ALL);
    // Written straight to the machine's key, since InstallSetTerritory would change both roots and
    // leave no difference to see.
    OsRegSetDword(machine, u"Territory", 9);
    OsRegCloseKey(machine);
    EXPECT_EQ(7, InstallGetTerritory());
}

TEST_F(InstallTest, ProgramFolderThatCannotBeWrittenIsRefusedWithAMessage) {
    EXPECT_TRUE(IInstallCanWriteFolder(TestWidePath(m_parent).c_str()));
    // A folder that can be written must not bring up a message.
    EXPECT_TRUE(s_messages.empty());
    // A folder that does not exist counts as one that cannot be written.
    EXPECT_FALSE(IInstallCanWriteFolder(TestWidePath(m_root + "/missing").c_str()));
    EXPECT_EQ(std::vector<std::string>{"Kestrune Online: Please choose a folder that you own."}, s_messages);
}

TEST_F(InstallTest, SpecialFoldersFollowTheEnvironment) {
    char16_t folder[OS_MAX_PATH];
    ASSERT_TRUE(InstallGetSpecialFolder(INSTALL_FOLDER_MACHINE_APPLICATIONS, false, OS_MAX_PATH, folder));
    EXPECT_EQ(TestWidePath(m_machineApplications), std::u16string(folder));
    // SetUp only names the desktop folder, so create has to make it here.
    ASSERT_TRUE(InstallGetSpecialFolder(INSTALL_FOLDER_USER_DESKTOP, true, OS_MAX_PATH, folder));
    EXPECT_TRUE(fs::is_directory(m_desktop));
    // Relative folders in the variables are ignored.
    setenv("XDG_DATA_DIRS", "relative:/usr/share/", 1);
    setenv("XDG_DESKTOP_DIR", "relative", 1);
    ASSERT_TRUE(InstallGetSpecialFolder(INSTALL_FOLDER_MACHINE_APPLICATIONS, false, OS_MAX_PATH, folder));
    // The trailing slash in the variable first gives "/usr/share//applications"; the doubled
    // separator is gone from the result.
    EXPECT_EQ(u"\\usr\\share\\applications", std::u16string(folder));
    ASSERT_TRUE(InstallGetSpecialFolder(INSTALL_FOLDER_USER_DESKTOP, false, OS_MAX_PATH, folder));
    // The relative desktop folder is dropped in favour of "Desktop" below the home folder.
    EXPECT_EQ(TestWidePath(std::string(getenv("HOME")) + "/Desktop"), std::u16string(folder));
    unsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(InstallGetSpecialFolder(INSTALL_FOLDER_MACHINE_APPLICATIONS, false, OS_MAX_PATH, folder));
    EXPECT_EQ(u"\\usr\\local\\share\\applications", std::u16string(folder));
}

// Does without the fixture on purpose, because its SetUp would set the folder. The expected text
// is a regular expression, hence the escaped brackets.
TEST(InstallRecord, NeedsTheRegistryFolder) {
    EXPECT_DEATH(InstallGetTerritory(), "Assertion: s_registryFolder\\[0\\]");
}

// ---------------------------------------------------------------------------
// The action list

namespace {

std::vector<std::string> s_trace;

// An action that records its apply and undo.
class CTraceAction : public CInstallAction {
public:
    CTraceAction(const char name[], uint32_t flags, bool succeeds)
        : CInstallAction(flags), m_name(name), m_succeeds(succeeds) {}

protected:
    bool Apply() override {
        // Traces the attempt before answering: "+a" is a step that worked and "!a" one that
        // failed. Undo adds "-a".
        s_trace.push_back(std::string(m_succeeds ? "+" : "!") + m_name);
        return m_succeeds;
    }
    void Undo() override { s_trace.push_back("-" + m_name); }

private:
    std::string m_name;
    bool m_succeeds;
};

struct TraceStep {
    const char* name;
    uint32_t flags;
    bool succeeds;
};

constexpr uint32_t M = INSTALL_ACTION_MACHINE;
constexpr uint32_t U = INSTALL_ACTION_USER;
constexpr uint32_t O = INSTALL_ACTION_OPTIONAL;

} // namespace

TEST(InstallActions, RunSkipsTheOtherVariantAndUndoesInReverse) {
    struct Case {
        std::vector<TraceStep> steps;
        bool installed;
        uint32_t done;
        std::vector<std::string> trace;
    };
    // In the second row "m" fails before any variant is taken, so "u" runs and takes the install;
    // "m2" is then skipped and "u2" runs. In the fourth row "b" fails, and only the steps that
    // worked are undone: "u", then "a". Steps with flags 0 belong to both variants.
    const Case kCases[] = {
        // The machine-wide variant takes the install.
        {{{"a", 0, true}, {"m", M, true}, {"u", U, true}, {"b", 0, true}}, true, M, {"+a", "+m", "+b"}},
        // Without the rights for it, the user's variant does.
        {{{"a", 0, true}, {"m", M, false}, {"u", U, true}, {"m2", M, true}, {"u2", U, true}},
         true,
         U,
         {"+a", "!m", "+u", "+u2"}},
        {{{"u", U, false}, {"m", M, true}}, true, M, {"!u", "+m"}},
        // A required failure undoes the done part, last first, in the variant taken.
        {{{"a", 0, true}, {"m", M, false}, {"u", U, true}, {"m2", M, true}, {"b", 0, false}, {"c", 0, true}},
         false,
         U,
         {"+a", "!m", "+u", "!b", "-u", "-a"}},
        // A failure in the variant taken stops the install too.
        {{{"a", 0, true}, {"m", M, true}, {"m2", M, false}}, false, M, {"+a", "+m", "!m2", "-m", "-a"}},
        // Optional steps never stop it.
        {{{"a", 0, true}, {"o", O, false}, {"uo", U | O, false}, {"b", 0, true}},
         true,
         M,
         {"+a", "!o", "!uo", "+b"}},
    };
    for (const Case& test : kCases) {
        s_trace.clear();
        CInstallActionList list;
        for (const TraceStep& step : test.steps)
            list.Add(new CTraceAction(step.name, step.flags, step.succeeds));
        // A filler that no row expects, so an answer that was never written does not pass by
        // chance.
        uint32_t done = 99;
        EXPECT_EQ(test.installed, IInstallActionsApply(&list, &done)) << testing::PrintToString(test.trace);
        EXPECT_EQ(test.done, done) << testing::PrintToString(test.trace);
        // Comparing the whole trace checks the order as well, and that skipped steps were not even
        // tried.
        EXPECT_EQ(test.trace, s_trace);
    }
}

TEST(InstallActions, UndoOfABuiltListSkipsTheVariantNotInstalled) {
    s_trace.clear();
    CInstallActionList list;
    // The first element names its type because the range's element type is deduced from it; the
    // bare braces after it could not supply one.
    for (const TraceStep& step :
         {TraceStep{"a", 0, true}, {"m", M, true}, {"u", U, true}, {"uo", U | O, true}})
        list.Add(new CTraceAction(step.name, step.flags, step.succeeds));
    // Nothing was applied before, just as in InstallUninstall, which undoes a freshly built list.
    // The optional step is undone like the others, and "m" is left out.
    IInstallActionsUndo(&list, U);
    EXPECT_EQ((std::vector<std::string>{"-uo", "-u", "-a"}), s_trace);
}

// ---------------------------------------------------------------------------
// Desktop entries

TEST(InstallDesktop, ExecArgumentsAreQuotedAndEscaped) {
    struct Case {
        const char* argument;
        const char* written; // as it stands in the file
    };
    // Two layers of escaping add up. Quoting puts a backslash before a quote, backtick, dollar
    // sign or backslash, and the entry's string rules then double each backslash. So a\b first has
    // two backslashes and ends with four, while a line break meets only the second layer and
    // becomes \n. A percent sign is doubled, as it would otherwise start a field code.
    static const Case kCases[] = {
        {"/opt/ks", "\"/opt/ks\""},
        {"/my games/ks", "\"/my games/ks\""},
        {"say \"hi\"", "\"say \\\\\"hi\\\\\"\""},
        {"$HOME", "\"\\\\$HOME\""},
        {"`id`", "\"\\\\`id\\\\`\""},
        {"a\\b", "\"a\\\\\\\\b\""},
        {"100%", "\"100%%\""},
        {"%f", "\"%%f\""},
        {"a;b|c&d<e>f~g*h?i#j'k", "\"a;b|c&d<e>f~g*h?i#j'k\""},
        {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
        {"", "\"\""},
    };
    for (const Case& test : kCases) {
        // A new array for each case, because the function appends to what is already there.
        TArray<char> entry;
        ASSERT_TRUE(IInstallDesktopAppendArgument(&entry, test.argument)) << test.argument;
        EXPECT_EQ(test.written, std::string(entry.Data(), entry.Count())) << test.argument;
    }
    TArray<char> entry;
    // Control characters other than those with an escape, such as the line break and the tab
    // above, are refused.
    EXPECT_FALSE(IInstallDesktopAppendArgument(&entry, "bell\a"));
    EXPECT_FALSE(IInstallDesktopAppendString(&entry, "escape\x1b"));
}

TEST(InstallDesktop, EntriesHaveTheirKeys) {
    TArray<char> entry;
    // The line break in the name must come out escaped, or the rest of the name would stand as a
    // line of its own in the entry.
    ASSERT_TRUE(IInstallDesktopMakeApplication(&entry, "Kestrune\nOnline", "/opt/my ks/ks", true));
    EXPECT_EQ("[Desktop Entry]\nVersion=1.4\nType=Application\nName=Kestrune\\nOnline\n"
              "Exec=\"/opt/my ks/ks\"\nPath=/opt/my ks\nTerminal=false\nCategories=Game;RolePlaying;\n"
              "Actions=Uninstall;\n\n[Desktop Action Uninstall]\nName=Uninstall\n"
              "Exec=\"/opt/my ks/ks\" -uninstall\n",
              std::string(entry.Data(), entry.Count()));
    // Reuses the filled array: the expected text holds the link alone, so making an entry replaces
    // the earlier content and does not append to it.
    ASSERT_TRUE(IInstallDesktopMakeLink(&entry, "Help", "https://example.com/a\\b"));
    EXPECT_EQ("[Desktop Entry]\nVersion=1.4\nType=Link\nName=Help\nURL=https://example.com/a\\\\b\n",
              std::string(entry.Data(), entry.Count()));
    EXPECT_FALSE(IInstallDesktopMakeLink(&entry, "Help", "https://example.com/\x01"));
}
