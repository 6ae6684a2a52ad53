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

#include "engine/gr/dx9/asm/dxasm.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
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

// Sampler and render states by the numbers material files carry.
enum : uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    ADDRESS_CLAMP = 3,
    FILTER_NONE = 0,
    FILTER_LINEAR = 2,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_ALPHABLENDENABLE = 27,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
};
// "GRMT" sort code 1: sort order 2, the opaque default.
constexpr uint8_t SORT_CODE_OPAQUE = 1;
constexpr uint16_t TECHNIQUE_VERSION = 0x0101;

struct Constant {
    uint32_t reg;
    std::string name;
};

struct Program {
    std::vector<uint32_t> tokens;
    std::vector<Constant> constants;
};

constexpr uint32_t FourCc(const char (&id)[5]) {
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

// Little-endian bytes with self-relative offsets filled in once their
// targets exist.
class CWriter {
public:
    size_t Pos() const { return m_bytes.size(); }
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void Half(uint16_t value) {
        Byte((uint8_t)value);
        Byte((uint8_t)(value >> 8));
    }
    void Word(uint32_t value) {
        for (unsigned shift = 0; shift < 32; shift += 8)
            Byte((uint8_t)(value >> shift));
    }
    void SetWord(size_t pos, uint32_t value) {
        for (unsigned i = 0; i < 4; ++i)
            m_bytes[pos + i] = (uint8_t)(value >> (8 * i));
    }
    void Name(const std::string& name) {
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        Byte(0);
    }
    // A word to point later; 0 (its own position) stands for an empty list.
    size_t OffsetField() {
        const size_t pos = Pos();
        Word(0);
        return pos;
    }
    void Point(size_t field, size_t target) {
        SetWord(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field));
    }
    size_t BeginChunk(uint32_t id) {
        const size_t pos = Pos();
        Word(id);
        Word(0);
        return pos;
    }
    void EndChunk(size_t head) { SetWord(head + 4, (uint32_t)(Pos() - head - 8)); }
    void PointedWords(size_t field, const std::vector<uint32_t>& values) {
        if (values.empty())
            return;
        Point(field, Pos());
        for (const uint32_t value : values)
            Word(value);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "ks_postprocgen: cannot read " << path << "\n";
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The "; @const c<n> <Name>" lines of a program's text.
bool ReadConstants(const std::string& path, const std::string& text, std::vector<Constant>* constants) {
    std::istringstream lines(text);
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        const std::string tag = "; @const ";
        if (line.rfind(tag, 0) != 0)
            continue;
        std::istringstream words(line.substr(tag.size()));
        std::string reg, name, extra;
        words >> reg >> name >> extra;
        if (reg.size() < 2 || reg[0] != 'c' || name.empty() || !extra.empty() ||
            reg.find_first_not_of("0123456789", 1) != std::string::npos) {
            std::cerr << path << ":" << number << ": expected \"; @const c<register> <name>\"\n";
            return false;
        }
        constants->push_back({(uint32_t)std::stoul(reg.substr(1)), name});
    }
    return true;
}

// 1 when the program is refused, 2 when it cannot be read.
int LoadProgram(const std::string& folder, const std::string& file, Program* program) {
    const std::string path = folder + "/" + file;
    std::string text;
    if (!ReadFile(path, &text))
        return 2;
    if (text.find('\0') != std::string::npos) {
        std::cerr << path << ": the text holds a zero byte\n";
        return 1;
    }
    if (!ReadConstants(path, text, &program->constants))
        return 1;
    TArray<uint32_t> tokens;
    DxAsmError error;
    if (!DxAsmAssemble(text.c_str(), &tokens, &error)) {
        std::cerr << path << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }
    program->tokens.assign(tokens.Data(), tokens.Data() + tokens.Count());
    return 0;
}

void WriteProgram(CWriter& out, const Program& program) {
    const size_t head = out.BeginChunk(FourCc("SHAD"));
    out.Word((uint32_t)program.tokens.size());
    const size_t tokenField = out.OffsetField();
    out.Word((uint32_t)program.constants.size());
    const size_t descriptorField = out.OffsetField();
    const size_t nameListField = out.OffsetField();
    out.PointedWords(tokenField, program.tokens);
    // One register each: {u16 register, u16 count}.
    std::vector<uint32_t> descriptors;
    for (const Constant& constant : program.constants)
        descriptors.push_back(constant.reg | 1u << 16);
    out.PointedWords(descriptorField, descriptors);
    std::vector<size_t> nameFields;
    if (!program.constants.empty())
        out.Point(nameListField, out.Pos());
    for (size_t i = 0; i < program.constants.size(); ++i)
        nameFields.push_back(out.OffsetField());
    for (size_t i = 0; i < program.constants.size(); ++i) {
        out.Point(nameFields[i], out.Pos());
        out.Name(program.constants[i].name);
    }
    out.EndChunk(head);
}

void WritePass(CWriter& out, const PassMaterial& material) {
    const size_t head = out.BeginChunk(FourCc("PASS"));
    std::vector<uint32_t> render;
    if (material.blend) {
        render = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0, BLEND_SRCALPHA,
                  BLEND_INVSRCALPHA, 1};
    } else {
        render = {1u << RS_ALPHABLENDENABLE, 0, 0};
    }
    out.Word((uint32_t)render.size());
    const size_t renderField = out.OffsetField();
    out.Word(material.samplerCount);
    const size_t samplerField = out.OffsetField();
    out.Word(1); // pixel program
    out.Word(0); // vertex program
    out.Word(0); // texture coordinates: the vertex program writes its own
    out.OffsetField();
    out.OffsetField();
    out.Word(0); // state bits
    out.Word(0); // pass flags: no culling
    out.PointedWords(renderField, render);
    // Sampler i reads texture record i, or the only texture.
    std::vector<uint32_t> samplers;
    for (uint32_t i = 0; i < material.samplerCount; ++i)
        samplers.push_back(i < material.textureCount ? i : 0);
    out.PointedWords(samplerField, samplers);
    out.EndChunk(head);
}

