// Token streams as material files carry them: the disassembler reads any
// stream within its count, and what it accepts assembles back to a stream
// that disassembles to the same text (comments aside, which text drops).

#include "engine/gr/dx9/asm/dxasm.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string IWithoutComments(const char* text) {
    std::string out;
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const size_t length = end ? (size_t)(end - line + 1) : strlen(line);
        if (strncmp(line, "//", 2))
            out.append(line, length);
        line += length;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized, so that any read past the count is seen.
    std::vector<uint32_t> tokens(size / 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = ByteLoadLe32(data + 4 * i);
    TArray<char> text;
    if (!DxAsmDisassemble(tokens.data(), (uint32_t)tokens.size(), &text))
        return 0;
    TArray<uint32_t> again;
    DxAsmError error;
    if (!DxAsmAssemble(text.Data(), &again, &error))
        fprintf(stderr, "line %u: %s\n%s", error.line, error.message, text.Data());
    ASSERT(again.Count());
    TArray<char> textAgain;
    ASSERT(DxAsmDisassemble(again.Data(), again.Count(), &textAgain));
    ASSERT(IWithoutComments(text.Data()) == textAgain.Data());
    return 0;
}
