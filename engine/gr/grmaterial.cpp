// Materials: texture sets, the four shader kinds (layered, multi-pass,
// program, precompiled) with their stage records, precompiled shader data
// and their files, programs, the materials themselves, the interning tables
// that share equal definitions, and the driver callbacks over them.

#include "engine/gr/grmaterialint.h"

#include "engine/gr/grstage.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

constexpr uint32_t MATERIAL_KEY = HandleMakeKey("grmt");
constexpr uint32_t PROGRAM_KEY = HandleMakeKey("grmp");

constexpr int32_t NONE = -1;
// NO_ARRAY stands in texArray when a record samples nothing. Because it is a large positive number
// and not a negative one, ScanRecords has to exclude it by name before it computes the highest
// array index.
constexpr int32_t NO_ARRAY = 0x7FFFFFFF;
constexpr uint32_t NO_PROGRAM = 0xFFFFFFFF;

// Shader flags (see the creators for where each comes from).
enum : uint32_t {
    SHADER_CULL_CCW = 0x4,
    SHADER_CULL_CW = 0x8,
    SHADER_CULL_NONE = 0x10,
    SHADER_SORT_FIRST = 0x2000,
    SHADER_BUMP_ENV_MAP = 0x4000,
    SHADER_CONSTANT = 0x20000,
    SHADER_DXTL = 0x40000,
    SHADER_DIFFUSE = 0x80000,
    SHADER_GENERATED = 0x100000,
    SHADER_INEXACT_TRANSLUCENT = 0x400000,
    SHADER_TRANSLUCENT = 0x4000000,
    SHADER_NO_LOAD = 0x8000000,
    SHADER_PROGRAM = 0x10000000,
    SHADER_VERTEX_PROGRAM = 0x20000000,
    SHADER_WIREFRAME = 0x40000000,
    // The bits that survive from creation into OnRegister. The mask leaves out the flags derived
    // from layers or records (bump, constant, DXTL, diffuse, generated, both translucent bits,
    // no-load and wireframe), so registration computes them afresh. A new derived flag must stay
    // out of this mask too.
    SHADER_KEPT_AT_REGISTRATION = 0x3381B9FE,
    // Equal to the registration mask except for bit 0x10000000, SHADER_PROGRAM, which
    // GrMaterialCreateProgram sets itself after masking.
    SHADER_KEPT_BY_PROGRAMS = 0x2381B9FE,
};

// API flags of the creators.
enum : uint32_t {
    // These bits stay in a material's flags only when its shader is inexactly translucent.
    // MakeMaterial strips them otherwise, so materials that differ just here are shared.
    MATERIAL_BLEND_FLAGS = 0x20000 | 0x40000 | 0x80000,
    // The API bits a precompiled material refuses: the three stencil bits 0x700000 plus 0x10000,
    // 0x8000, 0x400, 0x10 and 0x8. IGrMaterialShaderFlags maps all of them, while
    // IGrMaterialBinaryShaderFlags has no mapping for them, so letting one through would drop it
    // silently.
    MATERIAL_BINARY_INVALID = 0x718418,
    MATERIAL_STENCIL_INCREMENT = 0x100000,
    MATERIAL_STENCIL_DECREMENT = 0x200000,
    MATERIAL_STENCIL_LESS = 0x400000,
};

constexpr uint32_t SORT_OPAQUE_DEFAULT = 2;
constexpr uint32_t SORT_TRANSLUCENT_DEFAULT = 11;

// A running byte hash over an interning key.
class CKeyHash {
public:
    // With zero bytes the loop does not touch data, so an empty array may pass a null pointer
    // here.
    void Bytes(const void* data, size_t bytes) {
        const uint8_t* const p = (const uint8_t*)data;
        for (size_t i = 0; i < bytes; ++i)
            m_hash = HashStep(m_hash, p[i]);
    }
    void Word(uint32_t value) { Bytes(&value, sizeof(value)); }
    // Hashes the address, not what it points to. That suits objects which are themselves interned,
    // where equal content already means the same pointer.
    void Pointer(const void* value) { Bytes(&value, sizeof(value)); }
    template <class T>
    void Array(const TArray<T>& array) {
        // The count goes in ahead of the elements so that neighbouring arrays keep their boundary:
        // {1},{2,3} and {1,2},{3} hold the same elements in a row but feed different words into
        // the hash.
        Word(array.Count());
        Bytes(array.Data(), array.Bytes());
    }
    uint32_t Get() const { return m_hash; }

private:
    uint32_t m_hash = HASH_START;
};

template <class T>
bool SameArray(const TArray<T>& a, const TArray<T>& b) {
    // The count test in the middle keeps memcmp away from the data pointers of two empty arrays.
    // The comparison is by bytes, so T must be a type without padding, or equal values could
    // compare unequal.
    return a.Count() == b.Count() && (!a.Count() || !memcmp(a.Data(), b.Data(), a.Bytes()));
}

template <class T>
struct TInternTable : THash<TIGrInternLink<T>> {
    TInternTable() : THash<TIGrInternLink<T>>(offsetof(TIGrInternLink<T>, m_hashLink)) {}
};

// The interned equal of node (by equals), or null; a miss inserts node.
template <class T, class Equals>
T* Intern(TInternTable<T>& table, T* node, TIGrInternLink<T>& link, uint32_t hash, Equals&& equals) {
    // Touches no reference count in either outcome. On a hit the caller must destroy node and add
    // a reference to the returned object; on a miss node itself is now the shared one. The link
    // inserted lies inside node, so node must not move afterwards.
    const TIGrInternLink<T>* const found =
        table.Find(hash, [&](const TIGrInternLink<T>& other) { return equals(*other.m_owner); });
    // The hash only narrows the search; equals decides. Two different keys with one hash value
    // therefore live side by side in the table.
    if (found)
        return found->m_owner;
    link.m_owner = node;
    table.Insert(&link, hash);
    return nullptr;
}

bool IsOneOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (const uint32_t v : values) {
        if (v == value)
            return true;
    }
    return false;
}

// Frame blends that combine consistently over several layers or passes.
bool IsExactTranslucentBlend(uint32_t op) {
    // OnRegister of each shader kind that works out translucency asks this to decide on
    // SHADER_INEXACT_TRANSLUCENT, which in turn decides whether MakeMaterial keeps the blend
    // flags.
    return op == 3 || op == 13;
}

// A multi-pass buffer operation as the frame blend it stands for.
uint32_t BufferOpToBlend(uint32_t op) {
    // Values outside 17 to 22 pass through unchanged, so a caller may give a frame blend directly.
    // Since the result is what the terminator stores, buffer operations 17 and 1 produce the same
    // record and can share a shader.
    switch (op) {
    case 17:
        return 1;
    case 18:
        return 2;
    case 19:
        return 4;
    case 20:
        return 5;
    case 21:
        return 7;
    case 22:
        return 8;
    default:
        return op;
    }
}

void ReleaseShaderData(CIGrShaderData* data) {
    // DecRef returns the count before the decrement, so 1 means this was the last reference. Null
    // is accepted, which lets a shader without data be destroyed.
    if (data && data->DecRef() == 1)
        delete data;
}

void ReleaseTextures(TArray<CIGrTexture*>& textures) {
    for (CIGrTexture* const texture : textures)
        IGrTextureRelease(texture);
    textures.Clear();
}

// ---------------------------------------------------------------------------
// Stage records

DdiStageDef MakeTerminator(uint32_t blend, uint32_t carried, uint32_t pixelProgram, uint32_t vertexProgram) {
    // Closes the records of a pass. alphaOp GR_TEXOPS is the mark by which ScanRecords tells it
    // from a stage, colorOp holds the frame blend that OnRegister reads through Terminator, and
    // the program ids of the whole pass travel in the last two fields.
    return {0x7FFFFFFF, blend, GR_TEXOPS, carried, NONE, NO_ARRAY, NO_ARRAY, pixelProgram, vertexProgram};
}

