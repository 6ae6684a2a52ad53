// Model textures.
//
// A geometry's textures load on the first instance that needs them and stay
// with the geometry, so that every instance draws with the same data. The
// names come from the model file, which an archive model receives from the
// network: an archive model may name only files of the archive, and a loose
// model's relative names may not leave its folder, so that no downloaded
// file makes the program read an arbitrary file of the disk.
//
// A loose model's names keep their letter case: the platform's file names
// are case-sensitive, so a lower-cased path would name another, missing
// file. The texture layer shares one image between names that differ only
// in case, which is all a lower-cased name would have bought.

#include "engine/model/modeltexint.h"

#include "engine/model/modelint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"

#include <cstring>

namespace {

constexpr int TEX_LOG_SEVERITY = 2;
constexpr uint32_t STAGE_BLIT_ID_MASK = 0x1F;
constexpr uint32_t STAGE_BLIT_SECOND = 0x20;
constexpr uint32_t STAGE_TEX_NAME_MASK = 0x7F;
constexpr uint32_t STAGE_TEX_CUBE = 0x80;
constexpr uint32_t MTL_FLAGS2_CLOUD = 0x8;
constexpr uint32_t MODEL_TEX_FLAG_MTL_MODE = 0x80;
// The creator of the instance hands it every blit texture.
constexpr uint32_t INSTANCE_FLAG_OWN_BLITS = 0x1;

int32_t s_immediateTextures = 0;
ModelTexLoadObserver s_loadObserver = nullptr;
void* s_loadContext = nullptr;

// One 4 x 4 DXT1 block: both colours white and every index 2, which in the
// four-colour mode is two thirds of the way from white to white.
constexpr uint8_t WHITE_DXT1_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
constexpr uint32_t DEFAULT_TEXTURE_LEVELS = 3;

// Whether the full path lies inside folder (a full path with its trailing
// separator), compared without regard to case as the file system does.
bool IsInsideFolder(const char16_t path[], const char16_t folder[]) {
    const uint32_t length = StrLen(folder);
    if (StrLen(path) <= length)
        return false;
    for (uint32_t at = 0; at < length; ++at) {
        char16_t a = path[at], b = folder[at];
        if (a >= u'A' && a <= u'Z')
            a = (char16_t)(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = (char16_t)(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

HGrTexture LoadResolved(const char16_t name[], uint32_t cube, uint32_t flags) {
    if (s_loadObserver)
        s_loadObserver(s_loadContext, name, cube, flags);
    if (cube)
        return (HGrTexture)GrTextureCubeCreateFromFile(name, flags);
    return GrTextureCreateFromFile(name, flags);
}

// A blit texture is edited per instance: each instance's handle is a
// texture object of its own. A cube texture is never edited, so a second
// reference serves.
HGrTexture InstanceHandle(HGrTexture geometryTexture, uint32_t cube) {
    if (cube)
        return (HGrTexture)HandleDuplicate((HHandle)geometryTexture);
    return GrTextureCreateHandle(geometryTexture);
}

struct StageRef {
    uint32_t texByte;
    uint32_t blitByte;
};

void EnsureArrays(CModelGeometryResource* geometry) {
    ModelGeomTextures& textures = geometry->m_textures;
    const uint32_t count = geometry->m_geom.m_baseTexNameCount;
    if (textures.baseTexs || !count)
        return;
    textures.nameCount = count;
    textures.baseTexs = (HGrTexture*)MEM_ALLOC_ZERO(sizeof(HGrTexture) * count);
    textures.mipTexs = (HGrTexture*)MEM_ALLOC_ZERO(sizeof(HGrTexture) * count);
}

void LoadStage(CModelGeometryResource* geometry, const StageRef& stage, uint32_t baseFlags, uint32_t mtlMode,
               HGrTexture blitTexs[], uint32_t instanceFlags) {
    ModelGeomTextures& textures = geometry->m_textures;
    const CModelGeometry& geom = geometry->m_geom;
    const uint32_t name = stage.texByte & STAGE_TEX_NAME_MASK;
    const uint32_t cube = stage.texByte & STAGE_TEX_CUBE ? 1 : 0;
    if (name >= textures.nameCount)
        return;
    const uint32_t blit = stage.blitByte & STAGE_BLIT_ID_MASK;
    if (blit >= MODEL_NUM_TEX_BLITIDS) {
        if (!textures.baseTexs[name])
            textures.baseTexs[name] =
                ModelLoadTexture(geometry->m_fileName, geom.m_baseTexNames[name], cube, baseFlags);
        return;
    }
    if (blitTexs[blit])
        return;
    if (instanceFlags & INSTANCE_FLAG_OWN_BLITS) {
        // A handle on a texture the geometry never loaded would be the
        // texture layer's fatal end: the instance draws white instead.
        LogPrintA(TEX_LOG_SEVERITY, "Model (%S): blit texture %u not supplied by the instance's creator\n",
                  geometry->m_fileName, blit);
        blitTexs[blit] = ModelCreateDefaultTexture(0);
        return;
    }
    uint32_t flags = baseFlags;
    if (!cube)
        flags |= GR_TEXTURE_ENABLE_MODIFICATION;
    if (mtlMode)
        flags |= MODEL_TEX_FLAG_MTL_MODE;
    if (!textures.blitTexs[blit]) {
        textures.blitTexs[blit] =
            ModelLoadTexture(geometry->m_fileName, geom.m_baseTexNames[name], cube, flags);
        if ((stage.blitByte & STAGE_BLIT_SECOND) && !textures.blitTexs2[blit] &&
            name + 1 < textures.nameCount)
            textures.blitTexs2[blit] =
                ModelLoadTexture(geometry->m_fileName, geom.m_baseTexNames[name + 1], cube, 0);
    }
    blitTexs[blit] = InstanceHandle(textures.blitTexs[blit], cube);
}

} // namespace

// ---------------------------------------------------------------------------
// Names and files
// ---------------------------------------------------------------------------
bool IModelResolveFileName(const char16_t modelFileName[], const char16_t textureName[], const char kind[],
                           char16_t resolved[], unsigned chars) {
    ASSERT(modelFileName && textureName && kind && resolved && chars);
    resolved[0] = 0;
    // An archive name is a few characters: it always fits. A tool that
    // shows loose models may run without the archive they name.
    if (ExtractArchiveFileId(textureName, nullptr)) {
        if (!FileHasDefaultArchive()) {
            LogPrintA(TEX_LOG_SEVERITY, "Model (%S): %s name '%S' refused: no archive is open\n",
                      modelFileName, kind, textureName);
            return false;
        }
        StrCopy(resolved, textureName, chars);
        return true;
    }
    if (ExtractArchiveFileId(modelFileName, nullptr)) {
        LogPrintA(TEX_LOG_SEVERITY,
                  "Model (%S): %s name '%S' refused: an archive file names files by id only\n", modelFileName,
                  kind, textureName);
        return false;
    }
    char16_t folder[OS_MAX_PATH];
    if (!PathGetDirectory(folder, modelFileName, OS_MAX_PATH)) {
        LogPrintA(TEX_LOG_SEVERITY, "Model (%S): %s name '%S' refused: the path is too long\n", modelFileName,
                  kind, textureName);
        return false;
    }
    if (!folder[0] || !PathIsRelative(textureName)) {
        const bool fits = StrLen(textureName) < chars;
        if (fits)
            StrCopy(resolved, textureName, chars);
        else
            LogPrintA(TEX_LOG_SEVERITY, "Model (%S): %s name '%S' refused: the path is too long\n",
                      modelFileName, kind, textureName);
        return fits;
    }
    char16_t joined[OS_MAX_PATH];
    char16_t fullFolder[OS_MAX_PATH];
    if (!PathJoin(joined, folder, textureName, OS_MAX_PATH) || !PathFromString(resolved, joined, chars) ||
        !PathFromString(fullFolder, folder, OS_MAX_PATH)) {
        resolved[0] = 0;
        LogPrintA(TEX_LOG_SEVERITY, "Model (%S): %s name '%S' refused: the path is too long\n", modelFileName,
                  kind, textureName);
        return false;
    }
    // The normalised folder may have lost its separator; the name must lie
    // below it either way.
    const uint32_t folderLength = StrLen(fullFolder);
    if (folderLength && fullFolder[folderLength - 1] != u'\\' && folderLength + 1 < OS_MAX_PATH) {
        fullFolder[folderLength] = u'\\';
        fullFolder[folderLength + 1] = 0;
    }
    if (!IsInsideFolder(resolved, fullFolder)) {
        resolved[0] = 0;
        LogPrintA(TEX_LOG_SEVERITY, "Model (%S): %s name '%S' refused: it leaves the model's folder\n",
                  modelFileName, kind, textureName);
        return false;
    }
    return true;
}

bool IModelTexResolveName(const char16_t modelFileName[], const char16_t textureName[], char16_t resolved[],
                          unsigned chars) {
    return IModelResolveFileName(modelFileName, textureName, "texture", resolved, chars);
}

HGrTexture ModelLoadTexture(const char16_t modelFileName[], const char16_t textureName[], uint32_t cube,
                            uint32_t flags) {
    ASSERT(modelFileName && textureName);
    char16_t resolved[OS_MAX_PATH];
    if (!IModelTexResolveName(modelFileName, textureName, resolved, OS_MAX_PATH))
        return ModelCreateDefaultTexture(flags & GR_TEXTURE_NO_MIPMAPS);
    return LoadResolved(resolved, cube, flags);
}

HGrTexture ModelCreateDefaultTexture(uint32_t flags) {
    uint8_t block[sizeof(WHITE_DXT1_BLOCK)];
    memcpy(block, WHITE_DXT1_BLOCK, sizeof(block));
    void* levels[DEFAULT_TEXTURE_LEVELS] = {block, block, block};
    // Without GR_TEXTURE_TRANSFER_OWNERSHIP the texture copies the block.
    const HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u{4, 4}, DEFAULT_TEXTURE_LEVELS,
                                               flags & ~(uint32_t)GR_TEXTURE_TRANSFER_OWNERSHIP);
    ASSERT(texture);
    return texture;
}

// ---------------------------------------------------------------------------
// The geometry's textures
// ---------------------------------------------------------------------------
void IModelGeomTexturesClear(ModelGeomTextures* textures) {
    ASSERT(textures);
    for (uint32_t name = 0; textures->baseTexs && name < textures->nameCount; ++name) {
        HandleCloseSafe((HHandle)textures->baseTexs[name]);
        HandleCloseSafe((HHandle)textures->mipTexs[name]);
    }
    MemFree(textures->baseTexs);
    MemFree(textures->mipTexs);
    for (uint32_t blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
        HandleCloseSafe((HHandle)textures->blitTexs[blit]);
        HandleCloseSafe((HHandle)textures->blitTexs2[blit]);
    }
    *textures = {};
}

void IModelLoadTextures(CModelGeometryResource* geometry, uint32_t mtlMode, HGrTexture blitTexs[],
                        uint32_t instanceFlags) {
    ASSERT(geometry && blitTexs);
    EnsureArrays(geometry);
    const CModelGeometry& geom = geometry->m_geom;
    uint32_t first = 0;
    for (uint32_t mtl = 0; mtl < geom.m_layeredMtlCount; ++mtl) {
        const MdlLayeredMtl& record = geom.m_layeredMtls[mtl];
        ASSERTMSG(record.stageCount <= MDL_LAYERED_MTL_STAGE_MAX,
                  "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        const uint32_t baseFlags = record.flags2 & MTL_FLAGS2_CLOUD ? (uint32_t)GR_TEXTURE_NO_MIPMAPS : 0u;
        for (uint32_t stage = 0; stage < record.stageCount; ++stage) {
            const uint32_t row = first + stage;
            ASSERT(row < geom.m_layeredStageCount);
            const uint32_t* const words = geom.m_layeredStages;
            const StageRef ref = {words[MDL_STAGE_TEX_INDEX * geom.m_layeredStageCount + row],
                                  words[MDL_STAGE_TEX_SOURCE * geom.m_layeredStageCount + row]};
            LoadStage(geometry, ref, baseFlags, mtlMode, blitTexs, instanceFlags);
        }
        first += record.stageCount;
    }
    const MdlBinaryMtls& binary = geom.m_binaryMtls;
    for (uint32_t stage = 0; stage < binary.stageCount; ++stage) {
        const StageRef ref = {binary.stages[stage].texIndex, binary.stages[stage].blit};
        LoadStage(geometry, ref, 0, mtlMode, blitTexs, instanceFlags);
    }
}

HGrTexture IModelGetBaseTexture(const CModelGeometryResource* geometry, uint32_t nameIndex) {
    ASSERT(geometry);
    const ModelGeomTextures& textures = geometry->m_textures;
    return textures.baseTexs && nameIndex < textures.nameCount ? textures.baseTexs[nameIndex] : nullptr;
}

HGrTexture IModelGetBlitTexture(const CModelGeometryResource* geometry, uint32_t blitId, bool second) {
    ASSERT(geometry);
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    return second ? geometry->m_textures.blitTexs2[blitId] : geometry->m_textures.blitTexs[blitId];
}

HGrTexture IModelGetMipTexture(CModelGeometryResource* geometry, uint32_t nameIndex) {
    ASSERT(geometry);
    EnsureArrays(geometry);
    ModelGeomTextures& textures = geometry->m_textures;
    ASSERT(nameIndex < textures.nameCount);
    if (!textures.mipTexs[nameIndex])
        textures.mipTexs[nameIndex] =
            MdlTex(geometry->m_fileName, geometry->m_geom.m_baseTexNames[nameIndex]);
    return textures.mipTexs[nameIndex];
}

// ---------------------------------------------------------------------------
// The mip display
// ---------------------------------------------------------------------------
namespace {

bool IsPowerOfTwo(uint32_t value) {
    return value && !(value & (value - 1));
}

uint32_t Log2(uint32_t value) {
    uint32_t log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

// The endpoint pairs of levels 1, 2 and finer, in the order that keeps a
// DXT1 block in its four-colour mode (first greater than second).
constexpr uint16_t TINT_PAIRS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};

void StoreLe16(uint8_t* at, uint16_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

uint16_t LoadLe16(const uint8_t* at) {
    return (uint16_t)(at[0] | at[1] << 8);
}

} // namespace

void IModelTexTintLevels(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXT3 || format == GR_FORMAT_DXT5);
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const uint32_t blockBytes = dxt1 ? 8 : 16;
    const uint32_t colourOffset = dxt1 ? 0 : 8;
    uint32_t width = dims.x, height = dims.y;
    for (uint32_t level = 1; level < levels; ++level) {
        width >>= 1;
        height >>= 1;
        if (!width || !height)
            break;
        const uint16_t* const pair = TINT_PAIRS[level < 3 ? level - 1 : 2];
        // A level narrower than a block row still holds its texels in
        // whole blocks; the count tints only the texels it has.
        const uint32_t blocks = width * height / 16;
        uint8_t* const data = (uint8_t*)bits[level];
        ASSERT(data || !blocks);
        for (uint32_t block = 0; block < blocks; ++block) {
            uint8_t* const colours = data + (size_t)block * blockBytes + colourOffset;
            const bool fourColour = !dxt1 || LoadLe16(colours) > LoadLe16(colours + 2);
            StoreLe16(colours, fourColour ? pair[0] : pair[1]);
            StoreLe16(colours + 2, fourColour ? pair[1] : pair[0]);
        }
    }
}

uint32_t IModelTexPrepareMips(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                              const char16_t name[]) {
    ASSERT(bits && name);
    // The texture layer takes nothing smaller than a block.
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y) || dims.x < 4 || dims.y < 4) {
        char16_t* const shown = GrNameFromFile(name);
        LogPrintA(TEX_LOG_SEVERITY, "MdlTex: Invalid texture dimensions for '%S'\n", shown);
        MemFree(shown);
        return 0;
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5)
        return 0;
    // The chain down to the narrower side, but never a level the file did
    // not fill: a shorter chain keeps its own length.
    const uint32_t walked = 1 + Log2(dims.x < dims.y ? dims.x : dims.y);
    const uint32_t kept = levels < walked ? levels : walked;
    if (!kept)
        return 0;
    IModelTexTintLevels(bits, format, dims, kept);
    return kept;
}

HGrTexture MdlTex(const char16_t modelFileName[], const char16_t textureName[]) {
    ASSERT(modelFileName && textureName);
    char16_t resolved[OS_MAX_PATH];
    if (!textureName[0] || !IModelTexResolveName(modelFileName, textureName, resolved, OS_MAX_PATH))
        return ModelCreateDefaultTexture(0);
    void** bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    if (!GrImageLoadFile(resolved, &bits, nullptr, &format, &dims, &levels)) {
        char16_t* const shown = GrNameFromFile(resolved);
        LogPrintA(TEX_LOG_SEVERITY, "MdlTex: can't load texture '%S'\n", shown);
        MemFree(shown);
        return ModelCreateDefaultTexture(0);
    }
    const uint32_t kept = IModelTexPrepareMips(bits, format, dims, levels, resolved);
    if (!kept) {
        GrImageFree(bits);
        return ModelCreateDefaultTexture(0);
    }
    // Without a forced count the layer would fill the chain down to 1 x 1
    // with levels made from the tinted ones.
    const HGrTexture texture = GrTextureCreate(bits, format, dims, kept,
                                               GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
    ASSERT(texture);
    return texture;
}

// ---------------------------------------------------------------------------
// Readiness
// ---------------------------------------------------------------------------
void ModelSetImmediateTextures(uint32_t enable) {
    if (enable)
        ++s_immediateTextures;
    else
        --s_immediateTextures;
}

int32_t IModelGetImmediateTextures() {
    return s_immediateTextures;
}

bool CModel::AreMaterialsReady() const {
    // An unbuilt model has no materials to wait for.
    if (s_immediateTextures || !(m_flags & MODEL_FLAG_BUILT))
        return true;
    const CModelGeometry& geom = m_geom->m_geom;
    bool ready = true;
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[index], &record);
        ready = GrMaterialIsReady(IModelMaterialSetGet(m_iOpaqueMtls, record.mtlIndex)) && ready;
    }
    return ready;
}

void IModelTexSetLoadObserver(ModelTexLoadObserver observer, void* context) {
    s_loadObserver = observer;
    s_loadContext = context;
}
