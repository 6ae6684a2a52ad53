// ks_postprocgen: writes the material data of the post-processing passes as
// a C++ source that the graphics library compiles.
//
//   ks_postprocgen <shader folder> <output.cpp>
//
// Each pass is a complete material file ("AMAT" version 4): the header
// chunk "GRMT" with the pass's texture count, and the effect chunk "DX9S"
// with one technique "high" of one pass that runs a vertex program and a
// pixel program over the pass's textures. The programs are assembly text in
// the shader folder; a comment line "; @const c<n> <Name>" binds the named
// constant Name to register n of that program. Every sampler clamps and
// filters bilinearly without mipmaps (the blur and the downsample place
// their taps between texels on purpose). The passes are opaque except the
// zoom feedback, which blends over the target by its output alpha.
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

// A pass material: the enumerator the graphics library knows it by, its
// programs, its textures and the samplers the pixel program reads (the
// downsample and the blurs read one texture four times, each sample with
// coordinates of its own), and whether it blends.
struct PassMaterial {
    const char* enumerator;
    const char* name;
    const char* vertexProgram;
    const char* pixelProgram;
    uint32_t textureCount;
    uint32_t samplerCount;
    bool blend;
};

// In the order of the library's enumeration, which the output checks.
const PassMaterial kMaterials[] = {
    {"IPOSTPROC_MAT_COPY", "Copy", "copy.vs.asm", "copy.ps.asm", 1, 1, false},
    {"IPOSTPROC_MAT_BRIGHT", "Bright", "bright.vs.asm", "bright.ps.asm", 1, 4, false},
    {"IPOSTPROC_MAT_BLUR_H", "BlurH", "blurh.vs.asm", "blur.ps.asm", 1, 4, false},
    {"IPOSTPROC_MAT_BLUR_V", "BlurV", "blurv.vs.asm", "blur.ps.asm", 1, 4, false},
    {"IPOSTPROC_MAT_BLOOM", "Bloom", "combine.vs.asm", "bloom.ps.asm", 2, 2, false},
    {"IPOSTPROC_MAT_BLOOM_SCREEN", "BloomScreen", "combine.vs.asm", "screen.ps.asm", 2, 2, false},
    {"IPOSTPROC_MAT_SATURATE", "Saturate", "combine.vs.asm", "saturate.ps.asm", 2, 2, false},
    {"IPOSTPROC_MAT_SATURATE_TINT", "SaturateTint", "combine.vs.asm", "tint.ps.asm", 2, 2, false},
    {"IPOSTPROC_MAT_DISTORT", "Distort", "distort.vs.asm", "tint.ps.asm", 2, 2, false},
    {"IPOSTPROC_MAT_ZOOM", "Zoom", "zoom.vs.asm", "zoom.ps.asm", 1, 1, true},
};

// "GRMT" sort code 1: sort order 2, the opaque default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;

// Every sampler clamps and filters bilinearly; the pass programs write
// their own coordinates.
std::vector<uint8_t> BuildMaterial(const PassMaterial& material, const AmatProgram& vertex,
                                   const AmatProgram& pixel) {
    AmatPassDesc pass = {};
    pass.textureCount = material.textureCount;
    pass.samplerCount = material.samplerCount;
    pass.blend = material.blend;
    pass.sortCode = SORT_CODE_OPAQUE;
    pass.sampling = AmatSampling::CLAMP_BILINEAR;
    return AmatBuildMaterial(pass, &vertex, pixel);
}

std::string FormatSource(const std::vector<std::vector<uint8_t>>& files) {
    std::ostringstream out;
    out << "// Made by ks_postprocgen from the pass programs in tools/postproc/shaders.\n"
           "// Do not edit: change the programs or the tool.\n\n"
           "#include \"engine/services/postprocint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "namespace {\n\n";
    for (size_t m = 0; m < files.size(); ++m) {
        out << "const uint8_t k" << kMaterials[m].name << "[" << files[m].size() << "] = {";
        out << AmatFormatBytes(files[m]) << "\n};\n\n";
    }
    out << "const IPostProcMaterialData kMaterials[] = {\n";
    for (size_t m = 0; m < files.size(); ++m)
        out << "    {k" << kMaterials[m].name << ", sizeof(k" << kMaterials[m].name << ")},\n";
    out << "};\n";
    for (size_t m = 0; m < files.size(); ++m)
        out << "static_assert(" << kMaterials[m].enumerator << " == " << m << ");\n";
    out << "static_assert(sizeof(kMaterials) / sizeof(kMaterials[0]) == IPOSTPROC_MATERIALS);\n\n"
           "} // namespace\n\n"
           "IPostProcMaterialData IPostProcGetMaterialData(uint32_t material) {\n"
           "    ASSERT(material < IPOSTPROC_MATERIALS);\n"
           "    return kMaterials[material];\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ks_postprocgen <shader folder> <output.cpp>\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> files;
    for (const PassMaterial& material : kMaterials) {
        AmatProgram vertex, pixel;
        int result = AmatLoadProgram(folder, material.vertexProgram, &vertex);
        if (!result)
            result = AmatLoadProgram(folder, material.pixelProgram, &pixel);
        if (result)
            return result;
        files.push_back(BuildMaterial(material, vertex, pixel));
    }
    return AmatWriteText(argv[2], FormatSource(files), "ks_postprocgen") ? 0 : 2;
}
