// Material internals: the material file reader, the objects behind a
// material (texture set, shader of one of four kinds, precompiled shader
// data and its file), their interning, and what models, the device and the
// driver callbacks use of them.
#pragma once

#include "engine/asset/asset.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexobjint.h"
#include "engine/gr/grtexop.h"

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"

// ---------------------------------------------------------------------------
// Material file: the header "AMAT" + version 4, then chunks (a four-letter
// identifier, a 32-bit payload size, the payload), without alignment.
// ---------------------------------------------------------------------------
// A chunk identifier as the 32-bit little-endian value of its four letters.
constexpr uint32_t IGrMaterialChunkId(const char (&id)[5]) {
    return (uint32_t)(uint8_t)id[0] | (uint32_t)(uint8_t)id[1] << 8 | (uint32_t)(uint8_t)id[2] << 16 |
           (uint32_t)(uint8_t)id[3] << 24;
}

enum : uint32_t {
    AMAT_SIGNATURE = IGrMaterialChunkId("AMAT"),
    AMAT_VERSION = 4,
    AMAT_HEADER_BYTES = 8,
    AMAT_CHUNK_HEAD_BYTES = 8,
    AMAT_CHUNK_HEADER = IGrMaterialChunkId("GRMT"),
    AMAT_CHUNK_LAYERS = IGrMaterialChunkId("GRSN"),
    AMAT_CHUNK_EFFECT = IGrMaterialChunkId("DX9S"),
    AMAT_HEADER_PAYLOAD_BYTES = 24, // "GRMT"
    AMAT_LAYERS_HEAD_BYTES = 24,    // "GRSN": the count and five offsets
    AMAT_MAX_RANGE = 9,             // texArrayRange and texTransformRange stay below
    AMAT_SHADER_LEVELS = 4,
};

// Null when the bytes may be a material file, else why not ("No or
// insufficient data", "Incorrect signature", "Incorrect version").
const char16_t* IGrMaterialCheckFile(const void* data, uint32_t bytes);

// The head of the first chunk of that identifier, or null. A chunk whose
// payload runs past the data's end is never handed out: the walk ends there.
// chunkBytes (may be null) gets the chunk's bytes, head included.
const uint8_t* IGrMaterialFindChunk(const uint8_t data[], uint32_t bytes, uint32_t chunkId,
                                    uint32_t* chunkBytes);

// What "GRMT" says, mapped.
struct IGrMaterialHeader {
    uint32_t texArrayRange = 0;
    uint32_t textureCount = 0;
    uint32_t texTransformRange = 0;
    uint32_t sortOrder = 0;
    uint32_t shaderFlags = 0; // the file's material flags as shader flags
    uint32_t textureTypes = 0;
    uint32_t textureMasks[AMAT_SHADER_LEVELS] = {};
};
// False, logged where the range is the fault, when the material has no
// usable header.
bool IGrMaterialReadHeader(const uint8_t data[], uint32_t bytes, IGrMaterialHeader* header);

// What "GRSN" says, converted: one entry per layer in every array.
struct IGrMaterialLayers {
    uint32_t count = 0;
    TArray<uint32_t> texOp;
    TArray<uint32_t> texFlags;
    TArray<int32_t> texArray;
    TArray<int32_t> texTransform;
    TArray<int32_t> texLayer;
};
// False when there is no "GRSN", it has no layer, or an offset or array
// leaves the chunk.
bool IGrMaterialReadLayers(const uint8_t data[], uint32_t bytes, IGrMaterialLayers* layers);

// The conversions of the file's codes.
uint32_t IGrMaterialConvertSortCode(uint32_t code);
uint32_t IGrMaterialConvertFileFlags(uint32_t fileFlags);
uint32_t IGrMaterialConvertOp(uint32_t code);
uint32_t IGrMaterialConvertTexFlags(uint32_t fileFlags);
int32_t IGrMaterialConvertTexArray(int32_t value);

// ---------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------
// A link into an interning table, pointing back at the object holding it.
template <class T>
struct TIGrInternLink {
    THashLink m_hashLink;
    T* m_owner = nullptr;
};

// The textures of a material, with their driver ids (id type 0).
class CIGrTextureSet : public CIGrIdObject {
public:
    CIGrTextureSet(const TArray<CIGrTexture*>& textures);
    ~CIGrTextureSet() override;

    // Re-reads the ids when a texture took other data since the last read.
    void Refresh();

    bool m_ready = false;
    TArray<CIGrTexture*> m_texture;
    TArray<uint32_t> m_ids;
    uint32_t m_generation = 0;
    uint32_t m_cubeBits = 0;
    TIGrInternLink<CIGrTextureSet> m_intern;

private:
    friend CIGrTextureSet* IGrTextureSetMake(const TArray<CIGrTexture*>& textures);
    using CIGrIdObject::Register;
};

class CIGrShaderData;

// The object the driver draws with (id type 7).
class CIGrShader : public CIGrIdObject {
public:
    ~CIGrShader() override = default;
    // One pass's stage records (the driver's callback slot 23).
    virtual bool GetPassState(uint32_t pass, uint32_t passStates[], DdiStageDef stageDefs[],
                              bool* isLastPass) = 0;
    // Texture-set entries used at a shader detail level.
    virtual uint32_t GetTextureMask(uint32_t level) const { return (void)level, 0xFFFFFFFF; }
    virtual bool IsBinary() const { return false; }

