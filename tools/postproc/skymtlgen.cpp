// ks_skymtlgen: writes the sky's shader programs and built-in material
// files as a C++ source that the map library compiles.
//
//   ks_skymtlgen <shader folder> <output.cpp>
//
// The programs are the token streams alone, with their constant names in
// register order from c0; the registers under a matrix, which the driver
// fills from the matrix's name, are named after it ("grWorldViewProj+1").
// Each material file ("AMAT" version 4) runs one dome's programs in one
// pass over its textures: the first dome opaque, the second over it by its
// premultiplied alpha.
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

struct SkyProgram {
    const char* enumerator;
    const char* name;
    const char* file;
};
// In the order of the sky's enumerations, which the output checks.
const SkyProgram kPrograms[] = {
    {"SKY_PROGRAM_DOME1_ONE", "Dome1One", "dome1one.ps.asm"},
    {"SKY_PROGRAM_DOME1_TWO", "Dome1Two", "dome1two.ps.asm"},
    {"SKY_PROGRAM_DOME2_ONE", "Dome2One", "dome2one.ps.asm"},
    {"SKY_PROGRAM_DOME2_TWO", "Dome2Two", "dome2two.ps.asm"},
    {"SKY_PROGRAM_DOME1_VERTEX", "Dome1Vertex", "dome1.vs.asm"},
    {"SKY_PROGRAM_DOME2_VERTEX", "Dome2Vertex", "dome2.vs.asm"},
};

struct SkyMaterial {
    const char* enumerator;
    const char* name;
    uint32_t vertex;
    uint32_t pixel;
    uint32_t textures;
    bool overlay;
};
const SkyMaterial kMaterials[] = {
    {"SKY_MTL_FILE_DOME1_ONE", "FileDome1One", 4, 0, 2, false},
    {"SKY_MTL_FILE_DOME1_TWO", "FileDome1Two", 4, 1, 4, false},
    {"SKY_MTL_FILE_DOME2_ONE", "FileDome2One", 5, 2, 1, true},
    {"SKY_MTL_FILE_DOME2_TWO", "FileDome2Two", 5, 3, 2, true},
};

// "GRMT" sort codes (the sort order less one), as the program materials':
// the sky first (3), its second dome over it (7).
constexpr uint8_t SORT_CODE_SKY = 2;
constexpr uint8_t SORT_CODE_SKY_OVERLAY = 6;

std::vector<uint8_t> BuildMaterial(const SkyMaterial& material, const std::vector<AmatProgram>& programs) {
    AmatPassDesc pass = {};
    pass.textureCount = material.textures;
    pass.samplerCount = material.textures;
    pass.blend = false;
    pass.premultiplied = material.overlay;
    pass.sortCode = material.overlay ? SORT_CODE_SKY_OVERLAY : SORT_CODE_SKY;
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    pass.texCoords.assign(material.textures, 0);
    pass.stateBits = 0;
    return AmatBuildMaterial(pass, &programs[material.vertex], programs[material.pixel]);
}

std::string FormatSource(const std::vector<std::vector<uint8_t>>& files,
                         const std::vector<AmatProgram>& programs) {
    std::ostringstream out;
    out << "// Made by ks_skymtlgen from the programs in engine/map/sky/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/map/sky/skymtlint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "#include <cstddef>\n\n"
           "namespace {\n\n";
    std::vector<AmatSourceFile> table;
    for (size_t m = 0; m < files.size(); ++m) {
        out << AmatSourceByteArray(kMaterials[m].name, files[m]);
        table.push_back({kMaterials[m].enumerator, kMaterials[m].name});
    }
    std::vector<AmatSourceFile> names;
    std::vector<AmatProgram> named;
    for (size_t p = 0; p < programs.size(); ++p) {
        names.push_back({kPrograms[p].enumerator, kPrograms[p].name});
        named.push_back(AmatNamedByRegister(programs[p]));
    }
    out << AmatSourcePrograms(names, named);
    out << AmatSourceFileTable("BuiltinBytes", table, "SKY_MTL_FILES");
    out << AmatSourceProgramTable(names, "SKY_PROGRAMS");
    out << "} // namespace\n\n"
           "const void* ISkyMaterialFile(uint32_t file, uint32_t* bytes) {\n"
           "    ASSERT(file < SKY_MTL_FILES && bytes);\n"
           "    *bytes = kFiles[file].size;\n"
           "    return kFiles[file].bytes;\n"
           "}\n\n"
           "const void* ISkyProgramCode(uint32_t program, uint32_t* bytes) {\n"
           "    ASSERT(program < SKY_PROGRAMS && bytes);\n"
           "    *bytes = kProgramList[program].size;\n"
           "    return kProgramList[program].bytes;\n"
           "}\n\n"
           "const char* const* ISkyProgramConstants(uint32_t program, uint32_t* count) {\n"
           "    ASSERT(program < SKY_PROGRAMS && count);\n"
           "    *count = kProgramList[program].constantCount;\n"
           "    return kProgramList[program].constants;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_skymtlgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<AmatProgram> programs;
    for (const SkyProgram& program : kPrograms) {
        AmatProgram code;
        if (const int result = AmatLoadProgram(folder, program.file, &code))
            return result;
        programs.push_back(code);
    }
    std::vector<std::vector<uint8_t>> files;
    for (const SkyMaterial& material : kMaterials)
        files.push_back(BuildMaterial(material, programs));
    return AmatWriteText(argv[2], FormatSource(files, programs), "ks_skymtlgen") ? 0 : 2;
}
