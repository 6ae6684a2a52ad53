// Cinematic scripts: parsing the server's bytes, the camera's key tracks and
// the timed commands, over the fake world, the broadcast spy and the
// recording sound layer.
#include <gtest/gtest.h>

#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinescriptint.h"

#include "game/agentview/agentviewseam.h"

#include "engine/map/mapseam.h"
#include "engine/text/text.h"

#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr uint32_t AGENTDEF_TEST = 7;

// The script's statements carry whole degrees while the parsed values and the camera work in
// radians, so expected angles pass through here.
float IDeg(float degrees) {
    return degrees * PI / 180.0f;
}

// A script as the server writes it.
class CScript {
public:
    // The first byte of a script says whether it is grouped. It decides the layout of each
    // statement header, so it is written before anything else can be added.
    explicit CScript(bool grouped = false) : m_grouped(grouped) { m_bytes.push_back(grouped ? 1 : 0); }
    CScript& U8(uint32_t v) {
        // Only the low byte of the value is kept. U16 and U32 rely on this to split a value lowest
        // byte first: U32(0x04030201) writes 1, 2, 3, 4.
        m_bytes.push_back((uint8_t)v);
        return *this;
    }
    CScript& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    CScript& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    CScript& Str(const std::u16string& s) {
        for (const char16_t c : s)
            U16(c);
        // A zero unit ends the string, so an empty string still takes two bytes.
        return U16(0);
    }
    // A statement's common header.
    CScript& Head(uint32_t statement, uint32_t track, uint32_t ms, uint32_t group = 0) {
        U8(statement);
        // A script without groups has no group byte at all, and the argument is dropped. Callers
        // can therefore pass the same arguments for both kinds; the header is 6 bytes without
        // groups and 7 with them.
        if (m_grouped)
            U8(group);
        return U8(track).U32(ms);
    }
    // The reference points into this object, so it may be used only while the CScript lives.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    bool m_grouped;
    std::vector<uint8_t> m_bytes;
};

// A coded string of a literal: text 8 ("{s1}") with the characters.
std::u16string ICoded(const std::u16string& text) {
    return TextEncodeParams(8, TEXT_PARAM_LITERAL1, text.c_str(), 0);
}

// Null and empty text come out differently, so a message with a missing string cannot compare
// equal to one with an empty string.
std::u16string IString(const void* text) {
    return text ? std::u16string(static_cast<const char16_t*>(text)) : u"(null)";
}

// Every agent of the test definition shares one static object. That suffices here because the
// tests look at the calls made for an agent id, not at the agent's own state; a null notify
// procedure means it handles no messages.
void IFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    static int s_object;
    *notify = nullptr;
    *object = &s_object;
}

// Tests follow one path: Load parses the bytes, Character binds tokens, CineScriptStart takes the
// game camera, CineScriptPlayTrack queues a track and CineScriptAdvance moves the clock. Results
// are then read from the camera, the spy's broadcasts or the fake world's calls. The script under
// test sits in m_script, which TearDown destroys if it is still set.
class CineScriptTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // Each message is listed with a size in bytes. The pair's 8 bytes are two floats and the
        // triple's 12 are three words, as the command cases below expect them.
        OpenGame({
            {UI_MSG_CINE_GET_GAME_CAMERA, 0},
            {UI_MSG_CINE_PAIR, 8},
            {UI_MSG_CINE_TRIPLE, 12},
            {UI_MSG_CINE_TEXT, sizeof(CineTextMsg)},
            {UI_MSG_CINE_TITLE, sizeof(CineTitleMsg)},
            {UI_MSG_CINE_FADE_IN, 4},
            {UI_MSG_CINE_FADE_OUT, 12},
        });
        CTestWorld::Get().RegisterDef(AGENTDEF_TEST, IFactory);
        // The camera query carries pointers to the asker's variables, so the answer has to be
        // written during the broadcast itself. With m_answerCamera off nothing is written, which
        // plays a game view that gives no camera.
        m_spy->onBroadcast = [this](uint32_t msgId, const void* msg) {
            if (msgId != UI_MSG_CINE_GET_GAME_CAMERA || !m_answerCamera)
                return;
            const CineGameCameraQuery& query = *static_cast<const CineGameCameraQuery*>(msg);
            *query.position = m_gamePosition;
            *query.lookAt = m_gameLookAt;
            *query.fov = 0.5f;
        };
        // Texts keep their characters and the time; the rest its bytes.
        m_spy->CopyWith(UI_MSG_CINE_TEXT, [](const void* msg) {
            const CineTextMsg& text = *static_cast<const CineTextMsg*>(msg);
            // The message holds a pointer, whose bytes would say nothing in a comparison, so the
            // characters are copied out. The time is packed into one 16-bit unit after the bar, so
            // a test's times must stay below 65536 ms.
            const std::u16string copy = IString(text.text) + u"|" + std::u16string(1, (char16_t)text.ms);
            return std::vector<uint8_t>((const uint8_t*)copy.data(),
                                        (const uint8_t*)(copy.data() + copy.size()));
        });
        m_spy->CopyWith(UI_MSG_CINE_TITLE, [](const void* msg) {
            const CineTitleMsg& title = *static_cast<const CineTitleMsg*>(msg);
            // The same flattening with two strings. The bars keep "ab" with "c" apart from "a"
            // with "bc".
            const std::u16string copy = IString(title.title) + u"|" + IString(title.text) + u"|" +
                                        std::u16string(1, (char16_t)title.ms);
            return std::vector<uint8_t>((const uint8_t*)copy.data(),
                                        (const uint8_t*)(copy.data() + copy.size()));
        });
    }
    void TearDown() override {
        // Tests that destroy their script themselves set m_script to null, or it would be
        // destroyed a second time here. The script goes first, while the views and the fake world
        // it works with still exist.
        if (m_script)
            CineScriptDestroy(m_script);
        IAvClearCineViews();
        CTestGameFixture::TearDown();
    }

    CCineScript* Load(const CScript& script) {
        // The pointer is simply overwritten, so a loop has to destroy the previous script before
        // it loads the next. Callers may pass a temporary CScript, whose bytes are gone once the
        // calling statement ends.
        m_script = CineScriptCreate((uint32_t)script.Bytes().size(), script.Bytes().data());
        return m_script;
    }
    // A character bound to token with a view at point of model height.
    void Character(uint32_t token, AgentId agent, const Coord3f& point, float modelValue) {
        // The script must be loaded first, since the token is bound in m_script. Creating the
        // agent and its view before the binding gives the token something to resolve to.
        CTestWorld::Get().CreateAgent(agent, AGENTDEF_TEST, 0);
        IAvSetCineView(agent, point, modelValue);
        CineScriptAddCharacter(m_script, token, agent, ICoded(u"Ayla").c_str());
    }
    std::vector<TestBroadcast> Broadcasts() {
        std::vector<TestBroadcast> seen;
        // Taking empties the spy's list, so each call returns only what was sent since the last
        // one. The camera queries are dropped because starting or playing a script sends them, and
        // they would clutter every expected list.
        for (TestBroadcast& broadcast : Take())
            if (broadcast.msgId != UI_MSG_CINE_GET_GAME_CAMERA)
                seen.push_back(std::move(broadcast));
        return seen;
    }

    // The capture gathers lines over a whole test, loops included. A count checked inside a loop
    // therefore needs either a text that only one case logs or a difference from an earlier count.
    CTestLogCapture m_log;
    CCineScript* m_script = nullptr;
    bool m_answerCamera = true;
    // 100 units east of the look-at, 100 up: yaw 0, pitch -45 degrees.
    Coord3f m_gamePosition = {110.0f, 20.0f, 130.0f};
    // East is +x, north is +y and up is +z in these tests, and yaw 0 points east.
    Coord3f m_gameLookAt = {10.0f, 20.0f, 30.0f};
};

