// Argument files through the command-line parser. The input is the content
// of every argument file (the bytes of the file, decoded as from disk), so an
// @ token inside it names the input again and runs into the nesting limit;
// names starting with "none" are missing files. The input's units also run
// as a command line of their own. A parse fails exactly
// when it reported an error.

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/cmd.h"
#include "base/rtl/cmdint.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>

namespace {

const CmdOptionDef s_defs[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"a", 1},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"ab", 2},
    {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, u"f", 3},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, u"int", 4},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"file", 5},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"filename", 6},
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED | CMD_FLAG_CASE_SENSITIVE, u"U", 7},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, 8},
    {CMD_KIND_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, 9},
};
constexpr uint32_t DEF_COUNT = sizeof(s_defs) / sizeof(s_defs[0]);

struct FuzzInput {
    const uint8_t* data;
    size_t size;
};

struct FuzzErrors {
    uint32_t count;
};

// The input's bytes as the file's content, decoded as a file read from disk
// is (UTF-16 by its mark, else UTF-8).
bool IFuzzArgFile(const char16_t name[], TArray<char16_t>* text, void* context) {
    if (!StrCmp(name, u"none", 4))
        return false;
    const FuzzInput* const input = static_cast<const FuzzInput*>(context);
    TArray<char16_t> locked;
    FileDecodeText(input->data, (uint32_t)input->size, &locked);
    ICmdArgFileCopyText(locked.Data(), (locked.Count() - 1) * sizeof(char16_t), text);
    return true;
}

void IFuzzError(const char16_t message[], uint32_t code, const char16_t text1[], const char16_t text2[],
                void* userData) {
    ASSERT(message);
    ASSERT(code <= CMD_ERROR_MISSING_VALUE);
    (void)text1;
    (void)text2;
    ++static_cast<FuzzErrors*>(userData)->count;
}

bool IFuzzExtraArg(const char16_t text[], void* userData) {
    (void)userData;
    return text[0] == 'k';
}

void IFuzzParse(const FuzzInput& input, const char16_t commandLine[]) {
    const HCmdParser parser = CmdParserCreate(s_defs, DEF_COUNT);
    ICmdParserSetArgFileProc(parser, IFuzzArgFile, const_cast<FuzzInput*>(&input));
    FuzzErrors errors = {0};
    const bool result = CmdParse(parser, IFuzzExtraArg, IFuzzError, commandLine, &errors);
    ASSERT(result == !errors.count);
    // Every string value is a piece of the input: at least a byte per unit.
    for (const CmdOptionDef& def : s_defs) {
        if ((def.flags & CMD_TYPE_MASK) == CMD_TYPE_STRING)
            ASSERT(StrLen(CmdGetString(parser, def.id)) <= input.size);
    }
    HandleClose((HHandle)parser);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const FuzzInput input = {data, size};
    IFuzzParse(input, u"@input");

    // The same units as a command line, terminated at the end.
    TArray<char16_t> line;
    line.SetCount((uint32_t)(size / 2 + 1));
    CByteReader(data, size).ReadUtf16(line.Data(), size / 2);
    line.Last() = 0;
    IFuzzParse(input, line.Data());
    return 0;
}
