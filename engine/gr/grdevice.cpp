// The graphics device: command queues, submission, settings, fog, frames.

#include "engine/gr/grdevice.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grdebugint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmaterialint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexcubeint.h"
#include "engine/gr/grtexobjint.h"
#include "engine/gr/grtextureint.h"
#include "engine/gr/img/imgblt.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

namespace {

// GrDeviceCreate passes this key to HandleCreate and IGet passes it to HandleGet, so both must use
// the same one.
constexpr uint32_t DEVICE_KEY = HandleMakeKey("grdv");

// Set before the program starts, never changed after.
const GrDeviceTextHooks* s_textHooks = nullptr;

void IGrDeviceTextEndFrame() {
    if (s_textHooks)
        s_textHooks->endFrame();
}

// EndFrame passes 0 once a frame; the destructor passes 1 when the last device goes.
void IGrDeviceTextAgeRamps(uint32_t all) {
    if (s_textHooks)
        s_textHooks->ageRamps(all);
}
constexpr uint32_t QUEUE_CHUNK = 65536;
constexpr uint32_t FOG_CHUNK = 12;
// Counted in floats: room for 16 constants of four floats each.
constexpr uint32_t CONSTANTS_CHUNK = 16 * 4;
constexpr int32_t SHADER_LEVEL_DEFAULT = 3;
// Frames of this length or longer bypass the smoothing in EndFrame.
constexpr float HITCH_SECONDS = 0.25f;
// Used twice in EndFrame: as the weight of a new frame time in the running average, and as the
// share of the carried time paid back per frame.
constexpr float SMOOTHING = 0.125f;

// The settings bit each metric raises when it changes in the current mode;
// the metrics the driver reports raise none.
constexpr uint32_t METRIC_DIRTY[GR_METRICS] = {
    GR_SETTING_COLOR_BITS,
    GR_SETTING_METRIC_1,
    GR_SETTING_TRIPLE_BUFFER,
    GR_SETTING_FRAME_RATE,
    GR_SETTING_GAMMA,
    GR_SETTING_ANTIALIAS,
    GR_SETTING_WINDOW_POS,
    GR_SETTING_WINDOW_POS,
    GR_SETTING_REFRESH,
    GR_SETTING_SHADER_LEVEL,
    GR_SETTING_SIZE,
    GR_SETTING_SIZE,
    GR_SETTING_TEXTURE_FILTER,
    GR_SETTING_TEXTURE_DETAIL,
    GR_SETTING_SHADER_OPTION,
    GR_SETTING_REFRESH,
    GR_SETTING_BORDERLESS | GR_SETTING_SIZE | GR_SETTING_WINDOW_POS,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

// The settings that make up the display mode: the mode itself (whose switch
// marks every setting), its size, colours, refresh rate, buffering,
// multisampling and window style.
constexpr uint32_t SETTINGS_DISPLAY_MODE = GR_SETTING_COLOR_BITS | GR_SETTING_TRIPLE_BUFFER |
                                           GR_SETTING_ANTIALIAS | GR_SETTING_REFRESH | GR_SETTING_SIZE |
                                           GR_SETTING_BORDERLESS;

// One level of the fog stack. The first three fields go to the driver through QueueFog, the two
// heights through QueueFogHeight, so a change of the whole entry needs both commands.
struct GrFog {
    uint32_t color;
    float start;
    float end;
    float heightHigh;
    float heightLow;
};

// Never empty: the base entry cannot be popped.
class CIGrFogStack {
public:
    // The base entry is zero-initialised, so Top has something to return before any fog is set.
    CIGrFogStack() : m_entries(FOG_CHUNK) { Push(GrFog{}); }

    // The reference points into the array, which a Push may move; take it again after pushing.
    GrFog& Top() { return m_entries[m_count - 1]; }
    void Push(const GrFog& fog) {
        m_entries.Add(fog);
        ++m_count;
    }
    // The count drops before the second check, so popping the base entry (count 1 to 0) asserts
    // there. The first check catches a count that is already 0, before the decrement can wrap.
    void Pop() {
        ASSERT(this->m_count);
        m_entries.Shrink(--m_count);
        ASSERT(m_count);
    }

private:
    TArray<GrFog> m_entries;
    uint32_t m_count = 0;
};

GrFileTimeProc s_fileTimeProc;
GrMsProc s_msProc;

// The cast makes the whole product 64-bit. Bits are turned into bytes per row before the height is
// applied, which matches the tight pitch of ReadBackBlit: 24 bits at 3 x 2 gives 72 / 8 = 9 bytes
// a row, 18 in all.
uint64_t ImageBytes(uint32_t format, const DdiDims& dims) {
    return (uint64_t)ImgFmtGetBitsPerPixel(format) * dims.width / 8 * dims.height;
}

// What the driver's call of ReadBackBlit did during a capture's submission
// (the driver calls it on this thread, at most once).
struct ReadBackState {
    bool called;
    bool copied;
};
// At file scope because the callback's parameters carry no context pointer. GrDeviceCaptureImage
// clears it before submitting and reads it afterwards.
ReadBackState s_readBack;

// The driver's read-back converts the smaller of the two rectangles into the
// asked-for format; a frame that the blitters cannot convert (a paletted
// destination) leaves the destination zeroed.
void ReadBackBlit(void* destBits, uint32_t destFormat, const DdiDims* destDims, const void* sourceBits,
                  uint32_t sourceFormat, const DdiDims* sourceDims, uint32_t sourcePitch) {
    // Set before anything can fail, so GrDeviceCaptureImage knows that this function has already
    // dealt with the destination, even if only by zeroing it.
    s_readBack.called = true;
    // Destination rows are packed without padding: 32 bits at width 640 gives 2560 bytes. The
    // source uses the pitch the driver gives.
    const uint32_t destPitch = ImgFmtGetBitsPerPixel(destFormat) * destDims->width / 8;
    const uint32_t width = destDims->width < sourceDims->width ? destDims->width : sourceDims->width;
    const uint32_t height = destDims->height < sourceDims->height ? destDims->height : sourceDims->height;
    // Equal formats need no conversion, but the rows are still copied one by one because the two
    // pitches can differ. Null source bits fall through to the zeroing at the end.
    if (sourceBits && sourceFormat == destFormat) {
        const uint32_t rowBytes = ImgFmtGetBitsPerPixel(destFormat) * width / 8;
        for (uint32_t row = 0; row < height; ++row)
            memcpy((uint8_t*)destBits + (size_t)row * destPitch,
                   (const uint8_t*)sourceBits + (size_t)row * sourcePitch, rowBytes);
        s_readBack.copied = true;
        return;
    }
    // Converted straight from the driver's memory: a capture in the format
    // its file takes needs no frame-sized copy of its own.
    void* const dest[] = {destBits};
    const void* const source[] = {sourceBits};
    const uint32_t destPitches[] = {destPitch};
    const uint32_t sourcePitches[] = {sourcePitch};
    // An empty rectangle or null source never reaches the blitter. When this condition fails,
    // copied stays false and the capture reports failure.
    if (sourceBits && width && height &&
        ImgBlt(dest, nullptr, destFormat, destPitches, source, nullptr, sourceFormat, sourcePitches,
               Coord2u{width, height}, 1, 0, nullptr)) {
        s_readBack.copied = true;
        return;
    }
    // Clears the full destination size, not just the overlap of the two rectangles.
    memset(destBits, 0, (size_t)ImageBytes(destFormat, *destDims));
}

// The one place where records are handed to a driver. An interface without an entry point gives
// DDI_RESULT_NO_SYSTEM, so callers that compare with DDI_RESULT_OK treat a missing driver like a
// refused command.
uint32_t Execute(uint32_t interfaceId, uint32_t deviceId, uint32_t bytes, const void* records) {
    switch (interfaceId) {
    case DDI_INTERFACE_DX9:
    case DDI_INTERFACE_NULL:
        break;
    default:
        ASSERT_SWITCH_DEFAULT(interfaceId);
    }
    const DdiExecuteProc proc = GrDdiGetInterface(interfaceId);
    if (!proc) {
        LogPrintA(2, "Graphics: driver interface %u is not available", interfaceId);
        return DDI_RESULT_NO_SYSTEM;
    }
    return proc(deviceId, bytes, records);
}

// A record built in place and handed to an interface directly.
template <typename T>
uint32_t ExecuteDirect(uint32_t interfaceId, uint32_t deviceId, uint32_t type, const T& payload) {
    // The record lives on the stack for the length of the call and bypasses the device queues:
    // commands queued earlier are not sent ahead of it.
    alignas(8) uint8_t record[DdiRecordBytes<T>()];
    DdiWriteHead(record, sizeof(record), type);
    DdiWritePayload(record, payload);
    return Execute(interfaceId, deviceId, sizeof(record), record);
}

// For commands without a payload, where the record is just its head.
uint32_t ExecuteDirectHead(uint32_t interfaceId, uint32_t deviceId, uint32_t type) {
    alignas(8) uint8_t record[DDI_CMD_HEAD_BYTES];
    DdiWriteHead(record, sizeof(record), type);
    return Execute(interfaceId, deviceId, sizeof(record), record);
}

} // namespace

// ---------------------------------------------------------------------------
// The device record

class CIGrDevice : public CIGrIdObject {
public:
    explicit CIGrDevice(uint32_t interfaceId);
    ~CIGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    void* AllocCommand(uint32_t queue, uint32_t bytes);
    template <typename T>
    void Queue(uint32_t queue, uint32_t type, const T& payload) {
        void* const record = AllocCommand(queue, DdiRecordBytes<T>());
        DdiWriteHead(record, DdiRecordBytes<T>(), type);
        DdiWritePayload(record, payload);
    }
    // The record size is the head alone, the smallest size AllocCommand accepts.
    void QueueHead(uint32_t queue, uint32_t type) {
        DdiWriteHead(AllocCommand(queue, DDI_CMD_HEAD_BYTES), DDI_CMD_HEAD_BYTES, type);
    }

