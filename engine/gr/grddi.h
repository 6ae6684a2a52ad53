// The driver interface: the wire contract between the graphics layer and a
// graphics driver.
//
// The layer never calls a drawing system. It writes command records into
// per-device queues and hands them, queue by queue, to the interface
// function of the device's driver (DdiExecuteProc). The driver names the
// layer's objects by driver id ({id type, id}) and reaches back into the
// layer only through the callback table (DdiCallbacks) that travels in
// DDI_CMD_CREATE_DEVICE.
//
// A record is a head {u32 bytes of the whole record, u32 type} followed by
// the command's payload struct (and, for two commands, a trailing array).
// Records live in memory only, so pointer payloads are real pointers. They
// are packed back to back, each size a multiple of 4: a record may start on
// any 4-byte boundary, so heads and payloads are read and written with the
// memcpy helpers below, never by casting a record pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------
// Display modes, metrics and settings: the device's, which the driver reads
// and reports through callback slots 3 to 8 and DDI_CMD_APPLY_SETTINGS
// ---------------------------------------------------------------------------
// Display modes.
enum : uint32_t {
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN = 1,
    GR_MODE_WINDOWED = 2,
    GR_MODES = 3, // also "no mode chosen yet"
};

// Metrics: one int32 per mode. Settings are written by clients, reported
// metrics by the driver (callback slot 7).
enum : uint32_t {
    GR_METRIC_COLOR_BITS = 0,
    GR_METRIC_UNUSED_1 = 1, // no meaning in this system
    GR_METRIC_TRIPLE_BUFFER = 2,
    GR_METRIC_FRAME_RATE_LIMIT = 3, // frames per second, 0 = none
    GR_METRIC_GAMMA = 4,            // 16.16 fixed point, 0 = 1.0
    GR_METRIC_ANTIALIAS = 5,        // multisample level index
    GR_METRIC_WINDOW_X = 6,
    GR_METRIC_WINDOW_Y = 7,
    GR_METRIC_REFRESH_RATE = 8, // Hz, 0 = default
    GR_METRIC_SHADER_LEVEL = 9, // default 3 in every mode
    GR_METRIC_WIDTH = 10,
    GR_METRIC_HEIGHT = 11,
    GR_METRIC_TEXTURE_FILTER = 12, // 1 = anisotropic where supported
    GR_METRIC_TEXTURE_DETAIL = 13,
    GR_METRIC_SHADER_OPTION = 14,
    GR_METRIC_VSYNC = 15, // unset = driver default
    GR_METRIC_BORDERLESS = 16,
    GR_METRIC_DEVICE_ID = 17, // reported from here on; no settings bit
    GR_METRIC_VENDOR_ID = 18,
    GR_METRIC_CAPS = 19,
    GR_METRIC_RATING_A = 20,
    GR_METRIC_RATING_B = 21,
    GR_METRIC_DISPLAY_RATE = 22,
    GR_METRIC_TEXTURE_MAX_CX = 23, // reserved to the driver
    GR_METRIC_TEXTURE_MAX_CY = 24, // reserved to the driver
    GR_METRIC_VIDEO_MEMORY = 25,
    GR_METRICS = 26,
};

// Bits of the settings word carried by DDI_CMD_APPLY_SETTINGS.
enum : uint32_t {
    GR_SETTING_COLOR_BITS = 0x1,
    GR_SETTING_CLIP_PLANES = 0x2,
    GR_SETTING_METRIC_1 = 0x4,
    GR_SETTING_TRIPLE_BUFFER = 0x8,
    GR_SETTING_FRAME_RATE = 0x10,
    GR_SETTING_GAMMA = 0x20,
    GR_SETTING_FOG = 0x40,
    GR_SETTING_ANTIALIAS = 0x100,
    GR_SETTING_WINDOW_POS = 0x400,
    GR_SETTING_REFRESH = 0x800, // refresh rate and vertical sync
    GR_SETTING_SHADER_LEVEL = 0x1000,
    GR_SETTING_SIZE = 0x2000,
    GR_SETTING_TEXTURE_FILTER = 0x4000,
    GR_SETTING_TEXTURE_DETAIL = 0x8000,
    GR_SETTING_TITLE = 0x10000,
    GR_SETTING_SHADER_OPTION = 0x20000,
    GR_SETTING_VIEWPORT = 0x40000,
    GR_SETTING_BORDERLESS = 0x80000, // set only with 0x2000 and 0x400 (metric 16)
};
// A mode change (and a new device) makes every setting pending but the
// borderless-only bit.
constexpr uint32_t GR_SETTINGS_ALL = 0xFFF7FFFFu;

// ---------------------------------------------------------------------------
// Vertex formats: the word that describes every vertex array the driver is
// handed. Elements are stored in the order of their bits, lowest first,
// packed with no padding.
// ---------------------------------------------------------------------------
enum : uint32_t {
    GR_FVF_POSITION = 0x0001,      // x, y, z floats
    GR_FVF_GROUP = 0x0002,         // word whose low byte is the vertex's group
    GR_FVF_NORMAL = 0x0004,        // x, y, z floats
    GR_FVF_DIFFUSE = 0x0008,       // ARGB 8888 colour word
    GR_FVF_TANGENT = 0x0010,       // x, y, z floats
    GR_FVF_BITANGENT = 0x0020,     // x, y, z floats
    GR_FVF_TANGENT_FRAME = 0x0040, // normal, tangent and bitangent packed in three words
    GR_FVF_TEXCOORD0 = 0x0100,     // u, v floats per set; sets 0 to 7 in bits 8 to 15
    GR_FVF_TEXCOORD_MASK = 0xFF00,
};

