// Team notices: the server names a fixed notice and the team it concerns,
// and the client picks the text by whose team that is (the player's own,
// another, or any team for an observer) and colours it: good news for the
// player in green, bad in red, and for an observer in the team's own colour.
#include "game/mission/missionclifeatint.h"
#include "game/mission/missionclinotice.h"
#include "game/mission/missionteam.h"

#include "game/const/constcolor.h"
#include "game/party/partycli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

constexpr uint32_t NOTICE_GREEN = 0xFF00FF00;
constexpr uint32_t NOTICE_RED = 0xFFFF0000;
constexpr uint32_t NOTICE_WHITE = 0xFFFFFFFF;
// The team's name where it has no colour to be named by.
constexpr uint32_t TEXT_NO_TEAM = 3;
// The second line of notices 16 and 17: the mission's value.
constexpr uint32_t TEXT_MISSION_VALUE = 2652;

enum : uint32_t {
    COLUMN_OWN,
    COLUMN_OTHER,
    COLUMN_OBSERVER,
    COLUMNS,
};

enum NoticeColor : uint32_t {
    COLOR_RED,
    COLOR_WHITE,
    COLOR_COMPUTED,
    COLOR_RED_FOR_OWN, // red in the own column, else computed
    COLOR_BY_COLUMN,   // own red, other green, observer white
};

enum NoticeSecond : uint32_t {
    SECOND_NONE,
    SECOND_TEXT,          // a fixed text
    SECOND_MISSION_VALUE, // the mission's value, in the own column, but not on some region types
};

struct NoticeText {
    uint32_t textId; // 0: no notice
    bool withTeam;   // the team's name as the first coded parameter
};

struct NoticeRow {
    NoticeText columns[COLUMNS];
    NoticeColor color;
    NoticeSecond second;
    uint32_t secondText;
    bool observerAsPlayer; // an observer reads the player's columns
};

constexpr NoticeText T(uint32_t textId) {
    return {textId, false};
}
constexpr NoticeText P(uint32_t textId) {
    return {textId, true};
}
constexpr NoticeText NONE = {0, false};

// By notice; 13 shows nothing.
constexpr NoticeRow s_notices[] = {
    {{T(2628), NONE, NONE}, COLOR_RED, SECOND_NONE, 0, false},                  // 0
    {{T(2629), NONE, NONE}, COLOR_RED, SECOND_NONE, 0, false},                  // 1
    {{T(2630), T(2631), P(2632)}, COLOR_COMPUTED, SECOND_NONE, 0, false},       // 2
    {{T(37712), T(54519), P(54520)}, COLOR_COMPUTED, SECOND_NONE, 0, false},    // 3
    {{T(2636), P(2638), NONE}, COLOR_COMPUTED, SECOND_NONE, 0, true},           // 4
    {{T(2633), T(2634), P(2635)}, COLOR_COMPUTED, SECOND_NONE, 0, false},       // 5
    {{T(2639), NONE, P(2640)}, COLOR_RED_FOR_OWN, SECOND_NONE, 0, false},       // 6
    {{T(2641), T(2641), T(2641)}, COLOR_WHITE, SECOND_NONE, 0, false},          // 7
    {{T(2642), T(2642), T(2642)}, COLOR_WHITE, SECOND_NONE, 0, false},          // 8
    {{T(2643), T(2644), P(2645)}, COLOR_COMPUTED, SECOND_NONE, 0, false},       // 9
    {{T(28139), T(28139), T(28139)}, COLOR_COMPUTED, SECOND_NONE, 0, false},    // 10
    {{T(54746), T(54745), P(54747)}, COLOR_BY_COLUMN, SECOND_NONE, 0, false},   // 11
    {{T(58608), T(58608), T(58608)}, COLOR_BY_COLUMN, SECOND_NONE, 0, false},   // 12
    {{NONE, NONE, NONE}, COLOR_WHITE, SECOND_NONE, 0, false},                   // 13
    {{T(2646), T(2646), T(2646)}, COLOR_WHITE, SECOND_TEXT, 2653, false},       // 14
    {{T(2647), T(2647), T(2647)}, COLOR_WHITE, SECOND_NONE, 0, false},          // 15
    {{T(2648), NONE, P(2649)}, COLOR_COMPUTED, SECOND_MISSION_VALUE, 0, false}, // 16
    {{T(2650), NONE, P(2651)}, COLOR_COMPUTED, SECOND_MISSION_VALUE, 0, false}, // 17
};
static_assert(arrsize(s_notices) == MISSION_TEAM_NOTICES, "one row per notice");