// Finishes the records the stage splitter wrote for one pass: argument
// selections and texture fields. texArrayOf and texTransformOf answer the
// fields of a stage sampling layer; false refuses the pass.
template <class TextureFields>
bool CompleteSplitPass(uint32_t recordCount, DdiStageDef stageDefs[], TextureFields&& textureFields) {
    // textureFields is called once for each record that samples a texture and must fill texArray
    // and texTransform. Records are changed in place, so after a false return the ones already
    // handled keep their new values and the caller has to discard the pass.
    for (uint32_t i = 0; i < recordCount; ++i) {
        DdiStageDef& stage = stageDefs[i];
        stage.pixelProgram = NO_PROGRAM;
        stage.vertexProgram = NO_PROGRAM;
        stage.argFlags = 0;
        const bool hasTexture = stage.texLayer != NONE;
        const uint32_t flags = stage.texFlags;
        // A record with alphaOp GR_TEXOPS closes the pass and selects no arguments, so it keeps
        // the zero argFlags set above.
        if (stage.alphaOp != GR_TEXOPS) {
            // Only the first record has no earlier stage to combine with. It therefore either
            // names a second argument (diffuse or constant) or becomes a plain load.
            const bool first = i == 0;
            if (!hasTexture) {
                if (flags & GR_TEXFLAG_ARG_DIFFUSE_COLOR)
                    stage.argFlags = 0x10;
                else if (flags & GR_TEXFLAG_ARG_CONSTANT_COLOR)
                    stage.argFlags = 0x4;
                else
                    stage.colorOp = GR_TEXOP_FIRST_EFFECT;
            } else {
                // Bit 0x1 selects the texture for colour, 0x2 for alpha. On the first stage a
                // further bit names the other operand: diffuse colour and diffuse alpha give 0x401
                // | 0x2 | 0x802 = 0xC03, constant colour and constant alpha give 0x101 | 0x2 |
                // 0x202 = 0x303.
                stage.argFlags = 0x1;
                if (first) {
                    if (flags & GR_TEXFLAG_ARG_DIFFUSE_COLOR)
                        stage.argFlags = 0x401;
                    else if (flags & (GR_TEXFLAG_ARG_CONSTANT_COLOR | GR_TEXFLAG_DXTL))
                        stage.argFlags = 0x101;
                    else
                        stage.colorOp = GR_TEXOP_LOAD;
                }
            }
            // An alpha operation of GR_TEXOP_FIRST_EFFECT needs no alpha argument, so the alpha
            // bits stay clear. An untextured stage without an alpha source is turned into that
            // same operation.
            if (stage.alphaOp != GR_TEXOP_FIRST_EFFECT) {
                if (!hasTexture) {
                    if (flags & GR_TEXFLAG_ARG_DIFFUSE_ALPHA)
                        stage.argFlags |= 0x20;
                    else if (flags & GR_TEXFLAG_ARG_CONSTANT_ALPHA)
                        stage.argFlags |= 0x8;
                    else
                        stage.alphaOp = GR_TEXOP_FIRST_EFFECT;
                } else {
                    stage.argFlags |= 0x2;
                    if (first) {
                        if (flags & GR_TEXFLAG_ARG_DIFFUSE_ALPHA)
                            stage.argFlags |= 0x802;
                        else if (flags & GR_TEXFLAG_ARG_CONSTANT_ALPHA)
                            stage.argFlags |= 0x202;
                        else
                            stage.alphaOp = GR_TEXOP_LOAD;
                    }
                }
            }
        }
        // Without a texture the array and transform fields mean nothing. Fixed values replace them
        // and textureFields is not called, since it would use texLayer -1 as an index.
        if (!hasTexture) {
            stage.texArray = NO_ARRAY;
            stage.texTransform = NONE;
        } else if (!textureFields(&stage)) {
            return false;
        }
    }
    return true;
}

} // namespace

void IGrMaterialWriteDefaultPass(uint32_t* passState, DdiStageDef stageDefs[]) {
    // One untextured stage and its terminator. The argument value 16 is 0x10, the bit
    // CompleteSplitPass gives a stage that reads the diffuse colour, so geometry stays visible in
    // its vertex colour. stageDefs must have room for both records.
    stageDefs[0] = {16, 0, 16, 0, NONE, NONE, NONE, NO_PROGRAM, NO_PROGRAM};
    stageDefs[1] = {0, 0, GR_TEXOPS, 0, NONE, NONE, NONE, NO_PROGRAM, NO_PROGRAM};
    *passState = 2;
}

// ---------------------------------------------------------------------------
// Flags

uint32_t IGrMaterialShaderFlags(uint32_t flags, uint32_t sortOrder) {
    // Exactly one cull bit is chosen, and disabling culling wins over the clockwise choice when
    // both flags are given.
    uint32_t shaderFlags;
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        shaderFlags = SHADER_CULL_NONE;
    else if (flags & GR_MATERIAL_CULL_CLOCKWISE)
        shaderFlags = SHADER_CULL_CW;
    else
        shaderFlags = SHADER_CULL_CCW;
    struct Map {
        uint32_t api, shader;
    };
    // An API bit may appear in more than one row, and each matching row adds its bit. Flag 0x400
    // gives 0x800 | 0x20000000 = 0x20000800, and 0x8000 likewise brings 0x20000000 along.
    static constexpr Map MAP[] = {{0x1, 0x2},       {0x8, 0x20},          {0x10, 0x40},        {0x20, 0x80},
                                  {0x40, 0x100},    {0x1000000, 0x80000}, {0x800000, 0x20000}, {0x400, 0x800},
                                  {0x8000, 0x8000}, {0x400, 0x20000000},  {0x8000, 0x20000000}};
    for (const Map& map : MAP) {
        if (flags & map.api)
            shaderFlags |= map.shader;
    }
    // Only the first match counts here, unlike the table above: flags 0x300000 give 0x800000
    // alone. ChooseSortOrder tests the stencil flags in the same order, so shader flag and sort
    // order agree; keep the two in step.
    static constexpr Map STENCIL[] = {
        {0x100000, 0x800000}, {0x200000, 0x1000000}, {0x400000, 0x2000000}, {0x10000, 0x10000}};
    for (const Map& map : STENCIL) {
        if (flags & map.api) {
            shaderFlags |= map.shader;
            break;
        }
    }
    if (sortOrder == 1)
        shaderFlags |= SHADER_SORT_FIRST;
    return shaderFlags;
}

uint32_t IGrMaterialBinaryShaderFlags(uint32_t flags) {
    // Carries over just the bits a caller may still choose for a precompiled shader. No cull bit
    // is set unless 0x80 asks for it; Resolve later adds the flags from the file's header to
    // these.
    uint32_t shaderFlags = 0;
    if (flags & 0x1)
        shaderFlags |= 0x2;
    if (flags & 0x20)
        shaderFlags |= 0x80;
    if (flags & 0x40)
        shaderFlags |= 0x100;
    if (flags & 0x80)
        shaderFlags |= 0x10;
    if (flags & 0x4000)
        shaderFlags |= 0x1000;
    return shaderFlags;
}

bool IGrMaterialCheckTexFlags(uint32_t flags) {
    // The rules tie the parts together: an operation argument and a colour or alpha source come
    // only as a pair, and a source mask may name at most one source. Flags of 0 pass, while an
    // argument bit without a source fails.
    const uint32_t opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
    const uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK;
    const uint32_t alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
    if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !opArg)
        return false;
    if (opArg && !color && !alpha)
        return false;
    if ((color || alpha) && !opArg)
        return false;
    // Comparing a mask with its own lowest bit detects a second bit: 0b0110 has the low bit
    // 0b0010, which differs, so two sources at once are refused.
    if (color != MathLowBitValue(color) || alpha != MathLowBitValue(alpha))
        return false;
    return !(flags & GR_TEXFLAG_DXTL) || !opArg;
}

void IGrMaterialValidateTexFlags(uint32_t flags) {
    // The same rules as IGrMaterialCheckTexFlags, but as assertions, one for each rule so that a
    // failure shows which was broken. Layers handed over by a caller come here; layers read from
    // data go through the check that returns a result. Change both together.
    ASSERT(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK));
    ASSERT(!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
           (flags & GR_TEXFLAG_ARG_ALPHA_MASK));
    ASSERT(!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) ||
           (flags & GR_TEXFLAG_OP_ARG_MASK));
    ASSERT(!(flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
           ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK)));
    ASSERT(!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) ||
           ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK)));
    ASSERT(!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK));
}

// ---------------------------------------------------------------------------
// Texture sets

namespace {

TInternTable<CIGrTextureSet>* s_textureSets;

uint32_t HashTextures(const TArray<CIGrTexture*>& textures) {
    // Hashes the texture pointers in order, so {A, B} and {B, A} are two sets and a texture listed
    // twice counts twice. Stage records refer to textures by position, which makes the order part
    // of the identity.
    CKeyHash key;
    key.Array(textures);
    return key.Get();
}

} // namespace

CIGrTextureSet::CIGrTextureSet(const TArray<CIGrTexture*>& textures) {
    m_texture.Assign(textures.Data(), textures.Count());
    // The id array gets its final size once, here. Refresh then only overwrites elements, so the
    // pointer IGrTextureSetGet hands out stays good for the life of the set while its contents may
    // change.
    m_ids.SetCount(textures.Count());
    for (uint32_t i = 0; i < m_texture.Count(); ++i) {
        IGrTextureAddRef(m_texture[i]);
        // One bit for each position holding a cube texture, compared with the header's
        // textureTypes in Resolve. Positions from 32 on have no bit in the word, and shifting that
        // far would be undefined.
        if (i < 32 && IGrTextureGetType(m_texture[i]) == DDI_TEXTURE_CUBE)
            m_cubeBits |= 1u << i;
    }
    // Any value other than the current count would do: with a count of 7 this stores 6, Refresh
    // sees 7 and loads the ids. At a count of 0 the unsigned value wraps and still differs.
    m_generation = IGrTextureGetCopyCount() - 1; // read at first use
    Refresh();
}

CIGrTextureSet::~CIGrTextureSet() {
    ReleaseTextures(m_texture);
}

void CIGrTextureSet::Refresh() {
    // The copy count is one number for all textures, so a change rereads each id of this set,
    // whichever texture caused it. When nothing changed the call costs a single comparison.
    const uint32_t generation = IGrTextureGetCopyCount();
    if (generation == m_generation)
        return;
    m_generation = generation;
    for (uint32_t i = 0; i < m_texture.Count(); ++i)
        m_ids[i] = IGrTextureGetId(m_texture[i]);
}

CIGrTextureSet* IGrTextureSetMake(const TArray<CIGrTexture*>& textures) {
    if (!s_textureSets)
        s_textureSets = new TInternTable<CIGrTextureSet>;
    // A complete set is built before the lookup because the table stores a link inside the object.
    // On a hit it is thrown away, and its destructor gives back the texture references its
    // constructor took.
    CIGrTextureSet* const set = new CIGrTextureSet(textures);
    CIGrTextureSet* const found =
        Intern(*s_textureSets, set, set->m_intern, HashTextures(textures),
               [&](const CIGrTextureSet& other) { return SameArray(other.m_texture, textures); });
    if (found) {
        delete set;
        found->IncRef();
        return found;
    }
    // Only a set that stays in the table gets an id, so the driver sees one id for each distinct
    // list of textures.
    set->Register(DDI_ID_TEXTURE_SET);
    set->IncRef();
    return set;
}

