// textc: the string compiler. Turns a language's text source into the
// string files of that language and writes them into an archive (made when
// missing), each under its file id of the text tables.
//
//     textc [-language SLOT] [-key KEY] [-new] SOURCE ARCHIVE
//
// The source is UTF-8 text, one string per line: the decimal id, one tab,
// then the text to the end of the line (a carriage return before the line
// feed is dropped). Lines that are empty or start with '#' are skipped.
// Escapes in the text: "\\" a backslash, "\t" a tab, "\n" a line feed, "\s"
// a space (for spaces at the ends, which editors lose), "\#" a '#', and
// "\uXXXX" the UTF-16 unit of four hexadecimal digits (not 0000). Ids run
// from 0 to the string count less one; an id given twice, a bad escape or a
// line without its tab stops the compiler with the line's number.
//
// Every string file of the language is written, the ids without a text
// included, so that no file of an older compile survives. Strings marked
// enciphered in the text tables are enciphered under KEY (the built-in
// string key when none is given). -new starts the archive afresh.

#include "engine/text/textfile.h"
#include "game/const/consttext.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/core/str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
    unsigned language = 0;
    std::u16string key = TEXT_STRING_KEY_DEFAULT;
    bool fresh = false;
    std::string source;
    std::string archive;
};

std::u16string Widen(const std::string& text) {
    std::vector<char16_t> wide(text.size() + 1);
    StrFromUtf8(wide.data(), text.c_str(), (unsigned)wide.size());
    return std::u16string(wide.data());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a line with its escapes replaced; false for a bad escape.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out->push_back('\\');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 's':
            out->push_back(' ');
            break;
        case '#':
            out->push_back('#');
            break;
        case 'u': {
            unsigned unit = 0;
            for (unsigned k = 1; k <= 4; ++k) {
                const int digit = i + k < text.size() ? HexDigit(text[i + k]) : -1;
                if (digit < 0)
                    return false;
                unit = unit << 4 | (unsigned)digit;
            }
            // A zero unit would end the text.
            if (!unit)
                return false;
            i += 4;
            // Kept as a marker byte pair: the conversion to UTF-16 puts the
            // unit back as it stands, a lone surrogate included.
            out->push_back('\0');
            out->push_back((char)(unit >> 8));
            out->push_back((char)(unit & 0xFF));
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// UTF-8 to UTF-16, with the units of "\u" escapes taken as they stand.
std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t marker = text.find('\0', start);
        const size_t end = marker == std::string::npos ? text.size() : marker;
        out += Widen(text.substr(start, end - start));
        if (marker == std::string::npos)
            break;
        out.push_back((char16_t)((uint8_t)text[marker + 1] << 8 | (uint8_t)text[marker + 2]));
        start = marker + 3;
    }
    return out;
}

bool Fail(const Options& options, unsigned line, const char what[]) {
    fprintf(stderr, "textc: %s:%u: %s\n", options.source.c_str(), line, what);
    return false;
}

bool ReadSource(const Options& options, std::map<uint32_t, std::u16string>* strings) {
    std::ifstream in(options.source, std::ios::binary);
    if (!in) {
        fprintf(stderr, "textc: cannot read %s\n", options.source.c_str());
        return false;
    }
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.find('\0') != std::string::npos)
            return Fail(options, number, "a zero byte");
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 6)
            return Fail(options, number, "expected an id, a tab and the text");
        uint32_t id = 0;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9')
                return Fail(options, number, "the id is not a decimal number");
            id = id * 10 + (uint32_t)(line[i] - '0');
        }
        if (id >= CONST_TEXT_STRING_COUNT)
            return Fail(options, number, "the id is past the string count");
        std::string text;
        if (!Unescape(line.substr(tab + 1), &text))
            return Fail(options, number, "a bad escape");
        if (!strings->emplace(id, ToUtf16(text)).second)
            return Fail(options, number, "the id was given before");
    }
    return true;
}

bool WriteFile(HArchive archive, const Options& options, const std::map<uint32_t, std::u16string>& strings,
               unsigned file) {
    const uint32_t firstId = file * CONST_TEXT_STRINGS_PER_FILE;
    const uint32_t count = std::min(CONST_TEXT_STRINGS_PER_FILE, CONST_TEXT_STRING_COUNT - firstId);
    std::vector<const char16_t*> texts(count, nullptr);
    for (auto it = strings.lower_bound(firstId); it != strings.end() && it->first < firstId + count; ++it)
        texts[it->first - firstId] = it->second.c_str();
    const TextFileSource source = {
        firstId, count, texts.data(), ConstTextGetStringData(), CONST_TEXT_STRING_COUNT, options.key.c_str()};
    TArray<uint8_t> bytes;
    if (!TextFileWrite(source, &bytes)) {
        fprintf(stderr, "textc: the strings of file %u do not fit a string file\n", file);
        return false;
    }
    const uint32_t fileId = ConstTextGetFileId(options.language, file);
    uint32_t error = 0;
    const HFile stream = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    if (!stream) {
        fprintf(stderr, "textc: cannot write file 0x%x (error %u)\n", fileId, error);
        return false;
    }
    FileWrite(stream, bytes.Data(), bytes.Count());
    FileClose(stream);
    return true;
}

bool WriteArchive(const Options& options, const std::map<uint32_t, std::u16string>& strings) {
    if (options.fresh)
        std::remove(options.archive.c_str());
    const std::u16string path = Widen(options.archive);
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        char why[512] = "";
        if (const char16_t* const text = GameArchiveGetErrorText(error))
            StrToUtf8(why, text, (unsigned)sizeof(why));
        fprintf(stderr, "textc: cannot open the archive %s%s%s (error %u)\n", options.archive.c_str(),
                *why ? ": " : "", why, error);
        return false;
    }
    bool written = true;
    for (unsigned file = 0; written && file * CONST_TEXT_STRINGS_PER_FILE < CONST_TEXT_STRING_COUNT; ++file)
        written = WriteFile(archive, options, strings, file);
    // Commits what was written.
    FileSetAutoCommit(archive, true);
    FileCloseArchive(archive);
    return written;
}

int Usage() {
    fprintf(stderr, "usage: textc [-language SLOT] [-key KEY] [-new] SOURCE ARCHIVE\n");
    return 2;
}

bool ParseArgs(int argc, char** argv, Options* options) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-new") {
            options->fresh = true;
        } else if (arg == "-language" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long slot = strtoul(argv[++i], &end, 10);
            if (*end || slot >= CONST_TEXT_LANGUAGE_SLOTS || !ConstTextHasFiles((unsigned)slot)) {
                fprintf(stderr, "textc: language slot %s has no string files\n", argv[i]);
                return false;
            }
            options->language = (unsigned)slot;
        } else if (arg == "-key" && i + 1 < argc) {
            options->key = Widen(argv[++i]);
            if (options->key.empty() || options->key.size() > TEXT_STRING_KEY_MAX_CHARS) {
                fprintf(stderr, "textc: a key has 1 to %u characters\n", TEXT_STRING_KEY_MAX_CHARS);
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return false;
    options->source = files[0];
    options->archive = files[1];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArgs(argc, argv, &options))
        return Usage();
    std::map<uint32_t, std::u16string> strings;
    if (!ReadSource(options, &strings))
        return 1;
    const bool written = WriteArchive(options, strings);
    ExeTeardown();
    return written ? 0 : 1;
}
