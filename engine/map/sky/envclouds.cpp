// The cloud layers: the shared disc, the terrain masks and the layer
// models of the two heaviest cloud layers.

#include "engine/map/sky/envclouds.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtransform.h"
#include "engine/map/terrain/trn.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
// This is the distance where f reaches 1, at ring 6; BuildDisc scales the other rings from it.
constexpr float DISC_RADIUS = 28072.0f;
constexpr uint32_t CLOUD_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0; // 0x109
// The vertices and indices are copied: they live on the stack.
constexpr uint32_t DISC_GEOSET_FLAGS = 0;
constexpr int CLOUD_LAYER = 4;
constexpr float WIND_SCROLL = 0.01f;

// The layer materials: one pass blended over the frame; stage 0 the cloud
// texture, moved by transform 0, stage 1 the mask, moved by transform 1,
// stage 2 the vertex colour.
constexpr uint32_t BUFFER_OP = 7;
constexpr uint32_t FLAGS_CLOUD_TEXTURE = 0xE00;
constexpr uint32_t FLAGS_MASK = 0x980;
constexpr uint32_t ARGS_TEXTURE = 0x23;
constexpr uint32_t ARGS_MASK = 3;
constexpr uint32_t ARGS_DIFFUSE = 8;
constexpr uint32_t OP_MODULATE = 13;
constexpr uint32_t OP_LAST = 16;
constexpr uint32_t CLOUD_MATERIAL_FLAGS = 192;
constexpr uint32_t CLOUD_SORT = 8;

