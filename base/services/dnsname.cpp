/*
 * Formats server host names from a prefix, numbers and a fixed table of base domains that the
 * DNS_BASE values index.
 */
#include "base/services/dnsname.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

const char* const s_dnsBaseNames[] = {
    "kestrune.com", // DNS_BASE_GAME
    "quillbex.net", // DNS_BASE_PLATFORM
};
static_assert(arrsize(s_dnsBaseNames) == DNS_BASES);

} // namespace

const char* DnsGetBaseName(int dnsBase) {
    // The cast turns a negative index into a huge one, so one comparison covers both ends.
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    return s_dnsBaseNames[dnsBase];
}

int DnsNameBuild(int dnsBase, const char16_t prefix[], unsigned number, int subNumber, unsigned dstChars,
                 char16_t dst[], uint32_t flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(prefix);
    ASSERT(dst);
    // Four characters hold a dot and two digits: a longer sub-number is cut.
    char16_t subPart[4] = {};
    if (subNumber != 1 || (flags & DNS_FLAG_SUBNUMBER))
        StrPrintf(subPart, arrsize(subPart), u".%d", subNumber);
    // "Auth", 1 and sub-number 12 give "Auth1.12.<domain>"; %S takes the 8-bit domain into the
    // 16-bit text.
    return StrPrintf(dst, dstChars, u"%s%u%s.%S%s", prefix, number, subPart, s_dnsBaseNames[dnsBase],
                     (flags & DNS_FLAG_FQDN) ? u"." : u"");
}
