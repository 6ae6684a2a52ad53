// Sound filters: what the sound layer learns from a sound's samples while
// the decode thread decodes them.
//
// The one kind is the amplitude follower. It turns the samples into one
// smoothed loudness value per millisecond of audio (the peak of each block
// of a millisecond, followed by a level that may rise only slowly and fall
// a little faster) and keeps those values in a ring. While the sound plays,
// the layer advances a read position through the ring by the milliseconds
// that passed, so the value read belongs to the current play time; callers
// see it through SndGetAmplitude, for a speaking character's mouth.
//
// Filters form chains (a filter may have a next one); the chain operations
// apply to every filter of a chain. The decode thread writes a follower
// (Process) while the worker reads it (Read, ResetRead): each follower
// guards its ring and level with a lock of its own.
#pragma once

#include "engine/sound/snddevice.h"

#include "base/os/core/critsect.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

// SndFilterCreate's kinds.
enum : uint32_t {
    SND_FILTER_AMPLITUDE = 0,
    SND_FILTERS,
};

// The level a follower never passes.
constexpr float SND_FILTER_MAX_LEVEL = 0.4f;
// Where a reset read position starts, in entries (milliseconds) behind the
// ring's start: the decode runs ahead of the play cursor by about that.
constexpr uint32_t SND_FILTER_READ_START = 200;

class CSndFilter : public CRefObject {
public:
    CSndFilter() : CRefObject(1) {}

    // Sizes the ring (one entry a millisecond of audio) for data of this
    // format. A ring of 0 entries is not made: the follower then reads its
    // current level.
    void Init(const SndWaveFormat& format, uint32_t count);
    // The value that belongs to the read position, which then moves on by
    // the entries to advance (never past the writer); the current level
    // while nothing is to advance or nothing was processed yet.
    float Read();
    // bytes of 16-bit samples; an odd last byte is no sample.
    void Process(const void* samples, uint32_t bytes);
    void ResetRead();
    void SetAdvance(uint32_t entries);

    CSndFilter* m_next = nullptr;

private:
    void CloseBlock();

    CCritSect m_lock;
    SndWaveFormat m_format = {};
    uint32_t m_advance = 0;
    TArray<float> m_ring;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    uint32_t m_samplesPerBlock = 0;
    uint32_t m_blockSamples = 0;
    float m_peak = 0.0f;
    float m_level = 0.0f;
    float m_velocity = 0.0f;
    bool m_ready = false;
};

// A new filter of that kind with one reference; null (asserted) for an
// unknown kind.
CSndFilter* SndFilterCreate(uint32_t kind);
// A reference more, or one less, on the chain's last filter.
void SndFilterChainAddRef(CSndFilter* filter);
void SndFilterChainRelease(CSndFilter* filter);
// Each of these on every filter of the chain.
void SndFilterChainInit(CSndFilter* filter, const SndWaveFormat& format, uint32_t count);
void SndFilterChainProcess(CSndFilter* filter, const void* samples, uint32_t bytes);
void SndFilterChainSetAdvance(CSndFilter* filter, uint32_t entries);
void SndFilterChainResetRead(CSndFilter* filter);