// The mask of the first count texture-coordinate sets.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t count) {
    return ((1u << count) - 1u) << 8;
}

// The number of texture-coordinate sets up to the highest one present.
constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    uint32_t count = 0;
    for (uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8; sets; sets >>= 1)
        ++count;
    return count;
}

// Bytes per vertex of a format: the elements packed in the order of their
// bits, 8 bytes for each texture-coordinate set present.
constexpr uint32_t DdiFvfGetStride(uint32_t fvf) {
    uint32_t stride = 0;
    for (const uint32_t element :
         {GR_FVF_POSITION, GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT, GR_FVF_TANGENT_FRAME})
        stride += (fvf & element) ? 12 : 0;
    stride += (fvf & GR_FVF_GROUP) ? 4 : 0;
    stride += (fvf & GR_FVF_DIFFUSE) ? 4 : 0;
    for (uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8; sets; sets &= sets - 1)
        stride += 8;
    return stride;
}

// ---------------------------------------------------------------------------
// Texture operations and flags of stage records
// ---------------------------------------------------------------------------
// Texture operations (GR_TEXOP_...). A stage combines its arguments with
// one; a pass's closing record uses one as the frame blend. Operations from
// GR_TEXOP_FIRST_EFFECT up may only open a material's layer list.
enum : uint32_t {
    GR_TEXOP_LOAD = 0,
    GR_TEXOP_FIRST_EFFECT = 16,
    GR_TEXOP_BUMP_ENV_MAP = 23,
    GR_TEXOPS = 24, // also the closing record's alpha operation
};

// Texture flags of a layer or stage (GR_TEXFLAG_...).
enum : uint32_t {
    GR_TEXFLAG_ADD_ARG = 0x1,            // the argument is added (operation 3)
    GR_TEXFLAG_MODULATE_ARG = 0x2,       // multiplied (13)
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,    // multiplied and doubled (14)
    GR_TEXFLAG_OP_ARG_MASK = 0x7,        // at most one of the three
    GR_TEXFLAG_ARG_CONSTANT_COLOR = 0x8, // colour argument: the constant colour
    GR_TEXFLAG_ARG_CONSTANT_ALPHA = 0x10,
    GR_TEXFLAG_ARG_DIFFUSE_COLOR = 0x20, // colour argument: the vertex diffuse colour
    GR_TEXFLAG_ARG_DIFFUSE_ALPHA = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_CLAMP_U = 0x80,
    GR_TEXFLAG_CLAMP_V = 0x100,
    GR_TEXFLAG_TRANSFORM = 0x800,  // the texture transform index is used
    GR_TEXFLAG_PROJECTED = 0x1000, // generated coordinates only
    GR_TEXFLAG_ANISOTROPIC = 0x2000,
    GR_TEXFLAG_LOD_BIAS_UP = 0x4000,   // +0.5
    GR_TEXFLAG_LOD_BIAS_DOWN = 0x8000, // -0.5, before the other
    GR_TEXFLAG_MIP_POINT = 0x10000,
    GR_TEXFLAG_MIP_LINEAR = 0x20000,
    GR_TEXFLAG_OPAQUE = 0x40000,
    GR_TEXFLAG_CARRIED = 0x80000, // carried to the pass's later stages
    GR_TEXFLAG_DXTL = 0x100000,
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000, // the layer acts without its texture
    GR_TEXFLAG_WIREFRAME = 0x400000,        // starts a pass; carried
    GR_TEXFLAG_BUMP_ENV_MAP = 0x800000,     // the stage's operation is 23
    DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000,  // generated coordinates
};

// ---------------------------------------------------------------------------
// Id types and ids
// ---------------------------------------------------------------------------
enum : uint32_t {
    DDI_ID_TEXTURE_SET = 0,
    DDI_ID_DEVICE = 1,
    DDI_ID_DYNASET = 2,
    DDI_ID_FRUSTUM = 3,
    DDI_ID_GEOSET = 4,
    DDI_ID_MODEL = 5,
    DDI_ID_PERF_GRAPH = 6,
    DDI_ID_MATERIAL = 7,
    DDI_ID_PIXEL_PROGRAM = 8,
    DDI_ID_VERTEX_PROGRAM = 9,
    DDI_ID_TEXTURE = 10, // 2D and cube textures share this table
    DDI_IDS = 11,
};

// No object; also "the back buffer" / "no cursor" in texture-id fields.
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Driver interfaces
// ---------------------------------------------------------------------------
enum : uint32_t {
    DDI_INTERFACE_DX9 = 1,  // the drawing driver
    DDI_INTERFACE_NULL = 2, // built in: answers DDI_RESULT_FAILED to everything
    DDI_INTERFACES = 3,     // ids are 1..DDI_INTERFACES-1; 0 means "select one"
};

// Executes bytes of back-to-back records for the device with driver id
// deviceId (0 for the device-less queries) and answers the result of the last
// record executed.
using DdiExecuteProc = uint32_t (*)(uint32_t deviceId, uint32_t bytes, const void* records);