// The field order has to match CLOUD_FVF (position, diffuse colour, one texture coordinate pair),
// because BuildDisc passes these vertices to the geoset as raw memory.
struct CloudVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Lays out one centre vertex followed by the rings, so vertex k of ring r sits at 1 + r *
// ENV_CLOUD_RING_VERTICES + k. The disc is flat at z 0 and holds no layer data, which lets every
// layer model share it; height, tiling and opacity are applied per model in EnvCloudsRender.
HGrGeoset BuildDisc() {
    constexpr uint32_t VERTEX_COUNT = 1 + ENV_CLOUD_RINGS * ENV_CLOUD_RING_VERTICES;
    CloudVertex vertices[VERTEX_COUNT];
    vertices[0] = {0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    for (uint32_t r = 0; r < ENV_CLOUD_RINGS; ++r) {
        const float f = (float)r / 6.0f;
        const float radius = f * DISC_RADIUS;
        const uint32_t alpha = EnvCloudsRingAlpha(r);
        for (uint32_t k = 0; k < ENV_CLOUD_RING_VERTICES; ++k) {
            const float theta = TWO_PI * (float)k / 23.0f;
            const float c = std::cos(theta), s = std::sin(theta);
            // The texture coordinates run from the centre outwards and reach 0.5 at f = 1, so the
            // full disc spans one texture unit before the layer's own scale. The ring's alpha goes
            // into the top byte over white, which fades the disc towards its rim.
            vertices[1 + r * ENV_CLOUD_RING_VERTICES + k] = {
                radius * c, radius * s, 0.0f, alpha << 24 | 0xFFFFFFu, 0.5f * f * c, 0.5f * f * s};
        }
    }
    // Three indices for each triangle of the centre fan, then six for each quad between
    // neighbouring rings. The loops below must write exactly this many.
    constexpr uint32_t INDEX_COUNT =
        ENV_CLOUD_RING_VERTICES * 3 + (ENV_CLOUD_RINGS - 1) * ENV_CLOUD_RING_VERTICES * 6;
    uint16_t indices[INDEX_COUNT];
    uint32_t n = 0;
    for (uint32_t k = 0; k < ENV_CLOUD_RING_VERTICES; ++k) {
        indices[n++] = 0;
        indices[n++] = (uint16_t)(1 + k);
        // The modulo joins the last vertex of the ring back to its first, closing the fan.
        indices[n++] = (uint16_t)(1 + (k + 1) % ENV_CLOUD_RING_VERTICES);
    }
    // Each pair of neighbouring rings is joined by quads of two triangles, which share the
    // diagonal from inner k to outer next. The loop stops one ring early because the last ring has
    // no outer neighbour.
    for (uint32_t r = 0; r + 1 < ENV_CLOUD_RINGS; ++r) {
        const uint32_t inner = 1 + r * ENV_CLOUD_RING_VERTICES, outer = inner + ENV_CLOUD_RING_VERTICES;
        for (uint32_t k = 0; k < ENV_CLOUD_RING_VERTICES; ++k) {
            const uint32_t next = (k + 1) % ENV_CLOUD_RING_VERTICES;
            indices[n++] = (uint16_t)(inner + k);
            indices[n++] = (uint16_t)(outer + k);
            indices[n++] = (uint16_t)(outer + next);
            indices[n++] = (uint16_t)(inner + k);
            indices[n++] = (uint16_t)(outer + next);
            indices[n++] = (uint16_t)(inner + next);
        }
    }
    return GrGeosetCreate(VERTEX_COUNT, CLOUD_FVF, vertices, INDEX_COUNT, indices, DISC_GEOSET_FLAGS);
}

// A negative key stands for the global record; any other key is an index into the environment's
// local records.
const EnvRecord& LayerRecord(const EnvClouds* clouds, int32_t key) {
    return key < 0 ? EnvGetGlobalRecord(clouds->environment)
                   : EnvGetRecord(clouds->environment, (uint32_t)key);
}

// Returns n itself when it already is a power of two: 256 stays 256, 257 becomes 512, and both 0
// and 1 give 1.
uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// White texels whose alpha hides the layer where the ground comes within
// the band b = 2 m A below the layer's height A, fully where it reaches it.
HGrTexture BuildMask(float height, float band, const CTerrain* terrain) {
    TrnVertexRect rect;
    TrnGetVertexRect(&rect, terrain);
    const uint32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const Coord2u dims = {EnvCloudsMaskSide(w), EnvCloudsMaskSide(h)};
    // With the halving in EnvCloudsMaskSide, a side of 4 vertices gives 2 texels and is refused,
    // while 5 vertices give 4 and pass. The caller then stores a null mask, and the layer is drawn
    // with the plain material.
    if (dims.x < 4 || dims.y < 4)
        return nullptr;
    void** const image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    if (!image)
        return nullptr;
    TArray<float> row;
    row.SetCount(w);
    uint32_t* const texels = (uint32_t*)image[0];
    for (uint32_t j = 0; j < dims.y; ++j) {
        // Picks the terrain row for this texel row by scaling down: with 100 rows and 64 texels, j
        // = 32 reads row 50. The result stays below h because j is below dims.y, and the 64-bit
        // product keeps j * h from overflowing.
        const uint32_t y = rect.y0 + (uint32_t)((uint64_t)j * h / dims.y);
        TrnQueryHeightRect(terrain, {rect.x0, y, rect.x1, y + 1}, row.Data());
        for (uint32_t i = 0; i < dims.x; ++i) {
            // Terrain heights grow downwards, so the sign is turned to compare them with the
            // layer's height, which is positive upwards. EnvCloudsRender turns eye.z the same way.
            const float a = -row[(uint32_t)((uint64_t)i * w / dims.x)];
            // The colour is white, so modulating by the mask leaves the cloud's colour alone and
            // only its alpha changes.
            texels[j * dims.x + i] = EnvCloudsMaskAlpha(a, height, band) << 24 | 0xFFFFFFu;
        }
    }
    const uint32_t levels = GrImageGetLevelCount(dims);
    HGrTexture texture = nullptr;
    void** const compressed = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, nullptr);
    // The mip levels are made on the uncompressed image first, then converted to DXT5 together. If
    // one step fails the later ones are skipped, the texture stays null, and both images are still
    // freed below.
    if (compressed && GrImageBuildMips(image, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, 0.0f) &&
        GrImageBlt(compressed, nullptr, GR_FORMAT_DXT5, image, nullptr, GR_FORMAT_ARGB8888, dims, 0, 0))
        texture = GrTextureCreate(compressed, GR_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(compressed);
    GrImageFree(image);
    return texture;
}

// Adds a mask only for a record that overrides the clouds, has a texture and has a band other than
// zero. Masks are keyed by height alone, so a second record at the same height reuses the first
// one's mask even if its band differs.
void RegisterMask(EnvClouds* clouds, const EnvRecord& record, const CTerrain* terrain) {
    const EnvCloudSettings& s = record.settings.clouds;
    if (!(record.overrides & ENV_OVERRIDE_CLOUDS) || !s.texture || s.maskBand == 0.0f)
        return;
    for (uint32_t i = 0; i < clouds->maskCount; ++i) {
        if (clouds->keys[i] == s.height)
            return;
    }
    if (clouds->maskCount == ENV_CLOUD_MASKS) {
        LogPrint(1, u"Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_MASKS);
        return;
    }
    clouds->keys[clouds->maskCount] = s.height;
    // The slot is taken even when BuildMask returns null. FindMask then finds that null, and the
    // layer falls back to the plain material.
    clouds->masks[clouds->maskCount] = BuildMask(s.height, s.maskBand, terrain);
    ++clouds->maskCount;
}

// Exact float comparison works here because the key was copied from the same height setting that
// is looked up.
HGrTexture FindMask(const EnvClouds* clouds, float height) {
    for (uint32_t i = 0; i < clouds->maskCount; ++i) {
        if (clouds->keys[i] == height)
            return clouds->masks[i];
    }
    return nullptr;
}

// Alpha is modulated in all three stages, so the cloud's alpha, the mask and the vertex alpha
// multiply, and a zero in one of them hides the texel. The last stage reads the vertex colour, so
// it has no texture and its transform is -1.
HGrMaterial MaskedMaterial(HGrTexture texture, HGrTexture mask) {
    const uint32_t bufferOp = BUFFER_OP, stageCount = 3;
    const uint32_t args[3] = {ARGS_TEXTURE, ARGS_MASK, ARGS_DIFFUSE};
    const HGrTexture textures[3] = {texture, mask, nullptr};
    const uint32_t colorOps[3] = {OP_MODULATE, OP_MODULATE, OP_LAST};
    const uint32_t alphaOps[3] = {OP_MODULATE, OP_MODULATE, OP_MODULATE};
    const uint32_t flags[3] = {FLAGS_CLOUD_TEXTURE, FLAGS_MASK, 0};
    const int32_t arrays[3] = {0, 0, 0};
    const int32_t transforms[3] = {0, 1, -1};
    return GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 3, args, textures, colorOps, alphaOps, flags,
                                     arrays, transforms, CLOUD_MATERIAL_FLAGS, CLOUD_SORT);
}

// The masked material without its middle stage. It needs only transform 0, which is why
// EnvCloudsRender checks usesMask before it sets transform 1.
HGrMaterial PlainMaterial(HGrTexture texture) {
    const uint32_t bufferOp = BUFFER_OP, stageCount = 2;
    const uint32_t args[2] = {ARGS_TEXTURE, ARGS_DIFFUSE};
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOps[2] = {OP_MODULATE, OP_LAST};
    const uint32_t alphaOps[2] = {OP_MODULATE, OP_MODULATE};
    const uint32_t flags[2] = {FLAGS_CLOUD_TEXTURE, 0};
    const int32_t arrays[2] = {0, 0};
    const int32_t transforms[2] = {0, -1};
    return GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 2, args, textures, colorOps, alphaOps, flags,
                                     arrays, transforms, CLOUD_MATERIAL_FLAGS, CLOUD_SORT);
}

