// Texture-stage planning.
//
// The planner re-runs the split from the first pass on every call and writes
// records for the requested pass only, so it keeps no state between calls
// and allocates nothing. Earlier passes close at the record counts the caller
// got for them, which keeps the split identical to what those calls saw.
//
// Inside a group every layer's operation commutes with the others, so layers
// may be placed in any order, with one exception: a layer whose colour
// argument does not commute with the group's operation has to be loaded
// first (at stage 0 of a pass), and when that displaces the group's load
// layer, the load layer is applied next with the argument-swapped twin of the
// moved layer's operation.
#include "engine/gr/grstage.h"
#include "engine/gr/grstageint.h"
#include "engine/gr/grtexop.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

constexpr uint32_t STICKY_FLAGS = GR_TEXFLAG_CARRIED | GR_TEXFLAG_WIREFRAME;
constexpr uint32_t NO_PROGRAM = 0xFFFFFFFF;

// The argument-swapped twin of each operation; 24 (GR_TEXOPS) for none, as
// for 15 and the effects.
constexpr uint8_t s_reverseOp[GR_TEXOPS] = {
    0,  18, 17, 3,  20, 19, 6,  22, 21, 10, 9, 12, 11, 13, 14, 24, // 0-15
    24, 24, 24, 24, 24, 24, 24, 24,
};
// Operations whose layers may be applied in any order.
constexpr uint8_t s_commutative[GR_TEXOPS] = {
    0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, // 0-15
    0, 0, 0, 0, 0, 0, 0, 0,
};
// Operations that also combine consistently when no load layer precedes
// them; the effects answer for the frame blend a pass closes with.
constexpr uint8_t s_commutativeWithoutLoad[GR_TEXOPS] = {
    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, // 0-15
    0, 0, 0, 1, 1, 0, 1, 0,
};

uint32_t ReverseOp(uint32_t op) {
    ASSERT(op < GR_TEXOPS);
    return s_reverseOp[op];
}

bool IsCommutative(uint32_t op) {
    ASSERT(op < GR_TEXOPS);
    return s_commutative[op] != 0;
}

bool IsCommutativeWithoutLoad(uint32_t op) {
    ASSERT(op < GR_TEXOPS);
    return s_commutativeWithoutLoad[op] != 0;
}

// Operations 0, 1 and 2 replace what came before.
bool IsLoadClass(uint32_t op) {
    return op <= 2;
}

uint32_t LowBit(uint32_t bits) {
    return bits & (0u - bits);
}

uint32_t LayerBit(uint32_t layer) {
    return 1u << layer;
}

bool AnyLeft(const GrStageBits& bits) {
    return (bits.texture | bits.identity | bits.colorArg | bits.nonCommutativeColor) != 0;
}

// Layers that still need a stage. Identity layers count: a group may end
// with one, and closing the pass before it would drop its argument.
uint32_t Remaining(const GrStageBits& bits) {
    return bits.texture | bits.colorArg | bits.identity;
}

struct GrStageLayers {
    uint32_t count;
    const uint32_t* texOps;
    const uint32_t* texFlags;
};

struct GrStageState {
    uint32_t pass; // the pass asked for
    uint32_t currentPass;
    uint32_t currentStage;   // records of the current pass so far
    uint32_t offset;         // first layer of the current group
    uint32_t firstOp;        // joins the pass to what is already in the frame
    uint32_t loadReversedOp; // applies the displaced load layer; GR_TEXOP_LOAD when none
    uint32_t sticky;         // STICKY_FLAGS of the layers placed so far
    uint32_t* stageCount;
    DdiStageDef* stages;
};

// Appends a record to the current pass; only the requested pass is stored.
// A record past the room the caller gave is counted, never written: the
// closing check reports it.
void WriteStage(GrStageState* state, uint32_t colorOp, uint32_t alphaOp, uint32_t layerFlags,
                int32_t texLayer) {
    if (state->currentPass == state->pass && state->currentStage < state->stageCount[state->pass]) {
        DdiStageDef& stage = state->stages[state->currentStage];
        stage.colorOp = colorOp;
        stage.alphaOp = alphaOp;
        stage.texFlags = layerFlags | state->sticky;
        stage.texLayer = texLayer;
        stage.pixelProgram = NO_PROGRAM;
    }
    state->sticky |= layerFlags & STICKY_FLAGS;
    ++state->currentStage;
}