// Parsing ------------------------------------------------------------------

struct ParseCase {
    const char* title;
    uint32_t statement;
    // These are the bytes that follow the common header, lowest byte first: 0xE8, 3 is 1000.
    std::vector<uint8_t> fields;
    // Values that the statement does not fill are expected to be 0, so a field landing in the
    // wrong place shows up twice.
    uint32_t a, b, c, d; // the event's values as words
    uint32_t floats;     // bits 0-3: values A-D compared as floats
};

// Copying the bits lets one table of words hold both integers and floats.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// In the angle keys the distance is two bytes, the yaw two signed bytes and the pitch one signed
// byte. 0x4C, 0xFF is 0xFF4C or -180, and 0xE2 is -30. 0x0E, 0x01 is 270, which comes into range
// as 270 - 360 = -90.
const ParseCase kParseCases[] = {
    {"u32", 1, {1, 2, 3, 4}, 0x04030201, 0, 0, 0, 0},
    {"u16 and u8", 12, {0x34, 0x12, 9}, 0x1234, 9, 0, 0, 0},
    {"sound fade", 13, {3, 100, 0xE8, 3}, 3, 100, 1000, 0, 0},
    {"token, file and volume", 19, {7, 0, 0, 0, 0x10, 0, 0, 0, 50}, 7, 0x10, 50, 0, 0},
    {"u8 and u32", 21, {5, 1, 0, 0, 0}, 5, 1, 0, 0, 0},
    {"angle key: distance, signed yaw and pitch, style",
     23,
     {200, 0, 0x4C, 0xFF, 0xE2, 0x19},
     IBits(200.0f),
     IBits(IDeg(-180.0f)),
     IBits(IDeg(-30.0f)),
     0x19,
     0x7},
    {"yaw past a half turn comes into range",
     23,
     {1, 0, 0x0E, 0x01, 10, 0},
     IBits(1.0f),
     IBits(IDeg(-90.0f)),
     IBits(IDeg(10.0f)),
     0,
     0x7},
    {"the return key's style lands in D", 24, {6}, 0, 0, 0, 6, 0},
    {"field of view in degrees", 25, {150, 8}, IBits(IDeg(150.0f)), 8, 0, 0, 0x1},
    {"the return key's style lands in B", 26, {0x10}, 0, 0x10, 0, 0, 0},
    {"no fields", 28, {}, 0, 0, 0, 0, 0},
    {"relative look-at", 31, {4, 1, 9}, 4, 1, 9, 0, 0},
    {"look-at return", 32, {0x18}, 0, 0x18, 0, 0, 0},
    {"three u32", 53, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, 1, 2, 3, 0, 0},
    {"u32, u32, u8", 57, {1, 0, 0, 0, 2, 0, 0, 0, 3}, 1, 2, 3, 0, 0},
    {"tint", 86, {50, 25, 3}, 50, 25, 3, 0, 0},
    {"repeat", 90, {3}, 3, 0, 0, 0, 0},
};

TEST_F(CineScriptTest, EveryFieldLandsInItsValueWithAndWithoutGroups) {
    // The same cases run with both header layouts, so an added group byte must not shift the
    // fields after it.
    for (const bool grouped : {false, true}) {
        for (const ParseCase& c : kParseCases) {
            SCOPED_TRACE(std::string(c.title) + (grouped ? " (grouped)" : ""));
            CScript script(grouped);
            script.Head(c.statement, 2, 1500, 6);
            for (const uint8_t byte : c.fields)
                script.U8(byte);
            // A second statement shows that the first took exactly its bytes.
            script.Head(1, 2, 0, 6).U32(0xABCD);
            CCineScript* const parsed =
                CineScriptCreate((uint32_t)script.Bytes().size(), script.Bytes().data());
            // Checked as an assertion because the lines below index the events.
            ASSERT_EQ(2u, parsed->m_events.Count());
            const CineEvent& event = parsed->m_events[0];
            EXPECT_EQ(c.statement, event.statement);
            // Without groups the 6 passed to Head is not in the bytes, and the event's group stays
            // 0.
            EXPECT_EQ(grouped ? 6u : 0u, event.group);
            EXPECT_EQ(2u, event.track);
            // The header's milliseconds become seconds: 1500 is 1.5.
            EXPECT_FLOAT_EQ(1.5f, event.time);
            const uint32_t expected[] = {c.a, c.b, c.c, c.d};
            for (uint32_t i = 0; i < 4; ++i) {
                CineValue value;
                value.u = expected[i];
                // Floats are compared with a tolerance because angles go through a conversion to
                // radians and a wrap; integers must match exactly.
                if (c.floats & (1u << i)) {
                    EXPECT_NEAR(value.f, event.value[i].f, 1e-6f) << "value " << i;
                } else {
                    EXPECT_EQ(value.u, event.value[i].u) << "value " << i;
                }
            }
            EXPECT_EQ(0xABCDu, parsed->m_events[1].value[0].u);
            // The table is indexed by track number, so a script that only uses track 2 still has
            // entries for 0 and 1. A track names its events as a first index and a count, here
            // both of them from index 0.
            ASSERT_EQ(3u, parsed->m_tracks.Count());
            EXPECT_EQ(0u, parsed->m_tracks[2].firstEvent);
            EXPECT_EQ(2u, parsed->m_tracks[2].eventCount);
            // These scripts are held in a local and not in m_script, so TearDown would not free
            // them.
            CineScriptDestroy(parsed);
        }
    }
    EXPECT_EQ(0u, m_log.CountLines("Invalid cinematic script received"));
}

