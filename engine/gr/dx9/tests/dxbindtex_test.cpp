// Textures, buffers, render targets and device loss of the OpenGL binding,
// off screen: what the driver uploads is drawn into a render target and
// read back.

#include "engine/gr/dx9/dxint.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/dx9/tests/dxfake.h"
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/tests/grtestimage.h"
#include "engine/gr/tests/grtesttexture.h"
#include "engine/gr/dx9/dxddi.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The member order is the one TEX_VERTEX_FVF describes: a transformed position with its reciprocal
// w, then one pair of coordinates. The stride handed to the draws is sizeof(TexVertex), 24 bytes,
// so a member added here must also appear in the format word.
struct TexVertex {
    float x, y, z, rhw;
    float u, v;
};
// The count field holds 1, which gives a single coordinate set. No size bits are set for it, and
// Direct3D reads that as two floats, matching u and v.
constexpr uint32_t TEX_VERTEX_FVF = DXFVF_XYZRHW | (1u << DXFVF_TEXCOUNT_SHIFT);

// Matches COLOR_VERTEX_FVF: position, then a packed colour at offset 16, 20 bytes in all. The
// buffer tests count their lock offsets in multiples of this size.
struct ColorVertex {
    float x, y, z, rhw;
    uint32_t argb;
};
constexpr uint32_t COLOR_VERTEX_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE;

// The set texture's level over width x height pixels from the top left,
// texel for pixel: corners on pixel centres' edges, as Direct3D places them
// half a pixel up and left.
void DrawTexelForPixel(IDxDevice* device, uint32_t width, uint32_t height) {
    // For a width of 16 the quad runs from -0.5 to 15.5 while u runs from 0 to 1. Pixel i has its
    // centre at i, so it samples u = (i + 0.5) / 16, the exact centre of texel i. With no shift
    // the samples would fall on texel borders.
    const float x1 = (float)width - 0.5f;
    const float y1 = (float)height - 0.5f;
    // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
    // diagonal between the second and third corners.
    const TexVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
                               {x1, -0.5f, 0.5f, 1.0f, 1.0f, 0.0f},
                               {-0.5f, y1, 0.5f, 1.0f, 0.0f, 1.0f},
                               {x1, y1, 0.5f, 1.0f, 1.0f, 1.0f}};
    // Sets its own vertex format, so a caller that draws with another one afterwards has to select
    // it again. The checks are EXPECT, so a failure is reported and the caller goes on to its
    // comparison.
    EXPECT_EQ(DX_OK, device->SetFVF(TEX_VERTEX_FVF));
    EXPECT_EQ(DX_OK, device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)));
}

// For colour buffers of 16, 24 or 32 bits. Whatever is not named counts as two bytes, so one-byte
// and block formats must not be passed in.
uint32_t BytesPerPixel(uint32_t format) {
    return format == DXFMT_A8R8G8B8 || format == DXFMT_X8R8G8B8 ? 4 : format == DXFMT_R8G8B8 ? 3 : 2;
}

// A device of the real binding on a hidden 64 x 64 window, and helpers that
// draw and read back through it.
class DxGlResources : public CDxGlBindingTest {
protected:
    // Wrapped so that a fatal failure inside StartDevice also ends SetUp as failed. GoogleTest
    // then skips the test body, which would otherwise use a device that was not made.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDevice("Resources", 64, true)); }
    void TearDown() override {
        // The switch takes no device, so it outlasts the one in use. A test stopped by an ASSERT
        // halfway through its decoding cases would leave it on for the next test if it were not
        // put back here.
        IDxBindGlDecodeDxtForTest(false);
        CDxGlBindingTest::TearDown();
    }

    // A render target of the size and format, made the current one.
    IDxSurface* Target(uint32_t width, uint32_t height, uint32_t format) {
        // The caller owns the returned reference and releases it. Null comes back when the
        // creation failed, with that failure already recorded, so callers assert on the pointer
        // before they draw.
        IDxSurface* target = nullptr;
        EXPECT_EQ(DX_OK, m_device->CreateRenderTarget(width, height, format, &target));
        if (!target)
            return nullptr;
        EXPECT_EQ(DX_OK, m_device->SetRenderTarget(0, target));
        // Transparent black everywhere first: a pixel the draw misses then reads as zero and not
        // as what the memory held before.
        EXPECT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0x00000000u, 1.0f, 0));
        return target;
    }

    // The rows of a colour buffer, packed.
    Bytes Read(IDxSurface* source) {
        // The target's pixels are copied into a plain surface of the same size and format, and
        // that copy is the one locked. The result is empty when the copy cannot be made, so its
        // size tells a failed read from a picture.
        DxSurfaceDesc desc;
        source->GetDesc(&desc);
        IDxSurface* copy = nullptr;
        EXPECT_EQ(DX_OK, m_device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, &copy));
        if (!copy)
            return {};
        EXPECT_EQ(DX_OK, m_device->GetRenderTargetData(source, copy));
        DxLockedRect locked = {};
        EXPECT_EQ(DX_OK, copy->LockRect(&locked, nullptr, DXLOCK_READONLY));
        // Data bytes per row, without the padding a pitch may add. A 1 pixel wide 565 target gives
        // 2 bytes here whatever its pitch is, so the result can be compared directly with tightly
        // packed source bytes.
        const uint32_t rowBytes = desc.width * BytesPerPixel(desc.format);
        Bytes rows;
        for (uint32_t y = 0; y < desc.height; ++y) {
            const uint8_t* const row = (const uint8_t*)locked.bits + (size_t)y * locked.pitch;
            rows.insert(rows.end(), row, row + rowBytes);
        }
        copy->UnlockRect();
        copy->Release();
        return rows;
    }

    void DrawTextured(uint32_t width, uint32_t height) { DrawTexelForPixel(m_device, width, height); }

    // Locks a level, writes bytes row by row and unlocks it.
    static void Fill(IDxTexture* texture, uint32_t level, const DxRect* rect, const Bytes& bytes,
                     uint32_t rowBytes) {
        // For a rectangle, locked.bits is its top left corner while the pitch is still that of the
        // whole level. The source rows are rowBytes apart, so the two strides differ as soon as
        // the rectangle is narrower than the level.
        DxLockedRect locked = {};
        ASSERT_EQ(DX_OK, texture->LockRect(level, &locked, rect, 0));
        // The row count follows from the data: 128 bytes at 32 a row make four rows. The size must
        // be a multiple of rowBytes, or the last copy would read past the end. For block formats a
        // row is a row of blocks.
        for (size_t row = 0; row * rowBytes < bytes.size(); ++row)
            memcpy((uint8_t*)locked.bits + row * locked.pitch, bytes.data() + row * rowBytes, rowBytes);
        ASSERT_EQ(DX_OK, texture->UnlockRect(level));
    }
};

Bytes RandomBytes(size_t count, uint32_t seed) {
    // The standard fixes the output sequence of mt19937 for a given seed, so the same seed gives
    // the same bytes on each run. The tests rely on it for repeatable failures.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = (uint8_t)random();
    return bytes;
}

uint32_t Load32(const uint8_t* bytes) {
    // Copied and not cast, since the position in a byte vector need not be aligned. On a
    // little-endian machine the bytes CC 66 33 FF become 0xFF3366CC, the order the expected ARGB
    // values are written in.
    uint32_t value;
    memcpy(&value, bytes, 4);
    return value;
}

// What a level's texels become in an ARGB 8888 target.
std::vector<uint32_t> Expand(uint32_t format, const Bytes& bytes, uint32_t width, uint32_t height) {
    // Covers the block formats and A8, L8 and A8L8. Any other format falls through both halves and
    // leaves zeros, which is why the formats that can be targets are compared as raw bytes and not
    // through here.
    std::vector<uint32_t> out((size_t)width * height);
    if (format == DXFMT_DXT1 || format == DXFMT_DXT3 || format == DXFMT_DXT5) {
        // Words of 32 bits in a block: 2 for the 8 bytes of DXT1, 4 for the 16 bytes of DXT3 and
        // DXT5. It serves both the load and the step to the next block.
        const uint32_t words = format == DXFMT_DXT1 ? 2 : 4;
        const uint32_t alpha = format == DXFMT_DXT1   ? IMG_DXT_ALPHA_ONE_BIT
                               : format == DXFMT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT
                                                      : IMG_DXT_ALPHA_INTERPOLATED;
        const uint8_t* block = bytes.data();
        // Rounded up, as a level smaller than a block still stores a whole one: a 2 x 1 level has
        // (2 + 3) / 4 = 1 block across and (1 + 3) / 4 = 1 down.
        for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, block += words * 4) {
                uint32_t values[IMG_DXT_MAX_WORDS];
                uint32_t texels[16];
                ImgDxtLoadWords(values, block, words);
                ImgDxtDecodeBlock(texels, values, alpha, IMG_DXT_DECODE_PLAIN);
                for (uint32_t i = 0; i < 16; ++i) {
                    // Transparent DXT1 texels sample as transparent black.
                    const uint32_t texel = format != DXFMT_DXT1 || texels[i] >> 24 ? texels[i] : 0;
                    // Texel i of a block sits at column i % 4 and row i / 4. In block 1 of an 8
                    // wide level, i = 6 lands at x = 4 + 2, y = 1, so at index 14. Texels beyond
                    // the edge of a small level are decoded but dropped, as out has no room for
                    // them.
                    if (bx * 4 + i % 4 < width && by * 4 + i / 4 < height)
                        out[(size_t)(by * 4 + i / 4) * width + bx * 4 + i % 4] = texel;
                }
            }
        }
        return out;
    }
    // What the sampler makes of the one and two byte formats: an A8 byte 0x40 becomes 0x40000000
    // with black colour, an L8 byte 0x40 becomes the opaque grey 0xFF404040, and the A8L8 pair
    // 0x40, 0x80 becomes 0x80404040, luminance in the low byte.
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t l = bytes[i * (format == DXFMT_A8L8 ? 2 : 1)];
        if (format == DXFMT_A8)
            out[i] = (uint32_t)bytes[i] << 24;
        else if (format == DXFMT_L8)
            out[i] = 0xFF000000u | l * 0x010101u;
        else if (format == DXFMT_A8L8)
            out[i] = (uint32_t)bytes[i * 2 + 1] << 24 | l * 0x010101u;
    }
    return out;
}

