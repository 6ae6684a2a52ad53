/*
 * Checks the dotted-address reader, printer and comparisons by direct calls, then the asynchronous
 * host lookup through its callbacks. A lookup test starts lookups with AddrLookupHost, polls
 * Reports::Count until the expected number of callbacks has arrived, and only then inspects what
 * they recorded. The address of an s_params element goes in as the callback's param and later
 * tells which lookup a report belongs to. GatedResolver can stand in for the resolver and hold
 * lookups, so that a cancel or stop arrives at a known moment. The records and the gate are static
 * and outlive a test, so the LookupTest fixture resets them before each one and ends the threads
 * after it.
 */
#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exenetint.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The address is stored in network order, as in_addr wants it, so it is copied without a swap. A
// failed conversion gives "?", which shows up as a plain mismatch in the comparison.
std::string Dotted(const NetAddr& addr) {
    char text[INET_ADDRSTRLEN];
    in_addr raw;
    raw.s_addr = addr.address;
    return inet_ntop(AF_INET, &raw, text, sizeof(text)) ? text : "?";
}

// Widens byte by byte without decoding UTF-8, so it is right for ASCII text only.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

// ---------------------------------------------------------------------------
// Addresses

TEST(Addr, FromStringTable) {
    struct Case {
        const char* text;
        unsigned defaultPort;
        const char* address; // null: refused
        unsigned port;
    };
    const Case cases[] = {
        {"10.1.2.3:6112", 80, "10.1.2.3", 6112},
        {"10.1", 80, "10.1.0.0", 80},            // fewer parts leave the low bytes zero
        {"0x7f.1.1.1", 80, "127.1.1.1", 80},     // hexadecimal part
        {"010.1.1.1", 80, "8.1.1.1", 80},        // octal part
        {" \t\r\n10.0.0.1", 80, "10.0.0.1", 80}, // leading blanks
        {"10.0.0.1 rest", 80, "10.0.0.1", 80},   // a blank ends the address
        {"10.0.0.1:0x50", 1, "10.0.0.1", 80},
        {"10.0.0.1:65535 ", 1, "10.0.0.1", 65535},
        {"1.2.3.4:0", 80, nullptr, 0}, // explicit port 0
        {"1.2.3.4", 0, nullptr, 0},    // no port at all
        {"1.2.3.4", 65536, nullptr, 0},
        {"1.2.3.4:65536", 80, nullptr, 0},
        {"1.2.3.4:99999999999", 80, nullptr, 0}, // saturates, still too large
        {"0.0.0.0", 80, nullptr, 0},
        {"0", 80, nullptr, 0},
        {"256.1.1.1", 80, nullptr, 0},
        {"1.2.3.4.5", 80, nullptr, 0},
        {"1..2", 80, nullptr, 0},
        {"1.2.", 80, nullptr, 0},
        {"1.2.3.4x", 80, nullptr, 0},
        {"08.1.1.1", 80, nullptr, 0}, // 8 is no octal digit
        {"+1.2.3.4", 80, nullptr, 0}, // parts begin with a digit
        {"1.-2.3.4", 80, nullptr, 0},
        {"1.2.3.4:", 80, nullptr, 0},
        {"1.2.3.4: 80", 80, nullptr, 0},
        {"1.2.3.4:80x", 80, nullptr, 0},
        {"host.example", 80, nullptr, 0},
        {"", 80, nullptr, 0},
    };
    for (const Case& c : cases) {
        NetAddr addr;
        // The fill pattern shows two things: a refused text must leave the family at 0xABAB, and
        // an accepted one must have written the trailing zero bytes itself.
        memset(&addr, 0xAB, sizeof(addr));
        const bool ok = AddrFromString(&addr, Wide(c.text).c_str(), c.defaultPort);
        // Fatal on a mismatch, because the checks below would otherwise use a null expected
        // address or an address that was never filled in.
        ASSERT_EQ(c.address != nullptr, ok) << c.text;
        if (!ok) {
            EXPECT_EQ(0xABAB, addr.family) << "untouched: " << c.text;
            continue;
        }
        EXPECT_EQ(NET_FAMILY_INET, addr.family);
        EXPECT_EQ(c.address, Dotted(addr)) << c.text;
        EXPECT_EQ(c.port, NetToHostShortField(&addr)) << c.text;
        // Stray bytes here would make equal addresses differ wherever the whole structure is
        // compared with memcmp, as the fuzz target does.
        const uint8_t zero[16] = {};
        EXPECT_EQ(0, memcmp(addr.zero, zero, sizeof(zero)));
    }
}

