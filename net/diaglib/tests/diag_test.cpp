/*
 * Runs the diagnostic against loopback listeners that accept, refuse or stall, and compares the
 * report's text, the result structure and the captured log with what each case must give. Hosts
 * and limits outlive a run, so the fixture sets limits before each of its tests and puts hosts,
 * limits and the authentication server setting back afterwards. Within a test the hosts are set
 * first, then the run is made. The report can be read as soon as the run returns, because its
 * threads have ended by then.
 */
#include <gtest/gtest.h>

#include "net/diaglib/diag.h"

#include "net/gamelib/gcapi.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/product.h"
#include "tests/support/testlog.h"
#include "tests/support/testnet.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <string>

namespace {

// Widens byte by byte, which is right for ASCII only; the addresses and ports passed here are
// ASCII.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The section of the report that begins with header, up to the blank line
// that ends it; empty when there is none.
std::string Section(const std::string& report, const std::string& header) {
    const size_t start = report.find(header);
    if (start == std::string::npos)
        return {};
    const size_t end = report.find("\n\n", start);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class DiagTest : public testing::Test {
protected:
    void SetUp() override {
        // A name that does not resolve may still take the resolver a while.
        const DiagLimits limits = {5000, 5000, 20000};
        DiagSetLimits(&limits);
    }
    void TearDown() override {
        // An empty list makes a later run fall back to the authentication server setting, which
        // one test relies on.
        DiagSetHosts(nullptr, 0);
        DiagSetLimits(nullptr);
        GcSetAuthServerAddr(nullptr);
        ExeTeardown();
        // Read after the teardown: a check's thread that outlived its run would still be counted
        // here.
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    }
    // Runs the diagnostic into a report of the test's folder; its content.
    std::string Run(DiagResult* result, bool* written = nullptr) {
        const std::string path = TestTempPath(TestUniqueName("NetworkDiag", ".log"));
        const bool wrote = DiagRun(TestWidePath(path).c_str(), result);
        if (written)
            *written = wrote;
        return TestReadFile(path);
    }
};

} // namespace

TEST_F(DiagTest, TheReportHasASectionPerCheckAndASummary) {
    CTestNetListener open;
    CTestNetListener refusing(CTestNetListener::TEST_NET_REFUSE);
    const std::u16string reachable = Wide("127.0.0.1:" + std::to_string(open.Port()));
    const std::u16string refused = Wide("127.0.0.1:" + std::to_string(refusing.Port()));
    // The two texts that name a port must win over the default 6112; the last entry names none and
    // so has to use the listener's port as its default. The name under "invalid", a top-level
    // domain reserved to never resolve, makes the lookup fail.
    const DiagHost hosts[] = {
        {u"Authentication server", reachable.c_str(), 6112},
        {u"File server", refused.c_str(), 6112},
        {u"Portal", u"nohost.invalid", 80},
        // A name looked up, and the default port.
        {u"Game server", u"localhost", open.Port()},
    };
    DiagSetHosts(hosts, 4);
    CTestLogCapture log;
    DiagResult result = {};
    bool written = false;
    const std::string report = Run(&result, &written);
    EXPECT_TRUE(written);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(4u, result.hosts);
    // Authentication and game server share the open listener; the refused and the unresolved host
    // do not count.
    EXPECT_EQ(2u, result.reached);

    // The header: the program, its build and the time.
    EXPECT_EQ(0u,
              report.find("Kestrune network diagnostic\nBuild: " + std::to_string(ProductGetBuild()) + "\n"))
        << report;
    EXPECT_NE(std::string::npos, report.find(" UTC\n")) << report;
    EXPECT_NE(std::string::npos,
              report.find("Time limits: lookup 5000 ms, connect 5000 ms, whole run 20000 ms"));

    const std::string self = Section(report, "[This computer]\n");
    EXPECT_NE(std::string::npos, self.find("Host name: ")) << report;
    EXPECT_NE(std::string::npos, self.find("Addresses: ")) << report;
    EXPECT_NE(std::string::npos, self.find("Result: OK")) << report;

    const std::string auth = Section(report, "[Authentication server: 127.0.0.1:");
    EXPECT_NE(std::string::npos, auth.find("Lookup: none needed")) << report;
    EXPECT_NE(std::string::npos,
              auth.find("Connect to 127.0.0.1:" + std::to_string(open.Port()) + ": connected in "))
        << report;
    EXPECT_NE(std::string::npos, auth.find("Result: reachable")) << report;
    // The connects did reach the listener.
    EXPECT_TRUE(open.Accept());
    // One connection for each of the two hosts that share this listener.
    EXPECT_TRUE(open.Accept());

    const std::string game = Section(report, "[Game server: localhost]\n");
    EXPECT_NE(std::string::npos, game.find(" ms: 127.0.0.1")) << report;
    EXPECT_NE(std::string::npos,
              game.find("\nConnect to 127.0.0.1:" + std::to_string(open.Port()) + ": connected in "))
        << report;
    EXPECT_NE(std::string::npos, game.find("Result: reachable")) << report;

    const std::string file = Section(report, "[File server: 127.0.0.1:");
    EXPECT_NE(std::string::npos, file.find(": FAILED (refused or unreachable) after ")) << report;
    EXPECT_NE(std::string::npos, file.find("Result: NOT REACHABLE")) << report;

    const std::string portal = Section(report, "[Portal: nohost.invalid]\n");
    EXPECT_NE(std::string::npos, portal.find("Lookup: FAILED")) << report;
    // Without an address there is nothing to connect to, so the section must go straight to its
    // result.
    EXPECT_EQ(std::string::npos, portal.find("Connect to")) << report;
    EXPECT_NE(std::string::npos, portal.find("Result: NOT REACHABLE")) << report;

    EXPECT_NE(std::string::npos, report.find("\nSummary: 2 of 4 servers reachable; this computer has "))
        << report;
    // The result holds the summary without the "Summary: " label that the report puts before it.
    EXPECT_EQ(0u, std::u16string(result.summary).find(u"2 of 4 servers reachable; this computer has "));

    // Every line of the report went to the log as well.
    const std::string logged = log.Text();
    size_t lines = 0;
    // Splits at line ends and skips the blank lines between sections: "a\n\nb\n" gives "a" from 0
    // to 1, an empty line at 2, then "b" from 3 to 4.
    for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end == start)
            continue;
        ++lines;
        EXPECT_NE(std::string::npos, logged.find("NetDiag: " + report.substr(start, end - start) + "\n"))
            << report.substr(start, end - start);
    }
    // Without this an empty report would pass, as the loop would compare nothing.
    EXPECT_GT(lines, 15u);
}

