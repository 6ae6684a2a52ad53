// The project's demo models: descriptions of small models that show each
// part of the model files, laid into the data archive by ks_modelgen under
// file ids of their own, with their textures beside them.
#pragma once

#include "tools/modelgen/modeldesc.h"

#include "base/rtl/file.h"

#include <cstdint>
#include <string>

// The demo models' archive files: models from MODELGEN_DEMO_FIRST, their
// textures from MODELGEN_DEMO_TEXTURE_FIRST.
constexpr FileId MODELGEN_DEMO_FIRST = 0x780000;
constexpr FileId MODELGEN_DEMO_TEXTURE_FIRST = 0x780100;

// The file-id path that a model names a texture of the archive by.
std::u16string ModelGenDemoTexturePath(FileId fileId);

// A box of one metre a side standing on the ground, one texture on each of
// its six faces, on a skeleton of one bone without animation.
ModelGenModel ModelGenDemoBox();
