// The district selector over the real game connection to the fake game
// server: the entries it offers from the counts the server answers, when it
// asks, what a pick reports or asks to travel to, and its selection dialog.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictldistrict.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uimsg.h"

#include "game/const/constmission.h"
#include "game/mission/missioncliseam.h"
#include "game/pref/pref.h"

#include "engine/dialog/dlgmsg.h"

#include "net/gamelib/gcgame.h"
#include "net/gamelib/gcseam.h"
#include "net/services/district.h"

#include "tests/support/testbroadcast.h"
#include "tests/support/testdistrict.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"

#include "base/rtl/core/clock.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace uictltest;

namespace {

constexpr uint32_t MISSION = 28;
// A map whose players keep to their own territory.
constexpr uint32_t OWN_TERRITORY_MISSION = 19;
constexpr int32_t AMERICA = 0;
constexpr int32_t EUROPE = 2;
constexpr int32_t KOREA = 1;
constexpr int32_t CHINA = 6;
constexpr uint32_t FRENCH = 2;
constexpr uint32_t GERMAN = 3;

using Strings = std::vector<std::string>;

// An entry as "territory/language", with "#number" when numbered; "more"
// for the entry that opens the dialog.
std::string Describe(uint32_t data) {
    const UiDistrictEntry entry = UiDistrictEntryUnpack(data);
    if (entry.kind == UI_DISTRICT_ENTRY_DIALOG)
        return "more";
    std::string text = std::to_string(entry.territory) + "/" + std::to_string(entry.language);
    if (entry.kind == UI_DISTRICT_ENTRY_NUMBERED)
        text += "#" + std::to_string(entry.number);
    return text;
}

class UiDistrictTest : public UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        m_scope.emplace();
        DistrictCountsReset();
        IGcAuthSetHomeRegion(AMERICA);
        GcSetRegion(AMERICA);
        PrefSetValue(PREF_VALUE_LANGUAGE, 0);
        IMissionCliSetDistrict(MISSION, 0, 1);
        m_spy.emplace(
            std::map<uint32_t, uint32_t>{{UI_MSG_TRAVEL_TO_DISTRICT, sizeof(UiMsgTravelToDistrict)}}, m_root);
        m_session.emplace();
        ASSERT_TRUE(m_session->IsConnected());
    }
    void TearDown() override {
        m_session.reset();
        m_spy.reset();
        DistrictCountsReset();
        IMissionCliResetForTest();
        m_scope.reset();
        UiCtlSkinTest::TearDown();
    }

    FrameId Selector(uint32_t styles, const UiDistrict& current) {
        Run("new win at 0 0 1024 1024");
        WatchNotices("win", [this](const FrameMsgNotify& notify) {
            if (notify.childCode == 7 && notify.notifyId == UI_DISTRICT_NOTIFY_PICKED)
                m_reports.push_back(*reinterpret_cast<const UiDistrict*>(notify.data));
        });
        const FrameId selector = Make(UiCtlDistrictProc, styles, {100, 100}, {300, 30}, 7, 0, Id("win"));
        FrameSendMessage(selector, UI_DISTRICT_MSG_SET, &current, nullptr);
        frametest::Step(16);
        return selector;
    }
    static FrameId List(FrameId selector) { return FrameGetChild(selector, UI_DISTRICT_CHILD_LIST); }
    static Strings Entries(FrameId list) {
        Strings entries;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            entries.push_back(Describe((uint32_t)CtlDropListGetItemData(list, i)));
        return entries;
    }
    static std::string Selected(FrameId list) {
        const int index = CtlDropListGetSelection(list);
        return index < 0 ? "none" : Describe((uint32_t)CtlDropListGetItemData(list, (uint32_t)index));
    }
    // Picks the entry as the player does.
    static void Pick(FrameId list, const std::string& entry) {
        const Strings entries = Entries(list);
        for (uint32_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == entry) {
                CtlDropListSelect(list, (int)i);
                FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, i, 0);
                frametest::Step(16);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << entry;
    }
    // A click on the list's box.
    void Click() {
        Run("press 0 130 110; release 0 130 110");
        frametest::Step(16);
    }

    // The counts questions the server received since the last call.
    TestDistrictQueries Queries() { return TestDistrictQueriesTaken(*m_session); }
    using Pairs = TestDistrictQueries;

    // The screen around a frame, 10 pixels beyond each edge.
    TestGoldenImage Around(FrameId frame) {
        frametest::Step(16);
        frametest::Step(16);
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
        FramePoint at = {};
        FrameMapPoint(&at, FrameGetParent(frame), pos, 0);
        const uint32_t x = (uint32_t)(at.x - 10);
        const uint32_t top = (uint32_t)((float)HEIGHT - (at.y + size.height) - 10);
        return TestGoldenCrop(TestGlDeviceCapture(m_device, WIDTH, HEIGHT), x, top, (uint32_t)size.width + 20,
                              (uint32_t)size.height + 20);
    }

    std::vector<UiMsgTravelToDistrict> Travels() {
        std::vector<UiMsgTravelToDistrict> travels;
        for (const TestBroadcast& broadcast : m_spy->Take()) {
            UiMsgTravelToDistrict travel = {};
            memcpy(&travel, broadcast.data.data(), sizeof(travel));
            travels.push_back(travel);
        }
        return travels;
    }

    std::optional<CTestPropScope> m_scope;
    std::optional<CTestBroadcastSpy> m_spy;
    std::optional<CTestGameSession> m_session;
    std::vector<UiDistrict> m_reports;
};

