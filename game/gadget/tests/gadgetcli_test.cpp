// The gadget client as scripted exchanges with the fake game server over
// the real game connection, on a loaded map: the server's messages, the
// gadget agents of the fake world, and what the agent views, the map's
// props and the screens are told.
#include <gtest/gtest.h>

#include "game/gadget/gadgetcli.h"
#include "game/gadget/gadgetcliint.h"
#include "game/gadget/gadgetcliseam.h"

#include "game/char/charcli.h"
#include "game/const/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testworld.h"

#include "engine/gr/grtextureseam.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<TestAgentCall>;

constexpr uint32_t kToken = 0x77;
constexpr uint32_t kProp = 40;

// A text payload {word, word, text} as the spy keeps it: the two words,
// then the text's characters with its terminator, or nothing for null.
Bytes ITextPayload(uint32_t first, uint32_t second, const char16_t* text) {
    Bytes bytes = TestRecordBytes(std::pair<uint32_t, uint32_t>{first, second});
    if (text)
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text),
                     reinterpret_cast<const uint8_t*>(text + StrLen(text) + 1));
    return bytes;
}

GadgetMsgClass IClass(uint32_t classIndex, uint32_t flags, const char16_t name[]) {
    GadgetMsgClass record = {GADGET_MSG_CLASS, classIndex, 11, flags, 0x1FF, {}};
    StrCopy(record.name, name, GADGET_NAME_CHARS);
    return record;
}

TeamMsgAdd ITeam(uint32_t partyId, uint32_t key, uint32_t flags, uint32_t colorId) {
    return {TEAM_MSG_ADD, partyId, key, flags, colorId, 0, {u'T'}};
}

std::u16string IText(const char16_t* text) {
    return text ? text : u"(null)";
}

class GadgetCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame({{UI_MSG_GADGET_TEXT, 0}, {UI_MSG_FACING_TEXT, 0}, {UI_MSG_NOTICE_TEXT, 0}});
        m_map.emplace(*m_scope, "gadgetcli");
        ASSERT_TRUE(m_map->IsLoaded());
        m_spy->CopyWith(UI_MSG_GADGET_TEXT, [](const void* msg) {
            const GadgetCliTextMsg& text = *static_cast<const GadgetCliTextMsg*>(msg);
            return ITextPayload(text.zero, text.a, text.text);
        });
        m_spy->CopyWith(UI_MSG_FACING_TEXT, [](const void* msg) {
            const CharCliFacingText& text = *static_cast<const CharCliFacingText*>(msg);
            return ITextPayload(text.one, text.agent, text.codedText);
        });
        m_spy->CopyWith(UI_MSG_NOTICE_TEXT, [](const void* msg) {
            const CharCliTextNotice& notice = *static_cast<const CharCliTextNotice*>(msg);
            Bytes bytes = ITextPayload(notice.b, notice.c, notice.text);
            bytes.push_back((uint8_t)notice.a);
            return bytes;
        });
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        m_log.TakeTexts();
        IMissionCliSetMap(MISSION_MAP_GAME);
        // The textures the tests hand over are stand-ins: their edits are
        // recorded with the world's commands.
        IGrTextureSetAdjustProc(
            [](void*, HGrTexture, const float values[5]) {
                const double doubles[5] = {values[0], values[1], values[2], values[3], values[4]};
                CTestWorld::Get().Command("GrTextureAdjust", 0, doubles, 5);
                return false;
            },
            nullptr);
        CTestWorld::Get().TakeCalls();
    }
    void TearDown() override {
        IGrTextureSetAdjustProc(nullptr, nullptr);
        // The map, loaded in the context before the session, ends after the
        // session and before the context.
        m_session.reset();
        m_spy.reset();
        IMissionCliResetForTest();
        m_map.reset();
        CloseGame();
        ExeTeardown();
    }

    template <class T>
    void IPush(const T& record) {
        Push(record);
        ASSERT_FALSE(m_session->IsClosed());
    }
    static Calls ITake() { return CTestWorld::Get().TakeCalls(); }
    static GadgetCliObject* IObject(AgentId agent) {
        return static_cast<GadgetCliObject*>(CTestWorld::Get().GetObject(agent));
    }

    std::optional<CTestLoadedMap> m_map;
    CTestLogCapture m_log;
};