// DXT3 and DXT5 colour halves are four-colour blocks (first endpoint the
// greater): decoders differ on the others.
void MakeFourColor(uint32_t format, Bytes* blocks) {
    // DXT1 blocks stay random: there the order of the endpoints selects the four-colour or the
    // three-colour mode, and Expand covers the transparent texels the second one can have.
    if (format != DXFMT_DXT3 && format != DXFMT_DXT5)
        return;
    // The colour half is the second 8 bytes of each 16-byte block; the first 8 hold alpha and are
    // left alone. Its endpoints are two little-endian 565 words, in ends[0..1] and ends[2..3].
    for (size_t at = 8; at + 8 <= blocks->size(); at += 16) {
        uint8_t* const ends = blocks->data() + at;
        // Equal endpoints could not be put in order by a swap, so one is made different first. For
        // 34 12 34 12 the second word turns from 0x1234 into 0x1235; the comparison below then
        // swaps the two, leaving 0x1235 before 0x1234.
        if (ends[0] == ends[2] && ends[1] == ends[3])
            ends[2] ^= 1;
        // High bytes are compared first and low bytes break the tie, as the words are stored low
        // byte first. After the swap the first endpoint is strictly the greater.
        if (ends[1] < ends[3] || (ends[1] == ends[3] && ends[0] < ends[2])) {
            std::swap(ends[0], ends[2]);
            std::swap(ends[1], ends[3]);
        }
    }
}

// Compares the four 8-bit channels separately, alpha among them; callers that do not care about
// alpha mask it out of both values. The differences are signed, so 0x10 against 0x18 is 8 in
// either direction. A tolerance of 0 asks for equal values.
bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int diff = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if ((uint32_t)(diff < 0 ? -diff : diff) > tolerance)
            return false;
    }
    return true;
}

// One format and how its result is judged. A keepMask other than zero means the target has the
// texture's own format and raw texels are compared under the mask; zero means an ARGB 8888 target
// compared with what Expand gives, within the tolerance.
struct FormatCase {
    const char* title;
    uint32_t format;
    uint32_t bytes;     // per texel, or per block
    uint32_t target;    // the render target's format
    uint32_t keepMask;  // for formats drawn into their own: the bits that are defined
    uint32_t tolerance; // per channel, for the others
    bool decodeDxt;
};

// Each format, each level of a full chain, drawn texel for pixel. Formats a
// target can have come back bit for bit from a target of their own format.
TEST_F(DxGlResources, EveryFormatAndLevelDrawsBackAsUploaded) {
    // The masks leave out undefined bits: the X byte of XRGB 8888 and the top bit of XRGB 1555.
    // The block formats come twice, once by GL's decoder with a tolerance of 8 and once with the
    // binding's decoding switch on, where the match has to be exact.
    const FormatCase cases[] = {
        {"ARGB 8888", DXFMT_A8R8G8B8, 4, DXFMT_A8R8G8B8, 0xFFFFFFFFu, 0, false},
        {"XRGB 8888", DXFMT_X8R8G8B8, 4, DXFMT_X8R8G8B8, 0x00FFFFFFu, 0, false},
        {"RGB 565", DXFMT_R5G6B5, 2, DXFMT_R5G6B5, 0xFFFFu, 0, false},
        {"ARGB 1555", DXFMT_A1R5G5B5, 2, DXFMT_A1R5G5B5, 0xFFFFu, 0, false},
        {"XRGB 1555", DXFMT_X1R5G5B5, 2, DXFMT_X1R5G5B5, 0x7FFFu, 0, false},
        {"ARGB 4444", DXFMT_A4R4G4B4, 2, DXFMT_A4R4G4B4, 0xFFFFu, 0, false},
        {"A8", DXFMT_A8, 1, DXFMT_A8R8G8B8, 0, 0, false},
        {"L8", DXFMT_L8, 1, DXFMT_A8R8G8B8, 0, 0, false},
        {"A8L8", DXFMT_A8L8, 2, DXFMT_A8R8G8B8, 0, 0, false},
        // GL's own decoder may round the interpolated colours differently.
        {"DXT1", DXFMT_DXT1, 8, DXFMT_A8R8G8B8, 0, 8, false},
        {"DXT3", DXFMT_DXT3, 16, DXFMT_A8R8G8B8, 0, 8, false},
        {"DXT5", DXFMT_DXT5, 16, DXFMT_A8R8G8B8, 0, 8, false},
        {"DXT1 decoded here", DXFMT_DXT1, 8, DXFMT_A8R8G8B8, 0, 0, true},
        {"DXT3 decoded here", DXFMT_DXT3, 16, DXFMT_A8R8G8B8, 0, 0, true},
        {"DXT5 decoded here", DXFMT_DXT5, 16, DXFMT_A8R8G8B8, 0, 0, true},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before the texture is created, filled and drawn, so the whole case runs under one
        // setting.
        IDxBindGlDecodeDxtForTest(c.decodeDxt);
        const bool blocks = c.format == DXFMT_DXT1 || c.format == DXFMT_DXT3 || c.format == DXFMT_DXT5;
        IDxTexture* texture = nullptr;
        // A level count of 0 asks for the full chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, the
        // five levels checked next.
        ASSERT_EQ(DX_OK, m_device->CreateTexture(16, 8, 0, 0, c.format, DXPOOL_MANAGED, &texture));
        ASSERT_EQ(5u, texture->GetLevelCount());
        std::vector<Bytes> levels;
        for (uint32_t level = 0; level < 5; ++level) {
            DxSurfaceDesc desc;
            ASSERT_EQ(DX_OK, texture->GetLevelDesc(level, &desc));
            // Bytes per row of texels or of blocks. The 2 x 1 level of DXT1 has one block across
            // and one down, so one row of 8 bytes, although its two texels would need far less.
            const uint32_t rowBytes = blocks ? (desc.width + 3) / 4 * c.bytes : desc.width * c.bytes;
            const uint32_t rows = blocks ? (desc.height + 3) / 4 : desc.height;
            // The seed differs from level to level, so a draw that sampled the wrong one would not
            // match. It depends on the format and not on the case, so both DXT1 cases decode the
            // very same blocks, and likewise for DXT3 and DXT5.
            levels.push_back(RandomBytes((size_t)rowBytes * rows, c.format * 16 + level));
            MakeFourColor(c.format, &levels.back());
            Fill(texture, level, nullptr, levels.back(), rowBytes);
        }
        ASSERT_EQ(DX_OK, m_device->SetTexture(0, texture));
        ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MIPFILTER, DXTEXF_POINT));
        for (uint32_t level = 0; level < 5; ++level) {
            SCOPED_TRACE(level);
            // Each side halves but stays at least 1: at level 4 the width is 16 >> 4 = 1, while 8
            // >> 4 = 0 becomes a height of 1.
            const uint32_t width = 16 >> level ? 16 >> level : 1;
            const uint32_t height = 8 >> level ? 8 >> level : 1;
            IDxSurface* const target = Target(width, height, c.target);
            ASSERT_TRUE(target);
            // Keeps the sampler from using a level larger than this one. The size of the quad asks
            // for the same level: at level 2 the texture's 16 x 8 texels cover 4 x 2 pixels, four
            // texels to a pixel, which is level 2 again.
            ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MAXMIPLEVEL, level));
            DrawTextured(width, height);
            const Bytes got = Read(target);
            const uint32_t texelBytes = BytesPerPixel(c.target);
            // Checked before the loops below index into the bytes, since a failed read returns an
            // empty vector.
            ASSERT_EQ((size_t)width * height * texelBytes, got.size());
            if (c.keepMask) {
                for (size_t i = 0; i < (size_t)width * height; ++i) {
                    // Cleared first because a 16-bit texel fills just the low two bytes; the upper
                    // half would otherwise be indeterminate in the comparison.
                    uint32_t want = 0, have = 0;
                    memcpy(&want, levels[level].data() + i * texelBytes, texelBytes);
                    memcpy(&have, got.data() + i * texelBytes, texelBytes);
                    ASSERT_EQ(want & c.keepMask, have & c.keepMask) << "texel " << i;
                }
            } else {
                const std::vector<uint32_t> want = Expand(c.format, levels[level], width, height);
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_PRED3(Near, want[i], Load32(got.data() + i * 4), c.tolerance) << "texel " << i;
            }
            target->Release();
        }
        // Unbound before the release, so the next case does not begin with this texture still set
        // on stage 0.
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }
}

// A rectangle locked and rewritten reaches GL alone; a read-only lock sees
// what was written; bad rectangles are refused.
TEST_F(DxGlResources, ARectangleEditIsUploadedAndReadBack) {
    IDxTexture* texture = nullptr;
    // The dynamic usage makes a default-pool texture lockable; a static one in that pool refuses
    // the lock.
    ASSERT_EQ(DX_OK,
              m_device->CreateTexture(16, 16, 1, DXUSAGE_DYNAMIC, DXFMT_A8R8G8B8, DXPOOL_DEFAULT, &texture));
    const Bytes first = RandomBytes(16 * 16 * 4, 1);
    Fill(texture, 0, nullptr, first, 16 * 4);
    // Left, top, right, bottom, the last two exclusive: 8 x 4 texels from (3, 5). The patch is
    // therefore 8 * 4 * 4 = 128 bytes, in rows of 32.
    const DxRect rect = {3, 5, 11, 9};
    const Bytes patch = RandomBytes(8 * 4 * 4, 2);
    Fill(texture, 0, &rect, patch, 8 * 4);

    // The expected picture is the first upload with the patch laid over it. Its first row goes to
    // byte (5 * 16 + 3) * 4 = 332. A patch stored at the wrong offset, or one that spilled past
    // its edges, shows up in the comparison.
    Bytes want = first;
    for (int y = rect.top; y < rect.bottom; ++y)
        memcpy(&want[(y * 16 + rect.left) * 4], &patch[(y - rect.top) * 8 * 4], 8 * 4);
    DxLockedRect locked = {};
    ASSERT_EQ(DX_OK, texture->LockRect(0, &locked, nullptr, DXLOCK_READONLY));
    EXPECT_EQ(64, locked.pitch);
    EXPECT_EQ(0, memcmp(want.data(), locked.bits, want.size()));
    // The level is still locked here. The refused call must not disturb that lock, as the unlock
    // after it is expected to succeed.
    EXPECT_EQ(DXERR_INVALID_CALL, texture->LockRect(0, &locked, nullptr, 0)) << "locked twice";
    ASSERT_EQ(DX_OK, texture->UnlockRect(0));

    IDxSurface* const target = Target(16, 16, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, texture));
    // Nothing was drawn between the two fills, so this first draw has to show the whole upload and
    // the later rectangle together.
    DrawTextured(16, 16);
    EXPECT_EQ(want, Read(target));

    // In turn: a left edge below 0, a right edge of 17 in a 16 wide level, a rectangle with no
    // width, and one whose right edge lies left of its left edge.
    const DxRect bad[] = {{-1, 0, 4, 4}, {0, 0, 17, 4}, {4, 4, 4, 8}, {8, 2, 4, 6}};
    for (const DxRect& r : bad)
        EXPECT_EQ(DXERR_INVALID_CALL, texture->LockRect(0, &locked, &r, 0));
    IDxTexture* blocks = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(16, 16, 1, 0, DXFMT_DXT1, DXPOOL_MANAGED, &blocks));
    // Block formats can be locked on block borders alone; the left edge of 2 lies inside the first
    // block.
    const DxRect offGrid = {2, 0, 8, 4};
    EXPECT_EQ(DXERR_INVALID_CALL, blocks->LockRect(0, &locked, &offGrid, 0));
    const DxRect block = {4, 8, 8, 12};
    ASSERT_EQ(DX_OK, blocks->LockRect(0, &locked, &block, 0));
    // The address from the rectangle's lock is kept and compared with that of a later whole lock,
    // so the check counts on the level's memory staying in place between the two. Four blocks of 8
    // bytes make the pitch of 32, and the block at column 1, row 2 lies at 2 * 32 + 8 = 72 bytes.
    DxLockedRect whole = {};
    blocks->UnlockRect(0);
    ASSERT_EQ(DX_OK, blocks->LockRect(0, &whole, nullptr, DXLOCK_READONLY));
    EXPECT_EQ(32, whole.pitch);
    EXPECT_EQ((uint8_t*)whole.bits + 2 * 32 + 8, locked.bits);
    blocks->UnlockRect(0);

    m_device->SetTexture(0, nullptr);
    blocks->Release();
    texture->Release();
    target->Release();
}

