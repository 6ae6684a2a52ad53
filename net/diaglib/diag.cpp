// The network diagnostic.
//
// Each check runs on a thread of its own and writes only its own section;
// DiagRun joins them all, then puts the sections together. A check's waits
// for a lookup or a connect end at the earlier of its own limit and the
// run's deadline, so every thread is bound to end by then. The lookup and
// socket threads answer through a shared wait record that whoever lets go
// of it last frees: a check that stopped waiting never leaves an answer
// that arrives later with nowhere to go.

#include "net/diaglib/diag.h"

#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exesocket.h"
#include "base/os/file.h"
#include "base/os/osmachine.h"
#include "base/os/ostime.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

struct DiagHostEntry {
    char16_t label[DIAG_LABEL_CHARS];
    char16_t host[DIAG_HOST_CHARS];
    uint16_t defaultPort;
    bool tooLong; // the text did not fit host: it is not looked up
};

struct DiagSettings {
    DiagHostEntry hosts[DIAG_MAX_HOSTS];
    unsigned count;
    DiagLimits limits;
};

constexpr DiagLimits DIAG_DEFAULT_LIMITS = {DIAG_LOOKUP_MS, DIAG_CONNECT_MS, DIAG_TOTAL_MS};

DiagSettings s_settings = {{}, 0, DIAG_DEFAULT_LIMITS};

// The addresses a lookup reports at most.
constexpr unsigned DIAG_MAX_ADDRESSES = 8;
// Addresses of this computer listed in the report at most.
constexpr unsigned DIAG_MAX_LISTED = 8;

uint64_t ICounterUs() {
    return OsTimeCounterToUs(OsTimeQueryCounter());
}

// The wait of one lookup or connect, shared by the check that waits and the
// thread that answers. Two holds: the last to let go frees it.
class CDiagWait {
public:
    void Release() {
        if (m_holds.fetch_sub(1) == 1)
            delete this;
    }

    // The answer: done, at the counter's time now.
    void Finish(bool succeeded) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = true;
            m_succeeded = succeeded;
            m_doneUs = ICounterUs();
        }
        m_answered.notify_all();
    }

    // True when the answer came within waitMs.
    bool Wait(uint32_t waitMs) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_answered.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return m_done; });
    }

    // After a Wait that answered true.
    bool Succeeded() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_succeeded;
    }
    uint64_t DoneUs() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_doneUs;
    }

    // A lookup's addresses, set before Finish.
    void SetAddresses(unsigned count, const NetAddr addresses[]) {
        std::lock_guard<std::mutex> guard(m_lock);
        // A failed lookup reports no array.
        m_count = 0;
        if (addresses)
            m_count = count < DIAG_MAX_ADDRESSES ? count : DIAG_MAX_ADDRESSES;
        if (m_count)
            memcpy(m_addresses, addresses, m_count * sizeof(NetAddr));
    }
    unsigned GetAddresses(NetAddr addresses[DIAG_MAX_ADDRESSES]) {
        std::lock_guard<std::mutex> guard(m_lock);
        memcpy(addresses, m_addresses, m_count * sizeof(NetAddr));
        return m_count;
    }

private:
    std::atomic<int> m_holds{2};
    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_done = false;
    bool m_succeeded = false;
    uint64_t m_doneUs = 0;
    unsigned m_count = 0;
    NetAddr m_addresses[DIAG_MAX_ADDRESSES] = {};
};

// One check and what it found. The check's thread alone writes it until it
// is joined.
struct DiagCheck {
    const DiagHostEntry* host; // null: this computer
    DiagLimits limits;
    uint64_t deadlineUs;   // the run's end on the counter
    TArray<char16_t> text; // the section, a line each ended by "\n"
    bool passed;
    unsigned addressCount; // this computer's addresses
    HThread thread;
};