void IGrTextureSetGet(CIGrTextureSet* set, uint32_t* count, const uint32_t** ids) {
    // The refresh must come before the pointers are handed out, or the driver could be given the
    // ids of textures that have since been replaced.
    set->Refresh();
    *count = set->m_ids.Count();
    *ids = set->m_ids.Data();
}

void DdiTextureSetGet(uint32_t textureSetId, uint32_t* count, const uint32_t** textureIds) {
    CIGrTextureSet* const set =
        static_cast<CIGrTextureSet*>(IGrIdGetObject(DDI_ID_TEXTURE_SET, textureSetId));
    IGrTextureSetGet(set, count, textureIds);
}

// ---------------------------------------------------------------------------
// Shaders

namespace {

TInternTable<CIGrShader>* s_shaders;

// Layers of GrMaterialCreate, split into passes and stages at each request.
class CIGrShaderLayered : public CIGrShader {
public:
    bool GetPassState(uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                      bool* isLastPass) override {
        // The splitter needs room for a stage and the closing record.
        if (passStates[pass] < 2)
            return false;
        GrStageBuild(m_texOp.Count(), m_texOp.Data(), m_texFlags.Data(), pass, passStates, stageDefs,
                     isLastPass);
        return CompleteSplitPass(passStates[pass], stageDefs, [&](DdiStageDef* stage) {
            ASSERT(stage->texLayer >= 0);
            ASSERT((uint32_t)stage->texLayer < m_texArray.Count());
            ASSERT((uint32_t)stage->texLayer < m_texTransform.Count());
            // The splitter leaves an index into this shader's layer arrays in texLayer. That index
            // stays as it is, since layer i samples texture i of the set, and it also finds the
            // layer's array and transform.
            stage->texArray = m_texArray[stage->texLayer];
            stage->texTransform = m_texTransform[stage->texLayer];
            return true;
        });
    }

    uint32_t Hash() const {
        CKeyHash key;
        // Uses m_keyFlags and not m_flags, because OnRegister rewrites m_flags on the interned
        // shader. Hashing the rewritten flags would keep a fresh, unregistered equal from ever
        // being matched with it.
        key.Word(m_keyFlags);
        key.Array(m_texOp);
        key.Array(m_texArray);
        key.Array(m_texTransform);
        key.Array(m_texFlags);
        return key.Get();
    }
    bool Equals(const CIGrShaderLayered& other) const {
        return m_keyFlags == other.m_keyFlags && SameArray(m_texOp, other.m_texOp) &&
               SameArray(m_texArray, other.m_texArray) && SameArray(m_texTransform, other.m_texTransform) &&
               SameArray(m_texFlags, other.m_texFlags);
    }

    TArray<uint32_t> m_texOp;
    TArray<int32_t> m_texArray;
    TArray<int32_t> m_texTransform;
    TArray<uint32_t> m_texFlags;

protected:
    // Derives the flags and ranges from the layers. It reads the first and the last operation
    // without a test, so a shader needs at least one layer before it is registered.
    void OnRegister() override {
        uint32_t flags = m_flags & SHADER_KEPT_AT_REGISTRATION;
        int32_t maxArray = -1;
        int32_t maxTransform = -1;
        bool anyNotOpaque = false;
        const uint32_t count = m_texOp.Count();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t texFlags = m_texFlags[i];
            // Starting from -1 makes the range zero when no layer uses a vertex array: arrays {0,
            // 2, -2} give a maximum of 2 and a range of 3, while {-2} leaves -1 and a range of 0.
            // Gaps are allowed here.
            if (m_texArray[i] > maxArray)
                maxArray = m_texArray[i];
            if ((texFlags & GR_TEXFLAG_TRANSFORM) && m_texTransform[i] > maxTransform)
                maxTransform = m_texTransform[i];
            if (m_texArray[i] == -2 || m_texArray[i] == -3)
                flags |= SHADER_GENERATED;
            // One shader has a single constant colour source, so a DXTL layer does not also ask
            // for the constant flag. GrMaterialCreate and IsPlannable refuse lists that mix the
            // two.
            if (texFlags & GR_TEXFLAG_DXTL)
                flags |= SHADER_DXTL;
            else if (texFlags & (GR_TEXFLAG_ARG_CONSTANT_COLOR | GR_TEXFLAG_ARG_CONSTANT_ALPHA))
                flags |= SHADER_CONSTANT;
            if (texFlags & (GR_TEXFLAG_ARG_DIFFUSE_COLOR | GR_TEXFLAG_ARG_DIFFUSE_ALPHA))
                flags |= SHADER_DIFFUSE;
            if (m_texOp[i] == GR_TEXOP_BUMP_ENV_MAP)
                flags |= SHADER_BUMP_ENV_MAP;
            if (texFlags & GR_TEXFLAG_WIREFRAME)
                flags |= SHADER_WIREFRAME;
            if (!(texFlags & GR_TEXFLAG_OPAQUE))
                anyNotOpaque = true;
        }
        const uint32_t firstOp = m_texOp[0];
        const uint32_t lastOp = m_texOp[count - 1];
        // Without a load in the first layer the result depends on what is already in the frame.
        // That alone does not make it translucent: operations 1 or 2 at either end, or layers that
        // are all marked opaque, keep it among the opaque materials.
        if (firstOp != GR_TEXOP_LOAD) {
            flags |= SHADER_NO_LOAD;
            if (firstOp != 1 && firstOp != 2 && lastOp != 1 && lastOp != 2 && anyNotOpaque)
                flags |= SHADER_TRANSLUCENT;
        }
        if (flags & SHADER_TRANSLUCENT) {
            // Exact means that all layers use one and the same blend out of the exact ones.
            // Operations {3, 3} pass, {3, 13} fail because the second differs from the first, and
            // {4, 4} fail because 4 is not an exact blend.
            bool inexact = !IsExactTranslucentBlend(firstOp);
            for (uint32_t i = 1; i < count; ++i)
                inexact |= m_texOp[i] != firstOp;
            if (inexact)
                flags |= SHADER_INEXACT_TRANSLUCENT;
        }
        m_flags = flags;
        m_texArrayRange = (uint32_t)(maxArray + 1);
        m_texTransformRange = (uint32_t)(maxTransform + 1);
    }
};

// Passes of stage records built at creation (multi-pass and program
// shaders): per pass its record count, terminator included.
class CIGrShaderPasses : public CIGrShader {
public:
    bool GetPassState(uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                      bool* isLastPass) override {
        // A pass beyond the last, or a buffer too small for the whole pass, is refused before
        // anything is written. DdiMaterialGetPassState then supplies the default pass.
        if (pass >= m_recordCount.Count())
            return false;
        const uint32_t count = m_recordCount[pass];
        if (passStates[pass] < count)
            return false;
        // Records of all passes lie in one array, so a pass starts after the sum of the counts
        // before it: with counts {3, 2}, pass 1 starts at record 3 and has its terminator at
        // record 4.
        uint32_t first = 0;
        for (uint32_t p = 0; p < pass; ++p)
            first += m_recordCount[p];
        memcpy(stageDefs, &m_records[first], count * sizeof(DdiStageDef));
        passStates[pass] = count;
        *isLastPass = pass + 1 == m_recordCount.Count();
        return true;
    }

    TArray<uint32_t> m_recordCount;
    TArray<DdiStageDef> m_records;

protected:
    // The ranges and flags every record of the passes gives.
    uint32_t ScanRecords(bool checkArrays) {
        uint32_t flags = 0;
        int32_t maxArray = -1;
        int32_t maxTransform = -1;
        uint32_t arrayBits = 0;
        for (const DdiStageDef& stage : m_records) {
            // Terminators are no stages; their fields hold the blend and the carried flags and
            // must not count towards the ranges.
            if (stage.alphaOp == GR_TEXOPS)
                continue;
            if (stage.texArray >= 0 && stage.texArray != NO_ARRAY) {
                if (stage.texArray > maxArray)
                    maxArray = stage.texArray;
                arrayBits |= 1u << (stage.texArray & 31);
            }
            if ((stage.texFlags & GR_TEXFLAG_TRANSFORM) && stage.texTransform > maxTransform)
                maxTransform = stage.texTransform;
            if (stage.colorOp == GR_TEXOP_BUMP_ENV_MAP || stage.alphaOp == GR_TEXOP_BUMP_ENV_MAP ||
                (stage.texFlags & GR_TEXFLAG_BUMP_ENV_MAP))
                flags |= SHADER_BUMP_ENV_MAP;
            if (stage.texArray == -2 || stage.texArray == -3)
                flags |= SHADER_GENERATED;
            // 0x30C collects the constant bits CompleteSplitPass can set (0x4, 0x8, 0x100, 0x200),
            // and 0xC30 below collects the diffuse ones (0x10, 0x20, 0x400, 0x800). A new argument
            // bit has to be added to the right mask.
            if (stage.argFlags & 0x30C)
                flags |= SHADER_CONSTANT;
            if (stage.argFlags & 0xC30)
                flags |= SHADER_DIFFUSE;
            if (stage.texFlags & GR_TEXFLAG_WIREFRAME)
                flags |= SHADER_WIREFRAME;
        }
        m_texArrayRange = (uint32_t)(maxArray + 1);
        m_texTransformRange = (uint32_t)(maxTransform + 1);
        const uint32_t texArrayBits = arrayBits;
        // Requires the vertex arrays in use to run from 0 without a gap. Arrays {0, 1} give range
        // 2 and mask 3, which equals the collected bits; {0, 2} give range 3 and mask 7 against
        // bits 5, and the assertion fires. Program shaders skip the test.
        if (checkArrays)
            ASSERT((1u << m_texArrayRange) - 1 == texArrayBits);
        return flags;
    }
    // The last record of the pass, found by summing the counts up to and including it. It relies
    // on each count including the terminator.
    const DdiStageDef& Terminator(uint32_t pass) const {
        uint32_t last = 0;
        for (uint32_t p = 0; p <= pass; ++p)
            last += m_recordCount[p];
        return m_records[last - 1];
    }
    uint32_t Hash(uint32_t extra) const {
        CKeyHash key;
        key.Word(m_keyFlags);
        key.Word(extra);
        key.Array(m_recordCount);
        key.Array(m_records);
        return key.Get();
    }
    // Compares the whole records, so everything stored in them, including the program ids in the
    // terminators, takes part in the identity of the shader.
    bool SamePasses(const CIGrShaderPasses& other) const {
        return m_keyFlags == other.m_keyFlags && SameArray(m_recordCount, other.m_recordCount) &&
               SameArray(m_records, other.m_records);
    }
};

