// The vertex-shader generator. Registers are handled as parameter tokens
// without mask or swizzle; IDst and ISrc add those. Built-in constants are
// placed from c0 in order of first use, literals are kept as placeholders
// (register CONST_FLOAT_OFFSET + literal index) until the end, when they are
// packed four to a register and def'd.

#include "engine/gr/dx9/dxvsgenint.h"

#include "engine/gr/dx9/asm/dxasm.h"
#include "engine/gr/dx9/dxconstint.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <bit>

namespace {

// Marks a register that has not been assigned. It is compared against whole register tokens and
// has every bit set, so it must not be passed to IDst or ISrc.
constexpr uint32_t NONE = (uint32_t)-1;
// Splits constant register numbers into two ranges: below 512 are real registers, from 512 up are
// literal placeholders. Literal 5 travels as register 517 until Finish gives it a real place. Real
// numbers have to stay below 512, or AddSource would record them as literals.
constexpr uint32_t CONST_FLOAT_OFFSET = 512;
constexpr uint32_t VS_1_1 = DXASM_VERSION_VERTEX | 0x0101;
// The position field of a format, XYZW included.
constexpr uint32_t POSITION_FIELD_MASK = 0x400E;
// Blend indices arrive as colour bytes, index / 255; times 768 gives three
// registers a bone, which a0.x rounds to exactly for the palette's few bones.
constexpr float BONE_INDEX_SCALE = 768.0f;

enum : uint32_t {
    MASK_X = 1,
    MASK_Y = 2,
    MASK_Z = 4,
    MASK_W = 8,
    MASK_XY = 3,
    MASK_XYZ = 7,
    MASK_ZW = 12,
    MASK_ALL = 15,
};

// Two bits per destination component, x lowest: x reads w (3), y reads y (1), z reads z (2), w
// reads x (0). The effect is to swap x and w.
constexpr uint32_t SWIZZLE_WYZX = 3 | 1 << 2 | 2 << 4 | 0 << 6;

// The register type is split across the token: its low three bits go to bit 28 and up, the rest to
// bit 11 and up. The number sits in the lowest bits, so adding 1 to a register token names the
// next register; the matrix row code relies on this.
uint32_t IReg(uint32_t type, uint32_t num) {
    return DXASM_PARAM | (type & 7) << 28 | (type >> 3) << 11 | num;
}

uint32_t IDst(uint32_t reg, uint32_t mask = MASK_ALL) {
    return reg | mask << DXASM_WRITEMASK_SHIFT;
}

// A bare register token has swizzle 0, which reads x into all four components, so a register needs
// this identity swizzle before it is used as a whole source.
uint32_t ISrc(uint32_t reg) {
    return reg | DXASM_SWIZZLE_IDENTITY << DXASM_SWIZZLE_SHIFT;
}

// One component replicated.
uint32_t ISrcC(uint32_t reg, uint32_t component) {
    // Multiplying by 0x55 copies the two-bit component number into all four swizzle fields:
    // component 3 gives 0xFF, which is wwww.
    return reg | (component * 0x55) << DXASM_SWIZZLE_SHIFT;
}

// Sets the negate modifier in place of whatever modifier was there. It does not toggle: negating
// an already negated source leaves it negated.
uint32_t INeg(uint32_t src) {
    return (src & ~DXASM_SRCMOD_MASK) | DXASM_SRCMOD_NEG << DXASM_SRCMOD_SHIFT;
}

// The register type bits of a parameter token.
constexpr uint32_t REGTYPE_BITS = 0x70001800;

bool IIsConst(uint32_t token) {
    return (token & REGTYPE_BITS) == (IReg(DXASM_REG_CONST, 0) & REGTYPE_BITS);
}

// oD0 and oD1; pass data may ask for more colour words than that.
constexpr uint32_t COLOR_OUTPUTS = 2;

const uint32_t REG_OPOS = IReg(DXASM_REG_RASTOUT, 0);
const uint32_t REG_OFOG = IReg(DXASM_REG_RASTOUT, 1);
const uint32_t REG_A0 = IReg(DXASM_REG_ADDR, 0);

// Builds one vs_1_1 program as a straight run of tokens without branches. A vector computed once
// therefore holds for the rest of the program, which is why the derived-vector methods emit their
// code on first request and afterwards just return the register. An object serves one program: the
// constructor sets up the state and Generate uses it up.
class CDxVsGen {
public:
    CDxVsGen(TArray<uint32_t>* tokens, TArray<DxConstMapEntry>* constMap, uint32_t format, uint32_t maxBones);
    void Generate(uint32_t state, uint32_t texGenCount, const uint32_t texGen[]);
    bool Overflowed() const { return m_overflow; }

private:
    // Registers of values already emitted, NONE while a value has not been needed yet. The derived
    // vectors keep their temporary until the program ends; the two light accumulators are given
    // back when Lighting is done.
    struct Temps {
        uint32_t normalSrc = NONE, tangentSrc = NONE, binormalSrc = NONE;
        uint32_t worldPos = NONE, cameraPos = NONE;
        uint32_t worldNormal = NONE, cameraNormal = NONE, tangentNormal = NONE;
        uint32_t eyeDirTangent = NONE, eyeDirCamera = NONE, eyeDirWorld = NONE;
        uint32_t halfAngleTangent = NONE, halfAngleCamera = NONE, halfAngleWorld = NONE;
        uint32_t lightDirObject = NONE, lightDirTangent = NONE, lightDirWorld = NONE;
        uint32_t normalEye = NONE;
        uint32_t lightAccum = NONE, lightAccumDual = NONE;
        uint32_t oPos = NONE;
        uint32_t clipDepth = NONE;
    };

    // Emission.
    void Op(uint32_t opcode, uint32_t dst, uint32_t src0);
    void Op(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1);
    void Op(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1, uint32_t src2);
    void AddSource(uint32_t src);
    void Declare(uint32_t usage, uint32_t usageIndex, uint32_t inputReg);
    void Normalize(uint32_t reg);

    // Registers.
    uint32_t Const(uint32_t index, uint32_t size);
    uint32_t Bones();
    uint32_t Lit(float value);
    uint32_t TakeTemp();
    void FreeTemp(uint32_t reg);

    // Derived vectors.
    uint32_t WorldMatrix(); // "grWorld", or the vertex's bone
    uint32_t WorldPos();
    uint32_t CameraPos();
    uint32_t WorldNormal();
    uint32_t CameraNormal();
    uint32_t TangentNormal();
    uint32_t EyeDirWorld();
    uint32_t EyeDirCamera();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleCamera();
    uint32_t HalfAngleTangent();
    uint32_t LightDirObject();
    uint32_t LightDirTangent();
    uint32_t LightDirWorld();
    uint32_t NormalEye();
    uint32_t ClipDepth();
    void ToObject(uint32_t dst, uint32_t src);
    void ToTangent(uint32_t dst, uint32_t worldSrc, bool negate);

    // Program parts.
    void Declarations();
    void Sources();
    void Position(bool clipDepthUsed);
    void Lighting(uint32_t state);
    void DirLights(uint32_t state);
    void PointLights(uint32_t state);
    void LightOutput(uint32_t state);
    void TexCoords(uint32_t count, const uint32_t words[]);
    uint32_t TexVector(uint32_t vector, uint32_t space, bool* threeD);
    uint32_t SpaceNormal(uint32_t space);
    void Haze(uint32_t state);
    void Finish();