// The time left of the run, capped at limitMs; 0 when the run is over.
uint32_t ITimeLeftMs(const DiagCheck& check, uint32_t limitMs) {
    const uint64_t now = ICounterUs();
    if (now >= check.deadlineUs)
        return 0;
    const uint64_t leftMs = (check.deadlineUs - now + 999) / 1000;
    return leftMs < limitMs ? (uint32_t)leftMs : limitMs;
}

void IPrintElapsed(TArray<char16_t>* text, uint64_t us) {
    StrArrayPrintf(text, u"%llu.%llu ms", (unsigned long long)(us / 1000),
                   (unsigned long long)(us % 1000 / 100));
}

// ---------------------------------------------------------------------------
// Lookups

void IOnLookedUp(void* param, const char16_t[], unsigned count, const NetAddr addresses[]) {
    CDiagWait* const wait = static_cast<CDiagWait*>(param);
    wait->SetAddresses(count, addresses);
    wait->Finish(count > 0);
    wait->Release();
}

enum DiagLookup { DIAG_LOOKUP_FOUND, DIAG_LOOKUP_NOT_FOUND, DIAG_LOOKUP_TIMED_OUT };

// Looks name up within waitMs; *count addresses (with the port) and the
// microseconds it took.
DiagLookup ILookup(const char16_t name[], unsigned defaultPort, uint32_t waitMs,
                   NetAddr addresses[DIAG_MAX_ADDRESSES], unsigned* count, uint64_t* tookUs) {
    CDiagWait* const wait = new CDiagWait;
    const uint64_t startUs = ICounterUs();
    uint32_t lookupId = 0;
    AddrLookupHost(&lookupId, IOnLookedUp, name, defaultPort, wait);
    DiagLookup outcome = DIAG_LOOKUP_TIMED_OUT;
    *count = 0;
    if (wait->Wait(waitMs)) {
        *count = wait->GetAddresses(addresses);
        *tookUs = wait->DoneUs() - startUs;
        outcome = *count ? DIAG_LOOKUP_FOUND : DIAG_LOOKUP_NOT_FOUND;
    } else {
        // Its answer, when the resolver lets go, is dropped with the record.
        AddrLookupCancel(IOnLookedUp, lookupId);
        *tookUs = ICounterUs() - startUs;
    }
    wait->Release();
    return outcome;
}

// ---------------------------------------------------------------------------
// Connects

// The socket is shut down as soon as it connects: the check wants to know
// that it can, nothing more.
bool IConnectNotify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData) {
    switch (event) {
    case SOCKET_EVENT_FAILED: {
        CDiagWait* const wait = static_cast<CDiagWait*>(static_cast<SocketConnectRecord*>(record)->param);
        wait->Finish(false);
        wait->Release();
        return false;
    }
    case SOCKET_EVENT_CONNECTED: {
        CDiagWait* const wait = static_cast<CDiagWait*>(static_cast<SocketConnectRecord*>(record)->param);
        *userData = (uintptr_t)wait;
        wait->Finish(true);
        return false;
    }
    case SOCKET_EVENT_DISCONNECTED:
        SocketClose(socket);
        reinterpret_cast<CDiagWait*>(*userData)->Release();
        return true;
    default:
        return false;
    }
}

