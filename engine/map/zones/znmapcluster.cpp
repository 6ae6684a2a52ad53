// Ground-cover clusters: the smallest cover of each 4 x 4 block of level-0
// cells is merged into one graphics model, textured from one atlas that
// holds every cluster texture of the map, packed by halving blocks so that
// any set of power-of-two textures fits the smallest atlas class that can
// hold it. Where the device allows, clusters are lit by the terrain's light
// maps and swayed by a vertex program.

#include "engine/map/zones/znint.h"
#include "engine/map/zones/znmtlint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trn.h"
#include "engine/model/modelcluster.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Classes 0..16: 8 x 8, 16 x 8, 16 x 16, ... 2048 x 1024, 2048 x 2048;
// even classes are square, odd ones twice as wide as high.
constexpr uint32_t kClassCount = 17;
// The root block of the largest atlas. A packing that needs two blocks of this class does not fit.
constexpr uint32_t kTopClass = kClassCount - 1;

// Width doubles on the step from an even class to an odd one, and height on the step after that:
// class 3 is 32 x 16, class 4 is 32 x 32. Two blocks of one class therefore exactly fill one block
// of the next, which the packing relies on.
uint32_t IClassWidth(uint32_t c) {
    return 8u << ((c + 1) / 2);
}

uint32_t IClassHeight(uint32_t c) {
    return 8u << (c / 2);
}

// A texture's class; sizes the atlas cannot take as they are count as 8 x 8.
uint32_t ITextureClass(ZnTextureSize size) {
    const uint32_t w = size.width;
    const uint32_t h = size.height;
    const bool usable = w >= 8 && w <= 512 && h >= 8 && h <= 512 && h <= w && w <= 2 * h &&
                        std::has_single_bit(w) && std::has_single_bit(h);
    if (!usable)
        return 0;
    // The bit width less one is log2 of the area, and 8 x 8 = 2^6 is class 0: 32 x 16 gives 9 - 6
    // = 3, and the largest usable size, 512 x 512, gives 12. The area is enough to tell the class
    // because the test above admits only squares and two-to-one shapes.
    return (uint32_t)std::bit_width(w * h) - 1 - 6;
}

// The size a texture takes in the atlas.
ZnTextureSize IPackedSize(ZnTextureSize size) {
    const uint32_t c = ITextureClass(size);
    // Class 0 stands both for a true 8 x 8 texture and for every rejected size, so a 512 x 64
    // texture, being too wide for its height, also comes out as 8 x 8.
    return c ? size : ZnTextureSize{8, 8};
}

} // namespace