    TArray<uint32_t>* m_tokens;
    TArray<DxConstMapEntry>* m_constMap;
    uint32_t m_format;
    uint32_t m_maxBones;
    bool m_skinned;
    // The register token given to each built-in constant, NONE until first use. The bone palette's
    // slot also tells Finish whether the palette occupies registers.
    uint32_t m_constReg[DX_BUILTIN_CONSTANTS];
    // The next free register for built-in constants. The bone palette does not advance it, since
    // it has a fixed place of its own.
    uint32_t m_constRegIndex = 0;
    bool m_overflow = false; // a built-in constant did not fit below the bone palette
    TArray<float> m_literals;
    // Recorded while tokens are appended, so the positions hold only as long as nothing is
    // inserted in front of them. Finish resolves them before it makes room for the defs.
    TArray<uint32_t> m_literalRefs; // token positions of literal sources
    // One bit per temporary register, set while it is taken: bit 2 stands for r2.
    uint32_t m_tempRegisters = 0;
    Temps m_temp;
};

CDxVsGen::CDxVsGen(TArray<uint32_t>* tokens, TArray<DxConstMapEntry>* constMap, uint32_t format,
                   uint32_t maxBones)
    : m_tokens(tokens), m_constMap(constMap), m_format(format), m_maxBones(maxBones),
      m_skinned((format & POSITION_FIELD_MASK) == DXFVF_XYZB1) {
    // Both output arrays belong to the caller and may hold an earlier program, such as the one a
    // lowered key replaces, so they are emptied here before anything is appended.
    for (uint32_t& reg : m_constReg)
        reg = NONE;
    m_tokens->Clear();
    m_tokens->Reserve(512);
    m_constMap->Clear();
}

// --- emission ----------------------------------------------------------

void CDxVsGen::AddSource(uint32_t src) {
    // The position is taken before the token is added, so it names the token itself. Constant
    // sources have to pass through here: a literal appended directly to the stream would keep its
    // placeholder number in the finished program.
    if (IIsConst(src) && (src & DXASM_REGNUM_MASK) >= CONST_FLOAT_OFFSET)
        m_literalRefs.Add(m_tokens->Count());
    m_tokens->Add(src);
}

// The longer forms build on this one, giving the order opcode, destination, sources. Arguments are
// evaluated before the opcode is appended, so a Const or Lit call inside them cannot split an
// instruction.
void CDxVsGen::Op(uint32_t opcode, uint32_t dst, uint32_t src0) {
    m_tokens->Add(opcode);
    m_tokens->Add(dst);
    AddSource(src0);
}

void CDxVsGen::Op(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1) {
    Op(opcode, dst, src0);
    AddSource(src1);
}

void CDxVsGen::Op(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1, uint32_t src2) {
    Op(opcode, dst, src0, src1);
    AddSource(src2);
}

void CDxVsGen::Declare(uint32_t usage, uint32_t usageIndex, uint32_t inputReg) {
    m_tokens->Add(DXASM_OP_DCL);
    m_tokens->Add(DXASM_PARAM | usage | usageIndex << DXASM_USAGE_INDEX_SHIFT);
    m_tokens->Add(IDst(IReg(DXASM_REG_INPUT, inputReg)));
}

// Works in place and uses w as scratch: w becomes the squared length, then its reciprocal root,
// and xyz is scaled by it. Afterwards w holds 1 / the old length, so this must not be used on a
// register whose w is still needed, such as a position.
void CDxVsGen::Normalize(uint32_t reg) {
    Op(DXASM_OP_DP3, IDst(reg, MASK_W), ISrc(reg), ISrc(reg));
    Op(DXASM_OP_RSQ, IDst(reg, MASK_W), ISrcC(reg, 3));
    Op(DXASM_OP_MUL, IDst(reg, MASK_XYZ), ISrc(reg), ISrcC(reg, 3));
}

// --- registers ---------------------------------------------------------

uint32_t CDxVsGen::Const(uint32_t index, uint32_t size) {
    ASSERT(index < DX_BUILTIN_CONSTANTS);
    // A constant that was placed before keeps its register, so it takes up space and a map entry
    // once however often it is read.
    if (m_constReg[index] != NONE)
        return m_constReg[index];
    uint32_t regIndex = m_constRegIndex;
    // Keys built from material data can ask for more than the registers
    // below the bone palette hold: the program is refused, and the cache
    // lowers the key as it does for one the device refuses. The stream stays
    // well formed meanwhile.
    if (regIndex + size > DX_VSGEN_MAX_CONST) {
        // The refused constant stays unplaced and gets no map entry, and c0 stands in for it. The
        // index does not move, so a smaller constant can still fit later: with two registers left
        // a three-row matrix is refused, but a single vector is placed.
        m_overflow = true;
        return IReg(DXASM_REG_CONST, 0);
    }
    m_constRegIndex += size;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    m_constReg[index] = IReg(DXASM_REG_CONST, regIndex);
    // The descriptor holds the first register in its low half and the register count in its high
    // half: three rows starting at c4 become 0x00030004.
    m_constMap->Add({index, regIndex | size << 16});
    return m_constReg[index];
}

// The bone palette: always at DX_VSGEN_MAX_CONST, read relative to a0.x.
uint32_t CDxVsGen::Bones() {
    // The map entry is added once, on first use, covering three registers for each of the
    // m_maxBones bones. The relative flag is not stored but added on return, so the caller's row
    // additions still step through register numbers.
    if (m_constReg[DX_CONST_BONES] == NONE) {
        m_constReg[DX_CONST_BONES] = IReg(DXASM_REG_CONST, DX_VSGEN_MAX_CONST);
        m_constMap->Add({DX_CONST_BONES, DX_VSGEN_MAX_CONST | m_maxBones * 3 << 16});
    }
    return m_constReg[DX_CONST_BONES] | DXASM_RELATIVE;
}

// Returns a complete source token, unlike the methods that return registers, so it is passed on
// without ISrc. Finish rebuilds that token from its number alone, which drops a modifier or
// swizzle added to it: a negative value has to be asked for as its own literal, as Lit(-1.0f) is.
uint32_t CDxVsGen::Lit(float value) {
    uint32_t index = m_literals.Count();
    for (uint32_t i = 0; i < m_literals.Count(); ++i) {
        // Compared by bits, so 0.0 and -0.0 stay separate literals and a NaN would match itself.
        if (std::bit_cast<uint32_t>(m_literals[i]) == std::bit_cast<uint32_t>(value)) {
            index = i;
            break;
        }
    }
    if (index == m_literals.Count())
        m_literals.Add(value);
    return ISrc(IReg(DXASM_REG_CONST, CONST_FLOAT_OFFSET + index));
}

uint32_t CDxVsGen::TakeTemp() {
    // With all 32 bits taken the count below would be 32, and shifting by that is undefined.
    ASSERT(m_tempRegisters != (unsigned)-1);
    // Counting the ones from the bottom finds the lowest free register: with r0, r1 and r3 taken
    // (binary 1011) the count is 2, so r2 is handed out.
    uint32_t num = (uint32_t)std::countr_one(m_tempRegisters);
    m_tempRegisters |= 1u << num;
    return IReg(DXASM_REG_TEMP, num);
}

// For scratch registers whose value is no longer read. Freeing a register that m_temp still names
// would let a later TakeTemp overwrite a value that other code takes for finished.
void CDxVsGen::FreeTemp(uint32_t reg) {
    uint32_t bit = 1u << (reg & DXASM_REGNUM_MASK);
    ASSERT(bit & m_tempRegisters);
    m_tempRegisters &= ~bit;
}

// --- derived vectors ---------------------------------------------------

uint32_t CDxVsGen::WorldMatrix() {
    // Returns the first of three row registers in both cases. The skinned one is relative to a0.x,
    // so Generate loads a0.x before anything can ask for it.
    return m_skinned ? Bones() : Const(DX_CONST_WORLD, 3);
}

uint32_t CDxVsGen::WorldPos() {
    if (m_temp.worldPos == NONE) {
        uint32_t t = TakeTemp();
        uint32_t world = WorldMatrix();
        Op(DXASM_OP_M4X3, IDst(t, MASK_XYZ), ISrc(IReg(DXASM_REG_INPUT, 0)), ISrc(world));
        // The matrix instruction writes xyz and leaves w undefined. Later code transforms this
        // position again with four-component products, where w = 1 brings in the translation.
        Op(DXASM_OP_MOV, IDst(t, MASK_W), Lit(1.0f));
        m_temp.worldPos = t;
    }
    return m_temp.worldPos;
}

uint32_t CDxVsGen::CameraPos() {
    if (m_temp.cameraPos == NONE) {
        // A skinned vertex has no single world-view matrix, because its world matrix comes from
        // the palette, so it goes through the world position. Otherwise one combined matrix does
        // it and no world position is computed.
        if (m_skinned) {
            uint32_t world = WorldPos();
            uint32_t t = TakeTemp();
            Op(DXASM_OP_M4X3, IDst(t, MASK_XYZ), ISrc(world), ISrc(Const(DX_CONST_VIEW, 3)));
            m_temp.cameraPos = t;
        } else {
            uint32_t t = TakeTemp();
            Op(DXASM_OP_M4X3, IDst(t, MASK_XYZ), ISrc(IReg(DXASM_REG_INPUT, 0)),
               ISrc(Const(DX_CONST_WORLD_VIEW, 3)));
            m_temp.cameraPos = t;
        }
        Op(DXASM_OP_MOV, IDst(m_temp.cameraPos, MASK_W), Lit(1.0f));
    }
    return m_temp.cameraPos;
}

uint32_t CDxVsGen::WorldNormal() {
    if (m_temp.worldNormal == NONE) {
        uint32_t t = TakeTemp();
        uint32_t world = WorldMatrix();
        // Reads normalSrc, so Sources must have run. The matrix is applied without its
        // translation, and the result is normalized to take out the scale.
        Op(DXASM_OP_M3X3, IDst(t, MASK_XYZ), ISrc(m_temp.normalSrc), ISrc(world));
        Normalize(t);
        m_temp.worldNormal = t;
    }
    return m_temp.worldNormal;
}

uint32_t CDxVsGen::CameraNormal() {
    if (m_temp.cameraNormal == NONE) {
        if (m_skinned) {
            uint32_t world = WorldNormal();
            uint32_t t = TakeTemp();
            Op(DXASM_OP_M3X3, IDst(t, MASK_XYZ), ISrc(world), ISrc(Const(DX_CONST_VIEW, 3)));
            m_temp.cameraNormal = t;
        } else {
            uint32_t t = TakeTemp();
            Op(DXASM_OP_M3X3, IDst(t, MASK_XYZ), ISrc(m_temp.normalSrc), ISrc(Const(DX_CONST_WORLD_VIEW, 3)));
            m_temp.cameraNormal = t;
        }
        Normalize(m_temp.cameraNormal);
    }
    return m_temp.cameraNormal;
}

// The normal in tangent space is the constant (0, 0, 1, 1).
uint32_t CDxVsGen::TangentNormal() {
    if (m_temp.tangentNormal == NONE) {
        uint32_t t = TakeTemp();
        // A literal source is one component replicated, so the two different values need an
        // instruction each.
        Op(DXASM_OP_MOV, IDst(t, MASK_XY), Lit(0.0f));
        Op(DXASM_OP_MOV, IDst(t, MASK_ZW), Lit(1.0f));
        m_temp.tangentNormal = t;
    }
    return m_temp.tangentNormal;
}

uint32_t CDxVsGen::EyeDirWorld() {
    if (m_temp.eyeDirWorld == NONE) {
        uint32_t world = WorldPos();
        uint32_t t = TakeTemp();
        // Camera position minus vertex position: the direction points from the vertex to the eye.
        Op(DXASM_OP_ADD, IDst(t, MASK_XYZ), ISrc(Const(DX_CONST_CAMERA_POSITION, 1)), INeg(ISrc(world)));
        Normalize(t);
        m_temp.eyeDirWorld = t;
    }
    return m_temp.eyeDirWorld;
}

uint32_t CDxVsGen::EyeDirCamera() {
    if (m_temp.eyeDirCamera == NONE) {
        uint32_t c = CameraPos();
        uint32_t t = TakeTemp();
        // Normalize is not used here because it would overwrite the camera position, which is
        // shared and must keep its w of 1. The length is worked out in the new register instead,
        // and the negation is folded into the last multiply, turning the eye-to-vertex vector
        // round.
        Op(DXASM_OP_DP3, IDst(t, MASK_W), ISrc(c), ISrc(c));
        Op(DXASM_OP_RSQ, IDst(t, MASK_W), ISrcC(t, 3));
        Op(DXASM_OP_MUL, IDst(t, MASK_XYZ), INeg(ISrc(c)), ISrcC(t, 3));
        m_temp.eyeDirCamera = t;
    }
    return m_temp.eyeDirCamera;
}

// From the eye to the vertex, unlike the other eye directions.
uint32_t CDxVsGen::EyeDirTangent() {
    if (m_temp.eyeDirTangent == NONE) {
        uint32_t eye = EyeDirWorld();
        uint32_t t = TakeTemp();
        ToTangent(t, ISrc(eye), true);
        m_temp.eyeDirTangent = t;
    }
    return m_temp.eyeDirTangent;
}

uint32_t CDxVsGen::HalfAngleWorld() {
    if (m_temp.halfAngleWorld == NONE) {
        uint32_t eye = EyeDirWorld();
        uint32_t t = TakeTemp();
        // The light constant holds the direction the light travels, so subtracting it adds the
        // direction towards the light. With the eye at (0, 0, 1) and light travelling along (0, 0,
        // -1), the sum is (0, 0, 2), normalized to (0, 0, 1).
        Op(DXASM_OP_ADD, IDst(t, MASK_XYZ), ISrc(eye), INeg(ISrc(Const(DX_CONST_LIGHT_DIR_DIR0, 1))));
        Normalize(t);
        m_temp.halfAngleWorld = t;
    }
    return m_temp.halfAngleWorld;
}

uint32_t CDxVsGen::HalfAngleCamera() {
    if (m_temp.halfAngleCamera == NONE) {
        uint32_t half = HalfAngleWorld();
        uint32_t t = TakeTemp();
        uint32_t view = Const(DX_CONST_VIEW, 3);
        // MASK_X << row gives the masks 1, 2 and 4, so rows 0 to 2 of the view matrix produce x, y
        // and z in turn.
        for (uint32_t row = 0; row < 3; ++row)
            Op(DXASM_OP_DP3, IDst(t, MASK_X << row), ISrc(half), ISrc(view + row));
        m_temp.halfAngleCamera = t;
    }
    return m_temp.halfAngleCamera;
}

uint32_t CDxVsGen::HalfAngleTangent() {
    if (m_temp.halfAngleTangent == NONE) {
        uint32_t half = HalfAngleWorld();
        uint32_t t = TakeTemp();
        ToTangent(t, ISrc(half), false);
        m_temp.halfAngleTangent = t;
    }
    return m_temp.halfAngleTangent;
}

uint32_t CDxVsGen::LightDirObject() {
    if (m_temp.lightDirObject == NONE) {
        uint32_t t = TakeTemp();
        uint32_t u = TakeTemp();
        // The light direction is copied to a temporary first because ToObject multiplies its
        // source by the world rows, and vs_1_1 reads one constant register an instruction. A
        // second temporary is needed since ToObject writes its destination while it still reads
        // its source.
        Op(DXASM_OP_MOV, IDst(u), ISrc(Const(DX_CONST_LIGHT_DIR_DIR0, 1)));
        ToObject(t, INeg(ISrc(u)));
        FreeTemp(u);
        m_temp.lightDirObject = t;
    }
    return m_temp.lightDirObject;
}

uint32_t CDxVsGen::LightDirTangent() {
    if (m_temp.lightDirTangent == NONE) {
        uint32_t t = TakeTemp();
        Op(DXASM_OP_MOV, IDst(t), ISrc(Const(DX_CONST_LIGHT_DIR_DIR0, 1)));
        // The same register may be source and destination here: ToTangent finishes reading the
        // source into a temporary of its own before it writes the destination.
        ToTangent(t, INeg(ISrc(t)), false);
        m_temp.lightDirTangent = t;
    }
    return m_temp.lightDirTangent;
}

uint32_t CDxVsGen::LightDirWorld() {
    if (m_temp.lightDirWorld == NONE) {
        uint32_t t = TakeTemp();
        Op(DXASM_OP_MOV, IDst(t), ISrc(Const(DX_CONST_LIGHT_DIR_DIR0, 1)));
        Op(DXASM_OP_MOV, IDst(t), INeg(ISrc(t)));
        m_temp.lightDirWorld = t;
    }
    return m_temp.lightDirWorld;
}

uint32_t CDxVsGen::NormalEye() {
    if (m_temp.normalEye == NONE) {
        uint32_t eye = EyeDirWorld();
        uint32_t normal = WorldNormal();
        uint32_t t = TakeTemp();
        // Only x of this register is written, so readers have to replicate that component.
        Op(DXASM_OP_DP3, IDst(t, MASK_X), ISrc(eye), ISrc(normal));
        m_temp.normalEye = t;
    }
    return m_temp.normalEye;
}

uint32_t CDxVsGen::ClipDepth() {
    if (m_temp.clipDepth == NONE) {
        ASSERT(m_temp.oPos != (unsigned)-1);
        uint32_t t = TakeTemp();
        // The position is read back from the temporary that Position leaves in oPos, since output
        // registers cannot be read. The result is z / w in x, with 1 / w left over in y.
        Op(DXASM_OP_RCP, IDst(t, MASK_Y), ISrcC(m_temp.oPos, 3));
        Op(DXASM_OP_MUL, IDst(t, MASK_X), ISrcC(m_temp.oPos, 2), ISrcC(t, 1));
        m_temp.clipDepth = t;
    }
    return m_temp.clipDepth;
}

// A world-space direction (a source token, possibly negated) into object
// space through the transpose of the world rows.
void CDxVsGen::ToObject(uint32_t dst, uint32_t src) {
    // Computes x * row0 + y * row1 + z * row2. The first instruction already writes dst while the
    // next two still read src, so the two must be different registers. Removing only the swizzle
    // keeps a negation on the source in force for all three steps.
    uint32_t rows = WorldMatrix();
    uint32_t bare = src & ~DXASM_SWIZZLE_MASK;
    Op(DXASM_OP_MUL, IDst(dst), bare | 0x00 << DXASM_SWIZZLE_SHIFT, ISrc(rows));
    Op(DXASM_OP_MAD, IDst(dst), bare | 0x55 << DXASM_SWIZZLE_SHIFT, ISrc(rows + 1), ISrc(dst));
    Op(DXASM_OP_MAD, IDst(dst), bare | 0xAA << DXASM_SWIZZLE_SHIFT, ISrc(rows + 2), ISrc(dst));
}

// A world-space vector (a source token) into tangent space: into object
// space, then against the tangent, binormal and normal (the object-space
// vector negated when asked).
void CDxVsGen::ToTangent(uint32_t dst, uint32_t worldSrc, bool negate) {
    // The intermediate vector has its own register, which allows dst to be the register behind
    // worldSrc. The three source registers must have been set by Sources.
    uint32_t o = TakeTemp();
    ToObject(o, worldSrc);
    uint32_t objectSrc = negate ? INeg(ISrc(o)) : ISrc(o);
    Op(DXASM_OP_DP3, IDst(dst, MASK_X), ISrc(m_temp.tangentSrc), objectSrc);
    Op(DXASM_OP_DP3, IDst(dst, MASK_Y), ISrc(m_temp.binormalSrc), objectSrc);
    Op(DXASM_OP_DP3, IDst(dst, MASK_Z), ISrc(m_temp.normalSrc), objectSrc);
    FreeTemp(o);
    Normalize(dst);
}

// --- program parts -----------------------------------------------------

void CDxVsGen::Declarations() {
    // The input register numbers are fixed and shared with the rest of the generator: v0 position,
    // v1 blend indices, v2 normal, v3 tangent, v4 binormal, v5 colour, and texture set i in v7 +
    // i. Changing a number here means changing its readers too.
    Declare(DXASM_USAGE_POSITION, 0, 0);
    if (m_skinned)
        Declare(DXASM_USAGE_BLENDINDICES, 0, 1);
    if (m_format & (DXFVF_NORMAL | DXFVF_TANGENT_FRAME))
        Declare(DXASM_USAGE_NORMAL, 0, 2);
    if (m_format & (DXFVF_TANGENT | DXFVF_TANGENT_FRAME))
        Declare(DXASM_USAGE_TANGENT, 0, 3);
    if (m_format & (DXFVF_BITANGENT | DXFVF_TANGENT_FRAME))
        Declare(DXASM_USAGE_BINORMAL, 0, 4);
    if (m_format & DXFVF_DIFFUSE)
        Declare(DXASM_USAGE_COLOR, 0, 5);
    uint32_t sets = (m_format & DXFVF_TEXCOUNT_MASK) >> DXFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets; ++i)
        Declare(DXASM_USAGE_TEXCOORD, i, 7 + i);
}

