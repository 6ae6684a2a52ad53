// The UI broadcasts that the game's screens send one another: the message
// ids (0x10000000 + n) and the records they carry, by number.
//
// A broadcast goes with FrameBroadcast to every frame that subscribed to its
// id. The sender owns the data block for the call; a receiver copies what it
// keeps. A query presets its reply (a word at 0, or a record) and reads it
// after the call: when nobody answers, it stays as preset.
//
// Broadcasts that another part of the program owns are included from there:
// UI_MSG_CHAT_FILTER_CHANGED (317) from the preferences, UI_MSG_SHOW_EXIT_PROMPT
// (364) and UI_MSG_SHOW_OPTIONS (365) from the shell, the party's (274-316)
// from the party client.
#pragma once

#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/ui/ui.h"

#include "engine/frame/frtree.h"

#include <cstdint>

constexpr uint32_t UI_MSG_FIRST = 0x10000000;

enum UI_MSG : uint32_t {
    // {channel 11, text, word 1, agent, 0}: a line of NPC dialogue said as a
    // speech bubble while the player hides the dialogue queue.
    UI_MSG_NPC_SPEECH = UI_MSG_FIRST + 127,
    // The address of a word holding the dialog's frame id: the player moved
    // or resized a dialog.
    UI_MSG_DIALOG_RECT_CHANGED = UI_MSG_FIRST + 131,
    // Word: 1 a queued frame was shown, 0 one was hidden.
    UI_MSG_FRAME_QUEUE_SHOWN = UI_MSG_FIRST + 154,
    // {0, 0}: the game view is destroyed.
    UI_MSG_GAME_VIEW_DESTROYED = UI_MSG_FIRST + 155,
    // Coded text (the quest's name in text 1735): a quest with a name was added.
    UI_MSG_QUEST_ADDED_NOTICE = UI_MSG_FIRST + 160,
    // {pending}: the party client's redirection to another map is pending
    // (1) or is not any more (0).
    UI_MSG_PARTY_REDIRECT_PENDING = UI_MSG_FIRST + 302,
    UI_MSG_GAME_SELECT_AGENT = UI_MSG_FIRST + 177,  // UiMsgGameSelect {flags, agent id}
    UI_MSG_GAME_SELECT_PLAYER = UI_MSG_FIRST + 178, // UiMsgGameSelect {flags, player id}
    UI_MSG_HINT = UI_MSG_FIRST + 223,               // UiMsgHint
    // Reply record: the movable windows and their window preferences.
    UI_MSG_QUERY_PLACEABLE_WINDOWS = UI_MSG_FIRST + 361,
    UI_MSG_ICON_CHANGED = UI_MSG_FIRST + 370,     // item id
    UI_MSG_CUSTOMIZE_CLOSED = UI_MSG_FIRST + 372, // none
    UI_MSG_PLACEMENT_MODE = UI_MSG_FIRST + 373,   // word: 1 the customization page is shown
    // None: the observer message dialog said 11.
    UI_MSG_OBSERVER_DIALOG_DONE = UI_MSG_FIRST + 376,
    UI_MSG_TRAVEL_TO_DISTRICT = UI_MSG_FIRST + 378,        // UiMsgTravelToDistrict
    UI_MSG_DISTRICT_COUNTS_RECEIVED = UI_MSG_FIRST + 1000, // UiMsgDistrictCounts
    // None: a travel that UI_MSG_TRAVEL_TO_DISTRICT asked for will not
    // happen (the request failed or the player stayed).
    UI_MSG_TRAVEL_ABORTED = UI_MSG_FIRST + 1001,
    // Word 1: the game view's answer to UI message 69.
    UI_MSG_GAME_VIEW_ANSWER_69 = UI_MSG_FIRST + 382,
    UI_MSG_AGENT_TEXT_HOVER = UI_MSG_FIRST + 389,               // agent id, 0 when the mouse left
    UI_MSG_AUTO_TOURNAMENT_IS_SHOWN = UI_MSG_FIRST + 390,       // reply word
    UI_MSG_AUTO_TOURNAMENT_OPEN = UI_MSG_FIRST + 391,           // {value}
    UI_MSG_DECK_BUILDER_AGENT = UI_MSG_FIRST + 395,             // {agent id}
    UI_MSG_DECK_BUILDER_QUERY_AGENT = UI_MSG_FIRST + 396,       // reply {agent id}
    UI_MSG_DECK_BUILDER_OPEN = UI_MSG_FIRST + 397,              // {agent id}
    UI_MSG_SKILL_DECK_FILTER_CHANGED = UI_MSG_FIRST + 399,      // UiMsgSkillDeckFilter
    UI_MSG_HERO_LEFT_PARTY = UI_MSG_FIRST + 407,                // hero agent: close its commander
    UI_MSG_HERO_COMMANDER_TOGGLE = UI_MSG_FIRST + 409,          // hero
    UI_MSG_HINT_HIGHLIGHT = UI_MSG_FIRST + 410,                 // {element id}
    UI_MSG_QUERY_HERO_SKILL_MODE = UI_MSG_FIRST + 411,          // reply {flag}
    UI_MSG_ITEM_DROPPED_ON_AGENT = UI_MSG_FIRST + 413,          // UiMsgItemDroppedOnAgent
    UI_MSG_TRADE_REQUEST = UI_MSG_FIRST + 416,                  // agent id
    UI_MSG_MISSION_STATUS_ACTION = UI_MSG_FIRST + 418,          // {value}
    UI_MSG_PET_QUERY = UI_MSG_FIRST + 428,                      // {pet, reply word}
    UI_MSG_PET_COMMAND = UI_MSG_FIRST + 431,                    // pet agent
    UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED = UI_MSG_FIRST + 435, // UiMsgSkillListGroupState
    UI_MSG_TEMPLATE_DIALOG_CLOSE = UI_MSG_FIRST + 436,          // {template dialog n}
    UI_MSG_TEMPLATE_DIALOG_IS_OPEN = UI_MSG_FIRST + 437,        // {template dialog n, reply}
    UI_MSG_TEMPLATE_DIALOG_OPEN_2_3 = UI_MSG_FIRST + 438,       // {1 or 0, controlled agent}
    UI_MSG_TEMPLATES_MANAGER_OPEN = UI_MSG_FIRST + 439,         // {2}
    UI_MSG_TEMPLATE_DIALOG_OPEN_5_6 = UI_MSG_FIRST + 440,       // {1 or 0, controlled agent}
};

