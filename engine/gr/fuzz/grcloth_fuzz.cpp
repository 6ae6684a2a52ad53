// Cloth from meshes, constraints, colliders and levels as model files give
// them (any index, any float, NaN and infinities included), stepped and
// drawn in any order under any transforms: creation and the setters refuse
// what they must, nothing reads or writes outside the cloth's arrays, the
// indices handed to the driver stay within the vertices written, and no
// NaN reaches the bounds.

#include "engine/gr/grbuild.h"
#include "engine/gr/grclothint.h"
#include "engine/gr/grcombinerint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexop.h"

#include "tests/support/testfuzzinput.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The input, with values shaped for cloths.
class CReader : public CTestFuzzInput {
public:
    using CTestFuzzInput::CTestFuzzInput;
    // Small values most of the time, so that cloths hang together and
    // collide; any bits now and then.
    float Param() {
        // 220 of the 256 first bytes lead to a signed byte divided by 16, which gives -8 to 7.9375
        // in steps of 1/16: a second byte of 24 becomes 1.5, and 240 is -16 as a signed byte and
        // becomes -1. The other 36 take a whole float.
        if (Byte() < 220)
            return (float)(int8_t)Byte() / 16.0f;
        return Float();
    }
    // A braced list is evaluated left to right, so x, y and z always come from the input in that
    // order; plain function arguments would not promise that.
    Coord3f Point() { return {Param(), Param(), Param()}; }
};

HGrMaterial Material() {
    // Built at the first call and kept in a static, so all runs of the process share one material
    // and no run closes it.
    static HGrMaterial s_material = [] {
        const uint32_t white = 0xFFFFFFFFu;
        HGrTexture texture = GrBuildColorTexture(&white);
        const uint32_t op = GR_TEXOP_LOAD;
        return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1);
    }();
    return s_material;
}

// Builds one cloth from the input, with several counts and indices deliberately able to pass their
// ranges by one or two. The result may be a null handle, which the caller takes as a refusal and
// not as a failure.
HGrCloth Create(CReader& in) {
    const uint32_t texCoordCount = in.Byte() % 6;
    const uint32_t vertexCount = in.Byte() % 48;
    // Floats per record: three, and two more for each texture coordinate set, so two sets make a
    // stride of 7.
    const uint32_t stride = 3 + 2 * texCoordCount;
    // The extra element keeps the vector non-empty, so data() points at storage even with zero
    // vertices.
    std::vector<float> records(vertexCount * stride + 1);
    for (uint32_t k = 0; k < vertexCount; ++k) {
        for (uint32_t j = 0; j < stride; ++j)
            records[k * stride + j] = in.Param();
    }
    // 0 to 99 indices, not rounded to a multiple of three, so creation also meets incomplete
    // triangles.
    std::vector<uint16_t> indices(in.Byte() % 100);
    // The two values past the last vertex are possible too: with 4 vertices the indices run from 0
    // to 5, and 4 and 5 name none. Adding 2 also keeps the modulo from dividing by zero when there
    // are no vertices.
    for (uint16_t& index : indices)
        index = (uint16_t)(in.Byte() % (vertexCount + 2));
    const uint32_t locked = in.Byte() % (vertexCount + 2);
    const uint32_t flags = in.Byte() & 7;
    const uint32_t groupCount = in.Byte() % 3 + 1;
    std::vector<int32_t> groups(vertexCount + 2);
    // Valid groups are 0 to groupCount - 1; this gives -1 to groupCount, so both neighbours of the
    // range turn up.
    for (int32_t& group : groups)
        group = (int32_t)(in.Byte() % (groupCount + 1)) - (in.Byte() == 255);
    // Three entries cover the largest groupCount, which is 3.
    static const uint32_t s_transforms[3] = {0, 1, 2};
    // Chosen only after the group bytes were read, so the choice does not shift how the rest of
    // the input is understood.
    const bool noGroups = in.Byte() & 1;
    return GrClothCreate(texCoordCount, vertexCount, records.data(), (uint32_t)indices.size(), indices.data(),
                         locked, noGroups ? nullptr : groups.data(), groupCount, nullptr, groupCount,
                         s_transforms, flags);
}

