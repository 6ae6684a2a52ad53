// The frame's blend of the environments around the look-at point, and
// where it goes: the device's fog, the post-processing, the models' wind,
// the lights and the water.

#include "engine/map/environment/envint.h"

#include "engine/map/environment/envfireworks.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"
#include "engine/services/postproc.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The grid's cells are at least a terrain chunk of 16 tiles on a side, and
// a map has at most this many on a side.
constexpr float GRID_CELL_MIN = 1024.0f;
constexpr uint32_t GRID_DIM_MAX = 64;
// A query covers a square of this side, growing from the point towards larger x and y, so a point
// just short of a cell border sees the next cell too.
constexpr float QUERY_SIZE = 16.0f;
constexpr float WATER_RADIUS = 33941.0f;

// Shared by all environments and advanced by UpdateWind alone, so it stands still in frames that
// skip the wind.
float s_windClock;

// Values off the map land in the border cells, for records and queries alike, so the two still
// meet there. With origin -4096, cells of 1024 and 8 cells, 100 falls in cell 4 and 9000 is held
// to cell 7.
uint32_t CellOf(const EnvGrid& grid, uint32_t axis, float value) {
    const float cell = std::floor((value - grid.origin[axis]) / grid.cellUnits);
    // Written so that no number lands in the first cell as well.
    if (!(cell > 0.0f))
        return 0;
    // The bound is tested as a float because converting an out-of-range float to an integer is
    // undefined.
    return cell >= (float)grid.dims[axis] ? grid.dims[axis] - 1 : (uint32_t)cell;
}

// The squared distance from p to the segment a-b.
float SegmentDistanceSq(const Coord2f& p, const Coord2f& a, const Coord2f& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    // t is the foot of the perpendicular along the segment, held to its ends. For a (0,0), b
    // (10,0) and p (13,4) it is 1.3, cut to 1, and the result is 9 + 16 = 25. A segment of no
    // length measures to a.
    float t = lengthSq > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The winding number of the closed polygon around p.
bool PolygonContains(const TArray<Coord2f>& points, const Coord2f& p) {
    int32_t winding = 0;
    const uint32_t count = points.Count();
    for (uint32_t i = 0; i < count; ++i) {
        const Coord2f& a = points[i];
        const Coord2f& b = points[(i + 1) % count];
        // Positive when p lies to the left of the direction from a to b, with y pointing up.
        const float side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // An edge counts its lower end and not its upper one, so a corner level with p is not
        // counted twice where two rising edges meet. Level edges count for nothing.
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0.0f)
                ++winding;
        } else if (b.y <= p.y && side < 0.0f) {
            --winding;
        }
    }
    // Any non-zero count is inside, so the points may run in either direction.
    return winding != 0;
}

// Rounds to the nearest whole number. From 255.5 on the result would be 256, which a byte cannot
// hold.
uint8_t RoundChannel(float value) {
    ASSERTMSG(value < 255.5f, "color < 255.5");
    return (uint8_t)(value + 0.5f);
}

// The blended values: post-processing (3 and a colour), fog (colour and
// 4), light (two colours and intensities), sky (6), water (parameters 2
// to 10 and two colours), wind (4).
enum : uint32_t {
    POST_BLOOM,
    POST_SECOND,
    POST_STRENGTH,
    // A colour fills one slot per channel, so the next name must step over them: POST_COLOR is 3
    // and FOG_COLOR is 6. Accumulate and TakeBlend must use the same slots.
    POST_COLOR,
    FOG_COLOR = POST_COLOR + 3,
    FOG_START = FOG_COLOR + 3,
    FOG_END,
    FOG_LOW,
    FOG_HIGH,
    LIGHT_BACK,
    LIGHT_BACK_INTENSITY = LIGHT_BACK + 3,
    LIGHT_COLOR,
    LIGHT_INTENSITY = LIGHT_COLOR + 3,
    SKY_DOME,
    SKY_HAZE_BIAS,
    SKY_HAZE_EXTENT,
    SKY_SPEED1,
    SKY_SPEED2,
    SKY_SUN_SIZE,
    // Nine slots for params[1] to params[9]. The water level, params[0], has no slot, which is why
    // both loops over the parameters subtract one.
    WATER_PARAM,
    WATER_COLOR1 = WATER_PARAM + ENV_WATER_PARAMS - 1,
    WATER_COLOR2 = WATER_COLOR1 + 4,
    WIND = WATER_COLOR2 + 4,
    BLEND_VALUES = WIND + 4,
};

