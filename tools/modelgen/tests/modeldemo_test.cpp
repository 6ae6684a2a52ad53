// The demo models hold to what the loader requires of a model file, and the
// test kit hands out the writer's bytes of them.

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include "engine/gr/img/imgdxt.h"

#include "base/services/riff.h"
#include "tests/support/testmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// The chunk's bytes in a container image; empty when absent.
std::vector<uint8_t> Chunk(const std::vector<uint8_t>& image, uint32_t id) {
    const HRiff riff = RiffOpen(0, image.size(), image.data());
    EXPECT_TRUE(riff);
    // EXPECT_TRUE records the failure and carries on, so this return is what keeps an unopened
    // handle from reaching the lock and the close.
    if (!riff)
        return {};
    uint32_t bytes = 0;
    const uint8_t* const data = static_cast<const uint8_t*>(RiffLockChunk(riff, id, &bytes));
    // The copy is taken while the chunk is locked and the container open; the returned vector owns
    // its bytes and outlives both. The null pointer of an absent chunk with a count of 0 gives an
    // empty range.
    std::vector<uint8_t> chunk(data, data + bytes);
    if (data)
        RiffUnlockChunk(riff, id);
    RiffClose(riff);
    return chunk;
}

// The name goes into each message because the caller runs this over many models. The ASSERT inside
// leaves this function alone, so the caller still goes on to the skeleton and the next demo.
void ExpectGeometryLoadable(const ModelGenModel& model, const char* name) {
    const ModelGenGeometry& geometry = model.geometry;
    // Material numbers run over both lists together: with two layered and one binary material, 0
    // to 2 are valid.
    const size_t mtlCount = geometry.layeredMtls.size() + geometry.binaryMtls.size();
    // The index sits in the low seven bits, and the mask drops what is above them: 0x83 is checked
    // as texture 3.
    for (const ModelGenLayeredMtl& mtl : geometry.layeredMtls)
        for (const ModelGenLayeredStage& stage : mtl.stages)
            EXPECT_LT(stage.texture & 0x7F, model.textures.size()) << name;
    for (const ModelGenBinaryMtl& mtl : geometry.binaryMtls)
        EXPECT_LT(mtl.nameIndex, model.geometryNames.size()) << name;
    EXPECT_LE(geometry.geosets.size(), 254u) << name;
    for (const ModelGenGeoset& geoset : geometry.geosets) {
        EXPECT_LT(geoset.material, mtlCount) << name;
        // Without positions no index could be in range, so the check stops here instead of
        // reporting each one.
        ASSERT_FALSE(geoset.positions.empty()) << name;
        // All three lists hold whole triples of indices into the same positions. An empty list
        // passes here, since 0 % 3 is 0; the check after the loop demands entries of the first
        // list alone.
        for (const std::vector<uint16_t>* list : {&geoset.indices, &geoset.indices1, &geoset.indices2}) {
            EXPECT_EQ(list->size() % 3, 0u) << name;
            for (const uint16_t index : *list)
                EXPECT_LT(index, geoset.positions.size()) << name;
        }
        EXPECT_FALSE(geoset.indices.empty()) << name;
        // Bones are looked up in the skeleton even for a model whose hasSkeleton is false, so a
        // geoset with groups needs bones there in any case. A geoset without groups passes.
        for (const ModelGenGroup& group : geoset.groups) {
            EXPECT_FALSE(group.bones.empty()) << name;
            for (const uint32_t bone : group.bones)
                EXPECT_LT(bone, model.skeleton.bones.size()) << name;
        }
    }
    for (const ModelGenCloud& cloud : geometry.clouds) {
        EXPECT_FALSE(cloud.emitters.empty()) << name;
        EXPECT_LT(cloud.words[2], mtlCount) << name;
    }
    // Cloth indices count within the cloth's own positions, not those of a geoset.
    for (const ModelGenCloth& cloth : geometry.cloths)
        for (const uint16_t index : cloth.indices)
            EXPECT_LT(index, cloth.positions.size()) << name;
    for (const ModelGenLightning& system : geometry.lightning) {
        EXPECT_FALSE(system.sources.empty()) << name;
        EXPECT_FALSE(system.targets.empty()) << name;
    }
    // Both lists are empty or neither is; their lengths may differ.
    EXPECT_EQ(geometry.streakSystems.empty(), geometry.streaks.empty()) << name;
}

