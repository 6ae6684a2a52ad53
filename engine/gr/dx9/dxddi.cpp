// The driver's front door: the entry of driver interface 1, the dispatcher
// of command records and the contexts by device index.

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/os/process.h"

#include <SDL.h>
#include <cstring>

namespace {

// Runs buffers of command records against one context per device index. DxDdiExecute, registered
// as the driver's interface, binds the driver to the calling thread, makes sure the device's slot
// exists and passes record after record to DxDdiDispatch. That has the record admitted and calls
// its handler through a table indexed by command type, built and checked at compile time.
// s_contexts holds null for an index without a device; creating a device fills the slot and
// destroying it empties it. When the last context goes, the thread binding goes too.
TArray<DxContext*> s_contexts;
unsigned long s_threadId;
// One copy for the whole driver, not one per device: each device creation overwrites it.
DdiCallbacks s_callbacks;

// Cuts the array back to its last live context. Empty slots in the middle stay, because a
// context's position is its device index: with devices 0 and 2, destroying 2 leaves one slot,
// while destroying 0 leaves three.
void IDropTrailingNulls() {
    uint32_t count = s_contexts.Count();
    while (count && !s_contexts[count - 1])
        --count;
    s_contexts.SetCount(count);
    if (!count) {
        s_contexts.SetCountExact(0);
        // With no context left, the next DxDdiExecute call may come from another thread and binds
        // the driver to that one.
        s_threadId = 0;
    }
}

uint32_t ICreateContext(uint32_t deviceIndex, const DdiCmdCreateDevice& cmd) {
    ASSERT(cmd.callbacks);
    // Copied by value, so the caller's structure need not outlive the command.
    memcpy(&s_callbacks, cmd.callbacks, sizeof(s_callbacks));
    // DxDdiExecute makes the slot before it dispatches; this method does not grow the array
    // itself.
    ASSERT(deviceIndex < s_contexts.Count());
    ASSERT(!s_contexts[deviceIndex]);
    DxContext* const context = new DxContext{};
    context->deviceIndex = deviceIndex;
    context->devMode = GR_MODE_HIDDEN;
    // Stored before IDxDeviceCreate runs, so IDxContextGet already answers this context while the
    // device is being made.
    s_contexts[deviceIndex] = context;
    return IDxDeviceCreate(context, cmd.adapter);
}

uint32_t IDestroyContext(uint32_t deviceIndex, DxContext* context) {
    IDxDeviceDestroy(context);
    delete context;
    // The slot must be null before IDropTrailingNulls runs, or the deleted context would still
    // count as live.
    s_contexts[deviceIndex] = nullptr;
    IDropTrailingNulls();
    return DDI_RESULT_OK;
}

// The context may be null, in which case a geoset, material or graph release has nothing to do and
// still succeeds. A texture release is passed on either way.
uint32_t IRelease(DxContext* context, const DdiCmdRelease& cmd) {
    switch (cmd.type) {
    case DDI_ID_TEXTURE:
        IDxTextureRelease(context, cmd.id);
        return DDI_RESULT_OK;
    case DDI_ID_GEOSET:
        // The geoset's data lives in a context's buffers; none without one.
        if (context)
            IDxBufferReleaseGeoset(context, cmd.id);
        return DDI_RESULT_OK;
    case DDI_ID_MATERIAL:
        // Shader objects live in a context; none without one.
        if (context)
            IDxShaderRelease(context, cmd.id);
        return DDI_RESULT_OK;
    case DDI_ID_PERF_GRAPH:
        // Graphs live in a context's overlay; none without one.
        if (context)
            IDxPerfReleaseGraph(context, cmd.id);
        return DDI_RESULT_OK;
    default:
        ASSERT_SWITCH_DEFAULT(cmd.type);
    }
}

// One admitted record on its way to its handler.
struct DxCall {
    uint32_t deviceIndex;
    DxContext* context; // null only for the commands that run without one
    const void* record;
    uint32_t type;