TEST(Addr, NetworkOrderAndText) {
    NetAddr addr;
    ASSERT_TRUE(AddrFromString(&addr, u"192.168.1.20:6112", 0));
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&addr);
    // The family 2 is in little-endian host order, the port in network order (6112 is 0x17E0, high
    // byte first), and the address follows in reading order.
    const uint8_t expected[8] = {2, 0, 0x17, 0xE0, 192, 168, 1, 20};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof(expected)));

    // The bytes pointer looks into addr itself, so it sees the new port without another cast: 80
    // is 0x0050, stored as 0 and 80.
    AddrSetPort(80, &addr);
    EXPECT_EQ(0, bytes[2]);
    EXPECT_EQ(80, bytes[3]);
    EXPECT_EQ(80, NetToHostShortField(&addr));

    char16_t text[32];
    AddrToString(&addr, text, 32, ADDR_FORMAT_ADDRESS);
    EXPECT_EQ(u"192.168.1.20", std::u16string(text));
    AddrToString(&addr, text, 32, ADDR_FORMAT_ADDRESS_PORT);
    EXPECT_EQ(u"192.168.1.20:80", std::u16string(text));
    // The size counts the terminator: 8 units leave room for the seven characters of "192.168",
    // and the rest is cut off.
    AddrToString(&addr, text, 8, ADDR_FORMAT_ADDRESS_PORT);
    EXPECT_EQ(u"192.168", std::u16string(text));
    EXPECT_DEATH(AddrToString(&addr, text, 32, ADDR_FORMATS), "Assertion: format < ADDR_FORMATS");
}

TEST(Addr, CompareAndEqual) {
    NetAddr a, b, c;
    ASSERT_TRUE(AddrFromString(&a, u"10.0.0.1:80", 0));
    ASSERT_TRUE(AddrFromString(&b, u"10.0.0.1:81", 0));
    ASSERT_TRUE(AddrFromString(&c, u"10.0.0.2:80", 0));
    EXPECT_TRUE(AddrEqual(&a, &b)); // ports do not count
    EXPECT_FALSE(AddrEqual(&a, &c));
    EXPECT_EQ(0, AddrCompare(&a, &a));
    EXPECT_NE(0, AddrCompare(&a, &b));
    EXPECT_EQ(-AddrCompare(&a, &b), AddrCompare(&b, &a));
    EXPECT_EQ(-AddrCompare(&a, &c), AddrCompare(&c, &a));
    // By the stored words: 10.0.0.2 against 10.0.0.1 as little-endian words.
    EXPECT_EQ(a.address < c.address ? -1 : 1, AddrCompare(&a, &c));
}

// ---------------------------------------------------------------------------
// Host lookup

namespace {

// One callback, with the name and addresses copied so that the record does not depend on the
// caller's memory afterwards.
struct Report {
    void* param;
    std::u16string name;
    std::vector<NetAddr> addresses;
    bool failed; // count 0 and null
};

// Static because the lookup takes a plain function pointer. The callbacks come from other threads
// while the test polls, hence the lock.
struct Reports {
    static inline std::mutex lock;
    static inline std::vector<Report> reports;

