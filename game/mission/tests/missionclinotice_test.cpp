// Team notices over the real game connection to the fake game server: the
// text, its team parameter, the second line and the colour of every notice
// as the player of the named team, the player of another team and an
// observer see it, and the notices that show nothing.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missionclifeat.h"
#include "game/mission/missionclifeatint.h"
#include "game/mission/missionclinotice.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "game/const/constcolor.h"
#include "game/const/constmission.h"
#include "game/party/partycli.h"
#include "game/party/partycliseam.h"

#include "engine/text/text.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"
#include "tests/support/testgamefixture.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Colours are packed as ARGB: the top byte is 0xFF in all three and red sits in bits 16 to 23.
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t MISSION_VALUE = 4242;

// The teams of the game: the player's party 1 shares key 100 with party 4,
// which came first; party 2 is another team with a colour, party 3 one
// without.
constexpr uint32_t OWN_KEY = 100;
// The keys must differ from each other and from 0 and 999, which the tests send as keys that stand
// for no team in the table.
constexpr uint32_t OTHER_KEY = 200;
constexpr uint32_t PLAIN_KEY = 300;
// Differs from the 2 given to the player's own team, so a notice that took its colour from the
// wrong team would not match.
constexpr uint32_t OTHER_COLOR = 5;

// Scans from map 0 and returns the first match. MISSIONS means none was found, so callers assert
// the result is below it before they enter the map.
uint32_t FindMap(uint32_t regionType) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->regionType == regionType)
            return map;
    }
    return MISSIONS;
}

// Builds the record that SetUp pushes. A colorId of 0 makes a team without colour. The name is the
// same for every team and no expected text contains it: the notices name a team by its colour.
TeamMsgAdd Team(uint32_t partyId, uint32_t key, uint32_t colorId) {
    TeamMsgAdd record = {TEAM_MSG_ADD, partyId, key, 0, colorId, 0, {}};
    StrCopy(record.name, u"Team", TEAM_NAME_CHARS);
    return record;
}

// A notice as shown, its coded texts copied while they lived.
struct Shown {
    std::u16string title;
    std::u16string text; // "<null>" for none
    uint32_t value;
    float duration;
    uint32_t color;
    // Compares the float exactly, which works because the expected duration of -1.0f has an exact
    // binary form.
    bool operator==(const Shown& other) const = default;
};
// Lets a failed expectation print readable values. The texts are coded, so each unit is written as
// a hexadecimal number; the cast makes the char16_t an integer that a narrow stream can print.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    const auto words = [&out](const std::u16string& text) {
        for (const char16_t ch : text)
            out << std::hex << (uint32_t)ch << " ";
    };
    out << "title ";
    words(shown.title);
    out << "text ";
    words(shown.text);
    return out << "value " << shown.value << " duration " << shown.duration << " color " << std::hex
               << shown.color;
}

std::u16string Plain(uint32_t textId) {
    return TextEncode(textId);
}
// The team must already be coded text, since it is passed as a coded parameter. Callers therefore
// hand in the result of TextEncode or Plain, not a bare text id.
std::u16string WithTeam(uint32_t textId, const std::u16string& team) {
    return TextEncodeParams(textId, TEXT_PARAM_CODED1, team.c_str(), 0);
}

