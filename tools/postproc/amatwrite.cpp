// Material file writing for the tools that make built-in materials.

#include "tools/postproc/amatwrite.h"

#include "engine/gr/dx9/asm/dxasm.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// Sampler and render states by the numbers material files carry.
enum : uint32_t {
    // The SAMP_ and RS_ values are used as bit positions in the mask word that opens a state
    // block. The ADDRESS_, FILTER_ and BLEND_ values are the words that follow the mask.
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    ADDRESS_WRAP = 1,
    ADDRESS_CLAMP = 3,
    FILTER_NONE = 0,
    FILTER_LINEAR = 2,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_ALPHABLENDENABLE = 27,
    BLEND_ONE = 2,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
};
constexpr uint16_t TECHNIQUE_VERSION = 0x0101;
// The program list's "no program" index: the driver generates the vertex
// program.
constexpr uint32_t NO_PROGRAM = 0xFFFFFFFF;

// The first letter lands in the lowest byte, so Word, which writes the lowest byte first, puts the
// letters into the file in reading order: "SHAD" is 0x44414853. The array reference accepts only a
// literal of four letters and its terminator.
constexpr uint32_t FourCc(const char (&id)[5]) {
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

// Little-endian bytes with self-relative offsets filled in once their
// targets exist.
class CWriter {
public:
    // Also the place where the next byte will go, so a target is taken with Pos() just before its
    // data is written.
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
    // Overwrites four bytes that are already written and never grows the buffer, so pos must come
    // from an earlier OffsetField or BeginChunk.
    void SetWord(size_t pos, uint32_t value) {
        for (unsigned i = 0; i < 4; ++i)
            m_bytes[pos + i] = (uint8_t)(value >> (8 * i));
    }
    // No padding follows the terminator, so whatever is written next may start off a four-byte
    // boundary.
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
    // The distance is counted from the field itself, not from the start of the file or chunk: a
    // field at 20 with its target at 52 stores 32. A target before its field would store a
    // negative number in two's complement.
    void Point(size_t field, size_t target) {
        SetWord(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field));
    }
    // Returns the position of the id. The size word after it stays 0 until EndChunk is given that
    // position.
    size_t BeginChunk(uint32_t id) {
        const size_t pos = Pos();
        Word(id);
        Word(0);
        return pos;
    }
    // The size leaves out the chunk's own eight bytes of id and size: a chunk begun at 8 and ended
    // at 40 stores 24. Chunks written in between count in full, headers included.
    void EndChunk(size_t head) { SetWord(head + 4, (uint32_t)(Pos() - head - 8)); }
    // The list goes to the current end of the data, so the fixed fields of a record must all be
    // written before the first list, or the list would land among them. An empty list writes
    // nothing and leaves the field 0.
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
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    // Stream buffer iterators take each byte as it is, where reading with >> would drop white
    // space and line ends.
    text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The "; @const c<n> <Name>" lines of a program's text.
bool ReadConstants(const std::string& path, const std::string& text, std::vector<AmatConstant>* constants) {
    std::istringstream lines(text);
    std::string line;
    // The count advances on skipped lines too, because continue still runs the loop's increment,
    // so the number in a message is the line's place in the whole text.
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        const std::string tag = "; @const ";
        // Matches at the first column only; an indented tag is passed over like any other line.
        if (line.rfind(tag, 0) != 0)
            continue;
        // Splitting at white space also drops the carriage return that a text with CRLF line ends
        // leaves on each line.
        std::istringstream words(line.substr(tag.size()));
        std::string reg, name, count, extra;
        // A missing word leaves its string empty. "; @const c4 grViewProj 4" fills the first three
        // and leaves extra empty, while a fifth word would land in extra and refuse the line.
        words >> reg >> name >> count >> extra;
        const bool countValid = count.empty() || (count.size() == 1 && count[0] >= '1' && count[0] <= '4');
        // The size test refuses a bare "c", and the search from index 1 refuses a register such as
        // "c1x". Together they leave stoul at least one digit and nothing but digits.
        if (reg.size() < 2 || reg[0] != 'c' || name.empty() || !extra.empty() || !countValid ||
            reg.find_first_not_of("0123456789", 1) != std::string::npos) {
            std::cerr << path << ":" << number << ": expected \"; @const c<register> <name> [count 1-4]\"\n";
            return false;
        }
        // Constants keep the order of their lines, not of their registers. AmatCheckConstantOrder
        // and AmatSourceConstantNames both depend on that order.
        constants->push_back(
            {(uint32_t)std::stoul(reg.substr(1)), name, count.empty() ? 1u : (uint32_t)(count[0] - '0')});
    }
    return true;
}

} // namespace