    bool Submit();
    bool SendPendingSettings();
    // Moves a held texture reference (cursor, render target) to texture.
    static void Hold(CIGrTexture** held, CIGrTexture* texture);
    void BeginSubFrame();
    bool EndSubFrame();
    void SetCursor(CIGrTexture* texture, const int32_t hotSpot[2]);
    void SendPendingCursor();
    void EndFrame();
    void QueueFog();
    void QueueFogHeight();
    void SetMetric(uint32_t mode, uint32_t metric, int32_t value, bool markDirty);
    int32_t GetMetric(uint32_t mode, uint32_t metric) const;
    // The getters call this first, giving the driver the chance to write the mode and metrics back
    // through its callbacks. Inside a frame nothing is sent, since that would submit a partly
    // queued frame.
    void SendSettingsOutsideFrame() {
        if (!m_inFrame)
            SendPendingSettings();
    }

    // Null in debug modes 0 and 1, which is why the mode number is kept separately.
    CIGrDebug* m_debug = nullptr;
    uint32_t m_debugMode = 0;
    // Raised by DdiDeviceNotifyLost, copied into the next present command and cleared there, so it
    // affects one frame.
    int32_t m_skipPresent = 0;
    CIGrFogStack m_fogStack;
    // Stays 1 from the first BeginSubFrame until EndFrame, across any number of sub-frames. The
    // fog, viewport and clip plane commands carry it to the driver.
    int32_t m_inFrame = 0;
    // Set while drawing is being gathered for one submission; EndSubFrame clears it.
    int32_t m_inSubFrame = 0;
    uint32_t m_interfaceId;
    TArray<float> m_constants; // 4 floats per constant index
    int32_t m_metrics[GR_MODES][GR_METRICS] = {};
    // One bit per metric, telling a metric set to 0 from one never set. GR_METRICS must not exceed
    // 32 for the shifts to work.
    uint32_t m_metricSet[GR_MODES] = {};
    // GR_MODES stands for no mode chosen yet; check for it before indexing m_metrics.
    uint32_t m_mode = GR_MODES;
    void* m_parentWindow = nullptr;
    // Raw record bytes, laid end to end and submitted in index order.
    TArray<uint8_t> m_queues[GR_QUEUES];
    // The queue Submit is handing over, or GR_QUEUES when no submission is running.
    uint32_t m_queueFlushing = GR_QUEUES;
    CIGrTexture* m_cursor = nullptr;
    // A cursor image set inside a sub-frame, sent as the sub-frame closes.
    CIGrTexture* m_pendingCursor = nullptr;
    int32_t m_pendingHotSpot[2] = {};
    // The reference keeps the target alive for as long as it is set on the device.
    CIGrTexture* m_renderTarget = nullptr;
    // Raised by GrDeviceReset and by DdiDeviceNotifyLost. One reset may raise it more than once,
    // so compare values for a change and do not count resets with it.
    uint32_t m_resetCount = 0;
    // Owned UTF-8 text; null until a title is set, and the driver is then told "Untitled".
    char* m_title = nullptr;
    // Starts with every bit set, so the first settings command covers everything.
    uint32_t m_dirtySettings = GR_SETTINGS_ALL;
    uint64_t m_lastFrameTime = 0;
    CIGrPerfGraph* m_frameTimeGraph = nullptr;
};

namespace {

// What a null device handle resolves to. It is a plain pointer without a reference, so the
// destructor has to clear it.
CIGrDevice* s_defaultDevice;
// Counts constructed devices, including one the driver then refuses, until it is deleted.
uint32_t s_deviceCount;
void (*s_modeListener)();
// 0 until GrDeviceSelectInterface has made its choice.
uint32_t s_interfaceId;
// Seconds, shared by every device's graph like the carry below.
float s_smoothedFrameTime = 0.03f;
// Real time not yet shown by the smoothed series, in seconds; negative when the series has run
// ahead.
float s_frameTimeCarry;

// A null handle means the default device. Asserts when there is none, so callers need no null
// check of their own.
CIGrDevice* IGet(HGrDevice device) {
    CIGrDevice* const ptr =
        device ? static_cast<CIGrDevice*>(HandleGet((HHandle)device, DEVICE_KEY)) : s_defaultDevice;
    ASSERT(ptr);
    return ptr;
}

// For the ids the driver and the other parts of the layer use. The cast relies on ids of type
// DDI_ID_DEVICE being given to CIGrDevice objects alone.
CIGrDevice* IGetById(uint32_t deviceId) {
    return static_cast<CIGrDevice*>(IGrIdGetObject(DDI_ID_DEVICE, deviceId));
}

} // namespace

CIGrDevice::CIGrDevice(uint32_t interfaceId)
    : CIGrIdObject(DDI_ID_DEVICE), m_interfaceId(interfaceId),
      m_constants(CONSTANTS_CHUNK), m_queues{TArray<uint8_t>(QUEUE_CHUNK), TArray<uint8_t>(QUEUE_CHUNK),
                                             TArray<uint8_t>(QUEUE_CHUNK)} {
    ++s_deviceCount;
    // Every mode starts with a shader level that counts as set, so reading it gives 3 and not the
    // 0 of an unset metric.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_SHADER_LEVEL] = SHADER_LEVEL_DEFAULT;
        m_metricSet[mode] |= 1u << GR_METRIC_SHADER_LEVEL;
    }
    // Stamped now, so the first frame's time is not measured from the epoch.
    m_lastFrameTime = IGrGetFileTime();
    static const char16_t* const s_series[] = {u"Time", u"Smooth time"};
    static const uint32_t s_colors[] = {0xFF4040FFu, 0xFFFFFF00u};
    static const float s_range[2] = {0.0f, 100.0f};
    // The two series must stay in the order in which EndFrame fills its samples: raw time, then
    // smoothed time.
    m_frameTimeGraph = IGrPerfGraphCreate(u"Frame Time (ms)", 2, s_series, s_colors, s_range, 0, nullptr);
}