void SetConstraints(HGrCloth cloth, CReader& in) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    // Any existing level may be picked, and the pairs are then drawn against that level's own
    // position count.
    const uint32_t lod = in.Byte() % c->m_numLodLevels;
    const uint32_t n = c->m_cps[lod].GetPositionCount();
    const uint32_t count = in.Byte() % 80;
    std::vector<uint16_t> pairs(2 * count + 1);
    std::vector<float> lengths(count + 1);
    for (uint32_t i = 0; i < count; ++i) {
        // The modulo is n + 1, so an end of a pair can be n, one past the last position.
        pairs[2 * i] = (uint16_t)(in.Byte() % (n + 1));
        pairs[2 * i + 1] = (uint16_t)(in.Byte() % (n + 1));
        lengths[i] = in.Param();
    }
    GrClothSetConstraints(cloth, lod, count, pairs.data(), lengths.data());
}

void AddLodLevel(HGrCloth cloth, CReader& in) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    // A second level is tried only while the cloth has just its first one.
    if (c->m_numLodLevels != 1)
        return;
    const uint32_t n = c->m_cps[0].GetPositionCount();
    // The new level keeps all locked vertices and at most all n: with n 20 and 5 locked, the byte
    // modulo 16 gives 5 to 20. This needs m_numLockedVerts <= n, or the unsigned subtraction
    // wraps.
    const uint32_t vertexCount = c->m_numLockedVerts + in.Byte() % (n - c->m_numLockedVerts + 1);
    // Whole triangles here, 0 to 19 of them, unlike the index count in Create.
    std::vector<uint16_t> indices(3 * (in.Byte() % 20));
    for (uint16_t& index : indices)
        index = (uint16_t)(in.Byte() % (vertexCount + 1));
    // Each vertex left out of the level gets three weights and three indices. With n 20 and 12
    // kept, 8 are dropped and 24 of each are read; with none dropped, the one spare element keeps
    // data() valid.
    const uint32_t dropped = n - vertexCount;
    std::vector<float> weights(3 * dropped + 1);
    std::vector<uint16_t> weightIndices(3 * dropped + 1);
    for (uint32_t i = 0; i < 3 * dropped; ++i) {
        weights[i] = in.Param();
        weightIndices[i] = (uint16_t)(in.Byte() % (vertexCount + 1));
    }
    GrClothAddLodLevel(cloth, vertexCount, (uint32_t)indices.size(), indices.data(), weights.data(),
                       weightIndices.data());
}

void SetWorld(HGrModel model, CReader& in) {
    CIGrModel* const ptr = IGrModelFromHandle(model);
    const uint32_t count = ptr->m_combiner.m_worldToCombined.Count();
    GrMatrix m;
    GrMatrixIdentity(&m);
    // Bit 0 asks for a translation, bit 1 for a full matrix of arbitrary rows; with neither set
    // the matrix stays the identity.
    const uint8_t kind = in.Byte();
    if (kind & 1) {
        m.m[0][3] = in.Param() * 8;
        m.m[1][3] = in.Param() * 8;
        m.m[2][3] = in.Param() * 8;
    }
    if (kind & 2) {
        float rows[3][4];
        for (auto& row : rows) {
            for (float& value : row)
                value = in.Param();
        }
        GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    }
    // Goes straight to the model's combiner. The count must not be zero, as it is the divisor.
    IGrCombinerSetWorld(&ptr->m_combiner, in.Byte() % count, m);
}

void Draw(HGrCloth cloth, HGrModel model) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    const uint32_t vertexCount = c->GetVertexCount();
    const uint32_t indexCount = c->GetIndexCount();
    if (!vertexCount)
        return;
    // Sized to exactly the bytes the cloth announces, so a vertex written too far leaves the heap
    // block, where a memory checker such as AddressSanitizer can see it.
    std::vector<uint8_t> vertices((size_t)vertexCount * c->m_vertexStride);
    std::vector<uint16_t> indices(indexCount + 1);
    uint32_t count;
    const GrMatrix* transforms;
    // Matrices of submodel 0, the only one, as the model is created with a single geometry.
    IGrModelGetSubmodelMatrices(IGrModelFromHandle(model), 0, &count, &transforms);
    GrMatrix view;
    GrMatrixIdentity(&view);
    uint32_t groupFlag = 0;
    c->OutputVertices(vertexCount, vertices.data(), c->GetFvf(), indexCount, indices.data(), transforms, view,
                      &groupFlag, 0);
    // An index equal to vertexCount already fails: with 10 vertices the highest good index is 9.
    // The trap ends the process, which the fuzzer records as a crash.
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount)
            __builtin_trap();
    }
}

