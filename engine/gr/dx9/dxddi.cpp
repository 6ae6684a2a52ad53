// The driver's front door: the entry of driver interface 1, the dispatcher
// of command records and the contexts by device index.

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/grdevice.h"

#include "base/os/err.h"
#include "base/os/process.h"
#include "base/rtl/log.h"

#include <SDL.h>
#include <cstring>

namespace {

TArray<DxContext*> s_contexts;
unsigned long s_threadId;
DdiCallbacks s_callbacks;
// Commands this driver does not carry out yet: one log line per type.
bool s_loggedUnsupported[DDI_CMDS];

uint32_t IUnsupported (uint32_t type) {
    if (!s_loggedUnsupported[type]) {
        s_loggedUnsupported[type] = true;
        LogPrintA(2, "Graphics driver: command %u is not supported", type);
    }
    return DDI_RESULT_FAILED;
}

void IDropTrailingNulls () {
    uint32_t count = s_contexts.Count();
    while (count && !s_contexts[count - 1])
        --count;
    s_contexts.SetCount(count);
    if (!count) {
        s_contexts.SetCountExact(0);
        s_threadId = 0;
    }
}

uint32_t ICreateContext (uint32_t deviceIndex, const DdiCmdCreateDevice& cmd) {
    ASSERT(cmd.callbacks);
    memcpy(&s_callbacks, cmd.callbacks, sizeof(s_callbacks));
    ASSERT(deviceIndex < s_contexts.Count());
    ASSERT(!s_contexts[deviceIndex]);
    DxContext* const context = new DxContext{};
    context->deviceIndex = deviceIndex;
    context->devMode = GR_MODE_HIDDEN;
    s_contexts[deviceIndex] = context;
    return IDxDeviceCreate(context, cmd.adapter);
}

uint32_t IDestroyContext (uint32_t deviceIndex, DxContext* context) {
    IDxDeviceDestroy(context);
    delete context;
    s_contexts[deviceIndex] = nullptr;
    IDropTrailingNulls();
    return DDI_RESULT_OK;
}

uint32_t IRelease (const DdiCmdRelease& cmd) {
    switch (cmd.type) {
    case DDI_ID_GEOSET:
    case DDI_ID_PERF_GRAPH:
    case DDI_ID_MATERIAL:
    case DDI_ID_TEXTURE:
        // No driver object of these types is built yet: nothing to free.
        return DDI_RESULT_OK;
    default:
        ASSERT_SWITCH_DEFAULT(cmd.type);
    }
}

// A command that needs the context: assertion and answer 4 without one.
#define DX_NEED_CONTEXT()                          \
    do {                                           \
        if (!context) {                            \
            ASSERTMSG(false, "context");           \
            return DDI_RESULT_NO_DEVICE;           \
        }                                          \
    } while (0)

} // namespace

const DdiCallbacks& IDxCallbacks () {
    return s_callbacks;
}

DxContext* IDxContextGet (uint32_t deviceIndex) {
    return deviceIndex < s_contexts.Count() ? s_contexts[deviceIndex] : nullptr;
}