// Keeps an unreadable file (2) apart from a refused program (1), so that a tool's main can return
// the result as its exit code.
int AmatLoadProgram(const std::string& folder, const std::string& file, AmatProgram* program) {
    const std::string path = folder + "/" + file;
    std::string text;
    if (!ReadFile(path, &text))
        return 2;
    return AmatAssembleProgram(path, text, program) ? 0 : 1;
}

// The constants are appended and the tokens replaced, so program should come in empty. After a
// false return it may already hold constants.
bool AmatAssembleProgram(const std::string& path, const std::string& text, AmatProgram* program) {
    // The assembler gets the text through c_str(), where a zero byte would end it early and the
    // rest would be dropped without a message.
    if (text.find('\0') != std::string::npos) {
        std::cerr << path << ": the text holds a zero byte\n";
        return false;
    }
    // The constants are read from the text here because they stand in comment lines; the assembler
    // is asked for tokens only.
    if (!ReadConstants(path, text, &program->constants))
        return false;
    TArray<uint32_t> tokens;
    DxAsmError error;
    if (!DxAsmAssemble(text.c_str(), &tokens, &error)) {
        std::cerr << path << ":" << error.line << ": " << error.message << "\n";
        return false;
    }
    program->tokens.assign(tokens.Data(), tokens.Data() + tokens.Count());
    return true;
}

namespace {

void WriteProgram(CWriter& out, const AmatProgram& program) {
    const size_t head = out.BeginChunk(FourCc("SHAD"));
    // Counted in words, not bytes.
    out.Word((uint32_t)program.tokens.size());
    const size_t tokenField = out.OffsetField();
    out.Word((uint32_t)program.constants.size());
    const size_t descriptorField = out.OffsetField();
    const size_t nameListField = out.OffsetField();
    out.PointedWords(tokenField, program.tokens);
    // {u16 register, u16 count}.
    std::vector<uint32_t> descriptors;
    // The register takes the low half and the count the high half, so c4 with four registers gives
    // 0x00040004. The register must fit 16 bits or it would spill into the count.
    for (const AmatConstant& constant : program.constants)
        descriptors.push_back(constant.reg | constant.count << 16);
    out.PointedWords(descriptorField, descriptors);
    std::vector<size_t> nameFields;
    if (!program.constants.empty())
        out.Point(nameListField, out.Pos());
    // All the name offsets are written before any name, so that they form an array that can be
    // indexed by constant; the names themselves have different lengths.
    for (size_t i = 0; i < program.constants.size(); ++i)
        nameFields.push_back(out.OffsetField());
    for (size_t i = 0; i < program.constants.size(); ++i) {
        out.Point(nameFields[i], out.Pos());
        out.Name(program.constants[i].name);
    }
    out.EndChunk(head);
}

// pixel and vertex: the programs' places in the program list, vertex
// NO_PROGRAM for the driver's own.
void WritePass(CWriter& out, const AmatPassDesc& pass, uint32_t pixel, uint32_t vertex) {
    const size_t head = out.BeginChunk(FourCc("PASS"));
    std::vector<uint32_t> render;
    // The order of the tests is the precedence: additive wins over premultiplied, and both win
    // over blend.
    if (pass.additive) {
        // The first word has one bit for each state set, here 0x08180000 for bits 19, 20 and 27.
        // After the second word come the values in rising order of their bits: source blend,
        // destination blend, blending enabled. A change to the mask needs the same change to the
        // values.
        render = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0, BLEND_ONE, BLEND_ONE,
                  1};
    } else if (pass.premultiplied) {
        render = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0, BLEND_ONE,
                  BLEND_INVSRCALPHA, 1};
    } else if (pass.blend) {
        render = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0, BLEND_SRCALPHA,
                  BLEND_INVSRCALPHA, 1};
    } else {
        render = {1u << RS_ALPHABLENDENABLE, 0, 0};
    }
    // The count covers the two words before the values as well: 5 for a blending pass, 3 for an
    // opaque one.
    out.Word((uint32_t)render.size());
    const size_t renderField = out.OffsetField();
    out.Word(pass.samplerCount);
    const size_t samplerField = out.OffsetField();
    out.Word(pixel);
    out.Word(vertex);
    out.Word((uint32_t)pass.texCoords.size());
    const size_t texCoordField = out.OffsetField();
    const size_t transformField = out.OffsetField();
    out.Word(pass.stateBits);
    out.Word(0); // pass flags: no culling
    out.PointedWords(renderField, render);
    // A list that is empty or too short is filled up from its own length on. With three samplers,
    // two textures and no list the result is 0, 1, 0.
    std::vector<uint32_t> samplers = pass.samplerTextures;
    for (uint32_t i = (uint32_t)samplers.size(); i < pass.samplerCount; ++i)
        samplers.push_back(i < pass.textureCount ? i : 0);
    out.PointedWords(samplerField, samplers);
    out.PointedWords(texCoordField, pass.texCoords);
    // Unless the pass names them, the model's transforms are not bound:
    // every set as it is.
    std::vector<uint32_t> transforms = pass.transforms;
    // One count word in the chunk serves both the coordinate and the transform list, so the
    // transforms are brought to exactly the coordinates' length: missing ones become
    // AMAT_NO_TRANSFORM and surplus ones are cut off.
    transforms.resize(pass.texCoords.size(), AMAT_NO_TRANSFORM);
    out.PointedWords(transformField, transforms);
    out.EndChunk(head);
}

