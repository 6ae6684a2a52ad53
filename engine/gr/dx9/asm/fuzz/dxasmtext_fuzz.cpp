// Shader text as the tool reads it from files: the assembler takes any text,
// and every stream it makes disassembles and assembles back to itself.

#include "engine/gr/dx9/asm/dxasm.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size); // terminated after the input
    TArray<uint32_t> tokens;
    DxAsmError error;
    if (!DxAsmAssemble(text.c_str(), &tokens, &error)) {
        ASSERT(!tokens.Count());
        ASSERT(memchr(error.message, 0, sizeof(error.message)));
        return 0;
    }
    TArray<char> disassembly;
    ASSERT(DxAsmDisassemble(tokens.Data(), tokens.Count(), &disassembly));
    TArray<uint32_t> again;
    ASSERT(DxAsmAssemble(disassembly.Data(), &again, &error));
    ASSERT(again.Count() == tokens.Count());
    ASSERT(!memcmp(again.Data(), tokens.Data(), tokens.Bytes()));
    return 0;
}