    static void Proc(void* param, const char16_t name[], unsigned count, const NetAddr addresses[]) {
        std::lock_guard<std::mutex> guard(lock);
        Report report{param, name, {}, !count && !addresses};
        if (count)
            report.addresses.assign(addresses, addresses + count);
        reports.push_back(report);
    }
    // Records into the same list but has an address of its own, since a cancel matches the
    // procedure as well as the id.
    static void OtherProc(void* param, const char16_t name[], unsigned count, const NetAddr addresses[]) {
        Proc(param, name, count, addresses);
    }
    static size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return reports.size();
    }
    // Returns a copy and leaves the list filled, so Count and Find still work afterwards.
    static std::vector<Report> Take() {
        std::lock_guard<std::mutex> guard(lock);
        return reports;
    }
    // Takes no lock and returns a pointer into the vector, so call it only after all expected
    // reports have been counted: another push_back may move the elements. Returns null if no
    // report has that param.
    static const Report* Find(void* param) {
        for (const Report& report : reports) {
            if (report.param == param)
                return &report;
        }
        return nullptr;
    }
};

// A resolver that holds every lookup until the test lets it go.
struct GatedResolver {
    static inline std::atomic<bool> open{false};
    // Raised before the wait, so a test that sees 1 here knows that the lookup is being held
    // inside the resolver and that later ones must queue behind it.
    static inline std::atomic<unsigned> entered{0};
    static inline std::atomic<unsigned> calls{0};

    // Writes two addresses in network order whatever the name, hence the check for room. The
    // returned count decides how many are valid: 2 for "two.example", 1 for any other host.
    static unsigned Resolve(const char host[], uint32_t addresses[], unsigned maxAddresses) {
        ++calls;
        ++entered;
        while (!open.load())
            ExeYield(0);
        EXPECT_GE(maxAddresses, 2u);
        addresses[0] = htonl(0x0A000001);
        addresses[1] = htonl(0x0A000002);
        return strcmp(host, "two.example") ? 1 : 2;
    }
};

class LookupTest : public testing::Test {
protected:
    void SetUp() override {
        Reports::reports.clear();
        GatedResolver::open = false;
        GatedResolver::entered = 0;
        GatedResolver::calls = 0;
    }
    // The gate opens first: a test that left early through a failed ASSERT may still have a thread
    // spinning in Resolve, which could not end otherwise. The resolver is changed only after the
    // teardown, and the counters then show whether a lookup or thread was left over.
    void TearDown() override {
        GatedResolver::open = true;
        ExeTeardown();
        IAddrSetResolver(nullptr);
        EXPECT_EQ(0u, IAddrLookupPendingCount());
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_LOOKUPS_PENDING));
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    }
};

// Only the addresses of the elements matter, as tags for the lookups; the values are not used.
int s_params[8];

} // namespace

TEST_F(LookupTest, LocalhostAndItsPort) {
    uint32_t id = 0;
    // The port in the name wins over the port argument, so 8080 is expected below and not 1.
    AddrLookupHost(&id, Reports::Proc, u"localhost:8080", 1, &s_params[0]);
    EXPECT_EQ(3u, id); // odd ids from 3
    AddrLookupHost(&id, Reports::Proc, u"127.0.0.2", 6112, &s_params[1]);
    EXPECT_EQ(5u, id);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 2; }));

    const std::vector<Report> reports = Reports::Take();
    EXPECT_EQ(&s_params[0], reports[0].param); // in the order they were started
    EXPECT_EQ(u"localhost:8080", reports[0].name);
    ASSERT_FALSE(reports[0].addresses.empty());
    bool loopback = false;
    for (const NetAddr& addr : reports[0].addresses) {
        EXPECT_EQ(NET_FAMILY_INET, addr.family);
        EXPECT_EQ(8080, NetToHostShortField(&addr));
        loopback = loopback || Dotted(addr) == "127.0.0.1";
    }
    EXPECT_TRUE(loopback);
    ASSERT_EQ(1u, reports[1].addresses.size());
    EXPECT_EQ("127.0.0.2", Dotted(reports[1].addresses[0]));
    EXPECT_EQ(6112, NetToHostShortField(&reports[1].addresses[0]));
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_LOOKUPS_STARTED));
}

