// The character views as the server's agent events, values and equipment
// drive them: actions and effects queued on a character's view by their
// codes, display values, and the preview models (mannequins) of the
// character screens. Every operation takes the agent first; an update for an
// agent without a view is kept until its view is made.
//
// Until the views are built the program links a stand-in that shows nothing
// and reports each call to the tests (agentviewseam.h): the words as they
// are, a call with a float every argument as a double.
#pragma once

#include <cstdint>

using AgentId = uint32_t;

// A point on a plane of the map.
struct AvPoint {
    float x;
    float y;
    uint32_t plane;
};

void AvCharApplyAppearance(AgentId agent, uint32_t value);
void AvCharAction00(AgentId agent);
void AvCharAction01(AgentId agent);
void AvCharAction02(AgentId agent);
void AvCharAction03(AgentId agent, AgentId source, uint32_t value);
void AvCharAction05(AgentId agent, uint32_t value, uint32_t a, uint32_t b);
void AvCharAction06(AgentId agent, uint32_t value, uint32_t a);
void AvCharAction07(AgentId agent, uint32_t value, uint32_t a);
void AvCharAction08(AgentId agent, uint32_t value, uint32_t a);
void AvCharAction09(AgentId agent, uint32_t slot, uint32_t item);
void AvCharAction11(AgentId agent, const AvPoint& point, float f, uint32_t a, uint32_t b);
void AvCharAction12(AgentId agent, uint32_t a, uint32_t b);
void AvCharAction13(AgentId agent, uint32_t value);
void AvCharAction15(AgentId agent);
void AvCharAction17(AgentId agent);
void AvCharAction18(AgentId agent);
void AvCharAction19(AgentId agent);
void AvCharAction21(AgentId agent, AgentId source, uint32_t value);
void AvCharAction22(AgentId agent);
void AvCharAction23(AgentId agent);
void AvCharAction24(AgentId agent, float value);
void AvCharAction25(AgentId agent, AgentId source, uint32_t value);
void AvCharAction27(AgentId agent, uint32_t slot);
void AvCharEffect00(AgentId agent, uint32_t effect, uint32_t on);
void AvCharEffect01(AgentId agent);
void AvCharEffect02(AgentId agent, AgentId source, float value, uint32_t reported, uint32_t kind);
// The character's gain of a statistic: experience (4), and points of the
// kind (5) the statistic counts.
void AvCharEffect04(AgentId agent, uint32_t amount);
void AvCharEffect05(AgentId agent, uint32_t kind, uint32_t amount);
void AvCharEffect06(AgentId agent, uint32_t value);
void AvCharEffect07(AgentId agent, AgentId source, uint32_t value);
void AvCharEffect09(AgentId agent, AgentId source, uint32_t value);
void AvCharEffect11(AgentId agent, AgentId source, uint32_t kind, float value, uint32_t reported,
                    uint32_t last);
void AvCharEffect12(AgentId agent, uint32_t index, float a, float b);
void AvCharEffect13(AgentId agent, uint32_t index, uint32_t value);
void AvCharEffect14(AgentId agent, uint32_t index, uint32_t value);
void AvCharEffect15(AgentId agent, uint32_t index, float value);
void AvCharEffect16(AgentId agent, uint32_t index, float value);
void AvCharEffect17(AgentId agent, uint32_t flags);
void AvCharEffect18(AgentId agent, uint32_t flags);
void AvCharEffect19(AgentId agent, float value);
void AvCharAttachModel(AgentId agent, uint32_t model);
void AvCharDetachModel(AgentId agent);
void AvCharMarkDirty(AgentId agent);
void AvCharAddGlow(AgentId agent, uint32_t glow);
void AvCharSetColorEffect(AgentId agent, uint32_t value);
void AvCharSetTeamColorEffect(AgentId agent, uint32_t value);
void AvCharSetFlagA(AgentId agent, uint32_t value);
void AvCharSetSelectable(AgentId agent, uint32_t value);
void AvCharSetValueB(AgentId agent, uint32_t value);
void AvCharSetState(AgentId agent, uint32_t index, float value);
void AvCharSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
// The model of an override class, or the character's own composite again.
void AvCharSetScale(AgentId agent, uint32_t classId);
void AvCharSetComposite(AgentId agent);
void AvGadgetSetState(AgentId agent, const AvPoint& point, float f, uint32_t a, uint32_t b);
void AvGadgetSetStateEx(AgentId agent, uint32_t a, uint32_t b);
// The name plate over an agent.
void AvCharSetNameplate(const AvPoint& point, AgentId agent, uint32_t a, uint32_t b, uint32_t c);
// Plays a book action from the file (a file-id path) with the mode.
void AvCharBookAction(AgentId agent, const char16_t path[], uint32_t mode);
// The value pair the server shows on the view, and a refresh of its effects.
void AvCharSetAttribute(AgentId agent, float a, float b);
void AvCharRefreshEffects(AgentId agent, uint32_t value);

// The preview model of a slot of the character screens: made from five model
// words, five 16-bit words and five bytes (each widened to 32 bits), moved
// and turned, and removed.
constexpr uint32_t AV_MANNEQUIN_PARTS = 5;
void AvMannequinCreate(uint32_t slot, uint32_t a, uint32_t b, const uint32_t models[AV_MANNEQUIN_PARTS],
                       const uint32_t halves[AV_MANNEQUIN_PARTS], const uint32_t bytes[AV_MANNEQUIN_PARTS]);
void AvMannequinDestroy(uint32_t slot);
void AvMannequinUpdate(uint32_t slot, const float position[3], const float direction[2]);
