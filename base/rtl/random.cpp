// Random numbers.

#include "base/rtl/random.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

namespace {

// The default context's generator, shared by every thread without a context.
CMwcRandom s_staticGenerator;

void* IRandomSlotCreate() {
    return new CMwcRandom;
}

void IRandomSlotDestroy(void* value) {
    if (value != &s_staticGenerator)
        delete static_cast<CMwcRandom*>(value);
}

// Runs on the starting thread, which has no context yet: the set reaches the
// default context.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_RANDOM, IRandomSlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_RANDOM, IRandomSlotDestroy);
    PropSet(PROP_SLOT_RANDOM, &s_staticGenerator);
    return true;
}();

// Each thread draws its own sequence, so an effect stepped on one thread
// never disturbs the numbers another thread's effects see.
thread_local uint32_t t_randState = 1;

CMwcRandom* IRandomGetGenerator() {
    CMwcRandom* const context = static_cast<CMwcRandom*>(PropGet(PROP_SLOT_RANDOM));
    ASSERT(context);
    return context;
}

} // namespace

void CMwcRandom::Seed(uint32_t seedW, uint32_t seedZ) {
    m_seedW = seedW ? seedW : DEFAULT_SEED_W;
    m_seedZ = seedZ ? seedZ : DEFAULT_SEED_Z;
    m_w = m_seedW;
    m_z = m_seedZ;
}

uint32_t CMwcRandom::Next() {
    // Neither half may reach 0, where it would stay.
    m_z = 36969 * (m_z & 0xFFFF) + (m_z >> 16);
    if (!m_z)
        m_z = DEFAULT_SEED_Z;
    m_w = 18000 * (m_w & 0xFFFF) + (m_w >> 16);
    if (!m_w)
        m_w = DEFAULT_SEED_W;
    return (m_z << 16) + m_w;
}

void RandomSeed(uint32_t seedW, uint32_t seedZ) {
    IRandomGetGenerator()->Seed(seedW, seedZ);
}

uint32_t RandomGet() {
    return IRandomGetGenerator()->Next();
}

uint32_t RandomRange(uint32_t min, uint32_t max) {
    // The draw is taken also for an empty range, so that the sequence a run
    // consumes does not depend on the ranges it asks for.
    const uint32_t value = RandomGet();
    const uint32_t span = max - min;
    return span ? min + value % span : min;
}

float RandomFloat() {
    // The float of a draw near 2^32 rounds up to 2^32; the factor just below
    // 2^-32 keeps even that product below 1.
    constexpr double scale = (1.0 - 0x1p-24) * 0x1p-32;
    const float value = (float)RandomGet();
    return (float)(value * scale);
}

float RandomFloatRange(float min, float max) {
    return min + RandomFloat() * (max - min);
}

void CLcgRandom::Seed(uint32_t seed) {
    m_seed = seed ? seed : DEFAULT_SEED;
    m_state = m_seed;
}

uint32_t CLcgRandom::Next() {
    // Negative results move up by 2^31, not by the modulus 2^31 - 1: that
    // branch runs one above the textbook generator, and recorded sequences
    // depend on it.
    const int32_t state = (int32_t)m_state;
    const int64_t t = 48271 * (int64_t)(state % 44488) - 3399 * (int64_t)(state / 44488);
    uint32_t value = t < 0 ? (uint32_t)(t + 0x80000000ll) : (uint32_t)t;
    if (!value)
        value = DEFAULT_SEED;
    m_state = value;
    return value;
}

float CLcgRandom::NextFloat() {
    return (float)Next() * 0x1p-31f;
}

uint32_t CLcgRandom::Range(uint32_t min, uint32_t max) {
    // max - min + 1 wraps to 0 only for the full 32-bit range.
    const uint32_t span = max - min + 1;
    const uint32_t value = Next();
    return span ? min + value % span : min + value;
}

uint32_t RandomRand() {
    t_randState = t_randState * 214013u + 2531011u;
    return (t_randState >> 16) & RANDOM_RAND_MAX;
}

void RandomRandSeed(uint32_t seed) {
    t_randState = seed;
}