// Registers the interface function of interfaceId (1 or 2); null removes it.
// The drawing driver registers interface 1 from a static initialiser; the
// table is constant-initialised, so the order of initialisers does not matter.
void GrDdiSetInterface(uint32_t interfaceId, DdiExecuteProc proc);
// The registered function of interfaceId, null when none (or out of range).
// Interface 2 is GrNullDdiExecute unless replaced.
DdiExecuteProc GrDdiGetInterface(uint32_t interfaceId);

// Driver interface 2: reads nothing and answers DDI_RESULT_FAILED.
uint32_t GrNullDdiExecute(uint32_t deviceId, uint32_t bytes, const void* records);

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------
enum : uint32_t {
    DDI_RESULT_OK = 0,
    DDI_RESULT_SETTINGS_FAILED = 1, // APPLY_SETTINGS only: window exists, reset failed
    DDI_RESULT_DEVICE_LOST = 2,     // mapped to 0 by the driver's executor
    DDI_RESULT_SKIPPED = 3,         // mapped to 0 by the driver's executor
    DDI_RESULT_NO_DEVICE = 4,       // or adapter index out of range
    DDI_RESULT_NO_SYSTEM = 5,       // the drawing system is not available
    DDI_RESULT_BAD_MODE = 6,        // ENUM_MODE past the last mode
    DDI_RESULT_FAILED = 7,          // failed or not supported
    DDI_RESULT_UNKNOWN_COMMAND = 9,
};

// ---------------------------------------------------------------------------
// Queues
// ---------------------------------------------------------------------------
// Handed over 0, 1, 2 at every submission: releases before texture references
// and updates, those before state and drawing.
enum : uint32_t {
    GR_QUEUE_RELEASE = 0, // DDI_CMD_RELEASE
    GR_QUEUE_TEXTURE = 1, // REFERENCE_TEXTURES, UPDATE_TEXTURE_RECT, DEBUG
    GR_QUEUE_DRAW = 2,    // everything else
    GR_QUEUES = 3,
};

// ---------------------------------------------------------------------------
// Command types (no command has type 19 or 31)
// ---------------------------------------------------------------------------
enum : uint32_t {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_SET_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_TO_TEXTURE = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_DESTROY_DEVICE = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_DESCRIPTION = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_SET_FOG = 9,
    DDI_CMD_SET_FOG_HEIGHT = 10,
    DDI_CMD_IME_COMMAND = 11,
    DDI_CMD_CREATE_DEVICE = 12,
    DDI_CMD_RESET_DEVICE = 13, // direct, never queued
    DDI_CMD_DEBUG = 14,
    DDI_CMD_PRESENT = 15,
    DDI_CMD_READ_BACK = 16,
    DDI_CMD_APPLY_SETTINGS = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_SET_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_BATCH_TEXTURES = 22, // nested in a batch
    DDI_CMD_DRAW_DYNASET = 23,   // nested in a batch
    DDI_CMD_DRAW_GEOSET = 24,    // nested in a batch
    DDI_CMD_BATCH_MATERIAL = 25, // nested in a batch
    DDI_CMD_QUERY_CAPS = 26,     // direct, device id 0
    DDI_CMD_ENUM_MODE = 27,      // direct, device id 0
    DDI_CMD_RELEASE = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_PERF_GRAPH_SAMPLE = 30,
    DDI_CMD_VALIDATE_MATERIAL = 32,
    DDI_CMD_REFERENCE_TEXTURES = 33,
    DDI_CMD_UPDATE_TEXTURE_RECT = 34,
    DDI_CMDS = 35,
};

// DDI_CMD_CLEAR flags.
enum : uint32_t {
    DDI_CLEAR_COLOR = 0x1,
    DDI_CLEAR_DEPTH = 0x2,
    DDI_CLEAR_STENCIL = 0x4,
};

// Capability bits the driver lets DDI_CMD_DISABLE_CAPS clear; a software
// reference device reports DDI_CAPS_REFERENCE_DEVICE.
constexpr uint32_t DDI_CAPS_DISABLE_ALLOWED = 0xC08000u;
constexpr uint32_t DDI_CAPS_REFERENCE_DEVICE = 0x40000u;

// Texture types as DdiTextureGetType answers them.
enum : uint32_t {
    DDI_TEXTURE_2D = 0,
    DDI_TEXTURE_CUBE = 2,
};

// Texture flags the driver acts on (DdiTextureGetDims reports the whole word).
enum : uint32_t {
    DDI_TEXTURE_RENDER_TARGET = 0x10000,   // the layer holds no bits for it
    DDI_TEXTURE_TRANSFER_DEVICE = 0x20000, // the system copy goes once the driver holds it
};

// ---------------------------------------------------------------------------
// Record framing
// ---------------------------------------------------------------------------
struct DdiCmdHead {
    uint32_t bytes; // the whole record, head included
    uint32_t type;
};
constexpr uint32_t DDI_CMD_HEAD_BYTES = sizeof(DdiCmdHead);

inline DdiCmdHead DdiReadHead(const void* record) {
    DdiCmdHead head;
    memcpy(&head, record, sizeof(head));
    return head;
}

inline void DdiWriteHead(void* record, uint32_t bytes, uint32_t type) {
    const DdiCmdHead head{bytes, type};
    memcpy(record, &head, sizeof(head));
}