class MissionCliNoticeTest : public CTestGameFixture {
protected:
    // Order matters here: the spy's callback is in place before anything is pushed, the map is
    // entered before the teams arrive, and the expected colour and name are read last.
    void SetUp() override {
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_SCREEN_NOTICE, 0}}, TestGameClock::CONTEXT);
        m_spy->onBroadcast = [this](uint32_t, const void* msg) {
            const MissionUiScreenNotice& notice = *static_cast<const MissionUiScreenNotice*>(msg);
            // The strings are copied inside the callback. A null pointer becomes "<null>", because
            // a std::u16string cannot be built from null and an absent text must still differ from
            // an empty one.
            m_shown.push_back({notice.title ? notice.title : u"<null>", notice.text ? notice.text : u"<null>",
                               notice.value, notice.duration, notice.color});
        };
        // A fatal assertion inside a helper only leaves that helper; this macro makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // Region type 5 is one that shows the mission value's line, which notices 16 and 17 of the
        // big table expect for the own team.
        m_mapId = FindMap(5);
        ASSERT_LT(m_mapId, MISSIONS);
        EnterGameMap(m_mapId);
        m_session->Push(MissionMsgValue{MISSION_MSG_VALUE, MISSION_VALUE});
        // Party 4 goes in ahead of party 1 under the same key. Code that took the first record
        // with key 100 and compared its party with the player's would find 4 instead of 1 and show
        // the other team's view.
        m_session->Push(Team(4, OWN_KEY, 2));
        m_session->Push(Team(1, OWN_KEY, 2));
        m_session->Push(Team(2, OTHER_KEY, OTHER_COLOR));
        m_session->Push(Team(3, PLAIN_KEY, 0));
        IPartyCliAddSlot(PARTY_SLOT_PLAYER, 77);
        // Every "own team" expectation rests on this id matching the record pushed for party 1.
        ASSERT_EQ(1u, PartyCliGetPartyId());
        // Colour and name come from the same constant tables by colour id, so the expectations
        // follow the data instead of repeating it.
        ConstColorGetTeamColorAlt(&m_otherAlt, OTHER_COLOR);
        m_otherName = TextEncode(ConstColorGetTeamColorName(OTHER_COLOR));
    }
    // The spy's callback captures the fixture and writes to m_shown. Members of this class are
    // destroyed before those of the base, so the spy is dropped here while m_shown still exists.
    // The party reset keeps the added slot out of the next test.
    void TearDown() override {
        m_session.reset();
        m_spy.reset();
        TextReleaseTempBuffers();
        IPartyCliResetForTest();
        CloseGame();
        ExeTeardown();
    }

    // Changes only the map. The teams and the mission value pushed in SetUp stay in force, which
    // the region type test relies on when it switches maps between cases.
    static void EnterGameMap(uint32_t mapId) {
        IMissionCliSetMap(MISSION_MAP_GAME);
        IMissionCliSetDistrict(mapId, 0, 1);
    }
    // Touches the observer bit alone and leaves the other player flags as they are.
    static void SetObserver(bool observer) {
        MissionCliContext* const context = IMissionCliGetContext();
        if (observer)
            context->playerFlags |= PLAYER_FLAG_OBSERVER;
        else
            context->playerFlags &= ~PLAYER_FLAG_OBSERVER;
    }
    // Pushes one notice and returns what it showed. It counts on the message having been handled
    // by the time Push returns; the swap empties m_shown, so each call yields only its own
    // notices.
    std::vector<Shown> Show(uint32_t notice, uint32_t teamKey) {
        m_session->Push(MissionMsgTeamNotice{MISSION_MSG_TEAM_NOTICE, notice, teamKey});
        // Take also empties the spy's list, which keeps its count in step with m_shown from one
        // call to the next.
        EXPECT_EQ(m_shown.size(), m_spy->Take().size());
        std::vector<Shown> shown;
        shown.swap(m_shown);
        return shown;
    }

    std::vector<Shown> m_shown;
    uint32_t m_mapId = MISSIONS;
    uint32_t m_otherAlt = 0;
    std::u16string m_otherName;
};