// The tangent frame format packs its three vectors as colours in [0, 1].
void CDxVsGen::Sources() {
    // Unpacked vectors are read straight from their inputs. The registers are set even when the
    // format lacks the vector; nothing is emitted until one of them is used.
    if (!(m_format & DXFVF_TANGENT_FRAME)) {
        m_temp.tangentSrc = IReg(DXASM_REG_INPUT, 3);
        m_temp.binormalSrc = IReg(DXASM_REG_INPUT, 4);
        m_temp.normalSrc = IReg(DXASM_REG_INPUT, 2);
        return;
    }
    uint32_t* sources[] = {&m_temp.tangentSrc, &m_temp.binormalSrc, &m_temp.normalSrc};
    const uint32_t inputs[] = {3, 4, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t t = TakeTemp();
        const uint32_t scale = Lit(2.0f);
        const uint32_t bias = Lit(-1.0f);
        // vs_1_1 reads one constant register an instruction. Only the bone
        // index scale comes before these two, so they share the first.
        ASSERT((scale & DXASM_REGNUM_MASK) / 4 == (bias & DXASM_REGNUM_MASK) / 4);
        // Maps each component from [0, 1] to [-1, 1] by v * 2 - 1: 0.5 becomes 0 and 1 stays 1.
        // The unpacked vectors keep their temporaries for the whole program.
        Op(DXASM_OP_MAD, IDst(t, MASK_XYZ), ISrc(IReg(DXASM_REG_INPUT, inputs[i])), scale, bias);
        *sources[i] = t;
    }
}