// The slot before the closing record is the last one stages may take.
bool HasRoomForStage(const GrStageState& state) {
    return state.currentStage + 1 != state.stageCount[state.currentPass];
}

// Loads the layer whose colour argument has to come first.
void PlaceLoadStage(GrStageState* state, const GrStageLayers& layers, GrStageBits* bits) {
    if (state->currentStage != 0)
        return;
    const uint32_t candidates = bits->texture & bits->colorArg;
    if (!candidates)
        return;
    uint32_t layerBit = LowBit(candidates);
    if (bits->nonCommutativeColor) {
        ASSERTMSG(bits->nonCommutativeColor == LowBit(bits->nonCommutativeColor),
                  "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
        ASSERT(bits->nonCommutativeColor & bits->texture);
        layerBit = bits->nonCommutativeColor;
    }
    const uint32_t layer = MathLowBitPos(layerBit);
    const uint32_t layerFlags = layers.texFlags[layer];
    const uint32_t colorOp = IGrStageColorArgOp(layerFlags);

    // Only a load layer still to place is displaced; one placed in an earlier
    // pass is already in the frame, and the stage after this one is free.
    const bool loadPending = ((bits->texture | bits->identity) & LayerBit(state->offset)) != 0;
    bool reversed = false;
    if (layer != state->offset && loadPending && IsLoadClass(layers.texOps[state->offset])) {
        const uint32_t loadReversedOp = ReverseOp(layers.texOps[layer]);
        ASSERT(loadReversedOp != GR_TEXOPS);
        // An effect twin needs a stage after this one.
        if (loadReversedOp >= GR_TEXOP_FIRST_EFFECT && state->stageCount[state->currentPass] < 2)
            return;
        state->loadReversedOp = loadReversedOp;
        reversed = true;
    }
    const bool keepAlpha =
        (reversed && IGrStageCheckLoadOp(state->loadReversedOp)) || IGrStageCheckLoadOp(state->firstOp);
    WriteStage(state, colorOp, keepAlpha ? colorOp : GR_TEXOP_FIRST_EFFECT, layerFlags, (int32_t)layer);
    bits->texture &= ~layerBit;
    bits->colorArg &= ~layerBit;
    bits->nonCommutativeColor &= ~layerBit;
}

// Applies the lowest layer's texture, or an identity layer's argument, with
// the layer's own operation.
void PlacePlainStage(GrStageState* state, const GrStageLayers& layers, GrStageBits* bits) {
    if (!HasRoomForStage(*state))
        return;
    const uint32_t candidates = (bits->texture | bits->identity) & ~bits->nonCommutativeColor;
    if (!candidates)
        return;
    const uint32_t layerBit = LowBit(candidates);
    const uint32_t layer = MathLowBitPos(layerBit);
    uint32_t colorOp = GR_TEXOP_LOAD;
    uint32_t alphaOp = GR_TEXOP_FIRST_EFFECT;
    if (state->currentStage == 0) {
        if (IGrStageCheckLoadOp(state->firstOp))
            alphaOp = GR_TEXOP_LOAD;
    } else {
        const uint32_t layerOp = layers.texOps[layer];
        colorOp = layerOp == GR_TEXOP_LOAD ? state->loadReversedOp : layerOp;
        // Right after a reversed load only the displaced load layer may follow.
        if (!IsLoadClass(layerOp))
            ASSERTMSG(
                IGrStageCheckLoadOp(colorOp) || state->currentStage != 1 ||
                    state->loadReversedOp == GR_TEXOP_LOAD,
                "CheckLoadOp(colorOp) || state->currentStage != 1 || state->loadReversedOp == GR_TEXOP_LOAD");
    }
    const bool hasTexture = (bits->texture & layerBit) != 0;
    WriteStage(state, colorOp, alphaOp, layers.texFlags[layer], hasTexture ? (int32_t)layer : -1);
    if (hasTexture)
        bits->texture &= ~layerBit;
    else
        bits->identity &= ~layerBit;
}

// Applies a colour argument on its own, once every texture but the
// non-commutative layer's is placed.
void PlaceArgumentStage(GrStageState* state, const GrStageLayers& layers, GrStageBits* bits) {
    if (!HasRoomForStage(*state))
        return;
    if (bits->texture & ~bits->nonCommutativeColor)
        return;
    const uint32_t candidates = bits->colorArg & ~bits->nonCommutativeColor;
    if (!candidates)
        return;
    // The stage after a reversed load belongs to the displaced load layer.
    if (state->loadReversedOp != GR_TEXOP_LOAD && state->currentStage == 1)
        return;
    const uint32_t layerBit = LowBit(candidates);
    const uint32_t layer = MathLowBitPos(layerBit);
    const uint32_t layerFlags = layers.texFlags[layer];
    const uint32_t argOp = IGrStageColorArgOp(layerFlags);
    uint32_t colorOp = argOp;
    uint32_t alphaOp = GR_TEXOP_FIRST_EFFECT;
    if (state->currentStage == 0) {
        // Opening a pass with an argument: the argument joins the frame.
        if (argOp == GR_TEXOPS)
            ASSERT(layerFlags & GR_TEXFLAG_MODULATE_2X_ARG);
        state->firstOp = argOp;
        colorOp = GR_TEXOP_LOAD;
        if (IGrStageCheckLoadOp(state->firstOp))
            alphaOp = GR_TEXOP_LOAD;
    }
    WriteStage(state, colorOp, alphaOp, layerFlags, -1);
    bits->identity &= ~layerBit;
    bits->colorArg &= ~layerBit;
    bits->nonCommutativeColor &= ~layerBit;
}

bool PassEnds(const GrStageState& state, const GrStageLayers& layers, const GrStageGroup& group) {
    const GrStageBits& bits = group.bits;
    const uint32_t remaining = Remaining(bits);
    const bool groupReachesEnd = state.offset + group.length == layers.count;
    if (!HasRoomForStage(state))
        return true;
    if (bits.nonCommutativeColor && !(remaining & ~bits.nonCommutativeColor))
        return true;
    // A frame blend that does not combine layer by layer takes one layer per pass.
    const uint32_t firstOp = state.firstOp;
    if (firstOp != GR_TEXOP_LOAD && ((!IsLoadClass(firstOp) && !IsCommutativeWithoutLoad(firstOp)) ||
                                     (!IsLoadClass(firstOp) && !remaining)))
        return true;
    if (!remaining && (groupReachesEnd || group.endedAtNewPass))
        return true;
    return (state.sticky & GR_TEXFLAG_WIREFRAME) != 0;
}

// Writes the closing record (the frame blend) and readies the next pass.
void EndPass(GrStageState& state, const GrStageLayers& layers, GrStageGroup* group, bool* lastPass) {
    // The group's first layer may still be an identity layer that a moved
    // argument displaced; it stays to be placed in the next pass.
    WriteStage(&state, state.firstOp, GR_TEXOPS, 0, -1);
    uint32_t* const stageCount = state.stageCount;
    if (state.currentPass == state.pass) {
        // Checked with the closing record counted: a pass given room for one
        // record cannot hold a stage and its closing record.
        ASSERT(state.currentStage <= stageCount[state.currentPass]);
        stageCount[state.pass] = state.currentStage;
    } else {
        ASSERT((state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass]));
    }
    state.currentStage = 0;
    state.loadReversedOp = GR_TEXOP_LOAD;
    state.sticky &= ~GR_TEXFLAG_WIREFRAME;
    state.firstOp = layers.texOps[state.offset + group->length - 1];
    group->endedAtNewPass = false;
    *lastPass = !Remaining(group->bits) && state.offset + group->length == layers.count;
}

} // namespace