void ExpectSkeletonLoadable(const ModelGenModel& model, const char* name) {
    const ModelGenSkeleton& skeleton = model.skeleton;
    EXPECT_FALSE(skeleton.bones.empty()) << name;
    ASSERT_FALSE(skeleton.sequences.empty()) << name;
    for (size_t i = 0; i < skeleton.sequences.size(); ++i) {
        const ModelGenSequence& sequence = skeleton.sequences[i];
        // Strictly rising ids rule out duplicates as well as disorder: 1, 4, 4 fails at the third
        // sequence.
        if (i) {
            EXPECT_LT(skeleton.sequences[i - 1].id, sequence.id) << name;
        }
        EXPECT_LE(sequence.start, sequence.end) << name;
        // Equal ends pass, and endEvent may equal the number of events: with five events, 3 to 5
        // is accepted.
        EXPECT_LE(sequence.firstEvent, sequence.endEvent) << name;
        EXPECT_LE(sequence.endEvent, skeleton.events.size()) << name;
        // The bound is inclusive, so source 0 passes in a model that has no animation sources.
        EXPECT_LE(sequence.source, model.animationSources.size()) << name;
    }
    for (const ModelGenBone& bone : skeleton.bones) {
        // Starting at 1 lets empty and single-key tracks pass, while two keys at the same time
        // fail. Rotations are of another key type and cannot join this initializer list, hence
        // their own loop.
        for (const auto* keys : {&bone.positions, &bone.scales})
            for (size_t k = 1; k < keys->size(); ++k)
                EXPECT_LT((*keys)[k - 1].time, (*keys)[k].time) << name;
        for (size_t k = 1; k < bone.rotations.size(); ++k)
            EXPECT_LT(bone.rotations[k - 1].time, bone.rotations[k].time) << name;
    }
    for (const ModelGenSound& sound : skeleton.sounds)
        EXPECT_LT(sound.file, model.soundNames.size()) << name;
    for (const ModelGenActionPoint& point : skeleton.actionPoints)
        EXPECT_LT(point.bone, skeleton.bones.size()) << name;
    for (size_t i = 0; i < skeleton.eventModels.size(); ++i) {
        EXPECT_LT(skeleton.eventModels[i].file, model.skeletonNames.size()) << name;
        // Unlike sequence ids and bone keys, neighbouring event models may share a time.
        if (i) {
            EXPECT_LE(skeleton.eventModels[i - 1].time, skeleton.eventModels[i].time) << name;
        }
    }
}

TEST(ModelGenDemo, EveryDemoHoldsToTheLoadersRules) {
    std::set<FileId> ids;
    for (const ModelGenDemo& demo : ModelGenDemos()) {
        // The second member of insert's result is false when the id is already in the set, which
        // catches two demos sharing one.
        EXPECT_TRUE(ids.insert(demo.fileId).second) << demo.name;
        EXPECT_GE(demo.fileId, MODELGEN_DEMO_FIRST);
        EXPECT_LT(demo.fileId, MODELGEN_DEMO_TEXTURE_FIRST);
        const ModelGenModel model = demo.make();
        if (model.hasGeometry)
            ExpectGeometryLoadable(model, demo.name);
        if (model.hasSkeleton)
            ExpectSkeletonLoadable(model, demo.name);
    }
}

TEST(ModelGenDemo, TheKitHandsOutTheChunksOfTheWrittenFiles) {
    // The loop walks the kit's list alone, so a demo missing from the kit would show up just here.
    ASSERT_EQ(TestModelDemos().size(), ModelGenDemos().size());
    for (const TestModel& model : TestModelDemos()) {
        EXPECT_EQ(Chunk(model.files.bloated, 4000), model.geometry) << model.name;
        EXPECT_EQ(Chunk(model.files.bloated, 4001), model.skeleton) << model.name;
        EXPECT_EQ(RiffGetType(model.files.bloated.size(), model.files.bloated.data()),
                  ModelGenContainerType(model.model));
        EXPECT_EQ(RiffGetType(model.files.collision.size(), model.files.collision.data()), 2u);
    }
    EXPECT_STREQ(TestModelFind("box").name, "box");
}