TEST_F(UiDistrictTest, OpeningAsksForCountsAndOffersAsManyDistrictsAsCounted) {
    const FrameId selector = Selector(0, {MISSION, AMERICA, 0, 1});
    const FrameId list = List(selector);
    // Nothing counted: the district without a number and district 1, then
    // the international districts and the dialog.
    EXPECT_EQ(Entries(list), (Strings{"0/0", "0/0#1", "-2/0", "more"}));
    EXPECT_EQ(Selected(list), "0/0#1");

    // A click asks the server and waits with the list shut.
    Click();
    EXPECT_EQ(Queries(), (Pairs{{MISSION, AMERICA}}));
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_FALSE(FrameIsEnabled(list));
    m_session->Push(TestDistrictCounts(MISSION, AMERICA, {3}));
    frametest::Step(16);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Entries(list), (Strings{"0/0", "0/0#1", "0/0#2", "0/0#3", "-2/0", "more"}));
    EXPECT_EQ(Selected(list), "0/0#1");

    // Open again within 31 s: built from the record, nothing asked.
    CtlDropListClose(list);
    TimeAdvance(20000);
    Click();
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Queries(), Pairs{});

    // Past 31 s the answer is stale: asked again, and the new count shows.
    CtlDropListClose(list);
    TimeAdvance(11000);
    EXPECT_EQ(DISTRICT_COUNTS_STALE, DistrictCountsGetState(MISSION, AMERICA));
    Click();
    EXPECT_EQ(Queries(), (Pairs{{MISSION, AMERICA}}));
    m_session->Push(TestDistrictCounts(MISSION, AMERICA, {2}));
    frametest::Step(16);
    EXPECT_EQ(DISTRICT_COUNTS_ANSWERED, DistrictCountsGetState(MISSION, AMERICA));
    EXPECT_EQ(Entries(list), (Strings{"0/0", "0/0#1", "0/0#2", "-2/0", "more"}));

    // 301 s after the answer the record is gone and a click asks anew.
    CtlDropListClose(list);
    TimeAdvance(301000);
    EXPECT_EQ(DISTRICT_COUNTS_NONE, DistrictCountsGetState(MISSION, AMERICA));
    Click();
    EXPECT_EQ(Queries(), (Pairs{{MISSION, AMERICA}}));

    // Answers for another pair leave the wait alone.
    m_session->Push(TestDistrictCounts(MISSION, EUROPE, {9}));
    DistrictCountsQuery(MISSION + 1, AMERICA);
    m_session->Push(TestDistrictCounts(MISSION + 1, AMERICA, {9}));
    frametest::Step(16);
    EXPECT_FALSE(FrameIsEnabled(list));
    // A count beyond what an entry carries is held to the largest number.
    m_session->Push(TestDistrictCounts(MISSION, AMERICA, {70000}));
    frametest::Step(16);
    EXPECT_EQ(CtlDropListGetCount(list), 4095u + 3u);
    EXPECT_EQ(Describe((uint32_t)CtlDropListGetItemData(list, 4095)), "0/0#4095");
}

