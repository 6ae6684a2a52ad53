// The machine and its user.

#include "base/os/osmachine.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/core/osstr.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

constexpr size_t PASSWD_BUFFER_START = 1024;
constexpr size_t PASSWD_BUFFER_LIMIT = 1 << 20;

bool IReadRandom(void* data, size_t bytes) {
    uint8_t* dest = static_cast<uint8_t*>(data);
    while (bytes) {
        const ssize_t got = getrandom(dest, bytes, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dest += got;
        bytes -= (size_t)got;
    }
    return true;
}

void IStoreName(unsigned chars, char16_t dest[], unsigned limit, const char name[]) {
    if (chars)
        StrToWide(dest, name, chars < limit ? chars : limit);
}

} // namespace

bool OsCreateGuid(OsGuid* guid) {
    ASSERT(guid);
    if (!IReadRandom(guid, sizeof(*guid))) {
        memset(guid, 0, sizeof(*guid));
        return false;
    }
    // Version 4 (random) in the top nibble of the third field, and the
    // variant bits 10 in the top of the fourth.
    guid->data3 = (uint16_t)((guid->data3 & 0x0FFF) | 0x4000);
    guid->data4[0] = (uint8_t)((guid->data4[0] & 0x3F) | 0x80);
    return true;
}

void OsGetComputerName(unsigned chars, char16_t dest[]) {
    ASSERT(dest);
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof(name)))
        name[0] = 0;
    name[HOST_NAME_MAX] = 0;
    IStoreName(chars, dest, OS_COMPUTER_NAME_CHARS, name);
}

void OsGetUserName(unsigned chars, char16_t dest[]) {
    ASSERT(dest);
    // The record's strings live in a caller's buffer whose need the system
    // cannot tell in advance: grow it until the record fits.
    for (size_t bytes = PASSWD_BUFFER_START; bytes <= PASSWD_BUFFER_LIMIT; bytes *= 2) {
        char* const buffer = static_cast<char*>(MEM_ALLOC(bytes));
        passwd record;
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &record, buffer, bytes, &found);
        if (error != ERANGE) {
            IStoreName(chars, dest, OS_USER_NAME_CHARS, !error && found ? found->pw_name : "");
            MemFree(buffer);
            return;
        }
        MemFree(buffer);
    }
    IStoreName(chars, dest, OS_USER_NAME_CHARS, "");
}

void OsFileGrantAll(const char16_t path[]) {
    ASSERT(path);
    // Granting everyone every right would make the file world-writable here,
    // so that any local user could change what the program later trusts
    // (the archive, the executable it updates). The file keeps the mode it
    // was created with, which already lets the user's other processes use it.
}
