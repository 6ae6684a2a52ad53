// The effects table: its load, the checks that make it safe to read in
// place, and the lookups of the material construction.
//
// Rules that keep reading the table safe, stated once:
// - Nothing of the file is read before the checks but the header's words.
// - The checks visit every array any lookup reads, through the runtime
//   library's reader; a lookup then reads only what the checks visited.
// - The stage conversion runs between two passes of the checks: its arrays
//   may overlap what the checks read, and what it changed is checked again.
// - A failure anywhere refuses the whole table: a table half read would give
//   some keys their effect and others none without a word in the log.
#include "engine/model/amet/amet.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlmaterial.h"

#include <cstdlib>
#include <cstring>

namespace {

// Header fields.
constexpr uint64_t AMET_CHECKED_POSITION = 0x08;
constexpr uint64_t AMET_FLAGS = 0x0C;
constexpr uint64_t AMET_KEY_COUNT = 0x10;
// Positions count in bytes from the start of the table. A field that leads to an array holds a
// signed 32-bit offset counted from the field itself, not from the table start: 0x40 stored at
// 0x14 leads to 0x54.
constexpr uint64_t AMET_KEYS = 0x14;
constexpr uint64_t AMET_STAGE_RECORDS = 0x1C;
constexpr uint64_t AMET_MATERIAL_COUNT = 0x20;
constexpr uint64_t AMET_MATERIAL_KEYS = 0x24;
constexpr uint64_t AMET_MATERIAL_ENTRIES = 0x28;
// The header has no count for the constant names, nor for the values at AMET_VALUES. Their use is
// therefore checked index by index, where a material parameter names one.
constexpr uint64_t AMET_CONSTANT_NAMES = 0x30;
constexpr uint64_t AMET_TEXTURE_COUNT = 0x34;
constexpr uint64_t AMET_TEXTURES = 0x38;
constexpr uint64_t AMET_COLOR_COUNT = 0x3C;
constexpr uint64_t AMET_COLORS = 0x40;
constexpr uint64_t AMET_VALUES = 0x48;

// Stage record and material entry fields.
constexpr uint64_t AMET_STAGE_FLAGS = 0x00;
constexpr uint64_t AMET_STAGE_COUNT = 0x04;
// The five offsets from here on lead to parallel arrays of AMET_STAGE_COUNT words; word n of each
// describes stage n.
constexpr uint64_t AMET_STAGE_OPS = 0x08;
constexpr uint64_t AMET_STAGE_TYPES = 0x0C;
constexpr uint64_t AMET_STAGE_INDICES = 0x10;
constexpr uint64_t AMET_STAGE_STAGE_FLAGS = 0x14;
constexpr uint64_t AMET_STAGE_SLOTS = 0x18;
// Holds a file id or the offset of a relative path, depending on AMET_FLAG_FILE_IDS in the header.
// Id 0 and the empty path both mean that there is no replacement.
constexpr uint64_t AMET_ENTRY_FILE = 0x00;
constexpr uint64_t AMET_ENTRY_TEXTURE_COUNT = 0x04;
constexpr uint64_t AMET_ENTRY_TEXTURE_TYPES = 0x08;
constexpr uint64_t AMET_ENTRY_TEXTURE_INDICES = 0x0C;
constexpr uint64_t AMET_ENTRY_PARAM_COUNT = 0x10;
constexpr uint64_t AMET_ENTRY_PARAM_NAMES = 0x14;
constexpr uint64_t AMET_ENTRY_PARAM_TYPES = 0x18;
constexpr uint64_t AMET_ENTRY_PARAM_VALUES = 0x1C;
constexpr uint64_t AMET_VALUE_BYTES = 16;

// Slots are compared as signed words, so -3 passes and -4 refuses the table.
constexpr int32_t AMET_SLOT_MIN = -3;
// Arrays may be shared between keys, so a small file can ask for a great
// many visits; a table asking more than any real one could is refused
// rather than stall the start.
constexpr uint64_t AMET_CHECK_BUDGET = 1u << 24;

// Filled from a file id, while s_tableB is filled from a path given by name. ModelEffectTableGet
// chooses between them, and ModelEffectsSetFiles clears both before it loads either.
ModelEffectTable s_tableA;
ModelEffectTable s_tableB;
// Ends in a backslash once set, so a relative name can be appended directly. IAmetSetArtRoot
// writes it as its last step; when that fails, the earlier value stays.
char16_t s_artRoot[AMET_PATH_CHARS];

// The table being checked.
struct AmetCheck {
    const uint8_t* data;
    uint64_t size;
    // Counts up from zero towards AMET_CHECK_BUDGET, and is shared by the checks of one pass.
    uint64_t budget;
    bool fileIds;
    // Taken from the header before the checks start, because stages and material entries hold
    // their indices against these two counts.
    uint32_t texCount;
    uint32_t colorCount;
};

// Does no range check of its own. The position must lie in the header or in a span that
// IAmetTarget or IAmetArray has already accepted.
uint32_t IAmetWord(const AmetCheck& check, uint64_t at) {
    return ByteLoadLe32(check.data + at);
}

// The position the self-relative offset at field leads to when field and
// bytes there lie inside the table; -1 otherwise.
int64_t IAmetTarget(const AmetCheck& check, uint64_t field, uint64_t bytes) {
    CByteReader reader(check.data, (size_t)check.size);
    if (!reader.Seek(field))
        return -1;
    // The offset is signed and may lead backwards: 0xFFFFFFF0 stored at 0x100 gives 0xF0. The sum
    // is made in 64 bits so that a negative target shows up as such instead of wrapping into a
    // large position.
    const int64_t target = (int64_t)field + (int32_t)reader.ReadLe32();
    // With bytes at 0 this proves the target alone; the caller then has to test what it reads from
    // there.
    if (reader.Failed() || target < 0 || !reader.Seek((uint64_t)target) || !reader.ReadSpan(bytes))
        return -1;
    return target;
}

// An array of count words at the offset field, or -1. An empty array is
// never read, so its offset may be anything.
int64_t IAmetArray(AmetCheck* check, uint64_t field, uint64_t count) {
    // The 0 returned here is no position. Callers test for a negative result and then loop count
    // times, so they do not read through it.
    if (!count)
        return 0;
    // Charged before the array is looked at. The sum cannot wrap: at most 2^24 has been accepted
    // so far, and a 32-bit count is added to a 64-bit total.
    check->budget += count;
    if (check->budget > AMET_CHECK_BUDGET)
        return -1;
    return IAmetTarget(*check, field, count * 4);
}

// The length of the terminated UTF-16 string at the offset field, or -1
// when it runs past the table or would not fit a path.
int64_t IAmetPathLength(AmetCheck* check, uint64_t field) {
    // The length is not known yet, so no bytes are asked for; the reader tests each unit in the
    // loop below.
    const int64_t at = IAmetTarget(*check, field, 0);
    if (at < 0)
        return -1;
    CByteReader reader(check->data, (size_t)check->size);
    reader.Seek((uint64_t)at);
    // The terminator must be among the first AMET_PATH_CHARS units, so the longest length accepted
    // is AMET_PATH_CHARS - 1. That is what lets IAmetReadPath copy the string, terminator
    // included, into a buffer of that size.
    for (uint32_t length = 0; length < AMET_PATH_CHARS; ++length) {
        const uint16_t unit = reader.ReadLe16();
        if (reader.Failed())
            return -1;
        if (!unit)
            return length;
    }
    return -1;
}

// Reads the path at the offset field, which the checks have passed.
void IAmetReadPath(const uint8_t* data, uint64_t field, char16_t dst[AMET_PATH_CHARS]) {
    // Has no table size to test against, so the field must have passed IAmetPathLength. The
    // position is found the same way as in IAmetTarget.
    const uint8_t* at = data + field + (int32_t)ByteLoadLe32(data + field);
    for (uint32_t unit = 0; unit < AMET_PATH_CHARS; ++unit) {
        // Built from single bytes, so the string may start at an odd address and reads the same on
        // a machine of either byte order.
        dst[unit] = (char16_t)(at[2 * unit] | at[2 * unit + 1] << 8);
        if (!dst[unit])
            return;
    }
    ASSERTMSG(false, "a checked path is terminated");
}

// Needs texCount and colorCount to be set. There is one record offset per key, in the order of the
// keys, which is why the index found by IAmetFindKey also selects the record.
bool IAmetCheckStages(AmetCheck* check, uint32_t keys) {
    const int64_t records = IAmetArray(check, AMET_STAGE_RECORDS, keys);
    if (records < 0)
        return false;
    for (uint64_t key = 0; key < keys; ++key) {
        const int64_t record = IAmetTarget(*check, (uint64_t)records + key * 4, AMET_STAGE_RECORD_BYTES);
        if (record < 0)
            return false;
        const uint64_t head = (uint64_t)record;
        const uint32_t stages = IAmetWord(*check, head + AMET_STAGE_COUNT);
        const int64_t types = IAmetArray(check, head + AMET_STAGE_TYPES, stages);
        const int64_t indices = IAmetArray(check, head + AMET_STAGE_INDICES, stages);
        const int64_t slots = IAmetArray(check, head + AMET_STAGE_SLOTS, stages);
        // The operations and stage flags need only lie inside the table. Their values are not
        // judged here, so their positions are not kept.
        if (types < 0 || indices < 0 || slots < 0 || IAmetArray(check, head + AMET_STAGE_OPS, stages) < 0 ||
            IAmetArray(check, head + AMET_STAGE_STAGE_FLAGS, stages) < 0)
            return false;
        for (uint64_t stage = 0; stage < stages; ++stage) {
            const uint32_t type = IAmetWord(*check, (uint64_t)types + stage * 4);
            const uint32_t index = IAmetWord(*check, (uint64_t)indices + stage * 4);
            if ((int32_t)IAmetWord(*check, (uint64_t)slots + stage * 4) < AMET_SLOT_MIN)
                return false;
            // The index is held against the count that belongs to its type. For AMET_TEX_NONE it
            // may be anything, since the lookup does not use it.
            if (type == AMET_TEX_COLOR && index >= check->colorCount)
                return false;
            if (type == AMET_TEX_TEXTURE && index >= check->texCount)
                return false;
            if (type > AMET_TEX_NONE)
                return false;
        }
    }
    return true;
}

bool IAmetCheckKeys(AmetCheck* check, uint32_t keys) {
    const int64_t at = IAmetArray(check, AMET_KEYS, keys);
    if (at < 0)
        return false;
    // Strictly ascending: the lower bound of a key must be the key's record.
    for (uint64_t key = 1; key < keys; ++key) {
        if (IAmetWord(*check, (uint64_t)at + key * 4 - 4) >= IAmetWord(*check, (uint64_t)at + key * 4))
            return false;
    }
    return true;
}

bool IAmetCheckTextures(AmetCheck* check) {
    const int64_t at = IAmetArray(check, AMET_TEXTURES, check->texCount);
    // Colors need only fit: any 32-bit word is accepted as a color.
    if (at < 0 || IAmetArray(check, AMET_COLORS, check->colorCount) < 0)
        return false;
    for (uint64_t texture = 0; texture < check->texCount; ++texture) {
        const uint64_t field = (uint64_t)at + texture * 4;
        if (check->fileIds) {
            const uint32_t fileId = IAmetWord(*check, field);
            // Id 0 is refused here although a material entry may hold it: a texture reference has
            // to name a file. The path form follows the same rule, with an empty string (length 0)
            // refused along with a bad one (-1).
            if (!fileId || fileId > FILE_ID_PATH_MAX)
                return false;
        } else if (IAmetPathLength(check, field) <= 0) {
            return false;
        }
    }
    return true;
}

// Proves the order that the binary searches of ModelEffectFindMaterialById and
// ModelEffectFindMaterialByPath depend on. The comparison here must stay the same as the one used
// there, or keys that are present could be missed.
bool IAmetCheckMaterialKeys(AmetCheck* check, uint32_t materials) {
    const int64_t at = IAmetArray(check, AMET_MATERIAL_KEYS, materials);
    if (at < 0)
        return false;
    char16_t previous[AMET_PATH_CHARS];
    char16_t current[AMET_PATH_CHARS];
    for (uint64_t material = 0; material < materials; ++material) {
        const uint64_t field = (uint64_t)at + material * 4;
        if (check->fileIds) {
            // The first key has no predecessor; without the test of material, field - 4 would lie
            // before the array.
            if (material && IAmetWord(*check, field - 4) >= IAmetWord(*check, field))
                return false;
            continue;
        }
        if (IAmetPathLength(check, field) <= 0)
            return false;
        // Must come after the length test above, because the copy has no bound but the size of its
        // buffer.
        IAmetReadPath(check->data, field, current);
        // The search compares without regard to case, then exactly: keys
        // equal without regard to case would hide one another.
        if (material && StrCmpI(previous, current) >= 0)
            return false;
        memcpy(previous, current, sizeof(previous));
    }
    return true;
}

// Whether the constant name entry index leads to a terminated name.
bool IAmetCheckName(AmetCheck* check, uint32_t index) {
    // Proves the name array up to and including this entry: index 2 needs 12 bytes. The index is
    // widened before the 1 is added, so 0xFFFFFFFF does not wrap to an array of no bytes.
    const int64_t names = IAmetTarget(*check, AMET_CONSTANT_NAMES, ((uint64_t)index + 1) * 4);
    if (names < 0)
        return false;
    const int64_t name = IAmetTarget(*check, (uint64_t)names + (uint64_t)index * 4, 1);
    // The search for the terminator stops at the end of the table. At least one byte is there to
    // search, since the target was asked for with a length of 1.
    return name >= 0 && memchr(check->data + name, 0, (size_t)(check->size - (uint64_t)name));
}

// The caller has already proved that the bytes of the entry itself lie inside the table; this
// follows what the entry leads to.
bool IAmetCheckEntry(AmetCheck* check, uint64_t entry) {
    if (check->fileIds) {
        if (IAmetWord(*check, entry + AMET_ENTRY_FILE) > FILE_ID_PATH_MAX)
            return false;
    } else if (IAmetPathLength(check, entry + AMET_ENTRY_FILE) < 0) {
        return false;
    }
    const uint32_t textures = IAmetWord(*check, entry + AMET_ENTRY_TEXTURE_COUNT);
    const int64_t types = IAmetArray(check, entry + AMET_ENTRY_TEXTURE_TYPES, textures);
    const int64_t indices = IAmetArray(check, entry + AMET_ENTRY_TEXTURE_INDICES, textures);
    if (types < 0 || indices < 0)
        return false;
    for (uint64_t texture = 0; texture < textures; ++texture) {
        const uint32_t type = IAmetWord(*check, (uint64_t)types + texture * 4);
        const uint32_t index = IAmetWord(*check, (uint64_t)indices + texture * 4);
        // An entry takes its textures from the table or from the model. A model index does not
        // refer to the table's texture array, so it is not held against texCount.
        if (type != AMET_TEX_TEXTURE && type != AMET_TEX_MODEL)
            return false;
        if (type == AMET_TEX_TEXTURE && index >= check->texCount)
            return false;
    }
    const uint32_t params = IAmetWord(*check, entry + AMET_ENTRY_PARAM_COUNT);
    const int64_t names = IAmetArray(check, entry + AMET_ENTRY_PARAM_NAMES, params);
    const int64_t kinds = IAmetArray(check, entry + AMET_ENTRY_PARAM_TYPES, params);
    const int64_t values = IAmetArray(check, entry + AMET_ENTRY_PARAM_VALUES, params);
    if (names < 0 || kinds < 0 || values < 0)
        return false;
    for (uint64_t param = 0; param < params; ++param) {
        const uint32_t kind = IAmetWord(*check, (uint64_t)kinds + param * 4);
        const uint32_t value = IAmetWord(*check, (uint64_t)values + param * 4);
        if (!IAmetCheckName(check, IAmetWord(*check, (uint64_t)names + param * 4)))
            return false;
        // A constant's value is the index of a 16-byte group of four floats: value 3 needs 64
        // bytes from the start of the values. For an animated parameter the value is passed on to
        // the caller and not judged here.
        if (kind == AMET_PARAM_CONSTANT) {
            if (IAmetTarget(*check, AMET_VALUES, ((uint64_t)value + 1) * AMET_VALUE_BYTES) < 0)
                return false;
        } else if (kind != AMET_PARAM_ANIMATED) {
            return false;
        }
    }
    return true;
}

bool IAmetCheckMaterials(AmetCheck* check, uint32_t keys) {
    const uint32_t materials = IAmetWord(*check, AMET_MATERIAL_COUNT);
    // Without keys no lookup gets as far as the material arrays, so they may hold anything.
    // AmetGetMaterialCount keeps to this by reporting no materials for a table without keys.
    if (!materials || !keys)
        return true;
    if (!IAmetCheckMaterialKeys(check, materials))
        return false;
    const int64_t arrays = IAmetArray(check, AMET_MATERIAL_ENTRIES, keys);
    if (arrays < 0)
        return false;
    for (uint64_t key = 0; key < keys; ++key) {
        const int64_t entries =
            IAmetTarget(*check, (uint64_t)arrays + key * 4, (uint64_t)materials * AMET_MATERIAL_ENTRY_BYTES);
        // Keys may share one entry array, so the file's size does not limit the work. With 4096
        // keys and 4096 materials the entries alone use up 2^24, and the arrays charged before
        // them push the total over the limit.
        check->budget += materials;
        if (entries < 0 || check->budget > AMET_CHECK_BUDGET)
            return false;
        for (uint64_t material = 0; material < materials; ++material) {
            if (!IAmetCheckEntry(check, (uint64_t)entries + material * AMET_MATERIAL_ENTRY_BYTES))
                return false;
        }
    }
    return true;
}

bool IAmetCheck(const uint8_t* data, uint64_t size) {
    // Must come first: the words read below lie in the header, and none of them has been through a
    // reader.
    if (size < AMET_HEADER_BYTES)
        return false;
    // Zeroes the budget, so both passes made by AmetCheckTable have the full amount.
    AmetCheck check = {};
    check.data = data;
    check.size = size;
    check.fileIds = (ByteLoadLe32(data + AMET_FLAGS) & AMET_FLAG_FILE_IDS) != 0;
    check.texCount = ByteLoadLe32(data + AMET_TEXTURE_COUNT);
    check.colorCount = ByteLoadLe32(data + AMET_COLOR_COUNT);
    const uint32_t keys = ByteLoadLe32(data + AMET_KEY_COUNT);
    // Stops at the first refusal. The counts read above are still unproven at this point; each is
    // proved when the array it belongs to is found to fit.
    return IAmetCheckKeys(&check, keys) && IAmetCheckTextures(&check) && IAmetCheckStages(&check, keys) &&
           IAmetCheckMaterials(&check, keys);
}

// The bytes a checked self-relative offset at p leads to.
const uint8_t* IAmetAt(const uint8_t* p) {
    // Has no bounds to test. Nested calls follow an array of offsets: the inner one reaches the
    // array, the outer one reaches what the chosen element leads to.
    return p + (int32_t)ByteLoadLe32(p);
}

const uint8_t* IAmetHeader(const ModelEffectTable* table) {
    return table->header;
}

// The index of key among the table's keys, or -1.
int64_t IAmetFindKey(const uint8_t* header, uint32_t key) {
    const uint32_t keys = ByteLoadLe32(header + AMET_KEY_COUNT);
    if (!keys)
        return -1;
    const uint8_t* words = IAmetAt(header + AMET_KEYS);
    // A lower bound search over [low, high). With keys 3, 7, 12 and key 7 it probes index 1, which
    // is not below 7, then index 0, which is, and ends at low = 1. Key 13 ends at low = 3, the
    // count, so that case must be tested before the word is read.
    uint32_t low = 0;
    uint32_t high = keys;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ByteLoadLe32(words + (size_t)middle * 4) < key)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == keys || ByteLoadLe32(words + (size_t)low * 4) != key)
        return -1;
    return low;
}