class CIGrShaderMultiPass : public CIGrShaderPasses {
public:
    uint32_t Hash() const { return CIGrShaderPasses::Hash(0); }
    bool Equals(const CIGrShaderMultiPass& other) const { return SamePasses(other); }

protected:
    void OnRegister() override {
        uint32_t flags = (m_flags & SHADER_KEPT_AT_REGISTRATION) | ScanRecords(true);
        const uint32_t passCount = m_recordCount.Count();
        bool anyLoad = false;
        for (uint32_t p = 0; p < passCount; ++p)
            anyLoad |= Terminator(p).colorOp == GR_TEXOP_LOAD;
        if (!anyLoad)
            flags |= SHADER_NO_LOAD;
        // A load in any pass replaces the frame contents, so it settles the matter as not
        // translucent, whatever the passes before it said. Otherwise one pass that blends and is
        // not marked opaque is enough.
        bool translucent = false;
        for (uint32_t p = 0; p < passCount; ++p) {
            const uint32_t blend = Terminator(p).colorOp;
            if (blend == GR_TEXOP_LOAD) {
                translucent = false;
                break;
            }
            if (IsOneOf(blend, {1, 2, 16, 17, 18}))
                continue;
            if (!LastAlphaStageIsOpaque(p))
                translucent = true;
        }
        if (translucent) {
            flags |= SHADER_TRANSLUCENT;
            const uint32_t firstBlend = Terminator(0).colorOp;
            for (uint32_t p = 0; p < passCount; ++p) {
                const uint32_t blend = Terminator(p).colorOp;
                // Each pass must use an exact blend and the same one as pass 0. Passes with {3, 3}
                // combine exactly, {3, 13} do not.
                if (!IsExactTranslucentBlend(blend) || blend != firstBlend)
                    flags |= SHADER_INEXACT_TRANSLUCENT;
            }
        }
        m_flags = flags;
    }

private:
    bool LastAlphaStageIsOpaque(uint32_t pass) const {
        uint32_t first = 0;
        for (uint32_t p = 0; p < pass; ++p)
            first += m_recordCount[p];
        // Walks backwards from the record before the terminator: with three records starting at 0
        // it looks at 1, then 0. Stages whose alpha operation is GR_TEXOP_FIRST_EFFECT are
        // skipped, so the last stage that works on alpha decides. With no such stage the pass
        // counts as not opaque.
        for (uint32_t i = first + m_recordCount[pass] - 1; i-- > first;) {
            if (m_records[i].alphaOp != GR_TEXOP_FIRST_EFFECT)
                return (m_records[i].texFlags & GR_TEXFLAG_OPAQUE) != 0;
        }
        return false;
    }
};

class CIGrShaderProgram : public CIGrShaderPasses {
public:
    ~CIGrShaderProgram() override {
        // Gives back the references GrMaterialCreateProgram took. This also runs for a duplicate
        // that InternShader throws away, which keeps the counts balanced.
        for (CIGrProgram* const program : m_programs)
            IGrIdObjectRelease(program);
    }
    uint32_t Hash() const { return CIGrShaderPasses::Hash(m_apiFlags ^ m_sortOrder); }
    bool Equals(const CIGrShaderProgram& other) const {
        // API flags and sort order belong to the identity because OnRegister derives the final
        // flags from them in full, beyond what the masked m_keyFlags keep. The programs need no
        // comparison of their own: their ids are in the terminators.
        return m_apiFlags == other.m_apiFlags && m_sortOrder == other.m_sortOrder && SamePasses(other);
    }

    TArray<CIGrProgram*> m_programs; // referenced
    uint32_t m_apiFlags = 0;
    uint32_t m_sortOrder = 0;

protected:
    void OnRegister() override {
        ASSERT(m_records.Count());
        const uint32_t stageCount = m_records.Count();
        ASSERT(stageCount);
        // The API flags are mapped a second time without the mask, so diffuse and constant bits
        // asked for by the caller survive. A program's records cannot show which colours it reads,
        // so the caller's word is needed here.
        uint32_t flags =
            IGrMaterialShaderFlags(m_apiFlags, m_sortOrder) | (m_flags & SHADER_KEPT_AT_REGISTRATION);
        flags |= ScanRecords(false);
        // The first pass alone decides whether the shader is translucent, since later passes draw
        // over what it left. Each pass is then judged on its own for exactness.
        const uint32_t firstBlend = Terminator(0).colorOp;
        if (!IsOneOf(firstBlend, {0, 1, 2})) {
            flags |= SHADER_TRANSLUCENT;
            for (uint32_t p = 0; p < m_recordCount.Count(); ++p) {
                if (!IsExactTranslucentBlend(Terminator(p).colorOp))
                    flags |= SHADER_INEXACT_TRANSLUCENT;
            }
        }
        m_flags = flags;
    }
};

// A material file's effect and layers; the texture transform list given
// at creation.
class CIGrShaderBinary : public CIGrShader {
public:
    ~CIGrShaderBinary() override { ReleaseShaderData(m_shaderData); }
    bool GetPassState(uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                      bool* isLastPass) override;
    uint32_t GetTextureMask(uint32_t level) const override {
        // The masks come from the file header through Resolve and are kept in the shader data, so
        // all shaders on the same data share them. A level beyond the table selects all textures.
        return level < AMAT_SHADER_LEVELS ? m_shaderData->m_textureMasks[level] : 0xFFFFFFFF;
    }
    bool IsBinary() const override { return true; }

    uint32_t Hash() const {
        CKeyHash key;
        key.Word(m_keyFlags);
        // Comparing the pointer is enough, since MakeFileData and MakeMemoryData already return
        // one object for equal names or equal contents. The transform list is separate because one
        // file can be used with different lists.
        key.Pointer(m_shaderData);
        key.Array(m_texTransform);
        return key.Get();
    }
    bool Equals(const CIGrShaderBinary& other) const {
        return m_keyFlags == other.m_keyFlags && m_shaderData == other.m_shaderData &&
               SameArray(m_texTransform, other.m_texTransform);
    }

    CIGrShaderData* m_shaderData = nullptr; // referenced
    TArray<uint32_t> m_texTransform;
};

// The splitter takes the layers GrMaterialCreate would accept and treats
// any other list as a fault of its caller: a file's layers must pass the
// same checks, as results.
bool IsPlannable(const IGrMaterialLayers& layers) {
    if (layers.count > GR_STAGE_MAX_LAYERS)
        return false;
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t i = 0; i < layers.count; ++i) {
        const uint32_t flags = layers.texFlags[i];
        if (!IGrMaterialCheckTexFlags(flags))
            return false;
        // Effect operations are allowed in layer 0 only, the same rule GrMaterialCreate asserts
        // for the layers of a caller.
        if (i && layers.texOp[i] >= GR_TEXOP_FIRST_EFFECT)
            return false;
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & (GR_TEXFLAG_ARG_CONSTANT_COLOR | GR_TEXFLAG_ARG_CONSTANT_ALPHA)) != 0;
    }
    return !anyDxtl || !anyConstant;
}

bool CIGrShaderBinary::GetPassState(uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                                    bool* isLastPass) {
    // Complete gives a pending file another chance to arrive, so early requests fail and get the
    // default pass, while a later one can succeed without anything else being called.
    if (!m_shaderData->Complete() || !m_shaderData->HasData())
        return false;
    IGrMaterialLayers layers;
    // The layers are read from the data on each request and nothing is cached in the shader. Data
    // that cannot be read or planned refuses the pass and does not reach the splitter.
    if (!IGrMaterialReadLayers(m_shaderData->m_data, m_shaderData->m_bytes, &layers) || !IsPlannable(layers))
        return false;
    // The splitter needs room for a stage and the closing record.
    if (passStates[pass] < 2)
        return false;
    GrStageBuild(layers.count, layers.texOp.Data(), layers.texFlags.Data(), pass, passStates, stageDefs,
                 isLastPass);
    return CompleteSplitPass(passStates[pass], stageDefs, [&](DdiStageDef* stage) {
        // The splitter's layer index must be saved first, because texLayer is overwritten with the
        // texture position the file gives and the later lookups still need the original layer.
        const uint32_t layer = (uint32_t)stage->texLayer;
        ASSERT(layer < layers.count);
        stage->texArray = layers.texArray[layer];
        stage->texLayer = layers.texLayer[layer];
        // As for layers given at creation: projection only with generated
        // coordinates, which the driver tells by the procedural bit.
        if (stage->texArray < 0)
            stage->texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            stage->texFlags &= ~GR_TEXFLAG_PROJECTED;
        const int32_t index = layers.texTransform[layer];
        if (index == NONE) {
            stage->texTransform = NONE;
            return true;
        }
        // The file names a list entry: one the list lacks refuses the pass.
        if (index < 0 || (uint32_t)index >= m_texTransform.Count())
            return false;
        // Two steps lead to the transform: the file gives a position in the creator's list, and
        // the list gives the real index. With the list {5, 9} a file entry of 1 becomes transform
        // 9.
        stage->texTransform = (int32_t)m_texTransform[(uint32_t)index];
        return true;
    });
}

