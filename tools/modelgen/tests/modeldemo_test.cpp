// The demo models hold to what the loader requires of a model file, and the
// test kit hands out the writer's bytes of them.

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include "base/services/riff.h"
#include "tests/support/testmodel.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The chunk's bytes in a container image; empty when absent.
std::vector<uint8_t> Chunk(const std::vector<uint8_t>& image, uint32_t id) {
    const HRiff riff = RiffOpen(0, image.size(), image.data());
    EXPECT_TRUE(riff);
    if (!riff)
        return {};
    uint32_t bytes = 0;
    const uint8_t* const data = static_cast<const uint8_t*>(RiffLockChunk(riff, id, &bytes));
    std::vector<uint8_t> chunk(data, data + bytes);
    if (data)
        RiffUnlockChunk(riff, id);
    RiffClose(riff);
    return chunk;
}

void ExpectGeometryLoadable(const ModelGenModel& model, const char* name) {
    const ModelGenGeometry& geometry = model.geometry;
    const size_t mtlCount = geometry.layeredMtls.size() + geometry.binaryMtls.size();
    for (const ModelGenLayeredMtl& mtl : geometry.layeredMtls)
        for (const ModelGenLayeredStage& stage : mtl.stages)
            EXPECT_LT(stage.texture & 0x7F, model.textures.size()) << name;
    for (const ModelGenBinaryMtl& mtl : geometry.binaryMtls)
        EXPECT_LT(mtl.nameIndex, model.geometryNames.size()) << name;
    EXPECT_LE(geometry.geosets.size(), 254u) << name;
    for (const ModelGenGeoset& geoset : geometry.geosets) {
        EXPECT_LT(geoset.material, mtlCount) << name;
        ASSERT_FALSE(geoset.positions.empty()) << name;
        for (const std::vector<uint16_t>* list : {&geoset.indices, &geoset.indices1, &geoset.indices2}) {
            EXPECT_EQ(list->size() % 3, 0u) << name;
            for (const uint16_t index : *list)
                EXPECT_LT(index, geoset.positions.size()) << name;
        }
        EXPECT_FALSE(geoset.indices.empty()) << name;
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
    for (const ModelGenCloth& cloth : geometry.cloths)
        for (const uint16_t index : cloth.indices)
            EXPECT_LT(index, cloth.positions.size()) << name;
    for (const ModelGenLightning& system : geometry.lightning) {
        EXPECT_FALSE(system.sources.empty()) << name;
        EXPECT_FALSE(system.targets.empty()) << name;
    }
    EXPECT_EQ(geometry.streakSystems.empty(), geometry.streaks.empty()) << name;
}

void ExpectSkeletonLoadable(const ModelGenModel& model, const char* name) {
    const ModelGenSkeleton& skeleton = model.skeleton;
    EXPECT_FALSE(skeleton.bones.empty()) << name;
    ASSERT_FALSE(skeleton.sequences.empty()) << name;
    for (size_t i = 0; i < skeleton.sequences.size(); ++i) {
        const ModelGenSequence& sequence = skeleton.sequences[i];
        if (i) {
            EXPECT_LT(skeleton.sequences[i - 1].id, sequence.id) << name;
        }
        EXPECT_LE(sequence.start, sequence.end) << name;
        EXPECT_LE(sequence.firstEvent, sequence.endEvent) << name;
        EXPECT_LE(sequence.endEvent, skeleton.events.size()) << name;
        EXPECT_LE(sequence.source, model.animationSources.size()) << name;
    }
    for (const ModelGenBone& bone : skeleton.bones) {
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
}

TEST(ModelGenDemo, EveryDemoHoldsToTheLoadersRules) {
    std::set<FileId> ids;
    for (const ModelGenDemo& demo : ModelGenDemos()) {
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

} // namespace
