// Round trips through the model writer: a description of every section and
// the demo models written in the bloated form, parsed, and read back out of
// the geometry's records equal to what the description says.
//
// The writer and the parse share no code, so a field that one of them puts
// at another place or width than the other shows here as a difference.

#include <gtest/gtest.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlmaterial.h"
#include "engine/model/mdlmaterialint.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grddi.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/services/riff.h"
#include "tests/support/testmodel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

ModelGenVec3 V3(float x, float y, float z) {
    return {x, y, z};
}

// A geometry with one of every section, its values telling their places
// apart.
ModelGenGeometry EverySection() {
    ModelGenGeometry g;
    g.modelSignature = 0xA1A2A3A4;
    g.visSignature = 0xB1B2B3B4;
    // Any nonzero level makes ExpectMaterials expect the blit values from IMdlConvertBlit; a zero
    // here would turn every one of them into MDL_BLIT_NONE.
    g.mtlFormatLevel = 3;
    // ExpectGeometry looks for bit 0x1000 twice: inside the class flags, which must come back
    // whole, and as MODEL_GEOMETRY_FLAG_CLASS_1000 in the geometry flags.
    g.classFlags = 0x1000 | 0x10;
    g.lights = {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}};
    ModelGenLightTrack track;
    track.light = 2;
    // The near range gets no keys, so the track also shows that an empty key list takes up no
    // bytes between the intensity and the far range.
    track.colour = {{0.25f, {1, 2, 3}}, {1.5f, {4, 5, 6}}};
    track.intensity = {{0.125f, 0.5f}};
    track.farRange = {{2.0f, 30.0f}, {3.0f, 40.0f}};
    g.lightTracks = {track};

    ModelGenLayeredMtl layered;
    layered.blendFlags = 0x6;
    layered.sortOrder = 0x83; // low 7 bits: 3
    layered.animHash = 0x1234;
    layered.pixelShader = 2;
    // The negative slot is deliberate: the stage columns hold unsigned words, so -3 is stored as
    // 0xFFFFFFFD and has to be cast back before it is compared.
    layered.stages = {{0x1 | 0x8, 0, 0, 4, 1, 2}, {0x1 | 0x4 | 0x40, -3, 0x77, 12, 0x80, 6}};
    ModelGenLayeredMtl plain;
    plain.sortOrder = 9;
    plain.stages = {{0x10, 1, 0, 7, 0x7F, 0x25}};
    g.layeredMtls = {layered, plain};

    ModelGenBinaryMtl binary;
    binary.blendFlags = 0x9;
    binary.nameIndex = 1;
    binary.animHash = 0x4321;
    binary.stages = {{0x2 | 0x1000, 0, 1}, {0x2 | 0x4, 1, 3}};
    // The two binary materials share one const array in the parsed geometry. These two consts take
    // places 0 and 1, and the second material's single const takes place 2.
    binary.consts = {{"grModelColor", 1, 2}, {"mdlRoundTripConst", 3, 4}};
    binary.bindings = {{1, 0x55}};
    ModelGenBinaryMtl second;
    second.consts = {{"mdlRoundTripOther", 5, 6}};
    second.bindings = {{0, 0}};
    g.binaryMtls = {binary, second};

    // A square of two triangles hanging from one corner.
    ModelGenCloth cloth;
    cloth.arrayA = {0xAA};
    cloth.arrayB = {0xBB, 0xBC};
    cloth.value8 = 1;
    cloth.vertexValues = {0x11};
    cloth.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(1, 1, 0)};
    cloth.uvSets = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    cloth.indices = {0, 1, 2, 2, 1, 3};
    cloth.lockCount = 1;
    cloth.capsules = {{}};
    cloth.softLocks = {{2, 255}};
    // The constraints are worked out from the positions and the indices, so both must be filled in
    // before this call.
    cloth.constraints = ModelGenClothConstraints(cloth.positions, cloth.indices, 1, false);
    cloth.transitionVertexCount = 3;
    cloth.transitionIndices = {0, 1, 2};
    cloth.transitionConstraints = {{0, 2, 1.0f}};
    cloth.barycentrics = {{{0.5f, 0.25f, 0.25f}, {0, 1, 2}}};
    g.cloths = {cloth};

    ModelGenLightning lightning;
    // Words 1 and 5 are the ones ExpectGeometry reads back from the system record. The source and
    // target counts it finds at bytes 40 and 44 are compared with the sizes of the lists below.
    lightning.words[1] = 2;
    lightning.words[5] = 0x5151;
    lightning.sources = {{1, 2, 3, 4, 5, 6}};
    lightning.targets = {{7, 8, 9, 10}, {11, 12, 13, 14}};
    g.lightning = {lightning};

    ModelGenGeoset grouped;
    grouped.material = 3;
    grouped.hiddenAtCoarsest = true;
    grouped.indices = {0, 1, 2, 2, 1, 3};
    // Level 1 has triangles of its own and level 2 has none, so level 2 must repeat level 1. The
    // other geoset covers the opposite case, where level 1 is left out and repeats level 0.
    grouped.indices1 = {0, 1, 2};
    grouped.positions = {V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9), V3(10, 11, 12)};
    grouped.normals = {V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, -1)};
    grouped.diffuse = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    grouped.tangents = {V3(1, 0, 0), V3(1, 0, 0), V3(1, 0, 0), V3(1, 0, 0)};
    grouped.uvSets = {{{0.0f, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}},
                      {{1, 1}, {2, 2}, {3, 3}, {4, 4}}};
    // The vertex runs have to add up to the number of positions, here 3 + 1 = 4, because
    // ExpectGeosets reaches the vertices by walking the runs. Bone 7 is the highest that the
    // geosets name.
    grouped.groups = {{3, {0, 4}}, {1, {7}}};
    grouped.seams = {{0, 0xA, 0xB}, {3, 0xC, 0xD}};
    ModelGenGeoset single;
    single.material = 0;
    single.indices = {0, 1, 2};
    single.indices2 = {0, 2, 1, 0, 1, 2};
    single.positions = {V3(-1, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
    // With a single group the vertices are expected without a group word, unless the geometry
    // forces groups. This geoset has no optional attributes either, so its vertex is the bare
    // 12-byte position.
    single.groups = {{3, {2}}};
    g.geosets = {grouped, single};

    g.collisionMeshes = {{{0, 1, 2}, {V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1)}}};
    g.extraMeshes = {{0xE0E0, {0, 1, 0}, {V3(5, 5, 5), V3(6, 6, 6)}}};
    g.streakSystems = {{0x10, 1, 0xFFFFFFFF, 0x13}};
    ModelGenStreak streak{};
    for (uint32_t word = 0; word < 21; ++word)
        streak[word] = 0x2000 + word;
    streak[1] = 0;
    g.streaks = {streak, streak};
    // The last record is empty, so a count of zero with no entries after it has to survive as
    // well.
    g.visibility = {{{0, 1}, {2, 1}, {3, 40}}, {{4, 0}}, {}};

    ModelGenCloud first;
    for (uint32_t word = 0; word < 22; ++word)
        first.words[word] = 0x3000 + word;
    // Words 1 and 2 are overwritten because they are read as references: word 1 is a bone and word
    // 2 a material. The filler values 0x3001 and 0x3002 would point far past both lists.
    first.words[1] = 9;
    first.words[2] = 1;
    ModelGenEmitter emitter{};
    for (uint32_t word = 0; word < 20; ++word)
        emitter[word] = 0x4000 + word;
    first.emitters = {emitter, emitter};
    // The emitters are ordered by the low byte of this word. The values give 7 and 2 here and 7
    // again in the second cloud, which makes one pair that changes places and one tie.
    first.emitters[0][4] = 0x207;
    first.emitters[1][4] = 0x102;
    ModelGenCloud second_cloud = first;
    second_cloud.words[1] = 0xFFFFFFFF;
    // Materials are numbered with the layered ones first and the binary ones after them, so with
    // two layered materials index 2 is binary material 0.
    second_cloud.words[2] = 2; // the first binary material
    // The local emitter still has its filler values, since only the copies inside the first cloud
    // were changed. Word 0 is then set to 0x4444 to tell this emitter from those two.
    second_cloud.emitters = {emitter};
    second_cloud.emitters[0][0] = 0x4444;
    second_cloud.emitters[0][4] = 0x307;
    g.clouds = {first, second_cloud};
    // Values up to 3 are kept and larger ones are read back as 0, so this list should come back as
    // 0, 3, 0, 0. The 3 and the 4 stand on either side of that limit.
    g.cloudValues = {0, 3, 4, 0xFFFFFFFF};
    for (uint32_t record = 0; record < 4 + 4 * 3; ++record)
        g.cloudRecords.push_back({record, 1, 2, 3, 4});
    return g;
}