// Each face of a cube texture is sampled where Direct3D's directions point,
// row 0 of every face at its top.
TEST_F(DxGlResources, CubeFacesAreSampledTexelByTexel) {
    IDxCubeTexture* cube = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateCubeTexture(4, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &cube));
    // Each texel names its own place: the face in the red byte, its index in the blue one. Texel 5
    // of face 2 is 0xFF020005, so a wrong pixel tells which face and texel were sampled instead.
    // The 16 texels are written as one run, which holds for a pitch of 16 bytes.
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        DxLockedRect locked = {};
        ASSERT_EQ(DX_OK, cube->LockRect(face, 0, &locked, nullptr, 0));
        for (uint32_t i = 0; i < 16; ++i)
            ((uint32_t*)locked.bits)[i] = 0xFF000000u | face << 16 | i;
        ASSERT_EQ(DX_OK, cube->UnlockRect(face, 0));
    }
    // The coordinates are a direction of three floats, so the vertex format has to state the size
    // of set 0; without it two floats would be read.
    struct CubeVertex {
        float x, y, z, rhw;
        float s, t, r;
    };
    std::vector<CubeVertex> points;
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        for (uint32_t i = 0; i < 16; ++i) {
            // Texel centres over the face from -1 to 1. Texel 5 is column 1, row 1: s = 1.5 / 2 -
            // 1 = -0.25, and t the same.
            const float s = ((float)(i % 4) + 0.5f) / 2.0f - 1.0f;
            const float t = ((float)(i / 4) + 0.5f) / 2.0f - 1.0f;
            // One direction for each face in the order +X, -X, +Y, -Y, +Z, -Z. The face's own axis
            // is 1 or -1 and the others carry s, growing to the right, and t, growing downwards,
            // with the signs Direct3D gives them. Texel 5 of face 0 is (1, 0.25, 0.25).
            const float directions[DXCUBEMAP_FACES][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                          {s, -1, -t}, {s, -t, 1},  {-s, -t, -1}};
            const float* const d = directions[face];
            // One point for each texel, at pixel (i, face), so row f of the target shows face f.
            // Whole numbers suffice, as pixel centres lie on them for transformed positions.
            points.push_back({(float)i, (float)face, 0.5f, 1.0f, d[0], d[1], d[2]});
        }
    }
    IDxSurface* const target = Target(16, DXCUBEMAP_FACES, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, cube));
    ASSERT_EQ(DX_OK, m_device->SetFVF(DXFVF_XYZRHW | (1u << DXFVF_TEXCOUNT_SHIFT) |
                                      DxFvfTexCoordSize(DXFVF_TEXTUREFORMAT3, 0)));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_POINTLIST, (uint32_t)points.size(), points.data(),
                                               sizeof(CubeVertex)));
    const Bytes got = Read(target);
    ASSERT_EQ(16u * DXCUBEMAP_FACES * 4, got.size());
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(0xFF000000u | face << 16 | i, Load32(&got[(face * 16 + i) * 4])) << face << " " << i;
    }
    m_device->SetTexture(0, nullptr);
    cube->Release();

    // A face of a cube render target drawn into, read back and sampled.
    IDxCubeTexture* drawn = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateCubeTexture(4, 1, DXUSAGE_RENDERTARGET, DXFMT_A8R8G8B8, DXPOOL_DEFAULT,
                                                 &drawn));
    IDxSurface* face = nullptr;
    // The surface of a single face; the other five are not drawn to, so the colour sampled below
    // can have come from this one alone.
    ASSERT_EQ(DX_OK, drawn->GetCubeMapSurface(DXCUBEMAP_FACE_NEGATIVE_Y, 0, &face));
    ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, face));
    ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0xFF123456u, 1.0f, 0));
    EXPECT_EQ(0xFF123456u, Load32(Read(face).data()));
    // The face is taken out of use as the target before its texture is sampled.
    ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, target));
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, drawn));
    // The largest component is the -1 in y, so the direction points into the negative Y face; the
    // small x and z keep it off the centre.
    const CubeVertex down = {0.0f, 0.0f, 0.5f, 1.0f, 0.1f, -1.0f, 0.2f};
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_POINTLIST, 1, &down, sizeof(CubeVertex)));
    EXPECT_EQ(0xFF123456u, Load32(Read(target).data()));
    m_device->SetTexture(0, nullptr);
    face->Release();
    drawn->Release();
    target->Release();
}

std::vector<ColorVertex> Rect(float x0, float y0, float x1, float y1, uint32_t argb) {
    // Strip corners moved half a pixel up and left, so whole pixels are covered with the far edges
    // excluded: Rect(0, 0, 4, 2, ...) fills columns 0 to 3 and rows 0 to 1. Neighbouring
    // rectangles share no pixel.
    return {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, argb},
            {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, argb},
            {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, argb},
            {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, argb}};
}

void Write(IDxVertexBuffer* buffer, uint32_t first, const std::vector<ColorVertex>& vertices,
           uint32_t flags) {
    // first counts vertices, and the lock covers just the bytes written: four vertices from the
    // fifth on lock 80 bytes at offset 80. The caller's flags decide what becomes of the rest of
    // the buffer.
    void* data = nullptr;
    const uint32_t bytes = (uint32_t)(vertices.size() * sizeof(ColorVertex));
    ASSERT_EQ(DX_OK, buffer->Lock(first * (uint32_t)sizeof(ColorVertex), bytes, &data, flags));
    memcpy(data, vertices.data(), bytes);
    ASSERT_EQ(DX_OK, buffer->Unlock());
}

uint32_t Pixel(const Bytes& rows, uint32_t width, uint32_t x, uint32_t y) {
    // For packed rows of four-byte pixels, as Read returns them from an ARGB 8888 target; width is
    // the width of the whole row.
    return Load32(&rows[(y * width + x) * 4]);
}

// A discarding lock gives the next draw fresh storage while the draw before
// keeps its vertices; a no-overwrite lock leaves the rest of the buffer as it
// was.
TEST_F(DxGlResources, BufferLocksDiscardAndKeepAsAsked) {
    IDxVertexBuffer* buffer = nullptr;
    // Room for two quads of four vertices. The first half is rewritten under a discard, the second
    // under no-overwrite.
    ASSERT_EQ(DX_OK,
              m_device->CreateVertexBuffer(8 * sizeof(ColorVertex), DXUSAGE_DYNAMIC | DXUSAGE_WRITEONLY,
                                           COLOR_VERTEX_FVF, DXPOOL_DEFAULT, &buffer));
    IDxSurface* const target = Target(8, 4, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetFVF(COLOR_VERTEX_FVF));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, buffer, 0, sizeof(ColorVertex)));

    Write(buffer, 0, Rect(0, 0, 4, 2, 0xFFFF0000u), DXLOCK_DISCARD);
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    // Overwrites the very vertices the red quad was drawn from. If the discard did not give new
    // storage, a red draw that GL had not yet carried out could pick up the green corners.
    Write(buffer, 0, Rect(4, 0, 8, 2, 0xFF00FF00u), DXLOCK_DISCARD);
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    Write(buffer, 4, Rect(0, 2, 8, 4, 0xFF0000FFu), DXLOCK_NOOVERWRITE);
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 4, 2));
    // The white quad is stored but not drawn: the draw after it takes vertices 0 to 3, which must
    // still hold the green quad.
    Write(buffer, 4, Rect(2, 2, 3, 3, 0xFFFFFFFFu), DXLOCK_NOOVERWRITE);
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));

    const Bytes got = Read(target);
    ASSERT_EQ(8u * 4 * 4, got.size());
    // Two opposite corners of each quad are looked at. Pixel (3, 1) is the last of the red one and
    // (4, 0) the first of the green one, so a shift by one column would be noticed.
    EXPECT_EQ(0xFFFF0000u, Pixel(got, 8, 0, 0));
    EXPECT_EQ(0xFFFF0000u, Pixel(got, 8, 3, 1));
    EXPECT_EQ(0xFF00FF00u, Pixel(got, 8, 4, 0));
    EXPECT_EQ(0xFF00FF00u, Pixel(got, 8, 7, 1));
    EXPECT_EQ(0xFF0000FFu, Pixel(got, 8, 0, 2));
    EXPECT_EQ(0xFF0000FFu, Pixel(got, 8, 7, 3));

    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer. Vertex 3 is the last of the green quad and
    // vertex 4 the first of the white one, so the border between the two writes is checked on both
    // sides.
    ASSERT_EQ(DX_OK, buffer->Lock(0, 0, &data, DXLOCK_READONLY));
    EXPECT_EQ(0xFF00FF00u, ((const ColorVertex*)data)[3].argb);
    EXPECT_EQ(0xFFFFFFFFu, ((const ColorVertex*)data)[4].argb);
    EXPECT_EQ(DXERR_INVALID_CALL, buffer->Lock(0, 4, &data, 0)) << "locked twice";
    ASSERT_EQ(DX_OK, buffer->Unlock());
    // The size alone would fit, but 4 + 160 bytes ends 4 past the buffer's 160.
    EXPECT_EQ(DXERR_INVALID_CALL, buffer->Lock(4, 8 * sizeof(ColorVertex), &data, 0));

    m_device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    target->Release();
}