void CDxVsGen::Position(bool clipDepthUsed) {
    uint32_t dst = REG_OPOS;
    // Clip depth needs z and w of the result, and oPos is write-only, so the position goes to a
    // temporary that is copied out and kept for ClipDepth.
    if (clipDepthUsed)
        dst = TakeTemp();
    if (m_skinned) {
        uint32_t world = WorldPos();
        Op(DXASM_OP_M4X4, IDst(dst), ISrc(world), ISrc(Const(DX_CONST_VIEW_PROJ, 4)));
    } else {
        Op(DXASM_OP_M4X4, IDst(dst), ISrc(IReg(DXASM_REG_INPUT, 0)),
           ISrc(Const(DX_CONST_WORLD_VIEW_PROJ, 4)));
    }
    if (clipDepthUsed) {
        Op(DXASM_OP_MOV, IDst(REG_OPOS), ISrc(dst));
        m_temp.oPos = dst;
    }
}

void CDxVsGen::Lighting(uint32_t state) {
    // The lighting style bits start at bit 8 of the state. Shifted down, 1 and 2 select the
    // outputs oD0 and oD1, 4 scales by the normal-eye product, 8 wraps the directional term, and
    // 16 halves the result.
    uint32_t l = state >> 8;
    if (!(l & 3))
        return;
    const uint32_t oD0 = IReg(DXASM_REG_ATTROUT, 0), oD1 = IReg(DXASM_REG_ATTROUT, 1);
    // A vertex colour replaces lighting: it is copied to the selected outputs and no light is
    // evaluated.
    if (m_format & DXFVF_DIFFUSE) {
        uint32_t color = ISrc(IReg(DXASM_REG_INPUT, 5));
        if (l & 1)
            Op(DXASM_OP_MOV, IDst(oD0), color);
        if (l & 2)
            Op(DXASM_OP_MOV, IDst(oD1), color);
        return;
    }
    // Without a normal no light can be evaluated, so the selected outputs become constant white.
    if (!(m_format & (DXFVF_NORMAL | DXFVF_TANGENT_FRAME))) {
        if (l & 1)
            Op(DXASM_OP_MOV, IDst(oD0), Lit(1.0f));
        if (l & 2)
            Op(DXASM_OP_MOV, IDst(oD1), Lit(1.0f));
        return;
    }
    // Only lights read the product: a format without normal has none.
    if (l & 4)
        NormalEye();
    if (l & 1)
        m_temp.lightAccum = TakeTemp();
    if (l & 2)
        m_temp.lightAccumDual = TakeTemp();
    // With both outputs selected, the first directional light gathers alone in lightAccum,
    // starting from zero, while ambient and the remaining lights gather in lightAccumDual. With a
    // single output its accumulator starts from ambient.
    if ((l & 3) == 3) {
        Op(DXASM_OP_MOV, IDst(m_temp.lightAccum), Lit(0.0f));
        Op(DXASM_OP_MOV, IDst(m_temp.lightAccumDual), ISrc(Const(DX_CONST_LIGHT_AMBIENT, 1)));
    } else {
        uint32_t acc = (l & 1) ? m_temp.lightAccum : m_temp.lightAccumDual;
        Op(DXASM_OP_MOV, IDst(acc), ISrc(Const(DX_CONST_LIGHT_AMBIENT, 1)));
    }
    DirLights(state);
    PointLights(state);
    LightOutput(state);
    if (l & 1)
        FreeTemp(m_temp.lightAccum);
    if (l & 2)
        FreeTemp(m_temp.lightAccumDual);
    m_temp.lightAccum = m_temp.lightAccumDual = NONE;
}

