#include "base/os/entropy.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

#include "base/os/core/err.h"

bool OsGetRandomBytes(void* dst, size_t bytes) {
    ASSERT(dst || !bytes);
    uint8_t* out = static_cast<uint8_t*>(dst);
    // Large requests come back in parts; a signal may interrupt any of them.
    while (bytes) {
        const ssize_t got = getrandom(out, bytes, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        bytes -= (size_t)got;
    }
    return true;
}
