// The cinematic client as scripted exchanges with the fake game server over
// the real game connection, on a loaded map: the server's messages, the
// game camera's frames, and what the rest of the client sees of them (the
// broadcasts, the agent views' and the map's cinematic modes, the paused
// downloads).
#include <gtest/gtest.h>

#include "game/cinematic/cinecli.h"
#include "game/cinematic/cinecliint.h"
#include "game/cinematic/cinecliseam.h"
#include "game/cinematic/cinescript.h"

#include "tests/support/testdownload.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testworld.h"

#include "engine/map/mapdata.h"

#include "base/os/exe/exeapi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Trace = std::vector<std::string>;

// The game view's camera as the kit's frame answers the script's query: 50
// units from its look-at, level with it.
constexpr Coord3f kGameLookAt = {100.0f, 0.0f, 0.0f};
constexpr Coord3f kGamePosition = {130.0f, 40.0f, 0.0f};

const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_CINE_NOTICE, sizeof(CineCliNoticeMsg)},
    {UI_MSG_CINE_STARTED, 4},
    {UI_MSG_CINE_ENDED, 0},
    {UI_MSG_CINE_STARTED_EMPTY, 0},
    {UI_MSG_CINE_FADE_IN, 4},
    {UI_MSG_CINE_GET_GAME_CAMERA, sizeof(CineGameCameraQuery)},
};

void IAnswerGameCamera(uint32_t msgId, const void* msg) {
    if (msgId != UI_MSG_CINE_GET_GAME_CAMERA)
        return;
    const CineGameCameraQuery& query = *static_cast<const CineGameCameraQuery*>(msg);
    *query.position = kGamePosition;
    *query.lookAt = kGameLookAt;
    *query.fov = 1.0f;
}

