// ks_trnmtlgen: writes the terrain's built-in material files and the pixel
// programs of its program materials as a C++ source that the map library
// compiles.
//
//   ks_trnmtlgen <shader folder> <output.cpp>
//
// Each material file ("AMAT" version 4) has one technique "high" of one
// opaque pass running a ps 1.1 program over the chunk's textures, with the
// vertex program left to the driver. A detailed chunk's three atlas layers
// read coordinate sets 0, 1 and 2 and its light map set 3; a low-detail
// chunk's texture and light map both read set 0. Textures repeat and use
// their mipmaps. The programs are the token streams alone, with their
// constant names in register order, which must run from c0 without a gap.
//
// Exit code 0 on success, 1 when a program is refused (the reason on
// standard error), 2 on a usage or file error.

#include "tools/postproc/amatwrite.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TrnMaterial {
    const char* enumerator;
    const char* name;
    const char* program;
    bool detailed;
};

// In the order of the terrain's enumerations, which the output checks.
const TrnMaterial kMaterials[] = {
    {"TRN_MTL_FILE_PLAIN_HI", "PlainHi", "builtinhi.ps.asm", true},
    {"TRN_MTL_FILE_PLAIN_HI_ALT", "PlainHiAlt", "builtinhialt.ps.asm", true},
    {"TRN_MTL_FILE_PLAIN_LO", "PlainLo", "builtinlo.ps.asm", false},
    {"TRN_MTL_FILE_PLAIN_LO_ALT", "PlainLoAlt", "builtinloalt.ps.asm", false},
    {"TRN_MTL_FILE_FIXED_HI", "FixedHi", "fixedhi.ps.asm", true},
    {"TRN_MTL_FILE_FIXED_HI_ALT", "FixedHiAlt", "fixedhialt.ps.asm", true},
    {"TRN_MTL_FILE_FIXED_LO", "FixedLo", "fixedlo.ps.asm", false},
    {"TRN_MTL_FILE_FIXED_LO_ALT", "FixedLoAlt", "fixedloalt.ps.asm", false},
};
const TrnMaterial kPrograms[] = {
    {"TRN_PROGRAM_PLAIN_HI", "ProgramHi", "plainhi.ps.asm", true},
    {"TRN_PROGRAM_PLAIN_LO", "ProgramLo", "plainlo.ps.asm", false},
};

// "GRMT" sort code 1: sort order 2, the opaque default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;

std::vector<uint8_t> BuildMaterial(const TrnMaterial& material, const AmatProgram& pixel) {
    AmatPassDesc pass = {};
    pass.textureCount = material.detailed ? 4 : 2;
    pass.samplerCount = pass.textureCount;
    pass.blend = false;
    pass.sortCode = SORT_CODE_OPAQUE;
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    pass.texCoords = material.detailed ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0, 0};
    pass.stateBits = 0;
    return AmatBuildMaterial(pass, nullptr, pixel);
}

std::string FormatSource(const std::vector<std::vector<uint8_t>>& files,
                         const std::vector<AmatProgram>& programs) {
    std::ostringstream out;
    out << "// Made by ks_trnmtlgen from the programs in engine/map/terrain/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/map/terrain/trnmtlint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "#include <cstddef>\n\n"
           "namespace {\n\n";
    std::vector<AmatSourceFile> table;
    for (size_t m = 0; m < files.size(); ++m) {
        out << AmatSourceByteArray(kMaterials[m].name, files[m]);
        table.push_back({kMaterials[m].enumerator, kMaterials[m].name});
    }
    for (size_t p = 0; p < programs.size(); ++p) {
        out << AmatSourceByteArray(kPrograms[p].name, AmatTokenBytes(programs[p].tokens));
        out << AmatSourceConstantNames(kPrograms[p].name, programs[p]);
    }
    out << AmatSourceFileTable("BuiltinBytes", table, "TRN_MTL_FILES");
    out << "struct BuiltinProgram {\n    const uint8_t* bytes;\n    uint32_t size;\n"
           "    const char* const* constants;\n    uint32_t constantCount;\n};\n"
           "const BuiltinProgram kProgramList[] = {\n";
    for (size_t p = 0; p < programs.size(); ++p)
        out << "    {k" << kPrograms[p].name << ", sizeof(k" << kPrograms[p].name << "), k"
            << kPrograms[p].name << "Constants, sizeof(k" << kPrograms[p].name << "Constants) / sizeof(k"
            << kPrograms[p].name << "Constants[0])},\n";
    out << "};\n";
    for (size_t p = 0; p < programs.size(); ++p)
        out << "static_assert(" << kPrograms[p].enumerator << " == " << p << ");\n";
    out << "static_assert(sizeof(kProgramList) / sizeof(kProgramList[0]) == TRN_PROGRAMS);\n\n"
           "} // namespace\n\n"
           "const void* ITrnBuiltinMaterialFile(uint32_t file, uint32_t* bytes) {\n"
           "    ASSERT(file < TRN_MTL_FILES && bytes);\n"
           "    *bytes = kFiles[file].size;\n"
           "    return kFiles[file].bytes;\n"
           "}\n\n"
           "const void* ITrnProgramCode(uint32_t program, uint32_t* bytes) {\n"
           "    ASSERT(program < TRN_PROGRAMS && bytes);\n"
           "    *bytes = kProgramList[program].size;\n"
           "    return kProgramList[program].bytes;\n"
           "}\n\n"
           "const char* const* ITrnProgramConstants(uint32_t program, uint32_t* count) {\n"
           "    ASSERT(program < TRN_PROGRAMS && count);\n"
           "    *count = kProgramList[program].constantCount;\n"
           "    return kProgramList[program].constants;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_trnmtlgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> files;
    for (const TrnMaterial& material : kMaterials) {
        AmatProgram pixel;
        if (const int result = AmatLoadProgram(folder, material.program, &pixel))
            return result;
        files.push_back(BuildMaterial(material, pixel));
    }
    std::vector<AmatProgram> programs;
    for (const TrnMaterial& program : kPrograms) {
        AmatProgram pixel;
        if (const int result = AmatLoadProgram(folder, program.program, &pixel))
            return result;
        if (!AmatCheckConstantOrder(folder + "/" + program.program, pixel))
            return 1;
        programs.push_back(pixel);
    }
    return AmatWriteText(argv[2], FormatSource(files, programs), "ks_trnmtlgen") ? 0 : 2;
}
