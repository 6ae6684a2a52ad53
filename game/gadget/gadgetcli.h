// The gadget client: the map's interactive objects the server controls
// (doors, levers, banners, shrines). A gadget is an agent of
// KS_AGENTDEF_GADGET with a client object made from its class, shown by the
// agent view's gadget view unless its class has none; the server also
// switches the map props' sequences, colours, team textures, pathing layers
// and lines of sight, and relays texts to the screens.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_GADGET: the gadget classes the server described, which live
// as long as the context. The pieces of a relayed text (266) gather in one
// buffer of the process until the message that shows it (267). Messages for
// an agent that is not a gadget are ignored. A class index of
// GADGET_CLASSES_MAX or more, a text past GADGET_TEXT_CHARS_MAX characters,
// a prop sequence beyond the table and a team the mission client does not
// know are refused.
#pragma once

#include "engine/agent/agent.h"
#include "engine/gr/grtexobj.h"

#include <cstdint>

// Gadgets; agents of definition 3 are the gadgets without a client object.
constexpr uint32_t KS_AGENTDEF_GADGET = 2;
constexpr uint32_t KS_AGENTDEF_GADGET_EMPTY = 3;

// Class indexes run below this.
constexpr uint32_t GADGET_CLASSES_MAX = 4096;
// A class or gadget name, and a relayed text piece, terminator included.
constexpr uint32_t GADGET_NAME_CHARS = 32;
constexpr uint32_t GADGET_TEXT_CHARS = 122;
// The pieces of one relayed text stay below this many characters.
constexpr uint32_t GADGET_TEXT_CHARS_MAX = 4096;
// The prop sequences message 269 names by index.
constexpr uint32_t GADGET_PROP_SEQUENCES = 26;

// The class's flags and a gadget's.
enum : uint32_t {
    GADGET_FLAG_NO_VIEW = 0x1,
};
// The bits of a gadget's state the client reads.
enum : uint32_t {
    GADGET_STATE_SEQUENCE = 0x01, // the sequence plays as is
    GADGET_STATE_VALUE = 0x20,    // the view's display value
};

struct GadgetCliClass {
    uint32_t a;
    uint32_t flags; // GADGET_FLAG_*
    uint32_t c;     // the low 8 bits are the server's
    char16_t* name; // null when the server named none
};

// A gadget agent's client object.
struct GadgetCliObject {
    AgentId agent;
    uint32_t flags; // the class's when the agent came
    uint32_t classIndex;
    uint32_t state;
    char16_t* name; // the gadget's own, or null
};

struct GadgetCliContext;
// The registered create and destroy functions of the slot; destroy takes
// null.
GadgetCliContext* GadgetCliContextCreate();
void GadgetCliContextDestroy(GadgetCliContext* context);

uint32_t GadgetCliGetClassCount();
// The index must be below the count.
const GadgetCliClass* GadgetCliGetClass(uint32_t classIndex);
// The gadget's own name, else its class's (null when neither has one). The
// agent must exist and be a gadget.
const char16_t* GadgetCliAgentGetName(AgentId agent);

// The factories of the two definitions, and the notifications of a gadget.
void GadgetCliAgentCreate(AgentId agent, uint32_t classIndex, uint32_t serverData, AgentNotifyProc* notify,
                          void** object);
void GadgetCliAgentCreateEmpty(AgentId agent, uint32_t classValue, uint32_t serverData,
                               AgentNotifyProc* notify, void** object);
void GadgetCliAgentNotify(const AgentNotify& notify);

// Draws a prop's team texture when the map draws it: the team's guild
// emblem when useEmblem is set and the team has a guild, else the team's
// colour over the texture. A team the last map change removed leaves the
// texture as it is.
void GadgetCliTeamTextureCallback(HGrTexture texture, uintptr_t teamToken, int useEmblem);

// The broadcasts the module sends besides the character client's.
enum : uint32_t {
    UI_MSG_GADGET_TEXT = 0x100000a2, // GadgetCliTextMsg
};
struct GadgetCliTextMsg {
    uint32_t zero;
    uint32_t a;
    const char16_t* text;
};

// Game messages, server -> client.
enum : uint32_t {
    GADGET_MSG_CLASS = 262,         // GadgetMsgClass
    GADGET_MSG_CLASS_NO_VIEW = 263, // GadgetMsgValue {class}
    GADGET_MSG_TEXT = 264,          // GadgetMsgText
    GADGET_MSG_NOTICE = 265,        // GadgetMsgNotice
    GADGET_MSG_TEXT_PIECE = 266,    // GadgetMsgPiece
    GADGET_MSG_TEXT_SHOW = 267,     // GadgetMsgValue {a}
    GADGET_MSG_LAUNCH = 268,        // GadgetMsgValue {agent}
    GADGET_MSG_PROP_SEQUENCE = 269, // GadgetMsgTriple {prop, sequence, flags}
    GADGET_MSG_PROP_COLOR = 270,    // GadgetMsgPair {prop, colour}
    GADGET_MSG_PROP_TEAM = 271,     // GadgetMsgPair {prop, team token}
    GADGET_MSG_PROP_OPEN = 272,     // GadgetMsgTriple {prop, open bits, change mask}
    GADGET_MSG_TEAM_COLOR = 273,    // GadgetMsgPair {agent, colour}
    GADGET_MSG_NAME = 274,          // GadgetMsgName
    GADGET_MSG_TEAM = 275,          // GadgetMsgPair {agent, team token}
    GADGET_MSG_STATE = 276,         // GadgetMsgPair {agent, state}
    GADGET_MSG_RECV_FIRST = GADGET_MSG_CLASS,
    GADGET_MSG_RECV_LAST = GADGET_MSG_STATE,
};

struct GadgetMsgValue {
    uint32_t id;
    uint32_t value;
};
struct GadgetMsgPair {
    uint32_t id;
    uint32_t first;
    uint32_t second;
};
struct GadgetMsgTriple {
    uint32_t id;
    uint32_t first;
    uint32_t second;
    uint32_t third;
};
struct GadgetMsgClass {
    uint32_t id;
    uint32_t classIndex;
    uint32_t a;
    uint32_t flags;
    uint32_t c;
    char16_t name[GADGET_NAME_CHARS];
};
struct GadgetMsgText {
    uint32_t id;
    uint32_t a;
    char16_t text[GADGET_TEXT_CHARS];
};
struct GadgetMsgNotice {
    uint32_t id;
    uint32_t a;
    char16_t text[GADGET_TEXT_CHARS];
    uint32_t b;
    uint32_t c;
};
struct GadgetMsgPiece {
    uint32_t id;
    char16_t piece[GADGET_TEXT_CHARS];
};
struct GadgetMsgName {
    uint32_t id;
    uint32_t agent;
    char16_t name[GADGET_NAME_CHARS];
};
