/*
 * Turns a TestEffect into chunk bytes in one forward pass: a writer appends little-endian words,
 * leaves offsets and chunk sizes as zero words, and fills them in once the position they depend on
 * is known. The build writes the head with its three count and offset pairs, then samplers,
 * shaders and techniques in that order, noting positions in the layout as it goes. Two helpers
 * read and overwrite single words in finished bytes.
 */
#include "tests/support/testeffect.h"

#include "tests/support/testbytes.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// The first letter goes into the low byte, so that the little-endian word spells the name in
// order: "DX9S" becomes 0x53395844. The uint8_t casts prevent sign extension.
uint32_t FourCc(const char id[4]) {
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

// Appends words and fills in self-relative offsets once their targets exist.
class CEffectWriter {
public:
    size_t Pos() const { return m_bytes.size(); }
    void Word(uint32_t value) { TestAppendLe32(&m_bytes, value); }
    void Words(const std::vector<uint32_t>& values) {
        for (uint32_t value : values)
            Word(value);
    }
    void Name(const std::string& name) {
        // The terminator is copied too, so "ab" takes three bytes.
        m_bytes.insert(m_bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
    }
    // A word for an offset to be pointed later; 0 (its own position) until then.
    size_t OffsetField() {
        const size_t pos = Pos();
        Word(0);
        return pos;
    }
    void Point(size_t fieldPos, size_t target) {
        // The distance counts from the field itself: a field at 20 with its target at 52 holds 32.
        TestEffectSetWord(&m_bytes, fieldPos, (uint32_t)(int32_t)((int64_t)target - (int64_t)fieldPos));
    }
    // A chunk head whose size is filled in by EndChunk.
    size_t BeginChunk(const char id[4]) {
        const size_t pos = Pos();
        Word(FourCc(id));
        Word(0);
        return pos;
    }
    // The size leaves out the 8-byte head: a chunk begun at 100 and ended at 140 gets 32.
    void EndChunk(size_t head) { TestEffectSetWord(&m_bytes, head + 4, (uint32_t)(Pos() - head - 8)); }
    // An array of words behind an offset field (left at 0 when empty).
    void PointedWords(size_t fieldPos, const std::vector<uint32_t>& values) {
        if (values.empty())
            return;
        Point(fieldPos, Pos());
        Words(values);
    }

    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A list of offset fields, one per entry, when there are entries.
std::vector<size_t> WriteList(CEffectWriter& out, size_t countPos, size_t count) {
    // countPos is the position of the count word, whose offset field must follow directly at
    // countPos + 4. The fields returned still hold 0; the caller points each at its entry just
    // before writing it.
    std::vector<size_t> fields;
    if (!count)
        return fields;
    out.Point(countPos + 4, out.Pos());
    for (size_t i = 0; i < count; ++i)
        fields.push_back(out.OffsetField());
    return fields;
}

void WriteSamplers(CEffectWriter& out, const TestEffect& effect, TestEffectLayout* layout) {
    const std::vector<size_t> list = WriteList(out, 8, effect.samplers.size());
    std::vector<size_t> blockFields;
    // The blocks come after all the records, so each block's field is remembered for the second
    // loop.
    for (size_t i = 0; i < effect.samplers.size(); ++i) {
        out.Point(list[i], out.Pos());
        layout->samplers.push_back(out.Pos());
        out.Word(effect.samplers[i].stage);
        out.Word((uint32_t)effect.samplers[i].block.size());
        blockFields.push_back(out.OffsetField());
    }
    for (size_t i = 0; i < effect.samplers.size(); ++i)
        out.PointedWords(blockFields[i], effect.samplers[i].block);
}

void WriteShader(CEffectWriter& out, const TestEffectShader& shader, TestEffectLayout* layout) {
    const size_t head = out.BeginChunk("SHAD");
    layout->shaders.push_back(head);
    out.Word((uint32_t)shader.tokens.size());
    const size_t tokenField = out.OffsetField();
    out.Word((uint32_t)shader.constants.size());
    const size_t descField = out.OffsetField();
    const size_t namesField = out.OffsetField();
    // Five words follow the 8-byte head, so this is head + 28, noted even when there are no
    // tokens.
    layout->shaderTokens.push_back(out.Pos());
    out.PointedWords(tokenField, shader.tokens);
    std::vector<uint32_t> descriptors;
    // Register in the low half, count in the high half: register 4 with count 2 gives 0x00020004.
    // A register above 0xFFFF would run into the count.
    for (const TestEffectConstant& constant : shader.constants)
        descriptors.push_back(constant.reg | constant.count << 16);
    out.PointedWords(descField, descriptors);
    std::vector<size_t> nameFields;
    if (!shader.constants.empty())
        out.Point(namesField, out.Pos());
    for (size_t k = 0; k < shader.constants.size(); ++k)
        nameFields.push_back(out.OffsetField());
    // Without constants this is the end of the chunk.
    layout->shaderNames.push_back(out.Pos());
    for (size_t k = 0; k < shader.constants.size(); ++k) {
        out.Point(nameFields[k], out.Pos());
        out.Name(shader.constants[k].name);
    }
    out.EndChunk(head);
}

void WritePass(CEffectWriter& out, const TestEffectPass& pass, std::vector<size_t>* heads) {
    const size_t head = out.BeginChunk("PASS");
    heads->push_back(head);
    out.Word((uint32_t)pass.renderBlock.size());
    const size_t renderField = out.OffsetField();
    out.Word((uint32_t)pass.samplers.size());
    const size_t samplerField = out.OffsetField();
    out.Word(pass.pixelShader);
    out.Word(pass.vertexShader);
    out.Word((uint32_t)pass.texCoords.size());
    const size_t coordField = out.OffsetField();
    const size_t transformField = out.OffsetField();
    out.Word(pass.stateBits);
    out.Word(pass.flags);
    out.PointedWords(renderField, pass.renderBlock);
    out.PointedWords(samplerField, pass.samplers);
    out.PointedWords(coordField, pass.texCoords);
    std::vector<uint32_t> transforms = pass.texTransforms;
    // One count word serves both arrays, so their lengths must agree: three coordinates with one
    // transform get two TEST_EFFECT_NONE, and surplus transforms are cut.
    transforms.resize(pass.texCoords.size(), TEST_EFFECT_NONE);
    out.PointedWords(transformField, transforms);
    out.EndChunk(head);
}

void WriteTechnique(CEffectWriter& out, const TestEffectTechnique& technique, TestEffectLayout* layout) {
    const size_t head = out.BeginChunk("TECH");
    layout->techniques.push_back(head);
    const size_t nameField = out.OffsetField();
    out.Word(0);
    out.Word((uint32_t)technique.passes.size());
    const size_t passListField = out.OffsetField();
    out.Word((uint32_t)technique.psVersion | (uint32_t)technique.vsVersion << 16);
    out.Point(nameField, out.Pos());
    out.Name(technique.name);
    // The chunk ends here, so its size covers the five words and the name but not the pass list
    // and passes written after it; passListField is still filled in later, inside the closed
    // chunk.
    out.EndChunk(head);

    std::vector<size_t> passFields;
    if (!technique.passes.empty())
        out.Point(passListField, out.Pos());
    for (size_t p = 0; p < technique.passes.size(); ++p)
        passFields.push_back(out.OffsetField());
    // Added even for a technique without passes, so that passes[i] belongs to techniques[i].
    layout->passes.emplace_back();
    for (size_t p = 0; p < technique.passes.size(); ++p) {
        out.Point(passFields[p], out.Pos());
        WritePass(out, technique.passes[p], &layout->passes.back());
    }
}

} // namespace

std::vector<uint8_t> TestEffectBuildChunk(const TestEffect& effect, TestEffectLayout* layout) {
    TestEffectLayout ownLayout;
    if (!layout)
        layout = &ownLayout;
    *layout = TestEffectLayout();

    CEffectWriter out;
    const size_t head = out.BeginChunk("DX9S");
    // The lists are written later by fixed positions: counts at 8, 16 and 24, each offset 4 bytes
    // on. A word added between these would shift the pairs after it and break those numbers.
    out.Word((uint32_t)effect.samplers.size());
    out.OffsetField();
    out.Word((uint32_t)effect.shaders.size());
    out.OffsetField();
    out.Word((uint32_t)effect.techniques.size());
    out.OffsetField();

    WriteSamplers(out, effect, layout);
    const std::vector<size_t> shaderList = WriteList(out, 16, effect.shaders.size());
    for (size_t i = 0; i < effect.shaders.size(); ++i) {
        out.Point(shaderList[i], out.Pos());
        WriteShader(out, effect.shaders[i], layout);
    }
    const std::vector<size_t> techniqueList = WriteList(out, 24, effect.techniques.size());
    for (size_t i = 0; i < effect.techniques.size(); ++i) {
        out.Point(techniqueList[i], out.Pos());
        WriteTechnique(out, effect.techniques[i], layout);
    }
    out.EndChunk(head);
    return out.Bytes();
}

std::vector<uint8_t> TestEffectBuildPayload(const TestEffect& effect, TestEffectLayout* layout) {
    const std::vector<uint8_t> chunk = TestEffectBuildChunk(effect, layout);
    // Offsets survive the cut because field and target move together: a field at 12 pointing at 32
    // holds 20, and so does one at 4 pointing at 24.
    return std::vector<uint8_t>(chunk.begin() + 8, chunk.end());
}

TestEffectShader TestEffectMinimalShader(uint32_t version) {
    TestEffectShader shader;
    shader.tokens = {version, TEST_EFFECT_END_TOKEN};
    return shader;
}

TestEffect TestEffectWithTechniques(const std::vector<std::string>& names) {
    TestEffect effect;
    effect.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
    for (const std::string& name : names) {
        TestEffectTechnique technique;
        technique.name = name;
        technique.passes.emplace_back();
        effect.techniques.push_back(technique);
    }
    return effect;
}

uint32_t TestEffectGetWord(const std::vector<uint8_t>& bytes, size_t pos) {
    // All four bytes must lie inside: in 32 bytes, 28 is the last position allowed.
    ASSERT(pos + 4 <= bytes.size());
    return ByteLoadLe32(bytes.data() + pos);
}

void TestEffectSetWord(std::vector<uint8_t>* bytes, size_t pos, uint32_t value) {
    ASSERT(pos + 4 <= bytes->size());
    ByteStoreLe32(bytes->data() + pos, value);
}