void CDxVsGen::DirLights(uint32_t state) {
    uint32_t l = state >> 8;
    uint32_t count = state & DX_VSKEY_DIR_LIGHTS_MASK;
    uint32_t t = TakeTemp();
    // With oD0 not selected the loop starts at light 1, leaving the first directional light out.
    // This also means lightAccum, which does not exist then, is not asked for below.
    for (uint32_t i = (l & 1) ? 0 : 1; i < count; ++i) {
        uint32_t normal = WorldNormal();
        Op(DXASM_OP_DP3, IDst(t, MASK_X), ISrc(normal), INeg(ISrc(Const(DX_CONST_LIGHT_DIR_DIR0 + i, 1))));
        if (l & 8) {
            uint32_t half = Lit(0.5f);
            // Wraps the light around the surface: (N.L / 2 + 1 / 2) squared. A product of 0 gives
            // 0.25 instead of 0, and -1 gives 0.
            Op(DXASM_OP_MAD, IDst(t, MASK_X), ISrcC(t, 0), half, half);
            Op(DXASM_OP_MUL, IDst(t, MASK_X), ISrcC(t, 0), ISrcC(t, 0));
        }
        // Lighting requests the normal-eye product before the lights when its style bit is set, so
        // a filled register serves as the flag here. The term is then scaled by that product in
        // place of the clamp at zero.
        if (m_temp.normalEye != NONE)
            Op(DXASM_OP_MUL, IDst(t, MASK_X), ISrcC(t, 0), ISrcC(m_temp.normalEye, 0));
        else
            Op(DXASM_OP_MAX, IDst(t, MASK_X), ISrcC(t, 0), Lit(0.0f));
        uint32_t acc;
        if ((l & 2) && i > 0) {
            ASSERT(m_temp.lightAccumDual != (unsigned)-1);
            acc = m_temp.lightAccumDual;
        } else {
            ASSERT(m_temp.lightAccum != (unsigned)-1);
            acc = m_temp.lightAccum;
        }
        Op(DXASM_OP_MAD, IDst(acc), ISrcC(t, 0), ISrc(Const(DX_CONST_LIGHT_DIR_DIFFUSE0 + i, 1)), ISrc(acc));
    }
    FreeTemp(t);
}