// Bytes of a record whose payload is T (and no trailing array).
template <typename T>
constexpr uint32_t DdiRecordBytes() {
    static_assert(sizeof(T) % 4 == 0, "payloads are whole words");
    return (uint32_t)(DDI_CMD_HEAD_BYTES + sizeof(T));
}

template <typename T>
inline T DdiReadPayload(const void* record) {
    T payload;
    memcpy(&payload, (const uint8_t*)record + DDI_CMD_HEAD_BYTES, sizeof(T));
    return payload;
}

template <typename T>
inline void DdiWritePayload(void* record, const T& payload) {
    memcpy((uint8_t*)record + DDI_CMD_HEAD_BYTES, &payload, sizeof(T));
}

// The trailing array of a variable-length record (SET_CLIP_PLANES,
// REFERENCE_TEXTURES) starts right after its fixed payload T. Copy it out or
// in with memcpy.
template <typename T>
inline const uint8_t* DdiPayloadTail(const void* record) {
    return (const uint8_t*)record + DdiRecordBytes<T>();
}
template <typename T>
inline uint8_t* DdiPayloadTail(void* record) {
    return (uint8_t*)record + DdiRecordBytes<T>();
}

// ---------------------------------------------------------------------------
// Payloads, one per command; field order as the record carries it. Pointer
// fields sit on 8-byte payload offsets with explicit filler words, so no
// payload holds compiler padding.
// ---------------------------------------------------------------------------
struct DdiCmdClear { // DDI_CMD_CLEAR
    uint32_t flags;  // DDI_CLEAR_*
    uint32_t color;  // ARGB
};

struct DdiCmdSetClipPlanes { // DDI_CMD_SET_CLIP_PLANES; then count x 4 floats (a, b, c, d)
    uint32_t applyNow;       // 1 inside a frame: apply at once, else at the next settings
    uint32_t count;
};

struct DdiCmdCopyToTexture { // DDI_CMD_COPY_TO_TEXTURE
    uint32_t textureId;
};

struct DdiCmdSetCursor { // DDI_CMD_SET_CURSOR
    uint32_t textureId;  // DDI_INVALID_ID: no cursor image
    int32_t hotSpotX;
    int32_t hotSpotY;
};

struct DdiCmdDisableCaps {    // DDI_CMD_DISABLE_CAPS
    uint32_t disabledDevCaps; // bits of DDI_CAPS_DISABLE_ALLOWED
};

struct DdiCmdGetDescription { // DDI_CMD_GET_DESCRIPTION (not written by the layer)
    uint32_t* flag;
    uint32_t bufferChars;
    uint32_t reserved;
    char16_t* buffer;
};

struct DdiCmdGetWindow { // DDI_CMD_GET_WINDOW
    void** window;       // out: the driver's window, null when none
};

struct DdiCmdSetFog { // DDI_CMD_SET_FOG
    uint32_t color;   // ARGB
    float start;
    float end; // distance fog is on when end != 0 && end >= start
    uint32_t applyNow;
};

struct DdiCmdSetFogHeight { // DDI_CMD_SET_FOG_HEIGHT
    float low;
    float high; // height fog is on when high > low
    uint32_t applyNow;
};

enum : uint32_t { // DdiCmdImeCommand::op
    DDI_IME_OFF = 0,
    DDI_IME_ON = 1,
    DDI_IME_FIND_SINK = 2,
    DDI_IME_SELECT_CANDIDATE = 3,
    DDI_IME_SELECT_PAGE = 4,
    DDI_IME_CANCEL = 5,
    DDI_IME_COMPLETE = 6,
    DDI_IME_OPS = 7,
};

struct DdiCmdImeCommand { // DDI_CMD_IME_COMMAND
    uint32_t op;          // DDI_IME_*
    uint32_t a;
    uint32_t b;
};

struct DdiCallbacks;
struct DdiCmdCreateDevice { // DDI_CMD_CREATE_DEVICE
    uint32_t adapter;
    uint32_t reserved;
    const DdiCallbacks* callbacks; // the driver keeps a copy
};

struct DdiCmdDebug { // DDI_CMD_DEBUG
    uint32_t overlayOn;
};

struct DdiCmdPresent { // DDI_CMD_PRESENT
    uint32_t skip;     // 1: end the frame without presenting
};

// Called once by the driver during READ_BACK: converts the smaller of the two
// rectangles from the source into the destination; zero-fills the
// destination when sourceBits is null (the frame could not be read).
struct DdiDims {
    uint32_t width;
    uint32_t height;
};
using DdiReadBackProc = void (*)(void* destBits, uint32_t destFormat, const DdiDims* destDims,
                                 const void* sourceBits, uint32_t sourceFormat, const DdiDims* sourceDims,
                                 uint32_t sourcePitch);

struct DdiCmdReadBack { // DDI_CMD_READ_BACK
    DdiReadBackProc readBack;
    uint32_t format; // destination pixel format
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
    void* bits; // destination
};

struct DdiCmdApplySettings { // DDI_CMD_APPLY_SETTINGS
    uint32_t settings;       // GR_SETTING_* bits (grdevice.h)
};

struct DdiCmdSetRenderTarget { // DDI_CMD_SET_RENDER_TARGET
    uint32_t textureId;        // DDI_INVALID_ID: the back buffer
    uint32_t useDepthBuffer;
};

