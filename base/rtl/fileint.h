// What the file layer shares with the readers of text files' tests and fuzz
// targets: the conversion of a file's content into the text FileLockText
// hands out, without a file.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// The text of length bytes of content (followed by at least two zero bytes,
// as locked content is): null when the content is UTF-16 in the machine's
// order, which is its own text (*bytes = length); otherwise a new buffer,
// given back with ExeFileReleaseData, that holds the mark 0xFEFF, the
// converted units and a terminator (*bytes: the mark and the units).
// Byte-swapped UTF-16 is swapped unit by unit; anything else is converted
// from the system code page, whose own mark (EF BB BF) is dropped so that the
// text holds one mark only.
char16_t* IFileConvertText (const void* content, uint32_t length, uint32_t* bytes);

// The text FileLockText hands out for length bytes of content held anywhere
// in memory (they need no zero bytes after them): the mark, the units and a
// terminator replace what text held. For tests and fuzz targets.
void IFileDecodeText (const void* content, uint32_t length, TArray<char16_t>* text);
