// Draw batches: the layer sends one batch per sort group, a head with the
// ambient colour and nested records naming the material, the texture set
// and each item. The batch becomes a list of draw entries, grouped inside
// each reorderable group by vertex format, and is drawn pass by pass: a
// multi-pass material draws its whole run of entries in pass 0, then again
// in pass 1 and so on. Every device state the draw sets is kept in the
// context's draw state (or the constant caches) and sent only when it
// changes.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>

namespace {

// One item to draw, with the material and texture-set records in force for
// it. The records' addresses tell whether two entries share one.
struct DxDrawEntry {
    // Address of the draw record inside the batch, with its payload copied next to it. The record
    // pointers hold good as long as the batch's memory does.
    const void* itemRecord;
    DdiCmdDrawEntry item;
    const void* textureRecord; // null: no texture set
    DdiCmdBatchTextures textures;
    const void* materialRecord;
    DdiCmdBatchMaterial material;
    bool softwareTransformed;
    DxBufferAlloc* vertices; // null: nothing to draw
    DxBufferAlloc* indices;
    uint32_t vertexCount;
    uint32_t fvf;
    // An index into s_entries rather than a pointer, because the array may move while entries are
    // still being added.
    int32_t next; // -1: the last
};

constexpr int32_t DX_NO_ENTRY = -1;
// Chains of entries by vertex format inside a group: three formats keep a
// chain each, every other format shares the last one.
constexpr uint32_t DX_FORMAT_SLOTS = 4;

// Rebuilt by every batch; its room is kept for the next one.
TArray<DxDrawEntry> s_entries{256};

// Named constants travel as {u32 index, 4 floats}.
static_assert(sizeof(DxNamedConstant) == 20);

// Where the time constant wraps: eight hours of 100 ns ticks, so that its
// float keeps a usable precision.
constexpr uint64_t DX_TIME_WRAP = 288000000000ull;
// The wrap is 28800 seconds; just below it a float steps by 1/512 s, about 2 ms.
constexpr double DX_TIME_TICKS_PER_SECOND = 10000000.0;

const float DX_ZERO4[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// A chain still open to new entries, as first and last index into s_entries. For slot 3 fvf is the
// format added last, since that chain can mix formats.
struct DxFormatSlot {
    int32_t first;
    int32_t last;
    uint32_t fvf;
};

struct DxEntryChain {
    int32_t first;
    int32_t last;
};

// Joins a linked piece to the end without walking it. The piece's last entry must already end in
// DX_NO_ENTRY, which IAddEntry sees to when it creates entries.
void IAppendChain(DxEntryChain* chain, int32_t first, int32_t last) {
    if (chain->last == DX_NO_ENTRY)
        chain->first = first;
    else
        s_entries[chain->last].next = first;
    chain->last = last;
}

// Links the slots' chains, in slot order, after what was flushed before.
void IFlushSlots(DxFormatSlot slots[DX_FORMAT_SLOTS], DxEntryChain* chain) {
    // Slots come out in order, so items of one group with formats A, B, A, C are drawn as A, A, B,
    // C. Emptying the slots here starts the next group afresh.
    for (uint32_t i = 0; i < DX_FORMAT_SLOTS; ++i) {
        if (slots[i].first != DX_NO_ENTRY)
            IAppendChain(chain, slots[i].first, slots[i].last);
        slots[i] = {DX_NO_ENTRY, DX_NO_ENTRY, 0};
    }
}

// The first of slots 0-2 that holds the format or nothing; else slot 3.
uint32_t IChooseSlot(const DxFormatSlot slots[DX_FORMAT_SLOTS], uint32_t fvf) {
    // Slots fill from 0 upward, so an empty one proves that no later slot holds the format. With
    // A, B and C placed, a fourth format goes to slot 3 and so does a fifth.
    for (uint32_t i = 0; i + 1 < DX_FORMAT_SLOTS; ++i) {
        if (slots[i].first == DX_NO_ENTRY || slots[i].fvf == fvf)
            return i;
    }
    return DX_FORMAT_SLOTS - 1;
}

// Copies the material and texture set in force, fetches the item's buffers and links the new entry
// to the tail of its format's chain. An item that gets no vertices is still listed; IDrawEntries
// steps over it.
void IAddEntry(DxContext* context, const uint8_t* record, uint32_t type, const DxDrawEntry& current,
               DxFormatSlot slots[DX_FORMAT_SLOTS]) {
    DxDrawEntry entry = current;
    entry.itemRecord = record;
    entry.item = DdiReadPayload<DdiCmdDrawEntry>(record);
    entry.next = DX_NO_ENTRY;
    const DxItemRecord item = {entry.item.modelId, entry.item.index, entry.item.setId, entry.item.frustumId,
                               entry.item.drawFlags};
    DxItemBuffers buffers = {};
    if (type == DDI_CMD_DRAW_GEOSET)
        IDxBufferGeoset(context, entry.material.materialFlags, item, &buffers);
    else
        IDxBufferDynaset(context, item, &buffers);
    entry.softwareTransformed = buffers.softwareTransformed;
    entry.vertices = buffers.vertices;
    entry.indices = buffers.indices;
    entry.vertexCount = buffers.vertexCount;
    entry.fvf = buffers.fvf;
    const int32_t index = (int32_t)s_entries.Count();
    s_entries.Add(entry);

    DxFormatSlot& slot = slots[IChooseSlot(slots, entry.fvf)];
    if (slot.first == DX_NO_ENTRY)
        slot.first = index;
    else
        s_entries[slot.last].next = index;
    slot.last = index;
    slot.fvf = entry.fvf;
}

// Turns the nested records into the entry list; the first entry, or
// DX_NO_ENTRY when there is none.
int32_t IBuildEntries(DxContext* context, const uint8_t* batch, uint32_t batchBytes) {
    s_entries.SetCount(0);
    DxFormatSlot slots[DX_FORMAT_SLOTS];
    for (DxFormatSlot& slot : slots)
        slot = {DX_NO_ENTRY, DX_NO_ENTRY, 0};
    DxEntryChain chain = {DX_NO_ENTRY, DX_NO_ENTRY};
    // Material and texture set carry over from item to item and across groups until a new record
    // replaces them.
    DxDrawEntry current = {};
    bool haveGroup = false;
    uint32_t group = 0;
    const uint8_t* const term = batch + batchBytes;
    // The walk starts behind the batch's own head record. batchBytes counts from the start of that
    // head, so term is the end of the last nested record.
    const uint8_t* curr = batch + DdiReadHead(batch).bytes;
    while (curr != term) {
        // The layer wrote these records into this very hand-over: a record
        // that does not fit is its fault.
        ASSERT(term - curr >= (ptrdiff_t)DDI_CMD_HEAD_BYTES);
        const DdiCmdHead head = DdiReadHead(curr);
        const DdiCommandInfo* const info = DdiGetCommandInfo(head.type);
        ASSERT(info && (info->flags & DDI_CMD_FLAG_NESTED));
        ASSERT(head.bytes == info->bytes && head.bytes <= (uint32_t)(term - curr));
        const uint8_t* const record = curr;
        curr += head.bytes;
        switch (head.type) {
        case DDI_CMD_BATCH_MATERIAL:
            current.materialRecord = record;
            current.material = DdiReadPayload<DdiCmdBatchMaterial>(record);
            ASSERTMSG(curr != term, "curr != term");
            break;
        case DDI_CMD_BATCH_TEXTURES:
            current.textureRecord = record;
            current.textures = DdiReadPayload<DdiCmdBatchTextures>(record);
            ASSERTMSG(curr != term, "curr != term");
            break;
        case DDI_CMD_DRAW_DYNASET:
        case DDI_CMD_DRAW_GEOSET: {
            ASSERTMSG(current.materialRecord, "selected->shader");
            const uint32_t order = DdiReadPayload<DdiCmdDrawEntry>(record).order;
            // A change of order closes the group, so orders 1, 1, 2, 1 make three groups. Entries
            // can change places within a group but not across this point.
            if (haveGroup && order != group)
                IFlushSlots(slots, &chain);
            haveGroup = true;
            group = order;
            IAddEntry(context, record, head.type, current, slots);
            break;
        }
        default:
            ASSERT_SWITCH_DEFAULT(head.type);
        }
    }
    IFlushSlots(slots, &chain);
    if (chain.last != DX_NO_ENTRY)
        s_entries[chain.last].next = DX_NO_ENTRY;
    return chain.first;
}

// ---------------------------------------------------------------------------
// One entry's state

void ISetRenderStateCached(DxContext* context, uint32_t state, uint32_t value, uint32_t* cached) {
    if (*cached == value)
        return;
    DX_CHECK(context->device->SetRenderState(state, value));
    *cached = value;
}

// Render and stage states travel as 32-bit words, so a float is passed by its bits: 1.0f becomes
// 0x3F800000.
uint32_t IFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Works out compare function, write and test from the material, item and pass flags, later rules
// overriding earlier ones, then sends what changed. With depthDisabled the compare is ALWAYS and
// nothing is written.
void IApplyDepthStates(DxContext* context, const DxDrawEntry& entry, uint32_t pass, uint32_t passFlags) {
    const uint32_t materialFlags = entry.material.materialFlags;
    const uint32_t itemFlags = entry.item.drawFlags;
    // Later passes default to EQUAL, so they touch just the pixels whose depth matches what is
    // already there.
    uint32_t func = DXCMP_ALWAYS;
    bool write = false;
    if (!context->depthDisabled) {
        // Pass flag 0x10 keeps less-or-equal in every pass.
        func = pass == 0 || (passFlags & DX_PASS_DEPTH_EQUAL) || (itemFlags & DX_ITEM_DEPTH_LESS_EQUAL)
                   ? DXCMP_LESSEQUAL
                   : DXCMP_EQUAL;
        write = !(materialFlags & DX_MATERIAL_NO_DEPTH_WRITE_ANY);
        // DEPTH_WRITE_RULE alone stops writes; together with DEPTH_WRITE_SORTED it stops them just
        // for items that carry DX_ITEM_SORT.
        if ((materialFlags & DX_MATERIAL_DEPTH_WRITE_RULE) &&
            (!(materialFlags & DX_MATERIAL_DEPTH_WRITE_SORTED) || (itemFlags & DX_ITEM_SORT)))
            write = false;
        if ((passFlags & DX_PASS_NO_DEPTH_WRITE) || (materialFlags & DX_MATERIAL_NO_DEPTH_WRITE))
            write = false;
        // Comes after the choice above so that it beats the less-or-equal flags, even in pass 0.
        if (itemFlags & DX_ITEM_DEPTH_EQUAL)
            func = DXCMP_EQUAL;
    }
    const bool test = !(materialFlags & DX_MATERIAL_NO_DEPTH_TEST) && !(passFlags & DX_PASS_NO_DEPTH_TEST);
    DxDrawState& selected = context->drawState;
    ISetRenderStateCached(context, DXRS_ZFUNC, func, &selected.depthFunc);
    ISetRenderStateCached(context, DXRS_ZWRITEENABLE, write ? 1 : 0, &selected.depthWrite);
    ISetRenderStateCached(context, DXRS_ZENABLE, test ? 1 : 0, &selected.depthTest);
    // Later passes of a biased material are drawn a hair nearer, so that
    // they win over their own first pass.
    const float bias = (materialFlags & DX_MATERIAL_DEPTH_BIAS) && pass > 0 ? -(float)pass / 65535.0f : 0.0f;
    // Pass 2 of a biased material gets -2/65535, about -0.0000305; the first pass and other
    // materials go back to 0.
    if (IFloatBits(bias) != IFloatBits(selected.depthBias)) {
        DX_CHECK(context->device->SetRenderState(DXRS_DEPTHBIAS, IFloatBits(bias)));
        selected.depthBias = bias;
    }
}

// Turns the pass's sampler slots into texture ids by way of the entry's texture set. Without a set
// layerCount stays 0, so such an entry may use no slots but DDI_INVALID_ID ones.
void IBindTextures(DxContext* context, const DxDrawEntry& entry, const DxPassBinding& binding) {
    uint32_t layerCount = 0;
    const uint32_t* layers = nullptr;
    if (entry.textureRecord)
        IDxCallbacks().textureSetGet(entry.textures.textureSetId, &layerCount, &layers);
    ASSERT(binding.samplerCount <= SHADER_MAX_STAGES);
    uint32_t textureIds[SHADER_MAX_STAGES];
    for (uint32_t i = 0; i < binding.samplerCount; ++i) {
        const uint32_t layer = binding.textureSlots[i];
        if (layer == DDI_INVALID_ID) {
            textureIds[i] = DDI_INVALID_ID;
            continue;
        }
        ASSERTMSG(layer < layerCount, "layer < layerCount");
        textureIds[i] = layers[layer];
    }
    IDxTextureBind(context, binding.samplerCount, textureIds, entry.textures.nearestDepth);
}

// Gives the entry's lights their slots: the highest-numbered lights of the
// mask first, at most eight of each kind; every light's ambient counts.
void IGatherLights(DxContext* context, const DxDrawEntry& entry, bool lit) {
    DxDrawState& selected = context->drawState;
    // Cleared even for unlit entries, because shader selection and the pixel constants read these
    // counts afterwards.
    selected.dirLightCount = 0;
    selected.pointLightCount = 0;
    memset(selected.ambientSum, 0, sizeof(selected.ambientSum));
    if (!lit)
        return;
    const uint32_t mask = entry.item.lightMask;
    // The unsigned counter is tested before it is lowered, so it runs from DX_LIGHT_SLOTS - 1 down
    // to 0 and the wrapped value never reaches the body. Mask 0x5 gives slot 2, then slot 0.
    for (uint32_t slot = DX_LIGHT_SLOTS; slot-- > 0;) {
        if (!(mask & (1u << slot)))
            continue;
        const DxLight& light = context->lights[slot];
        ASSERTMSG(light.type == DX_LIGHT_DIRECTIONAL || light.type == DX_LIGHT_OMNI,
                  "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        // Added before the limits are checked, so an omni light beyond the limit or a directional
        // light the item refuses still adds its ambient.
        for (uint32_t c = 0; c < 4; ++c)
            selected.ambientSum[c] += light.ambient[c];
        if (light.type == DX_LIGHT_OMNI) {
            if (selected.pointLightCount < DX_DRAW_LIGHTS)
                selected.pointLights[selected.pointLightCount++] = slot;
        } else if (!(entry.item.drawFlags & DX_ITEM_NO_DIRECTIONAL) &&
                   selected.dirLightCount < DX_DRAW_LIGHTS) {
            selected.dirLights[selected.dirLightCount++] = slot;
        }
    }
}

// Needs IGatherLights for the slots and then IDxShaderSelectVertexShader for registerMap, in that
// order, as the counts go into the shader choice.
void ISetLightConstants(DxContext* context) {
    DxDrawState& selected = context->drawState;
    const uint32_t* const map = selected.registerMap;
    IDxSetVertexConstant(context, map[DX_CONST_LIGHT_AMBIENT], selected.ambientSum);
    for (uint32_t i = 0; i < selected.dirLightCount; ++i) {
        const uint32_t lightIndex = selected.dirLights[i];
        ASSERTMSG(lightIndex < DX_LIGHT_SLOTS, "lightIndex < arrsize(context->lights)");
        const DxLight& light = context->lights[lightIndex];
        const float direction[4] = {light.position[0], light.position[1], light.position[2], 0.0f};
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_DIR_DIR0 + i], direction);
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_DIR_DIFFUSE0 + i], light.diffuse);
    }
    // With no directional light the first slot is zeroed, or its registers could still hold the
    // light of an earlier item.
    if (!selected.dirLightCount) {
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_DIR_DIR0], DX_ZERO4);
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_DIR_DIFFUSE0], DX_ZERO4);
    }
    for (uint32_t i = 0; i < selected.pointLightCount; ++i) {
        const uint32_t lightIndex = selected.pointLights[i];
        ASSERTMSG(lightIndex < DX_LIGHT_SLOTS, "lightIndex < arrsize(context->lights)");
        const DxLight& light = context->lights[lightIndex];
        // For a point light the w components carry extra data: 1 / rangeScale beside the position,
        // so rangeScale must not be zero, and range beside the diffuse colour.
        const float position[4] = {light.position[0], light.position[1], light.position[2],
                                   1.0f / light.rangeScale};
        const float diffuse[4] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.range};
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_PT_POS0 + i], position);
        IDxSetVertexConstant(context, map[DX_CONST_LIGHT_PT_DIFFUSE0 + i], diffuse);
    }
}