// A textured quad through a vertex declaration, 16-bit indices and
// untransformed positions: clip space with y up and Direct3D's pixel centres.
TEST_F(DxGlResources, IndexedDrawThroughADeclarationMapsTexelForPixel) {
    IDxTexture* texture = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(8, 8, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture));
    const Bytes texels = RandomBytes(8 * 8 * 4, 3);
    Fill(texture, 0, nullptr, texels, 8 * 4);

    // 16 bytes: the position at offset 0 and two shorts at 12, the offsets the declaration below
    // gives.
    struct Vertex {
        float x, y, z;
        int16_t u, v; // whole texture coordinates, as shorts
    };
    // Shifted half a pixel up and left: texel centres land on pixel centres.
    const float h = 1.0f / 8.0f;
    // Eight pixels span two clip units, so a pixel is 0.25 wide and half of one is 0.125, the
    // value of h. Clip space has y upwards, so moving up adds h while moving left subtracts it.
    const Vertex vertices[4] = {{-1 - h, 1 + h, 0.5f, 0, 0},
                                {1 - h, 1 + h, 0.5f, 1, 0},
                                {-1 - h, -1 + h, 0.5f, 0, 1},
                                {1 - h, -1 + h, 0.5f, 1, 1}};
    // Two triangles over one diagonal, both wound the same way, so culling treats them alike.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const DxVertexElement elements[] = {
        {0, 0, DXDECLTYPE_FLOAT3, DXDECLMETHOD_DEFAULT, DXDECLUSAGE_POSITION, 0},
        {0, 12, DXDECLTYPE_SHORT2, DXDECLMETHOD_DEFAULT, DXDECLUSAGE_TEXCOORD, 0},
        DXDECL_END};
    IDxVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateVertexDeclaration(elements, &declaration));
    // Type 99 is no element type, and the declaration is refused when it is created and not later
    // at a draw.
    const DxVertexElement badElements[] = {{0, 0, 99, 0, DXDECLUSAGE_POSITION, 0}, DXDECL_END};
    IDxVertexDeclaration* bad = nullptr;
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->CreateVertexDeclaration(badElements, &bad));
    IDxVertexBuffer* vertexBuffer = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateVertexBuffer(sizeof(vertices), DXUSAGE_WRITEONLY, 0, DXPOOL_MANAGED,
                                                  &vertexBuffer));
    // The 4 extra bytes are room for the two leading indices that the draw skips. They are never
    // written, and nothing drawn reads them.
    IDxIndexBuffer* indexBuffer = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateIndexBuffer(sizeof(indices) + 4, DXUSAGE_WRITEONLY, DXFMT_INDEX16,
                                                 DXPOOL_MANAGED, &indexBuffer));
    void* data = nullptr;
    ASSERT_EQ(DX_OK, vertexBuffer->Lock(0, 0, &data, 0));
    memcpy(data, vertices, sizeof(vertices));
    vertexBuffer->Unlock();
    // The indices start two in, as a shared index buffer holds them.
    ASSERT_EQ(DX_OK, indexBuffer->Lock(4, sizeof(indices), &data, 0));
    memcpy(data, indices, sizeof(indices));
    indexBuffer->Unlock();

    IDxSurface* const target = Target(8, 8, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetVertexDeclaration(declaration));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex)));
    ASSERT_EQ(DX_OK, m_device->SetIndices(indexBuffer));
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, texture));
    // Starts at index 2 and draws two triangles, so indices 2 to 7 are read, the last six of the
    // eight the buffer holds. Ignoring the start index would read the two unwritten ones.
    ASSERT_EQ(DX_OK, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, 0, 0, 4, 2, 2));
    EXPECT_EQ(texels, Read(target));
    // Three triangles from index 2 need 2 + 9 = 11 indices, and the buffer has 8.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, 0, 0, 4, 2, 3))
        << "indices past the buffer";

    m_device->SetTexture(0, nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    declaration->Release();
    vertexBuffer->Release();
    indexBuffer->Release();
    texture->Release();
    target->Release();
}

// A grouped vertex with colour, packed tangent frame and coordinates, in
// the layer's layout, drawn through the driver's declaration of its format:
// the elements the program reads are found past the blend indices and the
// frame words.
TEST_F(DxGlResources, APackedFrameFormatDrawsThroughTheDriversDeclaration) {
    IDxTexture* texture = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(8, 8, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture));
    const Bytes texels = RandomBytes(8 * 8 * 4, 5);
    Fill(texture, 0, nullptr, texels, 8 * 4);

    // Offsets: position 0, group 12, colour 16, frame 20, coordinates 32, 40 bytes in all. The
    // check against GrFvfGetStride keeps this struct in step with the layer's layout; if the two
    // sizes part, the draws below would read the wrong elements.
    struct Vertex {
        float x, y, z;
        uint32_t group;
        uint32_t argb;
        uint32_t frame[3];
        float u, v;
    };
    constexpr uint32_t grfvf =
        GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORD0;
    ASSERT_EQ(sizeof(Vertex), GrFvfGetStride(grfvf));
    const float h = 1.0f / 8.0f;
    // The group and frame words are the same in all four vertices and merely fill their places.
    // The colour is white, so multiplying the texture by it leaves the texels as they are and the
    // first comparison can be exact.
    Vertex vertices[4] = {
        {-1 - h, 1 + h, 0.5f, 0x00FF0003, 0xFFFFFFFF, {0x80FF00, 0x0080FF, 0xFF0080}, 0, 0},
        {1 - h, 1 + h, 0.5f, 0x00FF0003, 0xFFFFFFFF, {0x80FF00, 0x0080FF, 0xFF0080}, 1, 0},
        {-1 - h, -1 + h, 0.5f, 0x00FF0003, 0xFFFFFFFF, {0x80FF00, 0x0080FF, 0xFF0080}, 0, 1},
        {1 - h, -1 + h, 0.5f, 0x00FF0003, 0xFFFFFFFF, {0x80FF00, 0x0080FF, 0xFF0080}, 1, 1}};
    IDxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(DX_OK,
              m_device->CreateVertexBuffer(sizeof(vertices), DXUSAGE_WRITEONLY, 0, DXPOOL_MANAGED, &buffer));
    const auto upload = [&] {
        void* data = nullptr;
        ASSERT_EQ(DX_OK, buffer->Lock(0, 0, &data, 0));
        memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
    };
    upload();

    // A context of the test's own, zeroed, with the fixture's device set. The declarations made
    // through it hang on this object, so the test has to destroy them itself at the end.
    DxContext context{};
    context.device = m_device;
    IDxFvfSelect(&context, IDxFvfConvert(grfvf));
    // Shows that the format went by way of a declaration, as it has no plain FVF equivalent
    // because of the packed frame.
    ASSERT_NE(nullptr, context.vertexDeclarations);
    IDxSurface* const target = Target(8, 8, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, buffer, 0, sizeof(Vertex)));
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, texture));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(texels, Read(target)) << "coordinates read at their offset";

    // Untextured, the colour alone reaches the target.
    for (Vertex& vertex : vertices)
        vertex.argb = 0xFF3366CC;
    // The buffer is written again with the new colour. The stream stays bound, so the next draw
    // has to pick up the changed contents.
    upload();
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, nullptr));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    // 0xFF3366CC as it lies in memory, low byte first: blue, green, red, alpha.
    Bytes colour;
    for (int i = 0; i < 8 * 8; ++i)
        colour.insert(colour.end(), {0xCC, 0x66, 0x33, 0xFF});
    EXPECT_EQ(colour, Read(target)) << "the colour read at its offset";

    // Without the frame the grouped format is a plain FVF of the binding;
    // the same vertices hold it in their first 20 bytes.
    ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0, 1.0f, 0));
    IDxFvfSelect(&context, IDxFvfConvert(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE));
    // The stream's stride is still 40, so the plain format reads its first 20 bytes and steps over
    // the frame and coordinates.
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(colour, Read(target)) << "a blended position as a plain format";

    m_device->SetStreamSource(0, nullptr, 0, 0);
    IDxFvfDestroyDeclarations(&context);
    buffer->Release();
    texture->Release();
    target->Release();
}

// A lost device answers lost, then not reset; it resets only once the
// caller released its default-pool resources; managed textures and buffers
// draw again after the reset.
TEST_F(DxGlResources, ALostDeviceResetsAndManagedResourcesSurvive) {
    IDxTexture* managed = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(4, 4, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &managed));
    const Bytes texels = RandomBytes(4 * 4 * 4, 4);
    Fill(managed, 0, nullptr, texels, 4 * 4);
    IDxVertexBuffer* vertices = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateVertexBuffer(4 * sizeof(TexVertex), 0, TEX_VERTEX_FVF, DXPOOL_MANAGED,
                                                  &vertices));
    const TexVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                               {3.5f, -0.5f, 0.5f, 1, 1, 0},
                               {-0.5f, 3.5f, 0.5f, 1, 0, 1},
                               {3.5f, 3.5f, 0.5f, 1, 1, 1}};
    void* data = nullptr;
    ASSERT_EQ(DX_OK, vertices->Lock(0, 0, &data, 0));
    memcpy(data, quad, sizeof(quad));
    vertices->Unlock();
    // Two resources of the default pool, this one and the render-target texture below, exist so
    // that the reset has something to refuse. The texture and buffer in the managed pool stay
    // alive throughout.
    IDxTexture* dynamic = nullptr;
    ASSERT_EQ(DX_OK,
              m_device->CreateTexture(4, 4, 1, DXUSAGE_DYNAMIC, DXFMT_A8R8G8B8, DXPOOL_DEFAULT, &dynamic));
    IDxTexture* drawnInto = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(4, 4, 1, DXUSAGE_RENDERTARGET, DXFMT_A8R8G8B8, DXPOOL_DEFAULT,
                                             &drawnInto));
    IDxSurface* level = nullptr;
    // The level's surface is a reference of its own beside the texture's, and has to be released
    // separately before the reset can pass.
    ASSERT_EQ(DX_OK, drawnInto->GetSurfaceLevel(0, &level));
    ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, level));
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, managed));
    ASSERT_EQ(DX_OK, m_device->SetFVF(TEX_VERTEX_FVF));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, vertices, 0, sizeof(TexVertex)));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(texels, Read(level));

    // From here the order of the calls matters. The reset is refused as lost until
    // TestCooperativeLevel has answered DXERR_DEVICE_LOST once; from its second answer on the
    // device may be reset. Present goes on answering lost until the reset succeeds.
    IDxBindGlLoseDeviceForTest(m_device);
    EXPECT_EQ(DXERR_DEVICE_LOST, m_device->Present());
    EXPECT_EQ(DXERR_DEVICE_LOST, m_device->Reset(m_params));
    EXPECT_EQ(DXERR_DEVICE_LOST, m_device->TestCooperativeLevel());
    EXPECT_EQ(DXERR_DEVICE_NOT_RESET, m_device->TestCooperativeLevel());
    EXPECT_EQ(DXERR_DEVICE_LOST, m_device->Present());
    EXPECT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2)) << "draws are dropped while lost";
    // The refusal changes nothing: the next query still answers not reset, and the caller may
    // release more and try again.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->Reset(m_params)) << "default-pool resources alive";
    EXPECT_EQ(DXERR_DEVICE_NOT_RESET, m_device->TestCooperativeLevel());
    dynamic->Release();
    level->Release();
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->Reset(m_params)) << "the render target texture alive";
    drawnInto->Release();
    // The level was still set as render target 0 when the test let go of it. What blocks a reset
    // is the caller's references, not the device's own bindings.
    ASSERT_EQ(DX_OK, m_device->Reset(m_params));
    EXPECT_EQ(DX_OK, m_device->TestCooperativeLevel());
    EXPECT_EQ(DX_OK, m_device->Present());

    // The reset unbound everything; the managed pair draws as before.
    IDxSurface* const target = Target(4, 4, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, managed));
    ASSERT_EQ(DX_OK, m_device->SetFVF(TEX_VERTEX_FVF));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, vertices, 0, sizeof(TexVertex)));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(texels, Read(target));

    m_device->SetTexture(0, nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    target->Release();
    vertices->Release();
    managed->Release();
}