// The key's index selects an entry array, and the material's index an entry within it. Both must
// come from searches in this same table.
const uint8_t* IAmetEntry(const uint8_t* header, int64_t key, uint32_t material) {
    const uint8_t* arrays = IAmetAt(header + AMET_MATERIAL_ENTRIES);
    return IAmetAt(arrays + (size_t)key * 4) + (size_t)material * AMET_MATERIAL_ENTRY_BYTES;
}

void IAmetSetArtRoot() {
    char16_t root[AMET_PATH_CHARS];
    root[0] = 0;
    const char* const variable = getenv("ArtRoot");
    if (variable && *variable) {
        // The length is counted in UTF-8 bytes, which is never less than the number of UTF-16
        // units they become. The test can therefore refuse a name that would just fit, but it does
        // not let one through that is too long. The -1 keeps room for the closing backslash.
        if (StrLenA(variable) >= AMET_PATH_CHARS - 1 || !StrFromUtf8(root, variable, AMET_PATH_CHARS - 1)) {
            LogPrintA(1, "ArtRoot does not fit a path of %u characters; the art folder is used",
                      AMET_PATH_CHARS);
            root[0] = 0;
        }
    }
    if (!root[0]) {
        char16_t base[AMET_PATH_CHARS];
        // The 5 stands for a backslash, the three letters of the folder and the closing backslash;
        // the comparison leaves one more place for the terminator.
        if (!OsGetBaseDir(AMET_PATH_CHARS, base) || StrLen(base) + 5 >= AMET_PATH_CHARS) {
            LogPrintA(1, "The base folder does not fit a path; relative effect files cannot be found");
            return;
        }
        StrCopy(root, base, AMET_PATH_CHARS);
        const unsigned length = StrLen(root);
        if (length && root[length - 1] != u'\\' && root[length - 1] != u'/')
            StrAppend(root, u"\\", AMET_PATH_CHARS);
        StrAppend(root, u"art", AMET_PATH_CHARS);
    }
    // The path layer's own form, so that material paths made relative to it
    // compare folder by folder.
    char16_t full[AMET_PATH_CHARS];
    // One character less than the buffer holds, so that the backslash below can still be appended.
    if (!PathFromString(full, root, AMET_PATH_CHARS - 1)) {
        LogPrintA(1, "The art root '%S' is no usable path", root);
        return;
    }
    const unsigned length = StrLen(full);
    if (full[length - 1] != u'\\')
        StrAppend(full, u"\\", AMET_PATH_CHARS);
    StrCopy(s_artRoot, full, AMET_PATH_CHARS);
}

