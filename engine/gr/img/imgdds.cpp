// DDS reader and writer.
//
// Rules that keep the reader safe, stated once:
// - Level sizes are 64-bit and summed only up to the full chain of the
//   dimensions, however many levels the header declares.
// - Detection keeps only the levels the data hold, so a 2D copy never runs
//   past the data; a cube map must hold six faces of its levels, since its
//   faces lie at fixed strides and cannot drop levels.

#include "engine/gr/img/imgdds.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

// Converts between DDS files in memory and the library's level arrays. IDdsParse turns the header
// into an IDdsLayout, and detection and both decoders go through it, so they agree on format,
// level count and offsets. The decoders parse the data again and compare the result with the
// caller's arguments before IDdsCopyLevels moves a byte. The encoder works in the other direction:
// it sizes the output, fills a zeroed header at fixed offsets and appends the levels. Pixels are
// copied unchanged both ways, because a level has the same tightly packed layout in the file and
// in memory.
constexpr uint32_t DDS_MAGIC_BYTES = 4;
// The size a header states leaves out the four magic bytes, so pixels normally start at 4 + 124 =
// 128.
constexpr uint32_t DDS_HEADER_BYTES = 124;
// Some writers count the header without its pixel format's size field.
constexpr uint32_t DDS_SHORT_HEADER_BYTES = 120;
constexpr uint32_t DDS_FILE_HEADER_BYTES = DDS_MAGIC_BYTES + DDS_HEADER_BYTES;
constexpr uint32_t DDS_PIXEL_FORMAT_BYTES = 32;

constexpr uint32_t DDS_FLAGS_REQUIRED = 0x1006; // height, width, pixel format
constexpr uint32_t DDS_FLAG_CAPS = 0x1;
constexpr uint32_t DDS_FLAG_PITCH = 0x8;
constexpr uint32_t DDS_FLAG_MIP_COUNT = 0x20000;
constexpr uint32_t DDS_FLAG_LINEAR_SIZE = 0x80000;

constexpr uint32_t DDS_PF_ALPHA = 0x1;
constexpr uint32_t DDS_PF_ALPHA_ONLY = 0x2;
constexpr uint32_t DDS_PF_FOURCC = 0x4;
constexpr uint32_t DDS_PF_COLOR = 0x40;
constexpr uint32_t DDS_PF_LUMINANCE = 0x20000;
constexpr uint32_t DDS_PF_SIGNED_PAIR = 0x80000;

constexpr uint32_t DDS_CAPS_TEXTURE = 0x1000;
constexpr uint32_t DDS_CAPS_MIPMAP = 0x400008; // mipmap and complex

constexpr uint32_t DDS_CAPS2_CUBE = 0x200;
constexpr uint32_t DDS_CAPS2_CUBE_FACES = 0xFC00;
constexpr uint32_t DDS_CAPS2_VOLUME = 0x200000;

constexpr uint32_t DDS_R32F_MASK = 0xFFFFFFFF;

// What detection learns from the header, for the decoders to use as it is.
struct IDdsLayout {
    uint32_t format;
    Coord2u dims;
    // Levels that can be read, which may be fewer than the header declares.
    uint32_t levels;
    uint32_t kind;
    uint64_t pixelOffset;
    uint64_t faceBytes; // all levels of one face (of the image, when not a cube)
};

// The first character lands in the low byte, as in the file: "DXT1" gives 0x31545844.
uint32_t IDdsFourcc(const char name[4]) {
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(name));
}

uint32_t IDdsFormatOfFourcc(uint32_t fourcc) {
    // The order must match the consecutive GR_FORMAT values from GR_FORMAT_DXT1 on, and s_last in
    // IDdsFourccOf: "DXTA" at index 5 is GR_FORMAT_DXT1 + 5, which is written back with s_last[5],
    // 'A'.
    static const char* const s_names[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};
    for (uint32_t i = 0; i < sizeof(s_names) / sizeof(s_names[0]); ++i) {
        if (IDdsFourcc(s_names[i]) == fourcc)
            return GR_FORMAT_DXT1 + i;
    }
    // GR_FORMATS, one past the last format, stands for "no format" in all these lookups; IDdsParse
    // refuses the file on it.
    return GR_FORMATS;
}