struct DdiCmdSetViewport { // DDI_CMD_SET_VIEWPORT
    float x0, y0, x1, y1;  // 0..1 of the render target
    uint32_t applyNow;
};

struct DdiCmdDrawBatch { // DDI_CMD_DRAW_BATCH head; nested records follow
    uint32_t ambient;    // ARGB
    uint32_t batchBytes; // head (16) plus every nested record
};

struct DdiCmdBatchTextures { // DDI_CMD_BATCH_TEXTURES (nested)
    uint32_t textureSetId;
    float nearestDepth;
};

struct DdiCmdDrawEntry { // DDI_CMD_DRAW_DYNASET / DDI_CMD_DRAW_GEOSET (nested)
    uint32_t modelId;
    uint32_t index; // submodel index within the model
    uint32_t setId; // dynaset id (23) or geoset id (24)
    uint32_t frustumId;
    uint32_t drawFlags;
    uint32_t color;        // ARGB
    uint32_t order;        // equal words form a group the driver may reorder
    uint32_t lightMask;    // bit i: driver light slot i lights the item
    const void* constants; // records {u32 constant index, 4 floats}
    uint32_t constantCount;
    uint32_t reserved;
};

struct DdiCmdBatchMaterial { // DDI_CMD_BATCH_MATERIAL (nested)
    uint32_t materialId;
    uint32_t materialFlags;
};

struct DdiCmdQueryCaps { // DDI_CMD_QUERY_CAPS; null outputs are skipped
    uint32_t adapter;
    uint32_t descChars;
    char16_t* desc;
    uint32_t* caps;
    uint64_t* videoMemory; // bytes
};

struct DdiCmdEnumMode { // DDI_CMD_ENUM_MODE
    uint32_t adapter;
    uint32_t modeIndex;
    uint32_t* width;
    uint32_t* height;
    uint32_t* colorBits;
    uint32_t* refreshRate;
};

struct DdiCmdRelease { // DDI_CMD_RELEASE
    uint32_t type;     // DDI_ID_*
    uint32_t id;
};

struct DdiCmdSetLight { // DDI_CMD_SET_LIGHT
    uint32_t slot;      // < 32
    uint32_t type;      // 0 directional, 1 omni
    float color[3];     // red, green, blue, each intensity x byte / 255
    float ambient[3];   // the back colour, in the same order
    float position[3];  // or direction
    float nearDistance;
    float farDistance;
};

struct DdiCmdPerfGraphSample { // DDI_CMD_PERF_GRAPH_SAMPLE
    uint32_t graphId;
    uint32_t reserved;
    const float* samples; // one per series, owned by the graph
};

struct DdiCmdValidateMaterial { // DDI_CMD_VALIDATE_MATERIAL
    uint32_t materialId;
};

struct DdiCmdReferenceTextures { // DDI_CMD_REFERENCE_TEXTURES; then count u32 words
    uint32_t count;              // bit b of word w: texture id 32w + b is in use
};

struct DdiCmdUpdateTextureRect { // DDI_CMD_UPDATE_TEXTURE_RECT
    uint32_t textureId;
    uint32_t left, top, right, bottom;
};

static_assert(DdiRecordBytes<DdiCmdClear>() == 16);
static_assert(DdiRecordBytes<DdiCmdSetFog>() == 24);
static_assert(DdiRecordBytes<DdiCmdSetViewport>() == 28);
static_assert(DdiRecordBytes<DdiCmdDrawBatch>() == 16);
static_assert(DdiRecordBytes<DdiCmdRelease>() == 16);
static_assert(DdiRecordBytes<DdiCmdUpdateTextureRect>() == 28);
static_assert(DdiRecordBytes<DdiCmdSetLight>() == 60);
static_assert(sizeof(DdiCmdDrawEntry) % 8 == 0);
static_assert(sizeof(DdiCmdReadBack) % 8 == 0);
static_assert(sizeof(DdiCmdQueryCaps) % 8 == 0);

// ---------------------------------------------------------------------------
// The protocol table: what a record of each command type must be. Every
// driver admits each record through DdiAdmitRecord before it runs it, so a
// new command is one row here (and its handler in the drivers).
// ---------------------------------------------------------------------------
enum : uint32_t {
    DDI_CMD_FLAG_DEVICELESS = 0x1, // valid for a device index without a driver context
    DDI_CMD_FLAG_BATCH = 0x2,      // a draw batch: its payload's batchBytes covers the nested records
    DDI_CMD_FLAG_NESTED = 0x4,     // only inside a draw batch; at top level an unknown command
    DDI_CMD_FLAG_DRAW = 0x8,       // nested, and at top level a fatal error: the batch's state was lost
};

struct DdiCommandInfo {
    uint32_t bytes;       // the record's size; with a tail, its size without the tail; 0: no command
    uint32_t tailBytes;   // bytes of each trailing element, 0 without a tail
    uint32_t countOffset; // record offset of the word that counts the trailing elements
    uint32_t flags;       // DDI_CMD_FLAG_*
};