// Makes the table's textures; false when a path joined to the art root
// does not fit.
bool IAmetMakeTextures(ModelEffectTable* table) {
    const uint8_t* header = table->header;
    const bool fileIds = (ByteLoadLe32(header + AMET_FLAGS) & AMET_FLAG_FILE_IDS) != 0;
    const uint32_t texCount = ByteLoadLe32(header + AMET_TEXTURE_COUNT);
    // The offset of an empty array is not checked, so it is followed only when there is a count.
    // The color array below is treated the same way.
    const uint8_t* references = texCount ? IAmetAt(header + AMET_TEXTURES) : nullptr;
    for (uint32_t texture = 0; texture < texCount; ++texture) {
        char16_t name[AMET_PATH_CHARS];
        const uint8_t* field = references + (size_t)texture * 4;
        if (fileIds) {
            FileMakeIdPath(name, AMET_PATH_CHARS, ByteLoadLe32(field));
        } else {
            char16_t relative[AMET_PATH_CHARS];
            IAmetReadPath(header, (uint64_t)(field - header), relative);
            // The joined length may be at most AMET_PATH_CHARS - 1, which leaves the last place to
            // the terminator.
            if (StrLen(s_artRoot) + StrLen(relative) >= AMET_PATH_CHARS) {
                LogPrintA(2, "effect texture '%S' does not fit below the art root", relative);
                return false;
            }
            StrCopy(name, s_artRoot, AMET_PATH_CHARS);
            StrAppend(name, relative, AMET_PATH_CHARS);
        }
        // Exactly one element is added per reference, in file order, so a stage's index can be
        // used on this array directly. Skipping one would shift the textures after it.
        table->textures.Add(GrTextureCreateFromFile(name, 0));
    }
    const uint32_t colorCount = ByteLoadLe32(header + AMET_COLOR_COUNT);
    const uint8_t* colors = colorCount ? IAmetAt(header + AMET_COLORS) : nullptr;
    for (uint32_t color = 0; color < colorCount; ++color) {
        // Loaded into a local first, because the word in the table need not be aligned and is
        // stored little-endian.
        const uint32_t argb = ByteLoadLe32(colors + (size_t)color * 4);
        table->colorTextures.Add(GrBuildColorTexture(&argb));
    }
    return true;
}

