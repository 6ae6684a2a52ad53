// Server names: the host names of the game's servers, built from a prefix,
// a number, an optional sub-number and one of two base domains.
//
// The networking layer names its servers this way ("Auth1.<domain>",
// "File3.<domain>") with the program id as the sub-number.
#pragma once

#include <cstdint>

enum : int {
    DNS_BASE_GAME = 0,     // the game's own server domain
    DNS_BASE_PLATFORM = 1, // the publisher platform's domain
    DNS_BASES
};

enum : uint32_t {
    DNS_FLAG_FQDN = 1,      // end the name with a dot
    DNS_FLAG_SUBNUMBER = 2, // write the sub-number even when it is 1
};

// "<prefix><number>[.<subNumber>].<base domain>[.]" into dst, cut to
// dstChars; the sub-part is left out for a sub-number of 1 unless
// DNS_FLAG_SUBNUMBER asks for it, and holds at most two digits. The result is
// the number of characters written, terminator excluded.
int DnsNameBuild(int dnsBase, const char16_t prefix[], unsigned number, int subNumber, unsigned dstChars,
                 char16_t dst[], uint32_t flags);

// The base domain (8-bit) of DNS_BASE_GAME or DNS_BASE_PLATFORM.
const char* DnsGetBaseName(int dnsBase);
