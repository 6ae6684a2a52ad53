// Template codes at volume: 100,000 skill templates written as codes and
// read back, against OpenSSL's Base64 of the same bytes (the yardstick: the
// codes are Base64 of a bit stream, so what they cost beyond it is the
// field packing and the checks); and a scan of 1,000 template files.
#include <benchmark/benchmark.h>

#include "game/account/accountcli.h"

#include "game/const/constskill.h"
#include "tests/support/testprop.h"
#include "tests/support/testsupport.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CODES = 100000;
constexpr uint32_t FILES = 1000;

// Valid templates of professions 1 and 2 with random ranks and skills.
std::vector<AccountTemplateDataSkill> ITemplates() {
    // The fixed seed gives the same templates on each call, so the code benchmark, the yardstick
    // and the scan all work on the same data.
    std::mt19937 random(1);
    const uint32_t attribs[] = {17, 18, 19, 20, 21, 22, 24, 25};
    const uint32_t skills[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 43, 44, 50, 51};
    std::vector<AccountTemplateDataSkill> templates(CODES);
    for (AccountTemplateDataSkill& data : templates) {
        // Zeroes the attribute slots beyond attribCount, which the loop below leaves alone.
        data = {};
        data.profPrimary = 1;
        data.profSecondary = 2;
        // One to eight, never more than the eight entries of attribs, which the loop reads with
        // the same index: a count of 3 takes 17, 18 and 19.
        data.attribCount = 1 + random() % 8;
        for (uint32_t i = 0; i < data.attribCount; ++i) {
            data.attrib[i] = attribs[i];
            data.attribValue[i] = random() % 13;
        }
        for (uint32_t& skill : data.skill)
            skill = skills[random() % (sizeof(skills) / sizeof(skills[0]))];
    }
    return templates;
}

void BM_TemplateCodes(benchmark::State& state) {
    const CTestPropScope scope;
    const std::vector<AccountTemplateDataSkill> templates = ITemplates();
    TArray<char16_t> code;
    AccountTemplateDataSkill data;
    for (auto _ : state) {
        uint32_t valid = 0;
        for (const AccountTemplateDataSkill& source : templates) {
            AccountTemplateSkillToCode(source, &code);
            valid += AccountTemplateSkillFromCode(code.Data(), &data, nullptr);
        }
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * CODES);
}
BENCHMARK(BM_TemplateCodes)->Unit(benchmark::kMillisecond);

// The same number of bytes per code as the templates above take.
void BM_Base64Yardstick(benchmark::State& state) {
    const CTestPropScope scope;
    const std::vector<AccountTemplateDataSkill> templates = ITemplates();
    std::vector<std::vector<unsigned char>> bytes;
    bytes.reserve(CODES);
    TArray<char16_t> code;
    for (const AccountTemplateDataSkill& source : templates) {
        AccountTemplateSkillToCode(source, &code);
        // The count includes the terminating null, which carries no bits; each other character
        // carries six. An array of 28 is 27 characters or 162 bits, and gives 20 whole bytes. Only
        // the length follows the code, the content is filler.
        bytes.emplace_back((code.Count() - 1) * 6 / 8, (unsigned char)source.attribCount);
    }
    // EVP_EncodeBlock writes four characters for each three bytes begun, plus a null, so 128 has
    // room for blocks of up to 93 bytes (124 + 1).
    unsigned char text[128];
    unsigned char back[128];
    for (auto _ : state) {
        int total = 0;
        for (const std::vector<unsigned char>& block : bytes) {
            const int chars = EVP_EncodeBlock(text, block.data(), (int)block.size());
            // The decoder counts padding as bytes: 20 bytes become 28 characters and come back as
            // 21, so total is no check of the sizes.
            total += EVP_DecodeBlock(back, text, chars);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * CODES);
}
BENCHMARK(BM_Base64Yardstick)->Unit(benchmark::kMillisecond);

// 1,000 files in ten folders, scanned anew each time.
void BM_TemplateScan(benchmark::State& state) {
    const std::string stem = TestMakeTempFile("kstemplates");
    // The name is needed for a folder, so a file that holds it has to go first.
    std::filesystem::remove(stem);
    const std::filesystem::path documents = stem;
    // Set before the path is asked for below, so that the template folder lies under this
    // temporary one.
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    const CTestPropScope scope;
    char16_t folder[ACCOUNT_TEMPLATE_PATH_CHARS];
    AccountCliTemplateGetFilePath(ACCOUNT_TEMPLATE_TYPE_SKILL, 0, folder);
    std::string skills = TestNarrow(folder);
    // The client's path has backslashes, which are ordinary characters in a POSIX file name and
    // would not separate folders.
    for (char& ch : skills) {
        if (ch == '\\')
            ch = '/';
    }
    const std::vector<AccountTemplateDataSkill> templates = ITemplates();
    TArray<char16_t> code;
    for (uint32_t i = 0; i < FILES; ++i) {
        AccountTemplateSkillToCode(templates[i], &code);
        // The remainder deals the files out evenly: Folder3 gets Build3, Build13 and so on up to
        // Build993, 100 in all.
        TestWriteFile(skills + "/Folder" + std::to_string(i % 10) + "/Build" + std::to_string(i) + ".txt",
                      TestNarrow(code.Data()));
    }
    for (auto _ : state) {
        AccountCliTemplateRescan(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateRefresh(ACCOUNT_TEMPLATE_TYPE_SKILL);
        // The loop relies on the call to move id on to the next match, so each pass starts again
        // from 0.
        uint32_t id = 0;
        uint32_t count = 0;
        while (AccountCliTemplateFindByPath(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Folder3\\", &id))
            ++count;
        if (count != FILES / 10)
            state.SkipWithError("the scan missed files");
    }
    state.SetItemsProcessed(state.iterations() * FILES);
    std::filesystem::remove_all(documents);
}
BENCHMARK(BM_TemplateScan)->Unit(benchmark::kMillisecond);

} // namespace