// The interned equal of shader (which is then destroyed), else shader
// registered for its id. Either way the caller gets one reference.
template <class T>
T* InternShader(T* shader) {
    // All shader kinds share this table, so a lookup can meet a shader of another class with the
    // same hash.
    if (!s_shaders)
        s_shaders = new TInternTable<CIGrShader>;
    CIGrShader* const found = Intern(*s_shaders, (CIGrShader*)shader, shader->m_intern, shader->Hash(),
                                     [&](const CIGrShader& other) {
                                         // The dynamic_cast filters out other kinds before Equals
                                         // reads fields they do not have. It also makes the
                                         // static_cast of a found shader correct.
                                         const T* const same = dynamic_cast<const T*>(&other);
                                         return same && same->Equals(*shader);
                                     });
    if (found) {
        // Destroying the duplicate also gives back what it holds, such as shader data or programs.
        // Creators can therefore hand their references to the shader before interning and need no
        // cleanup for the hit.
        delete shader;
        found->IncRef();
        return static_cast<T*>(found);
    }
    // Registration comes after the lookup, so duplicates use up no id. The flags and ranges of a
    // new shader are final only from here on, which is why callers must use the returned shader
    // and not the one they filled.
    shader->RegisterShader();
    shader->IncRef();
    return shader;
}

} // namespace

// ---------------------------------------------------------------------------
// Precompiled shader data and their files

namespace {

// Files by exact name (letter case counts).
HASH_DECLARE(CIGrMaterialFile, m_hashLink) * s_files;
TInternTable<CIGrShaderData>* s_memoryData;

uint32_t HashName(const char16_t name[]) {
    return HashBytes(name, StrBytes(name));
}

uint32_t HashData(const void* data, uint32_t bytes) {
    CKeyHash key;
    key.Word(bytes);
    key.Bytes(data, bytes);
    return key.Get();
}

// The shader data of a file name, with one reference for the caller; a new
// one comes with its file record, pending and tried once without blocking.
CIGrShaderData* MakeFileData(const char16_t filename[]) {
    if (!s_files)
        s_files = new HASH_DECLARE(CIGrMaterialFile, m_hashLink);
    const uint32_t hash = HashName(filename);
    CIGrMaterialFile* const found =
        s_files->Find(hash, [&](const CIGrMaterialFile& file) { return !StrCmp(file.m_name, filename); });
    // The name alone identifies the data: a second request for it gets the same object with one
    // more reference, whether or not the contents have arrived.
    if (found) {
        found->m_data->IncRef();
        return found->m_data;
    }
    CIGrShaderData* const data = new CIGrShaderData;
    data->IncRef();
    CIGrMaterialFile* const file = new CIGrMaterialFile(filename, data);
    s_files->Insert(file, hash);
    ASSERT(!data->m_file);
    // The file record belongs to the data from here on, and the destructor of the data deletes it.
    // If the start fails the link is cleared before the record goes, and the caller still gets a
    // data object, one that Resolve will find empty.
    data->m_file = file;
    if (!file->Start()) {
        data->m_file = nullptr;
        delete file;
    }
    return data;
}

CIGrShaderData* MakeMemoryData(uint32_t bytes, const void* contents) {
    if (!s_memoryData)
        s_memoryData = new TInternTable<CIGrShaderData>;
    CIGrShaderData* const data = new CIGrShaderData;
    // The contents are copied before the lookup so that the object put in the table owns its
    // bytes; the caller's buffer may go away after the call. The cost is a copy that is thrown
    // away on a hit.
    data->SetData(contents, bytes);
    CIGrShaderData* const found = Intern(
        *s_memoryData, data, data->m_intern, HashData(contents, bytes), [&](const CIGrShaderData& other) {
            return other.m_bytes == bytes && !memcmp(other.m_data, contents, bytes);
        });
    CIGrShaderData* const result = found ? found : data;
    if (found)
        delete data;
    result->IncRef();
    return result;
}

} // namespace

CIGrShaderData::~CIGrShaderData() {
    // The file record exists only while the data does, so it is deleted here and needs no
    // reference count of its own.
    delete m_file;
    MemFree(m_data);
}

void CIGrShaderData::SetData(const void* bytes, uint32_t count) {
    // The old block is freed before the copy, so bytes must not point into the data already held.
    // An empty content still gets a block of one byte.
    MemFree(m_data);
    m_data = (uint8_t*)MEM_ALLOC(count ? count : 1);
    memcpy(m_data, bytes, count);
    m_bytes = count;
}

bool CIGrShaderData::Complete() {
    // A missing file ends its record: m_file is null then.
    return !IsPending() || m_file->Complete();
}

// ---------------------------------------------------------------------------
// Materials

