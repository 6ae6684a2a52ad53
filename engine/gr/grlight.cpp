// Lights, light zones and the driver's light slots.
//
// A zone keeps its enabled lights in its light list (directional lights at
// the head, omni lights at the tail), except that a zone with a partition
// keeps its ranged omni lights in the partition instead, as circles of their
// far distance. Every light of a zone, enabled or not, is also a member of
// the zone, so that a new partition finds them all.
//
// The 32 driver slots are shared by every device. A slot records the light
// last sent into it; a light records the slot it was last sent to, and is
// sent again only when that slot no longer holds it.

#include "engine/gr/grlightint.h"
#include "engine/gr/grlightseam.h"

#include "engine/gr/grint.h"
#include "engine/gr/grpartition.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/core/list.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <cstddef>

class CIGrLight;

namespace {

constexpr uint32_t LIGHT_KEY = HandleMakeKey("grlt");
constexpr uint32_t ZONE_KEY = HandleMakeKey("grlz");

// A light's places: kept apart from the light so that the lists and the
// partition can find the light from a standard-layout record.
struct LightNode {
    TLink m_zoneLink;   // the zone's light list
    TLink m_memberLink; // every light of the zone
    PartitionEntry m_entry;
    CIGrLight* m_light;
};

struct SlotEntry {
    uint32_t m_slot;
    CIGrLight* m_light; // the light the driver holds in the slot, or none
    TLink m_lruLink;
};

// The slots in least-recently-used order: the head is reused first.
struct SlotTable {
    SlotTable() {
        for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot) {
            m_entries[slot].m_slot = slot;
            m_entries[slot].m_light = nullptr;
            m_lru.Link(&m_entries[slot]);
        }
    }

    SlotEntry m_entries[GR_LIGHT_SLOTS];
    LIST_DECLARE(SlotEntry, m_lruLink) m_lru;
};

SlotTable s_slots;
CIGrLightZone* s_defaultZone;
CIGrLightZone* s_currentZone;
// The most lights one model received in this frame.
uint32_t s_maxModelLights;

} // namespace

class CIGrLightZone : public CRefObject {
public:
    explicit CIGrLightZone(uint32_t flags) : m_flags(flags) {}
    ~CIGrLightZone() override;

    void SetPartition(const float rect[4], uint32_t tilesPerChunk);

    LIST_DECLARE(LightNode, m_zoneLink) m_lights;
    LIST_DECLARE(LightNode, m_memberLink) m_members;
    uint32_t m_flags;
    uint32_t m_tilesPerChunk = 0;
    CPartition* m_partition = nullptr;
    float m_rect[4] = {};
};

class CIGrLight : public CRefObject {
public:
    // A light owned by its zone (a copy made with the zone) holds no
    // reference on it: the zone frees it.
    CIGrLight(CIGrLightZone* zone, uint32_t type, bool ownedByZone);
    ~CIGrLight() override;

    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist() const { return m_farDist; }

    void SetDirection(const float direction[3], bool throughWorld);
    void SetPosition(const float position[3], bool throughWorld);
    void SetRange(float nearDist, float farDist);
    void SetEnabled(bool enabled);
    // Forgets the driver's copy: the light is sent again at its next binding.
    void Unbind();
    // Puts the light where its zone keeps it.
    void Relink();
    // The slot the light is bound to for the device, GR_LIGHT_SLOTS when
    // every slot outside usedMask is taken.
    uint32_t BindSlot(uint32_t deviceId, uint32_t usedMask);

    CIGrLightZone* m_zone;
    uint32_t m_type;
    float m_color[3] = {};
    float m_backColor[3] = {};
    float m_position[3] = {}; // the unit direction of a directional light
    float m_nearDist = UNATTENUATING_NEAR_DIST;
    float m_farDist = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    uint32_t m_slot = 0;
    bool m_ownedByZone;
    LightNode m_node;

private:
    void Send(uint32_t deviceId) const;
};

namespace {

CIGrLight* IGet(HGrLight light) {
    CIGrLight* const ptr = static_cast<CIGrLight*>(HandleGet((HHandle)light, LIGHT_KEY));
    ASSERT(ptr);
    return ptr;
}

void ScaleColor(float out[3], const uint8_t rgb[3], float intensity) {
    ASSERT(rgb);
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = intensity * (float)rgb[i] / 255.0f;
}

bool IsRanged(const CIGrLight& light) {
    return light.GetFarDist() != UNATTENUATING_NEAR_DIST;
}

} // namespace