// The program list's places of each pass's programs: its vertex program,
// then its pixel program.
struct ProgramPlaces {
    uint32_t pixel;
    uint32_t vertex;
};

void WriteTechnique(CWriter& out, const std::vector<AmatPass>& passes,
                    const std::vector<ProgramPlaces>& places) {
    // One pass with a vertex program is enough to give the whole technique a vertex program
    // version.
    bool hasVertex = false;
    for (const AmatPass& pass : passes)
        hasVertex |= pass.vertex != nullptr;
    const size_t head = out.BeginChunk(FourCc("TECH"));
    const size_t nameField = out.OffsetField();
    out.Word(0);
    out.Word((uint32_t)passes.size());
    const size_t passListField = out.OffsetField();
    out.Half(TECHNIQUE_VERSION);                 // pixel programs
    out.Half(hasVertex ? TECHNIQUE_VERSION : 0); // vertex programs
    out.Point(nameField, out.Pos());
    out.Name("high");
    // The chunk is closed right after the name, so its size leaves out the pass list and the
    // "PASS" chunks, although passListField points to them beyond its end.
    out.EndChunk(head);
    out.Point(passListField, out.Pos());
    std::vector<size_t> passFields;
    for (size_t p = 0; p < passes.size(); ++p)
        passFields.push_back(out.OffsetField());
    // passes and places run in parallel: entry p of places holds the program indices WriteEffect
    // gave to pass p.
    for (size_t p = 0; p < passes.size(); ++p) {
        out.Point(passFields[p], out.Pos());
        WritePass(out, passes[p].desc, places[p].pixel, places[p].vertex);
    }
}