// What the notice is about, as the player sees it.
struct NoticeView {
    bool found;    // the notice names a team of this game
    bool own;      // ... the team of the player's own party
    bool observer; // the player watches the game
    uint32_t colorId;
};

// Whether the player's own party is one of the teams of the key.
bool IIsOwnTeam(uint32_t teamKey) {
    const uint32_t ownParty = PartyCliGetPartyId();
    if (!ownParty)
        return false;
    const uint32_t teams = MissionCliGetTeamCount();
    for (uint32_t skip = 0; skip < teams; ++skip) {
        const uint32_t partyId = MissionCliFindTeam(teamKey, skip);
        if (!partyId)
            return false;
        if (partyId == ownParty)
            return true;
    }
    return false;
}

// False when the notice names a team this game does not have. The team
// table is a game map's: elsewhere no key names a team.
bool IGetView(uint32_t teamKey, NoticeView* view) {
    view->observer = MissionCliIsObserver();
    view->found = false;
    view->own = false;
    view->colorId = 0;
    if (!teamKey)
        return true;
    if (MissionCliGetMap() != MISSION_MAP_GAME || !MissionCliValidateTeam(teamKey))
        return false;
    view->found = true;
    view->colorId = MissionCliGetTeamColorId(MissionCliFindTeam(teamKey, 0));
    view->own = IIsOwnTeam(teamKey);
    return true;
}

uint32_t IComputedColor(const NoticeView& view) {
    if (view.observer && view.found) {
        if (!view.colorId)
            return NOTICE_GREEN;
        uint32_t argb = 0;
        ConstColorGetTeamColorAlt(&argb, view.colorId);
        return argb;
    }
    return view.own || view.observer ? NOTICE_GREEN : NOTICE_RED;
}

uint32_t IColor(const NoticeRow& row, uint32_t column, const NoticeView& view) {
    switch (row.color) {
    case COLOR_RED:
        return NOTICE_RED;
    case COLOR_WHITE:
        return NOTICE_WHITE;
    case COLOR_COMPUTED:
        return IComputedColor(view);
    case COLOR_RED_FOR_OWN:
        return column == COLUMN_OWN ? NOTICE_RED : IComputedColor(view);
    case COLOR_BY_COLUMN:
        return column == COLUMN_OWN ? NOTICE_RED : column == COLUMN_OTHER ? NOTICE_GREEN : NOTICE_WHITE;
    default:
        ASSERT_SWITCH_DEFAULT(row.color);
    }
}

// The region types whose maps show no mission value.
bool IShowsMissionValue() {
    const uint32_t regionType = MissionCliGetMapRegionType();
    return regionType != 0 && regionType != 3 && regionType != 16;
}

const char16_t* ISecondLine(const NoticeRow& row, uint32_t column) {
    switch (row.second) {
    case SECOND_NONE:
        return nullptr;
    case SECOND_TEXT:
        return TextEncode(row.secondText);
    case SECOND_MISSION_VALUE:
        if (column != COLUMN_OWN || !IShowsMissionValue())
            return nullptr;
        return TextEncodeParams(TEXT_MISSION_VALUE, TEXT_PARAM_NUMBER1, IMissionCliGetContext()->missionValue,
                                0);
    default:
        ASSERT_SWITCH_DEFAULT(row.second);
    }
}

const char16_t* ITeamName(const NoticeView& view) {
    if (view.found && view.colorId)
        return TextEncode(ConstColorGetTeamColorName(view.colorId));
    return TextEncode(TEXT_NO_TEAM);
}

} // namespace

bool IMissionCliOnTeamNotice(const void* message, void*) {
    const MissionMsgTeamNotice& record = MsgRecord<MissionMsgTeamNotice>(message, MISSION_MSG_TEAM_NOTICE);
    NoticeView view;
    if (!IGetView(record.teamKey, &view) || record.notice >= MISSION_TEAM_NOTICES)
        return true;
    const NoticeRow& row = s_notices[record.notice];
    uint32_t column = view.own ? COLUMN_OWN : COLUMN_OTHER;
    if (view.observer && !row.observerAsPlayer)
        column = COLUMN_OBSERVER;
    const NoticeText& text = row.columns[column];
    if (!text.textId)
        return true;
    const char16_t* const coded = text.withTeam
                                      ? TextEncodeParams(text.textId, TEXT_PARAM_CODED1, ITeamName(view), 0)
                                      : TextEncode(text.textId);
    const MissionUiScreenNotice notice = {coded, ISecondLine(row, column), 0, -1.0f,
                                          IColor(row, column, view)};
    FrameBroadcast(UI_MSG_SCREEN_NOTICE, &notice, nullptr);
    return true;
}