TEST_F(CineScriptTest, StringsAndPositionTokensAreKeptByTheScript) {
    CScript script(true);
    // Token 3 at (-5, 6, 7); token 4 at (8, 9) on the terrain (none: 0).
    script.U8(8).U8(3).U32((uint32_t)-5).U32(6).U32(7);
    // Position statements have no common header, not even the group byte in a grouped script: the
    // token follows the statement number directly. Statement 9 gives only x and y, and the height
    // comes from the terrain.
    script.U8(9).U8(4).U32(8).U32(9);
    script.Head(41, 0, 0, 1).U32(5).Str(ICoded(u"Hello")).Str(ICoded(u"Aloud"));
    script.Head(76, 0, 0, 1).Str(ICoded(u"Title")).Str(ICoded(u"Sub")).U16(2000);
    CCineScript* const parsed = Load(script);
    // Four statements give two events, because positions go to their own table and are not timed.
    ASSERT_EQ(2u, parsed->m_events.Count());
    const CineEvent& say = parsed->m_events[0];
    EXPECT_EQ(5u, say.value[0].u);
    // An event's value is a word and cannot hold text. It holds a reference into the script's own
    // strings, which ICineScriptString turns back into characters.
    EXPECT_EQ(ICoded(u"Hello"), ICineScriptString(parsed, say.value[1].u));
    EXPECT_EQ(ICoded(u"Aloud"), ICineScriptString(parsed, say.value[2].u));
    const CineEvent& title = parsed->m_events[1];
    EXPECT_EQ(ICoded(u"Title"), ICineScriptString(parsed, title.value[0].u));
    EXPECT_EQ(ICoded(u"Sub"), ICineScriptString(parsed, title.value[1].u));
    EXPECT_EQ(2000u, title.value[2].u);
    const CinePosition* const three = ICineScriptFindPosition(parsed, 3);
    ASSERT_NE(nullptr, three);
    // The coordinate was written as an unsigned word, 0xFFFFFFFB, and must be read back as signed
    // before it becomes a float.
    EXPECT_EQ(-5.0f, three->point.x);
    EXPECT_EQ(7.0f, three->point.z);
    const CinePosition* const four = ICineScriptFindPosition(parsed, 4);
    ASSERT_NE(nullptr, four);
    EXPECT_EQ(9.0f, four->point.y);
    EXPECT_EQ(0.0f, four->point.z);
}

struct DamageCase {
    const char* title;
    std::vector<uint8_t> tail; // after one good statement
};

// A header without groups is six bytes, so {10, 0, 0} stops inside it, and statement 1 with two
// bytes left lacks half of its four-byte field. The volume of 101 is the first value past the
// limit. In the last case "A" is properly ended but is plain text, and one more byte follows it.
const DamageCase kDamageCases[] = {
    {"a field past the end", {1, 0, 0, 0, 0, 0, 1, 2}},
    {"a header past the end", {10, 0, 0}},
    {"a statement without a definition", {2, 0, 0, 0, 0, 0}},
    {"a statement of 95", {95, 0, 0, 0, 0, 0}},
    {"a sound category of 4", {13, 0, 0, 0, 0, 0, 4, 50, 0, 0}},
    {"a volume above 100", {13, 0, 0, 0, 0, 0, 0, 101, 0, 0}},
    {"a string without its end", {34, 0, 0, 0, 0, 0, 0x41, 0}},
    {"a string that is no coded string", {34, 0, 0, 0, 0, 0, 0x41, 0, 0, 0, 1}},
};

TEST_F(CineScriptTest, ADamagedScriptKeepsWhatCameBefore) {
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.title);
        // The capture still holds the lines of the earlier cases, so only the growth of the count
        // is checked.
        const size_t logged = m_log.CountLines("Invalid cinematic script received");
        CScript script;
        script.Head(1, 1, 0).U32(77);
        for (const uint8_t byte : c.tail)
            script.U8(byte);
        CCineScript* const parsed = CineScriptCreate((uint32_t)script.Bytes().size(), script.Bytes().data());
        ASSERT_EQ(1u, parsed->m_events.Count());
        EXPECT_EQ(77u, parsed->m_events[0].value[0].u);
        // The good statement is on track 1, which makes two entries; the rejected one adds no
        // event to track 0.
        EXPECT_EQ(2u, parsed->m_tracks.Count());
        EXPECT_EQ(1u, parsed->m_tracks[1].eventCount);
        // The last two cases fail in or after reading a string, and what was read of it must not
        // stay behind.
        EXPECT_EQ(0u, parsed->m_strings.Count());
        EXPECT_EQ(logged + 1, m_log.CountLines("Invalid cinematic script received"));
        CineScriptDestroy(parsed);
    }
    const size_t logged = m_log.CountLines("Invalid cinematic script received");
    // Not even the leading byte is there. The result is still a script object, which has no events
    // and must be destroyed like the others.
    CCineScript* const empty = CineScriptCreate(0, nullptr);
    EXPECT_EQ(0u, empty->m_events.Count());
    EXPECT_EQ(logged + 1, m_log.CountLines("Invalid cinematic script received"));
    CineScriptDestroy(empty);
}

// The camera ----------------------------------------------------------------

TEST_F(CineScriptTest, StartTakesTheGameCameraAsAnAngleAroundItsLookAt) {
    Load(CScript());
    CineScriptStart(m_script);
    EXPECT_EQ(CINE_SCRIPT_FLAG_RUNNING, CineScriptGetFlags(m_script));
    Coord3f position, lookAt;
    float fov;
    uint32_t flags;
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    // The position is rebuilt from distance, yaw and pitch, so it is compared with a tolerance.
    // The look-at point is kept as it came and matches exactly.
    EXPECT_NEAR(110.0f, position.x, 1e-3f);
    EXPECT_NEAR(20.0f, position.y, 1e-3f);
    EXPECT_NEAR(130.0f, position.z, 1e-3f);
    EXPECT_EQ(30.0f, lookAt.z);
    EXPECT_EQ(CINE_START_FOV, fov) << "the game view's own field of view is not taken";
    EXPECT_EQ(0u, flags);
    // The camera is 100 across and 100 above its look-at, so it looks down at atan(100 / 100) = 45
    // degrees, and down is negative.
    EXPECT_NEAR(IDeg(-45.0f), m_script->m_startAngle.pitch, 1e-5f);
}

TEST_F(CineScriptTest, AGameCameraWithoutDirectionLeavesTheStartCamera) {
    Load(CScript());
    CineScriptStart(m_script);
    const CineCameraAngle start = m_script->m_startAngle;
    // Straight above its look-at, then no answer at all.
    m_gamePosition = {10.0f, 20.0f, 500.0f};
    // With x and y equal to those of the look-at there is no yaw to work out. Starting again keeps
    // the angle of the first start instead of replacing it with a meaningless one.
    CineScriptStart(m_script);
    EXPECT_EQ(start.distance, m_script->m_startAngle.distance);
    EXPECT_EQ(1u, m_log.CountLines("straight above its look-at"));
    // Now the query comes back unanswered, which has its own log line but the same result.
    m_answerCamera = false;
    CineScriptStart(m_script);
    EXPECT_EQ(start.yaw, m_script->m_startAngle.yaw);
    EXPECT_EQ(1u, m_log.CountLines("gave no camera"));
}

// Track 1 with two angle keys one second apart.
CScript ITurn(uint32_t style, int32_t fromYaw, int32_t toYaw) {
    CScript script;
    // The signed yaw is cast to 16 bits, which keeps its two's complement form: -170 is written as
    // 0xFF56.
    script.Head(23, 1, 0).U16(100).U16((uint16_t)fromYaw).U8(0).U8(0);
    // The style sits on the second key, because the key being approached decides how the camera
    // travels to it. The first key's style stays 0. The distance grows from 100 to 900 on the way,
    // so it shows the easing apart from the yaw.
    script.Head(23, 1, 1000).U16(900).U16((uint16_t)toYaw).U8(0).U8(style);
    return script;
}