uint32_t DxDdiDispatch (uint32_t deviceIndex, DxContext* context, const void* record, uint32_t* consumed) {
    const DdiCmdHead head = DdiReadHead(record);
    *consumed = head.bytes;
    switch (head.type) {
    case DDI_CMD_CLEAR:
        DX_NEED_CONTEXT();
        return IDxDeviceClear(context, DdiReadPayload<DdiCmdClear>(record));
    case DDI_CMD_SET_CLIP_PLANES:
        DX_NEED_CONTEXT();
        return IDxDeviceSetClipPlanes(context, record);
    case DDI_CMD_DESTROY_WINDOW:
        DX_NEED_CONTEXT();
        if (context->devWindow)
            IDxWindowDestroy(context);
        return DDI_RESULT_OK;
    case DDI_CMD_COPY_TO_TEXTURE:
        DX_NEED_CONTEXT();
        return IDxDeviceCopyToTexture(context, DdiReadPayload<DdiCmdCopyToTexture>(record));
    case DDI_CMD_DESTROY_DEVICE:
        DX_NEED_CONTEXT();
        return IDestroyContext(deviceIndex, context);
    case DDI_CMD_DISABLE_CAPS:
        DX_NEED_CONTEXT();
        return IDxDeviceDisableCaps(context, DdiReadPayload<DdiCmdDisableCaps>(record));
    case DDI_CMD_GET_DESCRIPTION:
        DX_NEED_CONTEXT();
        return IDxGetDescription(context, DdiReadPayload<DdiCmdGetDescription>(record));
    case DDI_CMD_GET_WINDOW:
        return IDxDeviceGetWindow(context, DdiReadPayload<DdiCmdGetWindow>(record));
    case DDI_CMD_IME_COMMAND:
        DX_NEED_CONTEXT();
        return IDxDeviceImeCommand(context, DdiReadPayload<DdiCmdImeCommand>(record));
    case DDI_CMD_CREATE_DEVICE:
        return ICreateContext(deviceIndex, DdiReadPayload<DdiCmdCreateDevice>(record));
    case DDI_CMD_RESET_DEVICE:
        DX_NEED_CONTEXT();
        return IDxDeviceReset(context);
    case DDI_CMD_PRESENT:
        DX_NEED_CONTEXT();
        return IDxDevicePresent(context, DdiReadPayload<DdiCmdPresent>(record));
    case DDI_CMD_READ_BACK:
        DX_NEED_CONTEXT();
        return IDxDeviceReadBack(context, DdiReadPayload<DdiCmdReadBack>(record));
    case DDI_CMD_APPLY_SETTINGS:
        DX_NEED_CONTEXT();
        return IDxDeviceApplySettings(context, DdiReadPayload<DdiCmdApplySettings>(record).settings);
    case DDI_CMD_SET_RENDER_TARGET:
        DX_NEED_CONTEXT();
        return IDxDeviceSetRenderTarget(context, DdiReadPayload<DdiCmdSetRenderTarget>(record));
    case DDI_CMD_SET_VIEWPORT:
        DX_NEED_CONTEXT();
        return IDxDeviceSetViewport(context, DdiReadPayload<DdiCmdSetViewport>(record));
    case DDI_CMD_DRAW_BATCH: {
        *consumed = DdiReadPayload<DdiCmdDrawBatch>(record).batchBytes;
        DX_NEED_CONTEXT();
        // A batch that cannot be drawn into the open scene is dropped.
        if ((context->devLost || context->needReset) && context->inScene)
            return DDI_RESULT_OK;
        return IUnsupported(head.type);
    }
    case DDI_CMD_BATCH_TEXTURES:
    case DDI_CMD_DRAW_DYNASET:
    case DDI_CMD_DRAW_GEOSET:
        FATAL("Encountered draw command outside of draw batch");
    case DDI_CMD_QUERY_CAPS: {
        const uint32_t answer = IDxQueryCaps(DdiReadPayload<DdiCmdQueryCaps>(record));
        // A query made before any device leaves no trace.
        IDropTrailingNulls();
        return answer;
    }
    case DDI_CMD_ENUM_MODE:
        return IDxEnumMode(DdiReadPayload<DdiCmdEnumMode>(record));
    case DDI_CMD_RELEASE:
        return IRelease(DdiReadPayload<DdiCmdRelease>(record));
    case DDI_CMD_SET_CURSOR:
        DX_NEED_CONTEXT();
        return IDxDeviceSetCursor(context, DdiReadPayload<DdiCmdSetCursor>(record));
    case DDI_CMD_SET_FOG:
    case DDI_CMD_SET_FOG_HEIGHT:
    case DDI_CMD_DEBUG:
    case DDI_CMD_SET_LIGHT:
    case DDI_CMD_PERF_GRAPH_SAMPLE:
    case DDI_CMD_VALIDATE_MATERIAL:
    case DDI_CMD_REFERENCE_TEXTURES:
    case DDI_CMD_UPDATE_TEXTURE_RECT:
        return IUnsupported(head.type);
    default:
        // 19, 25 at top level, 31 and anything past the last command.
        return DDI_RESULT_UNKNOWN_COMMAND;
    }
}

uint32_t DxDdiExecute (uint32_t deviceIndex, uint32_t bytes, const void* records) {
    const unsigned long threadId = SDL_ThreadID();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT(s_threadId == threadId);

    if (s_contexts.Count() <= deviceIndex) {
        const uint32_t old = s_contexts.Count();
        s_contexts.SetCount(deviceIndex + 1);
        for (uint32_t i = old; i <= deviceIndex; ++i)
            s_contexts[i] = nullptr;
    }

    const uint32_t precision = OsSetFpuPrecision(0);
    const uint8_t* cursor = (const uint8_t*)records;
    uint32_t answer = DDI_RESULT_OK;
    while (bytes) {
        uint32_t consumed = 0;
        answer = DxDdiDispatch(deviceIndex, IDxContextGet(deviceIndex), cursor, &consumed);
        if (answer == DDI_RESULT_DEVICE_LOST || answer == DDI_RESULT_SKIPPED)
            answer = DDI_RESULT_OK;
        // A record shorter than its head would never advance.
        ASSERT(consumed >= DDI_CMD_HEAD_BYTES);
        cursor += consumed;
        bytes -= consumed < bytes ? consumed : bytes;
    }
    OsSetFpuPrecision(precision);
    return answer;
}

void IDxDdiResetForTest () {
    for (uint32_t i = 0; i < s_contexts.Count(); ++i) {
        DxContext* const context = s_contexts[i];
        if (!context)
            continue;
        for (IDxSurface* surface : {context->backBuffer, context->backBufferDepth, context->readBackSurface, context->rtDepth})
            if (surface)
                surface->Release();
        if (context->device)
            context->device->Release();
        delete context;
    }
    s_contexts.SetCountExact(0);
    // The deleted contexts' windows no longer count as shown.
    IDxWindowAddVisible(-(int32_t)IDxWindowVisibleCount());
    s_threadId = 0;
    memset(s_loggedUnsupported, 0, sizeof(s_loggedUnsupported));
}

// Interface 1 is this driver.
static const bool s_registered = (GrDdiSetInterface(DDI_INTERFACE_DX9, DxDdiExecute), true);
