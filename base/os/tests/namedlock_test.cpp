// The folder of the named locks: the user's runtime folder, else a folder of
// the user's own in the cache folder; nothing another user made or may change
// is used, and a refusal is logged, never fatal.

#include <gtest/gtest.h>

#include "base/os/namedlock.h"
#include "base/os/namedlockint.h"
#include "base/rtl/core/log.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct NamedLockFolder : testing::Test {
    void SetUp() override {
        m_root = TestGetTempDir() + "/locks";
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { IOsNamedLockSetUser(-1); }

    // Opens the lock "probe": the descriptor is closed again; true when it
    // opened. errno and the log tell why not.
    bool Opens() {
        const int lock = OsNamedLockOpen("probe");
        if (lock < 0)
            return false;
        EXPECT_EQ(1, OsNamedLockTryAcquire(lock));
        OsNamedLockClose(lock);
        return true;
    }

    CTestSavedEnv m_runtime{"XDG_RUNTIME_DIR"};
    CTestSavedEnv m_cache{"XDG_CACHE_HOME"};
    CTestSavedEnv m_home{"HOME"};
    std::string m_root;
    CTestLogCapture m_log;
};

} // namespace

// Where the lock file goes, by the variables that are set.
TEST_F(NamedLockFolder, RuntimeFolderElseTheUsersCacheFolder) {
    struct Case {
        const char* runtime; // below m_root; null: unset
        const char* cache;
        const char* home;
        const char* file; // the lock file made, below m_root
    };
    const Case kCases[] = {
        {"run", "cache", "home", "run/probe"},
        {nullptr, "cache", "home", "cache/kestrune/probe"},
        {"", "cache", "home", "cache/kestrune/probe"}, // empty counts as unset
        {nullptr, nullptr, "home", "home/.cache/kestrune/probe"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(m_root);
        fs::create_directories(m_root + "/run");
        fs::create_directories(m_root + "/home");
        const auto set = [this](const char name[], const char* leaf) {
            if (!leaf)
                unsetenv(name);
            else
                setenv(name, *leaf ? (m_root + "/" + leaf).c_str() : "", 1);
        };
        set("XDG_RUNTIME_DIR", c.runtime);
        set("XDG_CACHE_HOME", c.cache);
        set("HOME", c.home);
        ASSERT_TRUE(Opens());
        EXPECT_EQ(0600u, TestFileMode(m_root + "/" + c.file));
        // A folder the locks made for themselves is the user's alone.
        if (!c.runtime || !*c.runtime) {
            EXPECT_EQ(0700u, TestFileMode(fs::path(m_root + "/" + c.file).parent_path()));
        }
    }
}

// Folders and files that are not the user's own are refused with a reason
// in the log, as are missing folders; nothing is made in them.
TEST_F(NamedLockFolder, RefusesWhatOthersMadeOrMayChange) {
    const std::string run = m_root + "/run";
    struct Case {
        const char* name;
        void (*prepare)(const std::string& run);
        int error;
        const char* logged;
    };
    const Case kCases[] = {
        {"missing runtime folder", [](const std::string&) {}, ENOENT, "cannot be used [ENOENT]"},
        {"open to every user",
         [](const std::string& run) {
             fs::create_directories(run);
             TestSetFileMode(run, 0777);
         },
         EPERM, "is not this user's own (owner"},
        {"a link to a folder",
         [](const std::string& run) {
             fs::create_directories(run + ".real");
             fs::create_directory_symlink(run + ".real", run);
         },
         EPERM, "is not this user's own"},
        {"a file, not a folder", [](const std::string& run) { TestWriteFile(run, "x"); }, EPERM,
         "is not this user's own"},
        {"another user's folder",
         [](const std::string& run) {
             fs::create_directories(run);
             IOsNamedLockSetUser((long)geteuid() + 1);
         },
         EPERM, "is not this user's own (owner"},
        {"a link in place of the lock file",
         [](const std::string& run) {
             fs::create_directories(run);
             fs::create_symlink(run + "/elsewhere", run + "/probe");
         },
         ELOOP, "cannot open"},
        {"a pipe in place of the lock file",
         [](const std::string& run) {
             fs::create_directories(run);
             mkfifo((run + "/probe").c_str(), 0600);
         },
         EPERM, "is not a lock file of this user"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        c.prepare(run);
        errno = 0;
        EXPECT_FALSE(Opens());
        EXPECT_EQ(c.error, errno);
        const std::string logged = m_log.TakeText();
        EXPECT_NE(std::string::npos, logged.find("Named lock: ")) << logged;
        EXPECT_NE(std::string::npos, logged.find(c.logged)) << logged;
        EXPECT_FALSE(fs::exists(run + ".real/probe"));
        IOsNamedLockSetUser(-1);
    }

    // With neither a runtime nor a home folder there is nowhere to go.
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(Opens());
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("Named lock: no folder for locks: neither XDG_RUNTIME_DIR nor HOME is set\n", m_log.TakeText());
}

// The runtime folder is the user's, yet nothing can be made in it.
TEST_F(NamedLockFolder, RefusesAnUnwritableFolder) {
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    ASSERT_TRUE(TestSetFileMode(run, 0500));
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    CTestNoDacOverride drop;
    ASSERT_TRUE(drop.Works());
    EXPECT_FALSE(Opens());
    EXPECT_EQ(EACCES, errno);
    EXPECT_NE(std::string::npos, m_log.TakeText().find("Named lock: cannot open " + run + "/probe [EACCES]"));
}

// A lock file the user left open to others is closed to them before use.
TEST_F(NamedLockFolder, ClosesAnOpenLockFile) {
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    ASSERT_TRUE(TestWriteFile(run + "/probe", ""));
    ASSERT_TRUE(TestSetFileMode(run + "/probe", 0666));
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_TRUE(Opens());
    EXPECT_EQ(0600u, TestFileMode(run + "/probe"));
}

// A lock file that another user made in the user's folder (only root can
// make one there; the test does as root).
TEST_F(NamedLockFolder, RefusesAnotherUsersLockFile) {
    if (geteuid())
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    ASSERT_TRUE(TestWriteFile(run + "/probe", ""));
    ASSERT_EQ(0, chown((run + "/probe").c_str(), geteuid() + 4242, (gid_t)-1));
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_FALSE(Opens());
    EXPECT_EQ(EPERM, errno);
    EXPECT_NE(std::string::npos, m_log.TakeText().find("is not a lock file of this user"));
}