void AddColor(float* acc, float w, const uint8_t* color, uint32_t channels) {
    // Channels add up as floats and are rounded once in TakeBlend, so no rounding error builds up
    // from record to record.
    for (uint32_t c = 0; c < channels; ++c)
        acc[c] += w * (float)color[c];
}

// Adds w times the groups of s that the flags name, the global ones
// otherwise.
void Accumulate(float acc[BLEND_VALUES], float w, const EnvSettings& own, uint32_t overrides,
                const EnvSettings& global) {
    // A group the record does not override still adds the global values at the record's weight,
    // which keeps the weight total equal for all groups. At w 0.5, with own bloom 3 and global 1,
    // the sum grows by 1.5 with the flag and by 0.5 without.
    const EnvSettings& p = overrides & ENV_OVERRIDE_POSTPROCESS ? own : global;
    acc[POST_BLOOM] += w * p.postProcess.bloom;
    acc[POST_SECOND] += w * p.postProcess.tintSecond;
    acc[POST_STRENGTH] += w * p.postProcess.tintStrength;
    AddColor(acc + POST_COLOR, w, p.postProcess.tintColor, 3);
    const EnvSettings& f = overrides & ENV_OVERRIDE_FOG ? own : global;
    AddColor(acc + FOG_COLOR, w, f.fog.color, 3);
    acc[FOG_START] += w * f.fog.start;
    acc[FOG_END] += w * f.fog.end;
    acc[FOG_LOW] += w * f.fog.heightLow;
    acc[FOG_HIGH] += w * f.fog.heightHigh;
    const EnvSettings& l = overrides & ENV_OVERRIDE_LIGHT ? own : global;
    AddColor(acc + LIGHT_BACK, w, l.light.backColor, 3);
    acc[LIGHT_BACK_INTENSITY] += w * l.light.backIntensity;
    AddColor(acc + LIGHT_COLOR, w, l.light.lightColor, 3);
    acc[LIGHT_INTENSITY] += w * l.light.lightIntensity;
    const EnvSettings& k = overrides & ENV_OVERRIDE_SKY ? own : global;
    acc[SKY_DOME] += w * k.sky.domeSize;
    acc[SKY_HAZE_BIAS] += w * k.sky.hazeBias;
    acc[SKY_HAZE_EXTENT] += w * k.sky.hazeExtent;
    acc[SKY_SPEED1] += w * k.sky.cloudSpeed1;
    acc[SKY_SPEED2] += w * k.sky.cloudSpeed2;
    acc[SKY_SUN_SIZE] += w * k.sky.sunSize;
    const EnvSettings& a = overrides & ENV_OVERRIDE_WATER ? own : global;
    for (uint32_t i = 1; i < ENV_WATER_PARAMS; ++i)
        acc[WATER_PARAM + i - 1] += w * a.water.params[i];
    AddColor(acc + WATER_COLOR1, w, a.water.color1, 4);
    AddColor(acc + WATER_COLOR2, w, a.water.color2, 4);
    const EnvSettings& d = overrides & ENV_OVERRIDE_WIND ? own : global;
    acc[WIND] += w * d.wind.azimuth;
    acc[WIND + 1] += w * d.wind.elevation;
    acc[WIND + 2] += w * d.wind.gustiness;
    acc[WIND + 3] += w * d.wind.speed;
}

void RoundColor(const float* acc, uint8_t* out, uint32_t channels) {
    for (uint32_t c = 0; c < channels; ++c)
        out[c] = RoundChannel(acc[c]);
}

