// The character client's send table: one descriptor for each request the
// game server takes from it, written out whole, so the table is complete
// before any static initialiser runs.
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"

#include "base/rtl/core/memprim.h"

namespace {

// Each array lists the parts of one request: first its message id, then the fields that follow it
// in order. The short names below keep those lists readable, and the COUNTED macros pair a 16-bit
// count with the array it measures. MsgSend turns each array into an entry of kSend, and
// ICharCliGetSendTable hands that table with its length to the caller. Nothing here sends or
// checks a message; a change to a request's layout has to be made in its array, and a new request
// needs an array, an entry in kSend and a matching CHAR_SEND_MSGS.
constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField POINT = MSG_FIELD_POINT;
constexpr MsgField INT8 = MSG_FIELD_INT8;
constexpr MsgField INT16 = MSG_FIELD_INT16;
constexpr MsgField INT32 = MSG_FIELD_INT32;

// A counted array of 32-bit elements, or of bytes: the count word and the
// array word are one field of the record.
#define COUNTED32(max) MsgFieldCount16(max), MsgFieldArray(2, max)
// Differs from COUNTED32 only in the element size handed to MsgFieldArray: 0 for bytes where the
// other has 2 for 32-bit elements. The limit counts elements, not bytes, in both.
#define COUNTED8(max) MsgFieldCount16(max), MsgFieldArray(0, max)

// The order of the fields is the layout of the request, so swapping two of the same kind, such as
// the two INT32 here, still compiles but changes nothing a compiler could notice.
const MsgField k12[] = {CHAR_MSG_ATTRIB_DECREASE, U32, INT32, INT32};
const MsgField k13[] = {CHAR_MSG_ATTRIB_INCREASE, U32, INT32, INT32};
// Both arrays share one limit but carry a count each, so the descriptor itself does not tie their
// lengths together.
const MsgField k14[] = {CHAR_MSG_ATTRIB_SET_ALL, U32, COUNTED32(CHAR_ATTRIB_PAIRS),
                        COUNTED32(CHAR_ATTRIB_PAIRS)};
// The descriptor says how wide a field is, not which values it may hold; a range is the business
// of the code that fills the record.
const MsgField k15[] = {CHAR_MSG_QUEST_ABANDON, INT32};
const MsgField k16[] = {CHAR_MSG_QUEST_REQUEST_INFO, INT32};
// A request without arguments still needs its array: the id alone is the whole message.
const MsgField k17[] = {CHAR_MSG_QUEST_CLEAR_ACTIVE};
const MsgField k18[] = {CHAR_MSG_QUEST_SET_ACTIVE, INT32, INT8};
const MsgField k19[] = {CHAR_MSG_HERO_SET_AI_MODE, U32, INT32};
const MsgField k20[] = {CHAR_MSG_HERO_SET_TARGET, U32, U32};
const MsgField k21[] = {CHAR_MSG_HERO_CLEAR_TARGET, U32};
const MsgField k22[] = {CHAR_MSG_UNSENT_22, INT32};
const MsgField k23[] = {CHAR_MSG_HERO_USE_SKILL, U32, INT32};
const MsgField k24[] = {CHAR_MSG_COMPASS_MARKER, U32, POINT, INT32};
const MsgField k25[] = {CHAR_MSG_COMPASS_POINT, POINT, INT32};
const MsgField k26[] = {CHAR_MSG_AGENT_USE_SKILL_ON_TARGET, U32, INT32, INT32, U32};
const MsgField k27[] = {CHAR_MSG_AGENT_USE_SKILL, U32, INT32, INT32};
const MsgField k28[] = {CHAR_MSG_HERO_ADD, INT16};
const MsgField k29[] = {CHAR_MSG_HERO_KICK, INT16};
const MsgField k30[] = {CHAR_MSG_OBSERVE_REQUEST, INT8};
const MsgField k31[] = {CHAR_MSG_EFFECT_ACTION, U32, INT32};
const MsgField k32[] = {CHAR_MSG_AGENT_ACTION, U32, INT32};
const MsgField k33[] = {CHAR_MSG_TARGET_ACTION, INT8, U32};
const MsgField k34[] = {CHAR_MSG_SKILL_MONITOR, U32, INT32};
// Has the same shape as the requests k12 and k13, so only the id in the first place tells them
// apart.
const MsgField k35[] = {CHAR_MSG_WEAPON_SET_SWAP, U32, INT32, INT32};
const MsgField k36[] = {CHAR_MSG_ATTACK, U32, INT8};
const MsgField k37[] = {CHAR_MSG_USE_SKILL_TYPE_14, U32, INT32, INT32, INT8};
const MsgField k38[] = {CHAR_MSG_CANCEL_ACTION};
const MsgField k39[] = {CHAR_MSG_EFFECT_REMOVE, INT32};
const MsgField k40[] = {CHAR_MSG_UNSENT_40, INT32};
// The knot array varies in length up to CHAR_PATH_KNOTS; its count goes before it and after the
// fixed INT32.
const MsgField k41[] = {CHAR_MSG_PATH, INT32, COUNTED32(CHAR_PATH_KNOTS)};
const MsgField k42[] = {CHAR_MSG_MOVE_TO_AGENT, INT32, INT8};
// The numbering goes from 42 to 44, so an array's number is not its position in kSend.
const MsgField k44[] = {CHAR_MSG_DROP_BUNDLE};
const MsgField k45[] = {CHAR_MSG_GOLD_REQUEST, INT32};
const MsgField k46[] = {CHAR_MSG_USE_ITEM, INT32};
const MsgField k47[] = {CHAR_MSG_USE_ITEM_ON_AGENT, U32, INT32};
const MsgField k48[] = {CHAR_MSG_WEAPON_SET_SELECT, INT8};
const MsgField k49[] = {CHAR_MSG_INTERACT, U32};
const MsgField k50[] = {CHAR_MSG_GUILD_SERVICE_BUY, INT32, INT8, COUNTED32(CHAR_GUILD_SERVICE_ITEMS)};
const MsgField k51[] = {CHAR_MSG_GUILD_FACTION_CHANGE, INT32, INT8, INT32};
// Two strings stand side by side, each with its own limit in characters; exchanging the limits
// would change what either may hold.
const MsgField k52[] = {CHAR_MSG_GUILD_REGISTER, INT32, MsgFieldWstr(CHAR_GUILD_NAME_CHARS),
                        MsgFieldWstr(CHAR_GUILD_TAG_CHARS)};
const MsgField k53[] = {CHAR_MSG_UNSENT_53, INT32, COUNTED32(CHAR_GUILD_SERVICE_ITEMS)};
const MsgField k54[] = {CHAR_MSG_GUILD_TABARD, INT32, INT8, INT8, INT8, INT8, INT8, INT16, INT8};
const MsgField k55[] = {CHAR_MSG_FOLLOW, U32, INT8};
const MsgField k56[] = {CHAR_MSG_UNSENT_56, INT32, COUNTED32(CHAR_GUILD_SERVICE_ITEMS)};
const MsgField k57[] = {CHAR_MSG_NPC_COMMAND_A, INT32};
const MsgField k58[] = {CHAR_MSG_SKILL_PLACE, INT32};
const MsgField k59[] = {CHAR_MSG_MOVE_DIRECTION, POINT, INT32, POINT, INT32};
const MsgField k60[] = {CHAR_MSG_MOVE_TO_POINT, POINT, INT32};
const MsgField k61[] = {CHAR_MSG_PICK_UP, U32, INT8};
const MsgField k62[] = {CHAR_MSG_ROTATION, INT32, INT32};
const MsgField k63[] = {CHAR_MSG_PROFESSION_SECONDARY, U32, INT8};
const MsgField k64[] = {CHAR_MSG_TARGET_SELECT, U32};
const MsgField k65[] = {CHAR_MSG_MAP_TRAVEL, INT8};
const MsgField k66[] = {CHAR_MSG_CALL_TARGET, INT32};
// The one request whose payload is a lone byte array, hence COUNTED8 and a limit in bytes.
const MsgField k67[] = {CHAR_MSG_PREF_DATA, COUNTED8(CHAR_PREF_BYTES)};
const MsgField k68[] = {CHAR_MSG_USE_SKILL, INT32, INT32, U32, INT8};
const MsgField k69[] = {CHAR_MSG_SYNC_POSITION, POINT, INT32};
const MsgField k70[] = {CHAR_MSG_MAP_POINT, POINT, INT32};
const MsgField k71[] = {CHAR_MSG_DIALOG, U32};
// Two groups of the same form, each an INT32 followed by a counted array. The leading INT8 belongs
// to the request as a whole.
const MsgField k72[] = {CHAR_MSG_TRANSACTION,
                        INT8,
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT),
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT)};
const MsgField k73[] = {CHAR_MSG_QUOTE_REQUEST, INT8};
// Like k72 but with a second INT8 before the groups, so a record filled for one does not fit the
// other.
const MsgField k74[] = {CHAR_MSG_TRADER_TRANSACTION,
                        INT8,
                        INT8,
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT),
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT)};
// Each group has a byte array beside its 32-bit one, under the same element limit. The two arrays
// of a group have separate counts.
const MsgField k75[] = {CHAR_MSG_TRANSACTION_QUANTITIES,
                        INT8,
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT),
                        COUNTED8(CHAR_MAX_TRANSACT_ITEM_COUNT),
                        INT32,
                        COUNTED32(CHAR_MAX_TRANSACT_ITEM_COUNT),
                        COUNTED8(CHAR_MAX_TRANSACT_ITEM_COUNT)};