// Every notice as the player of the named team, the player of another team
// and an observer of the other team see it.
TEST_F(MissionCliNoticeTest, EachNoticeShowsItsTextInItsColourToEachViewer) {
    // The second line of notices 16 and 17: text 2652 with the number 4242 as its parameter.
    const std::u16string value = TextEncodeParams(2652, TEXT_PARAM_NUMBER1, MISSION_VALUE, 0);
    const std::u16string none = u"<null>";
    const uint32_t alt = m_otherAlt;
    const std::u16string& team = m_otherName;
    struct Expected {
        std::u16string title; // empty: no notice
        std::u16string text;
        uint32_t color;
    };
    struct Row {
        uint32_t notice;
        Expected own;
        Expected other;
        Expected observer;
    };
    // An empty title is the mark for "nothing shown", which the expect helper turns into an empty
    // list.
    const Expected kNothing = {};
    // Columns differ in text, in colour or in both. Notice 10 keeps text 28139 for all three
    // viewers and changes only the colour. Notices 11 and 12 turn the usual colours round: red for
    // the own team, green for the other and white for the observer.
    const Row kRows[] = {
        {0, {Plain(2628), none, RED}, kNothing, kNothing},
        {1, {Plain(2629), none, RED}, kNothing, kNothing},
        {2, {Plain(2630), none, GREEN}, {Plain(2631), none, RED}, {WithTeam(2632, team), none, alt}},
        {3, {Plain(37712), none, GREEN}, {Plain(54519), none, RED}, {WithTeam(54520, team), none, alt}},
        {4, {Plain(2636), none, GREEN}, {WithTeam(2638, team), none, RED}, {WithTeam(2638, team), none, alt}},
        {5, {Plain(2633), none, GREEN}, {Plain(2634), none, RED}, {WithTeam(2635, team), none, alt}},
        {6, {Plain(2639), none, RED}, kNothing, {WithTeam(2640, team), none, alt}},
        {7, {Plain(2641), none, WHITE}, {Plain(2641), none, WHITE}, {Plain(2641), none, WHITE}},
        {8, {Plain(2642), none, WHITE}, {Plain(2642), none, WHITE}, {Plain(2642), none, WHITE}},
        {9, {Plain(2643), none, GREEN}, {Plain(2644), none, RED}, {WithTeam(2645, team), none, alt}},
        {10, {Plain(28139), none, GREEN}, {Plain(28139), none, RED}, {Plain(28139), none, alt}},
        {11, {Plain(54746), none, RED}, {Plain(54745), none, GREEN}, {WithTeam(54747, team), none, WHITE}},
        {12, {Plain(58608), none, RED}, {Plain(58608), none, GREEN}, {Plain(58608), none, WHITE}},
        {13, kNothing, kNothing, kNothing},
        {14,
         {Plain(2646), Plain(2653), WHITE},
         {Plain(2646), Plain(2653), WHITE},
         {Plain(2646), Plain(2653), WHITE}},
        {15, {Plain(2647), none, WHITE}, {Plain(2647), none, WHITE}, {Plain(2647), none, WHITE}},
        {16, {Plain(2648), value, GREEN}, kNothing, {WithTeam(2649, team), none, alt}},
        {17, {Plain(2650), value, GREEN}, kNothing, {WithTeam(2651, team), none, alt}},
    };
    // Forces a new row when the number of notices grows: the rows run from 0 to 17, so the
    // constant must be 18.
    static_assert(std::size(kRows) == MISSION_TEAM_NOTICES);
    const auto expect = [](const Expected& expected) {
        if (expected.title.empty())
            return std::vector<Shown>{};
        // Every shown notice carries value 0 and duration -1. The mission value travels inside the
        // coded text, not in the value field.
        return std::vector<Shown>{{expected.title, expected.text, 0, -1.0f, expected.color}};
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.notice);
        // The row before ended as an observer, so the flag must be cleared before the two player
        // views.
        SetObserver(false);
        EXPECT_EQ(expect(row.own), Show(row.notice, OWN_KEY)) << "own team";
        EXPECT_EQ(expect(row.other), Show(row.notice, OTHER_KEY)) << "other team";
        SetObserver(true);
        EXPECT_EQ(expect(row.observer), Show(row.notice, OTHER_KEY)) << "observer";
    }
    EXPECT_TRUE(m_session->IsConnected());
}

