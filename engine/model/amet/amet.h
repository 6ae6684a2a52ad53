// Texture effects: the effects table ('AMET') that says, for the key of an
// instance's effect set, which stages every layered material gets and which
// replacement file, textures and constants every binary material gets.
//
// The table comes from the archive, so it is trusted for nothing: the whole
// file is checked once when it loads (every self-relative offset, count,
// string end, index and the order of the keys), and a table that fails any
// check is refused whole with one log line. After that the lookups read it
// in place without checks of their own.
//
// The file, little-endian, offsets signed and measured from their own field:
//   header (0x4C bytes)
//     0x00 u32 magic "AMET"           0x04 u32 version 1
//     0x08 u32 a position below the file size
//     0x0C u32 flags: bit 0 textures and material keys are archive file ids,
//              else paths relative to the art root
//     0x10 u32 E keys                 0x14 s32 -> E u32 keys, ascending
//     0x1C s32 -> E s32, each -> the key's stage record
//     0x20 u32 M material keys        0x24 s32 -> M u32 material keys
//              (file ids ascending, or s32 -> lower-case UTF-16 paths,
//              ascending without regard to case)
//     0x28 s32 -> E s32, each -> the key's M material entries
//     0x30 s32 -> s32 entries, each -> an 8-bit constant name
//     0x34 u32 texture count          0x38 s32 -> texture references
//     0x3C u32 colour count           0x40 s32 -> ARGB colours
//     0x48 s32 -> values of four f32
//   stage record (0x1C bytes): u32 flags (bit 0 no fade materials, bit 1
//     projection transform), u32 stage count S, then s32 -> S words each of
//     operations, texture types (0 colour, 1 texture, 2 none), texture
//     indices, stage flags and texture slots (-3 and up)
//   material entry (32 bytes): the replacement file (a file id, 0 none, or
//     s32 -> a UTF-16 path, empty none), u32 T, s32 -> T texture types (1 a
//     table texture, 2 the model's own), s32 -> T indices, u32 P, s32 -> P
//     constant name indices, s32 -> P parameter types (3 a shader constant,
//     4 an animated constant of the material), s32 -> P values
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrTexture); // engine/gr/grtexture.h

constexpr uint32_t AMET_MAGIC = 0x54454D41;
constexpr uint32_t AMET_VERSION = 1;
constexpr uint32_t AMET_HEADER_BYTES = 0x4C;
constexpr uint32_t AMET_STAGE_RECORD_BYTES = 0x1C;
constexpr uint32_t AMET_MATERIAL_ENTRY_BYTES = 32;
constexpr uint32_t AMET_FLAG_FILE_IDS = 0x1;
constexpr uint32_t AMET_STAGE_FLAG_NO_FADE_MTLS = 0x1;
constexpr uint32_t AMET_STAGE_FLAG_TEX_PROJECTION = 0x2;

// The texture types of a stage and of a material entry.
enum : uint32_t {
    AMET_TEX_COLOR = 0,
    AMET_TEX_TEXTURE = 1,
    AMET_TEX_NONE = 2,
    AMET_TEX_MODEL = 2,
};

// The parameter types of a material entry.
enum : uint32_t {
    AMET_PARAM_CONSTANT = 3,
    AMET_PARAM_ANIMATED = 4,
};

// A material takes 16 stages at most, the effect's among them.
constexpr uint32_t AMET_MAX_STAGES = 16;
// Art-root paths and the paths joined to it, terminator included.
constexpr uint32_t AMET_PATH_CHARS = 260;

// The archive file id of the program's own effects table.
constexpr uint32_t AMET_FILE_ID = 0x325AF;

struct ModelEffectTable {
    TArray<uint8_t> data;             // the whole file; the lookups read it in place
    const uint8_t* header = nullptr;  // start of data once the file passed the checks
    TArray<HGrTexture> textures;      // one per texture reference
    TArray<HGrTexture> colorTextures; // one 4 x 4 solid texture per colour

    // Closes the textures and empties the table. It must run while the
    // graphics layer lives: the program clears both tables at quit, since
    // at exit the graphics layer's own state may be gone before a static
    // table's.
    void Clear();
};

