// The skeleton evaluation against matrices built here, step by step, from
// the definitions: a small figure of a root, a child and the child's
// sibling, read alone, crossfaded, deformed and turned as billboards.
// Everything must agree bit for bit.
#include "engine/model/modelevalint.h"

#include "engine/gr/grtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float kHalf = 0.70710678f; // sqrt(0.5) rounded to float

// The primary sequence's tracks.
const int32_t kTwoKeys[] = {0, 1000};
const int32_t kThreeKeys[] = {0, 500, 1000};
const int32_t kOneKey[] = {0};
const float kRootPositions[] = {0, 0, 0, 4, 8, -12};
const float kRootRotations[] = {0, 0, 0, 1, 0, 0, kHalf, kHalf};
const float kRootScales[] = {1, 1, 1, 2, 2, 2};
const float kChildRotations[] = {0, 0, 0, 1, kHalf, 0, 0, kHalf, 1, 0, 0, 0};
const float kSiblingPositions[] = {0, 0, 0, 0, 0, 5};
// The secondary sequence's and a deformer's: one key each.
const float kSecondaryRootPosition[] = {10, 0, 0};
const float kSecondaryRootRotation[] = {kHalf, 0, 0, kHalf};
const float kSecondaryChildRotation[] = {0, kHalf, 0, kHalf};
const float kDeformerPosition[] = {0, 0, 3};
const float kDeformerRotation[] = {0, 0, 1, 0};

struct Figure {
    ModelBone primary[3] = {};
    ModelBone secondary[2] = {};
    ModelBone deformer[2] = {};

    Figure() {
        primary[0] = {{1, 2, 3},
                      0,
                      {2, kTwoKeys, kRootPositions},
                      {2, kTwoKeys, kRootRotations},
                      {2, kTwoKeys, kRootScales}};
        primary[1] = {{0, 10, 0}, 0, {}, {3, kThreeKeys, kChildRotations}, {}};
        primary[2] = {{0, -10, 0}, 1, {2, kTwoKeys, kSiblingPositions}, {}, {}};
        secondary[0] = {
            {99, 99, 99}, 0, {1, kOneKey, kSecondaryRootPosition}, {1, kOneKey, kSecondaryRootRotation}, {}};
        secondary[1] = {{99, 99, 99}, 0, {}, {1, kOneKey, kSecondaryChildRotation}, {}};
        deformer[1] = {{99, 99, 99}, 0, {1, kOneKey, kDeformerPosition}, {1, kOneKey, kDeformerRotation}, {}};
    }
};

// The model's transform: a turn, a move and a uniform scale.
GrMatrix ModelTransform() {
    GrMatrix m;
    const float r0[4] = {0, 1.5f, 0, 100};
    const float r1[4] = {-1.5f, 0, 0, -50};
    const float r2[4] = {0, 0, 1.5f, 7};
    GrMatrixFromRows(&m, r0, r1, r2);
    return m;
}

const float kFacing[3][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
const float kUpright[3][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}};

// ---- The reference, from the definitions ----
float Lerp(float a, float b, float f) {
    return a + f * (b - a);
}

void Blend(const float a[4], const float b[4], float f, float out[4]) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = (1.0f - f) * a[i] + f * (dot < 0.0f ? -b[i] : b[i]);
    const float m = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float r = (m > 1.1f || m < 0.9f) ? 1.0f / std::sqrt(m)
                                           : (3.0f - m) * (12.0f - m * ((3.0f - m) * (3.0f - m))) * 0.0625f;
    for (int i = 0; i < 4; ++i)
        out[i] = q[i] * r;
}

void Rotate(GrMatrix* m, const float q[4], const float t[3]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r0[4] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), t[0]};
    const float r1[4] = {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), t[1]};
    const float r2[4] = {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), t[2]};
    GrMatrixMultiplyRows(m, *m, r0, r1, r2, GR_MATRIX_ROTATION);
}

void Scale(GrMatrix* m, float s) {
    const float r0[4] = {s, 0, 0, 0}, r1[4] = {0, s, 0, 0}, r2[4] = {0, 0, s, 0};
    GrMatrixMultiplyRows(m, *m, r0, r1, r2, GR_MATRIX_SCALE);
}

void Billboard(GrMatrix* m, const float rows[3][4]) {
    GrMatrixRemove(m, GR_MATRIX_REMOVE_ROTATION);
    GrMatrixMultiplyRows(m, *m, rows[0], rows[1], rows[2], GR_MATRIX_ROTATION);
}

