// Driver id tables and the per-device bookkeeping of driver objects.

#include "engine/gr/grint.h"

#include "base/rtl/core/log.h"

namespace {

// One row per device id: a bit set per id type of the driver objects the
// device built, and the texture-use bits since its last submission.
constexpr uint32_t TEXTURE_USE = DDI_IDS;

// The slots below DDI_IDS are indexed by id type and hold that type's ids; the extra last slot is
// TEXTURE_USE and holds texture ids.
struct CIGrDeviceRow {
    TArray<uint32_t> bits[DDI_IDS + 1];
};

struct CIGrIdState {
    TIdManager<CIGrIdObject> tables[DDI_IDS];
    TArray<CIGrDeviceRow> rows;
    // A type's flag is set once any device built an object of it: releases of
    // the other types skip the device scan.
    bool referenced[DDI_IDS] = {};
};

// Built on the first call, so an id object created during static initialization of another source
// file still finds working tables.
CIGrIdState& State() {
    static CIGrIdState s_state;
    return s_state;
}

// Adds rows on demand. The reference points into the growable array, so use it before another call
// that may add a row.
CIGrDeviceRow& Row(uint32_t deviceId) {
    TArray<CIGrDeviceRow>& rows = State().rows;
    if (deviceId >= rows.Count())
        rows.SetCount(deviceId + 1);
    return rows[deviceId];
}

// Id 70 lands in word 2, bit 6. Words added on the way are zeroed here, or ids nobody marked could
// read as present.
void SetBit(TArray<uint32_t>& bits, uint32_t id) {
    const uint32_t word = id / 32;
    const uint32_t old = bits.Count();
    if (word >= old) {
        bits.SetCount(word + 1);
        for (uint32_t i = old; i <= word; ++i)
            bits[i] = 0;
    }
    bits[word] |= 1u << (id % 32);
}

// An id beyond the stored words counts as unmarked, so testing never grows the set.
bool TestBit(const TArray<uint32_t>& bits, uint32_t id) {
    const uint32_t word = id / 32;
    return word < bits.Count() && (bits[word] & (1u << (id % 32)));
}

} // namespace

// ---------------------------------------------------------------------------
// Id objects

CIGrIdObject::CIGrIdObject(uint32_t type) {
    Register(type);
}

CIGrIdObject::~CIGrIdObject() {
    // Id and type are set and reset together. An object already unregistered passes this check and
    // is not released a second time.
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_id != DDI_INVALID_ID)
        Unregister();
}

void CIGrIdObject::Register(uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    m_id = IdMgrAdd(IGrIdGetTable(type), this);
    m_type = type;
}

