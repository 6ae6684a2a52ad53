// The sound script assembler: turns a script's source text into the script
// file the sound cache compiles (a chunk container of type 8: chunk 1 the
// names the script plays, chunk 2 its byte code).
//
//   ks_sndasm <source> <out file>
//   ks_sndasm <source> <archive> <file id>
//       The second form stores the script as that file of the archive
//       (made when missing).
//
// Source: one statement a line; ";" starts a comment.
//   name <name> <file>     a file the script plays: an archive file id
//                          written "#<number>", or a path (relative to the
//                          script's own folder). Names are numbered in the
//                          order they appear, from 0.
//   <label>:               a jump target.
//   <command> [operand]    a command by its name without the prefix, in
//                          any case ("push", "jump_zero", "random_except").
//   Operands: load and store take a register 0..31 ("r3" or "3"); the
//   jumps a label; push a number (decimal or 0x hex, may be negative), a
//   name ("$wind": its index) or a key ("'amb'": the key of a category or
//   key name of up to seven letters).
// The assembled script is compiled back before it is written: what the
// client would refuse is refused here.
//
// Ids of the scripts in the game's data archive (data/sound):
//   0x770000  ambient bed: the wind loop under bell and thud one-shots at
//             random times, pans and pitches
//   0x770001  music: the drone while the music mode is 2 (combat), else the
//             wind, chosen again whenever the mode changes or the piece ends
// They play the generated sounds 0x760000 (wind loop), 0x760001 (drone),
// 0x760010 (bell) and 0x760011 (thud).

#include "engine/sound/snd.h"
#include "engine/sound/sndscript.h"
#include "tools/common/toolarchive.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const COMMAND_NAMES[SND_CMDS] = {
    "load",
    "store",
    "push",
    "pop",
    "add",
    "sub",
    "less",
    "jump_zero",
    "jump_not_zero",
    "jump",
    "end",
    "wait",
    "random",
    "play",
    "pan",
    "volume",
    "pitch",
    "3d",
    "discard",
    "duration",
    "volume_key",
    "pan_key",
    "pitch_key",
    "volume_mb",
    "category",
    "push_music_mode",
    "music",
    "wait_children",
    "equal",
    "environment",
    "push_music_playing",
    "stop_music",
    "set_music",
    "push_priority",
    "push_music_state",
    "test_music_state",
    "filter",
    "callback",
    "music_command",
    "random_except",
    "not_equal",
    "fade_type",
    "fade_environment",
    "radius",
    "set_local",
    "get_local",
    "set_global",
    "get_global",
};

struct Fixup {
    size_t at;
    std::string label;
    int line;
};