// In ":6112" the host part is empty once the port is split off, so both names must give the
// machine's own addresses, in the order IAddrLocalAddresses lists them, and differ only in the
// port. Passing null for the id is allowed.
TEST_F(LookupTest, TheEmptyNameIsThisComputer) {
    AddrLookupHost(nullptr, Reports::Proc, u"", 80, nullptr);
    AddrLookupHost(nullptr, Reports::Proc, u":6112", 80, nullptr);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 2; }));

    uint32_t own[64];
    const unsigned count = IAddrLocalAddresses(own, 64);
    ASSERT_GE(count, 1u);
    const std::vector<Report> reports = Reports::Take();
    for (unsigned index = 0; index < 2; ++index) {
        const Report& report = reports[index];
        EXPECT_EQ(index ? u":6112" : u"", report.name);
        ASSERT_EQ(count, report.addresses.size());
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(own[i], report.addresses[i].address);
            EXPECT_EQ(index ? 6112 : 80, NetToHostShortField(&report.addresses[i]));
        }
    }
}

TEST_F(LookupTest, UnusableNamesFailWithoutALookup) {
    IAddrSetResolver(GatedResolver::Resolve);
    // Nothing needs to be held here; the resolver serves only to count which names reach it.
    GatedResolver::open = true;
    const std::u16string longName(ADDR_HOST_BYTES, u'a');
    AddrLookupHost(nullptr, Reports::Proc, longName.c_str(), 80, &s_params[0]);
    // 70000 must be refused and not cut to 16 bits, where it would pass as port 4464. The next
    // call checks the same for the default port.
    AddrLookupHost(nullptr, Reports::Proc, u"host.example:70000", 80, &s_params[1]);
    AddrLookupHost(nullptr, Reports::Proc, u"host.example", 70000, &s_params[2]);
    // A port of 0 or none after the colon keeps the default.
    AddrLookupHost(nullptr, Reports::Proc, u"host.example:0", 80, &s_params[3]);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 4; }));

    const std::vector<Report> reports = Reports::Take();
    for (unsigned index = 0; index < 3; ++index)
        EXPECT_TRUE(reports[index].failed) << index;
    EXPECT_EQ(longName, reports[0].name);
    ASSERT_EQ(1u, reports[3].addresses.size());
    EXPECT_EQ(80, NetToHostShortField(&reports[3].addresses[0]));
    // Only "host.example:0" got as far as the resolver; the other three failed before it.
    EXPECT_EQ(1u, GatedResolver::calls.load());
}

// A cancelled lookup still calls its procedure, once, with count 0 and null. Of the five lookups
// started here the resolver sees four: the first, which is cancelled while held, then the two that
// are kept and the final one.
TEST_F(LookupTest, CancelledLookupsReportExactlyOnce) {
    IAddrSetResolver(GatedResolver::Resolve);
    uint32_t running = 0, waiting = 0, other = 0, kept = 0;
    AddrLookupHost(&running, Reports::Proc, u"two.example", 1, &s_params[0]);
    // Without this wait the first lookup might still be queued when it is cancelled, and the case
    // of a cancel during resolving would go untested.
    ASSERT_TRUE(TestWaitUntil([] { return GatedResolver::entered.load() == 1; }));
    AddrLookupHost(&waiting, Reports::Proc, u"two.example", 1, &s_params[1]);
    AddrLookupHost(&kept, Reports::Proc, u"two.example", 1, &s_params[2]);
    AddrLookupHost(&other, Reports::OtherProc, u"two.example", 1, &s_params[3]);
    EXPECT_EQ(4u, IAddrLookupPendingCount());
    EXPECT_EQ(4, ExeGetPerfCounter(EXE_PERF_LOOKUPS_PENDING));

    // The first while the resolver has it, the second before its turn; an id
    // of another procedure cancels nothing.
    AddrLookupCancel(Reports::Proc, running);
    AddrLookupCancel(Reports::Proc, waiting);
    // The id is valid but belongs to OtherProc, so the pair matches nothing and this lookup still
    // delivers its two addresses.
    AddrLookupCancel(Reports::Proc, other);
    GatedResolver::open = true;
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 4; }));
    // Reported ones are not touched by a later cancel.
    AddrLookupCancel(Reports::Proc, 0);
    AddrLookupCancel(Reports::OtherProc, 0);

    // One more makes sure nothing else was on its way.
    AddrLookupHost(nullptr, Reports::Proc, u"two.example", 1, &s_params[4]);
    // Lookups report in the order they were started, so a second report of an earlier one would
    // have arrived before this one and raised the count.
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 5; }));
    const std::vector<Report> reports = Reports::Take();
    ASSERT_EQ(5u, reports.size());
    EXPECT_TRUE(Reports::Find(&s_params[0])->failed);
    EXPECT_TRUE(Reports::Find(&s_params[1])->failed);
    EXPECT_EQ(2u, Reports::Find(&s_params[2])->addresses.size());
    EXPECT_EQ(2u, Reports::Find(&s_params[3])->addresses.size());
    EXPECT_EQ(2u, Reports::Find(&s_params[4])->addresses.size());
    // The cancelled one that waited was never resolved.
    EXPECT_EQ(4u, GatedResolver::calls.load());
}