namespace {

// Materials of layered, multi-pass and program shaders by (texture set,
// shader, flags, sort order); precompiled ones without the sort order,
// which their file gives.
TInternTable<CIGrMaterial>* s_materials;
TInternTable<CIGrMaterial>* s_binaryMaterials;

uint32_t HashMaterial(const CIGrTextureSet* set, uint32_t flags, const CIGrShader* shader) {
    CKeyHash key;
    // The sort order is left out so that one hash serves both tables. Materials that differ only
    // in sort order meet under the same hash and the comparison in InternMaterial separates them.
    key.Pointer(set);
    key.Word(flags);
    key.Pointer(shader);
    return key.Get();
}

// Takes over one reference of set and of shader; the caller gets one
// reference on the result.
CIGrMaterial* InternMaterial(CIGrTextureSet* set, uint32_t flags, CIGrShader* shader, uint32_t sortOrder) {
    const bool binary = shader->IsBinary();
    TInternTable<CIGrMaterial>*& table = binary ? s_binaryMaterials : s_materials;
    if (!table)
        table = new TInternTable<CIGrMaterial>;
    // The new material adopts the caller's references of set and shader. If an equal one exists,
    // deleting the new one releases both, so the caller has nothing to give back in either case.
    CIGrMaterial* const material = new CIGrMaterial(set, flags, shader, sortOrder);
    CIGrMaterial* const found = Intern(*table, material, material->m_intern, HashMaterial(set, flags, shader),
                                       [&](const CIGrMaterial& other) {
                                           return other.m_textureSet == set && other.m_flags == flags &&
                                                  other.m_shader == shader &&
                                                  (binary || other.m_sortOrder == sortOrder);
                                       });
    if (found) {
        delete material;
        found->IncRef();
        return found;
    }
    material->IncRef();
    return material;
}

// The sort order a layered, multi-pass or program material is drawn in.
uint32_t ChooseSortOrder(uint32_t sortOrder, uint32_t flags, uint32_t shaderFlags) {
    ASSERT(sortOrder < GR_SORTS);
    const bool translucent = (shaderFlags & SHADER_TRANSLUCENT) != 0;
    // The stencil flags choose an order only when the caller left it at the default. An explicit
    // order goes through the validity test below.
    if (sortOrder == GR_SORT_DEFAULT) {
        if (flags & MATERIAL_STENCIL_INCREMENT)
            return 12;
        if (flags & MATERIAL_STENCIL_DECREMENT)
            return 13;
        if (flags & MATERIAL_STENCIL_LESS)
            return 14;
        return translucent ? SORT_TRANSLUCENT_DEFAULT : SORT_OPAQUE_DEFAULT;
    }
    if (translucent) {
        // A wrong order is corrected and logged, not refused: a translucent material asking for 2
        // is drawn in 11, and an opaque one asking for 11 is drawn in 2.
        if (sortOrder >= 1 && sortOrder <= 3) {
            LogPrint(2, u"Sort order %u not valid for translucent material", sortOrder);
            return SORT_TRANSLUCENT_DEFAULT;
        }
    } else if (!IsOneOf(sortOrder, {1, 2, 3, 12, 13, 14})) {
        LogPrint(2, u"Sort order %u not valid for opaque material", sortOrder);
        return SORT_OPAQUE_DEFAULT;
    }
    return sortOrder;
}

// Makes the material of a layered, multi-pass or program shader.
CIGrMaterial* MakeMaterial(CIGrTextureSet* set, uint32_t flags, CIGrShader* shader, uint32_t sortOrder) {
    // Needs the interned shader, because SHADER_TRANSLUCENT is set only at registration. With an
    // unregistered shader each material would be sorted as opaque.
    const uint32_t order = ChooseSortOrder(sortOrder, flags, shader->m_flags);
    // The blend flags have a meaning only for inexact translucency. They are cleared before
    // interning so that they cannot split materials that would otherwise be equal.
    if (!(shader->m_flags & SHADER_INEXACT_TRANSLUCENT))
        flags &= ~MATERIAL_BLEND_FLAGS;
    return InternMaterial(set, flags, shader, order);
}

HGrMaterial CreateHandle(CIGrMaterial* material) {
    // The material comes in with the one reference InternMaterial gave and is released below, so
    // the handle alone keeps it alive.
    ASSERT(PropIsInteractive());
    const HGrMaterial handle =
        (HGrMaterial)HandleCreate(material, "HGrMaterial", MATERIAL_KEY, nullptr, nullptr);
    // The handle holds its own reference now.
    IGrMaterialRelease(material);
    return handle;
}

// A file's name as messages show it, or "embedded" for data from memory.
void LogWithName(int severity, const char16_t format[], const CIGrShaderData* data, uint32_t a, uint32_t b) {
    // Both branches produce an allocated string, so the single MemFree below fits either case.
    // That is why the literal is duplicated.
    char16_t* const shown = data->m_file ? GrNameFromFile(data->m_file->m_name) : StrDup(u"embedded");
    LogPrint(severity, format, shown, a, b);
    MemFree(shown);
}

// Applies a precompiled material's file header, once. A file still awaited
// from the archive leaves it unresolved (asked again at the next query).
void Resolve(CIGrMaterial* material) {
    if (material->m_resolved)
        return;
    ASSERT(material->m_shader->IsBinary());
    CIGrShaderBinary* const shader = static_cast<CIGrShaderBinary*>(material->m_shader);
    CIGrShaderData* const data = shader->m_shaderData;
    if (!data->Complete())
        return;
    // Set before the checks so that the outcome is final: a failed header is not read again, and
    // the messages below appear once for each material and not at each query.
    material->m_resolved = true;
    IGrMaterialHeader header;
    // Data that never came (missing, refused) or without a usable header
    // leaves the material invalid: never ready, drawn with the default pass.
    if (!data->HasData() || !IGrMaterialReadHeader(data->m_data, data->m_bytes, &header)) {
        material->m_valid = false;
        return;
    }
    const uint32_t textureCount = material->m_textureSet->m_texture.Count();
    if (textureCount != header.textureCount) {
        LogPrint(0, u"Material expected %u textures but got %u.", header.textureCount, textureCount);
        // Too few textures would leave the shader sampling positions that do not exist, so the
        // material becomes invalid. Surplus ones are harmless: for a header count of 3, giving 2
        // invalidates, giving 4 is only logged.
        if (textureCount < header.textureCount)
            material->m_valid = false;
    }
    const uint32_t cubeBits = material->m_textureSet->m_cubeBits;
    // A difference in cube textures is reported but does not invalidate the material.
    if (header.textureTypes != cubeBits) {
        if (data->m_file)
            LogWithName(2, u"Material '%s' texture types 0x%x don't match collage 0x%x!", data,
                        header.textureTypes, cubeBits);
        else
            LogPrint(2, u"Embedded material texture types 0x%x don't match collage 0x%x!",
                     header.textureTypes, cubeBits);
    }
    const uint32_t transformCount = shader->m_texTransform.Count();
    if (transformCount != header.texTransformRange) {
        LogWithName(0, u"Material %s expected %u texture transform indices but got %u.", data,
                    header.texTransformRange, transformCount);
        // The same rule as for textures: a list shorter than the file's range invalidates, a
        // longer one is only logged.
        if (transformCount < header.texTransformRange)
            material->m_valid = false;
    }
    material->m_sortOrder = header.sortOrder;
    // The shader may be shared by several materials, each of which resolves it once. Adding bits
    // and storing the header's values gives the same result each time, and m_keyFlags stays
    // untouched so that the shader can still be found by its key.
    shader->m_flags |= header.shaderFlags;
    shader->m_texArrayRange = header.texArrayRange;
    shader->m_texTransformRange = header.texTransformRange;
    memcpy(data->m_textureMasks, header.textureMasks, sizeof(header.textureMasks));
}

// The texture objects of handles, each with a reference for the array.
void ResolveTextures(uint32_t count, const HGrTexture textures[], TArray<CIGrTexture*>* objects) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrTexture* const texturePtr = IGrTextureFromHandle(textures[i]);
        // Appends in the order of the handles and keeps repeats, so position i in the array is the
        // texture a record with texLayer i samples.
        objects->Add(texturePtr);
    }
}

} // namespace

CIGrMaterial::CIGrMaterial(CIGrTextureSet* textureSet, uint32_t flags, CIGrShader* shader, uint32_t sortOrder)
    : m_textureSet(textureSet), m_flags(flags), m_resolved(!shader->IsBinary()), m_shader(shader),
      m_sortOrder(sortOrder) {}

CIGrMaterial::~CIGrMaterial() {
    IGrIdObjectRelease(m_shader);
    IGrIdObjectRelease(m_textureSet);
}

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    CIGrMaterial* const ptr = static_cast<CIGrMaterial*>(HandleGet((HHandle)material, MATERIAL_KEY));
    ASSERT(ptr);
    return ptr;
}

void IGrMaterialRelease(CIGrMaterial* material) {
    if (material->DecRef() == 1)
        delete material;
}

CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const textures[], const uint32_t texOp[],
                                const uint32_t texFlags[], const int32_t texArray[],
                                const int32_t texTransform[], uint32_t flags, uint32_t sortOrder) {
    TArray<CIGrTexture*> objects;
    objects.Assign(textures, layerCount);
    CIGrTextureSet* const set = IGrTextureSetMake(objects);
    CIGrShaderLayered* const shader = new CIGrShaderLayered;
    // m_keyFlags keeps this value for comparisons, while m_flags is rewritten when the shader is
    // registered.
    shader->m_keyFlags = shader->m_flags = IGrMaterialShaderFlags(flags, sortOrder);
    shader->m_texOp.Assign(texOp, layerCount);
    shader->m_texArray.SetCount(layerCount);
    shader->m_texTransform.SetCount(layerCount);
    shader->m_texFlags.SetCount(layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        // Missing arrays stand for zeros. The values are brought to one normal form below, so that
        // lists which mean the same compare equal when the shader is interned.
        uint32_t layerFlags = texFlags ? texFlags[i] : 0;
        const int32_t array = texArray ? texArray[i] : 0;
        // The opaque mark is honoured for these operations only. For any other it is removed, and
        // OnRegister then counts the layer as not opaque.
        if (!IsOneOf(texOp[i], {1, 2, 4, 5, 7, 8}))
            layerFlags &= ~GR_TEXFLAG_OPAQUE;
        if (array < 0)
            layerFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            layerFlags &= ~GR_TEXFLAG_PROJECTED;
        shader->m_texFlags[i] = layerFlags;
        shader->m_texArray[i] = array;
        // Without the transform flag the given index has no effect. Storing NONE keeps a leftover
        // value from making two equal shaders differ.
        shader->m_texTransform[i] =
            (layerFlags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[i] : 0) : NONE;
    }
    CIGrShaderLayered* const interned = InternShader(shader);
    return MakeMaterial(set, flags, interned, sortOrder);
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture textures[], const uint32_t texOp[],
                             const uint32_t texFlags[], const int32_t texArray[],
                             const int32_t texTransform[], uint32_t flags, uint32_t sortOrder) {
    ASSERT(layerCount);
    ASSERT(textures);
    const HGrTexture* const texture = textures;
    ASSERT(texture);
    ASSERT(texOp);
    ASSERT(sortOrder < GR_SORTS);
    // A load above the first layer hides every layer below it.
    uint32_t first = 0;
    // Searches from the top for the last load and stops before layer 0, which is the start anyway.
    // With four layers and a load in layer 2, first becomes 2 and only layers 2 and 3 are used;
    // layer 0 may also hold an effect operation.
    for (uint32_t layer = layerCount; layer-- > 1;) {
        ASSERT(texOp[layer] < GR_TEXOP_FIRST_EFFECT);
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    const uint32_t count = layerCount - first;
    TArray<CIGrTexture*> texturePtr;
    for (uint32_t layer = 0; layer < count; ++layer) {
        CIGrTexture* const object = IGrTextureFromHandle(textures[first + layer]);
        texturePtr.Add(object);
    }
    bool anyDxtl = false;
    bool anyConstant = false;
    if (texFlags) {
        // Only the layers that remain are checked. Flags of layers hidden below the load are not
        // looked at and do not count towards the DXTL and constant test.
        for (uint32_t layer = first; layer < layerCount; ++layer) {
            IGrMaterialValidateTexFlags(texFlags[layer]);
            anyDxtl |= (texFlags[layer] & GR_TEXFLAG_DXTL) != 0;
            anyConstant |=
                (texFlags[layer] & (GR_TEXFLAG_ARG_CONSTANT_COLOR | GR_TEXFLAG_ARG_CONSTANT_ALPHA)) != 0;
        }
    }
    ASSERT(!anyDxtl || !anyConstant);
    CIGrMaterial* const material =
        IGrMaterialCreate(count, texturePtr.Data(), texOp + first, texFlags ? texFlags + first : nullptr,
                          texArray ? texArray + first : nullptr,
                          texTransform ? texTransform + first : nullptr, flags, sortOrder);
    return CreateHandle(material);
}

HGrMaterial GrMaterialCreateMultiPass(uint32_t passCount, const uint32_t bufferOp[],
                                      const uint32_t stageCount[], uint32_t stageTotalCount,
                                      const uint32_t argFlags[], const HGrTexture textures[],
                                      const uint32_t texColorOp[], const uint32_t texAlphaOp[],
                                      const uint32_t texFlags[], const int32_t texArray[],
                                      const int32_t texTransform[], uint32_t flags, uint32_t sortOrder) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    const HGrTexture* const texture = textures;
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    uint32_t counted = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass)
        counted += stageCount[pass];
    // The stage arrays are read in one run across all passes, so a wrong total would assign stages
    // to the wrong pass or read past their end.
    ASSERT(counted == stageTotalCount);
    // The textures that are there form the set; each stage samples its own.
    TArray<CIGrTexture*> objects;
    TArray<int32_t> layerOf;
    for (uint32_t stage = 0; stage < stageTotalCount; ++stage) {
        // Stages without a texture take no place in the set, so positions have to be translated:
        // textures {A, null, B} form the set {A, B} and layerOf becomes {0, -1, 1}.
        if (!textures[stage]) {
            layerOf.Add(NONE);
            continue;
        }
        layerOf.Add((int32_t)objects.Add(IGrTextureFromHandle(textures[stage])));
    }
    CIGrTextureSet* const set = IGrTextureSetMake(objects);
    CIGrShaderMultiPass* const shader = new CIGrShaderMultiPass;
    shader->m_keyFlags = shader->m_flags = IGrMaterialShaderFlags(flags, sortOrder);
    uint32_t stage = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // Starts again at zero for each pass. Within a pass certain flags of a stage are handed on
        // to the stages after it and finally to the terminator, which gives the driver the flags
        // of the pass in one place.
        uint32_t carried = 0;
        for (uint32_t i = 0; i < stageCount[pass]; ++i, ++stage) {
            ASSERT(texColorOp[stage] < GR_TEXOPS);
            ASSERT(texAlphaOp[stage] < GR_TEXOPS);
            uint32_t stageFlags = (texFlags ? texFlags[stage] : 0) | carried;
            const int32_t array = texArray ? texArray[stage] : 0;
            const int32_t transform =
                (stageFlags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[stage] : 0) : NONE;
            if (array < 0)
                stageFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                stageFlags &= ~GR_TEXFLAG_PROJECTED;
            if (texColorOp[stage] == GR_TEXOP_BUMP_ENV_MAP || texAlphaOp[stage] == GR_TEXOP_BUMP_ENV_MAP)
                stageFlags |= GR_TEXFLAG_BUMP_ENV_MAP;
            shader->m_records.Add({argFlags ? argFlags[stage] : 0, texColorOp[stage], texAlphaOp[stage],
                                   stageFlags, layerOf[stage], array, transform, NO_PROGRAM, NO_PROGRAM});
            // Collected after the stage's own flags are settled, so later stages inherit the
            // changed version. The wireframe bit is carried along with the GR_TEXFLAG_CARRIED
            // group.
            carried |= stageFlags & (GR_TEXFLAG_CARRIED | GR_TEXFLAG_WIREFRAME);
        }
        shader->m_records.Add(
            MakeTerminator(BufferOpToBlend(bufferOp[pass]), carried, NO_PROGRAM, NO_PROGRAM));
        // One more than the number of stages, for the terminator. GetPassState, Terminator and
        // LastAlphaStageIsOpaque all find their records by these counts.
        shader->m_recordCount.Add(stageCount[pass] + 1);
    }
    CIGrShaderMultiPass* const interned = InternShader(shader);
    return CreateHandle(MakeMaterial(set, flags, interned, sortOrder));
}