bool IDdsMasksEqual(const ImgChannelMasks& a, const ImgChannelMasks& b) {
    return a.blueMask == b.blueMask && a.greenMask == b.greenMask && a.redMask == b.redMask &&
           a.alphaMask == b.alphaMask;
}

// The packed format of these masks. Several formats share masks (XRGB 8888
// and RGB 888): the one of the file's bit count wins, else the first.
uint32_t IDdsFormatOfMasks(const ImgChannelMasks& masks, bool luminance, uint32_t bitCount) {
    const uint32_t first = ImgFmtFindByMasks(masks, luminance);
    if (first == GR_FORMATS) {
        // R 32F is a luminance format of one 32-bit channel to our writer.
        const ImgChannelMasks r32f = {0, 0, DDS_R32F_MASK, 0};
        return luminance && bitCount == 32 && IDdsMasksEqual(masks, r32f) ? GR_FORMAT_R32F : GR_FORMATS;
    }
    const uint32_t classFlag = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = first; format < GR_FORMATS; ++format) {
        // The class test keeps a colour format from answering for luminance masks and the reverse.
        // With the masks shared by XRGB 8888 and RGB 888, a bit count of 24 selects RGB 888 and 32
        // selects XRGB 8888.
        if ((ImgFmtClassify(format) & classFlag) && ImgFmtGetBitsPerPixel(format) == bitCount &&
            IDdsMasksEqual(ImgFmtGetMasks(format), masks))
            return format;
    }
    return first;
}

// The reader must stand at the pixel format's flags, offset 80. All seven fields are read in file
// order before any is judged, since each read advances the reader.
uint32_t IDdsPixelFormat(CByteReader* reader) {
    const uint32_t flags = reader->ReadLe32();
    const uint32_t fourcc = reader->ReadLe32();
    const uint32_t bitCount = reader->ReadLe32();
    ImgChannelMasks masks;
    masks.redMask = reader->ReadLe32();
    masks.greenMask = reader->ReadLe32();
    masks.blueMask = reader->ReadLe32();
    masks.alphaMask = reader->ReadLe32();
    if (flags & DDS_PF_FOURCC)
        return IDdsFormatOfFourcc(fourcc);
    // The signed pair is recognised by its bit count and two masks alone and never reaches the
    // mask search. Any other signed layout is refused.
    if (flags & DDS_PF_SIGNED_PAIR) {
        const bool vu = bitCount == 16 && masks.redMask == 0xFF && masks.greenMask == 0xFF00;
        return vu ? GR_FORMAT_VU88 : GR_FORMATS;
    }
    const bool alphaOnly = (flags & DDS_PF_ALPHA_ONLY) != 0;
    const bool luminance = (flags & DDS_PF_LUMINANCE) != 0;
    if (alphaOnly || luminance) {
        // Only the red mask describes luminance, so a file that repeats 0xFF in red, green and
        // blue compares the same as one that sets red alone. Alpha-only files lose the red mask
        // too, leaving just alpha to compare.
        masks.blueMask = 0;
        masks.greenMask = 0;
        if (alphaOnly)
            masks.redMask = 0;
    }
    // Without an alpha flag the alpha mask has no meaning; clearing it lets a file with stray bits
    // there still match a format without alpha.
    if (!(flags & (DDS_PF_ALPHA | DDS_PF_ALPHA_ONLY)))
        masks.alphaMask = 0;
    return IDdsFormatOfMasks(masks, luminance, bitCount);
}

uint64_t IDdsLevelsBytes(uint32_t format, const Coord2u& dims, uint32_t levels) {
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        bytes += ImgCalcFormatLevelSize(format, dims, level);
    return bytes;
}

