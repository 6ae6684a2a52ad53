// The project's demo models: descriptions of small models that show each
// part of the model files, laid into the data archive by ks_modelgen under
// file ids of their own, with their textures beside them.
#pragma once

#include "tools/modelgen/modeldesc.h"

#include "base/rtl/file.h"

#include <cstdint>
#include <string>
#include <vector>

// The demo models' archive files: models from MODELGEN_DEMO_FIRST, their
// textures from MODELGEN_DEMO_TEXTURE_FIRST.
constexpr FileId MODELGEN_DEMO_FIRST = 0x780000;
constexpr FileId MODELGEN_DEMO_TEXTURE_FIRST = 0x780100;

// The file-id path that a model names a texture of the archive by.
std::u16string ModelGenDemoTexturePath(FileId fileId);

// One demo model: its name, its archive file and the function that
// describes it.
struct ModelGenDemo {
    const char* name;
    FileId fileId;
    ModelGenModel (*make)();
};

// The demo models in order of file id.
const std::vector<ModelGenDemo>& ModelGenDemos();

// A box of one metre a side standing on the ground, one texture on each of
// its six faces, on a skeleton of one bone without animation.
ModelGenModel ModelGenDemoBox();