// The order matters: the destroy command is submitted while the device still has its id, and the
// textures, debug materials and title are let go after the driver has had its last submission.
CIGrDevice::~CIGrDevice() {
    // Batches still queued are never drawn.
    IGrModelReleaseRenderQueue(GetId());
    IGrDeviceTextEndFrame();
    // Queued behind whatever drawing commands remain, so those are handed over before the device
    // goes.
    QueueHead(GR_QUEUE_DRAW, DDI_CMD_DESTROY_DEVICE);
    Submit();
    IGrIdFreeDeviceRows(GetId());
    Hold(&m_cursor, nullptr);
    Hold(&m_pendingCursor, nullptr);
    Hold(&m_renderTarget, nullptr);
    IGrDebugRelease(m_debug);
    MemFree(m_title);
    IGrPerfGraphRelease(m_frameTimeGraph);
    // No other device takes over as default; IGrDeviceGetDefaultId then returns DDI_INVALID_ID
    // until one is created or chosen.
    if (s_defaultDevice == this)
        s_defaultDevice = nullptr;
    // The frustums and text ramps are shared between devices, so they go with the last one.
    if (!--s_deviceCount) {
        IGrTransformReleaseFrustums();
        IGrDeviceTextAgeRamps(1);
    }
}

// Returns room for one record at the end of a queue. The pointer holds until the next allocation,
// which may move the array, so fill the record at once. When the last queue is being handed over,
// the redirect wraps to queue 0, which has already been sent; such a record waits for the next
// submission.
void* CIGrDevice::AllocCommand(uint32_t queue, uint32_t bytes) {
    const uint32_t type = queue;
    ASSERT(type < GR_QUEUES);
    ASSERT(bytes >= DDI_CMD_HEAD_BYTES && bytes % 4 == 0);
    // A driver callback queuing into the queue being handed over writes into
    // the next one instead: the one being handed over is emptied afterwards.
    if (queue == m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    TArray<uint8_t>& records = m_queues[queue];
    const uint32_t offset = records.Count();
    records.SetCount(offset + bytes);
    // Taken after SetCount, because growing may move the records.
    uint8_t* const record = records.Data() + offset;
    // A record starts with its length in bytes: after records of 8 and 12 bytes the next one
    // starts at offset 20.
    memcpy(record, &bytes, sizeof(bytes));
    return record;
}

// Sends every non-empty queue in index order and empties it. Returns false if any queue was
// refused, but still goes on with the others.
bool CIGrDevice::Submit() {
    // Driver callbacks may queue commands during a submission but must not submit themselves.
    ASSERT(m_queueFlushing == GR_QUEUES);
    // Runs before the loop, so that anything queued by this call or the next goes out with this
    // submission.
    IGrIdFlushTextureRefs(GetId());
    IGrTextureFlushDirty();
    bool succeeded = true;
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        // Tells AllocCommand which queue to avoid while the driver may be calling back.
        m_queueFlushing = queue;
        TArray<uint8_t>& records = m_queues[queue];
        if (!records.Count())
            continue;
        // A refused release or texture queue fails the submission however
        // the drawing queue after it is answered.
        if (Execute(m_interfaceId, GetId(), records.Count(), records.Data()) != DDI_RESULT_OK)
            succeeded = false;
        // Refused records are dropped as well, so a failed submission is not repeated by the next
        // one. SendPendingSettings gets its retry by keeping its bits, not its record.
        records.SetCount(0);
    }
    m_queueFlushing = GR_QUEUES;
    IGrIdClearTextureRefs(GetId());
    return succeeded;
}

// The new reference is taken before the old one is dropped, so passing the texture already held
// cannot free it in between. Null just releases.
void CIGrDevice::Hold(CIGrTexture** held, CIGrTexture* texture) {
    if (texture)
        IGrTextureAddRef(texture);
    if (*held)
        IGrTextureRelease(*held);
    *held = texture;
}

