// Debug display objects: the replacement materials of modes 2 to 5, the
// forced clear of modes 2 and 3 and the driver's overlay switch.

#include "engine/gr/grdebugint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtextureint.h"
#include "engine/gr/img/imgdxt.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t FORCED_CLEAR_COLOR = 0x00000080; // alpha 0, blue 0x80
constexpr uint32_t MATERIAL_FLAGS_EVEN = 0x100;
constexpr uint32_t MATERIAL_FLAGS_ODD = 0x180;
constexpr uint32_t LAYER_NEW_PASS = GR_TEXFLAG_WIREFRAME; // the layer starts a pass of its own
constexpr uint32_t LAYER_DIFFUSE_MODULATED = 0x22;        // modulated by the vertex colour
constexpr uint32_t MAX_LAYERS = 2;

// What one mode builds: the layers every entry of a two-entry mode shares,
// or the one layer of each entry of the six-entry mode.
struct ModeLayers {
    uint32_t layerCount;
    uint32_t colors[MAX_LAYERS];
    uint32_t ops[MAX_LAYERS];
    uint32_t layerFlags[MAX_LAYERS];
};

constexpr ModeLayers MODE_LAYERS[GR_DEBUGS] = {
    {},
    {},
    {1, {0x202020, 0}, {3, 0}, {0, 0}},
    {2, {0x202020, 0x202020}, {3, 3}, {0, LAYER_NEW_PASS}},
    {2, {0xE0E0FF, 0x303040}, {0, 0}, {LAYER_DIFFUSE_MODULATED, LAYER_NEW_PASS}},
    {},
};
constexpr uint32_t SIX_COLORS[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};

// A 4 x 4 DXT1 texture of one colour.
CIGrTexture* ISolidTexture(uint32_t rgb) {
    uint32_t words[2];
    ImgDxtSolidColorBlock(words, rgb, true);
    uint8_t block[8];
    ImgDxtStoreWords(block, words, 2);
    void* levels[1] = {block};
    // The texture copies the block: it is no image memory to hand over.
    return IGrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, 0);
}

void IFillEntry(CIGrDebug::Entry* entry, uint32_t index, uint32_t layerCount, const uint32_t colors[],
                const uint32_t ops[], const uint32_t layerFlags[]) {
    CIGrTexture* textures[MAX_LAYERS] = {};
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        textures[layer] = ISolidTexture(colors[layer]);
    static constexpr int32_t s_noTransform[MAX_LAYERS] = {-1, -1};
    const uint32_t flags = index & 1 ? MATERIAL_FLAGS_ODD : MATERIAL_FLAGS_EVEN;
    CIGrMaterial* const material = IGrMaterialCreate(layerCount, textures, ops, layerFlags, nullptr,
                                                     s_noTransform, flags, GR_SORT_DEFAULT);
    ASSERTMSG(material, "material");
    // The material holds its textures now.
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        IGrTextureRelease(textures[layer]);
    entry->m_material = material;
    IGrDebugValues& values = entry->m_values;
    uint32_t sortOrder = 0;
    IGrMaterialGetInfo(material, &values.shaderWord, &values.secondWord, &values.materialId, &values.flags,
                       &sortOrder);
}

const CIGrDebug::Entry& IPick(const CIGrDebug& debug, uint32_t index) {
    ASSERT(index < debug.m_entries.Count());
    const CIGrDebug::Entry& entry = debug.m_entries[index];
    ASSERT(entry.m_material);
    return entry;
}

// Modes 2 to 4: the second entry for draws without face culling.
class CIGrDebugPair final : public CIGrDebug {
public:
    explicit CIGrDebugPair(uint32_t forceClear) : CIGrDebug(forceClear, 2) {}
    void Lookup(IGrDebugValues* values) const override {
        const uint32_t index = values->flags & GR_MATERIAL_DISABLE_CULLING ? 1 : 0;
        *values = IPick(*this, index).m_values;
    }
};

// Mode 5: a pair for each of three kinds of draw, told apart by the
// material flags of 0xE0000 and bit 26 of the shader flags.
class CIGrDebugSix final : public CIGrDebug {
public:
    CIGrDebugSix() : CIGrDebug(0, 6) {}
    void Lookup(IGrDebugValues* values) const override {
        uint32_t base = (values->secondWord >> 25) & 2;
        if (values->flags & 0xE0000)
            base = 4;
        const uint32_t index = base + (values->flags & GR_MATERIAL_DISABLE_CULLING ? 1 : 0);
        *values = IPick(*this, index).m_values;
    }
};

void IQueueOverlaySwitch(bool on) {
    const uint32_t deviceId = IGrDeviceGetDefaultId();
    ASSERT(deviceId != DDI_INVALID_ID);
    void* const record = IGrDeviceAllocCommand(deviceId, GR_QUEUE_TEXTURE, DdiRecordBytes<DdiCmdDebug>());
    DdiWriteHead(record, DdiRecordBytes<DdiCmdDebug>(), DDI_CMD_DEBUG);
    DdiWritePayload(record, DdiCmdDebug{on ? 1u : 0u});
}

} // namespace

CIGrDebug::CIGrDebug(uint32_t forceClear, uint32_t entryCount) : m_forceClear(forceClear), m_entries(8) {
    m_entries.SetCount(entryCount);
}

CIGrDebug::~CIGrDebug() {
    for (Entry& entry : m_entries) {
        ASSERT(entry.m_material);
        IGrMaterialRelease(entry.m_material);
        entry.m_material = nullptr;
    }
    ASSERT(!RefCount());
}

CIGrDebug* IGrDebugCreate(uint32_t mode) {
    const uint32_t debugMode = mode;
    ASSERT(debugMode < GR_DEBUGS);
    CIGrDebug* debug = nullptr;
    if (mode == 5) {
        debug = new CIGrDebugSix;
        const uint32_t op = 0;
        const uint32_t layerFlags = LAYER_DIFFUSE_MODULATED;
        for (uint32_t i = 0; i < 6; ++i)
            IFillEntry(&debug->m_entries[i], i, 1, &SIX_COLORS[i], &op, &layerFlags);
    } else if (mode >= 2) {
        const ModeLayers& layers = MODE_LAYERS[mode];
        debug = new CIGrDebugPair(mode <= 3 ? 1 : 0);
        for (uint32_t i = 0; i < 2; ++i)
            IFillEntry(&debug->m_entries[i], i, layers.layerCount, layers.colors, layers.ops,
                       layers.layerFlags);
    }
    if (debug)
        debug->IncRef();
    IQueueOverlaySwitch(mode == 1);
    return debug;
}

void IGrDebugRelease(CIGrDebug* debug) {
    if (debug && debug->DecRef() == 1)
        delete debug;
}

void IGrDebugAdjustClear(const CIGrDebug* debug, uint32_t* clearFlags, uint32_t* color) {
    if (!debug || !debug->m_forceClear)
        return;
    *clearFlags |= GR_CLEAR_COLOR;
    *color = FORCED_CLEAR_COLOR;
}