bool IDdsParse(const void* data, size_t bytes, IDdsLayout* layout) {
    // The 128 bytes required here cover every fixed offset read below, the last being caps2 at 112
    // to 115.
    if (!data || bytes < DDS_FILE_HEADER_BYTES || memcmp(data, "DDS ", DDS_MAGIC_BYTES) != 0)
        return false;
    CByteReader reader(data, bytes);
    reader.Skip(DDS_MAGIC_BYTES);
    const uint32_t headerBytes = reader.ReadLe32();
    const uint32_t flags = reader.ReadLe32();
    // Height comes before width in the header.
    layout->dims.y = reader.ReadLe32();
    layout->dims.x = reader.ReadLe32();
    reader.Seek(28);
    const uint32_t mipCount = reader.ReadLe32();
    reader.Seek(76);
    const uint32_t pixelFormatBytes = reader.ReadLe32();
    reader.Seek(80);
    const uint32_t pixelFormatFlags = reader.ReadLe32();
    const uint32_t fourcc = reader.ReadLe32();
    reader.Seek(112);
    const uint32_t caps2 = reader.ReadLe32();

    // Sizes above 124 are accepted and move the pixels back accordingly; below it only 120 passes.
    if (headerBytes < DDS_HEADER_BYTES && headerBytes != DDS_SHORT_HEADER_BYTES)
        return false;
    if ((flags & DDS_FLAGS_REQUIRED) != DDS_FLAGS_REQUIRED || ((flags & DDS_FLAG_MIP_COUNT) && !mipCount))
        return false;
    // The four-character-code flag and the code itself must agree: a flag with a zero code is
    // refused, and so is a code without the flag.
    if (pixelFormatBytes != DDS_PIXEL_FORMAT_BYTES || !(pixelFormatFlags & DDS_PF_FOURCC) != !fourcc)
        return false;
    // A cube map must declare all six faces, because the decoder steps through six at a fixed
    // stride.
    if ((caps2 & DDS_CAPS2_CUBE) && (caps2 & DDS_CAPS2_CUBE_FACES) != DDS_CAPS2_CUBE_FACES)
        return false;
    // A file with both the cube and the volume bit counts as a cube.
    layout->kind = caps2 & DDS_CAPS2_CUBE     ? IMG_DDS_CUBE
                   : caps2 & DDS_CAPS2_VOLUME ? IMG_DDS_VOLUME
                                              : IMG_DDS_PLAIN;
    // Back to the pixel format flags: the flags and code were read above only for the agreement
    // check, and IDdsPixelFormat reads them again.
    reader.Seek(80);
    layout->format = IDdsPixelFormat(&reader);
    if (layout->format == GR_FORMATS)
        return false;
    // Level counts are undefined for an image without pixels.
    if (!layout->dims.x || !layout->dims.y) {
        LogPrint(2, u"ImgDds: an image of %u x %u pixels", layout->dims.x, layout->dims.y);
        return false;
    }

    const uint32_t chain = ImgCalcLevelCount(layout->dims);
    // A mip count without its flag is ignored and means one level. A 256 x 256 image declaring 20
    // levels is cut to its chain of 9.
    const uint32_t declared = flags & DDS_FLAG_MIP_COUNT ? mipCount : 1;
    layout->levels = declared < chain ? declared : chain;
    // Widened before the addition, so a header size near 2^32 cannot wrap to a small offset. An
    // offset at or past the end of the data leaves no room, and the file is refused below.
    layout->pixelOffset = DDS_MAGIC_BYTES + (uint64_t)headerBytes;
    const uint64_t room = bytes > layout->pixelOffset ? bytes - layout->pixelOffset : 0;
    if (layout->kind == IMG_DDS_CUBE) {
        layout->faceBytes = IDdsLevelsBytes(layout->format, layout->dims, layout->levels);
        if (layout->faceBytes * IMG_MEM_CUBE_FACES > room) {
            LogPrint(2, u"ImgDds: the cube map does not hold six faces of %u levels", layout->levels);
            return false;
        }
        return true;
    }
    // Keep the levels the data hold.
    uint64_t held = 0;
    uint32_t levels = 0;
    // For example, a 4 x 4 DXT1 image has levels of 8 bytes each, since each rounds up to one
    // block. With three declared and 20 bytes present, the sums 8 and 16 fit and 24 does not, so
    // two levels remain and held is 16.
    while (levels < layout->levels) {
        const uint64_t next = held + ImgCalcFormatLevelSize(layout->format, layout->dims, levels);
        if (next > room)
            break;
        held = next;
        ++levels;
    }
    // Not even level 0 is complete.
    if (!levels)
        return false;
    layout->levels = levels;
    layout->faceBytes = held;
    return true;
}