// ---------------------------------------------------------------------------
// Lights

CIGrLight::CIGrLight(CIGrLightZone* zone, uint32_t type, bool ownedByZone)
    : m_zone(zone), m_type(type), m_ownedByZone(ownedByZone) {
    m_node.m_light = this;
    if (!ownedByZone)
        IGrLightZoneAddRef(zone);
    zone->m_members.Link(&m_node);
}

CIGrLight::~CIGrLight() {
    // A slot left pointing at a freed light would let a new light at the
    // same address pass for one the driver already holds.
    Unbind();
    m_node.m_zoneLink.Unlink();
    if (m_zone->m_partition)
        PartitionRemove(m_zone->m_partition, &m_node);
    m_node.m_memberLink.Unlink();
    if (!m_ownedByZone)
        IGrLightZoneRelease(m_zone);
}

void CIGrLight::SetDirection(const float direction[3], bool throughWorld) {
    ASSERT(m_type == GR_LIGHT_DIRECTIONAL);
    ASSERT(direction);
    Coord3f dir{direction[0], direction[1], direction[2]};
    if (throughWorld) {
        const float(*m)[4] = GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m;
        dir = {m[0][0] * direction[0] + m[0][1] * direction[1] + m[0][2] * direction[2],
               m[1][0] * direction[0] + m[1][1] * direction[1] + m[1][2] * direction[2],
               m[2][0] * direction[0] + m[2][1] * direction[1] + m[2][2] * direction[2]};
    }
    // A zero direction stays zero rather than reaching the driver as NaN.
    MathNormalize3(&dir);
    m_position[0] = dir.x;
    m_position[1] = dir.y;
    m_position[2] = dir.z;
    Unbind();
}

void CIGrLight::SetPosition(const float position[3], bool throughWorld) {
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    ASSERT(position);
    float pos[3] = {position[0], position[1], position[2]};
    if (throughWorld) {
        const GrMatrix& world = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < 3; ++i) {
            const float* const row = world.m[i];
            pos[i] = row[0] * position[0] + row[1] * position[1] + row[2] * position[2] + row[3];
        }
    }
    if (pos[0] == m_position[0] && pos[1] == m_position[1] && pos[2] == m_position[2])
        return;
    m_position[0] = pos[0];
    m_position[1] = pos[1];
    m_position[2] = pos[2];
    Unbind();
    Relink();
}

void CIGrLight::SetRange(float nearDist, float farDist) {
    ASSERT(m_type != GR_LIGHT_DIRECTIONAL);
    if (nearDist == m_nearDist && farDist == m_farDist)
        return;
    m_nearDist = nearDist;
    m_farDist = farDist;
    Unbind();
    Relink();
}

void CIGrLight::SetEnabled(bool enabled) {
    if ((m_enabled != 0) == enabled)
        return;
    m_enabled = enabled ? 1 : 0;
    Unbind();
    Relink();
}

void CIGrLight::Unbind() {
    constexpr uint32_t BIT_COUNT = GR_LIGHT_SLOTS;
    const uint32_t bit = m_slot;
    ASSERT(bit < BIT_COUNT);
    SlotEntry& entry = s_slots.m_entries[bit];
    if (entry.m_light != this)
        return;
    entry.m_light = nullptr;
    s_slots.m_lru.Link(&entry, LIST_LINK_AFTER);
}

void CIGrLight::Relink() {
    CIGrLightZone* const zone = m_zone;
    CPartition* const partition = zone->m_partition;
    if (!m_enabled) {
        m_node.m_zoneLink.Unlink();
        if (IsOmni() && partition)
            PartitionRemove(partition, &m_node);
        return;
    }
    if (IsOmni() && partition && IsRanged(*this)) {
        m_node.m_zoneLink.Unlink();
        PartitionInsertCircle(partition, &m_node, Coord2f{m_position[0], m_position[1]}, m_farDist);
        return;
    }
    if (IsOmni() && partition)
        PartitionRemove(partition, &m_node);
    if (IsOmni())
        zone->m_lights.Link(&m_node);
    else
        zone->m_lights.Link(&m_node, LIST_LINK_AFTER);
}

