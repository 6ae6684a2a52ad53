// Internal interface of the image library.
#pragma once

#include "engine/gr/img/imgprec.h"

#include <cstdint>

// Asserts that every entry of a precision table equals its formula, section
// by section; the assertion text names the section. Runs on g_imgPrecTable
// before main.
void IImgPrecCheck(const uint32_t table[IMG_PREC_ENTRIES]);
