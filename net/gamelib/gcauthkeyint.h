// The built-in public key of the authentication server (big-endian bytes).
#pragma once

#include <cstdint>

const uint8_t* IGcAuthGetBuiltinKey(uint32_t* modulusBytes, const uint8_t** exponent,
                                    uint32_t* exponentBytes);