// The parse of a geometry's bloated chunk with its name counts.
struct RoundTrip {
    CModelGeometry geom = {};
    uint32_t code;
    explicit RoundTrip(const ModelGenGeometry& description, uint32_t texNames, uint32_t mtlNames) {
        // The written bytes are freed when the constructor returns, while the tests read geom
        // afterwards. The records they read must therefore not point into this buffer.
        const ModelGenBytes bytes = ModelGenBloatGeometry(description);
        // The counts have to be in place before Parse, which refuses materials that name an entry
        // past them. No name tables stand behind the counts; they are only limits for this test.
        geom.m_baseTexNameCount = texNames;
        geom.m_mtlNameCount = mtlNames;
        code = geom.Parse(bytes.data(), bytes.data() + bytes.size());
    }
    ~RoundTrip() {
        // The counts were set by hand without any names to go with them, so they return to zero
        // before Clear can act on them. This also runs after a refused parse, as in the test of
        // missing names.
        geom.m_baseTexNameCount = 0;
        geom.m_mtlNameCount = 0;
        geom.Clear();
    }
};

void ExpectMaterials(const ModelGenGeometry& g, const CModelGeometry& geom,
                     const std::vector<uint32_t>& cloudMtls) {
    // The cloud materials use the common numbering, so the layered loop asks with its plain index
    // and the binary loop adds the number of layered materials to its own.
    const auto drawnByCloud = [&](uint32_t mtl) {
        return std::find(cloudMtls.begin(), cloudMtls.end(), mtl) != cloudMtls.end();
    };
    // The counts are asserted before the loops because the loops index the parsed arrays by the
    // description's sizes, and a shorter array would be read past its end.
    ASSERT_EQ(g.layeredMtls.size(), geom.m_layeredMtlCount);
    uint32_t stageCount = 0;
    for (const ModelGenLayeredMtl& mtl : g.layeredMtls)
        stageCount += (uint32_t)mtl.stages.size();
    ASSERT_EQ(stageCount, geom.m_layeredStageCount);
    // Stages are stored attribute by attribute: one value for each stage of all the layered
    // materials, then the next attribute. With the 3 stages of EverySection, column 1 of stage 2
    // is at 1 * 3 + 2 = 5.
    const auto column = [&](uint32_t c, uint32_t stage) {
        return geom.m_layeredStages[c * stageCount + stage];
    };
    uint32_t stage = 0;
    for (uint32_t index = 0; index < g.layeredMtls.size(); ++index) {
        const ModelGenLayeredMtl& want = g.layeredMtls[index];
        const MdlLayeredMtl& got = geom.m_layeredMtls[index];
        uint32_t flags = 0;
        uint32_t flags2 = 0;
        // The expected flags come from the engine's own converters applied to the raw fields, so
        // the comparison is with what those functions return and not with literal values.
        IMdlConvertBlendFlags(want.blendFlags, false, &flags, &flags2);
        uint32_t sortOrder = IMdlConvertSortOrder(want.sortOrder);
        // A material drawn by a cloud gains bit 0x8, and a converted sort order of 0 or 11 becomes
        // 15. Other sort orders stay as converted. The replacement must follow
        // IMdlConvertSortOrder, since it tests the converted value.
        if (drawnByCloud(index)) {
            flags2 |= 0x8;
            if (sortOrder == 0 || sortOrder == 11)
                sortOrder = 15;
        }
        EXPECT_EQ(flags, got.flags) << index;
        EXPECT_EQ(sortOrder, got.sortOrder) << index;
        EXPECT_EQ(want.animHash, got.animHash) << index;
        EXPECT_EQ(want.pixelShader, got.pixelShaderId) << index;
        EXPECT_EQ(want.stages.size(), got.stageCount) << index;
        for (const ModelGenLayeredStage& s : want.stages) {
            // The 0x60 test applies to the converted flags and not to those in the description.
            // One such stage is enough to set bit 0x1 for the whole material.
            const uint32_t stageFlags = MdlConvertMaterialFlags(s.flags);
            if (stageFlags & 0x60)
                flags2 |= 0x1;
            EXPECT_EQ(stageFlags, column(MDL_STAGE_FLAGS, stage)) << stage;
            EXPECT_EQ(s.slot, (int32_t)column(MDL_STAGE_TEX_SLOT, stage)) << stage;
            EXPECT_EQ(s.transformHash, column(MDL_STAGE_TRANSFORM_HASH, stage)) << stage;
            EXPECT_EQ(IMdlConvertStageOp(s.operation), column(MDL_STAGE_OP, stage)) << stage;
            EXPECT_EQ(s.texture, column(MDL_STAGE_TEX_INDEX, stage)) << stage;
            EXPECT_EQ(g.mtlFormatLevel ? IMdlConvertBlit(s.blit, s.texture) : MDL_BLIT_NONE,
                      column(MDL_STAGE_TEX_SOURCE, stage))
                << stage;
            ++stage;
        }
        // This check has to wait until the stages are done, because any of them may still add bit
        // 0x1 to the expected value.
        EXPECT_EQ(flags2, got.flags2) << index;
    }

    const MdlBinaryMtls& binary = geom.m_binaryMtls;
    ASSERT_EQ(g.binaryMtls.size(), binary.mtlCount);
    // These three counters run on across the materials, since stages, consts and bindings each lie
    // in one flat array in material order. Resetting them for each material would compare the
    // second one with the first one's entries.
    uint32_t bstage = 0;
    uint32_t constIndex = 0;
    uint32_t binding = 0;
    for (uint32_t index = 0; index < g.binaryMtls.size(); ++index) {
        const ModelGenBinaryMtl& want = g.binaryMtls[index];
        const MdlBinaryMtl& got = binary.mtls[index];
        uint32_t flags = 0;
        uint32_t flags2 = 0;
        IMdlConvertBlendFlags(want.blendFlags, true, &flags, &flags2);
        if (drawnByCloud((uint32_t)g.layeredMtls.size() + index))
            flags2 |= 0x8;
        EXPECT_EQ(flags, got.flags) << index;
        EXPECT_EQ(flags2, got.flags2) << index;
        EXPECT_EQ(want.nameIndex, got.nameIndex) << index;
        EXPECT_EQ(want.animHash, got.animHash) << index;
        EXPECT_EQ(want.stages.size(), got.stageCount) << index;
        // The range is half open: for EverySection the first material has consts 0 to 2 and the
        // second 2 to 3. The counter only advances in the const loop below, so here it still
        // stands at the start of this material's range.
        EXPECT_EQ(constIndex, got.firstConst) << index;
        EXPECT_EQ(constIndex + want.consts.size(), got.endConst) << index;
        EXPECT_EQ(want.bindings.size(), got.bindingCount) << index;
        for (const ModelGenBinaryStage& s : want.stages) {
            const MdlBinaryStage& out = binary.stages[bstage++];
            EXPECT_EQ(MdlConvertMaterialFlags(s.flags), out.flags);
            EXPECT_EQ(s.texture, out.texIndex);
            EXPECT_EQ(g.mtlFormatLevel ? IMdlConvertBlit(s.blit, s.texture) : MDL_BLIT_NONE, out.blit);
        }
        for (const ModelGenBinaryConst& c : want.consts) {
            const MdlBinaryConst& out = binary.consts[constIndex++];
            EXPECT_EQ(c.name, out.name);
            EXPECT_EQ(c.value0, out.value0);
            EXPECT_EQ(c.value1, out.value1);
            // The parse must have resolved the name to the same index that the lookup returns for
            // it here.
            EXPECT_EQ(GrMaterialConstGetIndex(c.name.c_str()), out.constIndex);
        }
        for (const ModelGenBinding& b : want.bindings) {
            const MdlBinaryBinding& out = binary.bindings[binding++];
            EXPECT_EQ(b.flags, out.flags);
            EXPECT_EQ(b.transformHash, out.transformHash);
        }
    }
    // The running counters must end on the parsed totals, which shows that no entries are left
    // over after the last material. EverySection gives 2 stages, 3 consts and 2 bindings.
    EXPECT_EQ(bstage, binary.stageCount);
    EXPECT_EQ(constIndex, binary.constCount);
    EXPECT_EQ(binding, binary.bindingCount);
}

