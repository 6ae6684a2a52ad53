// The DXT block codec: one 4 x 4 block of ARGB 8888 pixels into a block of
// any of the DXT formats and back, and the canonical blocks of one colour or
// one alpha.
//
// Pixels are 16 ARGB 8888 words (blue in the low byte, alpha in the high
// byte), row by row. A block is handled as 32-bit word values: the alpha half
// (two words) when the format has one, then the colour endpoint word (colour0
// in the low 16 bits, colour1 in the high 16 bits, both RGB 565) and the
// index word (two bits per texel, texel 0 lowest). Stored blocks hold these
// words little-endian; ImgDxtLoadWords and ImgDxtStoreWords move between the
// two.
//
// The colour encoder fits the endpoints along the main axis of the block's
// colours in a luma-weighted YUV space, picks each texel's index by a weighted
// distance in that space, then moves single endpoint channels by one step
// while that lowers the block's error. Everything is deterministic integer
// arithmetic except the few sums of the endpoint fit, which are doubles.
#pragma once

#include <cstdint>

// How a block stores alpha (the encoder's alphaEnc).
enum : uint32_t {
    // No alpha half: a texel with alpha below 128 becomes the transparent
    // index of a three-colour block (DXT1).
    IMG_DXT_ALPHA_ONE_BIT = 1,
    // Sixteen 4-bit alphas, texel 0 in the low nibble (DXT2, DXT3).
    IMG_DXT_ALPHA_EXPLICIT = 2,
    // Two 8-bit alphas and a 3-bit ramp index per texel (DXT4, DXT5, DXTA, DXTL).
    IMG_DXT_ALPHA_INTERPOLATED = 3,
};

// What the encoder does with colour (colorMode).
enum : uint32_t {
    IMG_DXT_COLOR_PLAIN = 0,
    // Colour premultiplied by the stored alpha (DXT2, DXT4).
    IMG_DXT_COLOR_PREMULTIPLIED = 1,
    // The alpha half stores max(R, G, B) and the colour is divided by it (DXTL).
    IMG_DXT_COLOR_LUMINANCE = 2,
    // The alpha half only (DXTA).
    IMG_DXT_COLOR_NONE = 3,
};

// What the decoder does with colour (its kind), the inverse of the modes above.
enum : uint32_t {
    IMG_DXT_DECODE_PLAIN = 0,
    // Colour divided by alpha again (DXT2, DXT4).
    IMG_DXT_DECODE_UNPREMULTIPLY = 1,
    // Colour multiplied by the alpha half, then opaque (DXTL).
    IMG_DXT_DECODE_LUMINANCE = 2,
    // The alpha half only; every colour is 0.
    IMG_DXT_DECODE_ALPHA_ONLY = 3,
};

constexpr uint32_t IMG_DXT_BLOCK_TEXELS = 16;
constexpr uint32_t IMG_DXT_MAX_WORDS = 4;

// Encodes one block. The pixels are changed on the way (the luminance and
// premultiplied modes rewrite them before the colour is fitted). Writes 2
// words for IMG_DXT_ALPHA_ONE_BIT and for IMG_DXT_COLOR_NONE, else 4, and
// stores that count in wordCount. IMG_DXT_ALPHA_ONE_BIT goes only with
// IMG_DXT_COLOR_PLAIN (asserted).
void ImgDxtEncodeBlock(uint32_t words[IMG_DXT_MAX_WORDS], uint32_t* wordCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode);

// Decodes one block: 2 words for IMG_DXT_ALPHA_ONE_BIT and for
// IMG_DXT_DECODE_ALPHA_ONLY, else 4. Any block decodes; an alphaEnc or kind
// outside the enumerations is an assertion.
void ImgDxtDecodeBlock(uint32_t pixels[16], const uint32_t* block, uint32_t alphaEnc, uint32_t kind);

// Alpha halves. The decoders replace only the alpha bytes of the pixels.
void ImgDxtEncodeExplicitAlpha(uint32_t alphaHalf[2], const uint32_t pixels[16]);
void ImgDxtEncodeInterpolatedAlpha(uint32_t alphaHalf[2], const uint32_t pixels[16]);
void ImgDxtDecodeExplicitAlpha(uint32_t pixels[16], const uint32_t alphaHalf[2]);
void ImgDxtDecodeInterpolatedAlpha(uint32_t pixels[16], const uint32_t alphaHalf[2]);

// The colour half of the pixels whose alpha is at least alphaThreshold; the
// others become transparent texels of a three-colour block. A threshold of 0
// makes every texel opaque (four-colour block).
void ImgDxtEncodeColorBlock(uint32_t* endpoints, uint32_t* indices, const uint32_t pixels[16],
                            uint32_t alphaThreshold);

// The interpolated alpha half that decodes to alpha everywhere; alpha above
// 0xFF is an assertion.
void ImgDxtSolidAlphaBlock(uint32_t alphaHalf[2], uint32_t alpha);

// The colour half (endpoint word, index word) closest to the RGB colour in
// the low 24 bits of rgb. With allowThreeColor the midpoint of a
// three-colour block may serve, which often hits the colour exactly; without
// it the block is a four-colour one, safe where index 3 would mean
// transparent (DXT1 with alpha).
void ImgDxtSolidColorBlock(uint32_t colorBlock[2], uint32_t rgb, bool allowThreeColor);

// Stored block bytes (little-endian words) to word values and back.
void ImgDxtLoadWords(uint32_t* words, const uint8_t* bytes, uint32_t wordCount);
void ImgDxtStoreWords(uint8_t* bytes, const uint32_t* words, uint32_t wordCount);