// The back buffer in each format reads back top row first in that format,
// and a clear covers the viewport alone.
TEST_F(DxGlResources, TheBackBufferReadsBackTopRowFirstAndClearsItsViewport) {
    struct BackCase {
        uint32_t format;
        // The colour bytes in memory order. Pure red is 0xF800 in 565, so 00 F8; in the 8-bit
        // formats red is the third byte.
        Bytes red; // one pixel
    };
    const BackCase cases[] = {
        {DXFMT_X8R8G8B8, {0x00, 0x00, 0xFF}},
        {DXFMT_R5G6B5, {0x00, 0xF8}},
        // Three bytes a pixel: a read of four overran the surface.
        {DXFMT_R8G8B8, {0x00, 0x00, 0xFF}},
    };
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.format);
        m_params.format = c.format;
        ASSERT_EQ(DX_OK, m_device->Reset(m_params));
        // The viewport is the bottom quarter, rows 48 to 63. It is set after the reset, and the
        // clear that follows has no other limit.
        ASSERT_EQ(DX_OK, m_device->SetViewport(DxViewport{0, 48, 64, 16, 0.0f, 1.0f}));
        ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0));
        IDxSurface* back = nullptr;
        ASSERT_EQ(DX_OK, m_device->GetBackBuffer(&back));
        const Bytes rows = Read(back);
        // A surface of the back buffer still held would stand in the way of the next round's
        // reset.
        back->Release();
        const size_t pixel = BytesPerPixel(c.format);
        ASSERT_EQ(64u * 64 * pixel, rows.size());
        // Rows 47 and 48 lie on either side of the viewport's edge, and 0 and 63 are the ends. A
        // picture read bottom row first would have red in row 0 and none in row 63.
        for (uint32_t y : {0u, 47u, 48u, 63u}) {
            // The colour bytes; an X8 byte is left out.
            const auto at = rows.begin() + (y * 64 + 5) * pixel;
            EXPECT_EQ(y >= 48 ? c.red : Bytes(c.red.size(), 0), Bytes(at, at + c.red.size())) << "row " << y;
        }
    }
}

// The present shows the back buffer on the window the right way up, scaled
// to the window as a nearest blit scales, from one sample (drawn) or several
// (blitted); a draw after it finds the state it left.
TEST_F(DxGlResources, ThePresentShowsTheBackBufferTheRightWayUp) {
    struct PresentCase {
        uint32_t width;
        uint32_t height;
        uint32_t format;
        uint32_t samples;
    };
    // A plain copy, a 16-bit one, a stretched one and a multisampled one. The window stays 64 x
    // 64, so just the third case scales.
    const PresentCase cases[] = {
        {64, 64, DXFMT_X8R8G8B8, 0},
        {64, 64, DXFMT_R5G6B5, 0},
        {24, 16, DXFMT_X8R8G8B8, 0}, // stretched to the 64 x 64 window
        {64, 64, DXFMT_X8R8G8B8, 4},
    };
    // Quadrants of colours a 16-bit buffer keeps as they are.
    const uint32_t quadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", format " << c.format << ", "
                                        << c.samples << " samples");
        m_params.width = c.width;
        m_params.height = c.height;
        m_params.format = c.format;
        m_params.multisampleType = c.samples;
        ASSERT_EQ(DX_OK, m_device->Reset(m_params));
        const uint32_t halfX = c.width / 2;
        const uint32_t halfY = c.height / 2;
        for (uint32_t i = 0; i < 4; ++i) {
            // The low bit of i selects the right half and the next bit the lower half: i = 2 is
            // the bottom left. The four colours differ, so a flip in either direction is seen.
            const DxViewport quadrant = {i % 2 ? halfX : 0, i / 2 ? halfY : 0, halfX, halfY, 0.0f, 1.0f};
            ASSERT_EQ(DX_OK, m_device->SetViewport(quadrant));
            ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, quadrants[i], 1.0f, 0));
        }
        ASSERT_EQ(DX_OK, m_device->Present());
        std::vector<uint32_t> shown(64 * 64);
        IDxBindGlReadWindowForTest(m_device, 64, 64, shown.data());
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 64; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                // The back buffer's pixel behind a window pixel, rounded down. At a width of 24,
                // window column 31 gives 31 * 24 / 64 = 11, still in the left half, and column 32
                // gives 12, the first of the right half.
                const uint32_t bx = x * c.width / 64;
                const uint32_t by = y * c.height / 64;
                const uint32_t expected = quadrants[(bx >= halfX ? 1 : 0) + (by >= halfY ? 2 : 0)];
                // Each mismatch is counted, but only the first four of a case are printed, so a
                // flipped picture does not flood the log. The count is checked after the loops.
                if ((shown[y * 64 + x] & 0xFFFFFF) != (expected & 0xFFFFFF) && wrong++ < 4)
                    ADD_FAILURE() << "window pixel " << x << ", " << y << ": " << std::hex
                                  << shown[y * 64 + x];
            }
        }
        EXPECT_EQ(0u, wrong);
    }
    // The multisample type is put back so that the reset below makes a back buffer of one sample,
    // from which the blended pixels are read.
    m_params.multisampleType = 0;

    // Half of a blended green over red, before and after a present.
    m_params.width = m_params.height = 64;
    m_params.format = DXFMT_X8R8G8B8;
    ASSERT_EQ(DX_OK, m_device->Reset(m_params));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHABLENDENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_SRCBLEND, DXBLEND_SRCALPHA));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, DXCULL_NONE));
    // Without a texture the first stage's alpha is the diffuse alpha.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_ALPHAOP, DXTOP_SELECTARG2));
    const ColorVertex quad[4] = {{0, 0, 0.5f, 1, 0x8000FF00u},
                                 {64, 0, 0.5f, 1, 0x8000FF00u},
                                 {0, 64, 0.5f, 1, 0x8000FF00u},
                                 {64, 64, 0.5f, 1, 0x8000FF00u}};
    ASSERT_EQ(DX_OK, m_device->SetFVF(COLOR_VERTEX_FVF));
    Bytes drawn[2];
    // The states are set once, before the loop. The second round follows a present, so if that had
    // left blending, the stage or the vertex format changed, the second frame would differ from
    // the first.
    for (Bytes& frame : drawn) {
        ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0));
        ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)));
        IDxSurface* back = nullptr;
        ASSERT_EQ(DX_OK, m_device->GetBackBuffer(&back));
        frame = Read(back);
        back->Release();
        ASSERT_EQ(DX_OK, m_device->Present());
    }
    ASSERT_EQ(64u * 64 * 4, drawn[0].size());
    // Source alpha is 128 / 255: green becomes 255 * 128 / 255 = 0x80, and red keeps 255 * 127 /
    // 255 = 0x7F. One step of rounding is allowed. The pixel is in the middle, away from the edges
    // of a quad placed without the half pixel shift.
    EXPECT_TRUE(Near(Load32(&drawn[0][(32 * 64 + 32) * 4]) & 0xFFFFFF, 0x7F8000, 1));
    EXPECT_EQ(drawn[0], drawn[1]);
}

// Draws whose vertices or indices lie past their buffers are refused, not
// handed to GL.
TEST_F(DxGlResources, DrawsPastTheirBuffersAreRefused) {
    IDxVertexBuffer* vertices = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateVertexBuffer(4 * sizeof(ColorVertex), 0, COLOR_VERTEX_FVF,
                                                  DXPOOL_MANAGED, &vertices));
    IDxIndexBuffer* indices = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateIndexBuffer(6 * 2, 0, DXFMT_INDEX16, DXPOOL_MANAGED, &indices));
    // The first triangle stays within vertices 0 to 2; the second one names vertex 4, one past the
    // last of the four.
    const uint16_t wide[6] = {0, 1, 2, 2, 1, 4};
    void* data = nullptr;
    ASSERT_EQ(DX_OK, indices->Lock(0, 0, &data, 0));
    memcpy(data, wide, sizeof(wide));
    indices->Unlock();
    ASSERT_EQ(DX_OK, m_device->SetFVF(COLOR_VERTEX_FVF));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, vertices, 0, sizeof(ColorVertex)));
    ASSERT_EQ(DX_OK, m_device->SetIndices(indices));

    // Two strip triangles use four vertices, the whole buffer. Their contents were never written:
    // this test looks at the answers of the calls and reads no pixels.
    EXPECT_EQ(DX_OK, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2));
    // The same count from vertex 1 on would need vertices 1 to 4.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 1, 2));
    EXPECT_EQ(DX_OK, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, 0, 0, 3, 0, 1));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, 0, 0, 5, 0, 2))
        << "index 4 of four vertices";
    // The base vertex counts too: 2 plus indices 0 to 2 reaches vertex 4, while -1 in the next
    // call would begin before the buffer.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, 2, 0, 3, 0, 1));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawIndexedPrimitive(DXPT_TRIANGLELIST, -1, 0, 3, 0, 1));
    ASSERT_EQ(DX_OK, m_device->SetStreamSource(0, nullptr, 0, 0));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->DrawPrimitive(DXPT_TRIANGLESTRIP, 0, 2)) << "no stream";

    m_device->SetIndices(nullptr);
    indices->Release();
    vertices->Release();
}

