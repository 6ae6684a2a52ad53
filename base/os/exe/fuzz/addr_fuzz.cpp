// Address texts from the command line, profiles and server lists through the
// dotted-address reader: a refusal or an address that prints back as itself.
// The text is sized exactly, so the sanitizer sees any read beyond it.

#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t bytes) {
    if (bytes < 2)
        return 0;
    // The first two bytes are the default port, the rest 16-bit units.
    CByteReader input(data, bytes);
    const unsigned defaultPort = input.ReadLe16();
    std::vector<char16_t> text;
    char16_t unit;
    while (input.Remaining() >= 2 && input.ReadUtf16(&unit, 1) && unit)
        text.push_back(unit);
    text.push_back(0);

    NetAddr addr;
    if (!AddrFromString(&addr, text.data(), defaultPort))
        return 0;
    ASSERT(addr.family == NET_FAMILY_INET && addr.address && addr.port);
    char16_t printed[32];
    AddrToString(&addr, printed, 32, ADDR_FORMAT_ADDRESS_PORT);
    NetAddr again;
    ASSERT(AddrFromString(&again, printed, 0));
    ASSERT(!memcmp(&addr, &again, sizeof(addr)));
    return 0;
}
