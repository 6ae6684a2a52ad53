// The project's demo models: descriptions of small models that show each
// part of the model files, laid into the data archive by ks_modelgen under
// file ids of their own, with their textures beside them.
#pragma once

#include "tools/modelgen/modeldesc.h"
#include "tools/modelgen/modeltexture.h"

#include "base/rtl/file.h"

#include <cstdint>
#include <string>
#include <vector>

// The demo models' archive files: models from MODELGEN_DEMO_FIRST, their
// textures from MODELGEN_DEMO_TEXTURE_FIRST.
constexpr FileId MODELGEN_DEMO_FIRST = 0x780000;
constexpr FileId MODELGEN_DEMO_TEXTURE_FIRST = 0x780100;
// The material file of the demo models' binary material.
constexpr FileId MODELGEN_DEMO_MATERIAL = 0x780200;

// The file-id path that a model names a file of the archive by (a texture,
// a sound).
std::u16string ModelGenDemoFilePath(FileId fileId);

// One demo model: its name, its archive file and the function that
// describes it.
struct ModelGenDemo {
    const char* name;
    FileId fileId;
    ModelGenModel (*make)();
};

// The demo models in order of file id.
const std::vector<ModelGenDemo>& ModelGenDemos();

// A box standing on the ground, one texture on each face, with a collision
// mesh and collision planes, on a skeleton of one bone without animation.
ModelGenModel ModelGenDemoBox();
// A figure of three bones (legs, body, head) with an idle sequence and a
// walk whose steps are events and sounds, and two action points.
ModelGenModel ModelGenDemoFigure();
// The figure again, with an idle of its own and the figure's walk taken from
// the figure's file (its lineage), and a box dropped as an event model.
ModelGenModel ModelGenDemoMimic();
// The pieces a composited figure wears on the figure's skeleton: the body
// (legs and body), the head with a collar that meets the body's shoulders on
// a seam, and a cloak of cloth at its back.
ModelGenModel ModelGenDemoFigureBody();
ModelGenModel ModelGenDemoFigureHead();
ModelGenModel ModelGenDemoFigureCloak();
// A pole with a banner of cloth hanging from it.
ModelGenModel ModelGenDemoFlag();
// A torch: a particle cloud of flame and a flickering light.
ModelGenModel ModelGenDemoTorch();
// A rod that throws lightning to two points beside it.
ModelGenModel ModelGenDemoRod();
// A blade with a streak.
ModelGenModel ModelGenDemoBlade();
// A crate of type 5, carrying its impostor images for the interface.
ModelGenModel ModelGenDemoCrate();
// A boulder whose detail levels draw coarser lists over the same vertices,
// with a marker hidden at the coarsest level.
ModelGenModel ModelGenDemoBoulder();

// Tufts of grass, a short and a tall one, that the map gathers into its
// ground-cover clusters: one geoset of one material and one texture.
ModelGenModel ModelGenDemoGrass();
ModelGenModel ModelGenDemoGrassTall();
// A bush and a tree that the map scatters over its meadow as larger ground
// cover: still models standing towards -z, the map's up.
ModelGenModel ModelGenDemoBush();
ModelGenModel ModelGenDemoTree();

// A stone block drawn with a binary material: the material file of the
// archive over a stone and a metal texture. Its collision outline makes its
// top a walkable layer, reached over a portal on its north edge.
ModelGenModel ModelGenDemoShrine();
// That material file ("AMAT", one pass of a ps 1.1 program); empty when
// its program does not assemble.
ModelGenBytes ModelGenDemoMaterial();

// The demo textures in order of file id, and the DDS file of the n-th.
const std::vector<ModelGenTexture>& ModelGenDemoTextures();
ModelGenBytes ModelGenDemoTextureDds(uint32_t texture);