// Depth runs from 0 to 1 as Direct3D has it: a quad in clip space is drawn
// inside that range and clipped outside it.
TEST_F(DxGlResources, DepthOutsideZeroToOneIsClipped) {
    struct Vertex {
        float x, y, z;
        uint32_t argb;
    };
    // -0.25 is inside OpenGL's usual depth range of -1 to 1, so a position passed on without
    // conversion would be drawn there. 0.01 and 0.99 lie close to both ends to show that the
    // clipping does not eat into the range.
    const struct {
        float z;
        bool drawn;
    } cases[] = {{-0.25f, false}, {0.01f, true}, {0.5f, true}, {0.99f, true}, {1.25f, false}};
    IDxSurface* const target = Target(4, 4, DXFMT_A8R8G8B8);
    ASSERT_TRUE(target);
    ASSERT_EQ(DX_OK, m_device->SetFVF(DXFVF_XYZ | DXFVF_DIFFUSE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        // Depth is cleared along with the colour, so no quad of an earlier round can hide the next
        // one.
        ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET | DXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0));
        const Vertex quad[4] = {{-1, 1, c.z, 0xFFFFFFFFu},
                                {1, 1, c.z, 0xFFFFFFFFu},
                                {-1, -1, c.z, 0xFFFFFFFFu},
                                {1, -1, c.z, 0xFFFFFFFFu}};
        ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
        EXPECT_EQ(c.drawn ? 0xFFFFFFFFu : 0xFF000000u, Pixel(Read(target), 4, 1, 1));
    }
    target->Release();
}

// What may be made and locked, by usage and pool.
TEST_F(DxGlResources, TexturesAreMadeAndLockedByTheirUsageAndPool) {
    // created is the answer expected from CreateTexture, and lockable whether a lock of level 1 is
    // accepted afterwards. Where the creation fails, lockable is not looked at.
    const struct {
        const char* title;
        uint32_t usage;
        uint32_t format;
        uint32_t pool;
        DxResult created;
        bool lockable;
    } cases[] = {
        {"managed", 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, DX_OK, true},
        {"dynamic", DXUSAGE_DYNAMIC, DXFMT_DXT5, DXPOOL_DEFAULT, DX_OK, true},
        {"default, static", 0, DXFMT_R5G6B5, DXPOOL_DEFAULT, DX_OK, false},
        {"render target", DXUSAGE_RENDERTARGET, DXFMT_A8R8G8B8, DXPOOL_DEFAULT, DX_OK, false},
        {"managed render target", DXUSAGE_RENDERTARGET, DXFMT_A8R8G8B8, DXPOOL_MANAGED, DXERR_INVALID_CALL,
         false},
        {"compressed render target", DXUSAGE_RENDERTARGET, DXFMT_DXT1, DXPOOL_DEFAULT, DXERR_INVALID_CALL,
         false},
        {"a format of no texture", 0, DXFMT_D24S8, DXPOOL_MANAGED, DXERR_INVALID_CALL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        IDxTexture* texture = nullptr;
        ASSERT_EQ(c.created, m_device->CreateTexture(8, 8, 2, c.usage, c.format, c.pool, &texture));
        EXPECT_EQ(c.created == DX_OK, texture != nullptr);
        if (!texture)
            continue;
        DxLockedRect locked = {};
        EXPECT_EQ(c.lockable ? DX_OK : DXERR_INVALID_CALL, texture->LockRect(1, &locked, nullptr, 0));
        if (c.lockable) {
            EXPECT_EQ(DX_OK, texture->UnlockRect(1));
        }
        // Two levels were asked for, so level 2 is the first that does not exist. It is refused
        // for lockable textures as well, whose level 1 has been unlocked by now.
        EXPECT_EQ(DXERR_INVALID_CALL, texture->LockRect(2, &locked, nullptr, 0)) << "past the levels";
        texture->Release();
    }
    // An 8 x 8 texture has the levels 8, 4, 2 and 1, so a fifth one cannot be.
    IDxTexture* texture = nullptr;
    EXPECT_EQ(DXERR_INVALID_CALL,
              m_device->CreateTexture(8, 8, 5, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture))
        << "more levels than the chain";
}

// ---------------------------------------------------------------------------
// The driver's textures over the real binding: made from the layer's
// callbacks, drawn into render-target textures and read back through the
// driver's commands.

Bytes s_readBack;

// The read-back routine: the source rows, packed, or nothing.
void CaptureRows(void*, uint32_t, const DdiDims*, const void* sourceBits, uint32_t sourceFormat,
                 const DdiDims* sourceDims, uint32_t sourcePitch) {
    // Emptied first, so a call without source bits leaves an empty result. The routine is a plain
    // function pointer, and so the rows go into a variable of the file and not into the fixture.
    s_readBack.clear();
    if (!sourceBits)
        return;
    // Relies on the order of the format values: those up to XRGB 8888 take 4 bytes a pixel, the
    // rest count as 2. It holds for the 32 and 16-bit targets that are read back here.
    const uint32_t rowBytes = sourceDims->width * (sourceFormat <= GR_FORMAT_XRGB8888 ? 4 : 2);
    for (uint32_t y = 0; y < sourceDims->height; ++y) {
        const uint8_t* const row = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        s_readBack.insert(s_readBack.end(), row, row + rowBytes);
    }
}

// Draws the driver's texture id, level level, over width x height pixels
// at the top left, texel for pixel, through the driver's binding of it.
void DrawDriverTexture(DxContext* context, uint32_t id, uint32_t level, uint32_t width, uint32_t height) {
    // The driver's bind comes first and the sampler states are then set straight on the device, so
    // the chosen level holds for this draw whatever the bind set.
    IDxTextureBind(context, 1, &id, 1.0f);
    IDxDevice* const device = context->device;
    EXPECT_EQ(DX_OK, device->SetSamplerState(0, DXSAMP_MIPFILTER, DXTEXF_POINT));
    EXPECT_EQ(DX_OK, device->SetSamplerState(0, DXSAMP_MAXMIPLEVEL, level));
    DrawTexelForPixel(device, width, height);
    IDxTextureUnbindAll(context);
}

// Runs the driver through its command interface on a 64 x 64 window, with the fake layers
// answering its callbacks. Add describes a texture to the layer, Target puts one in force as the
// render target, Draw samples one into it and ReadBack fetches the result; a test calls them in
// that order.
class DxGlDriverTextures : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake callbacks find the layers through these two globals, so they are set before the
        // first command goes out.
        g_layer = &m_layer;
        g_texLayer = &m_texLayer;
        m_calls = FakeCallbacks();
        FakeAddTextureCallbacks(&m_calls);
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 64;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 64;
        // The device is handed the address of m_calls, a member, so the table lives as long as the
        // device does. The window's size comes from the two metrics above, which have to be in
        // place when the settings are applied.
        ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &m_calls})));
        ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})));
        m_context = IDxContextGet(0);
        ASSERT_TRUE(m_context->device);
    }
    void TearDown() override {
        IDxBindGlDecodeDxtForTest(false);
        // The device is destroyed while the layers are still reachable; the globals are cleared
        // after that, as they point into this fixture.
        Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE));
        IDxDdiResetForTest();
        g_layer = nullptr;
        g_texLayer = nullptr;
    }

    void Add(uint32_t id, uint32_t format, uint32_t bits, uint32_t width, uint32_t height, uint32_t levels,
             uint32_t flags, std::vector<Bytes> data = {}) {
        // Replaces whatever was stored under the id, so nothing of an earlier description remains.
        // This touches the layer alone; the driver learns of the texture when it next asks for the
        // id. data has one entry per level, and for a cube the levels of one face after another.
        FakeLayerTexture& t = m_texLayer.textures[id];
        t = FakeLayerTexture{};
        t.width = width;
        t.height = height;
        t.levels = levels;
        t.flags = flags;
        t.formats = {{format, bits}};
        t.bits = std::move(data);
    }
    // A render-target texture of the size and format, the target in force
    // and cleared.
    uint32_t Target(uint32_t width, uint32_t height, uint32_t format) {
        // Made from the format and width, so a repeated call within a test finds the same texture
        // again. The height is not part of it: two targets of one format and width but different
        // heights would share an id. Widths stay below 64 here, which keeps neighbouring formats
        // apart.
        const uint32_t id = 1000 + format * 64 + width;
        if (!m_texLayer.textures.count(id))
            Add(id, format, format <= GR_FORMAT_XRGB8888 ? 32 : 16, width, height, 1,
                DDI_TEXTURE_RENDER_TARGET);
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{id, 0})));
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0})));
        return id;
    }
    void Draw(uint32_t id, uint32_t level, uint32_t width, uint32_t height) {
        DrawDriverTexture(m_context, id, level, width, height);
    }
    // The target in force, through DDI_CMD_READ_BACK.
    Bytes ReadBack(uint32_t answer = DDI_RESULT_OK) {
        // The size and bits named are a single pixel, merely to make the command complete.
        // CaptureRows ignores the destination and packs the whole source it is shown, so the
        // result covers the full target.
        DdiCmdReadBack cmd = {};
        cmd.readBack = CaptureRows;
        cmd.width = 1;
        cmd.height = 1;
        cmd.bits = &m_sink;
        // Emptied before the command, so a read-back that never calls the routine gives no bytes
        // instead of those of an earlier read.
        s_readBack.clear();
        EXPECT_EQ(answer, Exec(Record(DDI_CMD_READ_BACK, cmd)));
        return s_readBack;
    }

    FakeLayer m_layer;
    FakeTextureLayer m_texLayer;
    DdiCallbacks m_calls = {};
    DxContext* m_context = nullptr;
    uint32_t m_sink = 0;
};

uint32_t GrBlockBytes(uint32_t format) {
    // For block formats alone; apart from DXT1 each of those drawn here has 16-byte blocks.
    return format == GR_FORMAT_DXT1 ? 8 : 16;
}

