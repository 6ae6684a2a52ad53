// The folder of the named locks: the user's runtime folder, else a folder of
// the user's own in the cache folder; nothing another user made or may change
// is used, and a refusal is logged, never fatal.

#include <gtest/gtest.h>

#include "base/os/namedlock.h"
#include "base/os/namedlockint.h"
#include "base/rtl/log.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets or removes one variable of the environment for the fixture's life.
class CEnvSaved {
public:
    explicit CEnvSaved (const char name[]) : m_name(name) {
        const char* const value = getenv(name);
        m_had = value != nullptr;
        if (value)
            m_value = value;
    }
    ~CEnvSaved () {
        if (m_had)
            setenv(m_name.c_str(), m_value.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_value;
    bool m_had = false;
};

mode_t ModeOf (const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) ? 0 : info.st_mode & 07777;
}

std::string ReadLog (LogQueueReader* reader) {
    std::string text;
    int severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        text += TestNarrow(line) + "\n";
    return text;
}

struct NamedLockFolder : testing::Test {
    void SetUp () override {
        m_root = TestGetTempDir() + "/locks";
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_log = LogQueueOpen(0);
    }
    void TearDown () override {
        LogQueueClose(m_log);
        IOsNamedLockSetUser(-1);
    }

    // Opens the lock "probe": the descriptor is closed again; true when it
    // opened. errno and the log tell why not.
    bool Opens () {
        const int lock = OsNamedLockOpen("probe");
        if (lock < 0)
            return false;
        EXPECT_EQ(1, OsNamedLockTryAcquire(lock));
        OsNamedLockClose(lock);
        return true;
    }

    CEnvSaved m_runtime{"XDG_RUNTIME_DIR"};
    CEnvSaved m_cache{"XDG_CACHE_HOME"};
    CEnvSaved m_home{"HOME"};
    std::string m_root;
    LogQueueReader* m_log = nullptr;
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
        const auto set = [this] (const char name[], const char* leaf) {
            if (!leaf)
                unsetenv(name);
            else
                setenv(name, *leaf ? (m_root + "/" + leaf).c_str() : "", 1);
        };
        set("XDG_RUNTIME_DIR", c.runtime);
        set("XDG_CACHE_HOME", c.cache);
        set("HOME", c.home);
        ASSERT_TRUE(Opens());
        EXPECT_EQ(0600u, ModeOf(m_root + "/" + c.file));
        // A folder the locks made for themselves is the user's alone.
        if (!c.runtime || !*c.runtime) {
            EXPECT_EQ(0700u, ModeOf(fs::path(m_root + "/" + c.file).parent_path()));
        }
    }
}

// Folders and files that are not the user's own are refused with a reason
// in the log, as are missing folders; nothing is made in them.
TEST_F(NamedLockFolder, RefusesWhatOthersMadeOrMayChange) {
    const std::string run = m_root + "/run";
    struct Case {
        const char* name;
        void (*prepare) (const std::string& run);
        int error;
        const char* logged;
    };
    const Case kCases[] = {
        {"missing runtime folder", [] (const std::string&) {}, ENOENT, "cannot be used [ENOENT]"},
        {"open to every user",
         [] (const std::string& run) {
             fs::create_directories(run);
             chmod(run.c_str(), 0777);
         },
         EPERM, "is not this user's own (owner"},
        {"a link to a folder",
         [] (const std::string& run) {
             fs::create_directories(run + ".real");
             fs::create_directory_symlink(run + ".real", run);
         },
         EPERM, "is not this user's own"},
        {"a file, not a folder", [] (const std::string& run) { std::ofstream(run) << "x"; }, EPERM,
         "is not this user's own"},
        {"another user's folder",
         [] (const std::string& run) {
             fs::create_directories(run);
             IOsNamedLockSetUser((long)geteuid() + 1);
         },
         EPERM, "is not this user's own (owner"},
        {"a link in place of the lock file",
         [] (const std::string& run) {
             fs::create_directories(run);
             fs::create_symlink(run + "/elsewhere", run + "/probe");
         },
         ELOOP, "cannot open"},
        {"a pipe in place of the lock file",
         [] (const std::string& run) {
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
        const std::string logged = ReadLog(m_log);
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
    EXPECT_EQ("Named lock: no folder for locks: neither XDG_RUNTIME_DIR nor HOME is set\n", ReadLog(m_log));
}

// The runtime folder is the user's, yet nothing can be made in it.
TEST_F(NamedLockFolder, RefusesAnUnwritableFolder) {
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    chmod(run.c_str(), 0500);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    CTestNoDacOverride drop;
    ASSERT_TRUE(drop.Works());
    EXPECT_FALSE(Opens());
    EXPECT_EQ(EACCES, errno);
    EXPECT_NE(std::string::npos, ReadLog(m_log).find("Named lock: cannot open " + run + "/probe [EACCES]"));
}

// A lock file the user left open to others is closed to them before use.
TEST_F(NamedLockFolder, ClosesAnOpenLockFile) {
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    std::ofstream(run + "/probe").flush();
    chmod((run + "/probe").c_str(), 0666);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_TRUE(Opens());
    EXPECT_EQ(0600u, ModeOf(run + "/probe"));
}

// A lock file that another user made in the user's folder (only root can
// make one there; the test does as root).
TEST_F(NamedLockFolder, RefusesAnotherUsersLockFile) {
    if (geteuid())
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string run = m_root + "/run";
    fs::create_directories(run);
    std::ofstream(run + "/probe").flush();
    ASSERT_EQ(0, chown((run + "/probe").c_str(), geteuid() + 4242, (gid_t)-1));
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_FALSE(Opens());
    EXPECT_EQ(EPERM, errno);
    EXPECT_NE(std::string::npos, ReadLog(m_log).find("is not a lock file of this user"));
}
