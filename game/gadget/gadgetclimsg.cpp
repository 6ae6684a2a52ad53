// The gadget client's side of the game channel: its descriptors, its table
// and the handlers of the server's fifteen messages.
//
// Server values. Class indexes stay below GADGET_CLASSES_MAX (the array
// grows to the index named), the pieces of a relayed text below
// GADGET_TEXT_CHARS_MAX characters, a prop sequence index below
// GADGET_PROP_SEQUENCES (the table's size), and a team token names a team of
// the mission client: beyond, the message is refused before anything
// changes. A message for an agent that is not a gadget is ignored. The prop
// messages need a map; without one they are logged and ignored.
#include "game/gadget/gadgetcli.h"
#include "game/gadget/gadgetcliint.h"

#include "game/agentview/agentview.h"
#include "game/char/charcli.h"
#include "game/const/constcolor.h"
#include "game/mission/missionteam.h"

#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

// The animation sequences of the map's prop models that message 269 names
// by index; 14 and 15 are one sequence.
constexpr uint32_t kPropSequences[GADGET_PROP_SEQUENCES] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// The sequence's play modes by the message's flags.
enum : uint32_t {
    GADGET_SEQUENCE_FLAG_MODE_3 = 0x1,
    GADGET_SEQUENCE_FLAG_MODE_4 = 0x2,
};

// The sight modes of a prop, closed and open.
enum : uint32_t {
    GADGET_SIGHT_CLOSED = 1,
    GADGET_SIGHT_OPEN = 2,
};

// The prop layers of message 272 are the change mask's bits.
constexpr uint32_t GADGET_PROP_LAYERS = 32;

// The pieces of the text being relayed, for the whole process. The block is
// a heap block: it goes before the allocator's leak report.
struct TextBuffer {
    // Count() is either 0 or the text length plus one, because the terminator is stored as an
    // element. The handlers of messages 266 and 267 both rely on this.
    TArray<char16_t> chars{128};
};
TextBuffer s_text;

// Reads the message number through the first word of the record, so it fits only records that
// begin with their id, as all the GadgetMsg structs do. Callers return true when this fails, which
// makes the message ignored rather than refused.
bool IHasMap(const void* message, uint32_t prop) {
    if (MapIsCreated())
        return true;
    LogPrintA(2, "GadgetCli: message %u for prop %u without a map; ignored",
              *static_cast<const uint32_t*>(message), prop);
    return false;
}

// Tests the flags the object copied when it was created, the same ones GadgetCliAgentNotify used
// to decide whether to call AvCreateGadget. A later class message does not alter them, so the
// answer stays in step with the view. The gadget must not be null.
bool IHasView(const GadgetCliObject* gadget) {
    return !(gadget->flags & GADGET_FLAG_NO_VIEW);
}

bool IOnClass(const void* message, void*) {
    const GadgetMsgClass& r = MsgRecord<GadgetMsgClass>(message, GADGET_MSG_CLASS);
    if (r.classIndex >= GADGET_CLASSES_MAX)
        MSG_HANDLER_REFUSE(message, "classIndex < GADGET_CLASSES_MAX");
    // Growing fills the gap: index 5 on an empty array adds records 0 to 5, of which 0 to 4 stay
    // zeroed and nameless until described. The pointer leads into the array, so it must not be
    // kept across another grow.
    GadgetCliClass* const record = IGadgetCliGrowClasses(r.classIndex);
    record->a = r.a;
    record->flags = r.flags;
    record->c = r.c;
    // A class described again has its three numbers overwritten, but an empty name in the message
    // leaves the earlier name standing.
    IGadgetCliReplaceName(&record->name, r.name);
    return true;
}

bool IOnClassNoView(const void* message, void*) {
    const GadgetMsgValue& r = MsgRecord<GadgetMsgValue>(message, GADGET_MSG_CLASS_NO_VIEW);
    if (r.value >= GADGET_CLASSES_MAX)
        MSG_HANDLER_REFUSE(message, "classIndex < GADGET_CLASSES_MAX");
    // Replaces the whole flags word and leaves the rest of the record alone. A class seen here
    // first gets zeros and no name. The last of messages 262 and 263 for an index decides its
    // flags.
    IGadgetCliGrowClasses(r.value)->flags = GADGET_FLAG_NO_VIEW;
    return true;
}