// A class without a view, told by 263 or by 262's flags before its agents
// come, gives them none: launches and colours pass them by, a team only
// needs to exist, and a state is kept and still reports its value bit. A
// later 263 leaves the gadgets already made as they are.
TEST_F(GadgetCliTest, AClassWithoutAViewGivesItsGadgetsNone) {
    IPush(ITeam(5, kToken, 0, 3));
    IPush(IClass(0, 0, u"Door"));
    IPush(IClass(1, GADGET_FLAG_NO_VIEW, u"Banner"));
    IPush(GadgetMsgValue{GADGET_MSG_CLASS_NO_VIEW, 2});
    EXPECT_EQ(3u, GadgetCliGetClassCount());
    EXPECT_EQ(nullptr, GadgetCliGetClass(2)->name);

    struct Case {
        const char* title;
        AgentId agent;
        uint32_t classIndex;
        Calls calls;
        uint32_t state;
    };
    const Case kCases[] = {
        {"with a view",
         10,
         0,
         {{"AvCreateGadget", 10, {0}},
          {"AvGadgetPlaySequence", 10, {0x21}},
          {"AvGadgetSetValue", 10, {1}},
          {"AvGadgetLaunch", 10, {}},
          {"AvGadgetSetTeamColor", 10, {4}},
          {"AvGadgetSetTeamColorEx", 10, {kToken}},
          {"AvGadgetPlaySequenceEx", 10, {0x20}},
          {"AvDestroyGadget", 10, {}}},
         0x20},
        {"without, by 262", 11, 1, {{"AvGadgetSetValue", 11, {1}}}, 0x21},
        {"without, by 263", 12, 2, {{"AvGadgetSetValue", 12, {1}}}, 0x21},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTestWorld& world = CTestWorld::Get();
        world.CreateAgent(c.agent, KS_AGENTDEF_GADGET, c.classIndex);
        IPush(GadgetMsgValue{GADGET_MSG_CLASS_NO_VIEW, 0});
        IPush(GadgetMsgPair{GADGET_MSG_STATE, c.agent, 0x21});
        IPush(GadgetMsgValue{GADGET_MSG_LAUNCH, c.agent});
        IPush(GadgetMsgPair{GADGET_MSG_TEAM_COLOR, c.agent, 4});
        IPush(GadgetMsgPair{GADGET_MSG_TEAM, c.agent, kToken});
        EXPECT_EQ(c.state, IObject(c.agent)->state);
        // The state with bit 0 as the launch left it: the value bit is as it
        // was, so only the sequence changes.
        IPush(GadgetMsgPair{GADGET_MSG_STATE, c.agent, c.state & ~GADGET_STATE_SEQUENCE});
        world.RemoveAgent(c.agent);
        EXPECT_EQ(c.calls, ITake());
        IPush(IClass(0, 0, u""));
    }
    EXPECT_EQ(std::vector<std::string>{}, m_log.TakeTexts());
}

// Names: 262 and 274 with an empty name keep the one before; a gadget's own
// name goes before its class's.
TEST_F(GadgetCliTest, AnEmptyNameKeepsTheOldOne) {
    IPush(IClass(3, 0, u"Lever"));
    IPush(IClass(3, 0, u""));
    EXPECT_EQ(u"Lever", IText(GadgetCliGetClass(3)->name));
    EXPECT_EQ(11u, GadgetCliGetClass(3)->a);
    EXPECT_EQ(0xFFu, GadgetCliGetClass(3)->c & 0xFF);
    EXPECT_EQ(nullptr, GadgetCliGetClass(0)->name) << "the records before it are empty";

    CTestWorld::Get().CreateAgent(20, KS_AGENTDEF_GADGET, 3);
    EXPECT_EQ(u"Lever", IText(GadgetCliAgentGetName(20)));
    IPush(GadgetMsgName{GADGET_MSG_NAME, 20, {u'O', u'w', u'n'}});
    IPush(GadgetMsgName{GADGET_MSG_NAME, 20, {}});
    EXPECT_EQ(u"Own", IText(GadgetCliAgentGetName(20)));
    CTestWorld::Get().RemoveAgent(20);
}

