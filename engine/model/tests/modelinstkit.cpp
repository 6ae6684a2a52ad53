// Model instances of model descriptions, for the tests of the handle calls
// in this folder.

#include "engine/model/tests/modelinstkit.h"

#include "base/os/core/mem.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "tools/modelgen/modelbloat.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

[[noreturn]] void Refused(const char what[], uint32_t code) {
    fprintf(stderr, "TestModelInstanceCreate: the description's %s does not parse (code %u)\n", what, code);
    abort();
}

// Each member under the model's name and its number, held by the skeleton
// with one instance, as the loader holds the members it loaded.
void HoldLineage(CModelSkeletonResource* skeleton, const char16_t name[],
                 const std::vector<ModelGenSkeleton>& lineage) {
    const uint32_t count = (uint32_t)lineage.size();
    skeleton->m_lineage = (CModelSkeletonResource**)MEM_ALLOC_ZERO(count * sizeof(void*));
    skeleton->m_lineageSlots = count;
    for (uint32_t index = 0; index < count; ++index) {
        std::u16string memberName = name;
        memberName += u"#";
        memberName += (char16_t)(u'1' + index);
        CModelSkeletonResource* member = ModelCreateSkeleton(memberName.c_str());
        const ModelGenBytes bytes = ModelGenBloatSkeleton(lineage[index]);
        if (const uint32_t code = member->m_skel.Parse(bytes.data(), bytes.data() + bytes.size()))
            Refused("lineage skeleton", code);
        IModelResourceInsert(member);
        CModelResource::AddInstance(member);
        skeleton->m_lineage[index] = member;
    }
}

} // namespace

TestModelResources TestModelResourcesCreate(const ModelGenModel& model, const char16_t name[],
                                            const std::vector<ModelGenSkeleton>* lineage, bool withTextures) {
    CModelGeometryResource* geometry = ModelCreateGeometry(name);
    CModelGeometry& geom = geometry->m_geom;
    // The texture names are counted only, unless asked for: the stages then
    // draw the stand-in for a name the geometry lacks and load nothing. The
    // material file names are kept as the loader keeps them: a binary
    // material names its file by them.
    const ModelGenBytes textureNames = ModelGenStringList(model.textures);
    if (withTextures)
        IMdlParseStringList(textureNames.data(), (uint32_t)textureNames.size(), &geom.m_baseTexNameCount,
                            &geom.m_baseTexNames);
    else
        geom.m_baseTexNameCount = (uint32_t)model.textures.size();
    const ModelGenBytes mtlNames = ModelGenStringList(model.geometryNames);
    IMdlParseStringList(mtlNames.data(), (uint32_t)mtlNames.size(), &geom.m_mtlNameCount, &geom.m_mtlNames);
    const ModelGenBytes geometryBytes = ModelGenBloatGeometry(model.geometry);
    if (const uint32_t code = geom.Parse(geometryBytes.data(), geometryBytes.data() + geometryBytes.size()))
        Refused("geometry", code);
    if (!withTextures)
        geom.m_baseTexNameCount = 0;

    CModelSkeletonResource* skeleton = ModelCreateSkeleton(name);
    CModelSkeleton& skel = skeleton->m_skel;
    const ModelGenBytes soundNames = ModelGenStringList(model.soundNames);
    IMdlParseStringList(soundNames.data(), (uint32_t)soundNames.size(), &skel.m_soundNameCount,
                        &skel.m_soundNames);
    skel.m_lineageCount = lineage ? (uint32_t)lineage->size() : (uint32_t)model.animationSources.size();
    if (lineage)
        HoldLineage(skeleton, name, *lineage);
    const ModelGenBytes skeletonBytes = ModelGenBloatSkeleton(model.skeleton);
    if (const uint32_t code = skel.Parse(skeletonBytes.data(), skeletonBytes.data() + skeletonBytes.size()))
        Refused("skeleton", code);

    IModelResourceInsert(geometry);
    IModelResourceInsert(skeleton);
    return {geometry, skeleton};
}

HModel TestModelInstanceCreate(const ModelGenModel& model, const char16_t name[], uint32_t flags,
                               const Coord3f& position, const std::vector<ModelGenSkeleton>* lineage,
                               bool withTextures) {
    const TestModelResources resources = TestModelResourcesCreate(model, name, lineage, withTextures);
    // Instances live in zero-filled blocks, as the handle layer makes them.
    CModel* instance =
        new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(resources.skeleton, resources.geometry, flags, &position);
    instance->Build();
    return (HModel)HandleCreate(instance, MODEL_HANDLE_TYPE, MODEL_HANDLE_KEY, nullptr, nullptr);
}