// Returns true when nothing is pending. It submits all queues, so drawing queued earlier goes out
// with the settings.
bool CIGrDevice::SendPendingSettings() {
    if (!m_dirtySettings)
        return true;
    Queue(GR_QUEUE_DRAW, DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{m_dirtySettings});
    // A refused settings command keeps every bit pending for the next try.
    if (!Submit())
        return false;
    // Read after the submission, so bits that driver callbacks raised during it are cleared along
    // with the rest.
    const uint32_t sent = m_dirtySettings;
    // Cleared before the listener runs: a getter the listener calls finds nothing to send again,
    // and any setting it changes stays pending.
    m_dirtySettings = 0;
    // A listener hears of the default device only. A change of fog alone does not reach it,
    // whereas a mode switch marks every bit and does.
    if ((sent & SETTINGS_DISPLAY_MODE) && this == s_defaultDevice && s_modeListener)
        s_modeListener();
    return true;
}

// Called before drawing is queued, and repeated calls within a sub-frame do nothing more. Settings
// changed after the first call are left for a later send.
void CIGrDevice::BeginSubFrame() {
    m_inFrame = 1;
    if (m_inSubFrame)
        return;
    // Must come while the sub-frame is still closed, as it submits. The result is not used: after
    // a refusal the sub-frame opens anyway and the bits stay pending.
    SendPendingSettings();
    m_inSubFrame = 1;
}

// Submits the gathered drawing but leaves the frame open; m_inFrame stays set until EndFrame.
bool CIGrDevice::EndSubFrame() {
    const bool succeeded = Submit();
    // The driver has drawn the batches: their models may change again.
    IGrModelReleaseRenderQueue(GetId());
    // The driver's light slots are not trusted past a submission.
    IGrLightResetSlots();
    // Cleared before the pending cursor is sent, because that makes submissions of its own.
    m_inSubFrame = 0;
    SendPendingCursor();
    return succeeded;
}

// Settings and queued drawing go out first, so completing the image cannot fall into the middle of
// them. The cursor command itself is only queued and leaves with the next submission.
void CIGrDevice::SetCursor(CIGrTexture* texture, const int32_t hotSpot[2]) {
    SendPendingSettings();
    Submit();
    // The driver copies the image as it takes the command: it must be whole.
    if (texture)
        IGrTextureComplete(texture);
    // Keeps the new image alive while its id sits in the queue.
    Hold(&m_cursor, texture);
    // The invalid id takes the cursor image away.
    const uint32_t id = texture ? IGrTextureGetId(texture) : DDI_INVALID_ID;
    Queue(GR_QUEUE_DRAW, DDI_CMD_SET_CURSOR, DdiCmdSetCursor{id, hotSpot[0], hotSpot[1]});
}

// Sent on its own submission, so the image is the driver's before the next
// frame is drawn, as a device takes a new cursor image at present.
void CIGrDevice::SendPendingCursor() {
    if (!m_pendingCursor)
        return;
    // Takes over the field's reference and empties the field first, so the same image is not sent
    // twice. SetCursor takes a reference of its own, after which this one is dropped.
    CIGrTexture* const texture = m_pendingCursor;
    m_pendingCursor = nullptr;
    SetCursor(texture, m_pendingHotSpot);
    IGrTextureRelease(texture);
    Submit();
}

// Opens a sub-frame even if nothing was drawn, so pending settings are sent and the present
// command has a submission to go with.
void CIGrDevice::EndFrame() {
    BeginSubFrame();
    ASSERT(InFrame());
    if (m_frameTimeGraph) {
        const uint64_t now = IGrGetFileTime();
        // File time counts units of 100 ns, 10000 to the millisecond: a difference of 166667 gives
        // about 16.67 ms.
        const float ms = (float)(int64_t)(now - m_lastFrameTime) / 10000.0f;
        const float secs = ms / 1000.0f;
        float shown;
        // From an average of 0.03 s and no carry, a frame of 0.046 s moves the average to 0.032
        // and shows 0.032, leaving a carry of 0.014. A following frame of 0.032 s shows 0.032 +
        // 0.014 / 8 = 0.03375 and the carry falls to 0.01225, so the shown times add up to the
        // real time in the long run.
        if (secs < HITCH_SECONDS) {
            const float smoothed = s_smoothedFrameTime + (secs - s_smoothedFrameTime) * SMOOTHING;
            s_smoothedFrameTime = smoothed;
            shown = smoothed + SMOOTHING * s_frameTimeCarry;
            s_frameTimeCarry = s_frameTimeCarry + secs - shown;
        } else {
            // A hitch shows as it is, with what the smoothing still owed.
            shown = secs + s_frameTimeCarry;
            // The debt is paid in full: 0.4 s with a carry of 0.014 shows as 414 ms. The running
            // average is left alone, so one hitch does not distort the frames after it.
            s_frameTimeCarry = 0;
        }
        m_lastFrameTime = now;
        const float samples[2] = {ms, shown * 1000.0f};
        IGrPerfGraphAddSample(m_frameTimeGraph, samples);
    }
    Queue(GR_QUEUE_DRAW, DDI_CMD_PRESENT, DdiCmdPresent{(uint32_t)m_skipPresent});
    // Cleared before the submission below, so a loss the driver reports during it still applies to
    // the next frame's present.
    m_skipPresent = 0;
    if (m_inSubFrame)
        EndSubFrame();
    m_inFrame = 0;
    // The layer's end-of-frame work, in this order.
    IGrDeviceTextEndFrame();
    IGrLightEndFrame();
    IGrPerfFrameStep();
    IGrTextureResetBudget();
    IGrMaterialPollFiles();
    IGrTextureProcessFrame();
    IGrTextureCubeProcessFrame();
    IGrDeviceTextAgeRamps(0);
}

// The command goes out either way. Outside a frame the fog setting is also marked, so the next
// settings command covers it.
void CIGrDevice::QueueFog() {
    const GrFog& fog = m_fogStack.Top();
    Queue(GR_QUEUE_DRAW, DDI_CMD_SET_FOG, DdiCmdSetFog{fog.color, fog.start, fog.end, (uint32_t)m_inFrame});
    if (!m_inFrame)
        m_dirtySettings |= GR_SETTING_FOG;
}

void CIGrDevice::QueueFogHeight() {
    const GrFog& fog = m_fogStack.Top();
    Queue(GR_QUEUE_DRAW, DDI_CMD_SET_FOG_HEIGHT,
          DdiCmdSetFogHeight{fog.heightLow, fog.heightHigh, (uint32_t)m_inFrame});
    // The same bit as for QueueFog: both commands describe one fog entry.
    if (!m_inFrame)
        m_dirtySettings |= GR_SETTING_FOG;
}

