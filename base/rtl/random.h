// Random numbers.
//
// The Random* functions draw from the generator in the current property
// context (the default context's static one on a thread without a context),
// so a replayed run reproduces its draws. CLcgRandom is a stand-alone
// generator its owner seeds for reproducible choices, such as picking table
// entries from a seed found in game data. RandomRand is the effects'
// 15-bit generator, one state per thread.
#pragma once

#include <cstdint>

// Multiply-with-carry generator of the property context's random slot.
class CMwcRandom {
public:
    static constexpr uint32_t DEFAULT_SEED_W = 0x1F123BB5;
    static constexpr uint32_t DEFAULT_SEED_Z = 0x159A55E5;

    // 0 selects the default for that half.
    void Seed(uint32_t seedW, uint32_t seedZ);
    uint32_t Next();

    uint32_t W() const { return m_w; }
    uint32_t Z() const { return m_z; }

private:
    uint32_t m_seedW = DEFAULT_SEED_W;
    uint32_t m_seedZ = DEFAULT_SEED_Z;
    uint32_t m_w = DEFAULT_SEED_W;
    uint32_t m_z = DEFAULT_SEED_Z;
};

// Reseeds the current context's generator; 0 selects the default for that half.
void RandomSeed(uint32_t seedW, uint32_t seedZ);
uint32_t RandomGet();
// A value in [min, max); min when the range is empty.
uint32_t RandomRange(uint32_t min, uint32_t max);
float RandomFloat(); // in [0, 1) for every draw
float RandomFloatRange(float min, float max);

// Park-Miller generator (multiplier 48271, modulus 2^31 - 1, Schrage's
// form). Sequences are part of the game data's meaning: never change them.
class CLcgRandom {
public:
    static constexpr uint32_t DEFAULT_SEED = 123459876;

    void Seed(uint32_t seed); // 0 selects the default
    uint32_t Next();
    float NextFloat();
    // A value in [min, max]; the full 32-bit range when min is 0 and max 0xFFFFFFFF.
    uint32_t Range(uint32_t min, uint32_t max);

private:
    uint32_t m_seed = DEFAULT_SEED;
    uint32_t m_state = DEFAULT_SEED;
};

// The effects' generator (particles, lightning, streaks): 15-bit values
// 0 .. 32767 from a linear congruential state per thread (state x 214013 +
// 2531011, value (state >> 16) & 0x7FFF), which starts at 1 on every thread.
// The effects' formulas divide by 32767 and rely on that range.
constexpr uint32_t RANDOM_RAND_MAX = 0x7FFF;
uint32_t RandomRand();
// Restarts the calling thread's state; tests seed it to reproduce a run.
void RandomRandSeed(uint32_t seed);