bool IDdsParseFor(const char16_t caller[], const void* data, size_t bytes, uint32_t format,
                  const Coord2u& dims, uint32_t levels, IDdsLayout* layout) {
    // The parse must come first, as the layout is compared only after it succeeds. The caller may
    // ask for fewer levels than the data hold, but not for none.
    if (IDdsParse(data, bytes, layout) && layout->format == format && layout->dims.x == dims.x &&
        layout->dims.y == dims.y && levels >= 1 && levels <= layout->levels)
        return true;
    LogPrint(2, u"%s: the data are not a DDS image of this format, size and level count", caller);
    return false;
}

// Copies levels from the data at offset; the offset after the face.
void IDdsCopyLevels(const uint8_t* source, uint32_t format, const Coord2u& dims, uint32_t levels,
                    void* const bits[]) {
    // No bounds are checked here: the caller must have parsed the data for at least this many
    // levels, and bits must hold that many blocks of the matching sizes.
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, level);
        memcpy(bits[level], source, size);
        source += size;
    }
}

uint32_t IDdsPixelFormatFlags(uint32_t format) {
    const uint32_t classes = ImgFmtClassify(format);
    if (classes & IMG_FMT_COMPRESSED)
        return DDS_PF_FOURCC;
    // Tested ahead of the classes so that the file carries the flag IDdsPixelFormat looks for in a
    // signed pair.
    if (format == GR_FORMAT_VU88)
        return DDS_PF_SIGNED_PAIR;
    const bool color = (classes & IMG_FMT_COLOR) != 0;
    const bool luminance = (classes & IMG_FMT_LUMINANCE) != 0;
    const bool alpha = (classes & IMG_FMT_ALPHA) != 0;
    // Alpha by itself has its own flag; the plain alpha flag marks alpha that accompanies colour
    // or luminance.
    if (alpha && !color && !luminance)
        return DDS_PF_ALPHA_ONLY;
    return (color ? DDS_PF_COLOR : 0) | (alpha ? DDS_PF_ALPHA : 0) | (luminance ? DDS_PF_LUMINANCE : 0);
}

// Valid only for the compressed formats, because the distance from GR_FORMAT_DXT1 indexes s_last
// directly.
uint32_t IDdsFourccOf(uint32_t format) {
    uint8_t name[4] = {'D', 'X', 'T', 0};
    static const char s_last[] = "12345ALN";
    name[3] = (uint8_t)s_last[format - GR_FORMAT_DXT1];
    return ByteLoadLe32(name);
}

} // namespace

bool ImgDdsDetect(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels,
                  uint32_t* kind) {
    IDdsLayout layout;
    if (!IDdsParse(data, bytes, &layout))
        return false;
    // Each output may be null, and none is touched when the data are refused.
    if (format)
        *format = layout.format;
    if (dims)
        *dims = layout.dims;
    if (levels)
        *levels = layout.levels;
    if (kind)
        *kind = layout.kind;
    return true;
}

bool ImgDdsDecode(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                  void* const bits[], uint32_t* palette) {
    ASSERT(!palette);
    ASSERT(bits);
    IDdsLayout layout;
    if (!IDdsParseFor(u"ImgDdsDecode", data, bytes, format, dims, levels, &layout))
        return false;
    // The kind is not tested, so for a cube map this yields the first face.
    IDdsCopyLevels(static_cast<const uint8_t*>(data) + layout.pixelOffset, format, dims, levels, bits);
    return true;
}

bool ImgDdsDecodeCube(const void* data, size_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                      void** const faces[]) {
    ASSERT(faces);
    IDdsLayout layout;
    if (!IDdsParseFor(u"ImgDdsDecodeCube", data, bytes, format, dims, levels, &layout))
        return false;
    if (layout.kind != IMG_DDS_CUBE) {
        LogPrint(2, u"ImgDdsDecodeCube: the DDS image is not a cube map");
        return false;
    }
    const uint8_t* face = static_cast<const uint8_t*>(data) + layout.pixelOffset;
    // The stride is the size of all levels the file's faces hold, not of those requested: asking
    // for one level of a three-level cube still has to skip the other two to reach the next face.
    // Faces are delivered in file order.
    for (uint32_t i = 0; i < IMG_MEM_CUBE_FACES; ++i, face += layout.faceBytes)
        IDdsCopyLevels(face, format, dims, levels, faces[i]);
    return true;
}

