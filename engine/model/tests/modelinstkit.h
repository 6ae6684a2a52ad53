// Model instances of model descriptions, for the tests of the model handles'
// calls: the description's geometry and skeleton parsed as the loader
// parses them, put in the resource cache under the name, and an instance
// built on them behind a handle, as ModelCreate gives one.
//
//     const HModel model = TestModelInstanceCreate(ModelGenDemoBox(), u"box.mdl");
//     ModelPlaySequence(model, id, 0);
//     HandleClose((HHandle)model);
//
// A description whose geometry or skeleton does not parse is fatal to the
// test. The lineage is counted but not loaded: a sequence of the lineage
// finds no skeleton behind it, unless the lineage's skeletons are given,
// which are parsed and held as the loader holds them. The texture names are
// counted only, unless withTextures keeps them as the loader does: the
// instance then loads its textures.
#pragma once

#include "engine/model/model.h"
#include "tools/modelgen/modeldesc.h"

#include <cstdint>
#include <vector>

class CModelGeometryResource;
class CModelSkeletonResource;

// The first half of an instance: the description's geometry and skeleton,
// parsed and put in the resource cache under the name, for the tests that
// build their instances themselves.
struct TestModelResources {
    CModelGeometryResource* geometry;
    CModelSkeletonResource* skeleton;
};
TestModelResources TestModelResourcesCreate(const ModelGenModel& model, const char16_t name[],
                                            const std::vector<ModelGenSkeleton>* lineage = nullptr,
                                            bool withTextures = false);

HModel TestModelInstanceCreate(const ModelGenModel& model, const char16_t name[],
                               uint32_t flags = MODEL_FLAG_NO_SOUNDS, const Coord3f& position = {0, 0, 0},
                               const std::vector<ModelGenSkeleton>* lineage = nullptr,
                               bool withTextures = false);
