// ks_modelmtlgen: writes the models' built-in material files and built-in
// pixel program as a C++ source that the model library compiles.
//
//   ks_modelmtlgen <shader folder> <output.cpp>
//
// Each material file ("AMAT" version 4) has one technique "high" of one
// pass running a ps 1.1 program over the material's textures, with the
// vertex program left to the driver: every texture reads coordinate set 0
// and the vertex colour is passed on. Textures repeat and use their mipmaps.
// The opaque files sort as opaque; the blended ones blend by their output
// alpha and sort as translucent. The built-in program is the token stream
// alone, with its constant names in register order, which must run from c0
// without a gap.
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

struct ModelMaterial {
    const char* enumerator;
    const char* name;
    const char* program;
    uint32_t textureCount;
    bool blend;
};

// In the order of the model library's enumeration, which the output checks.
const ModelMaterial kMaterials[] = {
    {"MODEL_MTL_FILE_OPAQUE0", "Opaque0", "opaque0.ps.asm", 2, false},
    {"MODEL_MTL_FILE_OPAQUE1", "Opaque1", "opaque1.ps.asm", 2, false},
    {"MODEL_MTL_FILE_BLENDED0", "Blended0", "blended0.ps.asm", 2, true},
    {"MODEL_MTL_FILE_BLENDED1", "Blended1", "blended1.ps.asm", 2, true},
    {"MODEL_MTL_FILE_TRIPLE1", "Triple1", "triple1.ps.asm", 3, true},
};
constexpr char PROGRAM_FILE[] = "program.ps.asm";

// "GRMT" sort codes: 1 is sort order 2, the opaque default; 8 is 11, the
// translucent default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;
constexpr uint8_t SORT_CODE_TRANSLUCENT = 8;
// The generated vertex program's state bit that passes the vertex colour.
constexpr uint32_t STATE_VERTEX_COLOR = 1;

std::vector<uint8_t> BuildMaterial(const ModelMaterial& material, const AmatProgram& pixel) {
    AmatPassDesc pass = {};
    pass.textureCount = material.textureCount;
    pass.samplerCount = material.textureCount;
    pass.blend = material.blend;
    pass.sortCode = material.blend ? SORT_CODE_TRANSLUCENT : SORT_CODE_OPAQUE;
    pass.sampling = AmatSampling::WRAP_TRILINEAR;
    pass.texCoords.assign(material.textureCount, 0);
    pass.stateBits = STATE_VERTEX_COLOR;
    return AmatBuildMaterial(pass, nullptr, pixel);
}

std::string FormatSource(const std::vector<std::vector<uint8_t>>& files, const AmatProgram& program) {
    std::ostringstream out;
    out << "// Made by ks_modelmtlgen from the programs in engine/model/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/model/modelmtlbuildint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "namespace {\n\n";
    std::vector<AmatSourceFile> table;
    for (size_t m = 0; m < files.size(); ++m) {
        out << AmatSourceByteArray(kMaterials[m].name, files[m]);
        table.push_back({kMaterials[m].enumerator, kMaterials[m].name});
    }
    out << AmatSourceByteArray("Program", AmatTokenBytes(program.tokens));
    out << AmatSourceConstantNames("Program", program);
    out << AmatSourceFileTable("BuiltinFile", table, "MODEL_MTL_FILES");
    out << "} // namespace\n\n"
           "const void* IModelBuiltinMaterialFile(uint32_t file, uint32_t* bytes) {\n"
           "    ASSERT(file < MODEL_MTL_FILES && bytes);\n"
           "    *bytes = kFiles[file].size;\n"
           "    return kFiles[file].bytes;\n"
           "}\n\n"
           "const void* IModelBuiltinProgramCode(size_t* bytes) {\n"
           "    ASSERT(bytes);\n"
           "    *bytes = sizeof(kProgram);\n"
           "    return kProgram;\n"
           "}\n\n"
           "const char* const* IModelBuiltinProgramConstants(uint32_t* count) {\n"
           "    ASSERT(count);\n"
           "    *count = sizeof(kProgramConstants) / sizeof(kProgramConstants[0]);\n"
           "    return kProgramConstants;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_modelmtlgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> files;
    for (const ModelMaterial& material : kMaterials) {
        AmatProgram pixel;
        if (const int result = AmatLoadProgram(folder, material.program, &pixel))
            return result;
        files.push_back(BuildMaterial(material, pixel));
    }
    AmatProgram program;
    if (const int result = AmatLoadProgram(folder, PROGRAM_FILE, &program))
        return result;
    if (!AmatCheckConstantOrder(folder + "/" + PROGRAM_FILE, program))
        return 1;
    return AmatWriteText(argv[2], FormatSource(files, program), "ks_modelmtlgen") ? 0 : 2;
}