// Every format the device offers, both levels, from the layer's bytes to
// the screen: render-target formats come back bit for bit from a target of
// their own format, the others as ARGB 8888 (DXT against its decoded blocks).
TEST_F(DxGlDriverTextures, EveryOfferedFormatDrawsBackAsTheLayerGaveIt) {
    // Bit n stands for format n. The masks are compared for equality, so a format added to the
    // driver or dropped from it fails here until this list is brought up to date.
    const uint32_t offered =
        (1u << GR_FORMAT_ARGB8888) | (1u << GR_FORMAT_XRGB8888) | (1u << GR_FORMAT_ARGB4444) |
        (1u << GR_FORMAT_ARGB1555) | (1u << GR_FORMAT_RGB565) | (1u << GR_FORMAT_RGB555) |
        (1u << GR_FORMAT_AL88) | (1u << GR_FORMAT_L8) | (1u << GR_FORMAT_A8) | (1u << GR_FORMAT_DXT1) |
        (1u << GR_FORMAT_DXT3) | (1u << GR_FORMAT_DXT5) | (1u << GR_FORMAT_DXTL) | (1u << GR_FORMAT_DXTN) |
        (1u << GR_FORMAT_VU88); // bump maps: signed, drawn through the stages, not back as colours
    const uint32_t targets = (1u << GR_FORMAT_ARGB8888) | (1u << GR_FORMAT_XRGB8888) |
                             (1u << GR_FORMAT_ARGB4444) | (1u << GR_FORMAT_ARGB1555) |
                             (1u << GR_FORMAT_RGB565) | (1u << GR_FORMAT_RGB555);
    EXPECT_EQ(offered, m_context->textures.supportedFormats);
    EXPECT_EQ(targets, m_context->textures.supportedRenderTargets);
    struct Case {
        // bits is per texel, so a DXT1 texel counts 4. A keepMask of zero sends the case through
        // an ARGB 8888 target and Expand, as in FormatCase.
        uint32_t format;
        uint32_t bits;
        uint32_t keepMask; // render-target formats: the defined bits
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, 32, 0xFFFFFFFFu},
        {GR_FORMAT_XRGB8888, 32, 0x00FFFFFFu},
        {GR_FORMAT_ARGB4444, 16, 0xFFFFu},
        {GR_FORMAT_ARGB1555, 16, 0xFFFFu},
        {GR_FORMAT_RGB565, 16, 0xFFFFu},
        {GR_FORMAT_RGB555, 16, 0x7FFFu},
        {GR_FORMAT_AL88, 16, 0},
        {GR_FORMAT_L8, 8, 0},
        {GR_FORMAT_A8, 8, 0},
        {GR_FORMAT_DXT1, 4, 0},
        {GR_FORMAT_DXT3, 8, 0},
        {GR_FORMAT_DXT5, 8, 0},
        {GR_FORMAT_DXTN, 8, 0},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The device's name for the layer's format. Expand and MakeFourColor work on device
        // formats, and it lets a format such as DXTN be treated as the kind of block it is stored
        // in.
        const uint32_t dxFormat = IDxTextureDxFormat(c.format);
        // Relies on the block formats coming last, from DXT1 on, in the order of the format
        // values.
        const bool blocks = c.format >= GR_FORMAT_DXT1;
        std::vector<Bytes> levels;
        for (uint32_t level = 0; level < 2; ++level) {
            const uint32_t w = 16 >> level, h = 8 >> level;
            // For 16 x 8 that is 4 * 2 blocks, and for 8 x 4 it is 2 * 1; plain formats take their
            // texel count times the bits over 8, so 256 bytes for the first level of a 16-bit one.
            const size_t bytes = blocks ? (size_t)(w + 3) / 4 * ((h + 3) / 4) * GrBlockBytes(c.format)
                                        : (size_t)w * h * c.bits / 8;
            levels.push_back(RandomBytes(bytes, c.format * 16 + level));
            MakeFourColor(dxFormat, &levels.back());
        }
        Add(id, c.format, c.bits, 16, 8, 2, 0, levels);
        for (uint32_t level = 0; level < 2; ++level) {
            SCOPED_TRACE(level);
            const uint32_t w = 16 >> level, h = 8 >> level;
            Target(w, h, c.keepMask ? c.format : GR_FORMAT_ARGB8888);
            Draw(id, level, w, h);
            const Bytes got = ReadBack();
            if (c.keepMask) {
                const uint32_t texel = c.bits / 8;
                ASSERT_EQ((size_t)w * h * texel, got.size());
                for (size_t i = 0; i < (size_t)w * h; ++i) {
                    uint32_t want = 0, have = 0;
                    memcpy(&want, levels[level].data() + i * texel, texel);
                    memcpy(&have, got.data() + i * texel, texel);
                    ASSERT_EQ(want & c.keepMask, have & c.keepMask) << "texel " << i;
                }
            } else {
                ASSERT_EQ((size_t)w * h * 4, got.size());
                const std::vector<uint32_t> want = Expand(dxFormat, levels[level], w, h);
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_PRED3(Near, want[i], Load32(got.data() + i * 4), blocks ? 8u : 0u)
                        << "texel " << i;
            }
        }
        // A fresh id for each case, so the driver has to build a new texture and cannot draw one
        // it already holds.
        ++id;
    }
    // The invalid id stands for the back buffer. It is put in force again so that the test does
    // not end with a render-target texture still in use.
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
}

// An edit of a rectangle reaches both levels, the rest stays.
TEST_F(DxGlDriverTextures, ARectangleEditIsRefreshedAndReadBack) {
    const std::vector<Bytes> before = {RandomBytes(16 * 16 * 4, 1), RandomBytes(8 * 8 * 4, 2)};
    const std::vector<Bytes> after = {RandomBytes(16 * 16 * 4, 3), RandomBytes(8 * 8 * 4, 4)};
    Add(1, GR_FORMAT_ARGB8888, 32, 16, 16, 2, 0, before);
    Target(16, 16, GR_FORMAT_ARGB8888);
    // This draw makes the driver build its copy from the old bytes, so the update below meets a
    // texture that already exists.
    Draw(1, 0, 16, 16);
    EXPECT_EQ(before[0], ReadBack());

    // The layer's bytes change over both whole levels, but the driver is told of the rectangle
    // alone. Old bytes expected outside it and new ones inside show that neither too much nor too
    // little was uploaded.
    m_texLayer.textures[1].bits = after;
    const DdiCmdUpdateTextureRect rect = {1, 4, 6, 12, 10};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_UPDATE_TEXTURE_RECT, rect)));
    for (uint32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        const uint32_t edge = 16 >> level;
        Bytes want = before[level];
        // The rectangle is halved with the level: (4, 6) to (12, 10) at level 0 becomes (2, 3) to
        // (6, 5) at level 1, so 4 x 2 texels. Its edges are even, so nothing is lost in the shift.
        for (uint32_t y = rect.top >> level; y < rect.bottom >> level; ++y) {
            const size_t at = ((size_t)y * edge + (rect.left >> level)) * 4;
            memcpy(&want[at], &after[level][at], ((rect.right - rect.left) >> level) * 4);
        }
        Target(edge, edge, GR_FORMAT_ARGB8888);
        Draw(1, level, edge, edge);
        EXPECT_EQ(want, ReadBack());
    }
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
}

// The device is lost with a managed texture bound and a render-target
// texture in force; the next clear resets it, the target is made anew, and
// both draw as before.
TEST_F(DxGlDriverTextures, ALostDeviceWithTexturesInUseResetsAndDrawsAgain) {
    const Bytes texels = RandomBytes(8 * 8 * 4, 7);
    Add(1, GR_FORMAT_ARGB8888, 32, 8, 8, 1, 0, {texels});
    const uint32_t target = Target(8, 8, GR_FORMAT_ARGB8888);
    // The temporary vector lives until the end of the statement, so the id's address is valid
    // during the call and not after it.
    IDxTextureBind(m_context, 1, std::vector<uint32_t>{1}.data(), 1.0f);

    IDxBindGlLoseDeviceForTest(m_context->device);
    // The caller of the command is not told of the loss: the answer is OK, and devLost is what
    // records it. The reset waits for the next command that draws.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    EXPECT_TRUE(m_context->devLost);
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0})));
    ASSERT_FALSE(m_context->devLost);
    // The layer hears of the loss once, and the driver has gone back to the back buffer. Whoever
    // had a render target in force must set it again, as the Target call below does.
    EXPECT_EQ(1u, m_layer.lostNotices);
    EXPECT_EQ(DDI_INVALID_ID, m_context->devRenderTarget);
    // The render-target texture had to be given up for the reset and exists again afterwards
    // without being asked for.
    ASSERT_TRUE(m_context->textures.array[target]->m_texture);

    Target(8, 8, GR_FORMAT_ARGB8888);
    Draw(1, 0, 8, 8);
    EXPECT_EQ(texels, ReadBack());
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
}

// What is drawn on the back buffer is copied into a render-target texture
// of its size and read back from it; other textures are refused.
TEST_F(DxGlDriverTextures, TheBackBufferIsCopiedIntoARenderTargetTexture) {
    // Texture 1 is an ordinary one to draw with, 2 a render target of the back buffer's 64 x 64,
    // and 3 a render target too small to take the copy.
    const Bytes texels = RandomBytes(16 * 16 * 4, 9);
    Add(1, GR_FORMAT_ARGB8888, 32, 16, 16, 1, 0, {texels});
    Add(2, GR_FORMAT_ARGB8888, 32, 64, 64, 1, DDI_TEXTURE_RENDER_TARGET);
    Add(3, GR_FORMAT_ARGB8888, 32, 32, 32, 1, DDI_TEXTURE_RENDER_TARGET);
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0xFF336699u})));
    Draw(1, 0, 16, 16);
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_COPY_TO_TEXTURE, DdiCmdCopyToTexture{2})));
    // Refused for its size; the next one is refused as it is no render target, besides being 16 x
    // 16. Neither attempt may disturb the copy already made in texture 2.
    EXPECT_EQ(DDI_RESULT_FAILED, Exec(Record(DDI_CMD_COPY_TO_TEXTURE, DdiCmdCopyToTexture{3})));
    EXPECT_EQ(DDI_RESULT_FAILED, Exec(Record(DDI_CMD_COPY_TO_TEXTURE, DdiCmdCopyToTexture{1})));

    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{2, 0})));
    const Bytes got = ReadBack();
    ASSERT_EQ((size_t)64 * 64 * 4, got.size());
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // The drawn texture covers the top left 16 x 16 pixels and the clear colour the rest.
            // Full words are compared, so alpha has to survive the copy as well, and a flipped
            // copy would put the square at the bottom.
            const uint32_t want = x < 16 && y < 16 ? Load32(&texels[(y * 16 + x) * 4]) : 0xFF336699u;
            ASSERT_EQ(want, Load32(&got[(y * 64 + x) * 4])) << x << "," << y;
        }
    }
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
}

// A target larger than the back buffer gets a depth buffer of its own and
// is complete with it: cleared and read back whole.
TEST_F(DxGlDriverTextures, ATargetLargerThanTheBackBufferDrawsWithItsOwnDepth) {
    // Larger than the 64 x 64 back buffer in both directions, so the back buffer's depth buffer
    // could not cover it.
    Add(2, GR_FORMAT_ARGB8888, 32, 128, 96, 1, DDI_TEXTURE_RENDER_TARGET);
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{2, 1})));
    ASSERT_TRUE(m_context->depth.target);
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_CLEAR,
                          DdiCmdClear{DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH | DDI_CLEAR_STENCIL, 0xFF00FF00u})));
    const Bytes got = ReadBack();
    ASSERT_EQ((size_t)128 * 96 * 4, got.size());
    // The whole surface is checked, not a sample: a clear held to the back buffer's 64 x 64 would
    // leave the right and lower parts untouched.
    for (size_t i = 0; i < got.size(); i += 4)
        ASSERT_EQ(0xFF00FF00u, Load32(&got[i])) << i / 4;
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_SET_RENDER_TARGET, DdiCmdSetRenderTarget{DDI_INVALID_ID, 1})));
}