// Where time falls: the fraction on the two-key tracks, and the segment and
// fraction on the child's three-key track (all exact binary fractions).
struct Moment {
    int32_t time;
    float f;
    int childSegment;
    float childF;
};
const Moment kMoments[] = {
    {-100, 0.0f, 0, 0.0f}, {0, 0.0f, 0, 0.0f},    {250, 0.25f, 0, 0.5f},
    {750, 0.75f, 1, 0.5f}, {1000, 1.0f, 1, 1.0f}, {2000, 1.0f, 1, 1.0f},
};

struct Options {
    float weight = 0;        // crossfade
    float deformWeight = -1; // a deformer on the child when not negative
    uint32_t childFlags = 0; // billboard bits
};

void Reference(const Moment& at, const Options& o, GrMatrix out[3]) {
    const float w = o.weight;
    // Root.
    float offset[3], rotation[4], scale;
    for (int i = 0; i < 3; ++i)
        offset[i] = Lerp(kRootPositions[i], kRootPositions[3 + i], at.f);
    Blend(kRootRotations, kRootRotations + 4, at.f, rotation);
    scale = Lerp(1.0f, 2.0f, at.f);
    const float pivot0[3] = {1, 2, 3};
    float position[3];
    float q[4];
    if (w != 0.0f) {
        for (int i = 0; i < 3; ++i)
            position[i] = pivot0[i] + (1.0f - w) * offset[i] + w * kSecondaryRootPosition[i];
        Blend(rotation, kSecondaryRootRotation, w, q);
        scale = (1.0f - w) * scale + w * 1.0f;
    } else {
        for (int i = 0; i < 3; ++i)
            position[i] = pivot0[i] + offset[i];
        memcpy(q, rotation, sizeof q);
    }
    out[0] = ModelTransform();
    Rotate(&out[0], q, position);
    Scale(&out[0], scale);

    // Child: rotation only.
    out[1] = out[0];
    Blend(kChildRotations + 4 * at.childSegment, kChildRotations + 4 * at.childSegment + 4, at.childF,
          rotation);
    const float pivot1[3] = {0, 10, 0};
    const float zero[3] = {0, 0, 0};
    const float(*facing)[4] = (o.childFlags & MODEL_BONE_BILLBOARD_UPRIGHT) ? kUpright : kFacing;
    if (o.deformWeight >= 0.0f) {
        const float d = o.deformWeight;
        for (int i = 0; i < 3; ++i)
            position[i] = pivot1[i] + (1.0f - d) * zero[i] + d * kDeformerPosition[i];
        Blend(rotation, kDeformerRotation, d, q);
    } else if (w != 0.0f) {
        for (int i = 0; i < 3; ++i)
            position[i] = pivot1[i] + (1.0f - w) * zero[i] + w * zero[i];
        Blend(rotation, kSecondaryChildRotation, w, q);
    } else {
        for (int i = 0; i < 3; ++i)
            position[i] = pivot1[i] + zero[i];
        memcpy(q, rotation, sizeof q);
    }
    Rotate(&out[1], q, position);
    if (o.childFlags)
        Billboard(&out[1], facing);

    // Sibling: back to the root, a move only; past the secondary's bones
    // its secondary part has no keys.
    out[2] = out[0];
    const float pivot2[3] = {0, -10, 0};
    for (int i = 0; i < 3; ++i) {
        const float move = Lerp(kSiblingPositions[i], kSiblingPositions[3 + i], at.f);
        position[i] = w != 0.0f ? pivot2[i] + (1.0f - w) * move + w * zero[i] : pivot2[i] + move;
    }
    GrMatrixPostTranslate(&out[2], out[2], position);
}

void Evaluate(const Figure& figure, const Moment& at, const Options& o, GrMatrix out[3]) {
    ModelBone primary[3];
    memcpy(primary, figure.primary, sizeof primary);
    primary[1].flags |= o.childFlags;
    ModelBoneDeformer deformer = {1, o.deformWeight, {figure.deformer, 2, at.time + 12345}};
    ModelSkeletonEval eval = {};
    eval.boneCount = 3;
    eval.primary = {primary, 3, at.time};
    eval.secondary = {figure.secondary, 2, at.time + 777};
    eval.weight = o.weight;
    eval.deformers = o.deformWeight >= 0.0f ? &deformer : nullptr;
    eval.deformerCount = o.deformWeight >= 0.0f ? 1 : 0;
    eval.facing = kFacing;
    eval.upright = kUpright;

    const GrMatrix model = ModelTransform();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &model);
    IModelEvalSkeleton(eval, out);
    // Back at the model's level, with the model's transform.
    EXPECT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_WORLD), &model, sizeof model), 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ExpectSame(const GrMatrix& got, const GrMatrix& want) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t a, b;
            memcpy(&a, &got.m[r][c], 4);
            memcpy(&b, &want.m[r][c], 4);
            EXPECT_EQ(a, b) << "row " << r << " column " << c << ": " << got.m[r][c] << " against "
                            << want.m[r][c];
        }
    EXPECT_EQ(got.flags, want.flags);
}

