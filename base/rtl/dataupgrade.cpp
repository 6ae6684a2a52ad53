/*
 * Runs a block through a chain of converters, alternating between the caller's array and a local
 * spare, and leaves the result in the caller's array.
 */
#include "base/rtl/dataupgrade.h"

#include "base/os/core/err.h"

#include <utility>

unsigned DataUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                     const DataUpgradeProc converters[], void* context, TArray<uint8_t>* outArray) {
    ASSERT(data || !bytes);
    ASSERT(outArray);
    // Each step writes into the array that the step before did not, so a
    // converter never reads and writes the same storage.
    TArray<uint8_t> spare;
    TArray<uint8_t>* current = nullptr;
    unsigned version = fromVersion;
    const void* stepData = data;
    unsigned stepBytes = bytes;
    for (; version < toVersion; ++version) {
        ASSERT(converters);
        const DataUpgradeProc convert = converters[version];
        if (!convert)
            break;
        // The first step fills outArray, the second spare, the third outArray again.
        TArray<uint8_t>* const target = current == outArray ? &spare : outArray;
        target->Clear();
        // On failure current still names the last good output, and version stays at its number.
        if (!convert(stepBytes, stepData, context, target))
            break;
        current = target;
        stepData = target->Data();
        stepBytes = target->Count();
    }
    // Assign also replaces anything a failed first converter wrote to outArray.
    if (!current)
        outArray->Assign(static_cast<const uint8_t*>(data), bytes);
    else if (current != outArray)
        *outArray = std::move(spare);
    return version;
}
