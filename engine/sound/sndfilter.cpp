// The amplitude follower.
//
// Positions are taken modulo the ring's size everywhere, the reset read
// position too: a ring shorter than the read start would otherwise be read
// past its end.

#include "engine/sound/sndfilter.h"

#include "base/os/core/err.h"

#include <algorithm>
#include <cmath>

namespace {

// Full scale of a 16-bit sample, and the share of it that reads as the
// loudest level.
constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;
constexpr float TARGET_SCALE = 0.9f;
// How fast the level's velocity may change per block: it rises slowly so
// that a click does not open a mouth, and falls faster.
constexpr float MAX_RISE = 0.00009f;
constexpr float MAX_FALL = -0.00004f;

} // namespace

void CSndFilter::Init(const SndWaveFormat& format, uint32_t count) {
    CCritSectLock hold(m_lock);
    m_format = format;
    // The first read catches up with whatever the decoder wrote before it.
    m_advance = UINT32_MAX;
    m_ring.SetCount(count);
    m_ring.Zero(0, count);
    m_read = count ? SND_FILTER_READ_START % count : 0;
    m_samplesPerBlock = format.samplesPerSecond / 1000;
}

void CSndFilter::CloseBlock() {
    const float target = m_peak * SAMPLE_SCALE * TARGET_SCALE;
    const float delta = std::clamp((target - m_level) - m_velocity, MAX_FALL, MAX_RISE);
    m_velocity += delta;
    m_level += m_velocity;
    if (m_level < 0.0f) {
        m_level = 0.0f;
        m_velocity = 0.0f;
    } else if (m_level > SND_FILTER_MAX_LEVEL) {
        m_level = SND_FILTER_MAX_LEVEL;
        m_velocity = 0.0f;
    }
    const uint32_t size = m_ring.Count();
    if (size) {
        m_ring[m_write] = m_level;
        m_write = (m_write + 1) % size;
    }
    m_blockSamples = 0;
    m_peak = 0.0f;
}

void CSndFilter::Process(const void* samples, uint32_t bytes) {
    ASSERT(samples || !bytes);
    CCritSectLock hold(m_lock);
    // Read byte by byte: the data need not be aligned for 16-bit loads.
    const uint8_t* const data = static_cast<const uint8_t*>(samples);
    const uint32_t count = bytes / 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (m_blockSamples >= m_samplesPerBlock)
            CloseBlock();
        const int16_t sample = (int16_t)(uint16_t)(data[2 * i] | (data[2 * i + 1] << 8));
        ++m_blockSamples;
        m_peak = std::max(m_peak, std::fabs((float)sample));
    }
    m_ready = true;
}

float CSndFilter::Read() {
    CCritSectLock hold(m_lock);
    const uint32_t size = m_ring.Count();
    if (!m_advance || !m_ready || !size)
        return m_level;
    const float value = m_read == m_write ? 0.0f : m_ring[m_read];
    for (uint32_t step = 0; step < m_advance && m_read != m_write; ++step)
        m_read = (m_read + 1) % size;
    return value;
}

void CSndFilter::ResetRead() {
    CCritSectLock hold(m_lock);
    const uint32_t size = m_ring.Count();
    m_read = size ? SND_FILTER_READ_START % size : 0;
}

void CSndFilter::SetAdvance(uint32_t entries) {
    CCritSectLock hold(m_lock);
    m_advance = entries;
}

CSndFilter* SndFilterCreate(uint32_t kind) {
    ASSERTMSG(kind == SND_FILTER_AMPLITUDE, "0");
    return new CSndFilter;
}

namespace {

CSndFilter* ILastOf(CSndFilter* filter) {
    while (filter->m_next)
        filter = filter->m_next;
    return filter;
}

} // namespace

void SndFilterChainAddRef(CSndFilter* filter) {
    ASSERT(filter);
    ILastOf(filter)->IncRef();
}

void SndFilterChainRelease(CSndFilter* filter) {
    ASSERT(filter);
    CSndFilter* const last = ILastOf(filter);
    if (last->DecRef() == 1)
        delete last;
}

void SndFilterChainInit(CSndFilter* filter, const SndWaveFormat& format, uint32_t count) {
    for (; filter; filter = filter->m_next)
        filter->Init(format, count);
}

void SndFilterChainProcess(CSndFilter* filter, const void* samples, uint32_t bytes) {
    for (; filter; filter = filter->m_next)
        filter->Process(samples, bytes);
}

void SndFilterChainSetAdvance(CSndFilter* filter, uint32_t entries) {
    for (; filter; filter = filter->m_next)
        filter->SetAdvance(entries);
}

void SndFilterChainResetRead(CSndFilter* filter) {
    for (; filter; filter = filter->m_next)
        filter->ResetRead();
}