void ExpectVec3(const ModelGenVec3& want, const uint8_t* got) {
    // Floats are compared exactly, without a tolerance, because the round trip only moves their
    // bits. This would not hold for positions expanded from the stored form, which is why that
    // test does not call this helper.
    EXPECT_EQ(want.x, ByteLoadLeF32(got));
    EXPECT_EQ(want.y, ByteLoadLeF32(got + 4));
    EXPECT_EQ(want.z, ByteLoadLeF32(got + 8));
}

// The record is read through MdlGeosetRead, which supplies the counts and the pointers used here.
// The bone requirement is only ever raised, to one past the highest bone named, so the caller can
// go on raising it with its own sections.
void ExpectGeosets(const ModelGenGeometry& g, const CModelGeometry& geom, uint32_t* requiredBones) {
    ASSERT_EQ(g.geosets.size(), geom.m_geoCount);
    for (uint32_t index = 0; index < g.geosets.size(); ++index) {
        SCOPED_TRACE(index);
        const ModelGenGeoset& want = g.geosets[index];
        MdlGeoset got;
        MdlGeosetRead(geom.m_geoHdrs[index], &got);
        EXPECT_EQ(want.material, got.mtlIndex);
        EXPECT_EQ(want.hiddenAtCoarsest ? 1u : 0u, got.flags);
        // A level left empty falls back to the next finer one. In EverySection the first geoset
        // therefore has 6, 3 and 3 indices on its three levels, and the second has 3, 3 and 6.
        const std::vector<uint16_t>& level1 = want.indices1.empty() ? want.indices : want.indices1;
        const std::vector<uint16_t>& level2 = want.indices2.empty() ? level1 : want.indices2;
        const std::vector<uint16_t>* levels[] = {&want.indices, &level1, &level2};
        for (uint32_t level = 0; level < 3; ++level) {
            ASSERT_EQ(levels[level]->size(), got.indexCount[level]);
            for (uint32_t k = 0; k < got.indexCount[level]; ++k)
                EXPECT_EQ((*levels[level])[k], ByteLoadLe16(got.indices[level] + 2 * k)) << level;
        }
        // The layer's format: its attributes in the order of their bits,
        // texture coordinates last.
        const bool grouped = g.forceGroups || want.groups.size() > 1;
        uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS((uint32_t)want.uvSets.size());
        fvf |= grouped ? (uint32_t)GR_FVF_GROUP : 0u;
        fvf |= want.normals.empty() ? 0u : (uint32_t)GR_FVF_NORMAL;
        fvf |= want.diffuse.empty() ? 0u : (uint32_t)GR_FVF_DIFFUSE;
        fvf |= want.tangents.empty() ? 0u : (uint32_t)GR_FVF_TANGENT;
        fvf |= want.bitangents.empty() ? 0u : (uint32_t)GR_FVF_BITANGENT;
        EXPECT_EQ(fvf, got.fvf);
        ASSERT_EQ(want.positions.size(), got.vertexCount);
        uint32_t vertex = 0;
        // Vertices lie group after group and the vertex counter is not reset between them. The
        // group word holds the group's number and not a bone: with runs of 3 and 1, vertices 0 to
        // 2 carry 0 and vertex 3 carries 1.
        for (uint32_t group = 0; group < want.groups.size(); ++group) {
            for (uint32_t k = 0; k < want.groups[group].vertexRun; ++k, ++vertex) {
                const uint8_t* at = got.vertices + (size_t)vertex * got.stride;
                ExpectVec3(want.positions[vertex], at);
                at += 12;
                if (grouped) {
                    EXPECT_EQ(group, ByteLoadLe32(at));
                    at += 4;
                }
                if (!want.normals.empty()) {
                    ExpectVec3(want.normals[vertex], at);
                    at += 12;
                }
                if (!want.diffuse.empty()) {
                    EXPECT_EQ(want.diffuse[vertex], ByteLoadLe32(at));
                    at += 4;
                }
                if (!want.tangents.empty()) {
                    ExpectVec3(want.tangents[vertex], at);
                    at += 12;
                }
                if (!want.bitangents.empty()) {
                    ExpectVec3(want.bitangents[vertex], at);
                    at += 12;
                }
                for (const std::vector<ModelGenVec2>& set : want.uvSets) {
                    EXPECT_EQ(set[vertex].u, ByteLoadLeF32(at));
                    EXPECT_EQ(set[vertex].v, ByteLoadLeF32(at + 4));
                    at += 8;
                }
                // After its last attribute the cursor must stand on the next vertex, so a stride
                // with padding or an extra attribute fails here. The first geoset of EverySection
                // adds up to 12 + 4 + 12 + 4 + 12 + 2 * 8 = 60 bytes.
                EXPECT_EQ(got.vertices + (size_t)(vertex + 1) * got.stride, at);
            }
        }
        ASSERT_EQ(want.groups.size(), got.groupCount);
        // The groups hold only their bone counts, while the bones themselves form one flat list,
        // so this place runs on across groups. Bones {0, 4} and {7} give the counts 2, 1 and the
        // list 0, 4, 7.
        uint32_t transform = 0;
        for (uint32_t group = 0; group < want.groups.size(); ++group) {
            EXPECT_EQ(want.groups[group].bones.size(), ByteLoadLe32(got.groups + 4 * group));
            for (const uint32_t bone : want.groups[group].bones) {
                EXPECT_EQ(bone, ByteLoadLe32(got.groupTransforms + 4 * transform++));
                *requiredBones = std::max(*requiredBones, bone + 1);
            }
        }
        EXPECT_EQ(transform, got.groupTransformCount);
        ASSERT_EQ(want.seams.size(), got.seamCount);
        for (uint32_t seam = 0; seam < got.seamCount; ++seam) {
            EXPECT_EQ(want.seams[seam].vertex, ByteLoadLe32(got.seams + 12 * seam));
            EXPECT_EQ(want.seams[seam].keyA, ByteLoadLe32(got.seams + 12 * seam + 4));
            EXPECT_EQ(want.seams[seam].keyB, ByteLoadLe32(got.seams + 12 * seam + 8));
        }
    }
}

