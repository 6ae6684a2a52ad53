// What the server may ask of the item client, in any order: items described,
// detailed, replaced and freed, inventories and bags made, filled, cut,
// swapped and freed in place, weapon sets, reservations on the agent clock
// and offer lists, all through the checking entry points. A refused step
// must leave the record as it was; after every step no record may point at
// a freed one, and every count and back pointer must agree.
#include "game/item/itemcli.h"
#include "game/item/itemcliseam.h"

#include "tests/support/testitemops.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh record for every input, so that one input's state cannot hide
    // another's fault.
    const CTestPropScope scope;
    CTestFuzzInput input(data, size);
    uint32_t step = 0;
    while (!input.AtEnd()) {
        const uint64_t before = IItemCliGetStateDigest();
        const char* const refusal = TestItemApplyStep(input);
        ++step;
        if (refusal && before != IItemCliGetStateDigest()) {
            fprintf(stderr, "itemcli fuzz: step %u refused (%s) after a change\n", step, refusal);
            abort();
        }
        if (const char* const broken = IItemCliCheckInvariants()) {
            fprintf(stderr, "itemcli fuzz: after step %u: %s\n", step, broken);
            abort();
        }
        CTestWorld::Get().Advance(input.Byte() * 40u);
    }
    ItemCliContextReset();
    if (const char* const broken = IItemCliCheckInvariants()) {
        fprintf(stderr, "itemcli fuzz: after the reset: %s\n", broken);
        abort();
    }
    return 0;
}