// Only NaN fails here; infinite bounds pass, since extreme input floats can lead to them.
void CheckBounds(HGrCloth cloth) {
    const GrBound& b = IGrClothFromHandle(cloth)->m_bound;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (std::isnan(b.m_center[axis]) || std::isnan(b.m_boxExtent[axis]))
            __builtin_trap();
    }
    if (std::isnan(b.m_sphereRadius))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CReader in(data, size);
    const HGrCloth cloth = Create(in);
    if (!cloth)
        return 0;
    const HHandle geometry = (HHandle)cloth;
    const HGrMaterial material = Material();
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    CIGrModel* const modelPtr = IGrModelFromHandle(model);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // Every matrix gets a known value first, so an update or draw that comes before any SetWorld
    // does not depend on what creation left there.
    for (uint32_t k = 0; k < modelPtr->m_combiner.m_worldToCombined.Count(); ++k)
        IGrCombinerSetWorld(&modelPtr->m_combiner, k, identity);
    // The switch is global and outlives a run, and case 7 may turn it off, so it is set before the
    // steps and again after them.
    GrClothEnable(1);

    // At most 64 steps, which bounds the time of a run however long the input is.
    for (uint32_t op = 0; op < 64 && !in.AtEnd(); ++op) {
        switch (in.Byte() % 10) {
        case 0:
            SetConstraints(cloth, in);
            break;
        case 1: {
            // Both type and transform lie between -1 and 3, so negative values and ones past the
            // three transforms occur.
            const int32_t type = (int32_t)(in.Byte() % 5) - 1;
            const int32_t transform = (int32_t)(in.Byte() % 5) - 1;
            // Point and direction go into locals first because the order in which call arguments
            // are evaluated is unspecified; the same input must give the same collider everywhere.
            const Coord3f point = in.Point();
            const Coord3f direction = in.Point();
            GrClothAddCollider(cloth, type, transform, &point, &direction, in.Param());
            break;
        }
        case 2:
            AddLodLevel(cloth, in);
            break;
        case 3:
            // 0 to 2, whether or not the cloth has that level.
            GrClothSetLod(cloth, in.Byte() % 3);
            break;
        case 4: {
            CIGrCloth* const c = IGrClothFromHandle(cloth);
            // One weight for each vertex of level 0 that is not locked. The spare last weight is
            // filled but not counted.
            const uint32_t count = c->m_cps[0].GetPositionCount() - c->m_numLockedVerts;
            std::vector<float> weights(count + 1);
            for (float& w : weights)
                w = in.Param();
            GrClothSetSoftLock(cloth, count, weights.data());
            break;
        }
        case 5:
            SetWorld(model, in);
            break;
        case 6:
            Draw(cloth, model);
            break;
        case 7:
            // Off only when the low three bits are all zero, one byte in eight, so most updates
            // run with cloth enabled.
            GrClothEnable(in.Byte() & 7 ? 1 : 0);
            break;
        default: {
            // Remainders 8 and 9 both land here, making updates the most frequent step. Small
            // parameters give -1 to about 0.99 for the elapsed time, so time may also run
            // backwards or stand still, and the iterations may be 0.
            const float elapsed = in.Param() / 8;
            const uint32_t iterations = in.Byte() % 12;
            const Coord3f force = in.Point();
            GrClothUpdate(cloth, elapsed, iterations, model, 0, &force, in.Param());
            CheckBounds(cloth);
            break;
        }
        }
    }
    GrClothEnable(1);
    // Each cloth that was created is drawn at least once, even if the input held no draw step.
    Draw(cloth, model);
    HandleClose((HHandle)model);
    HandleClose((HHandle)cloth);
    return 0;
}
