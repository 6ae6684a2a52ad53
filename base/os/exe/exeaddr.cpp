// IPv4 addresses and their text form, and the host-lookup thread.
//
// Lookups queue in the order they were started; the lookup thread ("ExeLookup")
// resolves them one at a time and reports each outside the lookup lock. A
// lookup stays on the list until it has been resolved, so a cancel that comes
// while the resolver works on it still turns its answer into count 0.

#include "base/os/exe/exenetint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeint.h"
#include "base/os/core/osstr.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

namespace {

// ---------------------------------------------------------------------------
// Addresses

bool IIsBlank(char16_t ch) {
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

bool IIsDigit(char16_t ch) {
    return ch >= '0' && ch <= '9';
}

const char16_t* const s_fmts[ADDR_FORMATS] = {u"%S", u"%S:%u"};

// ---------------------------------------------------------------------------
// Lookups

// glibc's own limit for the addresses of one host entry.
constexpr unsigned LOOKUP_MAX_ADDRESSES = 35;

struct LookupRecord {
    uint32_t id;
    AddrLookupProc proc;
    void* param;
    uint16_t port;              // host order
    char16_t* name;             // as the caller gave it, for the report
    char host[ADDR_HOST_BYTES]; // narrow, the port suffix cut off
    bool valid;                 // false: fails without asking the resolver
    bool running;               // in the resolver's hands
    bool cancelled;
};

struct LookupState {
    CCritSect lock;
    TArray<LookupRecord*> records; // in the order they were started
    HThread thread;
    // The thread leaves when it sees quit; a thread started later clears it.
    bool quit;
    // Of the thread started last. A thread of an earlier one was stopped
    // while the resolver held it: it reports that lookup as stopped and
    // leaves the rest to the new thread.
    uint32_t generation;
    CExeEvent wake{EXE_EVENT_AUTO};
};

// The next lookup's id, under the lookup lock. Ids are odd: never 0, which
// cancels all of a procedure's lookups.
uint32_t s_nextLookupCancelId = 3;

// Never destroyed: a lookup thread left running by a process that skipped the
// teardown may still use it while the process exits.
LookupState& IState() {
    alignas(LookupState) static unsigned char storage[sizeof(LookupState)];
    static LookupState* const state = new (storage) LookupState;
    return *state;
}

unsigned IResolveSystem(const char host[], uint32_t addresses[], unsigned maxAddresses) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not per socket type
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &list);
    if (error) {
        LogPrintA(2, "Host lookup of \"%s\" failed: %s", host, gai_strerror(error));
        return 0;
    }
    unsigned count = 0;
    for (const addrinfo* entry = list; entry && count < maxAddresses; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (unsigned index = 0; index < count && !seen; ++index)
            seen = addresses[index] == address;
        if (!seen)
            addresses[count++] = address;
    }
    freeaddrinfo(list);
    return count;
}

std::atomic<AddrResolveProc> s_resolve{IResolveSystem};

void IReport(LookupRecord* record, unsigned count, const uint32_t addresses[]) {
    NetAddr results[LOOKUP_MAX_ADDRESSES];
    for (unsigned index = 0; index < count; ++index) {
        NetAddr& result = results[index];
        memset(&result, 0, sizeof(result));
        result.family = NET_FAMILY_INET;
        AddrSetPort(record->port, &result);
        result.address = addresses[index];
    }
    record->proc(record->param, record->name, count, count ? results : nullptr);
    MemFree(record->name);
    delete record;
    IExePerfCounterAdd(EXE_PERF_LOOKUPS_PENDING, -1);
}

unsigned IResolve(const LookupRecord* record, uint32_t addresses[]) {
    if (!record->valid)
        return 0;
    if (!record->host[0])
        return IAddrLocalAddresses(addresses, LOOKUP_MAX_ADDRESSES);
    const unsigned count = s_resolve.load()(record->host, addresses, LOOKUP_MAX_ADDRESSES);
    return count < LOOKUP_MAX_ADDRESSES ? count : LOOKUP_MAX_ADDRESSES;
}

// Under the lookup lock.
void IRemove(LookupRecord* record) {
    TArray<LookupRecord*>& records = IState().records;
    for (uint32_t index = 0; index < records.Count(); ++index) {
        if (records[index] == record) {
            records.RemoveAt(index);
            return;
        }
    }
}

