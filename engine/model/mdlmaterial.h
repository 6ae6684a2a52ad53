// Model materials: the conversion of the stage flag words that model files
// and the effects table store into the graphics layer's stage flags.
#pragma once

#include <cstddef>
#include <cstdint>

// The layer's stage flags of a file's stage flag word. Pairs that exclude
// each other are dropped both, and a half without its other half is dropped:
// the two lowest layer bits go with the four bits 0x8, 0x10, 0x20 and 0x40.
uint32_t MdlConvertMaterialFlags(uint32_t fileFlags);

// Converts the stages of an effects table ('AMET', the whole file, its
// header checked by the caller) in place as the model files' stages are:
// operations through the operation table, stage flags through
// MdlConvertMaterialFlags; texture slots are checked. False, with the table
// left as it came, when a stage record or one of its arrays lies outside the
// table or a slot names no generated coordinates.
bool MdlConvertEffectStages(uint8_t* table, size_t size);
