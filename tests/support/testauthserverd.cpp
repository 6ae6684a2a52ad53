// The fake authentication server as a process of its own, for tests that
// start the real program against it and for a contributor who wants to try
// a login:
//   ks_testauthserverd [-account <name> <password> [<character>]]...
//                      [-gameserver <port>] [-game <id> <mapId> <token>]
//                      [-serverrecord <path>] [-authkey <path>]
//                      [-untilstdin]
// Each -account adds an account, with a character when one is named; a login
// succeeds with its account's password only. -authkey writes the public half
// of the key this server decrypts with (the test key), as the program's
// -authkey file: a program left on its built-in key sends credentials no
// test can read, and every login of it is refused. -gameserver answers map-server requests with the
// fake game server listening on that port of the loopback
// (ks_testgameserverd), in the game, map and with the token -game names (0
// each without it). -serverrecord writes the record the program needs as
// its server record (-serverrecord). Once serving, it prints "port <n>" on a
// line of its own, then a line for every login it received ("login <n>:
// <account name>, <b> credential bytes", the name "unreadable" for
// credentials it cannot read), and serves until it is killed (or, with
// -untilstdin, until its standard input ends).
#include "tests/support/testauthserver.h"
#include "tests/support/testfileserver.h"
#include "tests/support/testsupport.h"

#include "base/os/exe/exeaddr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Between two rounds: the server answers within a millisecond and leaves
// the machine to the program.
constexpr useconds_t ROUND_US = 1000;

bool IAddCharacter(TestAuthAccount* account, const std::string& name) {
    const std::u16string wide = TestWiden(name);
    CharacterInfo info = {};
    if (wide.empty() || wide.size() >= GC_NAME_CHARS)
        return false;
    memcpy(info.characterName, wide.c_str(), wide.size() * sizeof(char16_t));
    for (size_t i = 0; i < GC_GUID_BYTES; ++i)
        info.guid[i] = (uint8_t)(0x40 + i + account->characters.size());
    account->characters.push_back(info);
    account->currentCharacter = wide;
    return true;
}

bool ISetGameServer(CTestAuthServer& server, const std::string& port) {
    NetAddr addr;
    const std::u16string text = TestWiden("127.0.0.1:" + port);
    if (!AddrFromString(&addr, text.c_str(), 0) || !NetToHostShortField(&addr))
        return false;
    static_assert(sizeof(addr) <= sizeof(server.mapReply.serverAddr), "a NetAddr fits the reply");
    memcpy(server.mapReply.serverAddr, &addr, sizeof(addr));
    server.mapReply.result = 0;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CTestAuthServer server(TEST_AUTH_TCP);
    bool untilStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = false;
        if (option == "-account" && i + 2 < argc) {
            TestAuthAccount account;
            account.name = TestWiden(argv[i + 1]);
            account.password = TestWiden(argv[i + 2]);
            i += 2;
            ok = !account.name.empty();
            if (ok && i + 1 < argc && argv[i + 1][0] != '-')
                ok = IAddCharacter(&account, argv[++i]);
            server.AddAccount(account);
        } else if (option == "-gameserver" && hasValue) {
            ok = ISetGameServer(server, argv[++i]);
        } else if (option == "-game" && i + 3 < argc) {
            server.mapReply.gameId = (uint32_t)strtoul(argv[++i], nullptr, 10);
            server.mapReply.mapId = (uint32_t)strtoul(argv[++i], nullptr, 10);
            server.mapReply.gameToken = (uint32_t)strtoul(argv[++i], nullptr, 10);
            ok = true;
        } else if (option == "-untilstdin") {
            ok = untilStdin = true;
        } else if (option == "-serverrecord" && hasValue) {
            ok = TestFileWriteServerRecord(argv[++i]);
        } else if (option == "-authkey" && hasValue) {
            ok = TestAuthWriteKeyFile(argv[++i]);
        }
        if (!ok) {
            fprintf(stderr, "ks_testauthserverd: bad option %s\n", option.c_str());
            return 2;
        }
    }
    if (untilStdin)
        TestStdinWatch();
    printf("port %u\n", (unsigned)server.Port());
    fflush(stdout);
    size_t loginsReported = 0;
    for (;;) {
        server.PumpOnce();
        for (; loginsReported < server.logins.size(); ++loginsReported) {
            const CTestAuthServer::Login& login = server.logins[loginsReported];
            printf("login %zu: %s, %u credential bytes\n", loginsReported + 1,
                   login.name.empty() ? "unreadable" : TestNarrow(login.name).c_str(), login.credentialBytes);
            fflush(stdout);
        }
        if (untilStdin && TestStdinEnded())
            return 0;
        usleep(ROUND_US);
    }
}