void CIGrIdObject::Unregister() {
    ASSERT(m_id != DDI_INVALID_ID);
    ASSERT(m_type < DDI_IDS);
    // Devices are told while the id still belongs to this object; the table entry goes afterwards,
    // and the members are reset last because both calls read them.
    IGrIdRelease(m_type, m_id);
    IdMgrRemove(IGrIdGetTable(m_type), m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

void IGrIdObjectRelease(CIGrIdObject* object) {
    const uint32_t prevCount = object->DecRef();
    ASSERT(prevCount);
    // DecRef returns the count before the decrement, so 1 means the last reference has just gone.
    if (prevCount == 1)
        delete object;
}

TIdManager<CIGrIdObject>& IGrIdGetTable(uint32_t type) {
    ASSERT(type < DDI_IDS);
    return State().tables[type];
}

CIGrIdObject* IGrIdGetObject(uint32_t type, uint32_t id) {
    CIGrIdObject* const ptr = IdMgrGet(IGrIdGetTable(type), id);
    if (!ptr)
        LogPrintA(2, "Dereferenced id object of type %u is null.\n", type);
    ASSERT(ptr);
    ASSERTMSG(ptr->GetType() == type, "ptr->m_type == type");
    return ptr;
}

// ---------------------------------------------------------------------------
// Device references

void DdiIdReference(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    SetBit(Row(deviceId).bits[type], id);
    State().referenced[type] = true;
}

void IGrIdRelease(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    CIGrIdState& state = State();
    if (!state.referenced[type])
        return;
    // With three rows this visits 2, then 1; row 0 is never visited. With no rows the test fails
    // at once, and the wrapped counter is not used.
    for (uint32_t deviceId = state.rows.Count(); deviceId-- > 1;) {
        TArray<uint32_t>& bits = state.rows[deviceId].bits[type];
        if (!TestBit(bits, id))
            continue;
        // Clearing the bit limits each device to one release command per reference, and a later
        // object under the same id starts unmarked.
        bits[id / 32] &= ~(1u << (id % 32));
        void* const record =
            IGrDeviceAllocCommand(deviceId, GR_QUEUE_RELEASE, DdiRecordBytes<DdiCmdRelease>());
        DdiWriteHead(record, DdiRecordBytes<DdiCmdRelease>(), DDI_CMD_RELEASE);
        DdiWritePayload(record, DdiCmdRelease{type, id});
    }
}

void IGrIdReferenceTextures(uint32_t deviceId, uint32_t count, const uint32_t textureIds[], uint32_t mask,
                            float depth) {
    ASSERT(depth >= 0);
    TArray<uint32_t>& bits = Row(deviceId).bits[TEXTURE_USE];
    for (uint32_t i = 0; i < count; ++i) {
        if (textureIds[i] == DDI_INVALID_ID)
            continue;
        // For a count of 3 and mask 5, entries 0 and 2 are marked. From 32 entries up the mask is
        // ignored, as shifting a 32-bit value by 32 or more is undefined.
        if (count < 32 && !(mask & (1u << i)))
            continue;
        SetBit(bits, textureIds[i]);
    }
}

void IGrIdFlushTextureRefs(uint32_t deviceId) {
    CIGrIdState& state = State();
    if (deviceId >= state.rows.Count())
        return;
    const TArray<uint32_t>& bits = state.rows[deviceId].bits[TEXTURE_USE];
    const uint32_t words = bits.Count();
    if (!words)
        return;
    // The record carries the word count followed by the raw bit words: a highest id of 70 gives 3
    // words, or 12 extra bytes. The bits stay set until IGrIdClearTextureRefs.
    const uint32_t bytes = DdiRecordBytes<DdiCmdReferenceTextures>() + 4 * words;
    void* const record = IGrDeviceAllocCommand(deviceId, GR_QUEUE_TEXTURE, bytes);
    DdiWriteHead(record, bytes, DDI_CMD_REFERENCE_TEXTURES);
    DdiWritePayload(record, DdiCmdReferenceTextures{words});
    memcpy(DdiPayloadTail<DdiCmdReferenceTextures>(record), bits.Data(), 4 * words);
}

void IGrIdClearTextureRefs(uint32_t deviceId) {
    CIGrIdState& state = State();
    if (deviceId >= state.rows.Count())
        return;
    // Zeroes the words but keeps the array's length, so a flush after this still sends a record,
    // with no bits set.
    for (uint32_t& word : state.rows[deviceId].bits[TEXTURE_USE])
        word = 0;
}

void IGrIdQueueTextureUpdate(uint32_t textureId, const uint32_t rect[4]) {
    CIGrIdState& state = State();
    if (!state.referenced[DDI_ID_TEXTURE])
        return;
    for (uint32_t deviceId = state.rows.Count(); deviceId-- > 1;) {
        // Only devices that built the texture hold a copy to update.
        if (!TestBit(state.rows[deviceId].bits[DDI_ID_TEXTURE], textureId))
            continue;
        constexpr uint32_t bytes = DdiRecordBytes<DdiCmdUpdateTextureRect>();
        void* const record = IGrDeviceAllocCommand(deviceId, GR_QUEUE_TEXTURE, bytes);
        DdiWriteHead(record, bytes, DDI_CMD_UPDATE_TEXTURE_RECT);
        DdiWritePayload(record, DdiCmdUpdateTextureRect{textureId, rect[0], rect[1], rect[2], rect[3]});
    }
}

void IGrIdFreeDeviceRows(uint32_t deviceId) {
    CIGrIdState& state = State();
    if (deviceId >= state.rows.Count())
        return;
    // Drops the marks without queuing releases. The row itself stays, since rows are found by
    // device id.
    for (TArray<uint32_t>& bits : state.rows[deviceId].bits)
        bits.Clear();
}

// ---------------------------------------------------------------------------
// Driver interfaces

namespace {

// Constant initialization fills the table before any constructor runs, so an interface installed
// during startup is not overwritten later.
constinit DdiExecuteProc s_interfaces[DDI_INTERFACES] = {nullptr, nullptr, GrNullDdiExecute};

} // namespace

void GrDdiSetInterface(uint32_t interfaceId, DdiExecuteProc proc) {
    // Slot 0 cannot be set, so looking up interface 0 gives null, just as an out-of-range id does.
    ASSERT(interfaceId && interfaceId < DDI_INTERFACES);
    s_interfaces[interfaceId] = proc;
}

DdiExecuteProc GrDdiGetInterface(uint32_t interfaceId) {
    return interfaceId < DDI_INTERFACES ? s_interfaces[interfaceId] : nullptr;
}

// Ignores its arguments and reports failure, so callers of the default slot 2 get a result instead
// of a null pointer.
uint32_t GrNullDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_RESULT_FAILED;
}