TEST(ModelEval, FigureMatchesTheDefinitions) {
    const struct {
        const char* title;
        Options options;
    } cases[] = {
        {"the primary sequence alone", {}},
        {"crossfaded a quarter", {0.25f, -1, 0}},
        {"crossfaded almost whole", {0.9f, -1, 0}},
        {"a deformer at half weight", {0, 0.5f, 0}},
        {"a deformer wins over the crossfade", {0.25f, 0.5f, 0}},
        {"billboard facing the camera", {0, -1, MODEL_BONE_BILLBOARD}},
        {"billboard turning upright", {0, -1, MODEL_BONE_BILLBOARD_UPRIGHT}},
        {"both billboard bits: upright", {0, -1, MODEL_BONE_BILLBOARD | MODEL_BONE_BILLBOARD_UPRIGHT}},
        {"deformed billboard", {0, 0.5f, MODEL_BONE_BILLBOARD}},
    };
    const Figure figure;
    for (const auto& c : cases) {
        for (const Moment& at : kMoments) {
            SCOPED_TRACE(testing::Message() << c.title << " at " << at.time);
            GrMatrix got[3], want[3];
            Evaluate(figure, at, c.options, got);
            Reference(at, c.options, want);
            for (int bone = 0; bone < 3; ++bone) {
                SCOPED_TRACE(bone);
                ExpectSame(got[bone], want[bone]);
            }
        }
    }
}

TEST(ModelEval, FigureMovesItsBones) {
    // The reference could share a misreading; the root's translation at the
    // end of its track is known outright: the model transform applied to
    // pivot + offset = (5, 10, -9).
    const Figure figure;
    GrMatrix got[3];
    Evaluate(figure, kMoments[4], {}, got);
    EXPECT_FLOAT_EQ(got[0].m[0][3], 100 + 1.5f * 10);
    EXPECT_FLOAT_EQ(got[0].m[1][3], -50 - 1.5f * 5);
    EXPECT_FLOAT_EQ(got[0].m[2][3], 7 + 1.5f * -9);
    // The sibling hangs off the root, not off the child: its translation is
    // the root's transform of (0, -10, 5).
    const GrMatrix& root = got[0];
    for (int r = 0; r < 3; ++r) {
        const float want = root.m[r][1] * -10 + root.m[r][2] * 5 + root.m[r][3];
        EXPECT_NEAR(got[2].m[r][3], want, 1e-3f) << r;
    }
}

TEST(ModelEval, BrokenScaleKeysLeaveTheBoneUnscaled) {
    // Scale keys of 0 and -1 from a broken file would stop the world stack;
    // the bone keeps its move and turn instead.
    static const float scales[] = {0, 0, 0, -1, 1, 1};
    Figure figure;
    figure.primary[0].scale = {2, kTwoKeys, scales};
    Figure unscaled;
    unscaled.primary[0].scale = {};
    for (const Moment& at : kMoments) {
        GrMatrix got[3], want[3];
        Evaluate(figure, at, {}, got);
        Evaluate(unscaled, at, {}, want);
        for (int bone = 0; bone < 3; ++bone)
            EXPECT_EQ(memcmp(&got[bone], &want[bone], sizeof(GrMatrix)), 0) << at.time << " " << bone;
    }
}

TEST(ModelEval, DeepChainsStayOnTheStack) {
    // Forty bones each a step along x below the one before: past the depth
    // limit each goes on beside the last bone the stack allows.
    std::vector<ModelBone> chain(40);
    for (ModelBone& bone : chain)
        bone.pivot[0] = 1.0f;
    ModelSkeletonEval eval = {};
    eval.boneCount = (uint32_t)chain.size();
    eval.primary = {chain.data(), eval.boneCount, 0};
    std::vector<GrMatrix> out(chain.size());
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    IModelEvalSkeleton(eval, out.data());
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    for (uint32_t bone = 0; bone < chain.size(); ++bone) {
        const float want = bone < MODEL_BONE_DEPTH_MAX ? (float)(bone + 1) : (float)MODEL_BONE_DEPTH_MAX;
        EXPECT_EQ(out[bone].m[0][3], want) << bone;
    }
}

TEST(ModelEval, CrossfadeNeedsItsSkeleton) {
    const Figure figure;
    ModelSkeletonEval eval = {};
    ModelBone primary[3];
    memcpy(primary, figure.primary, sizeof primary);
    eval.boneCount = 3;
    eval.primary = {primary, 3, 0};
    eval.weight = 0.5f;
    GrMatrix out[3];
    EXPECT_DEATH(IModelEvalSkeleton(eval, out), "skel1&&skel2");
}

} // namespace