void IAmetLogFailure(const char16_t fileName[]) {
    // The returned name belongs to the caller and has to be freed.
    char16_t* const name = GrNameFromFile(fileName);
    LogPrintA(2, "ModelEffectsInitialize() failed on file '%S'", name);
    MemFree(name);
}

} // namespace

void ModelEffectTable::Clear() {
    // The handles must be closed before the arrays that hold them are emptied. Afterwards the
    // table is in the state ModelEffectsInitialize demands on entry, so this serves both for
    // unloading and for undoing a failed load.
    for (HGrTexture texture : textures)
        HandleCloseSafe((HHandle)texture);
    for (HGrTexture texture : colorTextures)
        HandleCloseSafe((HHandle)texture);
    textures.SetAllocCount(0, 0);
    colorTextures.SetAllocCount(0, 0);
    // Points into data, so it must not outlive it; a null header is also how the lookups see that
    // nothing is loaded.
    header = nullptr;
    data.SetAllocCount(0, 0);
}

ModelEffectTable* ModelEffectTableGet(bool looseFile) {
    return looseFile ? &s_tableB : &s_tableA;
}

bool AmetIsLoaded(const ModelEffectTable* table) {
    ASSERT(table);
    return table->header != nullptr;
}

const char16_t* ModelEffectsGetArtRoot() {
    return s_artRoot;
}