bool ImgDdsEncode(const void* const bits[], const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t levels, TArray<uint8_t>* output) {
    (void)palette;
    ASSERT(output);
    ASSERT(format < GR_FORMATS);
    // Refused before bits is asserted, so a paletted format returns false whatever the other image
    // arguments are.
    if (ImgFmtClassify(format) & IMG_FMT_PALETTED) {
        LogPrint(2, u"ImgDdsEncode: DDS files take no paletted format");
        return false;
    }
    ASSERT(bits);
    ASSERT(levels >= 1);
    ASSERT(dims.x && dims.y);
    const uint64_t total = DDS_FILE_HEADER_BYTES + IDdsLevelsBytes(format, dims, levels);
    // The array's count is 32-bit, so the total must fit before the cast below. The output keeps
    // its previous content on this refusal.
    if (total > MAX_ALLOC || total > UINT32_MAX) {
        LogPrint(2, u"ImgDdsEncode: an image of %u x %u pixels is too large to write", dims.x, dims.y);
        return false;
    }
    output->SetCount((uint32_t)total);
    uint8_t* out = output->Data();
    // Fields not stored below must read as zero: the reader refuses an uncompressed file with a
    // non-zero code, and a zero caps2 marks the image as neither cube nor volume.
    memset(out, 0, DDS_FILE_HEADER_BYTES);
    memcpy(out, "DDS ", DDS_MAGIC_BYTES);

    const bool compressed = (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) != 0;
    const uint32_t bitCount = ImgFmtGetBitsPerPixel(format);
    uint32_t flags =
        DDS_FLAGS_REQUIRED | DDS_FLAG_CAPS | (compressed ? DDS_FLAG_LINEAR_SIZE : DDS_FLAG_PITCH);
    uint32_t caps = DDS_CAPS_TEXTURE;
    // A single level leaves both the flag and the count unset, which the reader takes as one
    // level.
    if (levels > 1) {
        flags |= DDS_FLAG_MIP_COUNT;
        caps |= DDS_CAPS_MIPMAP;
        ByteStoreLe32(out + 28, levels);
    }
    ByteStoreLe32(out + 4, DDS_HEADER_BYTES);
    ByteStoreLe32(out + 8, flags);
    ByteStoreLe32(out + 12, dims.y);
    ByteStoreLe32(out + 16, dims.x);
    // Compressed files state the bytes of the whole of level 0, others the bytes of one row
    // without padding: 5 pixels of 24 bits give 15.
    const uint64_t pitch =
        compressed ? ImgCalcFormatLevelSize(format, dims, 0) : (uint64_t)dims.x * bitCount / 8;
    ByteStoreLe32(out + 20, (uint32_t)pitch);
    ByteStoreLe32(out + 76, DDS_PIXEL_FORMAT_BYTES);
    ByteStoreLe32(out + 80, IDdsPixelFormatFlags(format));
    if (compressed) {
        ByteStoreLe32(out + 84, IDdsFourccOf(format));
    } else {
        // These are the masks IDdsFormatOfMasks compares for R 32F when the mask search finds
        // nothing.
        const ImgChannelMasks masks =
            format == GR_FORMAT_R32F ? ImgChannelMasks{0, 0, DDS_R32F_MASK, 0} : ImgFmtGetMasks(format);
        ByteStoreLe32(out + 88, bitCount);
        ByteStoreLe32(out + 92, masks.redMask);
        ByteStoreLe32(out + 96, masks.greenMask);
        ByteStoreLe32(out + 100, masks.blueMask);
        ByteStoreLe32(out + 104, masks.alphaMask);
    }
    ByteStoreLe32(out + 108, caps);

    uint8_t* level = out + DDS_FILE_HEADER_BYTES;
    // The sizes are the ones IDdsLevelsBytes summed for the total, so the last level ends where
    // the output does.
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, i);
        memcpy(level, bits[i], size);
        level += size;
    }
    return true;
}