TEST_F(CineScriptTest, YawTurnsTheWayTheStyleNames) {
    struct Case {
        uint32_t style;
        float quarterYaw; // degrees a quarter of the way
    };
    // From 170 to -170 is 20 degrees upward across the half turn or 340 downward. A quarter of the
    // way is 170 + 5 = 175, or 170 - 85 = 85 for style 2. Style 6 sets both direction bits, and
    // the one worth 4 wins.
    const Case kCases[] = {{1, 175.0f}, {2, 85.0f}, {4, 175.0f}, {6, 175.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.style);
        Load(ITurn(c.style, 170, -170));
        CineScriptStart(m_script);
        CineScriptPlayTrack(m_script, 1);
        CineScriptAdvance(m_script, 0.25f);
        // The yaw is wrapped before the comparison, so a value that ran past a half turn still
        // matches.
        EXPECT_NEAR(IDeg(c.quarterYaw), ICineWrapAngle(m_script->m_cameraAngle.yaw), 1e-4f);
        // A quarter of the way from 100 to 900 is 300, so the direction bits leave the pace even.
        EXPECT_NEAR(300.0f, m_script->m_cameraAngle.distance, 1e-3f) << "no easing";
        CineScriptDestroy(m_script);
        // The next Load overwrites the pointer and TearDown tests it, so it must not keep pointing
        // at a destroyed script.
        m_script = nullptr;
    }
}

TEST_F(CineScriptTest, EasingBendsTheWayBetweenKeys) {
    struct Case {
        uint32_t style;
        float halfDistance;
    };
    // Halfway in time, style 0x01 gives 100 + 800 * 0.5 = 500. 0x09 cubes the fraction: 100 + 800
    // * 0.125 = 200. 0x11 raises it to 0.333, about 735, and 0x19 sets both easing bits and
    // behaves like 0x11. Style 0 does not travel at all: the camera stays at 100 until the key's
    // time.
    const Case kCases[] = {{0x01, 500.0f},
                           {0x09, 200.0f},
                           {0x11, 100.0f + 800.0f * std::pow(0.5f, 0.333f)},
                           {0x19, 100.0f + 800.0f * std::pow(0.5f, 0.333f)},
                           {0x00, 100.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.style);
        Load(ITurn(c.style, 0, 0));
        CineScriptStart(m_script);
        CineScriptPlayTrack(m_script, 1);
        CineScriptAdvance(m_script, 0.5f);
        EXPECT_NEAR(c.halfDistance, m_script->m_cameraAngle.distance, 1e-2f);
        CineScriptAdvance(m_script, 0.5f);
        // At the key's own time the value must be exactly the key's, whichever easing led there;
        // style 0 jumps to it here.
        EXPECT_EQ(900.0f, m_script->m_cameraAngle.distance);
        CineScriptDestroy(m_script);
        m_script = nullptr;
    }
}

TEST_F(CineScriptTest, AFieldOfViewOutsideItsRangeFallsBackTo75Degrees) {
    struct Case {
        uint32_t degrees;
        float track;  // radians the track keeps
        float camera; // radians the camera reports
    };
    // There are two checks. The track refuses 20 and 200 and keeps the start value. It accepts
    // 150, but the reported camera has a tighter limit and falls back to CINE_START_FOV. 100
    // passes both.
    const Case kCases[] = {
        {20, CINE_START_FOV, CINE_START_FOV},
        {150, IDeg(150.0f), CINE_START_FOV},
        {100, IDeg(100.0f), IDeg(100.0f)},
        {200, CINE_START_FOV, CINE_START_FOV},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.degrees);
        CScript script;
        script.Head(25, 1, 0).U8(c.degrees).U8(0);
        Load(script);
        CineScriptStart(m_script);
        CineScriptPlayTrack(m_script, 1);
        CineScriptAdvance(m_script, 0.1f);
        EXPECT_NEAR(c.track, m_script->m_cameraFov, 1e-6f);
        Coord3f position, lookAt;
        float fov;
        uint32_t flags;
        CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
        EXPECT_NEAR(c.camera, fov, 1e-6f);
        CineScriptDestroy(m_script);
        m_script = nullptr;
    }
}

TEST_F(CineScriptTest, PlayingTheCameraTrackAgainRestartsTheClock) {
    m_gamePosition = {110.0f, 20.0f, 30.0f}; // 100 east, level
    CScript script;
    // The only key is at 4 seconds, so before it the camera travels from the game camera taken at
    // time 0.
    script.Head(23, 1, 4000).U16(50).U16(90).U8(0).U8(1);
    Load(script);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 1);
    CineScriptAdvance(m_script, 2.0f);
    EXPECT_EQ(2.0f, m_script->m_time);
    EXPECT_NEAR(75.0f, m_script->m_cameraAngle.distance, 1e-3f) << "halfway from 100 to 50";
    m_gamePosition = {10.0f, 220.0f, 30.0f}; // 200 north, level
    // Playing track 1 asks for the game camera again and sets the clock to 0, so the way now
    // starts from the new position.
    CineScriptPlayTrack(m_script, 1);
    EXPECT_EQ(0.0f, m_script->m_time);
    // A step of zero seconds evaluates the camera at time 0 without moving the clock.
    CineScriptAdvance(m_script, 0.0f);
    EXPECT_NEAR(200.0f, m_script->m_cameraAngle.distance, 1e-3f);
    EXPECT_NEAR(IDeg(90.0f), m_script->m_cameraAngle.yaw, 1e-5f);
    // The new key at 4 seconds comes after the old one at 4 (from the first
    // clock), and the camera goes there as before.
    CineScriptAdvance(m_script, 4.0f);
    EXPECT_EQ(50.0f, m_script->m_cameraAngle.distance);
    // A track beyond the table does nothing.
    CineScriptPlayTrack(m_script, 9);
    EXPECT_EQ(4.0f, m_script->m_time);
}

TEST_F(CineScriptTest, KeysListedOutOfOrderStillPlayInTimeOrder) {
    CScript script;
    // The later key comes first in the script. If the keys played as listed, the distance would
    // rise towards 300 and then fall back to 200.
    script.Head(23, 1, 2000).U16(300).U16(0).U8(0).U8(1);
    script.Head(23, 1, 1000).U16(200).U16(0).U8(0).U8(1);
    Load(script);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 1);
    float last = 0.0f;
    // Thirty steps of 0.1 take the clock to about 3 seconds, past the last key at 2, so the final
    // distance must be exactly 300.
    for (int step = 0; step < 30; ++step) {
        CineScriptAdvance(m_script, 0.1f);
        EXPECT_GE(m_script->m_cameraAngle.distance, last);
        last = m_script->m_cameraAngle.distance;
    }
    EXPECT_EQ(300.0f, last);
}

TEST_F(CineScriptTest, AZeroDistanceCameraUsesTheStartAngleAndSaysSoOnce) {
    CScript script;
    // At distance 0 the camera would sit on its own look-at and have no direction, so the reported
    // position uses the start angle instead.
    script.Head(23, 1, 0).U16(0).U16(0).U8(0).U8(0);
    Load(script);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 1);
    Coord3f position, lookAt;
    float fov;
    uint32_t flags;
    // The condition holds in each of the three frames, but only the first may log it, which is why
    // the line reads t=0.1.
    for (int frame = 0; frame < 3; ++frame) {
        CineScriptAdvance(m_script, 0.1f);
        CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    }
    EXPECT_NEAR(110.0f, position.x, 1e-3f);
    EXPECT_NEAR(130.0f, position.z, 1e-3f);
    EXPECT_EQ(1u, m_log.CountLines("Cinematic Camera: mission=0, t=0.1, lookAt=(10,20,30) cam=(0,0,0)"));
}