uint32_t CIGrLight::BindSlot(uint32_t deviceId, uint32_t usedMask) {
    SlotEntry* entry = &s_slots.m_entries[m_slot];
    if (entry->m_light == this) {
        s_slots.m_lru.Link(entry);
        return m_slot;
    }
    // The light's old slot is taken back when nothing else moved in, unless
    // an earlier model of the batch uses it.
    if (entry->m_light || (usedMask & (1u << m_slot))) {
        entry = s_slots.m_lru.Head();
        while (entry && (usedMask & (1u << entry->m_slot)))
            entry = s_slots.m_lru.Next(entry);
        if (!entry)
            return GR_LIGHT_SLOTS;
    }
    entry->m_light = this;
    s_slots.m_lru.Link(entry);
    m_slot = entry->m_slot;
    Send(deviceId);
    return m_slot;
}

void CIGrLight::Send(uint32_t deviceId) const {
    const DdiCmdSetLight payload{m_slot,
                                 m_type,
                                 {m_color[0], m_color[1], m_color[2]},
                                 {m_backColor[0], m_backColor[1], m_backColor[2]},
                                 {m_position[0], m_position[1], m_position[2]},
                                 m_nearDist,
                                 m_farDist};
    void* const record = IGrDeviceAllocCommand(deviceId, GR_QUEUE_DRAW, DdiRecordBytes<DdiCmdSetLight>());
    DdiWriteHead(record, DdiRecordBytes<DdiCmdSetLight>(), DDI_CMD_SET_LIGHT);
    DdiWritePayload(record, payload);
}

namespace {

CIGrLight* NewLight(CIGrLightZone* zone, uint32_t type, bool ownedByZone) {
    CIGrLight* const light = new CIGrLight(zone, type, ownedByZone);
    light->Unbind();
    light->Relink();
    return light;
}

HGrLight CreateLight(CIGrLightZone* zone, uint32_t type, const uint8_t rgb[3], float intensity) {
    ASSERT(PropIsInteractive());
    CIGrLight* const light = NewLight(zone, type, false);
    ScaleColor(light->m_color, rgb, intensity);
    return (HGrLight)HandleCreate(light, "HGrLight", LIGHT_KEY, nullptr, nullptr);
}

} // namespace

HGrLight GrLightCreate(HGrLightZone zone, uint32_t type, const uint8_t rgb[3], float intensity) {
    ASSERT(type < GR_LIGHTTYPES);
    CIGrLightZone* const zonePtr = static_cast<CIGrLightZone*>(HandleGet((HHandle)zone, ZONE_KEY));
    ASSERT(zonePtr);
    return CreateLight(zonePtr, type, rgb, intensity);
}

HGrLight GrLightCreateGlobal(uint32_t type, const uint8_t rgb[3], float intensity) {
    ASSERT(type < GR_LIGHTTYPES);
    if (!s_defaultZone) {
        s_defaultZone = new CIGrLightZone(0);
        if (!s_currentZone)
            s_currentZone = s_defaultZone;
    }
    return CreateLight(s_defaultZone, type, rgb, intensity);
}

void GrLightSetColor(HGrLight light, const uint8_t rgb[3], float intensity) {
    CIGrLight* const ptr = IGet(light);
    ScaleColor(ptr->m_color, rgb, intensity);
    ptr->Unbind();
}

void GrLightSetBackColor(HGrLight light, const uint8_t rgb[3], float intensity) {
    CIGrLight* const ptr = IGet(light);
    ScaleColor(ptr->m_backColor, rgb, intensity);
    ptr->Unbind();
}

void GrLightSetDirection(HGrLight light, const float direction[3], bool throughWorld) {
    IGet(light)->SetDirection(direction, throughWorld);
}

void GrLightSetPosition(HGrLight light, const float position[3], bool throughWorld) {
    IGet(light)->SetPosition(position, throughWorld);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    IGet(light)->SetRange(nearDist, farDist);
}

void GrLightEnable(HGrLight light) {
    IGet(light)->SetEnabled(true);
}

void GrLightDisable(HGrLight light) {
    IGet(light)->SetEnabled(false);
}

uint32_t GrLightGetAmbient() {
    return 0;
}

// ---------------------------------------------------------------------------
// Zones

