// Internals of the alpha tables.
#pragma once

#include "engine/gr/img/imgalpha.h"

// The start-up check on any pair of tables, so that a broken table can be
// shown to fail it.
void IImgAlphaCheckTables(const ImgAlphaBlendTable& blendTable, const uint32_t expandTable[IMG_ALPHA_LEVELS]);
