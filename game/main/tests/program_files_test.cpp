// The program's own files as a user, or someone out to abuse them, meets
// them: the log of the run and of its crash, a base folder private to the
// user, paths that do not fit, record files, and option values that stay
// out of what the program prints.

#include <gtest/gtest.h>

#include "base/rtl/file.h"

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t MAX_PATH_CHARS = 259;

// The start is over once the watchdog runs: it starts after the run's event
// context is made.
bool WorkersRun(const CTestProgram& program) {
    return TestWaitUntil([&] {
        return program.CountThreadsNamed("W9xWorker") == 2 && program.CountThreadsNamed("ExeWatchdog") == 1;
    });
}

// The sanitized build ends slowly on a busy machine.
constexpr int EXIT_SECONDS = 60;

// Starts the program headless and without a display for its crash dialog.
bool StartProgram(CTestProgram& program, const std::vector<std::string>& args = {}) {
    program.SetEnv("DISPLAY", nullptr);
    program.SetEnv("WAYLAND_DISPLAY", nullptr);
    return program.Start(args);
}

// Runs the program until its workers run, then ends it as a user does.
int RunAndStop(CTestProgram& program, const std::vector<std::string>& args = {}) {
    if (!StartProgram(program, args) || !WorkersRun(program))
        return -2000;
    program.Terminate();
    return TestExitCode(program.WaitExit(EXIT_SECONDS));
}

