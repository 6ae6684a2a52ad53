/*
 * Turns shader assembly text into tokens and back through the shader assembler, copying between
 * its arrays and standard containers.
 */
#include "tests/support/testshader.h"

#include "engine/gr/dx9/asm/dxasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

std::vector<uint32_t> TestShaderAssemble(const std::string& text) {
    TArray<uint32_t> tokens;
    DxAsmError error{};
    if (!DxAsmAssemble(text.c_str(), &tokens, &error)) {
        ADD_FAILURE() << "shader text refused at line " << error.line << ": " << error.message << "\n"
                      << text;
        return {};
    }
    return std::vector<uint32_t>(tokens.begin(), tokens.end());
}

bool TestShaderDisassemble(const std::vector<uint32_t>& tokens, std::string* text) {
    // An empty stream still allocates one element, but the disassembler is then given a null
    // pointer and a count of 0.
    const std::unique_ptr<uint32_t[]> copy(new uint32_t[tokens.size() ? tokens.size() : 1]);
    std::copy(tokens.begin(), tokens.end(), copy.get());
    TArray<char> out;
    const bool ok = DxAsmDisassemble(tokens.empty() ? nullptr : copy.get(), (uint32_t)tokens.size(), &out);
    *text = out.Count() ? out.Data() : "";
    return ok;
}