// What the notice names decides whether it shows and how it reads.
TEST_F(MissionCliNoticeTest, TheNamedTeamDecidesTheViewAndItsName) {
    // Text 3 takes the place of the team's name when the key is 0 or the team has no colour.
    const std::u16string noTeam = Plain(3);
    struct Case {
        const char* title;
        bool observer;
        uint32_t notice;
        uint32_t teamKey;
        std::vector<Shown> shown;
    };
    // The unknown key 999 is tried with notice 7 because that one shows white text 2641 to all
    // viewers when the key is good; an empty result can then come only from the key. Key 0 is
    // different: it still shows, and a player sees it as another team's notice.
    const Case kCases[] = {
        {"past the last notice", false, MISSION_TEAM_NOTICES, OWN_KEY, {}},
        {"far past it", true, 255, OTHER_KEY, {}},
        {"a key of no team", false, 7, 999, {}},
        {"a key of no team, observed", true, 7, 999, {}},
        {"no team, as a player: another's", false, 2, 0, {{Plain(2631), u"<null>", 0, -1.0f, RED}}},
        {"no team, observed: green, and no name",
         true,
         2,
         0,
         {{WithTeam(2632, noTeam), u"<null>", 0, -1.0f, GREEN}}},
        {"a team without colour, observed",
         true,
         9,
         PLAIN_KEY,
         {{WithTeam(2645, noTeam), u"<null>", 0, -1.0f, GREEN}}},
        {"a team without colour, as a player",
         false,
         9,
         PLAIN_KEY,
         {{Plain(2644), u"<null>", 0, -1.0f, RED}}},
        {"the own team observed is still its colour",
         true,
         5,
         OWN_KEY,
         {{WithTeam(2635, TextEncode(ConstColorGetTeamColorName(2))), u"<null>", 0, -1.0f,
           [] {
               // The getter returns the colour through a pointer, so a lambda called on the spot
               // wraps it for use in the initialiser. Colour 2 is the one SetUp gave to key 100.
               uint32_t argb = 0;
               ConstColorGetTeamColorAlt(&argb, 2);
               return argb;
           }()}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        SetObserver(c.observer);
        EXPECT_EQ(c.shown, Show(c.notice, c.teamKey));
    }

    // Without a party of its own the player belongs to no team.
    SetObserver(false);
    // Notice 9 with key 100 read 2643 in green while the player had party 1; now it reads 2644 in
    // red. This step and the map change come after the table because they undo what its cases
    // need.
    IPartyCliResetForTest();
    EXPECT_EQ((std::vector<Shown>{{Plain(2644), u"<null>", 0, -1.0f, RED}}), Show(9, OWN_KEY));

    // Off a game map no key names a team: the table is not read there.
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    EXPECT_EQ(std::vector<Shown>{}, Show(7, OWN_KEY));
    // Key 0 needs no team to be found, so the notice shows even here.
    EXPECT_EQ((std::vector<Shown>{{Plain(2641), u"<null>", 0, -1.0f, WHITE}}), Show(7, 0));
    EXPECT_TRUE(m_session->IsConnected());
}

// The mission value's line is left out on the region types that have none.
TEST_F(MissionCliNoticeTest, TheMissionValueLineDependsOnTheRegionType) {
    const std::u16string value = TextEncodeParams(2652, TEXT_PARAM_NUMBER1, MISSION_VALUE, 0);
    struct Case {
        uint32_t regionType;
        bool line;
    };
    // Only the second line depends on the region type. The notice itself appears in all five
    // cases, with "<null>" as its text where the line is left out.
    const Case kCases[] = {{0, false}, {3, false}, {16, false}, {5, true}, {4, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.regionType);
        const uint32_t mapId = FindMap(c.regionType);
        ASSERT_LT(mapId, MISSIONS);
        EnterGameMap(mapId);
        for (const uint32_t notice : {16u, 17u}) {
            const std::vector<Shown> shown = Show(notice, OWN_KEY);
            // Must be fatal, since the next line reads the first element.
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ(c.line ? value : u"<null>", shown[0].text);
        }
    }
}

} // namespace