TEST_F(UiDistrictTest, ASilentServerHoldsTheListUntilATravelEndsOrTheWaitRunsOut) {
    const FrameId selector = Selector(UI_DISTRICT_STYLE_TRAVEL, {MISSION, AMERICA, 0, 1});
    const FrameId list = List(selector);
    Click();
    EXPECT_EQ(Queries(), (Pairs{{MISSION, AMERICA}}));
    frametest::Step(16);
    EXPECT_FALSE(FrameIsEnabled(list));
    FrameBroadcast(UI_MSG_TRAVEL_ABORTED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));

    // Without any event the wait ends when a new question would be allowed.
    TimeAdvance(DISTRICT_COUNTS_QUERY_MS);
    Click();
    EXPECT_FALSE(FrameIsEnabled(list));
    frametest::Step(30000);
    EXPECT_FALSE(FrameIsEnabled(list));
    frametest::Step(1100);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_FALSE(CtlDropListIsOpen(list));
}

TEST_F(UiDistrictTest, ACurrentDistrictBeyondTheCountIsStillOffered) {
    DistrictCountsQuery(MISSION, AMERICA);
    m_session->Push(TestDistrictCounts(MISSION, AMERICA, {3}));
    const FrameId selector = Selector(0, {MISSION, AMERICA, 0, 5});
    EXPECT_EQ(Entries(List(selector)), (Strings{"0/0", "0/0#1", "0/0#2", "0/0#3", "0/0#5", "-2/0", "more"}));
    EXPECT_EQ(Selected(List(selector)), "0/0#5");
}

TEST_F(UiDistrictTest, EntriesFollowTheTerritoryTheMapAndTheHome) {
    struct Case {
        const char* what;
        int32_t home;
        uint32_t mission;
        UiDistrict current;
        uint32_t textLanguage;
        Strings entries;
    };
    const Case cases[] = {
        // Europe offers its English districts and those of the text's
        // language; districts elsewhere run one language.
        {"europe, german text",
         EUROPE,
         MISSION,
         {MISSION, EUROPE, FRENCH, 0},
         GERMAN,
         {"2/2", "2/2#1", "2/0", "2/3", "-2/0", "more"}},
        {"europe, english text",
         EUROPE,
         MISSION,
         {MISSION, EUROPE, FRENCH, 2},
         0,
         {"2/2", "2/2#1", "2/2#2", "2/0", "-2/0", "more"}},
        // A map that keeps its players in their own territory.
        {"own territory",
         AMERICA,
         OWN_TERRITORY_MISSION,
         {OWN_TERRITORY_MISSION, AMERICA, 0, 1},
         0,
         {"0/0", "0/0#1"}},
        // A Chinese home reaches nothing with another language.
        {"china", CHINA, MISSION, {MISSION, CHINA, 0, 1}, 0, {"6/0", "6/0#1"}},
        {"korea", KOREA, MISSION, {MISSION, KOREA, 0, 0}, 0, {"1/0", "1/0#1", "-2/0", "more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        IGcAuthSetHomeRegion(c.home);
        PrefSetValue(PREF_VALUE_LANGUAGE, (int32_t)c.textLanguage);
        const FrameId selector = Selector(0, c.current);
        EXPECT_EQ(Entries(List(selector)), c.entries);
        FrameDestroy(selector);
    }
}

TEST_F(UiDistrictTest, AnInternationalDistrictOffersTheLastOtherOne) {
    struct Case {
        int32_t home;
        int32_t lastTerritory;
        int32_t lastLanguage;
        std::string offered;
    };
    const Case cases[] = {
        {AMERICA, EUROPE, (int32_t)GERMAN, "2/3"}, // as kept
        {AMERICA, 7, 0, "0/0"},                    // no such territory: home
        {EUROPE, EUROPE, 11, "2/0"},               // no such language: home, text language
        {AMERICA, EUROPE, 1, "0/0"},               // not a language of Europe
        {KOREA, CHINA, 0, "1/0"},                  // out of the home's reach
        {AMERICA, -1, 0, "0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered + " from " + std::to_string(c.lastTerritory) + "/" +
                     std::to_string(c.lastLanguage));
        Reset();
        IGcAuthSetHomeRegion(c.home);
        PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY, c.lastTerritory);
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE, c.lastLanguage);
        const FrameId selector = Selector(0, {MISSION, TERRITORY_INTERNATIONAL, 0, 1});
        EXPECT_EQ(Entries(List(selector)), (Strings{"-2/0", "-2/0#1", c.offered, "more"}));
        FrameDestroy(selector);
    }
}