// The map stands its ground cover unturned, the world's up being -z: the
// meadow's models rise from their foot at z 0 towards -z, and a tuft's
// cards put the blades texture's bottom edge, where the blades stand, at
// the foot.
TEST(ModelGenDemo, TheMeadowsModelsRiseTowardsMinusZ) {
    const struct {
        const char* name;
        bool tuft;
    } cases[] = {{"grass", true}, {"grasstall", true}, {"bush", false}, {"tree", false}};
    for (const auto& c : cases) {
        // The name is wrapped in std::string because comparing two char pointers would compare
        // addresses. The iterators come from separate calls, so ModelGenDemos must hand out the
        // same container each time.
        const auto demo = std::find_if(ModelGenDemos().begin(), ModelGenDemos().end(),
                                       [&c](const ModelGenDemo& d) { return std::string(d.name) == c.name; });
        ASSERT_NE(demo, ModelGenDemos().end()) << c.name;
        const ModelGenModel model = demo->make();
        // Up is negative, so the highest point is the minimum: z values 0, -4 and -12 give -12. A
        // model without vertices stays at 0 and fails the height check.
        float top = 0.0f;
        for (const ModelGenGeoset& geoset : model.geometry.geosets) {
            for (size_t v = 0; v < geoset.positions.size(); ++v) {
                const float z = geoset.positions[v].z;
                EXPECT_LE(z, 0.0f) << c.name << " vertex " << v;
                top = std::min(top, z);
                if (c.tuft) {
                    // The comparison is exact and knows two rows: v is 1 at the foot and 0 at
                    // every other height, so a card with a middle row would fail.
                    EXPECT_EQ(geoset.uvSets[0][v].v, z == 0.0f ? 1.0f : 0.0f) << c.name << " vertex " << v;
                }
            }
        }
        EXPECT_LT(top, -10.0f) << c.name;
    }
}

// The textures are DXT1 DDS files of a full mip chain whose top level shows
// the pattern: each decoded texel within the coding's error of its pixel, and
// transparent exactly where the pixel is less than half opaque.
TEST(ModelGenDemo, TexturesAreDxt1FilesOfTheirPattern) {
    const std::vector<ModelGenTexture>& textures = ModelGenDemoTextures();
    for (uint32_t texture = 0; texture < textures.size(); ++texture) {
        const ModelGenBytes dds = ModelGenDemoTextureDds(texture);
        // The blocks start after 128 bytes of magic and header; this must hold before the fixed
        // offsets below are read.
        ASSERT_GT(dds.size(), 128u);
        // Reads a little-endian word. The top byte is widened to unsigned before its shift, as a
        // value of 128 or more would not fit a signed int.
        const auto word = [&dds](size_t offset) {
            return uint32_t(dds[offset] | dds[offset + 1] << 8 | dds[offset + 2] << 16 |
                            uint32_t(dds[offset + 3]) << 24);
        };
        const uint32_t size = word(16);
        EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
        EXPECT_EQ(word(12), size);
        EXPECT_EQ(std::string(dds.begin() + 84, dds.begin() + 88), "DXT1");
        // Levels below 4 texels still take one 8-byte block. For size 8 the levels 8, 4, 2, 1 take
        // 4 + 1 + 1 + 1 blocks, so 128 + 56 = 184 bytes.
        uint32_t levels = 0, bytes = 128;
        for (uint32_t level = size; level; level /= 2, ++levels)
            bytes += std::max(1u, level / 4) * std::max(1u, level / 4) * 8;
        EXPECT_EQ(word(28), levels) << textures[texture].name;
        EXPECT_EQ(dds.size(), bytes) << textures[texture].name;

        const std::vector<uint32_t> pixels = ModelGenTexturePixels(textures[texture], size);
        // Covers the top level, which directly follows the header; the smaller levels are checked
        // by count and size alone.
        for (uint32_t block = 0; block < (size / 4) * (size / 4); ++block) {
            uint32_t words[2];
            ImgDxtLoadWords(words, &dds[128 + block * 8], 2);
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
            for (uint32_t t = 0; t < 16; ++t) {
                // Blocks run row by row, and so do the texels within one. At size 16, block 5 and
                // texel 6 give x = 1 * 4 + 2 = 6 and y = 1 * 4 + 1 = 5.
                const uint32_t x = (block % (size / 4)) * 4 + t % 4, y = (block / (size / 4)) * 4 + t / 4;
                const uint32_t pixel = pixels[y * size + x];
                const bool opaque = (pixel >> 24) >= 128;
                ASSERT_EQ(texels[t] >> 24 != 0, opaque)
                    << textures[texture].name << " texel " << x << ", " << y;
                // Compares the three colour bytes and leaves out alpha, settled above. The opaque
                // condition skips transparent texels, whose colour is not compared.
                for (int shift = 0; opaque && shift < 24; shift += 8)
                    EXPECT_NEAR(int((texels[t] >> shift) & 0xFF), int((pixel >> shift) & 0xFF), 40)
                        << textures[texture].name << " texel " << x << ", " << y;
            }
        }
    }
}

} // namespace