// Reports every lookup that no thread is resolving, with count 0.
void IReportAllWaiting() {
    LookupState& state = IState();
    TArray<LookupRecord*> waiting;
    {
        CCritSectLock lock(state.lock);
        for (uint32_t index = 0; index < state.records.Count();) {
            if (state.records[index]->running) {
                ++index;
                continue;
            }
            waiting.Add(state.records[index]);
            state.records.RemoveAt(index);
        }
    }
    for (LookupRecord* record : waiting)
        IReport(record, 0, nullptr);
}

uint32_t ILookupThreadProc(ThreadRecord* thread) {
    const uint32_t generation = (uint32_t)(uintptr_t)ThreadGetParam(thread);
    LookupState& state = IState();
    for (;;) {
        LookupRecord* record = nullptr;
        bool quit;
        {
            CCritSectLock lock(state.lock);
            if (state.generation != generation)
                return 0;
            quit = state.quit;
            for (LookupRecord* candidate : state.records) {
                if (!candidate->running) {
                    record = candidate;
                    break;
                }
            }
            if (record && !quit) {
                if (record->cancelled)
                    IRemove(record);
                else
                    record->running = true;
            }
        }
        if (quit) {
            IReportAllWaiting();
            return 0;
        }
        if (!record) {
            state.wake.Wait(EXE_WAIT_FOREVER);
            continue;
        }
        if (!record->running) {
            IReport(record, 0, nullptr); // cancelled before its turn
            continue;
        }

        uint32_t addresses[LOOKUP_MAX_ADDRESSES];
        unsigned count = IResolve(record, addresses);
        {
            CCritSectLock lock(state.lock);
            IRemove(record);
            // A cancel or a stop that came while the resolver worked wins.
            if (record->cancelled || state.quit || state.generation != generation)
                count = 0;
        }
        IReport(record, count, addresses);
    }
}

