// Internals of mipmap generation: the averages of ARGB 8888 colours that the
// block-compressed kernels share with the others, and the exact division
// that the alpha-weighted averages use.
#pragma once

#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgmip.h"

#include <cstdint>

// The averages of count (2 or 4) ARGB 8888 colours:
// - mean: the rounded mean of every channel;
// - weighted: with equal alphas the mean, else each colour channel weighted
//   by its alpha (truncated) and the alpha the truncated mean;
// - opaque count (alpha on or off): with equal alphas the mean, else of two
//   colours the opaque one, of four the truncated mean colour of the opaque
//   ones, opaque when two or more are.
uint32_t IImgMipMeanArgb(const uint32_t colors[], uint32_t count);
uint32_t IImgMipWeightedArgb(const uint32_t colors[], uint32_t count);
uint32_t IImgMipOpaqueCountArgb(const uint32_t colors[], uint32_t count);

// The largest sum of weights an average divides by: four 8-bit alphas.
constexpr uint32_t IMG_MIP_WEIGHT_MAX = 4 * 255;

// sum / weight, truncated, by a table of reciprocals: exact for weight 1 ..
// IMG_MIP_WEIGHT_MAX and any sum up to IMG_MIP_WEIGHT_MAX x 255.
uint32_t IImgMipDivide(uint32_t sum, uint32_t weight);

// A mip kernel that halves both axes, or one, with one filter: the three
// entries differ only in the steps taken through the level above.
class CImgMipSteps : public CImgMip {
public:
    void ShrinkXY(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                  uint32_t sourcePitch) const final {
        Shrink((uint8_t*)dest, destPitch, nextDims, (const uint8_t*)source, sourcePitch, 2, 2);
    }
    void ShrinkX(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                 uint32_t sourcePitch) const final {
        Shrink((uint8_t*)dest, destPitch, nextDims, (const uint8_t*)source, sourcePitch, 2, 1);
    }
    void ShrinkY(void* dest, uint32_t destPitch, const Coord2u& nextDims, const void* source,
                 uint32_t sourcePitch) const final {
        Shrink((uint8_t*)dest, destPitch, nextDims, (const uint8_t*)source, sourcePitch, 1, 2);
    }

protected:
    explicit CImgMipSteps(uint32_t format) : CImgMip(format) {}
    ~CImgMipSteps() = default;

    // stepX and stepY (1 or 2) source pixels make one destination pixel.
    virtual void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& nextDims, const uint8_t* source,
                        uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const = 0;
};