// Expects sums already divided by the total weight, and an s already filled: the clouds, label,
// sun angle, water level, mode, flags and textures are left as they are.
void TakeBlend(const float acc[BLEND_VALUES], EnvSettings* s) {
    s->postProcess.bloom = acc[POST_BLOOM];
    s->postProcess.tintSecond = acc[POST_SECOND];
    s->postProcess.tintStrength = acc[POST_STRENGTH];
    RoundColor(acc + POST_COLOR, s->postProcess.tintColor, 3);
    RoundColor(acc + FOG_COLOR, s->fog.color, 3);
    s->fog.start = acc[FOG_START];
    s->fog.end = acc[FOG_END];
    s->fog.heightLow = acc[FOG_LOW];
    s->fog.heightHigh = acc[FOG_HIGH];
    RoundColor(acc + LIGHT_BACK, s->light.backColor, 3);
    s->light.backIntensity = acc[LIGHT_BACK_INTENSITY];
    RoundColor(acc + LIGHT_COLOR, s->light.lightColor, 3);
    s->light.lightIntensity = acc[LIGHT_INTENSITY];
    s->sky.domeSize = acc[SKY_DOME];
    s->sky.hazeBias = acc[SKY_HAZE_BIAS];
    s->sky.hazeExtent = acc[SKY_HAZE_EXTENT];
    s->sky.cloudSpeed1 = acc[SKY_SPEED1];
    s->sky.cloudSpeed2 = acc[SKY_SPEED2];
    s->sky.sunSize = acc[SKY_SUN_SIZE];
    for (uint32_t i = 1; i < ENV_WATER_PARAMS; ++i)
        s->water.params[i] = acc[WATER_PARAM + i - 1];
    RoundColor(acc + WATER_COLOR1, s->water.color1, 4);
    RoundColor(acc + WATER_COLOR2, s->water.color2, 4);
    s->wind.azimuth = acc[WIND];
    s->wind.elevation = acc[WIND + 1];
    s->wind.gustiness = acc[WIND + 2];
    s->wind.speed = acc[WIND + 3];
}