// Splits ARGB into red, green, blue and alpha from 0 to 1: 0x80FF0000 becomes {1, 0, 0, 0.502}.
void IColorToFloats(uint32_t argb, float out[4]) {
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

void IApplyFogAndMultisample(DxContext* context, uint32_t itemFlags) {
    DxDrawState& selected = context->drawState;
    // Fog switched off for the device is treated as if the item had asked for none, so one bit
    // covers both causes. The XOR with the flags of the previous draw shows what has to be sent.
    const uint32_t flags = itemFlags | (context->fog.enabled ? 0u : (uint32_t)DX_ITEM_NO_FOG);
    const uint32_t changed = flags ^ selected.itemFlags;
    if (changed & DX_ITEM_NO_FOG)
        DX_CHECK(context->device->SetRenderState(DXRS_FOGENABLE, flags & DX_ITEM_NO_FOG ? 0 : 1));
    if ((changed & DX_ITEM_NO_MULTISAMPLE) && context->multisampleType)
        DX_CHECK(context->device->SetRenderState(DXRS_MULTISAMPLEANTIALIAS,
                                                 flags & DX_ITEM_NO_MULTISAMPLE ? 0 : 1));
    selected.itemFlags = flags;
}

// View, projection and eye of the entry's frustum, with a user clip plane
// folded into the projection's near plane.
void ILoadFrustum(DxContext* context, uint32_t frustumId) {
    DxDrawState& selected = context->drawState;
    // Remembered so that ISetTransforms calls this once for a run of items with one frustum.
    // IEndBatch forgets it, so the next batch reads the matrices and the clip plane again.
    selected.frustumId = frustumId;
    float eye[3] = {};
    IDxCallbacks().frustumGetMatrices(frustumId, selected.view, selected.projection, eye);
    selected.eyePosition[0] = eye[0];
    selected.eyePosition[1] = eye[1];
    selected.eyePosition[2] = eye[2];
    selected.eyePosition[3] = 1.0f;
    if (context->clipPlanes > 0) {
        ASSERTMSG(context->clipPlanes == 1, "context->clipPlanes == 1");
        // The plane is given in world space; in clip space it is the plane
        // times the transposed inverse of view x projection.
        float viewProjection[4][4], inverse[4][4];
        IDxMatrixMultiply(viewProjection, selected.view, selected.projection);
        if (!IDxMatrixInverse(inverse, viewProjection)) {
            // Folding a zero plane into the projection would collapse every
            // vertex: this draw goes unclipped instead.
            static bool s_logged;
            if (!s_logged) {
                s_logged = true;
                LogPrintA(2, "Driver: a singular view and projection; the clip plane is left out");
            }
            // The frustum counts as loaded all the same, so following items that share it also use
            // these unclipped matrices.
            IDxMatrixMultiply(selected.viewProjection, selected.view, selected.projection);
            return;
        }
        IDxMatrixTranspose(inverse, inverse);
        const DxPlane& plane = context->clipPlaneList[0];
        const float p[4] = {plane.a, plane.b, plane.c, plane.d};
        float clip[4][4];
        // An identity matrix with the plane as its third column replaces z by the dot product of
        // the clip-space point and the plane. The device cuts where z falls below 0, so what lies
        // behind the plane goes, while x, y and w stay as they were.
        IDxMatrixIdentity(clip);
        for (uint32_t c = 0; c < 4; ++c)
            clip[c][2] =
                p[0] * inverse[0][c] + p[1] * inverse[1][c] + p[2] * inverse[2][c] + p[3] * inverse[3][c];
        IDxMatrixMultiply(selected.projection, selected.projection, clip);
    }
    IDxMatrixMultiply(selected.viewProjection, selected.view, selected.projection);
}

// The submodel's transforms, as 12 floats each (three rows of four, the
// translation in the fourth column), read from the layer's 4x4 driver
// matrices (their transposes); count 0 when the model has none.
TArray<float> s_bones{64};

// Fills s_bones for the entry's submodel and returns the number of transforms. A null matrix
// pointer counts as none, whatever the count says. The contents last until the next call.
uint32_t IReadTransforms(const DxDrawEntry& entry) {
    uint32_t count = 0;
    const float* matrices = nullptr;
    IDxCallbacks().modelGetMatrices(entry.item.modelId, entry.item.index, &count, &matrices);
    if (!matrices)
        count = 0;
    s_bones.SetCount(count * 12);
    for (uint32_t t = 0; t < count; ++t) {
        const float* const m = matrices + (size_t)t * 16;
        for (uint32_t r = 0; r < 3; ++r) {
            // Rows and columns swap, and the fourth column of the source is dropped: for the first
            // transform the translation in m[12], m[13] and m[14] lands in s_bones[3], [7] and
            // [11].
            for (uint32_t c = 0; c < 4; ++c)
                s_bones[t * 12 + r * 4 + c] = m[c * 4 + r];
        }
    }
    return count;
}

// Sends the camera, bone and world matrices for the entry. A constant register holds four floats,
// and the 4x4 matrices are transposed so that each register gets one column, ready for a dot
// product with a row vector.
void ISetTransforms(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& selected = context->drawState;
    // Has to precede the constants, which are taken from the view and projections it stores. Under
    // a clip plane those projections already contain it.
    if (entry.item.frustumId != selected.frustumId)
        ILoadFrustum(context, entry.item.frustumId);
    const uint32_t* const map = selected.registerMap;
    float transposed[4][4];
    IDxMatrixTranspose(transposed, selected.view);
    IDxSetVertexConstantRange(context, map[DX_CONST_VIEW], &transposed[0][0], 16);
    IDxMatrixTranspose(transposed, selected.projection);
    IDxSetVertexConstantRange(context, map[DX_CONST_PROJECTION], &transposed[0][0], 16);
    IDxMatrixTranspose(transposed, selected.viewProjection);
    IDxSetVertexConstantRange(context, map[DX_CONST_VIEW_PROJ], &transposed[0][0], 16);

    float world[4][4];
    IDxMatrixIdentity(world);
    if (!entry.softwareTransformed) {
        const uint32_t groupCount = IReadTransforms(entry);
        ASSERTMSG(groupCount, "groupCount");
        for (uint32_t c = 0; c < 4; ++c) {
            // Undoes the transpose made by IReadTransforms: the translation in s_bones[3], [7] and
            // [11] returns to world's fourth row, and the last column becomes 0, 0, 0, 1.
            world[c][0] = s_bones[0 * 4 + c];
            world[c][1] = s_bones[1 * 4 + c];
            world[c][2] = s_bones[2 * 4 + c];
            world[c][3] = c == 3 ? 1.0f : 0.0f;
        }
        // Three registers per transform: 10 transforms make 120 floats, or 30 registers. The
        // register count in the map may cut this short.
        IDxSetVertexConstantRange(context, map[DX_CONST_BONES], s_bones.Data(), s_bones.Count());
    }
    IDxSetVertexConstant(context, map[DX_CONST_CAMERA_POSITION], selected.eyePosition);
    IDxMatrixTranspose(transposed, world);
    IDxSetVertexConstantRange(context, map[DX_CONST_WORLD], &transposed[0][0], 16);
    float product[4][4];
    IDxMatrixMultiply(product, world, selected.view);
    IDxMatrixTranspose(transposed, product);
    IDxSetVertexConstantRange(context, map[DX_CONST_WORLD_VIEW], &transposed[0][0], 16);
    IDxMatrixMultiply(product, world, selected.viewProjection);
    IDxMatrixTranspose(transposed, product);
    IDxSetVertexConstantRange(context, map[DX_CONST_WORLD_VIEW_PROJ], &transposed[0][0], 16);
}

// A named constant's value: the item's own, else the device's, else zero
// (which the debug trace would name).
void INamedConstant(uint32_t deviceIndex, const DxDrawEntry& entry, uint32_t index, float out[4]) {
    const DxNamedConstant* const constants = (const DxNamedConstant*)entry.item.constants;
    // A halving search, so the item's constants must be sorted by ascending index. A null list
    // leaves the range empty and falls through to the device's values.
    uint32_t low = 0, high = constants ? entry.item.constantCount : 0;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (constants[mid].index == index) {
            memcpy(out, constants[mid].value, sizeof(float) * 4);
            return;
        }
        if (constants[mid].index < index)
            low = mid + 1;
        else
            high = mid;
    }
    uint32_t count = 0;
    const float* deviceConstants = nullptr;
    if (IDxCallbacks().deviceGetConstants)
        IDxCallbacks().deviceGetConstants(deviceIndex, &count, &deviceConstants);
    if (deviceConstants && index < count) {
        memcpy(out, deviceConstants + (size_t)index * 4, sizeof(float) * 4);
        return;
    }
    memset(out, 0, sizeof(float) * 4);
}