struct LookAtCase {
    const char* title;
    uint32_t statement;
    std::vector<uint8_t> fields;
    // For a character, z is 34: the view point at 40 less 6, three quarters of the model height 8.
    // For a position by a character it is 300 less the full height, 292. Tokens that cannot be
    // resolved leave the start look-at (10, 20, 30), or the plain position if only the relative
    // token fails.
    Coord3f point;
    const char* logged; // or null
};

// Token 3 is a position at (100, 200, 300); character token 5 stands at
// (1, 2, 40) with a model height of 8; token 6 is bound to an agent that is
// gone.
const LookAtCase kLookAtCases[] = {
    {"a character", 29, {5, 0}, {1, 2, 34}, nullptr},
    {"a character following", 33, {5}, {1, 2, 34}, nullptr},
    {"an unbound character", 29, {7, 0}, {10, 20, 30}, "Character token 7 unavailable for resolution"},
    {"a character without an agent", 29, {6, 0}, {10, 20, 30}, nullptr},
    {"a position", 30, {3, 0}, {100, 200, 300}, nullptr},
    {"an undefined position", 30, {4, 0}, {10, 20, 30}, "Position token 4 unavailable for resolution"},
    {"a position by a character", 31, {3, 0, 5}, {100, 200, 292}, nullptr},
    {"a position by an unbound character",
     31,
     {3, 0, 9},
     {100, 200, 300},
     "Relative token 9 unavailable for resolution"},
    {"the start look-at", 32, {0}, {10, 20, 30}, nullptr},
};

TEST_F(CineScriptTest, LookAtKeysResolveTheirTokens) {
    for (const LookAtCase& c : kLookAtCases) {
        SCOPED_TRACE(c.title);
        CScript script;
        script.U8(8).U8(3).U32(100).U32(200).U32(300);
        script.Head(c.statement, 1, 500);
        for (const uint8_t byte : c.fields)
            script.U8(byte);
        Load(script);
        Character(5, 50, {1.0f, 2.0f, 40.0f}, 8.0f);
        // Agent 60 is not created, so the token is known but resolves to no agent. That differs
        // from token 7, which was not bound at all, and only the latter is logged.
        CineScriptAddCharacter(m_script, 6, 60, ICoded(u"Gone").c_str());
        CineScriptStart(m_script);
        CineScriptPlayTrack(m_script, 1);
        // The key is at 0.5 seconds, so one second is past it and the look-at is the key's own
        // point rather than one on the way.
        CineScriptAdvance(m_script, 1.0f);
        Coord3f position, lookAt;
        float fov;
        uint32_t flags;
        CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
        EXPECT_EQ(c.point.x, lookAt.x);
        EXPECT_EQ(c.point.y, lookAt.y);
        EXPECT_EQ(c.point.z, lookAt.z);
        if (c.logged) {
            // Each logged text names a token that only one case leaves unresolved, so the count
            // over the whole loop is still 1.
            EXPECT_EQ(1u, m_log.CountLines(c.logged));
        }
        CineScriptDestroy(m_script);
        m_script = nullptr;
        // Character creates agent 50 anew in the next round, so this one has to go first.
        CTestWorld::Get().RemoveAgent(50);
    }
}

TEST_F(CineScriptTest, AMovingLookAtFollowsItsCharacterAndReportsTheMove) {
    CScript script;
    script.Head(30, 1, 0).U8(3).U8(0);
    script.Head(29, 1, 1000).U8(5).U8(1);
    // The position comes after the key that names it. Tokens are resolved when the key is used and
    // not while parsing, so the order in the script does not matter.
    script.U8(8).U8(3).U32(0).U32(0).U32(0);
    Load(script);
    // With a model height of 0 the look-at is exactly the view point, which keeps the sums below
    // simple.
    Character(5, 50, {100.0f, 0.0f, 0.0f}, 0.0f);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 1);
    CineScriptAdvance(m_script, 0.5f);
    Coord3f position, lookAt;
    float fov;
    uint32_t flags;
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    // Halfway between the position at x = 0 and the character at x = 100. The flag is set because
    // the look-at is still between two keys.
    EXPECT_EQ(50.0f, lookAt.x);
    EXPECT_EQ(CINE_CAMERA_FLAG_LOOKAT_MOVING, flags);
    // The character walks on: the key follows it.
    IAvSetCineView(50, {200.0f, 0.0f, 0.0f}, 0.0f);
    CineScriptAdvance(m_script, 0.25f);
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    // Three quarters of the way to the character's new place: 0.75 * 200 = 150. A point stored
    // when the key was queued would give 75.
    EXPECT_EQ(150.0f, lookAt.x);
    CineScriptAdvance(m_script, 0.25f);
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    EXPECT_EQ(200.0f, lookAt.x);
    EXPECT_EQ(0u, flags);
}

TEST_F(CineScriptTest, FinishLeavesTheStartCameraAndNothingQueued) {
    CScript script;
    script.Head(23, 1, 0).U16(500).U16(30).U8(20).U8(0);
    // This command is due at 5 seconds and is what keeps the queue filled until the script is
    // finished.
    script.Head(10, 1, 5000).U16(100);
    Load(script);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 1);
    CineScriptAdvance(m_script, 1.0f);
    EXPECT_TRUE(CineScriptHasCommands(m_script));
    CineScriptFinish(m_script);
    EXPECT_FALSE(CineScriptHasCommands(m_script));
    // Finishing asks for the end but does not stop the script by itself: it still counts as
    // running.
    EXPECT_EQ(CINE_SCRIPT_FLAG_RUNNING | CINE_SCRIPT_FLAG_END_REQUESTED, CineScriptGetFlags(m_script));
    // The clock runs well past the fade's 5 seconds, so the fade would be sent now if it were
    // still queued.
    CineScriptAdvance(m_script, 10.0f);
    Coord3f position, lookAt;
    float fov;
    uint32_t flags;
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    EXPECT_NEAR(110.0f, position.x, 1e-3f);
    EXPECT_NEAR(130.0f, position.z, 1e-3f);
    EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(CineScriptTest, HeightOffsetsAndTheEnvironmentFollowTheScript) {
    std::vector<std::vector<float>> fades;
    // The hook gets the address of the local list as its parameter and is called for other steps
    // too, so it keeps only the environment fades.
    IMapSetStepProc(
        [](void* param, const char step[], const float values[], uint32_t count) {
            if (std::string(step) == "EnvFade")
                static_cast<std::vector<std::vector<float>>*>(param)->emplace_back(values, values + count);
            return true;
        },
        &fades);
    CScript script;
    // Token 5 sets a height offset at once. At 1 second token 6, which has no agent, tries to set
    // another, and statement 28 takes the offset away at 2 seconds.
    script.Head(27, 2, 0).U32(5);
    script.Head(27, 2, 1000).U32(6);
    script.Head(28, 2, 2000);
    script.Head(20, 2, 2000).U16(3).U16(4).U16(1500);
    Load(script);
    Character(5, 50, {}, 100.0f);
    CineScriptAddCharacter(m_script, 6, 60, ICoded(u"Gone").c_str());
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 2);
    Coord3f position, lookAt;
    float fov;
    uint32_t flags;
    CineScriptAdvance(m_script, 0.0f);
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    // The offset is a fifth of the model height: 100 gives 20, and 130 - 20 = 110.
    EXPECT_NEAR(110.0f, position.z, 1e-3f) << "20 below the game camera";
    CineScriptAdvance(m_script, 1.0f);
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    // A token without an agent leaves the earlier offset in place and logs the failure.
    EXPECT_NEAR(110.0f, position.z, 1e-3f) << "kept";
    EXPECT_EQ(1u, m_log.CountLines("Character token 6 invalid agent"));
    CineScriptAdvance(m_script, 1.0f);
    CineScriptGetCamera(m_script, &position, &lookAt, &fov, &flags);
    EXPECT_NEAR(130.0f, position.z, 1e-3f);
    // The two values pass unchanged, and 1500 ms becomes 1.5 seconds.
    EXPECT_EQ((std::vector<std::vector<float>>{{3.0f, 4.0f, 1.5f}}), fades);
    // The hook still points at the local list, so it has to be taken out before the test returns.
    IMapSetStepProc(nullptr, nullptr);
}

