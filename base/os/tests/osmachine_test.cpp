// GUIDs, the machine's and the user's names, and file access.

#include "base/os/osmachine.h"

#include "base/os/core/osstr.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(OsMachine, GuidsAreRandomVersionFour) {
    OsGuid first;
    OsGuid second;
    ASSERT_TRUE(OsCreateGuid(&first));
    ASSERT_TRUE(OsCreateGuid(&second));
    EXPECT_NE(0, memcmp(&first, &second, sizeof(OsGuid)));
    for (const OsGuid& guid : {first, second}) {
        // The top four bits of data3 hold the version, 4. The top two bits of data4[0] hold the
        // variant, binary 10, so that byte lies between 0x80 and 0xBF.
        EXPECT_EQ(0x4000, guid.data3 & 0xF000);
        EXPECT_EQ(0x80, guid.data4[0] & 0xC0);
    }
}

TEST(OsMachine, ComputerNameIsTheHostNameCut) {
    // gethostname need not terminate a name it cuts. Passing one less than the size keeps the last
    // zero in place.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    char16_t name[64];
    OsGetComputerName(64, name);
    EXPECT_EQ(std::string(host).substr(0, OS_COMPUTER_NAME_CHARS - 1), TestNarrow(name));
    // Room for three units means two characters and the terminator.
    OsGetComputerName(3, name);
    EXPECT_EQ(std::string(host).substr(0, 2), TestNarrow(name));
}

TEST(OsMachine, UserNameIsTheLoginName) {
    // getpwuid returns null when the user has no record; the expected name is then empty.
    const passwd* const record = getpwuid(geteuid());
    const std::string expected = record ? record->pw_name : "";
    char16_t name[OS_USER_NAME_CHARS];
    OsGetUserName(OS_USER_NAME_CHARS, name);
    EXPECT_EQ(expected, TestNarrow(name));
    // With a size of zero not even a terminator may be written, so the marker has to survive.
    name[0] = u'x';
    OsGetUserName(0, name);
    EXPECT_EQ(u'x', name[0]);
}

// Granting everyone every right would open the file to every local user: the
// file keeps its own mode.
TEST(OsMachine, GrantAllLeavesTheModeAlone) {
    const std::string path = TestGetTempDir() + "/granted";
    const int file = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    close(file);
    char16_t widePath[512];
    StrToWide(widePath, path.c_str(), 512);
    OsFileGrantAll(widePath);
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(0600u, info.st_mode & 07777);
}

} // namespace
