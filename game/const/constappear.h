// Appearance choices, composite textures and costumes. A slot of the
// appearance word takes values that depend on profession, sex and the
// chapter a character was made in; these tables count each chapter's
// choices and map a slot value to its (chapter, choice) and back. Composite
// textures name the files a body texture is blitted from; costumes name the
// model pieces of costume bodies and hats per profession.
#pragma once

#include <cstdint>

constexpr uint32_t APPEARANCE_CHAPTERS = 3;
constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;
constexpr uint32_t CHAR_APPEARANCE_SLOTS = 8;
constexpr uint32_t CHAR_APPEARANCE_FACE = 0;
constexpr uint32_t CHAR_APPEARANCE_HAIR_COLOR = 1;
constexpr uint32_t CHAR_APPEARANCE_HAIR_STYLE = 2;
constexpr uint32_t CHAR_APPEARANCE_SKIN_COLOR = 7;
// A slot value from this on reads as 0.
constexpr uint32_t APPEARANCE_VALUE_LIMIT = 32;

constexpr uint32_t COMPOSITE_BLITS = 6; // the model system's texture blit ids
constexpr uint32_t COMPOSITE_COMPONENTS = 8;
constexpr uint32_t COMPOSITE_COMPONENT_TYPES = 20;
constexpr uint32_t COMPOSITE_FORMAT_NONE = 23;
constexpr uint32_t COSTUME_BODY_COUNT = 23;
constexpr uint32_t COSTUME_BODY_SLOTS = 4;
constexpr uint32_t COSTUME_HAT_COUNT = 59;
// A costume body's value that names no aura.
constexpr uint32_t COSTUME_AURA_NONE = 44;

struct ConstCompositeDims {
    uint32_t width;
    uint32_t height;
};

uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex);
uint32_t ConstCharHairColorFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession);
uint32_t ConstCharHairStyleFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstCharSkinColorFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession);
// The lowest chapter offering the value and its choice there; a value no
// chapter offers gives choice 0 of chapter 0.
void ConstCharHairColorToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter);
void ConstCharHairStyleToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter,
                                 uint32_t sex);
void ConstCharSkinColorToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter);
// Distinct values over all chapters.
uint32_t ConstCharGetHairColorTotal(uint32_t profession);
uint32_t ConstCharGetHairStyleTotal(uint32_t profession, uint32_t sex);
uint32_t ConstCharGetSkinColorTotal(uint32_t profession);

const uint32_t* ConstCompositeGetTextureFiles(uint32_t profession, uint32_t sex, uint32_t blitId,
                                              uint32_t component, uint32_t* count);
uint32_t ConstCompositeGetComponent(uint32_t type);
const ConstCompositeDims* ConstCompositeGetBlitDims(uint32_t blitId);
uint32_t ConstCompositeGetBlitFormat(uint32_t blitId);

// Sets count from 1; profession is the profession minus one.
uint32_t ConstCostumeGetBody(uint32_t set);
uint32_t ConstCostumeGetBodyPiece(uint32_t set, uint32_t slot, uint32_t profession);
// The first set whose slot-3 piece for the profession is the model; 0 for none.
uint32_t ConstCostumeFindBody(uint32_t modelId, uint32_t profession);
uint32_t ConstCostumeGetHat(uint32_t set);
uint32_t ConstCostumeGetHatPiece(uint32_t set, uint32_t profession);
uint32_t ConstCostumeFindHat(uint32_t modelId, uint32_t profession);
