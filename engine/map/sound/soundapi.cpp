// The map sound component's frame: which sounds each layer wants at which
// gain, and the layers that start, stop and balance them.
//
// A layer plays at most four sounds, the loudest of this frame; the volumes
// are normalised only when the gains add up to more than 1, so a lone
// emitter at its edge fades out instead of being lifted to full volume.

#include "engine/map/sound/soundint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

namespace {

constexpr uint32_t FLAGS_LAYER_A = 0;
constexpr uint32_t FLAGS_LAYER_B = 3;
constexpr uint32_t STOP_FADE_MS = 1000;
constexpr uint32_t DISABLE_FADE_MS = 500;

enum : uint32_t {
    CLASS_INNER = 0,
    CLASS_MIDDLE = 1,
    CLASS_OUTER = 2,
};

void StopEntry(MapSndEntry* entry, uint32_t fadeMs) {
    if (!entry->handle)
        return;
    SndStop(entry->handle, fadeMs);
    HandleCloseSafe((HHandle)entry->handle);
    entry->handle = nullptr;
}

// Oldest stamps first, then the loudest.
bool Before(const MapSndEntry& a, const MapSndEntry& b) {
    if (a.stamp != b.stamp)
        return a.stamp < b.stamp;
    return a.gain > b.gain;
}

void SortEntries(TArray<MapSndEntry>* entries) {
    for (uint32_t index = 1; index < entries->Count(); ++index) {
        const MapSndEntry entry = (*entries)[index];
        uint32_t at = index;
        while (at > 0 && Before(entry, (*entries)[at - 1])) {
            (*entries)[at] = (*entries)[at - 1];
            --at;
        }
        (*entries)[at] = entry;
    }
}

// Equal inner and outer radii leave no ramp: the whole disc is inside.
float RampGain(float dSq, float innerSq, float outerSq) {
    if (dSq <= innerSq)
        return 1.0f;
    return (outerSq - dSq) / (outerSq - innerSq);
}

} // namespace

void IMapSndLayerAdd(MapSndLayer* layer, int32_t key, const char16_t name[], float gain) {
    ASSERT(layer && name);
    if (!layer->enabled)
        return;
    for (MapSndEntry& entry : layer->entries) {
        if (entry.key != key)
            continue;
        if (entry.stamp == layer->frame) {
            entry.gain += gain;
        } else {
            entry.stamp = layer->frame;
            entry.gain = gain;
        }
        return;
    }
    layer->entries.Add({false, layer->frame, key, name, nullptr, gain, 0.0f});
}

void IMapSndLayerApply(MapSndLayer* layer, uint32_t flags) {
    ASSERT(layer);
    if (!layer->enabled || !layer->entries.Count())
        return;
    TArray<MapSndEntry>& entries = layer->entries;
    SortEntries(&entries);
    float total = 0.0f;
    for (uint32_t index = 0; index < entries.Count();) {
        MapSndEntry& entry = entries[index];
        if (entry.stamp != layer->frame || index >= MAP_SND_LAYER_VOICES) {
            StopEntry(&entry, STOP_FADE_MS);
            entry = entries.Last();
            entries.Pop();
            continue;
        }
        total += entry.gain;
        // A sound that would not start stays silent for as long as its entry
        // lives, rather than being asked for again every frame.
        if (!entry.handle && !entry.failed) {
            entry.handle = SndPlay(entry.name, flags);
            entry.failed = entry.handle == nullptr;
        }
        ++index;
    }
    if (total < 1.0f)
        total = 1.0f;
    for (MapSndEntry& entry : entries) {
        if (!entry.handle)
            continue;
        entry.volume = entry.gain / total;
        SndSetSoundVolume(entry.handle, entry.volume);
    }
}

void IMapSndLayerSetEnabled(MapSndLayer* layer, bool enabled) {
    ASSERT(layer);
    layer->enabled = enabled;
    if (enabled)
        return;
    for (MapSndEntry& entry : layer->entries)
        StopEntry(&entry, DISABLE_FADE_MS);
    layer->entries.Clear();
}

void IMapSndLayerClose(MapSndLayer* layer) {
    ASSERT(layer);
    for (MapSndEntry& entry : layer->entries) {
        HandleCloseSafe((HHandle)entry.handle);
        entry.handle = nullptr;
    }
    layer->entries.Clear();
}

void MapSndUpdate(MapSound* sound, const Coord2f& listener) {
    ASSERT(sound);
    ++sound->layerA.frame;
    ++sound->layerB.frame;
    float sumA = 0.0f;
    int32_t best = -1;
    uint32_t bestClass = CLASS_OUTER;
    float bestDSq = 0.0f;
    for (uint32_t index = 0; index < sound->emitters.Count(); ++index) {
        const MapSndEmitter& emitter = sound->emitters[index];
        const float dx = listener.x - emitter.x;
        const float dy = listener.y - emitter.y;
        const float dSq = dx * dx + dy * dy;
        if (!(dSq <= emitter.r2Sq))
            continue;
        const float gain = RampGain(dSq, emitter.r1Sq, emitter.r2Sq);
        if (emitter.soundA) {
            IMapSndLayerAdd(&sound->layerA, (int32_t)index, emitter.soundA, gain);
            sumA += gain;
        }
        if (!emitter.soundB)
            continue;
        const uint32_t rank = dSq <= emitter.r1Sq   ? CLASS_INNER
                              : dSq <= emitter.r3Sq ? CLASS_MIDDLE
                                                    : CLASS_OUTER;
        if (best < 0 || rank < bestClass || (rank == bestClass && dSq <= bestDSq)) {
            best = (int32_t)index;
            bestClass = rank;
            bestDSq = dSq;
        }
    }
    if (sumA < 1.0f && sound->defaultA)
        IMapSndLayerAdd(&sound->layerA, MAP_SND_KEY_DEFAULT, sound->defaultA, 1.0f - sumA);

    if (best >= 0 && bestClass != CLASS_OUTER) {
        const MapSndEmitter& emitter = sound->emitters[(uint32_t)best];
        IMapSndLayerAdd(&sound->layerB, best, emitter.soundB, RampGain(bestDSq, emitter.r1Sq, emitter.r3Sq));
    } else if (best >= 0 && sound->defaultB) {
        const MapSndEmitter& emitter = sound->emitters[(uint32_t)best];
        // Outside the middle radius r3 < r2 holds, or the class would be 1.
        IMapSndLayerAdd(&sound->layerB, MAP_SND_KEY_DEFAULT, sound->defaultB,
                        (bestDSq - emitter.r3Sq) / (emitter.r2Sq - emitter.r3Sq));
    } else if (best < 0 && sound->defaultB) {
        IMapSndLayerAdd(&sound->layerB, MAP_SND_KEY_DEFAULT, sound->defaultB, 1.0f);
    }

    IMapSndLayerApply(&sound->layerA, FLAGS_LAYER_A);
    IMapSndLayerApply(&sound->layerB, FLAGS_LAYER_B);
}

void MapSndSetLayersEnabled(MapSound* sound, bool layerB, bool layerA) {
    ASSERT(sound);
    IMapSndLayerSetEnabled(&sound->layerB, layerB);
    IMapSndLayerSetEnabled(&sound->layerA, layerA);
}