struct Program {
    std::vector<std::u16string> names;
    std::map<std::string, int32_t> nameIndex;
    std::map<std::string, uint32_t> labels;
    std::vector<Fixup> fixups;
    std::vector<uint8_t> code;
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

bool ParseInt(const std::string& text, int64_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long parsed = strtoll(text.c_str(), &end, 0);
    if (*end)
        return false;
    *value = parsed;
    return true;
}

bool Fail(const char source[], int line, const std::string& why) {
    fprintf(stderr, "%s:%d: %s\n", source, line, why.c_str());
    return false;
}

bool ParsePushOperand(const Program& program, const std::string& operand, int32_t* value) {
    if (operand.size() > 1 && operand[0] == '$') {
        const auto found = program.nameIndex.find(operand.substr(1));
        if (found == program.nameIndex.end())
            return false;
        *value = found->second;
        return true;
    }
    if (operand.size() > 2 && operand.front() == '\'' && operand.back() == '\'') {
        const std::string key = operand.substr(1, operand.size() - 2);
        if (key.size() > 7)
            return false;
        *value = (int32_t)SndKey(key.c_str());
        return true;
    }
    int64_t number = 0;
    if (!ParseInt(operand, &number) || number < INT32_MIN || number > (int64_t)UINT32_MAX)
        return false;
    *value = (int32_t)(uint32_t)number;
    return true;
}

bool ParseName(Program* program, std::istringstream& words, const char source[], int line) {
    std::string label, file;
    words >> label >> file;
    if (label.empty() || file.empty())
        return Fail(source, line, "name wants a name and a file");
    if (program->nameIndex.count(label))
        return Fail(source, line, "name " + label + " given twice");
    std::u16string path;
    if (file[0] == '#') {
        int64_t id = 0;
        if (!ParseInt(file.substr(1), &id) || id <= 0 || id > (int64_t)FILE_ID_PATH_MAX)
            return Fail(source, line, "bad file id " + file);
        char16_t text[64];
        FileMakeIdPath(text, 64, (FileId)id);
        path = text;
    } else {
        for (const char c : file)
            path += (char16_t)(unsigned char)c;
    }
    program->nameIndex[label] = (int32_t)program->names.size();
    program->names.push_back(path);
    return true;
}

bool ParseLine(Program* program, std::string text, const char source[], int line) {
    const size_t comment = text.find(';');
    if (comment != std::string::npos)
        text.resize(comment);
    std::istringstream words(text);
    std::string word;
    if (!(words >> word))
        return true;
    if (word == "name")
        return ParseName(program, words, source, line);
    if (word.back() == ':') {
        const std::string label = word.substr(0, word.size() - 1);
        if (label.empty() || program->labels.count(label))
            return Fail(source, line, "label '" + label + "' is empty or given twice");
        program->labels[label] = (uint32_t)program->code.size();
        return true;
    }
    const std::string name = Lower(word);
    int command = -1;
    for (int i = 0; i < SND_CMDS; ++i) {
        if (name == COMMAND_NAMES[i])
            command = i;
    }
    if (command < 0)
        return Fail(source, line, "unknown command " + word);
    std::string operand;
    words >> operand;
    std::string extra;
    if (words >> extra)
        return Fail(source, line, "more than one operand");
    const uint32_t bytes = SndScriptCommandBytes((uint8_t)command);
    if ((bytes == 1) != operand.empty())
        return Fail(source, line, bytes == 1 ? word + " takes no operand" : word + " wants an operand");
    program->code.push_back((uint8_t)command);
    if (bytes == 2) {
        int64_t reg = 0;
        const std::string digits = (operand[0] == 'r' || operand[0] == 'R') ? operand.substr(1) : operand;
        if (!ParseInt(digits, &reg) || reg < 0 || reg >= SND_SCRIPT_REGISTERS)
            return Fail(source, line, "bad register " + operand);
        program->code.push_back((uint8_t)reg);
    } else if (bytes == 3) {
        program->fixups.push_back({program->code.size(), operand, line});
        program->code.push_back(0);
        program->code.push_back(0);
    } else if (bytes == 5) {
        int32_t value = 0;
        if (!ParsePushOperand(*program, operand, &value))
            return Fail(source, line, "bad value " + operand);
        for (int shift = 0; shift < 32; shift += 8)
            program->code.push_back((uint8_t)((uint32_t)value >> shift));
    }
    return true;
}

bool Assemble(const char source[], Program* program) {
    std::ifstream in(source);
    if (!in) {
        fprintf(stderr, "ks_sndasm: cannot read %s\n", source);
        return false;
    }
    std::string text;
    bool ok = true;
    for (int line = 1; std::getline(in, text); ++line)
        ok = ParseLine(program, text, source, line) && ok;
    for (const Fixup& fixup : program->fixups) {
        const auto found = program->labels.find(fixup.label);
        if (found == program->labels.end()) {
            ok = Fail(source, fixup.line, "no label " + fixup.label);
            continue;
        }
        if (found->second > 0xFFFF) {
            ok = Fail(source, fixup.line, "label " + fixup.label + " lies past 64 KiB of code");
            continue;
        }
        program->code[fixup.at] = (uint8_t)found->second;
        program->code[fixup.at + 1] = (uint8_t)(found->second >> 8);
    }
    return ok;
}

void AppendLe32(std::vector<uint8_t>* bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes->push_back((uint8_t)(value >> shift));
}

std::vector<uint8_t> Container(const Program& program) {
    std::vector<uint8_t> text;
    for (const std::u16string& name : program.names) {
        for (const char16_t c : name + u'\0') {
            text.push_back((uint8_t)c);
            text.push_back((uint8_t)(c >> 8));
        }
    }
    std::vector<uint8_t> bytes = {'f', 'f', 'b', 'q', SND_SCRIPT_CONTAINER_TYPE};
    // The writer leaves empty chunks out.
    if (!text.empty()) {
        AppendLe32(&bytes, SND_SCRIPT_CHUNK_NAMES);
        AppendLe32(&bytes, (uint32_t)text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    if (!program.code.empty()) {
        AppendLe32(&bytes, SND_SCRIPT_CHUNK_CODE);
        AppendLe32(&bytes, (uint32_t)program.code.size());
        bytes.insert(bytes.end(), program.code.begin(), program.code.end());
    }
    return bytes;
}

bool WriteFile(const char path[], const std::vector<uint8_t>& bytes) {
    FILE* const file = fopen(path, "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (file)
            fclose(file);
        fprintf(stderr, "ks_sndasm: cannot write %s\n", path);
        return false;
    }
    return fclose(file) == 0;
}

int Usage() {
    fprintf(stderr, "usage: ks_sndasm <source> <out file>\n"
                    "       ks_sndasm <source> <archive> <file id>\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4)
        return Usage();
    Program program;
    if (!Assemble(argv[1], &program))
        return 1;
    const std::vector<uint8_t> bytes = Container(program);
    const HSndScriptCode code = SndScriptCompile(u"check.snd", bytes.data(), (uint32_t)bytes.size());
    if (!code) {
        fprintf(stderr, "ks_sndasm: %s does not compile\n", argv[1]);
        return 1;
    }
    HandleClose((HHandle)code);
    if (argc == 3)
        return WriteFile(argv[2], bytes) ? 0 : 1;
    char* end = nullptr;
    const unsigned long id = strtoul(argv[3], &end, 0);
    if (!*argv[3] || *end || !id || id > FILE_ID_PATH_MAX)
        return Usage();
    const bool written =
        ToolArchiveWriteFile("ks_sndasm", argv[2], (FileId)id, bytes.data(), (uint32_t)bytes.size());
    return written ? 0 : 1;
}