// Commands ----------------------------------------------------------------

std::vector<uint8_t> IFloats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// This gives the same byte form as the copies made in SetUp, so expected texts can be compared
// directly with the recorded ones.
std::vector<uint8_t> IText16(const std::u16string& text) {
    return std::vector<uint8_t>((const uint8_t*)text.data(), (const uint8_t*)(text.data() + text.size()));
}

struct CommandCase {
    const char* title;
    uint32_t statement;
    // Percentages become fractions and milliseconds become seconds in most cases: 25 is 0.25 and
    // 0xF4, 1 is 500 or 0.5. Opacity keeps its time in milliseconds, and 150 percent is held to
    // 1.0.
    std::vector<uint8_t> fields;
    // Colour 3 is the word 0x23288CFF in a fade. The tint gets the same colour as its low three
    // bytes, lowest first: 0xFF, 0x8C, 0x28. Colour numbers past the table, such as 10 and 12,
    // give black.
    std::vector<TestBroadcast> broadcasts;
    std::vector<TestAgentCall> calls; // of the fake world: views and effects
};

// Character token 5 is agent 50; token 8 is bound to nobody.
const CommandCase kCommandCases[] = {
    {"fade in", 10, {0xF4, 1}, {{UI_MSG_CINE_FADE_IN, IFloats({0.5f})}}, {}},
    {"fade out to black",
     11,
     {0xE8, 3},
     {{UI_MSG_CINE_FADE_OUT, TestBroadcastWords({IBits(1.0f), 0xFF000000, 7})}},
     {}},
    {"fade out to colour 3",
     12,
     {0xE8, 3, 3},
     {{UI_MSG_CINE_FADE_OUT, TestBroadcastWords({IBits(1.0f), 0x23288CFF, 4})}},
     {}},
    {"fade out to colour 10 is black",
     12,
     {0xE8, 3, 10},
     {{UI_MSG_CINE_FADE_OUT, TestBroadcastWords({IBits(1.0f), 0xFF000000, 7})}},
     {}},
    {"pair", 21, {50, 0xD0, 7, 0, 0}, {{UI_MSG_CINE_PAIR, IFloats({16.0f, 2.0f})}}, {}},
    {"triple",
     22,
     {4, 25, 0xE8, 3, 0, 0},
     {{UI_MSG_CINE_TRIPLE, TestBroadcastWords({4, IBits(0.25f), IBits(1.0f)})}},
     {}},
    {"opacity", 37, {5, 0, 0, 0, 40, 0xF4, 1}, {}, {{"AvCharCineFadeOpacity", 50, {0.4f, 500}}}},
    {"opacity above full", 37, {5, 0, 0, 0, 150, 0, 0}, {}, {{"AvCharCineFadeOpacity", 50, {1.0, 0}}}},
    {"an unbound character does nothing", 37, {8, 0, 0, 0, 40, 0, 0}, {}, {}},
    {"action", 44, {5, 0, 0, 0, 2}, {}, {{"AvCharCinePlayAction", 50, {2}}}},
    {"sequence", 50, {5, 0, 0, 0, 9, 0, 0, 0}, {}, {{"AvCharCinePlaySequence", 50, {9, 0, 0}}}},
    {"looping sequence", 51, {5, 0, 0, 0, 9, 0, 0, 0}, {}, {{"AvCharCinePlaySequence", 50, {9, 1, 0}}}},
    {"sequence at an offset",
     52,
     {5, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0},
     {},
     {{"AvCharCinePlaySequence", 50, {9, 0, 3}}}},
    {"looping sequence at an offset",
     53,
     {5, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0},
     {},
     {{"AvCharCinePlaySequence", 50, {9, 1, 3}}}},
    {"animation", 54, {5, 0, 0, 0}, {}, {{"AvCharCinePlayAnimation", 50, {}}}},
    {"deformer", 55, {5, 0, 0, 0, 4, 0, 0, 0}, {}, {{"AvCharPlayDeformer", 50, {4, 0}}}},
    {"deformer stop", 56, {5, 0, 0, 0, 4, 0, 0, 0}, {}, {{"AvCharStopDeformer", 50, {4}}}},
    {"deformer time", 57, {5, 0, 0, 0, 4, 0, 0, 0, 25}, {}, {{"AvCharSetDeformerTime", 50, {4, 0.25f}}}},
    {"looping deformer", 58, {5, 0, 0, 0, 4, 0, 0, 0}, {}, {{"AvCharPlayDeformer", 50, {4, 1}}}},
    {"saturation", 82, {0xF4, 1}, {}, {{"PostProcSetSaturation", 0, {0.5f}}}},
    {"bloom", 83, {30}, {}, {{"PostProcSetBloomOverride", 0, {0.3f}}}},
    {"colour pass", 84, {10, 20}, {}, {{"PostProcSetColorPass", 0, {0.1f, 0.2f}}}},
    {"saturation at once", 85, {0xE8, 3}, {}, {{"PostProcSetSaturationNow", 0, {1.0f}}}},
    {"tint of colour 3", 86, {50, 25, 3}, {}, {{"PostProcSetTint", 0, {0.5f, 0xFF, 0x8C, 0x28, 0.25f}}}},
    {"tint of colour 12 is black", 86, {50, 25, 12}, {}, {{"PostProcSetTint", 0, {0.5f, 0, 0, 0, 0.25f}}}},
};

