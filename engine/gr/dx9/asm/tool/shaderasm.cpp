// ks_shaderasm: assembles a Direct3D 9 shader text file into its token stream,
// written as a C++ array (for built-in materials) or as raw little-endian
// bytes; or disassembles a raw stream back into text.
//
//   ks_shaderasm [--cpp[=name] | --binary] [-o output] input.asm
//   ks_shaderasm --disassemble [-o output] input.bin
//
// Without -o the result goes to standard output. Exit code 0 on success, 1
// when the input is refused (the reason on standard error), 2 on a usage or
// file error.

#include "engine/gr/dx9/asm/dxasm.h"

#include "base/rtl/core/bytes.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cpp and Binary both go through Assemble and differ in the final formatting alone; Disassemble
// takes the other branch in main and reads its input as tokens, not text.
enum class Mode { Cpp, Binary, Disassemble };

struct Options {
    Mode mode = Mode::Cpp;
    std::string name = "s_shaderTokens";
    std::string input;
    // Empty means standard output; WriteOutput tests for it.
    std::string output;
};

int Usage() {
    std::cerr << "usage: ks_shaderasm [--cpp[=name] | --binary] [-o output] input.asm\n"
                 "       ks_shaderasm --disassemble [-o output] input.bin\n";
    return 2;
}

// Fills options from left to right, so a later mode option replaces an earlier one: "--binary
// --cpp" ends as Cpp. A second input name is refused, because the input is no longer empty and the
// argument falls through to the last branch.
bool ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--binary") {
            options->mode = Mode::Binary;
        } else if (arg == "--disassemble") {
            options->mode = Mode::Disassemble;
        } else if (arg == "--cpp") {
            // Leaves the name alone, so "--cpp=foo --cpp" still names the array foo. A bare
            // "--cpp=" has exactly 6 characters, fails the size test below and is refused.
            options->mode = Mode::Cpp;
        } else if (arg.rfind("--cpp=", 0) == 0 && arg.size() > 6) {
            options->mode = Mode::Cpp;
            options->name = arg.substr(6);
        } else if (arg == "-o" && i + 1 < argc) {
            // Takes the next argument whatever it looks like, even with a leading dash. An "-o" at
            // the very end has nothing to take and is refused.
            options->output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options->input.empty()) {
            options->input = arg;
        } else {
            return false;
        }
    }
    return !options->input.empty();
}

bool ReadFile(const std::string& path, std::string* data) {
    // Binary mode keeps the bytes as stored; a token stream would not survive line-end
    // translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "ks_shaderasm: cannot read " << path << "\n";
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool WriteOutput(const std::string& path, const std::string& data) {
    if (path.empty()) {
        std::cout.write(data.data(), (std::streamsize)data.size());
        return (bool)std::cout.flush();
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), (std::streamsize)data.size());
    // The flush comes before the test because a small write may sit in the stream's buffer, and a
    // full disk would otherwise show up in the destructor, where nobody sees it.
    if (!file.flush()) {
        std::cerr << "ks_shaderasm: cannot write " << path << "\n";
        return false;
    }
    return true;
}

std::string FormatCpp(const std::string& name, const std::string& source, const TArray<uint32_t>& tokens) {
    std::ostringstream out;
    out << "// Made by ks_shaderasm from " << source << ".\n";
    out << "static const uint32_t " << name << "[" << tokens.Count() << "] = {";
    for (uint32_t i = 0; i < tokens.Count(); ++i) {
        char word[16];
        // Ten characters for the number, a comma and the terminator make 12 bytes, within the 16
        // of word.
        std::snprintf(word, sizeof(word), "0x%08X,", tokens[i]);
        // Six tokens to a line: i = 0, 6, 12 start a new indented line, the others follow after a
        // space.
        out << (i % 6 ? " " : "\n    ") << word;
    }
    out << "\n};\n";
    return out.str();
}

// Fixes the byte order independently of the host: token 0x11223344 becomes 44 33 22 11.
// Disassemble reads the same order back.
std::string FormatBinary(const TArray<uint32_t>& tokens) {
    std::string bytes(tokens.Count() * 4u, '\0');
    for (uint32_t i = 0; i < tokens.Count(); ++i)
        ByteStoreLe32((uint8_t*)bytes.data() + 4u * i, tokens[i]);
    return bytes;
}

int Assemble(const Options& options) {
    std::string text;
    if (!ReadFile(options.input, &text))
        return 2;
    // The assembler gets a plain C string without a length, so anything after a zero byte would be
    // dropped silently.
    if (text.find('\0') != std::string::npos) {
        std::cerr << options.input << ": the text holds a zero byte\n";
        return 1;
    }
    TArray<uint32_t> tokens;
    DxAsmError error;
    if (!DxAsmAssemble(text.c_str(), &tokens, &error)) {
        std::cerr << options.input << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }
    const std::string out =
        options.mode == Mode::Binary ? FormatBinary(tokens) : FormatCpp(options.name, options.input, tokens);
    // A failed write is a file error (2), unlike refused source text (1).
    return WriteOutput(options.output, out) ? 0 : 2;
}

int Disassemble(const Options& options) {
    std::string bytes;
    if (!ReadFile(options.input, &bytes))
        return 2;
    // A file of 10 bytes leaves a remainder of 2 and is refused. The second test protects the cast
    // to uint32_t below, which would cut off a larger count.
    if (bytes.size() % 4 || bytes.size() / 4 > UINT32_MAX) {
        std::cerr << options.input << ": not a whole number of tokens\n";
        return 1;
    }
    std::vector<uint32_t> tokens(bytes.size() / 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = ByteLoadLe32((const uint8_t*)bytes.data() + 4 * i);
    TArray<char> text;
    // The text has two uses: the listing on success, the reason for the refusal on failure.
    if (!DxAsmDisassemble(tokens.data(), (uint32_t)tokens.size(), &text)) {
        std::cerr << options.input << ": " << text.Data() << "\n";
        return 1;
    }
    return WriteOutput(options.output, std::string(text.Data())) ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, &options))
        return Usage();
    return options.mode == Mode::Disassemble ? Disassemble(options) : Assemble(options);
}
