// The character client's messages on the game channel: ids and records as
// the packers build them and the handlers receive them. A record is laid
// out as msg.h describes: the 32-bit id, then the fields in descriptor order.
#pragma once

#include "game/char/charcli.h"

#include <cstdint>

// Client -> server: 12 to 96 without 43, then 190 and 191. Seven are in the
// table though no request of ours sends them (22, 40, 53, 56, 82, 95, 96):
// the server's mirror of the table must know them all.
enum : uint32_t {
    CHAR_MSG_ATTRIB_DECREASE = 12,
    CHAR_MSG_ATTRIB_INCREASE = 13,
    CHAR_MSG_ATTRIB_SET_ALL = 14,
    CHAR_MSG_QUEST_ABANDON = 15,
    CHAR_MSG_QUEST_REQUEST_INFO = 16,
    CHAR_MSG_QUEST_CLEAR_ACTIVE = 17,
    CHAR_MSG_QUEST_SET_ACTIVE = 18,
    CHAR_MSG_HERO_SET_AI_MODE = 19,
    CHAR_MSG_HERO_SET_TARGET = 20,
    CHAR_MSG_HERO_CLEAR_TARGET = 21,
    CHAR_MSG_UNSENT_22 = 22,
    CHAR_MSG_HERO_USE_SKILL = 23,
    CHAR_MSG_COMPASS_MARKER = 24,
    CHAR_MSG_COMPASS_POINT = 25,
    CHAR_MSG_AGENT_USE_SKILL_ON_TARGET = 26,
    CHAR_MSG_AGENT_USE_SKILL = 27,
    CHAR_MSG_HERO_ADD = 28,
    CHAR_MSG_HERO_KICK = 29,
    CHAR_MSG_OBSERVE_REQUEST = 30,
    CHAR_MSG_EFFECT_ACTION = 31,
    CHAR_MSG_AGENT_ACTION = 32,
    CHAR_MSG_TARGET_ACTION = 33,
    CHAR_MSG_SKILL_MONITOR = 34,
    CHAR_MSG_WEAPON_SET_SWAP = 35,
    CHAR_MSG_ATTACK = 36,
    CHAR_MSG_USE_SKILL_TYPE_14 = 37,
    CHAR_MSG_CANCEL_ACTION = 38,
    CHAR_MSG_EFFECT_REMOVE = 39,
    CHAR_MSG_UNSENT_40 = 40,
    CHAR_MSG_PATH = 41,
    CHAR_MSG_MOVE_TO_AGENT = 42,
    CHAR_MSG_DROP_BUNDLE = 44,
    CHAR_MSG_GOLD_REQUEST = 45,
    CHAR_MSG_USE_ITEM = 46,
    CHAR_MSG_USE_ITEM_ON_AGENT = 47,
    CHAR_MSG_WEAPON_SET_SELECT = 48,
    CHAR_MSG_INTERACT = 49,
    CHAR_MSG_GUILD_SERVICE_BUY = 50,
    CHAR_MSG_GUILD_FACTION_CHANGE = 51,
    CHAR_MSG_GUILD_REGISTER = 52,
    CHAR_MSG_UNSENT_53 = 53,
    CHAR_MSG_GUILD_TABARD = 54,
    CHAR_MSG_FOLLOW = 55,
    CHAR_MSG_UNSENT_56 = 56,
    CHAR_MSG_NPC_COMMAND_A = 57,
    CHAR_MSG_SKILL_PLACE = 58,
    CHAR_MSG_MOVE_DIRECTION = 59,
    CHAR_MSG_MOVE_TO_POINT = 60,
    CHAR_MSG_PICK_UP = 61,
    CHAR_MSG_ROTATION = 62,
    CHAR_MSG_PROFESSION_SECONDARY = 63,
    CHAR_MSG_TARGET_SELECT = 64,
    CHAR_MSG_MAP_TRAVEL = 65,
    CHAR_MSG_CALL_TARGET = 66,
    CHAR_MSG_PREF_DATA = 67,
    CHAR_MSG_USE_SKILL = 68,
    CHAR_MSG_SYNC_POSITION = 69,
    CHAR_MSG_MAP_POINT = 70,
    CHAR_MSG_DIALOG = 71,
    CHAR_MSG_TRANSACTION = 72,
    CHAR_MSG_QUOTE_REQUEST = 73,
    CHAR_MSG_TRADER_TRANSACTION = 74,
    CHAR_MSG_TRANSACTION_QUANTITIES = 75,
    CHAR_MSG_ACCOUNT_NAME_SET = 76,
    CHAR_MSG_ITEM_ACTION = 77,
    CHAR_MSG_ITEM_ACTION_ON_AGENT = 78,
    CHAR_MSG_USE_AGENT = 79,
    CHAR_MSG_AGENT_COMMAND = 80,
    CHAR_MSG_NPC_COMMAND_B = 81,
    CHAR_MSG_UNSENT_82 = 82,
    CHAR_MSG_NPC_REQUEST = 83,
    CHAR_MSG_HERO_MODE = 84,
    CHAR_MSG_KEY_COMMAND = 85,
    CHAR_MSG_TITLE_SELECT = 86,
    CHAR_MSG_TITLE_CLEAR = 87,
    CHAR_MSG_SKILL_CAPTURE_CANCEL = 88,
    CHAR_MSG_SKILL_CAPTURE = 89,
    CHAR_MSG_SKILL_BAR_SET = 90,
    CHAR_MSG_SKILL_BAR_LOAD = 91,
    CHAR_MSG_SKILL_BAR_SWAP = 92,
    CHAR_MSG_SKILL_BAR_MOVE = 93,
    CHAR_MSG_CHAR_CREATE_CHOICE = 94,
    CHAR_MSG_UNSENT_95 = 95,
    CHAR_MSG_UNSENT_96 = 96,
    CHAR_MSG_VOTE = 190,
    CHAR_MSG_AGENT_SELECT = 191,
};
constexpr uint32_t CHAR_SEND_MSGS = 86;