CIGrLightZone::~CIGrLightZone() {
    // Lights with handles hold the zone: only the zone's own copies are left.
    while (LightNode* const node = m_members.Head()) {
        ASSERT(node->m_light->m_ownedByZone);
        delete node->m_light;
    }
    if (m_partition) {
        PartitionDestroy(m_partition);
        delete m_partition;
    }
    if (s_defaultZone == this) {
        s_defaultZone = nullptr;
        if (s_currentZone == this)
            s_currentZone = nullptr;
    } else if (s_currentZone == this) {
        s_currentZone = s_defaultZone;
    }
}

void CIGrLightZone::SetPartition(const float rect[4], uint32_t tilesPerChunk) {
    ASSERT(rect);
    if (m_partition) {
        PartitionDestroy(m_partition);
    } else {
        m_partition = new CPartition;
    }
    PartitionInit(m_partition);
    m_partition->m_entryOffset = offsetof(LightNode, m_entry);
    PartitionCreate(m_partition, PartitionWorldRect{rect[0], rect[1], rect[2], rect[3]}, tilesPerChunk);
    m_tilesPerChunk = tilesPerChunk;
    for (uint32_t i = 0; i < 4; ++i)
        m_rect[i] = rect[i];
    // Ranged omni lights move from the list into the partition; those of the
    // old partition (or outside its bounds) come back into the new one.
    for (LightNode* node = m_members.Head(); node; node = m_members.Next(node)) {
        CIGrLight* const light = node->m_light;
        if (light->m_enabled && light->IsOmni() && IsRanged(*light))
            light->Relink();
    }
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    ASSERT(PropIsInteractive());
    return (HGrLightZone)HandleCreate(new CIGrLightZone(flags), "HGrLightZone", ZONE_KEY, nullptr, nullptr);
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    s_currentZone = IGrLightZoneGet(zone);
}

void GrLightZoneSetDefault() {
    s_currentZone = s_defaultZone;
}

CIGrLightZone* IGrLightZoneGetCurrent() {
    return s_currentZone;
}

void GrLightZoneSetPartition(HGrLightZone zone, const float rect[4], uint32_t tilesPerChunk) {
    CIGrLightZone* const ptr = zone ? IGrLightZoneGet(zone) : s_defaultZone;
    ASSERT(ptr);
    ptr->SetPartition(rect, tilesPerChunk);
}

CIGrLightZone* IGrLightZoneGet(HGrLightZone zone) {
    CIGrLightZone* const ptr = static_cast<CIGrLightZone*>(HandleGet((HHandle)zone, ZONE_KEY));
    ASSERT(ptr);
    return ptr;
}

void IGrLightZoneAddRef(CIGrLightZone* zone) {
    ASSERT(zone);
    zone->IncRef();
}

void IGrLightZoneRelease(CIGrLightZone* zone) {
    ASSERT(zone);
    const uint32_t prevCount = zone->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete zone;
}

namespace {

void CopyLight(CIGrLightZone* zone, const CIGrLight& source) {
    CIGrLight* const light = NewLight(zone, source.m_type, true);
    for (uint32_t i = 0; i < 3; ++i) {
        light->m_color[i] = source.m_color[i];
        light->m_backColor[i] = source.m_backColor[i];
        light->m_position[i] = source.m_position[i];
    }
    light->m_nearDist = source.m_nearDist;
    light->m_farDist = source.m_farDist;
    light->m_enabled = source.m_enabled;
    light->m_slot = source.m_slot;
    light->Relink();
}

} // namespace

CIGrLightZone* IGrLightZoneClone(const CIGrLightZone* zone) {
    ASSERT(zone);
    CIGrLightZone* const clone = new CIGrLightZone(zone->m_flags);
    clone->IncRef();
    if (zone->m_partition)
        clone->SetPartition(zone->m_rect, zone->m_tilesPerChunk);
    clone->m_tilesPerChunk = zone->m_tilesPerChunk;
    for (uint32_t i = 0; i < 4; ++i)
        clone->m_rect[i] = zone->m_rect[i];
    // The lights that can reach a model: those of the list, then those of
    // the partition. Disabled lights are in neither and cannot be enabled
    // again in a copy.
    for (const LightNode* node = zone->m_lights.Head(); node; node = zone->m_lights.Next(node))
        CopyLight(clone, *node->m_light);
    for (const LightNode* node = zone->m_members.Head(); node; node = zone->m_members.Next(node)) {
        const CIGrLight& light = *node->m_light;
        if (light.m_enabled && !node->m_zoneLink.IsLinked())
            CopyLight(clone, light);
    }
    return clone;
}