Coord3f Normalise(const Coord3f& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero or NaN length gives the zero vector instead of a division by it.
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

void UpdateWind(MapEnvironment* environment, float elapsed, const EnvWindSettings& wind) {
    s_windClock += elapsed;
    const float t = s_windClock;
    // Two sines of different rates turn the gust's heading in the horizontal plane. The phase in
    // the second keeps both from being zero at the start: at t = 0 the gust is (0, 1, 0).
    const Coord3f gust = Normalise({std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0.0f});
    const Coord3f base = {std::cos(wind.azimuth) * std::cos(wind.elevation),
                          std::sin(wind.azimuth) * std::cos(wind.elevation), std::sin(wind.elevation)};
    // The steady direction is stored without the gust, so the clouds and the water do not jitter
    // with it.
    environment->baseWind[0] = base.x;
    environment->baseWind[1] = base.y;
    environment->baseWind[2] = base.z;
    // Gustiness 0 leaves the base direction and 1 the gust alone. Mixing shortens the vector, so
    // it is brought back to unit length and speed alone sets the strength.
    const Coord3f mixed =
        Normalise({base.x + (gust.x - base.x) * wind.gustiness, base.y + (gust.y - base.y) * wind.gustiness,
                   base.z + (gust.z - base.z) * wind.gustiness});
    const Coord3f vector = {mixed.x * wind.speed, mixed.y * wind.speed, mixed.z * wind.speed};
    ModelSetWind(&vector);
}

uint32_t ColorWord(const uint8_t bytes[4]) {
    // The first byte goes lowest: blue, green, red, alpha of 0x10, 0x20, 0x30, 0xFF give
    // 0xFF302010.
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

void UpdateWater(MapEnvironment* environment, MapWater* water, float elapsed, const Coord3f& lookAt,
                 const EnvSettings& current) {
    // The water takes the horizontal part of the wind, rescaled to unit length so that a steep
    // elevation does not weaken it.
    float wx = environment->baseWind[0], wy = environment->baseWind[1];
    const float length = std::sqrt(wx * wx + wy * wy);
    if (length > 0.0f) {
        wx /= length;
        wy /= length;
    }
    const EnvWaterSettings& w = current.water;
    // Names are compared as pointers with those of the last frame, so this has to run before
    // EnvUpdate overwrites applied. No texture is passed on as an empty name.
    if (w.patternTexture != environment->applied.water.patternTexture)
        WaterSetPatternTexture(water, w.patternTexture ? w.patternTexture : u"");
    if (w.perturbTexture != environment->applied.water.perturbTexture)
        WaterSetPerturbationTexture(water, w.perturbTexture ? w.perturbTexture : u"");
    WaterParams params;
    params.level = w.params[0];
    params.radius = WATER_RADIUS;
    params.waveAmplitude = w.params[1];
    params.noiseScale = w.params[2];
    params.noiseScale2 = w.params[3];
    params.noiseSpeed = w.params[4];
    params.patternScale = w.params[5];
    params.patternSpeed = w.params[6];
    params.fresnel = w.params[7];
    params.specular = w.params[8];
    params.reflectionScale = w.params[9];
    params.windX = wx;
    params.windY = wy;
    params.color1 = ColorWord(w.color1);
    params.color2 = ColorWord(w.color2);
    uint8_t sun[3];
    // Colour times intensity must stay below 255.5, as RoundChannel asserts: 200 at 1.2 gives 240.
    for (uint32_t c = 0; c < 3; ++c)
        sun[c] = RoundChannel((float)current.light.lightColor[c] * current.light.lightIntensity);
    WaterUpdate(water, elapsed, lookAt, environment->lights.sunDir, sun, params,
                &environment->waterReflection);
}

} // namespace

bool EnvRecordWeight(const EnvRecord& record, float x, float y, float* weight) {
    // A false return leaves the weight unwritten, so callers must test the result before reading
    // it.
    if (!record.polygon.Count()) {
        const float dx = x - record.centerX, dy = y - record.centerY;
        const float d = dx * dx + dy * dy;
        if (d > record.outerSq)
            return false;
        // With radii 500 and 1000 the squares are 250000 and 1000000; at distance 800 the weight
        // is (1000000 - 640000) / 750000 = 0.48.
        if (d < record.innerSq)
            *weight = 1.0f;
        else if (record.outerSq > record.innerSq)
            *weight = (record.outerSq - d) / (record.outerSq - record.innerSq);
        else
            // Equal radii: the one distance left lies on the outer circle.
            *weight = 0.0f;
        return true;
    }
    const Coord2f p = {x, y};
    if (!PolygonContains(record.polygon, p))
        return false;
    // For a polygon innerSq is the squared width of the fade band. Zero means no fade, and leaving
    // here also avoids dividing by it below.
    if (record.innerSq == 0.0f) {
        *weight = 1.0f;
        return true;
    }
    const uint32_t count = record.polygon.Count();
    // Starts with the closing edge from the last point to the first, which the loop does not
    // visit.
    float nearest = SegmentDistanceSq(p, record.polygon[count - 1], record.polygon[0]);
    for (uint32_t i = 0; i + 1 < count; ++i)
        nearest = std::fmin(nearest, SegmentDistanceSq(p, record.polygon[i], record.polygon[i + 1]));
    // With a band of 100, a point 50 from the nearest edge gets 2500 / 10000 = 0.25.
    const float w = nearest / record.innerSq;
    *weight = w < 1.0f ? w : 1.0f;
    return true;
}

void IEnvGridBuild(EnvGrid* grid, const float rect[4], const TArray<EnvRecord*>& records) {
    // Frees an earlier grid first, so the structure must be zeroed or already built when it comes
    // in.
    IEnvGridFree(grid);
    grid->origin[0] = rect[0];
    grid->origin[1] = rect[1];
    const float width = std::fmax(rect[2] - rect[0], rect[3] - rect[1]);
    // The longer side sets the size of the square cells: 98304 units give 1536 per cell, while
    // 32768 would give 512 and is raised to 1024, for 32 cells.
    grid->cellUnits = std::fmax(GRID_CELL_MIN, width / (float)GRID_DIM_MAX);
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const float extent = rect[axis + 2] - rect[axis];
        const float cells = std::ceil(extent / grid->cellUnits);
        // An empty or reversed extent still gets one cell, so CellOf has a last cell to clamp to.
        grid->dims[axis] = cells >= 1.0f ? (uint32_t)std::fmin(cells, (float)GRID_DIM_MAX) : 1;
    }
    const uint32_t count = grid->dims[0] * grid->dims[1];
    grid->cells = (TArray<uint32_t>*)MEM_ALLOC_ZERO(count * sizeof(TArray<uint32_t>));
    for (uint32_t i = 0; i < count; ++i)
        new (&grid->cells[i]) TArray<uint32_t>();
    for (uint32_t index = 0; index < records.Count(); ++index) {
        const EnvRecord& record = *records[index];
        // Polygons are entered by centre and outer radius as well, so that circle must enclose the
        // polygon for queries to find it throughout.
        const float radius = std::sqrt(record.outerSq);
        const uint32_t x0 = CellOf(*grid, 0, record.centerX - radius);
        const uint32_t x1 = CellOf(*grid, 0, record.centerX + radius);
        const uint32_t y0 = CellOf(*grid, 1, record.centerY - radius);
        const uint32_t y1 = CellOf(*grid, 1, record.centerY + radius);
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                grid->cells[y * grid->dims[0] + x].Add(index);
    }
}