uint32_t IGrStageColorArgOp(uint32_t layerFlags) {
    if (layerFlags & GR_TEXFLAG_ADD_ARG)
        return 3;
    if (layerFlags & GR_TEXFLAG_DXTL)
        return 7;
    if (layerFlags & GR_TEXFLAG_MODULATE_ARG)
        return 13;
    if (layerFlags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOPS;
}

bool IGrStageCheckLoadOp(uint32_t op) {
    if (op >= GR_TEXOP_FIRST_EFFECT)
        return true;
    return ReverseOp(op) >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

void IGrStageFindGroup(uint32_t layerCount, const uint32_t texOps[], const uint32_t texFlags[],
                       uint32_t offset, GrStageGroup* group) {
    ASSERT(layerCount);
    *group = {};
    const bool loadStart = IsLoadClass(texOps[0]);
    // A load layer replaces the frame; the group's shared operation is the next one's.
    const uint32_t referenceOp = (loadStart && layerCount > 1) ? texOps[1] : texOps[0];
    const uint32_t checkedFrom = loadStart ? 2 : 1;
    uint32_t i = 0;
    for (; i < layerCount; ++i) {
        const uint32_t layerFlags = texFlags[i];
        const uint32_t layerOp = texOps[i];
        if (i > 0 && (layerFlags & GR_TEXFLAG_WIREFRAME)) {
            group->endedAtNewPass = true;
            break;
        }
        const uint32_t colorOp = IGrStageColorArgOp(layerFlags);
        bool nonCommutative = false;
        if (colorOp != GR_TEXOPS &&
            ((loadStart && layerCount == 1) || colorOp != referenceOp || !IsCommutative(colorOp))) {
            // Only one argument can be moved to the front, and only over a
            // layer whose operation has a twin.
            if (group->bits.nonCommutativeColor || (i > 0 && ReverseOp(layerOp) == GR_TEXOPS))
                break;
            nonCommutative = true;
        }
        if (i >= checkedFrom && (layerOp != referenceOp || !IsCommutative(layerOp) ||
                                 (!loadStart && !IsCommutativeWithoutLoad(layerOp))))
            break;
        const uint32_t bit = LayerBit(offset + i);
        if (layerFlags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            ASSERT(colorOp != GR_TEXOPS);
            group->bits.identity |= bit;
            continue;
        }
        group->bits.texture |= bit;
        if (colorOp != GR_TEXOPS)
            group->bits.colorArg |= bit;
        if (nonCommutative)
            group->bits.nonCommutativeColor |= bit;
    }
    group->length = i;
}

void GrStageBuild(uint32_t layerCount, const uint32_t texOps[], const uint32_t texFlags[], uint32_t pass,
                  uint32_t stageCount[], DdiStageDef stages[], bool* lastPass) {
    ASSERT(layerCount <= GR_STAGE_MAX_LAYERS);
    const GrStageLayers layers = {layerCount, texOps, texFlags};
    GrStageState state = {};
    state.pass = pass;
    state.loadReversedOp = GR_TEXOP_LOAD;
    state.stageCount = stageCount;
    state.stages = stages;
    *lastPass = false;
    for (;;) {
        GrStageGroup group;
        IGrStageFindGroup(layerCount - state.offset, texOps + state.offset, texFlags + state.offset,
                          state.offset, &group);
        if (state.currentStage == 0)
            state.firstOp = texOps[state.offset];
        state.loadReversedOp = GR_TEXOP_LOAD;
        while (AnyLeft(group.bits)) {
            const uint32_t stagesBefore = state.currentStage;
            PlaceLoadStage(&state, layers, &group.bits);
            PlacePlainStage(&state, layers, &group.bits);
            PlaceArgumentStage(&state, layers, &group.bits);
            if (!PassEnds(state, layers, group)) {
                // Nothing placed and the pass goes on: the layers cannot be planned.
                ASSERT(state.currentStage != stagesBefore);
                continue;
            }
            EndPass(state, layers, &group, lastPass);
            if (state.currentPass == pass || *lastPass)
                return;
            ++state.currentPass;
        }
        state.offset += group.length;
    }
}