// Stores a value for any mode but marks settings only for the current one; values of another mode
// take effect when a switch marks everything. In the current mode the borderless metric raises
// three bits: window style, size and position.
void CIGrDevice::SetMetric(uint32_t mode, uint32_t metric, int32_t value, bool markDirty) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    m_metrics[mode][metric] = value;
    m_metricSet[mode] |= 1u << metric;
    if (markDirty && mode == m_mode)
        m_dirtySettings |= METRIC_DIRTY[metric];
}

// A metric never set reads as 0. Callers that must tell the two apart test m_metricSet, as
// DdiDeviceGetMetric does.
int32_t CIGrDevice::GetMetric(uint32_t mode, uint32_t metric) const {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    return (m_metricSet[mode] & (1u << metric)) ? m_metrics[mode][metric] : 0;
}

// ---------------------------------------------------------------------------
// Clocks

void IGrSetClocks(GrFileTimeProc fileTime, GrMsProc ms) {
    // Null brings back the base library's clock for that function.
    s_fileTimeProc = fileTime;
    s_msProc = ms;
}

uint64_t IGrGetFileTime() {
    return s_fileTimeProc ? s_fileTimeProc() : TimeGetFileTime();
}

uint32_t IGrGetMs() {
    return s_msProc ? s_msProc() : TimeGetMs();
}

// ---------------------------------------------------------------------------
// Driver callbacks

namespace {

void DdiUnused() {}

// Hands out a pointer into the device's own array, which holds until GrDeviceSetConstant grows it.
// The count is in constants, so 8 floats give 2.
void DdiDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** constants) {
    const CIGrDevice* const device = IGetById(deviceId);
    *count = device->m_constants.Count() / 4;
    *constants = device->m_constants.Data();
}

// Returns false and leaves the value untouched for a metric never set. A mode must have been
// chosen; DdiDeviceGetMode answers that without asserting.
bool DdiDeviceGetMetric(uint32_t deviceId, uint32_t metric, int32_t* value) {
    const CIGrDevice* const device = IGetById(deviceId);
    const uint32_t mode = device->m_mode;
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (!(device->m_metricSet[mode] & (1u << metric)))
        return false;
    *value = device->m_metrics[mode][metric];
    return true;
}

bool DdiDeviceGetMode(uint32_t deviceId, uint32_t* mode) {
    const CIGrDevice* const device = IGetById(deviceId);
    if (device->m_mode >= GR_MODES)
        return false;
    *mode = device->m_mode;
    return true;
}

void* DdiDeviceGetParentWindow(uint32_t deviceId) {
    return IGetById(deviceId)->m_parentWindow;
}

// The text belongs to the device and holds until the next GrDeviceSetTitle.
const char* DdiDeviceGetTitle(uint32_t deviceId) {
    const CIGrDevice* const device = IGetById(deviceId);
    return device->m_title ? device->m_title : "Untitled";
}

// With markDirty 0 the driver can report a value without causing another settings command.
void DdiDeviceSetMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, int32_t value,
                        uint32_t markDirty) {
    IGetById(deviceId)->SetMetric(mode, metric, value, markDirty != 0);
}

// Setting the mode already in force marks nothing, even when markAllDirty is given.
void DdiDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty) {
    CIGrDevice* const device = IGetById(deviceId);
    ASSERT(mode < GR_MODES);
    if (mode == device->m_mode)
        return;
    device->m_mode = mode;
    if (markAllDirty)
        device->m_dirtySettings = GR_SETTINGS_ALL;
}

void DdiDeviceNotifyLost(uint32_t deviceId) {
    CIGrDevice* const device = IGetById(deviceId);
    ++device->m_resetCount;
    device->m_skipPresent = 1;
}

// Starts from a zeroed table, so a callback not assigned here stays null. A new member of
// DdiCallbacks needs its line here.
constexpr DdiCallbacks MakeCallbacks() {
    DdiCallbacks table = {};
    table.unused1 = DdiUnused;
    table.deviceGetConstants = DdiDeviceGetConstants;
    table.deviceGetMetric = DdiDeviceGetMetric;
    table.deviceGetMode = DdiDeviceGetMode;
    table.deviceGetParentWindow = DdiDeviceGetParentWindow;
    table.deviceGetTitle = DdiDeviceGetTitle;
    table.deviceSetMetric = DdiDeviceSetMetric;
    table.deviceSetMode = DdiDeviceSetMode;
    table.deviceNotifyLost = DdiDeviceNotifyLost;
    table.dynasetGetFvf = DdiDynasetGetFvf;
    table.dynasetGetIndexCount = DdiDynasetGetIndexCount;
    table.dynasetGetVertexCount = DdiDynasetGetVertexCount;
    table.dynasetOutputVertices = DdiDynasetOutputVertices;
    table.fvfPlaneDistances = DdiFvfPlaneDistances;
    table.convertFvf = DdiConvertFvf;
    table.geosetGetIndices = DdiGeosetGetIndices;
    table.geosetGetVertices = DdiGeosetGetVertices;
    table.idReference = DdiIdReference;
    table.perfAddCounter = GrPerfAddCounter;
    table.perfGraphGet = DdiPerfGraphGet;
    table.perfGraphSetToggle = DdiPerfGraphSetToggle;
    table.textureReleaseBits = DdiTextureReleaseBits;
    table.textureBlt = DdiTextureBlt;
    table.textureBltLevels = DdiTextureBltLevels;
    table.textureCubeBlt = DdiTextureCubeBlt;
    table.textureGetDims = DdiTextureGetDims;
    table.textureGetFormat = DdiTextureGetFormat;
    table.textureGetType = DdiTextureGetType;
    table.textureIsValid = DdiTextureIsValid;
    table.frustumGetMatrices = DdiFrustumGetMatrices;
    table.modelGetTag = DdiModelGetTag;
    table.modelGetEyePositions = DdiModelGetEyePositions;
    table.modelGetTransforms = DdiModelGetTransforms;
    table.modelGetMatrices = DdiModelGetMatrices;
    table.modelGetTexTransforms = DdiModelGetTexTransforms;
    table.modelGetTexMatrices = DdiModelGetTexMatrices;
    table.materialConstRegister = GrMaterialConstRegister;
    table.materialConstGetName = DdiMaterialConstGetName;
    table.textureSetGet = DdiTextureSetGet;
    table.materialGetPassState = DdiMaterialGetPassState;
    table.materialGetBinaryShader = DdiMaterialGetBinaryShader;
    table.pixelProgramGetData = DdiPixelProgramGetData;
    table.vertexProgramGetData = DdiVertexProgramGetData;
    table.materialIsBinary = DdiMaterialIsBinary;
    return table;
}