// Script statements as the server writes them, without the group byte.
class CScript {
public:
    CScript() { m_bytes.push_back(0); }
    CScript& Header(uint8_t statement, uint8_t track, uint32_t ms) {
        m_bytes.push_back(statement);
        m_bytes.push_back(track);
        return Put(ms, 4);
    }
    CScript& Put(uint32_t value, uint32_t bytes) {
        for (uint32_t k = 0; k < bytes; ++k)
            m_bytes.push_back((uint8_t)(value >> (8 * k)));
        return *this;
    }
    // Statement 1: a marker that does nothing when it runs.
    CScript& Marker(uint8_t track, uint32_t ms) { return Header(1, track, ms).Put(0, 4); }
    // Statement 10: a fade-in of ms milliseconds.
    CScript& FadeIn(uint8_t track, uint32_t ms, uint16_t fadeMs) {
        return Header(10, track, ms).Put(fadeMs, 2);
    }
    // Statement 23: a camera angle key taking effect when reached.
    CScript& AngleKey(uint8_t track, uint32_t ms, uint16_t distance, int16_t yawDegrees,
                      int8_t pitchDegrees) {
        return Header(23, track, ms)
            .Put(distance, 2)
            .Put((uint16_t)yawDegrees, 2)
            .Put((uint8_t)pitchDegrees, 1)
            .Put(0, 1);
    }
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

class CineCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(kBroadcasts);
        m_spy->onBroadcast = IAnswerGameCamera;
        m_map.emplace(*m_scope, "cinecli");
        ASSERT_TRUE(m_map->IsLoaded());
        m_downloads = new CTestDownloadClient;
        IDownloadSetClient(m_downloads);
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        m_log.TakeTexts();
        CTestWorld::Get().TakeCalls();
    }
    void TearDown() override {
        // The download client and the map were made in the context before
        // the session: they end after it and before the context.
        m_session.reset();
        m_spy.reset();
        IDownloadSetClient(nullptr);
        m_map.reset();
        CloseGame();
        ExeTeardown();
    }

    void IPushEmpty(uint32_t id) { Push(CineMsgEmpty{id}); }
    void IPushChunk(const uint8_t* bytes, uint32_t count) {
        CineMsgScript record = {CINE_MSG_SCRIPT, count, {}};
        if (count)
            memcpy(record.bytes, bytes, count);
        Push(record);
    }
    // The script in chunks as large as they go, then the empty chunk that
    // closes it.
    void IPushScript(const Bytes& script) {
        for (size_t at = 0; at < script.size(); at += CINE_CHUNK_BYTES_MAX)
            IPushChunk(script.data() + at,
                       (uint32_t)std::min<size_t>(CINE_CHUNK_BYTES_MAX, script.size() - at));
        IPushChunk(nullptr, 0);
    }
    // A script loaded and started, what that showed taken.
    void IStart(const Bytes& script) {
        IPushScript(script);
        IPushEmpty(CINE_MSG_BEGIN);
        ITakeTrace();
    }

    struct Camera {
        Coord3f position;
        Coord3f lookAt;
        float fov;
        uint32_t flags;
    };
    Camera IFrame(float seconds) {
        Camera camera = {};
        CineCliGetCamera(seconds, &camera.position, &camera.lookAt, &camera.fov, &camera.flags);
        return camera;
    }

    // What the rest of the client saw since the last call: the views' mode
    // changes, then the broadcasts (with their payload words), then the
    // download service's pauses and resumptions.
    Trace ITakeTrace() {
        Trace trace;
        for (const TestAgentCall& call : CTestWorld::Get().TakeCalls()) {
            if (call.call.rfind("AvCine", 0) == 0)
                trace.push_back(call.call);
        }
        for (const TestBroadcast& broadcast : Take()) {
            if (broadcast.msgId == UI_MSG_CINE_GET_GAME_CAMERA)
                continue;
            char line[64];
            snprintf(line, sizeof(line), "%#x", broadcast.msgId);
            std::string text = line;
            for (size_t at = 0; at + 4 <= broadcast.data.size(); at += 4) {
                uint32_t word;
                memcpy(&word, &broadcast.data[at], sizeof(word));
                snprintf(line, sizeof(line), " %u", word);
                text += line;
            }
            trace.push_back(text);
        }
        for (const bool paused : m_downloads->pauses)
            trace.push_back(paused ? "pause" : "resume");
        m_downloads->pauses.clear();
        return trace;
    }
    static int IMapCinematic() { return MapGetCurrent()->cinematic; }

    std::optional<CTestLoadedMap> m_map;
    CTestDownloadClient* m_downloads = nullptr;
    CTestLogCapture m_log;
};

const std::string kStarted1 = "0x10000075 1";
const std::string kStarted0 = "0x10000075 0";
const std::string kEnded = "0x10000079";