bool IOnText(const void* message, void*) {
    const GadgetMsgText& r = MsgRecord<GadgetMsgText>(message, GADGET_MSG_TEXT);
    // The text pointer leads into the message record; no copy is made here.
    const GadgetCliTextMsg payload = {0, r.a, r.text};
    FrameBroadcast(UI_MSG_GADGET_TEXT, &payload, nullptr);
    return true;
}

bool IOnNotice(const void* message, void*) {
    const GadgetMsgNotice& r = MsgRecord<GadgetMsgNotice>(message, GADGET_MSG_NOTICE);
    const CharCliTextNotice payload = {r.a, r.text, r.b, r.c};
    FrameBroadcast(UI_MSG_NOTICE_TEXT, &payload, nullptr);
    return true;
}

bool IOnTextPiece(const void* message, void*) {
    const GadgetMsgPiece& r = MsgRecord<GadgetMsgPiece>(message, GADGET_MSG_TEXT_PIECE);
    TArray<char16_t>& chars = s_text.chars;
    // Drops the old terminator from the count so that the new piece joins directly onto the text.
    // With "abc" held the count is 4 and kept is 3; adding "de" gives five characters and a new
    // terminator, count 6.
    const uint32_t kept = chars.Count() ? chars.Count() - 1 : 0;
    const uint32_t length = StrLen(r.piece);
    // The terminator is not counted: 4000 kept characters take a piece of 95 (4095 in all), while
    // one of 96 is refused. The check comes before SetCount, so a refusal leaves the gathered text
    // whole and still terminated.
    if (kept + length >= GADGET_TEXT_CHARS_MAX)
        MSG_HANDLER_REFUSE(message, "text chars < GADGET_TEXT_CHARS_MAX");
    chars.SetCount(kept);
    chars.AddRange(r.piece, length);
    chars.Add(0);
    return true;
}

// The text goes out as the character client's line does: null when there is
// none or when it is no coded string.
bool IOnTextShow(const void* message, void*) {
    const GadgetMsgValue& r = MsgRecord<GadgetMsgValue>(message, GADGET_MSG_TEXT_SHOW);
    TArray<char16_t>& chars = s_text.chars;
    const char16_t* text = nullptr;
    // A count of 1 is a lone terminator, left by empty pieces, and counts as no text.
    if (chars.Count() > 1) {
        if (TextValidateCoded(chars.Data()))
            text = chars.Data();
        else
            LogPrintA(2, "Invalid coded string received from server");
    }
    const CharCliFacingText payload = {0, r.value, text};
    FrameBroadcast(UI_MSG_FACING_TEXT, &payload, nullptr);
    // Must follow the broadcast, since the payload points into this buffer. It also runs when the
    // text failed validation, so bad pieces cannot run into the next text.
    chars.SetCountExact(0);
    return true;
}

bool IOnLaunch(const void* message, void*) {
    const GadgetMsgValue& r = MsgRecord<GadgetMsgValue>(message, GADGET_MSG_LAUNCH);
    GadgetCliObject* const gadget = IGadgetCliFind(r.value);
    if (!gadget || !IHasView(gadget))
        return true;
    AvGadgetLaunch(r.value);
    // Only the sequence bit goes, for example 0x21 becomes 0x20. The value bit has to survive
    // because IOnState compares it with the next state to find a change.
    gadget->state &= ~GADGET_STATE_SEQUENCE;
    return true;
}

bool IOnPropSequence(const void* message, void*) {
    const GadgetMsgTriple& r = MsgRecord<GadgetMsgTriple>(message, GADGET_MSG_PROP_SEQUENCE);
    // Checked before the map, so a bad index is refused even when no map exists. The field can
    // carry values past the table's 26 entries, and the index is used on the table unchecked
    // below.
    if (r.second >= GADGET_PROP_SEQUENCES)
        MSG_HANDLER_REFUSE(message, "sequence < GADGET_PROP_SEQUENCES");
    if (!IHasMap(message, r.first))
        return true;
    // The two flags combine: neither gives mode 0, the first alone 3, the second alone 4, and both
    // 3 | 4 = 7.
    uint32_t mode = 0;
    if (r.third & GADGET_SEQUENCE_FLAG_MODE_3)
        mode = 3;
    if (r.third & GADGET_SEQUENCE_FLAG_MODE_4)
        mode |= 4;
    MapPropPlaySequence(r.first, kPropSequences[r.second], mode);
    return true;
}

