// The gadget client's record, its classes, the client objects of the gadget
// agents and the team textures of the props.
//
// The agent system makes a gadget from the class index the server gave the
// agent; a class the server never described is a contradiction that no
// handler can refuse here: the gadget comes without a view, and the line in
// the log names it. Likewise a prop's team texture is drawn while the map
// draws, long after its message: a team the last map change removed, or one
// without a colour, leaves the texture as it was, logged once per team.
#include "game/gadget/gadgetcli.h"
#include "game/gadget/gadgetcliint.h"
#include "game/gadget/gadgetcliseam.h"

#include "game/agentview/agentview.h"
#include "game/composite/composite.h"
#include "game/const/constcolor.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionteam.h"

#include "engine/gr/grtexture.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

namespace {

void* ISlotCreate() {
    return GadgetCliContextCreate();
}

void ISlotDestroy(void* value) {
    GadgetCliContextDestroy(static_cast<GadgetCliContext*>(value));
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_GADGET, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_GADGET, ISlotDestroy);
    return true;
}();

void INotifyNothing(const AgentNotify&) {}

void IDigestText(uint64_t* digest, const char16_t* text) {
    HashDigestWord(digest, text ? 1 : 0);
    if (text)
        HashDigest(digest, text, StrLen(text) * sizeof(char16_t));
}

// Logs once for each team it meets in a row, so a texture drawn every frame
// does not fill the log.
void ILogTeamOnce(GadgetCliContext* context, uint32_t teamToken, const char* reason) {
    if (context->loggedTeam == teamToken && context->loggedTeamValid)
        return;
    context->loggedTeam = teamToken;
    context->loggedTeamValid = true;
    LogPrintA(2, "Gadget team texture of team %#x left as it is: %s", teamToken, reason);
}

} // namespace

GadgetCliContext* GadgetCliContextCreate() {
    // The agent context of the same property context exists already: its
    // slot is made first.
    AgentRegisterDef(KS_AGENTDEF_GADGET, GadgetCliAgentCreate);
    AgentRegisterDef(KS_AGENTDEF_GADGET_EMPTY, GadgetCliAgentCreateEmpty);
    return new GadgetCliContext();
}

void GadgetCliContextDestroy(GadgetCliContext* context) {
    if (!context)
        return;
    for (GadgetCliClass& record : context->classes)
        MemFree(record.name);
    delete context;
}

GadgetCliContext* IGadgetCliGetContext() {
    GadgetCliContext* const context = static_cast<GadgetCliContext*>(PropGet(PROP_SLOT_GADGET));
    ASSERT(context);
    return context;
}

GadgetCliClass* IGadgetCliGrowClasses(uint32_t classIndex) {
    ASSERT(classIndex < GADGET_CLASSES_MAX);
    TArray<GadgetCliClass>& classes = IGadgetCliGetContext()->classes;
    for (uint32_t i = classes.Count(); i <= classIndex; ++i)
        classes.Add(GadgetCliClass{0, 0, 0, nullptr});
    return &classes[classIndex];
}

GadgetCliObject* IGadgetCliFind(AgentId agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    if (!AgentGetInfo(agent, &agentDef, &object) || agentDef != KS_AGENTDEF_GADGET)
        return nullptr;
    return static_cast<GadgetCliObject*>(object);
}

void IGadgetCliReplaceName(char16_t** name, const char16_t text[]) {
    if (!text[0])
        return;
    MemFree(*name);
    *name = StrDup(text);
}

uint32_t GadgetCliGetClassCount() {
    return IGadgetCliGetContext()->classes.Count();
}

const GadgetCliClass* GadgetCliGetClass(uint32_t classIndex) {
    return &IGadgetCliGetContext()->classes[classIndex];
}

const char16_t* GadgetCliAgentGetName(AgentId agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    const bool result = AgentGetInfo(agent, &agentDef, &object);
    ASSERT(result);
    ASSERT(agentDef == KS_AGENTDEF_GADGET);
    const GadgetCliObject* const gadget = static_cast<const GadgetCliObject*>(object);
    if (gadget->name)
        return gadget->name;
    const TArray<GadgetCliClass>& classes = IGadgetCliGetContext()->classes;
    return gadget->classIndex < classes.Count() ? classes[gadget->classIndex].name : nullptr;
}

void GadgetCliAgentCreate(AgentId agent, uint32_t classIndex, uint32_t, AgentNotifyProc* notify,
                          void** object) {
    ASSERT(notify);
    ASSERT(object);
    const TArray<GadgetCliClass>& classes = IGadgetCliGetContext()->classes;
    uint32_t flags = GADGET_FLAG_NO_VIEW;
    if (classIndex < classes.Count())
        flags = classes[classIndex].flags;
    else
        LogPrintA(2, "Gadget agent %u: class %u fails classIndex < m_count; no view", agent, classIndex);
    *object = new GadgetCliObject{agent, flags, classIndex, 0, nullptr};
    *notify = GadgetCliAgentNotify;
}

void GadgetCliAgentCreateEmpty(AgentId, uint32_t, uint32_t, AgentNotifyProc* notify, void** object) {
    ASSERT(notify);
    ASSERT(object);
    *object = nullptr;
    *notify = INotifyNothing;
}

void GadgetCliAgentNotify(const AgentNotify& notify) {
    GadgetCliObject* const target = static_cast<GadgetCliObject*>(notify.targetObject);
    ASSERT(target);
    const bool hasView = !(target->flags & GADGET_FLAG_NO_VIEW);
    switch (notify.code) {
    case AgentNotify::NOTIFY_CREATE:
        if (hasView)
            AvCreateGadget(notify.targetAgent, target->classIndex);
        break;
    case AgentNotify::NOTIFY_REMOVE:
        if (hasView)
            AvDestroyGadget(notify.targetAgent);
        MemFree(target->name);
        delete target;
        break;
    default:
        break;
    }
}

void GadgetCliTeamTextureCallback(HGrTexture texture, uintptr_t teamToken, int useEmblem) {
    GadgetCliContext* const context = IGadgetCliGetContext();
    const uint32_t token = (uint32_t)teamToken;
    // The team queries answer on a game map only.
    if (!MissionCliValidateTeam(token) || MissionCliGetMap() != MISSION_MAP_GAME) {
        ILogTeamOnce(context, token, "MissionCliValidateTeam(teamToken) fails");
        return;
    }
    const uint32_t partyId = MissionCliFindTeam(token, 0);
    const uint32_t teamId = MissionCliGetTeamColorId(partyId);
    const uint32_t* const guild = MissionCliGetTeamGuild(partyId);
    if (useEmblem && guild) {
        CompositeBlitEmblem(texture, 0, guild, teamId);
        return;
    }
    if (!teamId) {
        ILogTeamOnce(context, token, "the team has no colour");
        return;
    }
    const ColorAdjust& colour = *ConstColorGetTeamColorInfo(teamId);
    GrTextureAdjust(texture, colour.brightness, colour.contrast, colour.hue, colour.saturation, colour.value);
}

uint64_t IGadgetCliGetStateDigest() {
    const GadgetCliContext* const context = IGadgetCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    HashDigestWord(&digest, context->classes.Count());
    for (const GadgetCliClass& record : context->classes) {
        HashDigestWord(&digest, record.a);
        HashDigestWord(&digest, record.flags);
        HashDigestWord(&digest, record.c);
        IDigestText(&digest, record.name);
    }
    const TArray<char16_t>& text = IGadgetCliTextBuffer();
    HashDigestWord(&digest, text.Count());
    HashDigest(&digest, text.Data(), text.Bytes());
    return digest;
}
