// Environment cube maps. A sample's header and image must lie inside the
// sample chunk as the bytes give it; anything short or out of order refuses
// the whole block, so a map never keeps half of one.

#include "engine/map/cubemap/cubemap.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/map/services/mapchunk.h"

#include <new>

namespace {

// Reads cube-map samples from a map block, turns each image into a cube texture, and answers which
// texture belongs to a position or to a character model. Structural errors and bad images are
// treated differently: the first refuse the block, the second cost only that sample its picture.
// The record owns the textures of its samples and the grey default, and CubeMapDestroy closes
// them, also when a load fails halfway. CubeMapGetNearest lends a handle, while CubeMapGetByKind
// gives the caller one to close.
constexpr uint32_t HEADER_BYTES = 8;
// Data size 4, position 3 x 4, flags 4.
constexpr uint32_t SAMPLE_HEADER_BYTES = 20;
constexpr uint32_t TAG_SAMPLES = 0;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GREY = 0xFF808080;

bool IReadTag(CByteReader* reader, uint32_t tag) {
    return MapChunkRead(MAP_STAGE_STRIP, reader, tag, nullptr);
}

bool IPowerOfTwo(uint32_t value) {
    // Zero needs its own test, as the mask alone would let it through. For 8, 8 & 7 is 0; for 6, 6
    // & 5 is 4.
    return value && !(value & (value - 1));
}

// A cube texture holds faces of at least 4 x 4, a power of two a side, in
// a format without a palette, and completes a short chain of levels with
// the format's mip kernel; a file may decode to anything.
bool IUsable(uint32_t format, const Coord2u& dims, uint32_t levels) {
    // The range test comes first, so ImgFmtClassify is asked only about formats below GR_FORMATS.
    if (format >= GR_FORMATS || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return false;
    if (!(dims.x >= 4 && dims.y >= 4 && IPowerOfTwo(dims.x) && IPowerOfTwo(dims.y) && levels))
        return false;
    return levels >= ImgCalcLevelCount(dims) || ImgMipFind(format);
}

HGrTextureCube IDecodeTexture(uint32_t bytes, const uint8_t* data) {
    // Starts null because the failure path passes it to GrImageFree even when the decoder has set
    // nothing.
    void*** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
    // IUsable runs only after a successful decode, when the values are filled in. The texture
    // takes over the bits, so they are freed below only when none was created.
    if (GrImageDecodeCube(bytes, data, &bits, &format, &dims, &levels) && IUsable(format, dims, levels))
        return GrTextureCubeCreate(bits, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
    GrImageFree((void**)bits);
    LogPrint(2, u"Failed to load cubeMap sample cube texture data.");
    return GrBuildColorCubeTexture(&WHITE, 0);
}

bool IReadSamples(CByteReader* reader, MapCubeMaps* cubeMaps) {
    if (reader->Remaining() < 2)
        return false;
    const uint32_t count = reader->ReadLe16();
    // The count is 16 bits wide, so at most 65,535 places are reserved before the samples are
    // seen.
    cubeMaps->samples.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* const header = reader->ReadSpan(SAMPLE_HEADER_BYTES);
        if (!header)
            return false;
        const uint32_t bytes = ByteLoadLe32(header);
        // The size comes from the file; a span longer than what is left gives null and refuses the
        // block before the decoder runs.
        const uint8_t* const data = reader->ReadSpan(bytes);
        if (!data)
            return false;
        MapCubeSample sample;
        sample.position = {ByteLoadLeF32(header + 4), ByteLoadLeF32(header + 8), ByteLoadLeF32(header + 12)};
        sample.flags = ByteLoadLe32(header + 16);
        sample.texture = IDecodeTexture(bytes, data);
        // Nothing can return between creating the texture and adding it, so a later failure still
        // finds it in the record to close.
        cubeMaps->samples.Add(sample);
    }
    return true;
}

bool IReadBlock(CByteReader* reader, MapCubeMaps* cubeMaps) {
    if (reader->Remaining() < HEADER_BYTES)
        return false;
    // The || fixes the order of the two reads: magic first, then version.
    if (reader->ReadLe32() != CUBEMAP_MAGIC || reader->ReadLe32() != CUBEMAP_VERSION)
        return false;
    if (!IReadTag(reader, TAG_SAMPLES) || !IReadSamples(reader, cubeMaps))
        return false;
    return IReadTag(reader, MAP_CHUNK_TAG_END);
}

float IDistanceSquared(const Coord3f& a, const Coord3f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    // The square root is left out, since squares order distances the same way.
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

MapCubeMaps* CubeMapCreate() {
    MapCubeMaps* const cubeMaps = new (MEM_ALLOC(sizeof(MapCubeMaps))) MapCubeMaps();
    // Null means the grey cube is not made yet; CubeMapGetNearest and CubeMapDestroy both test for
    // it.
    cubeMaps->defaultTexture = nullptr;
    return cubeMaps;
}

MapCubeMaps* CubeMapLoad(uint32_t bytes, const void* data, const char16_t* names) {
    ASSERT(data || !bytes);
    (void)names;
    MapCubeMaps* const cubeMaps = CubeMapCreate();
    CByteReader reader(data, bytes);
    if (IReadBlock(&reader, cubeMaps))
        return cubeMaps;
    // Closes the textures of samples read before the failure.
    CubeMapDestroy(cubeMaps);
    return nullptr;
}

void CubeMapDestroy(MapCubeMaps* cubeMaps) {
    ASSERT(cubeMaps);
    // The handles must be closed while the array still exists, so this comes before the
    // destructor.
    for (const MapCubeSample& sample : cubeMaps->samples)
        HandleClose((HHandle)sample.texture);
    if (cubeMaps->defaultTexture)
        HandleClose((HHandle)cubeMaps->defaultTexture);
    cubeMaps->~MapCubeMaps();
    MemFree(cubeMaps);
}

HGrTextureCube CubeMapGetNearest(MapCubeMaps* cubeMaps, const Coord3f& position) {
    ASSERT(cubeMaps);
    const MapCubeSample* nearest = nullptr;
    float best = 0.0f;
    for (const MapCubeSample& sample : cubeMaps->samples) {
        const float distance = IDistanceSquared(position, sample.position);
        // The strict comparison keeps the earlier of two equal samples. The first is taken
        // whatever its distance, so a far position whose squares overflow to infinity still gets a
        // sample.
        if (!nearest || distance < best) {
            nearest = &sample;
            best = distance;
        }
    }
    if (nearest)
        return nearest->texture;
    // Making the default on demand changes the record, which is why this function takes it
    // non-const.
    if (!cubeMaps->defaultTexture)
        cubeMaps->defaultTexture = GrBuildColorCubeTexture(&GREY, 0);
    return cubeMaps->defaultTexture;
}

HGrTextureCube CubeMapGetByKind(const MapCubeMaps* cubeMaps, uint32_t kind) {
    if (!cubeMaps || kind != 1 || !cubeMaps->samples.Count())
        return nullptr;
    // Later samples are not searched, even if they are marked.
    const MapCubeSample& first = cubeMaps->samples[0];
    if (!(first.flags & CUBEMAP_SAMPLE_FLAG_CHARACTER))
        return nullptr;
    return (HGrTextureCube)HandleDuplicate((HHandle)first.texture);
}