bool IOnPropColor(const void* message, void*) {
    const GadgetMsgPair& r = MsgRecord<GadgetMsgPair>(message, GADGET_MSG_PROP_COLOR);
    if (!IHasMap(message, r.first))
        return true;
    // Colour 0 means none and resets the prop; it must not reach the lookup below, whose result is
    // dereferenced at once. GadgetCliTeamTextureCallback turns 0 away before the same lookup.
    if (!r.second) {
        MapPropResetTexture(r.first, 1);
        MapPropResetTexture(r.first, 2);
        return true;
    }
    const ColorAdjust& colour = *ConstColorGetTeamColorInfo(r.second);
    MapPropSetColor(r.first, colour.brightness, colour.contrast, colour.hue, colour.saturation, colour.value);
    return true;
}

bool IOnPropTeam(const void* message, void*) {
    const GadgetMsgPair& r = MsgRecord<GadgetMsgPair>(message, GADGET_MSG_PROP_TEAM);
    if (!IHasMap(message, r.first))
        return true;
    // The token is handed over unchecked, because the callback looks the team up each time it
    // runs. Token 0 removes the callback.
    MapPropSetTextureCallback(r.first, r.second, r.second ? GadgetCliTeamTextureCallback : nullptr);
    return true;
}

bool IOnPropOpen(const void* message, void*) {
    const GadgetMsgTriple& r = MsgRecord<GadgetMsgTriple>(message, GADGET_MSG_PROP_OPEN);
    if (!IHasMap(message, r.first))
        return true;
    // Layers outside the change mask keep their state. An open layer has its path entry disabled,
    // a closed one enabled. The sight mode belongs to the prop, not to a layer, so it is set again
    // for each changed layer: mask 0x5 with open bits 0x1 sets it open for layer 0, then closed
    // for layer 2.
    for (uint32_t layer = 0; layer < GADGET_PROP_LAYERS; ++layer) {
        if (!(r.third >> layer & 1))
            continue;
        const bool open = (r.second >> layer & 1) != 0;
        MapSetPropPathEnabled(r.first, layer, !open);
        MapSetPropSightMode(r.first, open ? GADGET_SIGHT_OPEN : GADGET_SIGHT_CLOSED);
    }
    return true;
}

bool IOnTeamColor(const void* message, void*) {
    const GadgetMsgPair& r = MsgRecord<GadgetMsgPair>(message, GADGET_MSG_TEAM_COLOR);
    const GadgetCliObject* const gadget = IGadgetCliFind(r.first);
    // The colour is not recorded in the object, so for a gadget without a view the message has no
    // effect.
    if (gadget && IHasView(gadget))
        AvGadgetSetTeamColor(r.first, r.second);
    return true;
}

bool IOnName(const void* message, void*) {
    const GadgetMsgName& r = MsgRecord<GadgetMsgName>(message, GADGET_MSG_NAME);
    // No view is needed, as the name lives in the object. Once set, it takes precedence over the
    // class's name in GadgetCliAgentGetName, and an empty name does not clear it.
    if (GadgetCliObject* const gadget = IGadgetCliFind(r.agent))
        IGadgetCliReplaceName(&gadget->name, r.name);
    return true;
}

bool IOnTeam(const void* message, void*) {
    const GadgetMsgPair& r = MsgRecord<GadgetMsgPair>(message, GADGET_MSG_TEAM);
    const GadgetCliObject* const gadget = IGadgetCliFind(r.first);
    if (!gadget)
        return true;
    // Comes after the gadget lookup and before the view test: an unknown team is ignored for an
    // agent that is no gadget, yet refused for a gadget without a view.
    if (!MissionCliValidateTeam(r.second))
        MSG_HANDLER_REFUSE(message, "MissionCliValidateTeam(teamToken)");
    if (IHasView(gadget))
        AvGadgetSetTeamColorEx(r.first, r.second);
    return true;
}

bool IOnState(const void* message, void*) {
    const GadgetMsgPair& r = MsgRecord<GadgetMsgPair>(message, GADGET_MSG_STATE);
    GadgetCliObject* const gadget = IGadgetCliFind(r.first);
    if (!gadget)
        return true;
    // Kept for the comparison below, since the state is overwritten next. A new gadget starts at
    // state 0, so its first message reports a display value only if the value bit is set. From
    // 0x20 to 0x01 the bit changes and 0 is sent; from 0x20 to 0x21 nothing is sent.
    const uint32_t old = gadget->state;
    gadget->state = r.second;
    if (IHasView(gadget)) {
        if (r.second & GADGET_STATE_SEQUENCE)
            AvGadgetPlaySequence(r.first, r.second);
        else
            AvGadgetPlaySequenceEx(r.first, r.second);
    }
    // The display value follows the state with or without a view.
    if ((old ^ r.second) & GADGET_STATE_VALUE)
        AvGadgetSetValue(r.first, (r.second & GADGET_STATE_VALUE) ? 1 : 0);
    return true;
}