// A command whose record is its head and payload T.
template <typename T>
constexpr DdiCommandInfo DdiFixedCommand(uint32_t flags = 0) {
    return DdiCommandInfo{DdiRecordBytes<T>(), 0, 0, flags};
}
constexpr DdiCommandInfo DDI_HEAD_ONLY = {DDI_CMD_HEAD_BYTES, 0, 0, 0};
constexpr DdiCommandInfo DDI_NO_COMMAND = {0, 0, 0, 0};

// Indexed by command type.
inline constexpr DdiCommandInfo DDI_COMMAND_TABLE[DDI_CMDS] = {
    DdiFixedCommand<DdiCmdClear>(),                            //  0 CLEAR
    {DdiRecordBytes<DdiCmdSetClipPlanes>(), 4 * sizeof(float), //  1 SET_CLIP_PLANES
     DDI_CMD_HEAD_BYTES + offsetof(DdiCmdSetClipPlanes, count), 0},
    DDI_HEAD_ONLY,                                                                 //  2 DESTROY_WINDOW
    DdiFixedCommand<DdiCmdCopyToTexture>(),                                        //  3 COPY_TO_TEXTURE
    DdiFixedCommand<DdiCmdSetCursor>(),                                            //  4 SET_CURSOR
    DDI_HEAD_ONLY,                                                                 //  5 DESTROY_DEVICE
    DdiFixedCommand<DdiCmdDisableCaps>(),                                          //  6 DISABLE_CAPS
    DdiFixedCommand<DdiCmdGetDescription>(),                                       //  7 GET_DESCRIPTION
    DdiFixedCommand<DdiCmdGetWindow>(),                                            //  8 GET_WINDOW
    DdiFixedCommand<DdiCmdSetFog>(),                                               //  9 SET_FOG
    DdiFixedCommand<DdiCmdSetFogHeight>(),                                         // 10 SET_FOG_HEIGHT
    DdiFixedCommand<DdiCmdImeCommand>(),                                           // 11 IME_COMMAND
    DdiFixedCommand<DdiCmdCreateDevice>(DDI_CMD_FLAG_DEVICELESS),                  // 12 CREATE_DEVICE
    DDI_HEAD_ONLY,                                                                 // 13 RESET_DEVICE
    DdiFixedCommand<DdiCmdDebug>(),                                                // 14 DEBUG
    DdiFixedCommand<DdiCmdPresent>(),                                              // 15 PRESENT
    DdiFixedCommand<DdiCmdReadBack>(),                                             // 16 READ_BACK
    DdiFixedCommand<DdiCmdApplySettings>(),                                        // 17 APPLY_SETTINGS
    DdiFixedCommand<DdiCmdSetRenderTarget>(),                                      // 18 SET_RENDER_TARGET
    DDI_NO_COMMAND,                                                                // 19
    DdiFixedCommand<DdiCmdSetViewport>(),                                          // 20 SET_VIEWPORT
    DdiFixedCommand<DdiCmdDrawBatch>(DDI_CMD_FLAG_BATCH),                          // 21 DRAW_BATCH
    DdiFixedCommand<DdiCmdBatchTextures>(DDI_CMD_FLAG_NESTED | DDI_CMD_FLAG_DRAW), // 22 BATCH_TEXTURES
    DdiFixedCommand<DdiCmdDrawEntry>(DDI_CMD_FLAG_NESTED | DDI_CMD_FLAG_DRAW),     // 23 DRAW_DYNASET
    DdiFixedCommand<DdiCmdDrawEntry>(DDI_CMD_FLAG_NESTED | DDI_CMD_FLAG_DRAW),     // 24 DRAW_GEOSET
    DdiFixedCommand<DdiCmdBatchMaterial>(DDI_CMD_FLAG_NESTED),                     // 25 BATCH_MATERIAL
    DdiFixedCommand<DdiCmdQueryCaps>(DDI_CMD_FLAG_DEVICELESS),                     // 26 QUERY_CAPS
    DdiFixedCommand<DdiCmdEnumMode>(DDI_CMD_FLAG_DEVICELESS),                      // 27 ENUM_MODE
    DdiFixedCommand<DdiCmdRelease>(),                                              // 28 RELEASE
    DdiFixedCommand<DdiCmdSetLight>(),                                             // 29 SET_LIGHT
    DdiFixedCommand<DdiCmdPerfGraphSample>(),                                      // 30 PERF_GRAPH_SAMPLE
    DDI_NO_COMMAND,                                                                // 31
    DdiFixedCommand<DdiCmdValidateMaterial>(),                                     // 32 VALIDATE_MATERIAL
    {DdiRecordBytes<DdiCmdReferenceTextures>(), sizeof(uint32_t),                  // 33 REFERENCE_TEXTURES
     DDI_CMD_HEAD_BYTES + offsetof(DdiCmdReferenceTextures, count), 0},
    DdiFixedCommand<DdiCmdUpdateTextureRect>(), // 34 UPDATE_TEXTURE_RECT
};

// The row of a command type; null for a type that names no command.
constexpr const DdiCommandInfo* DdiGetCommandInfo(uint32_t type) {
    return type < DDI_CMDS && DDI_COMMAND_TABLE[type].bytes ? &DDI_COMMAND_TABLE[type] : nullptr;
}