// The server's usual order: chunks, a character, the start, the camera
// track, the end asked for while a command still waits; the client ends
// the cinematic itself once that command has run.
TEST_F(CineCliTest, ACinematicFromItsScriptToItsEnd) {
    CScript script;
    // Enough statements on track 0 to need two chunks.
    for (uint32_t i = 0; i < 120; ++i)
        script.Marker(0, 0);
    script.FadeIn(1, 500, 250);
    ASSERT_GT(script.Get().size(), CINE_CHUNK_BYTES_MAX);

    IPushChunk(script.Get().data(), CINE_CHUNK_BYTES_MAX);
    EXPECT_FALSE(CineCliIsRunning()) << "not before the last chunk";
    IPushScript(Bytes(script.Get().begin() + CINE_CHUNK_BYTES_MAX, script.Get().end()));
    EXPECT_TRUE(CineCliIsRunning());
    EXPECT_EQ(0u, ICineCliGetContext()->buffer.Count()) << "the chunks are spent on the script";

    Push(CineMsgCharacter{CINE_MSG_ADD_CHARACTER, 7, 12, {0x105}});
    Push(CineMsgPair{CINE_MSG_NOTICE, 3, 4});
    EXPECT_EQ(Trace{}, ITakeTrace()) << "loaded is not started: no notice either";
    EXPECT_EQ(0, IMapCinematic());

    IPushEmpty(CINE_MSG_BEGIN);
    EXPECT_EQ((Trace{"AvCineBegin", kStarted1, "pause"}), ITakeTrace());
    EXPECT_EQ(1, IMapCinematic());
    Push(CineMsgPair{CINE_MSG_NOTICE, 3, 4});
    EXPECT_EQ((Trace{"0x10000074 3 4"}), ITakeTrace());

    Push(CineMsgValue{CINE_MSG_PLAY_TRACK, 1});
    IPushEmpty(CINE_MSG_REQUEST_END);
    EXPECT_EQ(0u, IFrame(0.25f).flags);
    EXPECT_EQ(0u, IFrame(0.2f).flags & CINE_CLI_CAMERA_ENDED) << "the fade is still to come";
    EXPECT_EQ(Trace{}, ITakeTrace());
    EXPECT_TRUE(CineCliIsRunning());

    EXPECT_EQ(CINE_CLI_CAMERA_ENDED, IFrame(0.1f).flags & CINE_CLI_CAMERA_ENDED);
    const Trace trace = ITakeTrace();
    ASSERT_EQ(4u, trace.size());
    EXPECT_EQ("AvCineEnd", trace[0]);
    EXPECT_EQ(0u, trace[1].rfind("0x1000007b ", 0)) << "the fade ran before the end: " << trace[1];
    EXPECT_EQ(kEnded, trace[2]);
    EXPECT_EQ("resume", trace[3]);
    EXPECT_FALSE(CineCliIsRunning());
    EXPECT_EQ(0, IMapCinematic());
    EXPECT_TRUE(m_session->IsConnected());
}

// 253 cuts the cinematic short: the next frame shows the game camera the
// script started from, and ends it.
TEST_F(CineCliTest, AFinishShowsTheStartCameraAndEnds) {
    CScript script;
    script.AngleKey(1, 0, 200, 90, 30);
    IStart(script.Get());
    Push(CineMsgValue{CINE_MSG_PLAY_TRACK, 1});
    const Camera moved = IFrame(0.1f);
    EXPECT_GT(std::fabs(moved.position.x - kGamePosition.x) + std::fabs(moved.position.y - kGamePosition.y),
              10.0f)
        << "the key moved the camera";

    IPushEmpty(CINE_MSG_FINISH);
    EXPECT_TRUE(CineCliIsRunning()) << "the end comes with the next frame";
    const Camera last = IFrame(0.1f);
    EXPECT_EQ(CINE_CLI_CAMERA_ENDED, last.flags);
    EXPECT_NEAR(kGamePosition.x, last.position.x, 1e-3f);
    EXPECT_NEAR(kGamePosition.y, last.position.y, 1e-3f);
    EXPECT_NEAR(kGamePosition.z, last.position.z, 1e-3f);
    EXPECT_EQ(kGameLookAt.x, last.lookAt.x);
    EXPECT_EQ(kGameLookAt.y, last.lookAt.y);
    EXPECT_EQ(CINE_START_FOV, last.fov);
    EXPECT_EQ((Trace{"AvCineEnd", kEnded, "resume"}), ITakeTrace());
    EXPECT_FALSE(CineCliIsRunning());
}