const MsgField k76[] = {CHAR_MSG_ACCOUNT_NAME_SET, INT8, MsgFieldWstr(CHAR_ACCOUNT_NAME_CHARS)};
const MsgField k77[] = {CHAR_MSG_ITEM_ACTION, INT8, INT16, INT8};
const MsgField k78[] = {CHAR_MSG_ITEM_ACTION_ON_AGENT, U32, INT8, INT16, INT8};
const MsgField k79[] = {CHAR_MSG_USE_AGENT, U32, INT8};
const MsgField k80[] = {CHAR_MSG_AGENT_COMMAND, U32, INT32};
const MsgField k81[] = {CHAR_MSG_NPC_COMMAND_B, INT32};
const MsgField k82[] = {CHAR_MSG_UNSENT_82, INT32, INT32, INT8, INT8, INT8, INT8, INT8};
const MsgField k83[] = {CHAR_MSG_NPC_REQUEST, INT32};
const MsgField k84[] = {CHAR_MSG_HERO_MODE, INT16, INT32};
const MsgField k85[] = {CHAR_MSG_KEY_COMMAND, INT32, INT32};
const MsgField k86[] = {CHAR_MSG_TITLE_SELECT, INT32};
const MsgField k87[] = {CHAR_MSG_TITLE_CLEAR};
const MsgField k88[] = {CHAR_MSG_SKILL_CAPTURE_CANCEL};
const MsgField k89[] = {CHAR_MSG_SKILL_CAPTURE, INT32};
const MsgField k90[] = {CHAR_MSG_SKILL_BAR_SET, U32, INT32, INT32, INT32};
const MsgField k91[] = {CHAR_MSG_SKILL_BAR_LOAD, U32, COUNTED32(CHAR_SKILL_BAR_SKILLS)};
const MsgField k92[] = {CHAR_MSG_SKILL_BAR_SWAP, U32, INT32, INT32, INT32, INT32};
const MsgField k93[] = {CHAR_MSG_SKILL_BAR_MOVE, U32, INT32, INT32, INT32};
const MsgField k94[] = {CHAR_MSG_CHAR_CREATE_CHOICE, INT8, INT8};
const MsgField k95[] = {CHAR_MSG_UNSENT_95, MsgFieldWstr(CHAR_VOTE_TEXT_CHARS)};
const MsgField k96[] = {CHAR_MSG_UNSENT_96, MsgFieldWstr(CHAR_VOTE_TEXT_CHARS), INT8};
// From here the numbers jump from 96 to 190; the fields are those of k96 under another id.
const MsgField k190[] = {CHAR_MSG_VOTE, MsgFieldWstr(CHAR_VOTE_TEXT_CHARS), INT8};
const MsgField k191[] = {CHAR_MSG_AGENT_SELECT, U32, U32};