// The record length comes from the array type: N words are read, 4 bytes each, and the caller
// supplies the stride between records. A failure prints the number of the word that differs.
template <size_t N>
void ExpectWords(const std::array<uint32_t, N>& want, const uint8_t* got) {
    for (size_t word = 0; word < N; ++word)
        EXPECT_EQ(want[word], ByteLoadLe32(got + 4 * word)) << word;
}

// Key times are whole units of 1/100000 second, so 0.125 becomes 12500 and 1.5 becomes 150000. The
// product is taken in double, so that it is not rounded to float precision before the fraction is
// cut off towards zero.
int32_t ModelTime(float seconds) {
    return (int32_t)std::trunc((double)seconds * 100000.0);
}

// Everything a geometry description says, read back out of the parsed
// geometry.
void ExpectGeometry(const ModelGenGeometry& g, const CModelGeometry& geom) {
    EXPECT_EQ(g.modelSignature, geom.m_modelSignature);
    EXPECT_EQ(g.visSignature, geom.m_visSignature);
    EXPECT_EQ(g.classFlags, geom.m_classFlags);

    ASSERT_EQ(g.lights.size(), geom.m_lightCount);
    for (uint32_t light = 0; light < g.lights.size(); ++light)
        ExpectWords(g.lights[light], geom.m_lights + 28 * light);
    ASSERT_EQ(g.lightTracks.size(), geom.m_lightAnimCount);
    for (uint32_t index = 0; index < g.lightTracks.size(); ++index) {
        const ModelGenLightTrack& want = g.lightTracks[index];
        const uint8_t* at = geom.m_lightAnims[index];
        EXPECT_EQ(want.word0, ByteLoadLe32(at));
        EXPECT_EQ(want.light, ByteLoadLe32(at + 4));
        // After a 24-byte head come all colour times, then all colours at 3 bytes each, then each
        // float track as its times followed by its values. In EverySection the intensity starts at
        // 24 + 8 + 6 = 38 and the far range at 46. The 3-byte colours can leave later words
        // unaligned, hence the byte loads.
        at += 24;
        for (const ModelGenColourKey& key : want.colour) {
            EXPECT_EQ(ModelTime(key.time), (int32_t)ByteLoadLe32(at));
            at += 4;
        }
        for (const ModelGenColourKey& key : want.colour) {
            EXPECT_EQ(0, memcmp(key.colour.data(), at, 3));
            at += 3;
        }
        // The order of this list is the order in the record. Since the cursor only moves forward,
        // swapping two tracks would misread everything after them.
        for (const auto* keys : {&want.intensity, &want.nearRange, &want.farRange}) {
            for (const ModelGenFloatKey& key : *keys) {
                EXPECT_EQ(ModelTime(key.time), (int32_t)ByteLoadLe32(at));
                at += 4;
            }
            for (const ModelGenFloatKey& key : *keys) {
                EXPECT_EQ(key.value, ByteLoadLeF32(at));
                at += 4;
            }
        }
    }

    // Both kinds of material need this list before they can be checked, because being drawn by a
    // cloud changes their expected flags and, for layered ones, the sort order.
    std::vector<uint32_t> cloudMtls;
    for (const ModelGenCloud& cloud : g.clouds)
        cloudMtls.push_back(cloud.words[2]);
    ExpectMaterials(g, geom, cloudMtls);

    ASSERT_EQ(g.cloths.size(), geom.m_clothCount);
    for (uint32_t index = 0; index < g.cloths.size(); ++index) {
        const ModelGenCloth& want = g.cloths[index];
        // The cloth head is packed, with 16-bit and 32-bit fields side by side, such as the index
        // count at byte 22. It has to be read by byte offset and cannot be overlaid with an
        // ordinary struct.
        const uint8_t* head = geom.m_clothHdrs[index];
        EXPECT_EQ(want.value8, ByteLoadLe32(head + 8));
        EXPECT_EQ(want.positions.size(), ByteLoadLe16(head + 20));
        EXPECT_EQ(want.indices.size(), ByteLoadLe32(head + 22));
        EXPECT_EQ(want.lockCount, ByteLoadLe32(head + 26));
        EXPECT_EQ(want.constraints.size(), ByteLoadLe16(head + 36));
        EXPECT_EQ(want.transitionVertexCount, ByteLoadLe16(head + 40));
        // The positions follow the two arrays and the per-vertex values.
        const uint8_t* positions =
            head + 46 + 4 * (want.arrayA.size() + want.arrayB.size() + want.vertexValues.size());
        // A position is followed by one 8-byte coordinate pair for each set. In EverySection the
        // arrays hold 1 + 2 + 1 words, so the positions begin at 46 + 16 = 62 and are 20 bytes
        // apart.
        const size_t stride = 12 + 8 * want.uvSets.size();
        for (uint32_t vertex = 0; vertex < want.positions.size(); ++vertex)
            ExpectVec3(want.positions[vertex], positions + stride * vertex);
    }

    ASSERT_EQ(g.lightning.size(), geom.m_lightningSystemCount);
    // The sources and targets of all the systems lie in two shared arrays without a start index
    // checked here. The two cursors therefore keep moving from one system to the next.
    const uint8_t* source = geom.m_lightningSources;
    const uint8_t* target = geom.m_lightningTargets;
    for (uint32_t index = 0; index < g.lightning.size(); ++index) {
        const ModelGenLightning& want = g.lightning[index];
        const uint8_t* system = geom.m_lightningSystems + 48 * index;
        EXPECT_EQ(want.words[1], ByteLoadLe32(system + 4));
        EXPECT_EQ(want.words[5], ByteLoadLe32(system + 20));
        EXPECT_EQ(want.sources.size(), ByteLoadLe32(system + 40));
        EXPECT_EQ(want.targets.size(), ByteLoadLe32(system + 44));
        for (const auto& words : want.sources) {
            ExpectWords(words, source);
            source += 24;
        }
        for (const auto& words : want.targets) {
            ExpectWords(words, target);
            target += 16;
        }
    }

    uint32_t requiredBones = 0;
    bool unattached = false;
    ExpectGeosets(g, geom, &requiredBones);

    ASSERT_EQ(g.collisionMeshes.size(), geom.m_collisionCount);
    for (uint32_t index = 0; index < g.collisionMeshes.size(); ++index) {
        const ModelGenCollisionMesh& want = g.collisionMeshes[index];
        const uint8_t* mesh = geom.m_collisionMeshes[index];
        ASSERT_EQ(want.indices.size(), ByteLoadLe32(mesh));
        ASSERT_EQ(want.positions.size(), ByteLoadLe32(mesh + 4));
        for (uint32_t k = 0; k < want.indices.size(); ++k)
            EXPECT_EQ(want.indices[k], ByteLoadLe16(mesh + 8 + 2 * k));
        // The positions follow the 16-bit indices directly, without padding: after 3 indices they
        // start at byte 8 + 6 = 14.
        for (uint32_t k = 0; k < want.positions.size(); ++k)
            ExpectVec3(want.positions[k], mesh + 8 + 2 * want.indices.size() + 12 * k);
        EXPECT_NE(nullptr, (void*)geom.m_collisionLayers[index]);
    }
    ASSERT_EQ(g.extraMeshes.size(), geom.m_extraMeshCount);
    for (uint32_t index = 0; index < g.extraMeshes.size(); ++index)
        EXPECT_EQ(g.extraMeshes[index].value, ByteLoadLe32(geom.m_extraMeshes[index]));

    ASSERT_EQ(g.streakSystems.size(), geom.m_streakSystemCount);
    for (uint32_t index = 0; index < g.streakSystems.size(); ++index) {
        ExpectWords(g.streakSystems[index], geom.m_streakSystems + 16 * index);
        const uint32_t bone = g.streakSystems[index][2];
        // 0xFFFFFFFF stands for no bone. It marks the geometry as unattached and still asks for
        // one bone; it needs its own case because bone + 1 would wrap to 0.
        unattached |= bone == 0xFFFFFFFF;
        requiredBones = std::max(requiredBones, bone == 0xFFFFFFFF ? 1 : bone + 1);
    }
    ASSERT_EQ(g.streaks.size(), geom.m_streakCount);
    for (uint32_t index = 0; index < g.streaks.size(); ++index)
        ExpectWords(g.streaks[index], geom.m_streaks + 84 * index);

    ASSERT_EQ(g.visibility.size(), geom.m_visCount);
    for (uint32_t index = 0; index < g.visibility.size(); ++index) {
        const uint8_t* record = geom.m_visRecords[index];
        ASSERT_EQ(g.visibility[index].size(), ByteLoadLe32(record));
        for (uint32_t entry = 0; entry < g.visibility[index].size(); ++entry) {
            // A record is its entry count followed by pairs of type and index, so entry n has its
            // type at 4 + 8 * n and its index one word later.
            EXPECT_EQ(g.visibility[index][entry].type, ByteLoadLe32(record + 4 + 8 * entry));
            EXPECT_EQ(g.visibility[index][entry].index, ByteLoadLe32(record + 8 + 8 * entry));
        }
    }

    // Clouds as written, their emitters ordered by the low byte of word 4
    // (ties in file order), each with its cloud and place in it.
    ASSERT_EQ(g.clouds.size(), geom.m_sCloudCount);
    // Sorting moves these small entries and not the 80-byte emitters. The pointers refer to the
    // description, which is not changed while they are in use.
    struct Emitter {
        const ModelGenEmitter* words;
        uint32_t cloud;
        uint32_t ordinal;
    };
    std::vector<Emitter> emitters;
    for (uint32_t cloud = 0; cloud < g.clouds.size(); ++cloud) {
        // The words are copied because word 20 must come back as the number of emitters, whatever
        // the description holds there. For the first cloud of EverySection that is 2 in place of
        // the filler 0x3014.
        std::array<uint32_t, 22> words = g.clouds[cloud].words;
        words[20] = (uint32_t)g.clouds[cloud].emitters.size();
        ExpectWords(words, geom.m_sClouds + 88 * cloud);
        const uint32_t bone = words[1];
        unattached |= bone == 0xFFFFFFFF;
        requiredBones = std::max(requiredBones, bone == 0xFFFFFFFF ? 1 : bone + 1);
        for (uint32_t ordinal = 0; ordinal < g.clouds[cloud].emitters.size(); ++ordinal)
            emitters.push_back({&g.clouds[cloud].emitters[ordinal], cloud, ordinal});
    }
    // The sort has to be stable to keep ties in file order. For EverySection the low bytes 7, 2
    // and 7 give cloud 0 emitter 1, then cloud 0 emitter 0, then cloud 1 emitter 0.
    std::stable_sort(emitters.begin(), emitters.end(), [](const Emitter& a, const Emitter& b) {
        return ((*a.words)[4] & 0xFF) < ((*b.words)[4] & 0xFF);
    });
    ASSERT_EQ(emitters.size(), geom.m_emitterCount);
    for (uint32_t index = 0; index < emitters.size(); ++index) {
        ExpectWords(*emitters[index].words, geom.m_emitters + 80 * index);
        EXPECT_EQ(emitters[index].cloud, geom.m_emitterClouds[index]);
        EXPECT_EQ(emitters[index].ordinal, geom.m_emitterOrdinals[index]);
    }
    for (uint32_t index = 0; index < g.cloudRecords.size(); ++index)
        ExpectWords(g.cloudRecords[index], geom.m_obstacles + 20 * index);
    ASSERT_EQ(g.cloudValues.size(), geom.m_obstacleCount);
    for (uint32_t index = 0; index < g.cloudValues.size(); ++index)
        EXPECT_EQ(g.cloudValues[index] <= 3 ? g.cloudValues[index] : 0,
                  ByteLoadLe32(geom.m_obstacleValues + 4 * index));

    // By now the geosets, the streak systems and the clouds have all raised the requirement. In
    // EverySection the geosets need 8 bones, the streak system 1 and the first cloud, on bone 9,
    // needs 10, so 10 is expected.
    EXPECT_EQ(requiredBones, geom.m_requiredBones);
    EXPECT_EQ(unattached, (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_UNATTACHED) != 0);
    // Clouds, cloths or lightning, any one of them, make a geometry animated. Light tracks and
    // streaks on their own do not.
    const bool animated = !g.clouds.empty() || !g.cloths.empty() || !g.lightning.empty();
    EXPECT_EQ(animated, (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_ANIMATED) != 0);
    EXPECT_EQ((g.classFlags & 0x1000) != 0, (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) != 0);
}