TEST_F(UiDistrictTest, ReportingModeReportsPicksWithTheNumberTheCountsAllow) {
    const FrameId selector = Selector(0, {MISSION, AMERICA, 0, 1});
    const FrameId list = List(selector);
    Pick(list, "-2/0");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], (UiDistrict{MISSION, TERRITORY_INTERNATIONAL, 0, 0}));
    EXPECT_EQ(Selected(list), "-2/0");
    // A numbered pick keeps its number while the counts are unknown, and
    // asks for any district where they say nobody is.
    Pick(list, "0/0#1");
    DistrictCountsQuery(MISSION, AMERICA);
    m_session->Push(TestDistrictCounts(MISSION, AMERICA, {0, 4}));
    Pick(list, "-2/0");
    Pick(list, "0/0#1");
    ASSERT_EQ(m_reports.size(), 4u);
    EXPECT_EQ(m_reports[1], (UiDistrict{MISSION, AMERICA, 0, 1}));
    EXPECT_EQ(m_reports[3], (UiDistrict{MISSION, AMERICA, 0, 0}));
    EXPECT_TRUE(Travels().empty());
}

TEST_F(UiDistrictTest, TravelModeConfirmsThenAsksToTravelAndWaits) {
    IMissionCliSetDistrict(MISSION, 0, 1);
    const FrameId selector = Selector(UI_DISTRICT_STYLE_TRAVEL, {MISSION, AMERICA, 0, 1});
    const FrameId list = List(selector);
    // The district the player is in: nothing.
    Pick(list, "0/0#1");
    EXPECT_FALSE(FrameGetChild(selector, UI_DISTRICT_CHILD_CONFIRM));

    // Another asks first; refusing shows the current district again.
    Pick(list, "-2/0");
    FrameId confirm = FrameGetChild(selector, UI_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(FrameIsEnabled(list));
    CtlBtnClick(FrameGetChild(confirm, DLG_MSG_CHILD_BUTTON_4));
    frametest::Step(16);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(list), "0/0#1");
    EXPECT_TRUE(Travels().empty());

    // Confirmed: one request, and the list waits for the travel.
    Pick(list, "-2/0");
    confirm = FrameGetChild(selector, UI_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    CtlBtnClick(FrameGetChild(confirm, DLG_MSG_CHILD_BUTTON_6));
    frametest::Step(16);
    EXPECT_FALSE(FrameGetChild(selector, UI_DISTRICT_CHILD_CONFIRM));
    const std::vector<UiMsgTravelToDistrict> travels = Travels();
    ASSERT_EQ(travels.size(), 1u);
    EXPECT_EQ(travels[0].mission, MISSION);
    EXPECT_EQ((int32_t)travels[0].territory, TERRITORY_INTERNATIONAL);
    EXPECT_EQ(travels[0].language, 0u);
    EXPECT_EQ(travels[0].instance, 0u);
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_TRUE(m_reports.empty());

    // A redirection still pending keeps the wait; one that ended, a refusal
    // or an abort ends it and shows where the player is.
    const uint32_t pending = 1;
    FrameBroadcast(UI_MSG_PARTY_REDIRECT_PENDING, &pending, nullptr);
    EXPECT_FALSE(FrameIsEnabled(list));
    const uint32_t ended = 0;
    FrameBroadcast(UI_MSG_PARTY_REDIRECT_PENDING, &ended, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(list), "0/0#1");
}

TEST_F(UiDistrictTest, ADistrictTheListCannotCarryIsRefused) {
    CTestLogCapture log;
    const FrameId selector = Selector(0, {MISSION, AMERICA, 0, 1});
    const UiDistrict refused[] = {
        {MISSION, 7, 0, 1},          {MISSION, -1, 0, 1},       {MISSION, AMERICA, 11, 1},
        {MISSION, AMERICA, 0, 4096}, {MISSIONS, AMERICA, 0, 1},
    };
    for (const UiDistrict& district : refused) {
        FrameSendMessage(selector, UI_DISTRICT_MSG_SET, &district, nullptr);
        EXPECT_EQ(CtlDropListGetCount(List(selector)), 0u);
        EXPECT_FALSE(FrameIsEnabled(List(selector)));
        size_t refusals = 0;
        for (const std::string& line : log.TakeTexts())
            refusals += line.find("District selector") != std::string::npos ? 1 : 0;
        EXPECT_EQ(refusals, 1u);
        const UiDistrict valid = {MISSION, AMERICA, 0, 1};
        FrameSendMessage(selector, UI_DISTRICT_MSG_SET, &valid, nullptr);
        EXPECT_TRUE(FrameIsEnabled(List(selector)));
    }
    Click();
    EXPECT_EQ(Queries(), (Pairs{{MISSION, AMERICA}}));
}

TEST_F(UiDistrictTest, TheDialogPreviewsReportsAndCancels) {
    IGcAuthSetHomeRegion(EUROPE);
    GcSetRegion(EUROPE);
    const FrameId selector = Selector(0, {MISSION, EUROPE, 0, 1});
    const FrameId list = List(selector);
    Pick(list, "more");
    const FrameId dialog = FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameIsEnabled(list));
    const FrameId regions = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_REGIONS);
    const FrameId languages = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
    const FrameId numbers = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_NUMBERS);
    auto datas = [](FrameId drop) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < CtlDropListGetCount(drop); ++i)
            words.push_back((uint32_t)CtlDropListGetItemData(drop, i));
        return words;
    };
    // A European home reaches America, Korea, Taiwan, Japan, Europe and the
    // international districts.
    EXPECT_EQ(datas(regions), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(datas(languages), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    EXPECT_EQ(datas(numbers), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(CtlDropListGetSelection(numbers), 0);

    // Asia: the languages name the territories; a pick previews at once.
    CtlDropListSelect(regions, 2);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(datas(languages), (std::vector<uint32_t>{1, 6, 8}));
    CtlDropListSelect(languages, 2);
    FrameNotifyParent(languages, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(Selected(list), "4/0");
    // The international districts hide the language list.
    CtlDropListSelect(regions, 3);
    FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECTED, 3, 0);
    EXPECT_FALSE(FrameIsShown(languages));
    EXPECT_EQ(Selected(list), "-2/0");
    // Cancel: back to the current district, nothing reported.
    FrameNotifyParent(FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    frametest::Step(16);
    EXPECT_FALSE(FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_EQ(Selected(list), "2/0#1");
    EXPECT_TRUE(m_reports.empty());

    // OK reports what the lists hold; opening the number list asks for the
    // counts of the chosen territory and fills it when they come.
    Pick(list, "more");
    const FrameId again = FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(again);
    const FrameId againLanguages = FrameGetChild(again, UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
    CtlDropListSelect(againLanguages, 2);
    FrameNotifyParent(againLanguages, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    const FrameId againNumbers = FrameGetChild(again, UI_DISTRICT_DIALOG_CHILD_NUMBERS);
    CtlDropListOpen(againNumbers);
    EXPECT_EQ(Queries(), (Pairs{{MISSION, EUROPE}}));
    EXPECT_FALSE(CtlDropListIsOpen(againNumbers));
    m_session->Push(TestDistrictCounts(MISSION, EUROPE, {0, 0, 0, 2}));
    frametest::Step(16);
    EXPECT_TRUE(CtlDropListIsOpen(againNumbers));
    EXPECT_EQ(datas(againNumbers), (std::vector<uint32_t>{0, 1, 2}));
    CtlDropListSelect(againNumbers, 2);
    FrameNotifyParent(againNumbers, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(Selected(list), "2/3#2");
    FrameNotifyParent(FrameGetChild(again, UI_DISTRICT_DIALOG_CHILD_OK), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    frametest::Step(16);
    EXPECT_FALSE(FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], (UiDistrict{MISSION, EUROPE, GERMAN, 2}));
}

TEST_F(UiDistrictTest, EntryWordsKeepEveryField) {
    const UiDistrictEntry entries[] = {
        {UI_DISTRICT_ENTRY_NUMBERED, TERRITORY_INTERNATIONAL, 0, 4095},
        {UI_DISTRICT_ENTRY_PLAIN, 6, 10, 0},
        {UI_DISTRICT_ENTRY_DIALOG, TERRITORIES, UI_DISTRICT_LANGUAGE_NONE, 0},
    };
    for (const UiDistrictEntry& entry : entries) {
        const UiDistrictEntry back = UiDistrictEntryUnpack(UiDistrictEntryPack(entry));
        EXPECT_EQ(back.kind, entry.kind);
        EXPECT_EQ(back.territory, entry.territory);
        EXPECT_EQ(back.language, entry.language);
        EXPECT_EQ(back.number, entry.number);
    }
    EXPECT_EQ(UiDistrictEntryPack(entries[2]), 0x07122000u);
    EXPECT_EQ(UiGetTerritoryTextId(TERRITORY_INTERNATIONAL), 68164u);
    EXPECT_EQ(UiGetTerritoryTextId(2), 68163u);
    EXPECT_EQ(UiGetTerritoryTextId(4), 68162u);
    EXPECT_EQ(UiGetTerritoryTextId(7), TEXTSTRS);
    EXPECT_EQ(UiGetTerritoryTextId(-1), TEXTSTRS);
}

TEST(UiDistrictDeathTest, EntriesOfNoKindAndTerritoriesOfNoRegionAreFatal) {
    EXPECT_DEATH(UiDistrictEntryUnpack(0x00004000u), "kind < ENTRY_KINDS");
    EXPECT_DEATH(UiDistrictEntryPack({UI_DISTRICT_ENTRY_NUMBERED, 0, 0, 4096}),
                 "number <= DISTRICT_NUMBER_MAX");
    EXPECT_DEATH(UiDistrictRegionOf(7), "territory");
}

} // namespace

namespace {

TEST_F(UiDistrictTest, KeysChooseTheNeighbouringEntry) {
    const FrameId selector = Selector(0, {MISSION, AMERICA, 0, 1});
    FrameSetFocus(List(selector));
    Run("down 28; up 28");
    frametest::Step(16);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], (UiDistrict{MISSION, TERRITORY_INTERNATIONAL, 0, 0}));
    // The pick is offered where it was and again as the district shown:
    // two steps up lead back.
    Run("down 31; up 31; down 31; up 31");
    frametest::Step(16);
    ASSERT_EQ(m_reports.size(), 3u);
    EXPECT_EQ(m_reports[2], (UiDistrict{MISSION, AMERICA, 0, 1}));
}

// The selector as the player sees it: closed, open with the counted
// districts, its selection dialog, and the travel confirmation.
TEST_F(UiDistrictTest, Pictures) {
    IGcAuthSetHomeRegion(EUROPE);
    GcSetRegion(EUROPE);
    IMissionCliSetDistrict(MISSION, (int32_t)GERMAN, 2);
    UseEnglishStrings();
    PixelScreen();
    Run("mouse 1000 1000; step");
    const FrameId selector = Make(UiCtlDistrictProc, UI_DISTRICT_STYLE_TRAVEL | UI_DISTRICT_STYLE_FILL_WIDTH,
                                  {20, 20}, {300, 30}, 7);
    const UiDistrict current = {MISSION, EUROPE, GERMAN, 2};
    FrameSendMessage(selector, UI_DISTRICT_MSG_SET, &current, nullptr);
    SettleTexts();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "district_closed", Capture(340, 70), {40, 8}));

    DistrictCountsQuery(MISSION, EUROPE);
    m_session->Push(TestDistrictCounts(MISSION, EUROPE, {4, 0, 1, 3}));
    CtlDropListOpen(List(selector));
    SettleTexts();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "district_open", Capture(340, 260), {40, 8}));
    CtlDropListClose(List(selector));

    Pick(List(selector), "more");
    SettleTexts();
    const FrameId dialog = FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "district_dialog", Around(dialog), {40, 8}));
    FrameNotifyParent(FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    frametest::Step(16);

    Pick(List(selector), "2/0");
    SettleTexts();
    const FrameId confirm = FrameGetChild(selector, UI_DISTRICT_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "district_confirm", Around(confirm), {40, 8}));
}

} // namespace

