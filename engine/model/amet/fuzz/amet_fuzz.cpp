// Effects tables as arbitrary bytes: a refused table is left as it came; an
// accepted one answers every lookup of its keys and materials from inside
// its bytes, with the sanitizers watching each read.
#include "engine/model/amet/amet.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads a table of no keys once, which sets the art root that path tables'
// lookups make their keys from.
void SetArtRootOnce() {
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    std::string empty(0x4C, '\0');
    const uint8_t head[16] = {'A', 'M', 'E', 'T', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(empty.data(), head, sizeof(head));
    ModelEffectTable table;
    ModelEffectsInitialize(&table, TestMakeFile("art-root.amet", empty).c_str());
    ASSERT(AmetIsLoaded(&table));
}

void Lookups(ModelEffectTable* table) {
    const uint32_t keys = AmetGetKeyCount(table);
    const uint32_t materials = AmetGetMaterialCount(table);
    // A key beyond the last, and the lookups of every key otherwise.
    for (uint32_t index = 0; index <= keys && index < 64; ++index) {
        const uint32_t key = index < keys ? AmetGetKey(table, index) : 0xFFFFFFFF;
        uint32_t count = index % 17; // materials that already hold stages, up to full
        HGrTexture textures[AMET_MAX_STAGES];
        uint32_t ops[AMET_MAX_STAGES];
        uint32_t flags[AMET_MAX_STAGES];
        int32_t slots[AMET_MAX_STAGES];
        uint32_t transforms[AMET_MAX_STAGES];
        uint32_t resultFlags = 0;
        const uint8_t* record = nullptr;
        const int found = ModelEffectFindStages(table, key, &count, textures, ops, flags, slots, transforms,
                                                1, &resultFlags, &record);
        // Every key of the table finds its record; the one beyond may be a key too.
        ASSERT(found || index == keys);
        ASSERT(count <= AMET_MAX_STAGES);
        for (uint32_t material = 0; material < materials && material < 16; ++material) {
            AmetMaterialEntry entry;
            bool hit;
            if (AmetUsesFileIds(table)) {
                hit = ModelEffectFindMaterialById(table, key, AmetGetMaterialId(table, material), &entry);
            } else {
                char16_t path[2 * AMET_PATH_CHARS];
                StrCopy(path, ModelEffectsGetArtRoot(), AMET_PATH_CHARS);
                AmetGetMaterialPath(table, material, path + StrLen(path));
                hit = ModelEffectFindMaterialByPath(table, key, path, u"fuzz.mdl", &entry);
            }
            if (!hit)
                continue;
            for (uint32_t texture = 0; texture < AmetEntryTextureCount(entry) && texture < 16; ++texture) {
                uint32_t type = 0;
                uint32_t value = 0;
                AmetEntryGetTexture(entry, texture, &type, &value);
            }
            for (uint32_t param = 0; param < AmetEntryParamCount(entry) && param < 16; ++param) {
                const char* name = nullptr;
                uint32_t type = 0;
                uint32_t value = 0;
                float values[4];
                AmetEntryGetParam(table, entry, param, &name, &type, &value, values);
                ASSERT(strlen(name) < table->data.Count());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    SetArtRootOnce();
    ModelEffectTable table;
    if (size)
        table.data.AddRange(data, (uint32_t)size);
    if (!AmetCheckTable(table.data.Data(), table.data.Count())) {
        ASSERT(!size || memcmp(table.data.Data(), data, size) == 0);
        return 0;
    }
    // The textures are the graphics layer's; a null handle stands for each.
    table.header = table.data.Data();
    const uint32_t texCount = ByteLoadLe32(table.header + 0x34);
    const uint32_t colorCount = ByteLoadLe32(table.header + 0x3C);
    for (uint32_t texture = 0; texture < texCount; ++texture)
        table.textures.Add(nullptr);
    for (uint32_t color = 0; color < colorCount; ++color)
        table.colorTextures.Add(nullptr);
    Lookups(&table);
    return 0;
}