uint32_t AmetGetKeyCount(const ModelEffectTable* table) {
    ASSERTMSG(table, "effectTable");
    return table->header ? ByteLoadLe32(table->header + AMET_KEY_COUNT) : 0;
}

uint32_t AmetGetKey(const ModelEffectTable* table, uint32_t index) {
    // Covers an unloaded table too, since its key count is 0 and no index is below that.
    ASSERT(index < AmetGetKeyCount(table));
    return ByteLoadLe32(IAmetAt(table->header + AMET_KEYS) + (size_t)index * 4);
}

bool AmetUsesFileIds(const ModelEffectTable* table) {
    ASSERTMSG(table && table->header, "effectTable");
    return (ByteLoadLe32(table->header + AMET_FLAGS) & AMET_FLAG_FILE_IDS) != 0;
}

uint32_t AmetGetMaterialCount(const ModelEffectTable* table) {
    ASSERTMSG(table, "effectTable");
    // Material keys were checked only where a key can reach them.
    if (!AmetGetKeyCount(table))
        return 0;
    return ByteLoadLe32(table->header + AMET_MATERIAL_COUNT);
}

uint32_t AmetGetMaterialId(const ModelEffectTable* table, uint32_t index) {
    ASSERT(index < AmetGetMaterialCount(table));
    ASSERT(ByteLoadLe32(table->header + AMET_FLAGS) & AMET_FLAG_FILE_IDS);
    return ByteLoadLe32(IAmetAt(table->header + AMET_MATERIAL_KEYS) + (size_t)index * 4);
}