// Built at compile time, so the table is complete before any static constructor could create a
// device.
constinit const DdiCallbacks s_callbacks = MakeCallbacks();

} // namespace

const DdiCallbacks* IGrGetCallbacks() {
    return &s_callbacks;
}

// ---------------------------------------------------------------------------
// Internal services

void* IGrDeviceAllocCommand(uint32_t deviceId, uint32_t queue, uint32_t bytes) {
    return IGetById(deviceId)->AllocCommand(queue, bytes);
}

// Gives DDI_INVALID_ID without a default device; check for it before passing the id on, as a
// lookup by id expects a device.
uint32_t IGrDeviceGetDefaultId() {
    return s_defaultDevice ? s_defaultDevice->GetId() : DDI_INVALID_ID;
}

uint32_t IGrDeviceGetCount() {
    return s_deviceCount;
}

uint32_t IGrDeviceGetId(HGrDevice device) {
    return IGet(device)->GetId();
}

void IGrDeviceBeginSubFrame(uint32_t deviceId) {
    IGetById(deviceId)->BeginSubFrame();
}

// False in debug mode 1 as well, since that mode has no replacement materials.
bool IGrDeviceHasDebugDisplay(uint32_t deviceId) {
    return IGetById(deviceId)->m_debug != nullptr;
}

// Falls back to 3 without a mode or a set level, where GrDeviceGetMetric would give 0.
uint32_t IGrDeviceGetShaderLevel(uint32_t deviceId) {
    const CIGrDevice* const device = IGetById(deviceId);
    const uint32_t mode = device->m_mode;
    if (mode >= GR_MODES || !(device->m_metricSet[mode] & (1u << GR_METRIC_SHADER_LEVEL)))
        return SHADER_LEVEL_DEFAULT;
    return (uint32_t)device->m_metrics[mode][GR_METRIC_SHADER_LEVEL];
}

// ---------------------------------------------------------------------------
// Creation and global state

uint32_t GrDeviceSelectInterface() {
    // The drivers are asked once; later calls return the first choice.
    if (s_interfaceId)
        return s_interfaceId;
    static constexpr uint32_t s_order[] = {DDI_INTERFACE_NULL, DDI_INTERFACE_DX9};
    // Kept when no candidate qualifies, so the caller always gets an interface and learns of a
    // missing driver when it creates a device.
    s_interfaceId = DDI_INTERFACE_DX9;
    for (const uint32_t interfaceId : s_order) {
        uint32_t caps = 0;
        const DdiCmdQueryCaps query{0, 0, nullptr, &caps, nullptr};
        // Asks adapter 0 without a device. With no null driver present the first query fails, and
        // a DX9 driver that answers without the reference bit is chosen.
        if (ExecuteDirect(interfaceId, 0, DDI_CMD_QUERY_CAPS, query) != DDI_RESULT_OK)
            continue;
        if (caps & DDI_CAPS_REFERENCE_DEVICE)
            continue;
        s_interfaceId = interfaceId;
        break;
    }
    return s_interfaceId;
}

// A template passes on its metrics, mode and title; fog, constants, cursor and debug mode start
// afresh. Returns null if the driver refuses, with everything undone by the destructor.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice) {
    ASSERT(PropIsInteractive());
    const CIGrDevice* const source = templateDevice ? IGet(templateDevice) : nullptr;
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    CIGrDevice* const device = new CIGrDevice(interfaceId);
    if (source) {
        memcpy(device->m_metrics, source->m_metrics, sizeof(device->m_metrics));
        memcpy(device->m_metricSet, source->m_metricSet, sizeof(device->m_metricSet));
        device->m_mode = source->m_mode;
        // A copy of its own, because each device frees its title.
        device->m_title = source->m_title ? StrDupA(source->m_title) : nullptr;
    }
    // The first record of the new device. The settings are not sent here; their bits wait for the
    // first call that needs them.
    device->Queue(GR_QUEUE_DRAW, DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{adapter, 0, IGrGetCallbacks()});
    if (!device->Submit()) {
        LogPrintA(2, "Graphics: interface %u refused a device on adapter %u", interfaceId, adapter);
        delete device;
        return nullptr;
    }
    // Done after the driver has accepted, so a refused device never becomes the default.
    if (!s_defaultDevice)
        s_defaultDevice = device;
    return (HGrDevice)HandleCreate(device, "HGrDevice", DEVICE_KEY, nullptr, nullptr);
}

void GrDeviceSetDefault(HGrDevice device) {
    ASSERT(device);
    s_defaultDevice = IGet(device);
}

bool GrDeviceExists() {
    return s_defaultDevice != nullptr;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
    return IGet(device)->m_interfaceId;
}

bool GrDeviceQueryCaps(uint32_t interfaceId, uint32_t adapter, uint32_t descChars, char16_t desc[],
                       uint32_t* caps, uint64_t* videoMemory) {
    // The outputs are cleared first, so a failed query leaves an empty name and zeros. Each of the
    // three may be null.
    if (descChars && desc)
        desc[0] = 0;
    if (caps)
        *caps = 0;
    if (videoMemory)
        *videoMemory = 0;
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    // The driver writes through these pointers during the call, so the query is executed directly
    // and not queued. A null name is passed with length 0.
    const DdiCmdQueryCaps query{adapter, desc ? descChars : 0, desc, caps, videoMemory};
    return ExecuteDirect(interfaceId, 0, DDI_CMD_QUERY_CAPS, query) == DDI_RESULT_OK;
}

bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                      uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    // Like the capability query this needs no device, but all four outputs must be given.
    const DdiCmdEnumMode query{adapter, modeIndex, width, height, colorBits, refreshRate};
    return ExecuteDirect(interfaceId, 0, DDI_CMD_ENUM_MODE, query) == DDI_RESULT_OK;
}

// ---------------------------------------------------------------------------
// Frames and drawing

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(color);
    // Comes before the clear is queued, so pending settings reach the driver ahead of it.
    ptr->BeginSubFrame();
    // A local copy, as the debug mode may replace the colour: in mode 2 a depth-only clear gains
    // the colour flag and the colour 0x80.
    uint32_t clearColor = *color;
    IGrDebugAdjustClear(ptr->m_debug, &flags, &clearColor);
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_CLEAR, DdiCmdClear{flags, clearColor});
}