// A material the device rejects is dropped.
HGrMaterial Validated(HGrMaterial material) {
    if (material && GrDeviceValidateMaterial(nullptr, material))
        return material;
    HandleCloseSafe((HHandle)material);
    return nullptr;
}

// Builds one model per layer, with models[i] and usesMask[i] belonging to layers[i]. The layer
// index goes straight into those arrays, so the list must hold at most ENV_SKY_MAX_LAYERS entries;
// EnvCloudsUpdate trims it before calling.
void RebuildModels(EnvClouds* clouds) {
    if (!clouds->dome)
        clouds->dome = BuildDisc();
    // The old models are set aside and closed only at the end, so whatever they keep alive stays
    // alive while their replacements are built.
    HGrModel old[ENV_SKY_MAX_LAYERS];
    for (uint32_t i = 0; i < ENV_SKY_MAX_LAYERS; ++i) {
        old[i] = clouds->models[i];
        clouds->models[i] = nullptr;
        clouds->usesMask[i] = false;
    }
    for (uint32_t i = 0; i < clouds->layers.Count(); ++i) {
        const EnvCloudSettings& s = LayerRecord(clouds, clouds->layers[i].key).settings.clouds;
        if (!s.texture)
            continue;
        const HGrTexture texture = GrTextureCreateFromFile(s.texture, 0);
        const HGrTexture mask = FindMask(clouds, s.height);
        // The masked material is tried first. Without a mask, or if the device rejects that
        // material, the plain one is used; if that is rejected too, the layer keeps a null model
        // and is not drawn.
        HGrMaterial material = mask ? Validated(MaskedMaterial(texture, mask)) : nullptr;
        const bool masked = material != nullptr;
        if (!material)
            material = Validated(PlainMaterial(texture));
        // Only the local reference to the texture is dropped. The mask is not closed here, because
        // it belongs to the masks array.
        HandleCloseSafe((HHandle)texture);
        if (!material)
            continue;
        const HHandle geometry = (HHandle)clouds->dome;
        clouds->models[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        HandleCloseSafe((HHandle)material);
        GrModelSetLayer(clouds->models[i], CLOUD_LAYER);
        clouds->usesMask[i] = masked;
    }
    for (HGrModel model : old)
        HandleCloseSafe((HHandle)model);
}

void ScaleAbout(float sx, float sy, float px, float py) {
    // The coordinates are two-dimensional: z keeps its unit scale, which
    // the transform stack needs to stay invertible.
    const float scale[3] = {sx, sy, 1.0f};
    const float point[3] = {px, py, 0.0f};
    // Starting from identity means each call replaces the previous texture transform instead of
    // adding to it, so the cloud and mask transforms in EnvCloudsRender stay independent.
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, scale, point);
}

} // namespace