namespace {

// The player's way through: the list opened and the dialog's entry chosen
// by keys, a region chosen by keys in the dialog, and its OK button
// clicked.
TEST_F(UiDistrictTest, TheDialogByKeysAndTheMouse) {
    IGcAuthSetHomeRegion(EUROPE);
    GcSetRegion(EUROPE);
    DistrictCountsQuery(MISSION, EUROPE);
    m_session->Push(TestDistrictCounts(MISSION, EUROPE, {2}));
    Queries();
    const FrameId selector = Selector(0, {MISSION, EUROPE, 0, 1});
    const FrameId list = List(selector);
    FrameSetFocus(list);
    Run("down 20; up 20");
    frametest::Step(16);
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Queries(), Pairs{});
    Run("down 23; up 23; down 20; up 20");
    frametest::Step(16);
    const FrameId dialog = FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(m_reports.empty());

    // America, the first region, is one step up from Europe.
    const FrameId regions = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_REGIONS);
    FrameSetFocus(regions);
    Run("down 31; up 31");
    frametest::Step(16);
    EXPECT_EQ(CtlDropListGetSelection(regions), 0);
    EXPECT_EQ(Selected(list), "0/0");

    const FrameId ok = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_OK);
    FrameSize size = {};
    FrameGetPlacement(ok, nullptr, &size, nullptr, nullptr);
    FramePoint middle = {};
    FrameMapPoint(&middle, ok, {size.width / 2, size.height / 2}, 0);
    const std::string at = std::to_string((int)middle.x) + " " + std::to_string((int)middle.y);
    Run("mouse " + at + "; press 0 " + at + "; release 0 " + at);
    frametest::Step(16);
    EXPECT_FALSE(FrameGetChild(selector, UI_DISTRICT_CHILD_DIALOG));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0], (UiDistrict{MISSION, AMERICA, 0, 0}));
}

} // namespace