// Splits "name:port" in place; false when the port is out of range.
bool ISplitPort(char host[], uint16_t* port) {
    char* const colon = StrChrA(host, ':');
    if (!colon)
        return true;
    *colon = 0;
    const char* end = nullptr;
    const uint32_t value = StrToUnsignedA(colon + 1, &end, 10);
    if (value > 0xFFFF)
        return false;
    if (value)
        *port = (uint16_t)value;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Addresses

bool AddrFromString(NetAddr* addr, const char16_t text[], unsigned defaultPort) {
    ASSERT(addr);
    ASSERT(text);
    const char16_t* cursor = text;
    while (IIsBlank(*cursor))
        ++cursor;

    uint8_t bytes[4] = {};
    for (unsigned part = 0;; ++part) {
        if (part == 4 || !IIsDigit(*cursor))
            return false;
        const char16_t* end = nullptr;
        const uint32_t value = StrToUnsigned(cursor, &end, 0);
        if (value > 255)
            return false;
        bytes[part] = (uint8_t)value;
        cursor = end;
        if (*cursor != '.')
            break;
        ++cursor;
    }
    if (*cursor && !IIsBlank(*cursor) && *cursor != ':')
        return false;

    uint32_t port = defaultPort;
    if (*cursor == ':') {
        ++cursor;
        if (!IIsDigit(*cursor))
            return false;
        const char16_t* end = nullptr;
        port = StrToUnsigned(cursor, &end, 0);
        if (*end && !IIsBlank(*end))
            return false;
    }
    if (!port || port > 0xFFFF)
        return false;
    if (!(bytes[0] | bytes[1] | bytes[2] | bytes[3]))
        return false;

    memset(addr, 0, sizeof(*addr));
    addr->family = NET_FAMILY_INET;
    AddrSetPort(port, addr);
    memcpy(&addr->address, bytes, sizeof(bytes));
    return true;
}

void AddrToString(const NetAddr* addr, char16_t text[], unsigned chars, unsigned format) {
    ASSERT(addr);
    ASSERT(format < ADDR_FORMATS);
    uint8_t bytes[4];
    memcpy(bytes, &addr->address, sizeof(bytes));
    char dotted[16];
    StrPrintfA(dotted, sizeof(dotted), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    StrPrintf(text, chars, s_fmts[format], dotted, (unsigned)NetToHostShortField(addr));
}

int AddrCompare(const NetAddr* a, const NetAddr* b) {
    ASSERT(a && b);
    if (a->address != b->address)
        return a->address < b->address ? -1 : 1;
    if (a->port != b->port)
        return a->port < b->port ? -1 : 1;
    return 0;
}

bool AddrEqual(const NetAddr* a, const NetAddr* b) {
    ASSERT(a && b);
    return a->address == b->address;
}

uint16_t NetToHostShortField(const NetAddr* addr) {
    ASSERT(addr);
    return ntohs(addr->port);
}

void AddrSetPort(unsigned port, NetAddr* addr) {
    ASSERT(addr);
    addr->port = htons((uint16_t)port);
}

// ---------------------------------------------------------------------------
// Host lookup

void AddrLookupHost(uint32_t* lookupId, AddrLookupProc lookupProc, const char16_t name[],
                    unsigned defaultPort, void* param) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeInitialize();
    IExeNetRegisterStops();

    LookupRecord* const record = new LookupRecord{};
    record->proc = lookupProc;
    record->param = param;
    record->name = StrDup(name);
    record->port = (uint16_t)defaultPort;
    // A name cut to fit would name another host: such a name fails instead.
    record->valid = StrToNarrow(record->host, name, 0) < sizeof(record->host) && defaultPort <= 0xFFFF;
    if (record->valid) {
        StrToNarrow(record->host, name, sizeof(record->host));
        record->valid = ISplitPort(record->host, &record->port);
    }
    if (!record->valid)
        LogPrintA(2, "Host lookup: the name or port of \"%S\" cannot be looked up", name);
    IExePerfCounterAdd(EXE_PERF_LOOKUPS_STARTED, 1);
    IExePerfCounterAdd(EXE_PERF_LOOKUPS_PENDING, 1);

    LookupState& state = IState();
    {
        CCritSectLock lock(state.lock);
        record->id = s_nextLookupCancelId;
        s_nextLookupCancelId += 2;
        ASSERT(s_nextLookupCancelId & 1);
        state.records.Add(record);
        if (lookupId)
            *lookupId = record->id;
        if (!state.thread) {
            state.quit = false;
            ++state.generation;
            state.thread = ThreadCreate(ILookupThreadProc, (void*)(uintptr_t)state.generation, u"ExeLookup");
        }
    }
    state.wake.Set();
}

void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t lookupId) {
    LookupState& state = IState();
    {
        CCritSectLock lock(state.lock);
        for (LookupRecord* record : state.records) {
            if (record->proc == lookupProc && (!lookupId || record->id == lookupId))
                record->cancelled = true;
        }
    }
    state.wake.Set();
}

// ---------------------------------------------------------------------------
// Internals

void IAddrSetResolver(AddrResolveProc resolve) {
    s_resolve.store(resolve ? resolve : IResolveSystem);
}

unsigned IAddrLocalAddresses(uint32_t addresses[], unsigned maxAddresses) {
    ASSERT(maxAddresses);
    unsigned count = 0;
    ifaddrs* list = nullptr;
    if (!getifaddrs(&list)) {
        for (const ifaddrs* entry = list; entry && count < maxAddresses; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(address) >> 24) == 127)
                continue;
            bool seen = false;
            for (unsigned index = 0; index < count && !seen; ++index)
                seen = addresses[index] == address;
            if (!seen)
                addresses[count++] = address;
        }
        freeifaddrs(list);
    }
    if (!count)
        addresses[count++] = htonl(INADDR_LOOPBACK);
    return count;
}

void IAddrLookupStop(uint32_t waitMs) {
    LookupState& state = IState();
    HThread thread;
    {
        CCritSectLock lock(state.lock);
        thread = state.thread;
        state.thread = nullptr;
        state.quit = true;
    }
    state.wake.Set();
    if (!thread)
        return;
    // A thread held up in the resolver past the wait goes on by itself and
    // reports its lookup once the resolver returns.
    IExeThreadWait(thread, waitMs);
    IExeThreadClose(thread);
}

unsigned IAddrLookupPendingCount() {
    LookupState& state = IState();
    CCritSectLock lock(state.lock);
    return state.records.Count();
}