void GrDeviceSetViewport(HGrDevice device, const GrViewport* rect) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(rect);
    const GrViewport& viewport = *rect;
    // The corners are fractions from 0 to 1: the left half is x0 = 0, x1 = 0.5. An empty rectangle
    // with equal corners is accepted.
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x1 >= viewport.x0);
    ASSERT(viewport.y1 >= viewport.y0);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    ptr->Queue(
        GR_QUEUE_DRAW, DDI_CMD_SET_VIEWPORT,
        DdiCmdSetViewport{viewport.x0, viewport.y0, viewport.x1, viewport.y1, (uint32_t)ptr->m_inFrame});
    // The same rule as for fog: a change made outside a frame is also left for the next settings
    // command.
    if (!ptr->m_inFrame)
        ptr->m_dirtySettings |= GR_SETTING_VIEWPORT;
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float planes[]) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(!count || planes);
    // Bounded so the record size cannot wrap.
    ASSERT(count <= 0xFFFF);
    // The planes follow the fixed payload in the same record: 2 planes add 2 * 4 * 4 = 32 bytes,
    // and the largest count adds 1048560. With a count of 0 there is no tail and planes may be
    // null.
    const uint32_t planeBytes = count * 4 * (uint32_t)sizeof(float);
    const uint32_t bytes = DdiRecordBytes<DdiCmdSetClipPlanes>() + planeBytes;
    void* const record = ptr->AllocCommand(GR_QUEUE_DRAW, bytes);
    DdiWriteHead(record, bytes, DDI_CMD_SET_CLIP_PLANES);
    DdiWritePayload(record, DdiCmdSetClipPlanes{(uint32_t)ptr->m_inFrame, count});
    if (planeBytes)
        memcpy(DdiPayloadTail<DdiCmdSetClipPlanes>(record), planes, planeBytes);
    if (!ptr->m_inFrame)
        ptr->m_dirtySettings |= GR_SETTING_CLIP_PLANES;
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
    CIGrDevice* const ptr = IGet(device);
    // A null texture selects the back buffer, which must then be used with depth.
    ASSERT(texture || useDepthBuffer);
    CIGrTexture* const texturePtr = texture ? IGrTextureFromHandle(texture) : nullptr;
    if (texture)
        ASSERT(!ptr->InSubFrame());
    ptr->SendPendingSettings();
    // Drawing meant for the old target has to leave before the target changes, and before the
    // reference to it is dropped below.
    ptr->Submit();
    CIGrDevice::Hold(&ptr->m_renderTarget, texturePtr);
    const uint32_t id = texturePtr ? IGrTextureGetId(texturePtr) : DDI_INVALID_ID;
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{id, (uint32_t)useDepthBuffer});
    // Opens the pass into the new target; for a texture it stays open for the drawing that
    // follows.
    ptr->BeginSubFrame();
    // The back buffer ends the pass into the target at once.
    if (!texture)
        ptr->EndSubFrame();
}

bool GrDeviceFlush(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    // Makes the flush send pending settings even when nothing has been drawn. The frame itself
    // stays open.
    ptr->BeginSubFrame();
    return ptr->EndSubFrame();
}

void GrDeviceEndFrame(HGrDevice device) {
    IGet(device)->EndFrame();
}

bool GrDeviceValidate(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(!ptr->InSubFrame());
    // True as well when there was nothing to send; on false the settings stay pending.
    return ptr->SendPendingSettings();
}

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CIGrDevice* const devicePtr = IGet(device);
    ASSERT(devicePtr);
    CIGrMaterial* const materialPtr = IGrMaterialFromHandle(material);
    ASSERT(materialPtr);
    // Answered without asking the driver.
    if (!IGrMaterialIsValid(materialPtr))
        return false;
    uint32_t shaderId = 0, shaderFlags = 0, textureSetId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetInfo(materialPtr, &shaderId, &shaderFlags, &textureSetId, &flags, &sortOrder);
    // Of the values fetched, the driver is asked about the shader id alone.
    const DdiCmdValidateMaterial validate = {shaderId};
    // Materials are built while the frame draws (a model updated between
    // draws, an impostor's picture), but a sub-frame's queued drawing must
    // reach the driver in one submission. The question goes to the driver on
    // its own, ahead of that drawing, which it neither needs nor changes.
    if (devicePtr->InSubFrame())
        return ExecuteDirect(devicePtr->m_interfaceId, devicePtr->GetId(), DDI_CMD_VALIDATE_MATERIAL,
                             validate) == DDI_RESULT_OK;
    // Outside a sub-frame the question goes with the queues, so a refusal of other queued commands
    // also makes the answer false.
    devicePtr->Queue(GR_QUEUE_DRAW, DDI_CMD_VALIDATE_MATERIAL, validate);
    return devicePtr->Submit();
}

void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture textures[]) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(!count || textures);
    TArray<uint32_t> ids;
    ids.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = IGrTextureGetId(IGrTextureFromHandle(textures[i]));
    IGrIdReferenceTextures(ptr->GetId(), count, ids.Data(), 0xFFFFFFFFu, 0.0f);
    // Submitted at once, so the driver gets the references during this call and not with the next
    // drawing.
    ptr->Submit();
}

bool GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture) {
    CIGrDevice* const ptr = IGet(device);
    // The sub-frame must be closed, so what is copied is drawing the driver has already been
    // given.
    ASSERT(!ptr->InSubFrame());
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_COPY_TO_TEXTURE, DdiCmdCopyToTexture{id});
    return ptr->Submit();
}

bool GrDeviceCaptureImage(HGrDevice device, uint32_t format, const Coord2u* dims, void* bits) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(bits);
    ASSERT(dims);
    const uint32_t flags = ImgFmtClassify(format);
    // The pitch and size calculations count whole rows of pixels, which does not fit
    // block-compressed formats.
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    // Drawing still queued is finished first, so it is part of the captured picture.
    if (ptr->InSubFrame())
        ptr->EndSubFrame();
    s_readBack = {};
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_READ_BACK,
               DdiCmdReadBack{ReadBackBlit, format, dims->x, dims->y, 0, bits});
    // The driver calls ReadBackBlit during this submission, so bits must stay valid until it
    // returns.
    const bool submitted = ptr->Submit();
    // A frame the driver had nothing of (no back buffer yet) was never read.
    if (!s_readBack.called)
        memset(bits, 0, (size_t)ImageBytes(format, DdiDims{dims->x, dims->y}));
    // Both are needed: a driver may accept the command while the conversion fails, which gives
    // false and a zeroed image.
    return submitted && s_readBack.copied;
}

void GrDeviceReset(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    // Queued commands go to the driver before the reset, which bypasses the queues.
    ptr->Submit();
    ExecuteDirectHead(ptr->m_interfaceId, ptr->GetId(), DDI_CMD_RESET_DEVICE);
    // Raised whatever the driver answered.
    ++ptr->m_resetCount;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    return IGet(device)->m_resetCount;
}

