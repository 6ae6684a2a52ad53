// Debug display objects: what a device's debug mode puts in place of the
// usual drawing. A mode of 2 to 5 builds flat-coloured replacement
// materials (and modes 2 and 3 force every clear to one colour); mode 1 only
// switches the driver's performance overlay on.
#pragma once

#include "engine/gr/grmaterialint.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

// The draw values a replacement answers with, in the order the lookup
// takes them.
struct IGrDebugValues {
    uint32_t shaderWord; // the shader's driver id
    uint32_t secondWord; // the shader's flags
    uint32_t materialId; // the texture set's driver id
    uint32_t flags;      // the material flags
};

// Reference-counted: the device holds one reference while the mode lasts.
class CIGrDebug : public CRefObject {
public:
    CIGrDebug(uint32_t forceClear, uint32_t entryCount);
    ~CIGrDebug() override;

    // Picks the replacement for a draw's values and writes its values in
    // their place.
    virtual void Lookup(IGrDebugValues* values) const = 0;

    struct Entry {
        CIGrMaterial* m_material = nullptr;
        IGrDebugValues m_values = {};
    };
    uint32_t m_forceClear;
    TArray<Entry> m_entries;
};

// The object of a debug mode (< GR_DEBUGS), null for modes 0 and 1, with one
// reference for the caller. Every mode also queues the driver's overlay
// switch (on for mode 1 only) into the default device's texture queue.
CIGrDebug* IGrDebugCreate(uint32_t mode);
void IGrDebugRelease(CIGrDebug* debug);
// Forces the colour clear with the colour 0x00000080 where the mode asks.
void IGrDebugAdjustClear(const CIGrDebug* debug, uint32_t* clearFlags, uint32_t* color);
