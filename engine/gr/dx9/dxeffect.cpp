// Precompiled material effects: the check and decoding of a "DX9S" chunk,
// and the choice of the technique a device draws with.
//
// The chunk is outside data, read where it lies (unaligned, little-endian)
// through one bounded reader. The rules that keep it safe:
// - every self-relative offset must land inside the chunk, and every array,
//   block and token stream it starts must end inside it;
// - a "SHAD" chunk must lie inside the effect, and its token stream,
//   constant descriptors, name offsets and names inside the "SHAD" chunk:
//   the shader data store copies a shader by its chunk alone;
// - names end with a zero inside the chunk (and within a bounded length);
// - every index a pass holds names an existing sampler or shader of the
//   right kind, and state blocks name only states that have a default, so
//   that no later use needs a check of its own.
// The first failure is sticky: the rest of the chunk is read as zeros, and
// the whole effect is refused.

#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/dxvsgenint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <bit>
#include <cstring>

namespace {

// The chunk head (identifier, size) and the six payload words.
constexpr uint32_t EFFECT_HEAD_BYTES = 8 + 24;
constexpr uint32_t EFFECT_SAMPLER_COUNT = 8;
constexpr uint32_t EFFECT_SHADER_COUNT = 16;
constexpr uint32_t EFFECT_TECHNIQUE_COUNT = 24;

constexpr uint32_t SAMPLER_RECORD_BYTES = 12;
constexpr uint32_t SHADER_HEAD_BYTES = 28;
constexpr uint32_t TECHNIQUE_HEAD_BYTES = 28;
constexpr uint32_t PASS_HEAD_BYTES = 52;

// A constant descriptor below this names no register.
constexpr uint32_t CONSTANT_MIN_DESCRIPTOR = 0x10000;

// One range of the chunk (the whole effect, or one "SHAD" chunk): words at
// positions from its start, offsets resolved within it.
class CEffectRange {
public:
    CEffectRange(const uint8_t* data, uint64_t bytes) : m_reader(data, (size_t)bytes) {}

    bool Failed() const { return m_reader.Failed(); }
    void Fail() { m_reader.Fail(); }
    void FailUnless(bool condition) {
        if (!condition)
            m_reader.Fail();
    }

    uint32_t Word(uint64_t pos) {
        m_reader.Seek(pos);
        return m_reader.ReadLe32();
    }
    uint16_t Half(uint64_t pos) {
        m_reader.Seek(pos);
        return m_reader.ReadLe16();
    }

    // Where the self-relative offset held at fieldPos points; it must begin
    // inside the range.
    uint64_t Target(uint64_t fieldPos) {
        const int64_t target = (int64_t)fieldPos + (int32_t)Word(fieldPos);
        if (m_reader.Failed() || target < 0 || (uint64_t)target >= m_reader.Size()) {
            m_reader.Fail();
            return 0;
        }
        return (uint64_t)target;
    }

    // count words from pos, all inside the range; null when not.
    const uint8_t* Words(uint64_t pos, uint64_t count) {
        if (!m_reader.Seek(pos))
            return nullptr;
        return m_reader.ReadSpan(count * 4);
    }

    // A zero-terminated name from pos, its terminator inside the range.
    const char* Name(uint64_t pos) {
        if (!m_reader.Seek(pos))
            return nullptr;
        const uint64_t left = m_reader.Size() - pos;
        const uint64_t bytes = left < DX_EFFECT_MAX_NAME_BYTES ? left : DX_EFFECT_MAX_NAME_BYTES;
        const uint8_t* name = m_reader.ReadSpan(bytes);
        if (!name || !memchr(name, 0, (size_t)bytes)) {
            m_reader.Fail();
            return nullptr;
        }
        return (const char*)name;
    }

    // A part of this range as a range of its own; empty (and this range
    // failed) when it does not fit.
    CEffectRange Sub(uint64_t pos, uint64_t bytes) {
        if (!m_reader.Seek(pos))
            return CEffectRange(nullptr, 0);
        const uint8_t* data = m_reader.ReadSpan(bytes);
        return data ? CEffectRange(data, bytes) : CEffectRange(nullptr, 0);
    }

