// The performance overlay's commands: shown or hidden by the layer's debug
// display, fed one sample per graph and frame. Graphs are not drawn yet: a
// sample is taken and answered, so that the layer sees its frame succeed.

#include "engine/gr/dx9/dxint.h"

#include "base/os/err.h"

uint32_t IDxPerfShow(DxContext* context, const DdiCmdDebug& cmd) {
    ASSERT(context->device);
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    if (cmd.overlayOn && !context->perfOverlay)
        context->perfOverlay = new DxPerfOverlay{};
    if (context->perfOverlay)
        context->perfOverlay->visible = cmd.overlayOn != 0;
    return DDI_RESULT_OK;
}

uint32_t IDxPerfSample(DxContext* context, const DdiCmdPerfGraphSample& cmd) {
    (void)context;
    (void)cmd;
    // The layer samples every frame whether or not the overlay is shown:
    // a sample is never a failure.
    return DDI_RESULT_OK;
}

void IDxPerfDestroy(DxContext* context) {
    delete context->perfOverlay;
    context->perfOverlay = nullptr;
}