// Walks the pass's constant map and sends the values it names. It reads the ambient sum and light
// slots that IGatherLights left for this entry, so it must run after that call.
void ISetPixelConstants(DxContext* context, const DxDrawEntry& entry, const TArray<DxConstMapEntry>& map) {
    const DxDrawState& selected = context->drawState;
    for (const DxConstMapEntry& constant : map) {
        const uint32_t reg = constant.reg & 0xFFFF;
        float value[4];
        // Indices from DX_BUILTIN_CONSTANTS upward are named constants and are renumbered from 0;
        // those below it are served by the switch.
        if (constant.index >= DX_BUILTIN_CONSTANTS) {
            INamedConstant(context->deviceIndex, entry, constant.index - DX_BUILTIN_CONSTANTS, value);
            IDxSetPixelConstant(context, reg, value);
            continue;
        }
        switch (constant.index) {
        case DX_CONST_LIGHT_AMBIENT:
            IDxSetPixelConstant(context, reg, selected.ambientSum);
            break;
        case DX_CONST_LIGHT_DIR_DIFFUSE0: {
            const bool none = !selected.dirLightCount || (entry.item.drawFlags & DX_ITEM_NO_DIRECTIONAL);
            IDxSetPixelConstant(context, reg,
                                none ? DX_ZERO4 : context->lights[selected.dirLights[0]].diffuse);
            break;
        }
        case DX_CONST_LIGHT_DIR_DIR0: {
            float direction[4] = {};
            if (selected.dirLightCount)
                memcpy(direction, context->lights[selected.dirLights[0]].position, sizeof(float) * 3);
            IDxSetPixelConstant(context, reg, direction);
            break;
        }
        case DX_CONST_MODEL_COLOR:
            IColorToFloats(entry.item.color, value);
            IDxSetPixelConstant(context, reg, value);
            break;
        case DX_CONST_HAZE_COLOR:
            IDxSetPixelConstant(context, reg, context->fog.color);
            break;
        default:
            break; // not a constant pixel shaders get
        }
    }
}