TEST_F(CineScriptTest, CommandsRunWhenTheClockReachesThem) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.title);
        CScript script;
        script.Head(c.statement, 2, 1000);
        for (const uint8_t byte : c.fields)
            script.U8(byte);
        Load(script);
        Character(5, 50, {0.0f, 0.0f, 0.0f}, 0.0f);
        CineScriptStart(m_script);
        CineScriptPlayTrack(m_script, 2);
        CineScriptAdvance(m_script, 0.5f);
        // This clears the calls made while setting up the agent, so the list taken after the
        // second step holds only the command's own.
        CTestWorld::Get().TakeCalls();
        EXPECT_TRUE(Broadcasts().empty()) << "too early";
        // Two halves add up to exactly 1.0, the command's time, so a command runs as soon as the
        // clock reaches it and does not wait for the clock to pass it.
        CineScriptAdvance(m_script, 0.5f);
        EXPECT_EQ(c.broadcasts, Broadcasts());
        std::vector<TestAgentCall> expected = c.calls;
        for (TestAgentCall& call : expected)
            for (double& value : call.values)
                value = (double)(float)value;
        EXPECT_EQ(expected, CTestWorld::Get().TakeCalls());
        EXPECT_FALSE(CineScriptHasCommands(m_script));
        CineScriptDestroy(m_script);
        m_script = nullptr;
        // The next case creates agent 50 again.
        CTestWorld::Get().RemoveAgent(50);
    }
}

TEST_F(CineScriptTest, TextsAndSpeechGoToTheScreen) {
    CScript script;
    // Statement 34 gives its time in whole seconds, so 3 is shown for 3000 ms; the title's 2500 is
    // already in milliseconds.
    script.Head(34, 2, 0).Str(ICoded(u"Dawn")).U8(3);
    script.Head(76, 2, 0).Str(ICoded(u"Act I")).Str(ICoded(u"Ruins")).U16(2500);
    // The first line is shown at once and the second is held back until the sound cue.
    script.Head(41, 2, 0).U32(5).Str(ICoded(u"Look!")).Str(ICoded(u"Later"));
    // Token 8 is bound to nobody, so this speech sends nothing and has no entry in the expected
    // list.
    script.Head(40, 2, 0).U32(8).Str(ICoded(u"Nobody"));
    Load(script);
    Character(5, 50, {0.0f, 0.0f, 0.0f}, 0.0f);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 2);
    CineScriptAdvance(m_script, 0.0f);
    const std::u16string name = ICoded(u"Ayla");
    const auto speech = [&](const std::u16string& line) {
        // Speech is shown as text 754 with the character's name and the line as coded parameters,
        // for 10000 ms. The name is the one Character gave when it bound the token.
        return IText16(std::u16string(TextEncodeParams(754, TEXT_PARAM_CODED1, name.c_str(),
                                                       TEXT_PARAM_CODED2, line.c_str(), 0)) +
                       u"|" + std::u16string(1, (char16_t)10000));
    };
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_CINE_TEXT, IText16(ICoded(u"Dawn") + u"|" + std::u16string(1, (char16_t)3000))},
        {UI_MSG_CINE_TITLE,
         IText16(ICoded(u"Act I") + u"|" + ICoded(u"Ruins") + u"|" + std::u16string(1, 2500))},
        {UI_MSG_CINE_TEXT, speech(ICoded(u"Look!"))},
    };
    EXPECT_EQ(expected, Broadcasts());
    // The sound layer's cue says the line left for it.
    CineScriptOnSoundEvent(0);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CINE_TEXT, speech(ICoded(u"Later"))}}), Broadcasts());
    // Gone with the script.
    CineScriptDestroy(m_script);
    m_script = nullptr;
    CineScriptOnSoundEvent(0);
    EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(CineScriptTest, ARepeatPlaysItsGroupAgainButNotItsSounds) {
    CTestSoundKit sound;
    sound.Start();
    CScript script(true);
    // Group 4 holds a fade in, a sound and, one second later, a repeat of 3. Replaying the group
    // brings the repeat round again as well, and it must count down instead of starting over.
    script.Head(10, 2, 0, 4).U16(100);
    script.Head(14, 2, 0, 4).U32(0x123).U8(100);
    script.Head(90, 2, 1000, 4).U8(3);
    script.Head(11, 2, 0, 5).U16(100); // another group
    Load(script);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 2);
    size_t fadeIns = 0;
    size_t fadeOuts = 0;
    // A hundred steps of 0.1 make ten seconds. The four passes need about four, so a repeat that
    // did not stop would show as extra fades.
    for (int step = 0; step < 100; ++step) {
        CineScriptAdvance(m_script, 0.1f);
        for (const TestBroadcast& broadcast : Broadcasts()) {
            // A comparison adds 1 when it is true and 0 otherwise.
            fadeIns += broadcast.msgId == UI_MSG_CINE_FADE_IN;
            fadeOuts += broadcast.msgId == UI_MSG_CINE_FADE_OUT;
        }
    }
    EXPECT_EQ(4u, fadeIns) << "the first pass and three more";
    EXPECT_EQ(1u, fadeOuts);
    // The sound belongs to the repeated group too, but only the first pass may request it.
    EXPECT_EQ(1u, sound.m_source.Requests().size());
    EXPECT_FALSE(CineScriptHasCommands(m_script));
    // The local sound kit is gone before TearDown runs, so the script is destroyed here while the
    // kit still exists.
    CineScriptDestroy(m_script);
    m_script = nullptr;
}

TEST_F(CineScriptTest, BindingsKeepOneTokenEachAndStopWhenTheNamesAreFull) {
    Load(CScript(false));
    // A long name uses up the room quickly. Its coded form is longer than the 79 characters, so
    // the sums below use its real size plus one for the ending zero.
    const std::u16string name = ICoded(std::u16string(79, u'n'));
    // Rebinding a token moves it to the new agent and keeps one entry.
    CineScriptAddCharacter(m_script, 1, 5, name.c_str());
    CineScriptAddCharacter(m_script, 1, 6, name.c_str());
    // The second binding replaced the agent in place. Its name was still added to the strings,
    // which is why both calls count towards the room below.
    EXPECT_EQ(1u, m_script->m_tokens.Count());
    EXPECT_EQ(6u, ICineScriptFindCharacter(m_script, 1)->agent);
    // A flood of bindings stops growing the strings once the names' room is
    // used; the bindings made stay.
    for (uint32_t i = 0; i < 2000; ++i)
        CineScriptAddCharacter(m_script, 2, 10 + i, name.c_str());
    EXPECT_EQ(2u, m_script->m_tokens.Count());
    const uint32_t room = CINE_STRING_CHARS_MAX + CINE_NAME_CHARS_MAX;
    // The division rounds down, because a name that fits only in part is not stored.
    const uint32_t fit = room / (uint32_t)(name.size() + 1);
    EXPECT_LE(m_script->m_strings.Count(), room);
    // Token 1 used two of the names that fit, leaving fit - 2 for token 2. Those are i = 0 to fit
    // - 3, so the last agent bound is 10 + fit - 3. A failed rebinding leaves the earlier agent in
    // place.
    EXPECT_EQ(10u + fit - 3, ICineScriptFindCharacter(m_script, 2)->agent);
    // The failures are the rest of the flood: 2000 - (fit - 2) = 2002 - fit, one line for each.
    EXPECT_EQ(2002u - fit, (uint32_t)m_log.CountLines("not bound: no room for its name"));
}

