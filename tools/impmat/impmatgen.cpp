// ks_impmatgen: writes the material of the impostor pictures as a C++
// source that the model library compiles.
//
//   ks_impmatgen <output.cpp>
//
// The material is a complete material file ("AMAT" version 4) of two
// chunks: the header "GRMT" (one texture, one texture-coordinate set, one
// texture transform, the translucent sort group) and the layer list "GRSN"
// of one layer. The layer draws the picture on the quad through the quad's
// texture transform 0, clamped at the rectangle's edges, blended over the
// frame by the picture's alpha times the quad's, which carries the
// crossfade. It needs no programs: every driver draws it with its
// fixed-function stages.
//
// Exit code 0 on success, 2 on a usage or file error.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Codes as material files carry them. Layer operation code 6 is the blend
// by the layer's alpha; the layer flags: the texture modulated by the
// constant alpha (the model colour's), both axes clamped, the texture
// transform used.
enum : uint32_t {
    FILE_OP_BLEND_ALPHA = 6,
    FILE_LAYER_MODULATE = 0x2,
    FILE_LAYER_CONSTANT_ALPHA = 0x8,
    FILE_LAYER_CLAMP_U = 0x40,
    FILE_LAYER_CLAMP_V = 0x80,
    FILE_LAYER_TRANSFORM = 0x400,
    // Header flags: translucent, blended in a way that does not combine
    // exactly over several layers.
    FILE_FLAG_TRANSLUCENT = 0x80,
    FILE_FLAG_INEXACT = 0x100,
};
// "GRMT" sort code 8: the translucent default group.
constexpr uint8_t SORT_CODE_TRANSLUCENT = 8;
constexpr uint32_t LAYER_ARRAYS = 5;

constexpr uint32_t FourCc(const char (&id)[5]) {
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

class CWriter {
public:
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void Half(uint16_t value) {
        Byte((uint8_t)value);
        Byte((uint8_t)(value >> 8));
    }
    void Word(uint32_t value) {
        for (unsigned shift = 0; shift < 32; shift += 8)
            Byte((uint8_t)(value >> shift));
    }
    size_t BeginChunk(uint32_t id) {
        const size_t pos = m_bytes.size();
        Word(id);
        Word(0);
        return pos;
    }
    void EndChunk(size_t head) {
        const uint32_t size = (uint32_t)(m_bytes.size() - head - 8);
        for (unsigned i = 0; i < 4; ++i)
            m_bytes[head + 4 + i] = (uint8_t)(size >> (8 * i));
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> BuildMaterial() {
    CWriter out;
    out.Word(FourCc("AMAT"));
    out.Word(4);
    const size_t header = out.BeginChunk(FourCc("GRMT"));
    out.Byte(1); // texture-coordinate sets
    out.Byte(1); // textures: the picture
    out.Byte(1); // texture transforms
    out.Byte(SORT_CODE_TRANSLUCENT);
    out.Half(FILE_FLAG_TRANSLUCENT | FILE_FLAG_INEXACT);
    out.Half(0); // texture types: 2D
    for (int level = 0; level < 4; ++level)
        out.Word(0xFFFFFFFF); // the texture at every detail level
    out.EndChunk(header);

    // The layer count, five self-relative offsets, then the five arrays of
    // one entry each: operation, texture-coordinate set, texture transform,
    // flags, texture.
    const size_t layers = out.BeginChunk(FourCc("GRSN"));
    out.Word(1);
    for (uint32_t i = 0; i < LAYER_ARRAYS; ++i)
        out.Word(LAYER_ARRAYS * 4);
    out.Word(FILE_OP_BLEND_ALPHA);
    out.Word(0);
    out.Word(0);
    out.Word(FILE_LAYER_MODULATE | FILE_LAYER_CONSTANT_ALPHA | FILE_LAYER_CLAMP_U | FILE_LAYER_CLAMP_V |
             FILE_LAYER_TRANSFORM);
    out.Word(0);
    out.EndChunk(layers);
    return out.Bytes();
}

std::string FormatSource(const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    out << "// Made by ks_impmatgen (tools/impmat). Do not edit: change the tool.\n\n"
           "#include \"engine/model/modelimpint.h\"\n\n"
           "#include \"base/os/core/err.h\"\n\n"
           "namespace {\n\n"
           "const uint8_t kPictureMaterial["
        << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof(byte), "0x%02X,", bytes[i]);
        out << (i % 12 ? " " : "\n    ") << byte;
    }
    out << "\n};\n\n"
           "} // namespace\n\n"
           "const uint8_t* IModelImpostorPictureMaterial(uint32_t* bytes) {\n"
           "    ASSERT(bytes);\n"
           "    *bytes = sizeof(kPictureMaterial);\n"
           "    return kPictureMaterial;\n"
           "}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ks_impmatgen <output.cpp>\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    const std::string source = FormatSource(BuildMaterial());
    file.write(source.data(), (std::streamsize)source.size());
    if (!file.flush()) {
        std::cerr << "ks_impmatgen: cannot write " << argv[1] << "\n";
        return 2;
    }
    return 0;
}