// The agents the messages name must be gadgets: others are passed by
// without a trace; an agent of the empty definition has no object.
TEST_F(GadgetCliTest, MessagesForOtherAgentsAreIgnored) {
    CTestWorld& world = CTestWorld::Get();
    world.CreateAgent(30, KS_AGENTDEF_GADGET_EMPTY, 0);
    EXPECT_EQ(nullptr, world.GetObject(30));
    for (const AgentId agent : {30u, 31u}) {
        IPush(GadgetMsgValue{GADGET_MSG_LAUNCH, agent});
        IPush(GadgetMsgPair{GADGET_MSG_TEAM_COLOR, agent, 1});
        IPush(GadgetMsgName{GADGET_MSG_NAME, agent, {u'X'}});
        IPush(GadgetMsgPair{GADGET_MSG_TEAM, agent, 0x12345});
        IPush(GadgetMsgPair{GADGET_MSG_STATE, agent, 0x20});
    }
    EXPECT_EQ(Calls{}, ITake());
    EXPECT_EQ(std::vector<std::string>{}, m_log.TakeTexts());
    world.RemoveAgent(30);

    // A class the server never described: a gadget without a view, logged.
    world.CreateAgent(32, KS_AGENTDEF_GADGET, 7);
    EXPECT_EQ(Calls{}, ITake());
    EXPECT_EQ(1u, m_log.CountLines("Gadget agent 32: class 7 fails classIndex < m_count; no view"));
    EXPECT_EQ(GADGET_FLAG_NO_VIEW, IObject(32)->flags);
    world.RemoveAgent(32);
}