std::vector<uint32_t> SamplerBlock(AmatSampling sampling) {
    // Bits 1, 2, 5, 6 and 7 make 0xE6, and the values below must follow in that order: address U,
    // address V, magnify, minify, mipmap. This block has a single mask word, unlike the render
    // states in WritePass.
    const uint32_t mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER |
                          1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER;
    switch (sampling) {
    case AmatSampling::CLAMP_BILINEAR:
        return {mask, ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_NONE};
    case AmatSampling::WRAP_TRILINEAR:
        return {mask, ADDRESS_WRAP, ADDRESS_WRAP, FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
    }
    // Reached only by a value outside the enumeration. An empty block makes PointedWords leave the
    // record's offset at 0.
    return {};
}

void WriteEffect(CWriter& out, const std::vector<AmatPass>& passes, uint32_t textureCount) {
    const size_t head = out.BeginChunk(FourCc("DX9S"));
    // The program list is laid out before anything is written, since its length goes into the
    // chunk's fixed fields and the passes name programs by index.
    std::vector<const AmatProgram*> programs;
    std::vector<ProgramPlaces> places;
    for (const AmatPass& pass : passes) {
        ProgramPlaces place = {0, NO_PROGRAM};
        // With two passes of which only the first has a vertex program, the list is vertex 0,
        // pixel 1, pixel 2, and the places are {1, 0} and {2, NO_PROGRAM}. A program shared by two
        // passes is listed once for each.
        if (pass.vertex) {
            place.vertex = (uint32_t)programs.size();
            programs.push_back(pass.vertex);
        }
        place.pixel = (uint32_t)programs.size();
        programs.push_back(pass.pixel);
        places.push_back(place);
    }
    out.Word(textureCount);
    const size_t samplerListField = out.OffsetField();
    out.Word((uint32_t)programs.size());
    const size_t programListField = out.OffsetField();
    out.Word(1);
    const size_t techniqueListField = out.OffsetField();

    // Texture records: texture slot i with the first pass's sampling.
    out.Point(samplerListField, out.Pos());
    std::vector<size_t> samplerFields;
    for (uint32_t i = 0; i < textureCount; ++i)
        samplerFields.push_back(out.OffsetField());
    // Reads the first pass unchecked, so passes must not be empty. AmatBuildMaterialPasses relies
    // on the same for the sort code.
    const std::vector<uint32_t> block = SamplerBlock(passes[0].desc.sampling);
    std::vector<size_t> blockFields;
    for (uint32_t i = 0; i < textureCount; ++i) {
        out.Point(samplerFields[i], out.Pos());
        out.Word(i);
        out.Word((uint32_t)block.size());
        blockFields.push_back(out.OffsetField());
    }
    // Each texture record gets its own copy of the block, written after the last record so that
    // the records stay together.
    for (uint32_t i = 0; i < textureCount; ++i)
        out.PointedWords(blockFields[i], block);

    out.Point(programListField, out.Pos());
    std::vector<size_t> programFields;
    for (size_t k = 0; k < programs.size(); ++k)
        programFields.push_back(out.OffsetField());
    for (size_t k = 0; k < programs.size(); ++k) {
        out.Point(programFields[k], out.Pos());
        WriteProgram(out, *programs[k]);
    }

    out.Point(techniqueListField, out.Pos());
    // The technique list is an array of offsets like the others, here with one entry that points
    // to the "TECH" chunk right behind it.
    const size_t techniqueField = out.OffsetField();
    out.Point(techniqueField, out.Pos());
    WriteTechnique(out, passes, places);
    // Closed last, so the effect's size takes in the programs, the technique and the passes that
    // the "TECH" chunk itself leaves out.
    out.EndChunk(head);
}

// The vertex's own coordinate sets the passes read: one past the highest a
// coordinate word names (vectors 0 to 7 are sets, the others are computed).
// A model merged for the material keeps no more sets than these, so a pass
// reading set 0 without it would read nothing.
uint8_t TexArrayRange(const std::vector<AmatPass>& passes) {
    constexpr uint32_t VECTOR_MASK = 0xF;
    constexpr uint32_t VERTEX_SETS = 8;
    // Coordinate words 0 and 2 give 3, a word whose low four bits are 9 changes nothing, and no
    // words at all give 0. The result is at most 8, so it fits the header's byte.
    uint32_t range = 0;
    for (const AmatPass& pass : passes) {
        for (const uint32_t word : pass.desc.texCoords) {
            const uint32_t vector = word & VECTOR_MASK;
            if (vector < VERTEX_SETS && vector + 1 > range)
                range = vector + 1;
        }
    }
    return (uint8_t)range;
}

} // namespace