// A cube texture is filled face by face and level by level through the
// layer's cube callback: every face of the device texture holds its bytes.
TEST_F(DxGlDriverTextures, CubeFacesAndLevelsAreFilledThroughTheCubeCallback) {
    // Both levels of one face, then those of the next: face f, level l is entry f * 2 + l. The
    // twelve seeds differ, so a face or level put in the wrong place does not match.
    std::vector<Bytes> faces;
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        faces.push_back(RandomBytes(8 * 8 * 4, 20 + face));
        faces.push_back(RandomBytes(4 * 4 * 4, 30 + face));
    }
    Add(5, GR_FORMAT_ARGB8888, 32, 8, 8, 2, 0, faces);
    // The type has to be changed before IDxTextureGet, which has the driver build the texture from
    // this description.
    m_texLayer.textures[5].type = DDI_TEXTURE_CUBE;
    const DxTexture* const texture = IDxTextureGet(m_context, 5);
    ASSERT_TRUE(texture->m_texture);
    // Checked before the static_cast below, which is valid for a cube texture alone.
    ASSERT_EQ((uint32_t)DXRTYPE_CUBETEXTURE, texture->m_texture->GetType());
    IDxCubeTexture* const cube = static_cast<IDxCubeTexture*>(texture->m_texture);
    ASSERT_EQ(2u, cube->GetLevelCount());
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        for (uint32_t level = 0; level < 2; ++level) {
            const uint32_t edge = 8 >> level;
            DxLockedRect locked = {};
            ASSERT_EQ(DX_OK, cube->LockRect(face, level, &locked, nullptr, DXLOCK_READONLY));
            const Bytes& want = faces[face * 2 + level];
            for (uint32_t y = 0; y < edge; ++y)
                ASSERT_EQ(
                    0, memcmp(&want[y * edge * 4], (const uint8_t*)locked.bits + y * locked.pitch, edge * 4))
                    << face << " " << level << " " << y;
            cube->UnlockRect(face, level);
        }
    }
    // Six faces of two levels: the callback ran once for each, with no level filled twice.
    EXPECT_EQ(12u, m_texLayer.cubeBlts.size());
}

// ---------------------------------------------------------------------------
// Game data to the screen: image files loaded by the graphics layer on a
// device of this driver, built by the driver, drawn and read back.

class DxGlLayerTextures : public CDxGlLayerTest {
protected:
    // Frames end until the texture's load and queued edits are done.
    bool EndFramesUntilReady(HGrTexture texture) {
        // Each poll ends a frame, since the load and the edits move on with the frames; waiting
        // without ending any would run into the time limit.
        return TestWaitUntil([&] {
            GrDeviceEndFrame(m_device);
            return grtest::IsReady(texture);
        });
    }
    // The driver's copy of the texture; null when it has none.
    const DxTexture* Built(HGrTexture texture) const {
        // Looks only and builds nothing, so it can show that a texture has not been built yet. The
        // id may lie past the array when the driver never met the texture, and an entry may exist
        // without a device texture; both count as not built.
        const uint32_t id = grtest::IdOf(texture);
        const DxTexture* const built =
            id < m_context->textures.array.Count() ? m_context->textures.array[id] : nullptr;
        return built && built->m_texture ? built : nullptr;
    }
    // The texture's first level drawn texel for pixel on the cleared back
    // buffer; the top left width x height pixels read back.
    std::vector<uint32_t> DrawAndRead(HGrTexture texture, uint32_t width, uint32_t height) {
        ClearFrame(0xFF000000u);
        DrawDriverTexture(m_context, grtest::IdOf(texture), 0, width, height);
        return ReadFrame(width, height);
    }
};

// What an image's first level shows in an ARGB 8888 frame.
std::vector<uint32_t> ExpectedTexels(const CGrTestImage& image) {
    // Block formats go through the same decoder as in the tests above. Plain ones are converted by
    // the image library's blit, which takes arrays with one entry per level, here a single one.
    const uint32_t width = image.m_dims.x, height = image.m_dims.y;
    const std::string level = image.Level(0);
    if (image.m_format >= GR_FORMAT_DXT1)
        return Expand(IDxTextureDxFormat(image.m_format), Bytes(level.begin(), level.end()), width, height);
    std::vector<uint32_t> out((size_t)width * height);
    void* const destBits[1] = {out.data()};
    const void* const sourceBits[1] = {level.data()};
    uint32_t destPitch = 0, sourcePitch = 0;
    ImgBltCalcPitches(GR_FORMAT_ARGB8888, width, 1, &destPitch);
    ImgBltCalcPitches(image.m_format, width, 1, &sourcePitch);
    EXPECT_TRUE(ImgBlt(destBits, nullptr, GR_FORMAT_ARGB8888, &destPitch, sourceBits, nullptr, image.m_format,
                       &sourcePitch, image.m_dims, 1, 0, nullptr));
    return out;
}

std::string Hex(uint32_t value) {
    // Eight digits and the terminator need 9 characters, so the text always fits.
    char text[12];
    snprintf(text, sizeof(text), "%08X", value);
    return text;
}

// Whether two runs of pixels agree in colour (the back buffer keeps no
// alpha) within tolerance per channel; the first difference is reported.
::testing::AssertionResult SameColours(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got,
                                       uint32_t tolerance) {
    // The sizes are compared first, as the loop indexes both runs by the length of want.
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << want.size() << " pixels wanted, " << got.size() << " read";
    for (size_t i = 0; i < want.size(); ++i) {
        if (!Near(want[i] & 0xFFFFFFu, got[i] & 0xFFFFFFu, tolerance))
            return ::testing::AssertionFailure()
                   << "pixel " << i << ": " << Hex(want[i]) << " wanted, " << Hex(got[i]) << " read";
    }
    return ::testing::AssertionSuccess();
}

// DDS files of each kind are loaded by name, built by the driver on
// demand and drawn as their encoder was given them; a rectangle edited
// through the layer reaches the screen and the rest stays.
TEST_F(DxGlLayerTextures, FilesLoadedByTheLayerAreDrawnAsWrittenAndTheirEditsFollow) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t tolerance;
    };
    const Case cases[] = {
        {GR_FORMAT_DXT1, {32, 16}, 8},
        {GR_FORMAT_DXT5, {16, 32}, 8},
        {GR_FORMAT_ARGB8888, {16, 16}, 0},
        {GR_FORMAT_RGB565, {32, 32}, 0},
    };
    // Raised before each use, so the images get the seeds 41 to 44 and the ARGB 8888 one, third in
    // the list, gets 43. The edit below makes that picture again from 43, so reordering the cases
    // means changing the number there.
    uint32_t seed = 40;
    HGrTexture edited = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CGrTestImage image(c.format, c.dims, ++seed);
        // The first level is made four-colour before the image is encoded, so that the file and
        // the expected texels come from the same bytes. For formats other than DXT3 and DXT5 it
        // goes back unchanged.
        Bytes first((uint8_t*)image.m_bits[0], (uint8_t*)image.m_bits[0] + image.LevelBytes(0));
        MakeFourColor(IDxTextureDxFormat(c.format), &first);
        memcpy(image.m_bits[0], first.data(), first.size());
        const std::u16string name =
            TestMakeFile("layer" + std::to_string(seed) + ".dds", image.Encode(u"dds"));
        const HGrTexture texture =
            Keep(GrTextureCreateFromFile(name.c_str(), GR_TEXTURE_ENABLE_MODIFICATION));
        ASSERT_TRUE(texture);
        ASSERT_TRUE(EndFramesUntilReady(texture));
        // Loaded is not yet built: the driver makes its copy when the preload asks for it, and
        // these checks on either side pin that moment down.
        ASSERT_FALSE(Built(texture)) << "built before it was asked for";
        GrDevicePreloadTextures(m_device, 1, &texture);
        ASSERT_TRUE(Built(texture)) << "the driver built no copy";
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(IDxTextureGetDims(m_context, grtest::IdOf(texture), &width, &height));
        EXPECT_EQ(c.dims.x, width);
        EXPECT_EQ(c.dims.y, height);
        EXPECT_TRUE(
            SameColours(ExpectedTexels(image), DrawAndRead(texture, c.dims.x, c.dims.y), c.tolerance));
        if (c.format == GR_FORMAT_ARGB8888)
            edited = texture;
    }

    // A rectangle of another texture blitted into the ARGB 8888 one: the
    // driver keeps its copy and takes the dirty rectangle.
    ASSERT_TRUE(edited);
    // The id and the address of the driver's copy are kept to be compared after the edit; either
    // would change if the layer moved the data to a new texture or the driver replaced its own.
    const uint32_t id = grtest::IdOf(edited);
    const DxTexture* const built = Built(edited);
    // The same format, size and seed as the file loaded above, so this is the picture it had
    // before the edit.
    const CGrTestImage before(GR_FORMAT_ARGB8888, {16, 16}, 43);
    const CGrTestImage patch(GR_FORMAT_ARGB8888, {16, 16}, 99);
    const HGrTexture source = Keep(GrTextureCreate(patch.m_bits, GR_FORMAT_ARGB8888, patch.m_dims,
                                                   patch.Levels(), GR_TEXTURE_BLIT_SOURCE));
    ASSERT_TRUE(source);
    const uint32_t rect[4] = {2, 3, 10, 7}; // 8 x 4 from (2, 3) to (5, 9)
    GrTextureBltRect(edited, {5, 9}, source, rect, 0, 0);
    // The edit is queued by the layer and carried out as frames end. The flush then has the driver
    // work off its commands, so that the checks below see the result.
    ASSERT_TRUE(EndFramesUntilReady(edited));
    ASSERT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(id, grtest::IdOf(edited)) << "the only handle edits its data in place";
    EXPECT_EQ(built, Built(edited)) << "the rectangle is refreshed, not the whole texture built again";
    // The unedited picture with the patch's 8 x 4 texels laid in. The first of them goes from
    // index 3 * 16 + 2 = 50 of the patch to 9 * 16 + 5 = 149 here.
    std::vector<uint32_t> want = ExpectedTexels(before);
    const std::vector<uint32_t> patched = ExpectedTexels(patch);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            want[(9 + y) * 16 + 5 + x] = patched[(rect[1] + y) * 16 + rect[0] + x];
    EXPECT_TRUE(SameColours(want, DrawAndRead(edited, 16, 16), 0));
}

} // namespace