// Whatever starts anew while a cinematic runs ends it first, with its
// broadcast: a chunk is stored only after that, a start without data
// starts after it.
TEST_F(CineCliTest, ANewScriptOrStartEndsTheRunningCinematicFirst) {
    struct Case {
        const char* title;
        uint32_t msgId;
        uint32_t value; // the chunk's byte count, or the start's notify
        Trace trace;
        bool running;
    };
    const Case kCases[] = {
        {"a chunk", CINE_MSG_SCRIPT, 5, {"AvCineEnd", kEnded, "resume"}, false},
        {"the last chunk", CINE_MSG_SCRIPT, 0, {"AvCineEnd", kEnded, "resume"}, true},
        {"a start without data",
         CINE_MSG_BEGIN_EMPTY,
         0,
         {"AvCineEnd", "AvCineBegin", kEnded, kStarted0, "resume", "pause"},
         true},
        {"a start without data that asks to be told",
         CINE_MSG_BEGIN_EMPTY,
         1,
         {"AvCineEnd", "AvCineBegin", kEnded, kStarted0, "0x1000007a", "resume", "pause"},
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CineCliContextReset();
        IStart(CScript().Marker(0, 0).Get());
        m_log.TakeTexts();
        if (c.msgId == CINE_MSG_SCRIPT)
            IPushChunk(reinterpret_cast<const uint8_t*>("abcde"), c.value);
        else
            Push(CineMsgValue{c.msgId, c.value});
        EXPECT_EQ(c.trace, ITakeTrace());
        EXPECT_EQ(c.running, CineCliIsRunning());
        EXPECT_EQ(c.msgId == CINE_MSG_SCRIPT ? c.value : 0u, ICineCliGetContext()->buffer.Count());
        const std::vector<std::string> lines = m_log.TakeTexts();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                      return line.rfind("Cinematic already running (map #", 0) == 0;
                  }));
        EXPECT_EQ(c.msgId == CINE_MSG_BEGIN_EMPTY, CineCliIsRunning() && IMapCinematic() == 1);
    }
}

// A map change ends the cinematic without telling the screens, and forgets
// the chunks of a script still coming.
TEST_F(CineCliTest, TheResetEndsQuietly) {
    IStart(CScript().Marker(0, 0).Get());
    CineCliContextReset();
    EXPECT_EQ((Trace{"AvCineEnd", "resume"}), ITakeTrace());
    EXPECT_FALSE(CineCliIsRunning());
    EXPECT_EQ(0, IMapCinematic());

    IPushChunk(reinterpret_cast<const uint8_t*>("abc"), 3);
    CineCliContextReset();
    EXPECT_EQ(Trace{}, ITakeTrace()) << "nothing loaded: nothing to end";
    EXPECT_EQ(0u, ICineCliGetContext()->buffer.Count());
    IPushChunk(nullptr, 0);
    EXPECT_EQ(1u, m_log.CountLines("Invalid cinematic script received")) << "the old chunks are gone";
}

// The messages that need a loaded script, without one: logged, ignored,
// and reading goes on. 253 and 254 need none to be harmless.
TEST_F(CineCliTest, MessagesWithoutAScriptAreLoggedAndIgnored) {
    const uint64_t before = ICineCliGetStateDigest();
    m_log.TakeLines();
    Push(CineMsgValue{CINE_MSG_PLAY_TRACK, 1});
    Push(CineMsgCharacter{CINE_MSG_ADD_CHARACTER, 7, 12, {0x105}});
    IPushEmpty(CINE_MSG_BEGIN);
    IPushEmpty(CINE_MSG_REQUEST_END);
    IPushEmpty(CINE_MSG_FINISH);
    Push(CineMsgPair{CINE_MSG_NOTICE, 1, 2});
    using Line = std::pair<int, std::string>;
    EXPECT_EQ((std::vector<Line>{{2, "CineCli: message 255 without a loaded script; ignored"},
                                 {2, "CineCli: message 257 without a loaded script; ignored"},
                                 {2, "CineCli: message 258 without a loaded script; ignored"},
                                 {2, "CineCli: message 260 without a loaded script; ignored"}}),
              m_log.TakeLines());
    EXPECT_EQ(before, ICineCliGetStateDigest());
    EXPECT_EQ(Trace{}, ITakeTrace());
    EXPECT_TRUE(m_session->IsConnected());

    // A second start of a running script would save the changed volumes and
    // pause twice.
    IStart(CScript().Marker(0, 0).Get());
    m_log.TakeLines();
    IPushEmpty(CINE_MSG_BEGIN);
    EXPECT_EQ(Trace{}, ITakeTrace());
    EXPECT_EQ(1u, m_log.CountLines("CineCli: the cinematic runs already; start ignored"));
}

