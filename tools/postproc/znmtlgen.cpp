// ks_znmtlgen: writes the ground-cover clusters' built-in material files and
// the programs of their program material as a C++ source that the map
// library compiles.
//
//   ks_znmtlgen <shader folder> <output.cpp>
//
// Each material file ("AMAT" version 4) has one technique "high" of one
// blended pass over the light map (texture 0) and the cluster atlas
// (texture 1), per variant: a still one whose vertex program the driver
// makes, reading the light map at the view-space position through the
// model's texture transform 0, and a swaying one with its own vertex
// program. Both textures read clamped and bilinear, since the atlas holds
// many textures side by side. The programs are the token streams alone,
// with their constant names in register order from c0; the registers under
// a matrix, which the driver fills from the matrix's name, are named after
// it ("grViewProj+1").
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

struct ZnMaterial {
    const char* enumerator;
    const char* name;
    const char* vertex;
    const char* pixel;
};

// In the order of the zones' enumerations, which the output checks.
const ZnMaterial kMaterials[] = {
    {"ZN_MTL_FILE_STILL", "Still", nullptr, "cluster.ps.asm"},
    {"ZN_MTL_FILE_SWAY", "Sway", "clustersway.vs.asm", "cluster.ps.asm"},
    {"ZN_MTL_FILE_ALT_STILL", "AltStill", nullptr, "clusteralt.ps.asm"},
    {"ZN_MTL_FILE_ALT_SWAY", "AltSway", "clustersway.vs.asm", "clusteralt.ps.asm"},
};
struct ZnProgram {
    const char* enumerator;
    const char* name;
    const char* file;
};
const ZnProgram kPrograms[] = {
    {"ZN_PROGRAM_PIXEL", "ProgramPixel", "cluster.ps.asm"},
    {"ZN_PROGRAM_SWAY", "ProgramSway", "clustersway.vs.asm"},
};

// "GRMT" sort code 8: drawn with the translucent models, since clusters
// fade out with distance.
constexpr uint8_t SORT_CODE_TRANSLUCENT = 8;

// The driver's coordinate words: the view-space position, through a 3D
// transform; coordinate set 0.
constexpr uint32_t TEXCOORD_CAMERA_POSITION = 0x2C;
constexpr uint32_t TEXCOORD_TRANSFORM_3D = 0x10000;

std::vector<uint8_t> BuildMaterial(const AmatProgram* vertex, const AmatProgram& pixel) {
    AmatPassDesc pass = {};
    pass.textureCount = 2;
    pass.samplerCount = 2;
    pass.blend = true;
    pass.sortCode = SORT_CODE_TRANSLUCENT;
    pass.sampling = AmatSampling::CLAMP_BILINEAR;
    pass.texCoords = {TEXCOORD_CAMERA_POSITION | TEXCOORD_TRANSFORM_3D, 0};
    pass.transforms = {0, AMAT_NO_TRANSFORM};
    pass.stateBits = 0;
    return AmatBuildMaterial(pass, vertex, pixel);
}

std::string FormatSource(const std::vector<std::vector<uint8_t>>& files,
                         const std::vector<AmatProgram>& programs) {
    std::ostringstream out;
    out << "// Made by ks_znmtlgen from the programs in engine/map/zones/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/map/zones/znmtlint.h\"\n\n"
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
    out << AmatSourceFileTable("BuiltinBytes", table, "ZN_MTL_FILES");
    out << AmatSourceProgramTable(names, "ZN_PROGRAMS");
    out << "} // namespace\n\n"
           "const void* IZnBuiltinMaterialFile(uint32_t file, uint32_t* bytes) {\n"
           "    ASSERT(file < ZN_MTL_FILES && bytes);\n"
           "    *bytes = kFiles[file].size;\n"
           "    return kFiles[file].bytes;\n"
           "}\n\n"
           "const void* IZnProgramCode(uint32_t program, uint32_t* bytes) {\n"
           "    ASSERT(program < ZN_PROGRAMS && bytes);\n"
           "    *bytes = kProgramList[program].size;\n"
           "    return kProgramList[program].bytes;\n"
           "}\n\n"
           "const char* const* IZnProgramConstants(uint32_t program, uint32_t* count) {\n"
           "    ASSERT(program < ZN_PROGRAMS && count);\n"
           "    *count = kProgramList[program].constantCount;\n"
           "    return kProgramList[program].constants;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_znmtlgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> files;
    for (const ZnMaterial& material : kMaterials) {
        AmatProgram vertex;
        AmatProgram pixel;
        if (material.vertex) {
            if (const int result = AmatLoadProgram(folder, material.vertex, &vertex))
                return result;
        }
        if (const int result = AmatLoadProgram(folder, material.pixel, &pixel))
            return result;
        files.push_back(BuildMaterial(material.vertex ? &vertex : nullptr, pixel));
    }
    std::vector<AmatProgram> programs;
    for (const ZnProgram& program : kPrograms) {
        AmatProgram code;
        if (const int result = AmatLoadProgram(folder, program.file, &code))
            return result;
        programs.push_back(code);
    }
    return AmatWriteText(argv[2], FormatSource(files, programs), "ks_znmtlgen") ? 0 : 2;
}