// Sizes the atlas from block counts alone, then walks the block tree from the root down to hand
// out places. Both outputs are written even when the textures do not fit, so a caller gets defined
// values either way.
void IZnAtlasPack(uint32_t count, const ZnTextureSize sizes[], ZnTextureSize* atlas,
                  ZnAtlasPosition positions[]) {
    ASSERT(atlas && (!count || (sizes && positions)));
    uint32_t need[kClassCount] = {};
    TArray<uint32_t> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = ITextureClass(sizes[i]);
        // The class sits above the index, so one integer sort orders by size and still remembers
        // the texture. The index has 16 bits, which limits count to 65536.
        keys.Add(c << 16 | i);
        ++need[c];
    }
    // Afterwards need[c] is the number of class c blocks that hold all textures of class c and
    // below, an odd block out taking a whole parent. Three 8 x 8 textures and one 16 x 8 give
    // need[0] = 3, need[1] = 1 + 2 = 3, need[2] = 2 and 1 from class 3 up.
    for (uint32_t c = 1; c < kClassCount; ++c)
        need[c] += (need[c - 1] + 1) >> 1;
    // Sixteen 512 x 512 textures halve to 8, 4, 2 and 1 and just fit; a seventeenth makes it 9, 5,
    // 3 and 2 and ends here, with every texture placed at the origin of a full-size atlas.
    if (need[kTopClass] >= 2) {
        LogPrint(2, u"Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = {0, 0};
        *atlas = {IClassWidth(kTopClass), IClassHeight(kTopClass)};
        return;
    }
    // The root: the smallest class from which every class up is one block.
    uint32_t top = kTopClass;
    // In the example of three 8 x 8 and one 16 x 8 this stops at class 3, a 32 x 16 atlas, because
    // need[2] is 2. A count of 0 below also stops it: the largest texture then is the root itself.
    // The root is at least class 1, so the smallest atlas is 16 x 8.
    while (top > 1 && need[top - 1] == 1)
        --top;
    // Largest first, to match the walk below, which reaches the big blocks before the small ones.
    std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) { return a > b; });

    // Block positions class by class from the root down; node j of class c
    // has the nodes 2j and 2j + 1 of class c - 1 as children while they
    // last, and without children it is a leaf holding the next texture.
    TArray<ZnAtlasPosition> level;
    TArray<ZnAtlasPosition> below;
    level.Add({0, 0});
    uint32_t nextKey = 0;
    // With the 16 x 8 texture as number 3 in that example, class 3 splits into (0, 0) and (16, 0),
    // and class 2 into (0, 0), (0, 8) and (16, 0). At class 1 the last of these is a leaf and
    // takes texture 3; the other two split into (0, 0), (8, 0) and (0, 8) for textures 2, 1 and 0.
    for (uint32_t c = top;; --c) {
        const uint32_t children = c ? need[c - 1] : 0;
        below.Clear();
        for (uint32_t j = 0; j < level.Count(); ++j) {
            const ZnAtlasPosition at = level[j];
            // The leaves of class c number need[c] less the parents of class c - 1, which is just
            // the count of textures of class c. The sorted keys therefore meet blocks of their own
            // size with no check here. The test on nextKey matters for an empty list, whose root
            // is a leaf with nothing to hold.
            if (2 * j >= children) {
                if (nextKey < keys.Count())
                    positions[keys[nextKey++] & 0xFFFF] = at;
                continue;
            }
            below.Add(at);
            if (2 * j + 1 < children) {
                // An odd class is twice as wide as high and splits into left and right squares; an
                // even one is square and splits into upper and lower halves.
                if (c % 2)
                    below.Add({at.x + IClassWidth(c) / 2, at.y});
                else
                    below.Add({at.x, at.y + IClassHeight(c) / 2});
            }
        }
        if (!c)
            break;
        level.Assign(below.Data(), below.Count());
    }
    *atlas = {IClassWidth(top), IClassHeight(top)};
}

// ---------------------------------------------------------------------------
// The atlas and the texture entries
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kPlaceholderFvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
static_assert(kPlaceholderFvf == 261);

// An upright white quad of 32 x 32 units standing on its foot, for a model
// whose file gives no cluster geometry.
HGrGeoset IPlaceholderGeoset() {
    // Eight floats a vertex: position, normal, texture coordinates. Up is negative z here, with v
    // = 0 at the top; the member matrix in IZnClusterBuild turns z over, so the quad stands above
    // its placement.
    static const float kVertices[4][8] = {
        {-16.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f},
        {-16.0f, 0.0f, -32.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f},
        {16.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
        {16.0f, 0.0f, -32.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    };
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, kPlaceholderFvf, kVertices, 6, kIndices, 0);
}

// Opaque white DXT3 of the registered size (at least one block).
HGrTexture IPlaceholderTexture(ZnTextureSize size) {
    // Each side is judged alone: a side that is no power of two from 4 to 512 becomes 8 while the
    // other keeps its size.
    const uint32_t w =
        std::has_single_bit(size.width) && size.width >= 4 && size.width <= 512 ? size.width : 8;
    const uint32_t h =
        std::has_single_bit(size.height) && size.height >= 4 && size.height <= 512 ? size.height : 8;
    const uint32_t blocks = (w / 4) * (h / 4);
    TArray<uint32_t> bits;
    bits.SetCount(4 * blocks);
    for (uint32_t b = 0; b < blocks; ++b) {
        // A DXT3 block is 16 bytes: 64 bits of explicit alpha, two 16-bit colours, then 32 bits of
        // indices. All alpha bits set is opaque, the first colour 0xFFFF is white, and index 0
        // everywhere picks it.
        bits[4 * b + 0] = 0xFFFFFFFF;
        bits[4 * b + 1] = 0xFFFFFFFF;
        bits[4 * b + 2] = 0xFFFF;
        bits[4 * b + 3] = 0;
    }
    // Copied by the texture: no ownership passes.
    void* level = bits.Data();
    return GrTextureCreate(&level, GR_FORMAT_DXT3, {w, h}, 1, GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIPMAPS);
}

} // namespace

