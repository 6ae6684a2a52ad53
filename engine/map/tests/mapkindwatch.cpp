#include "engine/map/tests/mapkindwatch.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

thread_local CMapKindWatch* t_watch;

std::string NamesText(const char16_t* names) {
    std::string text;
    for (const char16_t* name = names; name && *name; ++name) {
        for (; *name; ++name)
            text += (char)*name;
        text += ',';
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

template <uint32_t K>
struct TWatchRow {
    static void Create(const Coord2f& size, uint32_t type, uint32_t stage, MapProgress* progress,
                       MapData* map) {
        CMapKindWatch* const watch = CMapKindWatch::Current();
        watch->Add("create " + CMapKindWatch::KindName(K));
        watch->Original(K).create(size, type, stage, progress, map);
    }
    static bool Load(uint32_t stage, const char16_t filename[], uint32_t type, uint32_t bytes,
                     const void* data, const char16_t* names, MapProgress* progress, MapData* map) {
        CMapKindWatch* const watch = CMapKindWatch::Current();
        std::string event = "load " + CMapKindWatch::KindName(K);
        if (!data || names)
            event += " " + std::to_string(bytes) + " " + NamesText(names);
        watch->Add(event);
        if (watch->LoadFails(K))
            return false;
        const MapLoadFn original = watch->Original(K).load;
        return original(stage, filename, type, bytes, data, names, progress, map);
    }
    static void Destroy(uint32_t stage, MapData* map) {
        CMapKindWatch* const watch = CMapKindWatch::Current();
        watch->Add("destroy " + CMapKindWatch::KindName(K));
        if (watch->Original(K).destroy)
            watch->Original(K).destroy(stage, map);
    }
    static bool Bloat(uint32_t stage, uint32_t type, uint32_t bytes, const void* data, const char16_t* names,
                      MapBloatState* state, MapProgress* progress, TArray<uint8_t>* out) {
        CMapKindWatch* const watch = CMapKindWatch::Current();
        watch->Add("bloat " + CMapKindWatch::KindName(K));
        if (watch->BloatFails(K)) {
            out->Add(0xEE);
            return false;
        }
        const MapBloatFn original = watch->Original(K).bloat;
        return !original || original(stage, type, bytes, data, names, state, progress, out);
    }
};

template <uint32_t K>
MapKindInfo MakeRow(const MapKindInfo& original) {
    MapKindInfo row = original;
    row.create = original.create ? TWatchRow<K>::Create : nullptr;
    row.load = original.load ? TWatchRow<K>::Load : nullptr;
    row.destroy = TWatchRow<K>::Destroy;
    row.bloat = TWatchRow<K>::Bloat;
    return row;
}

template <size_t... K>
void MakeRows(const MapKindInfo* originals, MapKindInfo* rows, std::index_sequence<K...>) {
    ((rows[K] = MakeRow<K>(originals[K])), ...);
}

} // namespace

CMapKindWatch::CMapKindWatch() {
    EXPECT_EQ(nullptr, t_watch);
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind)
        m_original[kind] = IMapKindGet(kind);
    MakeRows(m_original, m_rows, std::make_index_sequence<MAP_KINDS>());
    t_watch = this;
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind)
        IMapKindSetOverride(kind, &m_rows[kind]);
}

CMapKindWatch::~CMapKindWatch() {
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind)
        IMapKindSetOverride(kind, nullptr);
    t_watch = nullptr;
}

std::vector<std::string> CMapKindWatch::TakeEvents() {
    return std::exchange(m_events, {});
}

std::vector<std::string> CMapKindWatch::Only(const std::vector<std::string>& events,
                                             const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& event : events) {
        if (event.compare(0, what.size() + 1, what + " ") == 0)
            out.push_back(event.substr(what.size() + 1));
    }
    return out;
}

std::string CMapKindWatch::KindName(uint32_t kind) {
    std::string name;
    for (const char16_t* c = IMapKindGet(kind).name; *c; ++c)
        name += (char)*c;
    return name;
}

CMapKindWatch* CMapKindWatch::Current() {
    return t_watch;
}