// The requests' records, by shape. Every integer field takes a 32-bit word
// whatever its width on the wire; strings and counted arrays take their
// declared maximum, so each record is exactly its descriptor's size.
struct CharMsgEmpty {
    uint32_t id;
};
struct CharMsgValues2 {
    uint32_t id;
    uint32_t value[2];
};
struct CharMsgValues3 {
    uint32_t id;
    uint32_t value[3];
};
struct CharMsgValues4 {
    uint32_t id;
    uint32_t value[4];
};
struct CharMsgValues5 {
    uint32_t id;
    uint32_t value[5];
};

// A point with its plane: 25, 60, 69, 70.
struct CharMsgPoint {
    uint32_t id;
    float x;
    float y;
    uint32_t plane;
};
struct CharMsgCompassMarker {
    uint32_t id;
    uint32_t hero;
    float x;
    float y;
    uint32_t plane;
};
struct CharMsgMoveDirection {
    uint32_t id;
    float x;
    float y;
    uint32_t plane;
    float stepX;
    float stepY;
    uint32_t motionCode;
};

struct CharMsgAttribSetAll {
    uint32_t id;
    uint32_t agent;
    uint32_t attributeCount;
    uint32_t attributes[CHAR_ATTRIB_PAIRS];
    uint32_t rankCount;
    uint32_t ranks[CHAR_ATTRIB_PAIRS];
};

struct CharMsgPath {
    uint32_t id;
    uint32_t value;
    uint32_t knotCount;
    uint32_t knotData[CHAR_PATH_KNOTS];
};

// 50, and the unsent 53 and 56 without the byte.
struct CharMsgGuildServiceBuy {
    uint32_t id;
    uint32_t value;
    uint32_t choice;
    uint32_t itemCount;
    uint32_t items[CHAR_GUILD_SERVICE_ITEMS];
};
struct CharMsgValueList4 {
    uint32_t id;
    uint32_t value;
    uint32_t count;
    uint32_t values[CHAR_GUILD_SERVICE_ITEMS];
};

constexpr uint32_t CHAR_GUILD_NAME_CHARS = 32;
constexpr uint32_t CHAR_GUILD_TAG_CHARS = 6;
struct CharMsgGuildRegister {
    uint32_t id;
    uint32_t value;
    char16_t name[CHAR_GUILD_NAME_CHARS];
    char16_t tag[CHAR_GUILD_TAG_CHARS];
};

// 54: a value and the tabard's seven fields; the unsent 82: two values and
// five bytes.
struct CharMsgGuildTabard {
    uint32_t id;
    uint32_t value;
    uint32_t field[7];
};
struct CharMsgUnsent82 {
    uint32_t id;
    uint32_t value[2];
    uint32_t bytes[5];
};

struct CharMsgPrefData {
    uint32_t id;
    uint32_t bytes;
    uint8_t data[CHAR_PREF_BYTES];
};

