// Shader token streams turned into GLSL: the bounded token reader and the
// entry point. The validator is in dxglslcheck.cpp, the emitter in
// dxglslemit.cpp.
//
// The reader never looks past tokenCount tokens, whatever the stream says;
// a stream that runs out before its end token, or whose instruction lengths
// do not match their parameters, is refused before anything checks meaning.
#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/dxglsltokint.h"

#include "base/rtl/core/log.h"

namespace {

// Tokens read one by one within their count; the first read past the end
// fails the reader for good and gives 0.
class CDxTokenReader {
public:
    CDxTokenReader(const uint32_t tokens[], uint32_t count) : m_tokens(tokens), m_count(count) {}

    // A failed read returns 0, which is also a valid token value, so callers must ask Failed()
    // before they act on it. The flag stays set, so several reads can share one test at the end.
    uint32_t Read() {
        if (m_failed || m_pos >= m_count) {
            m_failed = true;
            return 0;
        }
        return m_tokens[m_pos++];
    }
    void Skip(uint32_t count) {
        // The sum is made in 64 bits so that a large count cannot wrap past the limit. Skipping
        // exactly to the end is allowed; the next Read() then fails.
        if (m_failed || (uint64_t)m_pos + count > m_count) {
            m_failed = true;
            return;
        }
        m_pos += count;
    }
    bool Failed() const { return m_failed; }
    uint32_t Pos() const { return m_pos; }

private:
    const uint32_t* m_tokens;
    uint32_t m_count;
    uint32_t m_pos = 0;
    bool m_failed = false;
};

// Parameters of an opcode: a destination and a number of sources. DEF has
// four raw values after its destination, DCL a usage token before it.
bool IShape(uint32_t version, uint32_t opcode, bool* hasDst, uint32_t* srcCount) {
    // Only TEXCOORD and TEX change shape with the version; the other opcodes have one shape, and
    // IAvailable later decides whether the version has them at all.
    const bool pixel = (version & 0xffff0000u) == DXSI_VERSION_PS;
    const uint32_t major = (version >> 8) & 0xff;
    const uint32_t minor = version & 0xff;
    *hasDst = true;
    switch (opcode) {
    case DXSO_NOP:
    case DXSO_PHASE:
        *hasDst = false;
        *srcCount = 0;
        return true;
    case DXSO_MOV:
    case DXSO_RCP:
    case DXSO_RSQ:
    case DXSO_EXP:
    case DXSO_LOG:
    case DXSO_LIT:
    case DXSO_FRC:
    case DXSO_ABS:
    case DXSO_NRM:
    case DXSO_EXPP:
    case DXSO_LOGP:
    case DXSO_TEXBEM:
    case DXSO_TEXBEML:
    case DXSO_TEXREG2AR:
    case DXSO_TEXREG2GB:
    case DXSO_TEXREG2RGB:
    case DXSO_TEXM3X2PAD:
    case DXSO_TEXM3X2TEX:
    case DXSO_TEXM3X3PAD:
    case DXSO_TEXM3X3TEX:
    case DXSO_TEXM3X3VSPEC:
    case DXSO_TEXDP3TEX:
    case DXSO_TEXM3X2DEPTH:
    case DXSO_TEXDP3:
    case DXSO_TEXM3X3:
        *srcCount = 1;
        return true;
    case DXSO_ADD:
    case DXSO_SUB:
    case DXSO_MUL:
    case DXSO_DP3:
    case DXSO_DP4:
    case DXSO_MIN:
    case DXSO_MAX:
    case DXSO_SLT:
    case DXSO_SGE:
    case DXSO_DST:
    case DXSO_M4X4:
    case DXSO_M4X3:
    case DXSO_M3X4:
    case DXSO_M3X3:
    case DXSO_M3X2:
    case DXSO_POW:
    case DXSO_CRS:
    case DXSO_TEXM3X3SPEC:
    case DXSO_BEM:
        *srcCount = 2;
        return true;
    case DXSO_MAD:
    case DXSO_LRP:
    case DXSO_CND:
    case DXSO_CMP:
    case DXSO_DP2ADD:
    case DXSO_SINCOS:
        *srcCount = 3;
        return true;
    // texkill and texdepth name the register they work on in the destination slot, so it is
    // range-checked as a destination and never passes through the source checks.
    case DXSO_TEXKILL:
    case DXSO_TEXDEPTH:
    case DXSO_DEF:
    case DXSO_DCL:
        *srcCount = 0;
        return true;
    case DXSO_TEXCOORD: // texcrd of 1.4 reads its coordinates
        *srcCount = pixel && major == 1 && minor == 4 ? 1 : 0;
        return true;
    // For pixel shaders this gives 2 sources in 2.0 (coordinates and sampler), 1 in 1.4 and 0 in
    // 1.1 to 1.3, where the destination register alone picks the stage.
    case DXSO_TEX: // 1.4 texld reads coordinates, 2.0 also a sampler
        *srcCount = !pixel || major < 1 ? 0 : major >= 2 ? 2 : minor == 4 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

DxGlslParam IDecodeParam(uint32_t token, bool dst) {
    DxGlslParam param = {};
    // The register type is split: bits 28-30 are its low three bits and bits 11-12 its high two.
    // Token 0xA0000800 gives 2 from the first part and 8 from the second, so type 10.
    param.type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    param.index = token & 0x7ff;
    // Bits 24-27 hold a modifier in a source but the result shift in a destination, so a
    // destination reports modifier 0.
    param.modifier = dst ? 0 : (token >> 24) & 0xf;
    param.relative = (token >> 13) & 1;
    if (dst) {
        param.mask = (token >> 16) & 0xf;
        param.resultMod = (token >> 20) & 0xf;
        const uint32_t shift = (token >> 24) & 0xf;
        // The shift is a signed 4-bit number: 2 stays 2, while 0xF becomes 15 - 16 = -1.
        param.shift = shift & 8 ? (int32_t)shift - 16 : (int32_t)shift;
    } else {
        param.swizzle = (token >> 16) & 0xff;
    }
    return param;
}

// Reads the parameters of one instruction; false when a token is not a
// parameter token or the stream ends.
bool IDecodeParams(CDxTokenReader* reader, DxGlslInst* inst) {
    // The tokens come in a fixed order: usage token for DCL, destination, then raw values or
    // sources. On false the instruction is only partly filled and must be dropped.
    if (inst->opcode == DXSO_DCL)
        inst->dclToken = reader->Read();
    if (inst->hasDst) {
        const uint32_t token = reader->Read();
        if (!(token & 0x80000000u))
            return false;
        inst->dst = IDecodeParam(token, true);
    }
    // The four values of DEF are raw bits, so bit 31 may be set or clear and cannot be tested as
    // it is for parameters.
    if (inst->opcode == DXSO_DEF) {
        for (uint32_t& bits : inst->defBits)
            bits = reader->Read();
        return !reader->Failed();
    }
    for (uint32_t i = 0; i < inst->srcCount; ++i) {
        const uint32_t token = reader->Read();
        if (!(token & 0x80000000u))
            return false;
        inst->src[i] = IDecodeParam(token, false);
    }
    return !reader->Failed();
}

uint32_t IParamTokens(const DxGlslInst& inst) {
    // One destination and four values. By the same count DCL takes 2 tokens and MAD takes 1 + 3 =
    // 4.
    if (inst.opcode == DXSO_DEF)
        return 5;
    return (inst.opcode == DXSO_DCL ? 1 : 0) + (inst.hasDst ? 1 : 0) + inst.srcCount;
}

bool IVersionSupported(uint32_t version) {
    switch (version) {
    case DXSI_VERSION_VS | 0x0101:
    case DXSI_VERSION_PS | 0x0101:
    case DXSI_VERSION_PS | 0x0102:
    case DXSI_VERSION_PS | 0x0103:
    case DXSI_VERSION_PS | 0x0104:
    case DXSI_VERSION_PS | 0x0200:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IDxGlslDecode(const uint32_t tokens[], uint32_t tokenCount, uint32_t* version,
                   TArray<DxGlslInst>* insts) {
    insts->Clear();
    CDxTokenReader reader(tokens, tokenCount);
    *version = reader.Read();
    if (reader.Failed()) {
        LogPrintA(2, "Shader refused: no version token");
        return false;
    }
    if (!IVersionSupported(*version)) {
        LogPrintA(2, "Shader refused: version token %08X is not supported", *version);
        return false;
    }
    // Only 2.0 carries an instruction length in bits 24-27. For 1.x the parameter count comes from
    // IShape alone and these bits are ignored.
    const bool twoZero = ((*version >> 8) & 0xff) >= 2;
    for (;;) {
        const uint32_t at = reader.Pos();
        const uint32_t token = reader.Read();
        // This test must come before the token is used: the 0 of a failed read would pass for a
        // nop, and the loop would never end.
        if (reader.Failed()) {
            LogPrintA(2, "Shader refused: the stream of %u tokens has no end token", tokenCount);
            return false;
        }
        if (token == DXSI_END)
            return true;
        const uint32_t opcode = token & 0xffff;
        // A comment's length is in bits 16-30, so 0x0003FFFE skips 3 tokens. If the skip runs past
        // the end, the next Read() fails and the stream is refused there.
        if (opcode == DXSO_COMMENT && !(token & 0x80000000u)) {
            reader.Skip((token >> 16) & 0x7fff);
            continue;
        }
        DxGlslInst inst = {};
        inst.opcode = opcode;
        inst.control = (token >> 16) & 0xff;
        inst.coissue = (token >> 30) & 1;
        // Bit 31 marks a parameter token where an instruction is due, and bit 28 marks
        // predication, which none of the supported versions has.
        if ((token & 0x80000000u) || ((token >> 28) & 1) ||
            !IShape(*version, opcode, &inst.hasDst, &inst.srcCount)) {
            LogPrintA(2, "Shader refused: token %u (%08X) is not an instruction of this version", at, token);
            return false;
        }
        if (twoZero && ((token >> 24) & 0xf) != IParamTokens(inst)) {
            LogPrintA(2, "Shader refused: instruction at token %u gives the wrong length", at);
            return false;
        }
        if (!IDecodeParams(&reader, &inst)) {
            LogPrintA(2, "Shader refused: the parameters of the instruction at token %u are not whole", at);
            return false;
        }
        insts->Add(inst);
    }
}

bool IDxGlslTranslate(const uint32_t tokens[], uint32_t tokenCount, uint32_t cubeMask, TArray<char>* source,
                      DxGlslInfo* info) {
    // The outputs are reset first, so a refused shader leaves empty source and a zeroed info.
    source->Clear();
    *info = {};
    uint32_t version = 0;
    TArray<DxGlslInst> insts;
    if (!IDxGlslDecode(tokens, tokenCount, &version, &insts) || !IDxGlslValidate(version, insts))
        return false;
    // The emitter runs only after both passes have accepted the program, so it sees register
    // indices and instruction sequences that IDxGlslValidate has already checked.
    IDxGlslEmit(version, insts, cubeMask, source, info);
    return true;
}
