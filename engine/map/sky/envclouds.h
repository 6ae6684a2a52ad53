// The environment's cloud layers: flat textured discs at a fixed height
// that the camera flies under, over or through, drifting with the wind.
// Each record's clouds group describes one layer; where environments meet
// the two heaviest layers are drawn with their weights. A layer with a mask
// band gets a mask built from the terrain at load, hiding it where the
// ground rises into it; up to five cloud heights have masks.
//
// Cloud disc geometry: a centre vertex, then 7 rings of 24 vertices at
// radius f x 28072 (f = r / 6) with alpha (1 - f^2) x 255, truncated, on
// white: transparent at the rim. One texture repeat spans its diameter of
// 56144 units.
#pragma once

#include "engine/map/sky/envsky.h"

#include "engine/gr/grgeoset.h"

struct CTerrain;

constexpr uint32_t ENV_CLOUD_MASKS = 5;
constexpr uint32_t ENV_CLOUD_RINGS = 7;
constexpr uint32_t ENV_CLOUD_RING_VERTICES = 24;
constexpr float ENV_CLOUD_DISC_DIAMETER = 56144.0f;
// The distance above and below a layer over which it fades in.
constexpr float ENV_CLOUD_FADE_DISTANCE = 500.0f;

struct EnvClouds {
    HGrTexture masks[ENV_CLOUD_MASKS] = {};
    float keys[ENV_CLOUD_MASKS] = {};
    uint32_t maskCount = 0; // slots filled, in order
    uint32_t signature = ENV_SKY_SIGNATURE_DIRTY;
    float scroll[2] = {};
    const MapEnvironment* environment = nullptr;
    float rect[4] = {}; // the map's, which the masks cover
    HGrGeoset dome = nullptr;
    HGrModel models[ENV_SKY_MAX_LAYERS] = {};
    TArray<EnvSkyLayer> layers = TArray<EnvSkyLayer>(32);
    bool usesMask[ENV_SKY_MAX_LAYERS] = {};
};

void EnvCloudsConstruct(EnvClouds* clouds, const MapEnvironment* environment, const float rect[4]);
void EnvCloudsDestroy(EnvClouds* clouds);
// Once per map load: a mask per cloud height of the records with a mask
// band; the layer models are built anew at the next update.
void EnvCloudsBuildMasks(EnvClouds* clouds, const CTerrain* terrain);
void EnvCloudsInvalidate(EnvClouds* clouds);
void EnvCloudsAddLayer(EnvClouds* clouds, int32_t key, float weight);
void EnvCloudsNormalize(EnvClouds* clouds, float total);
// After the environment filled and normalised the list; wind is the base
// wind direction.
void EnvCloudsUpdate(EnvClouds* clouds, float elapsed, const float wind[3]);
void EnvCloudsRender(EnvClouds* clouds, const Coord3f& eye, TArray<HGrModel>* models);

// The alpha of a ring of the disc, 0 to 6.
uint8_t EnvCloudsRingAlpha(uint32_t ring);
// A layer's alpha byte for an eye at height eyeHeight (up positive).
uint32_t EnvCloudsLayerAlpha(float eyeHeight, float height, float opacity, float weight);
// A mask texel's alpha over ground at height a (up positive) for a layer
// at height A with mask band m.
uint32_t EnvCloudsMaskAlpha(float a, float height, float band);
// The side of a mask for n vertices: the power of two at or above n, halved.
uint32_t EnvCloudsMaskSide(uint32_t vertices);
