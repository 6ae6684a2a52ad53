// The machine and its user: GUIDs, the computer and user names, and file
// access for everyone.
#pragma once

#include <cstdint>

struct OsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(OsGuid) == 16);

// Characters the names may take, terminator included.
constexpr unsigned OS_COMPUTER_NAME_CHARS = 16;
constexpr unsigned OS_USER_NAME_CHARS = 257;

// A new random (version 4) GUID; on failure all 16 bytes are zero and the
// result is false.
bool OsCreateGuid(OsGuid* guid);

// The machine's host name and the user's login name, cut to the smaller of
// chars and OS_COMPUTER_NAME_CHARS / OS_USER_NAME_CHARS; empty when the system
// gives none.
void OsGetComputerName(unsigned chars, char16_t dest[]);
void OsGetUserName(unsigned chars, char16_t dest[]);

// Leaves the file's access as it is: see the definition.
void OsFileGrantAll(const char16_t path[]);