// Admits the top-level record at the cursor of a hand-over, bytesLeft bytes
// from its end, for a device index that has a driver context or not.
// *step is the bytes to step over to the next record: a draw batch's whole
// size. Answers DDI_RESULT_OK when the driver runs the record, or the
// record's own answer: DDI_RESULT_UNKNOWN_COMMAND for a type that names no
// command (or a nested record other than a draw at top level). A record
// that breaks the framing or does not fit its command, a draw outside a
// batch and a device command without a context are the writer's faults and
// fatal.
uint32_t DdiAdmitRecord(const void* record, uint32_t bytesLeft, bool hasContext, uint32_t* step);

// ---------------------------------------------------------------------------
// Performance counters the driver adds to through slot 20
// ---------------------------------------------------------------------------
enum : uint32_t {
    GR_COUNTER_RENDER_CALLS = 0,
    GR_COUNTER_TRANSFORMS = 1,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_FONT_PAGES = 3,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_LIGHTS = 5,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_MODELS = 8,
    GR_COUNTER_PARTICLES = 9,
    GR_COUNTER_SUBMODELS = 10,
    GR_COUNTER_SUBMODELS_DRAWN = 11,
    GR_COUNTER_TRIANGLES = 12,
    GR_COUNTER_VERTICES = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_COUNTERS = 18,
};

// ---------------------------------------------------------------------------
// The callback table: 44 slots in this order. Callbacks run on the drawing
// thread inside a submission; they may queue commands but never submit.
// deviceId is the device's driver id. Slots owned by modules that are not
// built yet are typed as a generic procedure (the comment gives the argument
// list); their owners give them exact types.
// ---------------------------------------------------------------------------
using DdiGenericProc = void (*)();

// One stage definition, handed from the layer's materials to the driver:
// how a stage samples and combines, or, in a pass's closing record
// (alphaOp GR_TEXOPS), how the pass blends with the frame.
struct DdiStageDef {
    uint32_t argFlags; // argument selection bits
    uint32_t colorOp;  // GR_TEXOP_...; the frame blend in a closing record
    uint32_t alphaOp;  // GR_TEXOP_...; GR_TEXOPS in a closing record
    uint32_t texFlags; // GR_TEXFLAG_...
    int32_t texLayer;  // texture-set entry sampled, -1 none
    int32_t texArray;  // texture-coordinate set, or -1 to -3 generated
    int32_t texTransform;
    uint32_t pixelProgram;  // driver id, or 0xFFFFFFFF
    uint32_t vertexProgram; // driver id, or 0xFFFFFFFF
};
static_assert(sizeof(DdiStageDef) == 36);

struct GrMatrix; // grmath.h