uint8_t EnvCloudsRingAlpha(uint32_t ring) {
    ASSERT(ring < ENV_CLOUD_RINGS);
    const float f = (float)ring / 6.0f;
    return (uint8_t)((1.0f - f * f) * 255.0f);
}

// Fades a layer out as the eye nears its height, so that passing through the flat disc shows no
// hard edge. At half the fade distance, with opacity 1 and weight 0.6, the result is 0.25 * 0.6 *
// 255, cut to 38. Opacity times weight must stay within 0 to 1, as the caller shifts the result
// into the top byte of a colour.
uint32_t EnvCloudsLayerAlpha(float eyeHeight, float height, float opacity, float weight) {
    const float near = std::min(std::fabs(eyeHeight - height) / ENV_CLOUD_FADE_DISTANCE, 1.0f);
    return (uint32_t)(near * near * opacity * weight * 255.0f);
}

// Takes the ground elevation a, positive upwards. With height 1000 and band 0.125, b is 250:
// ground up to 750 gives 255, 875 gives 127, and 1000 or more gives 0. The test for r above 1
// keeps a negative value out of the unsigned cast. If b is 0, ground at or below the height
// returns early, so 0 is never divided by 0.
uint32_t EnvCloudsMaskAlpha(float a, float height, float band) {
    const float b = 2.0f * band * height;
    if (a <= height - b)
        return 255;
    const float r = (a - (height - b)) / b;
    return r > 1.0f ? 0 : (uint32_t)((1.0f - r) * 255.0f);
}

uint32_t EnvCloudsMaskSide(uint32_t vertices) {
    return NextPowerOfTwo(vertices) / 2;
}

// The rectangle is copied, but the environment is kept by pointer and read at each record lookup,
// so it must outlive the clouds. The dirty signature makes the first update build the models.
void EnvCloudsConstruct(EnvClouds* clouds, const MapEnvironment* environment, const float rect[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        clouds->rect[i] = rect[i];
    clouds->signature = ENV_SKY_SIGNATURE_DIRTY;
    clouds->environment = environment;
    clouds->scroll[0] = clouds->scroll[1] = 0.0f;
    clouds->layers.Clear();
}

// Handles are set to null once closed, so none is left behind to be closed a second time.
void EnvCloudsDestroy(EnvClouds* clouds) {
    HandleCloseSafe((HHandle)clouds->dome);
    clouds->dome = nullptr;
    for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i) {
        HandleCloseSafe((HHandle)clouds->masks[i]);
        clouds->masks[i] = nullptr;
    }
    clouds->maskCount = 0;
    for (HGrModel& model : clouds->models) {
        HandleCloseSafe((HHandle)model);
        model = nullptr;
    }
    clouds->layers.Clear();
}

// Needs the environment's records in place, since it walks them all. The global record goes first,
// so its band wins for a shared height and it gets a slot before the limit is reached.
void EnvCloudsBuildMasks(EnvClouds* clouds, const CTerrain* terrain) {
    ASSERT(terrain);
    for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i) {
        HandleCloseSafe((HHandle)clouds->masks[i]);
        clouds->masks[i] = nullptr;
        clouds->keys[i] = 0.0f;
    }
    clouds->maskCount = 0;
    RegisterMask(clouds, EnvGetGlobalRecord(clouds->environment), terrain);
    for (uint32_t i = 0; i < EnvGetRecordCount(clouds->environment); ++i)
        RegisterMask(clouds, EnvGetRecord(clouds->environment, i), terrain);
    // The present models still use the old masks, so the next update has to rebuild them.
    clouds->signature = ENV_SKY_SIGNATURE_DIRTY;
}