    // T must be the payload structure of the record's own type; the handler that names T is what
    // pairs the two. The result is a value, so a handler can keep it without holding on to the
    // record buffer.
    template <typename T>
    T Payload() const {
        return DdiReadPayload<T>(record);
    }
};

using DxHandler = uint32_t (*)(const DxCall& call);

// Outside a scene the batch goes on to IDxDrawBatch even when the device is lost or needs a reset.
uint32_t IDrawBatch(const DxCall& call) {
    DxContext* const context = call.context;
    // A batch that cannot be drawn into the open scene is dropped.
    if ((context->devLost || context->needReset) && context->inScene)
        return DDI_RESULT_OK;
    return IDxDrawBatch(context, call.record);
}

// Needs no context. DxDdiExecute has made a slot and bound the thread for this call as for any
// other; trimming the empty slots undoes both if no device exists.
uint32_t IQueryCaps(const DxCall& call) {
    const uint32_t answer = IDxQueryCaps(call.Payload<DdiCmdQueryCaps>());
    // A query made before any device leaves no trace.
    IDropTrailingNulls();
    return answer;
}

struct DxHandlerRow {
    uint32_t type;
    DxHandler handler;
};

// The handler of every command of the protocol table (grddi.h), which has
// admitted the record's size and context before. Nested batch records have
// none: the batch runs them.
constexpr DxHandlerRow DX_HANDLERS[] = {
    {DDI_CMD_CLEAR, [](const DxCall& c) { return IDxDeviceClear(c.context, c.Payload<DdiCmdClear>()); }},
    {DDI_CMD_SET_CLIP_PLANES, [](const DxCall& c) { return IDxDeviceSetClipPlanes(c.context, c.record); }},
    {DDI_CMD_DESTROY_WINDOW,
     [](const DxCall& c) {
         if (c.context->window.handle)
             IDxWindowDestroy(c.context);
         // The cast makes the lambda's deduced return type uint32_t, which it must be to convert
         // to DxHandler.
         return (uint32_t)DDI_RESULT_OK;
     }},
    {DDI_CMD_COPY_TO_TEXTURE,
     [](const DxCall& c) { return IDxDeviceCopyToTexture(c.context, c.Payload<DdiCmdCopyToTexture>()); }},
    {DDI_CMD_SET_CURSOR,
     [](const DxCall& c) { return IDxDeviceSetCursor(c.context, c.Payload<DdiCmdSetCursor>()); }},
    {DDI_CMD_DESTROY_DEVICE, [](const DxCall& c) { return IDestroyContext(c.deviceIndex, c.context); }},
    {DDI_CMD_DISABLE_CAPS,
     [](const DxCall& c) { return IDxDeviceDisableCaps(c.context, c.Payload<DdiCmdDisableCaps>()); }},
    {DDI_CMD_GET_DESCRIPTION,
     [](const DxCall& c) { return IDxGetDescription(c.context, c.Payload<DdiCmdGetDescription>()); }},
    {DDI_CMD_GET_WINDOW,
     [](const DxCall& c) { return IDxDeviceGetWindow(c.context, c.Payload<DdiCmdGetWindow>()); }},
    {DDI_CMD_SET_FOG,
     [](const DxCall& c) {
         IDxFogSet(c.context, c.Payload<DdiCmdSetFog>());
         return (uint32_t)DDI_RESULT_OK;
     }},
    {DDI_CMD_SET_FOG_HEIGHT,
     [](const DxCall& c) {
         IDxFogSetHeight(c.context, c.Payload<DdiCmdSetFogHeight>());
         return (uint32_t)DDI_RESULT_OK;
     }},
    {DDI_CMD_IME_COMMAND,
     [](const DxCall& c) { return IDxDeviceImeCommand(c.context, c.Payload<DdiCmdImeCommand>()); }},
    {DDI_CMD_CREATE_DEVICE,
     [](const DxCall& c) { return ICreateContext(c.deviceIndex, c.Payload<DdiCmdCreateDevice>()); }},
    {DDI_CMD_RESET_DEVICE, [](const DxCall& c) { return IDxDeviceReset(c.context); }},
    {DDI_CMD_DEBUG, [](const DxCall& c) { return IDxPerfShow(c.context, c.Payload<DdiCmdDebug>()); }},
    {DDI_CMD_PRESENT,
     [](const DxCall& c) { return IDxDevicePresent(c.context, c.Payload<DdiCmdPresent>()); }},
    {DDI_CMD_READ_BACK,
     [](const DxCall& c) { return IDxDeviceReadBack(c.context, c.Payload<DdiCmdReadBack>()); }},
    {DDI_CMD_APPLY_SETTINGS,
     [](const DxCall& c) {
         return IDxDeviceApplySettings(c.context, c.Payload<DdiCmdApplySettings>().settings);
     }},
    {DDI_CMD_SET_RENDER_TARGET,
     [](const DxCall& c) { return IDxDeviceSetRenderTarget(c.context, c.Payload<DdiCmdSetRenderTarget>()); }},
    {DDI_CMD_SET_VIEWPORT,
     [](const DxCall& c) { return IDxDeviceSetViewport(c.context, c.Payload<DdiCmdSetViewport>()); }},
    {DDI_CMD_DRAW_BATCH, IDrawBatch},
    {DDI_CMD_QUERY_CAPS, IQueryCaps},
    {DDI_CMD_ENUM_MODE, [](const DxCall& c) { return IDxEnumMode(c.Payload<DdiCmdEnumMode>()); }},
    {DDI_CMD_RELEASE, [](const DxCall& c) { return IRelease(c.context, c.Payload<DdiCmdRelease>()); }},
    {DDI_CMD_SET_LIGHT,
     [](const DxCall& c) {
         IDxLightSet(c.context, c.Payload<DdiCmdSetLight>());
         return (uint32_t)DDI_RESULT_OK;
     }},
    {DDI_CMD_PERF_GRAPH_SAMPLE,
     [](const DxCall& c) { return IDxPerfSample(c.context, c.Payload<DdiCmdPerfGraphSample>()); }},
    {DDI_CMD_VALIDATE_MATERIAL,
     [](const DxCall& c) {
         return IDxShaderValidate(c.context, c.Payload<DdiCmdValidateMaterial>().materialId);
     }},
    {DDI_CMD_REFERENCE_TEXTURES,
     [](const DxCall& c) {
         // Without a usable device the references are skipped and the command still succeeds.
         if (c.context->device && !c.context->devLost)
             IDxTextureReference(c.context, c.record);
         return (uint32_t)DDI_RESULT_OK;
     }},
    {DDI_CMD_UPDATE_TEXTURE_RECT,
     [](const DxCall& c) {
         // A lost device drops the texture; it is made anew when next used.
         const DdiCmdUpdateTextureRect cmd = c.Payload<DdiCmdUpdateTextureRect>();
         if (c.context->devLost)
             IDxTextureRelease(c.context, cmd.textureId);
         else
             IDxTextureUpdateRect(c.context, cmd);
         return (uint32_t)DDI_RESULT_OK;
     }},
};

// Wraps the array in a structure because a function cannot return a plain array.
struct DxHandlerIndex {
    DxHandler byType[DDI_CMDS];
};

// Types without a row keep a null handler. Two rows for one type would leave the later one in
// place unnoticed here; the count in IHandlersMatchTheProtocol catches that.
constexpr DxHandlerIndex IIndexHandlers() {
    DxHandlerIndex index = {};
    for (const DxHandlerRow& row : DX_HANDLERS)
        index.byType[row.type] = row.handler;
    return index;
}

constexpr DxHandlerIndex DX_HANDLER_INDEX = IIndexHandlers();

// Every top-level command of the protocol has exactly one handler; nothing
// else has one.
constexpr bool IHandlersMatchTheProtocol() {
    uint32_t rows[DDI_CMDS] = {};
    for (const DxHandlerRow& row : DX_HANDLERS) {
        // Checked before the type is used as a subscript into rows.
        if (row.type >= DDI_CMDS || !row.handler)
            return false;
        ++rows[row.type];
    }
    for (uint32_t type = 0; type < DDI_CMDS; ++type) {
        const DdiCommandInfo* const info = DdiGetCommandInfo(type);
        // A number the protocol table does not know has no info and counts like a nested command:
        // it must have no row.
        const bool topLevel = info && !(info->flags & DDI_CMD_FLAG_NESTED);
        if (rows[type] != (topLevel ? 1u : 0u))
            return false;
    }
    return true;
}
static_assert(IHandlersMatchTheProtocol(), "one handler per top-level command of the protocol table");

} // namespace