HGrMaterial GrMaterialCreateProgram(uint32_t passCount, const HGrMaterialProgram pixelProgram[],
                                    const HGrMaterialProgram vertexProgram[], const uint32_t textureCount[],
                                    const HGrTexture textures[], const uint32_t texFlags[],
                                    const int32_t texArray[], const int32_t texTransform[],
                                    const uint32_t frameBlend[], uint32_t flags, uint32_t sortOrder) {
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(frameBlend);
    uint32_t total = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass)
        total += textureCount[pass];
    const HGrTexture* const texture = textures;
    // Passes may sample nothing at all. The texture array may be null in that case, and the set is
    // simply empty.
    ASSERT(!total || texture);
    TArray<CIGrTexture*> objects;
    ResolveTextures(total, textures, &objects);
    CIGrTextureSet* const set = IGrTextureSetMake(objects);
    CIGrShaderProgram* const shader = new CIGrShaderProgram;
    shader->m_apiFlags = flags;
    shader->m_sortOrder = sortOrder;
    // The mask removes the derived bits first, and the two program bits are then set from what the
    // caller really supplied. SHADER_VERTEX_PROGRAM can also come from the API flags, so a null
    // vertexProgram does not clear it.
    shader->m_keyFlags = shader->m_flags =
        (IGrMaterialShaderFlags(flags, sortOrder) & SHADER_KEPT_BY_PROGRAMS) | SHADER_PROGRAM |
        (vertexProgram ? (uint32_t)SHADER_VERTEX_PROGRAM : 0u);
    uint32_t index = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        // index runs on across the passes and is both the place in the caller's arrays and the
        // place in the texture set. With texture counts {2, 1}, the only stage of pass 1 samples
        // texture 2.
        for (uint32_t i = 0; i < textureCount[pass]; ++i, ++index) {
            uint32_t stageFlags = texFlags ? texFlags[index] : 0;
            const int32_t array = texArray ? texArray[index] : 0;
            const int32_t transform =
                (stageFlags & GR_TEXFLAG_TRANSFORM) ? (texTransform ? texTransform[index] : 0) : NONE;
            if (array < 0)
                stageFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            shader->m_records.Add(
                {3, 0, 16, stageFlags, (int32_t)index, array, transform, NO_PROGRAM, NO_PROGRAM});
        }
        CIGrProgram* const pixel =
            static_cast<CIGrProgram*>(HandleGet((HHandle)pixelProgram[pass], PROGRAM_KEY));
        ASSERT(pixel);
        CIGrProgram* const vertex =
            vertexProgram ? static_cast<CIGrProgram*>(HandleGet((HHandle)vertexProgram[pass], PROGRAM_KEY))
                          : nullptr;
        const DdiStageDef terminator =
            MakeTerminator(frameBlend[pass], 0, pixel->GetId(), vertex ? vertex->GetId() : NO_PROGRAM);
        const DdiStageDef* const stage = &terminator;
        ASSERT(stage->colorOp < GR_TEXOPS);
        shader->m_records.Add(terminator);
        shader->m_recordCount.Add(textureCount[pass] + 1);
        // The shader's records hold just the ids, so these references keep the programs, and with
        // them the ids, alive as long as the shader. They are taken before interning because the
        // destructor of a rejected duplicate releases them.
        pixel->IncRef();
        shader->m_programs.Add(pixel);
        if (vertex) {
            vertex->IncRef();
            shader->m_programs.Add(vertex);
        }
    }
    CIGrShaderProgram* const interned = InternShader(shader);
    return CreateHandle(MakeMaterial(set, flags, interned, sortOrder));
}

namespace {

// The material of a precompiled shader on data (whose reference it takes).
HGrMaterial MakeBinaryMaterial(CIGrShaderData* data, uint32_t textureCount, const HGrTexture textures[],
                               uint32_t texTransformCount, const uint32_t texTransform[], uint32_t flags) {
    TArray<CIGrTexture*> objects;
    ResolveTextures(textureCount, textures, &objects);
    CIGrTextureSet* const set = IGrTextureSetMake(objects);
    const uint32_t materialFlags = flags;
    const uint32_t invalidFlags = MATERIAL_BINARY_INVALID;
    ASSERT(!(materialFlags & invalidFlags));
    CIGrShaderBinary* const shader = new CIGrShaderBinary;
    shader->m_keyFlags = shader->m_flags = IGrMaterialBinaryShaderFlags(flags);
    // The shader takes over the reference that came with data, and its destructor gives it back,
    // also when interning rejects the shader.
    shader->m_shaderData = data;
    shader->m_texTransform.Assign(texTransform, texTransformCount);
    CIGrShaderBinary* const interned = InternShader(shader);
    // The sort order is a first value only. Resolve replaces it with the one from the header, and
    // the table for precompiled materials does not compare it.
    return CreateHandle(InternMaterial(set, flags, interned, SORT_OPAQUE_DEFAULT));
}

} // namespace

HGrMaterial GrMaterialCreateFromFile(const char16_t filename[], uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags) {
    ASSERT(filename);
    const HGrTexture* const texture = textures;
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    // The header is not looked at here, since the file may still be on its way. The first query
    // resolves the material, and mismatches in the texture or transform count are reported then.
    return MakeBinaryMaterial(MakeFileData(filename), textureCount, textures, texTransformCount, texTransform,
                              flags);
}

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* data, uint32_t textureCount,
                                     const HGrTexture textures[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags) {
    ASSERT(bytes && data);
    const HGrTexture* const texture = textures;
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    const HGrMaterial handle = MakeBinaryMaterial(MakeMemoryData(bytes, data), textureCount, textures,
                                                  texTransformCount, texTransform, flags);
    // The bytes are already there, so the header is checked at once and its messages appear at
    // creation, not at the first draw.
    Resolve(IGrMaterialFromHandle(handle));
    return handle;
}

// ---------------------------------------------------------------------------
// Queries

void IGrMaterialGetInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                        uint32_t* textureSetId, uint32_t* flags, uint32_t* sortOrder) {
    // May run before the file has arrived. The values are then those from creation, with sort
    // order 2 for a precompiled material, and a later call can return different ones.
    // IGrMaterialIsValid tells whether they are final and usable.
    Resolve(material);
    ASSERT(material->m_sortOrder != GR_SORT_DEFAULT);
    ASSERT(material->m_shader);
    *shaderId = material->m_shader->GetId();
    *shaderFlags = material->m_shader->m_flags;
    *textureSetId = material->m_textureSet->GetId();
    *flags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material) {
    // For precompiled shaders the range comes from the header, so it has to be resolved before it
    // is read. The transform range below follows the same rule.
    Resolve(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material) {
    Resolve(material);
    return material->m_shader->m_texTransformRange;
}

bool IGrMaterialIsValid(CIGrMaterial* material) {
    Resolve(material);
    // A file still awaited from the archive is not usable yet.
    return material->m_valid && material->m_resolved;
}

bool IGrMaterialIsReady(CIGrMaterial* material) {
    Resolve(material);
    // A file still awaited from the archive is not ready, whatever the flags.
    if (!material->m_valid || !material->m_resolved)
        return false;
    // Without this flag a material counts as ready even while its textures are still loading.
    if (!(material->m_flags & GR_MATERIAL_WAIT_TEXTURES))
        return true;
    CIGrTextureSet* const set = material->m_textureSet;
    // The result is stored in the set, so all materials that share it profit, and it is not taken
    // back here once true. An empty set is ready at once.
    if (set->m_ready)
        return true;
    for (const CIGrTexture* const texture : set->m_texture) {
        if (!IGrTextureIsReady(texture))
            return false;
    }
    set->m_ready = true;
    return true;
}

bool GrMaterialCheckTexFlags(uint32_t flags) {
    return IGrMaterialCheckTexFlags(flags);
}

bool GrMaterialIsReady(HGrMaterial material) {
    CIGrMaterial* const ptr = IGrMaterialFromHandle(material);
    return IGrMaterialIsReady(ptr);
}

void IGrMaterialReferenceTextures(CIGrMaterial* material, uint32_t deviceId, uint32_t shaderLevel,
                                  float depth) {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    IGrTextureSetGet(material->m_textureSet, &count, &ids);
    // The mask comes from the shader for the given level, so textures that level does not sample
    // can be left out. The ids were refreshed just before by IGrTextureSetGet.
    IGrIdReferenceTextures(deviceId, count, ids, material->m_shader->GetTextureMask(shaderLevel), depth);
}

// ---------------------------------------------------------------------------
// Driver callbacks

namespace {

CIGrShader* ShaderOfId(uint32_t shaderId) {
    // All shader kinds share one id space, which is why the callbacks ask IsBinary before they
    // treat the result as precompiled.
    return static_cast<CIGrShader*>(IGrIdGetObject(DDI_ID_MATERIAL, shaderId));
}

} // namespace

bool DdiMaterialGetPassState(uint32_t shaderId, uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                             uint32_t* shaderFlags, bool* isLastPass) {
    CIGrShader* const shader = ShaderOfId(shaderId);
    *shaderFlags = shader->m_flags;
    // The flags are stored before this call, so the caller has them even if the pass is refused. A
    // false return means that stageDefs holds the default pass and not one of the shader's own.
    if (shader->GetPassState(pass, passStates, stageDefs, isLastPass))
        return true;
    IGrMaterialWriteDefaultPass(&passStates[pass], stageDefs);
    return false;
}

const uint8_t* DdiMaterialGetBinaryShader(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                          uint32_t* texTransformCount, const uint32_t** texTransforms,
                                          uint32_t* chunkBytes) {
    CIGrShader* const ptr = ShaderOfId(shaderId);
    CIGrShader* const shader = ptr;
    ASSERT(shader->IsBinary());
    CIGrShaderBinary* const binary = static_cast<CIGrShaderBinary*>(shader);
    *shaderFlags = binary->m_flags;
    *texTransformCount = binary->m_texTransform.Count();
    *texTransforms = binary->m_texTransform.Data();
    *chunkBytes = 0;
    // All outputs are filled before the data is looked at. A null return therefore still leaves
    // the flags and the transform list usable, with a chunk size of 0.
    CIGrShaderData* const data = binary->m_shaderData;
    if (!data->Complete() || !data->HasData())
        return nullptr;
    // The result points into the shader data and is not a copy. It is good only as long as the
    // shader keeps that data.
    return IGrMaterialFindChunk(data->m_data, data->m_bytes, chunkId, chunkBytes);
}

bool DdiMaterialIsBinary(uint32_t shaderId) {
    return ShaderOfId(shaderId)->IsBinary();
}

// ---------------------------------------------------------------------------
// Programs

// The names of a program's constants, shared by equal lists.
class CIGrConstantNames : public CRefObject {
public:
    // Copies the strings, so the caller's array is needed only during the call. The destructor
    // frees each copy.
    CIGrConstantNames(uint32_t count, const char* const names[]) {
        for (uint32_t i = 0; i < count; ++i)
            m_names.Add(StrDupA(names[i]));
    }
    ~CIGrConstantNames() override {
        for (char* const name : m_names)
            MemFree(name);
    }
    bool Equals(uint32_t count, const char* const names[]) const {
        // The count is compared first, so the loop cannot run past either list. Order matters: the
        // same names in another order are a different list.
        if (count != m_names.Count())
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (StrCmpA(m_names[i], names[i]))
                return false;
        }
        return true;
    }

    TArray<char*> m_names;
    TIGrInternLink<CIGrConstantNames> m_intern;
};

namespace {

TInternTable<CIGrConstantNames>* s_constantNames;
TInternTable<CIGrProgram>* s_programs;

CIGrConstantNames* MakeConstantNames(uint32_t count, const char* const names[]) {
    if (!s_constantNames)
        s_constantNames = new TInternTable<CIGrConstantNames>;
    CKeyHash key;
    // The count and the characters only choose the place in the table; Equals compares name by
    // name and has the last word.
    key.Word(count);
    for (uint32_t i = 0; i < count; ++i)
        key.Bytes(names[i], StrBytesA(names[i]));
    CIGrConstantNames* const list = new CIGrConstantNames(count, names);
    CIGrConstantNames* const found =
        Intern(*s_constantNames, list, list->m_intern, key.Get(),
               [&](const CIGrConstantNames& other) { return other.Equals(count, names); });
    CIGrConstantNames* const result = found ? found : list;
    if (found)
        delete list;
    result->IncRef();
    return result;
}

void ReleaseConstantNames(CIGrConstantNames* names) {
    // Accepts null, as a program created without constants has no list.
    if (names && names->DecRef() == 1)
        delete names;
}

void GetProgramData(uint32_t type, uint32_t programId, uint32_t* bytes, const void** data,
                    uint32_t* constantCount, const char* const** constantNames) {
    // The type must match the one the program was registered under. All returned pointers belong
    // to the program and its name list, and a program without constants gives a count of 0 and a
    // null list.
    const CIGrProgram* const program = static_cast<CIGrProgram*>(IGrIdGetObject(type, programId));
    *bytes = program->m_tokens.Count();
    *data = program->m_tokens.Data();
    *constantCount = program->m_names ? program->m_names->m_names.Count() : 0;
    *constantNames = program->m_names ? program->m_names->m_names.Data() : nullptr;
}

} // namespace

CIGrProgram::CIGrProgram(uint32_t type, uint32_t bytes, const void* data) {
    m_tokens.Assign((const uint8_t*)data, bytes);
    // Holds the DDI id type, not the API kind, so it can be compared with the type that
    // GrMaterialProgramCreate worked out.
    m_kind = type;
}

CIGrProgram::~CIGrProgram() {
    ReleaseConstantNames(m_names);
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t bytes, const void* data,
                                           uint32_t constantCount, const char* const constants[]) {
    const uint32_t size = bytes;
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    // Any kind other than GR_PROGRAM_PIXEL is taken as a vertex program.
    const uint32_t type = kind == GR_PROGRAM_PIXEL ? DDI_ID_PIXEL_PROGRAM : DDI_ID_VERTEX_PROGRAM;
    if (!s_programs)
        s_programs = new TInternTable<CIGrProgram>;
    CKeyHash key;
    // The type is part of the key, so a pixel and a vertex program with the same bytes remain two
    // objects, each registered under its own type.
    key.Word(type);
    key.Bytes(data, bytes);
    CIGrProgram* const program = new CIGrProgram(type, bytes, data);
    CIGrProgram* const found =
        Intern(*s_programs, program, program->m_intern, key.Get(), [&](const CIGrProgram& other) {
            return other.m_kind == type && other.m_tokens.Count() == bytes &&
                   !memcmp(other.m_tokens.Data(), data, bytes);
        });
    CIGrProgram* result = found;
    if (found) {
        delete program;
    } else {
        if (constantCount)
            program->m_names = MakeConstantNames(constantCount, constants);
        // Only a new program is registered, and after its names are attached, so a driver that
        // asks by id finds it complete.
        program->Register(type);
        result = program;
    }
    ASSERT(PropIsInteractive());
    // No reference is added on either path, unlike in the other functions that intern: the one the
    // handle takes is all a new program has until a shader adds its own.
    return (HGrMaterialProgram)HandleCreate(result, "HGrMaterialProgram", PROGRAM_KEY, nullptr, nullptr);
}

void DdiPixelProgramGetData(uint32_t programId, uint32_t* bytes, const void** data, uint32_t* constantCount,
                            const char* const** constantNames) {
    GetProgramData(DDI_ID_PIXEL_PROGRAM, programId, bytes, data, constantCount, constantNames);
}

void DdiVertexProgramGetData(uint32_t programId, uint32_t* bytes, const void** data, uint32_t* constantCount,
                             const char* const** constantNames) {
    GetProgramData(DDI_ID_VERTEX_PROGRAM, programId, bytes, data, constantCount, constantNames);
}
