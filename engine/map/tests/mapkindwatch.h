// Watches the container's kinds on the calling thread: every create, load,
// destroy and bloat is written down as "<what> <kind name>", and a kind can
// be made to fail its load or its bloat. The real handlers still run.
#pragma once

#include "engine/map/mapdataint.h"

#include <string>
#include <vector>

class CMapKindWatch {
public:
    CMapKindWatch();
    ~CMapKindWatch();
    CMapKindWatch(const CMapKindWatch&) = delete;
    CMapKindWatch& operator=(const CMapKindWatch&) = delete;

    void FailLoad(uint32_t kind) { m_failLoad[kind] = true; }
    // The failing bloat writes a byte first, as a converter cut short would.
    void FailBloat(uint32_t kind) { m_failBloat[kind] = true; }

    // The events since the last call; loads also give the block's size and
    // the dependency names ("load Water 0 a.dat,b.dat").
    std::vector<std::string> TakeEvents();

    // The events of one kind of call only ("destroy").
    static std::vector<std::string> Only(const std::vector<std::string>& events, const std::string& what);

    static std::string KindName(uint32_t kind);

    // For the handlers.
    static CMapKindWatch* Current();
    void Add(std::string event) { m_events.push_back(std::move(event)); }
    bool LoadFails(uint32_t kind) const { return m_failLoad[kind]; }
    bool BloatFails(uint32_t kind) const { return m_failBloat[kind]; }
    const MapKindInfo& Original(uint32_t kind) const { return m_original[kind]; }

private:
    MapKindInfo m_original[MAP_KINDS];
    MapKindInfo m_rows[MAP_KINDS];
    bool m_failLoad[MAP_KINDS] = {};
    bool m_failBloat[MAP_KINDS] = {};
    std::vector<std::string> m_events;
};