const DdiCallbacks& IDxCallbacks() {
    return s_callbacks;
}

// Answers null both for an index past the end of the array and for an empty slot.
DxContext* IDxContextGet(uint32_t deviceIndex) {
    return deviceIndex < s_contexts.Count() ? s_contexts[deviceIndex] : nullptr;
}

// The context is the caller's to look up and may be null; admission is told whether there is one.
// A refused record returns its answer here without reaching a handler.
uint32_t DxDdiDispatch(uint32_t deviceIndex, DxContext* context, const void* record, uint32_t bytesLeft,
                       uint32_t* consumed) {
    const uint32_t admitted = DdiAdmitRecord(record, bytesLeft, context != nullptr, consumed);
    if (admitted != DDI_RESULT_OK)
        return admitted;
    const uint32_t type = DdiReadHead(record).type;
    // Neither the range of type nor a null entry is tested here, so this relies on admission
    // letting through just the types that have a handler.
    return DX_HANDLER_INDEX.byType[type](DxCall{deviceIndex, context, record, type});
}

uint32_t DxDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records) {
    const unsigned long threadId = SDL_ThreadID();
    // 0 means unbound. The first call binds the driver to its thread, and calls from another
    // thread fail the assertion until the binding is cleared.
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT(s_threadId == threadId);

    if (s_contexts.Count() <= deviceIndex) {
        const uint32_t old = s_contexts.Count();
        s_contexts.SetCount(deviceIndex + 1);
        // New slots are set to null by hand, since lookup and trimming both read null as "no
        // device".
        for (uint32_t i = old; i <= deviceIndex; ++i)
            s_contexts[i] = nullptr;
    }

    // The value returned here is put back after the loop, so a return from inside the loop would
    // leave the caller with the changed precision.
    const uint32_t precision = OsSetFpuPrecision(0);
    const uint8_t* cursor = (const uint8_t*)records;
    uint32_t answer = DDI_RESULT_OK;
    while (bytes) {
        uint32_t consumed = 0;
        // The context is looked up anew for each record, because a create or destroy record
        // earlier in the same buffer changes it.
        answer = DxDdiDispatch(deviceIndex, IDxContextGet(deviceIndex), cursor, bytes, &consumed);
        // A lost device or a skipped record is not reported as a failure. Other answers do not
        // stop the loop either: the next record overwrites them, so the caller sees the answer of
        // the last one.
        if (answer == DDI_RESULT_DEVICE_LOST || answer == DDI_RESULT_SKIPPED)
            answer = DDI_RESULT_OK;
        // Admission keeps every step within what is left.
        cursor += consumed;
        bytes -= consumed;
    }
    OsSetFpuPrecision(precision);
    return answer;
}