// ---------------------------------------------------------------------------
// Gathering and slots

namespace {

struct Gather {
    uint32_t deviceId;
    const GrBound* bound;
    bool includeOmni;
    uint32_t* mask;
    uint32_t* usedMask;
    uint32_t count;
};

// False when the light needs a slot and none is left.
bool GatherLight(Gather* gather, CIGrLight* light) {
    if (light->m_nearDist != UNATTENUATING_NEAR_DIST) {
        const float* const pos = light->m_position;
        const float far = light->m_farDist;
        const float min[3] = {pos[0] - far, pos[1] - far, pos[2] - far};
        const float max[3] = {pos[0] + far, pos[1] + far, pos[2] + far};
        if (!GrBoundOverlapsBox(*gather->bound, min, max))
            return true;
    }
    if (light->IsOmni() && !gather->includeOmni)
        return true;
    const uint32_t slot = light->BindSlot(gather->deviceId, *gather->usedMask);
    if (slot >= GR_LIGHT_SLOTS)
        return false;
    *gather->mask |= 1u << slot;
    *gather->usedMask |= 1u << slot;
    ++gather->count;
    return true;
}

// Gathers the partition's lights near the bound, each once.
bool GatherPartition(Gather* gather, CPartition* partition) {
    const GrBound& bound = *gather->bound;
    const float x = bound.m_center[0];
    const float y = bound.m_center[1];
    const float radius = bound.m_sphereRadius;
    const PartitionRect cells =
        PartitionClipRect(*partition, PartitionWorldRect{x - radius, y - radius, x + radius, y + radius});
    const TArray<PartitionCell*>& found = PartitionQueryRect(partition, cells);
    for (uint32_t i = 0; i < found.Count(); ++i) {
        const PartitionCell& cell = *found[i];
        for (const IPartition::Tag* tag = cell.m_tags.Head(); tag; tag = cell.m_tags.Next(tag)) {
            LightNode* const node = static_cast<LightNode*>(tag->item);
            if (!PartitionEntryVisit(*partition, &node->m_entry))
                continue;
            if (!GatherLight(gather, node->m_light))
                return false;
        }
    }
    return true;
}

bool GatherZone(Gather* gather, CIGrLightZone* zone) {
    for (LightNode* node = zone->m_lights.Head(); node; node = zone->m_lights.Next(node)) {
        const CIGrLight* const light = node->m_light;
        if (zone->m_partition)
            ASSERT(!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST);
        if (!GatherLight(gather, node->m_light))
            return false;
    }
    if (zone->m_partition && gather->includeOmni && !GatherPartition(gather, zone->m_partition))
        return false;
    s_maxModelLights = Max(s_maxModelLights, gather->count);
    return true;
}

} // namespace

bool IGrLightGather(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extraZone, const GrBound& bound,
                    bool includeOmni, uint32_t* mask, uint32_t* usedMask) {
    ASSERT(mask);
    ASSERT(usedMask);
    *mask = 0;
    Gather gather{deviceId, &bound, includeOmni, mask, usedMask, 0};
    bool succeeded = true;
    if (extraZone)
        succeeded = GatherZone(&gather, extraZone);
    CIGrLightZone* const target = zone ? zone : s_currentZone;
    if (!target)
        return succeeded;
    if (!GatherZone(&gather, target))
        succeeded = false;
    if (succeeded && s_defaultZone && target != s_defaultZone && !(target->m_flags & GR_LIGHT_ZONE_EXCLUSIVE))
        succeeded = GatherZone(&gather, s_defaultZone);
    return succeeded;
}

void IGrLightResetSlots() {
    for (SlotEntry& entry : s_slots.m_entries)
        entry.m_light = nullptr;
}

void IGrLightEndFrame() {
    IGrPerfAdd(GR_COUNTER_LIGHTS, s_maxModelLights);
    s_maxModelLights = 0;
}

void IGrLightGetInfo(HGrLight light, IGrLightInfo* info) {
    ASSERT(info);
    const CIGrLight* const ptr = IGet(light);
    info->type = ptr->m_type;
    for (uint32_t i = 0; i < 3; ++i) {
        info->color[i] = ptr->m_color[i];
        info->backColor[i] = ptr->m_backColor[i];
        info->direction[i] = ptr->m_position[i];
    }
}
