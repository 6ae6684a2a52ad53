// ks_watermtlgen: writes the pixel programs of the water's programmable
// techniques as a C++ source that the map library compiles, both as
// program objects and as built-in material files.
//
//   ks_watermtlgen <shader folder> <output.cpp>
//
// The programs are the token streams alone, with their constant names in
// register order, which must run from c0 without a gap. Each material file
// ("AMAT" version 4) has one technique "high" of one opaque pass running
// the program over four textures, with the vertex program left to the
// driver: every coordinate set is the camera-space position through the
// material's transform of the same slot, projected where the program
// divides it.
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

struct WaterProgram {
    const char* enumerator;
    const char* name;
    const char* file;
    bool projected[4]; // per coordinate set
};

// In the order of the water's enumeration, which the output checks: the
// perturbation, the reflection, the Fresnel slope and the pattern or the
// sun's spot.
const WaterProgram kPrograms[] = {
    {"WATER_PROGRAM_FRESNEL", "Fresnel", "fresnel.ps.asm", {false, true, true, false}},
    {"WATER_PROGRAM_SPECULAR", "Specular", "specular.ps.asm", {false, true, true, true}},
};

// Generated coordinate words of the driver's vertex programs: the camera
// space position, moved by a full transform, with all four components for
// a projection.
constexpr uint32_t TEXGEN_CAMERA_POSITION = 0x2C;
constexpr uint32_t TEXGEN_PROJECTED = 0x100;
constexpr uint32_t TEXGEN_TRANSFORM_3D = 0x10000;
// "GRMT" sort code 1: sort order 2, the opaque default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;
// The byte arrays of the material files, k<name>.
const char* const kFileNames[] = {"FresnelFile", "SpecularFile"};

std::vector<uint8_t> BuildMaterial(const WaterProgram& program, const AmatProgram& pixel) {
    AmatPassDesc pass = {};
    pass.textureCount = 4;
    pass.samplerCount = 4;
    pass.blend = false;
    pass.sortCode = SORT_CODE_OPAQUE;
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    for (uint32_t set = 0; set < 4; ++set) {
        pass.texCoords.push_back(TEXGEN_CAMERA_POSITION | TEXGEN_TRANSFORM_3D |
                                 (program.projected[set] ? TEXGEN_PROJECTED : 0));
        pass.transforms.push_back(set);
    }
    pass.stateBits = 0;
    return AmatBuildMaterial(pass, nullptr, pixel);
}

std::string FormatSource(const std::vector<AmatProgram>& programs,
                         const std::vector<std::vector<uint8_t>>& files) {
    std::ostringstream out;
    out << "// Made by ks_watermtlgen from the programs in engine/map/water/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/map/water/watermtlint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "namespace {\n\n";
    std::vector<AmatSourceFile> table;
    for (size_t p = 0; p < programs.size(); ++p) {
        out << AmatSourceByteArray(kPrograms[p].name, AmatTokenBytes(programs[p].tokens));
        out << AmatSourceConstantNames(kPrograms[p].name, programs[p]);
        const std::string file = std::string(kPrograms[p].name) + "File";
        out << AmatSourceByteArray(file, files[p]);
        table.push_back({kPrograms[p].enumerator, kFileNames[p]});
    }
    out << AmatSourceFileTable("WaterFileBytes", table, "WATER_PROGRAMS");
    out << "struct WaterProgramBytes {\n    const uint8_t* bytes;\n    uint32_t size;\n"
           "    const char* const* constants;\n    uint32_t constantCount;\n};\n"
           "const WaterProgramBytes kProgramList[] = {\n";
    for (size_t p = 0; p < programs.size(); ++p) {
        const std::string name = kPrograms[p].name;
        out << "    {k" << name << ", sizeof(k" << name << "), k" << name << "Constants, sizeof(k" << name
            << "Constants) / sizeof(k" << name << "Constants[0])},\n";
    }
    out << "};\n";
    for (size_t p = 0; p < programs.size(); ++p)
        out << "static_assert(" << kPrograms[p].enumerator << " == " << p << ");\n";
    out << "static_assert(sizeof(kProgramList) / sizeof(kProgramList[0]) == WATER_PROGRAMS);\n\n"
           "} // namespace\n\n"
           "const void* IWaterProgramCode(uint32_t program, uint32_t* bytes) {\n"
           "    ASSERT(program < WATER_PROGRAMS && bytes);\n"
           "    *bytes = kProgramList[program].size;\n"
           "    return kProgramList[program].bytes;\n"
           "}\n\n"
           "const char* const* IWaterProgramConstants(uint32_t program, uint32_t* count) {\n"
           "    ASSERT(program < WATER_PROGRAMS && count);\n"
           "    *count = kProgramList[program].constantCount;\n"
           "    return kProgramList[program].constants;\n"
           "}\n\n"
           "const void* IWaterMaterialFile(uint32_t program, uint32_t* bytes) {\n"
           "    ASSERT(program < WATER_PROGRAMS && bytes);\n"
           "    *bytes = kFiles[program].size;\n"
           "    return kFiles[program].bytes;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_watermtlgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<AmatProgram> programs;
    std::vector<std::vector<uint8_t>> files;
    for (const WaterProgram& program : kPrograms) {
        AmatProgram pixel;
        if (const int result = AmatLoadProgram(folder, program.file, &pixel))
            return result;
        if (!AmatCheckConstantOrder(folder + "/" + program.file, pixel))
            return 1;
        programs.push_back(pixel);
        files.push_back(BuildMaterial(program, pixel));
    }
    return AmatWriteText(argv[2], FormatSource(programs, files), "ks_watermtlgen") ? 0 : 2;
}