std::vector<uint8_t> AmatBuildMaterial(const AmatPassDesc& pass, const AmatProgram* vertex,
                                       const AmatProgram& pixel) {
    // The list holds only the addresses of the two programs, which is enough because the file is
    // complete before this call returns. The 0 marks no texture as a cube texture.
    return AmatBuildMaterialPasses({{pass, vertex, &pixel}}, pass.textureCount, 0);
}

std::vector<uint8_t> AmatBuildMaterialPasses(const std::vector<AmatPass>& passes, uint32_t textureCount,
                                             uint16_t cubeMask) {
    CWriter out;
    out.Word(FourCc("AMAT"));
    out.Word(4);
    const size_t header = out.BeginChunk(FourCc("GRMT"));
    out.Byte(TexArrayRange(passes));
    out.Byte((uint8_t)textureCount);
    out.Byte(0); // texture transforms
    out.Byte(passes[0].desc.sortCode);
    out.Half(0); // material flags
    out.Half(cubeMask);
    for (int level = 0; level < 4; ++level)
        out.Word(0xFFFFFFFF); // every texture at every detail level
    // Closed before the effect begins, so "GRMT" and "DX9S" stand side by side in the file and
    // neither contains the other.
    out.EndChunk(header);
    WriteEffect(out, passes, textureCount);
    return out.Bytes();
}

bool AmatWriteText(const std::string& path, const std::string& text, const char tool[]) {
    // Binary mode keeps each "\n" as one byte on every platform, so the same input gives the same
    // file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), (std::streamsize)text.size());
    // One test covers the whole job: a failed open or write leaves the stream in a failed state,
    // and the flush brings out errors that buffering would hold back until the file closes.
    if (!file.flush()) {
        std::cerr << tool << ": cannot write " << path << "\n";
        return false;
    }
    return true;
}

std::string AmatFormatBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof(byte), "0x%02X,", bytes[i]);
        // Bytes 0, 12, 24 and so on start a new line, so the text begins with a line break and
        // ends without one; AmatSourceByteArray adds the last. No bytes give an empty string.
        out += i % 12 ? " " : "\n    ";
        out += byte;
    }
    return out;
}

// Uses the byte order of CWriter::Word whatever the host's own order: 0x11223344 becomes 44 33 22
// 11.
std::vector<uint8_t> AmatTokenBytes(const std::vector<uint32_t>& tokens) {
    std::vector<uint8_t> bytes;
    for (const uint32_t token : tokens) {
        for (unsigned shift = 0; shift < 32; shift += 8)
            bytes.push_back((uint8_t)(token >> shift));
    }
    return bytes;
}

bool AmatCheckConstantOrder(const std::string& path, const AmatProgram& program) {
    // The register the next constant must start at. A matrix of four at c0 moves it to 4, so a
    // constant at c4 passes and one at c5 is refused. Constants listed out of order are refused
    // even if they leave no gap.
    uint32_t next = 0;
    for (const AmatConstant& constant : program.constants) {
        if (constant.reg != next) {
            std::cerr << path << ": constant " << constant.name << " is not at c" << next << "\n";
            return false;
        }
        next += constant.count;
    }
    return true;
}

std::string AmatSourceByteArray(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    out << "const uint8_t k" << name << "[" << bytes.size() << "] = {" << AmatFormatBytes(bytes)
        << "\n};\n\n";
    return out.str();
}

// A place in the emitted list equals the register only for a program that passes
// AmatCheckConstantOrder; a gap would shift every name after it.
std::string AmatSourceConstantNames(const std::string& name, const AmatProgram& program) {
    std::ostringstream out;
    out << "const char* const k" << name << "Constants[] = {\n";
    for (const AmatConstant& constant : program.constants) {
        // A matrix of four registers emits its name four times, which keeps the constants after it
        // at their own registers.
        for (uint32_t k = 0; k < constant.count; ++k)
            out << "    \"" << constant.name << "\",\n";
    }
    out << "};\n\n";
    return out.str();
}