// Frees the contexts piece by piece without going through IDxDeviceDestroy, so a new resource held
// by a context needs its release added here as well. The callbacks stay as they were.
void IDxDdiResetForTest() {
    for (uint32_t i = 0; i < s_contexts.Count(); ++i) {
        DxContext* const context = s_contexts[i];
        if (!context)
            continue;
        IDxShaderDestroyAll(context);
        IDxBufferDestroy(context);
        IDxFvfDestroyDeclarations(context);
        IDxTextureReleaseAll(context, true);
        IDxPerfDestroy(context);
        OsCursorDestroy(context->cursor.handle);
        for (IDxSurface* surface : {context->backBuffer, context->depth.backBuffer, context->readBack.surface,
                                    context->depth.target})
            if (surface)
                surface->Release();
        // The device goes after the shaders, buffers, textures and surfaces that were made from
        // it.
        if (context->device)
            context->device->Release();
        delete context;
    }
    s_contexts.SetCountExact(0);
    // The deleted contexts' windows no longer count as shown.
    IDxWindowAddVisible(-(int32_t)IDxWindowVisibleCount());
    s_threadId = 0;
}

// Interface 1 is this driver.
static const bool s_registered = (GrDdiSetInterface(DDI_INTERFACE_DX9, DxDdiExecute), true);