void IEnvGridQuery(EnvGrid* grid, const TArray<EnvRecord*>& records, float x, float y,
                   TArray<uint32_t>* out) {
    // The result is a list of candidates from nearby cells; the caller still has to test each with
    // EnvRecordWeight.
    out->Clear();
    if (!grid->cells)
        return;
    // Records begin with stamp 0 and the first query uses 1, so none looks visited beforehand.
    ++grid->stamp;
    const uint32_t x0 = CellOf(*grid, 0, x), x1 = CellOf(*grid, 0, x + QUERY_SIZE);
    const uint32_t y0 = CellOf(*grid, 1, y), y1 = CellOf(*grid, 1, y + QUERY_SIZE);
    for (uint32_t cy = y0; cy <= y1; ++cy) {
        for (uint32_t cx = x0; cx <= x1; ++cx) {
            for (const uint32_t index : grid->cells[cy * grid->dims[0] + cx]) {
                EnvRecord* const record = records[index];
                // A record that spans several cells is met once per cell; the stamp lets it
                // through the first time, or its weight would be added twice.
                if (record->queryStamp == grid->stamp)
                    continue;
                record->queryStamp = grid->stamp;
                out->Add(index);
            }
        }
    }
}

void IEnvGridFree(EnvGrid* grid) {
    // The reset below leaves the cells null, so freeing twice does nothing the second time.
    if (grid->cells) {
        for (uint32_t i = 0; i < grid->dims[0] * grid->dims[1]; ++i)
            grid->cells[i].~TArray<uint32_t>();
        MemFree(grid->cells);
    }
    *grid = {};
}