// Asks the model for one 4x4 matrix per texture coordinate. The answer is indexed by coordinate,
// 16 floats apart, with places kept for coordinates that have no transform, so the offset does not
// close up over skipped ones.
void ISetTexCoordMatrices(DxContext* context, const DxDrawEntry& entry, const DxPassBinding& binding) {
    const uint32_t count = binding.texCoordCount;
    ASSERTMSG(count <= SHADER_MAX_STAGES, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    int32_t layers[SHADER_MAX_STAGES];
    int32_t projective[SHADER_MAX_STAGES];
    for (uint32_t i = 0; i < count; ++i) {
        layers[i] = (int32_t)binding.transforms[i];
        projective[i] = (binding.texCoords[i] & DX_TEXGEN_TRANSFORM_3D) ? 1 : 0;
    }
    float* matrices = nullptr;
    IDxCallbacks().modelGetTexMatrices(entry.item.modelId, count, layers, projective, &matrices);
    if (!matrices)
        return;
    const uint32_t* const map = context->drawState.registerMap;
    for (uint32_t i = 0; i < count; ++i) {
        if (binding.transforms[i] == DDI_INVALID_ID)
            continue;
        float transposed[4][4];
        IDxMatrixTranspose(transposed, (const float(*)[4])(matrices + (size_t)i * 16));
        IDxSetVertexConstantRange(context, map[DX_CONST_TEX_TRANS0 + i], &transposed[0][0], 16);
    }
}

// A transform word with this bit feeds a bump-environment stage.
constexpr uint32_t DX_TRANSFORM_BUMP_ENV = 0x100;

// Fetches a 2x2 matrix for each coordinate whose transform word carries the bump bit and puts it
// in the texture stage of the same number. Passes without such a word return before the model is
// asked.
void ISetBumpMatrices(DxContext* context, const DxDrawEntry& entry, const DxPassBinding& binding) {
    const uint32_t count = binding.texCoordCount;
    ASSERTMSG(count <= SHADER_MAX_STAGES, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    int32_t layers[SHADER_MAX_STAGES];
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = binding.transforms[i];
        const bool bump = word != DDI_INVALID_ID && (word & DX_TRANSFORM_BUMP_ENV);
        layers[i] = bump ? (int32_t)word : -1;
        any |= bump;
    }
    if (!any)
        return;
    float* perturb = nullptr;
    IDxCallbacks().modelGetTexTransforms(entry.item.modelId, count, layers, &perturb);
    ASSERT(perturb);
    for (uint32_t i = 0; i < count; ++i) {
        if (layers[i] == -1)
            continue;
        const float* const m = perturb + (size_t)i * 4;
        // An all-ones word is a NaN, caught on its own before the range checks, which hold the
        // four factors to -1 to 1.
        ASSERTMSG(IFloatBits(m[0]) != 0xFFFFFFFF, "*(const dword *)&perturbMatrix[coord][0][0] != (dword)-1");
        ASSERTMSG(fabsf(m[0]) <= 1.0f, "fabs(perturbMatrix[coord][0][0]) <= 1.0f");
        ASSERTMSG(fabsf(m[1]) <= 1.0f, "fabs(perturbMatrix[coord][0][1]) <= 1.0f");
        ASSERTMSG(fabsf(m[2]) <= 1.0f, "fabs(perturbMatrix[coord][1][0]) <= 1.0f");
        ASSERTMSG(fabsf(m[3]) <= 1.0f, "fabs(perturbMatrix[coord][1][1]) <= 1.0f");
        IDxStateSetStage(context, i, DXTSS_BUMPENVMAT00, IFloatBits(m[0]));
        IDxStateSetStage(context, i, DXTSS_BUMPENVMAT01, IFloatBits(m[1]));
        IDxStateSetStage(context, i, DXTSS_BUMPENVMAT10, IFloatBits(m[2]));
        IDxStateSetStage(context, i, DXTSS_BUMPENVMAT11, IFloatBits(m[3]));
    }
}

// Puts the entry's buffers on the device and draws its triangles; false
// when the driver failed inside and the device needs a reset.
bool IDrawEntry(DxContext* context, const DxDrawEntry& entry) {
    IDxBufferSetStreamSource(context, entry.vertices);
    uint32_t first = 0, count = 0;
    IDxBufferGetRange(entry.vertices, &first, &count);
    DxResult result;
    if (entry.indices) {
        IDxBufferSetIndices(context, entry.indices);
        uint32_t firstIndex = 0, indexCount = 0;
        IDxBufferGetRange(entry.indices, &firstIndex, &indexCount);
        // The range's start is passed as the base vertex, so an entry's indices count from its own
        // first vertex. 36 indices make 12 triangles.
        result = context->device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, (int32_t)first, 0,
                                                       entry.vertexCount, firstIndex, indexCount / 3);
    } else {
        result = context->device->DrawPrimitive(DXPT_TRIANGLELIST, first, count / 3);
    }
    return result != DXERR_DRIVER_INTERNAL;
}

