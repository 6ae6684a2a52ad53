// The fake game server as a process of its own, for tests that start the
// real program against it and for a contributor:
//   ks_testgameserverd [-untilstdin] [-describe <mapId>] [-end reset|close]
// It answers each connection's connect record and echoes pings. Once
// serving, it prints "port <n>" on a line of its own, then "connection <n>"
// for every connection that sent its connect record, followed by the
// record's fields ("record <n>: game <g> map <m> token <t> character <hex>
// guild <v> flag <f>"), and "message <n>: <id>" for every mission request
// (ids 134-148) a connection sent. It serves until it is killed (or, with
// -untilstdin, until its standard input ends). The fake authentication
// server points the program at it (ks_testauthserverd -gameserver <n>).
//
// -describe scripts the way into a game: the server describes the map
// (message 408: player 1, the map as an outpost) after each connect record
// and names it a point to return to (message 397) once the client sent its
// ready message (143). -end then ends that connection by a reset or an
// orderly close, at the client's second ping after message 397: the client
// has read that message by then ("ended <n>").
#include "tests/support/testgameserver.h"
#include "tests/support/testsupport.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/core/bytes.h"
#include "net/gamelib/gcgame.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr useconds_t ROUND_US = 1000;

// The mission messages the script sends and waits for, as their records lay
// them out (the id, then each field in a word).
constexpr uint32_t MSG_READY = 143;
constexpr uint32_t MSG_RECONNECT_POINT = 397;
constexpr uint32_t MSG_MAP_DESCRIPTION = 408;
constexpr uint32_t MISSION_REQUEST_FIRST = 134;
constexpr uint32_t MISSION_REQUEST_LAST = 148;
constexpr uint32_t PINGS_BEFORE_END = 2;

enum End { END_NONE, END_RESET, END_CLOSE };

// What the script has done on one connection.
struct Script {
    bool described = false;
    bool pointed = false;
    uint32_t pingsAfterPoint = 0;
    bool ended = false;
    size_t messagesSeen = 0;
};

void IPrintRecord(size_t connection, const std::vector<uint8_t>& record) {
    if (record.size() != GC_GAME_CONNECT_BYTES)
        return;
    std::string character;
    for (uint32_t i = 0; i < GC_GAME_CHARACTER_ID_BYTES; ++i) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x", record[GC_GAME_CONNECT_OFFSET_CHARACTER_ID + i]);
        character += hex;
    }
    const uint8_t* const data = record.data();
    printf("record %zu: game %u map %u token %u character %s guild %u flag %u\n", connection + 1,
           ByteLoadLe32(data + GC_GAME_CONNECT_OFFSET_GAME_ID),
           ByteLoadLe32(data + GC_GAME_CONNECT_OFFSET_MAP_ID),
           ByteLoadLe32(data + GC_GAME_CONNECT_OFFSET_GAME_TOKEN), character.c_str(),
           ByteLoadLe32(data + GC_GAME_CONNECT_OFFSET_GUILD_INVITATION),
           ByteLoadLe32(data + GC_GAME_CONNECT_OFFSET_REQUEST_FLAG));
}

void IRunScript(CTestGameServer& server, size_t connection, Script& script, uint32_t mapId, End end) {
    if (!script.described) {
        const uint32_t description[] = {MSG_MAP_DESCRIPTION, 1, mapId, 0 /* outpost */, 1, 2, 0};
        server.PushRecord(connection, sizeof(description), description);
        script.described = true;
    }
    const std::vector<std::vector<uint8_t>>& messages = server.messages.at(connection);
    for (; script.messagesSeen < messages.size(); ++script.messagesSeen) {
        const uint32_t id = ByteLoadLe32(messages[script.messagesSeen].data());
        if (id == MSG_READY && !script.pointed) {
            const uint32_t point[] = {MSG_RECONNECT_POINT};
            server.PushRecord(connection, sizeof(point), point);
            script.pointed = true;
        } else if (id == GC_GAME_MSG_PING && script.pointed && end != END_NONE && !script.ended &&
                   ++script.pingsAfterPoint == PINGS_BEFORE_END) {
            if (end == END_RESET)
                server.Net().Conn(connection).Reset();
            else
                server.Net().Conn(connection).Close();
            script.ended = true;
            printf("ended %zu\n", connection + 1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    bool untilStdin = false;
    bool describe = false;
    uint32_t mapId = 0;
    End end = END_NONE;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "-untilstdin") {
            untilStdin = true;
        } else if (option == "-describe" && hasValue) {
            describe = true;
            mapId = (uint32_t)strtoul(argv[++i], nullptr, 10);
        } else if (option == "-end" && hasValue &&
                   (std::string(argv[i + 1]) == "reset" || std::string(argv[i + 1]) == "close")) {
            end = std::string(argv[++i]) == "reset" ? END_RESET : END_CLOSE;
        } else {
            fprintf(stderr, "ks_testgameserverd: bad option %s\n", argv[i]);
            return 2;
        }
    }
    CTestGameServer server;
    if (untilStdin)
        TestStdinWatch();
    const NetAddr addr = server.Addr();
    printf("port %u\n", (unsigned)NetToHostShortField(&addr));
    fflush(stdout);
    size_t reported = 0;
    std::vector<Script> scripts;
    std::vector<size_t> requestsReported;
    for (;;) {
        server.Pump();
        for (; reported < server.records.size(); ++reported) {
            printf("connection %zu\n", reported + 1);
            IPrintRecord(reported, server.records[reported]);
        }
        scripts.resize(server.records.size());
        requestsReported.resize(server.messages.size());
        for (size_t connection = 0; connection < requestsReported.size(); ++connection) {
            const std::vector<std::vector<uint8_t>>& messages = server.messages[connection];
            for (size_t& next = requestsReported[connection]; next < messages.size(); ++next) {
                const uint32_t id = ByteLoadLe32(messages[next].data());
                if (id >= MISSION_REQUEST_FIRST && id <= MISSION_REQUEST_LAST)
                    printf("message %zu: %u\n", connection + 1, id);
            }
        }
        for (size_t connection = 0; describe && connection < scripts.size(); ++connection) {
            if (connection < server.messages.size())
                IRunScript(server, connection, scripts[connection], mapId, end);
        }
        fflush(stdout);
        if (untilStdin && TestStdinEnded())
            return 0;
        usleep(ROUND_US);
    }
}
