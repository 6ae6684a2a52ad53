// Effects tables ('AMET') laid out byte by byte as the format gives them,
// for the tests of the table's reader and of what builds on its lookups: a
// table of file ids with stages and binary-material entries, and a table of
// paths below the art root.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace amettest {

// A table under construction: words and self-relative offsets put at the
// positions the format gives them.
struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t size) : b(size, 0) {}
    void U32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(value >> (8 * i));
    }
    void Off(size_t field, int64_t target) { U32(field, uint32_t(int32_t(target - int64_t(field)))); }
    void Text(size_t at, const char* text) { memcpy(b.data() + at, text, strlen(text) + 1); }
    void Wide(size_t at, const char16_t* text) {
        for (size_t i = 0; i == 0 || text[i - 1]; ++i) {
            b[at + 2 * i] = uint8_t(text[i]);
            b[at + 2 * i + 1] = uint8_t(text[i] >> 8);
        }
    }
    std::string Str() const { return std::string(b.begin(), b.end()); }
};

inline void Header(Bytes* t, uint32_t flags) {
    t->U32(0x00, 0x54454D41); // "AMET"
    t->U32(0x04, 1);
    t->U32(0x08, uint32_t(t->b.size() - 1));
    t->U32(0x0C, flags);
}

// Two keys, 3 and 0x0709, over file ids: key 3 has two stages (a colour and
// a texture) with both record flags, key 0x0709 none; two binary materials,
// 0x100 and 0x200.
constexpr uint32_t MTL_WITH_ENTRY = 0x100;
constexpr uint32_t MTL_WITHOUT_ENTRY = 0x200;
constexpr size_t FILE_ID_BYTES = 0x1A4;
// Positions the refusal cases change.
enum : size_t {
    KEYS = 0x4C,
    RECORDS = 0x54,
    RECORD0 = 0x5C,
    STAGE_OPS = 0x78,
    STAGE_TYPES = 0x80,
    STAGE_INDICES = 0x88,
    STAGE_FLAGS = 0x90,
    STAGE_SLOTS = 0x98,
    RECORD1 = 0xA0,
    TEXTURES = 0xBC,
    COLORS = 0xC0,
    MATERIAL_KEYS = 0xC4,
    ENTRY_ARRAYS = 0xCC,
    ENTRIES0 = 0xD4,
    ENTRIES1 = 0x114,
    ENTRY_DATA = 0x154,
    NAMES = 0x17C,
    NAME_TEXT = 0x184,
    VALUES = 0x194,
};

