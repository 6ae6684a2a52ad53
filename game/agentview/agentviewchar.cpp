// The stand-in of the character views: it shows nothing, and tells a test
// what it was asked.
#include "game/agentview/agentviewchar.h"
#include "game/agentview/agentviewint.h"

#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

// Turns each character, gadget and mannequin call into one report that carries the call's name, an
// id and the remaining arguments in a fixed order. Calls made up only of 32-bit words go through
// IAvReport; calls with a float go through IAvReportF, their words widened to double. Nothing is
// stored or drawn here, so the calls need no order among themselves and do not depend on an agent
// having a view. Tests compare the name and the order of the values, so a change to either changes
// what they see.
void AvCharApplyAppearance(AgentId agent, uint32_t value) {
    // The array lives only until this function returns, so a procedure that needs the values later
    // must copy them. The same holds for the value arrays below.
    const uint32_t values[] = {value};
    IAvReport("AvCharApplyAppearance", agent, values, arrsize(values));
}

void AvCharAction00(AgentId agent) {
    // With no further arguments the values are a null pointer and the count is 0, so a receiver
    // must go by the count before it reads anything.
    IAvReport("AvCharAction00", agent, nullptr, 0);
}

void AvCharAction01(AgentId agent) {
    IAvReport("AvCharAction01", agent, nullptr, 0);
}

void AvCharAction02(AgentId agent) {
    IAvReport("AvCharAction02", agent, nullptr, 0);
}

void AvCharAction03(AgentId agent, AgentId source, uint32_t value) {
    // The second agent id travels as an ordinary word in the values; only the acting agent fills
    // the report's own agent field.
    const uint32_t values[] = {source, value};
    IAvReport("AvCharAction03", agent, values, arrsize(values));
}

void AvCharAction05(AgentId agent, uint32_t value, uint32_t a, uint32_t b) {
    const uint32_t values[] = {value, a, b};
    IAvReport("AvCharAction05", agent, values, arrsize(values));
}

void AvCharAction06(AgentId agent, uint32_t value, uint32_t a) {
    const uint32_t values[] = {value, a};
    IAvReport("AvCharAction06", agent, values, arrsize(values));
}

void AvCharAction07(AgentId agent, uint32_t value, uint32_t a) {
    const uint32_t values[] = {value, a};
    IAvReport("AvCharAction07", agent, values, arrsize(values));
}

void AvCharAction08(AgentId agent, uint32_t value, uint32_t a) {
    const uint32_t values[] = {value, a};
    IAvReport("AvCharAction08", agent, values, arrsize(values));
}

void AvCharAction09(AgentId agent, uint32_t slot, uint32_t item) {
    const uint32_t values[] = {slot, item};
    IAvReport("AvCharAction09", agent, values, arrsize(values));
}

void AvCharAction11(AgentId agent, const AvPoint& point, float f, uint32_t a, uint32_t b) {
    // The point is flattened first, so the six values are x, y, plane, f, a, b. The integers need
    // their casts because a braced list refuses to narrow an integer variable to double; the
    // floats widen without one.
    const double values[] = {point.x, point.y, (double)point.plane, f, (double)a, (double)b};
    IAvReportF("AvCharAction11", agent, values, arrsize(values));
}

void AvCharAction12(AgentId agent, uint32_t a, uint32_t b) {
    const uint32_t values[] = {a, b};
    IAvReport("AvCharAction12", agent, values, arrsize(values));
}

void AvCharAction13(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharAction13", agent, values, arrsize(values));
}

void AvCharAction15(AgentId agent) {
    IAvReport("AvCharAction15", agent, nullptr, 0);
}

void AvCharAction17(AgentId agent) {
    IAvReport("AvCharAction17", agent, nullptr, 0);
}

void AvCharAction18(AgentId agent) {
    IAvReport("AvCharAction18", agent, nullptr, 0);
}

void AvCharAction19(AgentId agent) {
    IAvReport("AvCharAction19", agent, nullptr, 0);
}

void AvCharAction21(AgentId agent, AgentId source, uint32_t value) {
    const uint32_t values[] = {source, value};
    IAvReport("AvCharAction21", agent, values, arrsize(values));
}

void AvCharAction22(AgentId agent) {
    IAvReport("AvCharAction22", agent, nullptr, 0);
}

void AvCharAction23(AgentId agent) {
    IAvReport("AvCharAction23", agent, nullptr, 0);
}

void AvCharAction24(AgentId agent, float value) {
    const double values[] = {value};
    IAvReportF("AvCharAction24", agent, values, arrsize(values));
}

void AvCharAction25(AgentId agent, AgentId source, uint32_t value) {
    const uint32_t values[] = {source, value};
    IAvReport("AvCharAction25", agent, values, arrsize(values));
}

void AvCharAction27(AgentId agent, uint32_t slot) {
    const uint32_t values[] = {slot};
    IAvReport("AvCharAction27", agent, values, arrsize(values));
}

