// The fake game server as a process of its own, for tests that start the
// real program against it and for a contributor:
//   ks_testgameserverd [-untilstdin]
// It answers each connection's connect record and echoes pings. Once
// serving, it prints "port <n>" on a line of its own, then "connection <n>"
// for every connection that sent its connect record, and serves until it is
// killed (or, with -untilstdin, until its standard input ends). The fake
// authentication server points the program at it (ks_testauthserverd
// -gameserver <n>).
#include "tests/support/testgameserver.h"
#include "tests/support/testsupport.h"

#include "base/os/exe/exeaddr.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr useconds_t ROUND_US = 1000;

} // namespace

int main(int argc, char** argv) {
    bool untilStdin = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-untilstdin") {
            untilStdin = true;
            continue;
        }
        fprintf(stderr, "ks_testgameserverd: bad option %s\n", argv[i]);
        return 2;
    }
    CTestGameServer server;
    if (untilStdin)
        TestStdinWatch();
    const NetAddr addr = server.Addr();
    printf("port %u\n", (unsigned)NetToHostShortField(&addr));
    fflush(stdout);
    size_t reported = 0;
    for (;;) {
        server.Pump();
        for (; reported < server.records.size(); ++reported) {
            printf("connection %zu\n", reported + 1);
            fflush(stdout);
        }
        if (untilStdin && TestStdinEnded())
            return 0;
        usleep(ROUND_US);
    }
}