// Each descriptor starts with the message number, and its fields follow the order of the members
// in the matching GadgetMsg struct. Narrow fields still land in 32-bit members, so a change here
// needs the struct checked with it.
const MsgField kClass[] = {GADGET_MSG_CLASS, MSG_FIELD_U32,  MSG_FIELD_INT32,
                           MSG_FIELD_INT32,  MSG_FIELD_INT8, MsgFieldWstr(GADGET_NAME_CHARS)};
const MsgField kClassNoView[] = {GADGET_MSG_CLASS_NO_VIEW, MSG_FIELD_U32};
const MsgField kText[] = {GADGET_MSG_TEXT, MSG_FIELD_INT32, MsgFieldWstr(GADGET_TEXT_CHARS)};
const MsgField kNotice[] = {GADGET_MSG_NOTICE, MSG_FIELD_INT8, MsgFieldWstr(GADGET_TEXT_CHARS),
                            MSG_FIELD_INT32, MSG_FIELD_INT16};
const MsgField kTextPiece[] = {GADGET_MSG_TEXT_PIECE, MsgFieldWstr(GADGET_TEXT_CHARS)};
const MsgField kTextShow[] = {GADGET_MSG_TEXT_SHOW, MSG_FIELD_INT32};
const MsgField kLaunch[] = {GADGET_MSG_LAUNCH, MSG_FIELD_INT32};
const MsgField kPropSequence[] = {GADGET_MSG_PROP_SEQUENCE, MSG_FIELD_INT16, MSG_FIELD_INT8, MSG_FIELD_INT32};
const MsgField kPropColor[] = {GADGET_MSG_PROP_COLOR, MSG_FIELD_INT16, MSG_FIELD_INT8};
const MsgField kPropTeam[] = {GADGET_MSG_PROP_TEAM, MSG_FIELD_INT16, MSG_FIELD_INT32};
const MsgField kPropOpen[] = {GADGET_MSG_PROP_OPEN, MSG_FIELD_INT16, MSG_FIELD_INT32, MSG_FIELD_INT32};
const MsgField kTeamColor[] = {GADGET_MSG_TEAM_COLOR, MSG_FIELD_INT32, MSG_FIELD_INT8};
const MsgField kName[] = {GADGET_MSG_NAME, MSG_FIELD_INT32, MsgFieldWstr(GADGET_NAME_CHARS)};
const MsgField kTeam[] = {GADGET_MSG_TEAM, MSG_FIELD_INT32, MSG_FIELD_INT32};
const MsgField kState[] = {GADGET_MSG_STATE, MSG_FIELD_INT32, MSG_FIELD_INT32};

const MsgRecvEntry kRecv[] = {
    MsgRecv(kClass, IOnClass),         MsgRecv(kClassNoView, IOnClassNoView),
    MsgRecv(kText, IOnText),           MsgRecv(kNotice, IOnNotice),
    MsgRecv(kTextPiece, IOnTextPiece), MsgRecv(kTextShow, IOnTextShow),
    MsgRecv(kLaunch, IOnLaunch),       MsgRecv(kPropSequence, IOnPropSequence),
    MsgRecv(kPropColor, IOnPropColor), MsgRecv(kPropTeam, IOnPropTeam),
    MsgRecv(kPropOpen, IOnPropOpen),   MsgRecv(kTeamColor, IOnTeamColor),
    MsgRecv(kName, IOnName),           MsgRecv(kTeam, IOnTeam),
    MsgRecv(kState, IOnState),
};
// 276 - 262 + 1 = 15 entries. This compares only the count; a handler paired with the wrong
// descriptor or listed twice would still pass.
static_assert(arrsize(kRecv) == GADGET_MSG_RECV_LAST - GADGET_MSG_RECV_FIRST + 1,
              "one handler for every server message");

// Runs during static initialisation and must stay below kRecv, because objects in one source file
// are initialised from top to bottom.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

// Returns the live buffer, not a copy, so its contents change with the next piece or show message.
// IGadgetCliGetStateDigest reads it to include the gathered text in the digest.
const TArray<char16_t>& IGadgetCliTextBuffer() {
    return s_text.chars;
}