void IConnect(DiagCheck* check, const NetAddr& addr) {
    char16_t shown[32];
    AddrToString(&addr, shown, 32, ADDR_FORMAT_ADDRESS_PORT);
    StrArrayPrintf(&check->text, u"Connect to %s: ", shown);
    const uint32_t waitMs = ITimeLeftMs(*check, check->limits.connectMs);
    if (!waitMs) {
        StrArrayPrintf(&check->text, u"not tried, the diagnostic's time is up\n");
        return;
    }
    CDiagWait* const wait = new CDiagWait;
    const uint64_t startUs = ICounterUs();
    uint32_t socketId = 0;
    const int error = SocketConnect(&socketId, &addr, IConnectNotify, wait, nullptr, 0, 0, 0);
    if (wait->Wait(waitMs)) {
        const uint64_t tookUs = wait->DoneUs() - startUs;
        if (wait->Succeeded()) {
            check->passed = true;
            StrArrayPrintf(&check->text, u"connected in ");
        } else {
            StrArrayPrintf(&check->text, u"FAILED (refused or unreachable) after ");
        }
        IPrintElapsed(&check->text, tookUs);
        if (error) {
            char16_t reason[128];
            OsFormatErrorText(error, 128, reason);
            StrArrayPrintf(&check->text, u" (system error %d: %s)", error, reason);
        }
        StrArrayPrintf(&check->text, u"\n");
    } else {
        // The cancel fails the connect; its notice lets go of the record.
        SocketConnectCancel(IConnectNotify, socketId);
        StrArrayPrintf(&check->text, u"FAILED, no answer within %u ms\n", waitMs);
    }
    wait->Release();
}

// ---------------------------------------------------------------------------
// Checks

void IListAddresses(TArray<char16_t>* text, unsigned count, const NetAddr addresses[], unsigned format) {
    for (unsigned index = 0; index < count; ++index) {
        char16_t shown[32];
        AddrToString(&addresses[index], shown, 32, format);
        StrArrayPrintf(text, index ? u", %s" : u"%s", shown);
    }
}

void ICheckThisComputer(DiagCheck* check) {
    char16_t name[OS_COMPUTER_NAME_CHARS];
    OsGetComputerName(OS_COMPUTER_NAME_CHARS, name);
    StrArrayPrintf(&check->text, u"[This computer]\nHost name: %s\n", name[0] ? name : u"(none)");
    NetAddr addresses[DIAG_MAX_ADDRESSES];
    unsigned count = 0;
    uint64_t tookUs = 0;
    // The empty name is this computer: its interfaces' addresses.
    const DiagLookup lookup =
        ILookup(u"", 0, ITimeLeftMs(*check, check->limits.lookupMs), addresses, &count, &tookUs);
    if (lookup == DIAG_LOOKUP_TIMED_OUT) {
        StrArrayPrintf(&check->text, u"Addresses: no answer in time\n");
    } else {
        StrArrayPrintf(&check->text, u"Addresses: ");
        IListAddresses(&check->text, count < DIAG_MAX_LISTED ? count : DIAG_MAX_LISTED, addresses,
                       ADDR_FORMAT_ADDRESS);
        StrArrayPrintf(&check->text, u"\n");
    }
    check->addressCount = count;
    check->passed = count > 0;
}

void ICheckHost(DiagCheck* check) {
    const DiagHostEntry& host = *check->host;
    StrArrayPrintf(&check->text, u"[%s: %s%s]\n", host.label, host.host, host.tooLong ? u"..." : u"");
    if (host.tooLong) {
        StrArrayPrintf(&check->text, u"Lookup: FAILED, the name is longer than %u characters\n",
                       DIAG_HOST_CHARS - 1);
        return;
    }
    NetAddr addresses[DIAG_MAX_ADDRESSES];
    unsigned count = 0;
    if (AddrFromString(&addresses[0], host.host, host.defaultPort)) {
        count = 1;
        StrArrayPrintf(&check->text, u"Lookup: none needed, an address\n");
    } else {
        uint64_t tookUs = 0;
        const uint32_t waitMs = ITimeLeftMs(*check, check->limits.lookupMs);
        switch (waitMs ? ILookup(host.host, host.defaultPort, waitMs, addresses, &count, &tookUs)
                       : DIAG_LOOKUP_TIMED_OUT) {
        case DIAG_LOOKUP_FOUND:
            StrArrayPrintf(&check->text, u"Lookup: %u address%s in ", count, count == 1 ? u"" : u"es");
            IPrintElapsed(&check->text, tookUs);
            StrArrayPrintf(&check->text, u": ");
            IListAddresses(&check->text, count, addresses, ADDR_FORMAT_ADDRESS);
            StrArrayPrintf(&check->text, u"\n");
            break;
        case DIAG_LOOKUP_NOT_FOUND:
            StrArrayPrintf(&check->text, u"Lookup: FAILED, the name was not found (after ");
            IPrintElapsed(&check->text, tookUs);
            StrArrayPrintf(&check->text, u")\n");
            break;
        default:
            if (waitMs)
                StrArrayPrintf(&check->text, u"Lookup: FAILED, no answer within %u ms\n", waitMs);
            else
                StrArrayPrintf(&check->text, u"Lookup: not tried, the diagnostic's time is up\n");
            break;
        }
    }
    const unsigned connects = count < DIAG_MAX_CONNECTS ? count : DIAG_MAX_CONNECTS;
    for (unsigned index = 0; index < connects; ++index)
        IConnect(check, addresses[index]);
    if (count > connects)
        StrArrayPrintf(&check->text, u"(%u more addresses not tried)\n", count - connects);
}

