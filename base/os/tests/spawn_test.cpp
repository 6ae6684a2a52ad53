/*
 * Tests process start and wait through a shell's exit status, and the URL opener through a fake
 * xdg-open whose record file shows what reached it.
 */
#include <gtest/gtest.h>

#include "base/os/spawn.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <string>

TEST(OsSpawn, OpensOnlyWebAddressesAsOneArgument) {
    const std::string record = TestFakeCommand("xdg-open");
    EXPECT_TRUE(OsShellOpenUrl("https://example.com/a?b=1&c=$(touch%20x);d"));
    // The first child is waited for before the second starts, so their record lines come in the
    // order checked below.
    OsSpawnReapChildren(true);
    EXPECT_TRUE(OsShellOpenUrl("HTTP://example.com/"));
    static const char* const kRefused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://x", "-https://x",
        "https://a b",        "https://a\nb",        "",        "http:/x",
    };
    for (const char* url : kRefused) {
        // Cleared each round, so an EINVAL left by the previous address cannot pass for this one.
        errno = 0;
        EXPECT_FALSE(OsShellOpenUrl(url)) << url;
        EXPECT_EQ(EINVAL, errno) << url;
    }
    // 8 + 2100 = 2108 characters: refused for its length alone.
    EXPECT_FALSE(OsShellOpenUrl(("https://" + std::string(2100, 'a')).c_str()));
    OsSpawnReapChildren(true);
    EXPECT_EQ("https://example.com/a?b=1&c=$(touch%20x);d\nHTTP://example.com/\n", TestReadFile(record));
}

TEST(OsSpawn, StartsAndWaits) {
    const char* const ok[] = {"sh", "-c", "exit 7", nullptr};
    int pid = 0;
    ASSERT_TRUE(OsSpawn(ok, &pid));
    EXPECT_EQ(7, OsSpawnWait(pid));
    const char* const missing[] = {"kestrune-no-such-program", nullptr};
    EXPECT_FALSE(OsSpawn(missing, &pid));
    EXPECT_EQ(ENOENT, errno);
}