#undef COUNTED32
#undef COUNTED8

// Being constexpr makes the compiler reject any entry that would need work at run time, which is
// what keeps the table complete before static initialisers run. The entries follow the array
// numbers, with k12 at index 0 and k44 at index 31, so an index is not a request number.
constexpr MsgSendEntry kSend[] = {
    MsgSend(k12),  MsgSend(k13),  MsgSend(k14), MsgSend(k15), MsgSend(k16), MsgSend(k17), MsgSend(k18),
    MsgSend(k19),  MsgSend(k20),  MsgSend(k21), MsgSend(k22), MsgSend(k23), MsgSend(k24), MsgSend(k25),
    MsgSend(k26),  MsgSend(k27),  MsgSend(k28), MsgSend(k29), MsgSend(k30), MsgSend(k31), MsgSend(k32),
    MsgSend(k33),  MsgSend(k34),  MsgSend(k35), MsgSend(k36), MsgSend(k37), MsgSend(k38), MsgSend(k39),
    MsgSend(k40),  MsgSend(k41),  MsgSend(k42), MsgSend(k44), MsgSend(k45), MsgSend(k46), MsgSend(k47),
    MsgSend(k48),  MsgSend(k49),  MsgSend(k50), MsgSend(k51), MsgSend(k52), MsgSend(k53), MsgSend(k54),
    MsgSend(k55),  MsgSend(k56),  MsgSend(k57), MsgSend(k58), MsgSend(k59), MsgSend(k60), MsgSend(k61),
    MsgSend(k62),  MsgSend(k63),  MsgSend(k64), MsgSend(k65), MsgSend(k66), MsgSend(k67), MsgSend(k68),
    MsgSend(k69),  MsgSend(k70),  MsgSend(k71), MsgSend(k72), MsgSend(k73), MsgSend(k74), MsgSend(k75),
    MsgSend(k76),  MsgSend(k77),  MsgSend(k78), MsgSend(k79), MsgSend(k80), MsgSend(k81), MsgSend(k82),
    MsgSend(k83),  MsgSend(k84),  MsgSend(k85), MsgSend(k86), MsgSend(k87), MsgSend(k88), MsgSend(k89),
    MsgSend(k90),  MsgSend(k91),  MsgSend(k92), MsgSend(k93), MsgSend(k94), MsgSend(k95), MsgSend(k96),
    MsgSend(k190), MsgSend(k191),
};
// Compares lengths only: an array that is declared but left out of the list shows up here as a
// count one too small.
static_assert(arrsize(kSend) == CHAR_SEND_MSGS, "one entry for each request id");

} // namespace

// Writes the number of entries through count without testing it, so the caller must pass a valid
// pointer.
const MsgSendEntry* ICharCliGetSendTable(uint32_t* count) {
    *count = (uint32_t)arrsize(kSend);
    // The table is constant and lives as long as the program; the caller borrows it and frees
    // nothing.
    return kSend;
}
