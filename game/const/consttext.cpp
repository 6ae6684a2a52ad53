// The text tables: string-file ids, enciphered strings and the chapters'
// texts.

#include "game/const/consttext.h"

#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

namespace {

#include "game/const/constdata_chapter.inc"

// Maps language slots to archive files and path strings, marks the enciphered string ids in a bit
// array, and looks up the chapters' texts. ConstTextHasFiles decides which slots have files,
// ConstTextGetFileId turns that into a number or 0, and GetFileIdTable turns the numbers into
// paths once, on the first request. The bit array is complete at compile time.
static_assert(arrsize(s_chapterName) == CHAPTERS);
static_assert(arrsize(s_chapterText2) == CHAPTERS);
static_assert(arrsize(s_chapterText3) == CHAPTERS);

constexpr unsigned LAST_SLOT_WITHOUT_FILES = 16;
constexpr unsigned FIRST_SLOT_WITHOUT_FILES = 11;
// Rounds up so that a partly used last byte is counted: 100298 ids need 12538 bytes.
constexpr uint32_t STRING_BYTES = (CONST_TEXT_STRING_COUNT + 7) / 8;

// With more files than the stride, one slot's last files would share ids with the next slot's
// first.
static_assert(CONST_TEXT_FILES_PER_LANGUAGE <= CONST_TEXT_FILE_ID_STRIDE);
static_assert((uint64_t)CONST_TEXT_FILES_PER_LANGUAGE * CONST_TEXT_STRINGS_PER_FILE >=
              CONST_TEXT_STRING_COUNT);
static_assert(CONST_TEXT_KEY_CHECK_ID < CONST_TEXT_STRING_COUNT);

struct FileIdTable {
    char16_t paths[CONST_TEXT_LANGUAGE_SLOTS][CONST_TEXT_FILES_PER_LANGUAGE][FILE_ID_PATH_CHARS];
    const char16_t* pointers[CONST_TEXT_LANGUAGE_SLOTS][CONST_TEXT_FILES_PER_LANGUAGE];
};

// Built on first use; the paths are made by the file layer, which owns
// their encoding.
const FileIdTable& GetFileIdTable() {
    static const FileIdTable* const table = [] {
        // Static storage starts zeroed, so a slot without files keeps empty paths.
        static FileIdTable built = {};
        for (unsigned slot = 0; slot < CONST_TEXT_LANGUAGE_SLOTS; ++slot) {
            for (unsigned file = 0; file < CONST_TEXT_FILES_PER_LANGUAGE; ++file) {
                if (const uint32_t fileId = ConstTextGetFileId(slot, file))
                    FileMakeIdPath(built.paths[slot][file], FILE_ID_PATH_CHARS, fileId);
                // Set for fileless slots too, so readers find an empty string there and not a null
                // pointer.
                built.pointers[slot][file] = built.paths[slot][file];
            }
        }
        return &built;
    }();
    return *table;
}

constexpr uint8_t MakeStringBits(uint32_t byte) {
    // Id 100297 falls in byte 12537 as bit 1, so that byte is 2 and the others are 0.
    return byte == CONST_TEXT_KEY_CHECK_ID / 8 ? (uint8_t)(1u << CONST_TEXT_KEY_CHECK_ID % 8) : 0;
}

struct StringBits {
    uint8_t bytes[STRING_BYTES];
};

constexpr StringBits BuildStringBits() {
    StringBits bits = {};
    for (uint32_t byte = 0; byte < STRING_BYTES; ++byte)
        bits.bytes[byte] = MakeStringBits(byte);
    return bits;
}

constexpr StringBits s_stringBits = BuildStringBits();

} // namespace

bool ConstTextHasFiles(unsigned slot) {
    ASSERT(slot < CONST_TEXT_LANGUAGE_SLOTS);
    return slot < FIRST_SLOT_WITHOUT_FILES || slot > LAST_SLOT_WITHOUT_FILES;
}

uint32_t ConstTextGetFileId(unsigned slot, unsigned file) {
    ASSERT(slot < CONST_TEXT_LANGUAGE_SLOTS);
    ASSERT(file < CONST_TEXT_FILES_PER_LANGUAGE);
    if (!ConstTextHasFiles(slot))
        return 0;
    // Slot 1, file 2 gives 0x740000 + 128 + 2 = 0x740082.
    return CONST_TEXT_FILE_ID_BASE + slot * CONST_TEXT_FILE_ID_STRIDE + file;
}

const char16_t* const* ConstTextGetFileIds(unsigned slot) {
    ASSERT(slot < CONST_TEXT_LANGUAGE_SLOTS);
    return GetFileIdTable().pointers[slot];
}

const uint8_t* ConstTextGetStringData() {
    return s_stringBits.bytes;
}

uint32_t ConstChapterGetName(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterName[chapter];
}

uint32_t ConstChapterGetText2(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText2[chapter];
}

uint32_t ConstChapterGetText3(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return s_chapterText3[chapter];
}
