// Shader token streams for tests, written as Direct3D 9 assembly text
// through the shader assembler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tokens of the text, version token first and end token last. Text the
// assembler refuses fails the running test with the line and the reason, and
// gives no tokens.
std::vector<uint32_t> TestShaderAssemble(const std::string& text);

// The text of a stream, or false with the disassembler's reason in text. The
// stream is read from an exactly sized copy, so that the sanitizer sees any
// read beyond it.
bool TestShaderDisassemble(const std::vector<uint32_t>& tokens, std::string* text);
