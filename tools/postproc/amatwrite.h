// Material file writing for the tools that make the program's built-in
// materials: shader programs assembled from text, and "AMAT" version 4
// files of one technique "high" with one pass that runs them.
//
// A program is assembly text; a comment line "; @const c<n> <Name>" binds
// the named constant Name to register n of that program, and "; @const
// c<n> <Name> <count>" to count registers from n (a matrix takes four). A file holds the
// header chunk "GRMT" and the effect chunk "DX9S" with the pass's samplers,
// its programs (a vertex program, or none when the driver is to generate
// one, then the pixel program) and the technique.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AmatConstant {
    uint32_t reg;
    std::string name;
    uint32_t count = 1;
};

struct AmatProgram {
    std::vector<uint32_t> tokens;
    std::vector<AmatConstant> constants;
};

// Assembles folder/file into program: 0, 1 when the program is refused, 2
// when it cannot be read (the reason on standard error).
int AmatLoadProgram(const std::string& folder, const std::string& file, AmatProgram* program);
// The same for a program's text; path stands for it in the messages.
bool AmatAssembleProgram(const std::string& path, const std::string& text, AmatProgram* program);

// How a sampler addresses and filters its texture.
enum class AmatSampling {
    CLAMP_BILINEAR, // clamped, bilinear, no mipmaps
    WRAP_TRILINEAR, // repeated, bilinear within and between mipmaps
};

struct AmatPassDesc {
    uint32_t textureCount;
    uint32_t samplerCount; // sampler i reads texture i, or texture 0 past the textures
    bool blend;            // over the target by the output alpha, else opaque
    uint8_t sortCode;      // the "GRMT" sort code
    AmatSampling sampling;
    // With no vertex program the driver generates one: these coordinate
    // words (vertex sets) and state bits go to its key.
    std::vector<uint32_t> texCoords;
    uint32_t stateBits;
    // Added to the target (one, one), whatever blend says.
    bool additive = false;
    // Over the target by an output already multiplied by its alpha (one,
    // one minus the source alpha), whatever blend says.
    bool premultiplied = false;
    // The material texture each sampler reads; empty for the default above.
    std::vector<uint32_t> samplerTextures = {};
    // The texture transform each coordinate set goes through (an index of
    // the model's transforms, or AMAT_NO_TRANSFORM); empty: none.
    std::vector<uint32_t> transforms = {};
};
constexpr uint32_t AMAT_NO_TRANSFORM = 0xFFFFFFFF;

// The whole file of one pass; vertex may be null.
std::vector<uint8_t> AmatBuildMaterial(const AmatPassDesc& pass, const AmatProgram* vertex,
                                       const AmatProgram& pixel);

// A pass of a material of several: its programs (vertex may be null).
struct AmatPass {
    AmatPassDesc desc;
    const AmatProgram* vertex;
    const AmatProgram* pixel;
};

// The whole file of passes drawn in order over textureCount textures, those
// of the bits of cubeMask cube textures. The first pass's sort code and
// sampling stand for the material.
std::vector<uint8_t> AmatBuildMaterialPasses(const std::vector<AmatPass>& passes, uint32_t textureCount,
                                             uint16_t cubeMask);

// Writes text to path; false, with the reason on standard error, when it
// cannot be written.
bool AmatWriteText(const std::string& path, const std::string& text, const char tool[]);
// The bytes as the lines of a C array initialiser, twelve to a line.
std::string AmatFormatBytes(const std::vector<uint8_t>& bytes);

// The generated sources' shared pieces, for the tools that compile built-in
// materials and programs into the program.

// A program's token stream as little-endian bytes.
std::vector<uint8_t> AmatTokenBytes(const std::vector<uint32_t>& tokens);
// False, with the reason on standard error, unless the program's constants
// name c0, c1, ... in order without a gap: the names are handed over as a
// list whose place is the register.
bool AmatCheckConstantOrder(const std::string& path, const AmatProgram& program);
// "const uint8_t k<name>[n] = {...};" and a blank line.
std::string AmatSourceByteArray(const std::string& name, const std::vector<uint8_t>& bytes);
// "const char* const k<name>Constants[] = {...};" of the program's constant
// names in register order, and a blank line; a constant of several
// registers stands at each of them.
std::string AmatSourceConstantNames(const std::string& name, const AmatProgram& program);

// The program's constant names by register from c0; a register without a
// name of its own belongs to the matrix named below it ("grViewProj+1"),
// which the driver fills from the matrix's name.
std::vector<std::string> AmatRegisterNames(const AmatProgram& program);
// The program with one constant for each register, named as above.
AmatProgram AmatNamedByRegister(const AmatProgram& program);

struct AmatSourceFile {
    const char* enumerator; // the enumerator that must equal the file's or program's place
    const char* name;       // the byte array is k<name>
};

// Each program's byte array and constant names, in the order of names.
std::string AmatSourcePrograms(const std::vector<AmatSourceFile>& names,
                               const std::vector<AmatProgram>& programs);
// The builtin program table kProgramList of struct BuiltinProgram {bytes,
// size, constants, constantCount}, with the checks that each program sits at
// its enumerator and that countName programs exist.
std::string AmatSourceProgramTable(const std::vector<AmatSourceFile>& names, const char countName[]);

// The builtin file table kFiles of struct structName {bytes, size}, with the
// checks that each file sits at its enumerator and that countName files exist.
std::string AmatSourceFileTable(const char structName[], const std::vector<AmatSourceFile>& files,
                                const char countName[]);
