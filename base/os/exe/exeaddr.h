// IPv4 addresses, their text form, and host-name lookups.
//
// A lookup runs on the lookup thread ("ExeLookup") and reports to its
// procedure on that thread, exactly once: with the host's addresses, or with
// none when the lookup failed, was cancelled or the program shut down first.
#pragma once

#include <cstdint>

constexpr uint16_t NET_FAMILY_INET = 2;

// The layout of an IPv4 socket address, zero-filled before use. The port and
// the address keep network byte order: the address's bytes lie in memory in
// their dotted order.
struct NetAddr {
    uint16_t family; // NET_FAMILY_INET
    uint16_t port;
    uint32_t address;
    uint8_t zero[16];
};
static_assert(sizeof(NetAddr) == 24, "the socket address layout");

enum : unsigned {
    ADDR_FORMAT_ADDRESS,      // "10.1.2.3"
    ADDR_FORMAT_ADDRESS_PORT, // "10.1.2.3:6112"
    ADDR_FORMATS,
};

// Reads a dotted address with an optional ":port". Leading blanks (space and
// characters 9 to 13) are skipped; each part begins with a digit and is read
// like strtoul with base 0 (0x hexadecimal, a leading 0 octal) and must be
// 0-255; fewer than four parts leave the lower bytes zero ("10.1" is
// 10.1.0.0). The address ends at the end of the text, a blank or ':'. Without
// a port the default port is used; the port must be 1-65535 and is followed
// by the end of the text or a blank. The address 0.0.0.0 is refused. addr is
// written only on success.
bool AddrFromString(NetAddr* addr, const char16_t text[], unsigned defaultPort);

// The dotted address alone or with its port, cut to chars and terminated.
void AddrToString(const NetAddr* addr, char16_t text[], unsigned chars, unsigned format);

// Orders by the address's 32-bit value as stored, then by the stored port:
// a stable order, not a numeric one. Answers <0, 0 or >0.
int AddrCompare(const NetAddr* a, const NetAddr* b);
// Whether the addresses are the same, whatever their ports.
bool AddrEqual(const NetAddr* a, const NetAddr* b);

// The port in host order, and the reverse.
uint16_t NetToHostShortField(const NetAddr* addr);
void AddrSetPort(unsigned port, NetAddr* addr);

// ---------------------------------------------------------------------------
// Host lookup

// Called on the lookup thread with the name given to AddrLookupHost (its port
// suffix included) and count addresses of the host, each with the port; count
// 0 and null on failure, cancellation or shutdown. The array lives for the
// call only.
using AddrLookupProc = void (*)(void* param, const char16_t name[], unsigned count,
                                const NetAddr addresses[]);

// Starts a lookup and returns at once; lookupId (may be null) receives its id,
// an odd number, before the procedure can run. A ":port" after the name, when
// non-zero, replaces defaultPort. The empty name is this computer: its own
// interfaces' addresses, 127.0.0.1 when it has none. A name whose narrow form
// does not fit ADDR_HOST_BYTES fails rather than being looked up cut.
constexpr unsigned ADDR_HOST_BYTES = 128;
void AddrLookupHost(uint32_t* lookupId, AddrLookupProc lookupProc, const char16_t name[],
                    unsigned defaultPort, void* param);

// Cancels the pending lookups of lookupProc with that id (0: all of them).
// They still report, with count 0; a lookup that has reported is not affected.
void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t lookupId);