// Everything the batch leaves bound goes, so that other drawing starts clean.
void IEndBatch(DxContext* context) {
    IDxDevice* const device = context->device;
    DxDrawState& selected = context->drawState;
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    context->buffers.inBatch = false;
    IDxTextureUnbindAll(context);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    context->shaders.pixelShader = nullptr;
    context->shaders.vertexShader = nullptr;
    // Drawing outside batches sets formats of its own.
    context->shaders.fvf = 0;
    // Record addresses must not outlive the batch: the next one may sit in the same memory, and a
    // stale match would skip a material or texture bind.
    selected.textureSetRecord = nullptr;
    selected.frustumId = DDI_INVALID_ID;
    selected.indexBuffer = nullptr;
    selected.materialRecord = nullptr;
    selected.vertexBuffer = nullptr;
    selected.stride = 0;
    selected.itemRecord = nullptr;
}

// Counted where textures are bound: passes goes up for every bind and materials for those in pass
// 0, so a change of texture set inside a material counts as well.
struct DxBatchCounts {
    uint32_t drawCalls;
    uint32_t materials;
    uint32_t passes;
};

// Draws the entries from first, pass by pass over each material's run.
void IDrawEntries(DxContext* context, int32_t first, DxBatchCounts* counts) {
    DxDrawState& selected = context->drawState;
    DxPassBinding binding = {};
    uint32_t pass = 0;
    // Starting as true makes the first entry open a new material instead of repeating a run.
    bool lastPass = true;
    bool shaderChanged = false;
    int32_t runStart = first;
    int32_t index = first;
    // One clock reading serves the whole batch.
    const float seconds =
        (float)((double)(IDxGetBinding()->GetFileTime() % DX_TIME_WRAP) / DX_TIME_TICKS_PER_SECOND);
    const float time[4] = {seconds, seconds, seconds, seconds};
    for (;;) {
        const DxDrawEntry* entry = index == DX_NO_ENTRY ? nullptr : &s_entries[index];
        // A run ends at a different material record or at the list's end. With entries 0 and 1 on
        // a two-pass material and entry 2 on a one-pass one, the draws are 0, 1 in pass 0, 0, 1 in
        // pass 1, then 2. Runs are seen in list order, after the grouping by format, so one
        // material can form several.
        if (!entry || entry->materialRecord != selected.materialRecord) {
            if (lastPass) {
                if (!entry)
                    break;
                selected.materialRecord = entry->materialRecord;
                pass = 0;
                runStart = index;
            } else {
                // The run is drawn again in the next pass.
                ++pass;
                index = runStart;
                entry = &s_entries[index];
            }
            binding = {};
            if (!IDxShaderApplyPass(context, entry->material.materialId, pass, &binding, &lastPass)) {
                // In pass 0 a failure drops just this entry: with materialRecord null, the next
                // one tries its material afresh, even the same one. lastPass is forced to true so
                // that the following entry opens a material instead of repeating a run.
                const void* const failed = entry->materialRecord;
                selected.materialRecord = nullptr;
                lastPass = true;
                index = entry->next;
                // A later pass that cannot be applied ends the run: its
                // entries must not start over in pass 0.
                while (pass && index != DX_NO_ENTRY && s_entries[index].materialRecord == failed)
                    index = s_entries[index].next;
                continue;
            }
            shaderChanged = true;
        }
        ASSERTMSG(selected.materialRecord, "selected->shader");
        selected.itemRecord = entry->itemRecord;
        index = entry->next;
        // shaderChanged stays set over such an entry, so the next one that draws still binds its
        // textures.
        if (!entry->vertices)
            continue;

        // Sampler slots depend on the pass as well as on the texture set, so a change in either
        // one, or a newly applied pass, binds again.
        if (shaderChanged || entry->textureRecord != selected.textureSetRecord ||
            pass != selected.texturePass) {
            IBindTextures(context, *entry, binding);
            selected.textureSetRecord = entry->textureRecord;
            selected.texturePass = pass;
            selected.samplerCount = binding.samplerCount;
            ++counts->passes;
            if (!pass)
                ++counts->materials;
        }
        shaderChanged = false;
        selected.texCoordCount = binding.texCoordCount;

        const uint32_t materialFlags = entry->material.materialFlags;
        const uint32_t itemFlags = entry->item.drawFlags;
        const bool lit = (materialFlags & DX_MATERIAL_LIT) && !(entry->fvf & DXFVF_DIFFUSE);
        // The light counts take part in choosing the vertex shader, and that choice fills
        // registerMap, which the vertex constants below go through. Moving one of them above these
        // two calls would place it by the previous entry's map.
        IGatherLights(context, *entry, lit);
        IDxShaderSelectVertexShader(
            context, entry->material.materialId, itemFlags, pass, entry->fvf, selected.dirLightCount,
            selected.pointLightCount, (const DxNamedConstant*)entry->item.constants,
            entry->item.constants ? entry->item.constantCount : 0, selected.registerMap);
        selected.fvf = entry->fvf;
        if (lit)
            ISetLightConstants(context);

        // The mask bits are red 1, green 2, blue 4 and alpha 8, so 15 writes every channel. If
        // both pass flags are set, nothing is written.
        const uint32_t colorWrite = (binding.passFlags & DX_PASS_NO_COLOR_WRITE)     ? 0
                                    : (binding.passFlags & DX_PASS_ALPHA_WRITE_ONLY) ? 8
                                                                                     : 15;
        ISetRenderStateCached(context, DXRS_COLORWRITEENABLE, colorWrite, &selected.colorWriteMask);
        if (materialFlags & DX_MATERIAL_FACTOR_ZERO)
            ISetRenderStateCached(context, DXRS_TEXTUREFACTOR, 0, &selected.textureFactor);
        else if (materialFlags & DX_MATERIAL_FACTOR_ITEM_COLOR)
            ISetRenderStateCached(context, DXRS_TEXTUREFACTOR, entry->item.color, &selected.textureFactor);

        const uint32_t* const map = selected.registerMap;
        float color[4];
        IColorToFloats(entry->item.color, color);
        IDxSetVertexConstant(context, map[DX_CONST_MODEL_COLOR], color);
        IApplyFogAndMultisample(context, itemFlags);
        IApplyDepthStates(context, *entry, pass, binding.passFlags);
        IDxSetVertexConstant(context, map[DX_CONST_HAZE_COLOR], context->fog.color);
        IDxSetVertexConstant(context, map[DX_CONST_HAZE_HEIGHT], context->fog.height);
        IDxSetVertexConstant(context, map[DX_CONST_HAZE_PARAMS], context->fog.range);
        ISetTransforms(context, *entry);
        if (binding.constantMap)
            ISetPixelConstants(context, *entry, *binding.constantMap);
        IDxSetVertexConstant(context, map[DX_CONST_TIME], time);
        if (binding.passFlags & DX_PASS_TEXTURE_TRANSFORM)
            ISetTexCoordMatrices(context, *entry, binding);
        if (binding.passFlags & DX_PASS_PROJECTIVE_TRANSFORM)
            ISetBumpMatrices(context, *entry, binding);

        if (!IDrawEntry(context, *entry))
            IDxDeviceMarkForReset(context);
        ++counts->drawCalls;
        // Once the device needs a reset or is lost, the entries left over are not drawn;
        // IDxDrawBatch still runs IEndBatch.
        if (context->needReset || context->devLost)
            break;
    }
}

} // namespace