void EnvUpdate(MapEnvironment* environment, MapWater* water, float elapsed, const Coord3f& lookAt,
               const Coord3f& viewDir) {
    ASSERTMSG(environment, "environment");
    // Runs before the blend, so whatever the show changes in the global record counts in this
    // frame.
    if (environment->fireworks)
        EnvFireworksUpdate(environment->fireworks, elapsed, lookAt, viewDir);
    const EnvRecord& global = environment->global;
    const EnvRecord* clouds = &global;
    const EnvRecord* sky = &global;
    const EnvRecord* waterRecord = &global;
    // Below any weight, so a record met exactly on its outer circle, at weight 0, still wins over
    // the global one.
    float cloudsBest = -1.0f, skyBest = -1.0f, waterBest = -1.0f;
    float acc[BLEND_VALUES] = {};
    float total = 0.0f;
    EnvSky* const skyLayers = &environment->sky;
    EnvClouds* const cloudLayers = &environment->clouds;
    skyLayers->m_selectArray.Clear();
    cloudLayers->layers.Clear();

    IEnvGridQuery(&environment->grid, environment->records, lookAt.x, lookAt.y, &environment->found);
    for (const uint32_t index : environment->found) {
        const EnvRecord& record = *environment->records[index];
        float w;
        if (!EnvRecordWeight(record, lookAt.x, lookAt.y, &w))
            continue;
        if (record.tag && (record.tag->flags & ENV_TAG_INACTIVE))
            continue;
        // The comparison is strict: of two equal weights the one found first stays.
        if (w > cloudsBest && (record.overrides & ENV_OVERRIDE_CLOUDS)) {
            cloudsBest = w;
            clouds = &record;
        }
        if (w > skyBest && (record.overrides & ENV_OVERRIDE_SKY)) {
            skyBest = w;
            sky = &record;
        }
        if (w > waterBest && (record.overrides & ENV_OVERRIDE_WATER)) {
            waterBest = w;
            waterRecord = &record;
        }
        // Index -1 stands for the global environment. A record without the override still adds its
        // weight, so the layers' weights match the total.
        EnvCloudsAddLayer(cloudLayers, record.overrides & ENV_OVERRIDE_CLOUDS ? (int32_t)index : -1, w);
        EnvSkyAddLayer(skyLayers, record.overrides & ENV_OVERRIDE_SKY ? (int32_t)index : -1, w);
        Accumulate(acc, w, record.settings, record.overrides, global.settings);
        total += w;
    }
    float sum = total;
    // The global record fills what the local ones leave: weights 0.3 and 0.2 leave it 0.5. At 0.9
    // and 0.6 it gets no share of its own, and dividing by 1.5 makes them 0.6 and 0.4.
    if (total < 1.0f) {
        Accumulate(acc, 1.0f - total, global.settings, ENV_OVERRIDE_ALL, global.settings);
        sum += 1.0f - total;
        EnvCloudsAddLayer(cloudLayers, -1, 1.0f - total);
        EnvSkyAddLayer(skyLayers, -1, 1.0f - total);
    } else {
        EnvCloudsNormalize(cloudLayers, total);
        EnvSkyNormalize(skyLayers, total);
    }
    // The sum is at least 1 apart from rounding, so the division is sound even when no record was
    // found.
    for (float& value : acc)
        value /= sum;

    EnvSettings current = global.settings;
    // Clouds are not mixed here: the strongest record's group is taken whole, and the cross-fade
    // is left to the layer weights.
    current.clouds = clouds->settings.clouds;
    TakeBlend(acc, &current);
    current.sky.sunTexture = sky->settings.sky.sunTexture;
    const EnvWaterSettings& chosen = waterRecord->settings.water;
    current.water.mode = chosen.mode;
    current.water.flags = chosen.flags;
    current.water.params[0] = chosen.params[0];
    // A record that names no texture keeps the global one, though its mode, flags and level apply.
    if (chosen.patternTexture)
        current.water.patternTexture = chosen.patternTexture;
    if (chosen.perturbTexture)
        current.water.perturbTexture = chosen.perturbTexture;

    PostProcSetBloom(current.postProcess.bloom, 0);
    PostProcSetEnvironmentTint(current.postProcess.tintStrength, current.postProcess.tintColor,
                               current.postProcess.tintSecond);
    PostProcUpdate(elapsed);

    const EnvFogSettings& fog = current.fog;
    // Refers into applied, which still holds the last frame here, so applied may not be assigned
    // until these comparisons are done.
    const EnvFogSettings& was = environment->applied.fog;
    const float fogScale = IEnvGetFogScale();
    if (fogScale != environment->appliedFogScale || memcmp(fog.color, was.color, 3) ||
        fog.start != was.start || fog.end != was.end)
        IEnvSetDeviceFog(fog, fogScale);
    if (fog.heightLow != was.heightLow || fog.heightHigh != was.heightHigh)
        IEnvSetDeviceFogHeight(fog);

    // Gusts change with time and need a call per frame; a steady wind is sent when its settings
    // change. The group is four floats without padding, so comparing bytes is enough.
    if (current.wind.gustiness > 0.0f ||
        memcmp(&current.wind, &environment->applied.wind, sizeof(current.wind)))
        UpdateWind(environment, elapsed, current.wind);

    // Only an environment on the device has layer models and domes to
    // show.
    if (environment->live) {
        EnvCloudsUpdate(cloudLayers, elapsed, environment->baseWind);
        // Gets the last frame's light beside the new one, and comes before UpdateWater, which
        // reads the sun direction from these lights.
        IEnvLightsUpdate(&environment->lights, viewDir, environment->applied.light, current.light);
        EnvSkyUpdate(skyLayers, elapsed, environment, current);
    }
    if (water)
        UpdateWater(environment, water, elapsed, lookAt, current);

    // Last on purpose: the fog, wind, light and water steps above all compare with or read the
    // previous values.
    environment->applied = current;
    environment->appliedFogScale = fogScale;
}