void AmetGetMaterialPath(const ModelEffectTable* table, uint32_t index, char16_t dst[AMET_PATH_CHARS]) {
    ASSERT(index < AmetGetMaterialCount(table) && dst);
    ASSERT(!(ByteLoadLe32(table->header + AMET_FLAGS) & AMET_FLAG_FILE_IDS));
    const uint8_t* const field = IAmetAt(table->header + AMET_MATERIAL_KEYS) + (size_t)index * 4;
    IAmetReadPath(table->header, (uint64_t)(field - table->header), dst);
}

int AmetReadFile(const char16_t fileName[], TArray<uint8_t>* data, const uint8_t** header) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(data, "dataBuffer");
    ASSERTMSG(header, "data");
    *header = nullptr;
    HFile file = FileOpen(fileName, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, nullptr);
    if (!file)
        return 0;
    uint32_t bytes = 0;
    const void* content = FileLock(file, &bytes);
    // The copy outlives the lock and can be written to, which the stage conversion needs. The
    // bytes are appended, so data must come in empty for the header to be at its start.
    if (content && bytes)
        data->AddRange((const uint8_t*)content, bytes);
    FileUnlock(file, content);
    FileClose(file);
    const uint32_t size = data->Count();
    // The words at 0, 4 and 8 are read below, which takes 12 bytes; the full header size is left
    // to IAmetCheck.
    if (size <= 12)
        return 0;
    // The header given back points into data and stays good only while that array is neither
    // resized nor emptied.
    const uint8_t* const start = data->Data();
    if (ByteLoadLe32(start) != AMET_MAGIC || ByteLoadLe32(start + 4) != AMET_VERSION ||
        ByteLoadLe32(start + AMET_CHECKED_POSITION) >= size)
        return 0;
    *header = start;
    return 1;
}

bool AmetCheckTable(uint8_t* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    if (!IAmetCheck(data, bytes))
        return false;
    // The second pass would see a refused conversion's bytes unchanged; it
    // is there for what an accepted one changed.
    TArray<uint8_t> original;
    // Taken before the conversion, which works in place, so that a table refused by the second
    // pass can be handed back as it came.
    original.AddRange(data, bytes);
    if (!MdlConvertEffectStages(data, bytes))
        return false;
    if (IAmetCheck(data, bytes))
        return true;
    memcpy(data, original.Data(), bytes);
    return false;
}

void ModelEffectsInitialize(ModelEffectTable* table, const char16_t fileName[]) {
    ASSERTMSG(table, "effectTable");
    // An occupied table must be cleared first: its texture handles would otherwise stay in the
    // arrays, and the new file's bytes would be appended to the old ones.
    ASSERT(!table->header && !table->data.Count() && !table->textures.Count() &&
           !table->colorTextures.Count());
    const uint8_t* header = nullptr;
    // The conversion changes the bytes in place without moving them, so the header found by
    // AmetReadFile still holds after the check.
    if (!AmetReadFile(fileName, &table->data, &header) ||
        !AmetCheckTable(table->data.Data(), table->data.Count())) {
        IAmetLogFailure(fileName);
        // Needed even when reading failed, because a file with a wrong magic or version has
        // already been copied into data.
        table->Clear();
        return;
    }
    // Set only once the checks have passed, because a header that is not null opens the table to
    // the lookups. The texture step below reads it, and the art root has to be known by then as
    // well.
    table->header = header;
    IAmetSetArtRoot();
    if (!IAmetMakeTextures(table)) {
        IAmetLogFailure(fileName);
        table->Clear();
    }
}

void ModelEffectsSetFiles(uint32_t fileId, const char16_t devPath[]) {
    // Clearing ends the life of the records, entries and parameter names that earlier lookups
    // returned, since those point into the table's bytes. With file id 0 and no path, both tables
    // simply stay empty.
    s_tableA.Clear();
    s_tableB.Clear();
    if (fileId) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
        ModelEffectsInitialize(&s_tableA, path);
    }
    if (devPath)
        ModelEffectsInitialize(&s_tableB, devPath);
}

