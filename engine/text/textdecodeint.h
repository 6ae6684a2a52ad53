// String files and decoding, inside the module: the text context's share.
#pragma once

#include <cstdint>

// The loaded files, decoded strings and pending decodes of one text
// context.
struct CTextLoadState;

CTextLoadState* ITextLoadStateCreate();
// Frees everything; pending decodes are dropped without their results.
void ITextLoadStateDestroy(CTextLoadState* state);
// The calling thread's text context's share, made on first use.
CTextLoadState* ITextGetLoadState();

// Entries of the thread's cache: loaded (or known missing) files and
// decoded strings; pending decodes.
struct TextCacheCounts {
    uint32_t files;
    uint32_t strings;
    uint32_t pending;
};
TextCacheCounts ITextGetCacheCounts();