TEST_F(DiagTest, AConnectWithoutAnAnswerEndsAtTheRunsTimeLimit) {
    CTestNetListener stalled(CTestNetListener::TEST_NET_STALL);
    // The system completes connects by itself while the listener's queue has room, so the queue
    // must be full before a connect stays unanswered.
    ASSERT_TRUE(stalled.FillQueue());
    const std::u16string host = Wide("127.0.0.1:" + std::to_string(stalled.Port()));
    const DiagHost hosts[] = {{u"Game server", host.c_str(), 9112}, {u"Also", host.c_str(), 9112}};
    DiagSetHosts(hosts, 2);
    // The connect limit of 60 s lies far above the run's 0.8 s, so only the run's limit can end
    // these connects in time.
    const DiagLimits limits = {5000, 60000, 800};
    DiagSetLimits(&limits);
    DiagResult result = {};
    const auto start = std::chrono::steady_clock::now();
    const std::string report = Run(&result);
    const auto took = std::chrono::steady_clock::now() - start;
    // Both checks waited at once, and none past the run's limit.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(0u, result.reached);
    EXPECT_EQ(2u, TestCountOf(report, ": FAILED, no answer within ")) << report;
    EXPECT_EQ(2u, TestCountOf(report, "Result: NOT REACHABLE")) << report;
}

