// The effects table ('AMET') of the data archive: the stages that texture
// effects add to an instance's layered materials. Its own writer: it shares
// nothing with the client's reader.
#pragma once

#include "tools/modelgen/modelbytes.h"

#include <cstdint>

// Where the program's shell looks for the table.
constexpr uint32_t MODELGEN_EFFECTS_FILE_ID = 0x325AF;

// The effects the table gives a stage to, by effect id (a single effect's
// key is its id).
enum : uint32_t {
    MODELGEN_EFFECT_FADE = 1,     // the fade set: the vertex alpha the instance fades by
    MODELGEN_EFFECT_IMPOSTOR = 2, // the impostor pictures' effect pass
    MODELGEN_EFFECT_GLOW = 8,     // a warm light added to every material
    MODELGEN_EFFECT_TINT = 10,    // a red tint multiplied in
};

// One effect's stage as the file holds it: file operation, texture type
// (0 colour, 1 texture, 2 none), index, file flags and slot.
struct ModelGenEffectStage {
    uint32_t op;
    uint32_t texType;
    uint32_t texIndex;
    uint32_t flags;
    int32_t slot;
};

struct ModelGenEffect {
    uint32_t key;
    uint32_t recordFlags; // bit 0 no fade materials, bit 1 projection
    ModelGenEffectStage stage;
};

// The table: file ids, the effects above in ascending key order, their
// colours, no textures and no binary materials.
ModelGenBytes ModelGenEffectsTable();