    const uint8_t* Data() const { return m_reader.Data(); }

private:
    CByteReader m_reader;
};

// A block may name only the states the state code can return to a default
// when a later block does not name them (it asserts on the others); real
// data name no others.
const uint32_t RENDER_STATES[] = {IDxStateRsDefaultedMask(0), IDxStateRsDefaultedMask(1)};
const uint32_t SAMPLER_STATES[] = {IDxStateSamplerDefaultedMask()};

// A state block of masks (as many as allowed has) then one value per set
// bit, into out; every bit must be allowed, and the block's word count in the
// data must cover the values. The count of words kept.
template <uint32_t MASKS>
uint32_t ReadBlock(CEffectRange& range, uint64_t blockPos, uint32_t fileWords,
                   const uint32_t (&allowed)[MASKS], uint32_t out[]) {
    uint32_t words = MASKS;
    for (uint32_t m = 0; m < MASKS; ++m) {
        const uint32_t mask = range.Word(blockPos + 4 * m);
        range.FailUnless(!(mask & ~allowed[m]));
        words += (uint32_t)std::popcount(mask);
    }
    range.FailUnless(words <= fileWords);
    const uint8_t* block = range.Words(blockPos, words);
    if (range.Failed() || !block)
        return 0;
    for (uint32_t w = 0; w < words; ++w)
        out[w] = ByteLoadLe32(block + 4 * w);
    return words;
}

// A list of offsets: its count at countPos (at most maxCount), its offset in
// the next word. An empty list is still located when required.
uint64_t ReadList(CEffectRange& range, uint64_t countPos, uint32_t maxCount, bool required, uint32_t* count) {
    *count = range.Word(countPos);
    range.FailUnless(*count <= maxCount);
    if (range.Failed() || (!*count && !required))
        return 0;
    const uint64_t listPos = range.Target(countPos + 4);
    range.Words(listPos, *count);
    return listPos;
}

void ReadSamplers(CEffectRange& chunk, DxEffect* effect) {
    uint32_t count;
    const uint64_t listPos = ReadList(chunk, EFFECT_SAMPLER_COUNT, DX_EFFECT_MAX_SAMPLERS, true, &count);
    for (uint32_t i = 0; i < count && !chunk.Failed(); ++i) {
        const uint64_t pos = chunk.Target(listPos + 4 * i);
        chunk.Words(pos, SAMPLER_RECORD_BYTES / 4);
        DxEffectSampler sampler = {};
        sampler.stage = chunk.Word(pos);
        const uint32_t fileWords = chunk.Word(pos + 4);
        if (fileWords)
            sampler.blockWords =
                ReadBlock(chunk, chunk.Target(pos + 8), fileWords, SAMPLER_STATES, sampler.block);
        effect->samplers.Add(sampler);
    }
}

void ReadShaderConstants(CEffectRange& record, DxEffectShader* shader, DxEffect* effect) {
    const uint32_t count = record.Word(16);
    record.FailUnless(count <= DX_EFFECT_MAX_CONSTANTS);
    if (record.Failed() || !count)
        return;
    const uint64_t descPos = record.Target(20);
    record.Words(descPos, count);
    const uint64_t namesPos = record.Target(24);
    record.Words(namesPos, count);
    shader->firstConstant = effect->constants.Count();
    for (uint32_t k = 0; k < count && !record.Failed(); ++k) {
        const uint32_t descriptor = record.Word(descPos + 4 * k);
        record.FailUnless(descriptor >= CONSTANT_MIN_DESCRIPTOR);
        DxEffectConstant constant;
        constant.reg = descriptor & 0xFFFF;
        constant.count = descriptor >> 16;
        constant.name = record.Name(record.Target(namesPos + 4 * k));
        effect->constants.Add(constant);
    }
    shader->constantCount = count;
}

// One "SHAD" chunk, which must lie whole inside the effect.
void ReadShader(CEffectRange& chunk, uint64_t pos, DxEffect* effect) {
    chunk.FailUnless(chunk.Word(pos) == AMAT_DATA_CHUNK_SHADER);
    const uint64_t recordBytes = 8 + (uint64_t)chunk.Word(pos + 4);
    chunk.FailUnless(recordBytes >= SHADER_HEAD_BYTES);
    CEffectRange record = chunk.Sub(pos, recordBytes);
    if (chunk.Failed())
        return;

    DxEffectShader shader = {};
    shader.record = record.Data();
    shader.recordBytes = (uint32_t)recordBytes;
    shader.tokenCount = record.Word(8);
    shader.tokens = record.Words(record.Target(12), shader.tokenCount);
    // A version token and the end token at least.
    record.FailUnless(shader.tokenCount >= 2);
    if (record.Failed()) {
        chunk.Fail();
        return;
    }
    shader.version = ByteLoadLe32(shader.tokens);
    const uint32_t kind = shader.version & 0xFFFF0000;
    shader.isPixelShader = kind == DX_SHADER_PIXEL_VERSION;
    record.FailUnless(shader.isPixelShader || kind == DX_SHADER_VERTEX_VERSION);
    record.FailUnless(ByteLoadLe32(shader.tokens + 4 * (shader.tokenCount - 1)) == DX_SHADER_END_TOKEN);
    ReadShaderConstants(record, &shader, effect);
    if (record.Failed()) {
        chunk.Fail();
        return;
    }
    effect->shaders.Add(shader);
}

void ReadShaders(CEffectRange& chunk, DxEffect* effect) {
    uint32_t count;
    const uint64_t listPos = ReadList(chunk, EFFECT_SHADER_COUNT, DX_EFFECT_MAX_SHADERS, false, &count);
    for (uint32_t i = 0; i < count && !chunk.Failed(); ++i)
        ReadShader(chunk, chunk.Target(listPos + 4 * i), effect);
}

// Reads the list of words at the offset held at fieldPos into out.
void ReadPassArray(CEffectRange& chunk, uint64_t fieldPos, uint32_t count, uint32_t out[]) {
    const uint8_t* words = chunk.Words(chunk.Target(fieldPos), count);
    if (chunk.Failed() || !words)
        return;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ByteLoadLe32(words + 4 * i);
}

// One "PASS" chunk; the samplers and shaders are read already.
void ReadPass(CEffectRange& chunk, uint64_t pos, DxEffect* effect) {
    chunk.Words(pos, PASS_HEAD_BYTES / 4);
    chunk.FailUnless(chunk.Word(pos) == AMAT_DATA_CHUNK_PASS);
    DxEffectPass pass = {};
    const uint32_t renderWords = chunk.Word(pos + 8);
    if (renderWords)
        pass.renderWords =
            ReadBlock(chunk, chunk.Target(pos + 12), renderWords, RENDER_STATES, pass.renderBlock);

    // The context caches the states of SHADER_MAX_STAGES samplers only.
    pass.samplerCount = chunk.Word(pos + 16);
    chunk.FailUnless(pass.samplerCount <= SHADER_MAX_STAGES);
    if (pass.samplerCount && !chunk.Failed())
        ReadPassArray(chunk, pos + 20, pass.samplerCount, pass.samplers);
    for (uint32_t i = 0; i < pass.samplerCount && !chunk.Failed(); ++i)
        chunk.FailUnless(pass.samplers[i] < effect->samplers.Count());

    const uint32_t shaderCount = effect->shaders.Count();
    pass.pixelShader = chunk.Word(pos + 24);
    chunk.FailUnless(pass.pixelShader < shaderCount && effect->shaders[pass.pixelShader].isPixelShader);
    pass.vertexShader = chunk.Word(pos + 28);
    if (pass.vertexShader < shaderCount)
        chunk.FailUnless(!effect->shaders[pass.vertexShader].isPixelShader);
    else
        pass.vertexShader = DX_EFFECT_NONE;

    pass.texCoordCount = chunk.Word(pos + 32);
    chunk.FailUnless(pass.texCoordCount <= DX_EFFECT_MAX_TEXCOORDS);
    if (pass.texCoordCount && !chunk.Failed()) {
        ReadPassArray(chunk, pos + 36, pass.texCoordCount, pass.texCoords);
        ReadPassArray(chunk, pos + 40, pass.texCoordCount, pass.texTransforms);
        // The words reach the vertex-shader generator, which has code for
        // the known coordinate sources only.
        for (uint32_t i = 0; i < pass.texCoordCount; ++i)
            chunk.FailUnless(IDxVsGenTexGenIsValid(pass.texCoords[i]));
    }
    pass.stateBits = chunk.Word(pos + 44);
    pass.flags = chunk.Word(pos + 48);
    if (!chunk.Failed())
        effect->passes.Add(pass);
}

void ReadTechnique(CEffectRange& chunk, uint64_t pos, DxEffect* effect) {
    chunk.Words(pos, TECHNIQUE_HEAD_BYTES / 4);
    chunk.FailUnless(chunk.Word(pos) == AMAT_DATA_CHUNK_TECHNIQUE);
    DxEffectTechnique technique;
    technique.name = chunk.Name(chunk.Target(pos + 8));
    technique.psVersion = chunk.Half(pos + 24);
    technique.vsVersion = chunk.Half(pos + 26);
    technique.firstPass = effect->passes.Count();
    const uint64_t listPos = ReadList(chunk, pos + 16, DX_EFFECT_MAX_PASSES, true, &technique.passCount);
    for (uint32_t p = 0; p < technique.passCount && !chunk.Failed(); ++p)
        ReadPass(chunk, chunk.Target(listPos + 4 * p), effect);
    if (!chunk.Failed())
        effect->techniques.Add(technique);
}

void ReadTechniques(CEffectRange& chunk, DxEffect* effect) {
    uint32_t count;
    const uint64_t listPos = ReadList(chunk, EFFECT_TECHNIQUE_COUNT, DX_EFFECT_MAX_TECHNIQUES, true, &count);
    for (uint32_t i = 0; i < count && !chunk.Failed(); ++i)
        ReadTechnique(chunk, chunk.Target(listPos + 4 * i), effect);
}

void ClearEffect(DxEffect* effect) {
    effect->samplers.Clear();
    effect->shaders.Clear();
    effect->constants.Clear();
    effect->techniques.Clear();
    effect->passes.Clear();
}

} // namespace

