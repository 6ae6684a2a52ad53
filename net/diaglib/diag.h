// The network diagnostic: the report a support desk asks a player to make
// when the game cannot reach its servers.
//
// DiagRun checks what the client needs of the network, each check on a
// thread of its own ("NetDiag"): this computer's host name and addresses,
// then for every server host (DiagSetHosts) the name lookup and a TCP connect
// to each address found (the time the connect took, or why it failed). It
// writes a readable report to the path it is given, as UTF-8 text that
// replaces the file: a header with the program's build and the time, one
// section per check and a summary. Every line of the report also goes to the
// log.
//
// Bounded: a lookup, a connect and the whole run have time limits
// (DiagSetLimits); every thread has ended before DiagRun returns. A lookup or
// a connect still pending when its time is up is cancelled and reported as
// timed out; its late answer is dropped. The report holds host names,
// addresses and timings only: no account data reaches it.
//
// DiagRun waits for its checks: call it from a thread that may wait (the
// first thread, or a worker in its idle pass), never from a file request's
// notice.
#pragma once

#include <cstdint>

// A server the client uses.
struct DiagHost {
    // What the report calls it ("Authentication server").
    const char16_t* label;
    // A dotted address or a host name, with an optional ":port".
    const char16_t* host;
    // The port when the text names none.
    uint16_t defaultPort;
};

// Servers DiagSetHosts keeps at most (the rest are left out, logged), and
// the characters of a label and of a host text it keeps (longer ones are
// reported as not looked up, never cut to name another host).
constexpr unsigned DIAG_MAX_HOSTS = 8;
constexpr unsigned DIAG_LABEL_CHARS = 64;
constexpr unsigned DIAG_HOST_CHARS = 256;
// The addresses of one host that are connected to.
constexpr unsigned DIAG_MAX_CONNECTS = 4;

// Default time limits.
constexpr uint32_t DIAG_LOOKUP_MS = 10000;
constexpr uint32_t DIAG_CONNECT_MS = 10000;
constexpr uint32_t DIAG_TOTAL_MS = 30000;

struct DiagLimits {
    uint32_t lookupMs;  // one name lookup
    uint32_t connectMs; // one connect
    uint32_t totalMs;   // the whole run, from its start to the last check
};

// What a run found, for the program to show.
constexpr unsigned DIAG_SUMMARY_CHARS = 256;
struct DiagResult {
    uint32_t hosts;                       // server hosts checked
    uint32_t reached;                     // of them, those that took a connect
    bool written;                         // the report file was written
    char16_t summary[DIAG_SUMMARY_CHARS]; // the report's summary line
};

// The servers to check (copied), from the thread that runs DiagRun and not
// while it runs. Entries whose host is null or empty are left out, so that a
// caller can pass options that were not given. None at all: the
// authentication server the client's setting names (GcGetAuthServerAddr).
void DiagSetHosts(const DiagHost hosts[], unsigned count);
// Null brings back the defaults. Zero fields take their default.
void DiagSetLimits(const DiagLimits* limits);

// "NetworkDiag.log": the report's file name.
const char16_t* DiagGetLogName();

// Runs the checks and writes the report to logPath (a full path or one from
// the current folder). result (may be null) receives what was found. True
// when the report was written.
bool DiagRun(const char16_t logPath[], DiagResult* result = nullptr);