// A point light adds D * max(N.L, 0) * P.w / distance while the distance is
// below D.w.
void CDxVsGen::PointLights(uint32_t state) {
    uint32_t l = state >> 8;
    uint32_t count = (state & DX_VSKEY_PT_LIGHTS_MASK) >> DX_VSKEY_PT_LIGHTS_SHIFT;
    // Point lights share one accumulator: the dual one when it exists, so that lightAccum keeps
    // just the first directional light.
    uint32_t outReg = (l & 2) ? m_temp.lightAccumDual : m_temp.lightAccum;
    ASSERT(outReg != (unsigned)-1);
    uint32_t a = TakeTemp(), b = TakeTemp(), L = TakeTemp();
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t world = WorldPos();
        uint32_t pos = Const(DX_CONST_LIGHT_PT_POS0 + k, 1);
        // L points from the vertex to the light. After the next three instructions its xyz is a
        // unit vector and its w is 1 / distance, which the attenuation below reuses.
        Op(DXASM_OP_ADD, IDst(L), ISrc(pos), INeg(ISrc(world)));
        Op(DXASM_OP_DP3, IDst(L, MASK_W), ISrc(L), ISrc(L));
        Op(DXASM_OP_RSQ, IDst(L, MASK_W), ISrcC(L, 3));
        Op(DXASM_OP_MUL, IDst(L, MASK_XYZ), ISrc(L), ISrcC(L, 3));
        uint32_t normal = WorldNormal();
        Op(DXASM_OP_DP3, IDst(b), ISrc(normal), ISrc(L));
        if (m_temp.normalEye != NONE)
            Op(DXASM_OP_MUL, IDst(b), ISrc(b), ISrcC(m_temp.normalEye, 0));
        else
            Op(DXASM_OP_MAX, IDst(b), ISrc(b), Lit(0.0f));
        Op(DXASM_OP_MUL, IDst(b), ISrc(b), ISrcC(L, 3));
        // Turns 1 / distance back into the distance for the range test, so it must come after the
        // multiply that needs the reciprocal.
        Op(DXASM_OP_RCP, IDst(L, MASK_W), ISrcC(L, 3));
        Op(DXASM_OP_MUL, IDst(b), ISrc(b), ISrcC(pos, 3));
        uint32_t diffuse = Const(DX_CONST_LIGHT_PT_DIFFUSE0 + k, 1);
        // Gives 1 inside the range and 0 from the range on, cutting the light off without a
        // branch. With N.L = 0.5, distance 4, P.w = 2 and D.w = 10 the factor is 0.5 * 1/4 * 2 =
        // 0.25; at distance 12 it is 0.
        Op(DXASM_OP_SLT, IDst(a, MASK_X), ISrcC(L, 3), ISrcC(diffuse, 3));
        Op(DXASM_OP_MUL, IDst(b), ISrc(b), ISrcC(a, 0));
        Op(DXASM_OP_MAD, IDst(outReg), ISrc(b), ISrc(diffuse), ISrc(outReg));
    }
    FreeTemp(L);
    FreeTemp(b);
    FreeTemp(a);
}

void CDxVsGen::LightOutput(uint32_t state) {
    uint32_t l = state >> 8;
    bool halved = (l & 0x10) != 0;
    const uint32_t oD0 = IReg(DXASM_REG_ATTROUT, 0), oD1 = IReg(DXASM_REG_ATTROUT, 1);
    if (!(l & 2)) {
        if (halved)
            Op(DXASM_OP_MUL, IDst(oD0, MASK_XYZ), ISrc(m_temp.lightAccum), Lit(0.5f));
        else
            Op(DXASM_OP_MOV, IDst(oD0, MASK_XYZ), ISrc(m_temp.lightAccum));
        // The accumulators carry no meaningful alpha, so the output's w is set separately to 1.
        Op(DXASM_OP_MOV, IDst(oD0, MASK_W), Lit(1.0f));
        return;
    }
    uint32_t lights =
        (state & DX_VSKEY_DIR_LIGHTS_MASK) + ((state & DX_VSKEY_PT_LIGHTS_MASK) >> DX_VSKEY_PT_LIGHTS_SHIFT);
    if ((l & 1) && lights == 1) {
        if (halved)
            Op(DXASM_OP_MUL, IDst(oD0), ISrc(m_temp.lightAccum), Lit(0.5f));
        else
            Op(DXASM_OP_MOV, IDst(oD0), ISrc(m_temp.lightAccum));
    } else if ((l & 1) && lights > 1) {
        uint32_t t = TakeTemp();
        // The clamped copy and the sum go into a scratch register because lightAccumDual is still
        // needed unchanged for oD1 below.
        Op(DXASM_OP_MAX, IDst(t), ISrc(m_temp.lightAccumDual), Lit(0.0f));
        if (halved) {
            Op(DXASM_OP_ADD, IDst(t), ISrc(m_temp.lightAccum), ISrc(t));
            Op(DXASM_OP_MUL, IDst(oD0), ISrc(t), Lit(0.5f));
        } else {
            Op(DXASM_OP_ADD, IDst(oD0), ISrc(m_temp.lightAccum), ISrc(t));
        }
        FreeTemp(t);
    }
    if (halved)
        Op(DXASM_OP_MUL, IDst(oD1, MASK_XYZ), ISrc(m_temp.lightAccumDual), Lit(0.5f));
    else
        Op(DXASM_OP_MOV, IDst(oD1, MASK_XYZ), ISrc(m_temp.lightAccumDual));
    Op(DXASM_OP_MOV, IDst(oD1, MASK_W), Lit(1.0f));
}

// The normal a reflection uses, in the word's space.
uint32_t CDxVsGen::SpaceNormal(uint32_t space) {
    switch (space) {
    case DX_TEXGEN_SPACE_OBJECT:
        return m_temp.normalSrc;
    case DX_TEXGEN_SPACE_TANGENT:
        return TangentNormal();
    case DX_TEXGEN_SPACE_CAMERA:
        return CameraNormal();
    // World space, and also a space value outside the known ones: the reflection code passes the
    // word's space without checking it.
    default:
        return WorldNormal();
    }
}

// The source of a procedural vector in a space (a register, not a token);
// NONE for a combination there is no code for.
uint32_t CDxVsGen::TexVector(uint32_t vector, uint32_t space, bool* threeD) {
    // Sets threeD for vectors that need three components and otherwise leaves it as the word's own
    // flag had it. The range tests on space depend on the order object, tangent, camera, world, so
    // the constants must not be reordered.
    switch (vector) {
    case DX_TEXGEN_EYE_DIR:
        if (space == DX_TEXGEN_SPACE_TANGENT) {
            *threeD = true;
            return EyeDirTangent();
        }
        if (space == DX_TEXGEN_SPACE_CAMERA)
            return EyeDirCamera();
        if (space == DX_TEXGEN_SPACE_WORLD)
            return EyeDirWorld();
        return NONE;
    case DX_TEXGEN_HALF_ANGLE:
        if (space < DX_TEXGEN_SPACE_TANGENT || space > DX_TEXGEN_SPACE_WORLD)
            return NONE;
        *threeD = true;
        if (space == DX_TEXGEN_SPACE_TANGENT)
            return HalfAngleTangent();
        return space == DX_TEXGEN_SPACE_CAMERA ? HalfAngleCamera() : HalfAngleWorld();
    case DX_TEXGEN_LIGHT_DIR:
        if (space == DX_TEXGEN_SPACE_CAMERA || space > DX_TEXGEN_SPACE_WORLD)
            return NONE;
        *threeD = true;
        if (space == DX_TEXGEN_SPACE_OBJECT)
            return LightDirObject();
        return space == DX_TEXGEN_SPACE_TANGENT ? LightDirTangent() : LightDirWorld();
    case DX_TEXGEN_NORMAL:
        return space > DX_TEXGEN_SPACE_WORLD ? NONE : SpaceNormal(space);
    case DX_TEXGEN_POSITION:
        // Object and tangent space both return the untransformed input position.
        if (space <= DX_TEXGEN_SPACE_TANGENT)
            return IReg(DXASM_REG_INPUT, 0);
        if (space == DX_TEXGEN_SPACE_CAMERA)
            return CameraPos();
        return space == DX_TEXGEN_SPACE_WORLD ? WorldPos() : NONE;
    case DX_TEXGEN_CLIP_DEPTH:
        return ClipDepth();
    default:
        FATAL("No valid case for switch variable 'coordIndex'");
    }
}