struct DdiCallbacks {
    //  0: the texture ids of a texture set, valid until the next call.
    void (*textureSetGet)(uint32_t textureSetId, uint32_t* count, const uint32_t** textureIds);
    DdiGenericProc unused1; //  1 an empty function; the driver never calls it
    //  2: the device constants, count entries of 4 floats indexed by constant index.
    void (*deviceGetConstants)(uint32_t deviceId, uint32_t* count, const float** constants);
    //  3: the current mode's value; false (value untouched) when unset.
    bool (*deviceGetMetric)(uint32_t deviceId, uint32_t metric, int32_t* value);
    //  4: false while no mode is chosen.
    bool (*deviceGetMode)(uint32_t deviceId, uint32_t* mode);
    //  5: the parent window; always null in this system.
    void* (*deviceGetParentWindow)(uint32_t deviceId);
    //  6: the window title in 8-bit text, "Untitled" when none.
    const char* (*deviceGetTitle)(uint32_t deviceId);
    //  7: stores a metric the driver reports; markDirty raises its settings bit.
    void (*deviceSetMetric)(uint32_t deviceId, uint32_t mode, uint32_t metric, int32_t value,
                            uint32_t markDirty);
    //  8: the mode the driver applied; markAllDirty makes every setting pending.
    void (*deviceSetMode)(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty);
    //  9: the driver reset or recreated its device.
    void (*deviceNotifyLost)(uint32_t deviceId);
    // 10-12: a dynaset's vertex format, 16-bit index count and vertex count.
    uint32_t (*dynasetGetFvf)(uint32_t dynasetId);
    uint32_t (*dynasetGetIndexCount)(uint32_t dynasetId);
    uint32_t (*dynasetGetVertexCount)(uint32_t dynasetId);
    // 13: writes exactly the counts asked for first through 10-12; transforms
    // are the submodel's, groupFlag is set when the vertices already went
    // through them.
    void (*dynasetOutputVertices)(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                                  uint32_t indexCount, uint16_t* indexDest, uint32_t dynasetId,
                                  uint32_t frustumId, const GrMatrix* transforms, uint32_t* groupFlag,
                                  uint32_t drawFlags);
    // 14: one signed distance per vertex to planes[group word], or planes[0] without groups.
    void (*fvfPlaneDistances)(float* distances, const void* vertices, uint32_t fvf, uint32_t count,
                              const float (*planes)[4]);
    // 15: vertex format conversion; a grouped source into an ungrouped format is transformed.
    void (*convertFvf)(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                       const GrMatrix* matrices);
    // 16, 17: pointers into the geoset's live data, valid until its release.
    void (*geosetGetIndices)(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* usedVertexCount);
    void (*geosetGetVertices)(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf);
    // 18: the device now holds a driver object for {type, id}; its release is sent there.
    void (*idReference)(uint32_t deviceId, uint32_t type, uint32_t id);
    // 19: the model's tag, for the driver's warnings.
    uint32_t (*modelGetTag)(uint32_t modelId);
    // 20: adds to one of the driver's counters (GR_COUNTER_*).
    void (*perfAddCounter)(uint32_t counter, uint32_t amount);
    // 21: a graph's description; an id that is not live reports 0 series, 0 toggles.
    void (*perfGraphGet)(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                         const float** range, uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggleState);
    // 22: the overlay's toggle states of a graph.
    void (*perfGraphSetToggle)(uint32_t graphId, uint32_t toggleState);
    // 23: one pass of a material. passStates[p] holds the record counts
    // returned for the earlier passes and, on entry, the room for this one;
    // on return the records written. A failure writes the default pass.
    bool (*materialGetPassState)(uint32_t shaderId, uint32_t pass, uint32_t passStates[],
                                 DdiStageDef stageDefs[], uint32_t* shaderFlags, bool* isLastPass);
    // 24, 25: a named constant's process-wide index; the name of an index,
    // "" when none has it.
    uint32_t (*materialConstRegister)(const char name[], uint32_t registerCount);
    const char* (*materialConstGetName)(uint32_t index);
    // 26: the chunk of a precompiled material's file with that identifier,
    // null when none; chunkBytes is what may be read from the chunk's head
    // on, never past the file's end.
    const uint8_t* (*materialGetBinaryShader)(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                              uint32_t* texTransformCount, const uint32_t** texTransforms,
                                              uint32_t* chunkBytes);
    // 27, 28: a pixel or vertex program's token stream and constant names.
    void (*pixelProgramGetData)(uint32_t programId, uint32_t* bytes, const void** data,
                                uint32_t* constantCount, const char* const** constantNames);
    void (*vertexProgramGetData)(uint32_t programId, uint32_t* bytes, const void** data,
                                 uint32_t* constantCount, const char* const** constantNames);
    // 29: the material's shader is precompiled.
    bool (*materialIsBinary)(uint32_t shaderId);
    // 30: the driver holds the texture now; the layer may free its system copy.
    void (*textureReleaseBits)(uint32_t textureId);
    // 31: one level of a 2D texture into driver memory of a format and pitch.
    void (*textureBlt)(uint32_t textureId, void* destBits, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
    // 32: a source rectangle {left, top, right, bottom} of levels levels to
    // destPos {x, y} of driver levels of destDims {width, height}.
    void (*textureBltLevels)(uint32_t textureId, void* const destBits[], uint32_t destFormat,
                             const uint32_t destPos[2], const uint32_t destDims[2],
                             const uint32_t destPitches[], const uint32_t sourceRect[4], uint32_t levels);
    // 33: one level of one face (0 to 5) of a cube texture into driver memory.
    void (*textureCubeBlt)(uint32_t textureId, uint32_t face, void* destBits, uint32_t destFormat,
                           uint32_t destPitch, uint32_t level);
    // 34: level 0's dims, the level count and the texture flags.
    void (*textureGetDims)(uint32_t textureId, DdiDims* dims, uint32_t* levels, uint32_t* flags);
    // 35: the pixel format for request 0, the request-th fallback after it;
    // false (format GR_FORMATS, 0 bits per pixel) once there is none. The
    // driver asks 0, 1, 2 ... until its device takes one.
    bool (*textureGetFormat)(uint32_t textureId, uint32_t request, uint32_t* format, uint32_t* bitsPerPixel);
    // 36: DDI_TEXTURE_2D or DDI_TEXTURE_CUBE.
    uint32_t (*textureGetType)(uint32_t textureId);
    // 37: whether the id names a live texture; never logs nor asserts.
    bool (*textureIsValid)(uint32_t textureId);
    // 38: the frustum's view and projection in the driver's 4x4 forms and its eye.
    void (*frustumGetMatrices)(uint32_t frustumId, float view[4][4], float projection[4][4], float eye[3]);
    // 39: the viewer in the space of each of the submodel's transforms, as
    // a plane {a, b, c, d} per transform: a x + b y + c z + d is a point's
    // distance along the view. Pointers into the model, valid for the frame.
    void (*modelGetEyePositions)(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                                 const float (**planes)[4]);
    // 40: the submodel's world transforms; null when it has none.
    void (*modelGetTransforms)(uint32_t modelId, uint32_t submodel, const GrMatrix** transforms);
    // 41: the submodel's world transforms as 4x4 driver matrices (16 floats
    // each). The out arrays of 41-43 stay valid until the same slot is
    // called again.
    void (*modelGetMatrices)(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices);
    // 42: for each layer index other than -1 (low 8 bits: the model's
    // texture-projection entry), m00, m10, m01, m11 of that matrix at out[4 i].
    void (*modelGetTexTransforms)(uint32_t modelId, uint32_t count, const int32_t layerIndex[], float** out);
    // 43: for each layer index other than -1 (low 8 bits: the model's texture
    // transform), 16 floats at out[16 i]: the driver form when projective[i],
    // else the two-dimensional form.
    void (*modelGetTexMatrices)(uint32_t modelId, uint32_t count, const int32_t layerIndex[],
                                const int32_t projective[], float** out);
};
constexpr size_t DDI_CALLBACKS = 44;
static_assert(sizeof(DdiCallbacks) == DDI_CALLBACKS * sizeof(void*));
