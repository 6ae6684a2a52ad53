// The effects table's writer. The body follows the header in the order the
// header names its parts; every offset is written as the distance from its
// own field, which the writer patches once the target's place is known.
#include "tools/modelgen/modeleffects.h"

#include <array>
#include <cstddef>

namespace {

// File operations and flags of the stages (the file's numbering). A
// colour stage combines its colour texture with what the stages before it
// made; the fade's stage has no texture and multiplies by the vertex alpha.
constexpr uint32_t FILE_OP_ADD = 1;
constexpr uint32_t FILE_OP_MODULATE = 6;
constexpr uint32_t FILE_FLAG_MODULATE_ARG = 0x2;
constexpr uint32_t FILE_FLAG_DIFFUSE_ALPHA = 0x1000;

constexpr uint32_t TEX_COLOR = 0;
constexpr uint32_t TEX_NONE = 2;

constexpr uint32_t RECORD_NO_FADE_MTLS = 0x1;

constexpr std::array<uint32_t, 3> COLORS = {
    0xFF404040, // the impostor pass's lift
    0xFF805020, // the glow
    0xFFFF8080, // the tint
};

constexpr std::array<ModelGenEffect, 4> EFFECTS = {{
    {MODELGEN_EFFECT_FADE,
     0,
     {FILE_OP_MODULATE, TEX_NONE, 0, FILE_FLAG_MODULATE_ARG | FILE_FLAG_DIFFUSE_ALPHA, 0}},
    {MODELGEN_EFFECT_IMPOSTOR, 0, {FILE_OP_ADD, TEX_COLOR, 0, 0, 0}},
    {MODELGEN_EFFECT_GLOW, RECORD_NO_FADE_MTLS, {FILE_OP_ADD, TEX_COLOR, 1, 0, 0}},
    {MODELGEN_EFFECT_TINT, 0, {FILE_OP_MODULATE, TEX_COLOR, 2, 0, 0}},
}};

constexpr size_t HEADER_BYTES = 0x4C;
constexpr size_t RECORD_BYTES = 0x1C;

// Writes at field the distance from field to target.
void PatchOffset(ModelGenBytes* out, size_t field, size_t target) {
    ModelGenPatch32(out, field, uint32_t(int32_t(int64_t(target) - int64_t(field))));
}

} // namespace

ModelGenBytes ModelGenEffectsTable() {
    ModelGenBytes out(HEADER_BYTES, 0);
    const uint32_t effects = uint32_t(EFFECTS.size());
    ModelGenPatch32(&out, 0x00, 0x54454D41); // "AMET"
    ModelGenPatch32(&out, 0x04, 1);
    // The word at 0x08 is the position of the body, the first byte after the
    // header.
    ModelGenPatch32(&out, 0x08, uint32_t(HEADER_BYTES));
    ModelGenPatch32(&out, 0x0C, 1); // file ids
    ModelGenPatch32(&out, 0x10, effects);

    PatchOffset(&out, 0x14, out.size());
    for (const ModelGenEffect& effect : EFFECTS)
        ModelGenPut32(&out, effect.key);

    const size_t recordOffsets = out.size();
    PatchOffset(&out, 0x1C, recordOffsets);
    out.resize(out.size() + 4 * effects, 0);
    for (uint32_t index = 0; index < effects; ++index) {
        const ModelGenEffect& effect = EFFECTS[index];
        const size_t record = out.size();
        PatchOffset(&out, recordOffsets + 4 * index, record);
        ModelGenPut32(&out, effect.recordFlags);
        ModelGenPut32(&out, 1);
        out.resize(record + RECORD_BYTES, 0);
        // Each of the five arrays holds the one stage's word.
        const std::array<uint32_t, 5> words = {effect.stage.op, effect.stage.texType, effect.stage.texIndex,
                                               effect.stage.flags, uint32_t(effect.stage.slot)};
        for (uint32_t array = 0; array < words.size(); ++array) {
            PatchOffset(&out, record + 0x08 + 4 * array, out.size());
            ModelGenPut32(&out, words[array]);
        }
    }

    // No binary materials: the entries' arrays are the keys' empty arrays.
    const size_t entryArrays = out.size();
    PatchOffset(&out, 0x28, entryArrays);
    out.resize(out.size() + 4 * effects, 0);
    for (uint32_t index = 0; index < effects; ++index)
        PatchOffset(&out, entryArrays + 4 * index, out.size());
    PatchOffset(&out, 0x24, out.size());
    PatchOffset(&out, 0x30, out.size());
    PatchOffset(&out, 0x38, out.size());
    PatchOffset(&out, 0x48, out.size());

    ModelGenPatch32(&out, 0x3C, uint32_t(COLORS.size()));
    PatchOffset(&out, 0x40, out.size());
    for (uint32_t color : COLORS)
        ModelGenPut32(&out, color);
    return out;
}
