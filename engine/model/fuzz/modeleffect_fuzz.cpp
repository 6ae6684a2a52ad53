// Bloated model files as arbitrary bytes through the loader into a built
// instance, whose sequences are played, crossfaded and deformed as the
// input's first bytes choose, and whose pose and effects (streaks and the
// parts' colours under a fade among them) are evaluated for some frames:
// whatever the parsers accept, the evaluation must survive without an
// assertion or a read out of bounds. The world stack must hold the model's
// transform again after every frame.

#include "engine/gr/grtransform.h"
#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/mdlfile.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelload.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr FileId FUZZ_MODEL_ID = 0x4244;
constexpr uint32_t FRAMES = 6;
// The choices the input makes before the file's bytes.
constexpr size_t CHOICE_BYTES = 4;

const float kFacing[3][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
const float kUpright[3][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}};

void Animate(CModel* model, const uint8_t choices[CHOICE_BYTES]) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    uint32_t flags = model->m_flags;
    const ModelSequence* first = &skel.m_sequences[choices[0] % skel.m_seqCount];
    const ModelSequence* second = &skel.m_sequences[choices[1] % skel.m_seqCount];
    IModelSequencePlay(&model->m_anim, first, 0, &flags);
    // The second play crossfades from the first.
    IModelSequencePlay(&model->m_anim, second, 0, &flags);
    const ModelSequence* deformer = &skel.m_sequences[choices[2] % skel.m_seqCount];
    IModelDeformerAdd(&model->m_anim, &skel, &skel, u"fuzz", 0, deformer->id, 0.5f, 0, &flags);
    model->m_flags = flags;

    const ModelSeqEvents events = {model, IModelEvalSequenceInterval};
    for (uint32_t frame = 0; frame < FRAMES; ++frame) {
        // Steps of a few milliseconds and one long one, so that clouds gather
        // and sequences pass their ends.
        const int32_t delta = frame == 3 ? 250000 : 300 + 700 * (int32_t)(choices[3] & 7);
        const float weight = IModelSequencesUpdate(&model->m_anim, delta, &model->m_flags, &events);
        ModelEvalFrame step = {};
        step.delta = delta;
        step.globalTime = (int64_t)frame * 123457;
        step.weight = weight;
        step.facing = kFacing;
        step.upright = kUpright;
        step.wind[0] = 10.0f;
        GrMatrix world;
        IModelGetWorldMatrix(model, &world);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &world);
        IModelEvalPose(model, step);
        ASSERT(memcmp(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m, world.m, sizeof(world.m)) == 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CHOICE_BYTES || size > (1 << 20))
        return 0;
    uint8_t choices[CHOICE_BYTES];
    memcpy(choices, data, CHOICE_BYTES);
    data += CHOICE_BYTES;
    size -= CHOICE_BYTES;

    IModelSetRetainUnused(false);
    TestOpenScratchDefaultArchive("modeleffect-fuzz.dat");
    FuzzModelWriteStream(FUZZ_MODEL_ID, MDL_STREAM_BLOATED, data, size);

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_MODEL_ID);
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    ModelLoadFile(name, &geometry, &skeleton, nullptr);
    ASSERT(geometry && skeleton);

    const Coord3f origin = {0, 0, 0};
    CModel* const model =
        new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(skeleton, geometry, MODEL_FLAG_NO_SOUNDS, &origin);
    model->Build();
    if ((model->m_flags & MODEL_FLAG_BUILT) && skeleton->m_skel.m_seqCount) {
        // Half the inputs fade, so that the colours of every part and the
        // streaks' alpha are worked out from the fade too.
        if (choices[3] & 0x80) {
            model->m_fade = choices[3] & 0x7F;
            model->m_flags |= MODEL_FLAG_MTLS_DIRTY;
        }
        Animate(model, choices);
    }
    // The last instance takes the resources along.
    model->~CModel();
    MemFree(model);
    IModelDestroyUnused();
    ASSERT(!IModelResourceCount());
    return 0;
}
