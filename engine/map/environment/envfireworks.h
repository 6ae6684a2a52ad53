// The firework show the environment puts on over the map: rockets that
// climb from the horizon trailing smoke and burst into rings or spheres of
// sparks, and single flashes, each lighting the scene for a moment.
//
// Everything is a camera-facing square particle of one of four kinds, each
// kind written every update into its own dynamic vertex set with its own
// texture, all four drawn by one model in the sky pass. That pass looks from
// the origin, so positions are relative to the eye: z = 0 at the eye's
// height, up along -z.
//
// Every random draw comes from the property context's generator, so a
// recorded run replays the same show. At most one particle at a time carries
// the show's light; at most ENV_FW_EMITTER_LIMIT emitters of the process
// live at once.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/snd.h"

#include <cstdint>

enum : uint32_t {
    ENV_FW_KIND_RING = 0, // sparks of ring bursts, and flashes
    ENV_FW_KIND_SPHERE = 1,
    ENV_FW_KIND_SMOKE = 2,
    ENV_FW_KIND_SPARE = 3, // no emitter makes these: its set stays empty
    ENV_FW_KINDS = 4,
};

// The emitter types, in the order the spawn timers run.
enum : uint32_t {
    ENV_FW_EMITTER_FLASH = 0,
    ENV_FW_EMITTER_RING = 1,
    ENV_FW_EMITTER_SPHERE = 2,
    ENV_FW_EMITTERS = 3,
};

// The show kinds, which choose the sparks' colours.
constexpr uint32_t ENV_FW_SHOW_KINDS = 2;
constexpr uint32_t ENV_FW_EMITTER_LIMIT = 19;

struct EnvParticle {
    Coord3f position;
    Coord3f velocity; // units per second
    Coord3f acceleration;
    float age; // seconds
    float lifetime;
    float startSize; // the side of the square
    float endSize;
    uint8_t color[4]; // blue, green, red, alpha
    uint32_t carriesLight;
    float fadeIn; // shares of the lifetime
    float hold;
};

struct EnvFireworks;

// A rocket or a flash. Its update answers whether it is still alive; a done
// emitter is destroyed by the show.
class CEnvFwEmitter {
public:
    explicit CEnvFwEmitter(EnvFireworks* show);
    virtual ~CEnvFwEmitter();
    CEnvFwEmitter(const CEnvFwEmitter&) = delete;
    CEnvFwEmitter& operator=(const CEnvFwEmitter&) = delete;

    virtual bool Update(float elapsed) = 0;

protected:
    EnvFireworks* const m_show;
};

struct EnvFireworks {
    HGrDynaset sets[ENV_FW_KINDS];
    TArray<CEnvFwEmitter*> emitters;
    HGrLight light;
    bool lightInUse;
    HGrModel model;
    float spawnTimers[ENV_FW_EMITTERS];
    TArray<EnvParticle> particles[ENV_FW_KINDS] = {TArray<EnvParticle>(3), TArray<EnvParticle>(3),
                                                   TArray<EnvParticle>(3), TArray<EnvParticle>(3)};
    HSound sound;
    uint32_t kind;
};

// The show from four particle textures (kinds 0 to 3) and an optional
// sound, which starts playing at once; kind is below ENV_FW_SHOW_KINDS.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FW_KINDS], const char16_t* sound,
                                 uint32_t kind);
// Spawns, moves and retires, and writes the geometry that faces viewDir.
void EnvFireworksUpdate(EnvFireworks* show, float elapsed, const Coord3f& lookAt, const Coord3f& viewDir);
// Appends the show's model.
void EnvFireworksRender(EnvFireworks* show, TArray<HGrModel>* models);
void EnvFireworksDestroy(EnvFireworks* show);

// Appends a copy of the particle; when it wants the light and no particle
// carries it, the copy does.
void EnvFireworksAddParticle(EnvFireworks* show, uint32_t kind, const EnvParticle& particle, bool wantsLight);
// A new emitter of a type; it joins the show only while fewer than
// ENV_FW_EMITTER_LIMIT live, else it is destroyed at once. Whether it joined.
bool EnvFireworksSpawn(EnvFireworks* show, uint32_t type);
// The emitters alive in the process.
uint32_t EnvFireworksGetLiveEmitters();