// ---------------------------------------------------------------------------
// Settings and window

uint32_t GrDeviceGetMode(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    ptr->SendSettingsOutsideFrame();
    // May still be GR_MODES if the driver has never accepted a mode.
    return ptr->m_mode;
}

int32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    CIGrDevice* const ptr = IGet(device);
    ptr->SendSettingsOutsideFrame();
    ASSERT(metric < GR_METRICS);
    // Without a mode (the driver refused every settings command) nothing is
    // set in it.
    if (ptr->m_mode >= GR_MODES)
        return 0;
    return ptr->GetMetric(ptr->m_mode, metric);
}

int32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    CIGrDevice* const ptr = IGet(device);
    ptr->SendSettingsOutsideFrame();
    return ptr->GetMetric(mode, metric);
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(mode < GR_MODES);
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    // Each mode has its own metrics, so a switch can change any setting. Nothing is sent here; the
    // bits wait for the next send.
    ptr->m_dirtySettings = GR_SETTINGS_ALL;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, int32_t value) {
    CIGrDevice* const ptr = IGet(device);
    // These two limits cannot be set from this side; the driver's callback reaches SetMetric
    // without this check.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    ptr->SetMetric(mode, metric, value, true);
}

void GrDeviceSetTitle(HGrDevice device, const char16_t title[]) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(title);
    const unsigned bytes = StrUtf8Bytes(title);
    char* const text = (char*)MEM_ALLOC(bytes);
    StrToUtf8(text, title, bytes);
    MemFree(ptr->m_title);
    ptr->m_title = text;
    // The driver fetches the text through DdiDeviceGetTitle; the bit tells it to do so with the
    // next settings command.
    ptr->m_dirtySettings |= GR_SETTING_TITLE;
}

void* GrDeviceGetWindow(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(!ptr->InSubFrame());
    ptr->SendPendingSettings();
    void* window = nullptr;
    // The driver writes to a local variable, so the command must be submitted before this function
    // returns.
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_GET_WINDOW, DdiCmdGetWindow{&window});
    return ptr->Submit() ? window : nullptr;
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(hotSpot);
    CIGrTexture* const texturePtr = texture ? IGrTextureFromHandle(texture) : nullptr;
    // Finishing the image may load and edit it, and the drawing queued so far
    // is not submitted in the middle of a sub-frame: the image waits for its
    // end. A later call replaces it; removing the image needs neither and
    // goes at once.
    if (texturePtr && ptr->InSubFrame()) {
        // Takes its own reference, as the caller may release the texture before the sub-frame
        // ends.
        CIGrDevice::Hold(&ptr->m_pendingCursor, texturePtr);
        ptr->m_pendingHotSpot[0] = hotSpot[0];
        ptr->m_pendingHotSpot[1] = hotSpot[1];
        return;
    }
    // Drops an image still waiting, which would otherwise replace this newer choice when the
    // sub-frame ends.
    CIGrDevice::Hold(&ptr->m_pendingCursor, nullptr);
    ptr->SetCursor(texturePtr, hotSpot);
}

bool GrDeviceDisableCaps(HGrDevice device, uint32_t bits) {
    CIGrDevice* const ptr = IGet(device);
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_DISABLE_CAPS, DdiCmdDisableCaps{bits});
    return ptr->Submit();
}

void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(value);
    // Bounds the index so that the float count below cannot wrap.
    ASSERT(index < 0x10000);
    TArray<float>& constants = ptr->m_constants;
    const uint32_t old = constants.Count();
    // Constants skipped over read as zero: with 8 floats present, index 5 grows the array to 24,
    // floats 8 to 23 are zeroed and 20 to 23 then take the value.
    if (4 * index >= old) {
        constants.SetCount(4 * (index + 1));
        for (uint32_t i = old; i < constants.Count(); ++i)
            constants[i] = 0.0f;
    }
    memcpy(&constants[4 * index], value, 4 * sizeof(float));
}

void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float start, float end) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(color);
    // Changes the top entry in place; its heights and the entries below keep their values.
    GrFog& fog = ptr->m_fogStack.Top();
    fog.color = *color;
    fog.start = start;
    fog.end = end;
    ptr->QueueFog();
}

void GrDeviceSetFogHeight(HGrDevice device, float low, float high) {
    CIGrDevice* const ptr = IGet(device);
    GrFog& fog = ptr->m_fogStack.Top();
    fog.heightLow = low;
    fog.heightHigh = high;
    ptr->QueueFogHeight();
}

void GrDevicePushFog(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    // Copied out first, because Push adds to the array this entry lives in. The fog in force does
    // not change, so no command is queued.
    const GrFog top = ptr->m_fogStack.Top();
    ptr->m_fogStack.Push(top);
}

void GrDevicePopFog(HGrDevice device) {
    CIGrDevice* const ptr = IGet(device);
    ptr->m_fogStack.Pop();
    // The uncovered entry may differ in both range and height, so both commands are sent again.
    ptr->QueueFog();
    ptr->QueueFogHeight();
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(debugMode < GR_DEBUGS);
    IGrDebugRelease(ptr->m_debug);
    // Emptied before the new object is built, so the device does not point at a released one
    // meanwhile.
    ptr->m_debug = nullptr;
    // Sent on every change, so that leaving mode 1 switches the overlay off.
    ptr->m_debug = IGrDebugCreate(debugMode);
    ptr->m_debugMode = debugMode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    return IGet(device)->m_debugMode;
}

bool GrDeviceImeCommand(HGrDevice device, uint32_t op, uint32_t a, uint32_t b) {
    CIGrDevice* const ptr = IGet(device);
    ASSERT(!ptr->InSubFrame());
    ptr->Queue(GR_QUEUE_DRAW, DDI_CMD_IME_COMMAND, DdiCmdImeCommand{op, a, b});
    return ptr->Submit();
}

void GrDeviceSetModeListener(void (*listener)()) {
    // There is one listener at a time: null removes it, and a different one may be set only after
    // that.
    ASSERT(!listener || !s_modeListener || s_modeListener == listener);
    s_modeListener = listener;
}

void GrDeviceSetTextHooks(const GrDeviceTextHooks* hooks) {
    // Both functions are required, because the calls test only the table pointer. Once set, the
    // table cannot be removed or exchanged, and it must outlive the devices.
    ASSERT(hooks && hooks->endFrame && hooks->ageRamps);
    ASSERT(!s_textHooks || s_textHooks == hooks);
    s_textHooks = hooks;
}