void AvCharEffect00(AgentId agent, uint32_t effect, uint32_t on) {
    // The on value is reported as given, not reduced to 0 or 1, so a test sees the exact word the
    // caller passed.
    const uint32_t values[] = {effect, on};
    IAvReport("AvCharEffect00", agent, values, arrsize(values));
}

void AvCharEffect01(AgentId agent) {
    IAvReport("AvCharEffect01", agent, nullptr, 0);
}

void AvCharEffect02(AgentId agent, AgentId source, float value, uint32_t reported, uint32_t kind) {
    // A double holds each 32-bit word exactly, so an agent id survives the cast: 0x20000001
    // arrives as 536870913.0 and compares equal to the integer.
    const double values[] = {(double)source, value, (double)reported, (double)kind};
    IAvReportF("AvCharEffect02", agent, values, arrsize(values));
}

void AvCharEffect04(AgentId agent, uint32_t amount) {
    const uint32_t values[] = {amount};
    IAvReport("AvCharEffect04", agent, values, arrsize(values));
}

void AvCharEffect05(AgentId agent, uint32_t kind, uint32_t amount) {
    const uint32_t values[] = {kind, amount};
    IAvReport("AvCharEffect05", agent, values, arrsize(values));
}

void AvCharEffect06(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharEffect06", agent, values, arrsize(values));
}

void AvCharEffect07(AgentId agent, AgentId source, uint32_t value) {
    const uint32_t values[] = {source, value};
    IAvReport("AvCharEffect07", agent, values, arrsize(values));
}

void AvCharEffect09(AgentId agent, AgentId source, uint32_t value) {
    const uint32_t values[] = {source, value};
    IAvReport("AvCharEffect09", agent, values, arrsize(values));
}

void AvCharEffect11(AgentId agent, AgentId source, uint32_t kind, float value, uint32_t reported,
                    uint32_t last) {
    // The kind stands at index 1 here, before the float, while AvCharEffect02 puts it last at
    // index 3. A test cannot share one layout between the two.
    const double values[] = {(double)source, (double)kind, value, (double)reported, (double)last};
    IAvReportF("AvCharEffect11", agent, values, arrsize(values));
}

void AvCharEffect12(AgentId agent, uint32_t index, float a, float b) {
    // The index leads as a double and the two floats follow, so one report holds the whole call.
    const double values[] = {(double)index, a, b};
    IAvReportF("AvCharEffect12", agent, values, arrsize(values));
}

void AvCharEffect13(AgentId agent, uint32_t index, uint32_t value) {
    const uint32_t values[] = {index, value};
    IAvReport("AvCharEffect13", agent, values, arrsize(values));
}

void AvCharEffect14(AgentId agent, uint32_t index, uint32_t value) {
    const uint32_t values[] = {index, value};
    IAvReport("AvCharEffect14", agent, values, arrsize(values));
}

void AvCharEffect15(AgentId agent, uint32_t index, float value) {
    const double values[] = {(double)index, value};
    IAvReportF("AvCharEffect15", agent, values, arrsize(values));
}

void AvCharEffect16(AgentId agent, uint32_t index, float value) {
    const double values[] = {(double)index, value};
    IAvReportF("AvCharEffect16", agent, values, arrsize(values));
}

void AvCharEffect17(AgentId agent, uint32_t flags) {
    const uint32_t values[] = {flags};
    IAvReport("AvCharEffect17", agent, values, arrsize(values));
}

void AvCharEffect18(AgentId agent, uint32_t flags) {
    const uint32_t values[] = {flags};
    IAvReport("AvCharEffect18", agent, values, arrsize(values));
}

void AvCharEffect19(AgentId agent, float value) {
    const double values[] = {value};
    IAvReportF("AvCharEffect19", agent, values, arrsize(values));
}

void AvCharAttachModel(AgentId agent, uint32_t model) {
    const uint32_t values[] = {model};
    IAvReport("AvCharAttachModel", agent, values, arrsize(values));
}

void AvCharDetachModel(AgentId agent) {
    IAvReport("AvCharDetachModel", agent, nullptr, 0);
}

void AvCharMarkDirty(AgentId agent) {
    IAvReport("AvCharMarkDirty", agent, nullptr, 0);
}

void AvCharAddGlow(AgentId agent, uint32_t glow) {
    const uint32_t values[] = {glow};
    IAvReport("AvCharAddGlow", agent, values, arrsize(values));
}

void AvCharSetColorEffect(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharSetColorEffect", agent, values, arrsize(values));
}

void AvCharSetTeamColorEffect(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharSetTeamColorEffect", agent, values, arrsize(values));
}

void AvCharSetFlagA(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharSetFlagA", agent, values, arrsize(values));
}

void AvCharSetSelectable(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharSetSelectable", agent, values, arrsize(values));
}