// The prop messages, as the map's props are told.
TEST_F(GadgetCliTest, PropsPlayColourAndOpen) {
    struct Case {
        const char* title;
        GadgetMsgTriple message;
        Calls calls;
    };
    const ColorAdjust& seven = *ConstColorGetTeamColorInfo(7);
    const ColorAdjust& two = *ConstColorGetTeamColorInfo(2);
    const Case kCases[] = {
        {"sequence 14",
         {GADGET_MSG_PROP_SEQUENCE, kProp, 14, 0},
         {{"MapPropPlaySequence", kProp, {0x3036B0EC, 0}}}},
        {"sequence 15 is the same",
         {GADGET_MSG_PROP_SEQUENCE, kProp, 15, 1},
         {{"MapPropPlaySequence", kProp, {0x3036B0EC, 3}}}},
        {"flags 2",
         {GADGET_MSG_PROP_SEQUENCE, kProp, 1, 2},
         {{"MapPropPlaySequence", kProp, {0x35E6AE29, 4}}}},
        {"flags 3 give mode 7",
         {GADGET_MSG_PROP_SEQUENCE, kProp, 25, 3},
         {{"MapPropPlaySequence", kProp, {0x4312F307, 7}}}},
        {"colour 2",
         {GADGET_MSG_PROP_COLOR, kProp, 2, 0},
         {{"MapPropSetColor", kProp, {two.brightness, two.contrast, two.hue, two.saturation, two.value}}}},
        {"colour 9 is colour 7",
         {GADGET_MSG_PROP_COLOR, kProp, 9, 0},
         {{"MapPropSetColor",
           kProp,
           {seven.brightness, seven.contrast, seven.hue, seven.saturation, seven.value}}}},
        {"colour 0 restores both layers",
         {GADGET_MSG_PROP_COLOR, kProp, 0, 0},
         {{"MapPropResetTexture", kProp, {1}}, {"MapPropResetTexture", kProp, {2}}}},
        {"a team texture",
         {GADGET_MSG_PROP_TEAM, kProp, kToken, 0},
         {{"MapPropSetTextureCallback", kProp, {kToken, 1}}}},
        {"no team texture",
         {GADGET_MSG_PROP_TEAM, kProp, 0, 0},
         {{"MapPropSetTextureCallback", kProp, {0, 0}}}},
        {"layer 0 closes, layer 2 opens",
         {GADGET_MSG_PROP_OPEN, kProp, 0x4 | 0x2, 0x5},
         {{"MapSetPropPathEnabled", kProp, {0, 1}},
          {"MapSetPropSightMode", kProp, {1}},
          {"MapSetPropPathEnabled", kProp, {2, 0}},
          {"MapSetPropSightMode", kProp, {2}}}},
        {"layer 31 opens",
         {GADGET_MSG_PROP_OPEN, kProp, 0x80000000, 0x80000000},
         {{"MapSetPropPathEnabled", kProp, {31, 0}}, {"MapSetPropSightMode", kProp, {2}}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        if (c.message.id == GADGET_MSG_PROP_SEQUENCE || c.message.id == GADGET_MSG_PROP_OPEN)
            IPush(c.message);
        else
            IPush(GadgetMsgPair{c.message.id, c.message.first, c.message.second});
        EXPECT_EQ(c.calls, ITake());
    }

    // Without a map they are logged and ignored.
    m_map.reset();
    m_scope->Enter();
    IPush(GadgetMsgTriple{GADGET_MSG_PROP_OPEN, kProp, 1, 1});
    EXPECT_EQ(Calls{}, ITake());
    EXPECT_EQ(1u, m_log.CountLines("GadgetCli: message 272 for prop 40 without a map; ignored"));
}

// The relayed texts: 264 and 265 at once, the pieces of 266 when 267 shows
// them (null when there are none, or when they are no coded string).
TEST_F(GadgetCliTest, RelayedTexts) {
    IPush(GadgetMsgText{GADGET_MSG_TEXT, 9, {0x105}});
    IPush(GadgetMsgNotice{GADGET_MSG_NOTICE, 3, {0x106}, 4, 5});
    const char16_t kCoded[] = {0x105, 0};
    const char16_t kCoded2[] = {0x106, 0};
    Bytes notice = ITextPayload(4, 5, kCoded2);
    notice.push_back(3);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_GADGET_TEXT, ITextPayload(0, 9, kCoded)},
                                          {UI_MSG_NOTICE_TEXT, notice}}),
              Take());

    IPush(GadgetMsgValue{GADGET_MSG_TEXT_SHOW, 6});
    // A coded text in pieces: text 5 with a literal parameter "ab".
    IPush(GadgetMsgPiece{GADGET_MSG_TEXT_PIECE, {0x105, 0x17}});
    IPush(GadgetMsgPiece{GADGET_MSG_TEXT_PIECE, {u'a', u'b', 0x2}});
    IPush(GadgetMsgValue{GADGET_MSG_TEXT_SHOW, 7});
    IPush(GadgetMsgPiece{GADGET_MSG_TEXT_PIECE, {u'a'}});
    IPush(GadgetMsgValue{GADGET_MSG_TEXT_SHOW, 8});
    const char16_t kJoined[] = {0x105, 0x17, u'a', u'b', 0x2, 0};
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_FACING_TEXT, ITextPayload(0, 6, nullptr)},
                                          {UI_MSG_FACING_TEXT, ITextPayload(0, 7, kJoined)},
                                          {UI_MSG_FACING_TEXT, ITextPayload(0, 8, nullptr)}}),
              Take());
    EXPECT_EQ(1u, m_log.CountLines("Invalid coded string received from server"));
    EXPECT_EQ(0u, IGadgetCliTextBuffer().Count()) << "every show frees the buffer";
}

