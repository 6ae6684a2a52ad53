#include <gtest/gtest.h>

#include "base/os/spawn.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Puts a fake xdg-open first on PATH; it writes each argument on a line of
// its own into a record file.
std::string InstallFakeOpener () {
    const std::string bin = TestGetTempDir() + "/bin";
    mkdir(bin.c_str(), 0755);
    const std::string record = TestGetTempDir() + "/opened.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0755);
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
    return record;
}

} // namespace

TEST(OsSpawn, OpensOnlyWebAddressesAsOneArgument) {
    const std::string record = InstallFakeOpener();
    EXPECT_TRUE(OsShellOpenUrl("https://example.com/a?b=1&c=$(touch%20x);d"));
    OsSpawnReapChildren(true);
    EXPECT_TRUE(OsShellOpenUrl("HTTP://example.com/"));
    static const char* const kRefused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://x", "-https://x", "https://a b",
        "https://a\nb",       "",                    "http:/x",
    };
    for (const char* url : kRefused) {
        errno = 0;
        EXPECT_FALSE(OsShellOpenUrl(url)) << url;
        EXPECT_EQ(EINVAL, errno) << url;
    }
    EXPECT_FALSE(OsShellOpenUrl(("https://" + std::string(2100, 'a')).c_str()));
    OsSpawnReapChildren(true);
    EXPECT_EQ("https://example.com/a?b=1&c=$(touch%20x);d\nHTTP://example.com/\n", TestReadFile(record));
}

TEST(OsSpawn, StartsAndWaits) {
    const char* const ok[] = { "sh", "-c", "exit 7", nullptr };
    int               pid  = 0;
    ASSERT_TRUE(OsSpawn(ok, &pid));
    EXPECT_EQ(7, OsSpawnWait(pid));
    const char* const missing[] = { "kestrune-no-such-program", nullptr };
    EXPECT_FALSE(OsSpawn(missing, &pid));
    EXPECT_EQ(ENOENT, errno);
}
