// Model material construction: the creators that make a graphics-layer
// material of a model material's stages or of a material file, as the
// material sets and the texture effects use them.
//
// A layered material is a short list of stages (texture, operation, stage
// flags, coordinate set, texture transform) that the graphics layer turns
// into fixed-function stages; one that asks for a pixel shader gets a
// built-in material file or the built-in program where the device runs
// pixel programs, and explicit pass layouts where it does not or where the
// fade form is wanted. Operations, stage flags, stage words, buffer
// operations, sort orders and material flags are the graphics layer's
// values and pass through as given.
#pragma once

#include "engine/model/amet/amet.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrMaterial); // grmaterial.h
HANDLE_DECLARE(HGrTexture);  // grtexture.h

// The stages of one material as the creators take them; an effect appends
// its own up to AMET_MAX_STAGES.
struct ModelMtlStages {
    uint32_t count;
    HGrTexture textures[AMET_MAX_STAGES];
    uint32_t ops[AMET_MAX_STAGES];
    uint32_t flags[AMET_MAX_STAGES];
    int32_t slots[AMET_MAX_STAGES];
    uint32_t transforms[AMET_MAX_STAGES];
};

// The texture a stage draws: built-in texture 3 (dark red) for a name index
// the geometry does not have, else the instance's blit texture of the
// stage's blit id when there is one, else the base texture of the name,
// which must be loaded. blitTexs holds MODEL_NUM_TEX_BLITIDS entries.
HGrTexture ModelPickStageTexture(uint32_t texIndex, uint32_t blit, const HGrTexture baseTexs[],
                                 uint32_t nameCount, const HGrTexture blitTexs[]);

// The creators: null when the device or the stages do not allow the form.
//
// GrMaterialCreate of the stages; in material mode 1 a stage flag word with
// both 0x2 and 0x20 passes as 0x4 in place of 0x2, and the material gets
// MODEL_MTL_FLAG_MODULATE2X.
HGrMaterial ModelCreateMaterial(const ModelMtlStages& stages, uint32_t materialFlags, uint32_t sortOrder);
// A pixel-shader material: a built-in material file or the built-in program
// where the device runs pixel programs, else ModelCreateShaderMaterialFixed.
// effectRecord is the effect's stage record (null without one); fade asks
// for the fade form.
HGrMaterial ModelCreateShaderMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                      uint32_t sortOrder, const uint8_t* effectRecord, bool fade);
// The same as explicit passes for devices without pixel programs, validated
// by the device: a material it rejects is closed and null returned.
HGrMaterial ModelCreateShaderMaterialFixed(const ModelMtlStages& stages, uint32_t materialFlags,
                                           uint32_t sortOrder, const uint8_t* effectRecord, bool fade);
// One blended pass of at most four stages, for the fade set.
HGrMaterial ModelCreateSinglePassMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                          uint32_t sortOrder);
// Stages all of operation 3 without flag bits 0x7, drawn blended.
HGrMaterial ModelCreateConvertedMaterial(const ModelMtlStages& stages, uint32_t materialFlags,
                                         uint32_t sortOrder);
// The sort order of a fading material: 15 for sort order 11 or a first
// operation of 1, 2, 7 or 8, else 11.
uint32_t ModelFadeSortOrder(uint32_t sortOrder, uint32_t op);
// A material of a material file. A relative materialFile of a loose model
// (baseFile neither null nor an archive file-id path) is found in
// baseFile's folder and must stay inside it; an archive model names archive
// files only; without baseFile the name stands. Null, logged, for a name
// refused.
HGrMaterial ModelCreateMaterialFromFile(const char16_t baseFile[], const char16_t materialFile[],
                                        uint32_t textureCount, const HGrTexture textures[],
                                        uint32_t transformCount, const uint32_t transforms[], uint32_t flags);