TEST_F(LookupTest, CancelAllOfOneProcedure) {
    IAddrSetResolver(GatedResolver::Resolve);
    AddrLookupHost(nullptr, Reports::Proc, u"a.example", 1, &s_params[0]);
    ASSERT_TRUE(TestWaitUntil([] { return GatedResolver::entered.load() == 1; }));
    AddrLookupHost(nullptr, Reports::Proc, u"b.example", 1, &s_params[1]);
    AddrLookupHost(nullptr, Reports::OtherProc, u"c.example", 1, &s_params[2]);
    // An id of 0 stands for every pending lookup of the procedure: the one in the resolver and the
    // one still queued, but not the one of OtherProc.
    AddrLookupCancel(Reports::Proc, 0);
    GatedResolver::open = true;
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 3; }));
    EXPECT_TRUE(Reports::Find(&s_params[0])->failed);
    EXPECT_TRUE(Reports::Find(&s_params[1])->failed);
    EXPECT_EQ(1u, Reports::Find(&s_params[2])->addresses.size());
}

TEST_F(LookupTest, ShutdownWithALookupPending) {
    IAddrSetResolver(GatedResolver::Resolve);
    AddrLookupHost(nullptr, Reports::Proc, u"a.example", 1, &s_params[0]);
    ASSERT_TRUE(TestWaitUntil([] { return GatedResolver::entered.load() == 1; }));
    AddrLookupHost(nullptr, Reports::Proc, u"b.example", 1, &s_params[1]);

    // The stop does not wait for a resolver that hangs; once it returns, both
    // report count 0, and the thread ends.
    IAddrLookupStop(0);
    // Even b.example, which never reached the resolver, stays unreported until the held thread
    // gets free.
    EXPECT_EQ(0u, Reports::Count());
    GatedResolver::open = true;
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 2; }));
    EXPECT_TRUE(Reports::Find(&s_params[0])->failed);
    EXPECT_TRUE(Reports::Find(&s_params[1])->failed);
    // Only a.example was resolved; its addresses were dropped because the stop came while it was
    // held.
    EXPECT_EQ(1u, GatedResolver::calls.load());
    ASSERT_TRUE(TestWaitUntil([] { return ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING) <= 2; }));

    // A later lookup starts the thread again.
    AddrLookupHost(nullptr, Reports::Proc, u"c.example", 1, &s_params[2]);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 3; }));
    EXPECT_EQ(1u, Reports::Find(&s_params[2])->addresses.size());
}