uint32_t ICheckThreadProc(ThreadRecord* thread) {
    DiagCheck* const check = static_cast<DiagCheck*>(ThreadGetParam(thread));
    if (check->host) {
        ICheckHost(check);
        StrArrayPrintf(&check->text, u"Result: %s\n", check->passed ? u"reachable" : u"NOT REACHABLE");
    } else {
        ICheckThisComputer(check);
        StrArrayPrintf(&check->text, u"Result: %s\n", check->passed ? u"OK" : u"NO ADDRESS");
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The report

void IPrintHeader(TArray<char16_t>* report, const DiagLimits& limits) {
    OsTimeDesc time;
    OsTimeFileTimeToDesc(TimeGetFileTime(), &time);
    StrArrayPrintf(report, u"%s network diagnostic\nBuild: %u\n", ProductGetName(), ProductGetBuild());
    StrArrayPrintf(report, u"Time: %04u-%02u-%02u %02u:%02u:%02u UTC\n", time.year, time.month, time.day,
                   time.hour, time.minute, time.second);
    StrArrayPrintf(report, u"Time limits: lookup %u ms, connect %u ms, whole run %u ms\n\n", limits.lookupMs,
                   limits.connectMs, limits.totalMs);
}

// The settings' hosts, or the authentication server's setting.
unsigned IGetHosts(DiagHostEntry hosts[DIAG_MAX_HOSTS]) {
    if (s_settings.count) {
        memcpy(hosts, s_settings.hosts, s_settings.count * sizeof(DiagHostEntry));
        return s_settings.count;
    }
    NetAddr addr;
    GcGetAuthServerAddr(&addr);
    DiagHostEntry& entry = hosts[0];
    memset(&entry, 0, sizeof(entry));
    StrCopy(entry.label, u"Authentication server", DIAG_LABEL_CHARS);
    AddrToString(&addr, entry.host, DIAG_HOST_CHARS, ADDR_FORMAT_ADDRESS_PORT);
    entry.defaultPort = NetToHostShortField(&addr);
    return 1;
}

// Every line of the report also goes to the log.
void ILogReport(const TArray<char16_t>& report) {
    const char16_t* line = report.Data();
    while (*line) {
        const char16_t* end = StrChr(line, u'\n');
        const unsigned length = end ? (unsigned)(end - line) : StrLen(line);
        if (length)
            LogPrint(1, u"NetDiag: %.*s", (int)length, line);
        line += length + (end ? 1 : 0);
    }
}

bool IWriteReport(const char16_t path[], const TArray<char16_t>& report) {
    TArray<char> bytes;
    bytes.SetCount(StrUtf8Bytes(report.Data()));
    StrToUtf8(bytes.Data(), report.Data(), bytes.Count());
    uint32_t error = FILE_SUCCESS;
    // The terminator stays out of the file.
    const bool written = FileWriteWhole(path, bytes.Data(), bytes.Count() - 1, &error);
    if (error) {
        LogPrint(2, u"NetDiag: cannot write the report %s (error %u)", path, error);
        return false;
    }
    if (!written)
        LogPrint(2, u"NetDiag: the report %s was not written", path);
    return written;
}

} // namespace

void DiagSetHosts(const DiagHost hosts[], unsigned count) {
    s_settings.count = 0;
    for (unsigned index = 0; hosts && index < count; ++index) {
        const DiagHost& host = hosts[index];
        if (!host.host || !host.host[0])
            continue;
        if (s_settings.count == DIAG_MAX_HOSTS) {
            LogPrint(2, u"NetDiag: more than %u servers to check; the rest are left out", DIAG_MAX_HOSTS);
            break;
        }
        DiagHostEntry& entry = s_settings.hosts[s_settings.count++];
        StrCopy(entry.label, host.label && host.label[0] ? host.label : u"Server", DIAG_LABEL_CHARS);
        StrCopy(entry.host, host.host, DIAG_HOST_CHARS);
        entry.tooLong = StrLen(host.host) >= DIAG_HOST_CHARS;
        entry.defaultPort = host.defaultPort;
    }
}

void DiagSetLimits(const DiagLimits* limits) {
    s_settings.limits = DIAG_DEFAULT_LIMITS;
    if (!limits)
        return;
    if (limits->lookupMs)
        s_settings.limits.lookupMs = limits->lookupMs;
    if (limits->connectMs)
        s_settings.limits.connectMs = limits->connectMs;
    if (limits->totalMs)
        s_settings.limits.totalMs = limits->totalMs;
}

const char16_t* DiagGetLogName() {
    return u"NetworkDiag.log";
}

bool DiagRun(const char16_t logPath[], DiagResult* result) {
    ASSERT(logPath);
    AssertCanWait();
    const DiagLimits limits = s_settings.limits;
    DiagHostEntry hosts[DIAG_MAX_HOSTS];
    const unsigned hostCount = IGetHosts(hosts);
    const uint64_t startUs = ICounterUs();
    const uint64_t deadlineUs = startUs + (uint64_t)limits.totalMs * 1000;

    // This computer first, then the servers in the order given.
    DiagCheck checks[DIAG_MAX_HOSTS + 1];
    const unsigned checkCount = hostCount + 1;
    for (unsigned index = 0; index < checkCount; ++index) {
        DiagCheck& check = checks[index];
        check.host = index ? &hosts[index - 1] : nullptr;
        check.limits = limits;
        check.deadlineUs = deadlineUs;
        check.passed = false;
        check.addressCount = 0;
        check.thread = ThreadCreate(ICheckThreadProc, &check, u"NetDiag");
    }
    for (unsigned index = 0; index < checkCount; ++index)
        ThreadWaitAndClose(checks[index].thread);

    TArray<char16_t> report;
    IPrintHeader(&report, limits);
    unsigned reached = 0;
    for (unsigned index = 0; index < checkCount; ++index) {
        const DiagCheck& check = checks[index];
        StrArrayPrintf(&report, u"%s\n", check.text.Count() ? check.text.Data() : u"");
        if (index && check.passed)
            ++reached;
    }
    char16_t summary[DIAG_SUMMARY_CHARS];
    StrPrintf(summary, DIAG_SUMMARY_CHARS, u"%u of %u servers reachable; this computer has %u address%s",
              reached, hostCount, checks[0].addressCount, checks[0].addressCount == 1 ? u"" : u"es");
    StrArrayPrintf(&report, u"Summary: %s\nFinished in %llu ms\n", summary,
                   (unsigned long long)((ICounterUs() - startUs) / 1000));

    ILogReport(report);
    const bool written = IWriteReport(logPath, report);
    if (result) {
        result->hosts = hostCount;
        result->reached = reached;
        result->written = written;
        StrCopy(result->summary, summary, DIAG_SUMMARY_CHARS);
    }
    return written;
}