// Appends to the caller's arrays starting at *count, so the stages of several calls can follow one
// another. When the key is not found it returns 0 and leaves the outputs as they were.
int ModelEffectFindStages(const ModelEffectTable* table, uint32_t key, uint32_t* count, HGrTexture textures[],
                          uint32_t ops[], uint32_t flags[], int32_t slots[], uint32_t transforms[],
                          uint32_t texTransformBase, uint32_t* resultFlags, const uint8_t** record) {
    ASSERTMSG(table, "effectTable");
    ASSERT(count && textures && ops && flags && slots && transforms && resultFlags && record);
    const uint8_t* const header = IAmetHeader(table);
    if (!header)
        return 0;
    const int64_t index = IAmetFindKey(header, key);
    if (index < 0)
        return 0;
    const uint8_t* const head = IAmetAt(IAmetAt(header + AMET_STAGE_RECORDS) + (size_t)index * 4);
    const uint32_t recordFlags = ByteLoadLe32(head + AMET_STAGE_FLAGS);
    const uint32_t stages = ByteLoadLe32(head + AMET_STAGE_COUNT);
    if (stages) {
        const uint8_t* const stageOps = IAmetAt(head + AMET_STAGE_OPS);
        const uint8_t* const types = IAmetAt(head + AMET_STAGE_TYPES);
        const uint8_t* const indices = IAmetAt(head + AMET_STAGE_INDICES);
        const uint8_t* const stageFlags = IAmetAt(head + AMET_STAGE_STAGE_FLAGS);
        const uint8_t* const stageSlots = IAmetAt(head + AMET_STAGE_SLOTS);
        // Stops without a message when the arrays are full: with *count at AMET_MAX_STAGES - 1, a
        // record of three stages adds only its first. The call still returns 1 and still reports
        // the flags of the record.
        for (uint32_t stage = 0; stage < stages && *count < AMET_MAX_STAGES; ++stage) {
            const uint32_t texIndex = ByteLoadLe32(indices + (size_t)stage * 4);
            HGrTexture texture = nullptr;
            switch (ByteLoadLe32(types + (size_t)stage * 4)) {
            case AMET_TEX_COLOR:
                ASSERTMSG(texIndex < table->colorTextures.Count(),
                          "effect->texIndex[layerIndex]<effectData->colorCount");
                texture = table->colorTextures[texIndex];
                break;
            case AMET_TEX_TEXTURE:
                ASSERTMSG(texIndex < table->textures.Count(),
                          "effect->texIndex[layerIndex]<effectData->texCount");
                texture = table->textures[texIndex];
                break;
            case AMET_TEX_NONE:
                // A stage without a texture still takes its place in the arrays, with a null
                // handle.
                break;
            default:
                FATAL("No valid case for switch variable 'effect->texType'");
            }
            const uint32_t at = (*count)++;
            textures[at] = texture;
            ops[at] = ByteLoadLe32(stageOps + (size_t)stage * 4);
            flags[at] = ByteLoadLe32(stageFlags + (size_t)stage * 4);
            slots[at] = (int32_t)ByteLoadLe32(stageSlots + (size_t)stage * 4);
            // The projection flag belongs to the whole record, so its stages get either the same
            // transform or 0.
            transforms[at] = (recordFlags & AMET_STAGE_FLAG_TEX_PROJECTION) ? texTransformBase : 0;
        }
    }
    // Flags are added to what the caller passed in, not assigned, so earlier calls keep theirs;
    // the caller has to start from a known value.
    if (recordFlags & AMET_STAGE_FLAG_NO_FADE_MTLS)
        *resultFlags |= AMET_RESULT_NO_FADE_MTLS;
    if (recordFlags & AMET_STAGE_FLAG_TEX_PROJECTION)
        *resultFlags |= AMET_RESULT_TEX_PROJECTION;
    *record = head;
    return 1;
}

bool ModelEffectFindMaterialById(const ModelEffectTable* table, uint32_t key, uint32_t materialFileId,
                                 AmetMaterialEntry* found) {
    ASSERTMSG(table, "effectTable");
    ASSERT(found);
    *found = AmetMaterialEntry();
    const uint8_t* const header = IAmetHeader(table);
    const int64_t index = header ? IAmetFindKey(header, key) : -1;
    // An unloaded table and an unknown key end the same way here, with found already reset.
    if (index < 0) {
        LogPrintA(2, "no effect found for 0x%x", key);
        return false;
    }
    ASSERT(ByteLoadLe32(header + AMET_FLAGS) & AMET_FLAG_FILE_IDS);
    const uint32_t materials = ByteLoadLe32(header + AMET_MATERIAL_COUNT);
    const uint8_t* const ids = materials ? IAmetAt(header + AMET_MATERIAL_KEYS) : nullptr;
    uint32_t low = 0;
    uint32_t high = materials;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ByteLoadLe32(ids + (size_t)middle * 4) < materialFileId)
            low = middle + 1;
        else
            high = middle;
    }
    // The search can end on a neighbouring id or past the last one, so the position is tested
    // first and then the id must be equal.
    const uint8_t* const entry = (low < materials && ByteLoadLe32(ids + (size_t)low * 4) == materialFileId)
                                     ? IAmetEntry(header, index, low)
                                     : nullptr;
    // File id 0 in the entry counts as no entry at all, so success always comes with a replacement
    // path.
    if (!entry || !ByteLoadLe32(entry + AMET_ENTRY_FILE)) {
        LogPrintA(1, "binary material 0x%x lacks effect entry for for 0x%x", materialFileId, key);
        return false;
    }
    found->entry = entry;
    FileMakeIdPath(found->replacement, AMET_PATH_CHARS, ByteLoadLe32(entry + AMET_ENTRY_FILE));
    return true;
}