void WriteTechnique(CWriter& out, const PassMaterial& material) {
    const size_t head = out.BeginChunk(FourCc("TECH"));
    const size_t nameField = out.OffsetField();
    out.Word(0);
    out.Word(1);
    const size_t passListField = out.OffsetField();
    out.Half(TECHNIQUE_VERSION); // pixel programs
    out.Half(TECHNIQUE_VERSION); // vertex programs
    out.Point(nameField, out.Pos());
    out.Name("high");
    out.EndChunk(head);
    out.Point(passListField, out.Pos());
    const size_t passField = out.OffsetField();
    out.Point(passField, out.Pos());
    WritePass(out, material);
}

void WriteEffect(CWriter& out, const PassMaterial& material, const Program& vertex, const Program& pixel) {
    const size_t head = out.BeginChunk(FourCc("DX9S"));
    out.Word(material.textureCount);
    const size_t samplerListField = out.OffsetField();
    out.Word(2);
    const size_t programListField = out.OffsetField();
    out.Word(1);
    const size_t techniqueListField = out.OffsetField();

    // Texture records: texture slot i, clamped, bilinear, no mipmaps.
    out.Point(samplerListField, out.Pos());
    std::vector<size_t> samplerFields;
    for (uint32_t i = 0; i < material.textureCount; ++i)
        samplerFields.push_back(out.OffsetField());
    const std::vector<uint32_t> block = {1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER |
                                             1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER,
                                         ADDRESS_CLAMP,
                                         ADDRESS_CLAMP,
                                         FILTER_LINEAR,
                                         FILTER_LINEAR,
                                         FILTER_NONE};
    std::vector<size_t> blockFields;
    for (uint32_t i = 0; i < material.textureCount; ++i) {
        out.Point(samplerFields[i], out.Pos());
        out.Word(i);
        out.Word((uint32_t)block.size());
        blockFields.push_back(out.OffsetField());
    }
    for (uint32_t i = 0; i < material.textureCount; ++i)
        out.PointedWords(blockFields[i], block);

    // Programs: the vertex program first, then the pixel program.
    out.Point(programListField, out.Pos());
    const size_t vertexField = out.OffsetField();
    const size_t pixelField = out.OffsetField();
    out.Point(vertexField, out.Pos());
    WriteProgram(out, vertex);
    out.Point(pixelField, out.Pos());
    WriteProgram(out, pixel);

    out.Point(techniqueListField, out.Pos());
    const size_t techniqueField = out.OffsetField();
    out.Point(techniqueField, out.Pos());
    WriteTechnique(out, material);
    out.EndChunk(head);
}

std::vector<uint8_t> BuildMaterial(const PassMaterial& material, const Program& vertex,
                                   const Program& pixel) {
    CWriter out;
    out.Word(FourCc("AMAT"));
    out.Word(4);
    const size_t header = out.BeginChunk(FourCc("GRMT"));
    out.Byte(0); // texture-coordinate sets: the vertex program makes its own
    out.Byte((uint8_t)material.textureCount);
    out.Byte(0); // texture transforms
    out.Byte(SORT_CODE_OPAQUE);
    out.Half(0); // material flags
    out.Half(0); // texture types: all 2D
    for (int level = 0; level < 4; ++level)
        out.Word(0xFFFFFFFF); // every texture at every detail level
    out.EndChunk(header);
    WriteEffect(out, material, vertex, pixel);
    return out.Bytes();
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
        for (size_t i = 0; i < files[m].size(); ++i) {
            char byte[8];
            std::snprintf(byte, sizeof(byte), "0x%02X,", files[m][i]);
            out << (i % 12 ? " " : "\n    ") << byte;
        }
        out << "\n};\n\n";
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
        Program vertex, pixel;
        int result = LoadProgram(folder, material.vertexProgram, &vertex);
        if (!result)
            result = LoadProgram(folder, material.pixelProgram, &pixel);
        if (result)
            return result;
        files.push_back(BuildMaterial(material, vertex, pixel));
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    const std::string source = FormatSource(files);
    file.write(source.data(), (std::streamsize)source.size());
    if (!file.flush()) {
        std::cerr << "ks_postprocgen: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