void CDxVsGen::TexCoords(uint32_t count, const uint32_t words[]) {
    uint32_t sets = (m_format & DXFVF_TEXCOUNT_MASK) >> DXFVF_TEXCOUNT_SHIFT;
    // k counts texture outputs and m colour outputs, each advancing separately, while transforms
    // go by the word's position n. A plain word, a colour word and another plain word go to oT0,
    // oD0 and oT1, with transforms 0, 1 and 2.
    uint32_t k = 0, m = 0;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t word = words[n];
        uint32_t vector = word & DX_TEXGEN_VECTOR_MASK;
        // A word without a source, or one naming a set the format lacks, still uses up an output,
        // filled with zeros. Skipping it would shift the following coordinates to other registers
        // than the pixel stages read.
        if (word == DX_TEXGEN_NONE || (vector < 8 && vector >= sets && !(word & DX_TEXGEN_COLOR))) {
            Op(DXASM_OP_MOV, IDst(IReg(DXASM_REG_TEXCRDOUT, k++), MASK_XY), Lit(0.0f));
            continue;
        }
        if (vector < 8 && vector >= sets) {
            if (m < COLOR_OUTPUTS)
                Op(DXASM_OP_MOV, IDst(IReg(DXASM_REG_ATTROUT, m++)), Lit(0.0f));
            continue;
        }
        uint32_t space = (word & DX_TEXGEN_SPACE_MASK) >> DX_TEXGEN_SPACE_SHIFT;
        bool threeD = (word & DX_TEXGEN_3D) != 0;
        uint32_t src;
        if (vector < 8) {
            src = ISrc(IReg(DXASM_REG_INPUT, 7 + vector));
        } else {
            uint32_t reg = TexVector(vector, space, &threeD);
            if (reg == NONE) {
                LogPrint(2, u"Unhandled vector / space combination %u, %u.", vector, space);
                src = Lit(0.0f);
            } else {
                src = ISrc(reg);
            }
        }
        // Four is enough: reflection and sphere mapping take one register each and a transform
        // takes two.
        uint32_t temps[4], tempCount = 0;
        if (word & DX_TEXGEN_REFLECT) {
            uint32_t r = temps[tempCount++] = TakeTemp();
            uint32_t normal = ISrc(SpaceNormal(space));
            uint32_t v = INeg(src);
            // With v = -src this computes v - 2 (v.N) N, so src has to point away from the
            // surface. For src (1, 0, 1) and N (0, 0, 1), v is (-1, 0, -1), the doubled product is
            // -2, and the result is (-1, 0, 1).
            Op(DXASM_OP_DP3, IDst(r), v, normal);
            Op(DXASM_OP_ADD, IDst(r), ISrc(r), ISrc(r));
            Op(DXASM_OP_MAD, IDst(r, MASK_XYZ), INeg(ISrc(r)), normal, v);
            src = ISrc(r);
        }
        if (word & DX_TEXGEN_SPHERE) {
            uint32_t r = temps[tempCount++] = TakeTemp();
            uint32_t half = Lit(0.5f);
            uint32_t bare = src & ~DXASM_SWIZZLE_MASK;
            // Maps [-1, 1] to [0, 1] with y flipped: x = 1 gives 1, y = 1 gives 0. Just two
            // components are written, so threeD is dropped afterwards.
            Op(DXASM_OP_MAD, IDst(r, MASK_X), bare | 0x00 << DXASM_SWIZZLE_SHIFT, half, half);
            Op(DXASM_OP_MAD, IDst(r, MASK_Y), INeg(bare | 0x55 << DXASM_SWIZZLE_SHIFT), half, half);
            src = ISrc(r);
            threeD = false;
        }
        if (word & (DX_TEXGEN_TRANSFORM_2D | DX_TEXGEN_TRANSFORM_3D)) {
            uint32_t a = temps[tempCount++] = TakeTemp();
            uint32_t b = temps[tempCount++] = TakeTemp();
            // A 2D coordinate is extended to (x, y, 1, 1), so a translation works from either the
            // third or the fourth column of the rows. A 3D one becomes (x, y, z, 1).
            if (word & DX_TEXGEN_TRANSFORM_2D) {
                Op(DXASM_OP_MOV, IDst(a, MASK_XY), src);
                Op(DXASM_OP_MOV, IDst(a, MASK_ZW), Lit(1.0f));
                threeD = false;
            } else {
                Op(DXASM_OP_MOV, IDst(a, MASK_XYZ), src);
                Op(DXASM_OP_MOV, IDst(a, MASK_W), Lit(1.0f));
            }
            uint32_t rows = Const(DX_CONST_TEX_TRANS0 + n, 3);
            Op(DXASM_OP_DP4, IDst(b, MASK_X), ISrc(a), ISrc(rows));
            Op(DXASM_OP_DP4, IDst(b, MASK_Y), ISrc(a), ISrc(rows + 1));
            // The third row goes to both z and w, so a projected coordinate finds its divisor in w
            // as well as in z.
            if (threeD || (word & DX_TEXGEN_PROJECTED))
                Op(DXASM_OP_DP4, IDst(b, MASK_ZW), ISrc(a), ISrc(rows + 2));
            src = ISrc(b);
        }
        if (!(word & DX_TEXGEN_COLOR)) {
            uint32_t mask = (word & DX_TEXGEN_PROJECTED) ? MASK_ALL : threeD ? MASK_XYZ : MASK_XY;
            Op(DXASM_OP_MOV, IDst(IReg(DXASM_REG_TEXCRDOUT, k++), mask), src);
        } else {
            if (word & DX_TEXGEN_COLOR_WYZX)
                src = (src & ~DXASM_SWIZZLE_MASK) | SWIZZLE_WYZX << DXASM_SWIZZLE_SHIFT;
            // Colour outputs hold [0, 1], so a vector component is stored as c / 2 + 1 / 2: -1
            // becomes 0 and 1 stays 1.
            uint32_t half = Lit(0.5f);
            if (m < COLOR_OUTPUTS)
                Op(DXASM_OP_MAD, IDst(IReg(DXASM_REG_ATTROUT, m++)), src, half, half);
            else
                LogPrint(2, u"No colour output left for texture coordinate %u.", n);
        }
        // The scratch registers are released only now because src may still name one of them up to
        // the final output instruction.
        while (tempCount)
            FreeTemp(temps[--tempCount]);
    }
}