bool ModelEffectFindMaterialByPath(const ModelEffectTable* table, uint32_t key, const char16_t materialPath[],
                                   const char16_t geometryFile[], AmetMaterialEntry* found) {
    ASSERTMSG(table, "effectTable");
    ASSERT(materialPath && geometryFile && found);
    *found = AmetMaterialEntry();
    const uint8_t* const header = IAmetHeader(table);
    const int64_t index = header ? IAmetFindKey(header, key) : -1;
    if (index < 0) {
        LogPrintA(2, "no effect found for 0x%x", key);
        return false;
    }
    ASSERT(!(ByteLoadLe32(header + AMET_FLAGS) & AMET_FLAG_FILE_IDS));
    char16_t relative[AMET_PATH_CHARS];
    // The length test protects the step over the first two characters below.
    if (!PathMakeRelative(relative, PATH_FOUND_FOLDER, s_artRoot, 0, materialPath, AMET_PATH_CHARS) ||
        StrLen(relative) < 2) {
        char16_t* const name = GrNameFromFile(geometryFile);
        LogPrintA(1, "unable to create effect key for model %S", name);
        MemFree(name);
        return false;
    }
    // A path below the art root starts with the current-folder step.
    char16_t materialKey[AMET_PATH_CHARS];
    // For example, with the art root d:\art\, the material d:\art\Obj\Box.mat becomes
    // .\Obj\Box.mat and then the key obj\box.mat.
    StrCopyLower(materialKey, relative + 2, AMET_PATH_CHARS);
    const uint32_t materials = ByteLoadLe32(header + AMET_MATERIAL_COUNT);
    const uint8_t* const keys = materials ? IAmetAt(header + AMET_MATERIAL_KEYS) : nullptr;
    uint32_t low = 0;
    uint32_t high = materials;
    char16_t candidate[AMET_PATH_CHARS];
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        IAmetReadPath(header, (uint64_t)(keys + (size_t)middle * 4 - header), candidate);
        if (StrCmpI(candidate, materialKey) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    const uint8_t* entry = nullptr;
    if (low < materials) {
        // Read again because candidate holds the last key probed, which need not be the one at
        // low.
        IAmetReadPath(header, (uint64_t)(keys + (size_t)low * 4 - header), candidate);
        // The exact comparison is against a lower-case key, so a table key with capitals is not
        // matched even though the search lands on it.
        if (!StrCmp(candidate, materialKey))
            entry = IAmetEntry(header, index, low);
    }
    if (entry)
        IAmetReadPath(header, (uint64_t)(entry + AMET_ENTRY_FILE - header), found->replacement);
    if (!entry || !found->replacement[0]) {
        LogPrintA(1, "binary material '%S' lacks effect entry for 0x%x", materialKey, key);
        *found = AmetMaterialEntry();
        return false;
    }
    found->entry = entry;
    return true;
}

uint32_t AmetEntryTextureCount(const AmetMaterialEntry& entry) {
    ASSERT(entry.entry);
    return ByteLoadLe32(entry.entry + AMET_ENTRY_TEXTURE_COUNT);
}

// The type tells how to read the value: for AMET_TEX_TEXTURE it is an index into the table's
// textures, otherwise it refers to the model.
void AmetEntryGetTexture(const AmetMaterialEntry& entry, uint32_t index, uint32_t* type, uint32_t* value) {
    ASSERT(index < AmetEntryTextureCount(entry) && type && value);
    *type = ByteLoadLe32(IAmetAt(entry.entry + AMET_ENTRY_TEXTURE_TYPES) + (size_t)index * 4);
    *value = ByteLoadLe32(IAmetAt(entry.entry + AMET_ENTRY_TEXTURE_INDICES) + (size_t)index * 4);
}

uint32_t AmetEntryParamCount(const AmetMaterialEntry& entry) {
    ASSERT(entry.entry);
    return ByteLoadLe32(entry.entry + AMET_ENTRY_PARAM_COUNT);
}

// The table must be the one the entry was found in, because the entry holds only indices into its
// names and values. The name returned points into the table's bytes: it is not to be freed and
// ends with the table.
void AmetEntryGetParam(const ModelEffectTable* table, const AmetMaterialEntry& entry, uint32_t index,
                       const char** name, uint32_t* type, uint32_t* value, float values[4]) {
    ASSERTMSG(table && table->header, "effectTable");
    ASSERT(index < AmetEntryParamCount(entry) && name && type && value && values);
    const uint32_t nameIndex =
        ByteLoadLe32(IAmetAt(entry.entry + AMET_ENTRY_PARAM_NAMES) + (size_t)index * 4);
    *name = (const char*)IAmetAt(IAmetAt(table->header + AMET_CONSTANT_NAMES) + (size_t)nameIndex * 4);
    *type = ByteLoadLe32(IAmetAt(entry.entry + AMET_ENTRY_PARAM_TYPES) + (size_t)index * 4);
    *value = ByteLoadLe32(IAmetAt(entry.entry + AMET_ENTRY_PARAM_VALUES) + (size_t)index * 4);
    // Cleared first, so an animated parameter returns four zeros instead of leaving the caller's
    // array unset.
    for (uint32_t component = 0; component < 4; ++component)
        values[component] = 0;
    if (*type != AMET_PARAM_CONSTANT)
        return;
    // The index counts whole groups: value 2 starts 32 bytes into the values.
    const uint8_t* const at = IAmetAt(table->header + AMET_VALUES) + (size_t)*value * AMET_VALUE_BYTES;
    for (uint32_t component = 0; component < 4; ++component)
        values[component] = ByteLoadLeF32(at + component * 4);
}