TEST(MdlGeometryRoundTrip, EverySectionOfTheWriter) {
    const ModelGenGeometry description = EverySection();
    // Two names of each kind are just enough for this description; the next test shows that one
    // fewer of either is refused.
    const RoundTrip parsed(description, 2, 2);
    ASSERT_EQ(MDL_GEOMETRY_OK, parsed.code);
    ExpectGeometry(description, parsed.geom);
    // The generated coordinates of stage 1 carry a transform of their own;
    // the second binary material's binding has none.
    EXPECT_EQ(MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM,
              parsed.geom.m_geometryFlags & (MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM |
                                             MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM));
}

// The writer's refusals and the parse's agree on the names: a description
// whose stages name a texture past the list is refused.
TEST(MdlGeometryRoundTrip, NamesTheFileLacksAreRefused) {
    const ModelGenGeometry description = EverySection();
    // The temporary lasts until the end of the statement, so the code is compared before its
    // destructor clears the geometry. Each line takes away one name of one kind and leaves the
    // other complete.
    EXPECT_EQ(MDL_GEOMETRY_ERROR_MATERIALS, RoundTrip(description, 1, 2).code);
    EXPECT_EQ(MDL_GEOMETRY_ERROR_MATERIALS, RoundTrip(description, 2, 1).code);
}

