// The file layer's internals: the conversion of a file's content into the
// text FileLockText hands out.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// The text of length bytes of content (followed by at least two zero bytes,
// as locked content is): null when the content is UTF-16 in the machine's
// order, which is its own text (*bytes = length); otherwise a new buffer,
// given back with ExeFileReleaseData, that holds the mark 0xFEFF, the
// converted units and a terminator (*bytes: the mark and the units).
// Byte-swapped UTF-16 is swapped unit by unit; anything else is converted
// from the system code page, whose own mark (EF BB BF) is dropped so that the
// text holds one mark only.
char16_t* IFileConvertText(const void* content, uint32_t length, uint32_t* bytes);