TEST_F(CineScriptTest, RepeatsOfRepeatsStopAtTheirBudget) {
    CScript script(true);
    // Eight repeats of count 255 in one group, all at once: each would queue
    // all eight again.
    for (int i = 0; i < 8; ++i)
        script.Head(90, 2, 0, 1).U8(255);
    script.Head(1, 2, 0, 1).U32(0);
    Load(script);
    CineScriptPlayTrack(m_script, 2);
    // All the repeats are due at time 0, so they must run out within this single step. Without a
    // budget the queue would grow faster than it empties.
    CineScriptAdvance(m_script, 1.0f);
    // Reaching the budget ends the repeating without leaving commands behind, so a caller waiting
    // for the queue to empty is not held up.
    EXPECT_FALSE(CineScriptHasCommands(m_script));
    EXPECT_EQ(CINE_REPEATED_COMMANDS_MAX, m_script->m_repeatedCommands);
    EXPECT_EQ(1u, m_log.CountLines("Cinematic repeats stop after"));
}

struct SoundCase {
    const char* title;
    uint32_t statement;
    std::vector<uint8_t> fields;
    // The low bits are the sound type, as the cases show: 1 for effects, 3 for music and 4 for
    // dialog.
    uint32_t flags;  // of the request; 0 for none
    bool positioned; // 3D at (1, 2, 3)
    // This covers both halves: a lip sync call when the sound starts and a stop when the script is
    // destroyed.
    bool lipSync;
};

// Character token 5 stands at (1, 2, 3); position token 3 lies there too.
const SoundCase kSoundCases[] = {
    {"file 0 plays nothing", 14, {0, 0, 0, 0, 100}, 0, false, false},
    {"a file beyond the last id plays nothing", 14, {0xFF, 0xFF, 0xFF, 0xFF, 100}, 0, false, false},
    {"effect", 14, {0x23, 1, 0, 0, 100}, 1 | SND_FLAG_PRIORITY, false, false},
    {"music", 16, {0x23, 1, 0, 0, 100}, 3 | SND_FLAG_PRIORITY, false, false},
    {"dialog", 18, {0x23, 1, 0, 0, 100}, 4 | SND_FLAG_PRIORITY, false, false},
    {"at a character", 15, {5, 0, 0, 0, 0x23, 1, 0, 0, 100}, 1 | SND_FLAG_PRIORITY, true, false},
    {"at an unbound character: flat",
     15,
     {8, 0, 0, 0, 0x23, 1, 0, 0, 100},
     1 | SND_FLAG_PRIORITY,
     false,
     false},
    {"at a position", 17, {3, 0, 0, 0, 0x23, 1, 0, 0, 100}, 1 | SND_FLAG_PRIORITY, true, false},
    {"at an undefined position: flat",
     17,
     {4, 0, 0, 0, 0x23, 1, 0, 0, 100},
     1 | SND_FLAG_PRIORITY,
     false,
     false},
    {"speech", 19, {5, 0, 0, 0, 0x23, 1, 0, 0, 100}, 4 | SND_FLAG_PRIORITY | SND_FLAG_FILTER, true, true},
    {"speech of nobody",
     19,
     {8, 0, 0, 0, 0x23, 1, 0, 0, 100},
     4 | SND_FLAG_PRIORITY | SND_FLAG_FILTER,
     false,
     false},
};

TEST_F(CineScriptTest, SoundsPlayAtTheirTokensAndStopWithTheScript) {
    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.title);
        // A new kit for each case keeps the request list to that case's sound.
        CTestSoundKit sound;
        sound.Start();
        CScript script;
        script.U8(8).U8(3).U32(1).U32(2).U32(3);
        script.Head(c.statement, 2, 0);
        for (const uint8_t byte : c.fields)
            script.U8(byte);
        Load(script);
        Character(5, 50, {1.0f, 2.0f, 3.0f}, 0.0f);
        CineScriptPlayTrack(m_script, 2);
        // The calls from creating the agent are cleared, so whatever follows the step must come
        // from lip sync.
        CTestWorld::Get().TakeCalls();
        CineScriptAdvance(m_script, 0.0f);
        const std::vector<TestAgentCall> lipSync = CTestWorld::Get().TakeCalls();
        if (!c.flags) {
            EXPECT_TRUE(sound.m_source.Requests().empty());
        } else {
            // Asserted because the next line takes the first request.
            ASSERT_EQ(1u, sound.m_source.Requests().size());
            const CTestSoundSource::Request& request = sound.m_source.Requests()[0];
            EXPECT_EQ(2u, request.fileName.size()) << "a file-id path";
            // Other bits may be set as well, so only the type, priority and filter are compared;
            // the 3D bit is checked on its own below.
            EXPECT_EQ(c.flags, request.flags & (SND_FLAG_TYPE_MASK | SND_FLAG_PRIORITY | SND_FLAG_FILTER));
            EXPECT_EQ(c.positioned, (request.flags & SND_FLAG_3D) != 0);
            if (c.positioned) {
                EXPECT_EQ(3.0f, request.info.position.z);
            }
        }
        EXPECT_EQ(c.lipSync, !lipSync.empty());
        CineScriptDestroy(m_script);
        m_script = nullptr;
        const std::vector<TestAgentCall> destroyed = CTestWorld::Get().TakeCalls();
        // Only a script that started lip sync may stop it, and the stop must be the first call
        // that destroying makes. The size test guards the index.
        EXPECT_EQ(c.lipSync, destroyed.size() > 0 && destroyed[0].call == "AvCharLipSyncStop");
        CTestWorld::Get().RemoveAgent(50);
    }
}

TEST_F(CineScriptTest, DestroyShowsTheCharactersAgainAndPutsTheSoundBack) {
    CTestSoundKit sound;
    sound.Start();
    SndSetVolume(SND_TYPE_MUSIC, 0.5f);
    CScript script;
    script.Head(13, 2, 0).U8(2).U8(20).U16(0);
    Load(script);
    Character(5, 50, {}, 0.0f);
    Character(6, 60, {}, 0.0f);
    CineScriptStart(m_script);
    CineScriptPlayTrack(m_script, 2);
    CineScriptAdvance(m_script, 0.0f);
    EXPECT_EQ(CINE_SCRIPT_FLAG_RUNNING | CINE_SCRIPT_FLAG_VOLUMES_CHANGED, CineScriptGetFlags(m_script));
    // This stands for a change made while the script runs. Restoring must bring back the 0.5 held
    // before the script and not this newer value.
    SndSetVolume(SND_TYPE_MUSIC, 0.9f);
    CineScriptRestoreVolumes(m_script);
    EXPECT_NEAR(0.5f, SndGetVolume(SND_TYPE_MUSIC), 1e-3f);
    // The key value is 1 while the script lives and goes back to 0 when it is destroyed, even
    // though the volumes were restored earlier.
    EXPECT_EQ(1, SndGetKeyValue(0x302FD00D));
    CTestWorld::Get().TakeCalls();
    CineScriptDestroy(m_script);
    m_script = nullptr;
    EXPECT_EQ(0, SndGetKeyValue(0x302FD00D));
    const std::vector<TestAgentCall> expected = {
        {"AvCharCineFadeOpacity", 50, {1, 0}},
        {"AvCharCineFadeOpacity", 60, {1, 0}},
        {"PostProcSetSaturationNow", 0, {0}},
    };
    EXPECT_EQ(expected, CTestWorld::Get().TakeCalls());
}

} // namespace