// UI_MSG_GAME_SELECT_AGENT and UI_MSG_GAME_SELECT_PLAYER.
struct UiMsgGameSelect {
    uint32_t flags; // FLAG_*
    uint32_t id;
};
enum : uint32_t {
    FLAG_DBL_CLICK = 1,
    FLAG_DUE_TO_CLICK = 2, // every click
    FLAG_NO_INTERACT = 4,  // the click only selects
};

// UI_MSG_HINT: the hint popup's create parameter.
struct UiMsgHint {
    uint32_t id;          // the queue finds a queued hint by it
    const char16_t* text; // coded mark-up, or null
    uint32_t imageFileId; // or 0
    uint32_t durationMs;  // 0: from the text's length
    uint32_t elementId;   // 6..13: skill bar slot 0..7 of the controlled character
};

// UI_MSG_DISTRICT_COUNTS_RECEIVED: the pair whose counts arrived.
struct UiMsgDistrictCounts {
    uint32_t mission;
    int32_t territory;
};

// UI_MSG_TRAVEL_TO_DISTRICT.
struct UiMsgTravelToDistrict {
    uint32_t mission;
    uint32_t territory;
    uint32_t language;
    uint32_t instance;
};

// UI_MSG_SKILL_DECK_FILTER_CHANGED: value preferences 34 and 35, flag
// preferences 73 to 77 and the value chosen.
struct UiMsgSkillDeckFilter {
    int32_t value34;
    int32_t value35;
    uint32_t flags73To77[5];
    uint32_t chosen;
};

// UI_MSG_ITEM_DROPPED_ON_AGENT.
struct UiMsgItemDroppedOnAgent {
    uint32_t itemId;
    uint32_t agentId;
};

// UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED.
struct UiMsgSkillListGroupState {
    uint32_t agentId;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    uint32_t state;
};
