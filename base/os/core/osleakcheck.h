// Whether this build runs under the leak checker of AddressSanitizer (Clang
// or GCC): KS_LEAK_CHECKED is defined then, so that a binary can tell the
// checker what the libraries below it keep until the process ends.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KS_LEAK_CHECKED)
#define KS_LEAK_CHECKED 1
#endif