// The demo models' geometry chunks as the archive holds them.
TEST(MdlGeometryRoundTrip, DemoModels) {
    for (const TestModel& demo : TestModelDemos()) {
        SCOPED_TRACE(demo.name);
        // A demo without geometry has nothing to parse, so it is passed over and does not count as
        // a failure.
        if (demo.geometry.empty())
            continue;
        CModelGeometry geom = {};
        // The limits are the real sizes of the model's name lists, so a demo whose materials name
        // an entry past its own lists fails at the parse.
        geom.m_baseTexNameCount = (uint32_t)demo.model.textures.size();
        geom.m_mtlNameCount = (uint32_t)demo.model.geometryNames.size();
        ASSERT_EQ(MDL_GEOMETRY_OK,
                  geom.Parse(demo.geometry.data(), demo.geometry.data() + demo.geometry.size()));
        ExpectGeometry(demo.model.geometry, geom);
        geom.m_baseTexNameCount = 0;
        geom.m_mtlNameCount = 0;
        geom.Clear();
    }
}

// The client's own expansion of each demo's stored geometry parses, and
// keeps what the stored form holds exactly: the materials, the first
// level's triangles, the groups with their bones, the seams, the visibility
// table. (Positions and vectors come back quantised, and the coarser levels
// are the mesh reduction's.)
TEST(MdlGeometryRoundTrip, DemoModelsExpandedFromTheirStoredForm) {
    for (const TestModel& demo : TestModelDemos()) {
        SCOPED_TRACE(demo.name);
        if (demo.geometry.empty())
            continue;
        HRiff riff = RiffOpen(0, demo.stored.size(), demo.stored.data());
        ASSERT_NE(nullptr, (void*)riff);
        uint32_t storedBytes = 0;
        const void* stored = RiffLockChunk(riff, MDL_STORED_GEOMETRY, &storedBytes);
        ASSERT_NE(nullptr, stored);
        TArray<uint8_t> bloated;
        uint32_t classFlags = 0;
        const bool expanded = MdlBloatGeometry((const uint8_t*)stored, storedBytes, &bloated, &classFlags);
        // The chunk and the riff are released before the result is asserted, because a failed
        // ASSERT returns from the test at once and would leave both open. After this line only the
        // expanded copy may be used.
        RiffUnlockChunk(riff, MDL_STORED_GEOMETRY);
        RiffClose(riff);
        ASSERT_TRUE(expanded);

        const ModelGenGeometry& want = demo.model.geometry;
        CModelGeometry geom = {};
        geom.m_baseTexNameCount = (uint32_t)demo.model.textures.size();
        geom.m_mtlNameCount = (uint32_t)demo.model.geometryNames.size();
        ASSERT_EQ(MDL_GEOMETRY_OK, geom.Parse(bloated.Data(), bloated.Data() + bloated.Count()));
        EXPECT_EQ(want.classFlags, geom.m_classFlags);
        std::vector<uint32_t> cloudMtls;
        for (const ModelGenCloud& cloud : want.clouds)
            cloudMtls.push_back(cloud.words[2]);
        ExpectMaterials(want, geom, cloudMtls);
        ASSERT_EQ(want.geosets.size(), geom.m_geoCount);
        for (uint32_t index = 0; index < want.geosets.size(); ++index) {
            const ModelGenGeoset& geoset = want.geosets[index];
            MdlGeoset got;
            MdlGeosetRead(geom.m_geoHdrs[index], &got);
            EXPECT_EQ(geoset.material, got.mtlIndex);
            EXPECT_EQ(geoset.positions.size(), got.vertexCount);
            ASSERT_EQ(geoset.indices.size(), got.indexCount[0]);
            // Only level 0 is compared index by index, and it must keep its order as well as its
            // triangles.
            for (uint32_t k = 0; k < got.indexCount[0]; ++k)
                EXPECT_EQ(geoset.indices[k], ByteLoadLe16(got.indices[0] + 2 * k));
            ASSERT_EQ(geoset.groups.size(), got.groupCount);
            uint32_t transform = 0;
            for (uint32_t group = 0; group < geoset.groups.size(); ++group) {
                EXPECT_EQ(geoset.groups[group].bones.size(), ByteLoadLe32(got.groups + 4 * group));
                for (const uint32_t bone : geoset.groups[group].bones)
                    EXPECT_EQ(bone, ByteLoadLe32(got.groupTransforms + 4 * transform++));
            }
            ASSERT_EQ(geoset.seams.size(), got.seamCount);
            for (uint32_t seam = 0; seam < got.seamCount; ++seam)
                EXPECT_EQ(geoset.seams[seam].vertex, ByteLoadLe32(got.seams + 12 * seam));
        }
        ASSERT_EQ(want.visibility.size(), geom.m_visCount);
        // From here on sizes are compared and not contents: the number of entries in each
        // visibility record, then the number of records in the remaining sections.
        for (uint32_t index = 0; index < want.visibility.size(); ++index)
            EXPECT_EQ(want.visibility[index].size(), ByteLoadLe32(geom.m_visRecords[index]));
        EXPECT_EQ(want.lights.size(), geom.m_lightCount);
        EXPECT_EQ(want.streaks.size(), geom.m_streakCount);
        EXPECT_EQ(want.clouds.size(), geom.m_sCloudCount);
        EXPECT_EQ(want.lightning.size(), geom.m_lightningSystemCount);
        EXPECT_EQ(want.collisionMeshes.size(), geom.m_collisionCount);
        geom.m_baseTexNameCount = 0;
        geom.m_mtlNameCount = 0;
        geom.Clear();
    }
}

} // namespace
