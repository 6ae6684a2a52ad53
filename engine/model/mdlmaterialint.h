// File values of model materials turned into the graphics layer's: the
// fixed tables the geometry parse applies to every material and stage.
#pragma once

#include <cstdint>

// No blit texture on the stage.
constexpr uint32_t MDL_BLIT_NONE = 6;

// The draw order of a layered material's sort byte (its low 7 bits).
uint32_t IMdlConvertSortOrder(uint8_t sortByte);
// The layer's stage operation of a file's operation byte.
uint32_t IMdlConvertStageOp(uint8_t op);
// The blit id (0-5, or MDL_BLIT_NONE) of a stage's blit byte with bit 0x20
// kept; texIndexByte is the stage's texture index byte, whose bit 7 marks a
// cube texture.
uint32_t IMdlConvertBlit(uint8_t blitByte, uint8_t texIndexByte);
// A stage's texture slot: 0 and above a texture-coordinate set, -1 to -3
// generated coordinates. False for a slot below -3, which nothing generates.
bool IMdlConvertTexSlot(int8_t slot, int32_t* converted);
// The two flag words of a material's blend byte; binary materials set bit 0
// of the second.
void IMdlConvertBlendFlags(uint8_t blend, bool binary, uint32_t* first, uint32_t* second);