// The team texture: the guild's emblem when asked for and the team has a
// guild cape, else the team's colour; a team the map change removed leaves
// the texture as it is, logged once.
TEST_F(GadgetCliTest, TheTeamTextureDrawsTheEmblemOrTheColour) {
    const uint32_t guildValid = TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_VALID;
    IPush(ITeam(5, kToken, guildValid, 3));
    IPush(TeamMsgGuild{TEAM_MSG_GUILD, 5, {1, 2, 3, 4, 5, 0xBEEF, 7}, 0, 0, {u'G'}, {u'T'}});
    GadgetCliTeamTextureCallback(nullptr, kToken, 1);
    EXPECT_EQ((Calls{{"CompositeBlitEmblem", 0, {0, 3, 1, 2, 3, 4, 5, 0xBEEF, 7}}}), ITake());

    // Without the emblem, or without a cape, the colour.
    const ColorAdjust& three = *ConstColorGetTeamColorInfo(3);
    const ColorAdjust& nine = *ConstColorGetTeamColorInfo(9);
    IPush(ITeam(6, kToken + 1, 0, 9));
    const Calls tints = {
        {"GrTextureAdjust", 0, {three.brightness, three.contrast, three.hue, three.saturation, three.value}},
        {"GrTextureAdjust", 0, {nine.brightness, nine.contrast, nine.hue, nine.saturation, nine.value}}};
    GadgetCliTeamTextureCallback(nullptr, kToken, 0);
    GadgetCliTeamTextureCallback(nullptr, kToken + 1, 1);
    EXPECT_EQ(tints, ITake());

    // A team the map change took, or the teams of a map that is no game.
    for (int frame = 0; frame < 3; ++frame)
        GadgetCliTeamTextureCallback(nullptr, kToken + 2, 1);
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    GadgetCliTeamTextureCallback(nullptr, kToken, 0);
    EXPECT_EQ(Calls{}, ITake());
    EXPECT_EQ(1u, m_log.CountLines("Gadget team texture of team 0x79 left as it is"));
    EXPECT_EQ(1u, m_log.CountLines("Gadget team texture of team 0x77 left as it is"));
}

// Server data the client refuses: the connection closes as damaged, with
// one line naming the reason, and nothing changed.
TEST_F(GadgetCliTest, RefusedMessagesChangeNothing) {
    struct Case {
        const char* title;
        Bytes message;
        const char* reason;
    };
    GadgetMsgPiece piece = {GADGET_MSG_TEXT_PIECE, {}};
    for (uint32_t i = 0; i + 1 < GADGET_TEXT_CHARS; ++i)
        piece.piece[i] = u'x';
    const Case kCases[] = {
        {"a class beyond the limit", TestRecordBytes(IClass(GADGET_CLASSES_MAX, 0, u"A")),
         "classIndex < GADGET_CLASSES_MAX"},
        {"a viewless class beyond the limit",
         TestRecordBytes(GadgetMsgValue{GADGET_MSG_CLASS_NO_VIEW, 0xFFFFFFFF}),
         "classIndex < GADGET_CLASSES_MAX"},
        {"a sequence beyond the table",
         TestRecordBytes(GadgetMsgTriple{GADGET_MSG_PROP_SEQUENCE, kProp, 26, 0}),
         "sequence < GADGET_PROP_SEQUENCES"},
        {"a team unknown", TestRecordBytes(GadgetMsgPair{GADGET_MSG_TEAM, 50, 0x12345}),
         "MissionCliValidateTeam(teamToken)"},
        {"a text too long", TestRecordBytes(piece), "text chars < GADGET_TEXT_CHARS_MAX"},
    };
    IPush(IClass(0, 0, u"Door"));
    CTestWorld::Get().CreateAgent(50, KS_AGENTDEF_GADGET, 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // Pieces up to the limit are taken.
        if (c.message == TestRecordBytes(piece)) {
            for (uint32_t n = 0; n < (GADGET_TEXT_CHARS_MAX - 1) / (GADGET_TEXT_CHARS - 1); ++n)
                IPush(piece);
        }
        ITake();
        m_log.TakeTexts();
        const uint64_t before = IGadgetCliGetStateDigest();
        PushBytes(c.message);
        EXPECT_TRUE(m_session->IsClosed());
        EXPECT_EQ(before, IGadgetCliGetStateDigest());
        EXPECT_EQ(Calls{}, ITake());
        // One refusal, then the connection's own lines of its end.
        std::vector<std::string> lines = m_log.TakeTexts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("Msg: message " + std::to_string(c.message[0] | c.message[1] << 8) +
                      " refused: " + c.reason + "; reading stops",
                  lines[0]);
        EXPECT_EQ(0, std::count_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
                      return line.find(" refused: ") != std::string::npos;
                  }));
    }
    CTestWorld::Get().RemoveAgent(50);
}

} // namespace
