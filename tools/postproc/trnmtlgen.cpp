// ks_trnmtlgen: writes the terrain's built-in material files and the
// programs of its program materials as a C++ source that the map library
// compiles.
//
//   ks_trnmtlgen <shader folder> <output.cpp>
//
// Each material file ("AMAT" version 4) has one technique "high" of opaque
// passes. The first pass runs a ps 1.1 program over the chunk's lit
// textures with the vertex program left to the driver: a detailed chunk's
// three atlas layers read coordinate sets 0, 1 and 2 and its light map set
// 3; a low-detail chunk's texture and light map both read set 0. The fixed
// material lays a grey pass over it by the output alpha; the shiny
// materials add a shine pass with a vertex program of its own over the
// textures after the light map (the shiny texture three times and the cube
// map, or the cube map alone). Textures repeat and use their mipmaps. The
// programs are the token streams alone, with their constant names in
// register order, which must run from c0 without a gap.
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

// What a material file draws after the lit ground.
enum class Second { NONE, GREY, SHINE_RICH, SHINE_SIMPLE };

struct TrnMaterial {
    const char* enumerator;
    const char* name;
    const char* program;
    bool detailed;
    Second second;
};

// In the order of the terrain's enumerations, which the output checks.
const TrnMaterial kMaterials[] = {
    {"TRN_MTL_FILE_PLAIN_HI", "PlainHi", "builtinhi.ps.asm", true, Second::NONE},
    {"TRN_MTL_FILE_PLAIN_HI_ALT", "PlainHiAlt", "builtinhialt.ps.asm", true, Second::NONE},
    {"TRN_MTL_FILE_PLAIN_LO", "PlainLo", "builtinlo.ps.asm", false, Second::NONE},
    {"TRN_MTL_FILE_PLAIN_LO_ALT", "PlainLoAlt", "builtinloalt.ps.asm", false, Second::NONE},
    {"TRN_MTL_FILE_FIXED_HI", "FixedHi", "builtinhi.ps.asm", true, Second::GREY},
    {"TRN_MTL_FILE_FIXED_HI_ALT", "FixedHiAlt", "builtinhialt.ps.asm", true, Second::GREY},
    {"TRN_MTL_FILE_FIXED_LO", "FixedLo", "builtinlo.ps.asm", false, Second::GREY},
    {"TRN_MTL_FILE_FIXED_LO_ALT", "FixedLoAlt", "builtinloalt.ps.asm", false, Second::GREY},
    {"TRN_MTL_FILE_SHINY_RICH_HI", "ShinyRichHi", "builtinhi.ps.asm", true, Second::SHINE_RICH},
    {"TRN_MTL_FILE_SHINY_RICH_LO", "ShinyRichLo", "builtinlo.ps.asm", false, Second::SHINE_RICH},
    {"TRN_MTL_FILE_SHINY_SIMPLE_HI", "ShinySimpleHi", "builtinhi.ps.asm", true, Second::SHINE_SIMPLE},
    {"TRN_MTL_FILE_SHINY_SIMPLE_LO", "ShinySimpleLo", "builtinlo.ps.asm", false, Second::SHINE_SIMPLE},
};
const TrnMaterial kPrograms[] = {
    {"TRN_PROGRAM_PLAIN_HI", "ProgramHi", "plainhi.ps.asm", true, Second::NONE},
    {"TRN_PROGRAM_PLAIN_LO", "ProgramLo", "plainlo.ps.asm", false, Second::NONE},
    {"TRN_PROGRAM_SHINE_RICH_PIXEL", "ShineRichPixel", "shinerich.ps.asm", false, Second::NONE},
    {"TRN_PROGRAM_SHINE_RICH_VERTEX", "ShineRichVertex", "shinerich.vs.asm", false, Second::NONE},
    {"TRN_PROGRAM_SHINE_SIMPLE_PIXEL", "ShineSimplePixel", "shinesimple.ps.asm", false, Second::NONE},
    {"TRN_PROGRAM_SHINE_SIMPLE_VERTEX", "ShineSimpleVertex", "shinesimple.vs.asm", false, Second::NONE},
};

// "GRMT" sort code 1: sort order 2, the opaque default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;

// The programs the second passes run.
struct SecondPrograms {
    AmatProgram grey;
    AmatProgram richPixel;
    AmatProgram richVertex;
    AmatProgram simplePixel;
    AmatProgram simpleVertex;
};

AmatPassDesc GroundPass(bool detailed) {
    AmatPassDesc pass = {};
    pass.textureCount = detailed ? 4 : 2;
    pass.samplerCount = pass.textureCount;
    pass.blend = false;
    pass.sortCode = SORT_CODE_OPAQUE;
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    pass.texCoords = detailed ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0, 0};
    pass.stateBits = 0;
    return pass;
}

std::vector<uint8_t> BuildMaterial(const TrnMaterial& material, const AmatProgram& pixel,
                                   const SecondPrograms& second) {
    const AmatPassDesc ground = GroundPass(material.detailed);
    const uint32_t lit = ground.textureCount;
    AmatPassDesc pass = ground;
    pass.texCoords.clear();
    switch (material.second) {
    case Second::NONE:
        return AmatBuildMaterial(ground, nullptr, pixel);
    case Second::GREY:
        pass.textureCount = pass.samplerCount = 0;
        pass.blend = true;
        return AmatBuildMaterialPasses({{ground, nullptr, &pixel}, {pass, nullptr, &second.grey}}, lit, 0);
    case Second::SHINE_RICH:
        pass.textureCount = pass.samplerCount = 4;
        pass.additive = true;
        pass.samplerTextures = {lit, lit + 1, lit + 2, lit + 3};
        return AmatBuildMaterialPasses(
            {{ground, nullptr, &pixel}, {pass, &second.richVertex, &second.richPixel}}, lit + 4,
            (uint16_t)(1u << (lit + 3)));
    case Second::SHINE_SIMPLE:
        pass.textureCount = pass.samplerCount = 1;
        pass.additive = true;
        pass.samplerTextures = {lit};
        return AmatBuildMaterialPasses(
            {{ground, nullptr, &pixel}, {pass, &second.simpleVertex, &second.simplePixel}}, lit + 1,
            (uint16_t)(1u << lit));
    }
    return {};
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
    std::vector<AmatSourceFile> names;
    for (size_t p = 0; p < programs.size(); ++p)
        names.push_back({kPrograms[p].enumerator, kPrograms[p].name});
    out << AmatSourcePrograms(names, programs);
    out << AmatSourceFileTable("BuiltinBytes", table, "TRN_MTL_FILES");
    out << AmatSourceProgramTable(names, "TRN_PROGRAMS");
    out << "} // namespace\n\n"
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
    SecondPrograms second;
    const std::pair<const char*, AmatProgram*> seconds[] = {
        {"grey.ps.asm", &second.grey},
        {"shinerich.ps.asm", &second.richPixel},
        {"shinerich.vs.asm", &second.richVertex},
        {"shinesimple.ps.asm", &second.simplePixel},
        {"shinesimple.vs.asm", &second.simpleVertex},
    };
    for (const auto& [file, program] : seconds) {
        if (const int result = AmatLoadProgram(folder, file, program))
            return result;
    }
    std::vector<std::vector<uint8_t>> files;
    for (const TrnMaterial& material : kMaterials) {
        AmatProgram pixel;
        if (const int result = AmatLoadProgram(folder, material.program, &pixel))
            return result;
        files.push_back(BuildMaterial(material, pixel, second));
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
