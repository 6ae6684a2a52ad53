// The item name builder over any code, caller flags, item flags, type and
// base name: no assertion may fail, no table may be read outside its
// bounds, and every text it gives is a well-formed coded string.
#include "game/item/itemname.h"

#include "engine/text/text.h"
#include "tests/support/testfuzzinput.h"
#include "tests/support/testprop.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Most words carry a modifier the builder knows, with any value bits and
// at times the bits that end a group or mark a word to ignore.
uint32_t IWord(CTestFuzzInput& in) {
    const uint8_t pick = in.Byte();
    const uint32_t bits = in.Word();
    if (pick < 16)
        return bits; // any word, terminators and beyond included
    uint32_t modifier;
    if (pick < 48)
        modifier = pick % 24;
    else if (pick < 64)
        modifier = pick & 1 ? 7 : 595; // attribute words
    else
        modifier = 512 + pick % 140;
    return modifier << 20 | (bits & 0xC00FFFFF);
}

void ICheck(const char16_t* text, const char* what) {
    if (text && !TextValidateCoded(text)) {
        fprintf(stderr, "itemname fuzz: the %s is no coded string\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CTestPropScope scope;
    CTestFuzzInput in(data, size);
    static CItemNameBuilder s_builder;
    while (!in.AtEnd()) {
        // A coded base name, or any characters.
        std::vector<char16_t> base;
        const uint8_t baseKind = in.Byte();
        if (baseKind & 1) {
            const char16_t* const coded = TextEncode(in.Word() % (TEXTSTRS + 1));
            for (const char16_t* c = coded; *c; ++c)
                base.push_back(*c);
        } else {
            for (uint32_t i = baseKind % 8; i > 0; --i)
                base.push_back((char16_t)(in.Byte() | in.Byte() << 8));
        }
        base.push_back(0);
        const uint32_t quantity = in.Byte() & 0x80 ? in.Word() & 0xFFFF : in.Byte();
        const uint32_t type = in.Byte() % 50;
        const uint32_t rank = in.Byte() % 24;
        const uint32_t callerFlags = (in.Byte() | in.Byte() << 8) & 0x7FF;
        const uint32_t itemFlags = in.Word();
        const uint32_t unitValue = in.Word();
        const uint32_t offeredPrice = in.Word();
        std::vector<uint32_t> code(in.Byte() % 65);
        for (uint32_t& word : code)
            word = IWord(in);
        const char16_t* name = nullptr;
        const char16_t* singular = nullptr;
        const char16_t* description = nullptr;
        s_builder.Build(base.data(), quantity, type, rank, callerFlags, itemFlags, unitValue, offeredPrice,
                        (uint32_t)code.size(), code.data(), &name, &singular, &description);
        ICheck(name, "name");
        ICheck(singular, "singular name");
        ICheck(description, "description");
        if (!name || !singular) {
            fprintf(stderr, "itemname fuzz: no name\n");
            abort();
        }
        TextReleaseTempBuffers();
    }
    return 0;
}