void AvCharSetValueB(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharSetValueB", agent, values, arrsize(values));
}

void AvCharSetState(AgentId agent, uint32_t index, float value) {
    // AvCharSetState(4, 1, 0.1f) reports agent 4 with the values 1.0 and 0.1f widened, which is
    // close to but not equal to the double 0.1.
    const double values[] = {(double)index, value};
    IAvReportF("AvCharSetState", agent, values, arrsize(values));
}

void AvCharSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    const uint32_t values[] = {primary, secondary};
    IAvReport("AvCharSetProfessions", agent, values, arrsize(values));
}

void AvCharSetScale(AgentId agent, uint32_t classId) {
    // The class id is passed on as it is; no scale is worked out from it.
    const uint32_t values[] = {classId};
    IAvReport("AvCharSetScale", agent, values, arrsize(values));
}

void AvCharSetComposite(AgentId agent) {
    IAvReport("AvCharSetComposite", agent, nullptr, 0);
}

void AvGadgetSetState(AgentId agent, const AvPoint& point, float f, uint32_t a, uint32_t b) {
    // The layout matches AvCharAction11, so only the call name tells the two reports apart.
    const double values[] = {point.x, point.y, (double)point.plane, f, (double)a, (double)b};
    IAvReportF("AvGadgetSetState", agent, values, arrsize(values));
}

void AvGadgetSetStateEx(AgentId agent, uint32_t a, uint32_t b) {
    // Both arguments are words, so this goes to the word procedure while AvGadgetSetState goes to
    // the float one. A test that watches both calls must set both procedures.
    const uint32_t values[] = {a, b};
    IAvReport("AvGadgetSetStateEx", agent, values, arrsize(values));
}

void AvCharSetNameplate(const AvPoint& point, AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
    // The agent is the second parameter but still goes into the report's agent field, not into the
    // values. A point of 1.5, -2, 3 with agent 5 and the words 6, 7, 8 reports agent 5 and 1.5,
    // -2, 3, 6, 7, 8.
    const double values[] = {point.x, point.y, (double)point.plane, (double)a, (double)b, (double)c};
    IAvReportF("AvCharSetNameplate", agent, values, arrsize(values));
}

// The path names an archive file by id: the test reads the id back.
void AvCharBookAction(AgentId agent, const char16_t path[], uint32_t mode) {
    // The values are 32-bit words and cannot carry a string, so the id stands in for the path at
    // index 0 and the mode follows at index 1.
    const uint32_t values[] = {ExtractArchiveFileId(path, nullptr), mode};
    IAvReport("AvCharBookAction", agent, values, arrsize(values));
}

void AvCharSetAttribute(AgentId agent, float a, float b) {
    const double values[] = {a, b};
    IAvReportF("AvCharSetAttribute", agent, values, arrsize(values));
}

void AvCharRefreshEffects(AgentId agent, uint32_t value) {
    const uint32_t values[] = {value};
    IAvReport("AvCharRefreshEffects", agent, values, arrsize(values));
}

void AvMannequinCreate(uint32_t slot, uint32_t a, uint32_t b, const uint32_t models[AV_MANNEQUIN_PARTS],
                       const uint32_t halves[AV_MANNEQUIN_PARTS], const uint32_t bytes[AV_MANNEQUIN_PARTS]) {
    // Room for 2 + 3 * 5 = 17 words. The first two are a and b; the rest start at zero and are
    // filled by the loop.
    uint32_t values[2 + 3 * AV_MANNEQUIN_PARTS] = {a, b};
    // The array sizes in the signature are not enforced by the language, as the parameters are
    // plain pointers, so the caller must supply at least AV_MANNEQUIN_PARTS elements in each.
    for (uint32_t i = 0; i < AV_MANNEQUIN_PARTS; ++i) {
        // The parts are grouped by kind, not by part: models take indices 2 to 6, halves 7 to 11
        // and bytes 12 to 16. Part 1 therefore lands at 3, 8 and 13.
        values[2 + i] = models[i];
        values[2 + AV_MANNEQUIN_PARTS + i] = halves[i];
        values[2 + 2 * AV_MANNEQUIN_PARTS + i] = bytes[i];
    }
    // A mannequin has no agent, so its slot takes the report's agent field. A test must tell slot
    // 5 from agent 5 by the call name.
    IAvReport("AvMannequinCreate", slot, values, arrsize(values));
}

void AvMannequinDestroy(uint32_t slot) {
    IAvReport("AvMannequinDestroy", slot, nullptr, 0);
}

void AvMannequinUpdate(uint32_t slot, const float position[3], const float direction[2]) {
    // Three position floats and then two direction floats make five values. Both parameters are
    // plain pointers, so shorter arrays would be read past their end.
    const double values[] = {position[0], position[1], position[2], direction[0], direction[1]};
    IAvReportF("AvMannequinUpdate", slot, values, arrsize(values));
}