// Brings the cached state to that of a fresh device. Values that are compared before sending must
// equal the device's own or be ones no draw asks for, or the first change would be lost.
void IDxDrawStateReset(DxContext* context) {
    DxDrawState& selected = context->drawState;
    selected = {};
    selected.eyePosition[3] = 1.0f;
    // Draws ask for 0, 8 or 15, so this value forces the first one to be sent.
    selected.colorWriteMask = 0xFFFFFFFF;
    selected.frustumId = DDI_INVALID_ID;
    for (uint32_t i = 0; i < DX_DRAW_LIGHTS; ++i) {
        selected.dirLights[i] = DDI_INVALID_ID;
        selected.pointLights[i] = DDI_INVALID_ID;
    }
    // A new device draws without fog until an item asks for it.
    selected.itemFlags = DX_ITEM_NO_FOG;
    // Until a vertex shader supplies a map, vertex constant calls return without sending.
    for (uint32_t& word : selected.registerMap)
        word = DX_NO_REGISTER;
    selected.textureFactor = 0xFFFFFFFF;
    selected.depthFunc = DXCMP_LESSEQUAL;
    selected.depthWrite = 1;
    selected.depthTest = 1;
    context->ambient = 0;
}

// Draws one batch record: opens the scene, builds the entries, draws them and unbinds. A batch
// without entries gives DDI_RESULT_OK. DDI_RESULT_SKIPPED means the device needs a reset, and part
// of the batch may have been drawn by then.
uint32_t IDxDrawBatch(DxContext* context, const void* record) {
    ASSERTMSG(context->device, "context->device");
    const uint32_t opened = IDxDeviceBeginScene(context);
    if (opened != DDI_RESULT_OK)
        return opened;
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    const DdiCmdDrawBatch head = DdiReadPayload<DdiCmdDrawBatch>(record);
    if (head.ambient != context->ambient) {
        DX_CHECK(context->device->SetRenderState(DXRS_AMBIENT, head.ambient));
        context->ambient = head.ambient;
    }
    const int32_t first = IBuildEntries(context, (const uint8_t*)record, head.batchBytes);
    if (first == DX_NO_ENTRY)
        return DDI_RESULT_OK;
    // Checked after IBuildEntries, which calls the buffer code, and before anything is bound that
    // IEndBatch would have to undo.
    if (context->needReset)
        return DDI_RESULT_SKIPPED;

    // Set for the drawing alone and cleared by IEndBatch, so every path past this line has to
    // reach that call.
    context->buffers.inBatch = true;
    DxBatchCounts counts = {};
    IDrawEntries(context, first, &counts);
    IEndBatch(context);
    if (IDxCallbacks().perfAddCounter) {
        IDxCallbacks().perfAddCounter(GR_COUNTER_DRAW_CALLS, counts.drawCalls);
        IDxCallbacks().perfAddCounter(GR_COUNTER_MATERIALS, counts.materials);
        IDxCallbacks().perfAddCounter(GR_COUNTER_MATERIAL_PASSES, counts.passes);
    }
    return context->needReset ? DDI_RESULT_SKIPPED : DDI_RESULT_OK;
}