TEST_F(DiagTest, WithoutHostsTheAuthenticationServerSettingIsChecked) {
    CTestNetListener open;
    // No hosts are set in this test, so the run has to take its single server from this setting.
    const NetAddr addr = open.Addr();
    GcSetAuthServerAddr(&addr);
    DiagResult result = {};
    const std::string report = Run(&result);
    EXPECT_EQ(1u, result.hosts);
    EXPECT_EQ(1u, result.reached);
    const std::string auth =
        Section(report, "[Authentication server: 127.0.0.1:" + std::to_string(open.Port()) + "]");
    EXPECT_NE(std::string::npos, auth.find("Result: reachable")) << report;
}

TEST_F(DiagTest, HostsTheSettingsCannotTakeAreLeftOutOrReported) {
    CTestLogCapture log;
    // The shortest name that is too long: 256 characters where 255 are kept.
    const std::u16string longName(DIAG_HOST_CHARS, u'a');
    DiagHost hosts[DIAG_MAX_HOSTS + 3] = {
        {u"Absent", nullptr, 1},
        {u"Empty", u"", 1},
        {u"Long", longName.c_str(), 1},
    };
    // Fills indexes 3 to 10 with eight servers. With the long name that makes nine real entries,
    // one more than the limit of 8.
    for (unsigned index = 3; index < DIAG_MAX_HOSTS + 3; ++index)
        hosts[index] = {u"Refused", u"127.0.0.1:1", 1};
    DiagSetHosts(hosts, DIAG_MAX_HOSTS + 3);
    // The message is logged while the hosts are set, so the capture has to begin before that call.
    // The 8 is spelled out and must follow DIAG_MAX_HOSTS, as the 255 below must follow
    // DIAG_HOST_CHARS.
    EXPECT_EQ(1u, log.CountLines("more than 8 servers to check"));
    DiagResult result = {};
    const std::string report = Run(&result);
    // The absent and empty ones are no servers; the ninth is left out.
    EXPECT_EQ(DIAG_MAX_HOSTS, result.hosts);
    EXPECT_EQ(0u, TestCountOf(report, "[Absent")) << report;
    EXPECT_EQ(0u, TestCountOf(report, "[Empty")) << report;
    // The long name takes one of the eight places, which leaves seven for these.
    EXPECT_EQ(DIAG_MAX_HOSTS - 1, TestCountOf(report, "[Refused: 127.0.0.1:1]")) << report;
    // A name too long for the settings is never looked up cut.
    const std::string cut(DIAG_HOST_CHARS - 1, 'a');
    EXPECT_NE(std::string::npos,
              report.find("[Long: " + cut + "...]\nLookup: FAILED, the name is longer than 255"))
        << report;
}

TEST_F(DiagTest, TheReportReplacesAnOldOneAndAFailedWriteIsReported) {
    const DiagHost hosts[] = {{u"Refused", u"127.0.0.1:1", 1}};
    DiagSetHosts(hosts, 1);
    const std::string path = TestTempPath("NetworkDiag.log");
    // Far longer than the new report, so a write that did not cut the old file would leave some of
    // its text behind.
    ASSERT_TRUE(TestWriteFile(path, std::string(100000, 'x')));
    DiagResult result = {};
    EXPECT_TRUE(DiagRun(TestWidePath(path).c_str(), &result));
    const std::string report = TestReadFile(path);
    EXPECT_EQ(0u, report.find("Kestrune network diagnostic\n"));
    EXPECT_EQ(std::string::npos, report.find('x'));

    // Begun after the successful run, so that the count covers the failing one alone.
    CTestLogCapture log;
    const std::string missing = TestTempPath("no such folder/NetworkDiag.log");
    EXPECT_FALSE(DiagRun(TestWidePath(missing).c_str(), &result));
    // The first run left true in this same structure; false shows that a failed run fills it in
    // too.
    EXPECT_FALSE(result.written);
    EXPECT_EQ(1u, log.CountLines("NetDiag: cannot write the report")) << log.Text();
    EXPECT_FALSE(TestFileExists(missing));
}

// A suite of its own without the fixture: GoogleTest does not allow TEST and TEST_F under one
// suite name.
TEST(Diag, TheReportsNameIsTheSystemsOwn) {
    EXPECT_EQ(std::u16string(u"NetworkDiag.log"), DiagGetLogName());
}