bool IDxEffectRead(const uint8_t* chunk, uint32_t chunkBytes, uint32_t materialId, DxEffect* effect) {
    ASSERT(effect);
    ClearEffect(effect);
    if (!chunk)
        return false;

    // The chunk ends where its size says, or sooner where the file does.
    uint64_t end = chunkBytes;
    if (chunkBytes >= 8) {
        const uint64_t declared = 8 + (uint64_t)ByteLoadLe32(chunk + 4);
        end = declared < end ? declared : end;
    }
    CEffectRange range(chunk, end);
    range.FailUnless(end >= EFFECT_HEAD_BYTES && range.Word(0) == AMAT_DATA_CHUNK_EFFECT);
    if (!range.Failed())
        ReadSamplers(range, effect);
    if (!range.Failed())
        ReadShaders(range, effect);
    if (!range.Failed())
        ReadTechniques(range, effect);
    if (range.Failed()) {
        ClearEffect(effect);
        LogPrintA(2, "Invalid shader data for %u.", materialId);
        return false;
    }
    return true;
}

uint32_t IDxEffectChooseTechnique(const DxEffect& effect, uint32_t psVersion, uint32_t vsVersion,
                                  uint32_t detailLevel, uint32_t materialId) {
    if (!detailLevel)
        return DX_EFFECT_NONE;
    uint32_t fallback = DX_EFFECT_NONE;
    for (uint32_t i = 0; i < effect.techniques.Count(); ++i) {
        const DxEffectTechnique& technique = effect.techniques[i];
        if (technique.psVersion > (psVersion & 0xFFFF) || technique.vsVersion > (vsVersion & 0xFFFF))
            continue;
        fallback = i;
        switch (technique.name[0]) {
        case 'h':
            if (detailLevel >= 3)
                return i;
            break;
        case 'm':
            if (detailLevel >= 2)
                return i;
            break;
        case 'l':
            return i;
        default:
            LogPrintA(2, "Invalid shader technique name for %u.", materialId);
            return i;
        }
    }
    return fallback;
}

uint32_t IDxEffectShaderGetToken(const DxEffectShader& shader, uint32_t index) {
    ASSERT(index < shader.tokenCount);
    return ByteLoadLe32(shader.tokens + 4 * (uint64_t)index);
}