TEST_F(LookupTest, AStopHoldsForTheLookupItCaughtWhenANewThreadStarts) {
    IAddrSetResolver(GatedResolver::Resolve);
    AddrLookupHost(nullptr, Reports::Proc, u"a.example", 1, &s_params[0]);
    ASSERT_TRUE(TestWaitUntil([] { return GatedResolver::entered.load() == 1; }));
    IAddrLookupStop(0);
    // A new lookup starts a new thread while the stopped one is still held.
    AddrLookupHost(nullptr, Reports::Proc, u"b.example", 1, &s_params[1]);
    // Two entries with the gate still shut prove that the old and the new thread are inside the
    // resolver together.
    ASSERT_TRUE(TestWaitUntil([] { return GatedResolver::entered.load() == 2; }));
    GatedResolver::open = true;
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 2; }));
    // Were the stop a single flag that the new thread's start cleared, a.example would report its
    // address here.
    EXPECT_TRUE(Reports::Find(&s_params[0])->failed);
    EXPECT_EQ(1u, Reports::Find(&s_params[1])->addresses.size());
    // The stopped thread has left: the teardown finds one thread to stop.
    ASSERT_TRUE(TestWaitUntil([] { return ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING) <= 3; }));
}

TEST_F(LookupTest, AFailingNameReportsNothing) {
    CTestLogCapture log;
    // A label longer than 63 characters: the system's resolver refuses it
    // without asking a name server.
    const std::string name = std::string(70, 'a') + ".invalid";
    AddrLookupHost(nullptr, Reports::Proc, Wide(name + ":80").c_str(), 1, &s_params[0]);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 1; }));
    // Copies the element, because the vector that Take returns is gone at the end of this
    // statement.
    const Report report = Reports::Take()[0];
    EXPECT_TRUE(report.failed);
    // The callback gets the name exactly as it was passed in, port included, while the log line
    // names the host alone.
    EXPECT_EQ(Wide(name + ":80"), report.name);
    EXPECT_EQ(1u, log.CountLines("Host lookup of \"" + name + "\" failed: "));
}

TEST_F(LookupTest, TeardownReportsWaitingLookups) {
    IAddrSetResolver(GatedResolver::Resolve);
    GatedResolver::open = true;
    // Several lookups at once; the teardown leaves none unreported.
    for (int index = 0; index < 8; ++index)
        AddrLookupHost(nullptr, Reports::Proc, u"a.example", 1, &s_params[index]);
    // The fixture runs the teardown again afterwards, so it has to bear a second call.
    ExeTeardown();
    // No wait here: all reports must be in when the teardown returns. Whether each lookup
    // succeeded is left open, as that depends on how far the thread had got.
    EXPECT_EQ(8u, Reports::Count());
}

TEST_F(LookupTest, AProcedureMayStartAnotherLookup) {
    struct Chain {
        // Starting a lookup from inside a callback would deadlock if the lookup code held its own
        // lock while calling the procedure. Reports::Proc has released the test's lock by then,
        // and the check on param ends the chain after the second lookup.
        static void Proc(void* param, const char16_t name[], unsigned count, const NetAddr addresses[]) {
            Reports::Proc(param, name, count, addresses);
            if (param == &s_params[0])
                AddrLookupHost(nullptr, Chain::Proc, u"127.0.0.3", 1, &s_params[1]);
        }
    };
    AddrLookupHost(nullptr, Chain::Proc, u"127.0.0.2", 1, &s_params[0]);
    ASSERT_TRUE(TestWaitUntil([] { return Reports::Count() == 2; }));
    EXPECT_EQ("127.0.0.3", Dotted(Reports::Find(&s_params[1])->addresses[0]));
}

// Needs no fixture: the assertion fires in the child process of the death test, so no lookup
// starts in this one.
TEST(LookupDeath, NullProcedureOrName) {
    EXPECT_DEATH(AddrLookupHost(nullptr, nullptr, u"x", 1, nullptr), "Assertion: lookupProc");
    EXPECT_DEATH(AddrLookupHost(nullptr, Reports::Proc, nullptr, 1, nullptr), "Assertion: name");
}