void EnvCloudsInvalidate(EnvClouds* clouds) {
    clouds->signature = ENV_SKY_SIGNATURE_DIRTY;
}

// Keeps one entry per key: adding key 0 with 0.25 twice leaves a single layer of weight 0.5.
// Otherwise the same clouds would take up two of the few model slots.
void EnvCloudsAddLayer(EnvClouds* clouds, int32_t key, float weight) {
    for (EnvSkyLayer& layer : clouds->layers) {
        if (layer.key == key) {
            layer.weight += weight;
            return;
        }
    }
    clouds->layers.Add({key, weight});
}

// The caller passes the sum of the weights, which must not be zero.
void EnvCloudsNormalize(EnvClouds* clouds, float total) {
    for (EnvSkyLayer& layer : clouds->layers)
        layer.weight /= total;
}

void EnvCloudsUpdate(EnvClouds* clouds, float elapsed, const float wind[3]) {
    // Trimming comes before the signature, so that the signature describes the same list the
    // models are built from.
    EnvSkyTrimLayers(&clouds->layers);
    const uint32_t signature = EnvSkySignature(clouds->layers);
    if (signature != clouds->signature) {
        clouds->signature = signature;
        RebuildModels(clouds);
    }
    // All layers share one scroll offset, moved at the weighted mean of their speeds when the
    // weights sum to 1. Speeds 2 and 4 at weights 0.5 and 0.5 give 3. The offset is accumulated,
    // so a change of speed or layers never makes the clouds jump.
    float speed = 0.0f;
    for (const EnvSkyLayer& layer : clouds->layers)
        speed += layer.weight * LayerRecord(clouds, layer.key).settings.clouds.scrollSpeed;
    clouds->scroll[0] += speed * elapsed * wind[0] * WIND_SCROLL;
    clouds->scroll[1] += speed * elapsed * wind[1] * WIND_SCROLL;
}

// Expects EnvCloudsUpdate to have run for the current list, since layer i is drawn with models[i].
// The models added to the list remain owned by the clouds.
void EnvCloudsRender(EnvClouds* clouds, const Coord3f& eye, TArray<HGrModel>* models) {
    const uint32_t count = std::min(clouds->layers.Count(), ENV_SKY_MAX_LAYERS);
    for (uint32_t i = 0; i < count; ++i) {
        const HGrModel model = clouds->models[i];
        const EnvCloudSettings& s = LayerRecord(clouds, clouds->layers[i].key).settings.clouds;
        if (!s.texture || !model)
            continue;
        const float scale = s.textureScale;
        // The eye's position is added to the scroll so that the texture shifts as the camera
        // moves. Both are multiplied by the layer's scale below, which keeps the shift in step
        // with the tiling.
        const float u = clouds->scroll[0] + eye.x / ENV_CLOUD_DISC_DIAMETER;
        const float v = clouds->scroll[1] + eye.y / ENV_CLOUD_DISC_DIAMETER;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        ScaleAbout(scale, scale, u * scale, v * scale);
        GrModelSetTexTransform(model, 0);
        if (clouds->usesMask[i]) {
            // The mask stays fixed to the terrain under the moving disc.
            const float* const rect = clouds->rect;
            const float width = rect[2] - rect[0], height = rect[3] - rect[1];
            // The point is the eye's place within the map rectangle, from 0 to 1: for edges 0 and
            // 24576, an eye at 12288 gives 0.5. The y axis is flipped in both the scale and the
            // point, so an eye at rect[1] gives 1.
            ScaleAbout(ENV_CLOUD_DISC_DIAMETER / width, -ENV_CLOUD_DISC_DIAMETER / height,
                       (eye.x - rect[0]) / width, 1.0f - (eye.y - rect[1]) / height);
            GrModelSetTexTransform(model, 1);
        }
        // Popped before the alpha test, so the texture stack is balanced on the early return as
        // well.
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        const uint32_t alpha = EnvCloudsLayerAlpha(-eye.z, s.height, s.opacity, clouds->layers[i].weight);
        if (!alpha)
            return;
        const uint32_t color = alpha << 24 | 0xFFFFFFu;
        GrModelSetSubmodelColor(model, 0, &color);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        // The layer's height is positive upwards while z grows downwards, hence the minus sign.
        const float offset[3] = {0.0f, 0.0f, -s.height};
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(model);
    }
}
