// Ground-cover clusters out of model files.
//
// The geometries are loaded as instances load them, each file opened before
// the first is read, and released at the end: the cache keeps them for a
// while, so scattering the same cluster again soon reads nothing twice.
// Textures are told apart by their name and the folder the name is read
// in: files of one folder that name one texture share it.

#include "engine/model/modelcluster.h"

#include "engine/model/mdlgeometry.h"
#include "engine/model/modelload.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltexint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"

namespace {

constexpr int CLUSTER_REFUSED_SEVERITY = 2;
constexpr int CLUSTER_WARNING_SEVERITY = 1;

// What a layered cluster material may have: culling off and nothing else,
// a first stage that is opaque or not and blends by alpha.
constexpr uint32_t CLUSTER_MTL_FLAGS = GR_MATERIAL_DISABLE_CULLING;
constexpr uint32_t CLUSTER_STAGE_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_STAGE_OP = 7;
// The vertex format's first two texture-coordinate sets.
constexpr uint32_t CLUSTER_TEXCOORD_BITS = 0x300;

// A distinct texture: its name and the folder the name was read in (the
// first dirLen characters of base).
struct ClusterTexture {
    const char16_t* name;
    const char16_t* base;
    uint32_t dirLen;
};

bool IsClusterGeometry(const CModelGeometry& geom) {
    if (geom.m_geoCount != 1 || geom.m_layeredMtlCount + geom.m_binaryMtls.mtlCount != 1)
        return false;
    if (geom.m_mtlFormatLevel)
        return false;
    if (!geom.m_layeredMtlCount)
        return true;
    const MdlLayeredMtl& mtl = geom.m_layeredMtls[0];
    if ((mtl.flags & ~CLUSTER_MTL_FLAGS) || !mtl.stageCount)
        return false;
    const uint32_t stages = geom.m_layeredStageCount;
    const uint32_t stageFlags = geom.m_layeredStages[MDL_STAGE_FLAGS * stages];
    const uint32_t op = geom.m_layeredStages[MDL_STAGE_OP * stages];
    return !(stageFlags & ~CLUSTER_STAGE_FLAGS) && op == CLUSTER_STAGE_OP;
}

// The index of the file's texture, a new entry (and texture) when no earlier
// file named the same one.
uint32_t FindTexture(const char16_t fileName[], const CModelGeometry& geom, TArray<ClusterTexture>* entries,
                     HGrTexture textures[]) {
    const char16_t* const name = geom.m_baseTexNameCount ? geom.m_baseTexNames[0] : nullptr;
    const char16_t* const base = name && !PathIsRelative(name) ? name : fileName;
    const uint32_t dirLen = (uint32_t)(PathFindFileName(base) - base);
    for (uint32_t k = 0; k < entries->Count(); ++k) {
        const ClusterTexture& entry = (*entries)[k];
        const bool sameName = entry.name && name ? StrCmpI(entry.name, name) == 0 : entry.name == name;
        if (sameName && entry.dirLen == dirLen && StrCmpI(entry.base, base, dirLen) == 0)
            return k;
    }
    const uint32_t index = entries->Add({name, base, dirLen});
    if (!name)
        return index;
    char16_t path[OS_MAX_PATH];
    // The resolution keeps a loose model's names inside its folder and
    // logs a name it refuses, which then has no texture.
    if (IModelTexResolveName(fileName, name, path, OS_MAX_PATH))
        textures[index] = GrTextureCreateFromFile(path, GR_TEXTURE_BLIT_SOURCE);
    return index;
}

} // namespace

void ModelClusterCreate(uint32_t fileNameCount, const char16_t* const fileNames[], HGrGeoset geosets[],
                        uint32_t* textureCount, uint32_t textureIndices[], HGrTexture textures[],
                        uint32_t clusterFlags[]) {
    ASSERTMSG(fileNameCount, "fileNameCount");
    ASSERTMSG(fileNames, "fileNames");
    ASSERTMSG(geosets, "geosets");
    ASSERTMSG(textureIndices, "textureIndices");
    ASSERTMSG(textures, "textures");
    ASSERTMSG(clusterFlags, "clusterFlags");
    ASSERTMSG(textureCount, "textureCount");

    for (uint32_t i = 0; i < fileNameCount; ++i)
        textures[i] = nullptr;
    TArray<CModelGeometryResource*> geometries;
    geometries.SetCount(fileNameCount);
    ModelLoadGeometries(fileNameCount, fileNames, geometries.Data());

    TArray<ClusterTexture> entries;
    for (uint32_t i = 0; i < fileNameCount; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        CModelGeometryResource* const geometry = geometries[i];
        if (!geometry)
            continue;
        const CModelGeometry& geom = geometry->m_geom;
        if (!IsClusterGeometry(geom)) {
            char16_t* const shown = GrNameFromFile(fileNames[i]);
            LogPrintA(CLUSTER_REFUSED_SEVERITY, "Model: GetClusterInfo failed on '%S' %s", shown,
                      "(undefined)");
            MemFree(shown);
            continue;
        }
        if (geom.m_layeredMtlCount && !(geom.m_layeredMtls[0].flags & GR_MATERIAL_DISABLE_CULLING)) {
            char16_t* const shown = GrNameFromFile(fileNames[i]);
            LogPrintA(CLUSTER_WARNING_SEVERITY, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING",
                      shown);
            MemFree(shown);
        }
        geometry->BuildGeosets();
        ASSERTMSG(geom.m_geoCount == 1, "m_geoCount == 1");
        geosets[i] = (HGrGeoset)HandleDuplicate((HHandle)geometry->Geoset(0, 0));
        textureIndices[i] = FindTexture(fileNames[i], geom, &entries, textures);

        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[0], &record);
        clusterFlags[i] =
            ((geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000) ? (uint32_t)CLUSTER_FLAG_CLASS_1000
                                                                     : 0u) |
            ((record.fvf & CLUSTER_TEXCOORD_BITS) ? (uint32_t)CLUSTER_FLAG_MULTITEXTURED : 0u);
    }
    *textureCount = entries.Count();

    for (CModelGeometryResource* const geometry : geometries) {
        if (geometry)
            geometry->Release(false);
    }
}
