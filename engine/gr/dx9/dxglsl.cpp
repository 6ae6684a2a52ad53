// Shader token streams turned into GLSL.
#include "engine/gr/dx9/dxglsl.h"

#include "base/rtl/log.h"

bool IDxGlslTranslate(const uint32_t[], uint32_t, uint32_t, TArray<char>* source, DxGlslInfo* info) {
    source->Clear();
    *info = {};
    LogPrintA(2, "Shader programs are not translated yet");
    return false;
}