// Table A, loaded from the archive, serves every geometry but loose files,
// which use table B, a development path the program never loads.
ModelEffectTable* ModelEffectTableGet(bool looseFile);

// Clears both tables (fileId 0 and no path leave them empty), then loads table A from the archive file fileId
// (not 0) and table B from devPath (not null).
void ModelEffectsSetFiles(uint32_t fileId, const char16_t devPath[]);
// Loads an empty table from the file; a file that cannot be read or is
// refused leaves it empty with the log line.
void ModelEffectsInitialize(ModelEffectTable* table, const char16_t fileName[]);
// Appends the file's bytes to data and accepts the header: more than 12
// bytes, the magic, the version and the position at 0x08 below the size.
// header is null unless the result is 1.
int AmetReadFile(const char16_t fileName[], TArray<uint8_t>* data, const uint8_t** header);
// Checks the whole layout and converts the stage records in place; false,
// with the bytes as they came, when anything is out of bounds or unknown.
bool AmetCheckTable(uint8_t* data, uint32_t bytes);
// Whether table holds a loaded effects table.
bool AmetIsLoaded(const ModelEffectTable* table);
// The folder that relative table paths start from, with a final separator:
// the variable "ArtRoot" or the folder "art" in the base folder.
const char16_t* ModelEffectsGetArtRoot();

// The keys and material keys of a loaded table, in their ascending order.
uint32_t AmetGetKeyCount(const ModelEffectTable* table);
uint32_t AmetGetKey(const ModelEffectTable* table, uint32_t index);
// Whether textures and material keys are archive file ids, not paths.
bool AmetUsesFileIds(const ModelEffectTable* table);
uint32_t AmetGetMaterialCount(const ModelEffectTable* table);
// A material key of a table of file ids.
uint32_t AmetGetMaterialId(const ModelEffectTable* table, uint32_t index);
// A material key of a table of paths.
void AmetGetMaterialPath(const ModelEffectTable* table, uint32_t index, char16_t dst[AMET_PATH_CHARS]);

// The result flags of a key's stages.
constexpr uint32_t AMET_RESULT_NO_FADE_MTLS = 0x1000;  // MODEL_FLAG_NO_FADE_MTLS
constexpr uint32_t AMET_RESULT_TEX_PROJECTION = 0x800; // MODEL_FLAG_TEX_PROJECTION

// Appends the stages of key to a material's arrays while it has fewer than
// 16; each array holds 16 entries. 0 for an empty table or a missing key.
int ModelEffectFindStages(const ModelEffectTable* table, uint32_t key, uint32_t* count, HGrTexture textures[],
                          uint32_t ops[], uint32_t flags[], int32_t slots[], uint32_t transforms[],
                          uint32_t texTransformBase, uint32_t* resultFlags, const uint8_t** record);

// A key's material entry for a binary material, read in place.
struct AmetMaterialEntry {
    const uint8_t* entry = nullptr; // 32 bytes
    char16_t replacement[AMET_PATH_CHARS] = {};
};
// The entry of the material file fileId under key in a table of file ids;
// false, logged, when the key or an entry for the file is missing.
bool ModelEffectFindMaterialById(const ModelEffectTable* table, uint32_t key, uint32_t materialFileId,
                                 AmetMaterialEntry* found);
// The same in a table of paths for the material file materialPath, a full
// path; geometryFile names the model in the log.
bool ModelEffectFindMaterialByPath(const ModelEffectTable* table, uint32_t key, const char16_t materialPath[],
                                   const char16_t geometryFile[], AmetMaterialEntry* found);

// An entry's arrays, read in place.
uint32_t AmetEntryTextureCount(const AmetMaterialEntry& entry);
void AmetEntryGetTexture(const AmetMaterialEntry& entry, uint32_t index, uint32_t* type, uint32_t* value);
uint32_t AmetEntryParamCount(const AmetMaterialEntry& entry);
// The parameter's constant name, type and value word; for type 3 also its
// four values.
void AmetEntryGetParam(const ModelEffectTable* table, const AmetMaterialEntry& entry, uint32_t index,
                       const char** name, uint32_t* type, uint32_t* value, float values[4]);
