// Model resources: the geometry and the skeleton that every instance of one
// model file shares, and the cache that keeps them while instances use them
// and for a second after.
//
// A resource is born in the cache with no instance, gains one per
// AddInstance and goes to the unused list when its last instance leaves. It
// dies when a sweep finds it expired, when the last live instance of any
// model goes while unused resources are not retained, or at a flush. A
// resource found in the cache while unused is taken off the list by
// AddInstance and lives on: a model closed and opened again within the
// second is not loaded twice.
//
// The parse classes (CModelGeometry, CModelSkeleton) are what a file holds;
// the resources wrap them with what the cache and the build add: the name,
// the instance count, the loaded file's bytes and, for a geometry, its
// geosets at three levels of detail, which the build makes once and every
// instance draws.
//
// Everything here runs on the game's worker thread; nothing is locked.
#pragma once

#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/modeltexint.h"

#include <cstdint>

class CModelMaterialSet;
struct ModelOverlayGeosets; // modeloverlayint.h

enum : uint32_t {
    MODEL_RESOURCE_SKELETON = 0,
    MODEL_RESOURCE_GEOMETRY = 1,
};

// How long an unused resource outlives its last instance.
constexpr uint32_t MODEL_RESOURCE_EXPIRY_MS = 1000;

// Levels of detail a geometry's geosets are built at.
constexpr uint32_t MODEL_GEOSET_LEVELS = 3;

class CModelResource {
public:
    CModelResource(uint32_t kind, const char16_t fileName[]);
    virtual ~CModelResource();
    CModelResource(const CModelResource&) = delete;
    CModelResource& operator=(const CModelResource&) = delete;

    // One more instance; takes the resource off the unused list. Asserts
    // "node" on null.
    static void AddInstance(CModelResource* node);
    // One instance fewer. The last one destroys the resource at once with
    // destroyNow (it must not be on the unused list), else puts it at the
    // tail of the unused list until MODEL_RESOURCE_EXPIRY_MS from now.
    void Release(bool destroyNow);

    // Hands the loaded file's bytes (from MemAlloc) to the resource, which
    // frees them with itself.
    void SetFileData(uint8_t* data, uint32_t bytes);

    uint32_t m_kind;
    const char16_t* m_fileName; // stored behind the object, in its block
    uint32_t m_instanceCount = 0;
    uint8_t* m_fileData = nullptr;
    uint32_t m_fileDataBytes = 0;
    uint32_t m_expiry = 0; // TimeGetMs after which an unused resource may go
    TLink m_unusedLink;
    THashLink m_cacheLink;
};

class CModelGeometryResource : public CModelResource {
public:
    explicit CModelGeometryResource(const char16_t fileName[]);
    ~CModelGeometryResource() override;

    // Releases what the geometry holds, its geosets too; the resource stays.
    void Clear();

    // Makes the geosets of every record at the three levels, the first time
    // only: level 0 from the record, a coarser level with as many indices as
    // the level before it a second handle of that level, else a clone of
    // level 0 with its own list. Level l of record i is at l x count + i.
    void BuildGeosets();
    HGrGeoset Geoset(uint32_t level, uint32_t index) const;

    CModelGeometry m_geom = {};
    HGrGeoset* m_geosets = nullptr; // MODEL_GEOSET_LEVELS x m_geom.m_geoCount
    // Loaded as instances first need them; shared by every instance.
    ModelGeomTextures m_textures = {};
    // The debug overlays' pieces of this geometry, made on first use.
    ModelOverlayGeosets* m_overlay = nullptr;

    // Makes *setSlot hold the material set of the geometry for key and the
    // six blit textures (entries may be null), releasing the set it held.
    // texTransformBase is the transform index effect stages read;
    // instanceFlags gives the creation flags and takes the set's result
    // flags in place of the old set's (modelmtlsetint.h).
    void GetMaterialSet(uint32_t key, const HGrTexture blitTexs[], uint32_t texTransformBase,
                        CModelMaterialSet** setSlot, uint32_t* instanceFlags);
    // One user fewer; the set waits on the unused list at none.
    void ReleaseMaterialSet(CModelMaterialSet* set);
    // The geometry's material sets, recently released first.
    TList<CModelMaterialSet> m_lMtls;
};

class CModelSkeletonResource : public CModelResource {
public:
    explicit CModelSkeletonResource(const char16_t fileName[]);
    ~CModelSkeletonResource() override;

    CModelSkeleton m_skel;

    // Filled by the loader beside the parse: the skeletons of the lineage
    // (one instance of each held here, slots of members that failed null)
    // and the third name list (chunk 4014), one block freed with MemFree.
    void ClearLoaded();
    uint32_t m_lineageSlots = 0;
    CModelSkeletonResource** m_lineage = nullptr;
    uint32_t m_extraNameCount = 0;
    char16_t** m_extraNames = nullptr;

    // The skeleton a composited model's private copy was made of, which the
    // copy holds an instance of; null for a skeleton of the cache.
    CModelSkeletonResource* m_parent = nullptr;
};

// New resources with no instance, not yet in the cache (the loader inserts
// them once loaded; a combined geometry never is).
CModelGeometryResource* ModelCreateGeometry(const char16_t fileName[]);
CModelSkeletonResource* ModelCreateSkeleton(const char16_t fileName[]);

// Destroys resources from the head of the unused list while they have
// expired; stops at the first that has not.
void ModelSweepUnused();

// The seven column pointers of a material stage table of count stages:
// column k at base + k x count words.
void ModelTexSlotColumns(uint32_t* base, uint32_t count, uint32_t* columns[MDL_STAGE_COLUMNS]);
