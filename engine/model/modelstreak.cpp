// Streaks stepped with the model: each emitter's edge runs between two
// action point slots, and its trail drifts along two directions that turn
// with the bone that carries the first slot.
//
// A streak record (84 bytes, 21 words) as the update reads it:
//   word 0      flags: bits 0-2 the layer's emitter flags, bit 3 the colour
//               track runs on the sequence time (else on the global clock
//               within its period)
//   word 1      the streak system it belongs to
//   word 2      anchor A: the action point slot of the edge's first end
//   word 3      anchor B: the slot of its second end
//   words 4-6   the drift direction of A's end, in the bone space of A's slot
//   words 7-9   the drift direction of B's end, in the same space
//   words 10-16 not read
//   words 17-19 life time, period and texture scale (the build's)
//   word 20     the key of its colour track
// The build reads only words 0, 1 and 17 to 20, and the parse only checks
// word 1: the anchors are checked here against the instance's slots, and an
// edge whose slot no bone carries is not fed. The records need not be in
// the order of their first anchor: each slot looks at every record.
#include "engine/model/modelevalint.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelkeysint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>

namespace {

constexpr uint32_t STREAK_FLAGS = 0;
constexpr uint32_t STREAK_SYSTEM = 4;
constexpr uint32_t STREAK_ANCHOR_A = 8;
constexpr uint32_t STREAK_ANCHOR_B = 12;
constexpr uint32_t STREAK_DIRECTION_A = 16;
constexpr uint32_t STREAK_DIRECTION_B = 28;
constexpr uint32_t STREAK_FLAG_SEQUENCE_COLOR = 0x8;

// Streak system record: word 2 its bone, the transform it draws with; -1
// for the root's.
constexpr uint32_t STREAK_SYSTEM_BONE = 8;

const uint8_t* IRecord(const CModelGeometry& geom, uint32_t emitter) {
    return geom.m_streaks + (size_t)emitter * MDL_STREAK_BYTES;
}

// The streak and emitter number a record feeds; false for one the build
// left out.
bool IFedEmitter(const CModel* model, uint32_t emitter, HGrStreak* streak, uint32_t* number) {
    if (!model->m_streaks)
        return false;
    const uint32_t system = ByteLoadLe32(IRecord(model->m_geom->m_geom, emitter) + STREAK_SYSTEM);
    if (system >= model->m_streakCount || !model->m_streaks[system])
        return false;
    *number = model->m_streakEmitterNumbers[emitter];
    *streak = model->m_streaks[system];
    return *number != MODEL_NO_STREAK_EMITTER;
}

bool IFinite(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A slot's world position, where a bone has put one.
bool IAnchor(const CModel* model, uint32_t slot, float out[3]) {
    if (slot >= model->m_actionPointCount)
        return false;
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = model->m_actionPoints[slot].position[axis];
    return IFinite(out);
}

void IFeedEmitter(CModel* model, uint32_t emitter, float seconds) {
    HGrStreak streak = nullptr;
    uint32_t number = 0;
    if (!IFedEmitter(model, emitter, &streak, &number))
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint8_t* const record = IRecord(geom, emitter);
    float anchors[2][3];
    if (!IAnchor(model, ByteLoadLe32(record + STREAK_ANCHOR_A), anchors[0]) ||
        !IAnchor(model, ByteLoadLe32(record + STREAK_ANCHOR_B), anchors[1]))
        return;
    const ModelStreakEntry& entry = model->m_streakEmitters[emitter];
    float directions[2][3];
    for (uint32_t end = 0; end < 2; ++end) {
        for (uint32_t axis = 0; axis < 3; ++axis)
            directions[end][axis] = entry.directions[end][axis];
    }
    if (!IFinite(directions[0]) || !IFinite(directions[1]))
        return;

    // The trail is drawn in its streak's own transform: carry the world's
    // places and directions back into it.
    const uint32_t bone = ByteLoadLe32(
        geom.m_streakSystems + (size_t)ByteLoadLe32(record + STREAK_SYSTEM) * MDL_STREAK_SYSTEM_BYTES +
        STREAK_SYSTEM_BONE);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadWorldTransform(model->m_grModel, bone == MDL_BONE_UNATTACHED ? 0 : bone);
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, anchors);
    GrTransformVectors(GR_TRANSFORM_WORLD, true, 2, directions);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (!IFinite(anchors[0]) || !IFinite(anchors[1]) || !IFinite(directions[0]) || !IFinite(directions[1]))
        return;
    GrStreakSetEmitter(streak, number, seconds, anchors[0], directions[0], anchors[1], directions[1]);
}

void IColorEmitter(CModel* model, uint32_t emitter, int64_t globalTime) {
    HGrStreak streak = nullptr;
    uint32_t number = 0;
    if (!IFedEmitter(model, emitter, &streak, &number))
        return;
    const uint32_t track = model->m_streakEmitters[emitter].colorTrack;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    if (!track || track > skel.m_kindA.count)
        return;
    const ModelKeyedTrack keys = IModelKeyedTrackOf(skel.m_kindA.records[track - 1]);
    if (!keys.count)
        return;
    const uint32_t flags = ByteLoadLe32(IRecord(model->m_geom->m_geom, emitter) + STREAK_FLAGS);
    const int32_t time = IModelKeyedTrackTime(keys, (flags & STREAK_FLAG_SEQUENCE_COLOR) != 0,
                                              model->m_anim.primary.time, globalTime);
    const uint32_t fade = model->m_fade < MODEL_ALPHA_OPAQUE ? model->m_fade : MODEL_ALPHA_OPAQUE;
    const uint32_t argb = IModelKeyedColor(keys, time, (float)fade / 255.0f);
    GrStreakSetEmitterColor(streak, number, &argb);
}

} // namespace

void IModelPlaceStreakEmitters(CModel* model, uint32_t slot) {
    ASSERT(model);
    if (!model->m_streakEmitters)
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    for (uint32_t emitter = 0; emitter < geom.m_streakCount; ++emitter) {
        const uint8_t* const record = IRecord(geom, emitter);
        if (ByteLoadLe32(record + STREAK_ANCHOR_A) != slot)
            continue;
        float directions[2][3];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            directions[0][axis] = ByteLoadLeF32(record + STREAK_DIRECTION_A + 4 * axis);
            directions[1][axis] = ByteLoadLeF32(record + STREAK_DIRECTION_B + 4 * axis);
        }
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, directions);
        ModelStreakEntry& entry = model->m_streakEmitters[emitter];
        for (uint32_t end = 0; end < 2; ++end) {
            for (uint32_t axis = 0; axis < 3; ++axis)
                entry.directions[end][axis] = directions[end][axis];
        }
    }
}

void IModelEvalStreaks(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!model->m_streaks || !model->m_grModel)
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const float seconds = (float)frame.delta * MODEL_TIME_SECONDS;
    for (uint32_t emitter = 0; emitter < geom.m_streakCount; ++emitter) {
        IFeedEmitter(model, emitter, seconds);
        IColorEmitter(model, emitter, frame.globalTime);
    }
    for (uint32_t system = 0; system < model->m_streakCount; ++system) {
        if (model->m_streaks[system])
            GrStreakUpdateBounds(model->m_streaks[system]);
    }
}