// Folders of 100 characters below the test's folder, so that a path of
// MAX_PATH_CHARS characters (and longer ones sharing it) can exist.
std::string DeepFolder(size_t roomForName) {
    std::string folder = TestGetTempDir() + "/";
    while (folder.size() + 101 + roomForName <= MAX_PATH_CHARS)
        folder += std::string(100, 'f') + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

// The log is opened at the start and written at the end: the file holds the
// run's lines.
TEST(ProgramFiles, LogFileHoldsTheRunsLines) {
    std::remove(TestLogPath().c_str());
    CTestProgram program;
    EXPECT_EQ(0, RunAndStop(program));
    const std::string log = TestReadFile(TestLogPath());
    EXPECT_NE(std::string::npos, log.find("(1) Game: Kestrune build 37348 starts; its files are in ")) << log;
    EXPECT_EQ(std::string::npos, log.find("*--> Crash <--*")) << log;
}

// A crash report sent from outside: its Error Logs carry what the run logged.
TEST(ProgramFiles, CrashReportCarriesTheRunsLog) {
    TestPrepareCrashChild();
    for (const auto end : {&CTestProgram::Crash, &CTestProgram::Abort}) {
        SCOPED_TRACE(end == &CTestProgram::Crash ? "crash" : "abort");
        std::remove(TestLogPath().c_str());
        CTestProgram program;
        ASSERT_TRUE(StartProgram(program));
        ASSERT_TRUE(WorkersRun(program));
        (program.*end)();
        EXPECT_EQ(1, TestExitCode(program.WaitExit(EXIT_SECONDS)));
        const std::string log = TestReadFile(TestLogPath());
        const size_t section = log.find("*--> Error Logs <--*\r\n");
        ASSERT_NE(std::string::npos, section) << log.substr(0, 300);
        const std::string logs = log.substr(section, log.find("\r\n\r\n", section) - section);
        EXPECT_NE(std::string::npos, logs.find("(1) Game: Kestrune build 37348 starts")) << logs;
    }
}

// A link planted at the log's name is never followed, by the report of a
// crash nor by the run's log; a base folder open to others is closed first.
TEST(ProgramFiles, LogLinksAreNotFollowedAndTheFolderBecomesPrivate) {
    TestPrepareCrashChild();
    std::filesystem::create_directories(TestBaseFolder());
    ASSERT_TRUE(TestSetFileMode(TestBaseFolder(), 0777));
    const std::string target = TestTempPath("target");
    ASSERT_TRUE(TestWriteFile(target, "untouched"));
    std::remove(TestLogPath().c_str());
    std::filesystem::create_symlink(target, TestLogPath());

    CTestProgram crashed;
    ASSERT_TRUE(StartProgram(crashed));
    ASSERT_TRUE(WorkersRun(crashed));
    crashed.Crash();
    EXPECT_EQ(1, TestExitCode(crashed.WaitExit(EXIT_SECONDS)));
    EXPECT_EQ("untouched", TestReadFile(target));

    CTestProgram stopped;
    EXPECT_EQ(0, RunAndStop(stopped));
    EXPECT_EQ("untouched", TestReadFile(target));
    EXPECT_NE(std::string::npos, stopped.ReadStderr().find("Quillbex.log could not be written"));

    EXPECT_EQ(0700u, TestFileMode(TestBaseFolder()));
    // Said in the log, which a run without the link writes.
    ASSERT_EQ(0, std::remove(TestLogPath().c_str()));
    ASSERT_TRUE(TestSetFileMode(TestBaseFolder(), 0755));
    CTestProgram logged;
    EXPECT_EQ(0, RunAndStop(logged));
    EXPECT_NE(std::string::npos, TestReadLog().find("was open to other users (mode 755)"));
    EXPECT_FALSE(std::filesystem::is_symlink(TestLogPath()));
    EXPECT_EQ(0600u, TestFileMode(TestLogPath()));
}

// A record path that does not fit is refused at the start, and the file its
// cut prefix names is left alone; a record file that cannot be written
// stops the start as well; one that can is written at the end.
TEST(ProgramFiles, RecordFilesAreCheckedAtTheStart) {
    const std::string folder = DeepFolder(20);
    const std::string prefix = folder + std::string(MAX_PATH_CHARS - folder.size(), 'p');
    ASSERT_EQ(MAX_PATH_CHARS, prefix.size());
    ASSERT_TRUE(TestWriteFile(prefix, "keep"));
    struct Case {
        std::string path;
        const char* error;
    };
    const Case kCases[] = {
        {prefix + "x.rec", "the record file's path is longer than 259 characters"},
        {prefix + std::string(300, 'x'), "the record file's path is longer than 259 characters"},
        {TestGetTempDir() + "/missing/run.rec", "cannot write the record file "},
    };
    for (const Case& c : kCases) {
        CTestProgram program;
        ASSERT_TRUE(StartProgram(program, {"-record", c.path}));
        EXPECT_EQ(1, TestExitCode(program.WaitExit(EXIT_SECONDS))) << c.path.size();
        EXPECT_NE(std::string::npos, program.ReadStderr().find(c.error)) << program.ReadStderr();
        EXPECT_NE(std::string::npos, TestReadFile(TestLogPath()).find(c.error));
        EXPECT_EQ("keep", TestReadFile(prefix));
    }
    EXPECT_FALSE(TestFileExists(TestTempPath("missing")));

    const std::string record = TestTempPath("run.rec");
    CTestProgram recorded;
    EXPECT_EQ(0, RunAndStop(recorded, {"-record", record}));
    EXPECT_EQ("rtve", TestReadFile(record).substr(0, 4))
        << recorded.ReadStderr() << TestReadFile(TestLogPath());
}

// An archive path that does not fit, given or made from a long data folder,
// is refused: no file is made under a cut name.
TEST(ProgramFiles, ArchivePathsThatDoNotFitAreRefused) {
    const std::string folder = DeepFolder(20);
    const std::string dat = folder + std::string(MAX_PATH_CHARS - folder.size(), 'd') + ".dat";
    CTestProgram given;
    ASSERT_TRUE(StartProgram(given, {"-dat", dat}));
    EXPECT_EQ(1, TestExitCode(given.WaitExit(EXIT_SECONDS)));
    EXPECT_NE(std::string::npos, given.ReadStderr().find("the archive's path is too long"))
        << given.ReadStderr();
    EXPECT_FALSE(TestFileExists(dat.substr(0, MAX_PATH_CHARS)));

    // The data folder fits; its archive's name beside it does not.
    const std::string dataHome = DeepFolder(30) + "data";
    const std::string base = dataHome + std::string(MAX_PATH_CHARS - 5 - dataHome.size() - 10, 'h');
    CTestProgram derived;
    derived.SetEnv("XDG_DATA_HOME", base.c_str());
    ASSERT_TRUE(StartProgram(derived));
    EXPECT_EQ(1, TestExitCode(derived.WaitExit(EXIT_SECONDS)));
    EXPECT_NE(std::string::npos, derived.ReadStderr().find("the archive's path is too long"))
        << derived.ReadStderr();
    ASSERT_TRUE(TestIsFolder(base + "/Kestrune"));
    // The log, and no archive under a cut name ("Kestr" before).
    EXPECT_EQ(std::set<std::string>{"Quillbex.log"}, TestListFolder(base + "/Kestrune"));
    // The log beside it says so too.
    EXPECT_NE(std::string::npos,
              TestReadFile(base + "/Kestrune/Quillbex.log").find("the archive's path is too long"));
}

// An archive another program holds (a copy of the game still running, a
// tool writing into it) is refused with what happened and what to do, not
// a bare error number; the archive is left as it was.
TEST(ProgramFiles, AnArchiveInUseSaysSoAndWhatToDo) {
    const std::string dat = TestTempPath("held.dat");
    uint32_t error = 0;
    const HArchive held =
        FileOpenArchive(TestWiden(dat).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, held) << error;
    CTestProgram program;
    ASSERT_TRUE(StartProgram(program, {"-dat", dat}));
    EXPECT_EQ(1, TestExitCode(program.WaitExit(EXIT_SECONDS)));
    const std::string expected =
        "cannot open the archive " + dat +
        ": it is in use by another program, most likely a copy of Kestrune that is still "
        "running: close that program and try again (error 5)";
    EXPECT_NE(std::string::npos, program.ReadStderr().find(expected)) << program.ReadStderr();
    EXPECT_NE(std::string::npos, TestReadFile(TestLogPath()).find(expected));
    FileCloseArchive(held);
}

// A data folder that does not fit, or none at all: the program says so and
// leaves nothing in the folder it was started in.
TEST(ProgramFiles, WithoutABaseFolderNothingStarts) {
    const std::string here = TestTempPath("here");
    std::filesystem::create_directories(here);
    struct Case {
        const char* dataHome;
        const char* home;
        const char* error;
    };
    const std::string longHome = "/" + std::string(300, 'l');
    const Case kCases[] = {
        {nullptr, nullptr, "no folder for the program's files: neither HOME nor XDG_DATA_HOME names one"},
        {"relative", nullptr, "no folder for the program's files"},
        {longHome.c_str(), nullptr, "would be a path longer than 258 characters"},
    };
    for (const Case& c : kCases) {
        CTestProgram program;
        program.SetEnv("XDG_DATA_HOME", c.dataHome);
        program.SetEnv("HOME", c.home);
        program.SetWorkingDir(here);
        ASSERT_TRUE(StartProgram(program));
        EXPECT_EQ(1, TestExitCode(program.WaitExit(EXIT_SECONDS))) << c.error;
        EXPECT_NE(std::string::npos, program.ReadStderr().find(c.error)) << program.ReadStderr();
        EXPECT_EQ(std::set<std::string>{}, TestListFolder(here)) << c.error;
    }
}

// Values may be secrets: a refused option is named by its switch only, on
// the terminal and in the log.
TEST(ProgramFiles, RefusedOptionsNeverShowTheirValues) {
    struct Case {
        std::vector<std::string> args;
        const char* secret;
        const char* shown;
    };
    const Case kCases[] = {
        // (-password is an option of its own now: the network test shows its
        // value never appears.)
        {{"-passcode=hunter2"}, "hunter2", "Kestrune: Invalid argument: passcode (see --help)\n"},
        {{"--token:s3cr3t"}, "s3cr3t", "Kestrune: Invalid argument: token (see --help)\n"},
        {{"s3cr3t"}, "s3cr3t", "Kestrune: An argument that is no option is refused (see --help)\n"},
        {{"-image=hunter2"}, "hunter2", "Kestrune: Argument image invalid value\n"},
    };
    for (const Case& c : kCases) {
        std::remove(TestLogPath().c_str());
        CTestProgram program;
        // A refused option ends the run as a usage error.
        ASSERT_TRUE(StartProgram(program, c.args));
        EXPECT_EQ(2, TestExitCode(program.WaitExit(EXIT_SECONDS))) << c.args[0];
        const std::string err = program.ReadStderr();
        const std::string log = TestReadFile(TestLogPath());
        EXPECT_EQ(std::string::npos, err.find(c.secret)) << err;
        EXPECT_EQ(std::string::npos, log.find(c.secret)) << log;
        EXPECT_NE(std::string::npos, err.find(c.shown)) << err;
        EXPECT_NE(std::string::npos, log.find("Command line: ")) << log;
    }
}