void IZnClustersInit(MapZones* zones) {
    zones->programState = 1;
    // Negative means not looked up yet; IZnSetSwayConstant finds the index on its first call with
    // a device.
    zones->afsIndex = -1;
    // A window of W cells meets at most W / 4 + 1 blocks that are aligned
    // to 4 cells, whatever the map's edges.
    const ZnLevel& lv = zones->levels[0];
    zones->clusterColumns = lv.w / 4 + 1;
    zones->clusterRows = lv.h / 4 + 1;
    // The cluster array then stays as it was. IZnCollectClusters copes with an empty one, while
    // IZnClusterSlot asserts against it.
    if (!lv.w)
        return;
    zones->clusters.SetCount(zones->clusterColumns * zones->clusterRows);
    // A zeroed slot has a null model, which the other functions here read as no cluster.
    zones->clusters.Zero(0, zones->clusters.Count());
}

// Loads geometry and textures for the registered cluster models, packs and copies the textures
// into the atlas, and fills the entries from which IZnClusterBuild makes clusters. It has to run
// before any cluster is built: without an atlas, slots stay empty.
void IZnAtlasBuild(MapZones* zones) {
    TArray<const char16_t*> all;
    ZnDefsGetModelNames(zones, true, &all);
    // A model the data registered no texture for places nothing: it takes
    // no room in the atlas either.
    TArray<const char16_t*> names;
    for (const char16_t* name : all) {
        if (ZnModelsFindTexture(zones, name))
            names.Add(name);
    }
    const uint32_t n = names.Count();
    if (!n)
        return;
    TArray<ZnTextureSize> sizes;
    sizes.SetCount(n);
    ZnModelsGetTextureSizes(zones, n, names.Data(), sizes.Data());

    TArray<HGrGeoset> geosets;
    TArray<HGrTexture> textures;
    TArray<uint32_t> texIndex;
    TArray<uint32_t> clusterFlags;
    geosets.SetCount(n);
    textures.SetCount(n);
    texIndex.SetCount(n);
    clusterFlags.SetCount(n);
    clusterFlags.Zero(0, n);
    texIndex.Zero(0, n);
    uint32_t texCount = 0;
    ModelClusterCreate(n, names.Data(), geosets.Data(), &texCount, texIndex.Data(), textures.Data(),
                       clusterFlags.Data());
    // A model that gave no geometry gets the placeholder quad and a texture of its own, appended
    // after the loaded ones. The arrays have n places, hence the assertion that one is still free.
    for (uint32_t i = 0; i < n; ++i) {
        if (geosets[i])
            continue;
        ASSERT(texCount < n);
        geosets[i] = IPlaceholderGeoset();
        textures[texCount] = IPlaceholderTexture(sizes[i]);
        texIndex[i] = texCount++;
        clusterFlags[i] = 0;
    }

    // Each texture takes the size its models registered; a texture shared
    // by models of different sizes takes the last.
    TArray<ZnTextureSize> texSizes;
    texSizes.SetCount(texCount);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERTMSG(texIndex[i] < texCount, "texIndex[index] < texCount");
        texSizes[texIndex[i]] = sizes[i];
    }
    TArray<ZnAtlasPosition> positions;
    positions.SetCount(texCount);
    ZnTextureSize atlasSize = {};
    IZnAtlasPack(texCount, texSizes.Data(), &atlasSize, positions.Data());
    zones->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, {atlasSize.width, atlasSize.height}, 0,
                                        GR_TEXTURE_ENABLE_MODIFICATION);
    // A texture the atlas took as 8 x 8 gets no more than its block, so that
    // it never overwrites its neighbours.
    for (uint32_t t = 0; t < texCount; ++t) {
        if (!textures[t])
            continue;
        const ZnTextureSize packed = IPackedSize(texSizes[t]);
        const uint32_t rect[4] = {0, 0, packed.width, packed.height};
        GrTextureBltRect(zones->atlas, {positions[t].x, positions[t].y}, textures[t], rect, 0, 0);
    }

    // Entries by the texture number population gives each placement.
    for (uint32_t i = 0; i < n; ++i) {
        const ZnClusterTexture* const registered = ZnModelsFindTexture(zones, names[i]);
        // Texture numbers need not come in order, so the array grows to the highest seen and the
        // gap is zeroed. An entry with a null geoset is skipped by IZnClusterBuild, and so is
        // number 0, which a placement uses for no cluster.
        if (registered->number >= zones->entries.Count()) {
            const uint32_t before = zones->entries.Count();
            zones->entries.SetCount(registered->number + 1);
            zones->entries.Zero(before, zones->entries.Count() - before);
        }
        ZnClusterEntry& entry = zones->entries[registered->number];
        // Two models may carry the same number; the later one replaces the geoset, so the one held
        // before is closed first. The entry owns its geoset until IZnClustersRelease.
        HandleCloseSafe((HHandle)entry.geoset);
        const ZnTextureSize packed = IPackedSize(texSizes[texIndex[i]]);
        const ZnAtlasPosition at = positions[texIndex[i]];
        const float w = (float)atlasSize.width;
        const float h = (float)atlasSize.height;
        entry.geoset = geosets[i];
        // Rows of a 2 x 3 matrix taking the model's own 0..1 coordinates to its block. A 16 x 8
        // texture at (16, 0) of a 32 x 16 atlas gives u = {0.5, 0, 0.5} and v = {0, 0.5, 0}, so u
        // runs from 0.5 to 1 and v from 0 to 0.5.
        entry.u[0] = (float)packed.width / w;
        entry.u[1] = 0.0f;
        entry.u[2] = (float)at.x / w;
        entry.v[0] = 0.0f;
        entry.v[1] = (float)packed.height / h;
        entry.v[2] = (float)at.y / h;
        entry.clusterFlags = clusterFlags[i];
    }
    // The source textures served only for the copies into the atlas.
    for (uint32_t t = 0; t < texCount; ++t)
        HandleCloseSafe((HHandle)textures[t]);
}