// ---------------------------------------------------------------------------
// Shader constants

namespace {

// A map word packs the first register in the low half and the register count in the high half:
// 0x00040008 is four registers from register 8.
constexpr uint32_t IRegister(uint32_t registerWord) {
    return registerWord & 0xFFFF;
}
constexpr uint32_t IRegisterCount(uint32_t registerWord) {
    return registerWord >> 16;
}

} // namespace

// Sends one register unless the cache already holds the value; the count in the word is ignored.
// Registers beyond the cache are sent on each call.
void IDxSetVertexConstant(DxContext* context, uint32_t registerWord, const float value[4]) {
    if (registerWord == DX_NO_REGISTER)
        return;
    const uint32_t reg = IRegister(registerWord);
    if (reg >= SHADER_VS_CONSTANTS) {
        DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
        return;
    }
    float* const cached = context->states.vsConstants[reg];
    // Compared bit by bit: 0.0 and -0.0 count as different, and an unchanged NaN as equal.
    if (!memcmp(cached, value, sizeof(float) * 4))
        return;
    memcpy(cached, value, sizeof(float) * 4);
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
}

// The form for consecutive registers: the count comes from the map and is cut to what values
// holds. A map word with 75 registers and 120 floats sends 30. One changed float sends the whole
// range again.
void IDxSetVertexConstantRange(DxContext* context, uint32_t registerWord, const float values[],
                               uint32_t floatCount) {
    if (registerWord == DX_NO_REGISTER)
        return;
    const uint32_t reg = IRegister(registerWord);
    uint32_t count = IRegisterCount(registerWord);
    // Never more than the values hold, whatever a program's map says.
    if (count > floatCount / 4)
        count = floatCount / 4;
    if (!count)
        return;
    // A range reaching past the cached registers is sent as it is.
    if (reg + count > SHADER_VS_CONSTANTS) {
        DX_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
        return;
    }
    float* const cached = context->states.vsConstants[reg];
    const size_t bytes = sizeof(float) * 4 * count;
    if (!memcmp(cached, values, bytes))
        return;
    memcpy(cached, values, bytes);
    DX_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
}

void IDxSetPixelConstant(DxContext* context, uint32_t reg, const float value[4]) {
    if (reg >= SHADER_PS_CONSTANTS) {
        DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
        return;
    }
    float* const cached = context->states.psConstants[reg];
    // Compared as floats, unlike the vertex constants: a NaN is sent again on each call, and -0.0
    // counts as 0.0.
    if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] && cached[3] == value[3])
        return;
    memcpy(cached, value, sizeof(float) * 4);
    DX_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}