void CDxVsGen::Haze(uint32_t state) {
    uint32_t mode = (state & DX_VSKEY_HAZE_MASK) >> DX_VSKEY_HAZE_SHIFT;
    // Mode 2 writes no fog output at all; it is also the mode ILowerKey ends on.
    if (mode == 2)
        return;
    if (mode == 3)
        FATAL("No valid case for switch variable 'hazeMode'");
    // Requested before the depth is chosen, so that the depth can be taken from the world position
    // instead of transforming the input again.
    uint32_t world = mode == 1 ? WorldPos() : NONE;
    // Depth: the camera position's z when it is there, else a dp4 of its own.
    uint32_t depth = m_temp.cameraPos, depthTemp = NONE;
    if (depth == NONE) {
        depth = depthTemp = TakeTemp();
        // A skinned program gets here with a world position, because Position computed one, so the
        // world-view matrix below is read for unskinned vertices only. The third matrix row alone
        // yields z.
        if (m_temp.worldPos != NONE)
            Op(DXASM_OP_DP4, IDst(depth, MASK_Z), ISrc(m_temp.worldPos), ISrc(Const(DX_CONST_VIEW, 3) + 2));
        else
            Op(DXASM_OP_DP4, IDst(depth, MASK_Z), ISrc(IReg(DXASM_REG_INPUT, 0)),
               ISrc(Const(DX_CONST_WORLD_VIEW, 3) + 2));
    }
    uint32_t params = Const(DX_CONST_HAZE_PARAMS, 1);
    if (mode == 0) {
        // Linear in depth: fog = params.w - depth * params.z.
        Op(DXASM_OP_MAD, IDst(REG_OFOG, MASK_X), INeg(ISrcC(depth, 2)), ISrcC(params, 2), ISrcC(params, 3));
    } else {
        uint32_t t = TakeTemp();
        Op(DXASM_OP_MAD, IDst(t, MASK_X), INeg(ISrcC(depth, 2)), ISrcC(params, 2), ISrcC(params, 3));
        uint32_t height = Const(DX_CONST_HAZE_HEIGHT, 1);
        Op(DXASM_OP_MAD, IDst(t, MASK_Y), INeg(ISrcC(world, 2)), ISrcC(height, 2), ISrcC(height, 3));
        // The 1 goes through a temporary because the next instruction already reads the height
        // constant, and a literal would be a second constant register in it.
        Op(DXASM_OP_MOV, IDst(t, MASK_W), Lit(1.0f));
        Op(DXASM_OP_MAD, IDst(t, MASK_Z), INeg(ISrcC(depth, 2)), ISrcC(height, 1), ISrcC(t, 3));
        // The smaller of the depth and height terms, but not below 1 - depth * height.y. For a
        // depth term of 0.2, a height term of 0.8 and a floor of 0.6, the fog value is
        // max(min(0.2, 0.8), 0.6) = 0.6.
        Op(DXASM_OP_MIN, IDst(t, MASK_X), ISrcC(t, 0), ISrcC(t, 1));
        Op(DXASM_OP_MAX, IDst(REG_OFOG, MASK_X), ISrcC(t, 0), ISrcC(t, 2));
        FreeTemp(t);
    }
    if (depthTemp != NONE)
        FreeTemp(depthTemp);
}

// Literals packed four to a register after the built-in constants (after
// the bone palette when they would reach it), the placeholders rewritten to
// replicated components, and one def per register after the version token.
void CDxVsGen::Finish() {
    // Padding fills the last register, so five literals become eight and take two registers. A
    // program without literals gets no def.
    while (m_literals.Count() % 4)
        m_literals.Add(0.0f);
    uint32_t registers = m_literals.Count() / 4;
    uint32_t base = m_constRegIndex;
    // Only a program that reads the palette has to avoid it. The literals are kept together, so
    // they move behind the palette as a block even if some would have fitted below.
    if (m_constReg[DX_CONST_BONES] != NONE && base + registers > DX_VSGEN_MAX_CONST)
        base = DX_VSGEN_MAX_CONST + m_maxBones * 3;
    m_constRegIndex = base + registers;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    // Must run before the tokens are moved, as the recorded positions refer to the unshifted
    // stream. With base 10, literal 5 becomes register 11, component 1, read as c11.yyyy.
    for (uint32_t pos : m_literalRefs) {
        uint32_t& token = (*m_tokens)[pos];
        uint32_t j = (token & DXASM_REGNUM_MASK) - CONST_FLOAT_OFFSET;
        token = IReg(DXASM_REG_CONST, base + j / 4) | ((j % 4) * 0x55) << DXASM_SWIZZLE_SHIFT;
    }
    uint32_t count = m_tokens->Count();
    // A def takes six tokens: opcode, destination and four values. Two registers of literals shift
    // everything after the version token, the end token included, by twelve.
    uint32_t inserted = registers * 6;
    m_tokens->SetCount(count + inserted);
    m_tokens->Move(1 + inserted, 1, count - 1);
    for (uint32_t k = 0; k < registers; ++k) {
        uint32_t* def = &(*m_tokens)[1 + k * 6];
        def[0] = DXASM_OP_DEF;
        def[1] = IDst(IReg(DXASM_REG_CONST, base + k));
        for (uint32_t c = 0; c < 4; ++c)
            def[2 + c] = std::bit_cast<uint32_t>(m_literals[k * 4 + c]);
    }
}

void CDxVsGen::Generate(uint32_t state, uint32_t texGenCount, const uint32_t texGen[]) {
    // The order of the parts matters. The address register comes before anything that reads the
    // palette, Sources before the vectors built from normal and tangents, and Position before a
    // clip depth is asked for. Haze comes last so that it can reuse positions computed earlier.
    // Finish needs the complete stream, end token included.
    m_tokens->Add(VS_1_1);
    Declarations();
    if (m_skinned) {
        uint32_t t = TakeTemp();
        // For bone 5 the input is 5 / 255, and times 768 that is 15.06, reaching a0.x as 15, the
        // bone's first register within the palette. The excess is bone * 3 / 255, so it grows with
        // the bone number.
        Op(DXASM_OP_MUL, IDst(t, MASK_X), ISrcC(IReg(DXASM_REG_INPUT, 1), 2), Lit(BONE_INDEX_SCALE));
        Op(DXASM_OP_MOV, IDst(REG_A0, MASK_X), ISrcC(t, 0));
        FreeTemp(t);
    }
    Sources();
    bool clipDepthUsed = false;
    for (uint32_t n = 0; n < texGenCount; ++n)
        clipDepthUsed |= texGen[n] == DX_TEXGEN_CLIP_DEPTH;
    Position(clipDepthUsed);
    Lighting(state);
    if (texGenCount)
        TexCoords(texGenCount, texGen);
    Haze(state);
    m_tokens->Add(DXASM_END);
    Finish();
}

} // namespace

bool IDxVsGenerate(TArray<uint32_t>* tokens, TArray<DxConstMapEntry>* constMap, uint32_t state,
                   uint32_t format, uint32_t texGenCount, const uint32_t texGen[], uint32_t maxBones) {
    ASSERT(texGenCount < DX_VSGEN_MAX_TEXGEN);
    // The caller's arrays are filled in either case. On false they hold a program in which c0
    // stands in for constants that did not fit, so it must not be given to the device; the cache
    // lowers the key and generates again, which clears both arrays.
    CDxVsGen gen(tokens, constMap, format, maxBones);
    gen.Generate(state, texGenCount, texGen);
    return !gen.Overflowed();
}

bool IDxVsGenTexGenIsValid(uint32_t word) {
    // Lets a caller reject a word before it is generated, since TexVector ends in FATAL on a
    // vector it has no case for. Just the vector is checked: an unsupported space is not an error,
    // and its coordinate is generated from zero.
    return word == DX_TEXGEN_NONE || (word & DX_TEXGEN_VECTOR_MASK) <= DX_TEXGEN_CLIP_DEPTH;
}