struct CharMsgTransaction {
    uint32_t id;
    uint32_t type;
    uint32_t value;
    uint32_t giveCount;
    uint32_t giveItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t value2;
    uint32_t recvCount;
    uint32_t recvItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
};
struct CharMsgTraderTransaction {
    uint32_t id;
    uint32_t type;
    uint32_t flag;
    uint32_t value;
    uint32_t giveCount;
    uint32_t giveItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t value2;
    uint32_t recvCount;
    uint32_t recvItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
};
struct CharMsgTransactionQuantities {
    uint32_t id;
    uint32_t type;
    uint32_t value;
    uint32_t giveCount;
    uint32_t giveItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t giveQuantityCount;
    uint8_t giveQuantities[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t value2;
    uint32_t recvCount;
    uint32_t recvItems[CHAR_MAX_TRANSACT_ITEM_COUNT];
    uint32_t recvQuantityCount;
    uint8_t recvQuantities[CHAR_MAX_TRANSACT_ITEM_COUNT];
};

constexpr uint32_t CHAR_ACCOUNT_NAME_CHARS = 122;
struct CharMsgAccountNameSet {
    uint32_t id;
    uint32_t value;
    char16_t name[CHAR_ACCOUNT_NAME_CHARS];
};

struct CharMsgSkillBarLoad {
    uint32_t id;
    uint32_t agent;
    uint32_t skillCount;
    uint32_t skills[CHAR_SKILL_BAR_SKILLS];
};

// 190, and the unsent 95 (without the vote) and 96.
constexpr uint32_t CHAR_VOTE_TEXT_CHARS = 32;
struct CharMsgVote {
    uint32_t id;
    char16_t text[CHAR_VOTE_TEXT_CHARS];
    uint32_t vote;
};
struct CharMsgText {
    uint32_t id;
    char16_t text[CHAR_VOTE_TEXT_CHARS];
};

// Server -> client.
enum : uint32_t {
    CHAR_MSG_ATTRIB_ANSWER = 54,
    CHAR_MSG_ATTRIB_CREATE = 55,
    CHAR_MSG_ATTRIB_POINTS = 56,
    CHAR_MSG_ATTRIB_POINTS_TOTAL = 57,
    CHAR_MSG_ATTRIB_ALL = 58,
    CHAR_MSG_ATTRIB_ONE = 59,
    CHAR_MSG_MORALE = 155,
    CHAR_MSG_OBSERVE_AGENT = 171,
    CHAR_MSG_OBSERVE_MARKER = 172,
    CHAR_MSG_PLAYER_LINK_VALUE = 175,
    CHAR_MSG_PLAYER_LINK = 176,
    CHAR_MSG_PROFESSION_BITS = 181,
    CHAR_MSG_PROFESSIONS = 182,
    CHAR_MSG_QUEST_DONE = 73,
    CHAR_MSG_QUEST_DONE_BITS = 74,
    CHAR_MSG_CLIENT_FLAGS = 90,
    CHAR_MSG_CONTROLLED_EFFECT = 91,
    CHAR_MSG_REPORTED_VALUE_A = 123,
    CHAR_MSG_REPORTED_VALUE_B = 124,
    CHAR_MSG_CONTROLLED_NAME = 174,
};

struct CharMsgHeroSetTarget {
    uint32_t id;
    uint32_t hero;
    uint32_t target;
};
struct CharMsgHeroClearTarget {
    uint32_t id;
    uint32_t hero;
};

// One 32-bit value: messages 73, 81, 90, 123, 124.
struct CharMsgValue {
    uint32_t id;
    uint32_t value;
};

// An effect on a target that the controlled character's view shows.
struct CharMsgControlledEffect {
    uint32_t id;
    uint32_t agent;
    uint32_t target;
    uint32_t value;
};

constexpr uint32_t CHAR_QUEST_DONE_WORDS_MAX = 64;
struct CharMsgQuestDoneBits {
    uint32_t id;
    uint32_t count;
    uint32_t words[CHAR_QUEST_DONE_WORDS_MAX];
};

// The quest log: a quest given (72) or updated without its marker (79),
// its descriptions (75, 83), its marker (76, 80, 82), its end (81), and three
// values relayed to the quest windows (77). Messages 73 and 74 are above.
enum : uint32_t {
    CHAR_MSG_QUEST_ADD = 72,
    CHAR_MSG_QUEST_DESC = 75,
    CHAR_MSG_QUEST_MARKER_SET = 76,
    CHAR_MSG_QUEST_RELAY = 77,
    CHAR_MSG_QUEST_UPDATE = 79,
    CHAR_MSG_QUEST_MARKER_MOVE = 80,
    CHAR_MSG_QUEST_REMOVE = 81,
    CHAR_MSG_QUEST_MARKER_CHANGE = 82,
    CHAR_MSG_QUEST_DESC_2 = 83,
};
constexpr uint32_t CHAR_QUEST_TEXT_CHARS = 8;
constexpr uint32_t CHAR_QUEST_DESC_CHARS = 128;
struct CharMsgQuestAdd {
    uint32_t id;
    uint32_t quest;
    float x;
    float y;
    uint32_t plane;
    uint32_t map;
    uint32_t flags;
    char16_t name[CHAR_QUEST_TEXT_CHARS];
    char16_t text2[CHAR_QUEST_TEXT_CHARS];
    char16_t text3[CHAR_QUEST_TEXT_CHARS];
    uint32_t value;
};
struct CharMsgQuestUpdate {
    uint32_t id;
    uint32_t quest;
    uint32_t flags;
    char16_t name[CHAR_QUEST_TEXT_CHARS];
    char16_t text2[CHAR_QUEST_TEXT_CHARS];
    char16_t text3[CHAR_QUEST_TEXT_CHARS];
    uint32_t value;
};
struct CharMsgQuestDesc {
    uint32_t id;
    uint32_t quest;
    char16_t description[CHAR_QUEST_DESC_CHARS];
    char16_t description2[CHAR_QUEST_DESC_CHARS];
};
struct CharMsgQuestDesc2 {
    uint32_t id;
    uint32_t quest;
    char16_t description2[CHAR_QUEST_DESC_CHARS];
};
// 76, 80, 82.
struct CharMsgQuestMarker {
    uint32_t id;
    uint32_t quest;
    float x;
    float y;
    uint32_t plane;
    uint32_t map;
};
struct CharMsgQuestRelay {
    uint32_t id;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

constexpr uint32_t CHAR_CONTROLLED_NAME_CHARS = 32;
struct CharMsgControlledName {
    uint32_t id;
    char16_t name[CHAR_CONTROLLED_NAME_CHARS];
};

// An agent and one value: 54 (sequence), 56 and 57 (points, a byte on the
// wire), 155 (morale), 181 (secondary profession bits).
struct CharMsgAgentValue {
    uint32_t id;
    uint32_t agent;
    uint32_t value;
};

struct CharMsgAttribCreate {
    uint32_t id;
    uint32_t agent;
    uint32_t pointsAvail;
    uint32_t pointsTotal;
};

// Three equal lists in one: attribute ids, base ranks, values. A count that
// is no multiple of three leaves its last words unread.
constexpr uint32_t CHAR_ATTRIB_ALL_WORDS = 48;
struct CharMsgAttribAll {
    uint32_t id;
    uint32_t agent;
    uint32_t count;
    uint32_t words[CHAR_ATTRIB_ALL_WORDS];
};

struct CharMsgAttribOne {
    uint32_t id;
    uint32_t agent;
    uint32_t attribute;
    uint32_t base;
    uint32_t value;
};

struct CharMsgProfessions {
    uint32_t id;
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
    uint32_t flag;
};

// 171: the agent, and whether it becomes the target; 172: the marker and an
// unused byte.
struct CharMsgObserve {
    uint32_t id;
    uint32_t focus;
    uint32_t flag;
};

// 175: a player and its list's value; 176: a player and the player it links to.
struct CharMsgPlayerPair {
    uint32_t id;
    uint32_t player;
    uint32_t value;
};

// Names, relayed values, players, agents, coded text and single values.
enum : uint32_t {
    CHAR_MSG_ACCT_NAME_DATA = 48,
    CHAR_MSG_ACCT_NAME = 49,
    CHAR_MSG_ACCT_NAME_VALUES = 50,
    CHAR_MSG_RELAYED_TEXT = 51,
    CHAR_MSG_SCREEN_NOTICE = 60,
    CHAR_MSG_AGENT_REMOVED = 61,
    CHAR_MSG_RELAYED_PAIR = 68,
    CHAR_MSG_RELAYED_TRIPLE = 69,
    CHAR_MSG_RELAYED_POINT = 70,
    CHAR_MSG_MONSTER_CLASS = 85,
    CHAR_MSG_MONSTER_COMPOSITE = 86,
    CHAR_MSG_PLAYER_NAME = 87,
    CHAR_MSG_PLAYER_JOINED = 88,
    CHAR_MSG_PLAYER_LEFT = 89,
    CHAR_MSG_TEXT_PIECE = 92,
    CHAR_MSG_PLAYER_LINE = 93,
    CHAR_MSG_AGENT_LINE = 94,
    CHAR_MSG_NAMED_LINE = 95,
    CHAR_MSG_PLAYER_LINE_PLAIN = 96,
    CHAR_MSG_MAP_POSITION = 102,
    CHAR_MSG_FILE_REQUEST = 105,
    CHAR_MSG_FORMATION = 111,
    CHAR_MSG_AGENT_LIST_ADD = 112,
    CHAR_MSG_TEXT_PIECE_2 = 127,
    CHAR_MSG_FACING_TEXT = 128,
    CHAR_MSG_AGENT_FLAGS_OVERRIDE = 153,
    CHAR_MSG_AGENT_NAME = 154,
    CHAR_MSG_AGENT_CLASS_OVERRIDE = 173,
    CHAR_MSG_AGENT_APPEARANCE = 189,
    CHAR_MSG_PLAYER_EXTRA = 243,
    CHAR_MSG_AGENT_FORGOTTEN = 247,
};

constexpr uint32_t CHAR_NAME_WIRE_CHARS = 32;
struct CharMsgAcctNameData {
    uint32_t id;
    char16_t name[CHAR_NAME_WIRE_CHARS];
    uint32_t values[CHAR_ACCT_NAME_VALUES];
};
// 49 and 87 (87 with the player first).
struct CharMsgAcctName {
    uint32_t id;
    char16_t name[CHAR_NAME_WIRE_CHARS];
};
struct CharMsgAcctNameValues {
    uint32_t id;
    uint32_t values[CHAR_ACCT_NAME_VALUES];
};
constexpr uint32_t CHAR_RELAYED_TEXT_CHARS = 64;
struct CharMsgRelayedText {
    uint32_t id;
    char16_t text[CHAR_RELAYED_TEXT_CHARS];
};
constexpr uint32_t CHAR_NOTICE_TITLE_CHARS = 8;
constexpr uint32_t CHAR_NOTICE_TEXT_CHARS = 128;
struct CharMsgScreenNotice {
    uint32_t id;
    char16_t title[CHAR_NOTICE_TITLE_CHARS];
    char16_t text[CHAR_NOTICE_TEXT_CHARS];
    uint32_t value;
    uint32_t color;
};
// 68 and 69 are CharMsgValues2 and CharMsgValues3, floats as their bits.
struct CharMsgRelayedPoint {
    uint32_t id;
    uint32_t a; // a float's bits
    uint32_t b; // a float's bits
    float x;
    float y;
    uint32_t plane;
};
constexpr uint32_t CHAR_MONSTER_VALUES = 5;
constexpr uint32_t CHAR_MONSTER_NAME_CHARS = 8;
struct CharMsgMonsterClass {
    uint32_t id;
    uint32_t index;
    uint32_t values[CHAR_MONSTER_VALUES];
    uint32_t a;
    uint32_t b;
    char16_t name[CHAR_MONSTER_NAME_CHARS];
};
// The count's limit keeps the name of the server's own.
constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
struct CharMsgMonsterComposite {
    uint32_t id;
    uint32_t index;
    uint32_t count;
    uint32_t words[MONSTER_COMPOSITE_MAX_DWORDS];
};
struct CharMsgPlayerName {
    uint32_t id;
    uint32_t player;
    char16_t name[CHAR_NAME_WIRE_CHARS];
};
struct CharMsgPlayerJoined {
    uint32_t id;
    uint32_t player;
    uint32_t agent;
    uint32_t appearance;
    uint32_t secondary;
    uint32_t flags;
    uint32_t unused;
    char16_t name[CHAR_NAME_WIRE_CHARS];
};
constexpr uint32_t CHAR_TEXT_PIECE_CHARS = 122;
struct CharMsgTextPiece {
    uint32_t id;
    char16_t piece[CHAR_TEXT_PIECE_CHARS];
};
// 93 and 96.
struct CharMsgPlayerLine {
    uint32_t id;
    uint32_t player;
    uint32_t channel;
};
constexpr uint32_t CHAR_LINE_TAG_CHARS = 8;
struct CharMsgAgentLine {
    uint32_t id;
    uint32_t agent;
    uint32_t channel;
    char16_t tag[CHAR_LINE_TAG_CHARS];
};
constexpr uint32_t CHAR_NAMED_LINE_TAG_CHARS = 6;
struct CharMsgNamedLine {
    uint32_t id;
    uint32_t channel;
    char16_t name[CHAR_NAME_WIRE_CHARS];
    char16_t tag[CHAR_NAMED_LINE_TAG_CHARS];
};
struct CharMsgAgentName {
    uint32_t id;
    uint32_t agent;
    char16_t name[CHAR_NAME_WIRE_CHARS];
};

// Skills, buffs, heroes, pets and scores.
enum : uint32_t {
    CHAR_MSG_BUFF_SOURCE_ADD = 62,
    CHAR_MSG_BUFF_SOURCE_REMOVE = 63,
    CHAR_MSG_BUFF_TARGET_ADD = 64,
    CHAR_MSG_BUFF_TARGET_ADD_TIMED = 65,
    CHAR_MSG_BUFF_TARGET_EXTEND = 66,
    CHAR_MSG_BUFF_TARGET_REMOVE = 67,
    CHAR_MSG_AGENT_AI_MODE = 97,
    CHAR_MSG_AGENT_TARGET = 98,
    CHAR_MSG_SKILL_DISABLED = 99,
    CHAR_MSG_SKILL_DISABLED_MASK = 100,
    CHAR_MSG_HERO_MOVE_POINT = 101,
    CHAR_MSG_SKILL_ACTIVATING = 103,
    CHAR_MSG_SKILL_ACTIVATION_END = 104,
    CHAR_MSG_HERO_ACTIVATE = 113,
    CHAR_MSG_HERO_DATA = 114,
    CHAR_MSG_HERO_DATA_LOOK = 115,
    CHAR_MSG_HERO_DEACTIVATE = 116,
    CHAR_MSG_HERO_DISABLED = 117,
    CHAR_MSG_HERO_ENABLED = 118,
    CHAR_MSG_HERO_VALUE = 120,
    CHAR_MSG_PET_ADD = 177,
    CHAR_MSG_PET_REMOVE = 178,
    CHAR_MSG_PET_RENAME = 179,
    CHAR_MSG_SCORE_VALUES = 190,
    CHAR_MSG_SCORES_REPLACE = 192,
    CHAR_MSG_SCORE_SLICE = 193,
    CHAR_MSG_ADRENALINE_GAIN = 206,
    CHAR_MSG_ADRENALINE_CLEAR = 207,
    CHAR_MSG_ADRENALINE_SET = 208,
    CHAR_MSG_ADRENALINE_SPENT = 209,
    CHAR_MSG_SKILL_BITS_A = 210,
    CHAR_MSG_SKILL_REPLACE = 213,
    CHAR_MSG_SKILL_HOTKEY = 216,
    CHAR_MSG_SKILL_BAR = 217,
    CHAR_MSG_SKILLS_OWNED = 218,
    CHAR_MSG_SKILL_COPIES_ADDED = 219,
    CHAR_MSG_SKILL_COPIES_SET = 220,
    CHAR_MSG_SKILL_REMOVED = 221,
    CHAR_MSG_SKILL_PENDING_END = 225,
    CHAR_MSG_SKILL_PENDING_END_2 = 226,
    CHAR_MSG_SKILL_PENDING_BEGIN = 227,
    CHAR_MSG_RECHARGE_START = 228,
    CHAR_MSG_RECHARGE_END = 229,
    CHAR_MSG_RECHARGE_DISABLED = 230,
    CHAR_MSG_RECHARGE = 231,
};

// 62 and 64: the subject or source agent comes first in 62, second in 64.
struct CharMsgBuffAdd {
    uint32_t id;
    uint32_t first;
    uint32_t second;
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
};
struct CharMsgBuffAddTimed {
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    uint32_t duration; // a float's bits
};
struct CharMsgBuffExtend {
    uint32_t id;
    uint32_t agent;
    uint32_t value;
    uint32_t buffId;
    uint32_t duration; // a float's bits
};

// An agent and a skill copy: 103, 209, 225 to 227, 229, 230; with a value:
// 208 (adrenaline), 228 (seconds).
struct CharMsgAgentSkill {
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
};
struct CharMsgAgentSkillValue {
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t value;
};
struct CharMsgRecharge {
    uint32_t id;
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t total;
    uint32_t remaining; // a float's bits
};
struct CharMsgSkillDisabled {
    uint32_t id;
    uint32_t agent;
    uint32_t hotKey;
    uint32_t value;
};
struct CharMsgSkillHotKey {
    uint32_t id;
    uint32_t agent;
    uint32_t hotKey;
    uint32_t skill;
    uint32_t copy;
};
// The skills' count counts both lists.
struct CharMsgSkillBar {
    uint32_t id;
    uint32_t agent;
    uint32_t skillCount;
    uint32_t skills[CHAR_SKILL_HOTKEYS];
    uint32_t copyCount;
    uint32_t copies[CHAR_SKILL_HOTKEYS];
    uint32_t create;
};
constexpr uint32_t CHAR_SKILL_BITS_WORDS_MAX = 128;
struct CharMsgSkillBits {
    uint32_t id;
    uint32_t count;
    uint32_t words[CHAR_SKILL_BITS_WORDS_MAX];
};
// 219, 220 (a skill and its copies); 221 without the copies.
struct CharMsgSkillCopies {
    uint32_t id;
    uint32_t skill;
    uint32_t copies;
};
struct CharMsgSkillReplace {
    uint32_t id;
    uint32_t targetSkill;
    uint32_t sourceSkill;
    uint32_t sourceCopy;
};

struct CharMsgHeroMovePoint {
    uint32_t id;
    uint32_t agent;
    float x;
    float y;
    uint32_t plane;
};
struct CharMsgHeroActivate {
    uint32_t id;
    uint32_t hero;
    uint32_t agent;
    uint32_t inventory;
    uint32_t aiMode;
};
struct CharMsgHeroData {
    uint32_t id;
    uint32_t hero;
    uint32_t level;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    uint32_t e;
    uint32_t f;
    uint32_t disabled;
};
constexpr uint32_t CHAR_HERO_NAME_WIRE_CHARS = 32;
struct CharMsgHeroDataLook {
    uint32_t id;
    uint32_t hero;
    uint32_t level;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    uint32_t e;
    uint32_t f;
    uint32_t disabled;
    uint32_t lookFlag;
    uint32_t appearance[CHAR_HERO_LOOK_WORDS];
    uint32_t colors[CHAR_HERO_LOOK_WORDS];
    char16_t name[CHAR_HERO_NAME_WIRE_CHARS];
};
struct CharMsgPetAdd {
    uint32_t id;
    uint32_t pet;
    uint32_t owner;
    char16_t name[CHAR_HERO_NAME_WIRE_CHARS];
    uint32_t valueA;
    uint32_t valueB;
    uint32_t aiMode;
};
struct CharMsgPetRename {
    uint32_t id;
    uint32_t pet;
    char16_t name[CHAR_HERO_NAME_WIRE_CHARS];
};

constexpr uint32_t CHAR_SCORE_VALUES_WORDS_MAX = 64;
struct CharMsgScoreValues {
    uint32_t id;
    uint32_t count;
    uint32_t values[CHAR_SCORE_VALUES_WORDS_MAX];
};

// Agent events and values, the agents' pools and state flags.
enum : uint32_t {
    CHAR_MSG_AGENT_POOL_B = 156,
    CHAR_MSG_AGENT_EVENT = 158,
    CHAR_MSG_AGENT_EVENT_FROM = 159,
    CHAR_MSG_AGENT_VALUE = 161,
    CHAR_MSG_AGENT_VALUE_FROM = 162,
    CHAR_MSG_AGENT_FLAGS = 239,
    CHAR_MSG_AGENT_FLAGS_B = 240,
};
// 158 and 161 (the value a float's bits in 161); 159 and 162 name the
// source agent too.
struct CharMsgAgentEvent {
    uint32_t id;
    uint32_t type;
    uint32_t agent;
    uint32_t value;
};
struct CharMsgAgentEventFrom {
    uint32_t id;
    uint32_t type;
    uint32_t agent;
    uint32_t source;
    uint32_t value;
};
// 156: a fraction of pool 1's maximum and a rate, as floats' bits.
struct CharMsgAgentPoolB {
    uint32_t id;
    uint32_t agent;
    uint32_t value;
    uint32_t rate;
};

// Visible equipment, the agents' view messages, mannequins and the agent
// team list.
enum : uint32_t {
    CHAR_MSG_AGENT_ATTRIBUTE_VIEW = 53,
    CHAR_MSG_AGENT_EFFECTS_REFRESH = 71,
    CHAR_MSG_EQUIP_2 = 108,
    CHAR_MSG_EQUIP_9 = 109,
    CHAR_MSG_EQUIP_ONE = 110,
    CHAR_MSG_MANNEQUIN_CREATE = 134,
    CHAR_MSG_MANNEQUIN_DESTROY = 135,
    CHAR_MSG_MANNEQUIN_UPDATE = 136,
    CHAR_MSG_AGENT_NAMEPLATE = 160,
    CHAR_MSG_AGENT_STATE = 163,
    CHAR_MSG_AGENT_PROFESSIONS_VIEW = 165,
    CHAR_MSG_AGENT_STATE_EX = 166,
    CHAR_MSG_MAP_SOUND = 167,
    CHAR_MSG_AGENT_BOOK = 168,
    CHAR_MSG_AGENT_TEAM = 169,
    CHAR_MSG_PLAYER_RESET = 170,
};
constexpr uint32_t CHAR_EQUIP_ALL = 9;
struct CharMsgEquip2 {
    uint32_t id;
    uint32_t agent;
    uint32_t items[2];
};
struct CharMsgEquip9 {
    uint32_t id;
    uint32_t agent;
    uint32_t items[CHAR_EQUIP_ALL];
};
// 110, and 169 {agent, team key, class id}, 166 {agent, a, b}, 53 {agent,
// the bits of two floats}.
struct CharMsgAgentPair {
    uint32_t id;
    uint32_t agent;
    uint32_t first;
    uint32_t second;
};
constexpr uint32_t CHAR_MANNEQUIN_PARTS = 5;
struct CharMsgMannequinCreate {
    uint32_t id;
    uint32_t slot;
    uint32_t a;
    uint32_t b;
    uint32_t models[CHAR_MANNEQUIN_PARTS];
    uint16_t halves[CHAR_MANNEQUIN_PARTS];
    uint8_t bytes[CHAR_MANNEQUIN_PARTS];
};
struct CharMsgMannequinUpdate {
    uint32_t id;
    uint32_t slot;
    float position[3];
    float directionX;
    float directionY;
};
struct CharMsgNameplate {
    uint32_t id;
    float x;
    float y;
    uint32_t plane;
    uint32_t agent;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};
struct CharMsgAgentState {
    uint32_t id;
    uint32_t agent;
    float x;
    float y;
    uint32_t plane;
    uint32_t f; // a float's bits
    uint32_t a;
    uint32_t b;
    uint32_t ignored;
};
// 165: the agent and its two professions as the view shows them.
struct CharMsgAgentProfessionsView {
    uint32_t id;
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};
struct CharMsgMapSound {
    uint32_t id;
    float x;
    float y;
    uint32_t plane;
    uint32_t fileId;
};

// Collected lists, text and value lists, mission entries, map state bits,
// markers, minimap drawings, NPC dialogs and the relayed notices.
enum : uint32_t {
    CHAR_MSG_NOTICE_SCALED = 106,
    CHAR_MSG_NOTICE_ENTRY = 107,
    CHAR_MSG_HERO_OFFER = 119,
    CHAR_MSG_HINT = 121,
    CHAR_MSG_NOTICE_VALUE = 122,
    CHAR_MSG_NOTICE_TEXT = 125,
    CHAR_MSG_NOTICE_SKILL = 129,
    CHAR_MSG_NOTICE_KIND = 130,
    CHAR_MSG_COLLECT_16 = 131,
    CHAR_MSG_DELIVER_LIST = 132,
    CHAR_MSG_DELIVER_LISTS = 133,
    CHAR_MSG_MARKER_SET = 140,
    CHAR_MSG_MARKER_REMOVE = 141,
    CHAR_MSG_MARKER_A = 142,
    CHAR_MSG_MARKER_C = 143,
    CHAR_MSG_MINIMAP_DRAWING = 144,
    CHAR_MSG_MINIMAP_POINT = 145,
    CHAR_MSG_VALUE_LIST_SET = 146,
    CHAR_MSG_MAP_STATE = 147,
    CHAR_MSG_MAP_STATE_ONE = 148,
    CHAR_MSG_NOTICE_FLAGS = 149,
    CHAR_MSG_EVENT_LIST_DELIVER = 150,
    CHAR_MSG_EVENT_LIST_ADD = 151,
    CHAR_MSG_MAP_STATE_C = 152,
    CHAR_MSG_NOTICE_TWO_TEXTS = 157,
    CHAR_MSG_NOTICE_AGENT_TEXT = 164,
    CHAR_MSG_PROMOTION_WARNING = 183,
    CHAR_MSG_TEXT_LIST_ADD = 184,
    CHAR_MSG_TEXT_LIST_CLEAR = 185,
    CHAR_MSG_MISSION_ENTRY_ADD = 186,
    CHAR_MSG_MISSION_ENTRY_DONE = 187,
    CHAR_MSG_MISSION_ENTRY_TEXT = 188,
    CHAR_MSG_NOTICE_TEXTS = 191,
    CHAR_MSG_DIALOG_VALUE = 194,
    CHAR_MSG_DIALOG_START = 195,
    CHAR_MSG_DIALOG_TEXT = 196,
    CHAR_MSG_TRANSACTION_DONE = 197,
    CHAR_MSG_DIALOG_VALUES = 198,
    CHAR_MSG_DIALOG_PAIR = 199,
    CHAR_MSG_DIALOG_ONE = 200,
    CHAR_MSG_DIALOG_SCALE = 201,
    CHAR_MSG_DIALOG_PAIRS = 202,
    CHAR_MSG_TRANSACTION_FAILED = 203,
    CHAR_MSG_DIALOG_TRIPLE = 204,
    CHAR_MSG_TRANSACTION_VALUES = 205,
    CHAR_MSG_DELIVER_SWAPPED = 211,
    CHAR_MSG_NOTICE_PLAIN = 212,
    CHAR_MSG_COLLECT_8 = 214,
    CHAR_MSG_COLLECT_1_4 = 215,
    CHAR_MSG_COLLECT_INTO = 223,
    CHAR_MSG_DELIVER_BOTH = 224,
    CHAR_MSG_NOTICE_PAIR = 246,
    CHAR_MSG_COLLECT_1_16 = 248,
};
// Values counted up to N.
template <uint32_t N>
struct CharMsgCounted {
    uint32_t id;
    uint32_t count;
    uint32_t values[N];
};
struct CharMsgCollectInto {
    uint32_t id;
    uint32_t list;
    uint32_t count;
    uint32_t values[16];
};
// A value (a kind, a byte) and a text.
template <uint32_t N>
struct CharMsgValueText {
    uint32_t id;
    uint32_t value;
    char16_t text[N];
};
struct CharMsgTextValue {
    uint32_t id;
    char16_t text[CHAR_LIST_TEXT_CHARS];
    uint32_t value;
};
struct CharMsgMissionEntryAdd {
    uint32_t id;
    uint32_t entry;
    uint32_t value;
    char16_t text[CHAR_LIST_TEXT_CHARS];
};
constexpr uint32_t CHAR_MAP_STATE_WORDS = 32;
constexpr uint32_t CHAR_MAP_STATE_ARRAYS = 5;
struct CharMsgMapState {
    uint32_t id;
    struct {
        uint32_t count;
        uint32_t words[CHAR_MAP_STATE_WORDS];
    } arrays[CHAR_MAP_STATE_ARRAYS]; // B1, B2, A1, A2, C
};
struct CharMsgMarkerSet {
    uint32_t id;
    uint32_t marker;
    float x;
    float y;
    uint32_t plane;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    char16_t text[CHAR_MARKER_TEXT_CHARS];
};
struct CharMsgMinimapDrawing {
    uint32_t id;
    uint32_t a;
    uint32_t b;
    uint32_t count;
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
};
constexpr uint32_t CHAR_DIALOG_TEXT_CHARS = 122;
constexpr uint32_t CHAR_DIALOG_VALUES = 16;
struct CharMsgDialogValues {
    uint32_t id;
    uint32_t kind;
    uint32_t a;
    uint32_t count;
    uint32_t values[CHAR_DIALOG_VALUES];
};
constexpr uint32_t CHAR_HERO_OFFERS = 32;
struct CharMsgHeroOffer {
    uint32_t id;
    uint32_t a;
    uint32_t count;
    struct {
        uint32_t hero;
        uint32_t c;
        uint32_t d;
        uint32_t e;
        uint32_t f;
    } heroes[CHAR_HERO_OFFERS];
};
struct CharMsgHint {
    uint32_t id;
    uint32_t hint;
    char16_t data[8];
    uint32_t seconds;
    uint32_t value;
    uint32_t value2;
};
struct CharMsgNoticeText {
    uint32_t id;
    uint32_t a;
    char16_t text[CHAR_LIST_TEXT_CHARS];
    uint32_t b;
    uint32_t c;
};
struct CharMsgNoticeTwoTexts {
    uint32_t id;
    uint32_t a;
    char16_t text1[32];
    uint32_t b;
    char16_t text2[CHAR_DIALOG_TEXT_CHARS];
};
struct CharMsgNoticeTexts {
    uint32_t id;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    char16_t text1[CHAR_LIST_TEXT_CHARS];
    char16_t text2[CHAR_LIST_TEXT_CHARS];
};

// The agent event messages: a table of their own; so are the view messages.
constexpr uint32_t CHAR_RECV_EVENT_MSGS = 7;
constexpr uint32_t CHAR_RECV_VIEW_MSGS = 15;
constexpr uint32_t CHAR_RECV_LIST_MSGS = 54;

// Every server message the module registers a handler for in its main
// table; the quest log registers its own.
constexpr uint32_t CHAR_RECV_MSGS = 18 + 45;
constexpr uint32_t CHAR_RECV_QUEST_MSGS = 11;

// The explored map: the transfer of its coded field (138 starts it, 137
// carries the bytes as little-endian words) and a position to mark around.
enum : uint32_t {
    CHAR_MSG_MAP_INIT_DATA = 137,
    CHAR_MSG_MAP_INIT = 138,
    CHAR_MSG_MAP_EXPLORED = 139,
};
constexpr uint32_t CHAR_MAP_INIT_WORDS_MAX = 64;
struct CharMsgMapInitData {
    uint32_t id;
    uint32_t count;
    uint32_t words[CHAR_MAP_INIT_WORDS_MAX];
};
struct CharMsgMapInit {
    uint32_t id;
    uint32_t width;
    uint32_t height;
    uint32_t bytes;
};
struct CharMsgMapExplored {
    uint32_t id;
    uint32_t x;
    uint32_t y;
};

// Statistics, factions, titles, preferences and map values.
enum : uint32_t {
    CHAR_MSG_PREF_BLOCK = 180,
    CHAR_MSG_SEALED_DECK = 222,
    CHAR_MSG_STATS = 232,
    CHAR_MSG_FACTION_A = 233,
    CHAR_MSG_FACTION_B = 234,
    CHAR_MSG_FACTION_C = 235,
    CHAR_MSG_FACTION_D = 236,
    CHAR_MSG_STAT_GAIN = 237,
    CHAR_MSG_STAT_VISIBILITY = 238,
    CHAR_MSG_TEAM_TOKEN = 241,
    CHAR_MSG_TITLE_TIER = 242,
    CHAR_MSG_TITLE_VALUE = 244,
    CHAR_MSG_TITLE = 245,
    CHAR_MSG_MAP_BITS_D = 249,
    CHAR_MSG_MAP_FLAG = 250,
    CHAR_MSG_MAP_EFFECT = 251,
    CHAR_MSG_REPORT_REQUEST = 252,
};
struct CharMsgStats {
    uint32_t id;
    uint32_t values[CHAR_STATS];
};
constexpr uint32_t CHAR_TITLE_NAME_CHARS = 8;
struct CharMsgTitleTier {
    uint32_t id;
    uint32_t tier;
    uint32_t flags;
    uint32_t rank;
    char16_t name[CHAR_TITLE_NAME_CHARS];
};
struct CharMsgTitle {
    uint32_t id;
    uint32_t title;
    uint32_t words[CHAR_TITLE_WORDS];
    char16_t name[CHAR_TITLE_NAME_CHARS];
    char16_t name2[CHAR_TITLE_NAME_CHARS];
};
constexpr uint32_t CHAR_MAP_BITS_D_WORDS_MAX = 32;
struct CharMsgMapBitsD {
    uint32_t id;
    uint32_t count;
    uint32_t words[CHAR_MAP_BITS_D_WORDS_MAX];
};
struct CharMsgMapFlag {
    uint32_t id;
    uint32_t bit;
    uint32_t a;
    uint32_t b;
};
// 180 is laid out as the request 67 (CharMsgPrefData); 252 as the vote 190
// (CharMsgVote: the name, then the leech flag).