// The skip request goes out only while there is a cinematic to skip.
TEST_F(CineCliTest, TheSkipRequestNeedsALoadedScript) {
    EXPECT_EQ(0u, CineCliSendRequest());
    IStart(CScript().Get());
    EXPECT_EQ(0u, CineCliSendRequest());
    EXPECT_EQ(std::vector<Bytes>{Bytes({CINE_MSG_SKIP, 0, 0, 0})}, m_session->WaitReceived(CINE_MSG_SKIP));
}

// The agent of the cinematic definition is followed from its creation to
// its removal; one the server sends data for is not the cinematic's.
TEST_F(CineCliTest, TheCinematicAgent) {
    CTestWorld& world = CTestWorld::Get();
    world.CreateAgent(40, KS_AGENTDEF_CINEMATIC, 0);
    EXPECT_EQ(40u, CineCliGetAgent());
    world.RemoveAgent(40);
    EXPECT_EQ(0u, CineCliGetAgent());

    world.CreateAgent(41, KS_AGENTDEF_CINEMATIC, 0, 0, 9);
    EXPECT_EQ(0u, CineCliGetAgent());
    EXPECT_EQ(1u, m_log.CountLines("Cinematic agent 41: !serverData fails (data 9)"));
    world.RemoveAgent(41);

    world.CreateAgent(42, KS_AGENTDEF_CINEMATIC, 0);
    CineCliContextReset();
    EXPECT_EQ(0u, CineCliGetAgent());
}

// Server data the client refuses: the connection closes as damaged, with
// one line naming the reason, and nothing changed.
TEST_F(CineCliTest, RefusedMessagesChangeNothing) {
    struct Case {
        const char* title;
        uint32_t msgId;
        const char* reason;
    };
    const Case kCases[] = {
        {"a name that is no coded string", CINE_MSG_ADD_CHARACTER, "the character's name is no coded string"},
        {"a script beyond its limit", CINE_MSG_SCRIPT, "script bytes <= CINE_SCRIPT_BYTES_MAX"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        CineCliContextReset();
        IStart(CScript().Get());
        const uint8_t chunk[CINE_CHUNK_BYTES_MAX] = {};
        if (c.msgId == CINE_MSG_SCRIPT) {
            for (uint32_t i = 0; i < CINE_SCRIPT_BYTES_MAX / CINE_CHUNK_BYTES_MAX; ++i)
                IPushChunk(chunk, CINE_CHUNK_BYTES_MAX);
            ASSERT_TRUE(m_session->IsConnected()) << "the limit itself is allowed";
        }
        ITakeTrace();
        m_log.TakeTexts();
        const uint64_t before = ICineCliGetStateDigest();
        if (c.msgId == CINE_MSG_SCRIPT)
            IPushChunk(chunk, 1);
        else
            Push(CineMsgCharacter{CINE_MSG_ADD_CHARACTER, 7, 12, {u'A', u'b'}});
        EXPECT_TRUE(m_session->IsClosed());
        EXPECT_EQ(before, ICineCliGetStateDigest());
        EXPECT_EQ(Trace{}, ITakeTrace());
        // One refusal, then the connection's own lines of its end.
        std::vector<std::string> lines = m_log.TakeTexts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("Msg: message " + std::to_string(c.msgId) + " refused: " + c.reason + "; reading stops",
                  lines[0]);
        EXPECT_EQ(0, std::count_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
                      return line.find(" refused: ") != std::string::npos;
                  }));
    }
}

} // namespace
