// The game screens' broadcasts: their numbers as the screens that send and
// answer them know them, and a query that nobody answers.
#include "game/ui/uimsg.h"

#include "tests/support/testframe.h"

using namespace frametest;

namespace {

// Holds the ids of the screens' broadcasts to literal values, then sends two queries through the
// frame system and checks that the sender's reply variable comes back as it went in. A sender can
// therefore preset its reply to the answer it wants when no screen responds.
class UiMsgTest : public FrameTest {};

TEST_F(UiMsgTest, NumbersAreThoseTheScreensUse) {
    struct Case {
        uint32_t id;
        uint32_t expected;
    };
    // The expected side is spelled out as literals, so a constant that shifts, say because another
    // was inserted before it, no longer matches. Ids missing from the table are not checked: the
    // first two rows leave a gap between 0x1000007f and 0x10000083.
    const Case kCases[] = {
        {UI_MSG_NPC_SPEECH, 0x1000007f},
        {UI_MSG_DIALOG_RECT_CHANGED, 0x10000083},
        {UI_MSG_FRAME_QUEUE_SHOWN, 0x1000009a},
        {UI_MSG_GAME_VIEW_DESTROYED, 0x1000009b},
        {UI_MSG_QUEST_ADDED_NOTICE, 0x100000a0},
        {UI_MSG_GAME_SELECT_AGENT, 0x100000b1},
        {UI_MSG_GAME_SELECT_PLAYER, 0x100000b2},
        {UI_MSG_HINT, 0x100000df},
        {UI_MSG_CHAT_FILTER_CHANGED, 0x1000013d},
        {UI_MSG_QUERY_PLACEABLE_WINDOWS, 0x10000169},
        {UI_MSG_SHOW_EXIT_PROMPT, 0x1000016c},
        {UI_MSG_SHOW_OPTIONS, 0x1000016d},
        {UI_MSG_ICON_CHANGED, 0x10000172},
        {UI_MSG_CUSTOMIZE_CLOSED, 0x10000174},
        {UI_MSG_PLACEMENT_MODE, 0x10000175},
        {UI_MSG_OBSERVER_DIALOG_DONE, 0x10000178},
        {UI_MSG_TRAVEL_TO_DISTRICT, 0x1000017a},
        {UI_MSG_GAME_VIEW_ANSWER_69, 0x1000017e},
        {UI_MSG_AGENT_TEXT_HOVER, 0x10000185},
        {UI_MSG_AUTO_TOURNAMENT_IS_SHOWN, 0x10000186},
        {UI_MSG_AUTO_TOURNAMENT_OPEN, 0x10000187},
        {UI_MSG_DECK_BUILDER_AGENT, 0x1000018b},
        {UI_MSG_DECK_BUILDER_QUERY_AGENT, 0x1000018c},
        {UI_MSG_DECK_BUILDER_OPEN, 0x1000018d},
        {UI_MSG_SKILL_DECK_FILTER_CHANGED, 0x1000018f},
        {UI_MSG_HERO_LEFT_PARTY, 0x10000197},
        {UI_MSG_HERO_COMMANDER_TOGGLE, 0x10000199},
        {UI_MSG_HINT_HIGHLIGHT, 0x1000019a},
        {UI_MSG_QUERY_HERO_SKILL_MODE, 0x1000019b},
        {UI_MSG_ITEM_DROPPED_ON_AGENT, 0x1000019d},
        {UI_MSG_TRADE_REQUEST, 0x100001a0},
        {UI_MSG_MISSION_STATUS_ACTION, 0x100001a2},
        {UI_MSG_PET_QUERY, 0x100001ac},
        {UI_MSG_PET_COMMAND, 0x100001af},
        {UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED, 0x100001b3},
        {UI_MSG_TEMPLATE_DIALOG_CLOSE, 0x100001b4},
        {UI_MSG_TEMPLATE_DIALOG_IS_OPEN, 0x100001b5},
        {UI_MSG_TEMPLATE_DIALOG_OPEN_2_3, 0x100001b6},
        {UI_MSG_TEMPLATES_MANAGER_OPEN, 0x100001b7},
        {UI_MSG_TEMPLATE_DIALOG_OPEN_5_6, 0x100001b8},
    };
    // A mismatch does not stop the loop, so one run reports each shifted id. The failure prints
    // decimal numbers without the constant's name: 0x1000007f appears as 268435583.
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, c.id);
}

TEST_F(UiMsgTest, AQueryNobodyAnswersKeepsItsPresetReply) {
    // A frame that listens but does not answer.
    const FrameId frame = Create("f", m_root, SoloProc);
    // Subscribing first makes this the case of a listener that stays silent, not of a message
    // without listeners.
    FrameSubscribe(frame, UI_MSG_AUTO_TOURNAMENT_IS_SHOWN);
    uint32_t shown = 0;
    FrameBroadcast(UI_MSG_AUTO_TOURNAMENT_IS_SHOWN, nullptr, &shown);
    EXPECT_EQ(0u, shown);
    // The frame above did not subscribe to this second query. Two different nonzero values make a
    // cleared or swapped field show.
    UiMsgGameSelect reply = {7, 9};
    FrameBroadcast(UI_MSG_DECK_BUILDER_QUERY_AGENT, nullptr, &reply);
    EXPECT_EQ(7u, reply.flags);
    EXPECT_EQ(9u, reply.id);
}

} // namespace
