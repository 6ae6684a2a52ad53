// Small map files from the map writer (tools/mapgen) for the tests, fuzz
// targets and benchmarks of the map readers: a description of a typical
// map with every block the container reads, to change before writing; and
// that map loaded as the current map for the modules that ask it.
#pragma once

#include "tools/mapgen/mapgenmap.h"

#include "base/rtl/file.h"

#include <cstdint>
#include <vector>

class CTestPropScope;

// A 4 x 4-chunk map with starts of all three types, two lights and both
// location lists.
MapGenMap TestMapDescription();

// The description's map file at a stage (stored 1, loaded 2).
std::vector<uint8_t> TestMapFile(uint32_t stage);

// The demo map with the sun's shadows cast over its terrain, shiny ground
// up to shinyHeight units above the datum (down is +z) and one cube map of
// sky over earth at its centre.
MapGenMap TestMapShinyDemo(float shinyHeight);

// A map whose locations fill about bytes, for timing the container on
// files of some size.
MapGenMap TestMapLarge(uint32_t chunks, uint32_t bytes);

// The description's loaded map, stored in a fresh default archive (named
// after prefix) and loaded as the current map of the scope's context while
// the object lives, its graphics and sounds stood in for. The scope's
// context is current again after the constructor and after the destructor.
class CTestLoadedMap {
public:
    CTestLoadedMap(const CTestPropScope& scope, const char* prefix);
    ~CTestLoadedMap();
    CTestLoadedMap(const CTestLoadedMap&) = delete;
    CTestLoadedMap& operator=(const CTestLoadedMap&) = delete;

    bool IsLoaded() const { return m_loaded; }

private:
    const CTestPropScope& m_scope;
    HArchive m_archive = nullptr;
    bool m_loaded = false;
};
