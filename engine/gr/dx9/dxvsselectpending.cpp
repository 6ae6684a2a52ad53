// Until the vertex shader selection lands: draws go without a vertex shader
// and no built-in constant has a register. Weak, so that the real selection
// replaces it at link time.

#include "engine/gr/dx9/dxint.h"

__attribute__((weak)) void IDxShaderSelectVertexShader(DxContext* context, uint32_t, uint32_t, uint32_t,
                                                       uint32_t fvf, uint32_t, uint32_t,
                                                       const DxNamedConstant[], uint32_t,
                                                       uint32_t map[DX_BUILTIN_CONSTANTS]) {
    IDxFvfSelect(context, fvf);
    for (uint32_t i = 0; i < DX_BUILTIN_CONSTANTS; ++i)
        map[i] = DX_NO_REGISTER;
}