void IZnClusterClose(ZoneCluster* cluster) {
    HandleCloseSafe((HHandle)cluster->model);
    // Cleared so that the slot reads as empty and a second close does not touch the old handle.
    // Flags and alpha keep their values until the next build.
    cluster->model = nullptr;
}

void IZnClustersRelease(MapZones* zones) {
    // The slots themselves remain, emptied; with the atlas null, IZnClusterBuild leaves them so.
    for (ZoneCluster& cluster : zones->clusters)
        IZnClusterClose(&cluster);
    for (ZnClusterEntry& entry : zones->entries)
        HandleCloseSafe((HHandle)entry.geoset);
    zones->entries.Clear();
    HandleCloseSafe((HHandle)zones->atlas);
    zones->atlas = nullptr;
    // These lists hold plain pointers to slots, whose models are now gone.
    zones->visibleClusters[0].Clear();
    zones->visibleClusters[1].Clear();
    zones->propsInvalid = true;
}

// ---------------------------------------------------------------------------
// Clusters
// ---------------------------------------------------------------------------

namespace {

int32_t IFloorDiv4(int32_t value) {
    // Plain division rounds towards zero and would put cells -3..3 all in block 0; the shift gives
    // -1 for cell -1 and -2 for cell -5.
    return value >> 2; // arithmetic: rounds towards minus infinity
}

uint32_t IWrapIndex(int32_t value, uint32_t size) {
    // The cast keeps the remainder signed. With an unsigned size, -1 would turn into 4294967295
    // and wrap to 0 for a size of 5, where 4 is wanted. The size must not be zero.
    const int32_t m = value % (int32_t)size;
    return (uint32_t)(m < 0 ? m + (int32_t)size : m);
}

// Device capability bits.
constexpr uint32_t kCapsProgramMaterials = 0x200;
constexpr uint32_t kCapsPixelPrograms = 0x8000;
constexpr uint32_t kCapsVertexPrograms = 0x800000;
constexpr uint32_t kCapsPrograms = kCapsPixelPrograms | kCapsVertexPrograms;
// The map flag that picks the alternate built-in materials.
constexpr uint32_t kMapFlagAlternate = 0x20;

// The state starts as untried, becomes works (2) once the device validates a program material, and
// 0 once one is refused. Zero keeps later clusters off the program path.
constexpr uint32_t kProgramUntried = 0x1;
constexpr uint32_t kProgramWorks = 0x2;

constexpr uint32_t kProgramMaterialFlags = 0x810080;
constexpr uint32_t kFixedMaterialFlags = 0x10080;
constexpr uint32_t kFixedLayerOp = 7;
constexpr uint32_t kFixedLayerFlags = 0x12;
// The light map's coordinates: the view-space position through texture
// transform 0.
constexpr int32_t kTexArrayCameraPosition = -1;
constexpr uint32_t kLightMapFlags = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
// Coordinate set 1 cleared, set 2 the member's world place (x, y): the
// sway program's phase inputs.
constexpr uint32_t kSwayTexChannels = 288;
constexpr int kClusterLayer = 8;

uint32_t IDeviceCaps() {
    // Without a device no capability is reported, which leads IZnClusterMaterial to the fixed
    // material.
    return GrDeviceExists() ? (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

void ISetDeviceConstant(const char name[], const float value[4]) {
    if (GrDeviceExists())
        GrDeviceSetConstant(nullptr, GrMaterialConstGetIndex(name), value);
}

HGrMaterial IBuiltinMaterial(const MapZones* zones, HGrTexture atlas, HGrTexture lightMap, bool sway) {
    uint32_t file = sway ? ZN_MTL_FILE_SWAY : ZN_MTL_FILE_STILL;
    // The alternates are reached by adding an offset, so the file numbers must keep STILL at zero
    // and list the alternate pair in the same order as the first pair.
    if (zones->mapFlags & kMapFlagAlternate)
        file += ZN_MTL_FILE_ALT_STILL;
    uint32_t bytes = 0;
    const void* const data = IZnBuiltinMaterialFile(file, &bytes);
    const HGrTexture textures[2] = {lightMap, atlas};
    return GrMaterialCreateFromData(bytes, data, 2, textures, 0, nullptr, 0);
}

HGrMaterialProgram IProgram(uint32_t kind, uint32_t which) {
    uint32_t bytes = 0;
    const void* const code = IZnProgramCode(which, &bytes);
    uint32_t count = 0;
    const char* const* const names = IZnProgramConstants(which, &count);
    return GrMaterialProgramCreate(kind, bytes, code, count, names);
}

HGrMaterial IProgramMaterial(HGrTexture atlas, HGrTexture lightMap, bool withVertex) {
    const HGrMaterialProgram pixel = IProgram(GR_PROGRAM_PIXEL, ZN_PROGRAM_PIXEL);
    const HGrMaterialProgram vertex = withVertex ? IProgram(GR_PROGRAM_VERTEX, ZN_PROGRAM_SWAY) : nullptr;
    // The light map is texture 0 and the atlas texture 1; the flag, array and transform lists
    // below follow that order, as does the built-in material.
    const HGrTexture textures[2] = {lightMap, atlas};
    const uint32_t textureCount = 2;
    const uint32_t texFlags[2] = {kLightMapFlags, 0};
    const int32_t texArray[2] = {kTexArrayCameraPosition, 0};
    const int32_t texTransform[2] = {0, -1};
    const uint32_t frameBlend = 0;
    const HGrMaterial material =
        GrMaterialCreateProgram(1, &pixel, &vertex, &textureCount, textures, texFlags, texArray, texTransform,
                                &frameBlend, kProgramMaterialFlags, GR_SORT_DEFAULT);
    // The programs were needed for creating the material, and this function's handles end here
    // whether or not that worked.
    HandleCloseSafe((HHandle)pixel);
    HandleCloseSafe((HHandle)vertex);
    return material;
}

// The program's constants, set once the device took the material.
void ISetProgramConstants() {
    const float one[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
    const float two[4] = {-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f};
    const float three[4] = {0.15915494f, 0.25f, 0.001f, 0.0f};
    const float afs[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ISetDeviceConstant("znConst1", one);
    ISetDeviceConstant("znConst2", two);
    ISetDeviceConstant("znConst3", three);
    ISetDeviceConstant("znAfs", afs);
}

HGrMaterial IFixedMaterial(HGrTexture atlas, ZoneCluster* cluster) {
    // This material has no light map, and the flag tells whether IZnClusterSetTexTransform may be
    // called for the cluster.
    cluster->flags &= ~ZONE_CLUSTER_MULTITEXTURED;
    const uint32_t op = kFixedLayerOp;
    const uint32_t flags = kFixedLayerFlags;
    return GrMaterialCreate(1, &atlas, &op, &flags, nullptr, nullptr, kFixedMaterialFlags, GR_SORT_DEFAULT);
}

} // namespace

// Picks one of three materials and records the choice in the cluster's flags: a built-in file, a
// program material, or the fixed atlas-only one. A missing light map or missing program support
// leads straight to the fixed one. The caller owns the result.
HGrMaterial IZnClusterMaterial(MapZones* zones, HGrTexture atlas, HGrTexture lightMap, ZoneCluster* cluster,
                               bool sway) {
    const uint32_t caps = IDeviceCaps();
    const bool programs = (caps & kCapsPrograms) == kCapsPrograms;
    const uint32_t swayFlag = sway ? (uint32_t)ZONE_CLUSTER_SWAYS : 0u;
    // The built-in files are for devices that lack the program-material bit yet run both kinds of
    // program. If creation fails here, the program path is not tried and programState stays as it
    // was.
    if (!(caps & kCapsProgramMaterials) && programs && lightMap) {
        if (const HGrMaterial material = IBuiltinMaterial(zones, atlas, lightMap, sway)) {
            cluster->flags |= ZONE_CLUSTER_MULTITEXTURED | swayFlag;
            // The swaying built-in runs the same program as the program
            // material: it needs the same constants.
            if (sway)
                ISetProgramConstants();
            return material;
        }
    } else if (zones->programState && lightMap && programs) {
        const bool withVertex = sway && (caps & kCapsVertexPrograms);
        const uint32_t vertexFlag = withVertex ? (uint32_t)ZONE_CLUSTER_SWAYS : 0u;
        const HGrMaterial material = IProgramMaterial(atlas, lightMap, withVertex);
        // Validation happens once a map; after it has passed, creation alone is enough. If
        // creation fails later, control runs on to the refusal below, which turns programs off for
        // the clusters that follow.
        if (material && !(zones->programState & kProgramUntried)) {
            cluster->flags |= ZONE_CLUSTER_MULTITEXTURED | vertexFlag;
            return material;
        }
        zones->programState &= ~kProgramUntried;
        if (material && GrDeviceValidateMaterial(nullptr, material)) {
            zones->programState |= kProgramWorks;
            cluster->flags |= ZONE_CLUSTER_MULTITEXTURED | vertexFlag;
            ISetProgramConstants();
            return material;
        }
        // Refused once: every later cluster of the map takes the fixed one.
        HandleCloseSafe((HHandle)material);
        zones->programState &= ~kProgramWorks;
    }
    return IFixedMaterial(atlas, cluster);
}

// Slots wrap around in both directions, so a moving window reuses them. With 17 columns, cells 0
// and 68 share a column and cell -1 falls in column 16. A slot is found by position alone, so it
// must be rebuilt when another block takes it over.
ZoneCluster* IZnClusterSlot(MapZones* zones, int32_t x, int32_t y) {
    ASSERT(zones->clusters.Count());
    const uint32_t u = IWrapIndex(IFloorDiv4(x), zones->clusterColumns);
    const uint32_t v = IWrapIndex(IFloorDiv4(y), zones->clusterRows);
    return &zones->clusters[u + zones->clusterColumns * v];
}

// Takes the lowest cell of a block. The old model goes first, so each early return leaves the slot
// empty. The member arrays live in the zones object and are refilled on every call, so only one
// cluster can be built at a time.
void IZnClusterBuild(MapZones* zones, int32_t bx, int32_t by, ZoneCluster* cluster) {
    IZnClusterClose(cluster);
    cluster->flags = 0;
    if (!zones->atlas)
        return;
    TArray<HGrGeoset>& geosets = zones->memberGeosets;
    geosets.Clear();
    for (TArray<float>& rows : zones->memberWorld)
        rows.Clear();
    for (TArray<float>& rows : zones->memberTexture)
        rows.Clear();
    float heightSum = 0.0f;
    uint32_t combined = 0;
    for (int32_t y = by; y < by + 4; ++y) {
        for (int32_t x = bx; x < bx + 4; ++x) {
            uint32_t count = 0;
            const ZonePlacement* run = nullptr;
            ZnMapGetCell(zones, 0, x, y, &count, &run, nullptr);
            for (uint32_t i = 0; i < count; ++i) {
                const ZonePlacement& p = run[i];
                if (!p.cluster || p.cluster >= zones->entries.Count())
                    continue;
                const ZnClusterEntry& entry = zones->entries[p.cluster];
                if (!entry.geoset)
                    continue;
                heightSum += p.position.z;
                const Coord3f& a = p.row2;
                const Coord3f& b = p.row3;
                // The placement stores two axes and the cross product restores the third. It has
                // unit length only if the two are unit vectors at right angles.
                const Coord3f c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
                // The signs of x and z are flipped, a half turn about the model's y axis. With a =
                // (0, 1, 0) and b = (0, 0, 1), c is (1, 0, 0), and the placeholder corner (-16, 0,
                // -32) lands 16 units along x and 32 units above the placement.
                const float world[3][4] = {{-c.x, c.y, -c.z, p.position.x},
                                           {-a.x, a.y, -a.z, p.position.y},
                                           {-b.x, b.y, -b.z, p.position.z}};
                for (uint32_t r = 0; r < 3; ++r)
                    zones->memberWorld[r].AddRange(world[r], 4);
                zones->memberTexture[0].AddRange(entry.u, 3);
                zones->memberTexture[1].AddRange(entry.v, 3);
                geosets.Add(entry.geoset);
                // One swaying member is enough to give the whole cluster the swaying material,
                // since a cluster has a single one.
                combined |= entry.clusterFlags;
            }
        }
    }
    const uint32_t count = geosets.Count();
    if (!count)
        return;
    const ZnLevel& lv = zones->levels[0];
    // A cell is 96 units wide, so a block is 384 and its middle lies 192 from the low corner: bx =
    // 8 gives 960.
    cluster->centre = {96.0f * (float)bx + 192.0f, 96.0f * (float)by + 192.0f};
    cluster->meanHeight = heightSum / (float)count;
    // The terrain chunk of 32 cells, counted from the west and north edges.
    const int32_t column = std::max(bx - lv.bounds[0], 0);
    const int32_t row = std::max(lv.bounds[3] - (by + 4), 0);
    const int32_t westCell = lv.bounds[0] + (column & ~31);
    const int32_t southCell = lv.bounds[3] - (row & ~31) - 32;
    cluster->texOffset = {-96.0f * (float)westCell, -96.0f * (float)southCell};

    HGrTexture lightMap = nullptr;
    if (zones->terrain) {
        const TrnDims dims = TrnGetDims(zones->terrain);
        // The test also keeps dims - 1 below from wrapping round for an empty terrain.
        if (dims.x && dims.y) {
            const TrnDims vertex = {std::min((uint32_t)column, dims.x - 1),
                                    std::min((uint32_t)row, dims.y - 1)};
            lightMap = TrnGetLightMap(zones->terrain, vertex, nullptr);
        }
    }
    const HGrMaterial material =
        IZnClusterMaterial(zones, zones->atlas, lightMap, cluster, (combined & CLUSTER_FLAG_CLASS_1000) != 0);
    // The cluster keeps no light-map handle of its own; this one was for creating the material.
    HandleCloseSafe((HHandle)lightMap);
    if (!material)
        return;
    // Must agree with the opaque white set on the model below, since IZnClusterFade sends a colour
    // only when this value changes.
    cluster->alpha = 255;
    const uint32_t channels = (cluster->flags & ZONE_CLUSTER_SWAYS) ? kSwayTexChannels : 0;
    cluster->model = GrModelCreateTransformed(
        count, geosets.Data(), material, reinterpret_cast<const float(*)[4]>(zones->memberWorld[0].Data()),
        reinterpret_cast<const float(*)[4]>(zones->memberWorld[1].Data()),
        reinterpret_cast<const float(*)[4]>(zones->memberWorld[2].Data()),
        reinterpret_cast<const float(*)[3]>(zones->memberTexture[0].Data()),
        reinterpret_cast<const float(*)[3]>(zones->memberTexture[1].Data()), channels);
    HandleClose((HHandle)material);
    const uint32_t white = 0xFFFFFFFF;
    GrModelSetSubmodelColor(cluster->model, 0, &white);
    // The member matrices already lead to world space, so the model itself needs an identity
    // transform. Push and pop keep the caller's world matrix.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(cluster->model, kClusterLayer);
}

void IZnClusterFade(const MapZones* zones, ZoneCluster* cluster) {
    const uint32_t q = zones->detail;
    // The range in cells, three more than the detail setting's distance: detail 1 gives 1920 / 96
    // + 3 = 23 cells, or 2208 units, and the fade begins 768 units nearer, at 1440. At 1632 units
    // alpha is 0.75, sent as 191.
    const uint32_t cells = (q < 2 ? q * 1920 : q * 3840) / 96 + 3;
    const float far = 96.0f * (float)cells;
    const float near = far - 768.0f;
    const float dx = cluster->centre.x - zones->eye.x;
    const float dy = cluster->centre.y - zones->eye.y;
    float distSq = dx * dx + dy * dy;
    float alpha = 0.0f;
    // Comparing squares leaves the square root to clusters inside the fading ring. Height plays no
    // part in the distance.
    if (distSq <= near * near) {
        alpha = 1.0f;
    } else if (distSq <= far * far) {
        alpha = Max(1.0f - (std::sqrt(distSq) - near) / (far - near), 0.0f);
    }
    const uint8_t byte = (uint8_t)MathRoundInt(alpha * 255.0f);
    // Most of the time a cluster is wholly inside or outside the ring, and its model's colour need
    // not be set again.
    if (byte == cluster->alpha)
        return;
    cluster->alpha = byte;
    const uint32_t color = 0x00FFFFFFu | (uint32_t)byte << 24;
    GrModelSetSubmodelColor(cluster->model, 0, &color);
}

void IZnClusterSetTexTransform(const ZoneCluster* cluster) {
    ASSERTMSG(cluster->flags & ZONE_CLUSTER_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    // A point of the chunk lands on the chunk's light-map coordinates: the
    // vertex program feeds view-space positions through this.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    // A chunk is 32 cells of 96 units, 3072 in all. The y scale is negative because world y grows
    // northwards while light-map rows count from the north.
    const float scale[3] = {1.0f / 3072.0f, -1.0f / 3072.0f, 1.0f};
    const float about[3] = {0.0f, 1.0f, 0.0f};
    GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, scale, about);
    const float offset[3] = {cluster->texOffset.x, cluster->texOffset.y, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    // The view inverse is part of the matrix, so the result holds for one view and has to be set
    // again when the camera moves.
    GrTransformLoadViewInverse(GR_TRANSFORM_TEXTURE);
    GrModelSetTexTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void IZnSetSwayConstant(MapZones* zones, float elapsedSeconds, float swaySpeed) {
    // Only the step is scaled by the speed, so a change of speed does not make the phase jump. The
    // remainder keeps it within one turn: 6.0 plus a step of 0.5 becomes about 0.217. Each call
    // advances the phase, with or without a device.
    zones->swayPhase = std::fmod(elapsedSeconds * swaySpeed + zones->swayPhase, 6.2831855f);
    if (!GrDeviceExists())
        return;
    if (zones->afsIndex < 0)
        zones->afsIndex = (int32_t)GrMaterialConstGetIndex("znAfs");
    // A sway of 16 units at a spatial frequency of 0.2.
    const float afs[4] = {16.0f, 0.2f, 0.0f, zones->swayPhase};
    GrDeviceSetConstant(nullptr, (uint32_t)zones->afsIndex, afs);
}

// Tests each block of the level-0 window against the map's two visibility masks and lists the
// slots that have a model. The lists point into the cluster array and hold until the slots are
// resized or released.
void IZnCollectClusters(MapZones* zones) {
    zones->visibleClusters[0].Clear();
    zones->visibleClusters[1].Clear();
    const ZnLevel& lv = zones->levels[0];
    const int32_t* w = lv.window;
    if (w[0] >= w[2] || w[1] >= w[3] || !zones->clusters.Count())
        return;
    // Mip level 1: 8 blocks of 4 cells per chunk side.
    constexpr uint32_t kMip = 1;
    const int32_t bits = (int32_t)(MAP_CX >> kMip);
    const uint32_t rowWords = ((MAP_CX >> kMip) + 31) >> 5;
    const uint32_t* ends[2];
    const uint32_t* const masks[2] = {MapGetVisTiles(0, kMip, &ends[0]), MapGetVisTiles(1, kMip, &ends[1])};
    // The masks start 12 chunks west and north of the camera's chunk. With the camera in chunk 20,
    // col0 is 64, so block column 70 is mask column 6.
    const int32_t col0 = 8 * (zones->cameraChunk[0] - 12);
    const int32_t row0 = 8 * (zones->cameraChunk[1] - 12);
    // Rounded down to a block boundary, so a block that the window only partly covers is still
    // tested; a window starting at -3 begins with block -4.
    for (int32_t by = IFloorDiv4(w[1]) * 4; by < w[3]; by += 4) {
        // The block is located by its cell (bx + 1, by + 1), here counted from the north edge.
        // With the edge at 64, block 60 gives 2 / 4 = row 0 and block 56 gives 6 / 4 = row 1.
        const int32_t row = IFloorDiv4(lv.bounds[3] - 2 - by) - row0;
        if (row < 0 || row >= bits)
            continue;
        for (int32_t bx = IFloorDiv4(w[0]) * 4; bx < w[2]; bx += 4) {
            const int32_t col = IFloorDiv4(bx + 1 - lv.bounds[0]) - col0;
            if (col < 0 || col >= bits)
                continue;
            ZoneCluster* const cluster = IZnClusterSlot(zones, bx, by);
            if (!cluster->model)
                continue;
            // Every mask row starts on a fresh 32-bit word; column 37 is bit 5 of its row's second
            // word.
            const uint32_t word = (uint32_t)row * rowWords + ((uint32_t)col >> 5);
            const uint32_t bit = 1u << (col & 31);
            for (uint32_t pass = 0; pass < 2; ++pass) {
                ASSERT(masks[pass] + word < ends[pass]);
                // The passes are independent, so a cluster may enter both lists.
                if (masks[pass][word] & bit)
                    zones->visibleClusters[pass].Add(cluster);
            }
        }
    }
}