    uint32_t m_flags = 0;
    uint32_t m_keyFlags = 0; // the flags it was interned with
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
    TIGrInternLink<CIGrShader> m_intern;

    // Takes the shader's id (it has been interned) and derives its flags
    // and ranges from its stages.
    void RegisterShader() {
        Register(DDI_ID_MATERIAL);
        OnRegister();
    }

protected:
    virtual void OnRegister() {}
};

// The file a precompiled shader data loads from, and its request of the
// materials' asset loader: pending until its bytes are read (or it proved
// missing, which ends the record).
struct CIGrMaterialFile {
    CIGrMaterialFile(const char16_t name[], CIGrShaderData* data);
    ~CIGrMaterialFile();
    CIGrMaterialFile(const CIGrMaterialFile&) = delete;
    CIGrMaterialFile& operator=(const CIGrMaterialFile&) = delete;

    // Asks for the file and tries it once at once. False when it is missing
    // for good (logged; the data stays empty).
    bool Start();
    bool IsPending() const;
    // Reads the file now, waiting for its read; one not in the archive yet
    // stays pending. False while it does. A missing file ends the record.
    bool Complete();

    char16_t* m_name;
    CIGrShaderData* m_data;
    AssetRequest m_request = ASSET_REQUEST_NONE;
    bool m_starting = false;
    bool m_missing = false;
    THashLink m_hashLink;
};

// The bytes of one material file or data block, shared by its precompiled
// shaders.
class CIGrShaderData : public CRefObject {
public:
    ~CIGrShaderData() override;

    // Loads a pending file now, blocking; an archive file that is not in
    // the archive yet stays pending. False while it does.
    bool Complete();
    bool IsPending() const { return m_file && m_file->IsPending(); }
    bool HasData() const { return m_data != nullptr; }
    void SetData(const void* bytes, uint32_t count);

    uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    CIGrMaterialFile* m_file = nullptr;
    uint32_t m_textureMasks[AMAT_SHADER_LEVELS] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    TIGrInternLink<CIGrShaderData> m_intern; // data from memory, by bytes
};

// The material behind an HGrMaterial.
class CIGrMaterial : public CRefObject {
public:
    CIGrMaterial(CIGrTextureSet* textureSet, uint32_t flags, CIGrShader* shader, uint32_t sortOrder);
    ~CIGrMaterial() override;

    CIGrTextureSet* m_textureSet;
    uint32_t m_flags;
    bool m_resolved;
    CIGrShader* m_shader;
    uint32_t m_sortOrder;
    bool m_valid = true;
    TIGrInternLink<CIGrMaterial> m_intern;
};

// A shader program (id type 8 or 9).
class CIGrConstantNames;
class CIGrProgram : public CIGrIdObject {
public:
    CIGrProgram(uint32_t type, uint32_t bytes, const void* data);
    ~CIGrProgram() override;

    TArray<uint8_t> m_tokens;
    uint32_t m_kind; // DDI_ID_PIXEL_PROGRAM or DDI_ID_VERTEX_PROGRAM
    CIGrConstantNames* m_names = nullptr;
    TIGrInternLink<CIGrProgram> m_intern;

private:
    friend HGrMaterialProgram GrMaterialProgramCreate(uint32_t, uint32_t, const void*, uint32_t,
                                                      const char* const[]);
    using CIGrIdObject::Register;
};

// ---------------------------------------------------------------------------
// Operations of the layer
// ---------------------------------------------------------------------------
// The interned texture set of the textures, with one reference for the caller.
CIGrTextureSet* IGrTextureSetMake(const TArray<CIGrTexture*>& textures);
void IGrTextureSetGet(CIGrTextureSet* set, uint32_t* count, const uint32_t** ids);

// GrMaterialCreate on objects, without the trailing-layer cut and asserts;
// the caller holds one reference.
CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const textures[], const uint32_t texOp[],
                                const uint32_t texFlags[], const int32_t texArray[],
                                const int32_t texTransform[], uint32_t flags, uint32_t sortOrder);
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);
void IGrMaterialRelease(CIGrMaterial* material);
void IGrMaterialGetInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                        uint32_t* textureSetId, uint32_t* flags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material);
bool IGrMaterialIsValid(CIGrMaterial* material);
bool IGrMaterialIsReady(CIGrMaterial* material);
void IGrMaterialReferenceTextures(CIGrMaterial* material, uint32_t deviceId, uint32_t shaderLevel,
                                  float depth);
// The device's end of frame: pending material files are tried without
// blocking.
void IGrMaterialPollFiles();
uint32_t IGrMaterialGetPendingFileCount();

// The shader flags of layered, multi-pass and program shaders, and of
// precompiled ones, from the creation flags.
uint32_t IGrMaterialShaderFlags(uint32_t flags, uint32_t sortOrder);
uint32_t IGrMaterialBinaryShaderFlags(uint32_t flags);
// The fatal checks of a layer's texture flags, and the same as a result.
void IGrMaterialValidateTexFlags(uint32_t flags);
bool IGrMaterialCheckTexFlags(uint32_t flags);

// The default pass: a stage that leaves everything as it is, and a
// terminator that blends nothing in.
void IGrMaterialWriteDefaultPass(uint32_t* passState, DdiStageDef stageDefs[]);