std::vector<std::string> AmatRegisterNames(const AmatProgram& program) {
    std::vector<std::string> names;
    for (const AmatConstant& constant : program.constants) {
        // Growing the list leaves the registers in between with empty names, which the second loop
        // takes as the sign of a matrix's further rows. The count of a constant is not consulted,
        // so the list ends at the highest register that has a name of its own.
        if (names.size() <= constant.reg)
            names.resize(constant.reg + 1);
        names[constant.reg] = constant.name;
    }
    std::string head;
    uint32_t row = 0;
    for (std::string& name : names) {
        if (!name.empty()) {
            head = name;
            row = 0;
        } else {
            // With grViewProj at c0 and the next constant at c4, registers 1 to 3 become
            // "grViewProj+1" to "grViewProj+3". The row starts again at each name.
            name = head + "+" + std::to_string(++row);
        }
    }
    return names;
}

AmatProgram AmatNamedByRegister(const AmatProgram& program) {
    AmatProgram named;
    named.tokens = program.tokens;
    const std::vector<std::string> names = AmatRegisterNames(program);
    // Each entry keeps the default count of 1 and the registers run from 0 without a gap, so the
    // result passes AmatCheckConstantOrder and emits one name for each register.
    for (uint32_t reg = 0; reg < names.size(); ++reg)
        named.constants.push_back({reg, names[reg]});
    return named;
}

std::string AmatSourcePrograms(const std::vector<AmatSourceFile>& names,
                               const std::vector<AmatProgram>& programs) {
    std::string out;
    // Goes by the length of programs, so names must have at least as many entries, in the same
    // order.
    for (size_t p = 0; p < programs.size(); ++p) {
        out += AmatSourceByteArray(names[p].name, AmatTokenBytes(programs[p].tokens));
        out += AmatSourceConstantNames(names[p].name, programs[p]);
    }
    return out;
}

std::string AmatSourceProgramTable(const std::vector<AmatSourceFile>& names, const char countName[]) {
    std::ostringstream out;
    out << "struct BuiltinProgram {\n    const uint8_t* bytes;\n    uint32_t size;\n"
           "    const char* const* constants;\n    uint32_t constantCount;\n};\n"
           "const BuiltinProgram kProgramList[] = {\n";
    // The rows refer to the arrays k<name> and k<name>Constants and take their sizes with sizeof,
    // so the output of AmatSourcePrograms for the same names must come earlier in the generated
    // source.
    for (const AmatSourceFile& program : names)
        out << "    {k" << program.name << ", sizeof(k" << program.name << "), k" << program.name
            << "Constants, sizeof(k" << program.name << "Constants) / sizeof(k" << program.name
            << "Constants[0])},\n";
    out << "};\n";
    // The checks run when the generated source is compiled, which must have the enumerators
    // declared. They need C++17, as they carry no message.
    for (size_t p = 0; p < names.size(); ++p)
        out << "static_assert(" << names[p].enumerator << " == " << p << ");\n";
    out << "static_assert(sizeof(kProgramList) / sizeof(kProgramList[0]) == " << countName << ");\n\n";
    return out.str();
}

std::string AmatSourceFileTable(const char structName[], const std::vector<AmatSourceFile>& files,
                                const char countName[]) {
    std::ostringstream out;
    out << "struct " << structName << " {\n    const uint8_t* bytes;\n    uint32_t size;\n};\n"
        << "const " << structName << " kFiles[] = {\n";
    // As in the program table, each k<name> array must already stand above this text in the
    // generated source.
    for (const AmatSourceFile& file : files)
        out << "    {k" << file.name << ", sizeof(k" << file.name << ")},\n";
    out << "};\n";
    // For the model materials the second line reads "static_assert(MODEL_MTL_FILE_OPAQUE1 == 1);",
    // so reordering either the enumeration or the tool's list alone stops the build.
    for (size_t m = 0; m < files.size(); ++m)
        out << "static_assert(" << files[m].enumerator << " == " << m << ");\n";
    // Catches what the checks above cannot: an enumerator added at the end without a file for it.
    out << "static_assert(sizeof(kFiles) / sizeof(kFiles[0]) == " << countName << ");\n\n";
    return out.str();
}