inline Bytes FileIdTable() {
    Bytes t(FILE_ID_BYTES);
    Header(&t, 1);
    t.U32(0x10, 2);
    t.Off(0x14, KEYS);
    t.Off(0x1C, RECORDS);
    t.U32(0x20, 2);
    t.Off(0x24, MATERIAL_KEYS);
    t.Off(0x28, ENTRY_ARRAYS);
    t.Off(0x30, NAMES);
    t.U32(0x34, 1);
    t.Off(0x38, TEXTURES);
    t.U32(0x3C, 1);
    t.Off(0x40, COLORS);
    t.Off(0x48, VALUES);

    t.U32(KEYS, 3);
    t.U32(KEYS + 4, 0x0709);
    t.Off(RECORDS, RECORD0);
    t.Off(RECORDS + 4, RECORD1);
    t.U32(RECORD0, 3); // no fade materials, projection
    t.U32(RECORD0 + 4, 2);
    t.Off(RECORD0 + 0x08, STAGE_OPS);
    t.Off(RECORD0 + 0x0C, STAGE_TYPES);
    t.Off(RECORD0 + 0x10, STAGE_INDICES);
    t.Off(RECORD0 + 0x14, STAGE_FLAGS);
    t.Off(RECORD0 + 0x18, STAGE_SLOTS);
    t.U32(STAGE_OPS, 1);
    t.U32(STAGE_OPS + 4, 12);
    t.U32(STAGE_TYPES, 0);
    t.U32(STAGE_TYPES + 4, 1);
    t.U32(STAGE_FLAGS, 0x1);
    t.U32(STAGE_FLAGS + 4, 0x10);
    t.U32(STAGE_SLOTS, uint32_t(-1));
    t.U32(STAGE_SLOTS + 4, 0);
    // Key 0x0709: its flags word only; the empty arrays' offsets are never
    // followed.
    t.U32(RECORD1, 1);

    t.U32(TEXTURES, 0x4321);
    t.U32(COLORS, 0xFF00FF00);
    t.U32(MATERIAL_KEYS, MTL_WITH_ENTRY);
    t.U32(MATERIAL_KEYS + 4, MTL_WITHOUT_ENTRY);
    t.Off(ENTRY_ARRAYS, ENTRIES0);
    t.Off(ENTRY_ARRAYS + 4, ENTRIES1);
    // Key 3, material 0x100: file 0x555, table texture 0, constant
    // "glowColor" of value 0.
    t.U32(ENTRIES0, 0x555);
    t.U32(ENTRIES0 + 0x04, 1);
    t.Off(ENTRIES0 + 0x08, ENTRY_DATA);     // [1]
    t.Off(ENTRIES0 + 0x0C, ENTRY_DATA + 4); // [0]
    t.U32(ENTRIES0 + 0x10, 1);
    t.Off(ENTRIES0 + 0x14, ENTRY_DATA + 8);  // [0]
    t.Off(ENTRIES0 + 0x18, ENTRY_DATA + 12); // [3]
    t.Off(ENTRIES0 + 0x1C, ENTRY_DATA + 16); // [0]
    t.U32(ENTRY_DATA, 1);
    t.U32(ENTRY_DATA + 12, 3);
    // Key 3, material 0x200: no entry (all zero).
    // Key 0x0709, material 0x100: file 0x556, animated constant "pulse" 2.
    t.U32(ENTRIES1, 0x556);
    t.U32(ENTRIES1 + 0x10, 1);
    t.Off(ENTRIES1 + 0x14, ENTRY_DATA + 20); // [1]
    t.Off(ENTRIES1 + 0x18, ENTRY_DATA + 24); // [4]
    t.Off(ENTRIES1 + 0x1C, ENTRY_DATA + 28); // [2]
    t.U32(ENTRY_DATA + 20, 1);
    t.U32(ENTRY_DATA + 24, 4);
    t.U32(ENTRY_DATA + 28, 2);
    // Key 0x0709, material 0x200: file 0x557, the model's own stage 5.
    t.U32(ENTRIES1 + 32, 0x557);
    t.U32(ENTRIES1 + 32 + 0x04, 1);
    t.Off(ENTRIES1 + 32 + 0x08, ENTRY_DATA + 32); // [2]
    t.Off(ENTRIES1 + 32 + 0x0C, ENTRY_DATA + 36); // [5]
    t.U32(ENTRY_DATA + 32, 2);
    t.U32(ENTRY_DATA + 36, 5);

    t.Off(NAMES, NAME_TEXT);
    t.Off(NAMES + 4, NAME_TEXT + 10);
    t.Text(NAME_TEXT, "glowColor");
    t.Text(NAME_TEXT + 10, "pulse");
    const float values[4] = {0.25f, 0.5f, 1.0f, 2.0f};
    memcpy(t.b.data() + VALUES, values, sizeof(values));
    return t;
}

// One key, 5, over paths: no stages; one texture path; two binary
// materials, "fx\a.amat" with the entry "fx\a_glow.amat" and "fx\b.amat"
// with an empty one.
constexpr size_t PATH_TEXTURE_TEXT = 0xD0;
inline Bytes PathTable() {
    Bytes t(0x160);
    Header(&t, 0);
    t.U32(0x10, 1);
    t.Off(0x14, 0x4C);
    t.Off(0x1C, 0x50);
    t.U32(0x20, 2);
    t.Off(0x24, 0x70);
    t.Off(0x28, 0x78);
    t.U32(0x34, 1);
    t.Off(0x38, 0x7C);
    t.U32(0x4C, 5);
    t.Off(0x50, 0x54); // a record of no stages
    t.Off(0x70, 0x100);
    t.Off(0x74, 0x114);
    t.Off(0x78, 0x80); // two entries of 32 bytes
    t.Off(0x7C, PATH_TEXTURE_TEXT);
    t.Off(0x80, 0x128);
    t.Off(0xA0, 0x150); // an empty path
    t.Wide(PATH_TEXTURE_TEXT, u"fx\\spark.dds");
    t.Wide(0x100, u"fx\\a.amat");
    t.Wide(0x114, u"fx\\b.amat");
    t.Wide(0x128, u"fx\\a_glow.amat");
    return t;
}

} // namespace amettest
