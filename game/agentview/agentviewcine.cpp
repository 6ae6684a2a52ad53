// The stand-in of the character views' cinematic calls: it shows nothing,
// answers the positions and heights a test gives it, and tells the test what
// it was asked.
#include "game/agentview/agentviewcine.h"
#include "game/agentview/agentviewint.h"
#include "game/agentview/agentviewseam.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/memprim.h"

namespace {

// Keeps a small table of positions and model heights by agent, which the tests fill and the
// cinematic queries read. An agent has a view here only while it has an entry in the table. The
// play, fade, deformer and lip-sync calls neither read nor change it; they only report their
// arguments.
struct IAvCineView {
    AgentId agent;
    Coord3f position;
    float modelValue;
};
// Shared by the whole program and kept until IAvClearCineViews, so entries set by one test remain
// for the next unless it clears them.
TArray<IAvCineView> s_views;

// Scans from the front and returns a pointer into the array, or null when the agent has no entry.
// Use the pointer before the array is changed again.
IAvCineView* IFindView(AgentId agent) {
    for (IAvCineView& view : s_views)
        if (view.agent == agent)
            return &view;
    return nullptr;
}

} // namespace

void IAvSetCineView(AgentId agent, const Coord3f& position, float modelValue) {
    IAvCineView* view = IFindView(agent);
    // Adding only when the search fails keeps one entry per agent; a second call for the same
    // agent overwrites the first. The new entry's address is taken after the add, through the
    // index it returns.
    if (!view)
        view = &s_views[s_views.Add({agent, {}, 0.0f})];
    view->position = position;
    view->modelValue = modelValue;
}

void IAvClearCineViews() {
    s_views.Clear();
}

bool AvGetPosition(Coord3f* out, AgentId agent) {
    const IAvCineView* const view = IFindView(agent);
    if (!view)
        return false;
    *out = view->position;
    return true;
}

float AvGetModelValue(AgentId agent) {
    const IAvCineView* const view = IFindView(agent);
    // A result of 0 can also be a stored height of 0; AvGetPosition tells whether the agent has a
    // view.
    return view ? view->modelValue : 0.0f;
}

void AvCharCinePlaySequence(AgentId agent, uint32_t sequence, uint32_t loop, uint32_t offset) {
    const uint32_t values[] = {sequence, loop, offset};
    IAvReport("AvCharCinePlaySequence", agent, values, arrsize(values));
}

void AvCharCinePlayAnimation(AgentId agent) {
    IAvReport("AvCharCinePlayAnimation", agent, nullptr, 0);
}

void AvCharCinePlayAction(AgentId agent, uint32_t flag) {
    // The parameter itself serves as an array of one word, valid only during the report.
    IAvReport("AvCharCinePlayAction", agent, &flag, 1);
}

void AvCharCineFadeOpacity(AgentId agent, float opacity, uint32_t ms) {
    const double values[] = {opacity, (double)ms};
    IAvReportF("AvCharCineFadeOpacity", agent, values, arrsize(values));
}

void AvCharPlayDeformer(AgentId agent, uint32_t deformer, uint32_t loop) {
    const uint32_t values[] = {deformer, loop};
    IAvReport("AvCharPlayDeformer", agent, values, arrsize(values));
}

void AvCharStopDeformer(AgentId agent, uint32_t deformer) {
    IAvReport("AvCharStopDeformer", agent, &deformer, 1);
}

void AvCharSetDeformerTime(AgentId agent, uint32_t deformer, float time) {
    const double values[] = {(double)deformer, time};
    IAvReportF("AvCharSetDeformerTime", agent, values, arrsize(values));
}

void AvCharLipSyncStart(AgentId agent, HSound sound) {
    // The handle is the test's to compare only as present or not.
    const uint32_t values[] = {sound ? 1u : 0u};
    IAvReport("AvCharLipSyncStart", agent, values, arrsize(values));
}

void AvCharLipSyncStop(AgentId agent) {
    IAvReport("AvCharLipSyncStop", agent, nullptr, 0);
}
