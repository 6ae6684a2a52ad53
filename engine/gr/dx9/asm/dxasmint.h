// Shader assembler internals: the instruction and register tables that the
// assembler and the disassembler share, so that whatever one writes the other
// reads.
#pragma once

#include <cstdint>

// The versions, one bit each, so that a table row names every version it
// belongs to.
enum : uint8_t {
    IDXASM_VS11 = 1 << 0,
    IDXASM_PS11 = 1 << 1,
    IDXASM_PS12 = 1 << 2,
    IDXASM_PS13 = 1 << 3,
    IDXASM_PS14 = 1 << 4,
    IDXASM_PS20 = 1 << 5,
};
constexpr uint8_t IDXASM_PS1 = IDXASM_PS11 | IDXASM_PS12 | IDXASM_PS13; // before 1.4
constexpr uint8_t IDXASM_PSX = IDXASM_PS1 | IDXASM_PS14;                // every 1.x
constexpr uint8_t IDXASM_PS = IDXASM_PSX | IDXASM_PS20;
constexpr uint8_t IDXASM_ALL = IDXASM_PS | IDXASM_VS11;

// How an instruction's parameters are laid out beyond plain registers.
enum : uint8_t {
    IDXASM_FORM_PLAIN, // dsts destination registers, then srcs sources
    IDXASM_FORM_DEF,   // a constant register and four float tokens
    IDXASM_FORM_DCL,   // a usage token and a destination register
    IDXASM_FORM_PHASE, // the 1.4 phase marker, a token of its own
};

struct IDxAsmInstr {
    const char* name;
    uint16_t opcode;
    uint8_t control; // bits 16-23 of the instruction token
    uint8_t versions;
    uint8_t form;
    uint8_t dsts;
    uint8_t srcs;
};

struct IDxAsmRegister {
    const char* name;
    uint8_t type;
    uint8_t versions;
    // Numbered registers (r0, oT3) have count of them; named ones (oPos) have
    // count 0 and the fixed number.
    uint16_t count;
    uint16_t fixedNumber;
};

// The version bit of a version token, 0 for versions we do not know.
uint8_t IDxAsmVersionBit(uint32_t versionToken);
bool IDxAsmIsPixel(uint8_t version);
// 2.0 streams carry the parameter count in each instruction token; 1.x
// streams leave it 0 and the reader knows each instruction's shape.
bool IDxAsmHasLengths(uint8_t version);

// The instruction of that name (lower case) in the version, or null.
const IDxAsmInstr* IDxAsmFindInstr(const char name[], uint8_t version);
// The instruction of that opcode and control in the version, or null.
const IDxAsmInstr* IDxAsmFindOpcode(uint32_t opcode, uint32_t control, uint8_t version);

// The register kind of that name (any case, without its number), or null.
const IDxAsmRegister* IDxAsmFindRegister(const char name[], unsigned length, uint8_t version);
// The register kind of that type and number in the version, or null.
const IDxAsmRegister* IDxAsmFindRegisterType(uint32_t type, uint32_t number, uint8_t version);

// Usage names of dcl ("position", "texcoord" ...), indexed by usage; and the
// sampler type of a dcl suffix ("2d", "cube", "volume").
extern const char* const g_dxAsmUsageNames[];
const char* IDxAsmSamplerTypeName(uint32_t type);
