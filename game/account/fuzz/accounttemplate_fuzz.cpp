// Template codes from any text through both typed readers and the generic
// one: no assertion may fail and nothing may be read outside the text. What
// a reader accepts must be a template the writer takes without complaint,
// and its code must read back as the same template; the generic reader must
// name the kind that the typed reader of a versioned code accepted.
#include "game/account/accounttemplate.h"

#include "tests/support/testfuzzinput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Mostly code characters, at times one that ends the code or lies outside
// ASCII.
std::vector<char16_t> IText(CTestFuzzInput& in) {
    std::vector<char16_t> text;
    while (!in.AtEnd()) {
        const uint8_t byte = in.Byte();
        if (byte < 0xF0)
            text.push_back((char16_t)s_alphabet[byte % 64]);
        else if (byte < 0xF8)
            text.push_back(u" =\n\u00e9\u4e2d\xd800-."[byte - 0xF0]);
        else
            text.push_back((char16_t)(in.Byte() | in.Byte() << 8));
    }
    text.push_back(0);
    return text;
}

void IFail(const char* what) {
    fprintf(stderr, "accounttemplate fuzz: %s\n", what);
    abort();
}

template <class Data, class ToCode, class FromCode>
void ICheckRoundTrip(const Data& data, ToCode toCode, FromCode fromCode) {
    TArray<char16_t> code;
    toCode(data, &code);
    Data again;
    uint32_t error = 0;
    if (!fromCode(code.Data(), &again, &error) || error != ACCOUNT_TEMPLATE_ERROR_NONE)
        IFail("a code written from an accepted template does not read");
    if (memcmp(&data, &again, sizeof(data)))
        IFail("a code written from an accepted template reads as another");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTestFuzzInput input(data, size);
    const std::vector<char16_t> text = IText(input);
    const uint32_t kind = AccountTemplateParseCodeText(text.data());
    if (kind > ACCOUNT_TEMPLATE_CODE_INVALID)
        IFail("the generic reader names no kind");

    AccountTemplateDataSkill skill;
    uint32_t error = 0;
    const bool skillValid = AccountTemplateSkillFromCode(text.data(), &skill, &error);
    if (skillValid != (error == ACCOUNT_TEMPLATE_ERROR_NONE))
        IFail("the skill reader's answer and error differ");
    if (skillValid)
        ICheckRoundTrip(skill, AccountTemplateSkillToCode, AccountTemplateSkillFromCode);

    AccountTemplateDataEquip equip;
    const bool equipValid = AccountTemplateEquipFromCode(text.data(), &equip, &error);
    if (equipValid != (error == ACCOUNT_TEMPLATE_ERROR_NONE))
        IFail("the equipment reader's answer and error differ");
    if (equipValid)
        ICheckRoundTrip(equip, AccountTemplateEquipToCode, AccountTemplateEquipFromCode);

    // A versioned code is one kind for every reader.
    const char16_t first = text[0];
    if (first == u'O' && skillValid != (kind == ACCOUNT_TEMPLATE_CODE_SKILL))
        IFail("the generic reader and the skill reader disagree");
    if (first == u'P' && equipValid != (kind == ACCOUNT_TEMPLATE_CODE_EQUIP))
        IFail("the generic reader and the equipment reader disagree");
    return 0;
}
