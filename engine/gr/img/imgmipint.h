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
